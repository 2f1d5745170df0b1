// Programs with embedded SQL run through the interpreter against the
// stand-in server: the statement cycle, binding by data type, WHENEVER,
// retries, re-parse, reconnect and COMMIT under nocommit.
#include "sql_fixture.h"

#include "ksserver.h"
#include "message_numbers.h"
#include "vdg56_trace.h"
#include "vdg70_heap.h"
#include "vdg83_sql.h"
#include "vdg85_binding.h"

namespace {

using sqltest::module;
using sqltest::SqlProgram;

// WHENEVER handlers: the handler of kind k stores its name into program
// variable k.
std::string handlers()
{
    std::string s;
    const char* names[] = {"SQLNOTFOUND", "SQLERROR", "SQLWARNING", "SQLEXCEPTION", "SQLTIMEOUT"};
    for (int k = 1; k <= 5; ++k) {
        s += module(names[k - 1],
                    std::string("hit: .literal \"") + names[k - 1] +
                        "\"\n        load.lit hit\n        store.var " + std::to_string(k) +
                        "\n        load.null\n        control.return",
                    2, 1);
    }
    return s;
}
constexpr std::uint8_t kAllKinds = 0x3E;

// The SQL state after the statement: sqlcode into 611, rowcount into 612,
// sqltext into 613, errorpos into 614.
constexpr std::string_view kState = R"(
        load.sysvalue 7
        store.var 611
        load.sysvalue 8
        store.var 612
        load.sysvalue 9
        store.var 613
        load.sysvalue 34
        store.var 614)";

// MAIN: the code, then the SQL state after it.
std::string mainWithState(const std::string& code)
{
    return module("MAIN", code + std::string(kState) + "\n        control.endblock", 16);
}

// SELECT NAME, PRICE INTO 601, 602 for ID = id.
std::string selectById(int id, std::string_view before = {})
{
    return mainWithState(std::string(R"(
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :id"
keep:   .literal "KEEP")") +
                         std::string(before) + R"(
        load.lit keep
        store.var 601
        load.ref 601
        load.ref 602
        load.int )" + std::to_string(id) +
                         R"(
        load.int 3
        load.lit sel
        sql.26)") +
           handlers();
}

// One statement sent as it stands.
std::string staticStatement(std::string_view text, std::string_view before = {})
{
    return mainWithState(std::string("stmt: .literal \"") + std::string(text) + "\"\n" + std::string(before) +
                         "\n        load.lit stmt\n        sql.5") +
           handlers();
}

TEST_F(SqlProgram, SelectIntoFindsTheRow)
{
    auto& m = run(selectById(1), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(601), "str:BOLT");
    EXPECT_EQ(var(602), "num:0.25");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(612), "int:1");
    EXPECT_EQ(var(613), "null");
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(var(k), "null") << k;
    // Parse, execute by parse id, then the parse id is dropped.
    ASSERT_EQ(wire.requests.size() - mark, 3u);
    EXPECT_EQ(wire.requests[mark].kind, 1);
    EXPECT_EQ(wire.requests[mark + 1].kind, 2);
    EXPECT_EQ(wire.requests[mark + 2].text.substr(0, 12), "DROP PARSEID");
    EXPECT_TRUE(m.heapSound());
}

TEST_F(SqlProgram, SelectIntoWithoutARowIsNotFound)
{
    auto& m = run(selectById(9), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(601), "str:KEEP"); // the INTO variables keep their values
    EXPECT_EQ(var(602), "null");
    EXPECT_EQ(var(611), "int:100");
    EXPECT_EQ(var(612), "int:0");
    EXPECT_EQ(var(613), "str:   100 Row not found");
    EXPECT_EQ(var(1), "str:SQLNOTFOUND");
    EXPECT_EQ(var(2), "null");
}

TEST_F(SqlProgram, StaticStatementsReportTheirRowCount)
{
    auto& m = run(staticStatement("UPDATE PARTS SET PRICE = PRICE * 2"), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(612), "int:2");
    EXPECT_EQ(wire.requests[mark].kind, 0);
    auto& n = run(staticStatement("DELETE FROM PARTS WHERE ID = 99"), kAllKinds);
    EXPECT_EQ(var(611), "int:100");
    EXPECT_EQ(var(612), "int:0");
    EXPECT_EQ(var(1), "str:SQLNOTFOUND");
    EXPECT_FALSE(n.failed());
}

TEST_F(SqlProgram, AnSqlErrorGivesItsCodePositionAndText)
{
    auto& m = run(staticStatement("CREATE TABLE BAD (A CHAR(0))"), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message(); // an SQL error does not stop the run
    EXPECT_EQ(var(611), "int:-3005");
    EXPECT_EQ(var(614), "int:21"); // at CHAR
    EXPECT_EQ(var(613), "str: -3005 Invalid length");
    EXPECT_EQ(var(2), "str:SQLERROR");
}

TEST_F(SqlProgram, ATransientFailureIsTriedAgain)
{
    wire.before = [this](const sqltest::Wire::Request&) {
        if (wire.requests.size() == mark + 1) KsInjectReturnCode(500, "Lock collision");
    };
    auto& m = run(selectById(2), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(601), "str:NUT");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(4), "str:SQLEXCEPTION"); // the 500 of the first round stays pending
    EXPECT_EQ(wire.count(1, mark), 2);
}

// Sets the data position of the parse reply's parameter descriptions that
// `which` picks (1-based number, type) to `pos`.
void setParamPositions(std::span<std::uint8_t> packet, const std::function<bool(int, std::uint8_t)>& which,
                       std::int16_t pos)
{
    const auto body = packet.subspan(kw::kOffBody);
    const int count = kw::GetI16(body, kw::kOffDescrCount);
    for (int n = 1; n <= count; ++n) {
        const auto d = body.subspan(kw::kOffFirstDescr + 8 * static_cast<std::size_t>(n - 1), 8);
        if (which(n, d[kw::kParamDataType])) kw::PutI16(d, kw::kParamDataPos, pos);
    }
}

TEST_F(SqlProgram, ParameterDescriptionsOutsideTheReplyAreALocalError)
{
    struct Case {
        int param; // 1, 2 the outputs, 3 the input
        std::int16_t pos;
    };
    for (const Case c : {Case{3, 8238}, Case{3, -5}, Case{3, 32767}, Case{1, 8239}, Case{2, -1}}) {
        wire.after = [&](const sqltest::Wire::Request& r, std::span<std::uint8_t> packet) {
            if (r.kind == 1)
                setParamPositions(
                    packet, [&](int n, std::uint8_t) { return n == c.param; }, c.pos);
        };
        auto& m = run(selectById(1), kAllKinds);
        ASSERT_FALSE(m.failed()) << m.message();
        EXPECT_EQ(var(611), "int:-32768") << c.param << " at " << c.pos;
        EXPECT_TRUE(m.heapSound());
    }
}

TEST_F(SqlProgram, AForgottenParseIdIsParsedAgain)
{
    wire.before = [left = 1](const sqltest::Wire::Request& r) mutable {
        if (r.kind == 2 && left-- > 0) KsInjectReturnCode(-8, "Parse id unknown");
    };
    auto& m = run(selectById(2), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(601), "str:NUT");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(wire.count(1, mark), 2);
    EXPECT_EQ(wire.count(2, mark), 2);
    EXPECT_EQ(var(2), "null"); // -8 raises nothing
}

TEST_F(SqlProgram, ReparseInEveryRoundEndsWithMinus8888)
{
    // A failing statement first leaves its text; the rounds running out on
    // -8 leave it as it was.
    wire.before = [](const sqltest::Wire::Request& r) {
        if (r.kind == 2) KsInjectReturnCode(-8, "Parse id unknown");
    };
    const std::string before = R"(
pre:    .literal "SELECT * FROM NOSUCH"
        load.lit pre
        sql.5)";
    auto& m = run(selectById(1, before));
    EXPECT_EQ(var(611), "int:-8888");
    EXPECT_TRUE(sqltest::shown(m.variable(613)).starts_with("str: -4004 Unknown table")) << m.variable(613);
    EXPECT_EQ(wire.count(1, mark), 5);
    EXPECT_EQ(wire.count(2, mark), 5);
    EXPECT_EQ(var(601), "str:KEEP");
}

TEST_F(SqlProgram, ALostConnectionWithAutomaticCommitRunsTheStatementAgain)
{
    wire.before = [left = 1](const sqltest::Wire::Request& r) mutable {
        if (r.kind == 2 && left-- > 0) KsInjectTransportFailure(3, "connection broken");
    };
    const std::int32_t before = gCommonState->connectionRef[1];
    auto& m = run(selectById(1), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(601), "str:BOLT");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_NE(gCommonState->connectionRef[1], before); // a new connection
    EXPECT_EQ(gCommonState->sessionStatus[1], SessionStatus::Ok);
}

TEST_F(SqlProgram, ALostConnectionWithoutAutomaticCommitTimesOut)
{
    wire.before = [left = 1](const sqltest::Wire::Request& r) mutable {
        if (r.kind == 2 && left-- > 0) KsInjectTransportFailure(3, "connection broken");
    };
    auto& m = run(selectById(1, "\n        sql.15"), kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(611), "int:700");
    EXPECT_EQ(var(5), "str:SQLTIMEOUT");
    EXPECT_EQ(var(601), "str:KEEP");
    EXPECT_EQ(m.ec.autocommitOff, 1);
    EXPECT_EQ(gCommonState->sessionStatus[1], SessionStatus::Ok); // reconnected all the same
}

TEST_F(SqlProgram, AFailedReconnectLeavesTheSessionDown)
{
    wire.before = [&](const sqltest::Wire::Request& r) {
        if (r.kind == 2 && wire.refuseOpens == 0) {
            KsInjectTransportFailure(3, "connection broken");
            wire.refuseOpens = 1;
        }
    };
    auto& m = run(selectById(1));
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kNoDatabase);
    EXPECT_EQ(m.rc.sqlCode, -8888);
}

TEST_F(SqlProgram, FewerHostVariablesThanParametersExecuteNothing)
{
    auto& m = run(mainWithState(R"(
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :id"
        load.ref 601
        load.ref 602
        load.int 2
        load.lit sel
        sql.26)"));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(611), "int:-1002");
    EXPECT_EQ(wire.count(2, mark), 0);
    EXPECT_EQ(var(601), "null");
}

TEST_F(SqlProgram, SurplusHostVariablesAreIgnored)
{
    auto& m = run(mainWithState(R"(
sel:    .literal "SELECT NAME INTO :n FROM PARTS WHERE ID = :id"
        load.ref 601
        load.int 1
        load.ref 602
        load.int 3
        load.lit sel
        sql.26)"));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(601), "str:BOLT");
    EXPECT_EQ(var(602), "null");
}

// Input values given as expressions: the first few are held in the host
// variable list, the rest in a heap block; all of them go to their
// parameters, and every one is released afterwards.
TEST_F(SqlProgram, ManyExpressionInputsAllReachTheirParameters)
{
    std::string text = "SELECT NAME INTO :n FROM PARTS WHERE";
    std::string pushes;
    for (int k = 1; k <= 10; ++k) {
        text += " NAME <> :x" + std::to_string(k) + " AND";
        pushes += "        load.lit other\n";
    }
    text += " ID = :id";
    // With BOLT among the values the row of key 1 fails the other conditions.
    const struct {
        const char* other;
        const char* state;
        const char* found; // the name fetched, where a row is
    } cases[] = {{"NUT", "int:0", "str:BOLT"}, {"BOLT", "int:100", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        auto& m = run(mainWithState("sel:    .literal \"" + text + "\"\nother:  .literal \"" + c.other +
                                    "\"\n" + "        load.ref 601\n" + pushes + R"(        load.int 1
        load.int 12
        load.lit sel
        sql.26)"));
        ASSERT_FALSE(m.failed()) << m.message();
        EXPECT_EQ(var(611), c.state);
        if (c.found != nullptr) {
            EXPECT_EQ(var(601), c.found);
        }
        EXPECT_TRUE(m.heapSound());
    }
}

// What a run leaves that a program or the server can see: variables and
// SQL state, the stack, the message, the requests (without the parse ids),
// the trace lines (without their header's time and the parse ids) and the
// heap (its blocks and free bytes, and where the next block goes).
struct LoopOutcome {
    std::string values;
    std::string requests;
    std::string trace;
    std::string heap;
    bool operator==(const LoopOutcome&) const = default;
};

void PrintTo(const LoopOutcome& o, std::ostream* out)
{
    *out << o.values << "\n" << o.requests << "\n" << o.trace << "\n" << o.heap;
}

// The statements of a loop with their host variables, count and text pushed
// right before them, as a loop over a result table has them, run as written
// and with a no-op pair (push null, drop it) before each SQL instruction,
// which leaves every push to its handler: both runs leave the same. The
// cases: outputs only; an input by value beside outputs; rounds past the
// last row (SQLNOTFOUND, WHENEVER); a count that is not the number of
// pushes; an input variable that does not exist; one that holds a
// reference; an input integer; the text in a variable, also one that holds
// no string; traced statements.
class SqlLoop : public SqlProgram {
protected:
    LoopOutcome outcome(const std::string& body, bool general, bool traced)
    {
        std::string code = body;
        if (general) {
            const std::string noop = "jump.null\n        store.drop\n        ";
            for (std::size_t at = 0; (at = code.find("sql.", at)) != std::string::npos; at += noop.size() + 1)
                code.insert(at, noop);
        }
        auto& m = run(mainWithState(std::string(R"(
res:    .literal "SELECT RES (ID, NAME, PRICE) FROM PARTS"
fetch:  .literal "FETCH NEXT RES INTO :id, :n, :p"
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :id")") +
                                    (traced ? "\n        load.marker 1" : "") + R"(
        load.lit res
        sql.5
        load.int 0
        store.var 605
loop:   )" + code + R"(
        load.var 605
        load.int 1
        arith.add
        store.var 605
        load.var 605
        load.int 4
        compare.lt
        jump.iftrue loop)") +
                          handlers(),
                      kAllKinds);
        LoopOutcome o;
        for (int v : {1, 2, 601, 602, 603, 604, 605, 606, 607, 608, 609, 611, 612, 613, 614})
            o.values += var(v) + " ";
        o.values += m.stack() + " message " + std::to_string(m.messageNumber());
        // An execute names the statement by its parse id, whose number grows from run to run.
        for (std::size_t i = mark; i < wire.requests.size(); ++i) {
            const auto& r = wire.requests[i];
            o.requests += std::to_string(r.kind) + ":" + (r.kind == 2 ? "<parse id>" : r.text) + "|";
        }
        if (traced) {
            d56traceclose(m.rc);
            for (const std::string& line : traceLines()) {
                if (!line.starts_with("** ") && !line.starts_with("PID=")) o.trace += line + "\n";
            }
        }
        EXPECT_TRUE(m.heapSound());
        const HeapCheck check = d70checkheap(m.rc);
        HeapStatus status = HeapStatus::ok;
        const Handle next = d70alloc(m.rc, 5, BlockType::string, status);
        o.heap = std::to_string(check.usedBlocks) + " " + std::to_string(check.freeBlocks) + " " +
                 std::to_string(check.freeBytes) + " " + std::to_string(next);
        return o;
    }
};

TEST_F(SqlLoop, StatementsGiveWhatTheirInstructionsGiveOneByOne)
{
    const std::string fetch = "load.ref 601\n        load.ref 602\n        load.ref 603\n"
                              "        load.int 3\n        load.lit fetch\n        sql.26\n";
    const std::string state = "        load.sysvalue 7\n        store.var 604\n";
    const std::string bodies[] = {
        fetch + state,
        fetch + state +
            "        load.ref 606\n        load.ref 607\n        load.var 601\n        load.int10 3\n"
            "        load.lit sel\n        sql.26\n",
        "load.int 7\n        load.ref 601\n        load.ref 602\n        load.int 3\n        load.lit fetch\n"
        "        sql.26\n" +
            state,
        "load.ref 606\n        load.ref 607\n        load.var 999\n        load.int 3\n        load.lit sel\n"
        "        sql.26\n",
        fetch + "        load.ref 601\n        store.var 608\n        load.ref 606\n        load.ref 607\n"
                "        load.var 608\n        load.int 3\n        load.lit sel\n        sql.26\n",
        "load.ref 606\n        load.ref 607\n        load.int 2\n        load.int 3\n        load.lit sel\n"
        "        sql.26\n",
        "load.lit fetch\n        store.var 609\n        load.ref 601\n        load.ref 602\n"
        "        load.ref 603\n        load.int 3\n        load.var 609\n        sql.26\n" +
            state,
        "load.int 5\n        store.var 609\n        load.ref 601\n        load.int 1\n        load.var 609\n"
        "        sql.26\n" +
            state,
    };
    for (const std::string& body : bodies) {
        for (const bool traced : {false, true}) {
            SCOPED_TRACE(body + (traced ? " traced" : ""));
            outcome(body, true, traced); // the texts of the messages read once
            const LoopOutcome fast = outcome(body, false, traced);
            EXPECT_EQ(fast, outcome(body, true, traced));
        }
    }
    // The first body fetched both rows, then found no more.
    const LoopOutcome first = outcome(bodies[0], false, false);
    EXPECT_TRUE(first.values.starts_with(
        "str:SQLNOTFOUND null num:2 str:NUT num:0.1 int:100 int:4 null null null null int:100 "))
        << first.values;
}

TEST_F(SqlProgram, CommitAndRollbackAreNotSentUnderNocommit)
{
    for (const char* text : {"COMMIT WORK", "rollback", "Comment it", "ROLLBACK WORK RELEASE"}) {
        auto& m = run(staticStatement(text), kAllKinds, [](interp::Machine& x) { x.ec.noCommit = 1; });
        ASSERT_FALSE(m.failed()) << m.message();
        EXPECT_EQ(var(611), "int:0") << text;
        EXPECT_EQ(wire.requests.size(), mark) << text;
    }
    // Other statements go as usual.
    run(staticStatement("CLOSE nothing"), kAllKinds, [](interp::Machine& x) { x.ec.noCommit = 1; });
    EXPECT_EQ(wire.requests.size(), mark + 1);
}

TEST_F(SqlProgram, AWarningWordGivesTheWarningSet)
{
    wire.before = [](const sqltest::Wire::Request& r) {
        if (r.kind == 0) KsInjectWarning(0x4000); // SQLWARN 1
    };
    const std::string after = R"(
        load.int 0
        sql.14
        store.var 621
        load.int 1
        sql.14
        store.var 622
        load.int 2
        sql.14
        store.var 623
        load.int 16
        sql.14
        store.var 624
        load.int -1
        sql.14
        store.var 625)";
    auto& m = run(module("MAIN", std::string(R"(
stmt:   .literal "UPDATE PARTS SET PRICE = 1 WHERE ID = 1"
        load.lit stmt
        sql.5)") + after + "\n        control.endblock",
                         30) +
                      handlers(),
                  kAllKinds);
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(3), "str:SQLWARNING");
    EXPECT_EQ(var(621), "int:0"); // true
    EXPECT_EQ(var(622), "int:0");
    EXPECT_EQ(var(623), "null");
    EXPECT_EQ(var(624), "null");
    EXPECT_EQ(var(625), "null");
}

TEST_F(SqlProgram, UnknownSubOperationsStopTheRun)
{
    auto& m = run(module("MAIN", "        sql.11\n        sql.7\n        control.endblock"));
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kInvalidObject);
}

TEST_F(SqlProgram, AutomaticCommitBeforeInputCommitsPendingWork)
{
    auto& m = run(staticStatement("INSERT INTO PARTS (ID, NAME, PRICE) VALUES (3, 'PIN', 0.01)"));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.rc.statementFlag, 1);
    const std::size_t before = wire.requests.size();
    d83commitpending(m.ec, m.rc);
    ASSERT_EQ(wire.requests.size(), before + 1);
    EXPECT_EQ(wire.requests[before].text, "COMMIT WORK   ");
    EXPECT_EQ(m.rc.statementFlag, 0);
    EXPECT_EQ(m.rc.pendingSessions, 0);
    EXPECT_EQ(gCommonState->currentPacket, 1);
    d83commitpending(m.ec, m.rc); // nothing pending: nothing sent
    EXPECT_EQ(wire.requests.size(), before + 1);
    // With automatic commit off nothing is committed.
    auto& n = run(staticStatement("DELETE FROM PARTS WHERE ID = 3", "\n        sql.15"));
    const std::size_t after = wire.requests.size();
    d83commitpending(n.ec, n.rc);
    EXPECT_EQ(wire.requests.size(), after);
}

} // namespace

namespace {

// A table with a column of every type the server has, one row written with
// host variables of every kind and read back with SELECT ... INTO.
class SqlTypes : public SqlProgram {
protected:
    void SetUp() override
    {
        SqlProgram::SetUp();
        direct("DROP TABLE TYPES", true);
        direct("CREATE TABLE TYPES (K FIXED(3) KEY, F FIXED(9,3), FL FLOAT(10), C CHAR(10), "
               "CB CHAR(4) BYTE, D DATE, T TIME, TS TIMESTAMP, SI SMALLINT, I INTEGER, "
               "V VARCHAR(20), B BOOLEAN, L LONG, LB LONG BYTE)");
        direct("COMMIT WORK");
    }

    static constexpr std::string_view kColumns = "F, FL, C, CB, D, T, TS, SI, I, V, B, L, LB";

    // INSERT of key k with the thirteen values (assembly lines pushing them),
    // then SELECT of the row into variables 601..613; sqlcode into 620.
    std::string program(int k, std::string_view values, std::string_view literals = {})
    {
        std::string code =
            std::string(literals) + "\nins: .literal \"INSERT INTO TYPES (K, " + std::string(kColumns) +
            ") VALUES (:k, :f, :fl, :c, :cb, :d, :t, :ts, :si, :i, :v, :b, :l, :lb)\"\n" +
            "sel: .literal \"SELECT " + std::string(kColumns) +
            " INTO :f, :fl, :c, :cb, :d, :t, :ts, :si, :i, :v, :b, :l, :lb FROM TYPES WHERE K = :k\"\n" +
            "        load.int " + std::to_string(k) + "\n" + std::string(values) +
            "\n        load.int 14\n        load.lit ins\n        sql.26\n"
            "        load.sysvalue 7\n        store.var 620\n";
        for (int v = 601; v <= 613; ++v) code += "        load.ref " + std::to_string(v) + "\n";
        code += "        load.int " + std::to_string(k) +
                "\n        load.int 14\n        load.lit sel\n        sql.26\n"
                "        load.sysvalue 7\n        store.var 621\n        control.endblock";
        return module("MAIN", code, 24);
    }
};

TEST_F(SqlTypes, EveryTypeGoesInAndComesBack)
{
    const std::string longText = [] {
        std::string s;
        for (int i = 0; s.size() < 20000; ++i) s += "line " + std::to_string(i) + ";";
        return s.substr(0, 20000);
    }();
    const std::string literals = "long: .literal \"" + longText + "\"\n" + R"(
c:      .literal "abc"
cb:     .literal "\x01\x02"
d:      .literal "20240131"
t:      .literal "00123456"
ts:     .literal "20240131123456000001"
v:      .literal "vary"
lb:     .literal "bytes\x00\x01")";
    const std::string values = R"(
        load.number 1234.567
        load.number 1.5E10
        load.lit c
        load.lit cb
        load.lit d
        load.lit t
        load.lit ts
        load.int -12
        load.number 123456789
        load.lit v
        load.int 0
        load.lit long
        load.lit lb)";
    auto& m = run(program(1, values, literals));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(620), "int:0");
    EXPECT_EQ(var(621), "int:0");
    EXPECT_EQ(var(601), "num:1234.567");
    EXPECT_EQ(var(602), "num:15000000000");
    EXPECT_EQ(var(603), "str:abc");
    EXPECT_EQ(var(604), std::string("str:\x01\x02"));
    EXPECT_EQ(var(605), "str:20240131");
    EXPECT_EQ(var(606), "str:00123456");
    EXPECT_EQ(var(607), "str:20240131123456000001");
    EXPECT_EQ(var(608), "num:-12");
    EXPECT_EQ(var(609), "num:123456789");
    EXPECT_EQ(var(610), "str:vary");
    EXPECT_EQ(var(611), "str:TRUE");
    EXPECT_EQ(var(612), "str:" + longText);
    EXPECT_EQ(var(613), std::string("str:bytes\x00\x01", 11));
    // The LONG went out in write requests and came back in read requests.
    EXPECT_GE(wire.count(28, mark), 2);
    EXPECT_GE(wire.count(29, mark), 3);
    EXPECT_TRUE(m.heapSound());
}

TEST_F(SqlTypes, NullGoesInAndComesBackForEveryType)
{
    std::string values;
    for (int i = 0; i < 13; ++i) values += "\n        load.null";
    auto& m = run(program(2, values));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(620), "int:0");
    EXPECT_EQ(var(621), "int:0");
    for (int v = 601; v <= 613; ++v) EXPECT_EQ(var(v), "null") << v; // a false BOOLEAN is null too
}

// The thirteen values with NULL for all but the two LONG columns.
std::string longValues(std::string_view l, std::string_view lb)
{
    std::string v;
    for (int k = 0; k < 11; ++k) v += "\n        load.null";
    return v + "\n        " + std::string(l) + "\n        " + std::string(lb);
}

TEST_F(SqlTypes, AShortLongTravelsInline)
{
    auto& m = run(program(3, longValues("load.lit s", "load.null"), "s: .literal \"short long\""));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(612), "str:short long");
    EXPECT_EQ(wire.count(28, mark) + wire.count(29, mark), 0);
}

TEST_F(SqlTypes, ALongParameterOutsideTheReplyIsALocalError)
{
    wire.after = [&](const sqltest::Wire::Request& r, std::span<std::uint8_t> packet) {
        if (r.kind == 1)
            setParamPositions(
                packet, [](int, std::uint8_t type) { return d85islongtype(type); }, -40);
    };
    auto& m = run(program(3, longValues("load.lit s", "load.lit s"), "s: .literal \"a long value\""));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(620), "int:-32768");
    EXPECT_EQ(var(621), "int:-32768");
}

TEST_F(SqlTypes, ValuesThatDoNotFitAreRefused)
{
    // A number beyond its parameter's digits: a conversion failure, and the
    // row is not written.
    std::string values = "\n        load.number 1234567";
    for (int i = 0; i < 12; ++i) values += "\n        load.null";
    auto& m = run(program(4, values));
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kNoConversion);
    EXPECT_EQ(direct("SELECT K FROM TYPES WHERE K = 4", true), 100);
    // Characters beyond the parameter's length: refused with their position.
    std::string chars = "\n        load.null\n        load.null\n        load.lit c";
    for (int i = 0; i < 10; ++i) chars += "\n        load.null";
    auto& n = run(program(5, chars, "c: .literal \"eleven chars\""));
    ASSERT_FALSE(n.failed()) << n.message();
    EXPECT_EQ(var(620), "int:16442");
    EXPECT_EQ(n.rc.sqlErrorPosition, 0); // the SELECT afterwards succeeded
    EXPECT_EQ(var(621), "int:100");
    // A text that is no number.
    std::string word = "\n        load.lit w";
    for (int i = 0; i < 12; ++i) word += "\n        load.null";
    auto& o = run(program(6, word, "w: .literal \"twelve\""));
    EXPECT_TRUE(o.failed());
    EXPECT_EQ(o.messageNumber(), msg::kNoConversion);
}

} // namespace
