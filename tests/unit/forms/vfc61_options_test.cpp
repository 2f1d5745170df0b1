// The form options: group 22 and the lists of the options.
#include <string>

#include "form_print.h"
#include "forms_fixture.h"
#include "message_numbers.h"
#include "vfc61_options.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::FormsTest;
using interp::Machine;
using interp::moduleSource;

// Calls the option operation directly, with its operands pushed beforehand. Operands are popped in
// reverse, so the one pushed last is read first.
class Options : public FormsTest {
protected:
    // The label flag is handed over as a member and keeps its value between calls, so a test can
    // follow what several operations do to it.
    void option(std::uint8_t subop, std::uint8_t menuMode = 0)
    {
        f61opoption(m.ec, m.rc, subop, menuMode, noKeyLabels);
    }
    FormOptions& o() { return m.rc.formOptions; }
    FunctionKeyBlock& keys() { return gCommonState->screen.keyBlock; }
    // A label is a fixed array of eight characters without a terminator, so the string is built
    // from the whole range and includes padding blanks.
    std::string label(int code) const
    {
        const KeyLabel& l = m.rc.formOptions.labels[static_cast<std::size_t>(code)];
        return {l.begin(), l.end()};
    }

    // Starts at 1 and is expected to fall to 0 once an operation supplies a label, even a null
    // one.
    std::uint8_t noKeyLabels = 1;
};

// --- keys ---------------------------------------------------------------------------------

TEST_F(Options, KeyWithoutLabelBecomesAFormKeyAndAnActiveKey)
{
    keys().active = {};
    // True says that no label follows, so only the flag and the key number are on the stack. With
    // false the label lies below them and is popped last.
    pushBool(true);
    pushInt(31);
    option(1);
    EXPECT_TRUE(o().has(FormOption::ownKeys));
    // Key number 31 is stored under key code 35: the sets hold codes, not the numbers a program
    // uses.
    EXPECT_TRUE(i52inset(o().formKeys, 35));
    EXPECT_TRUE(i52inset(keys().active, 35));
    EXPECT_EQ(noKeyLabels, 1);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Options, KeyLabelReplacesTheStartOfTheLabel)
{
    o().labels[3] = KeyLabel{'O', 'l', 'd', 'L', 'a', 'b', 'e', 'l'};
    pushStr("Save");
    pushBool(false);
    pushInt(3);
    option(1);
    // "Save" covers the first four characters of "OldLabel" and leaves "abel". The longer text
    // further down is cut after eight characters.
    EXPECT_EQ(label(3), "Saveabel"); // the rest of the earlier label stays
    EXPECT_EQ(noKeyLabels, 0);
    // The label goes into the form options and into the global key block, and the two must agree.
    EXPECT_EQ(keys().labels[3], o().labels[3]);

    pushStr("A long label");
    pushBool(false);
    pushInt(3);
    option(1);
    EXPECT_EQ(label(3), "A long l");
}

TEST_F(Options, ANullLabelTakesTheKeyAwayAgain)
{
    pushNull();
    pushBool(false);
    pushInt(5);
    option(1);
    EXPECT_FALSE(i52inset(o().formKeys, 5));
    EXPECT_FALSE(i52inset(keys().active, 5));
    // A null label still counts as label information, so the flag falls to 0 although the key is
    // taken out of both sets.
    EXPECT_EQ(noKeyLabels, 0);
}

TEST_F(Options, ALabelForACodeAboveFourteenIsNotStored)
{
    // The copy serves to show that a label for code 35, which has no place in the label table,
    // changes nothing else in the options. Only element 0 of formKeys is compared, since code 35
    // itself is added to that set.
    const FormOptions before = o();
    pushStr("Command!");
    pushBool(false);
    pushInt(31); // CMDKEY
    option(1);
    EXPECT_TRUE(i52inset(o().formKeys, 35));
    EXPECT_TRUE(i52inset(keys().active, 35));
    EXPECT_EQ(o().labels, before.labels);
    EXPECT_EQ(o().formKeys[0], before.formKeys[0]);
    EXPECT_EQ(o().filterNumbers, before.filterNumbers);
    EXPECT_EQ(o().filterCount, before.filterCount);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Options, CancelOnly)
{
    i52addset(keys().active, 4);
    keys().labels[4] = KeyLabel{'P', 'r', 'i', 'n', 't', ' ', ' ', ' '};
    // The two halves differ in what they spare. With menu mode 1 the active keys stay and the
    // label is blanked; with menu mode 0 and the form's own keys the labels stay and the active
    // set is cut down, keeping 16 and 33.
    option(6, 1); // with an action bar the active keys stay
    EXPECT_TRUE(i52inset(keys().active, 4));
    EXPECT_EQ(keys().labels[4][0], ' ');
    // Puts back the letter blanked by the first call, so the last check can tell whether the
    // second call touches it.
    keys().labels[4][0] = 'P';
    o().set(FormOption::ownKeys);
    option(6);
    EXPECT_FALSE(i52inset(keys().active, 4));
    EXPECT_TRUE(i52inset(keys().active, 16));
    EXPECT_TRUE(i52inset(keys().active, 33));
    EXPECT_EQ(keys().labels[4][0], 'P'); // the form's own labels stay
}

// --- lists ---------------------------------------------------------------------------------

TEST_F(Options, InputListTakesReferencesAndPositions)
{
    // Sub-operations 2 and 13 fill the same list and differ only in the mode they set, input or
    // output. The mode of the latest accepted call applies to all entries, including those added
    // under the other mode.
    pushRef(7, 0, 4);
    option(2);
    EXPECT_EQ(o().filterMode, kFilterInput);
    ASSERT_EQ(o().filterCount, 1);
    EXPECT_EQ(o().filterEntries[0].variable, 7);
    EXPECT_EQ(o().filterEntries[0].first, 0);
    EXPECT_EQ(o().filterEntries[0].last, 4);
    pushRef(8, -1, -1);
    option(13);
    EXPECT_EQ(o().filterMode, kFilterOutput);
    EXPECT_EQ(o().filterEntries[1].first, 0); // bounds below 1 as 0
    EXPECT_EQ(o().filterEntries[1].last, 0);

    // An integer is a field position and goes into the number set instead of the list of
    // variables.
    pushInt(12);
    option(2);
    EXPECT_TRUE(f61bitsettest(o().filterNumbers, 12));
    EXPECT_EQ(o().filterMode, kFilterInput);
    // A rejected operand must leave the mode alone as well: the sub-operation is the output one,
    // yet the mode is still input afterwards.
    pushInt(300); // ignored: the mode stays
    option(13);
    EXPECT_EQ(o().filterMode, kFilterInput);
    pushStr("x"); // does not convert: ignored
    option(13);
    EXPECT_EQ(o().filterMode, kFilterInput);
    // Zero is no position. It empties the number set, and because it is accepted it also switches
    // the mode to output. A null operand further down empties the set too.
    pushInt(0);
    option(13);
    EXPECT_FALSE(f61bitsettest(o().filterNumbers, 12));
    EXPECT_EQ(o().filterMode, kFilterOutput);
    pushInt(9);
    option(2);
    pushNull();
    option(2);
    EXPECT_FALSE(f61bitsettest(o().filterNumbers, 9));
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Options, ATwentyFirstListEntryIsAnError)
{
    for (int i = 0; i < kFilterEntries; ++i) {
        pushRef(i + 1);
        option(2);
    }
    EXPECT_EQ(m.ec.errorFlag, 0);
    // The mode is cleared after the list has been filled, so the last check shows that the call
    // which fails does not set it.
    o().filterMode = kFilterNone;
    pushRef(30);
    option(2);
    EXPECT_EQ(m.ec.messageNumber, msg::kFieldListFull);
    EXPECT_EQ(o().filterMode, kFilterNone);
}

TEST(OptionPrograms, AReferenceToAParameterStandsForTheReferenceItHolds)
{
    // Local 601 holds a reference to element 3 of variable 9. Both operations get a reference to
    // 601 and must follow it one step: entry and start field name variable 9 with index 3, not
    // 601.
    Machine m(moduleSource(R"(
        load.int 3
        load.refelem 9
        store.var 601          ; a local holding the reference (9, 3)
        load.ref 601
        formopt.2
        load.ref 601
        formopt.11
        control.endblock)"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    ASSERT_FALSE(m.failed()) << m.message();
    const FormOptions& o = m.rc.formOptions;
    ASSERT_EQ(o.filterCount, 1);
    EXPECT_EQ(o.filterEntries[0].variable, 9);
    EXPECT_EQ(o.filterEntries[0].first, 3);
    EXPECT_EQ(o.startFieldByNumber, 0);
    EXPECT_EQ(o.startField, 9);
    EXPECT_EQ(o.startFieldIndex, 3);
    EXPECT_TRUE(m.heapSound());
}

TEST_F(Options, AttributeEntries)
{
    // Variable 700 is a local here, and such an entry is dropped without an error: the count stays
    // 0 and the option is not set.
    pushRef(700, 1);
    pushInt(5);
    option(3); // a local of the routine: ignored
    EXPECT_EQ(o().attrCount, 0);
    EXPECT_FALSE(o().has(FormOption::attrList));
    EXPECT_EQ(m.ec.errorFlag, 0);
    // Fills the table to its limit with one variable and a different index each time. Entry 7 gets
    // attribute 7 % 16 = 7, which the lookup below must find, while variable 11 with the same
    // index is not listed.
    for (int i = 0; i < kAttrEntries; ++i) {
        pushRef(10, i);
        pushInt(i % 16);
        option(3);
    }
    EXPECT_TRUE(o().has(FormOption::attrList));
    std::uint8_t element = 0;
    EXPECT_TRUE(f61attrlookup(m.rc, 10, 7, element));
    EXPECT_EQ(element, 7);
    EXPECT_FALSE(f61attrlookup(m.rc, 11, 7, element));
    pushRef(10, 41);
    pushInt(2);
    option(3);
    EXPECT_EQ(m.ec.messageNumber, msg::kAttrListFull);
}

// --- window, start position, title ---------------------------------------------------------------

struct WindowPosCase {
    const char* name;
    int row;
    int column;
    // Whether the window position option is expected to be set, which takes at least one
    // coordinate in range.
    bool set;
    std::int16_t expectRow;
    std::int16_t expectColumn;
};

class WindowPos : public Options, public ::testing::WithParamInterface<WindowPosCase> { };

TEST_P(WindowPos, KeepsValuesOutOfRange)
{
    const WindowPosCase& c = GetParam();
    // The highest permitted row depends on this setting and on the frame, so it is fixed before
    // the operands are judged.
    gCommonState->screen.termInfo.ownMessageLine = 0;
    pushInt(c.row);
    pushInt(c.column);
    option(19);
    EXPECT_EQ(o().has(FormOption::windowPos), c.set);
    EXPECT_EQ(o().windowPos.row, c.expectRow);
    EXPECT_EQ(o().windowPos.column, c.expectColumn);
    EXPECT_EQ(o().windowPos.area, 0);
}

// Row and column are judged separately, and a bad one keeps its earlier value, here row 1 and
// column 2. Row 24 with column 10 gives (1, 10) and sets the option; row 0 with column 80 changes
// nothing and leaves it unset.
INSTANTIATE_TEST_SUITE_P(Options, WindowPos,
                         ::testing::Values(WindowPosCase{"columnOne", 5, 1, true, 5, 2},
                                           WindowPosCase{"both", 5, 10, true, 5, 10},
                                           WindowPosCase{"lastRow", 23, 79, true, 23, 79},
                                           WindowPosCase{"messageRow", 24, 10, true, 1, 10},
                                           WindowPosCase{"neither", 0, 80, false, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Options, WindowPositionRowsOfAFramedWindow)
{
    gCommonState->screen.termInfo.ownMessageLine = 1;
    o().set(FormOption::frame);
    pushInt(22);
    pushInt(10);
    option(23);
    EXPECT_EQ(o().windowPos.row, 22);
    // With a frame and an own message line, row 22 is the last one accepted. Row 23 is refused, so
    // the 22 of the call before remains.
    pushInt(23);
    pushInt(10);
    option(23);
    EXPECT_EQ(o().windowPos.row, 22);
    gCommonState->screen.termInfo.ownMessageLine = 0;
}

TEST_F(Options, WindowSizeAndStartPosition)
{
    pushInt(30);  // height: out of range
    pushInt(200); // width: out of range
    option(20);
    EXPECT_FALSE(o().has(FormOption::windowSize));
    // One good value is enough: height 20 is taken, width 200 becomes 79, and the option is set.
    // Above, with both out of range, it was not.
    pushInt(20);
    pushInt(200);
    option(20);
    EXPECT_TRUE(o().has(FormOption::windowSize));
    EXPECT_EQ(o().windowWidth, 79);
    EXPECT_EQ(o().windowHeight, 20);
    pushInt(10);
    pushInt(40);
    option(20);
    EXPECT_EQ(o().windowWidth, 40);
    EXPECT_EQ(o().windowHeight, 10);

    // Unlike the window size, the start position is taken as a whole: a column of 142 discards the
    // valid row 5 too. Column 141 is the highest accepted.
    pushInt(5);   // row
    pushInt(142); // column out of range: nothing
    option(8);
    EXPECT_FALSE(o().has(FormOption::startPos));
    pushInt(32767);
    pushInt(141);
    option(8);
    EXPECT_TRUE(o().has(FormOption::startPos));
    EXPECT_EQ(o().startRow, 32767);
    EXPECT_EQ(o().startColumn, 141);

    // Sub-op 22: size, then start position.
    pushInt(3);
    pushInt(4);
    pushInt(12);
    pushInt(50);
    option(22);
    EXPECT_EQ(o().windowWidth, 50);
    EXPECT_EQ(o().windowHeight, 12);
    EXPECT_EQ(o().startColumn, 4);
    EXPECT_EQ(o().startRow, 3);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Options, FrameAndTitle)
{
    o().set(FormOption::windowPos);
    // Row 23 is valid without a frame but not with one, so adding the frame moves the window to
    // row 1.
    o().windowPos.row = 23;
    pushStr(std::string(100, 'T'));
    option(10);
    EXPECT_TRUE(o().has(FormOption::frame));
    EXPECT_EQ(o().windowPos.row, 1); // kept in 1..rows - 2
    EXPECT_EQ(o().titleLength, 76);
    EXPECT_EQ(std::string(o().title.begin(), o().title.end()), std::string(76, 'T'));
    option(9);
    EXPECT_EQ(o().titleLength, 0);
    pushStr("Orders");
    option(10);
    EXPECT_EQ(o().titleLength, 6);
    // The blank after the six letters shows that nothing of the earlier row of T characters is
    // left behind the new title.
    EXPECT_EQ(o().title[6], ' ');
}

TEST_F(Options, StartFieldByNumber)
{
    // Zero is raised to the first field. A number makes startField a field position, while a
    // reference makes it a variable with an index; startFieldByNumber tells which reading applies.
    pushInt(0);
    option(11);
    EXPECT_TRUE(o().has(FormOption::startField));
    EXPECT_EQ(o().startField, 1);
    EXPECT_EQ(o().startFieldByNumber, 1);
    pushInt(17);
    option(11);
    EXPECT_EQ(o().startField, 17);
    pushRef(6, 2);
    option(11);
    EXPECT_EQ(o().startFieldByNumber, 0);
    EXPECT_EQ(o().startField, 6);
    EXPECT_EQ(o().startFieldIndex, 2);
    f61startfieldbypos(m.rc, 44);
    EXPECT_EQ(o().startFieldByNumber, 1);
    EXPECT_EQ(o().startField, 44);
}

// --- switches and print words ------------------------------------------------------------------

struct BitCase {
    std::uint8_t subop;
    // The position of the bit, not a mask, so the test shifts 1 by it.
    FormOption bit;
};

class OptionBits : public Options, public ::testing::WithParamInterface<BitCase> { };

TEST_P(OptionBits, SetTheirBit)
{
    option(GetParam().subop);
    // Compares the whole word, so an operation that set a second option along with its own would
    // fail.
    EXPECT_EQ(o().options, 1u << static_cast<int>(GetParam().bit));
    EXPECT_EQ(m.ec.errorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionBits,
                         ::testing::Values(BitCase{5, FormOption::noInput},
                                           BitCase{7, FormOption::clearScreen},
                                           BitCase{12, FormOption::subop12},
                                           BitCase{14, FormOption::printForm},
                                           BitCase{27, FormOption::nested}),
                         [](const auto& info) { return "subop" + std::to_string(info.param.subop); });

TEST_F(Options, PrintWordsAndTheMenuShortcut)
{
    // The words are not numbered like their sub-operations: 15 fills word 4, 16 word 1, 17 word 2
    // and 25 word 3. Sub-operation 24 takes no operand. Together the five calls leave bits 0 to 4
    // set, even though two operands turned into 0.
    pushInt(7);
    option(15);
    pushInt(-3); // negative: 0
    option(16);
    pushStr("x"); // not convertible: 0
    option(17);
    pushInt(9);
    option(25);
    option(24);
    EXPECT_EQ(o().printOptions, 0x1F);
    EXPECT_EQ(o().printWord4, 7);
    EXPECT_EQ(o().printWord1, 0);
    EXPECT_EQ(o().printWord2, 0);
    EXPECT_EQ(o().printWord3, 9);
    pushInt(4);
    option(21);
    EXPECT_TRUE(o().has(FormOption::menuShortcut));
    EXPECT_EQ(o().menuByOption, 1);
    EXPECT_EQ(o().shortcutMenuNumber, 4);
    // Sub-operation 26 is accepted but must leave the option bits as they are, so they are
    // compared with a copy.
    const FormOptions before = o();
    option(26);
    EXPECT_EQ(o().options, before.options);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Options, UnknownSubOperations)
{
    option(4);
    EXPECT_EQ(m.ec.messageNumber, 2204);
}

TEST(OptionPrograms, SubOperationsThroughTheDispatcher)
{
    Machine a(moduleSource("formopt.28\ncontrol.endblock"));
    a.run();
    EXPECT_EQ(a.messageNumber(), 2228);
    // Goes through the dispatcher because this sub-operation is not handled with the others of its
    // group. It must set its print option without raising an error.
    Machine b(moduleSource("formopt.18\ncontrol.endblock")); // the print set: form printing's
    b.run();
    EXPECT_FALSE(b.failed()) << b.message();
    EXPECT_TRUE(printOption(b.rc.formOptions, PrintOption::ownSet));
    Machine c(moduleSource("load.int 5\nformopt.21\nformopt.27\ncontrol.endblock"));
    c.run();
    EXPECT_FALSE(c.failed()) << c.message();
    EXPECT_EQ(c.rc.formOptions.shortcutMenuNumber, 5);
    EXPECT_TRUE(c.rc.formOptions.has(FormOption::nested));
}

// --- defaults and the setters no instruction reaches --------------------------------------------------

TEST_F(Options, DefaultsLeaveTheProtectedListAndTheTitle)
{
    // The protected list and the title length have to survive the defaults. Everything else
    // prepared here is given a value that differs from its default, so a field that is not reset
    // shows up.
    ASSERT_TRUE(f61addprotected(m.rc, 4, 1, 2));
    o().titleLength = 3;
    o().options = 0xFFFF;
    o().filterCount = 5;
    o().attrCount = 2;
    o().startRow = 9;
    i52addset(o().filterNumbers, 4);
    o().labels[0][0] = 'X';
    // The default width is taken from the terminal at the time of the call: 100 columns give 99.
    // The usual 80 is put back at once because the setting is global.
    gCommonState->screen.termInfo.columns = 100;
    f61optiondefaults(m.rc);
    gCommonState->screen.termInfo.columns = 80;
    EXPECT_EQ(o().options, 0);
    EXPECT_EQ(o().filterCount, 0);
    EXPECT_EQ(o().attrCount, 0);
    EXPECT_EQ(o().startRow, 1);
    EXPECT_FALSE(f61bitsettest(o().filterNumbers, 4));
    EXPECT_EQ(o().labels[0][0], ' ');
    EXPECT_EQ(o().windowWidth, 99);
    EXPECT_EQ(o().windowHeight, 24);
    EXPECT_EQ(o().windowPos, (ScreenPos{1, 0, 2, 1}));
    EXPECT_EQ(o().printWord2, 1);
    EXPECT_TRUE(i52inset(o().formKeys, 16));
    EXPECT_TRUE(i52inset(o().formKeys, 33));
    EXPECT_EQ(o().protectedCount, 1);
    EXPECT_EQ(o().titleLength, 3);
}

TEST_F(Options, SettersOfKeysFillAndSizes)
{
    KeyCodeSet set{};
    i52addset(set, 2);
    std::array<KeyLabel, kFormLabels> labels = blankFormLabels();
    labels[2][0] = 'Q';
    f61setkeys(m.rc, set, labels);
    EXPECT_TRUE(o().has(FormOption::ownKeys));
    EXPECT_EQ(o().formKeys, set);
    EXPECT_EQ(o().labels[2][0], 'Q');
    f61setfixedfill(m.rc, '_');
    EXPECT_TRUE(o().has(FormOption::fixedFill));
    EXPECT_EQ(o().fixedFill, '_');
    f61setwindowsize(m.rc, 30, 8);
    EXPECT_TRUE(o().has(FormOption::windowSize));
    f61setstartpos(m.rc, 2, 3);
    EXPECT_TRUE(o().has(FormOption::startPos));
    EXPECT_EQ(o().startRow, 2);
    EXPECT_EQ(o().startColumn, 3);
}

TEST_F(Options, PopWindowSizeGivesTheScreenForValuesOutOfRange)
{
    // Height 0 and width 80 both lie just outside their ranges. The results are then the largest
    // window, 79 by 24, and both flags, which start as true, must be turned to false.
    pushInt(0);
    pushInt(80);
    std::int16_t width = 0;
    std::int16_t height = 0;
    bool widthOk = true;
    bool heightOk = true;
    f61popwinsize(m.ec, m.rc, width, height, widthOk, heightOk);
    EXPECT_FALSE(widthOk);
    EXPECT_FALSE(heightOk);
    EXPECT_EQ(width, 79);
    EXPECT_EQ(height, 24);
}

// --- list tests and the protected list ------------------------------------------------------------

TEST_F(Options, VariableListAndFilterTests)
{
    // The three entries show the three forms of a range: 2 to 5, no index at all, and a first
    // index with last 0, which stands for that one index. Variable 6 therefore matches 7 but not
    // 8.
    o().filterEntries[0] = VarRange{3, 2, 5};
    o().filterEntries[1] = VarRange{4, 0, 0};
    o().filterEntries[2] = VarRange{6, 7, 0};
    o().filterCount = 3;
    EXPECT_TRUE(f61inlist(m.rc, 3, 2));
    EXPECT_TRUE(f61inlist(m.rc, 3, 5));
    EXPECT_FALSE(f61inlist(m.rc, 3, 6));
    EXPECT_TRUE(f61inlist(m.rc, 4, -1)); // -1 counts as 0
    EXPECT_TRUE(f61inlist(m.rc, 6, 7));
    EXPECT_FALSE(f61inlist(m.rc, 6, 8));
    EXPECT_FALSE(f61inlist(m.rc, 5, 0));
    // Without a mode every field passes. Input mode lets only listed fields pass and output mode
    // only those not listed, so variable 5 and variable 3 swap their results between the two.
    o().filterMode = kFilterNone;
    EXPECT_TRUE(f61filtertest(m.rc, 5, 0));
    o().filterMode = kFilterInput;
    EXPECT_FALSE(f61filtertest(m.rc, 5, 0));
    EXPECT_TRUE(f61filtertest(m.rc, 3, 3));
    o().filterMode = kFilterOutput;
    EXPECT_TRUE(f61filtertest(m.rc, 5, 0));
    EXPECT_FALSE(f61filtertest(m.rc, 3, 3));
}

TEST_F(Options, ProtectedList)
{
    o().protectedCount = 0;
    EXPECT_TRUE(f61addprotected(m.rc, 5, 2, 4));
    // Variables are listed once, and a second call reports success without widening the range. The
    // bounds stay 2 to 4, so index 9 is not protected.
    EXPECT_TRUE(f61addprotected(m.rc, 5, 9, 9)); // already listed: not added again
    EXPECT_TRUE(f61addprotected(m.rc, 6, -3, 0));
    EXPECT_EQ(o().protectedCount, 2);
    EXPECT_TRUE(f61isprotected(m.rc, 5, 3));
    EXPECT_FALSE(f61isprotected(m.rc, 5, 9));
    EXPECT_TRUE(f61isprotected(m.rc, 6, -1)); // 0..0
    EXPECT_FALSE(f61isprotected(m.rc, 7, 0));
    // Removing an entry closes the gap: variable 6 moves from the second place to the first, so
    // positions in this list must not be kept across a removal.
    f61removeprotected(m.rc, 5);
    EXPECT_EQ(o().protectedCount, 1);
    EXPECT_EQ(o().protectedEntries[0].variable, 6);
    EXPECT_FALSE(f61isprotected(m.rc, 5, 3));
    // Adds new variables until the list is full. The next new one is refused with false and no
    // message is needed to notice it, so callers have to look at the result.
    for (int v = 10; o().protectedCount < kProtectedEntries; ++v) ASSERT_TRUE(f61addprotected(m.rc, v, 0, 0));
    EXPECT_FALSE(f61addprotected(m.rc, 99, 0, 0));
}

TEST_F(Options, ListsBuiltFromAField)
{
    // A field for variable 4, index 1 exists, so the reference itself becomes the list entry. The
    // last argument selects the mode: false gives input, true gives output.
    ASSERT_TRUE(addInput(4, 1));
    pushRef(4, 1);
    f61listfromfield(m.ec, m.rc, false);
    EXPECT_EQ(o().filterMode, kFilterInput);
    ASSERT_EQ(o().filterCount, 1);
    EXPECT_EQ(o().filterEntries[0].variable, 4);
    EXPECT_EQ(o().filterEntries[0].first, 1);
    // Without a field the value the reference designates is taken: here an
    // undefined element, which empties the position set.
    i52addset(o().filterNumbers, 3);
    pushRef(9, 1);
    f61listfromfield(m.ec, m.rc, true);
    EXPECT_EQ(o().filterMode, kFilterOutput);
    // The count is still the one of the first call: the second reference has no field and adds no
    // entry.
    EXPECT_EQ(o().filterCount, 1);
    EXPECT_FALSE(f61bitsettest(o().filterNumbers, 3));
    EXPECT_EQ(m.stack(), "");
}

TEST(OptionsDeathTest, TheAbortEntriesStopTheProgram)
{
    // The statement runs in a child process, so the abort does not end the test program. The empty
    // pattern matches any output, which leaves the termination itself as the thing tested.
    EXPECT_DEATH(f61abort(), "");
    EXPECT_DEATH(f61abortcase(), "");
}

} // namespace
