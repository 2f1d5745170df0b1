// The save loop against the stand-in server with injected replies: a full
// medium (-8020) becomes another medium with result 0, a user interrupt
// ends the transfer with 16801, and a utility session of a RESOURCE user is
// refused the copy.
#include "sql_fixture.h"

#include "kscatalog.h"
#include "vdg56_trace.h"

namespace {

class SaveLoop : public sqltest::SqlProgram {
protected:
    static void SetUpTestSuite()
    {
        SqlProgram::SetUpTestSuite();
        std::string error;
        auto file = ks::Db::Open(ks::DatabasePath("SQLDB"), false, error);
        ASSERT_TRUE(file) << error;
        ks::UserRecord admin{"ADMIN", ks::UserKind::Dba, "ADMIN", ""};
        ASSERT_FALSE(ks::StoreUser(*file, admin, "SECRET"));
    }

    // CONNECT UTIL as the user, SAVE DATA, DOSAVE FN into save.dat, the end
    // of the copy, RELEASE. 611 the start's code, 612 pages, 613 another
    // medium, 614 the result, 615 the end's code.
    static std::string program(std::string_view user, std::string_view password = "secret",
                               std::string_view first = "")
    {
        return sqltest::module("MAIN",
                               std::string(R"(
util:   .literal "UTIL"
user:   .literal ")") + std::string(user) +
                                   R"("
pw:     .literal ")" + std::string(password) +
                                   R"("
db:     .literal "SQLDB"
cmd:    .literal "SAVE DATA"
file:   .literal "save.dat"
)" + std::string(first) + R"(
        load.lit util
        load.lit user
        load.lit pw
        load.lit db
        load.null
        syscall.saverestore 2 5
        load.sysvalue 7
        store.var 610
        load.lit util
        load.lit cmd
        load.ref 611
        syscall.saverestore 5 3
        load.lit util
        load.lit file
        load.null
        load.int 1
        load.int 0
        load.ref 613
        load.ref 614
        load.null
        load.null
        syscall.saverestore 7 9
        load.var 605
        store.var 612
        load.lit util
        load.int 1
        load.int 1
        load.ref 615
        syscall.saverestore 6 4
        load.lit util
        syscall.saverestore 3 1
        control.endblock
)",
                               20);
    }
};

TEST_F(SaveLoop, AFullMediumAsksForAnother)
{
    int outcopies = 0;
    wire.before = [&outcopies](const sqltest::Wire::Request& r) {
        if (r.kind == 7 && ++outcopies == 2) KsInjectReturnCode(-8020, "Medium full");
    };
    auto& m = run(program("ADMIN"));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(610), "int:0");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(613), "int:1") << "another medium";
    EXPECT_EQ(var(614), "int:0");
    EXPECT_EQ(std::filesystem::file_size("save.dat"), 2u * 4096u) << "the pages of the first reply";
}

TEST_F(SaveLoop, AnInterruptEndsTheTransfer)
{
    wire.before = [](const sqltest::Wire::Request& r) {
        if (r.kind == 7 && gCommonState->interruptFlag != nullptr) *gCommonState->interruptFlag = 1;
    };
    static volatile std::uint8_t interrupt = 0;
    auto& m = run(program("ADMIN"), 0, [](interp::Machine&) { gCommonState->interruptFlag = &interrupt; });
    EXPECT_EQ(var(614), "int:16801");
    EXPECT_EQ(interrupt, 0) << "the byte is cleared";
    gCommonState->interruptFlag = nullptr;
    (void)m;
}

TEST_F(SaveLoop, TheTraceShowsTheFilesTheCopyAndThePages)
{
    std::filesystem::remove(folder / "talma.prot");
    auto& m = run(program("ADMIN", "secret", "        load.marker 1"));
    ASSERT_FALSE(m.failed()) << m.message();
    d56traceclose(m.rc);
    const auto lines = traceLines();
    // A line, its trailing blanks not counted.
    auto has = [&lines](std::string_view wanted) {
        return std::any_of(lines.begin(), lines.end(), [wanted](const std::string& l) {
            return std::string_view(l).substr(0, l.find_last_not_of(' ') + 1) == wanted;
        });
    };
    EXPECT_TRUE(has("OPEN FILE")) << "the open of the save file";
    EXPECT_TRUE(has("    Open Mode:voverwrite"));
    EXPECT_TRUE(has("    ...")) << "after the tenth page";
    EXPECT_TRUE(has("    SAVE DATA")) << "INITCOPY: its command";
    EXPECT_TRUE(has("    OUTCOPY"));
    EXPECT_TRUE(has("    Another:  FALSE"));
    EXPECT_TRUE(has("    Rc:   0"));
    EXPECT_TRUE(has("CLOSEOUTCOPY ABORT"));
    EXPECT_TRUE(has("    Rc :      0"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("    1. PAGE:  00000000  0B000000");
    })) << "the volume page: type 11 at byte 5";
}

TEST_F(SaveLoop, AResourceUserGetsNoUtilitySession)
{
    auto& m = run(program("SCOTT", "tiger"));
    EXPECT_EQ(var(610), "int:-5001");
    (void)m;
}

} // namespace
