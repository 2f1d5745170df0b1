// Decoration: separator lines with the product and connection names, the
// title line, row ranges, scroll arrows and the message line.
#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "vin51_popups.h"
#include "vin56_decoration.h"

namespace {

// Checks what the drawing routines leave in the screen cells: the tests pass made-up names, ranges
// and messages and read the result back with row() and attrAt(). SetUp opens a screen and sets the
// layout before anything is drawn. row() gives a string counted from 0, while attrAt() counts
// columns from 1, so the same cell has two numbers. Some cases are prepared by writing straight
// into s() or gCommonState.
class Decoration : public ScreenTest {
public:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        i51setlayout(1, 0, 1);
    }
    // Pads with blanks, not zeros, to the fixed field size. t must hold at most N characters, as
    // the copy has no limit of its own.
    template <std::size_t N> static std::array<char, N> text(std::string_view t)
    {
        std::array<char, N> out;
        out.fill(' ');
        std::copy(t.begin(), t.end(), out.begin());
        return out;
    }
    void connect(std::string_view node, std::string_view db, std::string_view user)
    {
        CommonState& cs = *gCommonState;
        cs.sessionOpen[1] = 1;
        cs.serverNode[1] = text<64>(node);
        cs.serverDb[1] = text<18>(db);
        cs.connectUserName[1] = text<18>(user);
    }
    static std::string trimmedRow(int r)
    {
        std::string line = row(r);
        while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
        return line;
    }
};

TEST_F(Decoration, TitleFieldStartingWithABlankIsNotShown)
{
    WindowTitle title{text<8>("EDIT"), text<8>("MAIN"), text<12>(" FIELD"), text<40>("")};
    i56drawtitle(1, 1, title);
    EXPECT_EQ(trimmedRow(1), ":EDIT:MAIN");
    title.field = text<12>("FIELD");
    i56drawtitle(1, 1, title);
    // The text ":EDIT:MAIN" fills positions 0 to 9, yet the colon of the field stands at 17: the
    // field has a fixed place and does not follow the names.
    EXPECT_EQ(row(1).substr(17, 6), ":FIELD");
    EXPECT_EQ(attrAt(1, 19), 3); // marked
}

TEST_F(Decoration, TitleNeverStartsLeftOfColumn31)
{
    WindowTitle title{text<8>("A"), text<8>(""), text<12>(""), text<40>(std::string(40, 'T'))};
    i56drawtitle(0, 1, title);
    // Centring 40 characters would give 39 - 20 = 19, so the lower limit of 31 applies.
    EXPECT_EQ(row(1).find('T'), 31u); // column 31 of the title line is screen column 32
    EXPECT_EQ(row(1).substr(31, 40), std::string(40, 'T'));
    title.title = text<40>("Short");
    i56drawtitle(0, 1, title);
    EXPECT_EQ(row(1).find("Short"), 37u); // column 79 div 2 - 5 div 2 = 37
}

TEST_F(Decoration, RowRangesWithAndWithoutALabel)
{
    i56drawrowrange(1, text<8>(""), {1, 100, 7, 42});
    // Without a label both numbers take three digits, with one they are not padded. Either text
    // ends at the right edge: 73 + 7 and 70 + 10 are both 80.
    EXPECT_EQ(row(1).substr(73), "007-042");
    i56drawrowrange(1, text<8>("Lines"), {1, 100, 7, 42});
    EXPECT_EQ(row(1).substr(70), "Lines 7-42");
    const std::string before = row(1);
    // First 9 above last 8 is an empty range: nothing is drawn, not even the label.
    i56drawrowrange(1, text<8>("X"), {1, 100, 9, 8});
    EXPECT_EQ(row(1), before);
}

TEST_F(Decoration, SeparatorsWithTheSpacedProductName)
{
    i52setproductname("Korval");
    i56drawheaders(1, 0);
    const std::string upper = row(2);
    EXPECT_NE(upper.find(" K O R V A L "), std::string::npos);
    EXPECT_EQ(upper[2], '\x14');
    EXPECT_EQ(row(22)[40], '\x14');
}

TEST_F(Decoration, ConnectionTextDropsTheNodeThenTheDatabase)
{
    connect("node", "shop", "ALICE");
    i56drawheaders(0, 1);
    EXPECT_NE(row(22).find("node:shop:ALICE"), std::string::npos);
    // 60 + 1 + 4 + 1 + 5 = 71 characters are too many even on 80 columns, so the node goes.
    connect(std::string(60, 'n'), "shop", "ALICE");
    i56drawheaders(0, 1);
    EXPECT_NE(row(22).find("shop:ALICE"), std::string::npos);
    // The search for "shop:ALICE" would also succeed inside the full text, so the missing node
    // needs its own check.
    EXPECT_EQ(row(22).find("nnn"), std::string::npos);
    ASSERT_TRUE(open(24, 40));
    i51setlayout(1, 0, 1);
    // Without the node 18 + 1 + 18 = 37 characters remain, still too many on 40 columns, so only
    // the user name is left.
    connect(std::string(60, 'n'), std::string(18, 'd'), std::string(18, 'u'));
    i56drawheaders(0, 1);
    EXPECT_NE(row(22).find(std::string(18, 'u')), std::string::npos);
    EXPECT_EQ(row(22).find("dd"), std::string::npos);
}

TEST_F(Decoration, ArrowsShowHiddenText)
{
    i56drawarrows(1, {1, 100, 5, 50});
    // Rows 5 to 50 of 1 to 100 are visible: 5 > 1 puts arrows on the upper line, 50 < 100 on the
    // lower.
    EXPECT_EQ(row(2).substr(1, 3), "<<<");
    EXPECT_EQ(row(22).substr(77, 3), ">>>");
}

TEST_F(Decoration, BlankMessageClearsInSlotZeroWithoutPending)
{
    i56showmessage(1, text<141>("Saved."), 141);
    EXPECT_EQ(row(24).substr(1, 6), "Saved.");
    EXPECT_EQ(attrAt(24, 2), 5);
    EXPECT_EQ(s().vtOptions.messagePending, 1);
    // Reset by hand, so that the last check can show that a blank message does not set it again.
    s().vtOptions.messagePending = 0;
    i56showmessage(1, text<141>(""), 141);
    EXPECT_EQ(row(24).substr(1, 6), "      ");
    EXPECT_EQ(attrAt(24, 2), 0);
    EXPECT_EQ(s().vtOptions.messagePending, 0);
}

TEST_F(Decoration, SmallHelpers)
{
    i56drawemptytitle(1);
    EXPECT_EQ(row(1), ":" + std::string(79, ' '));
    i56storeselection(1, {1, 3, 2, 2}, {1, 3, 5, 2});
    std::uint8_t active = 0;
    ScreenPos start;
    ScreenPos end;
    i56readselection(active, start, end);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(end, (ScreenPos{1, 3, 5, 2}));
    std::array<char, 132> line{};
    std::int16_t length = 131;
    i56appendchar(line, length, 'x');
    // The first character took index 131, the last one; the line is now full and this one is
    // dropped.
    i56appendchar(line, length, 'y');
    EXPECT_EQ(length, 132);
    EXPECT_EQ(line[131], 'x');
    EXPECT_EQ(i56halftitlewidth(), 40);
}

} // namespace
