// Field input in form mode (group 20): the field steps that need no input
// round, the element check, the pending jumps, the first field routine and
// the start of field processing, the attention search, the routine lists
// and the small operations.
#include <gtest/gtest.h>

#include <string>

#include "forms_fixture.h"
#include "vdg73_variables.h"
#include "vfc50_fieldinput.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::Entry;
using formstest::FormsTest;
using interp::Machine;

// The digit in each kState name is the bit position: kState4 is 1 << 4 = 0x10. Operation 17 takes
// the same digit as its operand.
constexpr std::uint8_t kState1 = 0x02;
constexpr std::uint8_t kState2 = 0x04;
constexpr std::uint8_t kState4 = 0x10;
constexpr std::uint8_t kState5 = 0x20;
// endKey takes these in pairs: kCursorKey is a key code and kNext a sub code that goes with it,
// while kEnter and kF10 are key codes.
constexpr std::uint8_t kCursorKey = 42;
constexpr std::uint8_t kNext = 59;
constexpr std::uint8_t kEnter = 15;
constexpr std::uint8_t kF10 = 9;

// Fixture that calls the operations of the group directly on the run context, so a test can set up
// the table, the step state and the last key between two calls.
class FieldInput : public FormsTest {
protected:
    // Form mode has to be on before a test starts: with formMode 0, f50keepstartfield leaves the
    // step state alone, as the last test shows.
    FieldInput() { m.rc.formMode = 1; }
    // Adds a field and returns its position, counted from 1. Without a row it goes to row
    // lastField + 1, so fields added one after the other do not share a row.
    int field(std::int16_t variable, std::int16_t index = 0, std::uint8_t kind = 1, std::int16_t row = 0)
    {
        const std::int16_t r = row != 0 ? row : static_cast<std::int16_t>(table().lastField + 1);
        EXPECT_TRUE(add(Entry{kind, variable, index, r, 10}));
        return table().lastField;
    }
    // Files the module word of a field's routine. Positions count from 1 and the array from 0,
    // hence the - 1; a field that never gets a word here counts as one without a routine.
    void routine(int position, std::int16_t word)
    {
        m.rc.fieldTable.slotCodeWords[static_cast<std::size_t>(position - 1)] = word;
    }
    // Runs one sub-operation outside the instruction loop, so ip changes only if the operation
    // itself moves it; that is what jumped() measures.
    void op(std::uint8_t subop) { f50opfield(m.ec, m.rc.codeCache, m.rc, subop); }
    // Operation 15 takes the step number from the stack, so whatever is on the stack afterwards
    // was pushed by the step.
    void step(std::int32_t k)
    {
        pushInt(k);
        op(15);
    }
    FormInputState& input() { return m.rc.formScreen.input; }
    void endKey(std::uint8_t code, std::uint8_t sub)
    {
        input().lastKeyCode = code;
        input().lastKeySub = sub;
    }
    // The module word at which execution goes on; 0 when ip did not move.
    std::int32_t jumped() const { return m.rc.ip == ip0 ? 0 : m.rc.ip - m.rc.codeBase + 1; }
    // Puts ip back where the test started and notes it.
    void markIp()
    {
        // The first call notes the address and later calls rewind to it, so a second jump is
        // measured from the same place. A jump to word 40 sets ip to codeBase + 39, which jumped()
        // gives back as 40.
        if (start == 0) start = m.rc.ip;
        m.rc.ip = start;
        ip0 = start;
    }
    std::int32_t start = 0;
    // Zero until markIp() runs, so a test has to call markIp() before it asks jumped().
    std::int32_t ip0 = 0;
};

TEST_F(FieldInput, UnknownSubOperationsAreRuntimeErrorsOfTheGroup)
{
    // Each sub-operation gets a machine of its own, so the error of one run cannot show up in the
    // next.
    for (const std::uint8_t subop : {3, 6, 7, 8, 9, 13, 20, 38, 200}) {
        Machine machine(interp::moduleSource("fieldop." + std::to_string(subop) + "\ncontrol.endblock"));
        // run() is true even though the program ends in an error: false is kept for programs that
        // do not load or start. The error is read from the message number, 2003 for sub-op 3 and
        // 2200 for sub-op 200.
        ASSERT_TRUE(machine.run()) << machine.loadError();
        EXPECT_EQ(machine.messageNumber(), 2000 + subop) << "sub-op " << int{subop};
    }
}

TEST_F(FieldInput, TheRoutineListsAreLoadedFromTheCode)
{
    // The first operand of each list is its count. Three words follow for the field slots and two
    // for the field numbers, and load.int proves that ip landed exactly behind them.
    Machine machine(interp::moduleSource("fieldop.26 3 10 -20 30\nfieldop.28 2 7 8\nload.int 5\n"
                                         "control.endblock"));
    ASSERT_TRUE(machine.run()) << machine.loadError();
    const RunContext& rc = machine.rc;
    EXPECT_FALSE(machine.failed()) << machine.message();
    EXPECT_EQ(rc.fieldTable.slotCodeWords[0], 10);
    EXPECT_EQ(rc.fieldTable.slotCodeWords[1], 20);
    EXPECT_EQ(rc.fieldTable.slotCodeWords[2], 30);
    EXPECT_EQ(rc.fieldTable.slots[1].stateFlags, kState1); // a negative word asks for attention
    EXPECT_EQ(rc.fieldTable.slots[0].stateFlags, 0);
    EXPECT_EQ(rc.formCodeWords[0], 7);
    EXPECT_EQ(rc.formCodeWords[1], 8);
    EXPECT_EQ(machine.stack(), "int:5"); // ip went past both lists

    // More number routines than the ten entries: the rest is passed over.
    Machine longer(interp::moduleSource("fieldop.28 12 1 2 3 4 5 6 7 8 9 10 11 12\nload.int 6\n"
                                        "control.endblock"));
    // Word 10 fills the last entry. Words 11 and 12 must still be skipped, or the loop would take
    // them for instructions and never push the 6.
    ASSERT_TRUE(longer.run()) << longer.loadError();
    EXPECT_EQ(longer.rc.formCodeWords[9], 10);
    EXPECT_EQ(longer.stack(), "int:6");
}

TEST_F(FieldInput, AFormWithoutInputAsksForNoAttentionAndSetsSlot6)
{
    // The instruction numbers the six slots 1..6: special value slot 6 is its 4.
    Machine machine(interp::moduleSource("formopt.5\nfieldop.26 2 -4 -5\nload.slot 4\ncontrol.endblock"));
    // The option is set before the list is loaded. The word -4 is still stored as 4, but the
    // attention bit that -20 set in the test above stays off here.
    ASSERT_TRUE(machine.run()) << machine.loadError();
    EXPECT_EQ(machine.rc.fieldTable.slots[0].stateFlags, 0);
    EXPECT_EQ(machine.rc.fieldTable.slotCodeWords[0], 4);
    EXPECT_EQ(machine.stack(), "int:0");
}

TEST_F(FieldInput, StepsWithoutAnInputRoundPushTheirTruthValues)
{
    field(1);
    // Puts F10 in the set of keys that end the input, so F10 plays the end key in the cases below
    // and ENTER the other key.
    i52addset(m.rc.formScreen.window.keysA, kF10);
    struct Case {
        const char* name;
        std::int16_t state;
        std::uint8_t key;
        std::int32_t step;
        const char* pushed;
        std::int16_t after;
    };
    // The steps push int:0 for true and null for false. State 12 is the one step 5 leaves after it
    // finds a field that needs attention, and it makes step 1 answer false even after the end key.
    const Case cases[] = {
        {"step 0 pushes the state", 5, kEnter, 0, "int:5", 5},
        {"step 1 after the end key", 1, kF10, 1, "int:0", 0},
        {"step 1 after another key", 1, kEnter, 1, "null", 1},
        {"step 1 while a field needs its routine", 12, kF10, 1, "null", 1},
        {"step 4", 7, kEnter, 4, "int:0", 0},
        {"step 6 after the end key", 2, kF10, 6, "int:0", 0},
        {"step 6 after another key", 2, kEnter, 6, "null", 2},
        {"step 11 after step 2", 2, kEnter, 11, "null", 2},
        {"step 11 otherwise", 1, kEnter, 11, "int:0", 1},
        {"step 7 does nothing", 3, kEnter, 7, "", 3},
        {"step 12 is ignored", 3, kEnter, 12, "", 3},
        {"step -1 is ignored", 3, kEnter, -1, "", 3},
    };
    for (const Case& c : cases) {
        input().stepState = c.state;
        endKey(c.key, 2);
        step(c.step);
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.message();
        EXPECT_EQ(m.stack(), c.pushed) << c.name;
        EXPECT_EQ(input().stepState, c.after) << c.name;
        // Cases that expect an empty text pushed nothing, so there is no value of theirs to
        // discard.
        if (*c.pushed != '\0') d72popdiscard(m.rc, 1);
    }
}

TEST_F(FieldInput, Step3OnAFinishedFieldMovesAndSetsTheStateByTheKey)
{
    field(1);
    field(2);
    field(3);
    // Gives field 3 a number that differs from those of fields 1 and 2, so a move from 1 to 2
    // stays within a number and a move from 2 to 3 changes it.
    slot(3).number = 4;
    slot(1).stateFlags = kState2;
    struct Case {
        const char* name;
        std::uint8_t code;
        std::uint8_t sub;
        std::int16_t cursor;
        std::int16_t after;
        std::int16_t target;
    };
    const Case cases[] = {
        {"a cursor key to a field of the same number", kCursorKey, kNext, 1, 0, 2},
        {"ENTER", kEnter, 2, 1, 7, 0},
        {"a cursor key to a field of another number", kCursorKey, kNext, 2, 5, 3},
    };
    // The pending position is not reset between cases, so the 0 expected after ENTER also shows
    // that step 3 clears the 2 left by the first case.
    for (const Case& c : cases) {
        m.rc.fieldTable.currentField = 1;
        m.rc.cursorField = c.cursor;
        input().stepState = 2;
        endKey(c.code, c.sub);
        step(3);
        // The case with the cursor on field 2 is the one that moves to another field number, and
        // there the step answers false and sets state 5.
        EXPECT_EQ(m.stack(), c.cursor == 1 ? "int:0" : "null") << c.name;
        EXPECT_EQ(input().stepState, c.after) << c.name;
        EXPECT_EQ(input().pendingFieldPosition, c.target) << c.name;
        d72popdiscard(m.rc, 1);
    }
}

TEST_F(FieldInput, TheElementCheckWalksTheRangeByMode)
{
    // Variable 5 shown in elements 1..3, each an input field; the held
    // field shows the range.
    const int e1 = field(5, 1);
    const int e2 = field(5, 2);
    const int e3 = field(5, 3);
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint8_t s1, s2, s3;
        bool result;
    };
    // Finished means bit 2 or bit 4. Mode 8 wants it of every element and mode 9 of at least one;
    // mode 10 wants bit 2 on exactly one element, or bit 4 on one the walk reaches.
    const Case cases[] = {
        {"8: all finished", 8, kState2, kState4, kState2, true},
        {"8: one open", 8, kState2, 0, kState2, false},
        {"9: one finished", 9, 0, kState4, 0, true},
        {"9: none finished", 9, 0, 0, 0, false},
        {"10: all have bit 2", 10, kState2, kState2, kState2, false},
        {"10: exactly one has bit 2", 10, kState2, 0, 0, true},
        {"10: bit 4 ends it", 10, 0, kState4, kState2, true},
        {"10: none", 10, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        slot(e1).stateFlags = c.s1;
        slot(e2).stateFlags = c.s2;
        slot(e3).stateFlags = c.s3;
        // The fetch makes e1 the held field; the range 1..3 is then laid on it by hand, since e1
        // was filed for element 1 alone.
        f71fieldfetch(m.rc, e1);
        m.rc.formField.firstIndex = 1;
        m.rc.formField.lastIndex = 3;
        m.rc.fieldTable.currentField = static_cast<std::int16_t>(e1);
        input().stepState = 2;
        endKey(kEnter, 2); // no cursor key: the check runs
        step(c.mode);
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.message();
        EXPECT_EQ(m.stack(), c.result ? "int:0" : "null") << c.name;
        EXPECT_EQ(input().rangeResult, c.result ? 1 : 0) << c.name;
        EXPECT_EQ(input().stepState, c.result ? 2 : 0) << c.name;
        // The mark follows the result of the whole walk, not the element: in mode 9 with one
        // finished element, the two open ones get 1 as well.
        for (const int p : {e1, e2, e3}) EXPECT_EQ(slot(p).extra, c.result ? 1 : 0) << c.name;
        d72popdiscard(m.rc, 1);
    }

    // A reversed range is an empty walk: false, nothing marked.
    slot(e1).extra = 7;
    f71fieldfetch(m.rc, e1);
    m.rc.formField.firstIndex = 3;
    m.rc.formField.lastIndex = 1;
    step(8);
    EXPECT_EQ(m.stack(), "null");
    EXPECT_EQ(slot(e1).extra, 7);
    d72popdiscard(m.rc, 1);

    // A cursor key inside the range answers without the check.
    f71fieldfetch(m.rc, e1);
    m.rc.formField.firstIndex = 1;
    m.rc.formField.lastIndex = 3;
    m.rc.fieldTable.currentField = static_cast<std::int16_t>(e1);
    slot(e1).stateFlags = 0;
    endKey(kCursorKey, kNext);
    step(8);
    EXPECT_EQ(m.stack(), "null"); // the current field is not finished
    d72popdiscard(m.rc, 1);
    // No element is finished at this point, and after ENTER mode 9 would answer false, as in the
    // table above. The true answer shows that the cursor key bypassed the walk.
    step(9);
    EXPECT_EQ(m.stack(), "int:0");
}

TEST_F(FieldInput, ThePendingFieldJumpGoesToTheNextFieldWithARoutine)
{
    field(1);
    const int plain = field(2);
    const int target = field(3);
    routine(target, 40);
    slot(plain).stateFlags = kState2;
    FormInputState& in = input();

    // A pending number jump comes first.
    in.pendingNumberJump = 9;
    // A jump of -1 stands for a target field that has no routine: the position is known, but there
    // is no word to go to.
    in.pendingFieldJump = -1;
    in.pendingFieldPosition = static_cast<std::int16_t>(plain);
    markIp();
    op(18);
    EXPECT_EQ(jumped(), 0);
    EXPECT_EQ(in.pendingFieldJump, -1);

    // The field without a routine is processed and the move reaches the
    // field with one.
    in.pendingNumberJump = 0;
    in.stepState = 2;
    m.rc.cursorField = static_cast<std::int16_t>(plain);
    endKey(kCursorKey, kNext);
    op(18);
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(jumped(), 40);
    EXPECT_EQ(in.pendingFieldJump, 0);
    EXPECT_EQ(in.pendingFieldPosition, 0);
    // Bit 5 marks the field that was passed through, and its variable 2 becomes the saved field
    // reference.
    EXPECT_EQ(slot(plain).stateFlags & kState5, kState5);
    EXPECT_EQ(in.savedFieldVariable, 2);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(FieldInput, APendingFieldJumpChainThatCannotMoveEnds)
{
    const int output = field(1, 0, 2);
    const int plain = field(2);
    slot(plain).stateFlags = kState2;
    FormInputState& in = input();
    markIp();

    // A target that is not an input field ends the chain at once.
    in.pendingFieldJump = -1;
    in.pendingFieldPosition = static_cast<std::int16_t>(output);
    op(18);
    EXPECT_EQ(jumped(), 0);
    EXPECT_EQ(in.pendingFieldJump, -1);

    // A target that the moves never leave: at most one step a field.
    in.pendingFieldPosition = static_cast<std::int16_t>(plain);
    in.stepState = 2;
    // The next field after position 1 is the target itself, so each move leads back to it. Without
    // a limit on the steps the operation would not return.
    m.rc.cursorField = static_cast<std::int16_t>(output);
    endKey(kCursorKey, kNext);
    op(18);
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(jumped(), 0);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(FieldInput, TheNumberJumpIsTakenOnceAndFieldNumbersOutsideTheTableHaveNone)
{
    // Routines by field number sit at number - 1, so this is the one for number 3.
    m.rc.formCodeWords[2] = 33;
    FormInputState& in = input();
    pushInt(3);
    op(23);
    EXPECT_EQ(in.pendingNumberJump, 33);
    markIp();
    op(19);
    EXPECT_EQ(jumped(), 33);
    EXPECT_EQ(in.pendingNumberJump, 0);
    markIp();
    op(19);
    EXPECT_EQ(jumped(), 0);
    in.pendingNumberJump = 5;
    // The table has ten entries, so number 11 has no routine. The 5 set before shows that the
    // lookup clears an old jump instead of leaving it.
    pushInt(11);
    op(23);
    EXPECT_EQ(in.pendingNumberJump, 0);
    in.pendingNumberJump = 5;
    // 0x107 is 263, and its low byte is 7. No routine was filed for number 7, so the pending 5
    // must go.
    pushInt(0x107); // the low byte is the number to check
    op(11);
    EXPECT_EQ(in.checkNumber, 7);
    EXPECT_EQ(in.pendingNumberJump, 0);
}

TEST_F(FieldInput, TheFirstFieldRoutineIsTheFirstOpenInputFieldWithARoutine)
{
    // Each field before the wanted one fails for a different reason: the first is protected, the
    // second has no routine and the third is finished.
    field(1, 0, 2);
    const int none = field(2);
    const int done = field(3);
    const int open = field(4);
    routine(done, 30);
    routine(open, 44);
    slot(done).stateFlags = kState2;
    (void)none;
    markIp();
    pushInt(0);
    op(16);
    EXPECT_EQ(jumped(), 44);
    EXPECT_EQ(table().currentField, open);
    const FormOptions& o = m.rc.formOptions;
    EXPECT_TRUE(o.has(FormOption::startField));
    // The field found is also kept as the start field, by its position in the table and not by its
    // variable, hence startFieldByNumber 1.
    EXPECT_EQ(o.startFieldByNumber, 1);
    EXPECT_EQ(o.startField, open);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(FieldInput, StartingTakesTheStartFieldOrTheFirstInputField)
{
    field(1, 0, 2);
    field(2, 0, 2);
    const int only = field(3);
    routine(only, 50);
    markIp();
    op(29); // the only input field is the last one
    EXPECT_EQ(jumped(), 50);
    EXPECT_EQ(table().currentField, only);
    EXPECT_EQ(input().pendingFieldJump, 0);

    // A start field given by variable; its number routine goes first.
    const int second = field(4);
    routine(second, 60);
    slot(second).number = 2;
    // Number 2 now has a routine too, at word 70. The start jumps there and leaves the field's own
    // word 60 pending, and the start field option is used up.
    m.rc.formCodeWords[1] = 70;
    FormOptions& o = m.rc.formOptions;
    o.set(FormOption::startField);
    o.startFieldByNumber = 0;
    o.startField = 4;
    o.startFieldIndex = 0;
    markIp();
    op(29);
    EXPECT_EQ(jumped(), 70);
    EXPECT_EQ(table().currentField, second);
    EXPECT_EQ(input().pendingFieldJump, 60);
    EXPECT_EQ(input().pendingFieldPosition, second);
    EXPECT_FALSE(o.has(FormOption::startField));

    // A start field that is no input field falls back to the first one.
    o.set(FormOption::startField);
    o.startFieldByNumber = 1;
    o.startField = 1;
    markIp();
    // Position 1 is a protected field, so the search falls back to position 3 and its routine at
    // word 50.
    op(29);
    EXPECT_EQ(jumped(), 50);
}

TEST_F(FieldInput, GoingToTheFieldOfAReferenceSetsTheFieldTarget)
{
    const int first = field(1);
    const int list = field(6, 3); // element 3, matched relatively with index base 2
    slot(list).indexBase = 2;
    slot(list).number = 2;
    routine(list, 80);
    m.rc.formCodeWords[1] = 90;
    FormInputState& in = input();
    f71fieldfetch(m.rc, first);
    in.stepState = 7;

    // Element 1 of the reference plus index base 2 gives element 3, which is the one the list
    // field shows.
    pushRef(6, 1);
    op(22);
    EXPECT_EQ(in.pendingFieldJump, 80);
    EXPECT_EQ(in.pendingFieldPosition, list);
    EXPECT_EQ(in.pendingNumberJump, 90); // another field number
    EXPECT_EQ(in.stepState, 0);

    // No field for the reference: the saved field reference instead.
    in.savedFieldVariable = 1;
    in.savedFieldIndex = 0;
    pushRef(9, 1);
    op(22);
    // The saved reference leads to the first field, which has no routine, so the jump is -1 and
    // the position alone names the target.
    EXPECT_EQ(in.pendingFieldJump, -1);
    EXPECT_EQ(in.pendingFieldPosition, first);
    EXPECT_EQ(in.pendingNumberJump, 0); // the same field number

    // The current field may not be left: the target is cleared.
    slot(first).stateFlags = kState4;
    pushRef(6, 1);
    op(22);
    EXPECT_EQ(in.pendingFieldJump, 0);
    EXPECT_EQ(in.pendingFieldPosition, 0);
}

TEST_F(FieldInput, TheSavedFieldReferenceAndGoingToItAgain)
{
    field(1);
    const int two = field(2, 4);
    FormInputState& in = input();
    pushRef(2, 4);
    op(24);
    EXPECT_EQ(in.savedFieldVariable, 2);
    EXPECT_EQ(in.savedFieldIndex, 4);
    pushInt(5); // not a reference: cleared, the value stays
    op(24);
    EXPECT_EQ(in.savedFieldVariable, 0);
    EXPECT_EQ(m.stack(), "int:5");
    d72popdiscard(m.rc, 1);

    in.savedFieldVariable = 2;
    in.savedFieldIndex = 4;
    // Operation 25 goes back to the saved reference, and operation 14 then pushes whether the
    // field was reached.
    op(25);
    op(14);
    EXPECT_EQ(m.stack(), "int:0");
    EXPECT_EQ(table().currentField, two);
    d72popdiscard(m.rc, 1);
    // State 5 is what step 3 sets when it moves to a field of another number.
    in.stepState = 5; // a step left the field: no move
    op(25);
    op(14);
    EXPECT_EQ(m.stack(), "null");
    d72popdiscard(m.rc, 1);

    in.stepState = 0;
    // Moves the current field away first, so that the return to the saved one can be seen. Unlike
    // operations 25 and 14, f50refocus leaves no truth value on the stack.
    m.rc.fieldTable.currentField = 1;
    f50refocus(m.ec, m.rc);
    EXPECT_EQ(table().currentField, two);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(FieldInput, TheAttentionSearchFindsTheFirstFieldThatNeedsItsRoutine)
{
    const int finished = field(1);
    const int other = field(2);
    const int wanted = field(3);
    for (const int p : {finished, other, wanted}) {
        slot(p).stateFlags = kState1;
        // The words are ten times the position, so the word jumped to tells which field was found:
        // 30 is field 3.
        routine(p, static_cast<std::int16_t>(10 * p));
    }
    slot(finished).stateFlags |= kState2;
    slot(other).number = 4;
    FormInputState& in = input();

    in.stepState = 7;
    // The answer is true when no field needs attention, so null here means that there is one. Bit
    // 2 rules out the first field and number 4 the second.
    op(32);
    EXPECT_EQ(m.stack(), "null"); // a field is found
    d72popdiscard(m.rc, 1);

    markIp();
    // On a find, step 5 jumps and pushes nothing. With nothing left it pushes true and keeps the
    // state, as the second call below shows.
    step(5);
    EXPECT_EQ(jumped(), 30);
    EXPECT_EQ(in.stepState, 12);
    EXPECT_EQ(m.stack(), "");

    slot(wanted).stateFlags |= kState4;
    in.stepState = 7;
    op(32);
    EXPECT_EQ(m.stack(), "int:0"); // nothing left
    d72popdiscard(m.rc, 1);
    step(5);
    EXPECT_EQ(m.stack(), "int:0");
    EXPECT_EQ(in.stepState, 7);
    d72popdiscard(m.rc, 1);

    // The clean-up of a form's end looks at fields without a number.
    slot(wanted).stateFlags = kState1;
    // Field 2 has number 4 and its routine at word 20. The jump to 30 shows that the clean-up does
    // not search by this check number.
    in.checkNumber = 4;
    markIp();
    f50fieldcleanup(m.ec, m.rc);
    EXPECT_EQ(jumped(), 30);
    m.rc.formCodeWords[0] = 12; // a routine for field number 1: no clean-up
    markIp();
    f50fieldcleanup(m.ec, m.rc);
    EXPECT_EQ(jumped(), 0);
}

TEST_F(FieldInput, AssignAndShowStoresIntoTheVariableOrTheRange)
{
    field(3, 2);
    pushStr("abc");
    // The value goes on the stack first and the reference on top of it.
    pushRef(3, 2);
    op(12);
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(3, 2), "str:abc");
    pushInt(4);
    // The range is stored element by element, also where no field shows the element: the form has
    // a field for element 2 alone.
    pushRef(3, 1, 3);
    op(12);
    EXPECT_EQ(m.variable(3, 1), "int:4");
    EXPECT_EQ(m.variable(3, 3), "int:4");
    EXPECT_EQ(m.stack(), "");
    // This case comes last because the error it records stays in the execution context.
    pushInt(4);
    pushInt(5); // not a reference
    op(12);
    EXPECT_TRUE(m.failed());
}

TEST_F(FieldInput, KindsStateCodesAndSlotFlags)
{
    const int a = field(1);
    const int b = field(2, 0, 2);
    // Operations 33 and 34 switch the whole table to input or to protected; 36 and 37 do the same
    // for the one position on the stack.
    op(33);
    EXPECT_EQ(slot(b).kind, 1);
    EXPECT_EQ(table().inputCount, 2);
    op(34);
    EXPECT_EQ(slot(a).kind, 2);
    pushInt(a);
    op(36);
    EXPECT_EQ(slot(a).kind, 1);
    pushInt(a);
    op(37);
    EXPECT_EQ(slot(a).kind, 2);

    m.rc.fieldTable.currentField = static_cast<std::int16_t>(a);
    pushInt(4);
    op(17);
    EXPECT_EQ(slot(a).stateFlags, kState4);
    // Operations 27 and 31 work on the held field, which is b after the fetch, whereas 17 and 4
    // work on the current field a.
    f71fieldfetch(m.rc, b);
    op(27);
    op(31);
    EXPECT_EQ(slot(b).slotFlags, kSlotFlagB0 | kSlotFlagB1);
    m.rc.cursorField = 0;
    op(4);
    EXPECT_EQ(m.rc.cursorField, a);
    input().pendingFieldJump = 3;
    op(21);
    EXPECT_EQ(f50pendingfieldjump(m.rc), 0);
    // These sub-operations are accepted and do nothing, unlike the unknown ones in the first test,
    // which end in an error.
    for (const std::uint8_t nothing : {1, 2, 5}) op(nothing);
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(f50linkcheck(), 219020602);
}

TEST_F(FieldInput, KeepingTheStartFieldRestartsTheStepInFormMode)
{
    field(1);
    f71fieldfetch(m.rc, 1);
    input().stepState = 2;
    f50keepstartfield(m.ec, m.rc);
    EXPECT_EQ(input().stepState, 0);
    EXPECT_TRUE(m.rc.formOptions.has(FormOption::startField));
    EXPECT_EQ(m.rc.formOptions.startField, 1);
    // Outside form mode the call must not touch the step, so the 2 set here has to survive.
    m.rc.formMode = 0;
    input().stepState = 2;
    f50keepstartfield(m.ec, m.rc);
    EXPECT_EQ(input().stepState, 2);
}

} // namespace
