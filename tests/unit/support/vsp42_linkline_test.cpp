// Integer digits, the link-check mismatch line and the stop after the checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "vsp42_linkline.h"
#include "vsp60_bytes.h"

namespace {

// The status s60linkend has to end the process with once a mismatch was seen. ExitedWithCode
// accepts a regular exit only, not death by a signal.
constexpr int kAbortStatus = 134;

// Writes the number at position 2 of a line two longer than the field, so a dot must survive on
// each side.
std::string digits(std::int32_t value, std::int32_t width)
{
    std::string line(width + 2, '.');
    s42intdigits(value, width, 2, line);
    return line;
}

// The message fills the 64 characters exactly. The # filling shows through if nothing, or too
// little, is written.
std::string linkLine(std::int32_t value, std::int32_t expected, const char* tag)
{
    std::array<char, 64> line;
    line.fill('#');
    s42linkmessage(line, value, expected, tag);
    return std::string(line.begin(), line.end());
}

TEST(IntDigits, RightAlignedWithSignAndOverflow)
{
    struct Case {
        std::int32_t value, width;
        const char* expected;
    };
    // A number too wide for its field keeps its last digits behind a star, and the sign is lost:
    // -1234 in four places gives *234. The smallest integer is written as a difference because
    // 2147483648 is no int literal.
    const Case cases[] = {
        {2190, 4, ".2190."},  {0, 4, ".   0."},
        {7, 2, ". 7."},       {-5, 4, ".  -5."},
        {-123, 4, ".-123."},  {-1234, 4, ".*234."},
        {12345, 4, ".*345."}, {-12345, 4, ".*345."},
        {9, 1, ".9."},        {-2147483647 - 1, 12, ". -2147483648."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digits(c.value, c.width), c.expected) << c.value;
    }
}

TEST(LinkMessage, Layout)
{
    // The value holds the check number above its last five digits, which are the date with a
    // one-digit year: 219020605 splits into 2190 and 20605, that is 2002-06-05. A year digit of 9
    // gives 1999. A short tag is filled to four characters, hence the two blanks after VQU5.
    EXPECT_EQ(linkLine(219020605, 2191, "DG56"),
              "linkcheck value '2190' in VDG56 (2002-06-05) differs from '2191'");
    EXPECT_EQ(linkLine(917990621, 9178, "SP32"),
              "linkcheck value '9179' in VSP32 (1999-06-21) differs from '9178'");
    EXPECT_EQ(linkLine(219000816, 2209, "IN40"),
              "linkcheck value '2190' in VIN40 (2000-08-16) differs from '2209'");
    EXPECT_EQ(linkLine(1234500000 + 51231, 2190, "QU5"),
              "linkcheck value '*345' in VQU5  (2005-12-31) differs from '2190'");
    EXPECT_EQ(linkLine(219020605, 2190, "DG56"), std::string(64, '#')); // equal: untouched
}

TEST(LinkChecks, MatchingValuesPass)
{
    testing::internal::CaptureStdout();
    s60linkstart();
    s60linkcompare(219020605, 2190, "DG56");
    s60linkend(); // returns
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LinkChecksDeathTest, EveryMismatchIsListedThenOneStop)
{
    testing::internal::CaptureStdout();
    // Mismatches are printed at once but only remembered for the stop, so the calls after the
    // first one still run. The equal pair for IN91 prints nothing.
    s60linkstart();
    s60linkcompare(219020605, 2191, "DG56");
    s60linkcompare(220920727, 2209, "IN91");
    s60linkcompare(219120707, 2190, "IN32");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "linkcheck value '2190' in VDG56 (2002-06-05) differs from '2191'\n"
              "linkcheck value '2191' in VIN32 (2002-07-07) differs from '2190'\n");
    // The stop happens in a child process, so the mismatch is still noted in this one. The new
    // start has to clear it, or the last s60linkend would end the test program.
    EXPECT_EXIT(s60linkend(), testing::ExitedWithCode(kAbortStatus), testing::IsEmpty());
    s60linkstart();
    s60linkend();
}

} // namespace
