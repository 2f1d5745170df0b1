// The terminal call and the key loop: permitted keys, keys handled locally,
// the command-key swap, the NEXTFLD rule, clearing of modified marks, value
// keys, and a lost or failing terminal that ends the loop at once.
#include <gtest/gtest.h>

#include <cstring>

#include "screen_fixture.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin57_keyloop.h"

namespace {

// Runs the key loop against a fake terminal: press() queues answers, and read() calls i57readkey,
// which uses up one answer for each terminal call. FakeTerminal::seen records the options of those
// calls, so its size tells how often the loop waited. SetUp permits Enter alone, which is terminal
// key 2, and tests add other codes with permit(). The numbers given to press() are terminal keys,
// while the codes that come back are the program's own. Options in s().vtOptions are reset when a
// loop ends, so a test sets them again before its next read.
class KeyLoop : public ScreenTest {
public:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        i51setlayout(1, 1, 1);
        s().keyBlock.active = {};
        permit(kKeyEnter);
    }
    void permit(int code) { i52addset(s().keyBlock.active, code); }
    void press(std::uint8_t key, FakeStep step = {})
    {
        step.key = key;
        FakeTerminal::steps.push_back(step);
    }
    std::uint8_t read(ScreenPos& cursor, std::uint8_t& modified)
    {
        // A loop that stored no code would show up as 255, a value that no test expects.
        std::uint8_t code = 255;
        i57readkey(cursor, code, modified);
        return code;
    }
    std::uint8_t read()
    {
        ScreenPos cursor{1, 3, 1, 1};
        std::uint8_t modified = 0;
        return read(cursor, modified);
    }
    std::string messageLine() { return row(24).substr(1, 20); }
    void inputField(ScreenPos pos, const std::string& text)
    {
        i50writetext(text, static_cast<std::int32_t>(text.size()), pos, {1, kFlagInput0 | kFlagField3});
    }
};

TEST_F(KeyLoop, APermittedKeyEndsTheLoop)
{
    press(2);
    EXPECT_EQ(read(), kKeyEnter);
    ASSERT_EQ(FakeTerminal::seen.size(), 1u);
    // Nothing was marked changed since the open's whole screen: rows 1..rows.
    EXPECT_EQ(FakeTerminal::seen[0].changedFirst, 1);
    EXPECT_EQ(FakeTerminal::seen[0].changedLast, 24);
}

TEST_F(KeyLoop, ShowOnceMakesOneCallAndReturnsEnter)
{
    s().vtOptions.inputMode = 0;
    // ESC is not permitted here, yet the call returns Enter: with input mode 0 the key pressed
    // does not decide the code.
    press(15);
    EXPECT_EQ(read(), kKeyEnter);
    EXPECT_EQ(FakeTerminal::seen.size(), 1u);
    EXPECT_EQ(s().vtOptions.inputMode, 1); // the options are reset
}

TEST_F(KeyLoop, AKeyNotPermittedShowsKeyNotDefinedAndWaitsAgain)
{
    press(15); // ESC gives CANCEL, not permitted
    press(2);
    EXPECT_EQ(read(), kKeyEnter);
    EXPECT_EQ(FakeTerminal::seen.size(), 2u);
    EXPECT_EQ(messageLine(), "key not defined     ");
    // The message goes out with the second terminal call, and the mark is off again once the loop
    // has ended.
    EXPECT_EQ(FakeTerminal::seen[1].messagePending, 1);
    EXPECT_EQ(s().vtOptions.messagePending, 0);
}

TEST_F(KeyLoop, ReturnKeysCoverEveryKeyUpTo44WithoutCodeFortyTwo)
{
    press(2);
    read();
    const RtKeySet& keys = FakeTerminal::seen[0].returnKeys;
    EXPECT_FALSE(i52inset(keys, 0));
    EXPECT_FALSE(i52inset(keys, 15)); // not permitted
    EXPECT_TRUE(i52inset(keys, 2));
    EXPECT_TRUE(i52inset(keys, 44));
    EXPECT_FALSE(i52inset(keys, 45));
    // After the loop the extras are gone again.
    EXPECT_FALSE(i52inset(s().vtOptions.returnKeys, 44));
}

TEST_F(KeyLoop, NextFieldAsEnter)
{
    permit(kKeyCursor);
    s().vtOptions.nextFieldIsEnter = 1;
    i52addset(s().vtOptions.returnKeys, 59);
    press(59);
    EXPECT_EQ(read(), kKeyEnter);
    // The end of the first loop reset the options. nextFieldIsEnter is off, so key 59 now gives
    // its own code, and the key has to be added to returnKeys a second time.
    i52addset(s().vtOptions.returnKeys, 59);
    press(59);
    EXPECT_EQ(read(), kKeyCursor);
    EXPECT_EQ(s().lastKeyEvent[0], 59);
}

TEST_F(KeyLoop, ForwardKeysArePermittedOnRequest)
{
    s().vtOptions.acceptForwardKeys = 1;
    press(54);
    // The test never permits kKeyCursor; acceptForwardKeys alone lets key 54 through.
    EXPECT_EQ(read(), kKeyCursor);
    press(53); // not a forward key
    press(2);
    EXPECT_EQ(read(), kKeyEnter);
}

TEST_F(KeyLoop, CommandKeyWithOnlyBodyFieldsLeavesTheCursor)
{
    inputField({1, 3, 5, 2}, "body");
    // Key 31 is handled inside the loop and does not end it, so each test that presses it needs a
    // further key to finish. Here no field exists in area 4, and the cursor has nowhere to go.
    press(31);
    press(2, {.row = -1});
    ScreenPos cursor{1, 3, 5, 2};
    std::uint8_t modified = 0;
    read(cursor, modified);
    EXPECT_EQ(cursor, (ScreenPos{1, 3, 5, 2}));
}

TEST_F(KeyLoop, CommandKeyMovesBetweenBodyAndCommandLine)
{
    inputField({1, 3, 5, 2}, "body");
    inputField({1, 4, 3, 1}, "cmd");
    press(31);
    press(2);
    ScreenPos cursor{1, 3, 5, 2};
    std::uint8_t modified = 0;
    read(cursor, modified);
    // The cursor left area 3, the body, for the start of the field in area 4, the command line.
    EXPECT_EQ(cursor, (ScreenPos{1, 4, 3, 1}));
    // Pressed again it swaps back.
    press(31);
    // Two presses in one loop: the first goes to the command line, the second back to the body
    // field where the cursor began.
    press(31);
    press(2);
    cursor = ScreenPos{1, 3, 5, 2};
    read(cursor, modified);
    EXPECT_EQ(cursor, (ScreenPos{1, 3, 5, 2}));
}

TEST_F(KeyLoop, ModifiedMarksAreClearedUnlessTheScreenWasCleared)
{
    inputField({1, 3, 5, 2}, "field");
    // Cells count from 0, so 3 * 80 + 6 is screen row 4, column 7. The field starts at column 5 of
    // area 3, which is screen column 6, so this marks its second character.
    FakeTerminal::attrs[static_cast<std::size_t>(3 * 80 + 6)] |= kCellModified;
    press(2, {.changed = 1});
    ScreenPos cursor{1, 3, 1, 1};
    std::uint8_t modified = 0;
    read(cursor, modified);
    EXPECT_EQ(modified, 1);
    EXPECT_NE(attrAt(4, 7) & kCellModified, 0); // screenCleared was 1
    EXPECT_EQ(s().screenCleared, 0);
    // screenCleared is 0 by now, so this loop takes the mark off, and without a new change it
    // reports modified as 0.
    press(2);
    read(cursor, modified);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(attrAt(4, 7) & kCellModified, 0);
}

TEST_F(KeyLoop, ValueKeysDeliverTheirValue)
{
    permit(kKeyValue1);
    // The key brings its value along as data; the code tells only which key it was, so the value
    // is kept in the screen state.
    press(69, {.data = 1234});
    EXPECT_EQ(read(), kKeyValue1);
    EXPECT_EQ(s().valueKeyValue, 1234);
}

TEST_F(KeyLoop, CursorAndStateAfterTheLoop)
{
    press(2, {.row = 5, .column = 10});
    ScreenPos cursor{1, 3, 1, 1};
    std::uint8_t modified = 0;
    read(cursor, modified);
    // Area 3 begins at screen row 3, column 2, so screen row 5, column 10 becomes its row 3,
    // column 9. The position kept in the state is a different one, in area 2.
    EXPECT_EQ(cursor, (ScreenPos{1, 3, 9, 3}));
    EXPECT_EQ(s().cursorPos, (ScreenPos{1, 2, 9, 1}));
    EXPECT_EQ(s().fieldScan.rows, 24);
    EXPECT_EQ(s().fieldScan.scanColumn, 0);
}

TEST_F(KeyLoop, AFailingTerminalEndsTheLoopAndEveryLaterOne)
{
    press(2, {.ok = false});
    ScreenPos cursor{1, 3, 1, 1};
    // Starting from 9 shows that the loop stores modified even when the terminal fails.
    std::uint8_t modified = 9;
    EXPECT_EQ(read(cursor, modified), kKeyLeaveAll);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(s().termRef, 0);
    EXPECT_EQ(s().screenAvailable, 0);
    // The failure stays in the screen state, so this loop gives up before it asks the terminal,
    // and seen keeps its one entry.
    EXPECT_EQ(read(), kKeyLeaveAll);
    EXPECT_EQ(FakeTerminal::seen.size(), 1u); // no second terminal call
}

TEST_F(KeyLoop, ALostTerminalLeavesNoArrays)
{
    press(15, {.lose = true}); // even a key that is not permitted
    EXPECT_EQ(read(), kKeyLeaveAll);
    EXPECT_EQ(s().screenAvailable, 0);
    // With the terminal lost the grid has no cells, so code that uses i53grid() has to expect a
    // null array.
    ScreenGrid g = i53grid();
    EXPECT_EQ(g.chars, nullptr);
    i50writetext(std::string("x"), 1, {1, 3, 1, 1}, {}); // draws nothing, and does not crash
}

TEST_F(KeyLoop, TheEndOfTheTerminalsKeysEndsTheLoop)
{
    // The fake terminal reports ok false when it has no more keys, as the
    // scripted one does at the end of its script.
    EXPECT_EQ(read(), kKeyLeaveAll);
    EXPECT_EQ(FakeTerminal::seen.size(), 1u);
}

TEST_F(KeyLoop, BatchModeReadsNoKey)
{
    gCommonState->batchMode = 1;
    ScreenPos cursor{1, 3, 1, 1};
    std::uint8_t code = 77;
    std::uint8_t modified = 77;
    // Batch mode returns before the terminal is asked and leaves the caller's 77 in code.
    i57waitkey(cursor, code, modified, 0);
    EXPECT_EQ(code, 77);
    EXPECT_TRUE(FakeTerminal::seen.empty());
}

TEST_F(KeyLoop, ResetOptionsAndTheEmptyRange)
{
    s().vtOptions.inputMode = 0;
    s().vtOptions.formsInput = 1;
    i57resetoptions();
    EXPECT_EQ(s().vtOptions.inputMode, 1);
    EXPECT_EQ(s().vtOptions.formsInput, 0);
    // 25 is one past the last of the 24 rows, so no row counts as changed.
    EXPECT_EQ(s().vtOptions.changedFirst, 25);
    EXPECT_TRUE(i52inset(s().vtOptions.returnKeys, 31));
    EXPECT_FALSE(i52inset(s().vtOptions.returnKeys, 32));
    EXPECT_FALSE(i52inset(s().vtOptions.returnKeys, 1));
    i57nochangedrows();
    // A first row above the last row makes the range empty whatever the size of the screen.
    EXPECT_EQ(s().vtOptions.changedFirst, 32767);
    EXPECT_EQ(s().vtOptions.changedLast, 0);
}

TEST_F(KeyLoop, AClickOnTheKeyLineNamesTheEntryUnderTheCursor)
{
    for (const auto& [code, text] : {std::pair{kKeyF1, "Help"}, std::pair{kKeyF9, "End"}}) {
        auto& label = s().keyBlock.labels[code];
        label.fill(' ');
        // strlen leaves out the closing zero, so the rest of the label keeps its blanks.
        std::copy_n(text, std::strlen(text), label.begin());
    }
    inputField({1, 5, 10, 1}, "3=End");
    inputField({1, 5, 20, 1}, "5=Help");
    // Screen column 22 is column 21 of area 5, and "5=Help" covers 20 to 25. Entries and labels
    // are matched by their order, and F1 comes second although its label was set first.
    press(2, {.row = 22, .column = 22}); // inside the second entry
    ScreenPos cursor{1, 3, 1, 1};
    std::uint8_t modified = 0;
    read(cursor, modified);
    EXPECT_EQ(cursor, (ScreenPos{1, 5, 21, 1}));
    EXPECT_EQ(s().mouseKeyCode, kKeyF1); // the second labelled key: F1 on terminal key 7
    // Row 3 is not on the key line. The code from the earlier click must not survive, so it
    // becomes Cancel.
    press(2, {.row = 3, .column = 5});
    read(cursor, modified);
    EXPECT_EQ(s().mouseKeyCode, kKeyCancel);
}

TEST_F(KeyLoop, TheMarkedRangeTravelsAsCellNumbers)
{
    s().vtOptions.selectionActive = 1;
    // Both ends become cell numbers for the terminal and positions again afterwards. They lie in
    // different rows, so an error in the row arithmetic would show.
    s().selectionStart = {1, 3, 2, 1};
    s().selectionEnd = {1, 3, 40, 2};
    press(2); // the fake terminal hands the cell numbers back unchanged
    read();
    EXPECT_EQ(s().selectionStart, (ScreenPos{1, 3, 2, 1}));
    EXPECT_EQ(s().selectionEnd, (ScreenPos{1, 3, 40, 2}));
    EXPECT_EQ(s().vtOptions.selectionActive, 1);
}

} // namespace
