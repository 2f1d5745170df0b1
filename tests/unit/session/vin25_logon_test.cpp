// The logon at start-up against the stand-in server: start modes, the batch
// flag, the direct connect and its failures, the stored connect data.
#include "runtime/core/catalog_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "rtlib/command_line.h"
#include "vin25_logon.h"
#include "vin50_screen.h"
#include "vin51_popups.h"

using cattest::name18;

namespace {

// Runs the start-up logon with different command lines and checks what it leaves behind: the
// return value, the message, the start record and session 1 in gCommonState. StartLogon::logon
// prepares the arguments and records and calls i25startlogon; other tests call the terminal check,
// i25storeconnect and i25setbatch directly. Password, key script and screen hooks are
// process-wide, so they are taken back after use.
std::string trimmed(std::span<const char> line)
{
    std::string s(line.begin(), line.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class StartLogon : public cattest::CatalogFixture {
public:
    LogonLine message{};
    StartRecord start;

    bool logon(std::vector<std::string> args)
    {
        // The line is not passed on, yet its arguments reach i25startlogon, so it has to stay
        // alive until that call returns.
        const rttest::CommandLine line(std::move(args));
        message.fill(' ');
        start = StartRecord{};
        start.componentType = 5;
        gCommonState->componentKind = 4;
        return i25startlogon(start, message);
    }

    void TearDown() override
    {
        ::unsetenv("TALMA_PASSWORD");
        CatalogFixture::TearDown();
    }
};

TEST_F(StartLogon, BatchCatalogStartConnectsDirectly)
{
    ::setenv("TALMA_PASSWORD", "secret", 1);
    ASSERT_TRUE(logon({"-u", "alice", "-d", dbName, "-p", "shop", "--batch"})) << trimmed(message);
    const CommonState& s = *gCommonState;
    EXPECT_EQ(s.batchMode, 1);
    EXPECT_EQ(s.sessionOpen[1], 1);
    EXPECT_EQ(s.sessionStatus[1], SessionStatus::Ok);
    // The user name is stored in upper case, the database name as it was given.
    EXPECT_EQ(s.userName[1], name18("ALICE"));
    EXPECT_EQ(s.sessionName[1], name18(dbName));
    EXPECT_EQ(s.userClass[1], 1);
    EXPECT_EQ(start.startMode, 6);
}

TEST_F(StartLogon, FailuresEndWithTheirMessage)
{
    ::setenv("TALMA_PASSWORD", "wrong", 1);
    EXPECT_FALSE(logon({"-u", "alice", "-d", dbName, "-p", "shop", "--batch"}));
    // trimmed cuts blanks only at the end, so the one in front of the code stays.
    EXPECT_EQ(trimmed(message).substr(0, 6), " -4008");
    EXPECT_EQ(gCommonState->sessionOpen[1], 0);

    // Incomplete connect data in batch: the connect is tried all the same.
    EXPECT_FALSE(logon({"-u", "alice", "-d", dbName, "-p", "shop", "--batch"}));
    EXPECT_EQ(trimmed(message).substr(0, 6), " -4008");

    ::setenv("TALMA_PASSWORD", "secret", 1);
    EXPECT_FALSE(logon({"-u", "alice", "-d", "nosuch", "-p", "shop", "--batch"}));
    EXPECT_EQ(trimmed(message).substr(0, 27), "Database nosuch not started");

    EXPECT_FALSE(logon({"-p", "shop", "--bogus"}));
    EXPECT_EQ(trimmed(message), "unknown option --bogus");

    // Without --batch a screen is needed, and there is none.
    EXPECT_FALSE(logon({"-u", "alice", "-d", dbName, "-p", "shop"}));
    EXPECT_EQ(trimmed(message), "The terminal screen is not accessible");
}

TEST_F(StartLogon, TheTerminalCheckOfTheStart)
{
    struct Case {
        std::string script;
        std::string message; // empty: the terminal is usable
    };
    // The second key list lacks only 5, the third 0 to 2, and either gap is refused. 20 x 143 has
    // 2860 cells, far fewer than the accepted 53 x 142 with 7526, so the width alone can refuse a
    // window; 54 x 142 is one row too many.
    const std::vector<Case> cases{
        {"@size 24 80\n", ""},
        {"@size 53 142\n", ""},
        {"@keys 0-4 6-74\n", "No function keys defined, command canceled"},
        {"@keys 3-74\n", "No function keys defined, command canceled"},
        {"@size 20 143\n", "The window size is too large"},
        {"@size 24 316\n", "The window size is too large"},
        {"@size 54 142\n", "The window size is too large"},
    };
    const std::string file = ::testing::TempDir() + "talma-check.keys";
    ::setenv("TALMA_KEYS", file.c_str(), 1);
    // The screen manager lies above the session: the start-up hands it over.
    i25setlogonhooks({i50openscreen, nullptr, [] { i51setlayout(1, 0, 1); }});
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before the terminal check runs.
        std::ofstream(file) << c.script;
        gCommonState->batchMode = 0;
        message.fill(' ');
        bool ok = false;
        i25checkterminal(message, ok);
        EXPECT_EQ(ok, c.message.empty()) << c.script;
        EXPECT_EQ(trimmed(message), c.message) << c.script;
        if (ok) {
            // One key line, no command line and one message line.
            const auto& areas = gCommonState->screen.areaRects[0];
            EXPECT_EQ(areas[4].top, areas[5].top - 1) << c.script;
            EXPECT_EQ(areas[3].top, 0) << c.script;
        }
    }
    ::unsetenv("TALMA_KEYS");
    // Empty hooks bring back the state without a screen, which the last check of
    // FailuresEndWithTheirMessage needs.
    i25setlogonhooks({});
    std::remove(file.c_str());
}

TEST_F(StartLogon, StartsWithoutAConnection)
{
    message.fill('x');
    // Here false comes with a blank message, which tells this start from a failed logon.
    EXPECT_FALSE(logon({"--no-database"}));
    EXPECT_EQ(gCommonState->batchMode, 1);
    EXPECT_EQ(gCommonState->sessionOpen[1], 0);
    EXPECT_EQ(trimmed(message), "") << "the caller's version line stays";

    // A code file in batch: nothing is sent, the session is marked down.
    EXPECT_TRUE(logon({"--file", "run.tkc", "--batch"}));
    EXPECT_EQ(gCommonState->sessionOpen[1], 0);
    EXPECT_EQ(gCommonState->sessionStatus[1], SessionStatus::MarkedDown);
    EXPECT_EQ(start.startMode, 2);
}

TEST_F(StartLogon, StoredConnectData)
{
    struct Case {
        std::uint8_t type;
        std::int16_t given;
        std::int16_t stored;
    };
    // The stored level depends on the type as well as on the level given: 7 becomes 0 for type 3
    // but 1 for types 4 and 5, while type 5 keeps 3 and type 2 turns it into 1. For type 1, -1
    // becomes 1 and 9 stays.
    const Case cases[] = {{2, 3, 1}, {3, 7, 0}, {3, 2, 2},  {4, 7, 1}, {5, 7, 1},
                          {5, 3, 3}, {6, 0, 3}, {1, -1, 1}, {1, 9, 9}};
    for (const Case& c : cases) {
        ConnectParams params;
        params.userName = name18("U");
        params.isolationLevel = c.given;
        params.sqlMode = {'o', 'r', 'a', 'c', 'o', 'm', 'p', ' '};
        i25storeconnect(c.type, params);
        EXPECT_EQ(gCommonState->isolationLevel[1], c.stored) << int{c.type} << " " << c.given;
        EXPECT_EQ(gCommonState->sqlMode[1], SqlMode::Oracle);
    }
    StartRecord s;
    // The modes expecting 1 come first, so mode 1 has to clear the flag actively and cannot pass
    // on a leftover 0.
    const std::pair<std::uint8_t, std::uint8_t> batch[] = {{2, 1}, {6, 1}, {1, 0}, {5, 0}, {7, 0}};
    for (auto [mode, expected] : batch) {
        s.componentType = 5;
        s.startMode = mode;
        i25setbatch(s);
        EXPECT_EQ(gCommonState->batchMode, expected) << int{mode};
    }
    // The last round left batchMode at 0, so the 1 expected below must come from this call.
    s.componentType = 3;
    s.startMode = 4;
    i25setbatch(s);
    EXPECT_EQ(gCommonState->batchMode, 1);
}

} // namespace
