// The server through its packets: logon, parse and execute, result tables,
// LONG values, errors and injected faults.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <thread>

#include "ks_test_client.h"
#include "kssession.h"

using namespace kstest;

namespace {

// Drives the server from the client's side: the tests build request packets, exchange them and
// look into the raw bytes of the replies. Start, Text, Item and Append fill the fixture's one
// packet and Send exchanges it, while Direct and ParseStmt do all of this for a single statement.
// Since that packet is shared, a request must be built anew after each exchange. Some tests also
// open the database file beside the server, to prepare rows that packets could not write or to
// hold a lock.
class Server : public ServerFixture { };

TEST_F(Server, ConnectChecksThePassword)
{
    int32_t ref = Open();
    Reply bad = Connect(ref, "ALICE", "wrong");
    EXPECT_EQ(bad.rc, -4008);
    Reply none = Connect(ref, "NOBODY", "secret");
    EXPECT_EQ(none.rc, -4008) << "an unknown user is refused like a wrong password";
    // 24 zero bytes: no password given
    Start(0);
    Text("CONNECT \"ALICE             \" IDENTIFIED BY :PW");
    std::array<uint8_t, 24> zero{};
    Item(1, 0, zero);
    EXPECT_EQ(Send(ref).rc, -4008);
    // nothing but CONNECT before the logon
    EXPECT_EQ(Direct(ref, "SELECT * FROM SYSDBA.SYSMESSAGES").rc, -8002);

    Reply ok = Connect(ref, "ALICE", "secret");
    ASSERT_EQ(ok.rc, 0) << ok.Text();
    // The reply items: local owner, catalog owner, user kind, server user,
    // code type, a passed-over byte, four code tables.
    ASSERT_EQ(ok.text.size(), 19u + 19 + 9 + 19 + 2 + 1 + 4 * 256);
    // Each reply item is a defined byte and its value, so a name takes 1 + 18 bytes. The catalog
    // owner fills 19 to 37, the user kind has its value at 39, the server user at 48 and the code
    // type at 67. Byte 68 is passed over and the tables start at 69.
    EXPECT_EQ(std::string(ok.text.begin() + 1, ok.text.begin() + 19), "SYSDBA            ");
    EXPECT_EQ(std::string(ok.text.begin() + 39, ok.text.begin() + 47), "DBA     ");
    EXPECT_EQ(std::string(ok.text.begin() + 48, ok.text.begin() + 66), "ALICE             ");
    EXPECT_EQ(ok.text[67], 0) << "code type ASCII";
    EXPECT_EQ(ok.text[69 + 'A'], 'a') << "to-lower table";
    EXPECT_EQ(ok.text[69 + 256 + 'z'], 'Z') << "to-upper table";
}

TEST_F(Server, RefusesRequestsThatDoNotFitThePacket)
{
    int32_t ref = Logon();
    Start(0);
    Text("COMMIT WORK");
    // The header now claims 9000 bytes of text, while the exchange is told of 51 bytes: 40 of
    // header and 11 of text. The exchange itself still gives 0, and the refusal stands in the
    // return code of the reply header.
    kw::PutI16(pkt_.all(), kw::kOffTextLength, 9000);
    int32_t len = 0;
    std::array<char, 40> err{};
    ASSERT_EQ(KsExchange(ref, pkt_.bytes, 40 + 11, len, err), 0);
    EXPECT_EQ(kw::GetI16(pkt_.all(), kw::kOffReturnCode), -9401);
    // An execute whose parameter positions lie beyond its data part reads no
    // further than the data part: the missing value is NULL.
    ASSERT_EQ(Direct(ref, "CREATE TABLE T (K FIXED(5) KEY, V CHAR(10) NOT NULL)").rc, 0);
    Reply p = ParseStmt(ref, "INSERT INTO T VALUES (?, ?)");
    ASSERT_EQ(p.rc, 0) << p.Text();
    StartExecute(p.Pid());
    // Only the key is sent, so the data part ends before the position of V.
    Item(1, 0, Num(1, 5));
    EXPECT_EQ(Send(ref).rc, -32) << "V is NOT NULL and was not sent";
    // A LONG descriptor whose piece lies outside the packet is refused.
    ASSERT_EQ(Direct(ref, "CREATE TABLE L (K FIXED(5) KEY, V LONG)").rc, 0);
    p = ParseStmt(ref, "INSERT INTO L VALUES (?, ?)");
    ASSERT_EQ(p.rc, 0);
    auto infos = p.Params();
    StartExecute(p.Pid());
    Item(infos[0].pos, 0, Num(1, 5));
    // A LONG descriptor has 48 bytes: the state at offset 27, the position of the piece at 28 and
    // its length at 30. This one claims 1000 bytes from position 8000, past the 8240 bytes that
    // text and data share. The defined byte 252 marks the field as a descriptor.
    std::array<uint8_t, 48> d{};
    d[27] = 1;
    kw::PutI16(d, 28, 8000);
    kw::PutI16(d, 30, 1000);
    Item(infos[1].pos, 252, d);
    EXPECT_EQ(Send(ref).rc, -3019);
}

TEST_F(Server, SyntaxErrorsCarryTheirPosition)
{
    int32_t ref = Logon();
    struct Case {
        std::string sql;
        int16_t rc;
        int pos;
    };
    // Positions count from 1. In the second case 40 is the quote that is never closed. In the
    // fourth the text has 31 characters, and 32 is the place just behind its end, where FROM is
    // missed.
    const Case cases[] = {
        {"SELECT * FROM NOSUCH", -4004, 15}, {"SELECT A FROM SYSDBA.SYSMESSAGES WHERE 'x", -3005, 40},
        {"FROBNICATE ALL", -3005, 1},        {"SELECT MSGNO SYSDBA.SYSMESSAGES", -5015, 32},
        {"FETCH NOSUCHRESULT", -4000, 1},
    };
    for (const auto& c : cases) {
        Reply r = Direct(ref, c.sql);
        EXPECT_EQ(r.rc, c.rc) << c.sql << ": " << r.Text();
        EXPECT_EQ(r.errPos, c.pos) << c.sql;
        EXPECT_FALSE(r.text.empty()) << "an error text";
    }
}

// Every data type through parse and execute, NULL included.
TEST_F(Server, ParseAndExecuteEveryType)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE ALL_T (K FIXED(18) KEY, F FIXED(7,2), FL FLOAT(10), C CHAR(10), "
                          "CB CHAR(4) BYTE, VC VARCHAR(20), D DATE, T TIME, TS TIMESTAMP, B BOOLEAN, "
                          "SI SMALLINT, I INTEGER, LG LONG)")
                  .rc,
              0);
    Reply p = ParseStmt(ref, "INSERT INTO ALL_T VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ASSERT_EQ(p.rc, 0) << p.Text();
    auto in = p.Params();
    ASSERT_EQ(in.size(), 13u);
    // The codes follow the order of the columns: FIXED is 0, FLOAT 1, CHAR 2, CHAR BYTE 3, VARCHAR
    // 17, DATE 4, TIME 5, TIMESTAMP 8, BOOLEAN 23, SMALLINT 15, INTEGER 16 and LONG 19.
    const uint8_t types[] = {0, 0, 1, 2, 3, 17, 4, 5, 8, 23, 15, 16, 19};
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i].type, types[i]) << i;
        EXPECT_EQ(in[i].io, 0) << i;
    }
    EXPECT_EQ(in[0].pos, 1);
    // The key has a defined byte before its 10 bytes, so it fills positions 1 to 11.
    EXPECT_EQ(in[1].pos, 12) << "an 18-digit number takes 10 bytes";

    // Encodes a decimal text as the number of a column with these digits. The size follows from
    // the digits alone: 7 digits take 5 bytes, 10 digits take 6. The FLOAT column passes -1 in
    // place of a fraction.
    auto num = [](std::string_view text, int digits, int fraction) {
        std::vector<uint8_t> b(static_cast<std::size_t>(kw::DbNumberBytes(digits)));
        ks::EncodeDbNumber(*ks::DecimalFromText(text), digits, fraction, b);
        return b;
    };
    auto pad = [](std::string s, std::size_t n, char c = ' ') {
        s.resize(n, c);
        return Bytes(s);
    };
    // Row 1: values; row 2: every column NULL but the key.
    for (int row = 1; row <= 2; ++row) {
        StartExecute(p.Pid());
        Item(in[0].pos, 0, Num(row));
        if (row == 1) {
            Item(in[1].pos, 0, num("-12345.67", 7, 2));
            Item(in[2].pos, 0, num("3.25", 10, -1));
            Item(in[3].pos, ' ', pad("abc", 10));
            Item(in[4].pos, 0, std::vector<uint8_t>{0x01, 0x00, 0xFF, 0x00});
            Item(in[5].pos, ' ', pad("varying", 20));
            Item(in[6].pos, ' ', Bytes("20240229"));
            Item(in[7].pos, ' ', Bytes("00235959"));
            Item(in[8].pos, ' ', Bytes("20240229235959123456"));
            Item(in[9].pos, 0, std::vector<uint8_t>{1});
            Item(in[10].pos, 0, num("-32768", 5, 0));
            Item(in[11].pos, 0, num("2147483647", 10, 0));
            Item(in[12].pos, ' ', pad("short long", 254));
        } else {
            // The defined byte 0xFF makes a value NULL, whatever bytes follow. The BOOLEAN column,
            // type 23, is left out here and sent as false below, which is why the read-back
            // expects false for it and NULL for the others.
            for (std::size_t i = 1; i < in.size(); ++i)
                if (in[i].type != 23)
                    Item(in[i].pos, 0xFF, std::vector<uint8_t>(static_cast<std::size_t>(in[i].length), 0));
            Item(in[9].pos, 0, std::vector<uint8_t>{0});
        }
        Reply e = Send(ref);
        ASSERT_EQ(e.rc, 0) << row << ": " << e.Text();
        ASSERT_GE(e.data.size(), 11u);
        // The result-count item takes 11 bytes, a leading 1 and a number of 10 bytes. Output
        // values start behind it, hence the 11 in the offsets below.
        EXPECT_EQ(e.data[0], 1) << "result-count item";
        EXPECT_EQ(NumberAt(e.data, 1), 1);
    }

    Reply q =
        ParseStmt(ref, "SELECT F, FL, C, CB, VC, D, T, TS, B, SI, I, LG INTO :a, :b, :c, :d, :e, :f, :g, "
                       ":h, :i, :j, :k, :l FROM ALL_T WHERE K = :key");
    ASSERT_EQ(q.rc, 0) << q.Text();
    auto out = q.Params();
    ASSERT_EQ(out.size(), 13u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)].io, 1) << i;
    EXPECT_EQ(out[12].io, 0);
    EXPECT_EQ(out[12].type, 0) << "the key parameter takes the column's type";
    EXPECT_EQ(out[0].pos, 1);
    for (int row = 1; row <= 2; ++row) {
        StartExecute(q.Pid());
        Item(out[12].pos, 0, Num(row));
        Reply e = Send(ref);
        ASSERT_EQ(e.rc, 0) << e.Text();
        std::vector<std::vector<uint8_t>> items;
        // Cuts each output item out together with its defined byte. F at position 1 with 5 bytes
        // gives the indexes 11 to 16, six bytes in all.
        for (const auto& o : out)
            if (o.io == 1)
                items.emplace_back(e.data.begin() + 11 + o.pos - 1, e.data.begin() + 11 + o.pos + o.length);
        auto item = [&](int k) -> const std::vector<uint8_t>& { return items[static_cast<std::size_t>(k)]; };
        if (row == 1) {
            EXPECT_EQ(item(0), [&] {
                auto v = num("-12345.67", 7, 2);
                v.insert(v.begin(), 0);
                return v;
            }());
            const auto fl = item(1);
            EXPECT_EQ(ks::DecodeDbNumber(std::span(fl).subspan(1))->ToText(), "3.25");
            EXPECT_EQ(std::string(item(2).begin(), item(2).end()), " abc       ");
            EXPECT_EQ(item(3), (std::vector<uint8_t>{0, 0x01, 0x00, 0xFF, 0x00}));
            EXPECT_EQ(std::string(item(5).begin() + 1, item(5).end()), "20240229");
            EXPECT_EQ(std::string(item(6).begin() + 1, item(6).end()), "00235959");
            EXPECT_EQ(std::string(item(7).begin() + 1, item(7).end()), "20240229235959123456");
            EXPECT_EQ(item(8), (std::vector<uint8_t>{0, 1}));
            EXPECT_EQ(NumberAt(item(9), 1, 4), -32768);
            EXPECT_EQ(NumberAt(item(10), 1, 6), 2147483647);
            EXPECT_EQ(item(11)[0], ' ') << "a LONG of at most 254 bytes comes inline";
            EXPECT_EQ(std::string(item(11).begin() + 1, item(11).begin() + 11), "short long");
        } else {
            for (int k = 0; k < 12; ++k) {
                if (k == 8) {
                    EXPECT_EQ(item(k)[1], 0) << "false";
                } else {
                    EXPECT_EQ(item(k)[0], 0xFF) << k;
                }
            }
        }
    }
    // No row: 100.
    StartExecute(q.Pid());
    Item(out[12].pos, 0, Num(99));
    EXPECT_EQ(Send(ref).rc, 100);
}

TEST_F(Server, NumbersOfEighteenDigitsStayExact)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE N (K FIXED(18) KEY)").rc, 0);
    Reply ins = ParseStmt(ref, "INSERT INTO N VALUES (:k)");
    Reply sel = ParseStmt(ref, "SELECT K INTO :x FROM N WHERE K = :k");
    ASSERT_EQ(ins.rc, 0);
    ASSERT_EQ(sel.rc, 0);
    // Both ends of the 18-digit range and values whose last digit matters. A double is exact for
    // whole numbers only up to 2^53, about 9 * 10^15, so 100000000000000001 would come back
    // changed if any step went through one.
    for (int64_t v : {999999999999999999LL, -999999999999999999LL, 123456789012345678LL, 100000000000000001LL,
                      -1LL, 0LL}) {
        StartExecute(ins.Pid());
        Item(1, 0, Num(v));
        ASSERT_EQ(Send(ref).rc, 0) << v;
        StartExecute(sel.Pid());
        Item(sel.Params()[1].pos, 0, Num(v));
        Reply r = Send(ref);
        ASSERT_EQ(r.rc, 0) << v;
        // Eleven bytes of result count and one defined byte come before the 10 bytes of the
        // number.
        std::vector<uint8_t> got(r.data.begin() + 12, r.data.begin() + 22);
        EXPECT_EQ(got, Num(v)) << v;
    }
}

// A number column holds what SQLite stored in it: integers and reals are
// sent as numbers; a text that is no number is refused with its column.
TEST_F(Server, NumberColumnsGiveWhatTheyHold)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE N (K FIXED(5) KEY, X FIXED(5,1))").rc, 0);
    // The rows below are written through a second connection to the database, which can see the
    // table only once it is committed.
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    {
        std::string err;
        auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), false, err);
        ASSERT_TRUE(db) << err;
        // Writing through SQLite puts values into the column without passing the server's INSERT,
        // among them the text 'abc'. In the file the table bears its owner's name, "ALICE.N".
        ASSERT_FALSE(db->Exec("INSERT INTO \"ALICE.N\" VALUES (1, 12), (2, 2.5), (3, 'abc'), (4, NULL), "
                              "(5, 0), (6, -12), (7, 9999), (8, 10000)"));
    }
    struct Case {
        int key;
        int16_t rc;
        std::vector<uint8_t> item;   // defined byte and value bytes
        std::string_view error = {}; // the error text when rc is not 0
    };
    // The first value byte is 0xC0 plus the digits before the point, then two digits a byte: 12 is
    // C2 12 and 2.5 is C1 25. Zero is 80. A negative number takes complements: for -12 the first
    // byte is 100 - C2 = 3E in hex and the digits are 100 - 12 = 88. FIXED(5,1) leaves four digits
    // before the point, so 9999 fits and 10000 does not.
    const Case cases[] = {
        {1, 0, {kw::kDefNumber, 0xC2, 0x12, 0x00, 0x00}},
        {2, 0, {kw::kDefNumber, 0xC1, 0x25, 0x00, 0x00}},
        {3, ks::kRcInvalidNumber, {}, "Invalid numeric value in column 1"},
        {4, 0, {kw::kDefNull, 0x00, 0x00, 0x00, 0x00}},
        {5, 0, {kw::kDefNumber, 0x80, 0x00, 0x00, 0x00}},
        {6, 0, {kw::kDefNumber, 0x3E, 0x88, 0x00, 0x00}},
        {7, 0, {kw::kDefNumber, 0xC4, 0x99, 0x99, 0x00}},
        // An integer beyond the column's digits.
        {8, ks::kRcInvalidNumber, {}, "Numeric value out of range in column 1"},
    };
    for (const Case& c : cases) {
        Reply r = Direct(ref, "SELECT X INTO :x FROM N WHERE K = " + std::to_string(c.key));
        ASSERT_EQ(r.rc, c.rc) << c.key << ": " << r.Text();
        if (c.rc != 0) {
            EXPECT_EQ(r.Text(), c.error) << c.key;
            continue;
        }
        ASSERT_EQ(r.data.size(), kw::kResultCountItemSize + c.item.size()) << c.key;
        EXPECT_EQ(std::vector<uint8_t>(r.data.begin() + kw::kResultCountItemSize, r.data.end()), c.item)
            << c.key;
    }
}

TEST_F(Server, CharValuesCompareBlankPaddedAndQuotedNamesLoseTrailingBlanks)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE \"PAD   \" (NAME CHAR(18) KEY, V FIXED(3))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO PAD VALUES ('JOHN', 1)").rc, 0);
    // The stored name lost its trailing blanks, and so must the owner and table names here, though
    // they are padded to 18 characters. The key literal is padded as well and still finds 'JOHN'.
    Reply r = Direct(ref, "SELECT DIRECT V INTO :v FROM \"ALICE             \".\"PAD               \" "
                          "KEY NAME = 'JOHN              '");
    ASSERT_EQ(r.rc, 0) << r.Text();
    EXPECT_EQ(NumberAt(r.data, 12, 3), 1);
    EXPECT_EQ(Direct(ref, "SELECT DIRECT V INTO :v FROM PAD KEY NAME = 'JOHNNY'").rc, 100);
    // LIKE ignores the blanks that pad a pattern; case counts.
    EXPECT_EQ(Direct(ref, "SELECT FIRST V INTO :v FROM PAD WHERE NAME LIKE 'JO%                '").rc, 0);
    EXPECT_EQ(Direct(ref, "SELECT FIRST V INTO :v FROM PAD WHERE NAME LIKE 'jo%'").rc, 100);
}

// Statement kinds that the session layer sends for the catalog.
TEST_F(Server, CatalogStatements)
{
    int32_t ref = Logon();
    // SHOW SYSDBA and FETCH SHOW INTO
    Reply s = Direct(ref, "SHOW SYSDBA OF                \"BOB               \"");
    ASSERT_EQ(s.rc, 0) << s.Text();
    Reply f = Direct(ref, "FETCH SHOW INTO :X");
    ASSERT_EQ(f.rc, 0) << f.Text();
    EXPECT_EQ(std::string(f.data.begin() + 12, f.data.begin() + 30), "SYSDBA            ");
    EXPECT_EQ(Direct(ref, "SHOW SYSDBA OF \"NOBODY\"").rc, -4003);
    EXPECT_EQ(Direct(ref, "FETCH SHOW INTO :X").rc, -4000) << "a failed SHOW leaves no result";
    // SHOW of the code tables
    ASSERT_EQ(Direct(ref, "SHOW (SYSRES_VIN32        ) VALUES   ").rc, 0);
    Reply t = Direct(ref, "FETCH     SYSRES_VIN32      ");
    ASSERT_EQ(t.rc, 0);
    // Behind the result count and one defined byte come four tables of 256 bytes. The first turns
    // capitals into small letters, and the third, at 512, turns ASCII into EBCDIC, where 'A' is
    // C1.
    ASSERT_EQ(t.data.size(), 11u + 1 + 1024);
    EXPECT_EQ(t.data[12 + 'Q'], 'q');
    EXPECT_EQ(t.data[12 + 512 + 'A'], 0xC1) << "ASCII to EBCDIC";
    // SET LANGUAGE with its data item, SET FORMAT; empty kind 9 request
    Start(0);
    Text("SET LANGUAGE                            ");
    Item(1, 0, Bytes("DEU"));
    EXPECT_EQ(Send(ref).rc, 0);
    EXPECT_EQ(Direct(ref, "SET FORMAT ISO").rc, 0);
    EXPECT_EQ(Direct(ref, "SET FORMAT NONSENSE").rc, -3005);
    EXPECT_EQ(Direct(ref, "", 9).rc, 0);
    // SUBTRANS
    ASSERT_EQ(Direct(ref, "CREATE TABLE S (K FIXED(3) KEY)").rc, 0);
    EXPECT_EQ(Direct(ref, "SUBTRANS BEGIN").rc, 0);
    EXPECT_EQ(Direct(ref, "INSERT INTO S VALUES (1)").rc, 0);
    // The rollback takes the insert back and ends the subtransaction, so the SUBTRANS END below
    // finds none open and gives -7026.
    EXPECT_EQ(Direct(ref, "SUBTRANS ROLLBACK").rc, 0);
    EXPECT_EQ(Direct(ref, "SELECT FIRST K INTO :k FROM S").rc, 100);
    EXPECT_EQ(Direct(ref, "SUBTRANS END").rc, -7026);
    // the message query of the message module
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    AsAdmin("INSERT INTO SYSDBA.SYSMESSAGES VALUES ('ENG', 16003, 'Module not found')");
    Reply m =
        ParseStmt(ref, "SELECT DIRECT MSGTEXT  INTO :MSG_TEXT   FROM  SYSDBA.SYSMESSAGES                    "
                       " KEY LANGUAGE = :L  ,  MSGNO = :MSG_NR   ");
    ASSERT_EQ(m.rc, 0) << m.Text();
    auto mp = m.Params();
    ASSERT_EQ(mp.size(), 3u);
    // Parameters are listed in the order of the text, output first: the message text with 80
    // bytes, then the two keys. LANGUAGE has 3 characters.
    EXPECT_EQ(mp[0].length, 80);
    EXPECT_EQ(mp[1].length, 3);
    StartExecute(m.Pid());
    Item(mp[1].pos, ' ', Bytes("ENG"));
    Item(mp[2].pos, 0, Num(16003, 5));
    Reply mr = Send(ref);
    ASSERT_EQ(mr.rc, 0) << mr.Text();
    EXPECT_EQ(std::string(mr.data.begin() + 12, mr.data.begin() + 28), "Module not found");
    // COMMIT WORK RELEASE ends the connection.
    EXPECT_EQ(Direct(ref, "COMMIT WORK RELEASE ").rc, 0);
    // After the release the answer is no longer a return code in a packet. The exchange itself
    // fails, and its transport code 3 tells so.
    uint8_t code = 0;
    Direct(ref, "COMMIT WORK");
    Send(ref, &code);
    EXPECT_EQ(code, 3);
}

TEST_F(Server, CurrentUserOnlyForTheDictionaryOwner)
{
    int32_t ref = Logon();
    std::string name = "BOB";
    name.resize(18, ' ');
    // ALICE is a DBA, yet CURRENT USER is refused to her.
    EXPECT_EQ(Direct(ref, "CURRENT USER                  " + name, 15).rc, -5001);
}

TEST_F(Server, SelectIntoDirectFirstLastNextPrev)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE K (A FIXED(3) KEY, B CHAR(5))").rc, 0);
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(
            Direct(ref, "INSERT K SET A = " + std::to_string(i * 10) + ", B = 'r" + std::to_string(i) + "'")
                .rc,
            0);
    struct Case {
        std::string sql;
        int16_t rc;
        int64_t a;
    };
    // NEXT and PREV leave out the row of the given key: from 30 they reach 40 and 20. From 50, the
    // last key, NEXT finds nothing and gives 100. FIRST with a WHERE takes the first row that
    // fits, here 40.
    const Case cases[] = {
        {"SELECT DIRECT A INTO :a FROM K KEY A = 30", 0, 30},
        {"SELECT FIRST A INTO :a FROM K", 0, 10},
        {"SELECT LAST A INTO :a FROM K", 0, 50},
        {"SELECT NEXT A INTO :a FROM K KEY A = 30", 0, 40},
        {"SELECT PREV A INTO :a FROM K KEY A = 30", 0, 20},
        {"SELECT NEXT A INTO :a FROM K KEY A = 50", 100, 0},
        {"SELECT FIRST A INTO :a FROM K WHERE B = 'r4'", 0, 40},
    };
    for (const auto& c : cases) {
        Reply r = Direct(ref, c.sql);
        EXPECT_EQ(r.rc, c.rc) << c.sql << r.Text();
        if (r.rc == 0) {
            EXPECT_EQ(NumberAt(r.data, 12, 3), c.a) << c.sql;
        }
    }
    // Without INTO the reply describes its one row.
    Reply d = Direct(ref, "SELECT FIRST (A, B) FROM K", 3);
    ASSERT_EQ(d.rc, 0);
    // The text part describes the columns: a count of two bytes, then 24 bytes for each column,
    // with the item length at offset 21 and the data position at 22. B is CHAR(5) and takes 6
    // bytes with its defined byte. A is FIXED(3) and takes 4, so B starts at position 5.
    EXPECT_EQ(kw::GetI16(d.text, 0), 2);
    EXPECT_EQ(d.text[2 + 24 + 21], 6) << "item length of B";
    EXPECT_EQ(kw::GetI16(d.text, 2 + 24 + 22), 4 + 1) << "data position of B";
    // UPDATE and DELETE that find nothing give 100.
    EXPECT_EQ(Direct(ref, "UPDATE K SET B = 'x' KEY A = 99").rc, 100);
    EXPECT_EQ(Direct(ref, "DELETE K KEY A = 99").rc, 100);
    EXPECT_EQ(Direct(ref, "UPDATE K (B) VALUES ('zz') KEY A = 10").rc, 0);
    EXPECT_EQ(Direct(ref, "SELECT DIRECT A INTO :a FROM K KEY A = 10 WITH LOCK ISOLATION LEVEL 0").rc, 0);
}

// A named result of 10,000 rows, fetched in every direction.
TEST_F(Server, NamedResultInEveryDirection)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE BIG (N FIXED(6) KEY, T CHAR(8))").rc, 0);
    ASSERT_EQ(Direct(ref, "SUBTRANS BEGIN").rc, 0);
    Reply ins = ParseStmt(ref, "INSERT INTO BIG VALUES (?, ?)");
    ASSERT_EQ(ins.rc, 0);
    auto ip = ins.Params();
    for (int i = 1; i <= 10000; ++i) {
        // One parse id serves all 10,000 inserts, and only the values change between executions.
        StartExecute(ins.Pid());
        Item(ip[0].pos, 0, Num(i, 6));
        std::string t = "row" + std::to_string(i);
        t.resize(8, ' ');
        Item(ip[1].pos, ' ', Bytes(t));
        ASSERT_EQ(Send(ref).rc, 0);
    }
    ASSERT_EQ(Direct(ref, "SUBTRANS END").rc, 0);
    Reply sel = Direct(ref, "SELECT \"RES               \" (N, T) FROM BIG ORDER BY N");
    ASSERT_EQ(sel.rc, 0) << sel.Text();
    EXPECT_EQ(NumberAt(sel.data, 1), 10000) << "the result count";
    // Gives the number in the row, or the return code with its sign turned: no row, 100, becomes
    // -100. An error is negative itself and comes back positive, so -4000 would read as 4000.
    auto fetch = [&](const std::string& dir) {
        Reply r = Direct(ref, "FETCH " + dir + " RES INTO :n, :t");
        if (r.rc != 0) return int64_t{-r.rc};
        return NumberAt(r.data, 12, 4);
    };
    // A new result stands before its first row, so NEXT begins with row 1. From there each
    // direction moves from the row of the last fetch, SAME stays on it, and POS counts from 1.
    EXPECT_EQ(fetch("NEXT"), 1);
    EXPECT_EQ(fetch("NEXT"), 2);
    EXPECT_EQ(fetch("LAST"), 10000);
    EXPECT_EQ(fetch("PREV"), 9999);
    EXPECT_EQ(fetch("POS (5000)"), 5000);
    EXPECT_EQ(fetch("SAME"), 5000);
    EXPECT_EQ(fetch("PREV"), 4999);
    EXPECT_EQ(fetch("FIRST"), 1);
    // Stepping off either end gives 100. The tests then go on with LAST, which does not depend on
    // where a failed fetch left the position.
    EXPECT_EQ(fetch("PREV"), -100);
    EXPECT_EQ(fetch("POS (10001)"), -100);
    EXPECT_EQ(fetch("LAST"), 10000);
    EXPECT_EQ(fetch("NEXT"), -100);
    // DESCRIBE gives the columns of the result.
    Reply d = Direct(ref, "DESCRIBE  RES               ");
    ASSERT_EQ(d.rc, 0);
    // The layout is that of a described SELECT: a count, then 24 bytes for each column, with the
    // type at offset 18.
    EXPECT_EQ(kw::GetI16(d.text, 0), 2);
    EXPECT_EQ(d.text[2 + 16 + 2], 0) << "N is FIXED";
    EXPECT_EQ(d.text[2 + 24 + 16 + 2], 2) << "T is CHAR";

    // MFETCH blocks; REST and POS take as many rows as fit.
    auto mfetch = [&](const std::string& dir, int rows, int64_t& first) {
        Start(0);
        Text("MFETCH " + dir + " RES");
        std::array<uint8_t, 2> n{};
        kw::PutI16(n, 0, static_cast<int16_t>(rows));
        Append(n);
        Reply r = Send(ref);
        if (r.rc != 0) return -static_cast<int>(r.rc);
        first = NumberAt(r.data, 14, 4);
        return static_cast<int>(kw::GetI16(r.data, 11));
    };
    int64_t first = 0;
    // A packet has 8240 bytes for text and data, less 13 before the rows. A row takes 5 bytes for
    // N and 9 for T, so 8227 / 14 gives 587 whole rows.
    const int fit = (8240 - 13) / (5 + 9);
    EXPECT_EQ(mfetch("FIRST", 100, first), 100);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(mfetch("NEXT", 100, first), 100);
    EXPECT_EQ(first, 101);
    // PREV goes back from the start of the last block. That block held 101 to 200, so the 50 rows
    // before it are 51 to 100.
    EXPECT_EQ(mfetch("PREV", 50, first), 50);
    EXPECT_EQ(first, 51);
    EXPECT_EQ(mfetch("LAST", 10, first), 10);
    EXPECT_EQ(first, 9991);
    EXPECT_EQ(mfetch("POS (7000)", 1000, first), fit);
    EXPECT_EQ(first, 7000);
    // REST takes no heed of the count of 1 and fills the packet. The block from 7000 held 587
    // rows, so this one begins at 7587.
    EXPECT_EQ(mfetch("REST", 1, first), fit);
    EXPECT_EQ(first, 7000 + fit);
}

// A fetch in order leaves its statement where it stopped, which must neither
// mix up two result tables nor keep tables from being dropped or made again.
TEST_F(Server, AFetchLeftWhereItStoppedBlocksNothing)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE A (N FIXED(5) KEY)").rc, 0);
    ASSERT_EQ(Direct(ref, "CREATE TABLE GONE (N FIXED(5) KEY)").rc, 0);
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(Direct(ref, "INSERT INTO A VALUES (" + std::to_string(i) + ")").rc, 0);
    // Both results read the same table but keep places of their own. RB leaves out 1 and 2, so its
    // first row is 3, and mixing up the two would show at once in the numbers.
    ASSERT_EQ(Direct(ref, "SELECT RA (N) FROM A ORDER BY N").rc, 0);
    ASSERT_EQ(Direct(ref, "SELECT RB (N) FROM A WHERE N > 2 ORDER BY N").rc, 0);
    auto fetch = [&](const std::string& what) {
        Reply r = Direct(ref, "FETCH " + what + " INTO :n");
        if (r.rc != 0) return int64_t{-r.rc};
        return NumberAt(r.data, 12, kw::DbNumberBytes(5));
    };
    EXPECT_EQ(fetch("NEXT RA"), 1);
    EXPECT_EQ(fetch("NEXT RB"), 3);
    EXPECT_EQ(fetch("NEXT RA"), 2);
    EXPECT_EQ(fetch("NEXT RB"), 4);
    // SQLite refuses to drop a table while a read on the same connection is unfinished, so the
    // fetches above must have left none open.
    EXPECT_EQ(Direct(ref, "DROP TABLE GONE").rc, 0);
    EXPECT_EQ(fetch("NEXT RA"), 3);
    // Makes RB again under its old name in the middle of a fetch. The new RB starts at its first
    // row, while RA goes on behind the 3 it gave last.
    EXPECT_EQ(Direct(ref, "SELECT RB (N) FROM A ORDER BY N").rc, 0);
    EXPECT_EQ(fetch("NEXT RB"), 1);
    EXPECT_EQ(fetch("NEXT RA"), 4);
    EXPECT_EQ(fetch("NEXT RA"), 5);
    EXPECT_EQ(fetch("NEXT RA"), -100);
    EXPECT_EQ(fetch("FIRST RA"), 1);
    // The rollback takes the result tables along. The fetch below then fails with -4000, which the
    // helper turns into 4000.
    EXPECT_EQ(Direct(ref, "ROLLBACK WORK").rc, 0);
    EXPECT_EQ(fetch("NEXT RA"), 4000);
}

// An array fetch as subsystem 5 makes it: parse MFETCH NEXT, then execute
// blocks until the result is exhausted; the rows span several packets.
TEST_F(Server, MassFetchSpansSeveralPackets)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE M (N FIXED(5) KEY, TXT CHAR(100))").rc, 0);
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(Direct(ref, "INSERT INTO M VALUES (" + std::to_string(i) + ", 'text')").rc, 0);
    ASSERT_EQ(Direct(ref, "SELECT R (*) FROM M").rc, 0);
    Reply p = ParseStmt(ref, "MFETCH     NEXT      R                 ");
    ASSERT_EQ(p.rc, 0) << p.Text();
    auto cols = p.Params();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[1].pos, 6);
    // N takes 1 + 4 bytes and TXT 1 + 100, so a row has 106 bytes and a packet holds 8227 / 106 =
    // 77 of them. The 300 rows come in blocks of 77, 77, 77 and 69.
    const int rowLen = 5 + 101;
    int total = 0;
    int blocks = 0;
    int64_t expect = 1;
    for (;;) {
        StartExecute(p.Pid());
        std::array<uint8_t, 2> n{};
        // Asks for more rows than a packet can hold, so the packet sets the size of a block.
        kw::PutI16(n, 0, 255);
        Append(n);
        Reply r = Send(ref);
        // Ends the loop when the last block happened to be full. A block that is not full ends it
        // below without another request.
        if (r.rc == 100) break;
        ASSERT_EQ(r.rc, 0) << r.Text();
        const int rows = kw::GetI16(r.data, 11);
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(NumberAt(r.data, 13 + static_cast<std::size_t>(i * rowLen) + 1, 4), expect++);
        total += rows;
        ++blocks;
        // A block with fewer than 77 rows must be the last, such as the 69 that end this result.
        if (rows < (8240 - 13) / rowLen) break; // the last block
    }
    EXPECT_EQ(total, 300);
    EXPECT_GE(blocks, 4);
}

// LONG values of 1, 254, 255 and 24,552 bytes, written and read back.
TEST_F(Server, LongValuesInPieces)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE LT (K FIXED(5) KEY, V LONG BYTE)").rc, 0);
    Reply ins = ParseStmt(ref, "INSERT INTO LT VALUES (:k, :v)");
    ASSERT_EQ(ins.rc, 0);
    auto ip = ins.Params();
    ASSERT_EQ(ip[1].type, 20);
    ASSERT_EQ(ip[1].length, 254);
    Reply sel = ParseStmt(ref, "SELECT V INTO :v FROM LT WHERE K = :k");
    ASSERT_EQ(sel.rc, 0);
    auto sp = sel.Params();
    // 254 bytes is the most that travels inline, 255 the least that needs a descriptor, and 24,552
    // needs several packets in both directions.
    for (int size : {1, 254, 255, 24552}) {
        std::vector<uint8_t> value(static_cast<std::size_t>(size));
        // The bytes run from 1 to 251 and are never 0, so they differ from the zeros that fill up
        // an inline field. The pattern repeats every 251 bytes, so a piece that is lost, doubled
        // or shifted changes the value.
        for (int i = 0; i < size; ++i)
            value[static_cast<std::size_t>(i)] = static_cast<uint8_t>(1 + (i * 7) % 251);
        // Write: inline when it fits 254 bytes, else a descriptor and pieces.
        StartExecute(ins.Pid());
        Item(ip[0].pos, 0, Num(size, 5));
        std::size_t sent = 0;
        if (size <= 254) {
            std::vector<uint8_t> field(value);
            field.resize(254, 0);
            Item(ip[1].pos, 0, field);
            sent = value.size();
        } else {
            std::vector<uint8_t> field(254, 0);
            Item(ip[1].pos, 252, field);
            data_ += 2;
            // The first piece travels in the execute request itself and takes what text and data
            // leave of the 8240 bytes. For 255 bytes that is enough, and no write request follows.
            const std::size_t room = static_cast<std::size_t>(8240 - TextLength() - DataLength());
            const std::size_t n = std::min(room, value.size());
            uint8_t* d = DataAt(ip[1].pos) + 1;
            // State 1 says that the whole value is in this packet, 0 that more pieces follow.
            d[27] = n < value.size() ? 0 : 1;
            // The position counts from 1 over text and data together. It must be set before the
            // piece is appended, while DataLength still ends where the piece will begin.
            kw::PutI16(std::span(d, 48), 28, static_cast<int16_t>(TextLength() + DataLength() + 1));
            kw::PutI16(std::span(d, 48), 30, static_cast<int16_t>(n));
            Append(std::span(value).first(n));
            sent = n;
        }
        Reply e = Send(ref);
        ASSERT_EQ(e.rc, 0) << size << e.Text();
        bool afterExecute = true;
        while (sent < value.size()) {
            // the execute reply (behind its result count) and each write reply
            // name the values still open
            const std::size_t at = afterExecute ? 11 : 0;
            afterExecute = false;
            ASSERT_EQ(kw::GetI16(e.data, at), 1)
                << size << " sent " << sent << " data " << e.data.size() << " first " << int(e.data[0]);
            std::vector<uint8_t> descr(e.data.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                       e.data.begin() + static_cast<std::ptrdiff_t>(at + 3 + 48));
            // A write request has kind 28 and no text. Its data part is the count, then marker,
            // descriptor and piece.
            Start(28);
            std::array<uint8_t, 2> count{};
            kw::PutI16(count, 0, 1);
            Append(count);
            // Keeps 49 bytes for the marker and descriptor before the piece and 49 for the closing
            // pair behind the last one. With 2 bytes of count a piece can have 8240 - 2 - 98 =
            // 8140 bytes.
            const std::size_t room = static_cast<std::size_t>(8240 - DataLength() - 49 - 49);
            const std::size_t n = std::min(room, value.size() - sent);
            const bool last = sent + n == value.size();
            descr[27] = last ? 2 : 0;
            // The marker and the descriptor are not appended yet, so their 49 bytes are added: the
            // piece begins at 2 + 49 + 1 = 52.
            kw::PutI16(descr, 28, static_cast<int16_t>(DataLength() + 49 + 1));
            kw::PutI16(descr, 30, static_cast<int16_t>(n));
            std::vector<uint8_t> marker{252};
            Append(marker);
            Append(descr);
            Append(std::span(value).subspan(sent, n));
            sent += n;
            if (last) {
                // Behind the last piece a second descriptor in state 5 closes the list, so the
                // count at the start of the data part is raised from 1 to 2.
                kw::PutI16(std::span(DataAt(1), 2), 0, 2);
                descr[27] = 5;
                Append(marker);
                Append(descr);
            }
            e = Send(ref);
            ASSERT_EQ(e.rc, 0) << size << e.Text();
        }
        // Read back.
        StartExecute(sel.Pid());
        // In the SELECT the output comes first, so the key is the second parameter.
        Item(sp[1].pos, 0, Num(size, 5));
        Reply r = Send(ref);
        ASSERT_EQ(r.rc, 0) << r.Text();
        std::vector<uint8_t> got;
        if (size <= 254) {
            EXPECT_EQ(r.data[11], 0) << "inline LONG BYTE";
            got.assign(r.data.begin() + 12, r.data.begin() + 12 + size);
        } else {
            ASSERT_EQ(r.data[11], 252) << "a descriptor";
            std::vector<uint8_t> descr(r.data.begin() + 12, r.data.begin() + 60);
            EXPECT_EQ(descr[27], 3);
            int requests = 0;
            for (;;) {
                // A read request has kind 29 and sends the descriptor back with the length wanted.
                // For the value of 255 bytes this asks for far more than there is, and the server
                // sends what it has.
                Start(29);
                std::array<uint8_t, 2> count{};
                kw::PutI16(count, 0, 1);
                Append(count);
                kw::PutI16(descr, 30, static_cast<int16_t>(24552 - got.size()));
                std::vector<uint8_t> marker{252};
                Append(marker);
                Append(descr);
                Reply g = Send(ref);
                ASSERT_EQ(g.rc, 0) << g.Text();
                ++requests;
                ASSERT_EQ(kw::GetI16(g.data, 0), 1);
                ASSERT_EQ(g.data[2], 252);
                // The descriptor of the reply replaces the one that was sent, so the next request
                // goes on where this one ended. Sending the old one again would ask for the same
                // piece.
                descr.assign(g.data.begin() + 3, g.data.begin() + 51);
                const int pos = kw::GetI16(descr, 28);
                const int len = kw::GetI16(descr, 30);
                // The position in the descriptor counts from 1, hence the - 1. The byte right
                // behind the piece is the 255 that ends the list.
                got.insert(got.end(), g.data.begin() + pos - 1, g.data.begin() + pos - 1 + len);
                EXPECT_EQ(g.data[static_cast<std::size_t>(pos - 1 + len)], 255) << "end of the list";
                // State 0 means that more is to come. The last piece has state 1 when the value
                // came in a single read and 2 when there were several.
                if (descr[27] != 0) {
                    EXPECT_EQ(descr[27], requests == 1 ? 1 : 2);
                    break;
                }
            }
            if (size > 8240) {
                EXPECT_GE(requests, 3);
            }
        }
        EXPECT_EQ(got, value) << size;
    }
}

// LIKE takes the extended wildcards: ? one character, * any run; the escape
// character makes them literal.
TEST_F(Server, LikeTakesQuestionMarkAndStar)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE W (K FIXED(3) KEY, M CHAR(4))").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO W VALUES (1, 'SE')").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO W VALUES (2, 'A*C')").rc, 0);
    const struct {
        const char* condition;
        int rc;
    } cases[] = {
        {"M LIKE '?E'", 0},
        {"M LIKE '?e'", 100},
        {"M LIKE '??E'", 100},
        {"M LIKE 'S*'", 0},
        {"M LIKE '*E'", 0},
        {"M LIKE 'A\\*C' ESCAPE '\\' AND K = 2", 0},
        {"M LIKE 'A\\*' ESCAPE '\\'", 100},
        {"M LIKE '_E'", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Direct(ref, std::string("SELECT FIRST K INTO :k FROM W WHERE ") + c.condition).rc, c.rc)
            << c.condition;
}

// A LONG value stays readable after its last piece, until its descriptor is
// closed with state 7 or the transaction ends.
TEST_F(Server, LongValueLivesUntilClosedOrTransactionEnd)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE LL (K FIXED(3) KEY, V LONG)").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO LL VALUES (1, '" + std::string(300, 'x') + "')").rc, 0);
    // The value has 300 bytes, more than fit inline, so the row gives a descriptor behind the
    // marker 252.
    auto select = [&] {
        Reply r = Direct(ref, "SELECT DIRECT V INTO :v FROM LL KEY K = 1");
        EXPECT_EQ(r.rc, 0) << r.Text();
        EXPECT_EQ(r.data[11], 252);
        return std::vector<uint8_t>(r.data.begin() + 12, r.data.begin() + 60);
    };
    // Takes the descriptor as a copy, so d keeps the state that the SELECT gave and the same
    // descriptor can be sent again and again.
    auto read = [&](std::vector<uint8_t> descr, uint8_t state) {
        Start(29);
        std::array<uint8_t, 2> count{1, 0};
        Append(count);
        descr[27] = state;
        kw::PutI32(descr, 20, 1);
        kw::PutI16(descr, 30, 8000);
        std::vector<uint8_t> marker{252};
        Append(marker);
        Append(descr);
        return Send(ref);
    };
    std::vector<uint8_t> d = select();
    EXPECT_EQ(read(d, 3).rc, 0);
    Reply again = read(d, 3);
    ASSERT_EQ(again.rc, 0) << "read again after the last piece";
    // The reply has two bytes of count and the marker before the descriptor, so its length field
    // lies at 3 + 30.
    EXPECT_EQ(kw::GetI16(again.data, 3 + 30), 300);
    EXPECT_EQ(read(d, 7).rc, 0) << "closed";
    EXPECT_NE(read(d, 3).rc, 0);
    // The descriptor read so far is closed, so the second half needs a new one. This one is never
    // closed with state 7, and the commit alone ends it.
    d = select();
    ASSERT_EQ(read(d, 6).rc, 0);
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    EXPECT_NE(read(d, 3).rc, 0) << "dropped with the transaction";
}

// FREAD COLUMN and READ COLUMN as the module loader sends them.
TEST_F(Server, FreadAndReadColumn)
{
    int32_t ref = Logon();
    // An image larger than two packets, with zero bytes in it, so that it must pass as binary and
    // in several pieces.
    std::vector<uint8_t> image(20000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 253);
    {
        std::string err;
        auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), false, err);
        ASSERT_TRUE(db);
        // The session takes over the database connection, which goes away with the block. The row
        // must be committed before that, as the reads come over another connection.
        ks::Session admin(std::move(db), 999, 0);
        admin.LogOnAs({"ALICE", ks::UserKind::Dba, "SYSDBA", ""});
        ASSERT_FALSE(admin.InsertRow(
            "SYSDBA", "SYSKELTORLIBRARY",
            {"OBJTYPE", "OWNER", "APPLICATION", "MODULE", "PROGLANG", "SUBTYPE", "VERSION", "OBJ"},
            {"MODULE", "ALICE", "PROG", "MOD1", "KELTOR", "CODE", "TEST",
             std::string(image.begin(), image.end())}));
        ASSERT_FALSE(admin.Commit());
    }
    // The statements are built from pieces of 30 characters. A longer string would be cut off
    // without notice, and some here have exactly 30.
    auto piece = [](std::string s) {
        s.resize(30, ' ');
        return s;
    };
    std::string owner = "SYSDBA";
    owner.resize(18, ' ');
    std::string fread = std::string("FREAD COLUMN").append(17, ' ') + "\"" + owner +
                        piece("\".SYSKELTORLIBRARY.OBJ KEY") + piece("OBJTYPE = :T, \"OWNER\" = :O,") +
                        piece("APPLICATION = :A, MODULE = :M,") + piece("PROGLANG = :TL, SUBTYPE = :C, ") +
                        piece("\"VERSION\" = :V AS :P LENGTH") + piece("OUT :lo LENGTH :l BUFFER :b");
    Reply p = ParseStmt(ref, fread);
    ASSERT_EQ(p.rc, 0) << p.Text();
    auto fp = p.Params();
    ASSERT_EQ(fp.size(), 11u);
    // The first seven parameters are the key values, followed by the handle, two lengths and the
    // buffer. The handle has 8 bytes behind its defined byte and fills positions 1 to 9, so the
    // first length starts at 10.
    EXPECT_EQ(fp[7].pos, 1);
    EXPECT_EQ(fp[8].pos, 10);
    EXPECT_EQ(fp[10].pos, 22);
    StartExecute(p.Pid());
    auto name = [](std::string s, std::size_t n = 18) {
        s.resize(n, ' ');
        return Bytes(s);
    };
    const char* keys[] = {"MODULE", "ALICE", "PROG", "MOD1", "KELTOR", "CODE"};
    for (int i = 0; i < 6; ++i) Item(fp[static_cast<std::size_t>(i)].pos, ' ', name(keys[i]));
    Item(fp[6].pos, ' ', name("TEST", 4));
    Reply f = Send(ref);
    ASSERT_EQ(f.rc, 0) << f.Text();
    std::vector<uint8_t> handle(f.data.begin() + 1, f.data.begin() + 9);
    const int64_t first = NumberAt(f.data, 10);
    // The defined byte of the buffer is at position 22, index 21. The contents begin at index 22
    // and fill the packet: 8240 - 22 = 8218 bytes.
    EXPECT_EQ(first, 8240 - 22);
    std::vector<uint8_t> got(f.data.begin() + 22, f.data.begin() + 22 + first);
    Reply rp = ParseStmt(ref, piece("READ COLUMN :P POS :pos LENGTH") +
                                  piece(" IN :li LENGTH OUT :lo BUFFER ") + piece(":buf"));
    ASSERT_EQ(rp.rc, 0) << rp.Text();
    auto rpp = rp.Params();
    // Reads the rest with the handle, asking for at most 7829 bytes a time. After the first 8218
    // bytes the reads start at 8219 and 16048, and the second one brings the remaining 3953.
    while (got.size() < image.size()) {
        StartExecute(rp.Pid());
        Item(rpp[0].pos, 0, handle);
        Item(rpp[1].pos, 0, Num(static_cast<int64_t>(got.size()) + 1));
        Item(rpp[2].pos, 0, Num(7829));
        Reply r = Send(ref);
        ASSERT_EQ(r.rc, 0) << r.Text();
        // A position from 1 points at the defined byte, so used as an index it falls on the first
        // byte of the value.
        const int64_t n = NumberAt(r.data, static_cast<std::size_t>(rpp[3].pos));
        ASSERT_GT(n, 0);
        EXPECT_LE(n, 7829);
        got.insert(got.end(), r.data.begin() + rpp[4].pos, r.data.begin() + rpp[4].pos + n);
    }
    EXPECT_EQ(got, image);
}

TEST_F(Server, InjectedFaults)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE F (K FIXED(3) KEY)").rc, 0);
    Reply p = ParseStmt(ref, "INSERT INTO F VALUES (?)");
    ASSERT_EQ(p.rc, 0);
    // -8: the client parses again and executes the new parse id.
    KsInjectReturnCode(-8);
    StartExecute(p.Pid());
    Item(1, 0, Num(1, 3));
    EXPECT_EQ(Send(ref).rc, -8);
    Reply again = ParseStmt(ref, "INSERT INTO F VALUES (?)");
    ASSERT_EQ(again.rc, 0);
    EXPECT_NE(again.Pid(), p.Pid());
    const ParseId first = p.Pid();
    const ParseId second = again.Pid();
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 4, second.begin())) << "same session id";
    StartExecute(again.Pid());
    Item(1, 0, Num(1, 3));
    EXPECT_EQ(Send(ref).rc, 0);
    // Transport failure: nothing runs.
    KsInjectTransportFailure(3, "line down");
    uint8_t code = 0;
    Start(0);
    Text("INSERT INTO F VALUES (2)");
    Send(ref, &code);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(Direct(ref, "SELECT DIRECT K INTO :k FROM F KEY K = 2").rc, 100);
    // Warning word beside a good result.
    KsInjectWarning(0x8000 | 0x4000);
    Reply w = Direct(ref, "SELECT DIRECT K INTO :k FROM F KEY K = 1");
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(static_cast<uint16_t>(w.errPos), 0xC000);
    // Parse-id disposition: 2 sends the statement again as it stands.
    KsInjectParseDisposition(2);
    Reply d = ParseStmt(ref, "INSERT INTO F VALUES (3)");
    // The disposition stands in byte 10 of the parse id.
    EXPECT_EQ(d.Pid()[10], 2);
    StartExecute(d.Pid());
    EXPECT_EQ(Send(ref).rc, -8) << "a parse id handed out for a direct statement is not kept";
    // A parse id of another connection is unknown here.
    int32_t other = Logon();
    StartExecute(again.Pid());
    Item(1, 0, Num(5, 3));
    EXPECT_EQ(Send(other).rc, -8);
}

TEST_F(Server, DateFormatsFollowSetFormat)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE D (K FIXED(3) KEY, DT DATE, TM TIME)").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO D VALUES (1, '20240131', '00134500')").rc, 0);
    ASSERT_EQ(Direct(ref, "SET FORMAT EUR").rc, 0);
    Reply r = Direct(ref, "SELECT DIRECT DT, TM INTO :d, :t FROM D KEY K = 1");
    ASSERT_EQ(r.rc, 0);
    // Behind the 11 bytes of result count and a defined byte the date fills 12 to 21. The defined
    // byte of the time is at 22 and its 8 characters begin at 23. Stored as 00134500, the time
    // comes out as 13.45.00.
    EXPECT_EQ(std::string(r.data.begin() + 12, r.data.begin() + 22), "31.01.2024");
    EXPECT_EQ(std::string(r.data.begin() + 23, r.data.begin() + 31), "13.45.00");
    // A date written in the format compares with the stored one.
    EXPECT_EQ(Direct(ref, "SELECT FIRST K INTO :k FROM D WHERE DT = '2024-01-31'").rc, 0);
}

TEST_F(Server, TheInterruptByteStopsARunningStatement)
{
    int32_t ref = Logon();
    ASSERT_EQ(Direct(ref, "CREATE TABLE N (K FIXED(9) KEY)").rc, 0);
    ASSERT_EQ(Direct(ref, "INSERT INTO N VALUES (1)").rc, 0);
    // Each round doubles the rows. Nine rounds, with k from 1 to 256, turn one row into 512 with
    // the keys 1 to 512, so the join of three copies has 512 * 512 * 512, about 134 million,
    // combinations to count.
    for (int k = 1; k <= 256; k *= 2)
        ASSERT_EQ(Direct(ref, "INSERT INTO N SELECT K + " + std::to_string(k) + " FROM N").rc, 0);
    const std::string cross = "SELECT FIRST COUNT(*) INTO :c FROM N A, N B, N C";
    // The byte is set before the statement starts, so the test needs no second thread. It must be
    // cleared before the next statement, which would be stopped as well.
    volatile uint8_t byte = 1;
    KsSetInterruptByte(&byte);
    EXPECT_EQ(Direct(ref, cross).rc, -102);
    byte = 0;
    EXPECT_EQ(Direct(ref, "SELECT FIRST K INTO :k FROM N").rc, 0) << "the session goes on";
    // The byte is a local variable, so the server must let go of its address before the test
    // returns.
    KsSetInterruptByte(nullptr);
}

TEST_F(Server, AnOpenThatFailsSaysWhatFailed)
{
    // Returns the error text of an open that must fail, without the blanks that fill it up to 40
    // characters. A text of blanks alone becomes empty, because npos + 1 is 0.
    auto openText = [](std::string_view db) {
        int32_t ref = 0;
        std::array<char, 40> t{};
        EXPECT_NE(KsOpen("", db, 0, ref, t), 0);
        std::string s(t.begin(), t.end());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(openText("NOSUCH"), "NOSUCH: No such file or directory");
    {
        std::string err;
        auto holder = ks::Db::Open(ks::DatabasePath("TESTDB"), false, err);
        ASSERT_TRUE(holder) << err;
        // The lock lasts as long as holder, so the open that must fail is tried inside the block.
        ASSERT_FALSE(holder->Exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE"));
        EXPECT_EQ(openText("TESTDB"), "TESTDB: locked by another process");
    }
    // The file has the right name and place, but 4096 times 'x' is no SQLite header.
    std::ofstream(dir_ / "JUNK.db") << std::string(4096, 'x');
    EXPECT_EQ(openText("JUNK"), "JUNK: not a server database");
}

TEST_F(Server, RightsOfUserKinds)
{
    int32_t ref = Open();
    ASSERT_EQ(Connect(ref, "BOB", "hunter2").rc, 0);
    EXPECT_EQ(Direct(ref, "CREATE TABLE MINE (K FIXED(3))").rc, -5001) << "a STANDARD user creates no tables";
    int32_t util = 0;
    std::array<char, 40> t{};
    // The third argument 2 asks for a utility session. The open succeeds for anyone, and the user
    // kind is checked at the logon that follows.
    ASSERT_EQ(KsOpen("", "TESTDB", 2, util, t), 0);
    refs_.push_back(util);
    EXPECT_EQ(Connect(util, "BOB", "hunter2").rc, -5001) << "utility sessions are for DBAs";
    EXPECT_NE(KsOpen("remote", "TESTDB", 0, util, t), 0);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 24), "Database TESTDB not star");
    EXPECT_NE(KsOpen("", "../etc", 0, util, t), 0) << "only plain database names";
}

} // namespace

namespace {

// Fills up with blanks but never cuts: a string longer than n stays whole, unlike with a plain
// resize.
std::string Pad(std::string s, std::size_t n)
{
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// The catalog reads of the session layer, spelled as it builds them.
TEST_F(Server, SettingsMessagesAndHelpStatements)
{
    int32_t ref = Logon();
    const std::string owner = "\"" + Pad("SYSDBA", 18) + "\"";
    const std::string user = Pad("ALICE", 18);
    // Presentation sets: insert one, read them back through the view.
    std::string ins = Pad("INSERT INTO", 40) + Pad(owner + ".SYSPRESENTATION_W", 40) + Pad(" VALUES (", 40) +
                      "'" + user + "','" + Pad("DEFAULT", 18) + "'";
    // Adds 48 values of five characters, the digits 0 to 8 in turn, each padded with blanks.
    for (int i = 0; i < 48; ++i) ins += ",'" + Pad(std::to_string(i % 9), 5) + "'";
    ins += Pad(")", 40);
    ASSERT_EQ(Direct(ref, ins).rc, 0) << Direct(ref, ins).Text();
    Start(3);
    Text("SELECT \"" + Pad("SYSPRESRESTABL", 18) + "\" (*) FROM " + Pad(owner + ".SYSPRESENTATION_R", 40) +
         "WHERE USERNAME = '" + user + "'," + Pad("WITH LOCK ISOLATION LEVEL 0", 40));
    Item(1, 0xFF, std::vector<uint8_t>{});
    Reply r = Send(ref);
    ASSERT_EQ(r.rc, 0) << r.Text();
    Start(0);
    Text("MFETCH  NEXT   " + Pad("SYSPRESRESTABL", 18));
    // The low byte comes first, so this asks for 8 rows. One set was stored, so one row comes
    // back.
    std::array<uint8_t, 2> eight{8, 0};
    Append(eight);
    Reply f = Send(ref);
    ASSERT_EQ(f.rc, 0) << f.Text();
    EXPECT_EQ(kw::GetI16(f.data, 11), 1);
    // The row begins at 13. USERNAME takes a defined byte and 18 characters, so the value of the
    // second column starts at 14 + 19 = 33.
    EXPECT_EQ(std::string(f.data.begin() + 14 + 19, f.data.begin() + 14 + 19 + 7), "DEFAULT");
    // 13 bytes before the row, two names of 19 bytes and 48 values of 6 make 339 bytes, so the
    // reply ends with its one row.
    EXPECT_EQ(f.data.size(), 13u + 2 * 19 + 48 * 6);
    // Settings row: delete (100 when there is none), insert with SET, read by KEY.
    EXPECT_EQ(Direct(ref, Pad("DELETE", 40) + Pad(owner + ".SYSSET_W", 40) +
                              Pad(" KEY USERNAME = '" + user + "'", 40))
                  .rc,
              100);
    ASSERT_EQ(Direct(ref, Pad("INSERT", 40) + Pad(owner + ".SYSSET_W", 40) + Pad(" SET", 5) +
                              Pad("USERNAME", 18) + "= '" + user + "'," + Pad("LANGUAGE", 18) + "= 'DEU'," +
                              Pad("NULLVALUE", 18) + "= '" + Pad("?", 20) + "'")
                  .rc,
              0);
    // Without INTO the text part describes the row and the data part holds it. The position of
    // LANGUAGE is read from the description, at offset 22 of its 24 bytes, and then used to find
    // the value.
    Reply s = Direct(ref,
                     Pad("SELECT DIRECT", 20) + Pad("LANGUAGE", 18) + "," + Pad("NULLVALUE", 18) +
                         Pad(" FROM", 20) + Pad(owner + ".SYSSET_R", 40) +
                         Pad(" KEY USERNAME = '" + user + "'", 40) + Pad("WITH LOCK ISOLATION LEVEL 0", 40),
                     3);
    ASSERT_EQ(s.rc, 0) << s.Text();
    ASSERT_EQ(kw::GetI16(s.text, 0), 2);
    const int pos = kw::GetI16(s.text, 2 + 22);
    EXPECT_EQ(std::string(s.data.begin() + 11 + pos, s.data.begin() + 11 + pos + 3), "DEU");
    // Message preload and the help page.
    ASSERT_EQ(Direct(ref, "COMMIT WORK").rc, 0);
    AsAdmin("INSERT INTO SYSDBA.SYSMESSAGES VALUES ('ENG', 11, 'eleven')");
    AsAdmin("INSERT INTO SYSDBA.SYSMESSAGES VALUES ('ENG', 20, 'twenty')");
    AsAdmin("INSERT INTO SYSDBA.SYSHELP VALUES ('ENG', 'START', 1, 'first line', 'T ')");
    Reply m =
        Direct(ref, Pad("SELECT ", 7) + Pad("SYSMESSAGES_RESULT", 18) + Pad(" (MSGNO, MSGTEXT) FROM", 25) +
                        Pad(" SYSDBA.SYSMESSAGES", 40) + Pad(" WHERE LANGUAGE =", 40) + "'ENG'" +
                        Pad(" AND (", 7) + Pad(" MSGNO BETWEEN", 20) + Pad("10", 10) + Pad(" AND", 5) +
                        Pad("12", 10) + Pad(" OR", 5) + Pad(" MSGNO IN (", 12) + Pad("20", 10) + "))");
    ASSERT_EQ(m.rc, 0) << m.Text();
    // Message 11 lies between 10 and 12, and 20 is in the list, so the result count is 2.
    EXPECT_EQ(NumberAt(m.data, 1 + kw::GetI16(m.text, 0) * 0), 2);
    Reply h =
        Direct(ref, Pad("select  syshelpresult (lineno,", 30) + Pad("       line, help_mode ) from ", 30) +
                        Pad(owner + ".SYSHELP", 40) + Pad(" where   language =           ", 30) + "'ENG'" +
                        Pad(" and    help_id =             ", 30) + "'" + Pad("START", 12) + "'" +
                        Pad("  and   lineno between        ", 30) + "0001" + Pad(" and", 30) + "0018");
    ASSERT_EQ(h.rc, 0) << h.Text();
    // The call privilege: no row gives 100.
    Reply c = Direct(ref, Pad("SELECT FIRST  PRIVILEGE", 30) + Pad("INTO :priv    FROM", 29) + owner +
                              ".SYSKELTCALL WHERE  \"OWNER\"      = 'X' AND APPLICATION = 'Y' ");
    EXPECT_EQ(c.rc, 100) << c.Text();
}

// The statements of fixed text that a connection keeps prepared: one
// statement for uses in turn, each use starting afresh and leaving no read
// open; a nested use of the same text gets one of its own; a changed table
// is seen.
TEST_F(Server, KeptStatementsStartAfreshAndFollowTheSchema)
{
    std::string error;
    auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), false, error);
    ASSERT_TRUE(db) << error;
    ASSERT_FALSE(db->Exec("CREATE TABLE kept (a INTEGER); INSERT INTO kept VALUES (1), (2)"));
    // A parameter that is not bound is NULL in SQLite, so the text gives every row without a
    // binding and one row with it. That makes a binding left over from an earlier use visible.
    constexpr std::string_view kRead = "SELECT * FROM kept WHERE ?1 IS NULL OR a = ?1";
    ks::SqlError err;
    sqlite3_stmt* first = nullptr;
    {
        ks::KeptStmt s = db->Kept(kRead, err);
        ASSERT_TRUE(s) << err.text;
        first = s.get();
        sqlite3_bind_int(s.get(), 1, 2);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), 2);
        {
            // The outer use stands in the middle of its rows. Sharing its statement would reset it
            // and carry its binding over, whereas a statement of its own starts at the first row,
            // 1.
            ks::KeptStmt nested = db->Kept(kRead, err);
            ASSERT_TRUE(nested);
            EXPECT_NE(nested.get(), first) << "the text is in use";
            ASSERT_EQ(sqlite3_step(nested.get()), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(nested.get(), 0), 1);
        }
        EXPECT_EQ(sqlite3_step(s.get()), SQLITE_DONE) << "the outer use goes on where it was";
    }
    // The statement outlives the KeptStmt, because the connection keeps it. The end of a use must
    // reset it, as a statement that is still busy holds its read open.
    EXPECT_EQ(sqlite3_stmt_busy(first), 0) << "no read stays open";
    {
        ks::KeptStmt s = db->Kept(kRead, err);
        EXPECT_EQ(s.get(), first);
        int rows = 0;
        while (sqlite3_step(s.get()) == SQLITE_ROW) ++rows;
        EXPECT_EQ(rows, 2) << "the binding of the last use is gone";
    }
    ASSERT_FALSE(db->Exec("DROP TABLE kept; CREATE TABLE kept (a INTEGER, b TEXT); "
                          "INSERT INTO kept VALUES (7, 'x')"));
    {
        ks::KeptStmt s = db->Kept(kRead, err);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        // The columns are counted after the step: SQLite compiles the kept statement again when it
        // is stepped and finds the schema changed, and only then does SELECT * cover both columns.
        EXPECT_EQ(sqlite3_column_count(s.get()), 2);
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), 7);
    }
    ks::KeptStmt bad = db->Kept("SELECT * FROM no_such_table", err);
    EXPECT_FALSE(bad);
    EXPECT_NE(err.rc, 0);
}

// Exchanges of several threads, each on a connection of its own, are
// answered one at a time, each on its own packet.
TEST_F(Server, ExchangesOfSeveralThreadsAreAnsweredOneAtATime)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<int32_t> refs;
    for (int t = 0; t < kThreads; ++t) refs.push_back(Open());
    // Each thread counts in an element of its own, so no lock is needed. The checks on the counts
    // wait until all threads have been joined.
    std::vector<int> answered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own packet, because the one in the fixture is shared. The reply
            // is written over the request, so the packet is cleared and filled again in each
            // round.
            SqlPacket packet{};
            for (int k = 0; k < kRounds; ++k) {
                packet.bytes.fill(0);
                kw::Header h;
                h.kind = 4;
                h.appId = {'6', '1', '1', '1', '2', 'V', 'X', 'R'};
                const std::string_view text = "COMMIT WORK";
                h.textLength = static_cast<int16_t>(text.size());
                kw::WriteHeader(packet.all(), h);
                std::copy(text.begin(), text.end(), packet.body().begin());
                int32_t len = 0;
                std::array<char, 40> err{};
                const uint8_t code = KsExchange(refs[static_cast<std::size_t>(t)], packet.bytes,
                                                kw::PacketLength(h.textLength, 0), len, err);
                // Not connected: every request but CONNECT is refused.
                if (code == 0 && kw::ReadHeader(packet.all()).returnCode == -8002)
                    ++answered[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answered[static_cast<std::size_t>(t)], kRounds) << t;
}

// Exchanges that change from one connection to another reach each its own
// session; a closed connection answers no more, the others still do.
TEST_F(Server, EachExchangeReachesTheSessionOfItsConnection)
{
    const int32_t a = Open();
    const int32_t b = Open();
    ASSERT_EQ(Connect(a, "ALICE", "secret").rc, 0);
    // Goes back and forth between a, which is logged on, and b, which is not. Each answer tells
    // which session the request reached: 0 from a and -8002 from b.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Direct(a, "COMMIT WORK").rc, 0) << k;
        EXPECT_EQ(Direct(b, "COMMIT WORK").rc, -8002) << k << ": b is not connected";
    }
    KsClose(b);
    uint8_t transport = 0;
    Start(0);
    Text("COMMIT WORK");
    Send(b, &transport);
    EXPECT_EQ(transport, kw::kTcBroken);
    EXPECT_EQ(Direct(a, "COMMIT WORK").rc, 0);
    // The exchange with a must not bring b back. The packet is built again because the exchange
    // with a used it.
    Start(0);
    Text("COMMIT WORK");
    Send(b, &transport);
    EXPECT_EQ(transport, kw::kTcBroken);
}

} // namespace
