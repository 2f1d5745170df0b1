// The window and display instructions of group 24 and the forms dispatcher,
// run as programs without a screen: the window's records, the fields that
// reach the table and their kinds, the early ends of the input round, and
// the operations that are errors or not part of the system yet.
#include <memory>
#include <string>

#include "message_numbers.h"
#include "vfc62_keys.h"
#include "vin52_layoutkeys.h"
#include "testkit/harness.h"

namespace {

using interp::Machine;

// A form module (kind 1) around the instructions.
std::string form(const std::string& code, const std::string& strings = "")
{
    std::string s = ".module KORVAL TEST MAIN\n.kind form\n.frame 4\n";
    s += "lit:    .literal \"AB\"\n";
    s += code + "\ncontrol.endblock\n";
    if (!strings.empty()) s += ".strings ENG\n" + strings + "\n";
    return s;
}

// The window of a form of height x width opened after 24/13 and the options.
std::string window(const std::string& options, int height, int width)
{
    return "load.int 0\nload.int 2\ndisplay.13\n" + options + "\nload.int " + std::to_string(width) +
           "\nload.int " + std::to_string(height) + "\ndisplay.1\ndisplay.3\n";
}

class Display : public ::testing::Test {
protected:
    void run(const std::string& source)
    {
        machine.reset();
        machine = std::make_unique<Machine>(source);
        ASSERT_TRUE(machine->run()) << machine->loadError();
    }
    RunContext& rc() { return machine->rc; }
    std::unique_ptr<Machine> machine;
};

TEST_F(Display, OperationsThatAreErrorsOrNotYetPartOfTheSystem)
{
    struct Case {
        const char* code;
        std::int32_t message;
        std::int32_t code2;
    };
    const Case cases[] = {
        {"display.4", 2404, 0},
        {"display.6", 2406, 0},
        {"display.12", 2412, 0},
        {"display.33", 2433, 0},
        {"29.5", 2905, 0},
        {"32.5", 3205, 0},
        {"formctl.12", 2312, 0},
        {"block.8", 2708, 0},
        {"fieldop.1", msg::kUnknownOp, 2001},
        {"pick.1", msg::kUnknownOp, 2601},
    };
    for (const Case& c : cases) {
        run(form(c.code));
        EXPECT_TRUE(machine->failed()) << c.code;
        EXPECT_EQ(machine->messageNumber(), c.message) << c.code;
        if (c.code2 != 0) {
            EXPECT_NE(machine->message().find(std::to_string(c.code2)), std::string::npos)
                << c.code << ": " << machine->message();
        }
    }
}

TEST_F(Display, TheInputRoundOfAFormWithoutInputEndsTheForm)
{
    run(form("formopt.5\ndisplay.5\njump.int 9"));
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->stack(), "");
    run(form("formopt.14\ndisplay.5\njump.int 9")); // a printed form: the round does nothing
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(machine->stack(), "int:9");
}

TEST_F(Display, BeginWindowPopsTheMessageAreaAndTheActionBar)
{
    run(form("load.int 1\nload.int 30\nload.int 4\nload.int 7\nload.int 2\nload.int 1\ndisplay.13"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormWindow& w = rc().formScreen.window;
    EXPECT_EQ(w.messageMode, 1);
    EXPECT_EQ(w.messageHeight, 2);
    EXPECT_EQ(w.messagePos.row, 7);
    EXPECT_EQ(w.messagePos.column, 4);
    EXPECT_EQ(w.messageWidth, 30);
    EXPECT_EQ(w.menuMode, 1);
}

TEST_F(Display, AFramedWindowFitsTheFormAndShortensItsTitle)
{
    run(form(window("load.lit lit\nformopt.10\nload.int 12\nload.int 40\nformopt.20\nload.int 3\nload.int "
                    "20\nformopt.19",
                    6, 30)));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormWindow& w = rc().formScreen.window;
    EXPECT_EQ(w.formHeight, 6);
    EXPECT_EQ(w.formWidth, 30);
    EXPECT_EQ(w.width, 40); // the size given, with the frame around it
    EXPECT_EQ(w.height, 12);
    EXPECT_EQ(w.outerWidth, 44);
    EXPECT_EQ(w.outerHeight, 14);
    EXPECT_EQ(w.position, (ScreenPos{1, 0, 20, 3}));
}

TEST_F(Display, FieldsReachTheTableWithTheirKinds)
{
    // A text, an input field and an output field, then a text and an input
    // field above the first visible row.
    const std::string code = window("load.int 3\nload.int 1\nformopt.8", 20, 40) + R"(
        layout.text lit 3 2:0
        display.10
        load.ref 1
        layout.field 1:3 6:5 0:0
        display.10
        load.ref 2
        layout.field 0:4 6:5 0:0
        display.10
        layout.text lit 1 2:0
        display.10
        load.ref 3
        layout.field 1:2 6:5 0:0
        display.10
        display.11
        fieldquery.shown
)";
    run(form(code));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormFieldTable& t = rc().fieldTable;
    EXPECT_EQ(t.lastField, 2);
    EXPECT_EQ(t.inputCount, 1);
    EXPECT_EQ(t.firstText, 254); // the visible text and the output value; the hidden text is dropped
    auto slotOf = [&t](int position) { return t.slots[static_cast<std::size_t>(t.order[position - 1] - 1)]; };
    EXPECT_EQ(slotOf(1).kind, 2); // the field at row 2 is above the first row: protected
    EXPECT_EQ(slotOf(1).variable, 3);
    EXPECT_EQ(slotOf(2).kind, 1);
    EXPECT_EQ(slotOf(2).variable, -1);
    EXPECT_EQ(slotOf(2).screenRow, 1);
    EXPECT_EQ(t.slots[253].kind, 0); // the output-only value is a display entry
    EXPECT_EQ(t.slots[253].variable, 2);
    EXPECT_EQ(machine->stack(), "int:0");
}

TEST_F(Display, ARangeIsStoredOncePerElementOneRowLowerEach)
{
    const std::string code = window("", 20, 40) + R"(
        load.int 3
        load.int 1
        load.refrange 1
        layout.field 1:5 6:5 0:0
        display.10
)";
    run(form(code));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormFieldTable& t = rc().fieldTable;
    ASSERT_EQ(t.lastField, 3);
    for (int k = 0; k < 3; ++k) {
        const FieldSlot& s = t.slots[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.formRow, 5 + k);
        EXPECT_EQ(s.index, 1 + k);
    }
}

TEST_F(Display, TheHighlightBarKeepsItsColumnsInsideTheWindow)
{
    struct Case {
        int element, first, last;
        std::int16_t column, end;
    };
    const Case cases[] = {
        {3, 5, 30, 5, 30},   // inside
        {3, 0, 0, 1, 80},    // defaults: column 1, window width + 1 (79 + 1)
        {3, 90, 200, 1, 79}, // out of range; at most screen columns - 1
    };
    for (const Case& c : cases) {
        run(form("load.int " + std::to_string(c.first) + "\nload.int " + std::to_string(c.last) +
                 "\nload.int " + std::to_string(c.element) + "\ndisplay.23"));
        ASSERT_FALSE(machine->failed()) << machine->message();
        const FormWindow& w = rc().formScreen.window;
        EXPECT_EQ(w.elementOverride[3], c.element);
        EXPECT_EQ(w.barPos.column, c.column) << c.first;
        EXPECT_EQ(w.barEnd, std::min<int>(c.end, 79)) << c.last;
    }
}

TEST_F(Display, KeySetsModeTagAndRows)
{
    run(form(R"(
        load.int 20
        load.int 3
        load.int 2
        display.32
        load.int 6
        display.19
        load.lit lit
        display.25
        load.int 7
        load.int 12
        display.24
)"));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormWindow& w = rc().formScreen.window;
    EXPECT_EQ(w.headerRows, 6);
    EXPECT_EQ(w.tagPos.row, 7);
    EXPECT_EQ(w.tagPos.column, 12);
    EXPECT_EQ(w.modeTagElement, 4);
    EXPECT_EQ(std::string(w.modeTag.begin(), w.modeTag.end()), "        "); // 24 blanks the tag after 25
    KeyCodeSet expected{};
    i52addset(expected, f62keynumber(3));
    i52addset(expected, f62keynumber(20));
    EXPECT_EQ(w.rightKeys, expected);
}

} // namespace

namespace {

TEST_F(Display, AnInputFieldOnTheMessageLineIsProtected)
{
    const std::string code = window("", 24, 79) + R"(
        load.ref 1
        layout.field 1:24 6:5 0:0
        display.10
        load.ref 2
        layout.field 1:22 6:5 0:0
        display.10
)";
    run(form(code));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormFieldTable& t = rc().fieldTable;
    ASSERT_EQ(t.lastField, 2);
    EXPECT_EQ(t.slots[0].kind, 2); // row 24: the message line
    EXPECT_EQ(t.slots[1].kind, 1);
    EXPECT_EQ(t.inputCount, 1);
}

TEST_F(Display, ADisplayOnlyFormStoresNothing)
{
    const std::string code = window("formopt.5\ndisplay.2", 10, 40) + R"(
        load.ref 1
        layout.field 1:2 6:5 0:0
        display.10
        layout.text lit 3 2:0
        display.10
)";
    run(form(code));
    ASSERT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(rc().formScreen.window.displayOnly, 1);
    EXPECT_EQ(rc().fieldTable.lastField, 0);
    EXPECT_EQ(rc().fieldTable.firstText, kNoText);
}

} // namespace
