// Block operations and clipboard lines without a screen: the count argument,
// line blocks and rectangles into the clipboard, and a clipboard that is too
// small.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vin02_commonstate.h"
#include "vin10_editor.h"
#include "vin12_blocks.h"
#include "vin15_clipboard.h"

namespace {

// Each test gets its own text, editor state and display. The capacity in LineBuffer has to equal
// the size of data, because the line functions receive the two separately. The common state is
// global, so it is set up before the editor and freed after each test.
class Blocks : public ::testing::Test {
public:
    std::vector<unsigned char> data = std::vector<unsigned char>(8000);
    LineBuffer text{8000};
    EditorState state{};
    EditorDisplay display{};

    void SetUp() override
    {
        i02initstate(gCommonState);
        i10initeditor(state);
    }
    void TearDown() override { i02freestate(gCommonState); }
    // Appends a line by writing to number count + 1. The text is copied into a blank-filled line
    // without a length check, so it has to fit an EditorLine.
    void add(const std::string& line)
    {
        EditorLine t{};
        t.fill(' ');
        std::copy(line.begin(), line.end(), t.begin());
        bool err = false;
        i14putline(LineArea(data), text, t, static_cast<std::int16_t>(text.count + 1),
                   static_cast<std::int16_t>(line.size()), err);
    }
    std::string clip(std::int16_t n)
    {
        EditorLine t{};
        t.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i15clipget(state, t, n, length, err);
        return err ? "<none>" : std::string(t.data(), static_cast<std::size_t>(length));
    }
};

TEST(CountArg, ReadsUpToFourDigits)
{
    struct Case {
        std::string text;
        std::int16_t number;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{"", 1, true},
                                           {"5", 5, true},
                                           {"  12", 12, true},
                                           {"9999", 9999, true},
                                           {"12345", 1234, false},
                                           {"3x", 3, false},
                                           {"   ", 0, false},
                                           {"top", 0, false}}) {
        CommandLine line;
        std::copy(c.text.begin(), c.text.end(), line.text.begin());
        line.length = static_cast<std::int16_t>(c.text.size());
        // Both results start with wrong values, so a call that leaves ok unset fails the test. An
        // empty argument means 1, but blanks alone are refused.
        std::int16_t n = -1;
        bool ok = !c.ok;
        i12countarg(line, n, ok);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        // The number counts only for an accepted argument, so the table's numbers in refused rows
        // are not compared.
        if (c.ok) {
            EXPECT_EQ(n, c.number) << '"' << c.text << '"';
        }
    }
}

TEST_F(Blocks, EqualColumnsCopyWholeLines)
{
    for (int i = 1; i <= 7; ++i) add("line " + std::to_string(i));
    EXPECT_TRUE(i12copyblock(LineArea(data), text, state, display, TextBlock{3, 6, 5, 5}));
    EXPECT_EQ(state.clipboard.count, 4);
    EXPECT_EQ(state.clipboardWidth, 0);
    EXPECT_EQ(clip(1), "line 3");
}

TEST_F(Blocks, ARectanglePadsShortLinesWithBlanks)
{
    for (const char* l : {"abcdefghij", "abcdef", "abcdefghij", "abcdefghij"}) add(l);
    // Columns 5 to 9 of lines 1 to 4; the 6-character line gives "ef" and blanks.
    EXPECT_TRUE(i12copyblock(LineArea(data), text, state, display, TextBlock{1, 4, 5, 10}));
    EXPECT_EQ(state.clipboardWidth, 5);
    EXPECT_EQ(clip(1), "efghi");
    EXPECT_EQ(clip(2), "ef   ");
}

TEST_F(Blocks, MoreThanTheClipboardHoldsEmptiesIt)
{
    for (int i = 0; i < 30; ++i) add(std::string(100, 'x'));
    // 30 lines of 100 characters are 3000, which the text buffer holds but the clipboard does not.
    // The copy leaves no partial block behind.
    EXPECT_FALSE(i12copyblock(LineArea(data), text, state, display, TextBlock{1, 30, 1, 1}));
    EXPECT_EQ(state.clipboard.count, 0);
    EXPECT_EQ(state.clipboard.used, 0);
}

TEST_F(Blocks, SplitAndJoinAtTheMarkStart)
{
    add("abcdef");
    display.markStartLine = 1;
    display.markStartColumn = 4;
    // The position comes from the mark start in display; the block passed is empty. Column 4 lies
    // inside "abcdef", so the line is split into "abc" and "def".
    i12splitjoinblock(LineArea(data), text, state, display, TextBlock{});
    EXPECT_EQ(text.count, 2);
    display.markStartColumn = 8;
    i12splitjoinblock(LineArea(data), text, state, display, TextBlock{});
    EXPECT_EQ(text.count, 1);
    EXPECT_EQ(i14linewidth(LineArea(data), text, 1), 10);
}

TEST_F(Blocks, InsertLinesAndColumns)
{
    for (const char* l : {"abc", "abc"}) add(l);
    i12insertblock(LineArea(data), text, state, display, TextBlock{1, 2, 2, 2});
    EXPECT_EQ(text.count, 4);
    // Different columns insert blanks instead: columns 2 to 3 are two, so "abc" grows from 3 to 5.
    i12insertblock(LineArea(data), text, state, display, TextBlock{3, 4, 2, 4});
    EXPECT_EQ(i14linewidth(LineArea(data), text, 3), 5);
}

} // namespace
