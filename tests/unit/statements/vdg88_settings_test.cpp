/*
 * Checks the parser that turns a presentation text into one ElementAttr per screen element, and a
 * settings system call whose connection breaks on the way. The parser tests call
 * d88parsepresentation directly and compare its result code and the filled array. The session test
 * runs a small program on a fixture that scripts the keys and opens the screen, makes the wire
 * fail once, and compares the shared CommonState with values taken before the run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sql_fixture.h"
#include "vdg88_syscalls.h"
#include "vin50_screen.h"

namespace {

std::string repeat(const std::string& entry, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += entry;
    return text;
}

} // namespace

TEST(Vdg88Presentation, SixteenEntriesDefineEveryElement)
{
    std::array<ElementAttr, kScreenElements> elements{};
    ASSERT_EQ(d88parsepresentation(repeat("(bright,inverse);white;black;", 16), elements), 0);
    for (const ElementAttr& e : elements) {
        EXPECT_EQ(e.attributes, 0x03);
        EXPECT_EQ(e.foreground, 1);
        EXPECT_EQ(e.background, 2);
    }
}

TEST(Vdg88Presentation, WordsCapitalsEmptyListsAndEmptyColours)
{
    std::array<ElementAttr, kScreenElements> elements{};
    // The entries must add up to 16: one in mixed case, one wholly empty and 14 repeats. The
    // explicit std::string is needed because two literals cannot be joined with +.
    const std::string text = "(BLINK,Underline,grayed);LIGHT_BLUE;pink;" + std::string("();;;") +
                             repeat("(invisible,mixed);default;yellow;", 14);
    ASSERT_EQ(d88parsepresentation(text, elements), 0);
    EXPECT_EQ(elements[0].attributes, 0x08 | 0x04 | 0x40);
    EXPECT_EQ(elements[0].foreground, 8);
    EXPECT_EQ(elements[0].background, 7);
    EXPECT_EQ(elements[1].attributes, 0);
    EXPECT_EQ(elements[1].foreground, 0);
    EXPECT_EQ(elements[1].background, 0);
    EXPECT_EQ(elements[15].attributes, 0x10 | 0x20);
    EXPECT_EQ(elements[15].background, 5);
}

TEST(Vdg88Presentation, MalformedTextsAndUnknownWords)
{
    // Result 2 stands for a missing "(", which an empty text gives too; 4 stands for a bad word or
    // an unclosed list. The 15 empty entries after a faulty first one keep the count at 16, so
    // only the first can cause the result.
    const struct {
        std::string text;
        std::int32_t result;
    } cases[] = {
        {repeat("(bright);white;black;", 15), 2},               // no "(" for the 16th
        {"(bold);white;black;" + repeat("();;;", 15), 4},       // unknown attribute
        {"(brightness);white;black;" + repeat("();;;", 15), 4}, // longer than a word
        {"(xyz);white;black;" + repeat("();;;", 15), 4},        // no word of that letter
        {"();purple;black;" + repeat("();;;", 15), 4},          // unknown colour
        {"(bright" + repeat("();;;", 15), 4},                   // a list without ")"
        {"", 2},
    };
    for (const auto& c : cases) {
        std::array<ElementAttr, kScreenElements> elements{};
        EXPECT_EQ(d88parsepresentation(c.text, elements), c.result) << c.text;
    }
}

// --- sub-function 3: a user's settings edited on the SET screen ------------------------

namespace {

using sqltest::SqlProgram;
using sqltest::Trimmed;

// The scripted terminal with one key step: F9 leaves the SET screen.
class EditUserSettings : public SqlProgram {
protected:
    void SetUp() override
    {
        SqlProgram::SetUp();
        keys = folder / "settings.keys";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the screen is opened.
        std::ofstream(keys) << "key 5\n";
        ::setenv("TALMA_KEYS", keys.c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        ASSERT_EQ(ok, 1);
    }
    void TearDown() override
    {
        ::unsetenv("TALMA_KEYS");
        SqlProgram::TearDown();
    }
    std::filesystem::path keys;
};

TEST_F(EditUserSettings, AConnectionLostDuringTheCallStaysWithItsSession)
{
    CommonState& cs = *gCommonState;
    const std::int32_t mainRef = cs.connectionRef[1];
    // Copied by value, so that the comparison after the run is against the old contents.
    const UserSettings before = cs.settings;
    const auto component = cs.componentName;
    const auto localOwner = cs.catalogOwner[0];
    int reads = 0;
    // The text is tested first, so reads counts settings reads alone: the first gets the failure,
    // later ones pass.
    wire.before = [&](const sqltest::Wire::Request& r) {
        // The first settings read on the named session loses its connection.
        if (r.text.find("SYSSET_R") != std::string::npos && reads++ == 0) KsInjectTransportFailure(3);
    };
    std::int32_t namedRef = 0;
    // sql.8 opens session 2 as SCOTT; the settings call is then sub-function 3 with 2 operands, S2
    // and SYSOWN.
    run(sqltest::module("MAIN", R"asm(
s2:     .literal "S2"
scott:  .literal "SCOTT"
pw:     .literal "tiger"
db:     .literal "\"SQLDB\""
owner:  .literal "SYSOWN"
        load.null
        load.lit db
        load.lit pw
        load.lit scott
        load.lit s2
        sql.8
        load.lit s2
        load.lit owner
        syscall.settings 3 2
        control.endblock)asm"));
    // Read after the run, since the program itself opens session 2 and the reconnect happens
    // inside it.
    namedRef = cs.connectionRef[2];
    EXPECT_EQ(machine->ec.errorFlag, 0) << machine->ec.messageNumber;
    EXPECT_GE(reads, 2) << "the read was sent again after the reconnect";
    EXPECT_EQ(cs.currentSession, 1);
    EXPECT_EQ(cs.connectionRef[1], mainRef) << "session 1 keeps its own connection";
    EXPECT_NE(namedRef, mainRef);
    EXPECT_EQ(cs.sessionStatus[2], SessionStatus::Ok);
    EXPECT_EQ(cs.catalogOwner[0], localOwner) << "the owners are put back";
    EXPECT_EQ(Trimmed(cs.connectUserName[2]), "SCOTT");
    EXPECT_EQ(cs.settings.nullValue, before.nullValue);
    EXPECT_EQ(cs.componentName, component);
    // Both sessions still talk to the server, each on its own connection.
    EXPECT_EQ(direct("COMMIT WORK"), 0);
    // Switched by hand so that the next COMMIT goes out on session 2, then put back to 1.
    cs.currentSession = 2;
    EXPECT_EQ(direct("COMMIT WORK"), 0);
    cs.currentSession = 1;
    EXPECT_EQ(cs.connectionRef[2], namedRef);
}

} // namespace
