// DbNumbers into integers, reals and grouped texts; bytes into hex text.
#include "vsp40_numconvert.h"

#include <gtest/gtest.h>

#include <string>

#include "dbnumber_testing.h"

using dbtest::num;

namespace {

constexpr auto E = NumResult::exact;
constexpr auto C = NumResult::cut;
constexpr auto O = NumResult::overflow;

} // namespace

TEST(DbNumberToInteger, FourByte)
{
    struct Case {
        const char* number;
        std::int32_t want;
        NumResult result;
    };
    const Case cases[] = {
        {"0", 0, E},
        {"12.7", 12, C},
        {"-12.7", -12, C},
        {"0.5", 0, C},
        {"-0.5", 0, C},
        {"1E-40", 0, C},
        {"12", 12, E},
        {"-12", -12, E},
        {"1000000000", 1000000000, E},
        {"2147483647", 2147483647, E},
        {"-2147483648", -2147483648, E},
        {"-2147483647.5", -2147483647, C},
        {"2147483647.5", -1, O},
        {"2147483648", -1, O},
        {"-2147483648.5", -1, O},
        {"-2147483649", -1, O},
        {"99999999999", -1, O},
        {"1E62", -1, O},
        {"32768", 32768, E},
    };
    for (const auto& c : cases) {
        const auto bytes = num(c.number);
        std::int32_t v = 77;
        NumResult r = NumResult::invalid;
        s40numtoint4(bytes, 1, 18, v, r);
        EXPECT_EQ(v, c.want) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
    // A 5-digit number read with its own capacity (4 bytes).
    const auto five = num("-12345", 5);
    std::int32_t v = 0;
    NumResult r = NumResult::invalid;
    s40numtoint4(five, 1, 5, v, r);
    EXPECT_EQ(v, -12345);
    const std::vector<std::uint8_t> notANumber(10, 0);
    s40numtoint4(notANumber, 1, 18, v, r);
    EXPECT_EQ(r, NumResult::invalid);
}

TEST(DbNumberToInteger, TwoByteKeepsValueOnOverflow)
{
    struct Case {
        const char* number;
        std::int16_t want;
        NumResult result;
    };
    const Case cases[] = {
        {"32767", 32767, E}, {"-32768", -32768, E}, {"-32768.9", -32768, C}, {"32768", 77, O},
        {"-32769", 77, O},   {"2147483648", 77, O}, {"7000", 7000, E},
    };
    for (const auto& c : cases) {
        const auto bytes = num(c.number);
        std::int16_t v = 77;
        NumResult r = NumResult::invalid;
        s40numtoint2(bytes, 1, 18, v, r);
        EXPECT_EQ(v, c.want) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
}

TEST(DbNumberToReal, Cases)
{
    struct Case {
        const char* number;
        double want;
        NumResult result;
    };
    const Case cases[] = {
        {"0", 0.0, E},
        {"1.5", 1.5, E},
        {"-1234.5678", -1234.5678, E},
        {"1E62", 1e62, E},
        {"-9.99999999999999E62", -9.99999999999999e62, E},
        {"1E-64", 1e-64, E},
        {"0.1", 0.1, E},
        {"1234567890123456", 1234567890123456.0, E},
        {"123456789012345678", 123456789012345600.0, C}, // digits 17 and 18 are cut
    };
    for (const auto& c : cases) {
        const auto bytes = num(c.number);
        double v = -7;
        NumResult r = NumResult::invalid;
        s40numtoreal8(bytes, 1, 18, v, r);
        EXPECT_DOUBLE_EQ(v, c.want) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
}

namespace {

struct Grouped {
    std::string text;
    int length;
    NumResult result;
};

Grouped grouped(const char* number, int digits, int fraction, const char* separators, bool left)
{
    const auto bytes = num(number, digits);
    std::string area(40, '#');
    int length = -1;
    NumResult r = NumResult::invalid;
    const std::array<char, 2> seps{separators[0], separators[1]};
    std::span<char> dest(area);
    if (left)
        s40numtogroupedleft(bytes, 1, digits, fraction, dest, 3, length, seps, r);
    else
        s40numtogrouped(bytes, 1, digits, fraction, dest, 3, length, seps, r);
    EXPECT_EQ(area.substr(0, 2), "##") << number;
    const std::size_t end = area.find('#', 2);
    return {area.substr(2, end - 2), length, r};
}

} // namespace

TEST(DbNumberGroupedText, RightAligned)
{
    struct Case {
        const char* number;
        int digits, fraction;
        const char* separators;
        const char* want;
        NumResult result;
    };
    const Case cases[] = {
        {"1234567.89", 10, 2, ",.", "  1,234,567.89", E},
        {"-1234", 5, 0, ",.", " -1,234", E},
        {"111", 3, 0, ",.", "  111", E},
        {"1234567.89", 10, 2, "N,", "  1234567,89", E},
        {"1234567.89", 10, 2, " .", "  1 234 567.89", E},
        {"1234567.89", 10, 2, ".,", "  1.234.567,89", E},
        {"-1234567.89", 10, 2, ".,", " -1.234.567,89", E},
        {"-123456", 6, 0, ",.", " -123,456", E},
        {"123456", 6, 0, ",.", "  123,456", E},
        {"999999999999999999", 18, 0, ",.", "  999,999,999,999,999,999", E},
        {"0", 5, 2, ",.", "    0.00", E},
        {"-0.5", 5, 5, ",.", "-0.50000", E},
        {"1234.567", 7, 2, ",.", "  1,234.56", C},
        {"100000", 5, 0, ",.", "******", O},
        {"12345", 5, -1, ",,", " 1,2345E+04", E},
        {"-0.00123", 5, -1, " .", "-1.2300E-03", E},
        {"5", 1, -1, ",.", " 5E+00", E},
    };
    for (const auto& c : cases) {
        const Grouped g = grouped(c.number, c.digits, c.fraction, c.separators, false);
        EXPECT_EQ(g.text, c.want) << c.number;
        EXPECT_EQ(g.length, static_cast<int>(std::string(c.want).size())) << c.number;
        EXPECT_EQ(g.result, c.result) << c.number;
    }
}

TEST(DbNumberGroupedText, LeftAligned)
{
    const Grouped g = grouped("-1234", 5, 0, ",.", true);
    EXPECT_EQ(g.text, "-1,234 ");
    EXPECT_EQ(g.length, 6);
    const Grouped h = grouped("1234567.89", 10, 2, ".,", true);
    EXPECT_EQ(h.text, "1.234.567,89  ");
    EXPECT_EQ(h.length, 12);
    const Grouped z = grouped("0.05", 18, 2, " .", true);
    EXPECT_EQ(z.text, "0.05" + std::string(21, ' '));
    EXPECT_EQ(z.length, 4);
}

TEST(DbNumberGroupedText, FieldOutsideTheAreaWritesNothing)
{
    const auto bytes = num("1234");
    std::array<char, 6> area{};
    area.fill('#');
    int length = -1;
    NumResult r = NumResult::exact;
    s40numtogrouped(bytes, 1, 5, 0, area, 1, length, std::array<char, 2>{',', '.'}, r); // needs 7
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_EQ(std::string(area.begin(), area.end()), "######");
}

TEST(DbNumberHexText, Cases)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0xAB, 0xFF};
    struct Case {
        int destLength;
        const char* want;
        NumResult result;
    };
    for (const auto& c :
         {Case{8, "01ABFF00", E}, Case{5, "01AB0", C}, Case{6, "01ABFF", E}, Case{1, "0", C}}) {
        std::string area(10, '#');
        NumResult r = NumResult::invalid;
        s40bytestohex(bytes, 1, 3, area, 2, c.destLength, r);
        EXPECT_EQ(area, "#" + std::string(c.want) + std::string(9 - std::string(c.want).size(), '#'));
        EXPECT_EQ(r, c.result);
    }
    std::string area(4, '#');
    NumResult r = NumResult::exact;
    s40bytestohex(bytes, 2, 3, area, 1, 4, r); // source range beyond its area
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_EQ(area, "####");
}
