// Picture masks: the expansion, text and hexadecimal masks both ways,
// numeric pictures both ways, separator masks, and the system call of
// group 30 in programs (results, failures, unknown sub-functions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_numbers.h"
#include "support/dbnumber_testing.h"
#include "testkit/harness.h"
#include "vdg89_masks.h"

namespace {

// An expansion as text: placeholders as '#'.
std::string shown(const ExpandedMask& mask)
{
    std::string out;
    for (const MaskElement& e : mask) out.push_back(e.placeholder ? '#' : e.c);
    return out;
}

std::string expand(std::string_view mask, char placeholder = 'A', bool keepQuotes = false)
{
    return shown(d89expandmask(mask, placeholder, keepQuotes));
}

TEST(MaskExpansion, Elements)
{
    struct Case {
        std::string mask, want;
    };
    const std::vector<Case> cases = {
        {"AAA-AA", "###-##"},
        {"A(3)-A(2)", "###-##"},
        {"x(3)", "xxx"},
        {"A(0)B(1)", "#B"},         // 0 and 1 give one copy
        {"A(1x2)", "############"}, // other characters in the count are ignored
        {"A()", "#"},
        {"A(3", "###"}, // an unclosed "(" runs to the end
        {"^A^(2)", " #  "},
        {"'A-'A", "A-#"},  // quoted: literals, quotes dropped
        {"'A(3)", "A(3)"}, // an unclosed quote runs to the end
        {"''A", "#"},
        {"(3)", "(3)"}, // "(" after nothing is a literal
        {"a", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.mask), c.want) << c.mask;
    EXPECT_EQ(expand("'9'9", '\0', true), "'9'9") << "numeric pictures keep their quotes";
    EXPECT_EQ(expand("A/B", '/'), "A#B");
}

TEST(MaskExpansion, RepeatsStopAtTheWorkingSize)
{
    EXPECT_EQ(d89expandmask("A(99999)", 'A', false).size(), kMaskWorkSize);
    EXPECT_EQ(d89expandmask("A(99999999999999999999)", 'A', false).size(), kMaskWorkSize);
    EXPECT_EQ(d89expandmask("x(200)y(200)", 'A', false).size(), kMaskWorkSize);
    EXPECT_EQ(d89expandmask(std::string(300, 'A'), 'A', false).size(), kMaskWorkSize);
    EXPECT_EQ(expand("x(252)ab").substr(250), "xxa");
}

TEST(MaskExpansion, TextMasksBeginningWithHUseHAsPlaceholder)
{
    EXPECT_EQ(d89textplaceholder("HH"), 'H');
    EXPECT_EQ(d89textplaceholder("H-AA"), 'H');
    EXPECT_EQ(d89textplaceholder("AHH"), 'A');
    EXPECT_EQ(d89textplaceholder(""), 'A');
}

TEST(TextMasks, ApplyAndRemove)
{
    auto apply = [](std::string_view mask, std::string_view value, bool hex = false) {
        return d89applymask(d89expandmask(mask, d89textplaceholder(mask), false), value, hex);
    };
    auto remove = [](std::string_view mask, std::string_view value, bool hex = false) {
        return d89removemask(d89expandmask(mask, d89textplaceholder(mask), false), value, hex);
    };
    EXPECT_EQ(apply("AAA-AA", "12345"), "123-45");
    EXPECT_EQ(apply("AAA-AA", "123"), "123");        // the literal after the last position goes
    EXPECT_EQ(apply("AAA-AA", "1234567"), "123-45"); // value bytes beyond the mask go
    EXPECT_EQ(apply("(AA)", "12"), "(12");           // the literal after the last byte goes
    EXPECT_EQ(apply("^A", "x"), " x");
    EXPECT_EQ(apply("--", "x"), "--"); // no placeholder: the literals
    EXPECT_EQ(remove("AAA-AA", "123-45"), "12345");
    EXPECT_EQ(remove("AAA-AA", "123+45"), "123"); // a mismatch ends the walk
    EXPECT_EQ(remove("AAA-AA", "12"), "12");
    EXPECT_EQ(remove("AAA", "12345"), "123");
    EXPECT_EQ(apply("HH", "\n", true), "0A");
    EXPECT_EQ(apply("H-H", "\xff\x01", true), "FF-01");
    EXPECT_EQ(apply("HH", "abc", true), "6162");
    EXPECT_EQ(remove("HH", "0a", true), "\n");
    EXPECT_EQ(remove("H-H", "fF-7e", true), "\xff~");
    EXPECT_EQ(remove("HH", "zz41", true), std::string("\0A", 2)); // a pair that is not hex: byte 0
    EXPECT_EQ(remove("HH", "414", true), "A");                    // one digit left over
}

// A number given by its decimal text.
DecimalText decimal(std::string_view text)
{
    const std::vector<std::uint8_t> bytes = dbtest::num(text);
    DbNumber n;
    std::copy(bytes.begin(), bytes.end(), n.bytes.begin());
    return d89decimaltext(n).value();
}

std::string picture(std::string_view mask, const DecimalText& value)
{
    return d89formatpicture(d89expandmask(mask, '\0', true), value);
}

TEST(NumericPictures, DecimalText)
{
    struct Case {
        std::string number, integer, fraction;
        bool negative;
    };
    const std::vector<Case> cases = {
        {"5", "5", "", false},
        {"-7", "7", "", true},
        {"12.5", "12", "5", false},
        {"0.05", "0", "05", false},
        {"0", "0", "", false},
        {"-0.5", "0", "5", true},
        {"1E20", "100000000000000000000", "", false},
    };
    for (const Case& c : cases) {
        const DecimalText t = decimal(c.number);
        EXPECT_EQ(t.integer, c.integer) << c.number;
        EXPECT_EQ(t.fraction, c.fraction) << c.number;
        EXPECT_EQ(t.negative, c.negative) << c.number;
    }
    // The extremes of the format: 63 integer digits, 81 fraction digits.
    DbNumber big;
    big.bytes.fill(0x99);
    big.bytes[0] = 0xFF;
    EXPECT_EQ(d89decimaltext(big).value().integer, std::string(18, '9') + std::string(45, '0'));
    DbNumber tiny;
    tiny.bytes.fill(0);
    tiny.bytes[0] = 0xC0 - 63;
    tiny.bytes[1] = 0x10;
    EXPECT_EQ(d89decimaltext(tiny).value().fraction, std::string(63, '0') + "1");
    DbNumber notANumber;
    notANumber.bytes.fill(0);
    EXPECT_FALSE(d89decimaltext(notANumber));
    const DecimalText i = d89decimaltext(std::int32_t{-1073741824});
    EXPECT_EQ(i.integer, "1073741824");
    EXPECT_TRUE(i.negative);
}

TEST(NumericPictures, Formatting)
{
    struct Case {
        std::string mask, number, want;
    };
    const std::vector<Case> cases = {
        {"ZZ9.99", "5", "  5."},       // fraction digits only as the value has them
        {"ZZ9.99", "12345", "345."},   // the leading digits go
        {"ZZ9.99", "5.256", "  5.25"}, // cut, not rounded
        {"ZZ9.99", "0.5", "  0.5"},
        {"S999", "-7", "-007"},
        {"S999", "7", "+007"},
        {"N999", "7", " 007"},
        {"N999", "-7", "-007"},
        {"+ZZ9", "7", "  +7"}, // the sign floats to the first digit shown
        {"+ZZ9", "-123", "-123"},
        {"-ZZ9", "7", "   7"},  // - shows the fill character for a positive value
        {"+999", "7", "+007"},  // a zero shown is a digit shown
        {"*ZZ9", "7", "**7"},   // any other first character is the fill character
        {"'#'ZZ9", "7", "##7"}, // a quoted fill character
        {"999+", "-7", "007-"},
        {"999+", "7", "007+"},
        {"999-", "7", "007 "},
        {"99-99", "1234", "12-34"}, // a sign between digit positions is a literal minus
        {"99+99", "1234", "12-34"},
        {" 9'kg'", "5", "5"}, // literals after the last position go
        {" 9' kg'9", "56", "5 kg6"},
        {"9(3).9(2)", "1.5", "001.5"},
        {".99", "0.25", ".25"},
        {"ZZZ", "0", "  0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture(c.mask, decimal(c.number)), c.want) << c.mask << " " << c.number;
    EXPECT_EQ(picture("ZZ9", d89decimaltext(std::int32_t{-42})), " 42") << "no sign position, no sign";
}

TEST(NumericPictures, ReadingBack)
{
    auto read = [](std::string_view mask, std::string_view text) -> std::string {
        const std::optional<DbNumber> n = d89readpicture(d89expandmask(mask, '\0', true), text);
        if (!n) return "null";
        return dbtest::decode(std::vector<std::uint8_t>(n->bytes.begin(), n->bytes.end()));
    };
    EXPECT_EQ(read("S999", "-007"), "-7");
    EXPECT_EQ(read("S999", "+007"), "7");
    EXPECT_EQ(read("S999", " 007"), "null"); // a leading sign position wants + or -
    EXPECT_EQ(read("ZZ9.99", "  5.25"), "5.25");
    EXPECT_EQ(read("ZZ9.99", "  5."), "5");
    EXPECT_EQ(read("+ZZ9", "  -7"), "-7");  // the floating sign
    EXPECT_EQ(read("ZZ9", "  -7"), "null"); // no floating sign: the walk ends
    EXPECT_EQ(read("999-", "007-"), "-7");  // the trailing sign
    EXPECT_EQ(read("99-99", "12-34"), "1234");
    EXPECT_EQ(read("99-99", "12+34"), "12"); // a literal that does not match ends the walk
    EXPECT_EQ(read("*ZZ9", "**7"), "7");     // the fill character is skipped
    EXPECT_EQ(read("ZZ9", "   "), "null");
    EXPECT_EQ(read("999", "12345"), "123"); // at most the picture's length is read
    EXPECT_EQ(read("9(20)", std::string(20, '9')), "99999999999999999900"); // 18 digits
}

TEST(SeparatorMasks, Parts)
{
    auto part = [](std::string_view mask, bool after) {
        return d89separatorpart(d89expandmask(mask, '/', false), after).value_or("null");
    };
    EXPECT_EQ(part("ABC/DEF", false), "ABC");
    EXPECT_EQ(part("ABC/DEF", true), "DEF");
    EXPECT_EQ(part("ABC/DE/F", true), "DE/F");
    EXPECT_EQ(part("ABC", false), "ABC");
    EXPECT_EQ(part("ABC", true), "null");
    EXPECT_EQ(part("/DEF", false), "null");
    EXPECT_EQ(part("'a/b'/c(2)", false), "a/b");
    EXPECT_EQ(part("'a/b'/c(2)", true), "cc");
}

TEST(MaskModule, LinkCheckAndTheUnusedEntry)
{
    EXPECT_EQ(d89linkcheck() / 100000, 2190);
    EXPECT_EQ(d89linkcheck(), 219020630);
    d89formshook(); // does nothing
}

// The system call in a program: mask, value, and a reference for argument 3,
// pushed again after the call.
struct CallResult {
    std::string value;
    std::int32_t message = 0;
};

CallResult maskCall(int subfunction, const std::string& mask, const std::string& value)
{
    auto operand = [](const std::string& text, const char* label) {
        if (text == "null") return std::string("load.null\n");
        if (text.rfind("int ", 0) == 0) return "load." + text + "\n";
        if (text.rfind("number ", 0) == 0) return "load." + text + "\n";
        return std::string("load.lit ") + label + "\n";
    };
    const std::string code = "m: .literal \"" + mask + "\"\nv: .literal \"" + value + "\"\n" +
                             operand(mask, "m") + operand(value, "v") + "load.ref 601\nsyscall.mask " +
                             std::to_string(subfunction) + " 3\nload.var 601\ncontrol.endblock\n";
    interp::Machine m(interp::moduleSource(code, 2));
    EXPECT_TRUE(m.run()) << m.loadError();
    EXPECT_TRUE(m.heapSound());
    return {m.failed() ? "" : dbtest::shown(m.stack()), m.messageNumber()};
}

TEST(MaskCall, ResultsByType)
{
    struct Case {
        int subfunction;
        std::string mask, value, want;
    };
    const std::vector<Case> cases = {
        {1, "AAA-AA", "12345", "str:123-45"},
        {2, "AAA-AA", "123-45", "str:12345"},
        {2, "-AA", "x", "null"}, // nothing taken: null
        {3, "HH", "AB", "str:4142"},
        {4, "HH", "4142", "str:AB"},
        {5, "ZZ9.99", "int 5", "str:  5."},
        {5, "S999", "number -7", "str:-007"},
        {5, "ZZ9.99", "12", "null"}, // a string is no number
        {5, "ZZ9.99", "null", "null"},
        {6, "S999", "-007", "num:-7"},
        {6, "S999", "007", "null"},
        {6, "ZZ9", "null", "null"},
        {11, "ABC/DEF", "null", "str:ABC"},
        {11, "ABC/DEF", "int 0", "str:DEF"},
        {11, "ABC", "x", "null"},
        {12, "ABC/DEF", "DEF", "int:1"},
        {12, "ABC/DEF", "DE", "null"},
        {12, "ABC/DEF", "DEF ", "null"}, // exactly the length
        {12, "ABC", "ABC", "null"},
    };
    for (const Case& c : cases) {
        const CallResult r = maskCall(c.subfunction, c.mask, c.value);
        EXPECT_EQ(r.message, 0) << c.subfunction << " " << c.mask;
        EXPECT_EQ(r.value, c.want) << c.subfunction << " " << c.mask << " " << c.value;
    }
}

TEST(MaskCall, FailuresStopTheRun)
{
    struct Case {
        int subfunction;
        std::string mask, value;
    };
    const std::vector<Case> cases = {
        {1, "null", "x"},     {1, "''", "x"},      {1, "AAA", "null"},   {2, "AAA", "null"},
        {3, "HH", "null"},    {4, "HH", "null"},   {5, "null", "int 5"}, {6, "null", "1"},
        {11, "null", "null"}, {12, "A/B", "null"}, {12, "int 5", "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskCall(c.subfunction, c.mask, c.value).message, msg::kSharedBlock)
            << c.subfunction << " " << c.mask << " " << c.value;
    }
    for (int subfunction : {0, 7, 10, 13, -1}) {
        EXPECT_EQ(maskCall(subfunction, "AAA", "x").message, msg::kUnknownOp) << subfunction;
    }
}

} // namespace
