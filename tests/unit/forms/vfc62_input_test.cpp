// The input round of group 24 sub-op 5 on a fake terminal: the keys that end
// it and the names stored for them, mouse events, CANCEL-only forms, the
// batch refusal, the input options, the re-read of fields with slot flags,
// the action-bar keys, the round without fields, and taking what the user
// typed over into the program's variables.
#include <deque>
#include <memory>
#include <string>

#include "../terminal/screen_fixture.h"
#include "message_numbers.h"
#include "testkit/harness.h"
#include "vfc62_input.h"
#include "vfc71_fields.h"
#include "vin50_screen.h"

namespace {

using interp::Machine;

// A form of two input fields, variable 1 at form row 2 and variable 2 at
// row 3, both at column 9 and 12 long, with the options in front of the
// window and `after` behind its input round.
std::string form(const std::string& options, const std::string& after = "load.int 9",
                 const std::string& prelude = "")
{
    return ".module KORVAL TEST MAIN\n.kind form\n.frame 4\n" + prelude +
           "\nload.int 0\nload.int 2\ndisplay.13\n" + options +
           "\nload.int 40\nload.int 6\ndisplay.1\ndisplay.2\ndisplay.3\n"
           "load.ref 1\nlayout.field 1:2 9:12 0:0\ndisplay.10\n"
           "load.ref 2\nlayout.field 1:3 9:12 0:0\ndisplay.10\n"
           "display.11\ndisplay.5\n" +
           after + "\ncontrol.endblock\n";
}

// Text typed into the cells of a screen row before the terminal call with
// the given number (1-based) returns.
struct Typing {
    int call = 1;
    int row = 0;
    int column = 0;
    std::string text;
};

std::deque<Typing> gTyping;
int gCalls = 0;
std::vector<std::uint8_t> gOwnMessageLine; // the property at each call

void typingIo(std::int32_t ref, std::uint8_t*& c, std::uint8_t*& a, std::int32_t option, std::int16_t& row,
              std::int16_t& column, const ScreenDescriptor& d, VtOptions& options, TermEvent& event, bool& ok)
{
    ++gCalls;
    gOwnMessageLine.push_back(screenState().termInfo.ownMessageLine);
    while (!gTyping.empty() && gTyping.front().call == gCalls) {
        const Typing t = gTyping.front();
        gTyping.pop_front();
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            const auto cell =
                static_cast<std::size_t>((t.row - 1) * FakeTerminal::columns + t.column - 1) + i;
            c[cell] = static_cast<std::uint8_t>(t.text[i]);
            a[cell] = static_cast<std::uint8_t>(a[cell] | kCellModified);
        }
        event.changed = 1;
    }
    const std::uint8_t changed = event.changed;
    FakeTerminal::io(ref, c, a, option, row, column, d, options, event, ok);
    event.changed = static_cast<std::uint8_t>(event.changed | changed);
}

// A mouse event at (row, column) as the terminal reports it.
FakeStep mouse(std::uint8_t key, std::int16_t row, std::int16_t column)
{
    FakeStep s;
    s.key = key;
    s.data = static_cast<std::int32_t>(static_cast<std::uint16_t>(column)) |
             (static_cast<std::int32_t>(row) << 16);
    return s;
}

class InputRound : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        RtSetTerminal({FakeTerminal::open, typingIo, FakeTerminal::message, FakeTerminal::setAttribute});
        gTyping.clear();
        gCalls = 0;
        gOwnMessageLine.clear();
    }
    void TearDown() override
    {
        machine.reset();
        ScreenTest::TearDown();
    }

    void keys(std::initializer_list<std::uint8_t> terminalKeys)
    {
        for (std::uint8_t k : terminalKeys) FakeTerminal::steps.push_back(FakeStep{k});
    }
    void run(const std::string& source)
    {
        machine.reset();
        machine = std::make_unique<Machine>(source);
        ASSERT_TRUE(machine->run()) << machine->loadError();
    }
    std::string lastKey() const
    {
        const auto& n = machine->rc.lastKeyName;
        std::string s(n.begin(), n.end());
        const std::size_t end = s.find_last_not_of(std::string(" \0", 2));
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
    // The absolute screen position of the input field of variable v.
    std::pair<int, int> fieldAt(int variable) const
    {
        ScreenPos pos;
        EXPECT_TRUE(f71varinputpos(machine->rc, variable, 0, pos));
        i50absolutepos(pos);
        return {pos.row, pos.column};
    }
    RunContext& rc() { return machine->rc; }

    std::unique_ptr<Machine> machine;
};

TEST_F(InputRound, TheEndingKeyIsStoredWithItsName)
{
    const std::string ownKeys = "load.true\nload.int 31\nformopt.1\nload.true\nload.int 42\nformopt.1\n"
                                "load.true\nload.int 20\nformopt.1";
    struct Case {
        const char* name;
        std::string options;
        std::vector<FakeStep> steps;
        const char* key;
        std::uint8_t code;
        std::uint8_t sub;
        int calls;
    };
    const Case cases[] = {
        {"enter", "", {FakeStep{2}}, "ENTER", 15, 2, 1},
        {"escape", "", {FakeStep{15}}, "CANCEL", 16, 15, 1},
        // Key numbers 31, 42 and 20 of the program are CMDKEY, ENDKEY, ENTER.
        {"key number 31", ownKeys, {FakeStep{31}}, "CMDKEY", 35, 31, 1},
        {"key number 42", ownKeys, {FakeStep{44}}, "ENDKEY", 49, 44, 1},
        {"key number 20", ownKeys, {FakeStep{2}}, "ENTER", 15, 2, 1},
        {"a key the form does not take", ownKeys, {FakeStep{3}, FakeStep{31}}, "CMDKEY", 35, 31, 2},
        // A release without a press before it is swallowed.
        {"mouse release alone", "", {mouse(68, 2, 10), FakeStep{2}}, "ENTER", 15, 2, 2},
        // A press (66, swallowed) and then the button: a click.
        {"mouse click", "", {mouse(66, 2, 10), mouse(65, 2, 10)}, "MOUSE", 47, 65, 2},
        // The next field key: NEXTFLD.
        {"next field", "", {FakeStep{1}}, "NEXTFLD", 42, 59, 1},
        {"cursor down", "", {FakeStep{54}}, "CRSDOWN", 42, 54, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal::steps.assign(c.steps.begin(), c.steps.end());
        gCalls = 0;
        run(form(c.options));
        ASSERT_FALSE(machine->failed()) << machine->message();
        EXPECT_EQ(lastKey(), c.key);
        EXPECT_EQ(rc().formScreen.input.lastKeyCode, c.code);
        EXPECT_EQ(rc().formScreen.input.lastKeySub, c.sub);
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_EQ(machine->stack(), "int:9"); // the form goes on after its round
        EXPECT_EQ(FakeTerminal::seen.back().formsInput, 1);
    }
}

TEST_F(InputRound, AnUnknownKeyIsLocalInFormModeAndUnknownOutsideIt)
{
    for (const bool formMode : {false, true}) {
        SCOPED_TRACE(formMode ? "form mode" : "without form mode");
        keys({15});
        machine.reset();
        machine = std::make_unique<Machine>(form(formMode ? "formctl.formmode" : ""));
        machine->rc.cancelHidden = 1; // CANCEL's name is UNKNOWN
        ASSERT_TRUE(machine->run()) << machine->loadError();
        ASSERT_FALSE(machine->failed()) << machine->message();
        EXPECT_EQ(lastKey(), formMode ? "LOCAL" : "UNKNOWN");
    }
}

TEST_F(InputRound, ACancelOnlyFormShowsItsScreenOnceAndStoresNoKey)
{
    keys({2}); // not taken: the round does not wait
    run(form("load.true\nload.int 16\nformopt.1"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    ASSERT_EQ(FakeTerminal::seen.size(), 1u);
    EXPECT_EQ(FakeTerminal::seen[0].inputMode, 0);
    EXPECT_EQ(lastKey(), "UNKNOWN");                  // the run's default: no ending key stored
    EXPECT_EQ(rc().formScreen.input.lastKeyCode, 15); // the reset value
    EXPECT_EQ(rc().fieldTable.inputCount, 0);         // its fields take no input
    EXPECT_EQ(machine->stack(), "");                  // and the form ends with its round
    // The key loops after the round wait for their keys again.
    EXPECT_EQ(screenState().vtOptions.inputMode, 1);
    EXPECT_EQ(screenState().vtOptions.formsInput, 0);
}

TEST_F(InputRound, InBatchModeTheRoundStopsWith16040UnlessTheActionBarTakesIt)
{
    gCommonState->batchMode = 1;
    run(form(""));
    EXPECT_TRUE(machine->failed());
    EXPECT_EQ(machine->messageNumber(), msg::kNeedsTerminal);
    EXPECT_EQ(gCalls, 0);

    // An action bar on a form without input fields is requested instead.
    run(".module KORVAL TEST MAIN\n.kind form\n.frame 4\nload.int 1\nload.int 2\ndisplay.13\n"
        "load.int 40\nload.int 6\ndisplay.1\ndisplay.3\ndisplay.11\ndisplay.5\nload.int "
        "9\ncontrol.endblock\n");
    ASSERT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(rc().formScreen.input.menuState, 1);
    EXPECT_EQ(rc().formScreen.input.menuNumber, 1);
    EXPECT_EQ(rc().formScreen.window.menuRequest, 1);
}

TEST_F(InputRound, TheInputOptionsFollowFormModeTheCurrentFieldAndTheKeys)
{
    run(form("", "control.endblock"));
    FunctionKeyBlock& keys = screenState().keyBlock;
    VtOptions& o = screenState().vtOptions;
    struct Case {
        const char* name;
        std::uint8_t formMode;
        std::uint8_t wrap;
        bool flagB0;
        bool cancelOnly;
        std::uint8_t mode, forward, backward;
        bool cursorKeysActive, returnKeys;
    };
    const Case cases[] = {
        {"plain", 0, 0, false, false, 1, 1, 0, false, false},
        {"navigation wraps", 0, 1, false, false, 1, 0, 0, false, false},
        {"cancel only", 0, 0, false, true, 0, 1, 0, false, false},
        {"form mode", 1, 0, false, false, 1, 1, 1, false, false},
        {"form mode, field with flag 0", 1, 0, true, false, 1, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rc().formMode = c.formMode;
        rc().formScreen.input.navigationWrap = c.wrap;
        rc().fieldTable.currentField = 1;
        FieldSlot& slot = rc().fieldTable.slots[static_cast<std::size_t>(rc().fieldTable.order[0] - 1)];
        slot.slotFlags = c.flagB0 ? kSlotFlagB0 : 0;
        if (c.cancelOnly) {
            rc().formOptions.set(FormOption::ownKeys);
        } else {
            rc().formOptions.clear(FormOption::ownKeys);
        }
        i52addset(keys.active, kKeyCursor);
        o.returnKeys.fill(0xFF);
        EXPECT_EQ(f62inputoptions(rc()), c.mode);
        EXPECT_EQ(o.inputMode, c.mode);
        EXPECT_EQ(o.nextFieldIsEnter, 0);
        EXPECT_EQ(o.acceptForwardKeys, c.forward);
        EXPECT_EQ(o.acceptBackwardKeys, c.backward);
        EXPECT_EQ(o.messagePending, 0);
        const bool cursorKeys = i52inset(keys.active, kKeyCursor);
        if (c.formMode != 0) {
            EXPECT_EQ(cursorKeys, c.cursorKeysActive);
        }
        EXPECT_EQ(o.returnKeys != RtKeySet{}, c.returnKeys);
        for (int k : {45, 46, 47}) EXPECT_TRUE(i52inset(keys.active, k)) << k;
    }
}

TEST_F(InputRound, TypedFieldsAreTakenOverIntoTheirVariables)
{
    // Variable 1 holds a value; variable 2 is typed over; the fill character
    // of the form is '_'.
    keys({2});
    machine.reset();
    machine = std::make_unique<Machine>(
        form("load.chars '_X'\ndisplay.7", "control.endblock", "load.chars 'AB'\nstore.var 1"));
    // Typed before the round's terminal call returns: variable 2's field.
    gTyping.push_back(Typing{1, 3, 10, "xyz__"});
    ASSERT_TRUE(machine->run()) << machine->loadError();
    ASSERT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(fieldAt(2), (std::pair<int, int>{3, 10}));

    // The input fields are painted as input fields: the input marker before
    // them, input cells of the fill character for the null variable.
    EXPECT_EQ(row(3).substr(8, 14), "[xyz_________.");
    EXPECT_EQ(row(2).substr(8, 4), "[AB ");
    EXPECT_NE(attrAt(3, 10) & kCellFlag0, 0);

    f62takeinput(machine->ec, rc());
    ASSERT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->variable(1), "str:AB");  // not modified: kept
    EXPECT_EQ(machine->variable(2), "str:xyz"); // fill characters removed
    EXPECT_EQ(rc().formShown, 1);
    EXPECT_EQ(rc().fieldTable.fieldMark, 2);
    EXPECT_TRUE(f71testposstate(rc(), 2, 0x01)); // taken over: state code 0

    // An unmodified field is taken over too when it has slot flag bit 1 and
    // state bit 0: its screen text replaces the value.
    ASSERT_TRUE(f71fetchinput(rc(), 1));
    rc().formField.flagB1 = 1;
    rc().formField.stateBit0 = 1;
    machine->rc.formShown = 0;
    EXPECT_TRUE(f62takefield(machine->ec, rc()));
    EXPECT_EQ(machine->variable(1), "str:AB");
    EXPECT_TRUE(f71testposstate(rc(), 1, 0x01));
    rc().formField.flagB1 = 0;
    EXPECT_FALSE(f62takefield(machine->ec, rc()));
}

TEST_F(InputRound, APieceOfAValueIsMergedAtItsPosition)
{
    // One field shows characters 4.. of variable 1 (occurrences 4).
    std::string source = ".module KORVAL TEST MAIN\n.kind form\n.frame 4\n"
                         "v: .literal \"abcdefghij\"\nload.lit v\nstore.var 1\n"
                         "load.int 0\nload.int 2\ndisplay.13\nload.int 40\nload.int 6\ndisplay.1\ndisplay.3\n"
                         "load.ref 1\nlayout.field 5:2 9:3 0:0 4\ndisplay.10\ndisplay.11\ndisplay.5\n"
                         "control.endblock\n";
    keys({2});
    machine.reset();
    machine = std::make_unique<Machine>(source);
    gTyping.push_back(Typing{1, 2, 10, "XY "});
    ASSERT_TRUE(machine->run()) << machine->loadError();
    ASSERT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(row(2).substr(9, 3), "XY ");
    f62takeinput(machine->ec, rc());
    EXPECT_EQ(machine->variable(1), "str:abcXY ghij");
}

TEST_F(InputRound, AFieldWithSlotFlagsReadsItsKeyAgain)
{
    // In form mode the held field has flagB1: the field key (terminal key 1)
    // makes the round read again, and state bit 0 follows flagB1.
    keys({2});
    run(form("formctl.formmode", "control.endblock"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    ASSERT_TRUE(f71fetchinput(rc(), 1));
    rc().formField.flagB1 = 1;
    f71setslotflag(rc(), kSlotFlagB0); // the cursor keys come back to the field
    rc().fieldTable.currentField = 1;
    f62inputoptions(rc());
    keys({1, 61, 2});
    ScreenPos cursor{1, 1, 10, 2};
    std::uint8_t code = 0;
    std::uint8_t sub = 0;
    std::uint8_t modified = 0;
    const std::size_t before = FakeTerminal::seen.size();
    f62readkeys(machine->ec, rc(), cursor, code, sub, modified);
    EXPECT_EQ(code, 15);
    EXPECT_EQ(sub, 2);
    ASSERT_EQ(FakeTerminal::seen.size(), before + 3);
    EXPECT_EQ(FakeTerminal::seen[before + 2].messagePending, 1); // the repeated read
    EXPECT_EQ(rc().formField.stateBit0, 1);
    EXPECT_TRUE(f71testposstate(rc(), 1, 0x01));

    // Outside form mode the field key is NEXTFLD, for a field without flagB1.
    rc().formMode = 0;
    rc().formField.flagB1 = 0;
    f62inputoptions(rc());
    keys({1});
    f62readkeys(machine->ec, rc(), cursor, code, sub, modified);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(sub, 59);
}

TEST_F(InputRound, ActionBarKeysSetTheMenuState)
{
    keys({2});
    run(form("", "control.endblock"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    FormWindow& w = rc().formScreen.window;
    FormInputState& in = rc().formScreen.input;
    w.menuMode = 1;
    w.barRow = 3;
    i52addset(w.menuKeys, 1); // F2
    i52addset(screenState().keyBlock.active, 1);
    i52addset(screenState().keyBlock.active, 48);
    struct Case {
        const char* name;
        FakeStep step;
        std::uint8_t brackets;
        std::uint8_t state;
        std::uint8_t request;
    };
    const Case cases[] = {
        {"a letter for the bar", FakeStep{71}, 0, 0, 0},
        {"a menu key", FakeStep{4}, 0, 1, 1},
        {"a click on the bar", mouse(65, 3, 5), 0, 2, 1},
        {"a click one row below the bar", mouse(65, 4, 5), 0, 4, 0},
        {"a click one row above the bar", mouse(65, 2, 5), 0, 4, 0},
        {"bracketed: a click on the bar", mouse(65, 3, 5), 1, 2, 1},
        {"bracketed: a click one row below", mouse(65, 4, 5), 1, 2, 1},
        {"bracketed: a click one row above", mouse(65, 2, 5), 1, 2, 1},
        {"bracketed: a click two rows below", mouse(65, 5, 5), 1, 4, 0},
        {"bracketed: a click two rows above", mouse(65, 1, 5), 1, 4, 0},
        {"enter", FakeStep{2}, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rc().formMenu.barBrackets = c.brackets;
        w.menuRequest = 0;
        in.menuState = 9;
        in.mousePressed = 1;
        f62inputoptions(rc());
        FakeTerminal::steps.push_back(c.step);
        ScreenPos cursor{1, 1, 10, 2};
        std::uint8_t code = 0;
        std::uint8_t sub = 0;
        std::uint8_t modified = 0;
        f62readkeys(machine->ec, rc(), cursor, code, sub, modified);
        EXPECT_EQ(in.menuState, c.state);
        EXPECT_EQ(w.menuRequest, c.request);
    }
}

TEST_F(InputRound, TheRoundWithoutFieldsStoresTheKeyOnlyWithAMode)
{
    keys({2});
    run(form("", "control.endblock"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    rc().lastKeyName.fill(' ');
    keys({2, 15});
    f62roundnofields(machine->ec, rc(), 0);
    EXPECT_EQ(FakeTerminal::seen.back().inputMode, 0);
    EXPECT_EQ(lastKey(), "");
    f62roundnofields(machine->ec, rc(), 1);
    EXPECT_EQ(lastKey(), "CANCEL");
    EXPECT_FALSE(machine->failed());
}

TEST_F(InputRound, TheModeTagAndTheTerminalsOwnMessageLine)
{
    // A form with its message area inside it: the terminal's own message line
    // is off during the round and back afterwards. A mode tag that fits is
    // handed to the terminal.
    screenState().termInfo.ownMessageLine = 1;
    keys({2});
    std::string source = form("", "control.endblock");
    source.replace(source.find("load.int 0\nload.int 2\ndisplay.13\n"), 33,
                   "load.int 0\nload.int 20\nload.int 1\nload.int 5\nload.int 1\nload.int 1\ndisplay.13\n"
                   "load.int 2\nload.int 3\ndisplay.24\nload.chars 'IN'\ndisplay.25\n");
    run(source);
    ASSERT_FALSE(machine->failed()) << machine->message();
    ASSERT_EQ(gOwnMessageLine.size(), 1u);
    EXPECT_EQ(gOwnMessageLine[0], 0);
    EXPECT_EQ(screenState().termInfo.ownMessageLine, 1);
    ScreenPos at = rc().formScreen.window.position;
    i50absolutepos(at);
    EXPECT_EQ(screenState().descriptor.modeTagRow, at.row + 1); // row 2, column 3 of the window
    EXPECT_EQ(screenState().descriptor.modeTagColumn, at.column + 2);
}

} // namespace
