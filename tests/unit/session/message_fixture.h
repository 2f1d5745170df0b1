// Test fixture of the message texts: a server database of the stand-in
// server with message rows in ENG and DEU and a few literal labels, and a
// CommonState connected to it as SCOTT.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common_state.h"
#include "kscatalog.h"
#include "ksserver.h"
#include "kssession.h"
#include "vin02_commonstate.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "server_db.h"

namespace msgtest {

using sessiontest::Text;
using sessiontest::Trimmed;

// A parameter block of the given items.
inline MessageParams Params(std::initializer_list<std::string_view> items)
{
    // Each item is stored as one length byte and its characters, with usedLength as the running
    // write position: "AB" and "C" give 2 A B 1 C and a usedLength of 5. An empty item is a lone
    // zero byte. The caller keeps the total within the items array.
    MessageParams p;
    for (std::string_view item : items) {
        p.items[static_cast<std::size_t>(p.usedLength++)] = static_cast<char>(item.size());
        for (char c : item) p.items[static_cast<std::size_t>(p.usedLength++)] = c;
    }
    return p;
}

// One row for putMessage, which writes the number as decimal text.
struct MessageRow {
    std::string language;
    int number;
    std::string text;
};

// Rows every test finds in the message table.
inline const std::vector<MessageRow>& SeedRows()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MessageRow> rows = [] {
        // DEU lacks 16601 to 16603 and the numbered texts, and 16602 is present but empty: a
        // missing row and an empty text are different cases.
        std::vector<MessageRow> r{
            {"ENG", 17900, "PF keys:"},
            {"ENG", 17901, "key not defined"},
            {"ENG", 16600, "Database &1 not started"},
            {"ENG", 16601, "Copy &1 to &2 now"},
            {"ENG", 16602, ""},
            {"ENG", 16603, "   three blanks in front"},
            {"DEU", 17900, "PF-Tasten:"},
            {"DEU", 17901, "Taste nicht belegt"},
            {"DEU", 16600, "Datenbank &1 nicht gestartet"},
        };
        // 130 numbered texts for the cache's limits.
        for (int n = 1000; n < 1130; ++n) r.push_back({"ENG", n, "Text " + std::to_string(n)});
        return r;
    }();
    return rows;
}

// The database is built once for the suite, while the CommonState is new for each test. Rows a
// test adds therefore stay for the tests after it; session and message state do not.
class MessageDb : public ::testing::Test {
protected:
    static constexpr std::string_view kDb = "MSGDB";

    // The folder and the catalog must exist before the rows can go in.
    static void SetUpTestSuite()
    {
        sessiontest::MakeScottDb(folder, "messages", kDb);
        // A failed ASSERT leaves just the helper it stands in, so the setup has to stop here by
        // itself.
        if (HasFatalFailure()) return;
        for (const MessageRow& r : SeedRows()) putMessage(r.language, r.number, r.text);
        // Four labels from short to extra long. REGION belongs to SCOTT in both languages, CITY to
        // PUBLIC in ENG alone.
        putLabels("SCOTT", "REGION", "ENG",
                  {"Region", "Sales reg.", "Sales region", "Sales region of the customer"});
        putLabels("SCOTT", "REGION", "DEU",
                  {"Gebiet", "Verkaufsgeb.", "Verkaufsgebiet", "Verkaufsgebiet des Kunden"});
        putLabels("PUBLIC", "CITY", "ENG",
                  {"City", "City name", "City of address", "City of the postal address"});
    }

    static void TearDownTestSuite() { sessiontest::RemoveFolder(folder); }

    // An administrator's connection to the database file, beside the server's.
    static std::unique_ptr<ks::Session> admin(std::string_view dbName = kDb)
    {
        std::string error;
        // The false asks for an existing database; MakeScottDb passes true when it creates one.
        auto db = ks::Db::Open(ks::DatabasePath(dbName), false, error);
        EXPECT_TRUE(db) << error;
        // The session takes over the database handle.
        auto s = std::make_unique<ks::Session>(std::move(db), 0, 0);
        s->LogOnAs({"SYSOWN", ks::UserKind::SuperDba, "SYSOWN", ""});
        return s;
    }

    static void sql(std::string_view statement, std::string_view dbName = kDb)
    {
        // Each call has its own session and commits before it ends, so that the server's
        // connection can see the change. Result rows are dropped by the empty callbacks.
        auto s = admin(dbName);
        const ks::SqlError e = s->RunText(
            statement, [](const auto&) {}, [](const auto&) {});
        ASSERT_FALSE(e) << e.text;
        ASSERT_FALSE(s->Commit());
    }

    static void putMessage(const std::string& language, int number, const std::string& text)
    {
        auto s = admin();
        ASSERT_FALSE(s->InsertRow("SYSDBA", "SYSMESSAGES", {"LANGUAGE", "MSGNO", "MSGTEXT"},
                                  {language, std::to_string(number), text}));
        ASSERT_FALSE(s->Commit());
    }

    static void putLabels(const std::string& owner, const std::string& name, const std::string& language,
                          const std::array<std::string, 4>& labels)
    {
        auto s = admin();
        // The values match the column names by position, the labels going from S to XL.
        ASSERT_FALSE(
            s->InsertRow("VARDEN", "LITERALS",
                         {"OWNER", "LITERALNAME", "LANGUAGE", "S_LABEL", "M_LABEL", "L_LABEL", "XL_LABEL"},
                         {owner, name, language, labels[0], labels[1], labels[2], labels[3]}));
        ASSERT_FALSE(s->Commit());
    }

    void SetUp() override
    {
        // Faults left by an earlier test are cleared first. The state record must exist before s()
        // is used, and the password comes last because the session helper leaves it open. No
        // connection is made yet; a test calls connect() for that.
        KsClearFaults();
        i02initstate(gCommonState);
        i04initmessages(s());
        i04setlanguage(s(), Text<3>("ENG"));
        sessiontest::SetUpScottSession(s(), kDb);
        s().scrambledPassword[1] = sessiontest::Scrambled("TIGER");
    }

    void TearDown() override
    {
        // Messages and session are let go while s() still refers to a live record; freeing the
        // record comes after them.
        forgetMessages();
        i21release(s());
        i02freestate(gCommonState);
        KsClearFaults();
    }

    // Valid between SetUp and TearDown, while the record exists.
    CommonState& s() { return *gCommonState; }

    // The next record may get this one's address: it starts afresh.
    void forgetMessages()
    {
        i04initmessages(s());
        i04setlanguage(s(), Text<3>("ENG"));
    }

    void connect()
    {
        // A failed assertion ends just this helper; the test that called it runs on.
        SessionStatus st = SessionStatus::Ok;
        i27connect(4, Text<18>(""), st);
        ASSERT_EQ(st, SessionStatus::Ok);
    }

    // Message n without parameters: the line without trailing blanks.
    std::string message(std::int16_t n, MessageStatus& status, const MessageParams& params = {})
    {
        // Starts as zero bytes, and Trimmed removes blanks alone, so a part of the line that was
        // not filled would show in the result. Leading blanks stay, as text 16603 needs.
        std::array<char, 141> line{};
        i04getmessage(s(), n, params, line, status);
        return Trimmed(line);
    }

    // Set by MakeScottDb and used again when the suite removes the folder.
    static inline std::filesystem::path folder;
};

} // namespace msgtest
