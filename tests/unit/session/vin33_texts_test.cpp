// Trim length and case-changed copies without the code tables.
#include "vin33_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

TEST(Vin33Text, TrimLength)
{
    // The result is the position of the last character that differs from the fill character, so a
    // text made only of fill gives 0, as does a length of 0.
    EXPECT_EQ(i33trimlength(std::string_view("ABC   "), 6, ' '), 3);
    EXPECT_EQ(i33trimlength(std::string_view("      "), 6, ' '), 0);
    EXPECT_EQ(i33trimlength(std::string_view("AB..."), 5, '.'), 2);
    EXPECT_EQ(i33trimlength(std::string_view("ABC"), 0, ' '), 0);
}

TEST(Vin33Text, UpperCopyOfARange)
{
    std::array<char, 4> buf{'x', 'x', 'x', 'x'};
    // Takes two characters from position 2 and puts them at the front of the buffer; the rest of
    // the buffer is not padded.
    i33uppercopy(std::string_view("abc"), 3, 2, 2, buf);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "BCxx");
}

TEST(Vin33Text, RangeBeyondTheTextCopiesNothing)
{
    struct Case {
        int start;
        int count;
    };
    // A range that does not fit is dropped whole, not shortened: start 3 with count 2 would end at
    // position 4 of 3, so even the valid 'c' is not copied.
    for (const Case c : {Case{3, 2}, Case{4, 1}, Case{0, 2}, Case{1, 0}, Case{1, -1}}) {
        std::array<char, 4> buf{'x', 'x', 'x', 'x'};
        i33uppercopy(std::string_view("abc"), 3, c.start, c.count, buf);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), "xxxx") << c.start << " " << c.count;
    }
}

TEST(Vin33Text, OnlyAsciiLettersChangeCase)
{
    // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges, so a bound that is
    // off by one would change them.
    const std::string text = "az AZ 09 \xe4\xc4\xff{}@[`";
    std::string up(text.size(), '?');
    std::string low(text.size(), '?');
    i33uppercopy(text, static_cast<int>(text.size()), 1, static_cast<int>(text.size()), up);
    i33lowercopy(text, static_cast<int>(text.size()), 1, static_cast<int>(text.size()), low);
    EXPECT_EQ(up, "AZ AZ 09 \xe4\xc4\xff{}@[`");
    EXPECT_EQ(low, "az az 09 \xe4\xc4\xff{}@[`");
}

} // namespace
