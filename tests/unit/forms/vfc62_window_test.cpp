// The geometry of the form window: fitting it to the form and the screen,
// placing it near the calling field, the parts a nested window saves, a
// field fitted into the window and the collision with the message and key
// lines.
#include <gtest/gtest.h>

#include "vfc62_window.h"

namespace {

constexpr ScreenSize kScreen{24, 80};
constexpr std::uint16_t bit(int n) { return static_cast<std::uint16_t>(1u << n); }

FormWindow window(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width)
{
    FormWindow w;
    w.position = ScreenPos{1, 0, column, row};
    w.height = height;
    w.width = width;
    return w;
}

TEST(WindowFit, SizeFollowsTheFormOnlyForNestedPlacedOrFramedForms)
{
    struct Case {
        const char* name;
        WindowFitOptions fit;
        std::int16_t formHeight, formWidth, height, width;
    };
    const Case cases[] = {
        {"plain form keeps the screen", {}, 10, 40, 24, 79},
        {"nested kind", {0, 0, 0, true}, 10, 40, 10, 40},
        {"position given", {bit(5), 0, 0, false}, 10, 40, 10, 40},
        {"framed", {bit(8), 0, 0, false}, 10, 40, 10, 40},
        {"size given wins", {static_cast<std::uint16_t>(bit(5) | bit(6)), 0, 0, false}, 10, 40, 24, 79},
        {"taller than the window", {bit(8), 0, 0, false}, 30, 40, 24, 40},
        {"wider than the window", {bit(8), 0, 0, false}, 10, 120, 10, 79},
        {"empty form", {bit(8), 0, 0, false}, 0, 0, 24, 79},
    };
    for (const Case& c : cases) {
        FormWindow w = window(1, 2, 24, 79);
        f62fitwindow(w, c.formHeight, c.formWidth, c.fit, kScreen);
        EXPECT_EQ(w.height, c.height) << c.name;
        EXPECT_EQ(w.width, c.width) << c.name;
        EXPECT_EQ(w.formHeight, c.formHeight) << c.name;
    }
}

TEST(WindowFit, TheScreenEdgeShortensTheWindowAndTheFormBoundsItsFixedRows)
{
    FormWindow w = window(20, 50, 24, 79);
    w.headerRows = 8;
    w.footerRows = 4;
    f62fitwindow(w, 10, 60, {bit(5), 0, 0, false}, kScreen);
    EXPECT_EQ(w.height, 5); // rows 20..24
    EXPECT_EQ(w.width, 31); // columns 50..80
    EXPECT_EQ(w.headerRows, 8);
    EXPECT_EQ(w.footerRows, 2);
    f62fitwindow(w, 6, 60, {bit(5), 0, 0, false}, kScreen);
    EXPECT_EQ(w.headerRows, 6);
    EXPECT_EQ(w.footerRows, 0);
}

TEST(WindowFit, APrintedFormGetsAPageBody)
{
    FormWindow w = window(1, 2, 24, 79);
    w.headerRows = 2;
    w.footerRows = 1;
    f62fitwindow(w, 30, 300, {bit(0), 0, 0, false}, kScreen);
    EXPECT_EQ(w.width, 256);
    EXPECT_EQ(w.height, 10);
    EXPECT_EQ(w.formHeight, 27);
    f62fitwindow(w, 8, 100, {static_cast<std::uint16_t>(bit(0) | bit(6)), 60, 4, false}, kScreen);
    EXPECT_EQ(w.width, 60);
    EXPECT_EQ(w.height, 4);
    w.firstRow = 4;
    f62fitwindow(w, 8, 100, {bit(0), 0, 0, false}, kScreen); // 5 body rows from row 4
    EXPECT_EQ(w.height, 2);
    w.firstRow = 9;
    f62fitwindow(w, 8, 100, {bit(0), 0, 0, false}, kScreen);
    EXPECT_EQ(w.height, 0);
}

TEST(WindowPlacement, BelowAboveOrWhereItFitsBest)
{
    struct Case {
        const char* name;
        std::int16_t height, width;
        std::int32_t fieldRow, fieldColumn;
        bool framed;
        std::int16_t row, column;
    };
    const Case cases[] = {
        // Below the field, centred, or at the field when that is further left.
        {"below, centred", 5, 20, 4, 60, false, 5, 30},
        {"below, at the field", 5, 20, 4, 10, false, 5, 10},
        {"framed below", 5, 20, 4, 60, true, 5, 28},
        // No room below (22 usable rows): above the field.
        {"above", 8, 20, 18, 60, false, 10, 30},
        // Neither: at the bottom, beside the field.
        {"left of the field", 20, 20, 12, 40, false, 3, 20},
        {"right of the field", 20, 20, 12, 10, false, 3, 60},
        {"nowhere", 20, 60, 12, 30, false, 1, 1},
    };
    for (const Case& c : cases) {
        FormWindow w = window(1, 2, c.height, c.width);
        const ScreenPos p = f62placenear(w, c.fieldRow, c.fieldColumn, c.framed, kScreen);
        EXPECT_EQ(p.row, c.row) << c.name;
        EXPECT_EQ(p.column, c.column) << c.name;
        EXPECT_EQ(p.area, 0) << c.name;
    }
}

TEST(NestedWindowSave, InsideNothingBesideWholeOverlapInParts)
{
    NestedWindow caller;
    caller.position = ScreenPos{1, 0, 1, 1};
    caller.outerHeight = 24;
    caller.outerWidth = 80;
    // Wholly inside the calling window.
    EXPECT_EQ(f62nestedparts(window(5, 10, 5, 20), false, caller, kScreen).count, 0);

    // Wholly beside it: one rectangle, widened by one column left and two right.
    caller.position = ScreenPos{1, 0, 1, 1};
    caller.outerHeight = 10;
    caller.outerWidth = 30;
    CellRects parts = f62nestedparts(window(12, 40, 5, 20), false, caller, kScreen);
    ASSERT_EQ(parts.count, 1);
    EXPECT_EQ(parts.rects[0], (AreaRect{12, 16, 39, 61}));

    // A caller without a size: the new window whole, framed adds 2 rows and 4 columns.
    caller.outerHeight = 0;
    caller.outerWidth = 0;
    parts = f62nestedparts(window(5, 10, 5, 20), true, caller, kScreen);
    ASSERT_EQ(parts.count, 1);
    EXPECT_EQ(parts.rects[0], (AreaRect{5, 11, 9, 35}));

    // Overlapping the caller's bottom right corner: the right part, then the bottom part.
    caller.position = ScreenPos{1, 0, 1, 1};
    caller.outerHeight = 10;
    caller.outerWidth = 30;
    parts = f62nestedparts(window(5, 20, 10, 20), false, caller, kScreen);
    ASSERT_EQ(parts.count, 2);
    EXPECT_EQ(parts.rects[0], (AreaRect{5, 14, 30, 41}));
    EXPECT_EQ(parts.rects[1], (AreaRect{10, 14, 19, 30}));

    // Covering the caller's left edge and top.
    caller.position = ScreenPos{1, 0, 20, 10};
    caller.outerHeight = 10;
    caller.outerWidth = 30;
    parts = f62nestedparts(window(5, 10, 10, 20), false, caller, kScreen);
    ASSERT_EQ(parts.count, 2);
    EXPECT_EQ(parts.rects[0], (AreaRect{5, 14, 9, 19}));  // left part
    EXPECT_EQ(parts.rects[1], (AreaRect{5, 10, 19, 31})); // top part
}

TEST(FieldFit, VisibleCutOrHidden)
{
    FormWindow w = window(1, 2, 20, 40);
    w.headerRows = 2;
    w.footerRows = 1;
    w.formHeight = 50;
    w.firstRow = 11;
    w.firstColumn = 1;
    struct Case {
        const char* name;
        std::int32_t formRow, formColumn, length;
        std::int16_t screenRow, screenColumn;
        std::uint8_t visibility;
        std::int16_t hiddenLeft, shownLength;
    };
    const Case cases[] = {
        {"body row", 15, 5, 10, 5, 5, 0, 0, 10},
        {"header row does not scroll", 1, 5, 10, 1, 5, 0, 0, 10},
        {"footer row", 50, 5, 10, 20, 5, 0, 0, 10},
        {"above the first row", 10, 5, 10, 0, 5, 1, 10, 0},
        {"scrolled into the header rows", 12, 5, 10, 2, 5, 1, 10, 0},
        {"past the body", 30, 5, 10, 20, 5, 1, 10, 0},
        {"cut at the right", 15, 35, 10, 5, 35, 2, 0, 7},
        {"ends at width + 1", 15, 32, 10, 5, 32, 0, 0, 10},
        {"right of the window", 15, 41, 5, 5, 41, 1, 5, 0},
    };
    for (const Case& c : cases) {
        const FieldFit f = f62fitfield(w, c.formRow, c.formColumn, c.length, false);
        EXPECT_EQ(f.screenRow, c.screenRow) << c.name;
        EXPECT_EQ(f.screenColumn, c.screenColumn) << c.name;
        EXPECT_EQ(f.visibility, c.visibility) << c.name;
        EXPECT_EQ(f.hiddenLeft, c.hiddenLeft) << c.name;
        EXPECT_EQ(f.shownLength, c.shownLength) << c.name;
    }
    // Two columns left of the window, ending inside it.
    w.firstColumn = 3;
    const FieldFit f = f62fitfield(w, 15, 1, 10, false);
    EXPECT_EQ(f.visibility, 2);
    EXPECT_EQ(f.hiddenLeft, 2);
    EXPECT_EQ(f.shownLength, 8);
    EXPECT_EQ(f.screenColumn, 1);
    EXPECT_EQ(f.position, (ScreenPos{1, 1, 1, 5}));
}

TEST(FieldFit, APrintedFormHidesItsFixedRowsAndCountsBodyRowsFromOne)
{
    FormWindow w = window(1, 2, 10, 256);
    w.headerRows = 2;
    w.formHeight = 20;
    EXPECT_EQ(f62fitfield(w, 1, 1, 5, true).visibility, 1);
    const FieldFit f = f62fitfield(w, 3, 1, 5, true);
    EXPECT_EQ(f.screenRow, 1);
    EXPECT_EQ(f.visibility, 0);
}

TEST(Collision, MessageAndKeyLines)
{
    FormWindow w;
    w.messageMode = 2;
    w.messagePos = ScreenPos{1, 0, 1, 24};
    w.keyLines = 1;
    const TermLines plain{false, false};
    const TermLines own{true, false};
    EXPECT_TRUE(f62collides(w, 24, kScreen, plain));  // the message line
    EXPECT_TRUE(f62collides(w, 23, kScreen, plain));  // the key line above it
    EXPECT_FALSE(f62collides(w, 22, kScreen, plain)); // a body row
    EXPECT_TRUE(f62collides(w, 24, kScreen, own));    // the key line takes the last row
    EXPECT_FALSE(f62collides(w, 23, kScreen, own));
    EXPECT_FALSE(f62collides(w, 24, kScreen, TermLines{true, true}));
    w.keyLines = 0;
    EXPECT_FALSE(f62collides(w, 23, kScreen, plain));
    // A message area inside the form.
    w.messageMode = 1;
    w.messagePos.row = 10;
    w.keyLines = 1;
    EXPECT_TRUE(f62collides(w, 10, kScreen, plain));
    EXPECT_TRUE(f62collides(w, 9, kScreen, plain));
    EXPECT_FALSE(f62collides(w, 9, kScreen, TermLines{false, true}));
    EXPECT_FALSE(f62collides(w, 24, kScreen, plain));
}

} // namespace
