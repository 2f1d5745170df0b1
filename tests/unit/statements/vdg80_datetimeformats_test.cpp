// The date and time formats: the validity tests of group 11 with the user's
// formats, the internal forms, and system-call group 26 in programs.
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "testkit/harness.h"
#include "vdg80_builtins.h"
#include "vdg80_datetimeformats.h"

namespace {

// Checks date and time formats at three levels: the validity type tests run on a hand-filled
// expression stack, direct calls to the internal-form and user-format functions, and small
// assembled programs that make the mask system call. Stack results are compared as tagged text
// such as "i:0", "s:..." or "null", so a rejected value or mask shows up as null and not as an
// error. Only an unknown sub-function is expected to end in a message.
class ValidDateTime : public ExprTest {
protected:
    // The test (Date or Time) of the value under the mask ("null" for none).
    std::string test(Op subop, const std::string& value, const std::string& mask)
    {
        // The value goes below the mask; the type test takes both operands from the stack and
        // leaves its answer there for result().
        push(value);
        push(mask);
        d80optypetest(ec, rc, opSub(subop));
        return result();
    }
};

TEST_F(ValidDateTime, MasksValuesAndTheUserFormat)
{
    // 40 blanks plus the 8 letters of INTERNAL give exactly 48 characters, the longest mask
    // accepted here. One more blank makes 49 and is refused although the name is unchanged, so the
    // blanks count towards the limit.
    const std::string named48 = std::string(40, ' ') + "INTERNAL";
    struct Case {
        Op op;
        std::string value, mask, want;
    };
    const std::vector<Case> cases = {
        {Op::TypeTestValidDate, "s:20040229", "null", "i:0"}, // the user's DAT: INTERNAL
        {Op::TypeTestValidDate, "s:20040230", "null", "null"},
        {Op::TypeTestValidDate, "s:29.02.2004  ", "s:DD.MM.YYYY", "i:0"}, // trailing blanks dropped
        {Op::TypeTestValidDate, "null", "s:DD.MM.YYYY", "null"},          // no value
        {Op::TypeTestValidDate, "s:20040229", "s:QQ", "null"},            // a mask that does not compile
        {Op::TypeTestValidDate, "s:20040229", "s:" + named48, "i:0"},     // 48 characters
        {Op::TypeTestValidDate, "s:20040229", "s: " + named48, "null"},   // 49: refused
        {Op::TypeTestValidTime, "s:00235958", "null", "i:0"},             // the user's TIM: INTERNAL
        {Op::TypeTestValidTime, "s:00236058", "null", "null"},
        {Op::TypeTestValidTime, "s:23:59", "s:HH:MM", "i:0"},
        {Op::TypeTestValidTime, "s:00235958", "s: " + named48, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(test(c.op, c.value, c.mask), c.want) << c.value << " / " << c.mask;
}

TEST(InternalForms, DatesAndTimes)
{
    // The functions take exactly eight characters, so each literal must have at least that many;
    // the span leaves out the terminating zero.
    auto date = [](const char* text) { return d80validinternaldate(std::span<const char, 8>(text, 8)); };
    auto time = [](const char* text) { return d80validinternaltime(std::span<const char, 8>(text, 8)); };
    EXPECT_TRUE(date("00010101"));
    EXPECT_TRUE(date("99991231"));
    // 2400 is divisible by 400 and so is a leap year; 2100 is divisible by 100 but not by 400, so
    // its 29 February is refused.
    EXPECT_TRUE(date("24000229"));
    EXPECT_FALSE(date("21000229"));
    EXPECT_FALSE(date("00000101"));
    EXPECT_FALSE(date("20040431"));
    EXPECT_FALSE(date("20040001"));
    EXPECT_FALSE(date("20040100"));
    EXPECT_FALSE(date("2004 101"));
    EXPECT_TRUE(time("00000000"));
    // The first four digits are hours and have no limit of 23: 9999 hours, 59 minutes, 59 seconds
    // is valid. Minutes and seconds must stay below 60.
    EXPECT_TRUE(time("99995959"));
    EXPECT_FALSE(time("00006000"));
    EXPECT_FALSE(time("00000060"));
    EXPECT_FALSE(time("0000005x"));
}

TEST(UserFormat, EveryPartDefaultsToInternal)
{
    for (DatePart part : {DatePart::Date, DatePart::Time, DatePart::Stamp}) {
        // The null user stands for having no settings at all; each part must then still yield a
        // usable format.
        const DateTimeFormat f = d80userformat(nullptr, part);
        EXPECT_EQ(f.kind, DateFormatKind::Internal);
        // The text is built from its stored length, so the check does not depend on a terminating
        // zero.
        EXPECT_EQ(std::string(f.text.data(), static_cast<std::size_t>(f.length)), "INTERNAL");
    }
}

// System-call group 26 in a program: value, mask and a reference for the
// result; the result is pushed after the call.
std::string maskCall(int subfunction, const std::string& value, const std::string& mask)
{
    const std::string literals = "v: .literal \"" + value + "\"\nm: .literal \"" + mask + "\"\n";
    // An empty string loads null in place of the literal. The three loads, value, mask and
    // reference to variable 601, match the operand count 3 of the call, and the result is then
    // read back from 601.
    const std::string code = std::string(value.empty() ? "load.null" : "load.lit v") + "\n" +
                             (mask.empty() ? "load.null" : "load.lit m") +
                             "\nload.ref 601\nsyscall.datetimemask " + std::to_string(subfunction) +
                             " 3\nload.var 601\ncontrol.endblock";
    interp::Machine m(interp::moduleSource(literals + code, 2));
    EXPECT_TRUE(m.run()) << m.loadError();
    EXPECT_TRUE(m.heapSound());
    // A program that fails still counts as run, so callers get either the error message or the
    // stack text from the same helper.
    return m.failed() ? m.message() : m.stack();
}

TEST(DateTimeMaskCall, FormatsThroughTheMask)
{
    EXPECT_EQ(maskCall(1, "20040229", "DD.MM.YYYY"), "str:29.02.2004");
    // The nine-letter month field pads the eight letters of February with one blank, and the
    // mask's own blank follows, hence two blanks before 29.
    EXPECT_EQ(maskCall(1, "20040229", "MMMMMMMMM DD, YYYY"), "str:February  29, 2004");
    EXPECT_EQ(maskCall(2, "00235958", "HH:MM:SS"), "str:23:59:58");
    EXPECT_EQ(maskCall(2, "00235958", "ISO"), "str:23.59.58");
    EXPECT_EQ(maskCall(1, "20040229", "QQ"), "null");                              // does not compile
    EXPECT_EQ(maskCall(1, "20040229", ""), "null");                                // no mask
    EXPECT_EQ(maskCall(1, "20040229", std::string(41, ' ') + "INTERNAL"), "null"); // 49 characters
    EXPECT_EQ(maskCall(1, "20040229", std::string(40, ' ') + "INTERNAL"), "str:20040229");
}

TEST(DateTimeMaskCall, OtherSubFunctionsAreUnknownOperations)
{
    // 0 and 3 lie directly either side of the valid sub-functions 1 (date) and 2 (time), so both
    // ends of the range are covered.
    for (int subfunction : {0, 3}) {
        const std::string message = maskCall(subfunction, "20040229", "DD.MM.YYYY");
        EXPECT_NE(message.find("10026"), std::string::npos) << message;
    }
}

} // namespace
