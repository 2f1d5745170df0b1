// The settings row against the stand-in server: the load after a connect
// (own row, the catalog owner's row as template, defaults), the checks of
// the decoded values, and the store as one unit of work with injected
// failures.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kssession.h"
#include "ksserver.h"
#include "korval_wire.h"
#include "server_db.h"
#include "vin02_commonstate.h"
#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin09_settingstable.h"
#include "vin21_session.h"
#include "vin27_connect.h"

namespace {

using sessiontest::Scrambled;
using sessiontest::Text;
using sessiontest::Trimmed;

// The stand-in server with a hook that sees every request first, so that a
// test can inject a fault into the reply of one chosen statement.
struct Watcher {
    // Holds the server without the hook. It is filled once per suite, and TearDownTestSuite
    // installs it again.
    static inline RtDbServer inner{};
    // The lambdas stored here capture locals of a test body by reference. Those locals are gone
    // when TearDown runs, so TearDown clears the hook before it touches the session.
    static inline std::function<void(const std::string&)> onRequest;

    // The hook runs before the request is forwarded, so a fault armed in it is already in place
    // when the inner server handles that same request.
    static std::uint8_t exchange(std::int32_t ref, std::span<std::uint8_t> packet, std::int32_t length,
                                 std::int32_t& replyLength, std::array<char, 40>& text)
    {
        // Only the text part of the body is handed to the hook. Its length comes from the packet
        // header, so data items behind the text are not seen.
        const int tl = kw::GetI16(packet, kw::kOffTextLength);
        if (onRequest)
            onRequest(std::string(packet.begin() + kw::kOffBody, packet.begin() + kw::kOffBody + tl));
        return inner.exchange(ref, packet, length, replyLength, text);
    }
};

// One database serves the whole suite, while each test gets emptied settings tables and a new
// session as ALICE through the watched server. The session under test and the admin(), rows() and
// one() helpers use separate connections, so a test has to commit or end its session before it
// checks the tables.
class SettingsDb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sessiontest::MakeScottDb(folder, "settings", "SETDB");
        // ALICE's catalog owner is SYSOWN, whose catalog holds the settings tables.
        std::string error;
        auto file = ks::Db::Open(ks::DatabasePath("SETDB"), false, error);
        ASSERT_TRUE(file) << error;
        // StoreUser returns an error that is empty on success, hence ASSERT_FALSE. The password
        // has to match the one that logon() scrambles.
        ASSERT_FALSE(ks::StoreUser(*file, {"ALICE", ks::UserKind::Resource, "SYSOWN", ""}, "TIGER"));
        Watcher::inner = KsDbServer();
        // The hook goes into a copy of the server table. Were it put into Watcher::inner itself,
        // Watcher::exchange would call itself without end.
        RtDbServer watched = Watcher::inner;
        watched.exchange = Watcher::exchange;
        RtSetDbServer(watched);
    }
    static void TearDownTestSuite()
    {
        RtSetDbServer(Watcher::inner);
        sessiontest::RemoveFolder(folder);
    }

    // The tables must be empty before logon(), because the connect loads the settings: a row left
    // by the previous test, for ALICE or for SYSOWN, would show up in place of the defaults.
    void SetUp() override
    {
        KsClearFaults();
        Watcher::onRequest = nullptr;
        admin("DELETE FROM SYSOWN.SYSSET_W");
        admin("DELETE FROM SYSOWN.SYSPRESENTATION_W");
        admin("DELETE FROM SYSOWN.SYSPRINTPARM_W");
        logon();
    }

    void TearDown() override
    {
        Watcher::onRequest = nullptr;
        i21release(s());
        i02freestate(gCommonState);
        KsClearFaults();
    }

    // Valid from logon() until TearDown frees the state. A second logon() replaces the state, so
    // fetch the reference again instead of keeping it across that call.
    CommonState& s() { return *gCommonState; }
    UserSettings& u() { return s().settings; }

    // A fresh CommonState connected as ALICE, the settings loaded.
    void logon()
    {
        // A test that calls logon() again still has the state from SetUp, which is released and
        // freed before a new one is made.
        if (gCommonState != nullptr) {
            i21release(s());
            i02freestate(gCommonState);
        }
        i02initstate(gCommonState);
        s().componentKind = 4;
        // The helper comes first; the three assignments below then put ALICE's names and password
        // into session slot 1.
        sessiontest::SetUpScottSession(s(), "SETDB");
        s().userName[1] = Text<18>("ALICE");
        s().connectUserName[1] = Text<18>("ALICE");
        s().scrambledPassword[1] = Scrambled("TIGER");
        SessionStatus st = SessionStatus::Ok;
        i27connect(4, Text<18>(""), st);
        // A fatal failure leaves only this function. Called from SetUp it also keeps the test body
        // from running, but a test that calls logon() itself goes on with its next line.
        ASSERT_EQ(st, SessionStatus::Ok);
    }

    // Runs statements as korval-admin does and commits them.
    static void admin(std::string_view sql)
    {
        // Each call opens its own connection as the catalog owner, apart from the session under
        // test and outside the watched exchange.
        std::string err;
        ks::Session a(ks::Db::Open(ks::DatabasePath("SETDB"), false, err), 0, 0);
        a.LogOnAs({"SYSOWN", ks::UserKind::SuperDba, "SYSOWN", ""});
        ks::SqlError e = a.RunText(sql, nullptr, nullptr);
        EXPECT_FALSE(e) << sql << ": " << e.text;
        EXPECT_FALSE(a.Commit());
    }

    // Returns one string per row, with the columns trimmed and joined by a bar and NULL written as
    // the word NULL. For example, NESTING 7, COPYVALUE 12 and PREFIX VAX give "7|12|VAX".
    static std::vector<std::string> rows(std::string_view sql)
    {
        std::string err;
        ks::Session a(ks::Db::Open(ks::DatabasePath("SETDB"), false, err), 0, 0);
        a.LogOnAs({"SYSOWN", ks::UserKind::SuperDba, "SYSOWN", ""});
        std::vector<std::string> out;
        ks::SqlError e = a.RunText(sql, nullptr, [&](const std::vector<std::optional<std::string>>& row) {
            std::string line;
            // The bar is set only when the line already holds something, so an empty first column
            // leaves no bar behind.
            for (const auto& v : row) line += (line.empty() ? "" : "|") + Trimmed(v.value_or("NULL"));
            out.push_back(line);
        });
        EXPECT_FALSE(e) << sql << ": " << e.text;
        return out;
    }

    // Without a row the result is an empty string, so a comparison with an expected value fails
    // instead of reading past the end.
    static std::string one(std::string_view sql)
    {
        const std::vector<std::string> r = rows(sql);
        return r.empty() ? "" : r.front();
    }

    // Commits the session's work so that other connections see it.
    void commit()
    {
        // The COMMIT has to travel through ALICE's own session, since the work to be committed
        // belongs to that connection. Tests call this between i09storesettings and one().
        i21initpacket(s(), PacketKind::Statement);
        i09putpadded(s(), "COMMIT WORK", 11);
        EXPECT_TRUE(i09sendstep(s(), nullptr, false));
    }

    static inline std::filesystem::path folder;
};

// Neither ALICE nor the owner SYSOWN has a row here, so the load falls through to the defaults.
// The changed flag stays 0, since filling in defaults does not count as a change by the user.
TEST_F(SettingsDb, WithoutAnyRowTheDefaultsHoldAndOneSetOfEachKindIsMade)
{
    EXPECT_EQ(u().changed, 0);
    EXPECT_EQ(std::string(u().language.data(), 3), "ENG");
    EXPECT_EQ(u().nesting, 20);
    EXPECT_EQ(u().presentationCount, 1);
    EXPECT_EQ(u().currentPresentation, 1);
    EXPECT_EQ(Trimmed(u().tlPresentation), "DEFAULT");
    EXPECT_EQ(u().printSetCount, 1);
    EXPECT_EQ(Trimmed(u().printFormat), "DEFAULT");
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSSET_W"), "0") << "nothing is stored by the load";
}

// A round trip: the values are set in memory, written by the session end, and read into a fresh
// state by the next logon().
TEST_F(SettingsDb, StoredSettingsLoadBackAfterTheNextLogon)
{
    ASSERT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSSET_W"), "0");
    u().nesting = 7;
    u().copyValue = 12;
    u().prefix = PrefixKind::Vax;
    u().ignoreCase = 1;
    u().boolTrue = Text<10>("JA");
    u().boolFalse = Text<10>("NEIN");
    u().thousandsSign = '.';
    u().decimalSign = ',';
    // The separator has blanks at both ends. The field is padded to 20 characters, so only
    // sepLength tells that the last blank belongs to the value.
    u().sep = Text<20>(" x ");
    u().sepLength = 3;
    u().conditions[7] = Text<40>("%1 oder %2");
    u().presentations[0].elements[3] = {kAttrUnderline | kAttrGrayed, 3, 4};
    u().printSets[0].pageWidth = 132;
    u().printSets[0].finalPageFlag = 1;
    // The session end stores the settings only because this flag is set; with 0 it writes no row
    // for the user.
    u().changed = 1;
    i27endsession();
    // The prefix kind is kept in the catalog as a word, not as the number of the enum value.
    EXPECT_EQ(one("SELECT NESTING, COPYVALUE, PREFIX FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"),
              "7|12|VAX");

    logon();
    EXPECT_EQ(u().changed, 0);
    EXPECT_EQ(u().nesting, 7);
    EXPECT_EQ(u().copyValue, 12);
    EXPECT_EQ(u().prefix, PrefixKind::Vax);
    EXPECT_EQ(u().ignoreCase, 1);
    EXPECT_EQ(Trimmed(u().boolTrue), "JA");
    EXPECT_EQ(Trimmed(u().boolFalse), "NEIN");
    EXPECT_EQ(u().thousandsSign, '.');
    EXPECT_EQ(u().decimalSign, ',');
    // Compared by length and not through Trimmed, which would drop the blanks that this check is
    // about.
    EXPECT_EQ(std::string(u().sep.data(), u().sepLength), " x ");
    EXPECT_EQ(Trimmed(u().conditions[7]), "%1 oder %2");
    ASSERT_EQ(u().presentationCount, 1);
    // Grayed is not kept: underline alone comes back.
    EXPECT_EQ(u().presentations[0].elements[3].attributes, kAttrUnderline);
    EXPECT_EQ(u().presentations[0].elements[3].foreground, 3);
    ASSERT_EQ(u().printSetCount, 1);
    EXPECT_EQ(u().printSets[0].pageWidth, 132);
    EXPECT_EQ(u().printSets[0].finalPageFlag, 1);
}

// Two kinds of work are open when the run ends: an uncommitted INSERT of the user and changed
// settings. The first must vanish and the second must stay, so the INSERT has to be undone before
// the settings are committed.
TEST_F(SettingsDb, AnInterruptedRunStoresTheSettingsButNotItsWork)
{
    i21initpacket(s(), PacketKind::Statement);
    i09putpadded(s(), "CREATE TABLE WORK (K FIXED(3))", 0);
    ASSERT_TRUE(i09sendstep(s(), nullptr, false));
    // The table is committed on its own. Otherwise it would be undone together with the INSERT,
    // and the count below would fail for want of a table.
    commit();
    i21initpacket(s(), PacketKind::Statement);
    i09putpadded(s(), "INSERT INTO WORK VALUES (1)", 0);
    ASSERT_TRUE(i09sendstep(s(), nullptr, false));
    u().nesting = 3;
    u().changed = 1;
    i27endsession(true);
    EXPECT_EQ(one("SELECT COUNT(*) FROM ALICE.WORK"), "0");
    EXPECT_EQ(one("SELECT NESTING FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "3");
}

// Row 7 is stored as a baseline, then a store of 9 is made to fail at each of the three inserts in
// turn. Each time the tables must look as they did before the attempt.
TEST_F(SettingsDb, AFailedInsertKeepsTheOldRowAndTheSets)
{
    u().nesting = 7;
    bool ok = false;
    i09storesettings(s(), ok);
    ASSERT_TRUE(ok);
    commit();
    u().nesting = 9;
    // The leading dot matches the table name behind its owner, as in SYSOWN.SYSSET_W.
    for (std::string_view target : {".SYSSET_W", ".SYSPRESENTATION_W", ".SYSPRINTPARM_W"}) {
        Watcher::onRequest = [&](const std::string& text) {
            // rfind with position 0 tests whether the text begins with the word, so the DELETE
            // statements on the same table pass without a fault.
            if (text.rfind("INSERT", 0) == 0 && text.find(target) != std::string::npos) {
                KsInjectReturnCode(-9000, "injected");
            }
        };
        i09storesettings(s(), ok);
        EXPECT_FALSE(ok) << target;
        // Committing after the failed store is part of the check: anything the store had left half
        // done in the transaction would become visible to one() now.
        commit();
        EXPECT_EQ(one("SELECT NESTING FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "7") << target;
        EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRESENTATION_W"), "1") << target;
        EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRINTPARM_W"), "1") << target;
    }
    // A failed delete of the presentation rows stops the store: no rows twice.
    Watcher::onRequest = [&](const std::string& text) {
        if (text.rfind("DELETE", 0) == 0 && text.find(".SYSPRESENTATION_W") != std::string::npos) {
            KsInjectReturnCode(-9000, "injected");
        }
    };
    i09storesettings(s(), ok);
    EXPECT_FALSE(ok);
    commit();
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRESENTATION_W"), "1");
    EXPECT_EQ(one("SELECT NESTING FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "7");
}

// A broken connection differs from an error code: the store connects again and repeats everything,
// since the new connection knows nothing of the uncommitted statements of the old one.
TEST_F(SettingsDb, ALostConnectionRedoesTheWholeUnitOnce)
{
    u().nesting = 7;
    bool ok = false;
    i09storesettings(s(), ok);
    ASSERT_TRUE(ok);
    commit();
    u().nesting = 9;
    int lost = 0;
    Watcher::onRequest = [&](const std::string& text) {
        // The counter stands last in the condition, so it counts only inserts into the print
        // table. The first one breaks the connection; the one sent by the second try passes.
        if (text.rfind("INSERT", 0) == 0 && text.find(".SYSPRINTPARM_W") != std::string::npos &&
            lost++ == 0) {
            KsInjectTransportFailure(3, "connection broken");
        }
    };
    // Remembered so that the check below can tell a new connection from the old one.
    const std::int32_t before = s().connectionRef[1];
    i09storesettings(s(), ok);
    EXPECT_TRUE(ok);
    commit();
    EXPECT_NE(s().connectionRef[1], before) << "connected again";
    EXPECT_EQ(one("SELECT NESTING FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "9");
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRESENTATION_W"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRINTPARM_W"), "1");

    // Lost on both tries: not stored, the old row stays.
    u().nesting = 11;
    // There is no counter this time, so the insert of the second try breaks as well and the store
    // gives up.
    Watcher::onRequest = [&](const std::string& text) {
        if (text.rfind("INSERT", 0) == 0 && text.find(".SYSSET_W") != std::string::npos) {
            KsInjectTransportFailure(3, "connection broken");
        }
    };
    i09storesettings(s(), ok);
    EXPECT_FALSE(ok);
    // Even after two breaks the session must remain usable, because commit() sends a statement
    // through it and expects success.
    EXPECT_TRUE(i21sessionok(s()));
    commit();
    EXPECT_EQ(one("SELECT NESTING FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "9");
}

// Only SYSOWN has rows here. ALICE takes over their values and sets for her session without
// getting rows of her own.
TEST_F(SettingsDb, TheOwnersRowAndSetsAreTheTemplateOfAUserWithoutARow)
{
    // The two names refer to the sets inserted below, so BLUE and WIDE must be spelled the same in
    // both places.
    admin("INSERT SYSOWN.SYSSET_W SET USERNAME = 'SYSOWN', NESTING = '5', TL_PRESENTATION = 'BLUE', "
          "PRINTFORMAT = 'WIDE'");
    std::string values = "'SYSOWN', 'BLUE'";
    // Each of the 16 elements takes three values: attributes, foreground and background. Numbering
    // starts at 1 here but at 0 in the array, so '2', '3', '4' for element 2 is read back from
    // elements[1] as inverse with background 4.
    for (int e = 1; e <= 16; ++e) values += e == 2 ? ", '2', '3', '4'" : ", '0', '1', '6'";
    admin("INSERT INTO SYSOWN.SYSPRESENTATION_W VALUES (" + values + ")");
    admin("INSERT INTO SYSOWN.SYSPRINTPARM_W VALUES ('SYSOWN', 'WIDE', 'lp0', '60', '132', '1', '2', '3', "
          "'4', 'YES')");
    // The load in SetUp ran before these rows existed, so a new logon is needed to see them.
    logon();
    EXPECT_EQ(u().changed, 0);
    EXPECT_EQ(u().nesting, 5);
    ASSERT_EQ(u().presentationCount, 1);
    EXPECT_EQ(Trimmed(u().presentations[0].name), "BLUE");
    EXPECT_EQ(u().presentations[0].elements[1].attributes, kAttrInverse);
    EXPECT_EQ(u().presentations[0].elements[1].background, 4);
    ASSERT_EQ(u().printSetCount, 1);
    EXPECT_EQ(Trimmed(u().printSets[0].printer), "lp0");
    EXPECT_EQ(u().printSets[0].pageWidth, 132);
    EXPECT_EQ(u().printSets[0].rightMargin, 4);
    EXPECT_EQ(u().printSets[0].finalPageFlag, 1);
    // The user changed nothing: the session end writes nothing.
    i27endsession();
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSSET_W WHERE USERNAME = 'ALICE'"), "0");
}

// Every case stores one column value for ALICE, logs on again and reads the decoded field, so a
// bad value is seen to fall back alone and the logon still succeeds.
TEST_F(SettingsDb, DecodedValuesThatBreakTheirRulesTakeTheirDefaults)
{
    struct Case {
        std::string column;
        // The value is pasted between quotes into the SQL text, so a quote in it must be doubled:
        // E''G is stored as E'G.
        std::string value; // NULL: a NULL column
        std::function<std::string(const UserSettings&)> read;
        std::string expected;
    };
    // Both helpers turn a pointer to a member into a reader for that field; number works for any
    // integer width because it goes through std::to_string.
    auto text = [](auto member) { return [member](const UserSettings& s) { return Trimmed(s.*member); }; };
    auto number = [](auto member) {
        return [member](const UserSettings& s) { return std::to_string(s.*member); };
    };
    // Several cases sit on either side of a rule. NESTING takes 99 but turns 0 into 20, and
    // KEL_VERSION accepts prod in lower case. LT_PRES keeps the first placeholder and loses the
    // second. In PREFIX an unknown word gives 0 while NULL gives 2, so the two must not be handled
    // alike. Two equal signs in DECIMALREP bring back both defaults.
    const std::vector<Case> cases = {
        {"LANGUAGE", "E''G", text(&UserSettings::language), "ENG"},
        {"LANGUAGE", "XYZ", text(&UserSettings::language), "ENG"}, // no message texts in XYZ
        {"LANGUAGE", "NULL", text(&UserSettings::language), "ENG"},
        {"NULLVALUE", "-", text(&UserSettings::nullValue), "-"},
        {"NULLVALUE", "a''b", text(&UserSettings::nullValue), "?"},
        {"NESTING", "0", number(&UserSettings::nesting), "20"},
        {"NESTING", "99", number(&UserSettings::nesting), "99"},
        {"NESTING", "1 2", number(&UserSettings::nesting), "20"},
        {"NESTING", "NULL", number(&UserSettings::nesting), "20"},
        {"COPYVALUE", "1500", number(&UserSettings::copyValue), "1"},
        {"KEL_C_AREA", "-5", number(&UserSettings::codeArea), "128000"},
        {"KEL_V_AREA", "99999999999", number(&UserSettings::dataArea), "128000"},
        {"KEL_VERSION", "prod", text(&UserSettings::kelVersion), "PROD"},
        {"KEL_VERSION", "XYZW", text(&UserSettings::kelVersion), "TEST"},
        {"DELIMITER", " ", [](const UserSettings& s) { return std::string(1, s.delimiter); }, "/"},
        {"FILLCHAR", "''", [](const UserSettings& s) { return std::string(1, s.fillChar); }, "."},
        {"LT_PRES", "< %1 %2", [](const UserSettings& s) { return Trimmed(s.conditions[0]); }, "< %1"},
        {"PREFIX", "LEFT", [](const UserSettings& s) { return std::to_string(int(s.prefix)); }, "0"},
        {"PREFIX", "SIDEWAYS", [](const UserSettings& s) { return std::to_string(int(s.prefix)); }, "0"},
        {"PREFIX", "NULL", [](const UserSettings& s) { return std::to_string(int(s.prefix)); }, "2"},
        {"DECIMALREP", ",,",
         [](const UserSettings& s) {
             // The braces build a string of two characters, the thousands sign first, so the
             // expected " ." means a blank and a point.
             return std::string{s.thousandsSign, s.decimalSign};
         },
         " ."},
        {"DECIMALREP", "N,",
         [](const UserSettings& s) {
             return std::string{s.thousandsSign, s.decimalSign};
         },
         "N,"},
        {"IGNORECASE", "ON", number(&UserSettings::ignoreCase), "1"},
        {"IGNORECASE", "YES", number(&UserSettings::ignoreCase), "0"},
        {"DAT", "DD.MM.YYYY", [](const UserSettings& s) { return Trimmed(s.dateFormat.text).substr(0, 10); },
         "DD.MM.YYYY"},
    };
    for (const Case& c : cases) {
        // Removes the row of the previous case, so that the values read come from the one row
        // inserted below.
        admin("DELETE FROM SYSOWN.SYSSET_W");
        // DAT alone a free mask would mix kinds: the other two follow it.
        const std::string extra =
            c.column == "DAT" ? ", TIM = 'HH:MM:SS', TIMSTMP = 'DD.MM.YYYY HH:MM:SS'" : "";
        // NULL goes into the statement without quotes, as a real null and not as a word of four
        // letters.
        const std::string value = c.value == "NULL" ? "NULL" : "'" + c.value + "'";
        admin("INSERT SYSOWN.SYSSET_W SET USERNAME = 'ALICE', " + c.column + " = " + value + extra);
        logon();
        // u() is called after logon(), which has replaced the whole state.
        EXPECT_EQ(c.read(u()), c.expected) << c.column << " = " << c.value;
    }
}

// The first part has one mask that cannot be compiled, and only that format becomes INTERNAL. In
// the second part each format is valid by itself, but a free mask next to two named ones turns all
// three into INTERNAL.
TEST_F(SettingsDb, FormatsThatDoNotCompileOrMixKindsLoadAsInternal)
{
    admin("INSERT SYSOWN.SYSSET_W SET USERNAME = 'ALICE', DAT = 'XQ#', TIM = 'ISO', TIMSTMP = 'ISO'");
    logon();
    // The text is cut at its stored length, so the check covers dateFormat.length too.
    EXPECT_EQ(std::string(u().dateFormat.text.data(), static_cast<std::size_t>(u().dateFormat.length)),
              "INTERNAL");
    EXPECT_EQ(u().dateFormat.kind, DateFormatKind::Internal);
    EXPECT_EQ(u().timeFormat.kind, DateFormatKind::Iso) << "named kinds mix freely";
    admin("DELETE FROM SYSOWN.SYSSET_W");
    admin("INSERT SYSOWN.SYSSET_W SET USERNAME = 'ALICE', DAT = 'DD.MM.YYYY', TIM = 'ISO', TIMSTMP = 'ISO'");
    logon();
    for (const DateTimeFormat* f : {&u().dateFormat, &u().timeFormat, &u().stampFormat}) {
        EXPECT_EQ(f->kind, DateFormatKind::Internal) << "a free mask among named ones";
    }
}

// One bad value is enough to give the whole element its default, and two margins that do not fit
// the page are dropped together.
TEST_F(SettingsDb, ACatalogColourAboveEightTakesTheElementsDefault)
{
    std::string values = "'ALICE', 'DEFAULT'";
    // Element 5 gets the colour 9, element 6 the attribute value 64, and the others an attribute
    // that is no number. These three kinds of bad value are checked below at indexes 4, 5 and 0.
    for (int e = 1; e <= 16; ++e)
        values += e == 5 ? ", '1', '9', '6'" : e == 6 ? ", '64', '1', '6'" : ", 'x', '1', '6'";
    admin("INSERT INTO SYSOWN.SYSPRESENTATION_W VALUES (" + values + ")");
    admin("INSERT INTO SYSOWN.SYSPRINTPARM_W VALUES ('ALICE', 'DEFAULT', 'prn', '65', '75', '0', '0', '40', "
          "'40', 'NO')");
    logon();
    // The expected values are asked from i06defaultpresent instead of being written out, so the
    // test follows a change of the defaults.
    std::array<ElementAttr, kScreenElements> defaults{};
    i06defaultpresent(defaults);
    ASSERT_EQ(u().presentationCount, 1);
    for (std::size_t e : {std::size_t{0}, std::size_t{4}, std::size_t{5}}) {
        EXPECT_EQ(u().presentations[0].elements[e].attributes, defaults[e].attributes) << e;
        EXPECT_EQ(u().presentations[0].elements[e].foreground, defaults[e].foreground) << e;
    }
    ASSERT_EQ(u().printSetCount, 1);
    // The row asks for margins of 40 and 40 on a page 75 wide. Their sum of 80 does not fit, so
    // both come back as 0.
    EXPECT_EQ(u().printSets[0].leftMargin + u().printSets[0].rightMargin, 0) << "margins wider than the page";
}

} // namespace
