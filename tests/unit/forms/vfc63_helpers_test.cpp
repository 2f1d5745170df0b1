// The helpers of the PICK/PUT module that the forms core uses: the input
// state's reset, the option field and its screen position, the PICK flag.
#include <gtest/gtest.h>

#include <memory>

#include "../terminal/screen_fixture.h"
#include "vfc63_helpers.h"
#include "vin52_layoutkeys.h"

namespace {

class Helpers : public ScreenTest {
public:
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
};

TEST_F(Helpers, TheInputResetGivesEnterAsTheLastKeyAndClearsTheFormFlags)
{
    rc->formScreen.input.stepState = 5;
    rc->formScreen.input.navigationWrap = 1;
    rc->formScreen.layoutBlock = 12;
    rc->formScreen.autoScroll = 1;
    rc->formMode = 1;
    f63inputreset(*rc);
    const FormInputState& in = rc->formScreen.input;
    EXPECT_EQ(in.lastKeyCode, kKeyEnter);
    EXPECT_EQ(in.lastKeySub, 2);
    EXPECT_TRUE(i52inset(in.permittedKeys, kKeyEnter));
    EXPECT_TRUE(i52inset(in.permittedKeys, kKeyCancel));
    EXPECT_FALSE(i52inset(in.permittedKeys, 33));
    EXPECT_EQ(in.stepState, 0);
    EXPECT_EQ(in.navigationWrap, 0);
    EXPECT_EQ(in.menuState, 4);
    EXPECT_EQ(in.menuNumber, 1);
    EXPECT_EQ(in.mousePos.area, 3);
    EXPECT_EQ(rc->formScreen.layoutBlock, 0);
    EXPECT_EQ(rc->formScreen.autoScroll, 0);
    EXPECT_EQ(rc->formMode, 0);
}

TEST_F(Helpers, TheOptionFieldIsPlacedByItsWindow)
{
    ASSERT_TRUE(open(30, 100));
    rc->formOptions.optionField.slot.variable = 7;
    f63optionfieldreset(*rc);
    const OptionField& o = rc->formOptions.optionField;
    EXPECT_EQ(o.slot.variable, 0);
    EXPECT_EQ(o.slot.occurrences, 1);
    EXPECT_EQ(o.windowPos, (ScreenPos{1, 0, 2, 1}));
    EXPECT_EQ(o.height, 30);
    EXPECT_EQ(o.width, 100);

    // A field at form row 12, column 20 of a window at row 3, column 10 that
    // shows the form from row 5 and column 4.
    OptionField& field = rc->formOptions.optionField;
    field.slot.formRow = 12;
    field.slot.formColumn = 20;
    field.windowPos = ScreenPos{1, 0, 10, 3};
    field.firstRow = 5;
    field.firstColumn = 4;
    std::int32_t row = 0;
    std::int32_t column = 0;
    f63optionfieldpos(*rc, row, column);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 26);
}

TEST_F(Helpers, ThePickFlagAndTheShownFlag)
{
    rc->formScreen.pickFilled = 1;
    f63pickclear(*rc);
    EXPECT_EQ(rc->formScreen.pickFilled, 0);
    f63setshown(*rc, true);
    EXPECT_EQ(rc->formShown, 1);
    f63setshown(*rc, false);
    EXPECT_EQ(rc->formShown, 0);
}

} // namespace
