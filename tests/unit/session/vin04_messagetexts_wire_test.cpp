// The requests of the message texts as they arrive at a scripted server:
// statement texts and data items byte for byte, and the bounded retries.
#include "session_fixture.h"

#include "dbnumber.h"
#include "vin04_messagetexts.h"
#include "vsp41_tonumber.h"

namespace {

// Brings the text to exactly n characters: a shorter one is filled with blanks, a longer one loses
// its tail, since resize works both ways.
std::string Pad(std::string_view s, std::size_t n)
{
    std::string t(s);
    t.resize(n, ' ');
    return t;
}

// An 18-digit DbNumber of the value.
std::vector<std::uint8_t> Number18(std::int32_t value)
{
    std::array<std::uint8_t, kDbNumberBytes> n{};
    NumResult r = NumResult::exact;
    // The value is scaled by 0 decimals and starts at position 1 of the array, so the whole array
    // is one number. Callers that need a shorter number on the wire take its first bytes.
    s41int4tonum(n, 1, kDbNumberMaxDigits, 0, value, r);
    return {n.begin(), n.end()};
}

// A parse reply: one description per data position, and a parse id.
FakeReply ParseReply(std::initializer_list<std::int16_t> positions, char tag = 'A')
{
    FakeReply r;
    // The text part is a 2-byte count followed by 8 bytes for each description. For {1, 1, 5} that
    // makes 2 + 24 = 26 bytes, and the last position is written at 2 + 16 + kParamDataPos.
    r.text.resize(2 + 8 * positions.size());
    kw::PutI16(r.text, 0, static_cast<std::int16_t>(positions.size()));
    std::size_t k = 0;
    for (std::int16_t p : positions) kw::PutI16(r.text, 2 + 8 * k++ + kw::kParamDataPos, p);
    // The parse id is 12 bytes: "K001", the tag and seven blanks. A different tag lets a test hand
    // out a second id that differs from the first.
    r.data = Bytes(std::string("K001") + tag + "       ");
    return r;
}

// A reply with the result-count item followed by the given bytes.
FakeReply RowReply(const std::vector<std::uint8_t>& values)
{
    FakeReply r;
    r.data.push_back(kw::kResultCountTag);
    // The count is 1 whatever the values hold. A reply to a mass fetch carries its own row count
    // in the first two bytes of the values.
    const auto count = Number18(1);
    r.data.insert(r.data.end(), count.begin(), count.end());
    r.data.insert(r.data.end(), values.begin(), values.end());
    return r;
}

// One character item: the kDefChar byte, then the text at exactly n bytes, so it takes n + 1
// bytes. The positions given to ParseReply must follow from this: after a 3-byte language at
// position 1 the next item starts at 5.
std::vector<std::uint8_t> CharItem(std::string_view text, std::size_t n)
{
    std::vector<std::uint8_t> v{kw::kDefChar};
    const std::string t = Pad(text, n);
    v.insert(v.end(), t.begin(), t.end());
    return v;
}

// A reply that carries only a return code, with no text and no data, for scripting failures and
// empty results.
FakeReply Code(std::int16_t rc)
{
    FakeReply r;
    r.returnCode = rc;
    return r;
}

// Gives each test an open session with language ENG and an empty request log. A test fills
// server.replies in the order the requests will come, calls one i04 function, and then compares
// server.requests with the expected bytes.
class MessageWire : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        i04initmessages(s());
        i04setlanguage(s(), Text<3>("ENG"));
        ASSERT_EQ(open(), SessionStatus::Ok);
        // Drops what opening the session sent, so that index 0 is the first request caused by the
        // test itself.
        server.requests.clear();
    }

    // The message state is reset before the base class tears down, because s() is still needed for
    // it.
    void TearDown() override
    {
        // The next record may get this one's address: it starts afresh.
        i04initmessages(s());
        i04setlanguage(s(), Text<3>("ENG"));
        SessionTest::TearDown();
    }

    std::string message(std::int16_t n, MessageStatus& st)
    {
        std::array<char, 141> line{};
        i04getmessage(s(), n, {}, line, st);
        std::string t(line.begin(), line.end());
        // The line comes back blank-filled, so the blanks are cut off. For an all-blank line
        // find_last_not_of gives npos, npos + 1 wraps to 0, and the result is an empty string.
        return t.erase(t.find_last_not_of(' ') + 1);
    }

    std::int16_t kindOf(std::size_t request) const
    {
        // Uses at(), so asking for a request that was not sent throws and fails the test instead
        // of reading past the end.
        return kw::GetI16(server.requests.at(request), kw::kOffKind);
    }
};

TEST_F(MessageWire, TheSingleMessageQuery)
{
    // The three positions are those of MSG_TEXT in the reply row and of L and MSG_NR in the input
    // data. The two inputs count afresh from 1.
    server.replies = {ParseReply({1, 1, 5}), RowReply(CharItem("PF keys:", 80))};
    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(message(17900, st), "PF keys:");
    ASSERT_EQ(server.requests.size(), 2u);

    EXPECT_EQ(kindOf(0), static_cast<std::int16_t>(PacketKind::Parse));
    EXPECT_EQ(RequestText(server.requests[0]), "SELECT DIRECT MSGTEXT  INTO :MSG_TEXT   FROM " +
                                                   Pad(" SYSDBA.SYSMESSAGES", 40) +
                                                   "KEY LANGUAGE = :L  ,  MSGNO = :MSG_NR   ");

    EXPECT_EQ(kindOf(1), static_cast<std::int16_t>(PacketKind::Execute));
    EXPECT_EQ(RequestText(server.requests[1]), "K001A       ");
    // The language at its position, then the first 5 bytes of the number.
    std::vector<std::uint8_t> expected = CharItem("ENG", 3);
    expected.push_back(kw::kDefNumber);
    const auto number = Number18(17900);
    expected.insert(expected.end(), number.begin(), number.begin() + 5);
    EXPECT_EQ(RequestData(server.requests[1]), expected);
    // The query has gone through another packet; afterwards the session must be back on packet 1,
    // or the caller's next request would be built in the wrong one.
    EXPECT_EQ(s().currentPacket, 1);

    // The prepared query serves the next number.
    server.replies = {RowReply(CharItem("key not defined", 80))};
    // Only a row reply is scripted here. The total of three requests shows that one execute was
    // sent and no second parse.
    EXPECT_EQ(message(17901, st), "key not defined");
    EXPECT_EQ(server.requests.size(), 3u);
}

TEST_F(MessageWire, DuringANestedRequestOnlyTheCacheAnswers)
{
    i04cachestore(s(), 17900, std::string_view("PF keys:"));
    // Puts the session into the state it has while a request is nested in another. A further swap
    // is not possible then, so a text that is not in the cache must be reported as missing without
    // asking the server.
    i21swappacket(s(), 0);
    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(message(17900, st), "PF keys:");
    EXPECT_EQ(message(17901, st), "17901    message not available");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    LiteralLabels record;
    i04literallabels(s(), Text<18>("SCOTT"), Text<18>("REGION"), record);
    EXPECT_TRUE(server.requests.empty());
    // The lookups must leave the swapped state as they found it, since the outer request still
    // relies on it.
    EXPECT_EQ(s().packetSwapped, 1);
    i21swappacket(s(), 1);
}

TEST_F(MessageWire, AParseIdUnknownTwiceGivesUp)
{
    // The script is parse, execute refused, parse again with id B, execute refused again. The
    // query is prepared anew once, and the second refusal ends the attempt after four requests.
    server.replies = {ParseReply({1, 1, 5}), Code(kw::kRcParseIdUnknown), ParseReply({1, 1, 5}, 'B'),
                      Code(kw::kRcParseIdUnknown)};
    // Starts as Found, so that NotAvailable at the end can only come from the call.
    MessageStatus st = MessageStatus::Found;
    EXPECT_EQ(message(17900, st), "17900    message not available");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(server.requests.size(), 4u);
    // A lost parse id concerns this one query. The message texts stay marked as readable, so later
    // numbers may still be asked for.
    EXPECT_EQ(i04cache(s()).textsReadable, 1);
}

TEST_F(MessageWire, AParseReplyWithoutUsablePositionsIsNotUsed)
{
    // Positions count from 1, so the 0 for the language gives no place to put the value. No
    // execute may follow, and the parse id must not be kept, or the next message would use it.
    server.replies = {ParseReply({1, 0, 5})};
    MessageStatus st = MessageStatus::Found;
    EXPECT_EQ(message(17900, st), "17900    message not available");
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(i04cache(s()).msgParseId, kBlankParseId);
}

TEST_F(MessageWire, ThePreloadStatementAndItsFetch)
{
    // Language E'G: its quote is doubled in the literal.
    i04setlanguage(s(), Text<3>("E'G"));
    MessageNumberList list;
    // The numbers 10 to 12 adjoin and become one BETWEEN range, while 20 stands alone and goes
    // into the IN list.
    for (std::int16_t n : {10, 11, 12, 20}) i04addmsgnumber(n, list);
    // The fetched data starts with a 2-byte row count, here 2. Each row is then a number item of 1
    // + 4 bytes and a text item of 1 + 80 bytes, 86 bytes in all.
    std::vector<std::uint8_t> rows(2);
    kw::PutI16(rows, 0, 2);
    for (std::int16_t n : {11, 20}) {
        std::array<std::uint8_t, 4> number{};
        NumResult r = NumResult::exact;
        s41int2tonum(number, 1, 5, 0, n, r);
        rows.push_back(kw::kDefNumber);
        rows.insert(rows.end(), number.begin(), number.end());
        const auto text = CharItem("Text " + std::to_string(n), 80);
        rows.insert(rows.end(), text.begin(), text.end());
    }
    // The first reply answers the SELECT that builds the named result, the second the MFETCH that
    // reads its rows.
    server.replies = {RowReply({}), RowReply(rows)};
    i04preloadmessages(s(), list);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(RequestText(server.requests[0]),
              "SELECT SYSMESSAGES_RESULT" + Pad(" (MSGNO, MSGTEXT) FROM", 25) +
                  Pad(" SYSDBA.SYSMESSAGES", 40) + Pad(" WHERE LANGUAGE =", 40) + "'E''G'" +
                  Pad(" AND (", 7) + Pad(" MSGNO BETWEEN", 20) + Pad("10", 10) + Pad(" AND", 5) +
                  Pad("12", 10) + Pad(" OR", 5) + Pad(" MSGNO IN (", 12) + Pad("20", 10) + "))");
    EXPECT_EQ(RequestText(server.requests[1]), "MFETCH  FIRST SYSMESSAGES_RESULT");
    std::vector<std::uint8_t> wanted(2);
    kw::PutI16(wanted, 0, 120);
    EXPECT_EQ(RequestData(server.requests[1]), wanted);

    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(message(11, st), "Text 11");
    EXPECT_EQ(message(20, st), "Text 20");
    EXPECT_EQ(server.requests.size(), 2u);

    // Only the numbers not yet cached are asked for.
    server.replies = {Code(kw::kRcNotFound)};
    i04preloadmessages(s(), list);
    ASSERT_EQ(server.requests.size(), 3u);
    const std::string text = RequestText(server.requests[2]);
    // With 11 and 20 in the cache, 10 and 12 are left. They do not adjoin, so no range is formed
    // and both go into the IN list.
    EXPECT_NE(text.find(Pad(" MSGNO IN (", 12) + Pad("10", 10) + "," + Pad("12", 10) + "))"),
              std::string::npos)
        << text;
}

TEST_F(MessageWire, TheLanguageTestRunsOnTheCurrentPacket)
{
    server.replies = {Code(kw::kRcNotFound)};
    bool ok = true;
    i04languageexists(s(), Text<3>("X'Y"), ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(kindOf(0), static_cast<std::int16_t>(PacketKind::Statement));
    EXPECT_EQ(RequestText(server.requests[0]),
              "SELECT FIRST (LANGUAGE) FROM SYSDBA.SYSMESSAGES WHERE LANGUAGE ='X''Y'");
    // The reply is found in packet 0, the one in use, so this check overwrites the return code
    // that the caller had there.
    EXPECT_EQ(kw::GetI16(s().packet[0].all(), kw::kOffReturnCode), kw::kRcNotFound);
}

TEST_F(MessageWire, TheLabelQueryTriesTheOwnerThenPublic)
{
    // Four output positions, then three input positions. Each follows from the item lengths plus
    // one byte: 1, 1 + 9 = 10, 10 + 13 = 23, 23 + 19 = 42 for the labels, and 1, 20, 39 for three
    // inputs of 18 characters.
    const std::initializer_list<std::int16_t> positions{1, 10, 23, 42, 1, 20, 39};
    std::vector<std::uint8_t> labels;
    for (auto [text, n] : {std::pair{"Region", 8},
                           {"Sales reg.", 12},
                           {"Sales region", 18},
                           {"Sales region of the customer", 80}}) {
        const auto item = CharItem(text, static_cast<std::size_t>(n));
        labels.insert(labels.end(), item.begin(), item.end());
    }
    // One parse serves both executes: the first, for SCOTT, finds nothing, and the second, for
    // PUBLIC, brings the labels.
    server.replies = {ParseReply(positions), Code(kw::kRcNotFound), RowReply(labels)};
    LiteralLabels record;
    i04literallabels(s(), Text<18>("SCOTT"), Text<18>("REGION"), record);
    EXPECT_EQ(record.lLabel, Text<18>("Sales region"));
    EXPECT_EQ(record.xlLabel, Text<80>("Sales region of the customer"));
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(RequestText(server.requests[0]),
              Pad("SELECT S_LABEL, M_LABEL,", 25) + Pad("L_LABEL, XL_LABEL", 20) +
                  Pad("INTO  :s, :m, :l, :x", 21) + Pad("FROM \"VARDEN\".LITERALS", 28) +
                  Pad("WHERE OWNER = :auth", 25) + Pad("AND LITERALNAME = :name", 25) +
                  Pad("AND LANGUAGE = :lang", 20));
    // Builds the expected input data. All three values travel as 18-character items, even the
    // language, which the message query sends with 3.
    auto inputs = [](std::string_view owner) {
        std::vector<std::uint8_t> v = CharItem(owner, 18);
        for (std::string_view t : {"REGION", "ENG"}) {
            const auto item = CharItem(t, 18);
            v.insert(v.end(), item.begin(), item.end());
        }
        return v;
    };
    EXPECT_EQ(RequestData(server.requests[1]), inputs("SCOTT"));
    EXPECT_EQ(RequestData(server.requests[2]), inputs("PUBLIC"));
}

TEST_F(MessageWire, ALabelQueryAnsweringMinusOneGivesUpAfterFiveRounds)
{
    const std::initializer_list<std::int16_t> positions{1, 10, 23, 42, 1, 20, 39};
    // Eight rounds are scripted although five are expected, so that the loop ends by its own limit
    // and not for want of replies.
    for (int round = 0; round < 8; ++round) {
        server.replies.push_back(ParseReply(positions));
        server.replies.push_back(Code(-1));
    }
    LiteralLabels record;
    i04literallabels(s(), Text<18>("SCOTT"), Text<18>("REGION"), record);
    EXPECT_EQ(server.requests.size(), 10u);
    int prepares = 0;
    for (std::size_t k = 0; k < server.requests.size(); ++k) {
        prepares += kindOf(k) == static_cast<std::int16_t>(PacketKind::Parse);
    }
    EXPECT_EQ(prepares, 5);
    // Giving up leaves the labels blank but the record enabled, so a later lookup may try again,
    // and the packets are swapped back.
    EXPECT_EQ(record.sLabel, Text<8>(""));
    EXPECT_EQ(record.lookupEnabled, 1);
    EXPECT_EQ(s().packetSwapped, 0);
}

TEST_F(MessageWire, AMissingLiteralsTableDisablesTheRecord)
{
    server.replies = {Code(kw::kRcNoTable)};
    LiteralLabels record;
    i04literallabels(s(), Text<18>("SCOTT"), Text<18>("REGION"), record);
    EXPECT_EQ(record.lookupEnabled, 0);
    // The first call has set lookupEnabled to 0, so the second must return without a request and
    // the total stays at 1.
    i04literallabels(s(), Text<18>("SCOTT"), Text<18>("REGION"), record);
    EXPECT_EQ(server.requests.size(), 1u);
}

} // namespace
