// The screen manager: opening through the terminal hook, the batch rule, the
// final message, clearing by kind with fences, writing fields, the message
// line of a terminal that shows it itself, the input-field scan and save and
// restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "vin50_screen.h"
#include "vin51_popups.h"

namespace {

// Drives the screen manager against FakeTerminal, which records the slots, messages and cell
// arrays it is given. A test opens the screen, usually sets a layout, draws through the i50 calls
// and then compares rows, attributes or the shared screen state s(). A ScreenPos is window, area,
// column and row, in that order; area 0 means screen coordinates, while in the layout used here
// area 3 starts at screen row 3 and column 2. In the strings of row(), ':' stands in the cell
// before a written text and '.' in the cell that ends it.
class Screen : public ScreenTest {
public:
    void write(const std::string& text, ScreenPos pos, ScreenAttr attr = {})
    {
        i50writetext(text, static_cast<std::int32_t>(text.size()), pos, attr);
    }
    static constexpr ScreenAttr kInput{1, kFlagInput0 | kFlagField3};
};

TEST_F(Screen, OpeningDefinesTheSlotsAndClearsTheScreen)
{
    ASSERT_TRUE(open());
    // Order counts as well as content: slots 0 to 6, then 11 and 12. A definition of any slot from
    // 7 to 10 would fail here.
    EXPECT_EQ(FakeTerminal::slots, (std::vector<FakeSlot>{{0, 0, 1, 6},
                                                          {1, 0x01, 1, 6},
                                                          {2, 0x02, 1, 6},
                                                          {3, 0x0A, 1, 6},
                                                          {4, 0x01, 5, 6},
                                                          {5, 0x01, 1, 3},
                                                          {6, 0, 8, 6},
                                                          {11, 0x10, 1, 6},
                                                          {12, 0x02, 1, 6}}));
    EXPECT_EQ(s().screenAvailable, 1);
    EXPECT_EQ(charAt(1, 1), 0);
    EXPECT_EQ(row(2), std::string(80, ' '));
    EXPECT_TRUE(
        std::all_of(FakeTerminal::attrs.begin(), FakeTerminal::attrs.end(), [](auto a) { return a == 0; }));
    EXPECT_EQ(s().vtOptions.changedFirst, 1);
    // The largest 16-bit value marks the rows to the end as changed, whatever the height of the
    // screen.
    EXPECT_EQ(s().vtOptions.changedLast, 32767);
    EXPECT_EQ(s().windowCount, 1);
    // Column 1 of the area is screen column 2, which leaves a cell for the marker before a text
    // that starts at the left edge.
    EXPECT_EQ(s().areaRects[0][0], (AreaRect{1, 24, 2, 80}));
    EXPECT_EQ(s().areaRects[0][2].top, 0);
    EXPECT_EQ(s().cursorPos, (ScreenPos{1, 2, 9, 1}));
    EXPECT_EQ(s().mouseKeyCode, 16);
    EXPECT_EQ(s().selectionStart, (ScreenPos{1, 3, 1, 0}));
    EXPECT_EQ(s().keyBlock.reserved[14], -32768);
    EXPECT_EQ(s().screenCleared, 1);
    EXPECT_EQ(s().descriptor.keyLabels[0], ' ');
}

TEST_F(Screen, BatchModeNeverCallsTheTerminal)
{
    gCommonState->batchMode = 1;
    // The size asked for is ignored: without a terminal the state falls back to 24 x 80.
    EXPECT_FALSE(open(30, 100));
    EXPECT_EQ(FakeTerminal::opens, 0);
    EXPECT_EQ(s().windowCount, 1);
    EXPECT_EQ(s().termInfo.rows, 24);
    EXPECT_EQ(s().termInfo.columns, 80);
}

TEST_F(Screen, BatchModeLeavesArraysAndOutArgumentsAlone)
{
    ASSERT_TRUE(open());
    const auto chars = FakeTerminal::chars;
    const auto attrs = FakeTerminal::attrs;
    // Switched on only after a successful open, so the arrays exist and a call that ignored the
    // batch rule would change them. The sevens and the 55 below are values that such a call would
    // overwrite.
    gCommonState->batchMode = 1;
    write("text", {1, 0, 5, 5});
    i50clearscreen(0);
    i50clearrect({1, 0, 2, 2}, 3, 3);
    i50setattr({1, 0, 2, 2}, 5, {3, 0});
    std::uint8_t modified = 7;
    i50scanfields({1, 0, 1, 1}, 999, 999, modified);
    EXPECT_EQ(modified, 7);
    InputField field;
    field.length = 55;
    std::uint8_t found = 7;
    i50readfield(field, found);
    EXPECT_EQ(found, 7);
    EXPECT_EQ(field.length, 55);
    // 2000 bytes are enough for the 1920 cells of 24 x 80, so ok stays 7 because of batch mode and
    // not for lack of room.
    std::vector<std::uint8_t> a(2000), b(2000);
    std::uint8_t ok = 7;
    SavedScreenSize size;
    i50savescreen(a, b, 2000, ok, size);
    EXPECT_EQ(ok, 7);
    EXPECT_EQ(FakeTerminal::chars, chars);
    EXPECT_EQ(FakeTerminal::attrs, attrs);
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i51areasize(0, rows, columns); // size queries still work
    EXPECT_EQ(rows, 24);
}

TEST_F(Screen, AFailedOpenDrawsNothing)
{
    FakeTerminal::openOk = false;
    EXPECT_FALSE(open());
    EXPECT_EQ(s().screenAvailable, 0);
    write("text", {1, 0, 5, 5});
    i50clearscreen(1);
    EXPECT_TRUE(FakeTerminal::chars.empty());
}

TEST_F(Screen, FinalMessageOnTheTerminalIsCutTo80)
{
    ASSERT_TRUE(open());
    std::array<char, 141> text;
    text.fill('x');
    i50finalmessage(text);
    ASSERT_EQ(FakeTerminal::messages.size(), 1u);
    EXPECT_EQ(FakeTerminal::messages[0], std::string(80, 'x'));
}

TEST_F(Screen, FinalMessageOfABatchRunGoesToTheConsole)
{
    ASSERT_TRUE(open());
    gCommonState->batchMode = 1;
    std::array<char, 141> text;
    text.fill(' ');
    // Three characters more than the 132 that reach the console, so that the cut shows.
    std::fill_n(text.begin(), 135, 'y');
    testing::internal::CaptureStdout();
    i50finalmessage(text);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(132, 'y') + "\n");
    EXPECT_TRUE(FakeTerminal::messages.empty());
}

TEST_F(Screen, WritingClipsToTheArea)
{
    ASSERT_TRUE(open(24, 30));
    i51setlayout(1, 0, 1);
    write("0123456789", {1, 3, 25, 1});
    // Column 25 of the area is screen column 26, with the marker in 25. Five characters fit up to
    // column 30, and the rest is dropped instead of running into the next row.
    EXPECT_EQ(row(3).substr(24), ":01234");
    const std::string next = "." + std::string(29, ' '); // the field ends in the next cell
    EXPECT_EQ(row(4), next);
    write("abc", {1, 3, 31, 2}); // beyond the right edge: clipped to nothing
    EXPECT_EQ(row(4), next);
    write("abc", {1, 3, 1, 30}); // a row outside the body
    EXPECT_EQ(row(4), next);
}

TEST_F(Screen, ClearingKindsAndFences)
{
    ASSERT_TRUE(open(12, 20));
    i51setlayout(1, 0, 1);
    write("keep", {1, 3, 1, 1});
    const auto areas = s().areaRects;
    i50clearscreen(0);
    EXPECT_EQ(row(3), std::string(20, ' '));
    EXPECT_EQ(s().areaRects, areas); // kind 0 clears the arrays only
    write("body", {1, 3, 1, 1});
    i50clearscreen(3);
    // The area starts at screen column 2, so the marker of "body" in column 1 survives and only
    // the 19 cells behind it are cleared.
    EXPECT_EQ(row(3), ":" + std::string(19, '.'));
    // A terminal that asks for fences gets blank output fields at the edges.
    s().termInfo.properties = 0x02;
    i50cleararea(1, 3, 0);
    // Each fence is a marker and a blank, in columns 1 and 2 and in columns 19 and 20, which
    // leaves 16 cleared cells between them.
    EXPECT_EQ(row(3), ": " + std::string(16, '.') + ": ");
}

TEST_F(Screen, ClearingKindOneWithTwoWindowsBlanksTheWholeScreen)
{
    ASSERT_TRUE(open());
    i51setwindows(2, 0, 0);
    i51setlayout(1, 0, 1);
    write("one", {1, 3, 1, 1});
    write("two", {2, 3, 1, 1});
    // Reset by hand, so that the 1 expected below can only come from the clearing.
    s().screenCleared = 0;
    i50clearwindow(1, 1);
    EXPECT_EQ(row(3).find("one"), std::string::npos);
    // The row is taken from the area table, because the start of window 2 depends on how the
    // screen was divided.
    EXPECT_EQ(row(s().areaRects[1][2].top).find("two"), std::string::npos);
    EXPECT_EQ(s().screenCleared, 1);
}

TEST_F(Screen, ClearRectIsClippedAndFenced)
{
    ASSERT_TRUE(open(10, 20));
    i51setlayout(1, 0, 1);
    write("abcdefghijklmnopqrs", {1, 3, 1, 2});
    i50clearrect({1, 3, 15, 2}, 1, 50);
    // Area column 15 is screen column 16, and the width of 50 is clipped at column 20. The left
    // fence puts its marker in the cell before the rectangle, so the 'n' in column 15 is lost as
    // well.
    EXPECT_EQ(row(4), ":abcdefghijklm: ..: ");
}

TEST_F(Screen, OwnMessageLineGoesToTheDescriptor)
{
    FakeTerminal::ownMessageLine = 1;
    ASSERT_TRUE(open(24, 140));
    i51setlayout(1, 0, 1);
    // A copy of the arrays, to show that the message line does not touch them when the terminal
    // has its own.
    const auto chars = FakeTerminal::chars;
    write("saved", {1, 6, 1, 1}, {5, 0});
    EXPECT_EQ(FakeTerminal::chars, chars);
    const auto& d = s().descriptor;
    EXPECT_EQ(d.messageChars[0], 1); // the text starts in cell 2
    EXPECT_EQ(std::string(d.messageChars.begin() + 1, d.messageChars.begin() + 6), "saved");
    EXPECT_EQ(d.messageAttrs[6], 5); // the cell behind gets the attribute
    // A text that would run past cell 132 is moved left.
    const std::string longText(10, 'z');
    write(longText, {1, 6, 125, 1});
    // Ten characters at column 125 would fill cells 126 to 135. They are moved to cells 122 to
    // 131, which leaves cell 132 for the end of the field.
    EXPECT_EQ(d.messageChars[121], 'z');
    EXPECT_EQ(d.messageChars[130], 'z');
    i50resetdescriptor(6);
    EXPECT_EQ(d.messageChars[2], ' ');
}

TEST_F(Screen, ScanSkipsFieldsOutsideTheWindowAndReportsHiddenParts)
{
    ASSERT_TRUE(open(10, 40));
    i51setlayout(1, 0, 1);
    write("above", {1, 3, 5, 1}, kInput);
    write("left-part", {1, 3, 2, 3}, kInput);
    write("inside", {1, 3, 15, 4}, kInput);
    write("wide-field-text", {1, 3, 25, 5}, kInput);
    write("not input", {1, 3, 5, 4});
    // Zero-based index of screen row 6, column 16, which is where row 4, column 15 of the area
    // lies. Setting the flag stands for typing into "inside".
    FakeTerminal::attrs[static_cast<std::size_t>(5 * 40 + 15)] |= kCellModified; // "inside"
    std::uint8_t modified = 0;
    i50scanfields({1, 3, 6, 3}, 3, 25, modified); // rows 3..5 of the body, columns 6..30 of it
    EXPECT_EQ(modified, 1);
    std::vector<std::string> texts;
    std::vector<int> hidden;
    InputField field;
    std::uint8_t found = 0;
    // The scan above fixes the rectangle, and each call then gives the next field until found is
    // 0.
    for (i50readfield(field, found); found; i50readfield(field, found)) {
        texts.emplace_back(field.text.data(), static_cast<std::size_t>(field.length));
        // Both counts in one number: left * 100 + right. "left-part" covers columns 2 to 10, so 4
        // cells lie before column 6 and give 400; "wide-field-text" covers 25 to 39, so 9 lie
        // behind column 30.
        hidden.push_back(field.hiddenLeft * 100 + field.hiddenRight);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"left-part", "inside", "wide-field-text"}));
    EXPECT_EQ(hidden, (std::vector<int>{400, 0, 9}));
}

TEST_F(Screen, ReadFieldAtCutsTrailingBlanks)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    write("abc   ", {1, 3, 4, 2}, kInput);
    InputField field;
    i50readfieldat({1, 3, 4, 2}, 6, field);
    EXPECT_EQ(field.length, 3);
    EXPECT_EQ(std::string(field.text.data(), 3), "abc");
    EXPECT_EQ(field.modified, 0);
    EXPECT_EQ(field.position, (ScreenPos{1, 3, 4, 2}));
}

TEST_F(Screen, AttributesRawTextAndModeTag)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    i50setattr({1, 3, 1, 1}, 3, {4, kFlagInput0});
    // 0x84 is the input flag 0x80 together with slot 4. Three cells from area column 1 are screen
    // columns 2 to 4, so column 5 stays 0.
    EXPECT_EQ(attrAt(3, 2), 0x84);
    EXPECT_EQ(attrAt(3, 4), 0x84);
    EXPECT_EQ(attrAt(3, 5), 0);
    i50setattrcell({1, 3, 10, 1}, {2, 0});
    EXPECT_EQ(attrAt(3, 11), 2);
    std::array<char, 141> raw{};
    raw.fill('r');
    i50puttext(raw, {1, 3, 1, 2}, 3);
    // Raw text gets no markers: the cells on both sides stay blank, unlike with i50writetext.
    EXPECT_EQ(row(4).substr(0, 5), " rrr ");
    std::array<char, 141> back{};
    i50readtext(back, {1, 3, 1, 2}, 4);
    EXPECT_EQ(std::string(back.data(), 4), "rrr ");
    i50endfield({1, 3, 3, 2});
    // The end goes into the cell before the position given: area column 3 is screen column 4, and
    // the mark is in column 3.
    EXPECT_EQ(charAt(4, 3), 0);
    i50showmodetag({' ', 'I', 'N', 'S', 'E', 'R', 'T', ' '}, {1, 0}, {1, 3, 70, 1});
    EXPECT_EQ(s().descriptor.modeTagRow, 3);
    EXPECT_EQ(s().descriptor.modeTagColumn, 71);
    i50showmodetag({}, {1, 0}, {1, 7, 1, 1});
    // Row 0 means that no mode tag is shown.
    EXPECT_EQ(s().descriptor.modeTagRow, 0);
}

TEST_F(Screen, SaveNeedsTheWholeScreenAndRestoreOnlyAtTheSameSize)
{
    ASSERT_TRUE(open(10, 20));
    write("saved", {1, 0, 3, 3});
    std::vector<std::uint8_t> chars(200, 9);
    std::vector<std::uint8_t> attrs(200, 9);
    std::uint8_t ok = 5;
    SavedScreenSize size;
    // One cell short of the 200 of a 10 x 20 screen. The save is refused as a whole, and the nines
    // show that nothing was copied.
    i50savescreen(chars, attrs, 199, ok, size);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(chars[0], 9);
    i50savescreen(chars, attrs, 200, ok, size);
    EXPECT_EQ(ok, 1);
    i50clearscreen(0);
    // First beyond last is an empty range, so the 1 and 10 below prove that the restore marked all
    // rows as changed.
    s().vtOptions.changedFirst = 11;
    s().vtOptions.changedLast = 0;
    i50restorescreen(chars, attrs, SavedScreenSize{10, 21});
    EXPECT_EQ(row(3).find("saved"), std::string::npos);
    i50restorescreen(chars, attrs, size);
    EXPECT_EQ(row(3).find("saved"), 2u);
    EXPECT_EQ(s().vtOptions.changedFirst, 1);
    EXPECT_EQ(s().vtOptions.changedLast, 10);
}

TEST_F(Screen, ScrollingAnAreaMovesItsRows)
{
    ASSERT_TRUE(open(10, 20));
    i51setlayout(1, 0, 1);
    for (int r = 1; r <= 5; ++r)
        write(std::string(1, static_cast<char>('0' + r)), {1, 3, 2, static_cast<std::int16_t>(r)});
    i50scrollarea(1, 3, 2);
    // Area row 1 is screen row 3 and area column 2 is index 2. Moving up by two rows brings '3' to
    // the top, and '5' goes from screen row 7 to 5.
    EXPECT_EQ(row(3)[2], '3');
    EXPECT_EQ(row(5)[2], '5');
    EXPECT_EQ(row(6)[2], '.');
    i50scrollarea(1, 3, -1);
    EXPECT_EQ(row(4)[2], '3');
    i50scrollarea(1, 3, 9); // not more rows than the area has
    EXPECT_EQ(row(4)[2], '3');
    ScreenPos p{1, 3, 2, 2};
    i50absolutepos(p);
    // Area 0 takes screen coordinates: column 2 becomes 3 and row 2 becomes 4.
    EXPECT_EQ(p, (ScreenPos{1, 0, 3, 4}));
    i50recolourat({1, 3, 1, 1}, 1, 2, {7, 0});
    // One row of two cells from screen column 2, so column 3 is the last cell recoloured.
    EXPECT_EQ(attrAt(3, 3), 7);
}

TEST_F(Screen, PreloadListGetsTheStandardTexts)
{
    MessageNumberList list{};
    i50preloadtexts(list);
    // Only the first count entries are searched; the zeros behind them are not part of the list.
    const auto used = list.numbers.begin() + list.count;
    EXPECT_NE(std::find(list.numbers.begin(), used, 17900), used);
    EXPECT_NE(std::find(list.numbers.begin(), used, 17904), used);
    EXPECT_EQ(std::find(list.numbers.begin(), used, 17905), used);
}

} // namespace
