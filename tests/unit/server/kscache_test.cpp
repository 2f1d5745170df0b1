// The statement cache of a connection: repeated parses share one plan but
// get parse ids of their own, and a plan never outlives the catalog, the
// date format or the result table it was made from.
#include <gtest/gtest.h>

#include "ks_test_client.h"

using namespace kstest;

namespace {

class Cache : public ServerFixture {
protected:
    // The first parameter description of the parse of `sql`.
    ParamInfo FirstParam(int32_t ref, std::string_view sql)
    {
        Reply r = ParseStmt(ref, sql);
        EXPECT_EQ(r.rc, 0) << sql << " " << r.Text();
        auto p = r.Params();
        return p.empty() ? ParamInfo{} : p[0];
    }
    Reply DropParseId(int32_t ref, const ParseId& id, std::string_view text = "DROP PARSEID")
    {
        Start(0);
        Text(text);
        Append(id);
        return Send(ref);
    }
    // Table T anew (dropped first when `drop`): key K and the column A of
    // the type, one row with key 1; committed.
    void MakeT(int32_t ref, bool drop, std::string_view typeOfA, std::string_view valueOfA)
    {
        if (drop) {
            ASSERT_EQ(Direct(ref, "DROP TABLE T").rc, 0);
        }
        ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, A " + std::string(typeOfA) + ")").rc, 0);
        ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, " + std::string(valueOfA) + ")").rc, 0);
        ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    }
    Reply Execute(int32_t ref, const ParseId& id, int pos, int64_t key)
    {
        StartExecute(id);
        Item(pos, 0, Num(key, 5));
        return Send(ref);
    }
};

TEST_F(Cache, EveryParseGetsItsOwnParseId)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(8))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, 'one')").rc, 0);
    const std::string sql = "SELECT V INTO :v FROM T WHERE K = :k";
    Reply a = ParseStmt(ref, sql);
    Reply b = ParseStmt(ref, sql);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    const ParseId first = a.Pid();
    const ParseId second = b.Pid();
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 4, second.begin())) << "same session id";
    EXPECT_EQ(a.Pid()[10], 0);
    EXPECT_EQ(b.Pid()[10], 0);
    const int keyPos = a.Params()[1].pos;
    // Dropping one parse id leaves the other, and the statement parses again.
    ASSERT_EQ(DropParseId(ref, a.Pid()).rc, 0);
    EXPECT_EQ(Execute(ref, a.Pid(), keyPos, 1).rc, -8);
    Reply e = Execute(ref, b.Pid(), keyPos, 1);
    ASSERT_EQ(e.rc, 0) << e.Text();
    EXPECT_EQ(std::string(e.data.begin() + 12, e.data.begin() + 20), "one     ");
    Reply c = ParseStmt(ref, sql);
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(Execute(ref, c.Pid(), keyPos, 1).rc, 0);
    // An injected disposition shapes one parse id only; it is not kept.
    KsInjectParseDisposition(2);
    Reply d = ParseStmt(ref, sql);
    EXPECT_EQ(d.Pid()[10], 2);
    EXPECT_EQ(Execute(ref, d.Pid(), keyPos, 1).rc, -8);
    EXPECT_EQ(ParseStmt(ref, sql).Pid()[10], 0);
    // The same text sent as a direct statement runs with it.
    Reply direct = Direct(ref, "SELECT V INTO :v FROM T WHERE K = 1");
    EXPECT_EQ(direct.rc, 0);
    EXPECT_EQ(Direct(ref, "SELECT V INTO :v FROM T WHERE K = 1").rc, 0);
}

// DROP PARSEID as the client pads it, in lower case, and with the id of
// another connection, which stays.
TEST_F(Cache, DropParseIdDropsOnlyTheConnectionsOwnId)
{
    int32_t ref = Logon();
    int32_t other = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(8))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, 'one')").rc, 0);
    const std::string sql = "SELECT V INTO :v FROM T WHERE K = :k";
    const Reply a = ParseStmt(ref, sql);
    const Reply b = ParseStmt(ref, sql);
    const Reply c = ParseStmt(ref, sql);
    const int keyPos = a.Params()[1].pos;
    EXPECT_EQ(DropParseId(ref, a.Pid(), "DROP PARSEID                  ").rc, 0);
    EXPECT_EQ(DropParseId(ref, b.Pid(), "drop parseid").rc, 0);
    EXPECT_EQ(DropParseId(other, c.Pid()).rc, 0);
    EXPECT_EQ(Execute(ref, a.Pid(), keyPos, 1).rc, -8);
    EXPECT_EQ(Execute(ref, b.Pid(), keyPos, 1).rc, -8);
    EXPECT_EQ(Execute(ref, c.Pid(), keyPos, 1).rc, 0) << "another connection's drop leaves it";
    EXPECT_EQ(DropParseId(ref, c.Pid(), "DROP PARSEID X").rc, Direct(ref, "DROP PARSEID X").rc)
        << "other texts are translated";
    // The id made last goes, the one before it stays, and so does one made
    // after it.
    const Reply d = ParseStmt(ref, sql);
    const Reply e = ParseStmt(ref, sql);
    EXPECT_EQ(DropParseId(ref, e.Pid()).rc, 0);
    EXPECT_EQ(Execute(ref, e.Pid(), keyPos, 1).rc, -8);
    EXPECT_EQ(Execute(ref, d.Pid(), keyPos, 1).rc, 0);
    const Reply f = ParseStmt(ref, sql);
    EXPECT_EQ(Execute(ref, f.Pid(), keyPos, 1).rc, 0);
    EXPECT_EQ(Execute(ref, d.Pid(), keyPos, 1).rc, 0);
}

// A table made anew with other columns: the next parse describes the new
// columns, whoever changed the table.
TEST_F(Cache, ChangedTablesGiveTheNewDescription)
{
    int32_t ref = Logon();
    int32_t other = Logon();
    const std::string sql = "SELECT A INTO :a FROM T WHERE K = 1";
    MakeT(ref, false, "FIXED(5)", "7");
    const ParamInfo fixed = FirstParam(ref, sql);
    EXPECT_EQ(fixed.digits, 5);

    // The same connection.
    ASSERT_EQ(Direct(ref, "DROP TABLE T").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, A CHAR(20))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, 'twenty')").rc, 0);
    ParamInfo now = FirstParam(ref, sql);
    EXPECT_NE(now.type, fixed.type);
    EXPECT_EQ(now.length, 20);
    Reply r = Direct(ref, sql);
    ASSERT_EQ(r.rc, 0) << r.Text();
    EXPECT_EQ(std::string(r.data.begin() + 12, r.data.begin() + 18), "twenty");
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);

    // Another connection, between two transactions of this one.
    ASSERT_EQ(FirstParam(ref, sql).length, 20);
    MakeT(other, true, "CHAR(30)", "'thirty'");
    EXPECT_EQ(FirstParam(ref, sql).length, 30);
    r = Direct(ref, sql);
    ASSERT_EQ(r.rc, 0) << r.Text();
    EXPECT_EQ(std::string(r.data.begin() + 12, r.data.begin() + 18), "thirty");

    // A subtransaction rolled back takes its table back with it.
    ASSERT_EQ(Direct(ref, "SUBTRANS BEGIN").rc, 0);
    ASSERT_EQ(Direct(ref, "DROP TABLE T").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, A FIXED(9))").rc, 0);
    EXPECT_EQ(FirstParam(ref, sql).digits, 9);
    ASSERT_EQ(Direct(ref, "SUBTRANS ROLLBACK").rc, 0);
    EXPECT_EQ(FirstParam(ref, sql).length, 30);

    // A parse id made before the change still runs: other tables changed only.
    Reply kept = ParseStmt(ref, sql);
    ASSERT_EQ(Direct(ref, "CREATE TABLE U (K FIXED(5) KEY)").rc, 0);
    StartExecute(kept.Pid());
    EXPECT_EQ(Send(ref).rc, 0);
}

// Another connection changes a table between two transactions of this one,
// and the next transaction is begun by the execute of a parse id kept from
// before: a parse inside that transaction describes the new table, and so
// does every parse after a statement of the transaction.
TEST_F(Cache, ATransactionBegunByAnExecuteSeesTheNewTable)
{
    int32_t ref = Logon();
    int32_t other = Logon();
    const std::string sql = "SELECT A INTO :a FROM T WHERE K = 1";
    ASSERT_EQ(Direct(ref, "CREATE TABLE U (K FIXED(5) KEY)").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO U VALUES (1)").rc, 0);
    MakeT(ref, false, "FIXED(5)", "7");
    EXPECT_EQ(FirstParam(ref, sql).digits, 5);
    const Reply onU = ParseStmt(ref, "SELECT K INTO :k FROM U WHERE K = 1");
    ASSERT_EQ(onU.rc, 0);

    MakeT(other, true, "CHAR(30)", "'thirty'");
    StartExecute(onU.Pid());
    ASSERT_EQ(Send(ref).rc, 0);
    EXPECT_EQ(FirstParam(ref, sql).length, 30);
    Reply r = Direct(ref, sql);
    ASSERT_EQ(r.rc, 0) << r.Text();
    EXPECT_EQ(std::string(r.data.begin() + 12, r.data.begin() + 18), "thirty");
    EXPECT_EQ(FirstParam(ref, sql).length, 30);
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);

    // Once more, the change made while this connection's transaction is
    // open: seen in the next transaction.
    ASSERT_EQ(Direct(ref, "SELECT K INTO :k FROM U WHERE K = 1").rc, 0);
    ASSERT_EQ(FirstParam(ref, sql).length, 30);
    MakeT(other, true, "FIXED(9)", "9");
    EXPECT_EQ(FirstParam(ref, sql).length, 30) << "the transaction's own snapshot";
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    StartExecute(onU.Pid());
    ASSERT_EQ(Send(ref).rc, 0);
    EXPECT_EQ(FirstParam(ref, sql).digits, 9);
}

TEST_F(Cache, DateLengthsFollowTheFormatOfTheMoment)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE D (K FIXED(3) KEY, DT DATE)").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO D VALUES (1, '20240131')").rc, 0);
    const std::string sql = "SELECT DT, K INTO :d, :k FROM D WHERE K = 1";
    // The date's length and the position of the value behind it.
    auto shape = [&] {
        Reply r = ParseStmt(ref, sql);
        EXPECT_EQ(r.rc, 0) << r.Text();
        auto p = r.Params();
        return std::pair(p.at(0).length, p.at(1).pos);
    };
    EXPECT_EQ(shape(), std::pair(8, 10));
    ASSERT_EQ(Direct(ref, "SET FORMAT ISO").rc, 0);
    EXPECT_EQ(shape(), std::pair(10, 12));
    Reply r = Direct(ref, sql);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(std::string(r.data.begin() + 12, r.data.begin() + 22), "2024-01-31");
    EXPECT_EQ(NumberAt(r.data, 23, kw::DbNumberBytes(3)), 1);
    ASSERT_EQ(Direct(ref, "SET FORMAT INTERNAL").rc, 0);
    EXPECT_EQ(shape(), std::pair(8, 10));
}

// Fetches and statements on a result table take the result table that is
// there when they are parsed.
TEST_F(Cache, ResultTablesAreReadWhenParsed)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(12))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, 'one')").rc, 0);
    const std::string fetch = "FETCH FIRST R INTO :x";
    const std::string onResult = "SELECT FIRST * INTO :x FROM R";
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T").rc, 0);
    EXPECT_EQ(FirstParam(ref, fetch).digits, 5);
    EXPECT_EQ(FirstParam(ref, onResult).digits, 5);
    ASSERT_EQ(Direct(ref, "SELECT R (V) FROM T").rc, 0);
    EXPECT_EQ(FirstParam(ref, fetch).length, 12);
    EXPECT_EQ(FirstParam(ref, onResult).length, 12);
    Reply f = Direct(ref, fetch);
    ASSERT_EQ(f.rc, 0) << f.Text();
    EXPECT_EQ(std::string(f.data.begin() + 12, f.data.begin() + 15), "one");
}

// A fetch plan is kept while its result table stays: made again, with other
// columns, or gone with a ROLLBACK, the table is read anew.
TEST_F(Cache, FetchPlansLastAsLongAsTheirResultTable)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(12))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (1, 'one')").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (2, 'two')").rc, 0);
    const std::string fetch = "FETCH NEXT R INTO :x";
    const auto key = [](const Reply& r) { return NumberAt(r.data, 12, kw::DbNumberBytes(5)); };
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T").rc, 0);
    Reply a = Direct(ref, fetch);
    ASSERT_EQ(a.rc, 0) << a.Text();
    EXPECT_EQ(key(a), 1);
    Reply b = Direct(ref, fetch);
    ASSERT_EQ(b.rc, 0) << b.Text();
    EXPECT_EQ(key(b), 2);
    EXPECT_EQ(Direct(ref, fetch).rc, 100);
    // The same name, other rows: the fetch starts again at the first.
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T WHERE K = 2").rc, 0);
    Reply c = Direct(ref, fetch);
    ASSERT_EQ(c.rc, 0) << c.Text();
    EXPECT_EQ(key(c), 2);
    ASSERT_EQ(Direct(ref, "SELECT R (V) FROM T").rc, 0);
    EXPECT_EQ(FirstParam(ref, fetch).length, 12);
    Reply d = Direct(ref, fetch);
    ASSERT_EQ(d.rc, 0) << d.Text();
    EXPECT_EQ(std::string(d.data.begin() + 12, d.data.begin() + 15), "one");
    ASSERT_EQ(Direct(ref, "ROLLBACK WORK").rc, 0);
    EXPECT_EQ(Direct(ref, fetch).rc, -4000);
    EXPECT_EQ(ParseStmt(ref, fetch).rc, -4000);
}

// A result table made again under its name holds the rows and columns of
// the new SELECT, numbered from 1: with the same columns, with others, and
// after a rolled-back subtransaction that brought back an older table of the
// name or took the one it made.
TEST_F(Cache, AResultTableMadeAgainHoldsTheNewRows)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(12))").rc, 0);
    for (const char* row : {"1, 'one'", "2, 'two'", "3, 'three'"})
        ASSERT_EQ(Direct(ref, std::string("INSERT INTO T VALUES (") + row + ")").rc, 0);
    // What FETCH FIRST and FETCH LAST give, the keys as digits or V's text.
    const auto ends = [&](bool text) {
        std::string got;
        for (const char* dir : {"FIRST", "LAST"}) {
            Reply f = Direct(ref, std::string("FETCH ") + dir + " R INTO :x");
            if (f.rc != 0) return got + "(" + std::to_string(f.rc) + ")";
            got += text ? std::string(f.data.begin() + 12, f.data.begin() + 17)
                        : std::to_string(NumberAt(f.data, 12, kw::DbNumberBytes(5)));
            got += " ";
        }
        return got;
    };
    struct Step {
        std::string_view sql;
        int64_t rows;          // the result count of a SELECT; -1 for other statements
        bool text;             // R holds V
        std::string_view ends; // FIRST and LAST after the statement; empty: not fetched
    };
    const Step steps[] = {
        {"SELECT R (K) FROM T", 3, false, "1 3 "},
        {"SELECT R (K) FROM T WHERE K > 1", 2, false, "2 3 "},
        {"SELECT R (K) FROM T WHERE K = 3", 1, false, "3 3 "},
        {"SELECT R (V) FROM T WHERE K < 3", 2, true, "one   two   "},
        {"SUBTRANS BEGIN", -1, false, {}},
        {"SELECT R (K) FROM T WHERE K = 2", 1, false, "2 2 "},
        {"SUBTRANS ROLLBACK", -1, false, {}},
        // SQLite holds the table of V again; R is made anew with K.
        {"SELECT R (K) FROM T WHERE K < 3", 2, false, "1 2 "},
        {"SUBTRANS BEGIN", -1, false, {}},
        {"SELECT R (K) FROM T WHERE K = 3", 1, false, "3 3 "},
        {"SUBTRANS ROLLBACK", -1, false, {}},
        {"SELECT R (K) FROM T", 3, false, "1 3 "},
        {"SUBTRANS BEGIN", -1, false, {}},
        {"SELECT S (V) FROM T", 3, true, {}},
        {"SUBTRANS ROLLBACK", -1, false, {}},
        // The savepoint took S's table.
        {"SELECT S (V) FROM T WHERE K = 2", 1, true, {}},
        {"FETCH FIRST S INTO :x", 1, true, {}},
    };
    for (const Step& step : steps) {
        Reply r = Direct(ref, step.sql);
        ASSERT_EQ(r.rc, 0) << step.sql << ": " << r.Text();
        if (step.rows >= 0) {
            EXPECT_EQ(NumberAt(r.data, 1), step.rows) << step.sql;
        }
        if (!step.ends.empty()) {
            EXPECT_EQ(ends(step.text), step.ends) << step.sql;
        }
    }
}

// A rolled-back subtransaction brings back the result tables as they stood
// when it began: one made again inside it with other columns or with the
// same ones, one made inside an inner subtransaction that ended, one that a
// failed SHOW dropped; one it made is gone. An inner rollback goes back to
// the inner subtransaction's start only.
TEST_F(Cache, ARolledBackSubtransactionBringsBackItsResultTables)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(12))").rc, 0);
    for (const char* row : {"1, 'one'", "2, 'two'", "3, 'three'"})
        ASSERT_EQ(Direct(ref, std::string("INSERT INTO T VALUES (") + row + ")").rc, 0);
    // FETCH FIRST, NEXT and LAST of R: V's text, or the return code.
    const auto rows = [&] {
        std::string got;
        for (const char* dir : {"FIRST", "NEXT", "LAST"}) {
            Reply f = Direct(ref, std::string("FETCH ") + dir + " R INTO :x");
            got += f.rc != 0 ? "(" + std::to_string(f.rc) + ")"
                             : std::string(f.data.begin() + 12, f.data.begin() + 17);
            got += " ";
        }
        return got;
    };
    const std::string all = "one   two   three ";
    const std::string second = "two   (100) two   ";
    const std::string third = "three (100) three ";
    struct Step {
        std::string_view sql;
        std::string_view rows; // R's rows after the statement; empty: not fetched
    };
    const Step steps[] = {
        {"SELECT R (V) FROM T", all},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (K) FROM T WHERE K = 2", {}},
        {"SUBTRANS ROLLBACK", all},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (V) FROM T WHERE K = 2", second},
        {"SUBTRANS ROLLBACK", all},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (V) FROM T WHERE K = 2", second},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (V) FROM T WHERE K = 3", third},
        {"SUBTRANS ROLLBACK", second},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (V) FROM T WHERE K = 3", third},
        {"SUBTRANS END", third},
        {"SUBTRANS ROLLBACK", all},
        {"SUBTRANS BEGIN", {}},
        {"SELECT R (V) FROM T WHERE K = 2", second},
        {"SUBTRANS END", second},
    };
    for (const Step& step : steps) {
        Reply r = Direct(ref, step.sql);
        ASSERT_EQ(r.rc, 0) << step.sql << ": " << r.Text();
        if (!step.rows.empty()) {
            EXPECT_EQ(rows(), step.rows) << step.sql;
        }
    }

    ASSERT_EQ(Direct(ref, "SUBTRANS BEGIN").rc, 0);
    ASSERT_EQ(Direct(ref, "SELECT S (V) FROM T").rc, 0);
    ASSERT_EQ(Direct(ref, "SUBTRANS ROLLBACK").rc, 0);
    EXPECT_EQ(Direct(ref, "FETCH FIRST S INTO :x").rc, -4000);

    ASSERT_EQ(Direct(ref, "SHOW SYSDBA OF \"BOB\"").rc, 0);
    ASSERT_EQ(Direct(ref, "SUBTRANS BEGIN").rc, 0);
    EXPECT_EQ(Direct(ref, "SHOW SYSDBA OF \"NOBODY\"").rc, -4003);
    EXPECT_EQ(Direct(ref, "FETCH SHOW INTO :X").rc, -4000);
    ASSERT_EQ(Direct(ref, "SUBTRANS ROLLBACK").rc, 0);
    Reply f = Direct(ref, "FETCH SHOW INTO :X");
    ASSERT_EQ(f.rc, 0) << f.Text();
    EXPECT_EQ(std::string(f.data.begin() + 12, f.data.begin() + 18), "SYSDBA");
}

// A kept parse id of a fetch reads the result table of its name as it is at
// each execute: made again, dropped by a ROLLBACK, made once more.
TEST_F(Cache, AKeptFetchFollowsItsResultTable)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(12))").rc, 0);
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(Direct(ref, "INSERT INTO T VALUES (" + std::to_string(k) + ", 'v')").rc, 0);
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    const auto key = [](const Reply& r) { return NumberAt(r.data, 12, kw::DbNumberBytes(5)); };
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T").rc, 0);
    Reply parsed = ParseStmt(ref, "FETCH NEXT R INTO :x");
    ASSERT_EQ(parsed.rc, 0) << parsed.Text();
    const ParseId fetch = parsed.Pid();
    const auto run = [&] {
        StartExecute(fetch);
        return Send(ref);
    };
    Reply a = run();
    ASSERT_EQ(a.rc, 0) << a.Text();
    EXPECT_EQ(key(a), 1);
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T WHERE K >= 2").rc, 0);
    Reply b = run();
    ASSERT_EQ(b.rc, 0) << b.Text();
    EXPECT_EQ(key(b), 2);
    // Another result table made leaves R as it was.
    ASSERT_EQ(Direct(ref, "SELECT S (K) FROM T").rc, 0);
    Reply c = run();
    ASSERT_EQ(c.rc, 0) << c.Text();
    EXPECT_EQ(key(c), 3);
    EXPECT_EQ(run().rc, 100);
    ASSERT_EQ(Direct(ref, "ROLLBACK WORK").rc, 0);
    EXPECT_EQ(run().rc, -4000);
    ASSERT_EQ(Direct(ref, "SELECT R (K) FROM T WHERE K = 3").rc, 0);
    Reply d = run();
    ASSERT_EQ(d.rc, 0) << d.Text();
    EXPECT_EQ(key(d), 3);
}

// Only the bytes sent are the request: a LONG piece behind them is refused.
TEST_F(Cache, BytesBehindTheRequestAreNotRead)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE LT (K FIXED(5) KEY, V LONG BYTE)").rc, 0);
    Reply ins = ParseStmt(ref, "INSERT INTO LT VALUES (:k, :v)");
    ASSERT_EQ(ins.rc, 0);
    auto ip = ins.Params();
    StartExecute(ins.Pid());
    Item(ip[0].pos, 0, Num(1, 5));
    std::vector<uint8_t> field(254, 0);
    Item(ip[1].pos, 252, field);
    uint8_t* d = DataAt(ip[1].pos) + 1;
    d[27] = 1; // the whole value in this request
    kw::PutI16(std::span(d, 48), 28, static_cast<int16_t>(TextLength() + DataLength() + 1));
    kw::PutI16(std::span(d, 48), 30, 300);
    std::fill_n(DataAt(DataLength() + 1), 300, uint8_t{7}); // behind the data length
    EXPECT_EQ(Send(ref).rc, -3019);
}

} // namespace
