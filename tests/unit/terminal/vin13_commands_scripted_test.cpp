// The editor's command line, prefix area and SYSEDIT through the editor loop
// on the scripted terminal (TALMA_KEYS, TALMA_SCREEN_LOG).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor_fixture.h"
#include "screen_access.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"

namespace {

namespace fs = std::filesystem;

class EditorLoop : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        RtInit(std::span<const char>(), &interrupt_);
        ::setenv("TALMA_SCREEN_LOG", (dir_ / "screen.log").c_str(), 1);
        gCommonState->settings.prefix = PrefixKind::No;
        setText(numbered(5));
    }
    void TearDown() override
    {
        if (HasFailure()) std::cout << content(dir_ / "screen.log");
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        EditorTest::TearDown();
    }
    // Runs the editor over the key script; F9 (the script's PF3) ends it.
    void edit(const std::string& script)
    {
        write(dir_ / "keys", script);
        ::setenv("TALMA_KEYS", (dir_ / "keys").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        ASSERT_EQ(ok, 1);
        gCommonState->sessionOpen[1] = 1;
        i52addset(screenState().keyBlock.active, kKeyF9);
        CommandLine command{};
        std::uint8_t key = 0;
        i10edit(area(), text_, state_, command, key);
        EXPECT_EQ(key, kKeyF9);
    }

    volatile std::uint8_t interrupt_ = 0;
};

// Screen row 23 is the command line, its text from screen column 7; body row
// r is screen row r + 2, its prefix field from screen column 2.
TEST_F(EditorLoop, ACommandTypedOnTheCommandLineRuns)
{
    edit("type 23 7 CHANGE /line/row/ * *\nkey ENTER\ntype 23 7 BOTTOM\nkey ENTER\nkey PF3\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4", "row 5"}));
    EXPECT_NE(content(dir_ / "screen.log").find("17212"), std::string::npos);
    EXPECT_EQ(state_.views[0].firstLine, 1); // five lines fit the body
}

TEST_F(EditorLoop, APrefixCommandTypedOnARowRuns)
{
    gCommonState->settings.prefix = PrefixKind::Left;
    edit("type 4 2 D2\nkey ENTER\ntype 3 2 \"\nkey ENTER\nkey PF3\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 1", "line 1", "line 4", "line 5"}));
}

TEST_F(EditorLoop, SyseditOnTheCommandLineReplacesTheText)
{
    const fs::path script = dir_ / "ed.sh";
    write(script, "#!/bin/sh\nprintf 'edited\\n' > \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    auto& setting = gCommonState->settings.sysEditor;
    setting.fill(' ');
    script.string().copy(setting.data(), setting.size());
    edit("type 23 7 SYSEDIT\nkey ENTER\nkey PF3\n");
    EXPECT_EQ(lines(), std::vector<std::string>{"edited"});
    EXPECT_EQ(state_.textChanged, 1);
}

} // namespace
