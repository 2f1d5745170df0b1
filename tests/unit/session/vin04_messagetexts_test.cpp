// Message texts and literal labels against the stand-in server.
#include "message_fixture.h"

#include "korval_wire.h"
#include "vin03_messages.h"

namespace {

using namespace msgtest;

// Runs the lookups against real tables. The helpers separate what the cache holds from what a
// lookup would fetch, and end the session's transaction where a test changes rows behind its back.
class Messages : public MessageDb {
protected:
    // Ends the session's work, so that the administrator may change rows.
    void commitWork()
    {
        constexpr std::string_view kCommit = "COMMIT WORK";
        // The packet must be initialised before text goes into it, and the text must be complete
        // before it is sent.
        i21initpacket(s(), PacketKind::Statement);
        i21puttext4k(s(), kCommit, static_cast<std::int32_t>(kCommit.size()));
        SessionStatus st = SessionStatus::Ok;
        std::int16_t rc = 0;
        std::int16_t pos = 0;
        i04sendreceive(s(), st, rc, pos);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(rc, 0);
    }

    // Looks in the cache alone, so a miss stays a miss instead of being read from the table. A hit
    // makes the text the most recently used one.
    std::string cached(std::int16_t n)
    {
        std::array<char, 141> line{};
        MessageStatus st = MessageStatus::Found;
        i04cachelookup(s(), n, line, st);
        return st == MessageStatus::Found ? Trimmed(line) : "<miss>";
    }

    // Works on a copy of the record and returns it. Passing in an earlier result hands its
    // prepared query on; the default record starts without one.
    LiteralLabels labels(std::string_view owner, std::string_view name, LiteralLabels record = {})
    {
        i04literallabels(s(), Text<18>(owner), Text<18>(name), record);
        return record;
    }
};

TEST_F(Messages, TextsInTheUsersLanguage)
{
    connect();
    // The status starts with a value that the lookup must replace, so a call that forgets to set
    // it is noticed.
    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(message(17900, st), "PF keys:");
    EXPECT_EQ(st, MessageStatus::Found);
    // Puts 17901 into the cache as well; the reload after the change of language is checked with
    // it.
    EXPECT_EQ(message(17901, st), "key not defined");

    i04setlanguage(s(), Text<3>("DEU"));
    EXPECT_EQ(message(17900, st), "PF-Tasten:");
    EXPECT_EQ(st, MessageStatus::Found);
    // The reload brought every cached number in the new language.
    EXPECT_EQ(cached(17901), "Taste nicht belegt");
    // A text that exists in English only is not available in German.
    EXPECT_EQ(message(16601, st), "16601    message not available");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
}

TEST_F(Messages, PlaceholdersOfTextsFromTheTable)
{
    connect();
    struct Case {
        std::int16_t number;
        MessageParams params;
        std::string expected;
        MessageStatus status;
    };
    // 16602 and 16603 show that an empty text counts as found and that blanks in front survive the
    // way from the table. With 12345 the parameters are appended to the substitute line, since
    // there is no text to put them in.
    const Case cases[] = {
        {16600, Params({"DB1"}), "Database DB1 not started", MessageStatus::Found},
        {16601, Params({"A"}), "Copy A to    now", MessageStatus::Found},
        {16601, Params({"A", "B"}), "Copy A to B now", MessageStatus::Found},
        {16600, {}, "Database &1 not started", MessageStatus::Found},
        {16602, Params({"X"}), "", MessageStatus::Found},
        {16603, {}, "   three blanks in front", MessageStatus::Found},
        {12345, Params({"P1", "P2"}), "12345    message not available P1 P2", MessageStatus::NotAvailable},
        {12345, {}, "12345    message not available", MessageStatus::NotAvailable},
    };
    for (const Case& c : cases) {
        // No case expects NoAccess, so a status left unset fails each of them.
        MessageStatus st = MessageStatus::NoAccess;
        EXPECT_EQ(message(c.number, st, c.params), c.expected) << c.number;
        EXPECT_EQ(st, c.status) << c.number;
    }
    std::array<char, 141> line{};
    MessageStatus st = MessageStatus::NoAccess;
    // The sign is part of the field of 20 columns: "-5" and 18 blanks.
    i03msgwithnumber(16600, -5, line, st);
    EXPECT_EQ(Trimmed(line), "Database -5" + std::string(18, ' ') + " not started");
}

// A caller may need a message while it is filling a packet. The lookup sends a query of its own
// and must leave the half-built request, its state and the choice of packet as they were.
TEST_F(Messages, ARequestUnderConstructionSurvivesALookup)
{
    connect();
    constexpr std::string_view kText = "SELECT * FROM SYSDBA.SYSMESSAGES";
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), kText, static_cast<std::int32_t>(kText.size()));
    // A full copy, not a reference: the comparison at the end needs the bytes from before the
    // lookup.
    const SqlPacket before = s().current();
    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(message(17900, st), "PF keys:");
    EXPECT_EQ(s().currentPacket, 1);
    EXPECT_EQ(s().packetSwapped, 0);
    EXPECT_EQ(s().currentState(), PacketState::Building);
    EXPECT_TRUE(s().current().bytes == before.bytes);
}

TEST_F(Messages, CachedTextsAreNotReadAgain)
{
    connect();
    MessageStatus st = MessageStatus::NotAvailable;
    ASSERT_EQ(message(16600, st), "Database &1 not started");
    commitWork();
    sql("DELETE SYSDBA.SYSMESSAGES WHERE LANGUAGE = 'ENG' AND MSGNO = 16600");
    // The row is gone from the table, so this text can only come from the cache.
    EXPECT_EQ(message(16600, st), "Database &1 not started");
    EXPECT_EQ(st, MessageStatus::Found);
    i04resetcache(s());
    // With the cache reset the lookup has to go to the table and finds the row missing.
    EXPECT_EQ(message(16600, st), "16600    message not available");
    commitWork();
    // Other tests expect this row, so it is put back, after a commit that ends the read made just
    // before.
    putMessage("ENG", 16600, "Database &1 not started");
}

TEST_F(Messages, TheCacheEvictsTheOldestAndReadsItAgain)
{
    connect();
    MessageStatus st = MessageStatus::NotAvailable;
    // 1000 to 1119 are 120 texts, exactly as many as the cache holds, so nothing has been dropped
    // yet.
    for (std::int16_t n = 1000; n < 1120; ++n) ASSERT_EQ(message(n, st), "Text " + std::to_string(n));
    EXPECT_EQ(message(1000, st), "Text 1000"); // a hit: now the newest
    EXPECT_EQ(message(1120, st), "Text 1120"); // drops 1001, the oldest
    EXPECT_EQ(cached(1001), "<miss>");
    EXPECT_EQ(cached(1000), "Text 1000");

    commitWork();
    // The changed text tells the two sources apart: "Changed" can only come from a fresh read of
    // the table.
    sql("UPDATE SYSDBA.SYSMESSAGES SET MSGTEXT = 'Changed' WHERE LANGUAGE = 'ENG' AND MSGNO = 1001");
    EXPECT_EQ(message(1001, st), "Changed");
    EXPECT_EQ(cached(1001), "Changed");
    commitWork();
    // Puts the original text back for the other tests that read the numbers from 1000 on.
    sql("UPDATE SYSDBA.SYSMESSAGES SET MSGTEXT = 'Text 1001' WHERE LANGUAGE = 'ENG' AND MSGNO = 1001");
}

// The proof is indirect. An injected error waits for the next request, so as long as textsReadable
// stays 1, neither lookup nor preload has sent anything.
TEST_F(Messages, APreloadFetchesTheListInOneQuery)
{
    connect();
    MessageNumberList list;
    i03addmsgrange(1000, 1009, list);
    i03addmsgnumber(16600, list);
    i03addmsgnumber(17900, list);
    i03addmsgnumber(12345, list); // not in the table
    i03preloadmessages(list);
    // Nothing more is sent: a lookup that sent would meet the injected error.
    KsInjectReturnCode(kw::kRcNoTable);
    MessageStatus st = MessageStatus::NotAvailable;
    for (std::int16_t n = 1000; n <= 1009; ++n) EXPECT_EQ(message(n, st), "Text " + std::to_string(n));
    EXPECT_EQ(message(17900, st), "PF keys:");
    EXPECT_EQ(message(16600, st, Params({"DB1"})), "Database DB1 not started");
    EXPECT_EQ(i04cache(s()).textsReadable, 1);
    // A preload of cached numbers sends nothing either.
    MessageNumberList cachedOnly;
    i03addmsgrange(1002, 1005, cachedOnly);
    i03addmsgnumber(17900, cachedOnly);
    i03preloadmessages(cachedOnly);
    EXPECT_EQ(i04cache(s()).textsReadable, 1);
    // The number that the table lacks is read on its own, and meets the error.
    EXPECT_EQ(message(12345, st), "12345    message not available");
    EXPECT_EQ(i04cache(s()).textsReadable, 0);
}

// One reply saying that the table is missing is enough: textsReadable drops to 0, and later
// lookups and preloads no longer ask the server. Only the first request meets the injected error,
// yet 17901 is not found either, although its row exists.
TEST_F(Messages, AMissingTableSwitchesTheLookupOff)
{
    connect();
    KsInjectReturnCode(kw::kRcNoTable, "Unknown table name");
    MessageStatus st = MessageStatus::Found;
    EXPECT_EQ(message(17900, st), "17900    message not available");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(i04cache(s()).textsReadable, 0);
    EXPECT_EQ(message(17901, st), "17901    message not available");
    MessageNumberList list;
    i03addmsgnumber(17901, list);
    i03preloadmessages(list);
    EXPECT_EQ(cached(17901), "<miss>");
    // The cache still serves what it holds.
    i04cachestore(s(), 17901, std::string_view("key not defined"));
    EXPECT_EQ(message(17901, st), "key not defined");
    // A new start reads again.
    i03initmessages();
    EXPECT_EQ(message(17900, st), "PF keys:");
}

TEST_F(Messages, ADatabaseWithoutTheTables)
{
    // The database outlives the test, so a repeated run in the same process must not create it
    // again. The flag is set only after the last step.
    static bool made = false;
    if (!made) {
        std::string error;
        auto db = ks::Db::Open(ks::DatabasePath("BAREDB"), true, error);
        ASSERT_TRUE(db) << error;
        // CreateCatalog and StoreUser return something that tests true on an error, hence
        // ASSERT_FALSE.
        ASSERT_FALSE(ks::CreateCatalog(*db, "SYSOWN"));
        ks::UserRecord scott{"SCOTT", ks::UserKind::Resource, "SCOTT", ""};
        ASSERT_FALSE(ks::StoreUser(*db, scott, "TIGER"));
        // Gives up the direct handle before sql works on the same database.
        db.reset();
        sql("DROP TABLE SYSDBA.SYSMESSAGES", "BAREDB");
        sql("DROP TABLE \"VARDEN\".LITERALS", "BAREDB");
        made = true;
    }
    // The name has to be in place before connect, which takes the session to this database.
    s().serverDb[1] = Text<18>("BAREDB");
    connect();
    MessageStatus st = MessageStatus::Found;
    EXPECT_EQ(message(17900, st), "17900    message not available");
    EXPECT_EQ(i04cache(s()).textsReadable, 0);
    // Starts as true, so the missing table has to turn it to false.
    bool ok = true;
    i03languageexists(Text<3>("ENG"), ok);
    EXPECT_FALSE(ok);
    LiteralLabels record = labels("SCOTT", "REGION");
    // The labels have a switch of their own, kept in the record and not in the cache: without
    // LITERALS it goes off and the labels stay blank.
    EXPECT_EQ(record.lookupEnabled, 0);
    EXPECT_EQ(record.xlLabel, Text<80>(""));
}

// The server may forget a prepared query. The lookup then prepares it again and repeats the read,
// so the caller sees the text and no error; the changed parse id shows that this took place.
TEST_F(Messages, AnUnknownParseIdIsPreparedAgain)
{
    connect();
    MessageStatus st = MessageStatus::NotAvailable;
    ASSERT_EQ(message(17900, st), "PF keys:");
    const ParseId first = i04cache(s()).msgParseId;
    KsInjectReturnCode(kw::kRcParseIdUnknown, "Parse id unknown");
    EXPECT_EQ(message(17901, st), "key not defined");
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_NE(i04cache(s()).msgParseId, first);
}

// A failure of the transport during a lookup leads to a new connection and a second attempt. The
// reference differs from the one before, and the session ends up Ok instead of down.
TEST_F(Messages, ALostConnectionIsReconnectedOnce)
{
    connect();
    MessageStatus st = MessageStatus::NotAvailable;
    ASSERT_EQ(message(17900, st), "PF keys:");
    const std::int32_t before = s().connectionRef[1];
    KsInjectTransportFailure(3, "connection broken");
    EXPECT_EQ(message(17901, st), "key not defined");
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_NE(s().connectionRef[1], before);
    EXPECT_EQ(s().sessionStatus[1], SessionStatus::Ok);
}

TEST_F(Messages, ADownOrClosedSession)
{
    MessageStatus st = MessageStatus::Found;
    // Without a connection the line says "not available" and carries the parameter. Once the
    // session is marked down, status and wording change and the parameter is left out.
    EXPECT_EQ(message(16601, st, Params({"A"})), "16601    message not available A");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    connect();
    i21marksessiondown(s());
    EXPECT_EQ(message(16601, st, Params({"A"})), "16601    database access not available");
    EXPECT_EQ(st, MessageStatus::NoAccess);
    std::array<char, 141> line{};
    i03statustext(line);
    EXPECT_EQ(Trimmed(line), "Database system crashed");
}

TEST_F(Messages, TheLanguageTest)
{
    connect();
    struct Case {
        std::string_view language;
        bool exists;
    };
    const Case cases[] = {{"ENG", true}, {"DEU", true}, {"FRA", false}, {"E'G", false}, {"'''", false}};
    for (const Case& c : cases) {
        // Preset to the wrong answer, so a call that leaves ok alone fails in either direction.
        bool ok = !c.exists;
        i03languageexists(Text<3>(c.language), ok);
        EXPECT_EQ(ok, c.exists) << c.language;
        // A quote in the language stays inside its literal: the server finds
        // no row rather than a broken statement.
        const std::int16_t rc = kw::GetI16(s().current().all(), kw::kOffReturnCode);
        EXPECT_EQ(rc, c.exists ? 0 : kw::kRcNotFound) << c.language;
    }
}

TEST_F(Messages, LabelsOfTheOwnerOrOfPublic)
{
    connect();
    LiteralLabels region = labels("SCOTT", "REGION");
    EXPECT_EQ(region.sLabel, Text<8>("Region"));
    EXPECT_EQ(region.mLabel, Text<12>("Sales reg."));
    EXPECT_EQ(region.lLabel, Text<18>("Sales region"));
    EXPECT_EQ(region.xlLabel, Text<80>("Sales region of the customer"));

    // The record keeps its prepared query.
    const ParseId prepared = region.parseId;
    // CITY is looked up with the query that was prepared for REGION: the name is a parameter of
    // it, so the parse id stays the same.
    LiteralLabels city = labels("SCOTT", "CITY", region);
    EXPECT_EQ(city.parseId, prepared);
    EXPECT_EQ(city.lLabel, Text<18>("City of address")); // from PUBLIC

    // A name without any row gives blank labels instead of those left in the record passed in, and
    // the lookup stays on because the table itself is there.
    LiteralLabels none = labels("SCOTT", "NOSUCH", region);
    EXPECT_EQ(none.sLabel, Text<8>(""));
    EXPECT_EQ(none.xlLabel, Text<80>(""));
    EXPECT_EQ(none.lookupEnabled, 1);

    i04setlanguage(s(), Text<3>("DEU"));
    // The language changes between two uses of the same record, and the result follows the new
    // one.
    LiteralLabels german = labels("SCOTT", "REGION", region);
    EXPECT_EQ(german.lLabel, Text<18>("Verkaufsgebiet"));

    // An owner of another user finds only PUBLIC's labels.
    i04setlanguage(s(), Text<3>("ENG"));
    EXPECT_EQ(labels("OTHER", "REGION", region).lLabel, Text<18>(""));
    // CITY has labels under PUBLIC, which any owner falls back to; those of REGION belong to
    // SCOTT, so OTHER gets blanks.
    EXPECT_EQ(labels("OTHER", "CITY", region).sLabel, Text<8>("City"));
}

TEST_F(Messages, ALabelQueryTheServerForgotIsPreparedAgain)
{
    connect();
    LiteralLabels record = labels("SCOTT", "REGION");
    ASSERT_EQ(record.sLabel, Text<8>("Region"));
    // The cast gives both elements the same type, without which the list could not be deduced.
    // Either code means that the prepared query is no longer known.
    for (std::int16_t rc : {static_cast<std::int16_t>(-1), kw::kRcParseIdUnknown}) {
        KsInjectReturnCode(rc, "statement unknown");
        LiteralLabels again = labels("SCOTT", "REGION", record);
        EXPECT_EQ(again.sLabel, Text<8>("Region")) << rc;
        EXPECT_NE(again.parseId, record.parseId) << rc;
        // The next round has to start from the newest parse id, as the older one has been
        // replaced.
        record = again;
    }
    // Any other error leaves the labels blank and the lookup on.
    KsInjectReturnCode(-9000, "storage failure");
    // -9000 is neither of the two codes above, so the query is not prepared again and the caller
    // gets blanks. The next lookup may still try.
    LiteralLabels failed = labels("SCOTT", "REGION", record);
    EXPECT_EQ(failed.sLabel, Text<8>(""));
    EXPECT_EQ(failed.lookupEnabled, 1);
}

} // namespace
