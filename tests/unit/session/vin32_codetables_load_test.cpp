// Loading the character-code tables from the server after a connect.
#include "session_fixture.h"

#include "vin32_codetables.h"

namespace {

using CodeTableLoad = SessionTest;

// The FETCH reply: the result-count item, the column's defined byte and
// `tableBytes` bytes of tables; table n is filled with 0xA0 + n.
FakeReply TableRow(int tableBytes)
{
    // Integer division by 256 gives the table number, so 600 bytes make tables 0 and 1 in full and
    // then 88 bytes of 0xA2, an incomplete third table.
    FakeReply r;
    r.data = {0x01, 0xC1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
    for (int i = 0; i < tableBytes; ++i) r.data.push_back(static_cast<std::uint8_t>(0xA0 + i / 256));
    return r;
}

int Kind(const std::vector<std::uint8_t>& request) { return kw::GetI16(request, kw::kOffKind); }

TEST_F(CodeTableLoad, EmptyRequestShowAndFetch)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // Drops what the connect itself sent, so that indexes 0 to 2 below are the loader's own
    // requests. The three replies answer them in the same order.
    server.requests.clear();
    server.replies = {FakeReply{}, FakeReply{}, TableRow(6 * 256)};
    s().codeTables.table[CodeTables::kToLower]['A'] = 0;
    i32loadcodetables(s());

    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(Kind(server.requests[0]), 9);
    EXPECT_EQ(RequestText(server.requests[0]), "");
    EXPECT_EQ(Kind(server.requests[1]), 0);
    EXPECT_EQ(RequestText(server.requests[1]), "SHOW (SYSRES_VIN32      ) VALUES   ");
    EXPECT_EQ(Kind(server.requests[2]), 0);
    EXPECT_EQ(RequestText(server.requests[2]), "FETCH     SYSRES_VIN32      ");
    // Code type 0: four tables are taken, the server-code tables stay.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(s().codeTables.table[t][17], 0xA0 + t) << t;
    // The row carried 0xA4 for this table, so a value of 17 shows that the table was left alone.
    EXPECT_EQ(s().codeTables.table[CodeTables::kCodeToAscii][17], 17);
    EXPECT_EQ(s().packetSwapped, 0);
    EXPECT_EQ(s().currentPacket, 1);
}

TEST_F(CodeTableLoad, ServerCodeTakesSixTablesAndShortRowsOnlyWholeOnes)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    s().codeType = 7;
    server.replies = {FakeReply{}, FakeReply{}, TableRow(6 * 256)};
    i32loadcodetables(s());
    EXPECT_EQ(s().codeTables.table[CodeTables::kAsciiToCode][17], 0xA5);

    // The copy holds the result of the six-table load. The next row has only two whole tables, so
    // later tables must still equal this copy.
    const CodeTables before = s().codeTables;
    s().codeType = 0;
    server.replies = {FakeReply{}, FakeReply{}, TableRow(600)};
    i32loadcodetables(s());
    EXPECT_EQ(s().codeTables.table[CodeTables::kToLower][17], 0xA0);
    EXPECT_EQ(s().codeTables.table[CodeTables::kToUpper][17], 0xA1);
    EXPECT_EQ(s().codeTables.table[CodeTables::kAsciiToEbcdic], before.table[CodeTables::kAsciiToEbcdic]);
}

TEST_F(CodeTableLoad, FailedExchangesKeepTheTables)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // No row arrives here, yet the spoiled 'A' entry must come back as 'a': the case tables get
    // their defaults without help from the server.
    FakeReply notFound;
    notFound.returnCode = 100;
    server.replies = {FakeReply{}, FakeReply{}, notFound};
    s().codeTables.table[CodeTables::kToLower]['A'] = 0;
    i32loadcodetables(s());
    EXPECT_EQ(s().codeTables.table[CodeTables::kToLower]['A'], 'a'); // the default case tables
    EXPECT_EQ(s().codeTables.table[CodeTables::kEbcdicToAscii][0xC1], 'A');

    FakeReply broken;
    broken.transportCode = 3;
    server.requests.clear();
    // Two replies are enough, because the loader has to stop at the transport failure of the
    // second exchange.
    server.replies = {FakeReply{}, broken};
    i32loadcodetables(s());
    EXPECT_EQ(server.requests.size(), 2u); // no FETCH after the failed SHOW
    EXPECT_EQ(s().packetSwapped, 0);
}

TEST_F(CodeTableLoad, TheRequestUnderConstructionSurvives)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // A statement is half built when the loader sends three requests of its own. It has to keep or
    // restore the packet text and the Building state, or the caller would go on writing into a
    // different request.
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), std::string_view("SELECT 1"), 8);
    server.replies = {FakeReply{}, FakeReply{}, TableRow(4 * 256)};
    i32loadcodetables(s());
    EXPECT_EQ(text(), "SELECT 1");
    EXPECT_EQ(s().currentState(), PacketState::Building);
}

} // namespace
