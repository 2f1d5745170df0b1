// A server database in a temporary data folder with the catalog of SYSDBA
// and a few users, modules stored as the catalog keeps them, and a
// CommonState logged on as one of the users.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exec_context.h"
#include "kscatalog.h"
#include "ksserver.h"
#include "kssession.h"
#include "rt.h"
#include "vdg60_programrun.h"
#include "vin02_commonstate.h"
#include "vin27_connect.h"
#include "vsp60_bytes.h"
#include "testkit/standin_server.h"

namespace cattest {

// Starts from a blank name and overwrites its front, so short names stay padded and longer ones
// are cut to the field.
inline Name18 name18(std::string_view text)
{
    Name18 name = blankName18();
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

// SetUp builds the folder, the catalogs and the users. A test then stores modules and grants,
// calls logon and runs its code against gCommonState. The helpers that write rows open the
// database file themselves, so they work before any logon.
class CatalogFixture : public ::testing::Test {
public:
    std::filesystem::path folder;
    std::string dbName = "catalog";

    void SetUp() override
    {
        // Process number and test name keep tests that run at the same time in separate folders.
        // Leftovers of an earlier run under the same name are removed first.
        folder = std::filesystem::temp_directory_path() /
                 ("talma-catalog-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ::setenv("TALMA_DATA", folder.c_str(), 1);
        testkit::UseStandInServer();
        std::string error;
        auto db = ks::Db::Open(ks::DatabasePath(dbName), true, error);
        ASSERT_TRUE(db) << error;
        // The calls on the database return something that tests true on failure, hence
        // ASSERT_FALSE for success here and in adminRow.
        ASSERT_FALSE(ks::CreateCatalog(*db, "SYSDBA"));
        ASSERT_FALSE(ks::CreateCatalog(*db, "THIRDCAT"));
        ASSERT_FALSE(ks::StoreUser(*db, {"ALICE", ks::UserKind::Resource, "SYSDBA", ""}, "SECRET"));
        ASSERT_FALSE(ks::StoreUser(*db, {"BOB", ks::UserKind::Resource, "SYSDBA", ""}, "SECRET"));
        // CAROL belongs to the second catalog, ALICE and BOB to SYSDBA, so a test can compare
        // users of different catalogs.
        ASSERT_FALSE(ks::StoreUser(*db, {"CAROL", ks::UserKind::Resource, "THIRDCAT", ""}, "SECRET"));
        KsClearFaults();
        // Set to null first, so that i02initstate does not start from the pointer an earlier test
        // left.
        gCommonState = nullptr;
        i02initstate(gCommonState);
    }

    void TearDown() override
    {
        KsClearFaults();
        // GoogleTest calls TearDown after a failed SetUp too, so the state may be missing or the
        // session not open. Clearing the flag keeps the reference from being released again.
        if (gCommonState != nullptr && gCommonState->sessionOpen[1] != 0) {
            RtRelease(gCommonState->connectionRef[1]);
            gCommonState->sessionOpen[1] = 0;
        }
        // Last, once the connection to the database in this folder has been released.
        std::filesystem::remove_all(folder);
    }

    // Rows written directly into the database file, as korval-admin does.
    void adminRow(const std::string& owner, const std::string& table, const std::vector<std::string>& columns,
                  const std::vector<std::optional<std::string>>& values)
    {
        std::string error;
        auto db = ks::Db::Open(ks::DatabasePath(dbName), false, error);
        ASSERT_TRUE(db) << error;
        // Read before the session is made, because the move below takes db away.
        const std::string local = ks::LocalOwner(*db);
        ks::Session s(std::move(db), 0, 0);
        s.LogOnAs({local, ks::UserKind::SuperDba, local, ""});
        ASSERT_FALSE(s.InsertRow(owner, table, columns, values));
        // Committed here, so the row is there for the connection that logon opens later.
        ASSERT_FALSE(s.Commit());
    }

    // The owner is the module's, while catalog names the owner of the table that the row goes
    // into. Columns and values match by position.
    void storeModule(const std::string& owner, const std::string& program, const std::string& module,
                     const std::string& version, const std::string& image,
                     const std::string& catalog = "SYSDBA")
    {
        adminRow(catalog, "SYSKELTORLIBRARY",
                 {"OBJTYPE", "OWNER", "APPLICATION", "MODULE", "PROGLANG", "SUBTYPE", "VERSION", "OBJ"},
                 {"MODULE", owner, program, module, "KELTOR", "CODE", version, image});
    }

    // The row names the program and its owner but no user, so the right to call belongs to the
    // program as a whole in that catalog.
    void grantCall(const std::string& catalog, const std::string& owner, const std::string& program)
    {
        adminRow(catalog, "SYSKELTCALL", {"OWNER", "APPLICATION", "PRIVILEGE"}, {owner, program, "CALL"});
    }

    // Logs session 1 on as the user.
    void logon(const std::string& user)
    {
        CommonState& s = *gCommonState;
        // i27connect is passed no names, so user, database, node and password must stand in entry
        // 1 of the state before it is called.
        s.userName[1] = name18(user);
        s.serverDb[1] = name18(dbName);
        s.serverNode[1].fill(' ');
        s.sessionName[1] = s.serverDb[1];
        s.connectUserName[1] = s.userName[1];
        std::array<char, 18> password{};
        password.fill(' ');
        // The password that SetUp stored for all three users; the state receives it in scrambled
        // form.
        std::copy_n("SECRET", 6, password.begin());
        s60pwscramble(password, s.scrambledPassword[1]);
        SessionStatus status = SessionStatus::Ok;
        std::array<char, 18> charset{};
        charset.fill(' ');
        i27connect(5, charset, status);
        // A failed assertion leaves this helper but not the calling test, which goes on without a
        // session.
        ASSERT_EQ(status, SessionStatus::Ok);
    }
};

// The fixture with an execution context on the CommonState.
class CatalogExecFixture : public CatalogFixture {
public:
    ExecContext ec{};

    void SetUp() override
    {
        // The base comes first because it makes gCommonState. The pointer is stored after
        // d60initexeccontext, so that the initialisation cannot overwrite it.
        CatalogFixture::SetUp();
        d60initexeccontext(ec);
        ec.commonState = gCommonState;
    }
};

} // namespace cattest
