// DbNumbers into integers, reals and grouped texts; bytes into hex text.
#include "vsp40_numconvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbnumber_testing.h"

using dbtest::num;

namespace {

// Exact means that no digit was lost, cut that digits were dropped toward zero, and overflow that
// the value does not fit the target.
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
    // A fraction beyond the limits is an overflow, not a cut: 2147483647.5 and -2147483648.5 fail,
    // although dropping the fraction would bring them into range. An overflow delivers -1, which
    // is also a legal value, so a caller must look at the result code.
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
        // The value 77 appears in no case, so a conversion that writes nothing is noticed.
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
    // Ten zero bytes are not the number zero, whose first byte is 0x80.
    const std::vector<std::uint8_t> notANumber(10, 0);
    s40numtoint4(notANumber, 1, 18, v, r);
    EXPECT_EQ(r, NumResult::invalid);
}

// Bytes as they come in a reply: small non-negative integers in every
// form their digits may take, and the neighbours that are none.
TEST(DbNumberToInteger, FourByteFromRawDigits)
{
    using B = std::vector<std::uint8_t>;
    struct Case {
        B bytes;
        std::int32_t want;
        NumResult result;
    };
    // In the positive cases the low half of the first byte counts the digits before the point, and
    // each later byte holds two digits. C3 01 20 therefore has the digits 0, 1, 2 and reads as 12,
    // while C1 15 is 1.5. For -1 the first byte is 0x100 - 0xC1 = 0x3F and the digit 1 becomes 10
    // - 1 = 9. An invalid number also delivers -1.
    const Case cases[] = {
        {{0xC1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}, 1, E},
        {{0xC3, 0x01, 0x20, 0, 0, 0, 0, 0, 0, 0}, 12, E},          // a leading zero digit
        {{0xC4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, E},                 // no digits
        {{0x80, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0}, 0, E},              // zero whatever follows
        {{0xC9, 0x99, 0x99, 0x99, 0x99, 0x90, 0, 0, 0, 0}, 999999999, E},
        {{0xC1, 0x15, 0, 0, 0, 0, 0, 0, 0, 0}, 1, C},              // 1.5
        {{0xC2, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01}, 10, C},          // a digit far behind
        {{0xC2, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0}, -1, NumResult::invalid}, // a half-byte above 9
        {{0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}, -1, NumResult::invalid},
        {{0x3F, 0x90, 0, 0, 0, 0, 0, 0, 0, 0}, -1, E},             // -1
    };
    for (const Case& c : cases) {
        std::int32_t v = 77;
        NumResult r = NumResult::invalid;
        s40numtoint4(c.bytes, 1, 18, v, r);
        EXPECT_EQ(v, c.want) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r, c.result) << testing::PrintToString(c.bytes);
    }
    // A 10-digit number (6 bytes) read with its own capacity, from position 3.
    const B ten{0xFF, 0xFF, 0xC5, 0x12, 0x34, 0x50, 0x00, 0x00};
    std::int32_t v = 0;
    NumResult r = NumResult::invalid;
    // Ten digits take 1 + 10/2 = 6 bytes, here positions 3 to 8, exactly to the end of the area.
    // From position 4 the sixth byte would lie at position 9, and the read is refused.
    s40numtoint4(ten, 3, 10, v, r);
    EXPECT_EQ(v, 12345);
    EXPECT_EQ(r, E);
    // Bytes that run past the area are no number.
    s40numtoint4(ten, 4, 10, v, r);
    EXPECT_EQ(r, NumResult::invalid);
}

TEST(DbNumberToInteger, TwoByteKeepsValueOnOverflow)
{
    struct Case {
        const char* number;
        std::int16_t want;
        NumResult result;
    };
    // On overflow the old value 77 stays, whereas s40numtoint4 delivers -1. The lower limit also
    // behaves differently: -32768.9 is cut to -32768 and accepted.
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
    // Exact refers to decimal digits: 0.1 counts as exact although no binary real holds it
    // precisely. Sixteen digits are carried over, so the 18-digit number loses its last two and is
    // reported as cut.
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
        // This comparison tolerates a difference of up to 4 units in the last place, which leaves
        // room for rounding when the power of ten is applied.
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

// Runs one conversion into an area of # signs, starting at position 3. The two signs in front must
// survive, and the first one behind the field marks where the written text ends, so the returned
// text includes its padding blanks.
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
    // The first separator groups thousands, N meaning no grouping, and the second is the decimal
    // sign. The width follows from digits and fraction, not from the value: 10 digits with 2
    // decimals need 8 integer places, 2 separators, a sign, a point and 2 decimals, together 14. A
    // separator place is counted for each full three integer digits, so "111" in 3 digits gets two
    // leading blanks. A fraction of -1 selects the exponent form.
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
    // The field keeps the width it has when right-aligned, with the blanks moved to the end, but
    // the length leaves them out: "-1,234 " has 7 characters and length 6.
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
    // The result starts as exact, so the overflow seen below must have been set by the call.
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
    // Three bytes give six hex digits. A longer field is filled with zero digits and still counts
    // as exact. A shorter one is a cut, even in the middle of a byte: five places keep only the
    // first half of FF.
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

TEST(DbNumberToInteger, Unsigned)
{
    struct Case {
        const char* number;
        std::uint32_t value;
        NumResult result;
    };
    // The sign alone is no error: -0.5 is cut to 0, while -1 overflows. As with the signed form,
    // 4294967295.5 is an overflow and not a cut. On overflow all bits of the value are set.
    const Case cases[] = {
        {"0", 0, E},
        {"2147483648", 2147483648u, E},
        {"4294967295", 4294967295u, E},
        {"4294967295.5", 0xFFFFFFFFu, O},
        {"4294967296", 0xFFFFFFFFu, O},
        {"12.7", 12, C},
        {"-0.5", 0, C}, // cut toward zero
        {"-1", 0xFFFFFFFFu, O},
    };
    for (const auto& c : cases) {
        std::uint32_t v = 7;
        NumResult r = NumResult::invalid;
        s40numtounsigned(num(c.number), 1, 18, v, r);
        EXPECT_EQ(v, c.value) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
    struct Case2 {
        const char* number;
        std::uint16_t value;
        NumResult result;
    };
    // The two-byte form keeps the old value 7 on overflow, unlike the four-byte form.
    const Case2 cases2[] = {{"65535", 65535, E}, {"32768", 32768, E}, {"65536", 7, O}, {"-3", 7, O}};
    for (const auto& c : cases2) {
        std::uint16_t v = 7;
        NumResult r = NumResult::invalid;
        s40numtounsigned2(num(c.number), 1, 18, v, r);
        EXPECT_EQ(v, c.value) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
}

TEST(DbNumberToReal, FourByteRange)
{
    struct Case {
        const char* number;
        float value;
        NumResult result;
    };
    // Values too small are reported as overflow as well, not rounded to 0, and the old value 7
    // stays in both directions.
    const Case cases[] = {
        {"0", 0.0f, E},         {"0.5", 0.5f, E},    {"-12.25", -12.25f, E},
        {"3.4E38", 3.4e38f, E}, {"3.5E38", 7.0f, O}, // above the largest 4-byte real
        {"1E-39", 7.0f, O},                          // below the smallest normal one
        {"-1E-39", 7.0f, O},
    };
    for (const auto& c : cases) {
        float v = 7.0f;
        NumResult r = NumResult::invalid;
        s40numtoreal4(num(c.number), 1, 18, v, r);
        EXPECT_EQ(v, c.value) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
    }
}

TEST(DbNumberToPacked, Cases)
{
    struct Case {
        const char* number;
        int packedDigits, packedFraction;
        std::string bytes; // the packed field, or unchanged
        NumResult result;
    };
    // Each byte holds two digits, except that the last half-byte is the sign, C for plus and D for
    // minus. Five digits thus take 3 bytes; two digits take 2 bytes with a leading zero, 01 2C.
    // With 3 digits and 3 decimals there is no place for the integer digit of 1. On overflow the
    // EE filling stays.
    const Case cases[] = {
        {"12345", 5, 0, "12 34 5C", E}, {"-123.45", 5, 2, "12 34 5D", E},
        {"12", 2, 0, "01 2C", E},       {"0", 3, 1, "00 0C", E},
        {"-0.001", 3, 2, "00 0C", C}, // cut to zero: no negative zero
        {"1.239", 3, 2, "12 3C", C},  // cut, not rounded
        {"-1.239", 3, 2, "12 3D", C},   {"123456789012345678", 18, 0, "01 23 45 67 89 01 23 45 67 8C", E},
        {"1000", 3, 0, "EE EE", O},     {"1", 3, 3, "EE EE", O}, // no integer digit left
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> area(12, 0xEE);
        NumResult r = NumResult::invalid;
        s40numtopacked(num(c.number), 1, 18, area, 2, c.packedDigits, c.packedFraction, r);
        // The field starts at index 1, so the bytes at index 0 and 1 + n are its neighbours and
        // must keep their filling. With 18 digits n is 10, and the area of 12 bytes is just large
        // enough.
        const auto n = static_cast<std::size_t>(s41packedbytes(c.packedDigits));
        EXPECT_EQ(dbtest::hex(std::vector<std::uint8_t>(area.begin() + 1,
                                                        area.begin() + 1 + static_cast<std::ptrdiff_t>(n))),
                  c.bytes)
            << c.number;
        EXPECT_EQ(r, c.result) << c.number;
        EXPECT_EQ(area[0], 0xEE);
        EXPECT_EQ(area[1 + n], 0xEE);
    }
    std::vector<std::uint8_t> small(2, 0xEE);
    NumResult r = NumResult::exact;
    s40numtopacked(num("1"), 1, 18, small, 1, 5, 0, r); // 3 bytes into 2
    EXPECT_EQ(r, O);
    EXPECT_EQ(small, std::vector<std::uint8_t>(2, 0xEE));
}

TEST(DbNumberToZoned, SignPlacementsRoundTrip)
{
    using Convert =
        void (*)(std::span<const std::uint8_t>, int, int, std::span<char>, int, int, int, NumResult&);
    struct Case {
        const char* number;
        Convert convert;
        ZonedSign sign;
        int length, places;
        const char* zoned;
        NumResult result;
    };
    // s40numtozoned takes the sign kind as a further parameter with a default. A default is not
    // part of a function's type, so a function pointer with eight parameters cannot hold it and
    // the call is wrapped in a lambda.
    const Convert trailing = [](std::span<const std::uint8_t> s, int p, int d, std::span<char> z, int zp,
                                int zl, int zf, NumResult& r) { s40numtozoned(s, p, d, z, zp, zl, zf, r); };
    using Z = ZonedSign;
    // An overpunched sign shares a place with a digit: a last digit 5 becomes E for plus and N for
    // minus, a last 0 becomes { or }, and a leading 1 of a negative number becomes J. A separate
    // sign takes one place of the length, so length 6 holds five digits. The # signs expected for
    // 123456 are the filling of the area: an overflow writes nothing.
    const Case cases[] = {
        {"12345", trailing, Z::trailingOverpunch, 5, 0, "1234E", E},
        {"-123.45", trailing, Z::trailingOverpunch, 5, 2, "1234N", E},
        {"-12340", trailing, Z::trailingOverpunch, 5, 0, "1234}", E},
        {"12340", trailing, Z::trailingOverpunch, 6, 0, "01234{", E},
        {"-1234.5", s40numtozonedlead, Z::leadingOverpunch, 5, 1, "J2345", E},
        {"-12345", s40numtozonedsep, Z::trailingSeparate, 6, 0, "12345-", E},
        {"12.345", s40numtozonedleadsep, Z::leadingSeparate, 6, 3, "+12345", E},
        {"12.3456", s40numtozonedleadsep, Z::leadingSeparate, 6, 3, "+12345", C},
        {"123456", trailing, Z::trailingOverpunch, 5, 0, "#####", O},
    };
    for (const auto& c : cases) {
        std::string area(22, '#');
        NumResult r = NumResult::invalid;
        c.convert(num(c.number), 1, 18, area, 2, c.length, c.places, r);
        EXPECT_EQ(area.substr(1, static_cast<std::size_t>(c.length)), c.zoned) << c.number;
        EXPECT_EQ(r, c.result) << c.number;
        EXPECT_EQ(area[0], '#');
        EXPECT_EQ(area[static_cast<std::size_t>(1 + c.length)], '#');
        // Only an exact conversion can be reversed to the same bytes; after a cut or an overflow
        // digits are missing.
        if (r != E) continue;
        // Read back by the reverse conversion.
        std::vector<std::uint8_t> back(10, 0);
        // The sign kind from the table tells the reverse conversion where to find the sign, so it
        // must match the function used above.
        s41zonedtonum(back, 1, 18, -1, area, 2, c.length, c.places, c.sign, r);
        EXPECT_EQ(r, E);
        EXPECT_EQ(back, num(c.number)) << c.number;
    }
}

TEST(DbNumberToZonedDeathTest, UnknownSignKindIsACaseError)
{
    std::string area(5, '#');
    NumResult r = NumResult::exact;
    // The value 9 is not a sign kind under test here, and the conversion must end the process. The
    // expected message includes the literal number 2929, so that text must stay as it is even when
    // source lines move.
    EXPECT_DEATH(s40numtozoned(num("1"), 1, 18, area, 1, 5, 0, r, static_cast<ZonedSign>(9)),
                 "CASE ERROR module vsp40 line 2929");
}
