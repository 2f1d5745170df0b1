// Session slots, the packet switch, connect, send, receive, reconnect,
// release and named sessions over a scripted server.
#include "session_fixture.h"

#include <gmock/gmock.h>

#include "vin01_statusreset.h"
#include "vin04_messagetexts.h"

using ::testing::ElementsAre;

namespace {

using SessionSlots = SessionTest;
using Transport = SessionTest;

TEST_F(SessionSlots, StateRightAfterInitialisation)
{
    for (int n = 1; n <= kMaxSessions; ++n) {
        EXPECT_EQ(s().sessionOpen[n], 0) << n;
        EXPECT_EQ(s().sessionStatus[n], SessionStatus::Ok) << n;
    }
    // Starts at 2 because slot 1 is the unnamed session; named sessions live in the slots from 2
    // up.
    for (int n = 2; n <= kMaxSessions; ++n) {
        EXPECT_EQ(s().sessionName[n], Text<18>("")) << n;
        EXPECT_EQ(s().serverDb[n], Text<18>("")) << n;
    }
    EXPECT_EQ(s().currentSession, 1);
    EXPECT_EQ(s().currentPacket, 1);
    EXPECT_EQ(s().packetState[0], PacketState::Idle);
    EXPECT_EQ(s().codeType, 0);
    EXPECT_EQ(s().byteOrderKind, 2);
    EXPECT_EQ(s().packetPtr[1], &s().packet[1]);
}

// The argument 0 goes from packet 1 to packet 2 and 1 goes back. The calls must come in pairs: a
// second switch in the same direction, or another argument, ends the program. EXPECT_DEATH runs
// its call in a child process, so the packet here is unchanged afterwards and the next switch back
// is valid.
TEST_F(SessionSlots, PacketSwitch)
{
    i21swappacket(s(), 0);
    EXPECT_EQ(s().currentPacket, 2);
    i21swappacket(s(), 1);
    EXPECT_EQ(s().currentPacket, 1);
    i21swappacket(s(), 0);
    EXPECT_DEATH(i21swappacket(s(), 0), "packet switch");
    i21swappacket(s(), 1);
    EXPECT_DEATH(i21swappacket(s(), 1), "packet switch");
    EXPECT_DEATH(i21swappacket(s(), 2), "packet switch");
}

// Text and state belong to the packet and not to the session. The inner request is built in packet
// 2, so after switching back packet 1 still holds its SELECT and is still Building.
TEST_F(SessionSlots, ARequestUnderConstructionSurvivesANestedOne)
{
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<6>("SELECT"), 6);
    i21swappacket(s(), 0);
    i21initpacket(s(), PacketKind::Parse);
    i21puttext4k(s(), Text<4>("SHOW"), 4);
    i21swappacket(s(), 1);
    EXPECT_EQ(text(), "SELECT");
    EXPECT_EQ(s().currentState(), PacketState::Building);
}

TEST_F(SessionSlots, MarkedDownSessionSendsNothing)
{
    i21marksessiondown(s());
    EXPECT_FALSE(i21sessionok(s()));
    i21initpacket(s(), PacketKind::Statement);
    SessionStatus st = SessionStatus::Ok;
    i21sendrequest(s(), st);
    // The send hands back the session's own status in place of Ok, and the request never reaches
    // the server.
    EXPECT_EQ(st, SessionStatus::MarkedDown);
    EXPECT_TRUE(server.requests.empty());
    i01resetstatus();
    // No connection was ever opened here, so i21sessionok judges the status alone and not whether
    // the session is open.
    EXPECT_TRUE(i21sessionok(s()));
}

// Codes 3 and 4 both count as a lost connection, which matters to callers that reconnect. A code
// without a meaning of its own, such as 6 or 255, falls to NotStarted.
TEST_F(Transport, StatusMapping)
{
    const std::pair<std::uint8_t, SessionStatus> cases[] = {
        {0, SessionStatus::Ok},         {1, SessionStatus::NotStarted},   {2, SessionStatus::TooManyUsers},
        {3, SessionStatus::Broken},     {4, SessionStatus::Broken},       {5, SessionStatus::NotStarted},
        {6, SessionStatus::NotStarted}, {255, SessionStatus::NotStarted},
    };
    for (auto [code, status] : cases) EXPECT_EQ(i21mapstatus(s(), code), status) << int(code);
}

TEST_F(Transport, ConnectOpensTheSession)
{
    // An id left from earlier, so that the blanks found below can only come from the connect.
    s().serverSessionId[1] = {'o', 'l', 'd', '!'};
    EXPECT_EQ(open(), SessionStatus::Ok);
    EXPECT_EQ(s().sessionOpen[1], 1);
    EXPECT_EQ(s().serverSessionId[1], (std::array<std::uint8_t, 4>{' ', ' ', ' ', ' '}));
    ASSERT_EQ(server.requests.size(), 1u);
    // The user name stands in quotes and is padded with blanks, hence the three blanks after
    // SCOTT.
    EXPECT_EQ(RequestText(server.requests[0]).substr(0, 17), "CONNECT \"SCOTT   ");
    EXPECT_EQ(s().currentState(), PacketState::Idle);
    EXPECT_TRUE(server.closed.empty());
}

// The connection itself was opened and only the CONNECT was answered with an error, so it has to
// be closed again. Compare a failed open, where there is nothing to close.
TEST_F(Transport, RefusedConnectClosesTheConnection)
{
    FakeReply refused;
    refused.returnCode = -4008;
    refused.text = Bytes("unknown user name/password combination");
    server.replies.push_back(refused);
    EXPECT_EQ(open(), SessionStatus::ConnectRefused);
    EXPECT_EQ(s().sessionOpen[1], 0);
    EXPECT_EQ(server.closed.size(), 1u);
    // The server's text stays readable.
    std::array<char, 141> line{};
    i21errortext(s(), line);
    EXPECT_EQ(std::string(line.begin(), line.begin() + 15), " -4008 unknown ");
    // The status stays until a new connect clears it: nothing is sent.
    i21initpacket(s(), PacketKind::Statement);
    // Starts as Ok so that the ConnectRefused below must have been set by the send.
    SessionStatus st = SessionStatus::Ok;
    i21sendrequest(s(), st);
    EXPECT_EQ(st, SessionStatus::ConnectRefused);
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(Transport, FailedRtConnectBecomesAStatusAndAReplyText)
{
    for (auto [code, status] : {std::pair{std::uint8_t{1}, SessionStatus::NotStarted},
                                std::pair{std::uint8_t{2}, SessionStatus::TooManyUsers}}) {
        server.openCode = code;
        // Clears the status of the round before, so that the second code is tried on a slot that
        // is Ok.
        s().sessionStatus[1] = SessionStatus::Ok;
        EXPECT_EQ(open(), status);
        EXPECT_EQ(s().sessionOpen[1], 0);
        // The failure is written into the packet in the form of a reply, so code that reads return
        // codes and message text needs no second path for transport errors.
        EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffReturnCode), kw::kRcTransport);
        EXPECT_EQ(textLength(), 40);
        // Both codes give the same text although their statuses differ, so the two can be told
        // apart only by the status. The text is padded to the 40 bytes counted above, and the
        // blanks go on beyond them.
        EXPECT_EQ(text(), "database not started                    ");
        EXPECT_EQ(pkt().body()[140], ' ');
        EXPECT_TRUE(server.closed.empty()); // nothing was opened
    }
}

TEST_F(Transport, SendAndReceiveWithoutARequest)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // Starts with a wrong value to show that the send sets the status even when it has nothing to
    // do.
    SessionStatus st = SessionStatus::MarkedDown;
    i21sendrequest(s(), st); // never started
    EXPECT_EQ(st, SessionStatus::Ok);
    std::int16_t rc = 0, pos = 0;
    // With no reply waiting, the receive still succeeds as far as the status goes; the caller
    // learns of it from the return code -8888 with position 1.
    i21receivereply(s(), st, rc, pos);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(rc, -8888);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(server.requests.size(), 1u); // the CONNECT only
}

TEST_F(Transport, SendAndReceiveOneRequest)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    FakeReply r;
    r.returnCode = 100;
    r.errorPosition = 3;
    server.replies.push_back(r);
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<6>("SELECT"), 6);
    SessionStatus st = SessionStatus::Ok;
    i21sendrequest(s(), st);
    EXPECT_EQ(st, SessionStatus::Ok);
    // Sent means that a reply is waiting to be fetched. Only the receive copies it into the packet
    // and sets the state back to Idle.
    EXPECT_EQ(s().currentState(), PacketState::Sent);
    EXPECT_EQ(text(), "SELECT"); // the reply is not in the packet before the receive
    ASSERT_EQ(server.requests.size(), 2u);
    // 40 bytes ahead of the body and the 6 of SELECT: only the used part of the packet is sent.
    EXPECT_EQ(server.requests[1].size(), 46u);
    std::int16_t rc = 0, pos = 0;
    i21receivereply(s(), st, rc, pos);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(rc, 100);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(s().currentState(), PacketState::Idle);
}

// These two return codes arrive in ordinary replies over a working connection, yet they change the
// status of the session. The caller gets both the new status and the original code.
TEST_F(Transport, ReplyCodesThatChangeTheStatus)
{
    for (auto [code, status] : {std::pair{std::int16_t{-8001}, SessionStatus::ReconnectNeeded},
                                std::pair{std::int16_t{-8000}, SessionStatus::MustRestart}}) {
        // The status from the round before would otherwise still be set when the session is opened
        // again.
        s().sessionStatus[1] = SessionStatus::Ok;
        ASSERT_EQ(open(), SessionStatus::Ok);
        FakeReply r;
        r.returnCode = code;
        server.replies.push_back(r);
        i21initpacket(s(), PacketKind::Statement);
        SessionStatus st = SessionStatus::Ok;
        i21sendrequest(s(), st);
        std::int16_t rc = 0, pos = 0;
        i21receivereply(s(), st, rc, pos);
        EXPECT_EQ(st, status);
        EXPECT_EQ(rc, code);
        EXPECT_TRUE(server.closed.empty()); // the connection stays open
        // The status outlasts the exchange that set it: the next request gets the same status
        // back, and the server's count of requests stays as it was.
        const auto sent = server.requests.size();
        i21initpacket(s(), PacketKind::Statement);
        i21sendrequest(s(), st);
        EXPECT_EQ(st, status);
        EXPECT_EQ(server.requests.size(), sent);
    }
}

TEST_F(Transport, BrokenConnectionIsClosedAndTheRequestStaysUnsent)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    FakeReply broken;
    broken.transportCode = 3;
    server.replies.push_back(broken);
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<6>("SELECT"), 6);
    SessionStatus st = SessionStatus::Ok;
    i21sendrequest(s(), st);
    EXPECT_EQ(st, SessionStatus::Broken);
    // The state goes back to Building, since no reply is waiting, but the packet's text is now the
    // failure message and no longer the SELECT.
    EXPECT_EQ(s().currentState(), PacketState::Building);
    // The scripted server numbers its connections from 100, so this is the one that open() made.
    EXPECT_THAT(server.closed, ElementsAre(100));
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffReturnCode), kw::kRcTransport);
    EXPECT_EQ(text(), "line dropped                            ");
}

TEST_F(Transport, ReplyWhosePartsDoNotFitIsRefused)
{
    struct Case {
        std::optional<std::int16_t> textLength;
        std::optional<std::int16_t> dataLength;
        std::optional<std::int32_t> replyLength;
        bool accepted;
    };
    // Fields left empty keep the lengths that follow from the reply itself. In the second row 45
    // bytes arrive, 40 of them ahead of the body, which leaves 5 for a text of 10. In the third
    // 8200 + 100 = 8300 passes the body's 8240.
    const Case cases[] = {
        {{}, {}, {}, true},       // 10 text bytes, as they arrived
        {{}, {}, 45, false},      // the parts are longer than what arrived
        {8200, 100, 8280, false}, // the parts pass the body
        {-1, {}, {}, false},      // a negative text length
        {{}, -2, {}, false},      // a negative data length
    };
    for (const Case& c : cases) {
        // A refused reply leaves its status on the session, so each case has to start from Ok.
        s().sessionStatus[1] = SessionStatus::Ok;
        ASSERT_EQ(open(), SessionStatus::Ok);
        FakeReply r;
        r.text = Bytes("0123456789");
        r.textLength = c.textLength;
        r.dataLength = c.dataLength;
        r.replyLength = c.replyLength;
        server.replies.push_back(r);
        i21initpacket(s(), PacketKind::Statement);
        SessionStatus st = SessionStatus::Ok;
        i21sendrequest(s(), st);
        std::int16_t rc = 0, pos = 0;
        i21receivereply(s(), st, rc, pos);
        if (c.accepted) {
            EXPECT_EQ(st, SessionStatus::Ok);
            continue;
        }
        // The refused reply is replaced as a whole: its return code and text give way to the
        // transport failure, and the data length is set to 0 so that nobody reads values from it.
        EXPECT_EQ(st, SessionStatus::NotStarted);
        EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffReturnCode), kw::kRcTransport);
        EXPECT_EQ(text().substr(0, 29), "reply does not fit the packet");
        EXPECT_EQ(dataLength(), 0);
    }
}

// The exchange in one call leaves everything as the send and the receive
// do: status, codes, the packet byte for byte, its state, the session's
// status and the connections closed. (A server that reports a reply length
// out of range has broken its contract: its reply stays in the packet
// beneath the failure, where the receive would never have copied it.)
TEST_F(Transport, OneExchangeEndsAsTheSendAndTheReceive)
{
    struct Case {
        const char* what;
        FakeReply reply;
        PacketState state = PacketState::Building;
        SessionStatus session = SessionStatus::Ok;
    };
    // Return code, error position, text and data are all filled in, so that a part lost on one of
    // the two ways shows up as a difference.
    auto reply = [](std::int16_t rc, std::uint8_t transport = 0) {
        FakeReply r;
        r.returnCode = rc;
        r.errorPosition = 3;
        r.text = Bytes("reply text");
        r.data = {1, 'd', 'a', 't', 'a'};
        r.transportCode = transport;
        return r;
    };
    std::vector<Case> cases = {
        {"a reply", reply(100)},
        {"reconnect needed", reply(-8001)},
        {"must restart", reply(-8000)},
        {"broken connection", reply(0, 3)},
        {"another transport failure", reply(0, 5)},
        {"parts longer than the reply", reply(0)},
        {"a negative text length", reply(0)},
        {"a reply length out of range", reply(0)},
        {"no request built", reply(0), PacketState::Idle},
        {"a request sent before", reply(7), PacketState::Sent},
        {"a session marked down", reply(0), PacketState::Building, SessionStatus::MarkedDown},
    };
    // These lines reach the cases by index, so a case inserted before them shifts the changes to
    // the wrong entries. With a reply length of 45, only 5 bytes are left for 15 of text and data.
    cases[5].reply.replyLength = 45;
    cases[6].reply.textLength = -1;
    cases[7].reply.replyLength = 9000;

    // The codes start at -1, a value that none of the scripted replies carries, so an output that
    // was left alone can be told from one that was set.
    struct Outcome {
        SessionStatus status = SessionStatus::Ok;
        std::int16_t rc = -1;
        std::int16_t pos = -1;
        std::array<std::uint8_t, kSqlPacketSize> packet{};
        PacketState state = PacketState::Idle;
        SessionStatus session = SessionStatus::Ok;
        std::size_t closed = 0;
        std::size_t requests = 0;
    };
    // Runs one case from a fresh connection and records everything that can be seen afterwards.
    // Both ways share one session and one server, so whatever the last run left behind is reset
    // first.
    auto run = [&](const Case& c, bool oneCall) {
        s().sessionStatus[1] = SessionStatus::Ok;
        s().currentState() = PacketState::Idle;
        server.closed.clear();
        EXPECT_EQ(open(), SessionStatus::Ok);
        // Cleared only after the open, so that the CONNECT is not counted among the requests of
        // the case.
        server.requests.clear();
        // The same request over the same bytes for both ways.
        pkt().bytes.fill(0x5A);
        i21initpacket(s(), PacketKind::Statement);
        i21puttext4k(s(), Text<6>("SELECT"), 6);
        // Replaces the list and does not add to it, because a case that sends nothing leaves its
        // reply unused, and the next run would receive it.
        server.replies.assign({c.reply});
        if (c.state == PacketState::Sent) {
            SessionStatus sent = SessionStatus::Ok;
            i21sendrequest(s(), sent); // its reply waits
        }
        // State and status are forced only now: opening the session and building the request both
        // come first and need an ordinary session.
        s().currentState() = c.state;
        s().sessionStatus[1] = c.session;
        Outcome o;
        if (oneCall) {
            i21exchange(s(), o.status, o.rc, o.pos);
        } else {
            i21sendrequest(s(), o.status);
            // After a failed send the codes stay at -1, and the comparison holds i21exchange to
            // the same: it must not touch them either.
            if (o.status == SessionStatus::Ok) i21receivereply(s(), o.status, o.rc, o.pos);
        }
        o.packet = pkt().bytes;
        o.state = s().currentState();
        o.session = s().sessionStatus[1];
        // Only the number of closed connections is kept. Every run opens a new connection with a
        // new number, so the numbers themselves would differ.
        o.closed = server.closed.size();
        o.requests = server.requests.size();
        return o;
    };
    for (const Case& c : cases) {
        const Outcome two = run(c, false);
        const Outcome one = run(c, true);
        EXPECT_EQ(one.status, two.status) << c.what;
        EXPECT_EQ(one.rc, two.rc) << c.what;
        EXPECT_EQ(one.pos, two.pos) << c.what;
        if (c.reply.replyLength != 9000) {
            EXPECT_EQ(one.packet, two.packet) << c.what;
        }
        EXPECT_EQ(one.state, two.state) << c.what;
        EXPECT_EQ(one.session, two.session) << c.what;
        EXPECT_EQ(one.closed, two.closed) << c.what;
        EXPECT_EQ(one.requests, two.requests) << c.what;
    }
}

// The reconnect has to send a CONNECT of its own, yet the caller's packet must come through byte
// for byte, because a reply or request in it may still be needed.
TEST_F(Transport, ReconnectReleasesTheOldConnectionAndKeepsThePacket)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    FakeReply r;
    r.returnCode = -8001;
    server.replies.push_back(r);
    i21initpacket(s(), PacketKind::Statement);
    SessionStatus st = SessionStatus::Ok;
    i21sendrequest(s(), st);
    std::int16_t rc = 0, pos = 0;
    i21receivereply(s(), st, rc, pos);
    ASSERT_EQ(st, SessionStatus::ReconnectNeeded);
    // Two marks to tell apart what survives: the code type must be kept, while the old server
    // session id must no longer count.
    s().codeType = 9;
    s().serverSessionId[1] = {'S', 'I', 'D', '1'};
    const SqlPacket before = pkt();
    i21reconnect(s(), st);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_THAT(server.closed, ElementsAre(100));
    // The old connection 100 is given up and 101 takes its place; the session stays in slot 1.
    EXPECT_THAT(server.opened, ElementsAre(100, 101));
    EXPECT_EQ(pkt().bytes, before.bytes);
    EXPECT_EQ(s().codeType, 9);
    EXPECT_EQ(s().currentState(), PacketState::Idle);
    EXPECT_EQ(s().sessionOpen[1], 1);
    // A parse id begins with the server session id it was made under. This one carries the id from
    // before the reconnect, so its statement has to be parsed again.
    const ParseId old{'S', 'I', 'D', '1', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(i21parseidvalid(s(), old));
}

TEST_F(Transport, SendReceiveAfterALostConnectionSendsTheRequestAgain)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    FakeReply broken;
    broken.transportCode = 4;
    // Only the failure is scripted. The requests after it have no reply in the list and are
    // expected to succeed.
    server.replies.push_back(broken);
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<4>("SHOW"), 4);
    SessionStatus st = SessionStatus::Ok;
    std::int16_t rc = 0, pos = 0;
    i04sendreceive(s(), st, rc, pos);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(i21sessionok(s()));
    EXPECT_EQ(server.opened.size(), 2u);
    // CONNECT, SET LANGUAGE and SET FORMAT on the new connection, then the request.
    ASSERT_GE(server.requests.size(), 4u);
    EXPECT_EQ(RequestText(server.requests.back()), "SHOW");
    // Counted from the end: SHOW is last, SET FORMAT comes before it and SET LANGUAGE is third
    // from last. The settings must be in place on the new connection before the request is
    // repeated.
    EXPECT_EQ(RequestText(server.requests[server.requests.size() - 3]).substr(0, 12), "SET LANGUAGE");
}

TEST_F(Transport, AConnectionLostOnEveryTryGivesUpAfterFiveTries)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // Each try: the request fails, then CONNECT, SET LANGUAGE and SET FORMAT succeed.
    for (int k = 0; k < kMaxExchangeTries; ++k) {
        FakeReply broken;
        broken.transportCode = 4;
        server.replies.push_back(broken);
        for (int ok = 0; ok < 3; ++ok) server.replies.push_back(FakeReply{});
    }
    i21initpacket(s(), PacketKind::Statement);
    i21puttext4k(s(), Text<4>("SHOW"), 4);
    SessionStatus st = SessionStatus::Ok;
    std::int16_t rc = 0, pos = 0;
    i04sendreceive(s(), st, rc, pos);
    // The last reconnect succeeded, so the status is Ok although the request was never answered.
    // Only the return code -8888 tells the caller.
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(rc, -8888);
    EXPECT_EQ(pos, 1);
    // One open at the start and one for every failed try, the last included: the session is left
    // connected even when the request is given up.
    EXPECT_EQ(server.opened.size(), 1u + kMaxExchangeTries);
}

// The release tells the server first and closes the connection after that. The request kind
// depends on the session, 4 for a utility session and 0 otherwise, while the text is the same.
TEST_F(Transport, ReleaseSendsCommitWorkReleaseAndCloses)
{
    for (bool utility : {false, true}) {
        s().utilitySession[1] = utility;
        s().sessionStatus[1] = SessionStatus::Ok;
        ASSERT_EQ(open(), SessionStatus::Ok);
        // The server's list of closed connections goes on growing over both rounds, so only the
        // difference is checked.
        const auto before = server.closed.size();
        i21release(s());
        EXPECT_EQ(RequestText(server.requests.back()), "COMMIT WORK RELEASE ");
        EXPECT_EQ(kw::GetI16(server.requests.back(), kw::kOffKind), utility ? 4 : 0);
        EXPECT_EQ(server.closed.size(), before + 1);
        EXPECT_EQ(s().sessionOpen[1], 0);
        EXPECT_EQ(s().currentState(), PacketState::Idle);
        const auto sent = server.requests.size();
        i21release(s()); // not open: nothing happens
        EXPECT_EQ(server.requests.size(), sent);
    }
}

// ---- named sessions ----

class NamedSessionTest : public SessionTest {
protected:
    // The defaults describe one fixed session, so two calls with the same name are the same
    // connect, and a test names only what it wants to differ. The password is one byte repeated,
    // which makes it easy to find in a slot or a request.
    SessionStatus connect(std::string_view name, std::string_view user = "ADAMS", std::uint8_t pwByte = 1,
                          std::string_view db = "TESTDB")
    {
        ScrambledPassword pw{};
        pw.fill(pwByte);
        SessionStatus st = SessionStatus::Ok;
        i21connectnamed(s(), Text<18>(name), Text<18>(db), Text<64>(""), Text<18>(user), pw, false, false,
                        st);
        return st;
    }
    // Finds the slot through its name, padded with blanks to 18 as it is stored. The result 0
    // means not found and cannot be mistaken for a slot, since the search starts at 2.
    int slotOf(std::string_view name)
    {
        for (int n = 2; n <= kMaxSessions; ++n) {
            if (s().sessionName[n] == Text<18>(name)) return n;
        }
        return 0;
    }
};

TEST_F(NamedSessionTest, ConnectFillsAFreeSlot)
{
    s().currentSession = 1;
    EXPECT_EQ(connect("S1"), SessionStatus::Ok);
    const int n = slotOf("S1");
    // An assertion that ends the test, because n is used as an index below.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(s().sessionOpen[n], 1);
    EXPECT_EQ(s().isolationLevel[n], 1);
    EXPECT_EQ(s().timeout[n], -1);
    EXPECT_EQ(s().cacheLimit[n], -1);
    // Connecting by name does not switch: the caller stays in session 1 until it asks for the
    // other one.
    EXPECT_EQ(s().currentSession, 1);
    // The text is compared as a whole, so it also shows that a timeout and a cache limit of -1 add
    // nothing to the CONNECT.
    EXPECT_EQ(RequestText(server.requests.back()),
              "CONNECT \"ADAMS             \" IDENTIFIED BY :PW   ISOLATION LEVEL 1");
    EXPECT_EQ(RequestData(server.requests.back())[1], 1); // the slot's password
}

// With name, user, password and database all the same, the open session is used as it is, without
// a word to the server.
TEST_F(NamedSessionTest, TheSameConnectReusesTheSlot)
{
    ASSERT_EQ(connect("S1"), SessionStatus::Ok);
    const auto sent = server.requests.size();
    EXPECT_EQ(connect("S1"), SessionStatus::Ok);
    EXPECT_EQ(server.requests.size(), sent);
    EXPECT_EQ(server.opened.size(), 1u);
}

TEST_F(NamedSessionTest, AnotherPasswordOrUserOpensTheNameAgain)
{
    ASSERT_EQ(connect("S1"), SessionStatus::Ok);
    EXPECT_EQ(connect("S1", "ADAMS", 2), SessionStatus::Ok);
    // The old session is released before the new CONNECT goes out, so the release is the last
    // request but one. The name keeps its slot and the new password replaces the old one there.
    EXPECT_EQ(RequestText(server.requests[server.requests.size() - 2]), "COMMIT WORK RELEASE ");
    EXPECT_EQ(server.opened.size(), 2u);
    EXPECT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(slotOf("S1"), 2);
    EXPECT_EQ(s().scrambledPassword[2][0], 2);
    EXPECT_EQ(connect("S1", "BAKER", 2), SessionStatus::Ok);
    EXPECT_EQ(server.opened.size(), 3u);
    EXPECT_EQ(s().connectUserName[2], Text<18>("BAKER"));
}

// Slot 1 is not given to a named session even when all the others are taken. The failed attempt
// must leave neither its name in a slot nor the current session changed.
TEST_F(NamedSessionTest, AllSlotsTaken)
{
    for (int i = 2; i <= kMaxSessions; ++i) {
        ASSERT_EQ(connect("S" + std::to_string(i)), SessionStatus::Ok);
    }
    EXPECT_EQ(connect("OTHER"), SessionStatus::NoFreeSlot);
    EXPECT_EQ(s().currentSession, 1);
    EXPECT_EQ(slotOf("OTHER"), 0);
}

TEST_F(NamedSessionTest, AFailedConnectFreesTheSlot)
{
    FakeReply refused;
    refused.returnCode = -4008;
    server.replies.push_back(refused);
    EXPECT_EQ(connect("S1"), SessionStatus::ConnectRefused);
    EXPECT_EQ(slotOf("S1"), 0);
    // Unlike the unnamed session, which keeps ConnectRefused, a named slot is cleared completely,
    // so that the next connect finds it free and usable.
    EXPECT_EQ(s().sessionStatus[2], SessionStatus::Ok);
    EXPECT_EQ(s().currentSession, 1);
    EXPECT_EQ(server.closed.size(), 1u);
}

TEST_F(NamedSessionTest, SwitchAndRelease)
{
    ASSERT_EQ(connect("S1"), SessionStatus::Ok);
    ASSERT_EQ(connect("S2"), SessionStatus::Ok);
    SessionStatus st = SessionStatus::Ok;
    i21switchsession(s(), Text<18>("S2"), st);
    EXPECT_EQ(st, SessionStatus::Ok);
    // S1 took slot 2 and S2 slot 3. An unknown name leaves the current session where it was, and a
    // blank name leads back to session 1.
    EXPECT_EQ(s().currentSession, 3);
    i21switchsession(s(), Text<18>("NOSUCH"), st);
    EXPECT_EQ(st, SessionStatus::UnknownName);
    EXPECT_EQ(s().currentSession, 3);
    i21switchsession(s(), Text<18>(""), st);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(s().currentSession, 1);

    s().currentSession = 3;
    i21releasenamed(s(), Text<18>("S1"));
    // Releasing a named session always ends in session 1 here, even though S2 in slot 3 was
    // current and stays open.
    EXPECT_EQ(s().currentSession, 1);
    EXPECT_EQ(slotOf("S1"), 0);
    EXPECT_EQ(s().sessionOpen[2], 0);
    EXPECT_EQ(s().sessionOpen[3], 1);
    i21releaseall(s());
    EXPECT_EQ(slotOf("S2"), 0);
    // One connection each for S1 and S2; session 1 was never opened in this test, so i21releaseall
    // had nothing to close for it.
    EXPECT_EQ(server.closed.size(), 2u);
}

TEST_F(NamedSessionTest, SwitchingToAClosedSessionConnectsIt)
{
    ASSERT_EQ(connect("S1"), SessionStatus::Ok);
    // Only the open flag is taken away; name, user and password stay in the slot. The switch is
    // given nothing but the name, so it has to connect with what is stored there.
    s().sessionOpen[2] = 0;
    SessionStatus st = SessionStatus::MarkedDown;
    i21switchsession(s(), Text<18>("S1"), st);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_EQ(s().currentSession, 2);
    EXPECT_EQ(s().sessionOpen[2], 1);
    EXPECT_EQ(server.opened.size(), 2u);
}

} // namespace
