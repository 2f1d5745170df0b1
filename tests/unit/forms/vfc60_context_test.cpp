// The form context around nested code, the hook after a call, form control
// (key swap, form mode, the four scroll computations and scrolling by key)
// and the nested blocks of group 27.
#include <memory>
#include <string>
#include <vector>

#include "common_state.h"
#include "forms_fixture.h"
#include "message_numbers.h"
#include "vfc60_context.h"
#include "vfc60_dispatch.h"
#include "vfc63_helpers.h"
#include "vfc73_keymap.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::FormsTest;
using interp::Machine;

// --- programs with nested blocks ------------------------------------------------------

std::string module(const std::string& code, const char* kind = "form")
{
    // The closing control.endblock is appended here, so a case passes only the code before it. A
    // case whose subroutine stands last brings its own endblock, and the appended one then follows
    // that.
    return std::string(".module KORVAL TEST MAIN\n.kind ") + kind + "\n.frame 4\n" + code +
           "\ncontrol.endblock\n";
}

// Runs whole programs from source, each in its own machine, while the Context and Control tests
// further down call the f60 functions directly on the machine of their fixture.
class Blocks : public ::testing::Test {
protected:
    // A true result of machine->run() does not mean that the program ended without a message: the
    // error test below passes this assertion and then finds failed() true. The assertion leaves
    // only this helper, not the calling test.
    void run(const std::string& source)
    {
        // The old machine is destroyed before the new one is built. With the assignment alone both
        // would exist for a moment, because make_unique finishes before the old pointer is
        // released.
        machine.reset();
        machine = std::make_unique<Machine>(source);
        gCommonState->batchMode = 1; // no screen: form mode needs no cursor keys
        ASSERT_TRUE(machine->run()) << machine->loadError();
    }
    // Stays alive after run() so that a test can look at the stack, the message and the run
    // context. The next run() replaces it.
    std::unique_ptr<Machine> machine;
};

// The stack text lists the oldest value first. In the first case the block pushes 7, its
// control.endblock ends only the nested loop, and the outer code then pushes 9, which gives "int:7
// int:9". A missing 9 would mean that the end of the block had ended the whole program.
TEST_F(Blocks, BlocksRunInANestedLoopAndExecutionContinuesAfterThem)
{
    struct Case {
        const char* name;
        std::string code;
        const char* stack;
    };
    // Both subroutine cases place sub behind the main code's endblock, so its 5 can only come from
    // the call. In the popped case load.int pushes the offset of the label and the block
    // instruction takes it off again, which is why no third value is left.
    const Case cases[] = {
        {"block", "block.run\nload.int 7\ncontrol.endblock\nload.int 9", "int:7 int:9"},
        {"block in form mode", "formctl.formmode\nblock.run\nload.int 7\ncontrol.endblock\nload.int 9",
         "int:7 int:9"},
        {"nested form call", "block.nested\nload.int 7\ncontrol.endblock\nload.int 9", "int:7 int:9"},
        {"subroutine block", "block.sub sub\nload.int 9\ncontrol.endblock\nsub: load.int 5\ncontrol.endblock",
         "int:5 int:9"},
        {"popped offset",
         "load.int sub\nblock.subpopped\nload.int 9\ncontrol.endblock\nsub: load.int 5\ncontrol.endblock",
         "int:5 int:9"},
        {"redisplay without a layout block", "block.redisplay\nload.int 9", "int:9"},
    };
    for (const Case& c : cases) {
        run(module(c.code));
        EXPECT_FALSE(machine->failed()) << c.name << ": " << machine->message();
        EXPECT_EQ(machine->stack(), c.stack) << c.name;
        // The depth has to be back at 0 after each program, since a level left open would shift
        // the entries used by later nested calls.
        EXPECT_EQ(machine->rc.formScreen.nestedDepth, 0) << c.name;
        EXPECT_TRUE(machine->heapSound()) << c.name;
    }
}

TEST_F(Blocks, AnErrorInsideABlockStopsTheRunAfterIt)
{
    // The failing instruction stands in the nested loop, and the load.int 9 belongs to the outer
    // one. The empty stack shows that the error ends the outer loop too instead of only leaving
    // the block.
    run(module("block.run\nformctl.12\ncontrol.endblock\nload.int 9"));
    EXPECT_TRUE(machine->failed());
    EXPECT_EQ(machine->messageNumber(), 2312);
    EXPECT_EQ(machine->stack(), "");
}

TEST_F(Blocks, NestedFormCallsNineDeepKeepNoWindowEntryBeyondEight)
{
    std::string code;
    // Opens nine levels without closing any. The innermost pushes 1, then each of the nine
    // endblocks closes one level and the level around it pushes 2, so 1 + 9 = 10 values are
    // expected. The endblock added by module() ends the outermost code.
    for (int i = 0; i < 9; ++i) code += "block.nested\n";
    code += "load.int 1\n";
    for (int i = 0; i < 9; ++i) code += "control.endblock\nload.int 2\n";
    run(module(code));
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->rc.formScreen.nestedDepth, 0);
    // The ninth level is one more than the window table holds. It must still run and unwind, and
    // afterwards no entry may keep a width or a saved mark from a level that has been left.
    for (const NestedWindow& e : machine->rc.formScreen.nestedWindows) {
        EXPECT_EQ(e.outerWidth, 0);
        EXPECT_EQ(e.saved, 0);
    }
    EXPECT_EQ(machine->stackValues().size(), 10u);
}

TEST_F(Blocks, AFieldRoutineRunsWithTheCursorOnItsField)
{
    // The routine leaves a value: the cursor field goes back.
    run(module(
        "load.int sub\nblock.fieldroutine\nload.int 9\ncontrol.endblock\nsub: load.int 5\ncontrol.endblock"));
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->stack(), "int:5 int:9");
    // The offset is still recorded after the run, so finishing the routine does not set it back to
    // zero.
    EXPECT_EQ(machine->rc.formScreen.input.fieldRoutineOffset, 7);
}

// A procedure called from a form re-runs the form's layout block (here the
// subroutine that holds the begin-form instruction and pushes a marker); a
// form whose table was kept by PICK only has its table cleared.
TEST_F(Blocks, ACallFromAFormRebuildsTheLayout)
{
    // The called procedure returns at once and pushes nothing, so any additional value on the
    // stack comes from the hook that follows the call.
    const std::string proc = ".module KORVAL TEST PROC\n.kind routine\n.frame 1\ncontrol.return\n";
    // The first 5 comes from block.sub, the second from the re-run of lay after call.proc, and the
    // 9 from the code behind the call. Without the re-run the stack would be "int:5 int:9", which
    // is what the same code gives below as a routine.
    const std::string form = ".module KORVAL TEST MAIN\n.kind form\n.frame 4\n"
                             "block.sub lay\n"
                             "load.int 0\ncall.begin\nload.string 1\ncall.proc\n"
                             "load.int 9\ncontrol.endblock\n"
                             "lay: display.3\nload.int 5\ncontrol.endblock\n"
                             ".strings ENG\n\"PROC\"\n";
    run(form + proc);
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->stack(), "int:5 int:5 int:9");

    // A procedure (not a form) calling another does not re-run anything.
    run(".module KORVAL TEST MAIN\n.kind routine\n.frame 4\nblock.sub lay\n"
        "load.int 0\ncall.begin\nload.string 1\ncall.proc\nload.int 9\ncontrol.endblock\n"
        "lay: display.3\nload.int 5\ncontrol.endblock\n.strings ENG\n\"PROC\"\n" +
        proc);
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->stack(), "int:5 int:9");
}

// Re-running the layout block puts 0 into special value slot 6, which the
// operand instructions reach as their slot 4; the block reads it there.
TEST_F(Blocks, TheRebuiltLayoutReadsZeroFromSpecialValueSlot6)
{
    const std::string proc = ".module KORVAL TEST PROC\n.kind routine\n.frame 1\ncontrol.return\n";
    // The block lay runs twice and pushes what it finds in the slot each time: first before
    // slot.set, then after the call. If the hook did not write the zero, the second value would be
    // the 7 stored in between.
    run(".module KORVAL TEST MAIN\n.kind form\n.frame 4\n"
        "block.sub lay\n"
        "load.int 7\nload.int 4\nslot.set\n" // slot 6 := 7 before the call
        "load.int 0\ncall.begin\nload.string 1\ncall.proc\n"
        "control.endblock\n"
        "lay: display.3\nload.slot 4\ncontrol.endblock\n"
        ".strings ENG\n\"PROC\"\n" +
        proc);
    EXPECT_FALSE(machine->failed()) << machine->message();
    const std::vector<std::string> values = machine->stackValues();
    // Checked with ASSERT because values[1] is read next. The first value is not compared, as it
    // only shows what the slot held before the program set it.
    ASSERT_EQ(values.size(), 2u) << machine->stack();
    EXPECT_EQ(values[1], "int:0"); // the re-run, not the 7 of before
}

// --- the form context ---------------------------------------------------------------------

using Context = FormsTest;

// Gives each part of the context a recognisable value, saves it, overwrites it and restores it.
// Values set after the save that must survive the restore mark what does not belong to the
// context: the window and the slots beyond the last field.
TEST_F(Context, SaveAndRestorePutBackTheFormButNotTheWindow)
{
    RunContext& rc = m.rc;
    ASSERT_TRUE(addInput(1, 0, 2, 3));
    ASSERT_TRUE(addInput(2, 0, 3, 3));
    rc.fieldTable.slots[0].stateFlags = 0x05;
    rc.fieldTable.slots[1].stateFlags = 0x02;
    rc.fieldTable.slotCodeWords[0] = 44;
    rc.fieldTable.currentField = 2;
    rc.formField.variable = 17;
    rc.formScreen.layoutBlock = 12;
    rc.formOptions.startRow = 7;
    rc.formMode = 1;
    rc.formShown = 1;
    rc.formScreen.skipRebuild = 1;
    rc.formScreen.input.pendingFieldJump = 3;
    rc.formScreen.input.stepState = 2;
    rc.formScreen.input.savedFieldVariable = 4;
    rc.formScreen.input.lastCursorRow = 9; // not part of the context
    // The value goes over the stack so that special slot 2 holds a real heap value rather than a
    // bare number.
    pushInt(321);
    rc.specialSlots[2] = d72popvalue(rc);
    rc.referenceRegister = {5, 6};

    FormContextSave save;
    f60savestate(save, rc);
    f71tablereset(rc);
    rc.fieldTable.slots[0].stateFlags = 0x3F;
    // Two fields were added, so lastField is 2 and the restore may touch slots 0 and 1 only. Slot
    // 2 keeps the 0x3F written here, while the same value in slot 0 gives way to the saved 0x05.
    rc.fieldTable.slots[2].stateFlags = 0x3F; // beyond lastField: stays
    rc.formOptions.startRow = 1;
    rc.formMode = 0;
    rc.formShown = 0;
    rc.formScreen.skipRebuild = 0;
    rc.formScreen.layoutBlock = 0;
    rc.formScreen.window.width = 20;
    // Takes the value out of the slot while the save is still pending. The save must therefore
    // keep it alive by itself, or the restore could not bring back 321, and heapSound() at the end
    // checks the bookkeeping of such values.
    d70assign(rc, rc.specialSlots[2], kNullHandle);
    rc.referenceRegister = {0, 0};
    f60restorestate(save, rc);

    EXPECT_EQ(rc.fieldTable.lastField, 2);
    EXPECT_EQ(rc.fieldTable.slots[0].stateFlags, 0x05);
    EXPECT_EQ(rc.fieldTable.slots[1].stateFlags, 0x02);
    EXPECT_EQ(rc.fieldTable.slots[2].stateFlags, 0x3F);
    EXPECT_EQ(rc.fieldTable.slotCodeWords[0], 44);
    EXPECT_EQ(rc.fieldTable.currentField, 2);
    EXPECT_EQ(rc.formField.variable, 17);
    EXPECT_EQ(rc.formScreen.layoutBlock, 12);
    EXPECT_EQ(rc.formOptions.startRow, 7);
    EXPECT_EQ(rc.formMode, 1);
    EXPECT_EQ(rc.formShown, 1);
    EXPECT_EQ(rc.formScreen.skipRebuild, 1);
    EXPECT_EQ(rc.formScreen.input.pendingFieldJump, 3);
    EXPECT_EQ(rc.formScreen.input.stepState, 2);
    EXPECT_EQ(rc.formScreen.input.savedFieldVariable, 4);
    EXPECT_EQ(rc.formScreen.input.lastCursorRow, 1); // the input state was reset
    EXPECT_EQ(rc.formScreen.window.width, 20);
    EXPECT_EQ(m.describe(rc.specialSlots[2]), "int:321");
    EXPECT_EQ(rc.referenceRegister[1], 6);
    EXPECT_TRUE(m.heapSound());
}

// The three calls differ in one condition each: first the module is not a form, then it is a form
// but the missing handler message stands, then neither applies. Only the last may clear the table,
// seen as fieldCount going from 1 to 0.
TEST_F(Context, TheHookAfterACallDoesNothingWithoutAnActiveFormOrAfterAMissingHandler)
{
    RunContext& rc = m.rc;
    ASSERT_TRUE(addInput(1));
    // With this flag set the hook clears the table and leaves it at that, so the test needs no
    // layout block to re-run. The flag itself stays 1 afterwards.
    rc.formScreen.skipRebuild = 1;
    rc.formsActive = 1;
    rc.currentModule.kind = kKindProcedure;
    f60aftercall(m.ec, rc, rc.codeCache);
    EXPECT_EQ(rc.fieldTable.fieldCount, 1);

    rc.currentModule.kind = kKindForm;
    m.ec.messageNumber = msg::kMissingHandler;
    f60aftercall(m.ec, rc, rc.codeCache);
    EXPECT_EQ(rc.fieldTable.fieldCount, 1);

    m.ec.messageNumber = 0;
    f60aftercall(m.ec, rc, rc.codeCache);
    EXPECT_EQ(rc.fieldTable.fieldCount, 0); // the table was cleared
    EXPECT_EQ(rc.formScreen.skipRebuild, 1);
}

TEST_F(Context, TheUncalledOperations)
{
    // Only zero is replaced by the default. A negative number such as -3 is passed through
    // unchanged, so callers must do their own range check.
    pushInt(0);
    EXPECT_EQ(f60popordefault(m.rc, 42), 42);
    pushInt(-3);
    EXPECT_EQ(f60popordefault(m.rc, 42), -3);

    // Starts from an all-zero state, so keys 15 and 16 can only be in the permitted set because
    // the reset put them there.
    FormInputState in{};
    in.lastKeyCode = 3;
    in.stepState = 4;
    f60resetinput(in);
    EXPECT_EQ(in.lastKeyCode, 15);
    EXPECT_EQ(in.stepState, 0);
    EXPECT_TRUE(i52inset(in.permittedKeys, 15));
    EXPECT_TRUE(i52inset(in.permittedKeys, 16));
}

// --- form control ---------------------------------------------------------------------------

class Control : public FormsTest {
protected:
    // The batch flag and the terminal keys live in the global common state, which the tests of
    // this class overwrite. The destructor puts them back so that later tests do not depend on the
    // order in which they run.
    Control()
    {
        saved = gCommonState->batchMode;
        savedKeys = gCommonState->screen.termInfo.terminalKeys;
    }
    ~Control() override
    {
        gCommonState->batchMode = saved;
        gCommonState->screen.termInfo.terminalKeys = savedKeys;
    }
    // Takes the answer of a scroll operation off the stack, so it must be called once for each
    // operation that gives one; otherwise the next case would find an old answer below its own.
    bool popBool() { return d72popbool(m.rc); }
    // The border message is stored in a message slot and is not raised as an error, which is why
    // failed() stays false in the scroll tests and this slot is looked at instead.
    bool slotMessage() const { return m.rc.messageSlots[0] != kNullHandle; }
    void clearMessage() { d70assign(m.rc, m.rc.messageSlots[0], kNullHandle); }
    FormWindow& window() { return m.rc.formScreen.window; }
    std::uint8_t saved = 0;
    RtKeySet savedKeys{};
};

TEST_F(Control, KeySwapSwapsOnlyEntriesOfTheKeyCodeMap)
{
    FunctionKeyBlock& block = gCommonState->screen.keyBlock;
    struct Case {
        std::int32_t a;
        std::int32_t b;
        bool swapped;
    };
    // Key numbers: 0..14 name entries of the map; 31 (CMDKEY), 42 (ENDKEY),
    // 16..18 and unknown numbers give codes outside it.
    const Case cases[] = {{1, 2, true},   {0, 14, true},  {3, 31, false},
                          {3, 42, false}, {3, 17, false}, {3, 99, false}};
    for (const Case& c : cases) {
        // The swap starts from a refilled map.
        f73fkeymapinit(block, gCommonState->screen.termInfo.terminalKeys);
        // The expected map is built from the refilled one, and the real map is then zeroed. An
        // operation that swapped without refilling would leave only zeros and fail, and comparing
        // the whole array also catches an entry moved by mistake.
        std::array<std::uint8_t, kFunctionKeys> want = block.keyCodeMap;
        if (c.swapped) std::swap(want[static_cast<std::size_t>(c.a)], want[static_cast<std::size_t>(c.b)]);
        block.keyCodeMap.fill(0);
        pushInt(c.a);
        pushInt(c.b);
        pushInt(1);
        f60opcontrol(m.ec, m.rc, 4);
        ASSERT_FALSE(m.failed());
        EXPECT_EQ(block.keyCodeMap, want) << c.a << " " << c.b;
    }
}

TEST_F(Control, FormModeNeedsCursorKeysOutsideBatchMode)
{
    struct Case {
        std::uint8_t batch;
        std::int32_t key; // the only terminal key, 0 none
        bool error;
    };
    // Outside batch mode key 53 alone or key 56 alone is enough, while key 30 does not count. In
    // batch mode even an empty key set passes.
    const Case cases[] = {{0, 0, true}, {0, 53, false}, {0, 56, false}, {0, 30, true}, {1, 0, false}};
    for (const Case& c : cases) {
        // The error of the first case would otherwise still stand in the later ones and make
        // failed() true for them.
        m.ec.errorFlag = 0;
        m.ec.messageNumber = 0;
        m.rc.formMode = 0;
        gCommonState->batchMode = c.batch;
        RtKeySet keys{};
        if (c.key != 0) i52addset(keys, c.key);
        gCommonState->screen.termInfo.terminalKeys = keys;
        f60opcontrol(m.ec, m.rc, 6);
        // Form mode is switched on even when the message about the cursor keys is raised.
        EXPECT_EQ(m.rc.formMode, 1);
        EXPECT_EQ(m.failed(), c.error) << int(c.batch) << " " << c.key;
        if (c.error) {
            EXPECT_EQ(m.ec.messageNumber, msg::kNoCursorKeys);
        }
    }
}

TEST_F(Control, ScrollingByAnAmount)
{
    struct Case {
        std::uint8_t subop;
        std::int32_t n;
        // The first row and column are what the window shows now; the start row and column are the
        // position asked for at the next display. The cases set both alike, so the axis that is
        // not scrolled must come out as it went in.
        std::int16_t firstRow, firstColumn, startRow, startColumn;
        std::int16_t wantRow, wantColumn;
        bool border;
    };
    // Window 20 x 40 on a form of 50 rows and 100 columns.
    const Case cases[] = {
        {8, 5, 1, 1, 1, 1, 6, 1, false},     // down by 5
        {8, 0, 1, 1, 1, 1, 21, 1, false},    // down: 0 gives the window height
        {8, 60, 1, 1, 1, 1, 21, 1, false},   // beyond the form height: the window height
        {8, 20, 21, 1, 21, 1, 31, 1, false}, // down near the end: the last window
        {8, 5, 31, 1, 31, 1, 31, 1, true},   // at the bottom
        {7, 5, 21, 1, 21, 1, 16, 1, false},  // up by 5
        {7, 0, 11, 1, 11, 1, 1, 1, false},   // up by a window from row 11: row 1
        {7, 5, 1, 1, 1, 1, 1, 1, true},      // at the top
        {9, 4, 1, 21, 1, 21, 1, 17, false},  // left by 4 (amount 5)
        {9, 30, 1, 21, 1, 21, 1, 1, false},  // left past the first column
        {9, 4, 1, 1, 1, 1, 1, 1, true},      // at the left border
        {10, 9, 1, 1, 1, 1, 1, 10, false},   // right by 9 (amount 10): start + 9
        {10, 0, 1, 51, 1, 51, 1, 61, false}, // right by the window to the last column
        {10, 0, 1, 61, 1, 61, 1, 61, true},  // at the right border
    };
    for (const Case& c : cases) {
        clearMessage();
        FormWindow& w = window();
        w.height = 20;
        w.width = 40;
        w.formHeight = 50;
        w.formWidth = 100;
        w.firstRow = c.firstRow;
        w.firstColumn = c.firstColumn;
        m.rc.formOptions.options = 0;
        m.rc.formOptions.startRow = c.startRow;
        m.rc.formOptions.startColumn = c.startColumn;
        pushInt(c.n);
        f60opcontrol(m.ec, m.rc, c.subop);
        ASSERT_FALSE(m.failed());
        const std::string name = std::to_string(c.subop) + "/" + std::to_string(c.n);
        // The answer is true for a real scroll and for the border message alike. What tells them
        // apart is the message slot and the startPos option, which is set only when the position
        // changes.
        EXPECT_TRUE(popBool()) << name;
        EXPECT_EQ(slotMessage(), c.border) << name;
        EXPECT_EQ(m.rc.formOptions.has(FormOption::startPos), !c.border) << name;
        EXPECT_EQ(m.rc.formOptions.startRow, c.wantRow) << name;
        EXPECT_EQ(m.rc.formOptions.startColumn, c.wantColumn) << name;
        // A scroll or the message makes the held field the next start field.
        EXPECT_TRUE(m.rc.formOptions.has(FormOption::startField)) << name;
    }
}

TEST_F(Control, ScrollingDownOnAFormThatFitsShowsTheBorderUnlessNoDownKeyWasOffered)
{
    struct Case {
        std::uint8_t autoScroll;
        bool offered;
        bool result;
        bool message;
    };
    // With automatic scrolling on and no down key offered, the form fits and there is nothing to
    // do, so the answer is false without a message. In the other two cases the user gets the
    // border message and the answer is true.
    const Case cases[] = {{0, false, true, true}, {1, false, false, false}, {1, true, true, true}};
    for (const Case& c : cases) {
        clearMessage();
        FormWindow& w = window();
        w.height = 20;
        w.formHeight = 10;
        w.firstRow = 1;
        w.downKeys = {};
        i52addset(w.downKeys, 14);
        m.rc.formScreen.autoScroll = c.autoScroll;
        m.rc.formScreen.input.scrollKeys = {};
        // Key 14 counts as an offered down key only when it is in scrollKeys as well as in
        // downKeys.
        if (c.offered) i52addset(m.rc.formScreen.input.scrollKeys, 14);
        f60scrolldown(m.ec, m.rc, 20);
        EXPECT_EQ(popBool(), c.result);
        EXPECT_EQ(slotMessage(), c.message);
        if (c.message) {
            EXPECT_EQ(m.describe(m.rc.messageSlots[0]), "str:Border of form reached");
        }
    }
}

TEST_F(Control, ScrollingRightOnAFormALittleWiderThanTheWindowTogglesBetweenItsEnds)
{
    FormWindow& w = window();
    w.width = 40;
    w.formWidth = 50;
    w.firstColumn = 1;
    w.rightKeys = {};
    i52addset(w.rightKeys, 18);
    i52addset(m.rc.formScreen.input.scrollKeys, 18);
    m.rc.formScreen.input.lastKeyCode = 18;
    // The last window starts at column 50 - 40 + 1 = 11. From column 1 the key leads there, from
    // 11 it leads back to 1, and the third press goes to 11 again.
    const std::int16_t expected[] = {11, 1, 11};
    for (std::int16_t column : expected) {
        f60opcontrol(m.ec, m.rc, 5);
        EXPECT_TRUE(popBool());
        EXPECT_EQ(m.rc.formOptions.startColumn, column);
        // Nothing is displayed in this test, so the window is moved by hand. Without this line
        // each press would start from column 1 and give 11 every time.
        w.firstColumn = m.rc.formOptions.startColumn; // as the next display shows it
    }
}

TEST_F(Control, ScrollingByKeyAnswersFalseForKeysThatDoNotScroll)
{
    FormWindow& w = window();
    w.height = 20;
    w.formHeight = 50;
    w.firstRow = 1;
    w.downKeys = {};
    i52addset(w.downKeys, 14);
    i52addset(m.rc.formScreen.input.scrollKeys, 14);
    i52addset(m.rc.formScreen.input.scrollKeys, 3); // offered but in no direction
    struct Case {
        std::uint8_t key;
        bool printed;
        bool result;
    };
    // Key 14 scrolls only while the form is not being printed. Keys 13 and 52 are not offered at
    // all, and key 3 is offered but belongs to no direction set; each of them gives false.
    const Case cases[] = {
        {14, false, true}, {14, true, false}, {13, false, false}, {3, false, false}, {52, false, false}};
    for (const Case& c : cases) {
        m.rc.formOptions.options = 0;
        if (c.printed) m.rc.formOptions.set(FormOption::printForm);
        m.rc.formScreen.input.lastKeyCode = c.key;
        f60opcontrol(m.ec, m.rc, 5);
        EXPECT_EQ(popBool(), c.result) << int(c.key);
    }
    // Down by key: the window height less the header and footer rows.
    w.headerRows = 2;
    w.footerRows = 1;
    m.rc.formOptions.options = 0;
    m.rc.formScreen.input.lastKeyCode = 14;
    f60opcontrol(m.ec, m.rc, 5);
    EXPECT_TRUE(popBool());
    // The step is 20 - 2 - 1 = 17 rows, so from row 1 the next window starts at 18 and not at 21.
    EXPECT_EQ(m.rc.formOptions.startRow, 18);
}

TEST_F(Control, OperationsOutsideTheGroupsAreErrors)
{
    // The last digits of the message number repeat the sub-operation: 12 gives 2312, the same
    // number a program gets from formctl.12.
    f60opcontrol(m.ec, m.rc, 12);
    EXPECT_EQ(m.ec.messageNumber, 2312);
}

} // namespace
