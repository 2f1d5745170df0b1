// A session to the stand-in server (database with user SCOTT and the
// catalog of SYSOWN) and the scripted terminal with its screen log, for the
// help viewer and the long-value browser.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kscatalog.h"
#include "ksserver.h"
#include "rt.h"
#include "screen_access.h"
#include "session/server_db.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"

// Connects to a server database shared by the test suite, runs the terminal from a key script and
// reads the logged screens back. The database is created once per suite, while the session, the
// common state and the help table are set up again for a test. A test inserts help lines, calls
// open with its script, runs the viewer and then inspects screens. Since open passes the file
// names through the environment, it has to come before the code that reads keys.
class HelpFixture : public ::testing::Test {
public:
    static inline std::filesystem::path folder;
    std::filesystem::path dir;
    volatile std::uint8_t interrupt = 0;

    static void SetUpTestSuite() { sessiontest::MakeScottDb(folder, "help", "HELPDB"); }
    static void TearDownTestSuite() { sessiontest::RemoveFolder(folder); }

    void SetUp() override
    {
        // The folder is named after the test, so key scripts and logs of different tests do not
        // mix.
        dir = folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
        // Injected faults are cleared before and after a test, as one left over would hit a later
        // request.
        KsClearFaults();
        RtInit(std::span<const char>(), &interrupt);
        i02initstate(gCommonState);
        i52setproductname("Korval");
        // The session data and the scrambled password have to be in the common state before
        // i27connect is called.
        sessiontest::SetUpScottSession(*gCommonState, "HELPDB");
        gCommonState->scrambledPassword[1] = sessiontest::Scrambled("TIGER");
        SessionStatus st = SessionStatus::Ok;
        i27connect(4, sessiontest::Text<18>(""), st);
        ASSERT_EQ(st, SessionStatus::Ok);
        // The database outlives a test, so lines inserted by an earlier one are removed here.
        admin("DELETE FROM \"SYSOWN.SYSHELP\"");
    }
    void TearDown() override
    {
        // The session is released while the common state it takes still exists.
        i21release(*gCommonState);
        i02freestate(gCommonState);
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        KsClearFaults();
    }

    // Runs SQL on the database file, as korval-admin does.
    static void admin(const std::string& sql)
    {
        std::string error;
        auto db = ks::Db::Open(ks::DatabasePath("HELPDB"), false, error);
        ASSERT_TRUE(db) << error;
        // Exec returns a value that tests false on success.
        ASSERT_FALSE(db->Exec(sql)) << sql;
    }
    // A quote inside the text is doubled, so O'NEIL becomes 'O''NEIL'.
    static std::string quoted(const std::string& s)
    {
        std::string out = "'";
        for (char c : s) {
            if (c == '\'') out += '\'';
            out += c;
        }
        return out + "'";
    }
    static void helpLine(const std::string& topic, int n, const std::string& line, const std::string& mode)
    {
        admin("INSERT INTO \"SYSOWN.SYSHELP\" VALUES ('ENG', " + quoted(topic) + ", " + std::to_string(n) +
              ", " + quoted(line) + ", " + quoted(mode) + ")");
    }

    bool open(const std::string& script)
    {
        // The temporary stream is closed at the end of the statement, so the script is complete on
        // disk before the screen is opened.
        std::ofstream(dir / "keys") << script;
        ::setenv("TALMA_KEYS", (dir / "keys").c_str(), 1);
        ::setenv("TALMA_SCREEN_LOG", (dir / "screens").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        return ok == 1;
    }

    // The screens of the log: each block's character rows.
    std::vector<std::vector<std::string>> screens()
    {
        std::ifstream in(dir / "screens");
        std::vector<std::vector<std::string>> out;
        std::string line;
        const int rows = screenState().termInfo.rows;
        while (std::getline(in, line)) {
            // A block starts with a line "screen ", followed by two groups of rows. The first
            // holds the characters, the second has the same number of rows for the attributes;
            // both go into one vector.
            if (line.rfind("screen ", 0) != 0) continue;
            std::vector<std::string> block;
            for (int r = 0; r < rows && std::getline(in, line); ++r) block.push_back(line);
            for (int r = 0; r < rows && std::getline(in, line); ++r) block.push_back(line);
            out.push_back(block);
        }
        return out;
    }
    static bool shows(const std::vector<std::string>& screen, const std::string& text)
    {
        // The search covers the character rows in the first half, so letters in the attribute rows
        // cannot match.
        const std::size_t half = screen.size() / 2;
        for (std::size_t r = 0; r < half; ++r) {
            if (screen[r].find(text) != std::string::npos) return true;
        }
        return false;
    }
    static void message(std::int16_t number, const std::string& text)
    {
        // The cache takes a line of 141 characters: shorter text is padded with blanks, longer
        // text is cut.
        std::array<char, 141> line;
        line.fill(' ');
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 141), line.begin());
        i03cachestore(number, line);
    }
};
