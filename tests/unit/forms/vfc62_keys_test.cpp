// The key vocabulary: names of the key codes, the reverse table, the key
// numbers of the program, the stored ending key and the key labels.
#include <gtest/gtest.h>

#include <string>

#include "vfc62_keys.h"
#include "vin52_layoutkeys.h"

namespace {

// Checks key names, key codes, key numbers and the labelled key set. Names are compared at their
// full eight characters with trailing spaces, so expected values are either written out with
// blanks or built by padded(). The two parameterised suites map code to name and name to code from
// separate tables, because the mapping is not one to one. The single tests cover the run context
// flags that change a name and the order in which labels are reset and unlabelled keys dropped.
std::string text(const KeyName& name) { return std::string(name.begin(), name.end()); }

// Fills the whole name with blanks first, so "F1" becomes F1 and six spaces. The copy has no bound
// of its own: the name must fit a KeyName.
KeyName padded(std::string_view name)
{
    KeyName k{};
    k.fill(' ');
    std::copy(name.begin(), name.end(), k.begin());
    return k;
}

struct NameCase {
    std::uint8_t code;
    std::uint8_t subcode;
    const char* name;
};

class KeyNames : public ::testing::TestWithParam<NameCase> { };

TEST_P(KeyNames, OfEveryCode)
{
    // A fresh context leaves cancelHidden at zero, which codes 16 and 33 need in order to be named
    // CANCEL.
    RunContext rc{};
    EXPECT_EQ(text(f62keyname(rc, GetParam().code, GetParam().subcode)), text(padded(GetParam().name)));
}

// Function key names run one ahead of their codes: 0 is F1, 11 is F12. Several codes share a name
// (15 and 45 are both ENTER), and code 42 is told apart by its subcode, with 42/1 naming nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNames,
    ::testing::Values(NameCase{0, 0, "F1"}, NameCase{11, 0, "F12"}, NameCase{12, 0, "HELPKEY"},
                      NameCase{13, 0, "UPKEY"}, NameCase{14, 0, "DOWNKEY"}, NameCase{15, 0, "ENTER"},
                      NameCase{45, 0, "ENTER"}, NameCase{16, 0, "CANCEL"}, NameCase{33, 0, "CANCEL"},
                      NameCase{17, 0, "LEFTKEY"}, NameCase{18, 0, "RIGHTKEY"}, NameCase{35, 0, "CMDKEY"},
                      NameCase{49, 0, "ENDKEY"}, NameCase{46, 0, "MOUSE"}, NameCase{47, 0, "MOUSE"},
                      NameCase{42, 53, "CRSUP"}, NameCase{42, 54, "CRSDOWN"}, NameCase{42, 55, "CRSRIGHT"},
                      NameCase{42, 56, "CRSLEFT"}, NameCase{42, 59, "NEXTFLD"}, NameCase{42, 60, "PREVFLD"},
                      NameCase{42, 1, "UNKNOWN"}, NameCase{19, 0, "UNKNOWN"}, NameCase{34, 0, "UNKNOWN"},
                      NameCase{48, 0, "UNKNOWN"}, NameCase{50, 0, "UNKNOWN"}, NameCase{255, 0, "UNKNOWN"}),
    [](const auto& info) {
        // Built from the numbers, since key names repeat in the table and gtest needs a distinct
        // suffix for each case.
        return "code" + std::to_string(info.param.code) + "_" + std::to_string(info.param.subcode);
    });

TEST(Keys, CancelIsUnknownWhileHidden)
{
    RunContext rc{};
    rc.cancelHidden = 1;
    EXPECT_EQ(text(f62keyname(rc, 16, 0)), "UNKNOWN ");
    EXPECT_EQ(text(f62keyname(rc, 33, 0)), "UNKNOWN ");
    EXPECT_EQ(text(f62keyname(rc, 15, 0)), "ENTER   ");
}

TEST(Keys, TheEndingKeyIsLocalInFormMode)
{
    RunContext rc{};
    // With formMode at zero an unnamed key stays UNKNOWN; the same call after formMode is set
    // stores LOCAL instead.
    f62setlastkeyname(rc, 42, 1);
    EXPECT_EQ(text(rc.lastKeyName), "UNKNOWN ");
    rc.formMode = 1;
    f62setlastkeyname(rc, 42, 1);
    EXPECT_EQ(text(rc.lastKeyName), "LOCAL   ");
    f62setlastkeyname(rc, 3, 0);
    EXPECT_EQ(text(rc.lastKeyName), "F4      ");
    // Hiding CANCEL makes code 16 unnamed, so in form mode it too ends up as LOCAL.
    rc.cancelHidden = 1;
    f62setlastkeyname(rc, 16, 0);
    EXPECT_EQ(text(rc.lastKeyName), "LOCAL   ");
}

struct CodeCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t subcode;
};

class KeyCodes : public ::testing::TestWithParam<CodeCase> { };

TEST_P(KeyCodes, OfEveryName)
{
    // Neither start value is a real answer: a 77 afterwards shows that the code was left alone,
    // while the 9 must become 0 even for a name that is not found.
    std::uint8_t code = 77;
    std::uint8_t subcode = 9;
    f62keycode(padded(GetParam().name), code, subcode);
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(subcode, GetParam().subcode);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodes,
    ::testing::Values(CodeCase{"F1", 0, 0}, CodeCase{"F10", 9, 0}, CodeCase{"F12", 11, 0},
                      CodeCase{"HELPKEY", 12, 0}, CodeCase{"UPKEY", 13, 0}, CodeCase{"DOWNKEY", 14, 0},
                      CodeCase{"ENTER", 15, 0}, CodeCase{"LEFTKEY", 17, 0}, CodeCase{"RIGHTKEY", 18, 0},
                      CodeCase{"CMDKEY", 35, 0}, CodeCase{"ENDKEY", 49, 0}, CodeCase{"CRSUP", 42, 53},
                      CodeCase{"CRSDOWN", 42, 54}, CodeCase{"CRSLEFT", 42, 56}, CodeCase{"CRSRIGHT", 42, 55},
                      // These do not map back: the code stays.
                      CodeCase{"CANCEL", 77, 0}, CodeCase{"NEXTFLD", 77, 0}, CodeCase{"PREVFLD", 77, 0},
                      CodeCase{"MOUSE", 77, 0}, CodeCase{"F13", 77, 0}, CodeCase{"f1", 77, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keys, KeyNumbersOfTheProgram)
{
    for (int n = 0; n <= 14; ++n) EXPECT_EQ(f62keynumber(n), n);
    EXPECT_EQ(f62keynumber(15), 15);
    EXPECT_EQ(f62keynumber(16), 16);
    EXPECT_EQ(f62keynumber(18), 18);
    // Higher numbers are translated: 31 gives 35 (CMDKEY) and 42 gives 49 (ENDKEY). Numbers
    // without a key, negative or too large ones included, fall back to 15, ENTER.
    EXPECT_EQ(f62keynumber(31), 35);
    EXPECT_EQ(f62keynumber(42), 49);
    EXPECT_EQ(f62keynumber(20), 15);
    EXPECT_EQ(f62keynumber(19), 15);
    EXPECT_EQ(f62keynumber(-1), 15);
    EXPECT_EQ(f62keynumber(1000), 15);
}

TEST(Keys, LabelsResetAndUnlabelledKeysDropped)
{
    FunctionKeyBlock keys{};
    i52addset(keys.active, 2);
    keys.labels[0] = padded("Save");
    f62keylabelsreset(keys);
    EXPECT_TRUE(i52inset(keys.active, 15));
    EXPECT_TRUE(i52inset(keys.active, 16));
    EXPECT_TRUE(i52inset(keys.active, 33));
    EXPECT_FALSE(i52inset(keys.active, 2));
    EXPECT_EQ(text(keys.labels[0]), "        ");

    // The reset has blanked the labels, so of these fifteen active codes just code 4 has one when
    // the unlabelled keys are dropped.
    for (int code = 0; code <= 14; ++code) i52addset(keys.active, code);
    keys.labels[4] = padded("Print");
    f62dropunlabelled(keys);
    EXPECT_TRUE(i52inset(keys.active, 4));
    EXPECT_FALSE(i52inset(keys.active, 0));
    EXPECT_FALSE(i52inset(keys.active, 11));
    EXPECT_TRUE(i52inset(keys.active, 12)); // HELPKEY is not a function key here
    EXPECT_TRUE(i52inset(keys.active, 15));
}

} // namespace
