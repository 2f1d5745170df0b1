// Square roots and integer powers of DbNumbers.
#include "vsp52_numfunc.h"

#include <gtest/gtest.h>

#include <climits>

#include "dbnumber_testing.h"

using dbtest::intoGuarded;
using dbtest::num;
using dbtest::Outcome;

namespace {

// Runs s52numsqrt and s52numpower over tables of decimal texts and checks both the value written
// and the NumResult reported. The two wrappers convert the text with num, let intoGuarded supply
// the result area and hand back an Outcome, so a table row reads as plain arithmetic.
constexpr auto E = NumResult::exact;
constexpr auto C = NumResult::cut;
constexpr auto O = NumResult::overflow;

// The operand starts at position 1, the result at position 2 of the area. With fraction -1 the
// digit count alone limits the result: the root of 2 gets 18 digits, while digits 5 and fraction 2
// cut it to 1.41.
Outcome root(const char* a, int digits = 18, int fraction = -1)
{
    const auto x = num(a);
    return intoGuarded(digits, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        s52numsqrt(x, 1, static_cast<int>(x.size()), area, 2, digits, fraction, length, r);
    });
}

Outcome power(const char* a, int p, int digits = 18, int fraction = -1)
{
    const auto x = num(a);
    return intoGuarded(digits, [&](std::span<std::uint8_t> area, int& length, NumResult& r) {
        s52numpower(x, 1, static_cast<int>(x.size()), p, area, 2, digits, fraction, length, r);
    });
}

} // namespace

TEST(DbNumberSquareRoot, Cases)
{
    struct Case {
        const char* number;
        int digits, fraction;
        const char* value;
        NumResult result;
    };
    // The root of 999999999999999999 is 999999999.99999999949..., so rounding once to 18 digits
    // goes down. Rounding to 19 digits first would give a final 5 and then carry up to 1000000000.
    const Case cases[] = {
        {"4", 18, -1, "2", E},
        {"0", 18, -1, "0", E},
        {"0.01", 18, -1, "0.1", E},
        {"1E-64", 18, -1, "1E-32", E},
        {"2", 18, -1, "1.41421356237309505", C},
        {"10", 18, -1, "3.16227766016837933", C},
        {"999999999999999999", 18, -1, "999999999.999999999", C}, // just below a half: down
        {"2", 5, 2, "1.41", C},
        {"-4", 18, -1, "untouched", NumResult::invalid},
    };
    for (const auto& c : cases) {
        const auto o = root(c.number, c.digits, c.fraction);
        EXPECT_EQ(o.value, c.value) << c.number;
        EXPECT_EQ(o.result, c.result) << c.number;
    }
}

TEST(DbNumberPower, Cases)
{
    struct Case {
        const char* number;
        int p;
        const char* value;
        NumResult result;
    };
    // INT_MIN has no positive counterpart in int, so its rows need an exponent handled without
    // plain negation; it is even, hence -1 becomes 1. Overflow is reported at both ends of the
    // range, for 10 ** 63 as for 0.1 ** 65.
    const Case cases[] = {
        {"2", 10, "1024", E},
        {"2", -1, "0.5", E},
        {"-2", 3, "-8", E},
        {"-2", 2, "4", E},
        {"1.1", 2, "1.21", E},
        {"0", 0, "1", E},
        {"5", 0, "1", E},
        {"0", 3, "0", E},
        {"10", 62, "1E62", E},
        {"0.1", 64, "1E-64", E},
        {"3", -1, "0.333333333333333333", C},
        {"7", -2, "0.0204081632653061224", C},
        {"2", 100, "1.2676506002282294E30", C},
        {"99", 9, "913517247483640899", E}, // 18 digits exactly
        {"999999999", 2, "999999998000000001", E},
        {"1.000000001", 1000000000, "2.71828182709990432", C}, // many squarings stay exact enough
        {"0.999999999999999999", -INT_MAX, "1.00000000214748365", C},
        {"1.23456789012345678", 37, "2432.50732577421067", C},
        {"1", INT_MAX, "1", E},
        {"-1", INT_MAX, "-1", E},
        {"-1", INT_MIN, "1", E},
        {"10", 63, "invalid", O},  // beyond the range: zero bytes
        {"0.1", 65, "invalid", O}, // below it
        {"2", INT_MAX, "invalid", O},
        {"2", INT_MIN, "invalid", O},
        {"0", -1, "untouched", O}, // division by zero writes nothing
    };
    for (const auto& c : cases) {
        const auto o = power(c.number, c.p);
        EXPECT_EQ(o.value, c.value) << c.number << " ** " << c.p;
        EXPECT_EQ(o.result, c.result) << c.number << " ** " << c.p;
    }
    EXPECT_EQ(power("1.5", 2, 5, 1).value, "2.3");   // 2.25 rounded once, half away from zero
    // The square must not be rounded on the way: 2.25 taken as 2.3 would lead to -3.45 and so to
    // -3.5.
    EXPECT_EQ(power("-1.5", 3, 5, 1).value, "-3.4"); // -3.375
}
