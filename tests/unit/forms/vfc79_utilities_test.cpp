// The forms utilities: attribute sets, clamps and spans, the unknown-
// operation report, the built-in messages and their push, the key test and
// the link values.
#include <string>

#include "forms_fixture.h"
#include "message_numbers.h"
#include "vfc30_hooks.h"
#include "vfc61_options.h"
#include "vfc62_keys.h"
#include "vfc72_cursor.h"
#include "vfc73_keymap.h"
#include "vfc74_convert.h"
#include "vfc79_attributes.h"
#include "vin04_messagetexts.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::FormsTest;

// Checks the small helpers that the forms code shares, mostly with tables of inputs and results.
// The attribute, clamp, span and key tests need nothing but their arguments. The error report and
// the pushed messages need a machine from FormsTest, as they write to its error state or its
// stack. A pushed message takes its text from the message cache if one is stored there, else from
// the built-in texts.
struct SetCase {
    int number;
    std::uint8_t set;
};

class AttrSets : public ::testing::TestWithParam<SetCase> { };

// Numbers up to 127 are their own set. Larger ones all give 0x7F, so 200 would come back as 127,
// and the way back is checked only below 128.
TEST_P(AttrSets, FromNumbersAndBack)
{
    const std::uint8_t set = f79attrtoset(static_cast<std::uint8_t>(GetParam().number));
    EXPECT_EQ(set, GetParam().set);
    if (GetParam().number < 128) {
        EXPECT_EQ(f79attrtonumber(set), GetParam().number);
    }
}

INSTANTIATE_TEST_SUITE_P(Utilities, AttrSets,
                         ::testing::Values(SetCase{5, 0x05}, SetCase{127, 0x7F}, SetCase{0, 0x00},
                                           SetCase{64, 0x40}, SetCase{200, 0x7F}, SetCase{255, 0x7F}),
                         [](const auto& info) { return "n" + std::to_string(info.param.number); });

// 0x85 is 0x80 + 5; the top bit is dropped.
TEST(Utilities, AttributeNumberOfASetIgnoresTheEighthBit) { EXPECT_EQ(f79attrtonumber(0x85), 5); }

struct ClampCase {
    int value, low, high, fallback, result;
    bool inRange;
};

class Clamps : public ::testing::TestWithParam<ClampCase> { };

// Both bounds belong to the range. A value outside gives the fallback and not the nearer bound: 11
// in 1 to 10 gives 5.
TEST_P(Clamps, GiveTheValueOrTheDefault)
{
    const ClampCase& c = GetParam();
    // Starts as the opposite of the expected flag, so a call that does not write it fails.
    bool inRange = !c.inRange;
    EXPECT_EQ(f79clamp(c.value, c.low, c.high, c.fallback, inRange), c.result);
    EXPECT_EQ(inRange, c.inRange);
}

INSTANTIATE_TEST_SUITE_P(Utilities, Clamps,
                         ::testing::Values(ClampCase{0, 1, 10, 5, 5, false},
                                           ClampCase{10, 1, 10, 5, 10, true}, ClampCase{1, 1, 10, 5, 1, true},
                                           ClampCase{11, 1, 10, 5, 5, false}));

TEST(Utilities, RangeAndSpanTests)
{
    EXPECT_TRUE(f79inrange(5, 5, 0));
    // The third argument is added to the second, and the sum still belongs to the range: 5 + 3 is
    // 8.
    EXPECT_TRUE(f79inrange(8, 5, 3));
    EXPECT_FALSE(f79inrange(9, 5, 3));
    EXPECT_FALSE(f79inrange(4, 5, 3));
    // The first span must lie wholly inside the second. Starting too early, as at 2, or running
    // out behind it, as from 5, fails.
    EXPECT_TRUE(f79inspan(3, 4, 3, 4));
    EXPECT_TRUE(f79inspan(4, 2, 3, 4));
    EXPECT_FALSE(f79inspan(2, 2, 3, 4));
    EXPECT_FALSE(f79inspan(5, 3, 3, 4));
    // The arguments come as area, row and column, but the position stores the column before the
    // row.
    EXPECT_EQ(f79screenpos(6, 3, 9), (ScreenPos{1, 6, 9, 3}));
    const ScreenAttr a = f79attrword(4, 0x03);
    EXPECT_EQ(a.element, 4);
    EXPECT_EQ(a.flags, 0x03);
}

// Group 26 with operation 0 gives 2600. The second call would give 2905, but it must not replace
// the error already there.
TEST_F(FormsTest, UnknownOperationsReportGroupTimesHundredPlusSubOp)
{
    f79opbad(26, 0, m.ec, m.rc);
    EXPECT_EQ(m.ec.messageNumber, 2600);
    f79opbad(29, 5, m.ec, m.rc); // the first error is kept
    EXPECT_EQ(m.ec.messageNumber, 2600);
}

struct TextCase {
    int number;
    const char* text;
};

class BuiltinTexts : public ::testing::TestWithParam<TextCase> { };

TEST_P(BuiltinTexts, AreFortyCharactersPadded)
{
    const std::array<char, 40> t = f79messagetext(GetParam().number);
    std::string expected = GetParam().text;
    // Pads the expected text to the array's fixed size; shorter texts are filled with blanks, not
    // ended by a zero byte.
    expected.resize(40, ' ');
    EXPECT_EQ(std::string(t.begin(), t.end()), expected);
}

// The text of 16806 is exactly 40 characters long and fills the array without padding.
INSTANTIATE_TEST_SUITE_P(Utilities, BuiltinTexts,
                         ::testing::Values(TextCase{16070, "The printer is not available"},
                                           TextCase{16801, "User interrupt"},
                                           TextCase{16802, "Border of form reached"},
                                           TextCase{16803, "Invalid Input"},
                                           TextCase{16804, "PICK buffer is empty"},
                                           TextCase{16805, "Value exceeds PICK buffer length"},
                                           TextCase{16806, "PICK/PUT invalid on this cursor position"},
                                           TextCase{16807, "Top of list"}, TextCase{16808, "Bottom of list"}),
                         [](const auto& info) { return "m" + std::to_string(info.param.number); });

// 16809 follows directly on the last number with a text. The call must end the process; the test
// library runs it in a child process, so the other tests go on.
TEST(UtilitiesDeathTest, AMessageWithoutABuiltinTextIsACaseError) { EXPECT_DEATH(f79messagetext(16809), ""); }

TEST_F(FormsTest, PushMessageTakesTheBuiltinTextWithoutADatabase)
{
    f79pushmessage(m.ec, m.rc, msg::kFormBorder);
    // The padding to 40 characters is not pushed.
    EXPECT_EQ(m.stack(), "str:Border of form reached");
}

TEST_F(FormsTest, PushMessageTakesTheTextOfTheMessageTable)
{
    CommonState& cs = *m.ec.commonState;
    // Marks the cache with the current language before the text is stored, so that the lookup
    // takes the text as one in that language.
    i04cache(cs).cacheLanguage = i04language(cs);
    // The blanks at the end must be gone from the pushed string.
    const std::string text = "Rand des Formulars erreicht   ";
    i04cachestore(cs, msg::kFormBorder, text);
    f79pushmessage(m.ec, m.rc, msg::kFormBorder);
    EXPECT_EQ(m.stack(), "str:Rand des Formulars erreicht");
    // The text was stored in the common state, so the cache is reset for the tests that follow.
    i04resetcache(cs);
}

// Keys 0 to 15 count as function keys and 16 does not. The set is emptied before key 0 is added,
// so that key 15 cannot cause the last result.
TEST(Utilities, AnyFunctionKeyAmongTheActiveKeys)
{
    FunctionKeyBlock keys{};
    EXPECT_FALSE(f79anyfunctionkey(keys));
    i52addset(keys.active, 16);
    EXPECT_FALSE(f79anyfunctionkey(keys));
    i52addset(keys.active, 15);
    EXPECT_TRUE(f79anyfunctionkey(keys));
    keys.active = {};
    i52addset(keys.active, 0);
    EXPECT_TRUE(f79anyfunctionkey(keys));
}

// Each module returns a fixed number, compared here exactly, so a changed number must be entered
// here too. Different modules may share one, as f61, f71 and f74 do.
TEST(Utilities, LinkValuesOfTheFormsModules)
{
    EXPECT_EQ(f30linkcheck(), 219020401);
    EXPECT_EQ(f61linkcheck(), 219020228);
    EXPECT_EQ(f62linkcheck(), 219020525);
    EXPECT_EQ(f65linkcheck(), 219020421);
    EXPECT_EQ(f66linkcheck(), 219020506);
    EXPECT_EQ(f71linkcheck(), 219020228);
    EXPECT_EQ(f72linkcheck(), 219020513);
    EXPECT_EQ(f73linkcheck(), 219010416);
    EXPECT_EQ(f74linkcheck(), 219020228);
    EXPECT_EQ(f79linkcheck(), 219020522);
    f30emptyhook1(); // the empty operations of the stub module
    f30emptyhook2();
}

} // namespace
