// Round trips through the runtime library's transport and the stand-in
// server: CONNECT with the right and a wrong password, the connect reply,
// a reconnect after a transport failure, and a named session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common_state.h"
#include "kscatalog.h"
#include "ksserver.h"
#include "korval_wire.h"
#include "vin02_commonstate.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "server_db.h"

namespace {

using sessiontest::Scrambled;
using sessiontest::Text;

// All tests share one database, RTDB, but each gets a new CommonState and makes its own
// connection. What a test commits is still there for the next one.
class RoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sessiontest::MakeScottDb(folder, "session", "RTDB"); }

    static void TearDownTestSuite() { sessiontest::RemoveFolder(folder); }

    // The record has to exist before s() is used. The right password is set here; a test for a
    // refusal overwrites it before connecting.
    void SetUp() override
    {
        KsClearFaults();
        i02initstate(gCommonState);
        sessiontest::SetUpScottSession(s(), "RTDB");
        s().scrambledPassword[1] = Scrambled("TIGER");
    }

    void TearDown() override
    {
        // Sessions are released while the record that describes them still exists, also when a
        // test stopped halfway. Faults are cleared last, so an injected failure cannot reach the
        // next test.
        i21releaseall(s());
        i21release(s());
        i02freestate(gCommonState);
        KsClearFaults();
    }

    CommonState& s() { return *gCommonState; }

    // Returns the status instead of asserting it, because some tests expect a refusal.
    SessionStatus connect()
    {
        SessionStatus st = SessionStatus::Ok;
        i27connect(4, Text<18>(""), st);
        return st;
    }

    // Sends one statement without parameters and receives its reply.
    std::int16_t run(std::string_view statement, SessionStatus& st)
    {
        // The packet is started as a statement, then filled, then sent. The return code comes back
        // as the result and the session status through st, so a test can tell a failed statement
        // from a failed session.
        i21initpacket(s(), PacketKind::Statement);
        i21puttext4k(s(), std::span<const char>(statement.data(), statement.size()),
                     static_cast<std::int32_t>(statement.size()));
        std::int16_t rc = 0, pos = 0;
        i04sendreceive(s(), st, rc, pos);
        return rc;
    }

    static inline std::filesystem::path folder;
};

TEST_F(RoundTrip, ConnectWithTheRightPassword)
{
    ASSERT_EQ(connect(), SessionStatus::Ok);
    EXPECT_EQ(s().sessionOpen[1], 1);
    EXPECT_EQ(s().userClass[1], 1); // RESOURCE
    // Names come back blank-padded to 18 characters, so they are compared with padded texts.
    EXPECT_EQ(s().serverUserName[1], Text<18>("SCOTT"));
    EXPECT_EQ(s().catalogOwner[1], Text<18>("SCOTT"));
    // Entry 0 holds the owner of the server's catalog, entry 1 the one for the user of session 1.
    EXPECT_EQ(s().catalogOwner[0], Text<18>("SYSOWN"));
    EXPECT_EQ(s().codeTables.table[CodeTables::kToLower]['A'], 'a'); // tables came with the reply
    SessionStatus st = SessionStatus::Ok;
    // A statement after the connect shows that the session can really be used.
    EXPECT_EQ(run("COMMIT WORK", st), 0);
    EXPECT_EQ(st, SessionStatus::Ok);
}

TEST_F(RoundTrip, ConnectWithAWrongPasswordIsRefused)
{
    // Replaces the right password from SetUp before the first attempt.
    s().scrambledPassword[1] = Scrambled("LION");
    EXPECT_EQ(connect(), SessionStatus::ConnectRefused);
    EXPECT_EQ(s().sessionOpen[1], 0);
    std::array<char, 141> line{};
    i21errortext(s(), line);
    // The error line starts with the return code, right-aligned: a blank and -4008 fill the first
    // six characters.
    EXPECT_EQ(std::string(line.begin(), line.begin() + 6), " -4008");
    s().scrambledPassword[1] = ScrambledPassword{}; // no password at all
    // Takes back what the first refusal left in the status, so the second attempt starts afresh.
    s().sessionStatus[1] = SessionStatus::Ok;
    EXPECT_EQ(connect(), SessionStatus::ConnectRefused);
}

TEST_F(RoundTrip, AnUnknownDatabaseIsNotStarted)
{
    // No database of this name was created in the test folder.
    s().serverDb[1] = Text<18>("NOSUCHDB");
    EXPECT_EQ(connect(), SessionStatus::NotStarted);
    // The reply packet carries the transport code, which sets a database that cannot be reached
    // apart from a refused logon.
    EXPECT_EQ(kw::GetI16(s().current().all(), kw::kOffReturnCode), kw::kRcTransport);
}

TEST_F(RoundTrip, ReconnectAfterATransportFailure)
{
    ASSERT_EQ(connect(), SessionStatus::Ok);
    // Kept to show later that the session runs on another connection and did not just go on with
    // the old one.
    const std::int32_t before = s().connectionRef[1];
    // Set after the connect, so that the failure meets the statement and not the logon.
    KsInjectTransportFailure(3, "connection broken");
    SessionStatus st = SessionStatus::Ok;
    // The request is sent again on the new connection.
    EXPECT_EQ(run("COMMIT WORK", st), 0);
    EXPECT_EQ(st, SessionStatus::Ok);
    EXPECT_NE(s().connectionRef[1], before);
    // A second statement shows that the new connection stays usable after the repeated request.
    EXPECT_EQ(run("COMMIT WORK", st), 0);
    EXPECT_EQ(st, SessionStatus::Ok);
}

// An interrupted run ends its session with ROLLBACK WORK RELEASE: its
// uncommitted work is not kept. The normal end commits.
TEST_F(RoundTrip, ReleaseCommitsOrRollsBack)
{
    SessionStatus st = SessionStatus::Ok;
    ASSERT_EQ(connect(), SessionStatus::Ok);
    ASSERT_EQ(run("CREATE TABLE ENDS (N FIXED(5))", st), 0);
    // The table is committed by itself, so the rollback below takes back the row alone and the
    // SELECT still finds the table.
    ASSERT_EQ(run("COMMIT WORK", st), 0);
    ASSERT_EQ(run("INSERT INTO ENDS (N) VALUES (1)", st), 0);
    // With true the release rolls back; without it, as further down, it commits.
    i21release(s(), true);
    ASSERT_EQ(connect(), SessionStatus::Ok);
    // Code 100 means that no row was found: the table is there, the row with 1 is not.
    EXPECT_EQ(run("SELECT N FROM ENDS", st), 100) << "rolled back";
    ASSERT_EQ(run("INSERT INTO ENDS (N) VALUES (2)", st), 0);
    i21release(s());
    ASSERT_EQ(connect(), SessionStatus::Ok);
    // Code 0 means a row was found, and after the rollback that can just be the one with 2.
    EXPECT_EQ(run("SELECT N FROM ENDS", st), 0) << "committed";
}

TEST_F(RoundTrip, NamedSessionBesideTheMainOne)
{
    ASSERT_EQ(connect(), SessionStatus::Ok);
    SessionStatus st = SessionStatus::Ok;
    // The named session logs on with its own database, user and password, beside the open main
    // one.
    i21connectnamed(s(), Text<18>("SECOND"), Text<18>("RTDB"), Text<64>(""), Text<18>("SCOTT"),
                    Scrambled("TIGER"), false, false, st);
    ASSERT_EQ(st, SessionStatus::Ok);
    i21switchsession(s(), Text<18>("SECOND"), st);
    // The main session is number 1, so the first named one takes number 2.
    EXPECT_EQ(s().currentSession, 2);
    EXPECT_EQ(run("COMMIT WORK", st), 0);
    // Back to the main session before the next attempt, so the refusal of THIRD must leave session
    // 1 as the current one.
    i21mainsession(s());
    i21connectnamed(s(), Text<18>("THIRD"), Text<18>("RTDB"), Text<64>(""), Text<18>("SCOTT"),
                    Scrambled("WRONG"), false, false, st);
    EXPECT_EQ(st, SessionStatus::ConnectRefused);
    // Releasing by name closes entry 2 while another session is current, and the current one must
    // not change.
    i21releasenamed(s(), Text<18>("SECOND"));
    EXPECT_EQ(s().sessionOpen[2], 0);
    EXPECT_EQ(s().currentSession, 1);
}

} // namespace
