// The message line of a runtime error comes from the message texts of the
// user's language, with the error's parameter item in the placeholder.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "run_fixture.h"
#include "vdg72_values.h"
#include "vin02_commonstate.h"
#include "vin04_messagetexts.h"

namespace {

using runtest::name18;

// Puts message texts into the common state by hand, raises runtime errors and compares the
// resulting message line without its trailing blanks. A test stores a text with text() before the
// error that needs it; a number left without one shows the substitute line instead. The common
// state has to exist before the base fixture's SetUp and outlive its TearDown, because the error
// record points to it.
class RuntimeErrorTexts : public runtest::RunFixture {
protected:
    void SetUp() override
    {
        i02initstate(gCommonState);
        i04initmessages(*gCommonState);
        RunFixture::SetUp();
        ASSERT_EQ(ec.commonState, gCommonState);
        rc.currentModule.owner = name18("OWNER");
        rc.currentModule.program = name18("PROG");
        rc.currentModule.module = name18("MOD");
    }
    void TearDown() override
    {
        RunFixture::TearDown();
        i04initmessages(*gCommonState); // the next record may get this address
        i02freestate(gCommonState);
    }

    void text(std::int16_t n, std::string_view t) { i04cachestore(*gCommonState, n, t); }

    std::string message() const
    {
        std::string s(ec.message.begin(), ec.message.end());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(RuntimeErrorTexts, TheItemFillsThePlaceholder)
{
    // The placeholder stands right before "not" because the item brings its own trailing blank:
    // "FUNCTION OWNER.PROG.MOD " gives exactly one blank there.
    text(16001, "Routine &1not found");
    rc.currentModule.kind = kKindFunction;
    d72rterror(16001, ec, rc);
    EXPECT_EQ(message(), "Routine FUNCTION OWNER.PROG.MOD not found");

    text(16505, "Internal database error &1");
    // Without this reset the first error would stay and the second call would change nothing.
    ec.errorFlag = 0;
    d72rterror(-8000, ec, rc);
    EXPECT_EQ(ec.messageNumber, 16505);
    EXPECT_EQ(message(), "Internal database error -8000");
}

TEST_F(RuntimeErrorTexts, FoundTextsOfTheThirteenThousandsGetTheNames)
{
    text(13500, "Value out of range");
    d72rterror(13500, ec, rc);
    EXPECT_EQ(message(), "Value out of range (OWNER.PROG.MOD)");
}

TEST_F(RuntimeErrorTexts, AMissingTextGivesTheSubstituteLineWithTheItem)
{
    // No text is stored for 13501, so number and item make up the line; the plain variant below
    // has no item to add.
    d72rterror(13501, ec, rc);
    EXPECT_EQ(message(), "13501    message not available OWNER.PROG.MOD");
    ec.errorFlag = 0;
    d72rterrorplain(16514, ec);
    EXPECT_EQ(message(), "16514    message not available");
}

} // namespace
