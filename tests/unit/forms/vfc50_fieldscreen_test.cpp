// The field input on a screen: showing the fields of a variable element
// (pieces of a continued value, the highlight bar), and marking and
// unmarking the current input field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../terminal/screen_fixture.h"
#include "testkit/harness.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg85_binding.h"
#include "vfc50_fieldinput.h"
#include "vfc50_navigate.h"
#include "vfc71_fields.h"

namespace {

// Tests that add fields to a table, show variables' values in them and read the result back from
// the screen grid. Each test places fields with add, stores values with set, runs the form code on
// the machine's run context, and then compares characters or attribute flags at the cells cellOf
// computes. The steps share the run context's single held field, rc.formField, which add and
// fieldAt both overwrite, so the order of calls matters.
class FieldScreen : public ScreenTest {
public:
    // A fatal failure here keeps googletest from running the test body, so the bodies use m
    // without checking it for null.
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        m = std::make_unique<interp::Machine>(interp::moduleSource("control.endblock"));
        ASSERT_TRUE(m->run()) << m->loadError();
    }
    // A field at a screen row and column; its position.
    int add(std::uint8_t kind, std::int16_t variable, std::int16_t row, std::int16_t column,
            std::int16_t length, std::int16_t occurrences = 1)
    {
        RunContext& rc = m->rc;
        // The init comes before the assignments, which then override its values for this field;
        // f71fieldadd takes the finished field from rc.formField.
        f71fieldinit(rc, 1);
        FormField& f = rc.formField;
        f.kind = kind;
        f.variable = variable;
        f.formRow = f.screenRow = row;
        f.formColumn = f.screenColumn = column;
        f.length = f.shownLength = length;
        f.occurrences = occurrences;
        f.attr.element = 3;
        f71fieldadd(m->ec, rc);
        EXPECT_FALSE(m->failed()) << m->message();
        return rc.fieldTable.lastField;
    }
    // The text travels over the value stack: pushed as a field value, then popped straight into
    // the variable. Nothing is drawn here; the screen changes only when a show routine runs.
    void set(std::int16_t variable, std::string_view text)
    {
        ASSERT_TRUE(d72pushfield(m->ec, m->rc, text, static_cast<std::int32_t>(text.size())));
        d73varset(m->ec, m->rc, variable, kWholeVariable, d72popvalue(m->rc));
    }
    // The screen cell of a field's first column.
    static std::int32_t cellOf(const FormField& f, std::int32_t offset = 0)
    {
        // A copy, because i50absolutepos changes its argument in place. The final - 1 gives the
        // index used directly into chars and attrs.
        ScreenPos at = f.position;
        i50absolutepos(at);
        const ScreenGrid g = i53grid();
        return i53celloffset(at.row, at.column + offset, g.columns) - 1;
    }
    // Fetching replaces the held field, so code that works on rc.formField needs its own fetch
    // after this call. The returned copy stays as it was.
    FormField fieldAt(int position)
    {
        f71fieldfetch(m->rc, position);
        return m->rc.formField;
    }
    static std::string textAt(const FormField& f, int length)
    {
        const ScreenGrid g = i53grid();
        return std::string(reinterpret_cast<const char*>(g.chars + cellOf(f)),
                           static_cast<std::size_t>(length));
    }
    std::unique_ptr<interp::Machine> m;
};

TEST_F(FieldScreen, AllPiecesOfAContinuedValueAreShownAgain)
{
    const int first = add(2, 3, 2, 5, 3, -1);
    // Occurrences holds the character where a later piece starts, and -1 marks the first piece:
    // with length 3, "abcdef" splits into "abc" and, from character 4, "def".
    const int second = add(2, 3, 3, 5, 3, 4);
    const int other = add(2, 4, 4, 5, 3);
    set(3, "abcdef");
    set(4, "xyz");
    const std::string before = textAt(fieldAt(other), 3);
    // This has to follow the fieldAt call above, which would otherwise overwrite the marker value
    // 77.
    m->rc.formField = FormField{}; // the held field stays what it was
    m->rc.formField.variable = 77;

    f50showvarfields(m->ec, m->rc, 3, -1);
    EXPECT_FALSE(m->failed()) << m->message();
    EXPECT_EQ(m->rc.formField.variable, 77);
    EXPECT_EQ(textAt(fieldAt(first), 3), "abc");
    EXPECT_EQ(textAt(fieldAt(second), 3), "def");
    EXPECT_EQ(textAt(fieldAt(other), 3), before); // variable 4 was not asked for

    set(3, "ghijkl");
    // Variable 3 already holds "ghijkl", so "abc" still on the screen proves that its fields were
    // not redrawn.
    f50showvarfields(m->ec, m->rc, 9, -1); // no field shows variable 9
    EXPECT_EQ(textAt(fieldAt(first), 3), "abc");
}

TEST_F(FieldScreen, TheCurrentFieldIsMarkedForInputAndUnmarkedAgain)
{
    add(1, 1, 2, 5, 4);
    const int piece = add(1, 2, 3, 5, 4, -1);
    const int rest = add(1, 2, 4, 5, 4, 5);
    const ScreenGrid g = i53grid();
    // The grid is taken once, but the flags are read through its attrs pointer at each call, so
    // later marking and unmarking is seen.
    auto flag0 = [&g](const FormField& f, int offset) {
        return (g.attrs[cellOf(f, offset)] & kCellFlag0) != 0;
    };

    // f50markcurrent takes no field argument and marks the held one.
    f71fieldfetch(m->rc, piece);
    f50markcurrent(m->rc);
    EXPECT_EQ(m->rc.fieldTable.currentField, piece);
    EXPECT_EQ(m->rc.formScreen.input.placementKind, 4);
    const FormField p = fieldAt(piece);
    const FormField r = fieldAt(rest);
    EXPECT_TRUE(flag0(p, 0));
    // Offset 3 is the last column of a field of length 4, so both ends are checked.
    EXPECT_TRUE(flag0(p, 3));
    EXPECT_TRUE(flag0(r, 0)); // the further piece of the value too
    EXPECT_FALSE(flag0(fieldAt(1), 0));

    // The field is passed explicitly; the held one is now field 1, from the check above.
    f50unmarkfield(m->rc, p);
    EXPECT_FALSE(flag0(p, 0));
    EXPECT_FALSE(flag0(p, 3));
    EXPECT_FALSE(flag0(r, 0));

    // Making another field current unmarks the current one first.
    f71fieldfetch(m->rc, piece);
    // Marked again so that f50makecurrent has a current field to unmark.
    f50markcurrent(m->rc);
    f50makecurrent(m->ec, m->rc, 1);
    EXPECT_EQ(m->rc.fieldTable.currentField, 1);
    EXPECT_FALSE(flag0(p, 0));
}

TEST_F(FieldScreen, AValueFetchedBySqlIsShownWhileAFormIsActive)
{
    const int name = add(2, 1, 2, 5, 6);
    set(1, "-");
    // The hook is set without a run context, so it is not tied to this test's machine and is
    // cleared at the end.
    d85setfieldshow(f50showvarfields); // as talma's main sets it
    RunContext& rc = m->rc;
    auto store = [this, &rc](std::string_view text) {
        ASSERT_TRUE(d72pushfield(m->ec, rc, text, static_cast<std::int32_t>(text.size())));
        d85storevar(m->ec, rc, 1, kWholeVariable, d72popvalue(rc));
        ASSERT_FALSE(m->failed()) << m->message();
    };
    rc.formsActive = 1;
    // formsActive stays 1 for both stores, so the module kind alone decides whether the value is
    // drawn.
    rc.currentModule.kind = kKindProcedure; // no form is active in a procedure
    const std::string before = textAt(fieldAt(name), 4);
    store("BOLT");
    EXPECT_EQ(textAt(fieldAt(name), 4), before);
    rc.currentModule.kind = kKindForm;
    store("NUT");
    EXPECT_EQ(textAt(fieldAt(name), 3), "NUT");
    EXPECT_EQ(m->variable(1), "str:NUT");
    d85setfieldshow(nullptr);
}

} // namespace
