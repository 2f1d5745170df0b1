// Named statements and session statements: the parameter description
// texts, the server database name, a re-PREPARE that drops the old parse
// id, a forgotten parse id parsed again in the same EXECUTE, and RELEASE
// that keeps the current session's pending mark.
#include "sql_fixture.h"

#include "expr_fixture.h"

#include "ksserver.h"
#include "message_numbers.h"
#include "vdg83_dbproc.h"
#include "vdg83_named.h"
#include "vdg75_heapstrings.h"

namespace {

using sqltest::module;
using sqltest::SqlProgram;

// SqlParamInfo bytes: null allowed, io mode, type, digits, bytes 4-5, data position.
std::array<std::uint8_t, 8> info(std::uint8_t io, std::uint8_t type, std::uint8_t digits, std::uint8_t b4,
                                 std::uint8_t b5, std::uint8_t nullable = 1)
{
    // The data position is fixed at 1, low byte first. The null flag comes first in the packet but
    // last in the arguments, so that only the NOT NULL case has to name it.
    return {nullable, io, type, digits, b4, b5, 1, 0};
}

std::string described(const std::array<std::uint8_t, 8>& i)
{
    std::string t;
    // Mode and type can each refuse, so both are tried before the pieces that cannot. The order of
    // the calls is also the order of the columns in the text.
    if (!d83textiomode(t, i[1]) || !d83texttype(t, i[2])) return "refused";
    d83textlength(t, i);
    d83textattr(t, i[2]);
    d83textnotnull(t, i);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

TEST(ParamText, PiecesByTypeAndMode)
{
    struct Case {
        std::array<std::uint8_t, 8> info;
        std::string text;
    };
    // For FIXED the length is byte 5 less one and the second number is byte 4, so 2 and 5 give (
    // 4, 2 ). For VARCHAR bytes 4-5 are one number, low byte first, again less one: 0x2710 is
    // 10,000 and shows as 9999. The LONG has zeros there and shows its digits byte, 254. Mode 3
    // and the types 18 and 23 have no text.
    const Case cases[] = {
        {info(0, 0, 5, 2, 5), "IN    FIXED     (    4,  2 )"},
        {info(1, 0, 12, 10, 8), "OUT   FIXED     (    7, 10 )"},
        {info(2, 2, 12, 0, 13, 0), "INOUT CHAR      (   12 )     NOT NULL"},
        {info(0, 3, 4, 0, 5), "IN    CHAR      (    4 )     BYTE"},
        {info(0, 6, 0, 0xE9, 0x03), "IN    STRING"},
        {info(0, 11, 0, 33, 0), "IN    OLDLONG"},
        {info(0, 22, 254, 0, 0), "IN    LONG      (  254 )     DBYTE EBCDIC"},
        {info(0, 17, 0, 0x10, 0x27), "IN    VARCHAR   ( 9999 )"},
        {info(0, 17, 0, 0x11, 0x27), "IN    VARCHAR   ( 0000 )"}, // 10,000: the last four digits
        {info(3, 0, 5, 0, 4), "refused"},
        {info(0, 18, 5, 0, 6), "refused"},
        {info(0, 23, 1, 0, 2), "refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(described(c.info), c.text);
}

TEST_F(SqlProgram, RePrepareDropsTheOldParseId)
{
    // sql.27 keeps a text under the name Q and sql.28 executes it by that name. The second sql.27
    // therefore meets an entry whose statement has already been parsed and executed.
    run(module("MAIN", R"asm(
one:    .literal "SELECT NAME INTO :n FROM PARTS WHERE ID = 1"
two:    .literal "SELECT NAME INTO :n FROM PARTS WHERE ID = 2"
nm:     .literal "Q"
        load.lit one
        load.lit nm
        load.lit nm
        sql.27
        load.ref 601
        load.int 1
        load.lit nm
        sql.28
        load.lit two
        load.lit nm
        load.lit nm
        sql.27
        load.ref 602
        load.int 1
        load.lit nm
        sql.28
        control.endblock)asm"));
    EXPECT_EQ(var(601), "str:BOLT");
    EXPECT_EQ(var(602), "str:NUT") << "the new text is parsed";
    // Counting starts at mark, which leaves out the requests sent before the program ran.
    int drops = 0;
    for (std::size_t i = mark; i < wire.requests.size(); ++i)
        drops += wire.requests[i].text.starts_with("DROP PARSEID") ? 1 : 0;
    // The one drop belongs to the first text. None would leave its parse id behind on the server,
    // and two would mean that the new statement had lost its own.
    EXPECT_EQ(drops, 1);
}

TEST_F(SqlProgram, ForgottenParseIdIsParsedAgainInTheSameExecute)
{
    // Each execute pushes the output variable, the value for :i and the count 2. The first asks
    // for ID 1 and the second for ID 2, so a row from the wrong round would show in the names.
    const std::string src = module("MAIN", R"asm(
sel:    .literal "SELECT NAME INTO :n FROM PARTS WHERE ID = :i"
nm:     .literal "Q"
        load.lit sel
        load.lit nm
        load.lit nm
        sql.27
        load.ref 601
        load.int 1
        load.int 2
        load.lit nm
        sql.28
        load.ref 602
        load.int 2
        load.int 2
        load.lit nm
        sql.28
        load.sysvalue 7
        store.var 603
        control.endblock)asm");
    // The counter lives in the lambda, hence mutable. Execute 1 passes, execute 2 gets the -8, and
    // the repeat after the new parse is number 3 and passes again.
    wire.before = [executes = 0](const sqltest::Wire::Request& r) mutable {
        if (r.kind == 2 && ++executes == 2) KsInjectReturnCode(-8);
    };
    run(src);
    EXPECT_EQ(var(601), "str:BOLT");
    EXPECT_EQ(var(602), "str:NUT");
    // Variable 603 takes the SQL code after the second sql.28: the -8 is dealt with inside the
    // statement and the program does not see it.
    EXPECT_EQ(var(603), "int:0");
    EXPECT_EQ(wire.count(1, mark), 2) << "one parse, and one after the -8";
}

TEST_F(SqlProgram, UnknownStatementNameStopsTheRun)
{
    run(module("MAIN", R"asm(
nm:     .literal "NONE"
        load.int 0
        load.lit nm
        sql.28
        control.endblock)asm"));
    // No sql.27 ever gave this name a text. The outcome is a message that ends the run, unlike an
    // error from the server, which only sets the SQL code.
    EXPECT_EQ(machine->ec.messageNumber, msg::kUnknownStatement);
}

TEST_F(SqlProgram, ReleaseKeepsTheCurrentSessionsPendingMark)
{
    // sql.8 connects session S2 and sql.9 picks it for the next statement only, so ins2 runs in
    // session 2 and ins1 in session 1 again. Both leave work to commit when sql.10 releases S2.
    run(module("MAIN", R"asm(
s2:     .literal "S2"
scott:  .literal "SCOTT"
pw:     .literal "tiger"
db:     .literal "\"SQLDB\""
ins2:   .literal "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (8, 'PIN', 1)"
ins1:   .literal "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (9, 'CAP', 1)"
        load.null
        load.lit db
        load.lit pw
        load.lit scott
        load.lit s2
        sql.8
        load.sysvalue 7
        store.var 601
        load.lit s2
        sql.9
        load.lit ins2
        sql.5
        load.lit ins1
        sql.5
        load.lit s2
        sql.10
        control.endblock)asm"));
    EXPECT_EQ(var(601), "int:0");
    EXPECT_EQ(machine->rc.pendingSessions, 0x01) << "session 1's work is still to commit, session 2's went";
}

TEST_F(SqlProgram, OneQuoteIsAServerDatabaseNameAsItStands)
{
    // The name is a lone quote mark, which is the first and the last character at once. Taking the
    // marks off both ends, as for a quoted name, would remove the same character twice.
    run(module("MAIN", R"asm(
s2:     .literal "S2"
scott:  .literal "SCOTT"
pw:     .literal "tiger"
db:     .literal "\""
        load.null
        load.lit db
        load.lit pw
        load.lit scott
        load.lit s2
        sql.8
        load.sysvalue 7
        store.var 601
        control.endblock)asm"));
    // A blank first character marks a free slot. Index 2 is the session that sql.8 tried to open.
    EXPECT_EQ(gCommonState->sessionName[2][0], ' ') << "the refused connect frees the slot";
    EXPECT_EQ(var(601), "int:-8888") << "a database named '\"' does not exist";
}

} // namespace

namespace {

using sqltest::SqlProgram;

// The jump at first skips both calls, so the run itself sends neither statement and only the
// walker can reach them. Each call has three slots of eight bytes: 81 and 105 match the bytes
// where slots 11 and 14 begin, counted from 1, and 13 and 16 are the last slots of the two groups.
TEST_F(SqlProgram, TheProcedureWalkerParsesTheTextOfEveryCallBetweenTwoWords)
{
    // Literal area: 38 + 36 bytes, padded to 80; descriptor slots from 11.
    run(sqltest::module("MAIN", R"asm(
one:    .literal "INSERT INTO PARTS (ID) VALUES (:idx)"
two:    .literal "DELETE FROM PARTS WHERE ID = :idxx"
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
first:  jump.go done
        load.int 7
        load.int one
        load.int 2
        load.int 81
        load.int 13
        load.int 1
        load.true
        sql.25
        load.int 8
        load.int two
        load.int 2
        load.int 105
        load.int 16
        load.int 1
        load.null
        sql.32
last:   control.endblock
done:   control.endblock)asm"));
    ASSERT_EQ(machine->ec.messageNumber, 0);
    // Requests from here on are the walker's own. It starts at word 65, the first one behind the
    // 64 words of literals and descriptors.
    const std::size_t before = wire.requests.size();
    // Module words: the literals and descriptors take 128 bytes, 64 words.
    const std::int32_t parsed = d83parseprocs(machine->ec, machine->rc, machine->rc.codeCache, 65, 500);
    // The upper bound of 500 lies well past this short module, so reaching the module's end first
    // must count as a normal end.
    EXPECT_EQ(machine->ec.messageNumber, 0) << "the walk ends with the module";
    EXPECT_EQ(parsed, 2);
    EXPECT_EQ(wire.count(1, before), 2);
    // Stops the test before the two indexed reads below could run past the list.
    ASSERT_GE(wire.requests.size(), before + 2);
    EXPECT_EQ(wire.requests[before].text, "INSERT INTO PARTS (ID) VALUES (:idx)");
    EXPECT_EQ(wire.requests[before + 1].text, "DELETE FROM PARTS WHERE ID = :idxx");
}

TEST_F(SqlProgram, WithCommitIsLeftOutUnderNocommit)
{
    // Literal area: 10 bytes, padded to 16; descriptor slots from 3.
    const std::string src = sqltest::module("MAIN", R"asm(
prc:    .literal "ADDMARK"
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        .desc 32 8224 8224 32 32 32
        load.int 1
        load.int prc
        load.int 21
        load.int 17
        load.int 5
        load.int 1
        load.null
        sql.25
        control.endblock)asm");
    // The callback sets noCommit on the machine before the program runs, so the same module is
    // tried both ways.
    for (const std::uint8_t nocommit : {0, 1}) {
        run(src, 0, [&](interp::Machine& m) { m.ec.noCommit = nocommit; });
        ASSERT_GT(wire.requests.size(), mark);
        EXPECT_EQ(wire.requests[mark].text, nocommit != 0 ? "DBPROCEDURE ADDMARK (  ?  ) "
                                                          : "DBPROCEDURE ADDMARK (  ?  )  WITH COMMIT");
        // The statement still has to reach the server, since its text is what is compared; no
        // procedure needs to exist for that.
        EXPECT_EQ(machine->rc.sqlCode, -4004) << "the procedure is unknown";
    }
}

TEST_F(SqlProgram, AProcedureCallOfAnUnknownKindOrCountIsAnUnknownOperation)
{
    struct Case {
        int kind, count;
    };
    // Each case has one wrong operand: kind 9 with a usable count, then the usable kind 21 with a
    // negative count.
    for (const Case c : {Case{9, 1}, Case{21, -1}}) {
        run(sqltest::module("MAIN", R"asm(
prc:    .literal "ADDMARK"
        load.int 1
        load.int prc
        load.int )asm" + std::to_string(c.kind) +
                                        R"asm(
        load.int 17
        load.int 5
        load.int )asm" + std::to_string(c.count) +
                                        R"asm(
        load.null
        sql.25
        control.endblock)asm"));
        EXPECT_EQ(machine->ec.messageNumber, msg::kUnknownOp) << c.kind << " " << c.count;
    }
}

// Statements kept past the table's first pairs: the table grows twice, each
// entry is found under its name, held once by the table alone, and when the
// table goes nothing stays behind. Once with the table held by the run
// alone (its pairs move into the grown table), once with a second holder
// (the old table keeps its references).
using KeptStatements = ExprTest;

TEST_F(KeptStatements, AGrowingTableKeepsEveryEntryAndLeaksNothing)
{
    // With 30 names the table is full at the 13th and again at the 25th, which gives the two
    // growths.
    constexpr int kNames = 30; // past 12 and 24 pairs
    for (const bool secondHolder : {false, true}) {
        SCOPED_TRACE(secondHolder ? "a second holder" : "the run alone");
        // Taken before the table exists, so the comparison at the end covers the table, its
        // entries and their operands.
        const std::int32_t freeBefore = rc.freeBytes;
        HeapStatus status = HeapStatus::ok;
        rc.namedStatements = d75dictnew(rc, status);
        // With a second holder the 13th name gives the run a new table, and the old one stays with
        // its twelve pairs. At the 25th the run is the only holder again and the pairs move.
        Handle held = secondHolder ? d70addref(rc, rc.namedStatements) : kNullHandle;
        for (int i = 0; i < kNames; ++i) {
            Handle name = make("s:Q" + std::to_string(i));
            // The operand and the text are handed over with the call and not released here, while
            // the name stays the caller's and is released below. A wrong split would show in the
            // free bytes at the end.
            d83keepstmt(ec, rc, make("i:" + std::to_string(i)), name, make("s:SELECT 1"), status);
            ASSERT_EQ(status, HeapStatus::ok) << i;
            d70release(rc, name);
        }
        // A pair takes two elements, name and entry, so 30 names need at least 60.
        EXPECT_GE(d70count(rc, rc.namedStatements), 2 * kNames);
        for (int i = 0; i < kNames; ++i) {
            Handle name = make("s:Q" + std::to_string(i));
            Handle entry = d75dictget(cs.get(), rc, rc.namedStatements, name);
            ASSERT_EQ(d70type(rc, entry), BlockType::statementEntry) << i;
            EXPECT_EQ(describe(d70element(rc, entry, kStmtFirstOperand)), "i:" + std::to_string(i));
            // The table's reference and the one d75dictget added; the first
            // twelve also stay in the second holder's table.
            EXPECT_EQ(d70refcount(rc, entry), secondHolder && i < 12 ? 3 : 2) << i;
            // Gives back the reference that d75dictget added; without this the entry would outlive
            // its table.
            d70release(rc, entry);
            d70release(rc, name);
        }
        EXPECT_TRUE(d70checkheap(rc).ok);
        // The old table goes first and takes its references to the first twelve entries with it;
        // the run's table then holds the last ones.
        d70release(rc, held);
        d70release(rc, rc.namedStatements);
        EXPECT_EQ(rc.freeBytes, freeBefore);
    }
}

} // namespace
