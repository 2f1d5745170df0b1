// Field navigation in form mode: the target search by key (wrap, column
// overlap, references that are not single, the mouse), the move that sets
// the pending jumps, and making a field current.
#include <gtest/gtest.h>

#include "forms_fixture.h"
#include "vfc50_navigate.h"

namespace {

using formstest::Entry;
using formstest::FormsTest;

constexpr std::uint8_t kUp = 53;
constexpr std::uint8_t kDown = 54;
constexpr std::uint8_t kRight = 55;
constexpr std::uint8_t kLeft = 56;
constexpr std::uint8_t kForwardOnly = 57;
constexpr std::uint8_t kNext = 59;
constexpr std::uint8_t kPrev = 60;
constexpr std::uint8_t kClick = 65;
constexpr std::uint8_t kDoubleClick = 68;
constexpr std::uint8_t kCursorKey = 42;

class Navigation : public FormsTest {
protected:
    // A field at the next table position; returns that position.
    int field(std::int16_t variable, std::int16_t row, std::int16_t column, std::int16_t occurrences = 1,
              std::uint8_t kind = 1, std::int16_t length = 5)
    {
        EXPECT_TRUE(add(Entry{kind, variable, 0, row, column, length, occurrences}));
        return table().lastField;
    }
    void number(int position, std::uint8_t n) { slot(position).number = n; }
    void routine(int position, std::int16_t word)
    {
        m.rc.fieldTable.slotCodeWords[static_cast<std::size_t>(position - 1)] = word;
    }
    // Five single input fields, one below the other.
    void column()
    {
        for (std::int16_t v = 1; v <= 5; ++v) field(v, v, 10);
    }
    // The target of the search for the key from a position (0 for none).
    int target(std::uint8_t key, int from)
    {
        f71fieldfetch(m.rc, from);
        FormField t;
        bool found = false;
        f50nextfield(m.ec, m.rc, key, from, t, found);
        return found ? t.tableIndex : 0;
    }
    FormInputState& input() { return m.rc.formScreen.input; }
    void endKey(std::uint8_t code, std::uint8_t sub)
    {
        input().lastKeyCode = code;
        input().lastKeySub = sub;
    }
    NavigationFlags navigate(int cursor)
    {
        m.rc.cursorField = static_cast<std::int16_t>(cursor);
        NavigationFlags flags;
        f50navigate(m.ec, m.rc, flags);
        return flags;
    }
};

TEST_F(Navigation, TheKeysSearchForwardAndBackwardAndWrapOnlyWhenAsked)
{
    column();
    struct Case {
        const char* name;
        std::uint8_t key;
        int from;
        bool wrap;
        int target;
    };
    const Case cases[] = {
        {"NEXTFLD", kNext, 2, false, 3},
        {"NEXTFLD on the last field", kNext, 5, false, 0},
        {"NEXTFLD on the last field, wrapping", kNext, 5, true, 1},
        {"PREVFLD", kPrev, 3, false, 2},
        {"PREVFLD on the first field", kPrev, 1, false, 0},
        {"PREVFLD on the first field, wrapping", kPrev, 1, true, 5},
        {"CRSRIGHT", kRight, 1, false, 2},
        {"CRSLEFT", kLeft, 4, false, 3},
        {"CRSDOWN", kDown, 1, false, 2},
        {"CRSUP", kUp, 5, false, 4},
        {"sub-code 57 never finds a target", kForwardOnly, 1, true, 0},
        {"another key", 61, 1, true, 0},
    };
    for (const Case& c : cases) {
        input().navigationWrap = c.wrap ? 1 : 0;
        EXPECT_EQ(target(c.key, c.from), c.target) << c.name;
    }
}

TEST_F(Navigation, CursorUpAndDownTakeOnlyFieldsWhoseColumnsOverlap)
{
    const int top = field(1, 1, 10);
    field(2, 2, 30); // beside the column: skipped
    const int here = field(3, 3, 12);
    field(4, 4, 40);
    const int below = field(5, 5, 14);
    input().lastCursorColumn = 70;
    EXPECT_EQ(target(kUp, here), top);
    EXPECT_EQ(target(kDown, here), below);
    EXPECT_EQ(target(kUp, top), 0);
    // The last cursor column alone can make a field overlap.
    input().lastCursorColumn = 42;
    EXPECT_EQ(target(kDown, here), 4);
}

TEST_F(Navigation, AReferenceThatIsNotSingleIsReplacedUntilASingleFieldLeads)
{
    field(1, 1, 10);
    const int piece = field(2, 1, 20, 6); // a later piece of a value
    field(3, 1, 30, 11);                  // another piece: becomes the reference
    const int single = field(4, 2, 10);   // becomes the reference, not the target
    const int after = field(5, 3, 10);
    EXPECT_EQ(target(kNext, piece), after);
    EXPECT_EQ(target(kPrev, single), 1);
    EXPECT_EQ(target(kPrev, piece), 0); // the reference becomes field 1, nothing lies before it
}

TEST_F(Navigation, CursorDownFromAPieceGoesOnOnlyForwardFromTheValuesFirstField)
{
    // The first piece of variable 7 lies before the piece the cursor is on:
    // it becomes the reference, and the search goes on only after the field
    // at which that happened, so it cannot cycle.
    const int first = field(7, 1, 10, -1);
    field(8, 2, 10);
    const int piece = field(7, 3, 10, 6);
    field(9, 4, 10);
    EXPECT_EQ(target(kDown, piece), 0);
    const int next = field(10, 5, 10);
    EXPECT_EQ(target(kDown, piece), next);
    EXPECT_EQ(target(kDown, first), 2);

    // The value's first field is itself a later piece: still no cycle.
    slot(first).occurrences = 3;
    EXPECT_EQ(target(kDown, piece), 0);
    // No input field for the value's first element: no target.
    slot(first).occurrences = -1;
    slot(first).kind = 2;
    slot(first).variable = 7;
    EXPECT_EQ(target(kDown, piece), 0);
}

TEST_F(Navigation, MouseClicksTargetTheFieldUnderTheMouse)
{
    column();
    FormInputState& in = input();
    in.mousePos = ScreenPos{1, 1, 12, 4};
    EXPECT_EQ(target(kClick, 1), 4);
    in.mousePos = ScreenPos{1, 1, 60, 4}; // outside every field: the current one
    EXPECT_EQ(target(kClick, 2), 2);
    // Inside the highlight bar of the clicked row.
    FormWindow& w = m.rc.formScreen.window;
    w.barPos = ScreenPos{1, 1, 5, 4};
    w.barLength = 60;
    EXPECT_EQ(target(kClick, 2), 4);

    // A double click on a field ends the round with ENTER and does not move.
    endKey(kCursorKey, kDoubleClick);
    in.mousePos = ScreenPos{1, 1, 11, 3};
    EXPECT_EQ(target(kDoubleClick, 1), 0);
    EXPECT_EQ(in.lastKeyCode, 15);
    EXPECT_EQ(in.lastKeySub, 2);
    endKey(kCursorKey, kDoubleClick);
    in.mousePos = ScreenPos{1, 1, 70, 9}; // beside every field: the key stays
    w.barLength = 0;
    EXPECT_EQ(target(kDoubleClick, 1), 0);
    EXPECT_EQ(in.lastKeySub, kDoubleClick);
}

TEST_F(Navigation, TheMoveSetsThePendingJumpsOfTheTarget)
{
    column();
    number(1, 1);
    number(2, 1);
    number(3, 2);
    routine(2, 40);
    m.rc.formCodeWords[1] = 77; // field number 2
    FormInputState& in = input();

    endKey(kCursorKey, kNext);
    NavigationFlags flags = navigate(1);
    EXPECT_FALSE(flags.leftNumber);
    EXPECT_EQ(in.pendingFieldJump, 40);
    EXPECT_EQ(in.pendingFieldPosition, 2);
    EXPECT_EQ(in.pendingNumberJump, 0);

    flags = navigate(2); // into field number 2, which has no routine of its own
    EXPECT_TRUE(flags.leftNumber);
    EXPECT_EQ(in.pendingFieldJump, -1);
    EXPECT_EQ(in.pendingFieldPosition, 3);
    EXPECT_EQ(in.pendingNumberJump, 77);

    in.pendingNumberJump = 5;
    flags = navigate(5); // nothing after the last field: the jumps stay
    EXPECT_FALSE(flags.leftNumber);
    EXPECT_EQ(in.pendingFieldPosition, 3);
    EXPECT_EQ(in.pendingNumberJump, 5);

    navigate(0); // no cursor field: from the first one
    EXPECT_EQ(in.pendingFieldPosition, 2);

    in.menuChosen = 1; // a menu was chosen: the field target goes
    navigate(1);
    EXPECT_EQ(in.pendingFieldJump, 0);
    EXPECT_EQ(in.pendingFieldPosition, 0);
    in.menuChosen = 0;
    in.pendingFieldJump = 9;
    endKey(15, 2); // ENTER does not move either
    navigate(1);
    EXPECT_EQ(in.pendingFieldJump, 0);
}

TEST_F(Navigation, LeavingAnArrayRangeForAnotherVariableIsReported)
{
    const int list = field(3, 1, 10);
    slot(list).firstIndex = 1;
    slot(list).lastIndex = 4;
    field(3, 2, 10);
    field(6, 3, 10);
    endKey(kCursorKey, kNext);
    EXPECT_FALSE(navigate(list).leftRange); // to the same variable
    slot(2).firstIndex = 1;
    slot(2).lastIndex = 4;
    EXPECT_TRUE(navigate(2).leftRange);
    EXPECT_FALSE(navigate(3).leftRange); // nothing found
}

TEST_F(Navigation, MakeCurrentTakesTheFirstSingleInputFieldFromThePosition)
{
    field(1, 1, 10, 1, 2); // protected
    field(2, 2, 10, 6);    // a piece
    const int single = field(3, 3, 10);
    struct Case {
        int from;
        int current;
    };
    for (const Case c : {Case{1, single}, Case{3, single}, Case{4, 4}, Case{0, single}}) {
        f50makecurrent(m.ec, m.rc, c.from);
        EXPECT_EQ(table().currentField, c.current) << "from " << c.from;
    }
    f50makecurrent(m.ec, m.rc, 2);
    EXPECT_EQ(m.rc.formField.tableIndex, single);
    EXPECT_EQ(m.rc.formField.variable, 3);
}

} // namespace
