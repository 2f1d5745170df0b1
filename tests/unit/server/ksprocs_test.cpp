// Passwords changed with a scrambled parameter, the cap on the parse ids a
// connection keeps, and database procedures.
#include <gtest/gtest.h>

#include "ks_test_client.h"

using namespace kstest;

namespace {

// Runs statements through a connection and judges them by the return code of the reply: 0 is
// success, 100 no row, a negative number an error. Parsed statements go in two steps: ParseStmt
// gives a parse id and the parameter positions, then StartExecute names that id, Item lays down
// the values and Send exchanges the packet. Passwords travel scrambled in the data part.
class Statements : public ServerFixture {
protected:
    // A statement whose data part is 0xFF and the scrambled password.
    Reply WithPassword(int32_t ref, std::string_view sql, std::string_view password)
    {
        return DirectWith(ref, sql, Scrambled(password));
    }
};

TEST_F(Statements, AlterPasswordOwnAndOthers)
{
    int32_t bob = Open();
    ASSERT_EQ(Connect(bob, "BOB", "hunter2").rc, 0);
    EXPECT_EQ(WithPassword(bob, "ALTER PASSWORD TO :pw", "new1").rc, 0);
    EXPECT_EQ(WithPassword(bob, "ALTER USER ALICE PASSWORD :pw", "x").rc, -5001)
        << "another user's password takes a DBA";
    int32_t alice = Open();
    ASSERT_EQ(Connect(alice, "ALICE", "secret").rc, 0);
    EXPECT_EQ(WithPassword(alice, "ALTER USER BOB PASSWORD :pw", "new2").rc, 0);
    EXPECT_EQ(WithPassword(alice, "ALTER USER NOBODY PASSWORD :pw", "x").rc, -4003);
    EXPECT_EQ(Direct(alice, "ALTER PASSWORD TO :pw").rc, -3019) << "no password in the data part";

    // ALICE's change came after BOB's own, so new1 is out of date by now and new2 alone logs on.
    EXPECT_NE(Connect(Open(), "BOB", "new1").rc, 0);
    EXPECT_EQ(Connect(Open(), "BOB", "new2").rc, 0);
}

TEST_F(Statements, KeptParseIdsAreCapped)
{
    int32_t ref = Open();
    ASSERT_EQ(Connect(ref, "ALICE", "secret").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (A FIXED(5))").rc, 0);
    const ParseId first = ParseStmt(ref, "SELECT A INTO :a FROM T").Pid();
    ParseId used = ParseStmt(ref, "SELECT A INTO :a FROM T WHERE A = 1").Pid();
    // With the two parses above this makes 302 parse ids. The condition runs from A = 2 to A =
    // 301, so no text repeats that of used, which compares with 1.
    for (int i = 0; i < 300; ++i) {
        ParseStmt(ref, "SELECT A INTO :a FROM T WHERE A = " + std::to_string(i + 2));
        if (i % 50 == 0) { // used now and then: it stays
            StartExecute(used);
            EXPECT_EQ(Send(ref).rc, 100);
        }
    }
    StartExecute(first);
    EXPECT_EQ(Send(ref).rc, -8) << "the oldest unused id was evicted";
    StartExecute(used);
    EXPECT_EQ(Send(ref).rc, 100);
}

TEST_F(Statements, DbprocParseDescribesEveryParameterAndExecuteRunsTheBody)
{
    int32_t ref = Open();
    ASSERT_EQ(Connect(ref, "ALICE", "secret").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (A FIXED(5))").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE DBPROC P (IN a FIXED(5), OUT b FIXED(5), INOUT c CHAR(4)) AS "
                          "INSERT INTO T (A) VALUES (:a); SELECT COUNT(*) INTO :b FROM T")
                  .rc,
              0);
    Reply parsed = ParseStmt(ref, "DBPROCEDURE P ( ? , ?, ? ) WITH COMMIT");
    ASSERT_EQ(parsed.rc, 0) << parsed.Text();
    const auto params = parsed.Params();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].io, 0);
    EXPECT_EQ(params[1].io, 1);
    EXPECT_EQ(params[2].io, 2);
    EXPECT_EQ(params[2].type, 2);
    StartExecute(parsed.Pid());
    Item(params[0].pos, 0, Num(7, 5));
    Reply done = Send(ref);
    ASSERT_EQ(done.rc, 0) << done.Text();
    // Positions count from 1 and name the defined byte before a value. Behind the 11 bytes of the
    // result-count item, that byte lies at index 10 + pos and the value at 11 + pos.
    EXPECT_EQ(NumberAt(done.data, 11 + params[1].pos, 4), 1) << "b: the rows of T";
    EXPECT_EQ(done.data[10 + params[2].pos], 0xFF) << "c was not given: NULL";
    EXPECT_EQ(ParseStmt(ref, "DBPROCEDURE NOSUCH").rc, -4004);
}

} // namespace
