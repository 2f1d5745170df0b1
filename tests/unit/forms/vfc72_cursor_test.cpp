// Cursor placement before an input round, the record of where a round
// ended, the request's reset and the footer-row mapping.
#include <gtest/gtest.h>

#include <string>

#include "forms_fixture.h"
#include "vdg73_variables.h"
#include "vfc63_helpers.h"
#include "vfc72_cursor.h"

namespace {

// Builds a small form with protected and input fields and checks where f72cursorstart puts the
// cursor. Each case writes a placement request into the form's input state, or a one-round start
// field into the form options, and then calls start(), which runs f72cursorstart and returns the
// position. That call also changes state: it can alter the request's kind, clear the option or use
// up a mouse click, so the cases set their request again before each start. Further tests check
// what f72inputresult records for the next round, what a reset leaves, and the arithmetic of
// f72footerrow.
constexpr ScreenPos kNoCursor{1, 0, 0, 0};
// The area passed to f72cursorstart; it comes back as the second member of the positions that hold
// a cursor, while kNoCursor has 0 there.
constexpr std::uint8_t kRoundArea = 1;

// Where the input fields of the layout below start.
constexpr ScreenPos kAtField2{1, 1, 10, 3}; // the first input field
constexpr ScreenPos kAtField3{1, 1, 10, 4};
constexpr ScreenPos kAtField5{1, 1, 10, 6};

// A test calls layout() or layoutWithoutInput() first, then request(), startField() or
// f72setkind(), and start() last.
class CursorTest : public formstest::FormsTest {
protected:
    // Positions 1 and 4 protected, 2, 3 and 5 input fields (variables 2, 3
    // and 8), one literal text. Variables 5, 6 and 7 have no field and hold
    // 3, a text and 1.
    void layout()
    {
        // The arguments are variable, index, row and column. The order of the calls gives the
        // positions, so variable 8 stands at position 5 and a search by position 5 differs from
        // one by variable 5. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(addOutput(1, 0, 2, 5));
        ASSERT_TRUE(addInput(2, 0, 3, 10));
        ASSERT_TRUE(addInput(3, 0, 4, 10));
        ASSERT_TRUE(addOutput(4, 0, 5, 10));
        ASSERT_TRUE(addInput(8, 0, 6, 10));
        ASSERT_TRUE(addText(1, 1));
        values();
    }
    // The same without input fields.
    void layoutWithoutInput()
    {
        ASSERT_TRUE(addOutput(1, 0, 2, 5));
        ASSERT_TRUE(addOutput(4, 0, 5, 10));
        // The text takes position 3 here, the number that variable 5 holds, so even the way
        // through the variable's value ends at no input field.
        ASSERT_TRUE(addText(1, 1));
        values();
    }
    void values()
    {
        HeapStatus status = HeapStatus::ok;
        d73varset(m.ec, m.rc, 5, kWholeVariable, d70makeint(3, status));
        // The text goes over the stack: pushed first, then popped as the value for variable 6.
        pushStr("abc");
        d73varset(m.ec, m.rc, 6, kWholeVariable, d72popvalue(m.rc));
        d73varset(m.ec, m.rc, 7, kWholeVariable, d70makeint(1, status));
        ASSERT_FALSE(m.failed());
    }

    // Kind 0 asks for the first input field, 1 for a position, 2 for an element with its value as
    // fallback, 3 for an element only, 4 for the current field and 5 for no cursor. The field is a
    // position when byPosition is 1, else a variable number, with column as its element index.
    void request(std::uint8_t kind, std::uint8_t byPosition, std::int16_t field, std::int16_t column = -1)
    {
        FormInputState& in = m.rc.formScreen.input;
        in.placementKind = kind;
        in.placeByPosition = byPosition;
        in.placementField = field;
        in.placementColumn = column;
    }
    // Sets the option's flag together with its values. f72cursorstart clears the flag, so each
    // round that should see the option needs a new call.
    void startField(std::uint8_t byNumber, std::int16_t field, std::int16_t index = -1)
    {
        FormOptions& o = m.rc.formOptions;
        o.set(FormOption::startField);
        o.startFieldByNumber = byNumber;
        o.startField = field;
        o.startFieldIndex = index;
    }
    ScreenPos start(std::uint8_t area = kRoundArea)
    {
        // Preset to a position that no case expects, so a call that leaves pos unwritten fails the
        // comparison.
        ScreenPos pos{9, 9, 99, 99};
        f72cursorstart(m.ec, m.rc, area, pos);
        EXPECT_FALSE(m.failed()) << m.message();
        return pos;
    }
    FormInputState& input() { return m.rc.formScreen.input; }
};

struct KindCase {
    const char* name;
    std::uint8_t kind;
    std::uint8_t byPosition;
    std::int16_t field;
    ScreenPos expected;
};

// A request that leads to no input field falls back to the first one, at position 2. Kind 2 with
// variable 5 finds no field for it, takes its value 3 as a position and lands on row 4. Variable 7
// holds 1, position 1 is protected, and so the cursor goes to row 3.
TEST_F(CursorTest, EachKindFindsItsStartField)
{
    layout();
    const KindCase cases[] = {
        {"first input field", 0, 1, 0, kAtField2},
        {"table position", 1, 1, 3, kAtField3},
        {"position 0: ended outside every field", 1, 1, 0, kAtField2},
        {"position of a protected field", 1, 1, 1, kAtField2},
        {"position of a literal text", 1, 1, 255, kAtField2},
        {"position beyond the table", 1, 1, 300, kAtField2},
        {"element with an input field", 2, 0, 3, kAtField3},
        {"element without a field, integer value 3", 2, 0, 5, kAtField3},
        {"element without a field, value no integer", 2, 0, 6, kAtField2},
        {"element with a protected field, null value", 2, 0, 1, kAtField2},
        {"element value naming a protected field", 2, 0, 7, kAtField2},
        {"element only, with an input field", 3, 0, 3, kAtField3},
        {"element only, no fallback to its value", 3, 0, 5, kAtField2},
        {"no cursor", 5, 1, 3, kNoCursor},
        {"unknown kind", 9, 1, 3, kAtField2},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        request(c.kind, c.byPosition, c.field);
        EXPECT_EQ(start(), c.expected);
    }
}

TEST_F(CursorTest, AFormWithoutInputFieldsPlacesNoCursorWhateverTheKind)
{
    layoutWithoutInput();
    for (std::uint8_t kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        // Kind 2 goes through the value of variable 5; the other kinds name position or variable
        // 1, which is a protected field.
        request(kind, kind == 2 || kind == 3 ? 0 : 1, kind == 2 ? 5 : 1);
        // Read by kind 4, which takes its field from here and not from the request.
        m.rc.fieldTable.currentField = 1;
        EXPECT_EQ(start(), kNoCursor);
    }
    startField(1, 1);
    EXPECT_EQ(start(), kNoCursor);
}

TEST_F(CursorTest, ElementOnlyBecomesTheElementKind)
{
    layout();
    request(3, 0, 5);
    // Called for its effect on the stored kind; the position is not looked at.
    start();
    EXPECT_EQ(f72getkind(m.rc), 2);
    // The next round, without a result in between, has the fallback.
    EXPECT_EQ(start(), kAtField3);
}

// Of kept, only kind, byPosition and field are read; its name and expected position stay empty.
struct OptionCase {
    const char* name;
    std::uint8_t byNumber;
    std::int16_t startField;
    KindCase kept; // the program's own request
    ScreenPos expected;
};

// The option wins when it leads to an input field. Otherwise the kept request decides, not the
// first field at once: option position 4 is protected, so kept position 5 gives row 6. Only when
// the kept request fails too, as with variable 6 holding a text, does the first input field serve.
TEST_F(CursorTest, TheOptionsStartFieldServesOneRound)
{
    layout();
    const OptionCase cases[] = {
        {"input field by position", 1, 3, {"", 1, 1, 5, {}}, kAtField3},
        {"input field by variable", 0, 3, {"", 1, 1, 5, {}}, kAtField3},
        {"variable without a field holding 3", 0, 5, {"", 1, 1, 5, {}}, kAtField3},
        {"display-only field: the kept position", 1, 4, {"", 1, 1, 5, {}}, kAtField5},
        {"literal text: the kept position", 1, 255, {"", 1, 1, 5, {}}, kAtField5},
        {"display-only field: the kept element", 1, 4, {"", 2, 0, 3, {}}, kAtField3},
        {"display-only field: kept element, no integer", 1, 4, {"", 2, 0, 6, {}}, kAtField2},
        {"display-only field: kept first-field request", 1, 1, {"", 0, 1, 0, {}}, kAtField2},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        request(c.kept.kind, c.kept.byPosition, c.kept.field);
        startField(c.byNumber, c.startField);
        EXPECT_EQ(start(), c.expected);
        // The flag is cleared even when its field could not be used.
        EXPECT_FALSE(m.rc.formOptions.has(FormOption::startField));
    }

    // The next round has the request again.
    request(1, 1, 5);
    startField(1, 3);
    EXPECT_EQ(start(), kAtField3);
    // The round ended on the field at position 5, so that position is recorded as the request for
    // the next start.
    f72inputresult(m.rc, kAtField5);
    EXPECT_EQ(start(), kAtField5);
}

// Field 3 covers columns 10 to 15 of row 4. A click counts only in that row, those columns and the
// round's area; otherwise the cursor goes to the field's first column.
TEST_F(CursorTest, TheCurrentFieldStartsAtAClickInsideIt)
{
    layout();
    struct MouseCase {
        const char* name;
        ScreenPos mouse;
        std::uint8_t flagB0;
        ScreenPos expected;
    };
    const ScreenPos click{1, kRoundArea, 12, 4};
    const MouseCase cases[] = {
        {"inside", click, 0, click},
        {"on the last column", {1, kRoundArea, 15, 4}, 0, {1, kRoundArea, 15, 4}},
        {"right of the field", {1, kRoundArea, 16, 4}, 0, kAtField3},
        {"left of the field", {1, kRoundArea, 9, 4}, 0, kAtField3},
        {"another row", {1, kRoundArea, 12, 3}, 0, kAtField3},
        {"another area", {1, 3, 12, 4}, 0, kAtField3},
        {"a field with slot flag 0", click, 1, kAtField3},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in both cases, so that a flag set for one case does not stay for the next.
        slot(3).slotFlags = c.flagB0 != 0 ? kSlotFlagB0 : 0;
        m.rc.fieldTable.currentField = 3;
        input().mousePos = c.mouse;
        f72setkind(m.rc, 4);
        EXPECT_EQ(start(), c.expected);
        // A click that placed the cursor is used up.
        EXPECT_EQ(input().mousePos, c.expected == c.mouse ? kNoCursor : c.mouse);
    }

    // The last case's click over field 3 is still stored but has no effect, since the current
    // field is now another one.
    m.rc.fieldTable.currentField = 1; // a protected field
    f72setkind(m.rc, 4);
    EXPECT_EQ(start(), kAtField2);
}

TEST_F(CursorTest, TheResultRecordsTheFieldUnderTheCursor)
{
    layout();
    struct ResultCase {
        const char* name;
        ScreenPos end;
        std::int16_t field;
    };
    const ResultCase cases[] = {
        {"inside an input field", {1, 1, 12, 4}, 3},
        {"beside every field", {1, 1, 30, 4}, 0},
        {"on a protected field", {1, 1, 6, 2}, 0},
        {"in another area", {1, 6, 12, 4}, 0},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind, field and cursorField start with values that no case expects afterwards, so a
        // member left unwritten shows.
        request(2, 0, 7, 4);
        m.rc.cursorField = 9;
        f72inputresult(m.rc, c.end);
        const FormInputState& in = input();
        EXPECT_EQ(in.placementKind, 1);
        EXPECT_EQ(in.placeByPosition, 1);
        EXPECT_EQ(in.lastCursorRow, c.end.row);
        EXPECT_EQ(in.lastCursorColumn, c.end.column);
        EXPECT_EQ(in.placementField, c.field);
        EXPECT_EQ(m.rc.cursorField, c.field);
        // The next round starts at the recorded field's first column, 10, not at column 12 where
        // the cursor ended. A recorded 0 gives the first input field.
        EXPECT_EQ(start(), c.field == 3 ? kAtField3 : kAtField2);
    }
}

// Both reset functions must leave the same state. The members get values other than the reset ones
// before each pass; only placementColumn, the element index, must survive.
TEST_F(CursorTest, TheResetKeepsTheElementIndex)
{
    FormInputState& in = input();
    for (int viaInputReset = 0; viaInputReset <= 1; ++viaInputReset) {
        SCOPED_TRACE(viaInputReset);
        request(4, 0, 7, 3);
        in.lastCursorRow = 5;
        in.lastCursorColumn = 6;
        in.savedCursorField = 2;
        if (viaInputReset != 0) {
            f63inputreset(m.rc);
        } else {
            f72requestreset(m.rc);
        }
        EXPECT_EQ(in.lastCursorRow, 1);
        EXPECT_EQ(in.lastCursorColumn, 2);
        EXPECT_EQ(f72getkind(m.rc), 0);
        EXPECT_EQ(in.placeByPosition, 1);
        EXPECT_EQ(in.placementField, 0);
        EXPECT_EQ(in.savedCursorField, 0);
        EXPECT_EQ(in.placementColumn, 3);
    }
}

// A row among the last footerRows rows of the form moves up by formHeight - height, here 10: with
// two footer rows, 19 becomes 9 and 20 becomes 10. Row 18 lies before the footer and stays, though
// it is beyond the window's height. With zero or negative footerRows nothing moves.
TEST(Cursor, FooterRowsMoveToTheWindowsBottom)
{
    FormWindow w{};
    w.height = 10;
    w.formHeight = 20;
    struct RowCase {
        std::int16_t footerRows;
        std::int32_t formRow;
        std::int32_t row;
    };
    const RowCase cases[] = {
        {2, 19, 9}, {2, 20, 10}, {2, 18, 18}, {2, 1, 1}, {0, 20, 20}, {-1, 20, 20},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.footerRows) + "/" + std::to_string(c.formRow));
        w.footerRows = c.footerRows;
        EXPECT_EQ(f72footerrow(w, c.formRow), c.row);
    }
}

} // namespace
