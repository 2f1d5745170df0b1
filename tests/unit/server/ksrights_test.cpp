// Rights in the server: owners, GRANT and REVOKE, the catalog tables that only
// their owner and korval-admin write, the per-user tables, and the owner of
// created, altered and dropped objects.
#include <gtest/gtest.h>

#include "ks_test_client.h"
#include "kssession.h"

using namespace kstest;

namespace {

// Checks who may read, write, grant, create and drop, with one open connection for each of three
// users. SetUp stores EVE in the database before the three logons. Run then sends a statement and
// ends its transaction, so each step sees the committed effect of the steps before it and the
// order of the calls in a test matters. A refusal is -5001, while 100 means that the right was
// there, or the rows were filtered, and no row was left.
class Rights : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        std::string err;
        auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), false, err);
        ASSERT_TRUE(db) << err;
        // The result is an error that is empty on success, hence ASSERT_FALSE. The password is
        // stored in capitals while the logon below gives it in small letters, and that logon must
        // succeed.
        ASSERT_FALSE(ks::StoreUser(*db, {"EVE", ks::UserKind::Resource, "SYSDBA", ""}, "APPLE"));
        alice_ = As("ALICE", "secret");
        bob_ = As("BOB", "hunter2");
        eve_ = As("EVE", "apple");
    }
    int32_t As(std::string_view user, std::string_view pw)
    {
        int32_t ref = Open();
        Reply r = Connect(ref, user, pw);
        EXPECT_EQ(r.rc, 0) << r.Text();
        return ref;
    }
    // The return code and error position of a direct statement; its work is
    // committed (or, after an error, rolled back) so that the other users see it.
    std::pair<int, int> Run(int32_t ref, std::string_view sql)
    {
        Reply r = Direct(ref, sql);
        EXPECT_EQ(Direct(ref, r.rc == 0 || r.rc == 100 ? "COMMIT WORK" : "ROLLBACK WORK").rc, 0);
        // Beside a good result errPos can carry warning bits, so it is replaced by 0 and the pair
        // can be compared as a whole.
        return {r.rc, r.rc == 0 || r.rc == 100 ? 0 : r.errPos};
    }
    int32_t alice_ = 0, bob_ = 0, eve_ = 0;
};

constexpr int kRefused = -5001;

TEST_F(Rights, OtherUsersTablesOnlyThroughGrants)
{
    ASSERT_EQ(Run(alice_, "CREATE TABLE T (K FIXED(3) KEY, V CHAR(5))").first, 0);
    ASSERT_EQ(Run(alice_, "INSERT INTO T VALUES (1, 'a')").first, 0);
    struct Case {
        std::string_view sql;
        int pos; // of the table name
    };
    // Positions count from 1: "UPDATE " has 7 characters, so the table name starts at 8, and
    // "DELETE FROM " has 12, which gives 13. The last statement names the table twice, and the
    // first place is the one reported.
    const Case writes[] = {
        {"UPDATE ALICE.T SET V = 'b'", 8},
        {"DELETE FROM ALICE.T", 13},
        {"INSERT INTO ALICE.T VALUES (2, 'c')", 13},
        {"UPDATE ALICE.T SET V = 'b' WHERE K IN (SELECT K FROM ALICE.T)", 8},
    };
    const Case read{"SELECT FIRST V INTO :v FROM ALICE.T", 29};
    ASSERT_EQ(Run(bob_, read.sql), std::make_pair(kRefused, read.pos));
    for (const auto& c : writes) EXPECT_EQ(Run(bob_, c.sql), std::make_pair(kRefused, c.pos)) << c.sql;
    EXPECT_EQ(Run(bob_, "GRANT SELECT ON ALICE.T TO BOB").first, kRefused) << "only the owner grants";

    ASSERT_EQ(Run(alice_, "GRANT SELECT ON T TO BOB").first, 0);
    EXPECT_EQ(Run(bob_, read.sql).first, 0);
    EXPECT_EQ(Run(bob_, writes[0].sql).first, kRefused);
    ASSERT_EQ(Run(alice_, "GRANT UPDATE, DELETE ON T TO PUBLIC").first, 0);
    EXPECT_EQ(Run(bob_, writes[0].sql).first, 0);
    // PUBLIC reaches EVE too. The only row has K = 1, so a permitted DELETE of K = 5 finds nothing
    // and gives 100, where a missing right gives -5001.
    EXPECT_EQ(Run(eve_, "DELETE FROM ALICE.T KEY K = 5").first, 100);
    EXPECT_EQ(Run(eve_, writes[2].sql).first, kRefused) << "INSERT was not granted";
    ASSERT_EQ(Run(alice_, "REVOKE ALL ON T FROM PUBLIC").first, 0);
    EXPECT_EQ(Run(eve_, "DELETE FROM ALICE.T KEY K = 5").first, kRefused);
    ASSERT_EQ(Run(alice_, "REVOKE SELECT ON ALICE.T FROM BOB").first, 0);
    EXPECT_EQ(Run(bob_, read.sql).first, kRefused);
    EXPECT_EQ(Run(alice_, "GRANT FLY ON T TO BOB").first, -3005);
}

TEST_F(Rights, CatalogTablesAreWrittenByTheirOwnerOnly)
{
    const std::string_view refused[] = {
        "UPDATE SYSDBA.SYSKELTORLIBRARY SET OBJ = NULL",
        "DELETE FROM SYSDBA.SYSMESSAGES",
        "INSERT INTO SYSDBA.SYSKELTCALL VALUES ('EVE', 'X', 'CALL')",
        "INSERT INTO SYSDBA.SYSHELP VALUES ('ENG', 'X', 1, 'x', 'T ')",
        "GRANT INSERT ON SYSDBA.SYSMESSAGES TO PUBLIC",
        "DELETE FROM SYSDBA.SYSKELTLIB",
    };
    // ALICE is a DBA, and being one does not open the catalog tables for writing.
    for (int32_t who : {alice_, bob_, eve_})
        for (auto sql : refused) EXPECT_EQ(Run(who, sql).first, kRefused) << sql;
    // Everyone reads them.
    EXPECT_EQ(Run(bob_, "SELECT FIRST MSGTEXT INTO :t FROM SYSDBA.SYSMESSAGES").first, 100);
    // The table holds no row here, so 100 shows that the read was permitted.
    EXPECT_EQ(Run(bob_, "SELECT FIRST OBJTYPE INTO :t FROM SYSDBA.SYSKELTORLIBRARY").first, 100);
    EXPECT_EQ(Run(bob_, "SELECT FIRST OBJTYPE INTO :t FROM SYSDBA.SYSKELTLIB").first, 100);
}

TEST_F(Rights, PerUserTablesShowAndChangeOwnRowsOnly)
{
    ASSERT_EQ(Run(alice_, "INSERT SYSDBA.SYSSET_W SET USERNAME = 'ALICE', LANGUAGE = 'DEU'").first, 0);
    EXPECT_EQ(Run(bob_, "INSERT SYSDBA.SYSSET_W SET USERNAME = 'ALICE', LANGUAGE = 'ENG'").first, kRefused);
    ASSERT_EQ(Run(bob_, "INSERT SYSDBA.SYSSET_W SET USERNAME = 'BOB', LANGUAGE = 'ENG'").first, 0);
    for (auto table : {"SYSDBA.SYSSET_W", "SYSDBA.SYSSET_R"}) {
        const std::string from = std::string(" FROM ") + table;
        // A row of another user is not refused but hidden: the query finds nothing and gives 100.
        // INSERT and UPDATE differ, because a row written with another user's name is refused with
        // -5001.
        EXPECT_EQ(Run(bob_, "SELECT FIRST LANGUAGE INTO :l" + from + " WHERE USERNAME = 'ALICE'").first, 100)
            << table;
        EXPECT_EQ(Run(bob_, "SELECT FIRST LANGUAGE INTO :l" + from + " WHERE USERNAME = 'BOB'").first, 0);
    }
    EXPECT_EQ(Run(bob_, "DELETE FROM SYSDBA.SYSSET_W WHERE USERNAME = 'ALICE'").first, 100);
    // Without a WHERE this reaches BOB's row alone. The last check of the test proves it by
    // finding DEU still in ALICE's row.
    EXPECT_EQ(Run(bob_, "UPDATE SYSDBA.SYSSET_W SET LANGUAGE = 'FRA'").first, 0);
    EXPECT_EQ(Run(bob_, "UPDATE SYSDBA.SYSSET_W SET USERNAME = 'ALICE'").first, kRefused);
    EXPECT_EQ(Run(alice_, "SELECT FIRST LANGUAGE INTO :l FROM SYSDBA.SYSSET_W WHERE LANGUAGE = 'DEU'").first,
              0)
        << "BOB's update left ALICE's row alone";
}

TEST_F(Rights, StoredCommandsShowOwnAndGrantedOnly)
{
    std::string err;
    // This session writes to the database without packets, logged on as the owner of the catalog
    // tables, because the users under test may not write these rows for one another.
    ks::Session admin(ks::Db::Open(ks::DatabasePath("TESTDB"), false, err), 0, 0);
    admin.LogOnAs({"SYSDBA", ks::UserKind::SuperDba, "SYSDBA", ""});
    const std::vector<std::string> cols{"OBJTYPE", "AUTHOR", "COMMAND_NAME"};
    for (const char* cmd : {"MINE", "SHARED", "SECRET"})
        ASSERT_FALSE(admin.InsertRow("SYSDBA", "SYSQUERYLIBRARY", cols, {"QUERY", "ALICE", cmd}));
    ASSERT_FALSE(admin.InsertRow("SYSDBA", "SYSQUERYLIBRARY", cols, {"QUERY", "BOB", "OWN"}));
    ASSERT_FALSE(admin.InsertRow("SYSDBA", "SYSQUERY_GRANT", {"COMMAND_NAME", "GRANTEE", "AUTHOR"},
                                 {"SHARED", "BOB", "ALICE"}));
    // The users' connections see the rows only after the commit.
    ASSERT_FALSE(admin.Commit());
    for (auto table : {"SYSQUERY_CALL", "SYSQUERYLIBRARY"}) {
        const std::string q = std::string("SELECT FIRST AUTHOR INTO :a FROM SYSDBA.") + table + " WHERE ";
        EXPECT_EQ(Run(bob_, q + "COMMAND_NAME = 'OWN'").first, 0) << table;
        EXPECT_EQ(Run(bob_, q + "COMMAND_NAME = 'SHARED'").first, 0) << table;
        EXPECT_EQ(Run(bob_, q + "COMMAND_NAME = 'SECRET'").first, 100) << table;
        EXPECT_EQ(Run(alice_, q + "COMMAND_NAME = 'SECRET'").first, 0) << table;
    }
    // The grant lets BOB read SHARED but not delete it, so no row of ALICE is within his reach and
    // the answer is 100.
    EXPECT_EQ(Run(bob_, "DELETE FROM SYSDBA.SYSQUERYLIBRARY WHERE AUTHOR = 'ALICE'").first, 100);
}

TEST_F(Rights, DdlChecksTheParsedOwner)
{
    struct Case {
        std::string_view sql;
        int rc;
    };
    // The cases run in this order, and later ones need earlier ones: OWN must exist before its
    // view and its index, and OWN2 before it is dropped. Quoted columns such as "EVE.X" put the
    // user's name into the text without making EVE the owner, so a check that searched the text
    // would let the first statement pass.
    const Case cases[] = {
        {"CREATE TABLE SYSDBA.EVIL (\"EVE.X\" CHAR(1))", kRefused},
        {"CREATE VIEW SYSDBA.V AS SELECT * FROM SYSDBA.SYSMESSAGES", kRefused},
        {"CREATE TABLE \"SYSDBA\".EVIL2 (X CHAR(1), \"EVE.\" CHAR(1))", kRefused},
        {"CREATE INDEX I ON SYSDBA.SYSMESSAGES (MSGTEXT)", kRefused},
        {"DROP TABLE SYSDBA.SYSMESSAGES", kRefused},
        {"DROP VIEW SYSDBA.SYSSET_R", kRefused},
        {"DROP INDEX X ON SYSDBA.SYSHELP", kRefused},
        {"CREATE TABLE OWN (\"EVE.X\" CHAR(1))", 0},
        {"CREATE TABLE EVE.OWN2 (X CHAR(1))", 0},
        {"CREATE VIEW OWNV AS SELECT * FROM OWN", 0},
        {"CREATE VIEW OWNM AS SELECT * FROM SYSDBA.SYSMESSAGES", 0},
        {"CREATE VIEW PEEK AS SELECT * FROM ALICE.HIDDEN", kRefused},
        {"CREATE INDEX OWNI ON OWN (\"EVE.X\")", 0},
        {"DROP TABLE OWN2", 0},
    };
    ASSERT_EQ(Run(alice_, "CREATE TABLE HIDDEN (X CHAR(1))").first, 0);
    for (const auto& c : cases) EXPECT_EQ(Run(eve_, c.sql).first, c.rc) << c.sql;
    // "CREATE TABLE " takes 13 characters, so the owner starts at 14.
    EXPECT_EQ(Run(eve_, "CREATE TABLE SYSDBA.EVIL (X CHAR(1))"), std::make_pair(kRefused, 14))
        << "the position of the owner";
    EXPECT_EQ(Run(alice_, "CREATE TABLE EVE.GIFT (X CHAR(1))").first, kRefused)
        << "a DBA creates in its own schema too";
}

// A kept plan on the user's own table is checked again for the user that
// CURRENT USER makes current: what was the own table of one is another's
// table for the next.
TEST_F(Rights, AKeptPlanFollowsTheCurrentUser)
{
    {
        // The block ends this use of the database before VARDEN logs on.
        std::string err;
        auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), false, err);
        ASSERT_TRUE(db) << err;
        ASSERT_FALSE(ks::StoreUser(*db, {"VARDEN", ks::UserKind::Dba, "SYSDBA", ""}, "OWL"));
    }
    const int32_t varden = As("VARDEN", "owl");
    ASSERT_EQ(Run(varden, "CREATE TABLE T (K FIXED(3) KEY, V CHAR(5))").first, 0);
    ASSERT_EQ(Run(varden, "INSERT INTO T VALUES (1, 'own')").first, 0);
    const Reply parsed = ParseStmt(varden, "SELECT FIRST V INTO :v FROM T");
    ASSERT_EQ(parsed.rc, 0) << parsed.Text();
    // Executes the same parse id each time without parsing again, so a refusal can only come from
    // a check made at execution.
    const auto runKept = [&] {
        StartExecute(parsed.Pid());
        return Send(varden).rc;
    };
    // The name is filled with blanks to 18 characters, the width of a user name in the statement.
    const auto becomes = [&](std::string name) {
        name.resize(18, ' ');
        return Direct(varden, "CURRENT USER                  " + name, 15).rc;
    };
    EXPECT_EQ(runKept(), 0);
    ASSERT_EQ(becomes("BOB"), 0);
    EXPECT_EQ(runKept(), kRefused) << "BOB holds no right on VARDEN.T";
    ASSERT_EQ(becomes("VARDEN"), 0);
    EXPECT_EQ(runKept(), 0);
}

} // namespace
