// Precision of stored DbNumbers; texts into DbNumbers.
#include "vsp44_numparse.h"

#include <gtest/gtest.h>

#include <string>

#include "dbnumber_testing.h"

using dbtest::decode;
using dbtest::num;

TEST(DbNumberPrecision, Cases)
{
    struct Case {
        const char* number;
        int digits, fraction, bytes;
    };
    // Digits count every place down to the last nonzero one, so 1000 needs 4 although a single
    // digit is significant, and 0.00001 needs 5 digits with 5 places. Where 18 places do not
    // reach, 1E20 and 1E-20 fall back to their significant digits with a fraction of -1. 1.5E-18
    // would need 19 places but is reported as 18 and 18. The length follows from the digits: 5
    // digits take 4 bytes.
    const Case cases[] = {
        {"0", 1, 0, 2},
        {"0.05", 2, 2, 2},
        {"12345", 5, 0, 4},
        {"-12345", 5, 0, 4},
        {"123.45", 5, 2, 4},
        {"-123.45", 5, 2, 4},
        {"1000", 4, 0, 3},
        {"0.00001", 5, 5, 4},
        {"1E20", 1, -1, 2},
        {"1E-20", 1, -1, 2},
        {"-1", 1, 0, 2},
        {"999999999999999999", 18, 0, 10},
        {"0.123456789012345678", 18, 18, 10},
        {"1E-10", 10, 10, 6},
        {"1.5E-18", 18, 18, 10},
    };
    for (const auto& c : cases) {
        const auto bytes = num(c.number);
        // Starts from -9 because -1 is a genuine result for the fraction and would hide an output
        // that was not set.
        int digits = -9, fraction = -9, length = -9;
        s44numprecision(bytes, 1, 10, digits, fraction, length);
        EXPECT_EQ(digits, c.digits) << c.number;
        EXPECT_EQ(fraction, c.fraction) << c.number;
        EXPECT_EQ(length, c.bytes) << c.number;
    }
}

namespace {

// Value and result are kept together because both count: a refused text must report why and also
// leave the destination alone.
struct Parsed {
    std::string value; // decoded destination or "untouched"
    NumResult result;
};

constexpr std::uint8_t kGuard = 0xEE;

// Parses the text from position 2 of a string with a stray character on both sides, so reading
// outside the given range would spoil the number. The first separator groups thousands and the
// second marks the decimals; N as the first means no grouping. At 18 digits the 12 bytes hold the
// 10-byte field and one guard on each side.
Parsed textToNumber(const std::string& text, const char* separators, int digits = 18, int fraction = -1)
{
    std::vector<std::uint8_t> area(12, kGuard);
    const std::string padded = "@" + text + "@"; // the text at position 2
    NumResult r = NumResult::exact;
    s44texttonum(area, 2, digits, fraction, padded, 2, static_cast<int>(text.size()),
                 std::array<char, 2>{separators[0], separators[1]}, r);
    EXPECT_EQ(area[0], kGuard);
    const auto n = static_cast<std::size_t>(dbNumberBytes(digits));
    for (std::size_t i = 1 + n; i < area.size(); ++i) EXPECT_EQ(area[i], kGuard) << text;
    const std::vector<std::uint8_t> dest(area.begin() + 1, area.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    const bool untouched = std::all_of(dest.begin(), dest.end(), [](auto b) { return b == kGuard; });
    return {untouched ? "untouched" : decode(dest), r};
}

constexpr auto E = NumResult::exact;
constexpr auto C = NumResult::cut;
constexpr auto O = NumResult::overflow;
constexpr auto I = NumResult::invalid;

struct TextCase {
    const char* text;
    const char* separators;
    const char* want;
    NumResult result;
};

// With grouping, the first group has at most three digits and later ones have three, except that
// the last may be shorter if no decimals follow: 1,23 is 123, but 1,23.5 is invalid. With a blank
// as separator one trailing blank passes as such a short group, and a second does not. Repeated
// signs combine, so --5 is 5. An exponent of four digits overflows even where its value would fit,
// as in 1e0062.
const TextCase kTextCases[] = {
    // grouped, comma and point
    {"1,234,567.5", ",.", "1234567.5", E},
    {"1234,567", ",.", "untouched", I},
    {"1,23", ",.", "123", E},
    {"12,5", ",.", "125", E},
    {"1,23.5", ",.", "untouched", I},
    {"1,234 ", ",.", "untouched", I},
    {"1,2345", ",.", "untouched", I},
    {",123", ",.", "untouched", I},
    {"1,,234", ",.", "untouched", I},
    {"1,234.5,6", ",.", "untouched", I},
    {"1.2.3", ",.", "untouched", I},
    {"-1,234.25", ",.", "-1234.25", E},
    // grouped, point and comma
    {"1.234.567,5", ".,", "1234567.5", E},
    {"-0,5", ".,", "-0.5", E},
    // the default pair: blank and point
    {"123 ", " .", "123", E},
    {"123  ", " .", "untouched", I},
    {"1 234 567", " .", "1234567", E},
    {"  42", " .", "42", E},
    // no grouping
    {"1234,5", "N,", "1234.5", E},
    {"1234.5", "N,", "1234.5", E},
    {"12  ", "N.", "12", E},
    // signs
    {"--5", ",.", "5", E},
    {"+-5", ",.", "-5", E},
    {" - 5", " .", "-5", E},
    {"123-", ",.", "untouched", I},
    {".", ",.", "untouched", I},
    {"-", ",.", "untouched", I},
    {"", ",.", "untouched", I},
    {"   ", " .", "untouched", I},
    {"abc", ",.", "untouched", I},
    // exponents (always the plain path)
    {"1e3", ",.", "1000", E},
    {"1E-3", ",.", "0.001", E},
    {"1e062", ",.", "1E62", E},
    {"1e0062", ",.", "untouched", O},
    {"1e", ",.", "untouched", I},
    {"1e 5", ",.", "untouched", I},
    {"e5", ",.", "untouched", I},
    {"1e5x", ",.", "untouched", I},
    {"1E63", ",.", "untouched", O},
    {"1E-65", ",.", "untouched", O},
    {"1E-64", ",.", "1E-64", E},
    {"9.99999999999999999E62", ",.", "9.99999999999999999E62", E},
    {"-2.5e-1", ",.", "-0.25", E},
    {"1,5e2", "N,", "150", E},
    // digits
    {"12345678901234567890", ",.", "12345678901234567800", C},
    {"100000000000000000000", ",.", "100000000000000000000", E},
    {"0.0000001", ",.", "0.0000001", E},
    {"000123.4500", ",.", "123.45", E},
    {"0", ",.", "0", E},
    {"-0.000", ",.", "0", E},
    {"123456789012345678901234567", ",.", "1.23456789012345678E26", C},
    {"1234567890123456789012345678", ",.", "untouched", I},
};

} // namespace

TEST(DbNumberFromText, Cases)
{
    // The long texts set two limits. Digits beyond the 18th are dropped without rounding, so a
    // text ending in 67890 after 15 digits ends in 67800 and reports cut; zeros dropped that way
    // stay exact. Up to 27 digits are read, and 28 make the text invalid.
    for (const auto& c : kTextCases) {
        const Parsed p = textToNumber(c.text, c.separators);
        EXPECT_EQ(p.value, c.want) << "'" << c.text << "' " << c.separators;
        EXPECT_EQ(p.result, c.result) << "'" << c.text << "' " << c.separators;
    }
}

TEST(DbNumberFromText, FixedCapacity)
{
    struct Case {
        const char* text;
        int digits, fraction;
        const char* want;
        NumResult result;
    };
    // Surplus places are cut toward zero, but something has to remain: 0.001 with two places is an
    // overflow, whereas s41real8tonum stores a zero for it. Without a fixed scale whole digits may
    // go too, so 123456 in three digits becomes 123000, and 123000 itself is exact because only
    // zeros are lost.
    const Case cases[] = {
        {"123.456", 5, 2, "123.45", C},  {"-123.456", 5, 2, "-123.45", C}, {"1234.5", 5, 2, "untouched", O},
        {"0.001", 5, 2, "untouched", O}, {"0.01", 5, 2, "0.01", E},        {"99.99", 4, 2, "99.99", E},
        {"12", 2, 0, "12", E},           {"123", 2, 0, "untouched", O},    {"0.5", 1, 1, "0.5", E},
        {"123456", 3, -1, "123000", C},  {"123000", 3, -1, "123000", E},
    };
    for (const auto& c : cases) {
        const Parsed p = textToNumber(c.text, ",.", c.digits, c.fraction);
        EXPECT_EQ(p.value, c.want) << c.text;
        EXPECT_EQ(p.result, c.result) << c.text;
    }
}

TEST(DbNumberFromText, StoredBytesOfNegativeNumbers)
{
    std::array<std::uint8_t, 10> out{};
    NumResult r = NumResult::invalid;
    const std::string text = "-123";
    // The plain parser takes no separators. The bytes must equal those s41int4tonum stores for
    // -123: the digits are 1000 - 123 = 877 and the first byte is 3D.
    s44parsenum(out, 1, 18, -1, text, 1, 4, r);
    EXPECT_EQ(dbtest::hex(std::vector<std::uint8_t>(out.begin(), out.end())),
              "3D 87 70 00 00 00 00 00 00 00");
    EXPECT_EQ(r, NumResult::exact);
}

TEST(DbNumberFromText, PlainParse)
{
    struct Case {
        const char* text;
        const char* want;
        NumResult result;
    };
    // The plain form is stricter than the grouped one on signs, allowing just one in front, and
    // more generous on blanks, which may stand on both sides but not inside the number. A point
    // needs a digit on one side only.
    const Case cases[] = {
        {"  -12.50  ", "-12.5", E}, {"+5", "5", E},
        {"++5", "untouched", I},    {"5 3", "untouched", I},
        {"1.2.3", "untouched", I},  {"5-", "untouched", I},
        {".5", "0.5", E},           {"5.", "5", E},
        {"1e99", "untouched", O},   {"1e100", "untouched", O},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(10, kGuard);
        NumResult r = NumResult::exact;
        const std::string text = c.text;
        s44parsenum(out, 1, 18, -1, text, 1, static_cast<int>(text.size()), r);
        // The field fills the whole vector here, so this looks for refused texts only and there
        // are no guards to check.
        const bool untouched = std::all_of(out.begin(), out.end(), [](auto b) { return b == kGuard; });
        EXPECT_EQ(untouched ? "untouched" : decode(out), std::string(c.want)) << c.text;
        EXPECT_EQ(r, c.result) << c.text;
    }
}

TEST(DbNumberFromText, TextRangeOutsideTheArea)
{
    std::array<std::uint8_t, 10> out{};
    NumResult r = NumResult::exact;
    const std::string text = "12";
    // Two characters from position 2 run past the end of a two-character text. This is reported as
    // invalid, where s41hextobytes answers the same mistake with overflow.
    s44texttonum(out, 1, 18, -1, text, 2, 2, std::array<char, 2>{',', '.'}, r);
    EXPECT_EQ(r, NumResult::invalid);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0; }));
}
