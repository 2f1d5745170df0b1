// Laying out and painting the form window on a screen: the scroll keys it
// offers, a message area inside the form, the frame's title and the key
// lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../terminal/screen_fixture.h"
#include "vfc60_dispatch.h"
#include "vfc62_keys.h"
#include "vfc62_window.h"

namespace {

class Frame : public ScreenTest {
public:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        f60formsinit(*rc);
    }
    FormWindow& w() { return rc->formScreen.window; }
    std::string label(int code) const
    {
        const auto& l = screenState().keyBlock.labels[static_cast<std::size_t>(code)];
        return trimmedText(l);
    }
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    ExecContext ec{};
};

TEST_F(Frame, ATallFormOffersUpAndDownOnlyWhenItDoesNotFit)
{
    rc->formScreen.autoScroll = 1;
    w().height = 22;
    w().width = 79;
    w().formWidth = 60;
    w().formHeight = 30;
    f62offerscrollkeys(*rc);
    EXPECT_EQ(label(10), "UP");   // F11
    EXPECT_EQ(label(11), "DOWN"); // F12
    EXPECT_EQ(label(8), "RIGHT"); // the right key is offered whatever the width

    f62keylabelsreset(screenState().keyBlock);
    w().formHeight = 20;
    f62offerscrollkeys(*rc);
    EXPECT_EQ(label(10), "");
    EXPECT_EQ(label(11), "");
    EXPECT_EQ(label(8), "RIGHT");
}

TEST_F(Frame, AWideFormShowsRightAtItsFirstColumnAndLeftAfterScrolling)
{
    rc->formScreen.autoScroll = 1;
    w().height = 22;
    w().width = 79;
    w().formHeight = 10;
    w().formWidth = 100;
    f62offerscrollkeys(*rc);
    EXPECT_EQ(label(8), "RIGHT");
    EXPECT_EQ(label(7), "");
    const KeyCodeSet& active = screenState().keyBlock.active;
    EXPECT_TRUE(i52inset(active, 7));
    EXPECT_TRUE(i52inset(active, 8));
    EXPECT_TRUE(i52inset(rc->formScreen.input.scrollKeys, 17));

    f62keylabelsreset(screenState().keyBlock);
    w().firstColumn = 22;
    f62offerscrollkeys(*rc);
    EXPECT_EQ(label(7), "LEFT");
    EXPECT_EQ(label(8), "");
}

TEST_F(Frame, WithoutAutoScrollNoKeyIsOffered)
{
    w().formHeight = 30;
    f62offerscrollkeys(*rc);
    EXPECT_EQ(label(10), "");
    EXPECT_TRUE(std::all_of(rc->formScreen.input.scrollKeys.begin(), rc->formScreen.input.scrollKeys.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Frame, AMessageAreaInsideTheFormKeepsItsModeWhileItsRowsAreVisible)
{
    // Two rows from form row 5, column 3, 30 columns wide, in a window at row 4.
    auto paint = [&](std::int16_t formRow) {
        f62windowdefaults(w());
        w().messageMode = 1;
        w().messageHeight = 2;
        w().messagePos = ScreenPos{1, 0, 3, formRow};
        w().messageWidth = 30;
        w().position = ScreenPos{1, 0, 2, 4};
        w().height = 10;
        w().width = 60;
        w().formHeight = 10;
        f62formpaint(ec, *rc);
    };
    paint(5);
    EXPECT_EQ(w().messageMode, 1);
    EXPECT_EQ(w().messagePos.row, 5); // the window row of its second row, 6, is where it ends
    EXPECT_EQ(w().messageWidth, 30);
    paint(10); // the second row, 11, lies outside the body
    EXPECT_EQ(w().messageMode, 2);
    EXPECT_EQ(ec.errorFlag, 0);
}

TEST_F(Frame, ALongTitleIsCutAndAShortOneCentred)
{
    auto paint = [&](const std::string& title) {
        f62windowdefaults(w());
        rc->formOptions.set(FormOption::frame);
        rc->formOptions.set(FormOption::windowPos);
        std::fill(rc->formOptions.title.begin(), rc->formOptions.title.end(), ' ');
        std::copy(title.begin(), title.end(), rc->formOptions.title.begin());
        rc->formOptions.titleLength = static_cast<std::int16_t>(title.size());
        w().position = ScreenPos{1, 0, 10, 5};
        w().width = 36;
        w().height = 8;
        f62formpaint(ec, *rc);
    };
    paint(std::string(60, 'T'));
    EXPECT_EQ(w().outerWidth, 40);
    EXPECT_EQ(rc->formOptions.titleLength, 36);
    EXPECT_EQ(row(5).substr(11, 36), std::string(36, 'T'));
    EXPECT_NE(row(5)[47], 'T');

    paint("Customers of today!!"); // 20 characters: (40 - 20 - 4) / 2 = 8 columns in
    EXPECT_EQ(rc->formOptions.titleLength, 20);
    EXPECT_EQ(row(5).substr(19, 20), "Customers of today!!");
    EXPECT_EQ(attrAt(5, 20) & kCellElement, 12);
}

TEST_F(Frame, KeyLinesNeedALabelAndRoomAboveTheMessageArea)
{
    f62windowdefaults(w());
    f62formpaint(ec, *rc);
    EXPECT_EQ(w().keyLines, 0);             // no label of HELPKEY or F1..F11
    EXPECT_EQ(s().areaRects[0][5].top, 24); // the message line

    f62windowdefaults(w());
    screenState().keyBlock.labels[2].fill('X');
    f62formpaint(ec, *rc);
    EXPECT_EQ(w().keyLines, 1);
    EXPECT_EQ(s().areaRects[0][4].top, 23); // the key line above it
    EXPECT_EQ(ec.errorFlag, 0);

    // A message area at the top row of the form leaves no room.
    f62windowdefaults(w());
    w().messageMode = 1;
    w().messageHeight = 1;
    w().messagePos = ScreenPos{1, 0, 1, 1};
    w().messageWidth = 20;
    w().height = 10;
    w().formHeight = 10;
    f62formpaint(ec, *rc);
    EXPECT_EQ(w().messageMode, 1);
    EXPECT_EQ(ec.errorFlag, 1);
    EXPECT_EQ(ec.messageNumber, 16101);
}

} // namespace
