// DbNumber conversions and date formats of the server's value layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ksdialect.h"
#include "ksvalues.h"

namespace {

// Encodes a decimal text into a DbNumber of the given shape. The buffer holds one leading byte and
// then two digits per byte: 5 digits need (5+1)/2+1 = 4 bytes, 2 digits need 2. It starts as 0xEE,
// so a byte the encoder leaves out shows up in the comparison. The text must be a valid number,
// because the parsed result is dereferenced unchecked.
std::vector<uint8_t> Enc(std::string_view text, int digits, int fraction, ks::NumFit* fit = nullptr)
{
    std::vector<uint8_t> b(static_cast<std::size_t>((digits + 1) / 2 + 1), 0xEE);
    auto f = ks::EncodeDbNumber(*ks::DecimalFromText(text), digits, fraction, b);
    if (fit) *fit = f;
    return b;
}

// Pins the stored bytes themselves, not just the round trip, since an encoder and decoder that
// share a mistake would still agree with each other.
TEST(KsValues, DbNumberLayout)
{
    // One number, its shape as total digits and fraction digits, and the exact bytes expected for
    // it.
    struct Case {
        std::string_view text;
        int digits;
        int fraction;
        std::vector<uint8_t> bytes;
    };
    // A positive number starts with 0xC0 plus its exponent, the digits being read as 0.ddd: 12345
    // is 0.12345 times 10^5, so 0xC5 and then 12 34 50. 0.05 is 0.5 times 10^-1, so 0xBF. A
    // negative number starts with 0x40 minus the exponent and holds the ten's complement of its
    // digits: for -123 that is 0x3D and 1000 - 123 = 877, stored as 87 70. Zero has the leading
    // byte 0x80.
    const Case cases[] = {
        {"0", 1, 0, {0x80, 0x00}},
        {"1", 1, 0, {0xC1, 0x10}},
        {"10", 2, 0, {0xC2, 0x10}},
        {"12345", 5, 0, {0xC5, 0x12, 0x34, 0x50}},
        {"2147483647", 10, 0, {0xCA, 0x21, 0x47, 0x48, 0x36, 0x47}},
        {"-2147483648", 10, 0, {0x36, 0x78, 0x52, 0x51, 0x63, 0x52}},
        {"-1", 1, 0, {0x3F, 0x90}},
        {"-123", 3, 0, {0x3D, 0x87, 0x70}},
        {"-99", 2, 0, {0x3E, 0x01}},
        {"0.05", 2, 2, {0xBF, 0x50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enc(c.text, c.digits, c.fraction), c.bytes) << c.text;
        // The way back must give the very text that went in, with no padding zeros from the unused
        // half-byte. The assertion comes first because the result is dereferenced after it.
        auto back = ks::DecodeDbNumber(c.bytes);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->ToText(), c.text);
    }
    ks::NumFit fit{};
    // 100 needs three digits and the shape has two, so the number does not fit.
    Enc("100", 2, 0, &fit);
    EXPECT_EQ(fit, ks::NumFit::Overflow);
    // With fraction -1 the two digits count from the first significant one, not from the decimal
    // point: 2.57 becomes 2.6, stored as C1 26, and the lost digit is reported as Rounded.
    EXPECT_EQ(Enc("2.57", 2, -1, &fit), (std::vector<uint8_t>{0xC1, 0x26}));
    EXPECT_EQ(fit, ks::NumFit::Rounded);
    // Rounded to two places 999.995 becomes 1000.00, which moves the exponent from 3 to 4. Just
    // the bytes of the two calls are compared.
    EXPECT_EQ(Enc("999.995", 5, 2, &fit), Enc("1000", 5, 2)) << "rounding carries into a new digit";
    EXPECT_FALSE(ks::DecodeDbNumber(std::vector<uint8_t>{0x00, 0x10})) << "0x00 is no number";
    EXPECT_FALSE(ks::DecodeDbNumber(std::vector<uint8_t>{0xC1, 0xAB})) << "a half-byte above 9";
}

TEST(KsValues, EighteenDigitIntegersStayExact)
{
    // These values lie beyond 2^53, where a double no longer holds every integer, so a detour
    // through floating point would change the last digits.
    for (int64_t v : {999999999999999999LL, -999999999999999999LL, 100000000000000001LL}) {
        // Eighteen digits take nine bytes, plus the leading one.
        std::vector<uint8_t> b(10);
        ASSERT_EQ(ks::EncodeDbNumber(ks::DecimalFromInt64(v), 18, 0, b), ks::NumFit::Exact);
        auto d = ks::DecodeDbNumber(b);
        ASSERT_TRUE(d && d->IsInt64());
        EXPECT_EQ(d->ToInt64(), v);
    }
}

// The integer reading of request values gives what the general reading
// gives, and leaves every other number to it.
TEST(KsValues, IntegerReadingAgreesWithTheGeneralOne)
{
    using B = std::vector<uint8_t>;
    // Besides plain integers the list has forms an encoder would not normally write, such as
    // leading zeros or digits cut short. C3 01 20 has exponent 3 and the digits 012, which makes
    // 12; C8 12 has exponent 8 and two digits, so six zeros follow and it is 12000000.
    const B cases[] = {
        {0x80, 0x00},                                                       // zero
        {0x80, 0x12},                                                       // zero whatever follows
        {0xC1, 0x10},                                                       // 1
        {0xC5, 0x12, 0x34, 0x50},                                           // 12345
        {0xC3, 0x01, 0x20},                                                 // a leading zero: 12
        {0xC4, 0x00, 0x00},                                                 // zero digits: 0
        {0xCA, 0x21, 0x47, 0x48, 0x36, 0x47},                               // 2147483647
        {0xD2, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99},       // 18 nines
        {0xD3, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 19 digits: not int64
        {0xD3, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 19 places, 18 digits
        {0xC8, 0x12},                   // 12000000: zeros beyond the bytes
        {0xC1, 0x25},                   // 2.5: a fraction
        {0xBF, 0x50},                   // 0.05
        {0xC0, 0x50},                   // 0.5
        {0x3F, 0x90},                   // -1
        {0x3D, 0x87, 0x70},             // -123
        {0xC1, 0xAB},                   // a half-byte above 9
        {0xC2, 0x1A},                   // one in the second place
        {0x00, 0x10},                   // no number
        {0xFF, 0x10},                   // exponent 63
        {0xFF, 0x00},                   // exponent 63, zero digits: 0
        {0xD3, 0x01},                   // 10^17: 18 digits, zeros beyond the bytes
        {0xD4, 0x01},                   // 10^18: 19 digits
        {0xC3, 0x12, 0x30, 0x00, 0x01}, // a non-zero digit behind the zeros of a fraction
        {0xC3, 0x12, 0x35},             // 12.35: a fraction beside the last digit
        {0xC4, 0x1A, 0x00},             // a half-byte above 9 in the second byte
        {0xC3, 0xA0},                   // a high half above 9 in the last digit
        {0xC5, 0x12},                   // 12000: zeros beyond the bytes, odd places
        {0xD2, 0x00, 0x00, 0x12},       // 18 places, leading zeros
        {0xD5, 0x00, 0x00, 0x01, 0x23}, // 21 places, leading zeros: 16 digits
        {0xD5, 0x12, 0x34},             // 21 places: 22 digits
        {0xC1},                         // no digit bytes: 0
    };
    // Each byte string goes through both readings. Where the integer reading accepts, the values
    // must match; where it declines, the general one must have a reason for that, so declining
    // everything would fail as well.
    for (const B& b : cases) {
        const auto general = ks::DecodeDbNumber(b);
        // A marker that no accepted case yields, so a declined reading that still wrote to v is
        // noticed.
        int64_t v = -7;
        if (ks::DecodeIntDbNumber(b, v)) {
            ASSERT_TRUE(general && general->IsInt64()) << testing::PrintToString(b);
            EXPECT_EQ(v, general->ToInt64()) << testing::PrintToString(b);
        } else {
            EXPECT_EQ(v, -7) << "untouched";
            // Left to the general way: only what is no non-negative int64 there.
            EXPECT_TRUE(!general || !general->IsInt64() || general->negative) << testing::PrintToString(b);
        }
    }
    // The loop compares two readings with each other; these two compare the integer reading with
    // fixed values, one short and one of the full 18 digits.
    int64_t v = 0;
    EXPECT_TRUE(ks::DecodeIntDbNumber(B{0xC5, 0x12, 0x34, 0x50}, v));
    EXPECT_EQ(v, 12345);
    EXPECT_TRUE(ks::DecodeIntDbNumber(B{0xD2, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, v));
    EXPECT_EQ(v, 999999999999999999LL);
}

// Integers written straight give the bytes and the fit of the general way,
// and read back as they were.
TEST(KsValues, IntegersEncodeAsTheirDecimal)
{
    // Small values, values with trailing zeros, odd and even digit counts, and the limits of
    // int64. INT64_MIN matters because its magnitude has no positive int64, so an encoder cannot
    // simply negate it.
    std::vector<int64_t> values = {0,
                                   1,
                                   -1,
                                   9,
                                   -9,
                                   10,
                                   -10,
                                   100,
                                   -100,
                                   12345,
                                   -12345,
                                   20,
                                   1200,
                                   7654321,
                                   -7654320,
                                   100000000000000000LL,
                                   99999,
                                   -99999,
                                   100000,
                                   2147483647,
                                   -2147483648LL,
                                   999999999999999999LL,
                                   -999999999999999999LL,
                                   1000000000000000000LL,
                                   INT64_MAX,
                                   INT64_MIN};
    // Every count of digits, at its edges.
    for (int64_t p = 1;; p *= 10) {
        // For p = 1000 this adds 999, 1000 and 1001 with both signs, so the step from three digits
        // to four is covered. The largest magnitude is 10^18 + 1, which can still be negated.
        // Duplicates of the list above do no harm.
        for (int64_t v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
        // The check stands before the step of the loop, because 10^19 is beyond int64 and signed
        // overflow is undefined.
        if (p == 1000000000000000000LL) break; // ten times more does not fit
    }
    // Pairs of digits and fraction. Narrow shapes force overflows, such as 12345 in four digits;
    // 38 digits hold every int64; fraction -1 makes the long values round to ten significant
    // digits.
    const std::pair<int, int> shapes[] = {{1, 0},  {4, 0},  {5, 0},  {5, 2},  {7, 1},
                                          {10, 0}, {18, 0}, {18, 4}, {38, 0}, {10, -1}};
    for (int64_t v : values) {
        for (const auto& [digits, fraction] : shapes) {
            const auto size = static_cast<std::size_t>((digits + 1) / 2 + 1);
            // Both buffers get the same filling, so bytes that neither encoder writes compare
            // equal, while a byte written by just one of them stands out.
            std::vector<uint8_t> general(size, 0xEE);
            std::vector<uint8_t> straight(size, 0xEE);
            const ks::NumFit a = ks::EncodeDbNumber(ks::DecimalFromInt64(v), digits, fraction, general);
            const ks::NumFit b = ks::EncodeInt64DbNumber(v, digits, fraction, straight);
            // The fit is compared along with the bytes, since a caller learns from it whether the
            // value was rounded or did not fit.
            EXPECT_EQ(a, b) << v << " in " << digits << "," << fraction;
            EXPECT_EQ(general, straight) << v << " in " << digits << "," << fraction;
            // Lies outside the range tested below, so it cannot pass for a value read back.
            int64_t back = -1;
            // Reading back is required just for exact, non-negative values of up to 18 digits. A
            // rounded value would differ from v, and the integer reading may leave negative or
            // longer numbers to the general one.
            if (b == ks::NumFit::Exact && v >= 0 && v <= 999999999999999999LL) {
                EXPECT_TRUE(ks::DecodeIntDbNumber(straight, back))
                    << v << " in " << digits << "," << fraction;
                EXPECT_EQ(back, v) << v << " in " << digits << "," << fraction;
            }
        }
    }
}

TEST(KsValues, DatesInEveryFormat)
{
    using ks::DateFormat;
    using ks::SqlType;
    // A type, a format and the text shown; the stored form is worked out in the loop.
    struct Case {
        SqlType type;
        DateFormat fmt;
        std::string_view shown;
    };
    // The date is a leap day, so a check of days per month has to know about leap years.
    const Case cases[] = {
        {SqlType::Date, DateFormat::Iso, "2024-02-29"}, {SqlType::Date, DateFormat::Usa, "02/29/2024"},
        {SqlType::Date, DateFormat::Eur, "29.02.2024"}, {SqlType::Date, DateFormat::Internal, "20240229"},
        {SqlType::Time, DateFormat::Iso, "23.05.09"},   {SqlType::Time, DateFormat::Jis, "23:05:09"},
        {SqlType::Time, DateFormat::Usa, "11:05 PM"},
    };
    for (const auto& c : cases) {
        // Dates are stored as year, month and day, times as 00 followed by hours, minutes and
        // seconds. The USA time shows no seconds, so its stored form needs 00 there: "11:05 PM"
        // could not give back the 09 of 00230509.
        const std::string stored =
            c.type == SqlType::Date ? "20240229" : (c.fmt == DateFormat::Usa ? "00230500" : "00230509");
        EXPECT_EQ(ks::FormatDateTime(c.type, stored, c.fmt), c.shown);
        // The way back gets no format and must recognise it from the text alone.
        EXPECT_EQ(ks::NormalizeDateTime(c.type, c.shown), stored) << c.shown;
    }
    EXPECT_FALSE(ks::NormalizeDateTime(SqlType::Date, "29-02-24"));
}

// Statements of the dialect and the SQLite text they become.
TEST(KsDialect, Translations)
{
    // K is the key column, which is why the FIRST and NEXT cases below order by it. The SQLite
    // name is a single quoted identifier with owner and table joined by a dot.
    ks::TableInfo t;
    t.owner = "SYSDBA";
    t.name = "T";
    t.sqlName = "\"SYSDBA.T\"";
    t.columns = {{"K", ks::FixedType(5), true, true, 1}, {"V", ks::CharType(10), true, false, 0}};
    ks::DialectEnv env;
    // ALICE is not the owner of T, so a plain T has to be found under SYSDBA, while the table she
    // creates becomes ALICE.X.
    env.user = "ALICE";
    env.catalogOwner = "SYSDBA";
    // Knows one table and gives null for any other name. It captures t by reference, so t must
    // outlive env.
    env.findTable = [&](std::string_view o, std::string_view n) -> const ks::TableInfo* {
        return o == "SYSDBA" && n == "T" ? &t : nullptr;
    };
    struct Case {
        std::string_view korval;
        std::string_view sqlite;
    };
    // Host variables are numbered in the order of the source, INTO included: with :v first, :k
    // becomes ?2 although :v has left the text. Lower-case names are folded to upper case, lock
    // and isolation clauses leave no trace, and NEXT turns the key value into a greater-than
    // condition with order and limit.
    const Case cases[] = {
        {"SELECT DIRECT V INTO :v FROM T KEY K = :k",
         "SELECT V FROM \"SYSDBA.T\" AS \"T\" WHERE K = ?2 LIMIT 1"},
        {"select v from \"SYSDBA\".t where k = 1, WITH LOCK ISOLATION LEVEL 0",
         "SELECT V FROM \"SYSDBA.T\" AS \"T\" WHERE K = 1"},
        {"SELECT FIRST (V) FROM T", "SELECT V FROM \"SYSDBA.T\" AS \"T\" ORDER BY \"T\".\"K\" LIMIT 1"},
        {"SELECT NEXT V INTO :v FROM T KEY K = 3",
         "SELECT V FROM \"SYSDBA.T\" AS \"T\" WHERE (K) > (3) ORDER BY \"T\".\"K\" LIMIT 1"},
        {"INSERT T SET K = 1, V = 'a''b'", "INSERT INTO \"SYSDBA.T\" (\"K\", \"V\") VALUES (1, 'a''b')"},
        {"UPDATE T (V) VALUES (?) KEY K = ?", "UPDATE \"SYSDBA.T\" AS \"T\" SET \"V\" = ?1 WHERE K = ?2"},
        {"DELETE SYSDBA.T KEY K = 2", "DELETE FROM \"SYSDBA.T\" AS \"T\" WHERE K = 2"},
        {"SELECT SYSDBA.T.V FROM T WHERE V LIKE 'A%' AND K > USER",
         "SELECT T.V FROM \"SYSDBA.T\" AS \"T\" WHERE V LIKE 'A%' AND K > ks_user()"},
        {"CREATE TABLE X (A CHAR(3) KEY, B FIXED(7,2) NOT NULL, C LONG, D DATE)",
         "CREATE TABLE \"ALICE.X\" (\"A\" CHAR(3) COLLATE KSPAD, \"B\" FIXED(7,2) NOT NULL, \"C\" LONG BLOB, "
         "\"D\" DATE CHAR COLLATE KSDT, PRIMARY KEY (\"A\"))"},
    };
    for (const auto& c : cases) {
        ks::SqlError err;
        ks::Plan p = ks::Translate(c.korval, env, err);
        ASSERT_FALSE(err) << c.korval << ": " << err.text;
        EXPECT_EQ(p.sql, c.sqlite) << c.korval;
    }
    ks::SqlError err;
    // The output variable :v comes first with io 1; :k is compared with K and so takes the type
    // FIXED(5).
    ks::Plan p = ks::Translate("SELECT V INTO :v FROM T WHERE K = :k", env, err);
    ASSERT_EQ(p.params.size(), 2u);
    EXPECT_EQ(p.params[0].io, 1);
    EXPECT_EQ(p.params[1].type, ks::FixedType(5)) << "an input takes the type of its column";
    // A name built into a statement stays one name.
    ks::Translate("SELECT * FROM \"T\"\"; DROP TABLE T\"", env, err);
    // The doubled quote belongs to the name, so the lookup asks for one long name that findTable
    // does not know. The error shows that the text behind the quote was not taken as a second
    // statement.
    EXPECT_EQ(err.rc, ks::kRcUnknownTable);
}

} // namespace
