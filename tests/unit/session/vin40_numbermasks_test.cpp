// Numeric masks: compile errors, compiled bytes and formatted texts.
#include "vin40_numbermasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbnumber.h"
#include "vsp44_numparse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a decimal text into a stored number. The parse has to be exact, because otherwise a later
// text could differ through rounding here and not through the mask.
DbNumber num(const std::string& text)
{
    DbNumber n;
    NumResult r = NumResult::invalid;
    s44parsenum(n.bytes, 1, 18, -1, text, 1, static_cast<int>(text.size()), r);
    EXPECT_TRUE(r == NumResult::exact) << text;
    return n;
}

// The result of one compile. The program is filled only when the error is None; the position is
// kept in either case.
struct Compiled {
    Bytes program;
    MaskError error = MaskError::None;
    int position = -1;
};

// Compiling works in place: the buffer holds the mask on entry and the program on return, and the
// length changes with it. The mask must not be longer than the capacity, since it is copied in
// first. A refused mask must leave both buffer and length as they were.
Compiled compile(const std::string& mask, int capacity = 250)
{
    std::vector<char> buffer(static_cast<std::size_t>(capacity), '#');
    std::copy(mask.begin(), mask.end(), buffer.begin());
    const std::vector<char> before = buffer;
    auto length = static_cast<std::int16_t>(mask.size());
    Compiled c;
    std::int16_t pos = -1;
    i40compilemask(buffer, static_cast<std::int16_t>(capacity), length, c.error, pos);
    c.position = pos;
    // Only the first `length` bytes belong to the program; whatever is left in the buffer behind
    // them has no meaning.
    if (c.error == MaskError::None) {
        c.program.assign(buffer.begin(), buffer.begin() + length);
    } else {
        EXPECT_EQ(buffer, before) << "buffer changed by a refused mask " << mask;
        EXPECT_EQ(length, static_cast<std::int16_t>(mask.size()));
    }
    return c;
}

struct Formatted {
    std::string text;
    FormatError error = FormatError::None;
};

// Formats with a compiled program. The length starts at -1 to show whether the call sets it, and
// is held at 0 or more so that a bad value cannot build a reversed range. A smaller numberLength
// lets a test pass only the first bytes of a number.
Formatted format(const Bytes& program, const DbNumber& n, int numberLength = kDbNumberBytes)
{
    std::array<char, 300> out{};
    out.fill('#');
    std::int16_t length = -1;
    Formatted f;
    i40formatnumber(program, static_cast<std::int16_t>(program.size()), n.bytes,
                    static_cast<std::int16_t>(numberLength), out, length, f.error);
    f.text.assign(out.begin(), out.begin() + std::max<int>(length, 0));
    return f;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Mask, its compiled bytes, and numbers with their texts.
struct MaskCase {
    std::string mask;
    Bytes program;
    std::vector<std::pair<std::string, Formatted>> numbers;
};

Formatted ok(std::string s) { return {std::move(s), FormatError::None}; }
// A number that does not fit still yields a text: stars stand in the digit places while separators
// keep their position, as in "*,***.**".
Formatted bad(std::string s) { return {std::move(s), FormatError::NoFit}; }

TEST(Vin40Masks, EdgeCaseTableWithCompiledBytes)
{
    // A program starts with three bytes: 1 for an exponent form or else 0, the number of digits,
    // and how many of them are fraction digits. After them comes one byte per output position,
    // either a character to print or a code. "999,999.99" has 8 digits, 2 of them in the fraction,
    // and so starts with 0, 8, 2. A lone separator is the decimal one, so "99,999" has three
    // fraction digits and prints 12 as "12,000".
    const std::vector<MaskCase> cases = {
        {"999,999.99",
         {0, 8, 2, 10, 10, 10, ',', 10, 10, 10, '.', 10, 10},
         {{"1234.5", ok(blanks(2) + "1,234.50")}, {"0", ok(blanks(6) + "0.00")}}},
        {"999.999,99",
         {0, 8, 2, 10, 10, 10, '.', 10, 10, 10, ',', 10, 10},
         {{"1234.5", ok(blanks(2) + "1.234,50")}}},
        {"99,999", {0, 5, 3, 10, 10, ',', 10, 10, 10}, {{"12", ok("12,000")}}},
        {"955", {0, 3, 2, 10, 10, 10}, {{"1.45", ok("145")}}},
        {"*9999.99",
         {0, 7, 2, 17, 17, 17, 17, 17, '.', 17, 17},
         {{"12.3", ok("***12.30")}, {"-12.3", ok("**-12.30")}}},
        {"*9999.99-",
         {0, 7, 2, 16, 16, 16, 16, 16, '.', 16, 16, 0},
         {{"-12.3", ok("***12.30-")}, {"12.3", ok("***12.30 ")}}},
        {"09999",
         {0, 5, 0, 13, 12, 12, 12, 12},
         {{"42", ok("00042")}, {"-42", ok("-0042")}, {"-1234", ok("-1234")}, {"-12345", bad("*****")}}},
        {"$>9999.99",
         {0, 7, 2, '$', 15, 15, 15, 15, 15, '.', 15, 15},
         {{"5", ok(blanks(4) + "$5.00")}, {"-5", ok(blanks(3) + "$-5.00")}}},
        {"$>9,999.99",
         {0, 7, 2, '$', 15, 15, ',', 15, 15, 15, '.', 15, 15},
         {{"1234", ok(" $1,234.00")}, {"5", ok(blanks(5) + "$5.00")}}},
        {"+>999",
         {0, 4, 0, 1, 14, 14, 14, 14},
         {{"5", ok(blanks(3) + "+5")}, {"-5", ok(blanks(3) + "-5")}, {"1234", ok("+1234")}}},
        {"99999-",
         {0, 5, 0, 11, 11, 11, 11, 11, 0},
         {{"-12", ok(blanks(3) + "12-")}, {"12", ok(blanks(3) + "12 ")}}},
        {"CR9999", {0, 4, 0, 6, 6, 11, 11, 11, 11}, {{"-12", ok("CR  12")}, {"12", ok("    12")}}},
        {"99999CR", {0, 5, 0, 11, 11, 11, 11, 11, 6, 6}, {{"12", ok(blanks(3) + "12  ")}}},
        {"9999DB", {0, 4, 0, 11, 11, 11, 11, 7, 7}, {{"-12", ok("  12DB")}}},
        {"9999",
         {0, 4, 0, 10, 10, 10, 10},
         {{"-12", ok(" -12")}, {"-123", ok("-123")}, {"-1234", bad("****")}, {"1234", ok("1234")}}},
        {"9,999.99", {0, 6, 2, 10, ',', 10, 10, 10, '.', 10, 10}, {{"-1234.5", bad("*,***.**")}}},
        {"999.99",
         {0, 5, 2, 10, 10, 10, '.', 10, 10},
         {{"1234", bad("***.**")}, {"0.5", ok(blanks(2) + "0.50")}}},
        {"9.99E+99", {1, 3, 2, 10, '.', 10, 10, 3, 10, 10, 10}, {{"123", ok("1.23E+02")}}},
        {"999E+99", {1, 3, 0, 10, 10, 10, 3, 10, 10, 10}, {{"123", ok("123E+00")}}},
        {"9.99e-99", {1, 3, 2, 10, '.', 10, 10, 4, 10, 10, 10}, {{"0.00123", ok("1.23e-03")}}},
        {"9.9E+9", {1, 2, 1, 10, '.', 10, 3, 10, 5}, {{"15", ok("1.5E+1")}, {"1.5E12", bad("1.5E+*")}}},
        {"\"9\"999", {0, 3, 0, '9', 10, 10, 10}, {{"12", ok("9 12")}}},
    };
    // The program bytes are compared before any formatting, so a wrong text with matching bytes
    // points to the formatter. Without a sign place a minus uses up a digit place: "9999" takes
    // -123 but not -1234. In "955" the fives are fraction digits without a printed point, so 1.45
    // gives "145".
    for (const MaskCase& mc : cases) {
        const Compiled c = compile(mc.mask);
        ASSERT_EQ(c.error, MaskError::None) << mc.mask << " at " << c.position;
        EXPECT_EQ(c.program, mc.program) << mc.mask;
        for (const auto& [number, expected] : mc.numbers) {
            const Formatted f = format(c.program, num(number));
            EXPECT_EQ(f.text, expected.text) << mc.mask << " with " << number;
            EXPECT_EQ(f.error, expected.error) << mc.mask << " with " << number;
        }
    }
}

TEST(Vin40Masks, CompileErrorsAndPositions)
{
    struct Case {
        std::string mask;
        MaskError error;
        int position;
    };
    // Positions count from 1, and 0 means that no digit place was found at all. Duplicate names
    // the earlier of the two characters: the first point of "99.99.9" stands at 3. Digits are
    // counted from the right, so the nineteenth of 19 nines is at position 1. The literal with
    // \x01 is split so that the 9 does not become part of the escape.
    for (const Case& c : {
             Case{"99.99.9", MaskError::Duplicate, 3},
             Case{"*****9.99", MaskError::Misplaced, 4},
             Case{"0009", MaskError::Misplaced, 2},
             Case{">999", MaskError::Misplaced, 1},
             Case{"9+99", MaskError::Misplaced, 2},
             Case{"-.99", MaskError::Misplaced, 1},
             Case{"", MaskError::NoDigit, 0},
             Case{"abc", MaskError::NoDigit, 0},
             Case{"E+99", MaskError::NoDigit, 0},
             Case{std::string(19, '9'), MaskError::TooManyDigits, 1},
             Case{"9.99E+999", MaskError::TooManyDigits, 5},
             Case{"9999+-", MaskError::Duplicate, 5},
             Case{"CR9999-", MaskError::Duplicate, 1},
             Case{"9E+99E+99", MaskError::Duplicate, 2},
             Case{"\"999", MaskError::OpenQuote, 1},
             Case{"999\"", MaskError::OpenQuote, 4},
             Case{"955.9", MaskError::Misplaced, 3},
             Case{"0", MaskError::Misplaced, 1},
             Case{"9CR9", MaskError::Misplaced, 2},
             Case{"CR 9999", MaskError::Misplaced, 1},
             Case{"9999CR ", MaskError::Misplaced, 5},
             Case{"99\x01"
                  "9",
                  MaskError::Misplaced, 3},
         }) {
        const Compiled r = compile(c.mask);
        EXPECT_EQ(r.error, c.error) << c.mask;
        EXPECT_EQ(r.position, c.position) << c.mask;
    }
}

TEST(Vin40Masks, CompiledFormMustFitTheBuffer)
{
    // Each mask character here takes one byte after the three leading ones: 247 characters fill
    // the capacity of 250 exactly, and 248 would need 251.
    const std::string m247 = std::string(235, 'x') + "999,999.99"; // 245 characters
    const std::string a = m247 + "xx";                             // 247
    const std::string b = a + "x";                                 // 248
    ASSERT_EQ(a.size(), 247u);
    EXPECT_EQ(compile(a).error, MaskError::None);
    const Compiled tooLong = compile(b);
    EXPECT_EQ(tooLong.error, MaskError::TooLong);
    EXPECT_EQ(tooLong.position, 248);
    // A capacity larger than the buffer counts only as far as the buffer goes.
    std::array<char, 8> small{};
    const std::string mask = "99999";
    std::copy(mask.begin(), mask.end(), small.begin());
    // The program would need 3 + 6 = 9 bytes in an array of 8, although the capacity passed is
    // 250. The smaller of the two sizes has to count, or the compile would write past the array.
    std::int16_t length = 6; // the mask and one blank: 9 program bytes do not fit 8
    small[5] = ' ';
    MaskError error = MaskError::None;
    std::int16_t pos = 0;
    i40compilemask(small, 250, length, error, pos);
    EXPECT_EQ(error, MaskError::TooLong);
    EXPECT_EQ(std::string(small.begin(), small.begin() + 6), "99999 ");
}

TEST(Vin40Masks, CheckAloneLeavesSignPlacesToTheCompile)
{
    // The check finds the errors of the scan; where signs stand is judged
    // while the program is emitted.
    struct Case {
        std::string mask;
        MaskError error;
        int position;
    };
    for (const Case& c : {Case{"99.99.9", MaskError::Duplicate, 3}, Case{"\"999", MaskError::OpenQuote, 1},
                          Case{"", MaskError::NoDigit, 0}, Case{"9.99E+99", MaskError::None, 0},
                          Case{"9+99", MaskError::None, 0}}) {
        // Both results start with values that no case expects, so a check that returns without
        // setting them fails even for a valid mask, which must give None and position 0.
        MaskError error = MaskError::TooLong;
        std::int16_t pos = -1;
        i40checkmask(std::string_view(c.mask), static_cast<std::int16_t>(c.mask.size()), error, pos);
        EXPECT_EQ(error, c.error) << c.mask;
        EXPECT_EQ(pos, c.position) << c.mask;
    }
    // The mask that has just passed the check is refused by the full compile, so a caller cannot
    // take a successful check as proof that the mask compiles.
    EXPECT_EQ(compile("9+99").error, MaskError::Misplaced);
}

// The error starts as TooManyDigits, so a successful call has to set None itself.
struct DefaultProgram {
    Bytes program;
    MaskError error = MaskError::TooManyDigits;
};

// Builds a program straight from a digit count and a fraction count, without a mask. A fraction of
// -1 asks for the exponent form, and 'N' as the group character means no grouping.
DefaultProgram defaultProgram(int digits, int fraction, char group, char decimal, int capacity = 60)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity), '#');
    std::int16_t length = -1;
    DefaultProgram d;
    // The group character goes into the low byte and the decimal character into the high byte: ','
    // and '.' give 0x2E2C. The casts to an unsigned byte stop a negative char from spreading its
    // sign bits into the other half.
    const auto separators = static_cast<std::uint16_t>(static_cast<std::uint8_t>(group) |
                                                       static_cast<std::uint8_t>(decimal) << 8);
    i40defaultprogram(static_cast<std::int16_t>(digits), static_cast<std::int16_t>(fraction), separators,
                      buffer, static_cast<std::int16_t>(capacity), length, d.error);
    d.program.assign(buffer.begin(), buffer.begin() + std::max<int>(length, 0));
    return d;
}

TEST(Vin40Masks, DefaultProgramIsWhatItsMaskCompilesTo)
{
    // A leading sign and floating fill in every digit position, so that a
    // negative number with a full integer part still fits.
    struct Case {
        int digits;
        int fraction;
        char group;
        char decimal;
        std::string mask; // compiles to the same program; empty: no such mask
        Bytes program;
        std::vector<std::pair<std::string, std::string>> numbers;
    };
    // With 2 digits that are all fraction, an integer place is added, so the program counts 3 and
    // prints 0.5 as " 0,50". Group characters are set every three digits from the decimal place
    // leftwards: 7 digits give 1, 3 and 3. The exponent form puts one digit before the point, so 3
    // digits leave 2 for the fraction, and with a single digit there is no point.
    const std::vector<Case> cases = {
        {6,
         2,
         ',',
         '.',
         "->,999.99",
         {0, 6, 2, 0, 14, ',', 14, 14, 14, '.', 14, 14},
         {{"-1234.5", "-1,234.50"}, {"5", blanks(5) + "5.00"}, {"-5", blanks(4) + "-5.00"}}},
        {6, 2, 'N', ',', "->999,99", {0, 6, 2, 0, 14, 14, 14, 14, ',', 14, 14}, {{"-1234.5", "-1234,50"}}},
        {2, 2, 'N', ',', "->,99", {0, 3, 2, 0, 14, ',', 14, 14}, {{"0.5", " 0,50"}}},
        {3,
         -1,
         ',',
         ',',
         "->.99E+99",
         {1, 3, 2, 0, 14, '.', 14, 14, 3, 10, 14, 14},
         {{"123", " 1.23E+02"}, {"-0.00123", "-1.23E-03"}}},
        {1, -1, 'N', '.', "", {1, 1, 0, 0, 14, 3, 10, 14, 14}, {{"-5", "-5E+00"}}},
        {7, 0, '.', ',', "", {0, 7, 0, 0, 14, '.', 14, 14, 14, '.', 14, 14, 14}, {{"1234567", " 1.234.567"}}},
    };
    for (const Case& c : cases) {
        const DefaultProgram d = defaultProgram(c.digits, c.fraction, c.group, c.decimal);
        ASSERT_EQ(d.error, MaskError::None) << c.digits << "," << c.fraction;
        EXPECT_EQ(d.program, c.program) << c.digits << "," << c.fraction;
        // Where a mask exists, both ways must give identical bytes. In these masks '>' counts as a
        // digit place itself, so "->,999.99" has 6 digits.
        if (!c.mask.empty()) {
            EXPECT_EQ(compile(c.mask).program, c.program) << c.mask;
        }
        for (const auto& [number, text] : c.numbers) {
            const Formatted f = format(d.program, num(number));
            EXPECT_EQ(f.text, text) << number;
            EXPECT_EQ(f.error, FormatError::None) << number;
        }
    }
}

TEST(Vin40Masks, DefaultProgramErrors)
{
    struct Case {
        int digits;
        int fraction;
        char group;
        int capacity;
        MaskError error;
    };
    // Digits run from 1 to 18 and the fraction from -1 to the digit count. The exponent form with
    // 3 digits needs 12 bytes: 3 leading ones, the sign, 3 digits, the point and 4 for the
    // exponent. A capacity one byte below the need gives TooLong.
    for (const Case& c : {
             Case{0, 0, 'N', 60, MaskError::TooManyDigits}, Case{19, 0, 'N', 60, MaskError::TooManyDigits},
             Case{5, 6, 'N', 60, MaskError::TooManyDigits}, Case{5, -2, 'N', 60, MaskError::TooManyDigits},
             Case{18, 18, 'N', 60, MaskError::TooManyDigits}, // the integer digit would be the 19th
             Case{17, 17, 'N', 60, MaskError::None},
             Case{18, 0, ',', 27, MaskError::None}, // 3 + sign + 18 digits + 5 separators
             Case{18, 0, ',', 26, MaskError::TooLong}, Case{3, -1, 'N', 12, MaskError::None},
             Case{3, -1, 'N', 11, MaskError::TooLong},
             Case{6, 2, '\x01', 60, MaskError::Misplaced}, // would read as a code
         }) {
        const DefaultProgram d = defaultProgram(c.digits, c.fraction, c.group, '.', c.capacity);
        EXPECT_EQ(d.error, c.error) << c.digits << "," << c.fraction << " in " << c.capacity;
        if (c.error != MaskError::None) {
            EXPECT_TRUE(d.program.empty());
        }
    }
}

TEST(Vin40Format, RoundingHalfAwayFromZeroAndOverflow)
{
    // Two integer places and one fraction place, without a place for the sign.
    const Compiled m = compile("99.9");
    struct Case {
        const char* number;
        Formatted expected;
    };
    // Fitting is decided after rounding: 99.95 becomes 100.0 and needs a third integer digit, and
    // -9.95 becomes -10.0, whose minus has no place left. The sign also follows the rounded value,
    // so -0.04 prints as a plain 0.0.
    for (const Case& c : {Case{"1.25", ok(" 1.3")}, Case{"-1.25", ok("-1.3")}, Case{"1.24", ok(" 1.2")},
                          Case{"-1.26", ok("-1.3")}, Case{"99.94", ok("99.9")}, Case{"99.95", bad("**.*")},
                          Case{"-9.95", bad("**.*")}, Case{"0.04", ok(" 0.0")}, Case{"-0.04", ok(" 0.0")},
                          Case{"1E40", bad("**.*")}}) {
        const Formatted f = format(m.program, num(c.number));
        EXPECT_EQ(f.text, c.expected.text) << c.number;
        EXPECT_EQ(f.error, c.expected.error) << c.number;
    }
}

TEST(Vin40Format, BadInputWritesNothing)
{
    const Compiled m = compile("9999");
    std::array<char, 20> out{};
    out.fill('#');
    std::int16_t length = 5;
    FormatError error = FormatError::None;
    const DbNumber n = num("12");
    // The leading bytes hold a valid 12 and the rest are zero, so the refusal can come only from
    // the length of 11. The output length starts at 5 to show that it is set to 0.
    std::array<std::uint8_t, 11> longNumber{};
    std::copy(n.bytes.begin(), n.bytes.end(), longNumber.begin());
    i40formatnumber(m.program, static_cast<std::int16_t>(m.program.size()), longNumber, 11, out, length,
                    error);
    EXPECT_EQ(error, FormatError::BadInput);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out[0], '#');

    // Programs that do not hang together are refused, not read past.
    for (const Bytes& p :
         {Bytes{0, 4, 0, 10, 10, 10}, Bytes{0, 0, 0}, Bytes{2, 1, 0, 10}, Bytes{0, 1, 2, 10},
          Bytes{1, 1, 0, 10, 3, 10}, Bytes{0, 1, 0, 10, 6}, Bytes{0, 1, 0, 10, 8}, Bytes{0, 19, 0}}) {
        const Formatted f = format(p, n);
        EXPECT_EQ(f.error, FormatError::BadInput);
        EXPECT_EQ(f.text, "");
    }
}

TEST(Vin40Format, ShorterNumbersAreReadAsStored)
{
    const Compiled m = compile("99999");
    const DbNumber n = num("12345"); // 0xC5 0x12 0x34 0x50: four bytes
    // After the first byte, each byte holds two digits. Passing two bytes keeps 0xC5 0x12: the
    // magnitude of five integer digits stays, and the digits that were not passed count as zeros,
    // giving 12000.
    EXPECT_EQ(format(m.program, n, 4).text, "12345");
    EXPECT_EQ(format(m.program, n, 2).text, "12000"); // only the first two digits stored
}

// A sweep over signs and rounding: masks with a trailing sign and with a
// leading minus against a plain reference made of integer arithmetic.
TEST(Vin40Format, SweepAgainstReference)
{
    // Both masks have five integer and two fraction places, so the same numbers fit in both. They
    // differ in where the sign stands: in a fixed place at the end, or floating directly before
    // the first digit.
    const Compiled trailing = compile("99,999.99-");
    const Compiled floating = compile("->9,999.99");
    ASSERT_EQ(trailing.error, MaskError::None);
    ASSERT_EQ(floating.error, MaskError::None);
    // Values are counted in thousandths, so the texts carry one more decimal than the masks print
    // and nearly every step has to be rounded. The range passes the largest value that fits on
    // both sides.
    for (long long milli = -123456789; milli <= 123456789; milli += 98765) {
        // Rounded half away from zero to cents.
        const long long a = std::llabs(milli);
        // Working on the absolute value makes adding 5 round away from zero for both signs: 1235
        // thousandths give 124 cents, and so do -1235. A negative value that rounds to 0 cents
        // loses its sign.
        const long long cents = (a + 5) / 10;
        const bool negative = milli < 0 && cents != 0;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%lld.%02lld", cents / 100, cents % 100);
        std::string plain = digits;
        // The last six characters are three integer digits, the point and two decimals, so the
        // comma goes before them: "1234.50" becomes "1,234.50". One comma is enough, because
        // larger values leave the loop body below before the text is used.
        if (cents / 100 >= 1000) plain.insert(plain.size() - 6, ",");
        char text[32];
        // The sign is written separately, because a / 1000 is 0 for values between -1 and 0 and
        // would lose the minus.
        std::snprintf(text, sizeof text, "%s%lld.%03lld", milli < 0 ? "-" : "", a / 1000, a % 1000);

        const Formatted t = format(trailing.program, num(text));
        const Formatted f = format(floating.program, num(text));
        // 10000000 cents are 100000.00, the first amount with six integer digits.
        if (cents >= 10000000) {
            EXPECT_EQ(t.error, FormatError::NoFit) << text;
            continue;
        }
        // The unsigned part takes 9 characters, filled with blanks on the left, and the sign place
        // adds a tenth that holds a blank for numbers that are not negative.
        EXPECT_EQ(t.text, blanks(9 - static_cast<int>(plain.size())) + plain + (negative ? "-" : " "))
            << text;
        EXPECT_EQ(f.text, blanks(9 - static_cast<int>(plain.size())) + (negative ? "-" : " ") + plain)
            << text;
    }
}

} // namespace
