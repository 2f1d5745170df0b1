// Windows, areas and popups: the layout arithmetic, position conversions,
// area sizes, the layout stack, popup frames and recoloured surroundings.
#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"

namespace {

// The helpers read the session state behind s() with 1-based window and area numbers. Two literal
// orders recur below: an AreaRect lists top, bottom, left, right, while a ScreenPos lists window,
// area, column, row, so the column comes before the row.
class Layout : public ScreenTest {
public:
    AreaRect area(int window, int kind) { return s().areaRects[window - 1][kind - 1]; }
    // Returns row first and column second, the reverse of their order in ScreenPos. Both start at
    // 0, which is also the answer for a position with no place on the screen.
    std::pair<int, int> toScreen(ScreenPos p)
    {
        std::int16_t r = 0;
        std::int16_t c = 0;
        i52areatoscreen(p, r, c);
        return {r, c};
    }
};

TEST_F(Layout, TwoWindowsWithEqualHalvesAndAnOddRest)
{
    ASSERT_TRUE(open());
    i51setwindows(2, 0, 0);
    i51setlayout(1, 0, 1);
    // Of the 24 rows, row 12 separates the windows. The other 23 split into 11 and 12, so the odd
    // row goes to window 2.
    EXPECT_EQ(area(1, 1).bottom, 11);
    EXPECT_EQ(area(2, 1).top, 13);
    EXPECT_EQ(area(2, 1).bottom, 24);
    EXPECT_EQ(area(2, 5), (AreaRect{23, 23, 2, 80})); // key line above the message line
    EXPECT_EQ(area(2, 6), (AreaRect{24, 24, 2, 80}));
    EXPECT_EQ(area(1, 5).top, 0); // key lines only in the last window
    EXPECT_EQ(area(1, 3), (AreaRect{3, 9, 2, 80}));
}

TEST_F(Layout, ASplitGivesWindowOneItsBodyRows)
{
    ASSERT_TRUE(open());
    i51setwindows(2, 0, 0);
    i52layoutwindows(5, 1, 1, 1);
    // The five body rows plus five rows around them end window 1 at row 10, one row earlier than
    // the equal division does.
    EXPECT_EQ(area(1, 1).bottom, 10);
    EXPECT_EQ(area(1, 3).bottom - area(1, 3).top + 1, 5);
    // A new layout keeps window 1's body height, since the bodies differ.
    i51setlayout(1, 1, 1);
    EXPECT_EQ(area(1, 1).bottom, 10);
}

TEST_F(Layout, OneWindowStacksMessageCommandAndKeyLines)
{
    ASSERT_TRUE(open());
    i52layoutwindows(-1, 2, 1, 1);
    EXPECT_EQ(area(1, 2), (AreaRect{1, 1, 2, 80}));
    EXPECT_EQ(area(1, 6), (AreaRect{24, 24, 2, 80}));
    EXPECT_EQ(area(1, 4), (AreaRect{23, 23, 2, 80}));
    EXPECT_EQ(area(1, 5), (AreaRect{21, 22, 2, 80}));
    // Two key rows, a command line and a message line fill rows 21 to 24. The body stops at 19
    // because row 20 stays free as its lower separator, just as row 2 does above it.
    EXPECT_EQ(area(1, 3), (AreaRect{3, 19, 2, 80}));
    // The alternative layout only swaps the command and message lines; here the command line is
    // the bottom one.
    i52layoutwindowsalt(-1, 2, 1, 1);
    EXPECT_EQ(area(1, 4), (AreaRect{24, 24, 2, 80}));
    EXPECT_EQ(area(1, 6), (AreaRect{23, 23, 2, 80}));
}

TEST_F(Layout, AreaSizes)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    struct Case {
        std::uint8_t kind;
        int rows, columns;
    };
    // Area 0 is the full screen. Area 1 covers columns 2 to 80, hence 79, since column 1 is left
    // free. The body runs from row 3 to 21, which is 19 rows, and the absent command line reports
    // 0 by 0.
    for (const Case c : {Case{0, 24, 80}, Case{1, 24, 79}, Case{3, 19, 79}, Case{4, 0, 0}, Case{6, 1, 78}}) {
        std::int16_t r = 0;
        std::int16_t col = 0;
        i51areasize(c.kind, r, col);
        EXPECT_EQ(r, c.rows) << int(c.kind);
        EXPECT_EQ(col, c.columns) << int(c.kind); // the last-row message area is one narrower
    }
}

TEST_F(Layout, OwnMessageLineAddsARowAndReportsAnAbsentArea)
{
    FakeTerminal::ownMessageLine = 1;
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    // A top of 0 marks an area without a rectangle. The size query still answers one row of 78
    // columns for it, so a nonzero size does not prove that the area occupies screen rows.
    EXPECT_EQ(area(1, 6).top, 0);
    std::int16_t r = 0;
    std::int16_t c = 0;
    i51areasize(6, r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 78);
}

TEST_F(Layout, PositionsToScreenAndBack)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    // The body starts at row 3, column 2, so area row n lands on screen row n + 2 and area column
    // 1 on screen column 2.
    EXPECT_EQ(toScreen({1, 3, 1, 0}), (std::pair{2, 2}));    // body row 0: the separator above
    EXPECT_EQ(toScreen({1, 3, 1, 20}), (std::pair{22, 2}));  // the separator below
    EXPECT_EQ(toScreen({1, 3, 1, 21}), (std::pair{0, 2}));   // beyond it
    EXPECT_EQ(toScreen({1, 3, 200, 1}), (std::pair{3, 80})); // a column beyond is the right edge
    // Area 7 is accepted and gives 0, 0, whereas area 8 ends the process.
    EXPECT_EQ(toScreen({1, 7, 1, 1}), (std::pair{0, 0}));
    EXPECT_EQ(toScreen({1, 0, 5, 6}), (std::pair{6, 5}));
    EXPECT_EQ(toScreen({2, 3, 1, 1}), (std::pair{3, 2})); // one window: window 1

    ScreenPos p;
    // The way back subtracts the area's origin: screen column 10 becomes 10 - 2 + 1 = 9, and
    // separator row 2 becomes body row 0. Naming area 3 or passing 0 gives the same result here.
    i52screentoarea(2, 10, 3, p);
    EXPECT_EQ(p, (ScreenPos{1, 3, 9, 0}));
    i52screentoarea(2, 10, 0, p);
    EXPECT_EQ(p, (ScreenPos{1, 3, 9, 0}));
    i52screentoarea(24, 5, 0, p);
    EXPECT_EQ(p, (ScreenPos{1, 6, 4, 1}));
    i52screentoarea(5, 1, 0, p); // column 1 lies in no area
    // Without a matching area the result is area 0, whose coordinates are those of the screen.
    EXPECT_EQ(p, (ScreenPos{1, 0, 1, 5}));
}

TEST_F(Layout, RectanglesAreClippedAndNeverStartOutsideTheScreen)
{
    ASSERT_TRUE(open(24, 30));
    AreaRect r;
    std::uint8_t ok = 0;
    i54rectatpos({1, 0, -20, -3}, 10, 70, r, ok);
    EXPECT_EQ(ok, 1);
    // The start is moved onto the screen before the size is applied, so no rows are lost: 1 + 10 -
    // 1 = 10. The right edge would be 2 + 70 - 1 = 71 and is cut to 30.
    EXPECT_EQ(r, (AreaRect{1, 10, 2, 30}));
    // A start to the right of the last column is refused, not moved.
    i54rectatpos({1, 0, 31, 1}, 1, 1, r, ok);
    EXPECT_EQ(ok, 0);
    // A size of zero rows succeeds and yields the empty rectangle.
    i54rectatpos({1, 0, 5, 5}, 0, 3, r, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(r, AreaRect{});
}

TEST_F(Layout, PopupsNestFourLevelsWithOneWindowAndTwoWithTwo)
{
    ASSERT_TRUE(open());
    const PopupSpec spec{{1, 0, 10, 5}, 8, 40};
    std::uint8_t ok = 0;
    for (int level = 1; level <= 4; ++level) {
        i51openpopup(2, spec, ok);
        EXPECT_EQ(ok, 1) << level;
    }
    i51openpopup(2, spec, ok);
    EXPECT_EQ(ok, 0);
    for (int level = 1; level <= 4; ++level) {
        std::uint8_t was = 0;
        i51closepopup(was);
        EXPECT_EQ(was, 1);
    }
    // The 9 shows that closing with nothing open really writes 0.
    std::uint8_t was = 9;
    i51closepopup(was);
    EXPECT_EQ(was, 0);

    i51setwindows(2, 0, 0);
    i51openpopup(2, spec, ok);
    EXPECT_EQ(ok, 1);
    i51openpopup(2, spec, ok);
    EXPECT_EQ(ok, 1);
    i51openpopup(2, spec, ok);
    EXPECT_EQ(ok, 0);
    // Two popups over two windows use up all four levels, so each popup takes one level per
    // window.
    EXPECT_EQ(s().layoutDepth, 4);
}

TEST_F(Layout, APopupReshapesAreaOneAndClosingRestoresTheLayout)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    const auto before = s().areaRects;
    s().drawFrames = 1;
    std::uint8_t ok = 0;
    i51openpopup(1, {{1, 0, 11, 3}, 15, 50}, ok);
    ASSERT_EQ(ok, 1);
    // The popup spans rows 3 to 17 and columns 11 to 60. The frame takes one row at the top and
    // bottom and two columns at each side, leaving rows 4 to 16 and columns 13 to 58.
    EXPECT_EQ(area(1, 1), (AreaRect{4, 16, 13, 58}));
    EXPECT_EQ(area(1, 6).top, 16); // its own message and key lines
    EXPECT_EQ(area(1, 5).top, 15);
    EXPECT_EQ(s().popupFramed, 1);
    std::uint8_t was = 0;
    i51closepopup(was);
    EXPECT_EQ(s().areaRects, before);
    EXPECT_EQ(s().popupFramed, 0);
}

TEST_F(Layout, APopupTooSmallForItsLinesIsRefused)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 1, 1);
    const auto before = s().areaRects;
    std::uint8_t ok = 1;
    i51openpopup(1, {{1, 0, 10, 3}, 6, 40}, ok); // needs 1 + 1 + 1 + 4 rows
    EXPECT_EQ(ok, 0);
    i51openpopup(1, {{1, 0, 10, 3}, 10, 21}, ok); // needs more than 21 columns
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(s().areaRects, before);
    // A refusal must leave no saved level behind, or the next close would restore a layout for a
    // popup that was never opened.
    EXPECT_EQ(s().layoutDepth, 0);
}

TEST_F(Layout, FrameAndSurroundingsOfACentredPopupOnANarrowScreen)
{
    ASSERT_TRUE(open(8, 20));
    s().drawFrames = 1;
    s().frameAttr = {6, 0};
    s().surroundAttr = {4, kFlagInput0};
    s().popupAnchor = 0;
    FakeTerminal::attrs[static_cast<std::size_t>(1 * 20 + 2)] = 11; // (2, 3) keeps element 11
    std::uint8_t ok = 0;
    // A 30-column popup centred on 20 columns starts left of the screen.
    i51openpopup(2, {{1, 0, static_cast<std::int16_t>((20 - 30) / 2), 3}, 4, 30}, ok);
    ASSERT_EQ(ok, 1);
    // The start column of -5 is pulled to the left edge and the width is cut at column 20: a
    // marker, a corner, 17 line cells and a corner make 20.
    EXPECT_EQ(row(3), std::string(":\x11") + std::string(17, '\x14') + "\x0c");
    EXPECT_EQ(row(4), std::string(":\x08.") + std::string(15, ' ') + ":\x08");
    EXPECT_EQ(row(6), std::string(":\x10") + std::string(17, '\x14') + "\x0b");
    // Columns 1 to 3 and 19 to 20 hold the sides and their markers, so the inner area keeps
    // columns 4 to 18.
    EXPECT_EQ(area(1, 2), (AreaRect{4, 5, 4, 18}));
    EXPECT_EQ(attrAt(2, 3), 11); // element 11 stays
    EXPECT_EQ(attrAt(2, 4), 4);  // flags of the surroundings are cleared
    EXPECT_EQ(attrAt(8, 20), 4);
    EXPECT_EQ(FakeTerminal::chars.size(), 160u); // nothing written outside
}

TEST_F(Layout, SetAreaAndTwoWindowChanges)
{
    ASSERT_TRUE(open());
    i51setarea(4, {1, 0, 10, 20}, 2, 30);
    // The ends are inclusive: 20 + 2 - 1 = 21 and 10 + 30 - 1 = 39.
    EXPECT_EQ(area(1, 4), (AreaRect{20, 21, 10, 39}));
    i51setwindows(2, 8, 0);
    EXPECT_EQ(s().windowCount, 2);
    i51setwindows1(1);
    EXPECT_EQ(s().windowCount, 1);
    EXPECT_EQ(area(1, 1).bottom, 24);
    // Going back to one window also empties window 2's rectangles, so no stale area remains.
    EXPECT_EQ(area(2, 1), AreaRect{});
    i51setwindows1b(2);
    EXPECT_EQ(s().windowCount, 2);
}

TEST_F(Layout, AreaBoundsAndDefaults)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    i54areabounds(3, 1, bottom, right);
    // The bound includes the separator below the body, whose last row is 21.
    EXPECT_EQ(bottom, 22);
    EXPECT_EQ(right, 80);
    i54areabounds(0, 1, bottom, right);
    EXPECT_EQ(bottom, 24);
    i54cleararea(1, 3);
    EXPECT_EQ(area(1, 3), AreaRect{});
    ScreenPos p;
    i54defaultcursor(p);
    EXPECT_EQ(p, (ScreenPos{1, 2, 9, 1}));
    ScreenAttr a{3, 3};
    i54defaultattr(a);
    EXPECT_EQ(a.element, 0);
    EXPECT_EQ(a.flags, 0);
}

TEST_F(Layout, APositionOutsideEveryWindowOrAreaStopsTheProcess)
{
    ASSERT_TRUE(open());
    i51setwindows(2, 0, 0);
    std::int16_t r = 0;
    std::int16_t c = 0;
    // The death test runs its statement in a child process, so the test and its state carry on
    // afterwards.
    EXPECT_EXIT(i52areatoscreen({3, 3, 1, 1}, r, c), ::testing::ExitedWithCode(134), "screen position");
    EXPECT_EXIT(i52areatoscreen({1, 8, 1, 1}, r, c), ::testing::ExitedWithCode(134), "screen position");
    ScreenPos p{2, 3, 1, 1};
    i52checkpos(p);
    EXPECT_EQ(p.window, 2);
}

TEST_F(Layout, BatchModeChangesNoLayout)
{
    ASSERT_TRUE(open());
    const auto before = s().areaRects;
    gCommonState->batchMode = 1;
    i51setlayout(1, 1, 1);
    i51setwindows(2, 0, 0);
    i51setarea(2, {1, 0, 3, 3}, 2, 2);
    // The 7 must survive: in batch mode the call returns without setting ok at all.
    std::uint8_t ok = 7;
    i51openpopup(2, {{1, 0, 3, 3}, 5, 30}, ok);
    EXPECT_EQ(ok, 7);
    EXPECT_EQ(s().areaRects, before);
    EXPECT_EQ(s().windowCount, 1);
}

} // namespace
