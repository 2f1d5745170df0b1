// The settings' defaults and batch defaults, one setting as text, the
// request texts of the settings table as they go to the server, the
// built-in message texts, and the load paths seen from the requests.
#include "session_fixture.h"

#include <string>
#include <vector>

#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin08_assign.h"
#include "vin09_settingstable.h"
#include "vin60_hostnames.h"

namespace {

using sessiontest::Trimmed;

// Fills with blanks up to n but never cuts: a text longer than n keeps its full length.
std::string Pad(std::string s, std::size_t n)
{
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// Opens a session whose catalog owner is SYSOWN and empties the request log. The i07 calls take no
// session argument and work on the current one, so the tests change and read its settings through
// u().
class Settings : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The owner's name becomes part of each quoted table name, blank-filled to 18 characters,
        // and the expected statements below depend on it.
        s().catalogOwner[1] = Text<18>("SYSOWN");
        ASSERT_EQ(open(), SessionStatus::Ok);
        server.requests.clear();
    }
    UserSettings& u() { return s().settings; }

    std::string paramText(int n)
    {
        std::array<char, 4096> text{};
        // Starts at -1, so a call that leaves the length unset gives an impossible string size and
        // throws. Blanks inside the returned length are kept, which makes the field widths
        // visible.
        std::int16_t length = -1;
        i07paramtext(static_cast<std::int16_t>(n), text, length);
        return std::string(text.data(), static_cast<std::size_t>(length));
    }
};

TEST_F(Settings, DefaultsAndBatchDefaults)
{
    i07defaults();
    for (const DateTimeFormat* f : {&u().dateFormat, &u().timeFormat, &u().stampFormat}) {
        EXPECT_EQ(std::string(f->text.data(), static_cast<std::size_t>(f->length)), "INTERNAL");
        EXPECT_EQ(f->kind, DateFormatKind::Internal);
    }
    EXPECT_EQ(u().sepLength, 8);
    // Index 8 is the ninth pattern, the one stored as BETW_PRES, and it needs both %1 and %2.
    EXPECT_EQ(Trimmed(u().conditions[8]), "%1  ..  %2");
    EXPECT_EQ(u().prefix, PrefixKind::No);
    // Cleared first, so that the counts after the two calls show which component kind creates a
    // presentation set: 1 gives only a print set, 4 gives both.
    s().settings.presentationCount = 0;
    i07batchdefaults(1);
    EXPECT_EQ(u().presentationCount, 0);
    EXPECT_EQ(u().printSetCount, 1);
    EXPECT_EQ(Trimmed(u().printFormat), "DEFAULT");
    EXPECT_EQ(Trimmed(u().printSets[0].printer), "prn");
    i07batchdefaults(4);
    EXPECT_EQ(u().presentationCount, 1);
    EXPECT_EQ(u().currentPresentation, 1);
    EXPECT_EQ(Trimmed(u().tlPresentation), "DEFAULT");
    // The element index counts from 0. One invisible and one plain element show that the
    // attributes are set for each element and not for the set as a whole.
    EXPECT_EQ(u().presentations[0].elements[14].attributes, kAttrInvisible);
    EXPECT_EQ(u().presentations[0].elements[11].attributes, 0);
    EXPECT_TRUE(server.requests.empty()) << "the batch defaults read nothing";
}

TEST_F(Settings, ASettingAsText)
{
    i07defaults();
    // These numbers yield no text. The length must still be set to 0, since paramText would throw
    // on the -1 it starts with.
    EXPECT_EQ(paramText(8), "");
    EXPECT_EQ(paramText(12), "");
    EXPECT_EQ(paramText(13), "");
    EXPECT_EQ(paramText(99), "");
    EXPECT_EQ(paramText(44), Pad("TRUE", 10) + "/" + Pad("FALSE", 10));
    EXPECT_EQ(paramText(4), "/ /./");
    // 'N' stands for no thousands sign and is written as nothing between the first two slashes.
    // The text keeps its five characters, so "//,/" gets a blank at the end.
    u().thousandsSign = 'N';
    u().decimalSign = ',';
    EXPECT_EQ(paramText(4), "//,/ ");
    EXPECT_EQ(paramText(2), "ENG");
    EXPECT_EQ(paramText(5), "INTERNAL");
    EXPECT_EQ(paramText(7), "STANDARD");
    EXPECT_EQ(paramText(10), "1  ");
    EXPECT_EQ(paramText(38), "20 ");
    EXPECT_EQ(paramText(39), "128000   ");
    // The largest 32-bit value has 10 digits, one more than the 9 characters that "128000   "
    // takes.
    u().codeArea = 2147483647;
    EXPECT_EQ(paramText(39), "2147483647") << "a number wider than its field keeps every digit";
    EXPECT_EQ(paramText(35), Pad("DEFAULT", 18));
    EXPECT_EQ(paramText(47), Pad("DEFAULT", 18));
    EXPECT_EQ(paramText(41), "TEST");
    EXPECT_EQ(paramText(27), "/");
    EXPECT_EQ(paramText(17), Pad("< %1", 40));
    EXPECT_EQ(paramText(14).size(), 40u);
    EXPECT_EQ(paramText(42), std::string(24, ' '));
    // ON/OFF: the words of message 17418; the fake server has none, so the
    // built-in ones.
    FakeReply none;
    none.returnCode = 100;
    // More than one reply is queued because each lookup of the words may ask the server, and each
    // such query has to come back empty for the built-in words to be used.
    for (int k = 0; k < 4; ++k) server.replies.push_back(none);
    u().sqlTime = 1;
    EXPECT_EQ(paramText(45), "ON   ");
    EXPECT_EQ(paramText(46), "OFF  ");
}

TEST_F(Settings, TheInsertTextByteForByte)
{
    i07batchdefaults(4);
    // The quote in the name has to be doubled in each literal that holds it, here and in the
    // presentation rows.
    s().userName[1] = Text<18>("O'HARA");
    // A value other than the default, so that the NESTING column shows that the current setting is
    // written.
    u().nesting = 7;
    bool ok = false;
    i09insertsettings(s(), ok);
    EXPECT_TRUE(ok);
    ASSERT_GE(server.requests.size(), 1u);
    // One column of the SET list: the name in 18 characters, then the quoted value and a comma.
    // The value must already have its full width.
    auto col = [](std::string name, std::string value) { return Pad(name, 18) + "= '" + value + "',"; };
    std::array<char, 64> names{};
    i60hostfilename(HostFileKind::TalmaProtocol, names);
    // All 64 bytes are taken, blanks included, because the column holds the whole field.
    const std::string tlProt(names.data(), 64);
    i60hostfilename(HostFileKind::LoadProtocol, names);
    const std::string loadProt(names.data(), 64);
    i60hostfilename(HostFileKind::QueryProtocol, names);
    const std::string queryProt(names.data(), 64);
    // The head is 40 + 40 + 5 characters. The quoted owner and table name take 1 + 18 + 10 = 29 of
    // the second field, and blanks fill the rest.
    std::string expected =
        Pad("INSERT", 40) + Pad("\"" + Pad("SYSOWN", 18) + "\".SYSSET_W", 40) + Pad(" SET", 5);
    // The name fills 18 characters, and the doubled quote adds one, which makes 19. A width of 18
    // would lose a blank of the name.
    expected += col("USERNAME", Pad("O''HARA", 19));
    expected += col("LANGUAGE", "ENG");
    expected += col("NULLVALUE", "?" + std::string(19, ' '));
    expected += col("BOOL", Pad("TRUE", 10) + Pad("FALSE", 10));
    expected += col("DECIMALREP", " .");
    expected += col("DAT", "INTERNAL") + col("TIM", "INTERNAL") + col("TIMSTMP", "INTERNAL");
    expected += col("SEP", Pad("STANDARD", 20)) + col("L_SEP", Pad("8", 40));
    expected += col("PRINTFORMAT", Pad("DEFAULT", 18)) + col("COPYVALUE", Pad("1", 40));
    expected += col("SYSEDITOR", Pad("NOTEPAD", 40)) + col("PREFIX", Pad("NO", 40));
    expected += col("LO_PRESENTATION", Pad("DEFAULT", 18)) + col("LOADPROT", loadProt);
    expected += col("TRANSIZE", Pad("100", 40)) + col("YE_PRESENTATION", Pad("DEFAULT", 18));
    // The order is that of the conditions array, from index 0 for LT_PRES to index 9 for
    // SOUNDS_PRES. Each pattern takes 40 characters.
    const char* patterns[][2] = {{"LT_PRES", "< %1"},    {"LE_PRES", "<= %1"},   {"GT_PRES", "> %1"},
                                 {"GE_PRES", ">= %1"},   {"EQ_PRES", "= %1"},    {"NE_PRES", "<> %1"},
                                 {"NOT_PRES", "<> %1"},  {"IN_PRES", "%1 | %2"}, {"BETW_PRES", "%1  ..  %2"},
                                 {"SOUNDS_PRES", ": %1"}};
    for (auto& p : patterns) expected += col(p[0], Pad(p[1], 40));
    expected += col("DELIMITER", "/") + col("FILLCHAR", ".") + col("GRAFICCHAR", "|");
    expected += col("IGNORECASE", Pad("OFF", 40)) + col("ACTUALIZE", Pad("OFF", 40));
    expected += col("QU_PRESENTATION", Pad("DEFAULT", 18)) + col("QUERYPROT", queryProt);
    expected += col("AUTOPROT", Pad("OFF", 40)) + col("TL_PRESENTATION", Pad("DEFAULT", 18));
    expected += col("TLPROT", tlProt) + col("PRETTY", Pad("OFF", 40)) + col("NESTING", Pad("7", 40));
    expected += col("KEL_C_AREA", Pad("128000", 40)) + col("KEL_V_AREA", Pad("128000", 40));
    expected += col("KEL_VERSION", "TEST") + col("KEL_TARGET_LANGS", std::string(24, ' '));
    expected += col("SQLTIME", Pad("OFF", 40)) + col("HISTORY", Pad("OFF", 40));
    expected.pop_back(); // the last comma is taken back
    EXPECT_EQ(RequestText(server.requests[0]), expected);
    EXPECT_EQ(kw::GetI16(server.requests[0], kw::kOffKind), 0);

    // Then the presentation rows and the print-parameter rows.
    ASSERT_EQ(server.requests.size(), 5u);
    EXPECT_EQ(RequestText(server.requests[1]),
              "DELETE FROM " + Pad("\"" + Pad("SYSOWN", 18) + "\".SYSPRESENTATION_W", 40) +
                  "WHERE USERNAME =  '" + Pad("O''HARA", 19) + "'");
    const std::string insert = RequestText(server.requests[2]);
    // The first 120 characters are three fields of 40. The quoted table name takes 1 + 18 + 19 =
    // 38 of the middle one.
    EXPECT_EQ(insert.substr(0, 120), Pad("INSERT INTO", 40) +
                                         Pad("\"" + Pad("SYSOWN", 18) + "\".SYSPRESENTATION_W", 40) +
                                         Pad(" VALUES (", 40));
    // After the user and set names come three values for each element, its attributes and two
    // colours, each in 5 characters: 0, 1, 6 for the first and 1, 1, 6 for the second.
    const std::string values = "'" + Pad("O''HARA", 19) + "','" + Pad("DEFAULT", 18) +
                               "','0    ','1    ','6    ','1    ','1    ','6    ',";
    EXPECT_EQ(insert.substr(120, values.size()), values);
    const std::string end = "'0    ','1    ','6    '" + Pad(")", 40);
    // The end is compared from the back, so the elements between need not be spelled out.
    EXPECT_EQ(insert.substr(insert.size() - end.size()), end);
    const std::string print = RequestText(server.requests[4]);
    EXPECT_NE(print.find("'" + Pad("prn", 64) + "','" + Pad("65", 40) + "','" + Pad("75", 40) + "'"),
              std::string::npos);
    EXPECT_NE(print.find("'" + Pad("NO", 40) + "'" + Pad(")", 40)), std::string::npos);
}

TEST_F(Settings, TheReadAndTheSetStatements)
{
    s().userName[1] = Text<18>("O'HARA");
    // A double quote in the owner's name is doubled inside the quoted identifier. A"B with 15
    // blanks is the 18-character name, and with the extra quote it takes 19.
    s().catalogOwner[1] = Text<18>("A\"B");
    // Starts as true, so that false shows that the empty answer was noticed.
    bool found = true;
    FakeReply none;
    none.returnCode = 100;
    server.replies.push_back(none);
    i09readsettings(s(), Text<18>("O'HARA"), found);
    EXPECT_FALSE(found);
    const std::string read = RequestText(server.requests[0]);
    EXPECT_EQ(kw::GetI16(server.requests[0], kw::kOffKind), 3);
    EXPECT_EQ(read.substr(0, 20 + 18 + 1 + 18),
              Pad("SELECT DIRECT", 20) + Pad("USERNAME", 18) + "," + Pad("LANGUAGE", 18));
    const std::string tail = Pad(" FROM", 20) + Pad("\"A\"\"B" + std::string(15, ' ') + "\".SYSSET_R", 40) +
                             Pad(" KEY USERNAME = 'O''HARA" + std::string(12, ' ') + "'", 40) +
                             Pad("WITH LOCK ISOLATION LEVEL 0", 40);
    EXPECT_EQ(read.substr(read.size() - tail.size()), tail);
    // The whole length checks the column list: 46 names of 18 characters with 45 commas between
    // them, after a head of 20. A column added to or dropped from the statement changes this sum.
    EXPECT_EQ(read.size(), 20 + 46 * 18 + 45 + tail.size());

    // SET FORMAT names a named kind, else INTERNAL.
    server.requests.clear();
    i08namedformat(u().dateFormat, DateFormatKind::Jis);
    i09setformat(s());
    u().dateFormat = DateTimeFormat{};
    u().dateFormat.text = Text<50>("DD.MM.YYYY");
    u().dateFormat.length = 10;
    // The server is told the name of a format only. A free mask has none, so INTERNAL is sent and
    // the mask stays on this side.
    u().dateFormat.kind = DateFormatKind::Free;
    i09setformat(s());
    i09setlanguage(s());
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(RequestText(server.requests[0]), Pad("SET FORMAT", 40) + "JIS");
    EXPECT_EQ(RequestText(server.requests[1]), Pad("SET FORMAT", 40) + "INTERNAL");
    EXPECT_EQ(RequestText(server.requests[2]), Pad("SET LANGUAGE", 40));
    // The statement text holds no language. It travels in the data part as a 0 byte and the three
    // characters.
    EXPECT_EQ(RequestData(server.requests[2]), (std::vector<std::uint8_t>{0, 'E', 'N', 'G'}));
}

TEST_F(Settings, TheCatalogOwnerWithoutARowReadsOnceAndGetsTheDefaults)
{
    FakeReply none;
    none.returnCode = 100;
    // More empty answers than the load should need, so that each read of a table finds no row and
    // the defaults have to step in.
    for (int k = 0; k < 8; ++k) server.replies.push_back(none);
    // The user is the catalog owner here. Falling back to the owner's row would repeat the same
    // read, so only one SELECT is expected.
    s().userName[1] = Text<18>("SYSOWN");
    s().componentKind = 4;
    i07loadsettings(4);
    int settingsReads = 0;
    for (const auto& r : server.requests)
        settingsReads += RequestText(r).rfind("SELECT DIRECT", 0) == 0 ? 1 : 0;
    EXPECT_EQ(settingsReads, 1);
    EXPECT_EQ(u().presentationCount, 1);
    EXPECT_EQ(u().printSetCount, 1);
    // The session is told its language and format last, after the settings have been read or
    // defaulted, so that the server gets the final values.
    EXPECT_EQ(RequestText(server.requests[server.requests.size() - 2]).substr(0, 12), "SET LANGUAGE");
    EXPECT_EQ(RequestText(server.requests.back()).substr(0, 10), "SET FORMAT");

    // Another user without a row: the owner's row is read too.
    server.requests.clear();
    for (int k = 0; k < 8; ++k) server.replies.push_back(none);
    s().userName[1] = Text<18>("SCOTT");
    i07loadsettings(4);
    settingsReads = 0;
    for (const auto& r : server.requests)
        settingsReads += RequestText(r).rfind("SELECT DIRECT", 0) == 0 ? 1 : 0;
    EXPECT_EQ(settingsReads, 2);
}

TEST_F(Settings, BuiltInMessageTexts)
{
    std::array<char, 141> line{};
    i09builtinmessage(17411, line);
    EXPECT_EQ(Trimmed(line), "INVALID INPUT");
    i09builtinmessage(17418, line);
    // Message 17418 holds two words in one line, the second starting after 40 characters. The
    // texts of the ON/OFF settings are taken from it.
    EXPECT_EQ(Trimmed(line), Pad("ON", 40) + "OFF");
    i09builtinmessage(17802, line);
    EXPECT_EQ(Trimmed(line), "OVERWRITE FOR NEW VALUE AND PRESS ANY FUNCTION KEY");
    i09builtinmessage(17803, line);
    EXPECT_EQ(Trimmed(line), "CHANGES CANNOT BE STORED AND WILL BE LOST AFTER SESSION END");
    i09builtinmessage(17850, line);
    EXPECT_EQ(Trimmed(line), "EXECUTE");
    // A number without a built-in text gives a blank line, not an error.
    i09builtinmessage(16000, line);
    EXPECT_EQ(Trimmed(line), "");
}

TEST_F(Settings, PresentationAndPrintSets)
{
    i07batchdefaults(4);
    UserSettings& set = u();
    // Slots: a new name takes the next number; with eight sets none.
    EXPECT_EQ(i06presentslot(Text<18>("DEFAULT")), 1);
    EXPECT_EQ(i06presentslot(Text<18>("RED")), 2);
    EXPECT_EQ(set.presentationCount, 2);
    set.presentationCount = 8;
    EXPECT_EQ(i06presentslot(Text<18>("GREEN")), 0);
    EXPECT_EQ(set.presentationCount, 8);
    set.presentationCount = 3;
    EXPECT_EQ(i06presentslot(Text<18>("NEW")), 4);
    EXPECT_EQ(set.presentationCount, 4);
    // Two sets of one name: the later one is chosen.
    set.presentations[1].name = Text<18>("TWIN");
    set.presentations[3].name = Text<18>("TWIN");
    SetName name = Text<18>("TWIN");
    bool found = false;
    i06selectpresent(name, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(set.currentPresentation, 4);
    // An unknown name: not found, the current set stays.
    name = Text<18>("NOSUCH");
    i06selectpresent(name, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(set.currentPresentation, 4);
    // Blank: a new default set.
    name = Text<18>("");
    i06selectpresent(name, found);
    EXPECT_TRUE(found);
    // The name is passed by reference, and a blank one comes back as DEFAULT. The count was 4, so
    // the new set is number 5.
    EXPECT_EQ(Trimmed(name), "DEFAULT");
    EXPECT_EQ(set.currentPresentation, 5);
    // A ninth default set replaces the eighth.
    set.presentationCount = 8;
    i06newpresentation(name);
    EXPECT_EQ(set.presentationCount, 8);
    EXPECT_EQ(set.currentPresentation, 8);
    std::uint8_t a = 0, fg = 0, bg = 0;
    // Read from the current set, which i06newpresentation has just filled with defaults as set 8.
    i06elementattr(5, a, fg, bg);
    EXPECT_EQ(a, kAttrBright);
    EXPECT_EQ(fg, 1);
    EXPECT_EQ(bg, 3);
    // Print sets.
    EXPECT_EQ(i06printsetslot(Text<18>("WIDE")), 2);
    // The selection goes by name, so set 2 is given the name looked for below.
    set.printSets[1].name = Text<18>("WIDE");
    name = Text<18>("WIDE");
    i06selectprintset(name, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(set.currentPrintSet, 2);
    name = Text<18>("NARROW");
    i06selectprintset(name, found);
    EXPECT_FALSE(found);
    // As with presentations, a failed selection must not move the current set.
    EXPECT_EQ(set.currentPrintSet, 2);
}

} // namespace
