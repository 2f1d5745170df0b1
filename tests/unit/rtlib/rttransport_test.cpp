// The runtime library's database transport over a scripted server: the
// request stays in the caller's packet until the receive, and calls out of
// order are refused with a transport code.
#include "session/session_fixture.h"

namespace {

using TransportCalls = SessionTest;

// Opens a connection and returns its reference. The status text is dropped here, so a test that
// checks the text of a failed open calls RtConnect itself.
std::int32_t Connect(std::uint8_t& code)
{
    std::array<char, 40> text{};
    std::int32_t ref = 0;
    RtConnect(1, Text<64>(""), Text<18>("DB"), 0, ref, text, code);
    return ref;
}

TEST_F(TransportCalls, ExchangeKeepsTheRequestUntilTheReceive)
{
    // Starts at a value other than 0, so the assertion below shows that RtConnect wrote the code.
    std::uint8_t code = 9;
    const std::int32_t ref = Connect(code);
    ASSERT_EQ(code, 0);
    FakeReply r;
    r.returnCode = 100;
    r.text = Bytes("reply");
    server.replies.push_back(r);
    SqlPacket packet;
    // The text length 3 goes with the request length 43 passed below: 40 bytes in front of the
    // body and the three bytes of "ABC".
    kw::PutI16(packet.all(), kw::kOffTextLength, 3);
    std::copy_n("ABC", 3, packet.body().begin());
    // Copied before the send, because the comparison after it has to show that the send wrote
    // nothing into the caller's packet.
    const SqlPacket request = packet;
    std::array<char, 40> text{};
    RtSendRequest(ref, packet, 43, text, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(packet.bytes, request.bytes);
    std::int32_t length = 0;
    RtReceiveReply(ref, packet, length, text, code);
    ASSERT_EQ(code, 0);
    // 40 bytes and the five of "reply".
    EXPECT_EQ(length, 45);
    EXPECT_EQ(kw::GetI16(packet.all(), kw::kOffReturnCode), 100);
    RtReceiveReply(ref, packet, length, text, code);
    EXPECT_EQ(code, 5); // one reply per request
}

TEST_F(TransportCalls, CallsOutOfOrderAreRefused)
{
    std::uint8_t code = 0;
    const std::int32_t ref = Connect(code);
    SqlPacket packet;
    std::array<char, 40> text{};
    std::int32_t length = 0;
    // Nothing has been sent on this reference yet, so the receive has no reply to hand over.
    RtReceiveReply(ref, packet, length, text, code);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 22), "no request outstanding");
    // 39 is one byte short of the 40 that the later sends pass; the other two are above and below
    // the accepted range.
    for (std::int32_t bad : {39, 8281, -1}) {
        RtSendRequest(ref, packet, bad, text, code);
        EXPECT_EQ(code, 5) << bad;
    }
    // The lengths are refused before the server is called, so no request reached it.
    EXPECT_TRUE(server.requests.empty());
    FakeReply tooLong;
    // The send itself reports the bad reply length with code 5; it does not wait for the receive.
    tooLong.replyLength = 9000;
    server.replies.push_back(tooLong);
    RtSendRequest(ref, packet, 40, text, code);
    EXPECT_EQ(code, 5);
    RtRelease(ref);
    RtRelease(ref); // once only
    EXPECT_EQ(server.closed.size(), 1u);
    // A released reference gives 3, not the 5 of a call out of order, so a caller can tell the two
    // apart.
    RtSendRequest(ref, packet, 40, text, code);
    EXPECT_EQ(code, 3);
    // References are not used again.
    const std::int32_t next = Connect(code);
    EXPECT_NE(next, ref);
}

// Connections opened and released in any order: each reference keeps its
// own server connection and its own outstanding reply.
TEST_F(TransportCalls, EachReferenceKeepsItsConnectionWhateverTheOrder)
{
    std::uint8_t code = 0;
    std::array<std::int32_t, 4> refs{};
    for (std::int32_t& ref : refs) ref = Connect(code);
    ASSERT_EQ(server.opened.size(), 4u);
    // A copy, because server.opened grows when the fifth connection is made below.
    const std::vector<std::int32_t> opened = server.opened;
    RtRelease(refs[1]);
    RtRelease(refs[3]);
    EXPECT_EQ(server.closed, (std::vector<std::int32_t>{opened[1], opened[3]}));
    const std::int32_t fifth = Connect(code);
    // Positions 0, 1 and 2 stand for the first, the third and the fifth connection from here on.
    const std::array<std::int32_t, 3> live{refs[0], refs[2], fifth};
    SqlPacket packet;
    std::array<char, 40> text{};
    for (std::size_t i = 0; i < live.size(); ++i) {
        FakeReply r;
        // The replies carry 10, 11 and 12 in the order of the sends, so a reply handed to the
        // wrong reference shows in its return code.
        r.returnCode = static_cast<std::int16_t>(10 + i);
        server.replies.push_back(r);
        RtSendRequest(live[i], packet, 40, text, code);
        ASSERT_EQ(code, 0) << i;
    }
    // Received in another order than sent: live[2] must give 12, then live[0] 10 and live[1] 11. A
    // transport with one shared reply would fail here.
    for (std::size_t i : {2u, 0u, 1u}) {
        std::int32_t length = 0;
        RtReceiveReply(live[i], packet, length, text, code);
        ASSERT_EQ(code, 0) << i;
        EXPECT_EQ(kw::GetI16(packet.all(), kw::kOffReturnCode), 10 + static_cast<int>(i));
    }
    // The connection opened after these releases must not have made the old references valid
    // again.
    for (std::int32_t gone : {refs[1], refs[3]}) {
        RtSendRequest(gone, packet, 40, text, code);
        EXPECT_EQ(code, 3) << gone;
    }
    RtRelease(refs[0]);
    RtRelease(fifth);
    RtRelease(refs[2]);
    // Closes arrive in the order of the releases. server.opened[4] is the fifth connection, which
    // the copy above does not hold.
    EXPECT_EQ(server.closed,
              (std::vector<std::int32_t>{opened[1], opened[3], opened[0], server.opened[4], opened[2]}));
}

// RtExchange ends as RtSendRequest and RtReceiveReply do: the same code,
// text, reply length and packet, and no reply left outstanding.
TEST_F(TransportCalls, OneExchangeAnswersAsTheSendAndTheReceive)
{
    // One situation, run once as send and receive and once as a single exchange. The usual length
    // 45 is 40 and the text length 5 that the loop puts into the packet.
    struct Case {
        const char* what;
        std::int32_t length = 45;
        bool known = true; // the reference is open
        FakeReply reply;
    };
    FakeReply answer;
    answer.returnCode = 100;
    answer.errorPosition = 2;
    answer.text = Bytes("the reply");
    FakeReply failing;
    failing.transportCode = 4;
    failing.transportText = "timed out";
    FakeReply outOfRange;
    outOfRange.replyLength = 9000;
    const Case cases[] = {
        {"a reply", 45, true, answer},
        {"a failing server", 45, true, failing},
        {"a reply length out of range", 45, true, outOfRange},
        {"a request length out of range", 39, true, answer},
        {"an unknown reference", 45, false, answer},
    };
    struct Outcome {
        // The start values 99 and -1 are no results expected of a call, so a field that one way
        // sets and the other leaves alone can be told apart.
        std::uint8_t code = 99;
        std::array<char, 40> text{};
        std::int32_t replyLength = -1;
        SqlPacket packet;
        std::size_t requests = 0;
    };
    for (const Case& c : cases) {
        std::array<Outcome, 2> outcomes;
        // The first pass makes the two calls and fills outcomes[0], the second makes the one call
        // and fills outcomes[1].
        for (bool oneCall : {false, true}) {
            std::uint8_t code = 0;
            const std::int32_t ref = c.known ? Connect(code) : 999;
            // Both passes start with an empty request list and the same single reply; otherwise
            // the second would count or receive what the first left over.
            server.requests.clear();
            server.replies.assign({c.reply});
            Outcome& o = outcomes[oneCall ? 1 : 0];
            // The same fill in both packets, so that they differ just where the two ways write
            // differently.
            o.packet.bytes.fill(0x33);
            kw::PutI16(o.packet.all(), kw::kOffTextLength, 5);
            if (oneCall) {
                RtExchange(ref, o.packet, c.length, o.replyLength, o.text, o.code);
            } else {
                RtSendRequest(ref, o.packet, c.length, o.text, o.code);
                // After a failed send there is no reply to fetch, and a receive would overwrite
                // the send's code and text with its own refusal.
                if (o.code == 0) RtReceiveReply(ref, o.packet, o.replyLength, o.text, o.code);
            }
            o.requests = server.requests.size();
            std::int32_t length = 0;
            std::array<char, 40> text{};
            RtReceiveReply(ref, o.packet, length, text, code);
            EXPECT_NE(code, 0) << c.what; // nothing outstanding
            RtRelease(ref);
        }
        const Outcome& two = outcomes[0];
        const Outcome& one = outcomes[1];
        EXPECT_EQ(one.code, two.code) << c.what;
        EXPECT_EQ(one.text, two.text) << c.what;
        EXPECT_EQ(one.requests, two.requests) << c.what;
        // After a failed send the two calls leave the length at -1, as the receive is skipped, so
        // lengths are compared for successful exchanges alone.
        if (one.code == 0) {
            EXPECT_EQ(one.replyLength, two.replyLength) << c.what;
        }
        // For the reply length out of range the packet contents may differ; code, text and request
        // count are still compared above.
        if (c.reply.replyLength != 9000) {
            EXPECT_EQ(one.packet.bytes, two.packet.bytes) << c.what;
        }
    }
    // An exchange drops the reply that a send left waiting.
    std::uint8_t code = 0;
    const std::int32_t ref = Connect(code);
    SqlPacket packet;
    std::array<char, 40> text{};
    std::int32_t length = 0;
    // This send leaves a reply waiting. The exchange must take its place, so that the receive
    // after it finds none and gives 5.
    RtSendRequest(ref, packet, 40, text, code);
    RtExchange(ref, packet, 40, length, text, code);
    ASSERT_EQ(code, 0);
    RtReceiveReply(ref, packet, length, text, code);
    EXPECT_EQ(code, 5);
}

TEST_F(TransportCalls, AFailedOpenGivesItsCodeAndText)
{
    server.openCode = 2;
    server.openText = "too many users";
    std::array<char, 40> text{};
    std::int32_t ref = -7;
    std::uint8_t code = 0;
    RtConnect(1, Text<64>(""), Text<18>("DB"), 0, ref, text, code);
    EXPECT_EQ(code, 2);
    // Compares the whole 40-character field, so what follows the message counts too.
    EXPECT_EQ(text, Text<40>("too many users"));
}

} // namespace
