// The screen save stack: saving and restoring rectangles, the edges of the
// screen, the buffer capacity of the window part and the menu part, and the
// levels beyond 16 that are only counted.
#include <gtest/gtest.h>

#include <memory>

#include "../terminal/screen_fixture.h"
#include "vfc67_savestack.h"

namespace {

class SaveStack : public ScreenTest {
public:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        stack = std::make_unique<ScreenSaveStack>();
        f67savereset(*stack);
        paint('a');
    }
    // Every cell gets the letter of its row, from `first` on.
    static void paint(char first)
    {
        for (int r = 1; r <= 24; ++r) {
            for (int c = 1; c <= 80; ++c) cell(r, c) = static_cast<std::uint8_t>(first + (r - 1) % 26);
        }
    }
    static std::uint8_t& cell(int r, int c)
    {
        return FakeTerminal::chars[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }
    std::unique_ptr<ScreenSaveStack> stack;
};

TEST_F(SaveStack, APopPutsBackTheRectangleAndOnlyIt)
{
    f67savepush(*stack, 3, 10, 2, 5);
    EXPECT_EQ(stack->saveDepth, 1);
    EXPECT_EQ(stack->levels[0].length, 10);
    EXPECT_EQ(stack->nextSave, 11);
    paint('A');
    f67savepop(*stack);
    EXPECT_EQ(stack->saveDepth, 0);
    EXPECT_EQ(stack->nextSave, 1);
    EXPECT_EQ(cell(3, 10), 'c');
    EXPECT_EQ(cell(4, 14), 'd');
    EXPECT_EQ(cell(4, 15), 'D'); // right of the rectangle
    EXPECT_EQ(cell(5, 10), 'E'); // below it
    EXPECT_EQ(cell(2, 10), 'B'); // above it
}

TEST_F(SaveStack, ScreenEdgesCutTheRectangle)
{
    struct Case {
        int row, column, height, width, stored;
    };
    const Case cases[] = {
        {23, 1, 5, 10, 20}, // rows below the last one are skipped
        {1, 75, 2, 10, 12}, // the width is cut at the right edge
        {0, 1, 3, 10, 0},   // a row above the screen stores nothing
        {1, 0, 3, 10, 0},   // so does a column left of it
        {1, 81, 2, 5, 0},   // and one right of it
    };
    for (const Case& c : cases) {
        f67savereset(*stack);
        f67savepush(*stack, c.row, c.column, c.height, c.width);
        EXPECT_EQ(stack->saveDepth, 1) << c.row << "," << c.column;
        EXPECT_EQ(stack->levels[0].length, c.stored) << c.row << "," << c.column;
    }
    f67savereset(*stack);
    f67savepush(*stack, 23, 76, 5, 10);
    paint('A');
    f67savepop(*stack);
    EXPECT_EQ(cell(24, 80), 'x');
    EXPECT_EQ(cell(24, 75), 'X');
}

TEST_F(SaveStack, RowsPastTheCapacityAreNotStored)
{
    // Seven whole screens fill 13,440 of the 15,120 positions; the eighth
    // keeps the 21 rows that still fit, and a ninth keeps none.
    for (int k = 1; k <= 7; ++k) f67savepush(*stack, 1, 1, 24, 80);
    EXPECT_EQ(stack->nextSave, 7 * 1920 + 1);
    f67savepush(*stack, 1, 1, 24, 80);
    EXPECT_EQ(stack->levels[7].length, 21 * 80);
    EXPECT_EQ(stack->nextSave, kSaveWindowCapacity + 1);
    f67savepush(*stack, 1, 1, 1, 1);
    EXPECT_EQ(stack->levels[8].length, 0);
    paint('A');
    f67savepop(*stack);
    f67savepop(*stack);
    EXPECT_EQ(cell(21, 80), 'u');
    EXPECT_EQ(cell(22, 1), 'V'); // not stored, not restored
    EXPECT_EQ(stack->nextSave, 7 * 1920 + 1);
}

TEST_F(SaveStack, LevelsAboveSixteenAreOnlyCounted)
{
    for (int k = 1; k <= 18; ++k) f67savepush(*stack, 1, 1, 1, 2);
    EXPECT_EQ(stack->saveDepth, 18);
    EXPECT_EQ(stack->nextSave, 16 * 2 + 1);
    f67savepop(*stack);
    f67savepop(*stack);
    EXPECT_EQ(stack->saveDepth, 16);
    EXPECT_EQ(stack->nextSave, 16 * 2 + 1);
    f67savepop(*stack);
    EXPECT_EQ(stack->nextSave, 15 * 2 + 1);
}

TEST_F(SaveStack, TheMenuPartUsesLevelsTwelveUpAndItsOwnPositions)
{
    f67savepush(*stack, 1, 1, 2, 2);
    f67savemenu(*stack);
    EXPECT_EQ(stack->saveDepth, kSaveWindowLevels);
    EXPECT_EQ(stack->nextSave, kSaveWindowCapacity + 1);
    EXPECT_EQ(stack->saveCapacity, kSaveBufferSize);
    f67savepush(*stack, 1, 1, 24, 80); // 1,920 cells, the menu part holds 2,000
    EXPECT_EQ(stack->levels[11].start, kSaveWindowCapacity + 1);
    EXPECT_EQ(stack->levels[11].length, 1920);
    f67savepush(*stack, 1, 1, 2, 80); // one row fits, the second does not
    EXPECT_EQ(stack->levels[12].length, 80);
    EXPECT_EQ(stack->levels[0].length, 4); // the window part is untouched
    f67savereset(*stack);
    EXPECT_EQ(stack->saveDepth, 0);
    EXPECT_EQ(stack->saveCapacity, kSaveWindowCapacity);
}

using SaveStackNoScreen = ScreenTest;

TEST_F(SaveStackNoScreen, LevelsAreCountedEmpty)
{
    auto stack = std::make_unique<ScreenSaveStack>();
    f67savereset(*stack);
    f67savepush(*stack, 1, 1, 5, 5);
    EXPECT_EQ(stack->saveDepth, 1);
    EXPECT_EQ(stack->levels[0].length, 0);
    f67savepop(*stack);
    EXPECT_EQ(stack->saveDepth, 0);
}

} // namespace
