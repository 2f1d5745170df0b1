// DbNumber arithmetic: case tables and a randomized check against exact
// integer arithmetic.
#include "vsp49_numarith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "dbnumber_testing.h"

using dbtest::decode;
using dbtest::intoGuarded;
using dbtest::num;
using dbtest::Outcome;

namespace {

using BinaryOp = void (*)(std::span<const std::uint8_t>, int, int, std::span<const std::uint8_t>, int, int,
                          std::span<std::uint8_t>, int, int, int, int&, NumResult&);
using UnaryOp = void (*)(std::span<const std::uint8_t>, int, int, std::span<std::uint8_t>, int, int, int,
                         int&, NumResult&);
using PlacesOp = void (*)(std::span<const std::uint8_t>, int, int, int, std::span<std::uint8_t>, int, int,
                          int, int&, NumResult&);

// Runs one operation on two numbers given as text. Positions are one-based, so each operand is
// read from its first byte. The result goes to position 2 of the area, which leaves a byte in
// front of it that a wrong start would hit. A fraction of -1 asks for floating digits.
Outcome binary(BinaryOp op, const char* a, const char* b, int digits = 18, int fraction = -1)
{
    const auto x = num(a), y = num(b);
    return intoGuarded(digits, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        op(x, 1, static_cast<int>(x.size()), y, 1, static_cast<int>(y.size()), area, 2, digits, fraction,
           length, r);
    });
}

// Same call shape as binary with a single source, so the abs, neg and round-fit functions run
// against the same guarded destination and the same defaults.
Outcome unary(UnaryOp op, const char* a, int digits = 18, int fraction = -1)
{
    const auto x = num(a);
    return intoGuarded(digits, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        op(x, 1, static_cast<int>(x.size()), area, 2, digits, fraction, length, r);
    });
}

// The place count p sits between the source range and the destination here. The shift tests use
// this helper as well and pass the power of ten as p.
Outcome places(PlacesOp op, const char* a, int p, int digits = 18, int fraction = -1)
{
    const auto x = num(a);
    return intoGuarded(digits, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        op(x, 1, static_cast<int>(x.size()), p, area, 2, digits, fraction, length, r);
    });
}

// One row of the table: the operands as text, the capacity of the destination, and both the text
// and the code the operation has to give.
struct BinaryCase {
    const char* name;
    BinaryOp op;
    const char* a;
    const char* b;
    int digits;
    // With -1 the destination keeps `digits` significant digits wherever the point is: 1234 into 3
    // digits gives 1230. With zero or more, that many places are reserved behind the point. With 5
    // digits and 1 place, four digits are left in front, so 9999.95 rounds to 10000.0 and
    // overflows.
    int fraction;
    // Compared with what shown() returns, so an overflow that clears the destination is written as
    // "0 bytes" and not as a number.
    const char* want;
    NumResult result;
};

// Short forms that keep a table row on one line. The tables of BinaryCases and RoundFit both use
// them.
constexpr auto E = NumResult::exact;
constexpr auto C = NumResult::cut;
constexpr auto O = NumResult::overflow;

// Rows worth knowing before a change: 1 + 1E-19 reports cut, because the addend is 19 places down
// and still counts, while 1 + 1E-30 reports exact, because an addend further down is ignored
// altogether. A quotient is cut to 18 digits and still reported exact, so -2/3 ends in 6. Only
// fitting it into fewer digits rounds and reports cut, as 2/3 into 5 digits gives 0.66667.
const BinaryCase kBinaryCases[] = {
    {"1+2", s49numadd, "1", "2", 18, -1, "3", E},
    {"mixed signs", s49numadd, "1.5", "-0.25", 18, -1, "1.25", E},
    {"sum zero", s49numadd, "-1", "1", 18, -1, "0", E},
    {"both negative", s49numadd, "-5", "-7", 18, -1, "-12", E},
    {"0.1+0.2", s49numadd, "0.1", "0.2", 18, -1, "0.3", E},
    {"zero operand", s49numadd, "0", "-4.5", 18, -1, "-4.5", E},
    {"carry through 18 nines", s49numadd, "999999999999999999", "1", 18, -1, "1000000000000000000", E},
    {"nines + 0.5 rounds up", s49numadd, "999999999999999999", "0.5", 18, -1, "1000000000000000000", C},
    {"nines + 0.4 rounds down", s49numadd, "999999999999999999", "0.4", 18, -1, "999999999999999999", C},
    {"negative nines carry", s49numadd, "-999999999999999999", "-1", 18, -1, "-1000000000000000000", E},
    {"negative nines - 0.5", s49numadd, "-999999999999999999", "-0.5", 18, -1, "-1000000000000000000", C},
    {"borrow through every digit", s49numadd, "-1", "0.000000000000000001", 18, -1, "-0.999999999999999999",
     E},
    {"addend 19 places below", s49numadd, "1", "1E-19", 18, -1, "1", C},
    {"addend beyond 19 places", s49numadd, "1", "1E-30", 18, -1, "1", E},
    {"overflow at 1E63", s49numadd, "1E62", "9E62", 18, -1, "0 bytes", O},
    {"largest + smallest", s49numadd, "9.99999999999999999E62", "1E-64", 18, -1, "9.99999999999999999E62", E},
    {"fit fixed rounds", s49numadd, "1.25", "0", 5, 1, "1.3", C},
    {"fit fixed negative rounds", s49numadd, "-1.25", "0", 5, 1, "-1.3", C},
    {"fit fixed overflow", s49numadd, "1234.5", "0", 5, 2, "0 bytes", O},
    {"fit fixed carry overflow", s49numadd, "9999.95", "0", 5, 1, "0 bytes", O},
    {"fit fraction below last place", s49numadd, "0.004", "0", 5, 2, "0", C},
    {"fit fraction rounds up to place", s49numadd, "0.005", "0", 5, 2, "0.01", C},
    {"3-digit floating capacity", s49numadd, "1234", "0", 3, -1, "1230", C},
    {"sub", s49numsub, "1", "3", 18, -1, "-2", E},
    {"sub negative", s49numsub, "-1.5", "-1.5", 18, -1, "0", E},
    {"sub carries", s49numsub, "1000000000000000000", "1", 18, -1, "999999999999999999", E},
    {"sub zero", s49numsub, "0", "7", 18, -1, "-7", E},
    {"mul", s49nummul, "-3", "4", 18, -1, "-12", E},
    {"mul negatives", s49nummul, "-3", "-4", 18, -1, "12", E},
    {"mul zero", s49nummul, "0", "-4", 18, -1, "0", E},
    {"mul 1E31^2", s49nummul, "1E31", "1E31", 18, -1, "1E62", E},
    {"mul smallest", s49nummul, "1E-32", "1E-32", 18, -1, "1E-64", E},
    {"mul underflow", s49nummul, "1E-40", "1E-40", 18, -1, "0 bytes", O},
    {"mul overflow", s49nummul, "1E40", "1E40", 18, -1, "0 bytes", O},
    {"mul 9 digits exact", s49nummul, "999999999", "999999999", 18, -1, "999999998000000001", E},
    {"mul 12 digits cut", s49nummul, "123456789012", "123456789012", 18, -1, "15241578753153483900000", C},
    {"mul 12 digits round up", s49nummul, "987654321098", "987654321098", 18, -1, "975461057983551288000000",
     C},
    {"mul largest", s49nummul, "999999999999999999", "999999999999999999", 18, -1, "9.99999999999999998E35",
     C},
    {"div", s49numdiv, "10", "4", 18, -1, "2.5", E},
    {"div zero dividend", s49numdiv, "0", "5", 18, -1, "0", E},
    {"div negative", s49numdiv, "-2", "3", 18, -1, "-0.666666666666666666", E},
    {"div 1/3", s49numdiv, "1", "3", 18, -1, "0.333333333333333333", E},
    {"div 1/7", s49numdiv, "1", "7", 18, -1, "0.142857142857142857", E},
    {"div both negative", s49numdiv, "-1", "-8", 18, -1, "0.125", E},
    {"div into 5 digits rounds", s49numdiv, "2", "3", 5, -1, "0.66667", C},
    {"div underflow", s49numdiv, "1E-60", "1E10", 18, -1, "0 bytes", O},
    {"div overflow", s49numdiv, "1E60", "1E-10", 18, -1, "0 bytes", O},
};

// Decoding gives "invalid" for bytes that are no number. This separates the all-zero destination
// an overflow leaves from other malformed bytes, so a table row can demand exactly the cleared
// form.
std::string shown(const Outcome& o)
{
    if (o.value == "invalid" && std::all_of(o.bytes.begin(), o.bytes.end(), [](auto b) { return b == 0; }))
        return "0 bytes";
    return o.value;
}

} // namespace

TEST(DbNumberArithmetic, BinaryCases)
{
    for (const auto& c : kBinaryCases) {
        const Outcome o = binary(c.op, c.a, c.b, c.digits, c.fraction);
        EXPECT_EQ(shown(o), c.want) << c.name;
        EXPECT_EQ(o.result, c.result) << c.name;
        // Holds for the overflow rows too: a result out of range still fills the destination, with
        // zero bytes, and sets its length. Division by zero behaves differently and has its own
        // test.
        EXPECT_EQ(o.length, dbNumberBytes(c.digits)) << c.name;
    }
}

// Compares raw bytes, since equal text does not prove equal storage. The first byte holds the sign
// and the exponent of a fraction 0.d: 1E18 is 0.1 * 10^19, and 0xC0 + 19 is 0xD3. For negative
// numbers the exponent is subtracted from 0x40 and the digits are complemented: -12 is 0.12 *
// 10^2, giving 0x40 - 2 = 0x3E and 100 - 12 = 88. Zero is 0x80 with no digits.
TEST(DbNumberArithmetic, ExactBytesOfResults)
{
    // 1E18 is 0xD3 0x10; -12 is 0x3E 0x88.
    EXPECT_EQ(dbtest::hex(binary(s49numadd, "999999999999999999", "1").bytes),
              "D3 10 00 00 00 00 00 00 00 00");
    EXPECT_EQ(dbtest::hex(binary(s49numadd, "-5", "-7").bytes), "3E 88 00 00 00 00 00 00 00 00");
    EXPECT_EQ(dbtest::hex(binary(s49numadd, "-1", "1").bytes), "80 00 00 00 00 00 00 00 00 00");
}

// A zero divisor gives the same code as a quotient out of range, but nothing is written: the
// destination keeps its bytes and the length stays at -7. A caller that sees overflow can't assume
// the destination was cleared.
TEST(DbNumberArithmetic, DivisionByZeroLeavesDestination)
{
    const Outcome o = binary(s49numdiv, "1", "0");
    EXPECT_EQ(o.result, NumResult::overflow);
    EXPECT_EQ(o.value, "untouched");
    EXPECT_EQ(o.length, -7);
}

TEST(DbNumberArithmetic, OperandThatIsNotANumber)
{
    // Ten zero bytes are no number: zero itself starts with 0x80. These are also the bytes an
    // overflowed result leaves behind.
    std::vector<std::uint8_t> bad(10, 0);
    const auto one = num("1");
    for (BinaryOp op : {s49numadd, s49numsub, s49nummul, s49numdiv}) {
        // Puts the bad operand on each side in turn, because the two are checked separately. For
        // division, a malformed divisor has to give invalid and not the overflow of a zero
        // divisor.
        for (int which = 0; which < 2; ++which) {
            const auto& x = which == 0 ? bad : one;
            const auto& y = which == 0 ? one : bad;
            const Outcome o = intoGuarded(18, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
                op(x, 1, 10, y, 1, 10, area, 2, 18, -1, length, r);
            });
            EXPECT_EQ(o.result, NumResult::invalid);
            EXPECT_EQ(o.value, "untouched");
        }
    }
    // A half-byte above 9 is no digit.
    std::vector<std::uint8_t> badDigit = num("1.5");
    // 1.5 has its digits in byte 1, so this half-byte lies behind the last significant digit. The
    // check of the digits therefore has to cover the whole operand and can't stop where the value
    // seems to end.
    badDigit[2] = 0x0A;
    for (BinaryOp op : {s49numadd, s49nummul}) {
        const Outcome o = intoGuarded(18, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
            op(one, 1, 10, badDigit, 1, 10, area, 2, 18, -1, length, r);
        });
        EXPECT_EQ(o.result, NumResult::invalid);
    }
    // These take the ten zero bytes again, not the operand with the bad half-byte.
    for (UnaryOp op : {s49numabs, s49numneg, s49numroundfit}) {
        const Outcome o = intoGuarded(18, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
            op(bad, 1, 10, area, 2, 18, -1, length, r);
        });
        EXPECT_EQ(o.result, NumResult::invalid);
    }
    // An overflowed result is such a number: the next operation refuses it.
    const Outcome over = binary(s49numadd, "1E62", "9E62");
    // Called directly because binary() takes its operands as text, and the bytes of an overflowed
    // result have no text to start from.
    int length = 0;
    NumResult r = NumResult::exact;
    std::array<std::uint8_t, 10> out{};
    s49numadd(over.bytes, 1, 10, one, 1, 10, out, 1, 18, -1, length, r);
    EXPECT_EQ(r, NumResult::invalid);
}

TEST(DbNumberArithmetic, RangesOutsideTheAreaAreRefused)
{
    const auto one = num("1");
    // One byte short of the ten that 18 digits need. The destination range is checked before any
    // byte is written, so the call reports overflow and leaves the area as it was.
    std::array<std::uint8_t, 9> small{};
    int length = -7;
    NumResult r = NumResult::exact;
    s49numadd(one, 1, 10, one, 1, 10, small, 1, 18, -1, length, r); // needs 10 bytes
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](auto b) { return b == 0; }));
    std::array<std::uint8_t, 10> out{};
    // The code tells which side was refused: an operand range outside its area gives invalid, a
    // destination or capacity that can't be used gives overflow. Start 2 with length 10 would need
    // byte 11 of a ten-byte operand.
    s49numadd(one, 2, 10, one, 1, 10, out, 1, 18, -1, length, r); // operand beyond its area
    EXPECT_EQ(r, NumResult::invalid);
    // Position 0 lies in front of the first byte, since positions count from 1.
    s49numadd(one, 0, 10, one, 1, 10, out, 1, 18, -1, length, r);
    EXPECT_EQ(r, NumResult::invalid);
    s49numadd(one, 1, 10, one, 1, 10, out, 1, 19, -1, length, r); // no such capacity
    EXPECT_EQ(r, NumResult::overflow);
}

// Both operands have to be read completely before the first result byte is stored. The product is
// the harder case, since x is both factors and the destination at once: 123 * 123 = 15129 would
// come out wrong if either factor were read after the write began.
TEST(DbNumberArithmetic, DestinationMayBeAnOperand)
{
    auto x = num("123.5");
    const auto y = num("-0.5");
    int length = 0;
    NumResult r = NumResult::invalid;
    s49numadd(x, 1, 10, y, 1, 10, x, 1, 18, -1, length, r);
    EXPECT_EQ(decode(x), "123");
    s49nummul(x, 1, 10, x, 1, 10, x, 1, 18, -1, length, r);
    EXPECT_EQ(decode(x), "15129");
}

// Operands may differ in length from each other and from the destination, and may start with zero
// digits. The leading zero of the second one has to be skipped or aligned correctly: -123.45 + 12
// = -111.45. Taking its first half-byte as significant would misplace the addend.
TEST(DbNumberArithmetic, ShorterOperandsAndUnnormalisedDigits)
{
    // A 5-digit number in 4 bytes; 0xC3 0x01 0x20 is 0.0120 * 10^3 = 12.
    const std::vector<std::uint8_t> five = num("-123.45", 5);
    const std::vector<std::uint8_t> odd = {0xC3, 0x01, 0x20};
    const Outcome o = intoGuarded(18, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        s49numadd(five, 1, 4, odd, 1, 3, area, 2, 18, -1, length, r);
    });
    EXPECT_EQ(o.value, "-111.45");
    EXPECT_EQ(o.result, NumResult::exact);
}

// Changing the sign means complementing all digits again, so the sample has full 18-digit nines
// and the smallest magnitude, 1E-64. Zero has a single form and must keep it when negated. Both
// functions also fit their result into the destination, so -123.456 into 5 digits with 2 places is
// rounded to 123.46 and reported as cut.
TEST(DbNumberArithmetic, AbsAndNeg)
{
    EXPECT_EQ(unary(s49numabs, "-5.5").value, "5.5");
    EXPECT_EQ(unary(s49numabs, "5.5").value, "5.5");
    EXPECT_EQ(unary(s49numneg, "5.5").value, "-5.5");
    EXPECT_EQ(unary(s49numneg, "-999999999999999999").value, "999999999999999999");
    EXPECT_EQ(dbtest::hex(unary(s49numneg, "0").bytes), "80 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(unary(s49numneg, "-1E-64").value, "1E-64");
    const Outcome cut = unary(s49numabs, "-123.456", 5, 2);
    EXPECT_EQ(cut.value, "123.46");
    EXPECT_EQ(cut.result, NumResult::cut);
}

TEST(DbNumberArithmetic, RoundAndTruncate)
{
    struct Case {
        PlacesOp op;
        const char* a;
        // Counts places behind the point. Negative counts go to the left of it, so -2 rounds to
        // hundreds: 149 gives 100 and 150 gives 200. Rounding can also produce a digit in front of
        // all those of the operand: 50 to -2 places gives 100, while 40 gives 0.
        int places;
        const char* want;
    };
    const Case cases[] = {
        {s49numround, "1.25", 1, "1.3"},
        {s49numround, "-1.25", 1, "-1.3"},
        {s49numround, "1.24", 1, "1.2"},
        {s49numround, "-1.26", 1, "-1.3"},
        {s49numround, "-1.24", 1, "-1.2"},
        {s49numround, "999.95", 1, "1000"},
        {s49numround, "-999.95", 1, "-1000"},
        {s49numround, "150", -2, "200"},
        {s49numround, "-150", -2, "-200"},
        {s49numround, "149", -2, "100"},
        {s49numround, "40", -2, "0"},
        {s49numround, "50", -2, "100"},
        {s49numround, "0.04", 1, "0"},
        {s49numround, "0.05", 1, "0.1"},
        {s49numround, "-0.05", 1, "-0.1"},
        {s49numround, "0.0004", 1, "0"},
        {s49numround, "2.5", 0, "3"},
        {s49numround, "-2.5", 0, "-3"},
        {s49numround, "12.34", 5, "12.34"},
        {s49numround, "0", 2, "0"},
        {s49numround, "999999999999999999", -1, "1000000000000000000"},
        {s49numround, "1.5E30", -30, "2E30"},
        {s49numround, "1E-30", 2, "0"},
        {s49numround, "1.25E-20", 21, "0.000000000000000000013"},
        {s49numtrunc, "1.29", 1, "1.2"},
        {s49numtrunc, "-1.29", 1, "-1.2"},
        {s49numtrunc, "0.009", 2, "0"},
        {s49numtrunc, "-199", -2, "-100"},
        {s49numtrunc, "12.34", 5, "12.34"},
        {s49numtrunc, "-0.999999999999999999", 17, "-0.99999999999999999"},
    };
    for (const auto& c : cases) {
        const Outcome o = places(c.op, c.a, c.places);
        EXPECT_EQ(o.value, c.want) << c.a << " to " << c.places;
        // Digits dropped at the place the caller asked for are no loss to report, so the code is
        // exact even where 999.95 becomes 1000. Fitting comes afterwards: 99.96 to one place is
        // 100.0, which needs three digits in front of the point where a 3-digit destination with 1
        // place has two.
        EXPECT_EQ(o.result, NumResult::exact) << c.a << " to " << c.places;
    }
    // The rounded value still has to fit the destination.
    EXPECT_EQ(places(s49numround, "99.96", 1, 3, 1).result, NumResult::overflow);
}

// Rounds to the capacity of the destination as a wanted step, so the code stays exact where
// s49numadd reports cut for the same digits: compare 1.25 into 5 digits with 1 place in both
// tables. Overflow is still reported: 99.996 into 4 digits with 2 places rounds to 100.00, one
// digit too many in front.
TEST(DbNumberArithmetic, RoundFit)
{
    struct Case {
        const char* a;
        int digits, fraction;
        const char* want;
        NumResult result;
    };
    const Case cases[] = {
        {"1.25", 5, 1, "1.3", E},       {"-1.25", 5, 1, "-1.3", E},     {"2.5", 1, -1, "3", E},
        {"-2.5", 1, -1, "-3", E},       {"123456", 3, -1, "123000", E}, {"-123556", 3, -1, "-124000", E},
        {"999.5", 3, -1, "1000", E},    {"1234.5", 5, 2, "0 bytes", O}, {"0.004", 5, 2, "0", E},
        {"99.996", 4, 2, "0 bytes", O},
    };
    for (const auto& c : cases) {
        const Outcome o = unary(s49numroundfit, c.a, c.digits, c.fraction);
        EXPECT_EQ(shown(o), c.want) << c.a;
        EXPECT_EQ(o.result, c.result) << c.a;
    }
}

// ---------------------------------------------------------------------------
// Randomized: many operands of up to 18 digits against exact arithmetic on
// scaled integers, done here with __int128 and digit strings.

namespace {

using i128 = __int128;

// Builds the decimal text by hand, from the last digit to the first, because std::to_string has no
// overload for 128-bit integers.
std::string digitsOf(unsigned __int128 v)
{
    std::string s;
    // The body runs before the test so that zero gives "0" and not an empty string.
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// Holds up to n = 38, the largest power of ten in 128 unsigned bits. The callers here stay below
// that: scale differences reach 18 and the division factor reaches 37. An n of zero or less gives
// 1.
unsigned __int128 pow10(int n)
{
    unsigned __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

struct Expected {
    std::string value;
    // The default lets an expected value be written as {text} alone and then stand for an exact
    // result.
    bool cut = false; // non-zero digits were rounded away
};

// The value v * 10^-scale with 18 significant digits, rounded half away from
// zero or cut.
Expected expected(bool negative, unsigned __int128 v, int scale, bool roundHalf)
{
    // Zero has to leave here: the loop that strips trailing zeros would empty its only digit and
    // then read the back of an empty string. Returning early also drops the sign, so there is no
    // negative zero.
    if (v == 0) return {"0"};
    std::string d = digitsOf(v);
    // The point position for reading d as 0.d * 10^exp. For v = 12345 and scale 2 it is 5 - 2 = 3,
    // and 0.12345 * 10^3 = 123.45.
    int exp = static_cast<int>(d.size()) - scale;
    bool cut = false;
    if (d.size() > 18) {
        // Must look at the tail before resize() drops it. Zeros beyond the 18th digit lose
        // nothing, so a 20-digit value ending in 00 is not a cut.
        cut = d.find_first_not_of('0', 18) != std::string::npos;
        // The 19th digit alone decides. v is a magnitude, so rounding it up moves away from zero
        // for both signs.
        const bool up = roundHalf && d[18] >= '5';
        d.resize(18);
        if (up) {
            // Carries from the right: each nine becomes a zero until a smaller digit can take the
            // one.
            int i = 17;
            while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') d[static_cast<std::size_t>(i--)] = '0';
            // All 18 digits were nines. The string becomes a 1 followed by 17 zeros, keeping its
            // length, and the point moves by one: 0.99...9 * 10^18 turns into 0.1 * 10^19.
            if (i < 0) {
                d.insert(d.begin(), '1');
                d.pop_back();
                ++exp;
            } else {
                ++d[static_cast<std::size_t>(i)];
            }
        }
    }
    while (d.back() == '0') d.pop_back();
    return {dbtest::str(dbtest::Dec{negative, d, exp}), cut};
}

// A random operand kept as integers, so that the exact result can be computed without the code
// under test. Its value is coefficient * 10^-scale, with the sign held apart.
struct Operand {
    bool negative;
    std::uint64_t coefficient; // 1 to 18 digits
    int scale;                 // decimal places
    std::string text() const
    {
        // Parsing and printing brings the text into the form that expected() produces too, so
        // results can be compared as strings: coefficient 1234 with scale 2 goes in as 1234E-2 and
        // comes back as 12.34.
        return dbtest::str(
            dbtest::parse((negative ? "-" : "") + digitsOf(coefficient) + "E" + std::to_string(-scale)));
    }
    // The exponent of the form 0.d * 10^e, the one that decides how far apart two addends are.
    // Coefficient 5 with scale 3 gives 1 - 3 = -2, as 0.005 = 0.5 * 10^-2. It relies on a
    // coefficient that is not zero.
    int exponent() const { return static_cast<int>(digitsOf(coefficient).size()) - scale; }
};

} // namespace

TEST(DbNumberArithmetic, RandomOperandsAgainstExactArithmetic)
{
    // A fixed seed makes the engine deliver the same stream on every run, so a reported failure
    // can be reproduced.
    std::mt19937_64 rng(20240611);
    const auto randomOperand = [&] {
        std::uniform_int_distribution<int> len(1, 18), dig(0, 9), lead(1, 9), scale(0, 18), coin(0, 3);
        Operand o{};
        // Mostly full 18-digit operands, sometimes shorter ones.
        const int n = coin(rng) == 0 ? len(rng) : 18;
        // Starting with 1 to 9 gives the coefficient exactly n digits and keeps it from being
        // zero, which the divisor below depends on.
        std::uint64_t c = static_cast<std::uint64_t>(lead(rng));
        for (int i = 1; i < n; ++i) c = c * 10 + static_cast<std::uint64_t>(dig(rng));
        o.coefficient = c;
        o.scale = scale(rng);
        o.negative = coin(rng) < 2;
        return o;
    };
    int failures = 0;
    // Stops once 20 failures are reached, so a general fault doesn't flood the log. The count is
    // tested between iterations only; the checks of one operand pair are all finished first.
    for (int iteration = 0; iteration < 20000 && failures < 20; ++iteration) {
        const Operand a = randomOperand(), b = randomOperand();
        const auto x = num(a.text()), y = num(b.text());
        const i128 sa = a.negative ? -static_cast<i128>(a.coefficient) : static_cast<i128>(a.coefficient);
        const i128 sb = b.negative ? -static_cast<i128>(b.coefficient) : static_cast<i128>(b.coefficient);

        // Sum and difference on the common scale; an addend more than 19
        // places below the other does not count.
        Expected wantAdd, wantSub;
        const int common = std::max(a.scale, b.scale);
        // Here the exact sum would be the wrong expectation: the operation returns the larger
        // operand unchanged and reports exact, where expected() would find a cut. Exponents run
        // from -17 to 18, so such pairs do occur.
        if (std::abs(a.exponent() - b.exponent()) > 19) {
            // When b is the larger one, a - b comes out as b with its sign turned, not as b.
            Operand minusB = b;
            minusB.negative = !b.negative;
            const bool aBigger = a.exponent() > b.exponent();
            wantAdd = {aBigger ? a.text() : b.text()};
            wantSub = {aBigger ? a.text() : minusB.text()};
        } else {
            // Both numbers are brought to the larger scale, so nothing is rounded before the sum.
            // Each stays below 10^18 * 10^18 = 10^36, and their sum is far from the limit of a
            // signed 128-bit integer, about 1.7 * 10^38.
            const i128 va = sa * static_cast<i128>(pow10(common - a.scale));
            const i128 vb = sb * static_cast<i128>(pow10(common - b.scale));
            const i128 sum = va + vb, diff = va - vb;
            wantAdd = expected(sum < 0, static_cast<unsigned __int128>(sum < 0 ? -sum : sum), common, true);
            wantSub =
                expected(diff < 0, static_cast<unsigned __int128>(diff < 0 ? -diff : diff), common, true);
        }
        // Two coefficients below 10^18 give a product below 10^36, so it is exact. The scales add
        // up as the decimal places of a product do.
        const unsigned __int128 product = static_cast<unsigned __int128>(a.coefficient) * b.coefficient;
        const Expected wantMul = expected(a.negative != b.negative, product, a.scale + b.scale, true);
        // The quotient keeps 18 digits, cut, and reports no cut.
        // a * 10^k / b has at least 19 digits with k = 20 + digits(b) - digits(a).
        const int k = 20 + static_cast<int>(digitsOf(b.coefficient).size()) -
                      static_cast<int>(digitsOf(a.coefficient).size());
        const unsigned __int128 quotient =
            static_cast<unsigned __int128>(a.coefficient) * pow10(k) / b.coefficient;
        // Takes only the text and leaves the flag at false, since s49numdiv reports exact even
        // when further digits of the quotient were dropped.
        const Expected wantDiv = {
            expected(a.negative != b.negative, quotient, k + a.scale - b.scale, false).value};

        const struct {
            BinaryOp op;
            const Expected& want;
            const char* name;
        } checks[] = {{s49numadd, wantAdd, "+"},
                      {s49numsub, wantSub, "-"},
                      {s49nummul, wantMul, "*"},
                      {s49numdiv, wantDiv, "/"}};
        // Compares text and code together, because a right value with a wrong cut report is a
        // failure as well.
        for (const auto& check : checks) {
            std::array<std::uint8_t, 10> out{};
            int length = 0;
            NumResult r = NumResult::invalid;
            check.op(x, 1, 10, y, 1, 10, out, 1, 18, -1, length, r);
            const std::string got = decode(std::vector<std::uint8_t>(out.begin(), out.end()));
            const NumResult want = check.want.cut ? NumResult::cut : NumResult::exact;
            if (got != check.want.value || r != want) {
                ++failures;
                ADD_FAILURE() << a.text() << " " << check.name << " " << b.text() << ": got " << got
                              << " (result " << static_cast<int>(r) << "), want " << check.want.value
                              << " (result " << static_cast<int>(want) << ")";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Sums and differences of two 10-byte operands into 18 floating digits take
// a shorter path than other operands and capacities; s49numaddgen and
// s49numsubgen take the general one for the same arguments. Both must agree
// in every byte, in the result and in the length: operands built to hit
// carries through nines, borrows, ties of the rounding, the guard digit,
// cancellation, the ends of the exponent range, unnormalised and invalid
// numbers.

namespace {

// Returns 18 digits in one of several shapes. Plain random digits rarely produce long carries or
// exact halves, so four styles in ten are built for them; the other six stay random.
std::string patternDigits(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> style(0, 9), dig(0, 9), lead(1, 9), len(1, 18), coin(0, 7);
    std::string d(18, '0');
    switch (style(rng)) {
    case 0: // nines, now and then another digit
        for (auto& c : d) c = coin(rng) == 0 ? static_cast<char>('0' + dig(rng)) : '9';
        break;
    case 1: // one digit then zeros, now and then another digit
        d[0] = static_cast<char>('0' + lead(rng));
        for (std::size_t i = 1; i < d.size(); ++i)
            if (coin(rng) == 0) d[i] = static_cast<char>('0' + dig(rng));
        break;
    case 2: // 5 or 4 then zeros or nines: ties of the rounding
        d[0] = static_cast<char>('0' + lead(rng));
        for (int i = 1, n = len(rng); i < n; ++i)
            d[static_cast<std::size_t>(i)] = static_cast<char>('0' + dig(rng));
        {
            // Picks the place where a half begins. A 5 with zeros behind it is an exact half if
            // the result is rounded in front of it, and a 4 followed by nines lies just below a
            // half. Place 0 keeps the leading digit and fills from the next one on.
            const std::size_t at = static_cast<std::size_t>(len(rng) - 1);
            const char fill = coin(rng) < 4 ? '0' : '9';
            if (at > 0) d[at] = fill == '0' ? '5' : '4';
            for (std::size_t i = at + 1; i < d.size(); ++i) d[i] = fill;
        }
        break;
    case 3: // fewer digits, zeros behind them
        d[0] = static_cast<char>('0' + lead(rng));
        for (int i = 1, n = len(rng); i < n; ++i)
            d[static_cast<std::size_t>(i)] = static_cast<char>('0' + dig(rng));
        break;
    default:
        d[0] = static_cast<char>('0' + lead(rng));
        for (std::size_t i = 1; i < d.size(); ++i) d[i] = static_cast<char>('0' + dig(rng));
    }
    return d;
}

// Encodes a digit pattern at the given exponent, with either sign equally likely, and then damages
// about one operand in eight: five of the 40 values of the second draw each select a kind of
// damage.
std::vector<std::uint8_t> patternOperand(std::mt19937_64& rng, int exponent)
{
    std::uniform_int_distribution<int> coin(0, 39), byte(0, 255);
    std::vector<std::uint8_t> b = dbtest::encode(dbtest::Dec{coin(rng) < 20, patternDigits(rng), exponent});
    switch (coin(rng)) {
    case 0: // any bytes at all
        for (auto& x : b) x = static_cast<std::uint8_t>(byte(rng));
        break;
    case 1: // a half-byte above 9
        // The index runs from 1 to 9, so the first byte is never touched. OR with 0xA0 makes the
        // upper half-byte at least 10, and 0x0C makes the lower one at least 12, whatever digit
        // was there.
        b[static_cast<std::size_t>(1 + byte(rng) % 9)] |=
            static_cast<std::uint8_t>(byte(rng) % 2 ? 0xA0 : 0x0C);
        break;
    case 2: // no digits
        std::fill(b.begin() + 1, b.end(), std::uint8_t{0});
        break;
    case 3: // leading zero digits (nines, complemented), up to 17 of them
        for (int i = 0, n = 1 + byte(rng) % 17; i < n; ++i) {
            // Moves all digits one half-byte to the right, so 12 34 becomes 01 23 and the last
            // digit falls off. Going from the end to the front reads each left neighbour before it
            // is changed. Stopping at k = 2 keeps the first byte out of the shift.
            for (std::size_t k = b.size() - 1; k > 1; --k)
                b[k] = static_cast<std::uint8_t>(b[k] >> 4 | b[k - 1] << 4);
            // The half-byte that becomes free needs the digit that means zero: 0 for a positive
            // number and 9 for a negative one, whose digits are complemented. A first byte below
            // 0x80 marks the negative ones.
            b[1] = static_cast<std::uint8_t>(b[1] >> 4 | (b[0] < 0x80 ? 0x90 : 0x00));
        }
        break;
    case 4: // characteristic 0x80 or 0x00
        b[0] = byte(rng) % 2 ? 0x80 : 0x00;
        break;
    default: break;
    }
    return b;
}

} // namespace

TEST(DbNumberArithmetic, ShortPathAgreesWithGeneralPath)
{
    std::mt19937_64 rng(20240612);
    // The near distances make the digits of both operands overlap; the far ones pass the 19 places
    // beyond which an addend is ignored. Both ranges are applied to the exponent of the first
    // operand.
    std::uniform_int_distribution<int> exponent(-63, 63), near(-14, 14), far(-25, 25), coin(0, 9);
    int failures = 0;
    for (int iteration = 0; iteration < 100000 && failures < 20; ++iteration) {
        int ea = exponent(rng);
        // Moves one operand in ten to within two steps of an end of the exponent range, -63 to -61
        // or 61 to 63, where a carry can overflow and a cancellation can underflow.
        if (coin(rng) == 0) ea = ea < 0 ? -63 + coin(rng) % 3 : 63 - coin(rng) % 3;
        const int eb = std::clamp(ea + (coin(rng) < 7 ? near(rng) : far(rng)), -63, 63);
        const auto a = patternOperand(rng, ea);
        const auto b = coin(rng) == 0 ? a : patternOperand(rng, eb); // x - x cancels in full
        const bool intoOperand = coin(rng) == 0;
        const struct {
            BinaryOp op, general;
        } pairs[] = {{s49numadd, s49numaddgen}, {s49numsub, s49numsubgen}};
        for (const auto& [op, general] : pairs) {
            // Both destinations start with the same filler, and both lengths with -7. A byte or
            // length that only one path writes then shows as a difference, also where the
            // operation is refused and ought to write nothing.
            std::vector<std::uint8_t> shortOut(10, 0xEE), generalOut(10, 0xEE);
            int shortLength = -7, generalLength = -7;
            NumResult shortResult = NumResult::exact, generalResult = NumResult::exact;
            if (intoOperand) { // the destination is the first operand
                // Each path gets its own copy, because the call overwrites its first operand and
                // the second call would otherwise start from the result of the first.
                auto x = a, xg = a;
                op(x, 1, 10, b, 1, 10, x, 1, 18, -1, shortLength, shortResult);
                general(xg, 1, 10, b, 1, 10, xg, 1, 18, -1, generalLength, generalResult);
                shortOut = x;
                generalOut = xg;
            } else {
                op(a, 1, 10, b, 1, 10, shortOut, 1, 18, -1, shortLength, shortResult);
                general(a, 1, 10, b, 1, 10, generalOut, 1, 18, -1, generalLength, generalResult);
            }
            if (shortOut != generalOut || shortResult != generalResult || shortLength != generalLength) {
                ++failures;
                ADD_FAILURE() << dbtest::hex(a) << (op == s49numadd ? " + " : " - ") << dbtest::hex(b)
                              << ": got " << dbtest::hex(shortOut) << " (result "
                              << static_cast<int>(shortResult) << ", length " << shortLength
                              << "), general path " << dbtest::hex(generalOut) << " (result "
                              << static_cast<int>(generalResult) << ", length " << generalLength << ")";
            }
        }
    }
}

// An integer here is a whole number of at most 18 digits, so 1E18 is refused although it has no
// fraction. False with the code exact is an answer; bytes that are no number give false as well,
// and only the code invalid tells the two apart.
TEST(DbNumberIntegers, IntegerTest)
{
    struct Case {
        const char* number;
        bool integer;
    };
    const Case cases[] = {{"0", true},
                          {"12", true},
                          {"-7", true},
                          {"123456789012345678", true},
                          {"1.5", false},
                          {"0.5", false},
                          {"1E18", false} /* 19 digits */,
                          {"-0.001", false}};
    for (const auto& c : cases) {
        const auto x = num(c.number);
        NumResult r = NumResult::invalid;
        EXPECT_EQ(s49numisinteger(x, 1, static_cast<int>(x.size()), r), c.integer) << c.number;
        EXPECT_EQ(r, NumResult::exact) << c.number;
    }
    std::vector<std::uint8_t> notANumber(10, 0);
    NumResult r = NumResult::exact;
    EXPECT_FALSE(s49numisinteger(notANumber, 1, 10, r));
    EXPECT_EQ(r, NumResult::invalid);
}

// Both operands have to be integers: a fraction on either side gives invalid even where the
// quotient would be whole, as 5 by 0.5. The remainder is dropped toward zero without a cut report.
// The result must fit as it is, so 1000 into 3 digits overflows.
TEST(DbNumberIntegers, IntegerDivision)
{
    struct Case {
        const char* a;
        const char* b;
        const char* value;
        NumResult result;
    };
    const Case cases[] = {
        {"7", "2", "3", NumResult::exact},
        {"-7", "2", "-3", NumResult::exact}, // toward zero
        {"7", "-2", "-3", NumResult::exact},
        {"1", "3", "0", NumResult::exact},
        {"123456789012345678", "1", "123456789012345678", NumResult::exact},
        {"1.5", "1", "untouched", NumResult::invalid},
        {"5", "0.5", "untouched", NumResult::invalid},
        {"5", "0", "untouched", NumResult::overflow},
    };
    for (const auto& c : cases) {
        const auto o = binary(s49numintdiv, c.a, c.b);
        EXPECT_EQ(o.value, c.value) << c.a << " div " << c.b;
        EXPECT_EQ(o.result, c.result) << c.a << " div " << c.b;
        // A refused division sets no length, so it keeps the -7 from before the call, matching the
        // destination that is left untouched.
        EXPECT_EQ(o.length, c.result == NumResult::exact ? 10 : -7) << c.a << " div " << c.b;
    }
    const auto small = binary(s49numintdiv, "1000", "1", 3, 0);
    EXPECT_EQ(small.result, NumResult::overflow);
}

// Counts from the first to the last digit that is not zero, regardless of the point: 120 has 2 and
// -0.00123 has 3. Zero has 0, which is why bytes that are no number need -1 as their own answer.
TEST(DbNumberIntegers, SignificantDigits)
{
    struct Case {
        const char* number;
        int count;
    };
    const Case cases[] = {{"0", 0}, {"120", 2}, {"-0.00123", 3}, {"123456789012345678", 18}, {"-1", 1}};
    for (const auto& c : cases) {
        const auto x = num(c.number);
        NumResult r = NumResult::invalid;
        EXPECT_EQ(s49numsigdigits(x, 1, static_cast<int>(x.size()), r), c.count) << c.number;
        EXPECT_EQ(r, NumResult::exact);
    }
    std::vector<std::uint8_t> notANumber(10, 0);
    NumResult r = NumResult::exact;
    EXPECT_EQ(s49numsigdigits(notANumber, 1, 10, r), -1);
    EXPECT_EQ(r, NumResult::invalid);
}

// Multiplies by a power of ten, which changes the exponent and no digit. The power 2147483647
// checks that it is limited before it is added: the sum would overflow an int. Zero stays zero
// under any power in the table.
TEST(DbNumberIntegers, PowerOfTenShift)
{
    struct Case {
        const char* number;
        int power;
        const char* value;
        NumResult result;
    };
    const Case cases[] = {
        {"1.5", 2, "150", NumResult::exact},
        {"-5", -3, "-0.005", NumResult::exact},
        {"0", 100, "0", NumResult::exact},
        {"1E62", 1, "invalid", NumResult::overflow}, // 1E63 leaves the range
        {"1E-64", -1, "invalid", NumResult::overflow},
        {"9", 2147483647, "invalid", NumResult::overflow},
    };
    for (const auto& c : cases) {
        const auto o = places(s49numshift, c.number, c.power);
        // These rows compare the decoded text itself, without shown(), so an overflow appears as
        // "invalid" here and not as "0 bytes".
        EXPECT_EQ(o.value, c.value) << c.number << " shift " << c.power;
        EXPECT_EQ(o.result, c.result) << c.number << " shift " << c.power;
    }
    EXPECT_EQ(places(s49numshift, "1.25", -1, 5, 2).result, NumResult::cut); // 0.125 into 2 places
}

// ---------------------------------------------------------------------------
// A whole number plus an integer on 64-bit integers gives the very bytes of
// the general sum, or leaves the sum to it.
namespace {

// The integer functions take bare pointers with no length, so their operands need exactly ten
// bytes. A shorter encoding is filled up with zero bytes, which read as trailing zero digits.
std::array<std::uint8_t, 10> tenBytes(const std::string& text)
{
    const std::vector<std::uint8_t> v = num(text);
    std::array<std::uint8_t, 10> out{};
    std::copy_n(v.begin(), std::min<std::size_t>(v.size(), out.size()), out.begin());
    return out;
}

// Makes the integer a number through its text and adds it by the general function, which gives the
// bytes to compare with. It expects an exact sum, so it is called just for sums the short function
// has accepted.
std::array<std::uint8_t, 10> generalSum(const std::array<std::uint8_t, 10>& x, std::int64_t v)
{
    const auto y = tenBytes(std::to_string(v));
    std::array<std::uint8_t, 10> out{};
    int length = 0;
    NumResult r = NumResult::invalid;
    s49numadd(x, 1, 10, y, 1, 10, out, 1, 18, -1, length, r);
    EXPECT_EQ(r, NumResult::exact);
    return out;
}

} // namespace

// The short function returns true if it stored the sum and false if the caller has to use the
// general one. It declines a fraction, an operand or sum beyond 18 digits, and a sum of zero.
TEST(NumAddInt, WholeSumsMatchTheGeneralSumAndTheRestIsLeftToIt)
{
    struct Case {
        const char* x;
        std::int64_t v;
        bool taken;
    };
    const Case cases[] = {
        {"1073741824", 5, true},
        {"-1073741824", -5, true},
        {"-1073741824", 2000000000, true}, // the sign changes
        {"999999999999999999", -1, true},
        {"999999999999999999", 1, false},   // 19 digits
        {"-999999999999999999", -1, false}, // 19 digits
        {"0", 7, true},
        {"5", -5, false},   // zero: its own form
        {"12.5", 1, false}, // a fraction
        {"1E20", 1, false}, // beyond 18 digits
        {"100000000000000000", 3, true},
        {"-100000000000000000", 100000000000000000, false},
    };
    for (const Case& c : cases) {
        const auto x = tenBytes(c.x);
        // Starts as a copy of x, so a declined call that wrote anything is noticed: the bytes must
        // still equal x.
        std::array<std::uint8_t, 10> out = x;
        const bool taken = s49numaddint(x.data(), c.v, out.data());
        EXPECT_EQ(taken, c.taken) << c.x << " + " << c.v;
        if (taken) {
            EXPECT_EQ(out, generalSum(x, c.v)) << c.x << " + " << c.v;
        } else {
            EXPECT_EQ(out, x) << c.x << " + " << c.v << ": written";
        }
    }
    std::mt19937_64 random(49);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 18);
        std::int64_t whole = static_cast<std::int64_t>(random() % 1000000000000000000ULL);
        // Shortens the number so that all lengths occur and not mainly 17 or 18 digits: for digits
        // = 3 it divides 15 times and leaves at most three.
        for (int k = digits; k < 18; ++k) whole /= 10;
        if (random() % 2 == 0) whole = -whole;
        const auto v = static_cast<std::int64_t>(static_cast<std::int32_t>(random()));
        const auto x = tenBytes(std::to_string(whole));
        std::array<std::uint8_t, 10> out{};
        const bool taken = s49numaddint(x.data(), v, out.data());
        const std::int64_t sum = whole + v;
        // States the whole condition for integer operands: the sum is not zero and has at most 18
        // digits. The sum itself can't overflow, as 10^18 plus a 32-bit value is well inside 64
        // bits.
        ASSERT_EQ(taken, sum != 0 && sum > -1000000000000000000LL && sum < 1000000000000000000LL)
            << whole << " + " << v;
        if (taken) {
            ASSERT_EQ(out, generalSum(x, v)) << whole << " + " << v;
        }
    }
}

TEST(NumAddInt, ARunningTotalAddsToTheSumItMadeLast)
{
    // Each sum is added to again, in place, as a loop's total is; other
    // numbers come between. The total crosses zero and reaches the 18-digit
    // limit, where the general sum takes over.
    auto total = tenBytes("-3000000000");
    const auto other = tenBytes("77");
    // The total goes -2000000000, -1000000000, -1, 1, 6, 3, 2000000003. It passes from -1 to 1
    // without stopping at 0, because a sum of zero would be declined and fail the assertion.
    const std::int64_t steps[] = {1000000000, 1000000000, 999999999, 2, 5, -3, 2000000000};
    for (const std::int64_t v : steps) {
        // Kept because the call overwrites the total, and the general sum needs the operand as it
        // was.
        const auto before = total;
        ASSERT_TRUE(s49numaddint(total.data(), v, total.data()));
        EXPECT_EQ(total, generalSum(before, v)) << v;
        // An unrelated sum between two steps must neither disturb the running total nor be
        // disturbed by it.
        std::array<std::uint8_t, 10> out{};
        ASSERT_TRUE(s49numaddint(other.data(), v, out.data()));
        EXPECT_EQ(out, generalSum(other, v)) << v;
    }
    auto high = tenBytes("999999999999999990");
    ASSERT_TRUE(s49numaddint(high.data(), 9, high.data()));
    EXPECT_EQ(high, tenBytes("999999999999999999"));
    EXPECT_FALSE(s49numaddint(high.data(), 1, high.data())) << "19 digits";
    EXPECT_EQ(high, tenBytes("999999999999999999"));
    auto low = tenBytes("-5");
    ASSERT_TRUE(s49numaddint(low.data(), 4, low.data()));
    EXPECT_FALSE(s49numaddint(low.data(), 1, low.data())) << "zero has its own form";
    EXPECT_EQ(low, tenBytes("-1"));
}

// A number times an integer gives the bytes and the code of the general
// product with the integer made a number.
TEST(NumMulInt, ProductsMatchTheGeneralProduct)
{
    // The code is compared first, and the bytes only if there is a product; after an overflow the
    // stored bytes are not compared. An ASSERT inside the lambda leaves the lambda alone, so the
    // remaining pairs are still tried.
    const auto check = [](const std::array<std::uint8_t, 10>& x, std::int32_t v) {
        const auto y = tenBytes(std::to_string(v));
        std::array<std::uint8_t, 10> want{};
        int length = 0;
        NumResult wantCode = NumResult::invalid;
        s49nummul(x, 1, 10, y, 1, 10, want, 1, 18, -1, length, wantCode);
        std::array<std::uint8_t, 10> got{};
        const NumResult code = s49nummulint(x.data(), v, got.data());
        ASSERT_EQ(code, wantCode) << decode({x.begin(), x.end()}) << " * " << v;
        if (code == NumResult::exact || code == NumResult::cut) {
            ASSERT_EQ(got, want) << decode({x.begin(), x.end()}) << " * " << v;
        }
    };
    // The operands aim at rounding and at the ends of the range. 1.00000000000000005 * 11 =
    // 11.00000000000000055 has 19 digits with a final 5, a tie that must round away from zero.
    // 1E62 * 10 leaves the range.
    for (const char* x :
         {"1.23", "-1.23", "0", "999999999999999999", "-999999999999999999", "1E62", "-1E62", "9.9E62",
          "1E-64", "0.01", "0.5", "1.00000000000000005", "-1.00000000000000005", "123456789.123456789"}) {
        // The smallest 32-bit value is written as a difference because 2147483648 alone does not
        // fit into an int. Its magnitude has no positive counterpart in 32 bits, so negating it
        // there would overflow.
        for (const std::int32_t v : {0, 1, -1, 2, 7, 9, -9, 10, 11, 100, 99999, 2147483647, -2147483647 - 1})
            check(tenBytes(x), v);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string digits = std::to_string(random() % 1000000000000000000ULL);
        const int exponent = static_cast<int>(random() % 100) - 50;
        const std::string text = (random() % 2 == 0 ? "-" : "") + digits + "E" + std::to_string(exponent);
        check(tenBytes(text), static_cast<std::int32_t>(random()));
        // Factors of one to four digits, the quantities of most programs.
        check(tenBytes(text), static_cast<std::int32_t>(random() % 20000) - 10000);
    }
}
