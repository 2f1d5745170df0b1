// Shared pieces of the tests that talk to the stand-in server: blank-padded
// texts, a server database with user SCOTT in a temporary folder, and
// session 1 of the CommonState set up to log on to it as SCOTT.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common_state.h"
#include "kscatalog.h"
#include "ksserver.h"
#include "vin21_session.h"
#include "vsp60_bytes.h"
#include "testkit/standin_server.h"

namespace sessiontest {

// The text blank-padded (or cut) to N characters.
template <std::size_t N> std::array<char, N> Text(std::string_view s)
{
    std::array<char, N> a;
    a.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), a.begin());
    return a;
}

// A line without its trailing blanks.
inline std::string Trimmed(std::span<const char> line)
{
    std::string s(line.begin(), line.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline ScrambledPassword Scrambled(std::string_view clear)
{
    ScrambledPassword pw{};
    s60pwscramble(Text<18>(clear), pw);
    return pw;
}

// A fresh folder talma-<tag>-<pid> under the temporary directory as
// TALMA_DATA, holding server database `db` with the catalog of SYSOWN and the
// user SCOTT (RESOURCE, password TIGER).
inline void MakeScottDb(std::filesystem::path& folder, std::string_view tag, std::string_view db)
{
    folder = std::filesystem::temp_directory_path() /
             ("talma-" + std::string(tag) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TALMA_DATA", folder.c_str(), 1);
    testkit::UseStandInServer();
    std::string error;
    auto file = ks::Db::Open(ks::DatabasePath(db), true, error);
    ASSERT_TRUE(file) << error;
    ASSERT_FALSE(ks::CreateCatalog(*file, "SYSOWN"));
    ks::UserRecord scott{"SCOTT", ks::UserKind::Resource, "SCOTT", ""};
    ASSERT_FALSE(ks::StoreUser(*file, scott, "TIGER"));
}

inline void RemoveFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Session 1 names database `db` on the local node, user SCOTT, isolation
// level 1, for application VXR; the password is left to the caller.
inline void SetUpScottSession(CommonState& cs, std::string_view db)
{
    i21setappid(cs, Text<3>("VXR"));
    cs.serverDb[1] = Text<18>(db);
    cs.serverNode[1] = Text<64>("");
    cs.userName[1] = Text<18>("SCOTT");
    cs.connectUserName[1] = Text<18>("SCOTT");
    cs.isolationLevel[1] = 1;
}

} // namespace sessiontest
