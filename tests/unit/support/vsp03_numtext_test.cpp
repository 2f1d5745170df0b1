// DbNumbers into fixed-width texts.
#include "vsp03_numtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "dbnumber_testing.h"

using dbtest::num;

namespace {

struct Text {
    std::string text;
    int length;
    NumResult result;
};

// Converts into position 3 of a '#'-filled area and returns what lies
// between the guards.
Text toText(const std::vector<std::uint8_t>& bytes, int digits, int fraction, int stored, bool left = false)
{
    // Position 3 counts from 1, so the field starts at index 2 with two guards before it. The
    // length of -1 and the invalid result are presets that show up if the call leaves an output
    // unset.
    std::string area(40, '#');
    int length = -1;
    NumResult r = NumResult::invalid;
    if (left)
        s03numtotextleft(bytes, 1, digits, fraction, stored, std::span<char>(area), 3, length, r);
    else
        s03numtotext(bytes, 1, digits, fraction, stored, std::span<char>(area), 3, length, r);
    EXPECT_EQ(area.substr(0, 2), "##");
    // Converted texts hold no '#', so the first one from index 2 ends the field: " 12345" ends at
    // index 8 and gives 6 characters. If nothing was written, the text is empty.
    const std::size_t end = area.find('#', 2);
    return {area.substr(2, end - 2), length, r};
}

// Short names for the table rows: exact when no digit other than zero is lost, cut when digits are
// dropped without rounding, overflow when the integer part does not fit.
constexpr auto E = NumResult::exact;
constexpr auto C = NumResult::cut;
constexpr auto O = NumResult::overflow;

} // namespace

TEST(DbNumberText, FixedAndFloatingLayouts)
{
    struct Case {
        const char* number;
        int digits, fraction;
        const char* want;
        NumResult result;
    };
    // A fraction of -1 selects the floating layout. A fixed field has one place for the sign, the
    // digits, and a point if there are fraction digits; when all digits are fraction digits, a
    // leading 0 is added. So 5,0 is 6 wide, 5,2 is 7 and 5,5 is 8. The sign place is not lent to
    // digits: 100 in 2,0 gives three stars. A minus stays even when the digits shown are all zero.
    const Case cases[] = {
        {"12345", 5, 0, " 12345", E},
        {"12345", 10, 0, "      12345", E},
        {"123.45", 5, 2, " 123.45", E},
        {"-123.45", 10, 2, "     -123.45", E},
        {"0", 5, 2, "   0.00", E},
        {"0.05", 5, 2, "   0.05", E},
        {"0.05", 5, 1, "    0.0", C},
        {"-0.05", 5, 1, "   -0.0", C},
        {"1.5", 5, 0, "     1", C},
        {"-1.5", 5, 0, "    -1", C},
        {"100", 2, 0, "***", O},
        {"-100", 2, 0, "***", O},
        {"0.12345", 5, 5, " 0.12345", E},
        {"-0.12345", 5, 5, "-0.12345", E},
        {"0.5", 5, 5, " 0.50000", E},
        {"1E-20", 18, 2, "                0.00", C},
        {"999999999999999999", 18, 0, " 999999999999999999", E},
        {"-999999999999999999", 18, 0, "-999999999999999999", E},
        {"0.000000000000000001", 18, 18, " 0.000000000000000001", E},
        {"-123456789012.345678", 18, 6, "-123456789012.345678", E},
        {"1E18", 18, 0, "*******************", O},
        {"12345", 5, -1, " 1.2345E+04", E},
        {"-0.00123", 5, -1, "-1.2300E-03", E},
        {"1234", 3, -1, " 1.23E+03", C},
        {"1", 1, -1, " 1E+00", E},
        {"0", 4, -1, " 0.000E+00", E},
        {"9.99999999999999999E62", 18, -1, " 9.99999999999999999E+62", E},
        {"-1E-64", 18, -1, "-1.00000000000000000E-64", E},
        {"-999", 2, -1, "-9.9E+02", C},
    };
    for (const auto& c : cases) {
        const Text t = toText(num(c.number), c.digits, c.fraction, 18);
        EXPECT_EQ(t.text, c.want) << c.number << " " << c.digits << "," << c.fraction;
        EXPECT_EQ(t.length, static_cast<int>(std::string(c.want).size())) << c.number;
        EXPECT_EQ(t.result, c.result) << c.number;
    }
}

TEST(DbNumberText, ReadsOnlyTheStoredDigits)
{
    // A 5-digit number (4 bytes) followed by bytes that are not part of it.
    std::vector<std::uint8_t> bytes = num("-123.45", 5);
    // The number is stored as 3D 87 65 50, its digits complemented because it is negative. With
    // these three bytes the vector has 7, while 18 digits would take 10.
    bytes.insert(bytes.end(), {0x12, 0x34, 0x56});
    EXPECT_EQ(toText(bytes, 5, 2, 5).text, "-123.45");
    // Read as 18 digits the same bytes are not a number of 18 digits.
    EXPECT_EQ(toText(bytes, 5, 2, 18).result, NumResult::overflow);
}

TEST(DbNumberText, NotANumberGivesStars)
{
    const std::vector<std::uint8_t> bad(10, 0);
    const Text t = toText(bad, 5, 2, 18);
    EXPECT_EQ(t.text, "*******");
    EXPECT_EQ(t.result, NumResult::overflow);
    for (const char* number : {"1.5", "-1.5"}) {
        std::vector<std::uint8_t> badDigit = num(number);
        // Byte 5 holds the ninth and tenth digits, far behind the two digits of 1.5, so a bad
        // half-byte counts even where the number has only padding.
        badDigit[5] = 0xB0; // a half-byte above 9
        EXPECT_EQ(toText(badDigit, 5, 2, 18).text, "*******") << number;
    }
}

// Random numbers of up to 18 digits, both signs, in the floating layout and
// in a fixed one, against texts built here from the digit strings.
TEST(DbNumberText, RandomNumbers)
{
    // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> length(1, 18), digit(0, 9), lead(1, 9), exponent(-20, 12), coin(0, 1);
    for (int i = 0; i < 5000; ++i) {
        dbtest::Dec d;
        d.neg = coin(rng) == 1;
        const int n = length(rng);
        // The first digit is never 0, which keeps the value normalised and also stops the removal
        // of trailing zeros before the string is empty.
        d.digits = std::string(1, static_cast<char>('0' + lead(rng)));
        for (int k = 1; k < n; ++k) d.digits += static_cast<char>('0' + digit(rng));
        while (d.digits.back() == '0') d.digits.pop_back();
        d.exp = exponent(rng);
        const auto bytes = dbtest::encode(d);

        std::string mantissa = d.digits + std::string(18 - d.digits.size(), '0');
        // Dec means 0.digits times 10^exp, while the layout shows one digit before the point, so
        // the exponent is one less: 123.45 has exp 3 and prints E+02.
        const int x = d.exp - 1;
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
        const std::string floating =
            std::string(d.neg ? "-" : " ") + mantissa[0] + "." + mantissa.substr(1) + exp;
        EXPECT_EQ(toText(bytes, 18, -1, 18).text, floating) << dbtest::str(d);

        // Fixed with 6 places: integer digits, then 6 fraction digits, cut.
        if (d.exp <= 12) {
            // All digits without the point, padded with zeros up to or after it: "5" becomes "500"
            // for exp 3 and "005" for exp -2.
            std::string all = d.exp > 0
                                  ? d.digits + std::string(static_cast<std::size_t>(std::max(
                                                               0, d.exp - static_cast<int>(d.digits.size()))),
                                                           '0')
                                  : std::string(static_cast<std::size_t>(-d.exp), '0') + d.digits;
            const int intDigits = std::max(d.exp, 0);
            std::string integer = intDigits > 0 ? all.substr(0, static_cast<std::size_t>(intDigits)) : "0";
            std::string fraction =
                all.substr(static_cast<std::size_t>(std::min<int>(intDigits, static_cast<int>(all.size()))));
            // Only a nonzero digit after the sixth place counts as cut: 0.0000001 prints as
            // 0.000000 and is cut, 0.5 is exact.
            const bool cut = fraction.size() > 6 && fraction.find_first_not_of('0', 6) != std::string::npos;
            fraction = (fraction + "000000").substr(0, 6);
            std::string text = (d.neg ? "-" : "") + integer + "." + fraction;
            // The field is 18 digits, sign and point. The text has at most 12 integer digits, so
            // it is never longer than 20 and the unsigned subtraction cannot wrap.
            text = std::string(20 - text.size(), ' ') + text;
            const Text t = toText(bytes, 18, 6, 18);
            EXPECT_EQ(t.text, text) << dbtest::str(d);
            EXPECT_EQ(t.result, cut ? NumResult::cut : NumResult::exact) << dbtest::str(d);
        }
    }
}

TEST(DbNumberText, LeftAligned)
{
    // The field keeps its width of 11 and is filled with blanks on the right, but the length
    // counts only the 5 characters of the number.
    const Text t = toText(num("12345"), 10, 0, 18, true);
    EXPECT_EQ(t.text, "12345      ");
    EXPECT_EQ(t.length, 5);
    const Text f = toText(num("-0.00123"), 5, -1, 18, true);
    EXPECT_EQ(f.text, "-1.2300E-03");
    EXPECT_EQ(f.length, 11);
    const Text s = toText(num("100"), 2, 0, 18, true);
    EXPECT_EQ(s.text, "***");
    EXPECT_EQ(s.result, NumResult::overflow);
}

TEST(DbNumberText, FieldOutsideTheAreaWritesNothing)
{
    std::array<char, 5> area{};
    area.fill('#');
    int length = -1;
    // Preset to exact, so that the overflow seen below must come from the call.
    NumResult r = NumResult::exact;
    s03numtotext(num("1"), 1, 5, 0, 18, area, 1, length, r); // needs 6
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(area.begin(), area.end()), "#####");
}

TEST(DbNumberText, WithoutLengthArguments)
{
    struct Case {
        const char* number;
        int digits, fraction;
        const char* right;
        const char* left;
        NumResult result;
    };
    const Case cases[] = {
        {"12345", 5, 0, " 12345", "12345 ", E},
        {"-0.00123", 5, -1, "-1.2300E-03", "-1.2300E-03", E},
        {"1.239", 3, 2, " 1.23", "1.23 ", C},
        {"100", 2, 0, "***", "***", O},
    };
    for (const auto& c : cases) {
        for (const bool left : {false, true}) {
            std::string area(20, '#');
            NumResult r = NumResult::invalid;
            // These calls take no separate count of stored digits, so the number is encoded for
            // c.digits. Digits are stored in pairs, so 3 digits take two bytes and the 9 of 1.239
            // is still there to be cut.
            const auto x = num(c.number, c.digits);
            if (left)
                s03numtotextleftshort(x, 1, c.digits, c.fraction, area, 2, r);
            else
                s03numtotextshort(x, 1, c.digits, c.fraction, area, 2, r);
            const std::size_t end = area.find('#', 1);
            EXPECT_EQ(area.substr(1, end - 1), left ? c.left : c.right) << c.number;
            EXPECT_EQ(r, c.result) << c.number;
        }
    }
}
