// The routines of the display that the input round and the field input use:
// the start-field check, the highlight bar of form mode and the test of the
// next entry in the order list.
#include <gtest/gtest.h>

#include <memory>

#include "../terminal/screen_fixture.h"
#include "vfc60_dispatch.h"
#include "vfc62_display.h"

namespace {

class Bar : public ScreenTest {
public:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        f60formsinit(*rc);
    }
    // Field position n of the table: slot n of the given kind, variable and element.
    void field(int n, std::uint8_t kind, std::int16_t variable, std::uint8_t index)
    {
        FormFieldTable& t = rc->fieldTable;
        FieldSlot& s = t.slots[static_cast<std::size_t>(n - 1)];
        s.kind = kind;
        s.variable = kind == 1 ? static_cast<std::int16_t>(-variable) : variable;
        s.index = index;
        t.order[static_cast<std::size_t>(n - 1)] = static_cast<std::int16_t>(n);
        t.lastField = static_cast<std::int16_t>(std::max<int>(t.lastField, n));
        if (kind == 1) ++t.inputCount;
    }
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    ExecContext ec{};
};

TEST_F(Bar, TheStartFieldStaysOnlyOnAnInputField)
{
    FormOptions& o = rc->formOptions;
    struct Case {
        const char* name;
        std::uint8_t byNumber;
        std::int16_t startField;
        std::int16_t index;
        bool kept;
    };
    field(1, 2, 7, 0);
    field(2, 1, 8, 3);
    const Case cases[] = {
        {"number of an input field", 1, 2, 0, true},        {"number of a protected field", 1, 1, 0, false},
        {"number outside the table", 1, 9, 0, false},       {"variable of an input field", 0, 8, 3, true},
        {"variable of a protected field", 0, 7, -1, false},
    };
    for (const Case& c : cases) {
        o.set(FormOption::startField);
        o.startFieldByNumber = c.byNumber;
        o.startField = c.startField;
        o.startFieldIndex = c.index;
        f62checkstartfield(ec, *rc);
        EXPECT_EQ(o.has(FormOption::startField), c.kept) << c.name;
    }
    rc->fieldTable.inputCount = 0; // no input field at all
    o.set(FormOption::startField);
    o.startFieldByNumber = 1;
    o.startField = 2;
    f62checkstartfield(ec, *rc);
    EXPECT_FALSE(o.has(FormOption::startField));
}

TEST_F(Bar, TheNextEntrySharesTheVariableOrIsNoInputField)
{
    field(1, 1, 8, 2);
    field(2, 1, 8, 2);
    field(3, 1, 9, 2);
    field(4, 2, 5, 0);
    FormField& f = rc->formField;
    f.variable = 8;
    f.index = 2;
    f.tableIndex = 1;
    EXPECT_TRUE(f62nextissame(*rc));
    f.tableIndex = 2;
    EXPECT_FALSE(f62nextissame(*rc)); // variable 9 follows
    f.tableIndex = 3;
    EXPECT_TRUE(f62nextissame(*rc)); // a protected field follows
    f.tableIndex = 4;
    EXPECT_TRUE(f62nextissame(*rc)); // nothing follows
}

TEST_F(Bar, TheBarMovesToTheFieldsRowAndPutsTheOldRowBack)
{
    FormWindow& w = rc->formScreen.window;
    w.elementOverride[3] = 9;
    w.barPos = ScreenPos{1, 0, 5, 1};
    w.barEnd = 20;
    FormField& f = rc->formField;
    f.position = ScreenPos{1, 0, 8, 3};
    f62movebar(*rc);
    EXPECT_EQ(w.barPos.row, 3);
    EXPECT_EQ(w.barLength, 16);
    EXPECT_EQ(attrAt(3, 5) & kCellElement, 9);
    EXPECT_EQ(attrAt(3, 20) & kCellElement, 9);
    EXPECT_NE(attrAt(3, 21) & kCellElement, 9);
    // On the same row the bar stays; on another it leaves its row as it was.
    f62movebar(*rc);
    EXPECT_EQ(w.barPos.row, 3);
    f.position.row = 6;
    f62movebar(*rc);
    EXPECT_EQ(w.barPos.row, 6);
    EXPECT_EQ(attrAt(6, 10) & kCellElement, 9);
    // Without an override element the bar does not move.
    w.elementOverride[3] = -1;
    f.position.row = 8;
    f62movebar(*rc);
    EXPECT_EQ(w.barPos.row, 6);
}

} // namespace
