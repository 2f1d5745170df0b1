// Request building: header, text and data builders, parse ids, CONNECT and
// the fetch statements, byte for byte.
#include "session_fixture.h"

#include <gmock/gmock.h>

#include "rt.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using BuildTest = SessionTest;

// Marker values are planted before the call, so that bytes left alone can be told from bytes set
// to zero. The body keeps its old content, so a reader must go by the lengths in the header.
TEST_F(BuildTest, InitPacketWritesHeaderAndLeavesReservedBytesAndBody)
{
    pkt().bytes[3] = 0x77; // reserved
    pkt().body()[0] = 'Z'; // the body is not cleared
    s().codeType = 5;
    i21initpacket(s(), PacketKind::Parse);
    const auto& b = pkt().bytes;
    EXPECT_EQ(b[3], 0x77);
    EXPECT_EQ(b[20], 5);
    EXPECT_EQ(b[21], 2);
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 32), "61112VXR");
    for (int off = 32; off < 40; ++off) EXPECT_EQ(b[off], 0) << off;
    EXPECT_EQ(pkt().body()[0], 'Z');
    EXPECT_EQ(s().currentState(), PacketState::Building);
}

// Once a request is marked as sent, the builders must do nothing until the state changes. A full
// copy of the packet is compared afterwards, which would also reveal a changed header byte or
// length.
TEST_F(BuildTest, NothingChangesWhileTheRequestIsSent)
{
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<4>("SHOW"), 4);
    s().currentState() = PacketState::Sent;
    const SqlPacket before = pkt();
    i21initpacket(s(), PacketKind::Parse);
    i21puttext4k(s(), Text<4>("MORE"), 4);
    i21putchar(s(), 'x');
    i21putquoted(s(), Text<2>("AB"), 2);
    i21putparseid(s(), kBlankParseId);
    i21adddata(s(), Text<4>("abcd"), 4, false);
    i21putdata(s(), Text<4>("abcd"), 1, 4, false);
    i21setnull(s(), 1, 4);
    EXPECT_EQ(pkt().bytes, before.bytes);
    EXPECT_EQ(s().currentState(), PacketState::Sent);
}

// A value is wrapped in quotes, its own quotes are doubled, and a comma follows. Two quotes as the
// value thus become four, plus two around them and the comma, 7 characters in all. An empty value
// still yields a pair of quotes.
TEST_F(BuildTest, QuotedValuesDoubleTheirQuotes)
{
    struct Case {
        std::string_view value;
        std::string_view expected;
    };
    for (const Case& c :
         {Case{"AB", "'AB',"}, Case{"O'B", "'O''B',"}, Case{"''", "'''''',"}, Case{"", "'',"}}) {
        i21initpacket(s(), PacketKind::Statement);
        i21putquoted(s(), std::span<const char>(c.value.data(), c.value.size()),
                     static_cast<std::int32_t>(c.value.size()));
        EXPECT_EQ(text(), c.expected) << c.value;
        EXPECT_EQ(textLength(), static_cast<int>(c.expected.size()));
    }
}

// i21puttext40 appends only the given 7 characters, so the "a" is lost, while the name and the 30
// character text are appended at full width with their blanks. The total is 56.
TEST_F(BuildTest, TextPiecesAppendTheirCharacters)
{
    i21initpacket(s(), PacketKind::Statement);
    i21puttext40(s(), Text<40>("SELECT a"), 7);
    i21putchar(s(), ' ');
    i21putname18(s(), Text<18>("TAB"));
    i21puttext30(s(), Text<30>(" WHERE"));
    EXPECT_EQ(text(), "SELECT  TAB                WHERE                        ");
    EXPECT_EQ(textLength(), 7 + 1 + 18 + 30);
}

// The parse id fills 12 bytes of the text part. The item takes one indicator byte plus its 4 value
// bytes in the data part.
TEST_F(BuildTest, ParseIdAndItemAtPositionGiveTheSendLength)
{
    ParseId id{'A', 'B', 'C', 'D', 1, 2, 3, 4, 5, 6, 7, 8};
    i21initpacket(s(), PacketKind::Execute);
    i21putparseid(s(), id);
    i21putdata(s(), std::array<std::uint8_t, 4>{9, 8, 7, 6}, 1, 4, false);
    EXPECT_EQ(textLength(), 12);
    EXPECT_EQ(dataLength(), 5);
    // 40 header bytes, 12 of text and 5 of data make 57.
    EXPECT_EQ(kw::PacketLength(textLength(), dataLength()), 57);
    EXPECT_THAT(data(), ElementsAre(0x00, 9, 8, 7, 6));
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 2);
}

// Positions count from 1 and name the indicator byte; the value follows it. An item of 3 bytes at
// position 10 therefore ends at 13, and one of 6 bytes at position 12 ends at 18. An item inside
// the present data part leaves the length as it is.
TEST_F(BuildTest, ItemsAtPositionsGrowTheDataLengthToCoverThem)
{
    i21initpacket(s(), PacketKind::Execute);
    i21putchardata(s(), Text<3>("xyz"), 10, 3, false);
    EXPECT_EQ(dataLength(), 13);
    i21putdata(s(), std::array<std::uint8_t, 2>{1, 2}, 1, 2, false);
    EXPECT_EQ(dataLength(), 13);
    // An item reaching past the data part makes the data part cover it.
    i21putdata(s(), std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}, 12, 6, true);
    EXPECT_EQ(dataLength(), 18);
    i21setnull(s(), 1, 2);
    const auto d = data();
    EXPECT_EQ(d[0], 0xFF); // setnull keeps the value bytes
    EXPECT_EQ(d[1], 1);
    // A character item is marked with 0x20 at its position, a byte item with 0x00.
    EXPECT_EQ(d[9], 0x20);  // character item
    // This item begins inside the earlier character item and overwrites its last two characters.
    EXPECT_EQ(d[11], 0xFF); // NULL item still carries its bytes
    EXPECT_EQ(d[12], 1);
}

// Appended items follow each other without gaps, each with one indicator byte in front. Here
// character data gets 0x00 as well, a NULL item gets 0xFF and keeps its bytes, and the scrambled
// password is preceded by 0xFF.
TEST_F(BuildTest, AppendedItems)
{
    ScrambledPassword pw{};
    // Each byte differs from the next, so a shifted or reversed copy would be noticed.
    for (std::size_t i = 0; i < pw.size(); ++i) pw[i] = static_cast<std::uint8_t>(i + 1);
    i21initpacket(s(), PacketKind::Execute);
    i21adddata(s(), Text<3>("abc"), 3, false);
    i21adddata(s(), Text<2>("zz"), 2, true);
    i21adddata8(s(), std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8});
    i21addscrambled(s(), pw);
    std::vector<std::uint8_t> expected{0x00, 'a', 'b', 'c', 0xFF, 'z', 'z', 0x00, 1,
                                       2,    3,   4,   5,   6,    7,   8,   0xFF};
    expected.insert(expected.end(), pw.begin(), pw.end());
    EXPECT_EQ(data(), expected);
    EXPECT_EQ(dataLength(), 4 + 3 + 9 + 25);
}

// Both tests measure against a body of 8240 bytes, but count differently. i21textfits looks at the
// text alone, 8000 + 240. i21datafits adds the 40 data bytes already there, 8000 + 40 + 200.
TEST_F(BuildTest, FitTests)
{
    i21initpacket(s(), PacketKind::Statement);
    std::vector<char> big(8000, 'x');
    i21puttext4k(s(), big, 8000);
    i21adddata(s(), std::vector<char>(39, 'y'), 39, false);
    EXPECT_TRUE(i21textfits(s(), 240));
    EXPECT_FALSE(i21textfits(s(), 241));
    EXPECT_TRUE(i21datafits(s(), 200));
    EXPECT_FALSE(i21datafits(s(), 201));
}

// The text fills the body to its last byte, so one more character must stop the program instead of
// being written behind the packet. EXPECT_DEATH runs its statement in a child process, so the
// packet is still full, and not damaged, for the second check.
TEST_F(BuildTest, TextPastTheBodyStopsWithTheMoveLine)
{
    i21initpacket(s(), PacketKind::Statement);
    std::vector<char> big(8240, 'x');
    i21puttext4k(s(), big, 8240);
    EXPECT_DEATH(i21putchar(s(), 'y'), "s10mv14 ABEND");
    EXPECT_DEATH(i21putdata(s(), Text<4>("abcd"), 0, 4, false), "ABEND");
}

// A parse id belongs to the server session whose four characters it begins with. It becomes valid
// when i21setsessionid has stored them for the current session, and no longer counts once another
// session is current.
TEST_F(BuildTest, ParseIdValidity)
{
    const ParseId id{'S', '0', '0', '1', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_FALSE(i21parseidvalid(s(), kBlankParseId));
    s().serverSessionId[1] = {' ', ' ', ' ', ' '};
    EXPECT_FALSE(i21parseidvalid(s(), kBlankParseId)); // blank never counts
    EXPECT_FALSE(i21parseidvalid(s(), id));
    i21setsessionid(s(), id);
    EXPECT_TRUE(i21parseidvalid(s(), id));
    s().currentSession = 2;
    EXPECT_FALSE(i21parseidvalid(s(), id)); // another session's
}

TEST_F(BuildTest, ApplicationIdFromTheComponentCode)
{
    i21setappid(s(), Text<3>("CON"));
    EXPECT_EQ(std::string(s().applicationId.begin(), s().applicationId.end()), "61112CON");
}

// ---- CONNECT ----

std::vector<std::uint8_t> ConnectData(const ScrambledPassword& pw)
{
    // The expected data part of a CONNECT: an indicator and the 24 password bytes, then an
    // indicator and the 18 characters of the client id, 44 bytes together. The client id is asked
    // from the runtime, as the builder's value cannot be written down here.
    std::array<char, 18> client{};
    RtGetClientId(client);
    std::vector<std::uint8_t> d{0x00};
    d.insert(d.end(), pw.begin(), pw.end());
    d.push_back(0x00);
    d.insert(d.end(), client.begin(), client.end());
    return d;
}

TEST_F(BuildTest, ConnectOfAUserSession)
{
    // The name is padded to 18 characters before its quote is doubled, so the text between the
    // outer quotes is 19 long.
    s().connectUserName[1] = Text<18>("SC\"OTT");
    s().isolationLevel[1] = 15;
    s().timeout[1] = 30;
    // A cache limit of 0 stands for none, so no CACHELIMIT clause appears in the expected text.
    s().cacheLimit[1] = 0;
    for (std::size_t i = 0; i < 24; ++i) s().scrambledPassword[1][i] = static_cast<std::uint8_t>(0xA0 + i);
    // The session's code type is set to 7 to show that a CONNECT still goes out with 0 in its
    // header.
    s().codeType = 7;
    i21buildconnect(s(), Text<18>("ISO8859_1"));
    EXPECT_EQ(text(), "CONNECT \"SC\"\"OTT            \" IDENTIFIED BY :PW   ISOLATION LEVEL 15"
                      " TIMEOUT 30 TERMCHAR SET ISO8859_1         ");
    EXPECT_EQ(pkt().bytes[kw::kOffCodeType], 0);
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 0);
    EXPECT_EQ(data(), ConnectData(s().scrambledPassword[1]));
    EXPECT_EQ(dataLength(), 44);
}

// Checks which settings produce a clause and in what order. A utility session gets none at all and
// kind 4, whatever else is set. NOLOG takes the place of the isolation level. A timeout or cache
// limit of 0 or less is left out.
TEST_F(BuildTest, ConnectClauses)
{
    struct Case {
        bool utility;
        bool noLog;
        std::int16_t timeout;
        std::int16_t cacheLimit;
        std::string_view termCharSet;
        std::string_view clauses; // behind " IDENTIFIED BY :PW  "
        std::int16_t kind;
    };
    const Case cases[] = {
        {true, false, 30, 100, "ASCII", "", 4},
        {true, true, 30, 100, "", "", 4},
        {false, true, 30, 100, "ASCII", " TIMEOUT 30 CACHELIMIT 100 NOLOG   TERMCHAR SET ASCII             ",
         0},
        {false, true, -1, -1, "", " NOLOG  ", 0},
        {false, false, -1, 5, "", " ISOLATION LEVEL 1 CACHELIMIT 5", 0},
        // A character set name that is no plain name is left out.
        {false, false, 0, 0, "X'; DROP", " ISOLATION LEVEL 1", 0},
    };
    for (const Case& c : cases) {
        // All cases share one session, so each sets every field again. The isolation level is
        // always 1, so where its clause is missing, another setting has suppressed it.
        s().utilitySession[1] = c.utility;
        s().noLog[1] = c.noLog;
        s().timeout[1] = c.timeout;
        s().cacheLimit[1] = c.cacheLimit;
        s().isolationLevel[1] = 1;
        i21buildconnect(s(), Text<18>(c.termCharSet));
        EXPECT_EQ(text(),
                  std::string("CONNECT \"SCOTT             \" IDENTIFIED BY :PW  ") + std::string(c.clauses))
            << c.clauses;
        EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), c.kind);
        EXPECT_EQ(dataLength(), 44);
    }
}

// ---- fetch statements ----

TEST_F(BuildTest, FetchStatements)
{
    // The direction number selects the word: 2 gives NEXT and 4 gives REST. The row count travels
    // as a two byte data part without an indicator.
    const auto name = Text<18>("RES1");
    // The kind goes into the header as passed, even a number such as 9.
    ASSERT_TRUE(i21mfetch(s(), static_cast<PacketKind>(9), 10, 2, name));
    EXPECT_EQ(text(), "MFETCH  NEXT  RES1              ");
    EXPECT_THAT(data(), ElementsAre(10, 0));
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 9);

    ASSERT_TRUE(i21mfetch(s(), PacketKind::Statement, 300, 4, name));
    EXPECT_EQ(text(), "MFETCH  REST  RES1              ");
    // The low byte comes first: 300 is 0x012C, sent as 2C 01.
    EXPECT_THAT(data(), ElementsAre(0x2C, 0x01));

    ASSERT_TRUE(i21mfetchpos(s(), PacketKind::Statement, 1, 123, name));
    EXPECT_EQ(text(), "MFETCH  POS (                      123 )RES1              ");
    // Position 0 leaves the number field blank but keeps its width, so the name stays in the same
    // column.
    ASSERT_TRUE(i21mfetchpos(s(), PacketKind::Statement, 1, 0, name));
    EXPECT_EQ(text(), "MFETCH  POS (                          )RES1              ");

    ASSERT_TRUE(i21rfetchpos(s(), PacketKind::Statement, 5, 7, Text<20>("R2")));
    // The result name is padded to 20 characters here, against 18 in the MFETCH statements.
    EXPECT_EQ(text(), "RFETCH  POS (                        7 )R2                  ");
    EXPECT_THAT(data(), ElementsAre(5, 0));

    i21fetchrest(s());
    EXPECT_EQ(text(), "FETCH REST ");
    EXPECT_EQ(dataLength(), 0);
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 0);

    // The second number is the count of columns and gives as many question marks behind INTO. With
    // 0, as in the last call, the INTO part is missing.
    ASSERT_TRUE(i21mfetchinto(s(), 5, 3, name));
    EXPECT_EQ(text(), "MFETCH      POS ( ? ) RES1               INTO ?  ,? ,?");
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 1);
    ASSERT_TRUE(i21mfetchinto(s(), 0, 0, name));
    EXPECT_EQ(text(), "MFETCH      FIRST     RES1              ");
}

// The result name goes into the statement without quotes, so a blank, semicolon or quote in it
// could change the statement. Such a name is refused, and the state falls back to Idle so that the
// half built request is not taken for a finished one.
TEST_F(BuildTest, AResultNameThatIsNoIdentifierBuildsNothing)
{
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<4>("SHOW"), 4);
    for (std::string_view bad : {"A B", "X;DELETE", "1ABC", "R\"X"}) {
        // The refusal in the previous round left the state at Idle, so it is set again to show
        // that the next call really changes it.
        s().currentState() = PacketState::Building;
        EXPECT_FALSE(i21mfetch(s(), PacketKind::Statement, 1, 0, Text<18>(bad))) << bad;
        EXPECT_EQ(s().currentState(), PacketState::Idle);
        EXPECT_FALSE(i21mfetchinto(s(), 0, 1, Text<18>(bad)));
        EXPECT_FALSE(i21rfetchpos(s(), PacketKind::Statement, 1, 1, Text<20>(bad)));
    }
    EXPECT_TRUE(i21mfetch(s(), PacketKind::Statement, 1, 0, Text<18>("#TEMP_1$")));
}

// The valid directions differ: i21mfetch stops at 5, while i21mfetchinto accepts 5 for a position
// and stops at 6.
TEST_F(BuildTest, AFetchDirectionOutsideItsTableStops)
{
    EXPECT_DEATH(i21mfetch(s(), PacketKind::Statement, 1, 5, Text<18>("R")), "CASE ERROR");
    EXPECT_DEATH(i21mfetchinto(s(), 6, 1, Text<18>("R")), "CASE ERROR");
}

// ---- statement kinds ----

TEST_F(BuildTest, StatementKinds)
{
    struct Case {
        std::string_view text;
        StatementKind kind;
    };
    // The keywords match in either case, behind leading blanks and parentheses, but a blank after
    // the parenthesis gives Other. The more specific kind wins: RELEASE makes a COMMIT or ROLLBACK
    // a Release, and UPDATE STATISTICS is not an Update. A keyword must end as a word, so
    // "SELECT*" counts and "SELECTIONS" does not.
    const Case cases[] = {
        {" (SELECT FIRST x", StatementKind::SelectFirst},
        {"( SELECT FIRST x", StatementKind::Other},
        {"((select direct a", StatementKind::SelectDirect},
        {"COMMIT WORK RELEASE ", StatementKind::Release},
        {"rollback release", StatementKind::Release},
        {"COMMIT WORK", StatementKind::Commit},
        {"COMMIT", StatementKind::Commit},
        {"ROLLBACK WORK", StatementKind::Rollback},
        {"UPDATE ", StatementKind::Update},
        {"UPDATE STATISTICS ", StatementKind::UpdateStatistics},
        {"SELECT* FROM t", StatementKind::Select},
        {"SELECT LAST x", StatementKind::SelectLast},
        {"SELECT NEXT x", StatementKind::SelectNext},
        {"SELECT PREV x", StatementKind::SelectPrev},
        {"SET FORMAT EUR", StatementKind::SetFormat},
        {"SET LANGUAGE DEU", StatementKind::SetLanguage},
        {"SET x", StatementKind::Set},
        {"   SHOW TABLE", StatementKind::Show},
        {"MFETCH NEXT r", StatementKind::Mfetch},
        {"FETCH r", StatementKind::Fetch},
        {"DBPROC p", StatementKind::Dbproc},
        {"CROSSTAB", StatementKind::Crosstab},
        {"EXPLAIN SELECT", StatementKind::Explain},
        {"DELETE FROM t", StatementKind::Delete},
        {"CONNECT x", StatementKind::Connect},
        {"INSERT INTO t", StatementKind::Other},
        {"SELECTIONS", StatementKind::Other},
        {"", StatementKind::Other},
    };
    for (const Case& c : cases) {
        // Starts each case with an empty text part, so that the kind is taken from this statement
        // alone.
        i21initpacket(s(), PacketKind::Statement);
        i21puttext4k(s(), std::span<const char>(c.text.data(), c.text.size()),
                     static_cast<std::int32_t>(c.text.size()));
        StatementKind kind = StatementKind::Other;
        i21statementkind(s(), kind);
        EXPECT_EQ(kind, c.kind) << "'" << c.text << "'";
    }
}

} // namespace
