#include <gtest/gtest.h>

#include <string>

#include "vdg88_syscalls.h"

namespace {

std::string repeat(const std::string& entry, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += entry;
    return text;
}

} // namespace

TEST(Vdg88Presentation, SixteenEntriesDefineEveryElement)
{
    std::array<ElementAttr, kScreenElements> elements{};
    ASSERT_EQ(d88parsepresentation(repeat("(bright,inverse);white;black;", 16), elements), 0);
    for (const ElementAttr& e : elements) {
        EXPECT_EQ(e.attributes, 0x03);
        EXPECT_EQ(e.foreground, 1);
        EXPECT_EQ(e.background, 2);
    }
}

TEST(Vdg88Presentation, WordsCapitalsEmptyListsAndEmptyColours)
{
    std::array<ElementAttr, kScreenElements> elements{};
    const std::string text = "(BLINK,Underline,grayed);LIGHT_BLUE;pink;" + std::string("();;;") +
                             repeat("(invisible,mixed);default;yellow;", 14);
    ASSERT_EQ(d88parsepresentation(text, elements), 0);
    EXPECT_EQ(elements[0].attributes, 0x08 | 0x04 | 0x40);
    EXPECT_EQ(elements[0].foreground, 8);
    EXPECT_EQ(elements[0].background, 7);
    EXPECT_EQ(elements[1].attributes, 0);
    EXPECT_EQ(elements[1].foreground, 0);
    EXPECT_EQ(elements[1].background, 0);
    EXPECT_EQ(elements[15].attributes, 0x10 | 0x20);
    EXPECT_EQ(elements[15].background, 5);
}

TEST(Vdg88Presentation, MalformedTextsAndUnknownWords)
{
    const struct {
        std::string text;
        std::int32_t result;
    } cases[] = {
        {repeat("(bright);white;black;", 15), 2},               // no "(" for the 16th
        {"(bold);white;black;" + repeat("();;;", 15), 4},       // unknown attribute
        {"(brightness);white;black;" + repeat("();;;", 15), 4}, // longer than a word
        {"(xyz);white;black;" + repeat("();;;", 15), 4},        // no word of that letter
        {"();purple;black;" + repeat("();;;", 15), 4},          // unknown colour
        {"(bright" + repeat("();;;", 15), 4},                   // a list without ")"
        {"", 2},
    };
    for (const auto& c : cases) {
        std::array<ElementAttr, kScreenElements> elements{};
        EXPECT_EQ(d88parsepresentation(c.text, elements), c.result) << c.text;
    }
}
