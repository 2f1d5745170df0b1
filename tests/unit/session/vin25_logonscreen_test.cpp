// The logon screen on the scripted terminal against the stand-in server:
// typed connect data, quoted and upper-cased passwords, a failed attempt
// with its message, leaving with F9, the option that forces the screen, and
// the password that never shows and is wiped once read.
#include "runtime/core/catalog_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rtlib/command_line.h"
#include "vdg50_main.h"
#include "vin25_logon.h"

namespace {

// The field cells of the logon screen on 24 x 80 (absolute rows, columns).
constexpr int kFieldRow = 20;
constexpr int kUserColumn = 18;
constexpr int kPasswordColumn = 56;

std::string trimmed(std::span<const char> line)
{
    std::string s(line.begin(), line.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

ScrambledPassword scrambled(std::string clear)
{
    std::array<char, 18> text;
    text.fill(' ');
    std::copy(clear.begin(), clear.end(), text.begin());
    ScrambledPassword out{};
    s60pwscramble(text, out);
    return out;
}

class LogonScreen : public cattest::CatalogFixture {
public:
    LogonLine message{};
    StartRecord start;
    // The runtime library and the server keep the byte they were given
    // beyond the test (the next fixture's catalog is made before it gives
    // its own), so it lives as long as the process, as talma's does.
    static inline volatile std::uint8_t interrupt = 0;

    void SetUp() override
    {
        interrupt = 0;
        CatalogFixture::SetUp();
        RtInit(std::span<const char>(), &interrupt);
        ::setenv("TALMA_SCREEN_LOG", (folder / "screen.log").c_str(), 1);
        i25setlogonhooks(d50logonhooks());
    }
    void TearDown() override
    {
        i25setlogonhooks({});
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        ::unsetenv("TALMA_PASSWORD");
        CatalogFixture::TearDown();
    }

    bool logon(const std::string& script, std::vector<std::string> args)
    {
        std::ofstream(folder / "logon.keys") << "@size 24 80\n" << script;
        ::setenv("TALMA_KEYS", (folder / "logon.keys").c_str(), 1);
        const rttest::CommandLine line(std::move(args));
        message.fill(' ');
        start = StartRecord{};
        start.componentType = 5;
        gCommonState->componentKind = 4;
        return i25startlogon(start, message);
    }

    std::string log()
    {
        std::ifstream in(folder / "screen.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Row r of screen n of the log (1-based), its text or its layer.
    std::string logRow(int n, int r, bool layer = false)
    {
        std::istringstream in(log());
        std::string line;
        const std::string head = "screen " + std::to_string(n) + ":";
        while (std::getline(in, line) && line.rfind(head, 0) != 0) { }
        for (int i = 1; i <= (layer ? 24 : 0) + r && std::getline(in, line);) ++i;
        return line;
    }
    std::string cells(int row, int column, int count)
    {
        const ScreenState& s = gCommonState->screen;
        const auto* base = s.termInfo.charBuffer + (row - 1) * s.termInfo.columns + column - 1;
        return std::string(base, base + count);
    }
};

TEST_F(LogonScreen, TypedConnectDataLogOnAndThePasswordNeverShows)
{
    ASSERT_TRUE(logon("type 20 18 alice\n"
                      "type 20 56 secret\n"
                      "type 21 18 catalog\n"
                      "key ENTER\n",
                      {"-p", "shop"}))
        << trimmed(message);
    const CommonState& s = *gCommonState;
    EXPECT_EQ(s.sessionOpen[1], 1);
    EXPECT_EQ(s.userName[1], cattest::name18("ALICE"));
    EXPECT_EQ(s.serverDb[1], cattest::name18("catalog"));
    EXPECT_EQ(s.scrambledPassword[1], scrambled("SECRET"));
    EXPECT_EQ(trimmed(message), "");

    // The logo, the labels and the key line of the screen.
    EXPECT_NE(logRow(1, 5).find("##"), std::string::npos);
    EXPECT_NE(logRow(1, 16).find("Talma"), std::string::npos);
    EXPECT_EQ(logRow(1, 20).substr(0, 22), "  USERNAME   ==> alice");
    EXPECT_EQ(logRow(1, 21).substr(2, 14), "SERVERDB   ==>");
    EXPECT_EQ(logRow(1, 22).substr(2, 14), "SERVERNODE ==>");
    EXPECT_NE(logRow(1, 23).find("3=End"), std::string::npos);
    // The typed password is in invisible cells (slot 11): never shown ...
    EXPECT_EQ(log().find("secret"), std::string::npos);
    EXPECT_EQ(logRow(1, kFieldRow, true).substr(kPasswordColumn - 1, 6), "mmmmmm");
    // ... and no longer in the array once read.
    EXPECT_EQ(cells(kFieldRow, kPasswordColumn, 20), std::string(20, ' '));
}

TEST_F(LogonScreen, AFailedAttemptShowsItsMessageAndWaitsAgain)
{
    ::setenv("TALMA_PASSWORD", "wrong", 1);
    ASSERT_TRUE(logon("type 20 56 secret\n"
                      "key ENTER\n",
                      {"-u", "alice", "-d", dbName, "-p", "shop"}))
        << trimmed(message);
    // The direct attempt failed; the screen came with its message and the
    // data of the start.
    EXPECT_NE(logRow(1, 24).find("-4008"), std::string::npos) << logRow(1, 24);
    EXPECT_EQ(logRow(1, kFieldRow).substr(kUserColumn - 1, 5), "ALICE");
    EXPECT_EQ(gCommonState->sessionOpen[1], 1);
}

TEST_F(LogonScreen, PasswordsBetweenQuotesKeepTheirCase)
{
    struct Case {
        std::string typed;
        std::string clear; // what is scrambled
    };
    const std::vector<Case> cases{
        {"\"Se cret\"", "Se cret"},
        {"'abc'", "abc"},
        {"secret", "SECRET"},
        {"Mixed Case", "MIXED CASE"},
    };
    for (const Case& c : cases) {
        // A wrong password: the screen waits again, then F3 (program F9) leaves.
        const bool right = c.clear == "SECRET";
        EXPECT_EQ(logon("type 20 18 bob\ntype 21 18 " + dbName + "\ntype 20 56 " + c.typed +
                            "\nkey ENTER\nkey PF3\n",
                        {"-p", "shop"}),
                  right)
            << c.typed;
        EXPECT_EQ(gCommonState->scrambledPassword[1], scrambled(c.clear)) << c.typed;
        if (right) {
            EXPECT_EQ(gCommonState->sessionOpen[1], 1) << "the right password connects";
            RtRelease(gCommonState->connectionRef[1]);
            gCommonState->sessionOpen[1] = 0;
        }
    }
}

TEST_F(LogonScreen, LeavingWithF9EndsWith99)
{
    for (const std::string key : {"PF3", "ENDKEY"}) {
        EXPECT_FALSE(logon("key " + key + "\n", {"-p", "shop"})) << key;
        EXPECT_EQ(gCommonState->sessionOpen[1], 0);
        EXPECT_EQ(trimmed(message), "") << key;
    }
    // A lost terminal leaves it too, instead of waiting.
    EXPECT_FALSE(logon("lose\n", {"-p", "shop"}));
    EXPECT_FALSE(logon("", {"-p", "shop"}));
    EXPECT_EQ(interrupt, 1);
}

TEST_F(LogonScreen, TheLogonOptionForcesTheScreen)
{
    ::setenv("TALMA_PASSWORD", "secret", 1);
    ASSERT_TRUE(
        logon("type 20 56 secret\nkey ENTER\n", {"-u", "alice", "-d", dbName, "-p", "shop", "--logon"}))
        << trimmed(message);
    EXPECT_NE(log().find("screen 1:"), std::string::npos);
    EXPECT_EQ(log().find("-4008"), std::string::npos) << "no attempt before the screen";
    RtRelease(gCommonState->connectionRef[1]);
    gCommonState->sessionOpen[1] = 0;

    // Without the option, complete data connect without a screen.
    ::setenv("TALMA_PASSWORD", "secret", 1);
    ASSERT_TRUE(logon("", {"-u", "alice", "-d", dbName, "-p", "shop"})) << trimmed(message);
    EXPECT_EQ(log().find("screen 1:"), std::string::npos);
}

} // namespace
