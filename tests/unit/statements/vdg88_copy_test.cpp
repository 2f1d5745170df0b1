// The save and restore loops against the stand-in server with injected
// replies: a full medium (-8020) becomes another medium with result 0, a
// user interrupt ends the transfer with 16801, the two packets take turns,
// the page message, an interrupted or failed restore leaves the target and
// the server's folder as they were, QUICKSAVE, and a utility session of a
// RESOURCE user is refused the copy.
#include "sql_fixture.h"

#include "kscatalog.h"
#include "kscopy.h"
#include "vdg56_trace.h"
#include "vdg70_heap.h"

#include <sqlite3.h>

namespace {

// CONNECT (2) of the utility session UTIL as user to db (the literals).
constexpr std::string_view kConnectUtil = R"(
        load.lit util
        load.lit user
        load.lit pw
        load.lit db
        load.null
        syscall.saverestore 2 5
)";
// After the CONNECT: 610 its sqlcode; the start of the copy (5) with the
// command cmd, 611 its code.
constexpr std::string_view kStartCopy = R"(
        load.sysvalue 7
        store.var 610
        load.lit util
        load.lit cmd
        load.ref 611
        syscall.saverestore 5 3
)";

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
        // The target of the restores, with no other connection open to it.
        auto target = ks::Db::Open(ks::DatabasePath("COPYDB"), true, error);
        ASSERT_TRUE(target) << error;
        ASSERT_FALSE(ks::CreateCatalog(*target, "SYSOWN"));
        ASSERT_FALSE(ks::StoreUser(*target, admin, "SECRET"));
    }

    // The text in message slot 1 of the running program.
    std::string messageSlot1() const
    {
        const Handle h = machine->rc.messageSlots[0];
        if (h == kNullHandle) return {};
        const auto bytes = d70valueaddr(machine->rc, h);
        return std::string(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::size_t>(d70length(machine->rc, h)));
    }

    // The files the copies leave beside the databases.
    static int temporaryFiles()
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            n += name.find(".save-") != std::string::npos || name.find(".restore-") != std::string::npos ||
                         name.find(".quick-") != std::string::npos
                     ? 1
                     : 0;
        }
        return n;
    }

    static std::string fileBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // CONNECT UTIL to COPYDB, RESTORE DATA, open save.dat for restore (13,
    // mode 5), DORESTORE (9), the end of the copy (6, not aborted), close,
    // RELEASE. 610 the connect, 611 the start, 616 another medium, 617 the
    // result, 618 the end's code.
    static std::string restoreProgram()
    {
        return sqltest::module("MAIN",
                               std::string(R"(
util:   .literal "UTIL"
user:   .literal "ADMIN"
pw:     .literal "secret"
db:     .literal "COPYDB"
cmd:    .literal "RESTORE DATA"
file:   .literal "save.dat"
)") + std::string(kConnectUtil) + std::string(kStartCopy) +
                                   R"(        load.null
        load.lit file
        load.int 5
        load.ref 612
        load.ref 613
        syscall.saverestore 13 5
        load.lit util
        load.var 612
        load.null
        load.int 0
        load.ref 616
        load.ref 617
        syscall.saverestore 9 6
        load.lit util
        load.null
        load.null
        load.ref 618
        syscall.saverestore 6 4
        load.null
        load.var 612
        load.ref 614
        load.ref 615
        syscall.saverestore 10 4
        load.lit util
        syscall.saverestore 3 1
        control.endblock
)",
                               20);
    }

    // CONNECT UTIL as the user, SAVE DATA, DOSAVE FN into save.dat, the end
    // of the copy, RELEASE. 611 the start's code, 612 pages, 613 another
    // medium, 614 the result, 615 the end's code.
    static std::string program(std::string_view user, std::string_view password = "secret",
                               std::string_view first = "", int pagesIn = 0)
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
)" + std::string(kConnectUtil) + std::string(kStartCopy) +
                                   R"(        load.int )" + std::to_string(pagesIn) +
                                   R"(
        store.var 612
        load.lit util
        load.lit file
        load.null
        load.int 1
        load.ref 612
        load.ref 613
        load.ref 614
        load.null
        load.null
        syscall.saverestore 7 9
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

TEST_F(SaveLoop, TheTwoPacketsTakeTurns)
{
    // Each OUTCOPY request goes in the other packet than the one holding the
    // reply whose pages are being written.
    std::vector<std::int16_t> packets;
    wire.before = [&packets](const sqltest::Wire::Request& r) {
        if (r.kind == 7) packets.push_back(gCommonState->currentPacket);
    };
    auto& m = run(program("ADMIN"));
    ASSERT_FALSE(m.failed()) << m.message();
    ASSERT_GE(packets.size(), 3u);
    for (std::size_t k = 0; k < packets.size(); ++k) EXPECT_EQ(packets[k], k % 2 == 0 ? 1 : 2) << k;
    EXPECT_EQ(gCommonState->currentPacket, 1) << "the packet in use is restored";
}

TEST_F(SaveLoop, ThePageMessageAtEveryFiftyPagesAndAtTheEnd)
{
    // The count starts from argument 5; the message in slot 1 changes after
    // the exchanges that reach 50 or 51, 100 or 101, ... and at the end.
    std::vector<std::string> shown;
    wire.before = [this, &shown](const sqltest::Wire::Request& r) {
        if (r.kind != 7) return;
        const std::string text = messageSlot1();
        if (shown.empty() || shown.back() != text) shown.push_back(text);
    };
    auto& m = run(program("ADMIN", "secret", "", 48));
    ASSERT_FALSE(m.failed()) << m.message();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "") << "nothing before the first exchange";
    EXPECT_EQ(shown[1], "      50 pages transferred");
    for (std::size_t k = 2; k < shown.size(); ++k) {
        const int count = std::stoi(shown[k].substr(0, 8));
        EXPECT_LE(count % 50, 1) << shown[k];
    }
    const int total = std::stoi(var(612).substr(4));
    EXPECT_EQ(total, 48 + static_cast<int>(std::filesystem::file_size("save.dat") / 4096));
    std::string last = std::to_string(total);
    last.insert(0, 8 - last.size(), ' ');
    EXPECT_EQ(messageSlot1(), last + " pages transferred") << "shown once more at the end";
}

TEST_F(SaveLoop, ARestoreThroughBothPacketsAndItsInterruptLeaveNothingBehind)
{
    ASSERT_FALSE(run(program("ADMIN")).failed());
    const std::string before = fileBytes(ks::DatabasePath("COPYDB"));
    // Interrupted at the third INCOPY: 16801, the rest of the file is read
    // without being sent, and the end of the copy finds no end page.
    static volatile std::uint8_t interrupt = 0;
    int incopies = 0;
    std::vector<std::int16_t> packets;
    wire.before = [&incopies, &packets](const sqltest::Wire::Request& r) {
        if (r.kind != 5) return;
        packets.push_back(gCommonState->currentPacket);
        if (++incopies == 3) interrupt = 1;
    };
    auto& m = run(restoreProgram(), 0, [](interp::Machine&) { gCommonState->interruptFlag = &interrupt; });
    gCommonState->interruptFlag = nullptr;
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(610), "int:0");
    EXPECT_EQ(var(611), "int:0");
    EXPECT_EQ(var(617), "int:16801");
    EXPECT_EQ(interrupt, 0) << "the byte is cleared";
    EXPECT_EQ(incopies, 3) << "nothing is sent after the interrupt";
    EXPECT_EQ(packets, (std::vector<std::int16_t>{2, 1, 2}));
    EXPECT_EQ(var(618), "int:-3004");
    EXPECT_EQ(fileBytes(ks::DatabasePath("COPYDB")), before);
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(SaveLoop, AServerErrorInTheMiddleOfARestoreLeavesNothingBehind)
{
    ASSERT_FALSE(run(program("ADMIN")).failed());
    const std::string before = fileBytes(ks::DatabasePath("COPYDB"));
    int incopies = 0;
    wire.before = [&incopies](const sqltest::Wire::Request& r) {
        if (r.kind == 5 && ++incopies == 2) KsInjectReturnCode(-9000, "Disk failure");
    };
    auto& m = run(restoreProgram());
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(617), "int:-9000");
    EXPECT_EQ(incopies, 2);
    EXPECT_EQ(var(616), "null") << "the file was read to its end page";
    EXPECT_EQ(var(618), "int:-3004");
    EXPECT_EQ(fileBytes(ks::DatabasePath("COPYDB")), before);
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(SaveLoop, ARestoreSendsEveryPageReadAlsoWhenTheMediumEndsInsideARequest)
{
    ASSERT_FALSE(run(program("ADMIN")).failed());
    // The medium cut to an odd number of pages before its end page: the last
    // request holds a text part only, and still goes to the server.
    const auto pages = static_cast<std::uintmax_t>(std::filesystem::file_size("save.dat") / 4096);
    const std::uintmax_t kept = (pages - 1) % 2 == 1 ? pages - 1 : pages - 2;
    std::filesystem::resize_file("save.dat", kept * 4096);
    std::uintmax_t sent = 0;
    wire.before = [&sent](const sqltest::Wire::Request& r) {
        if (r.kind != 5) return;
        const auto packet = gCommonState->current().all();
        sent += (kw::GetI16(packet, kw::kOffTextLength) > 0 ? 1 : 0) +
                (kw::GetI16(packet, kw::kOffDataLength) > 0 ? 1 : 0);
    };
    auto& m = run(restoreProgram());
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(617), "int:0");
    EXPECT_EQ(var(616), "int:1") << "another medium";
    EXPECT_EQ(sent, kept);
    EXPECT_EQ(var(618), "int:-3004") << "no end page: nothing replaced";
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(SaveLoop, ARestoreReplacesTheTarget)
{
    direct("CREATE TABLE SCOTT.STOCK (ID FIXED(5) KEY, QTY FIXED(5))");
    direct("INSERT INTO SCOTT.STOCK (ID, QTY) VALUES (7, 70)");
    direct("COMMIT WORK");
    ASSERT_FALSE(run(program("ADMIN")).failed());
    auto& m = run(restoreProgram());
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(617), "int:0");
    EXPECT_EQ(var(616), "null");
    EXPECT_EQ(var(618), "int:0");
    std::string error;
    auto target = ks::Db::Open(ks::DatabasePath("COPYDB"), false, error);
    ASSERT_TRUE(target) << error;
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(target->handle(), "SELECT QTY FROM \"SCOTT.STOCK\"", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 70);
    sqlite3_finalize(s);
    direct("DROP TABLE SCOTT.STOCK");
    direct("COMMIT WORK");
}

// CONNECT UTIL as the user, QUICKSAVE (15) with the command and `values`
// result arguments from 614 on; 612 its code, 613 sqltext.
std::string quickProgram(std::string_view user, std::string_view command, int values, bool utility = true)
{
    std::string refs;
    for (int k = 0; k < values; ++k) refs += "        load.ref " + std::to_string(614 + k) + "\n";
    return sqltest::module("MAIN",
                           std::string(R"(
util:   .literal "UTIL"
user:   .literal ")") + std::string(user) +
                               R"("
pw:     .literal "secret"
db:     .literal "SQLDB"
cmd:    .literal ")" + std::string(command) +
                               R"("
)" + std::string(kConnectUtil) +
                               "        " + (utility ? "load.lit util" : "load.null") +
                               R"(
        load.lit cmd
        load.ref 612
)" + refs + "        syscall.saverestore 15 " +
                               std::to_string(3 + values) + R"(
        load.sysvalue 9
        store.var 613
        load.lit util
        syscall.saverestore 3 1
        control.endblock
)",
                           20);
}

TEST_F(SaveLoop, AQuickSaveWritesTheServersSaveFileAndReturnsItsValues)
{
    const std::filesystem::path saved = ks::QuickSavePath(ks::DatabasePath("SQLDB"));
    std::filesystem::remove(saved);
    auto& m = run(quickProgram("ADMIN", "SAVE DATA QUICK", 4));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(612), "int:0");
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(var(614), "num:" + std::to_string(std::filesystem::file_size(saved) / 4096))
        << "the pages written";
    EXPECT_EQ(var(615).size(), std::string("str:YYYYMMDD").size()) << var(615);
    EXPECT_EQ(var(616).size(), std::string("str:HHHHMMSS").size()) << var(616);
    EXPECT_EQ(var(617), "null") << "not described: left alone";
    EXPECT_EQ(temporaryFiles(), 0);
    // The file is a save medium: volume page first, end page last.
    const std::string bytes = fileBytes(saved);
    EXPECT_EQ(bytes[4], 11);
    EXPECT_EQ(bytes[bytes.size() - 4096 + 4], 11);
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 4096 + 8]), 0xFF) << "volume -1";
}

TEST_F(SaveLoop, QuickSaveValuesFollowTheirDescriptions)
{
    // A NULL item (defined byte 255) gives null; fewer result arguments than
    // values take only the first.
    wire.after = [](const sqltest::Wire::Request& r, std::span<std::uint8_t> packet) {
        if (r.kind != 4 || r.text != "SAVE DATA QUICK") return;
        const int textLength = kw::GetI16(packet, kw::kOffTextLength);
        std::array<std::uint8_t, 8> info{};
        std::copy_n(packet.begin() + kw::kOffBody + 2 + 8, 8, info.begin()); // the date
        const int position = kw::GetI16(info, kw::kParamDataPos);
        packet[kw::kOffBody + static_cast<std::size_t>(textLength + position - 1)] = kw::kDefNull;
    };
    auto& m = run(quickProgram("ADMIN", "SAVE DATA QUICK", 2));
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(var(612), "int:0");
    EXPECT_TRUE(var(614).starts_with("num:"));
    EXPECT_EQ(var(615), "null");
}

TEST_F(SaveLoop, AQuickSaveOnlyOnAUtilitySessionAndOnlyOfItsOwnCommand)
{
    // Session 1 (SCOTT, no utility session) is refused; another command
    // text is not one.
    struct Case {
        bool utility;
        std::string_view command;
        std::string_view code;
    };
    for (const Case& c :
         {Case{false, "SAVE DATA QUICK", "int:-5001"}, Case{true, "SAVE DATA FAST", "int:-3005"}}) {
        auto& m = run(quickProgram("ADMIN", c.command, 3, c.utility));
        ASSERT_FALSE(m.failed()) << m.message();
        EXPECT_EQ(var(612), c.code) << c.command;
        EXPECT_NE(var(613), "null") << "the error line in sqltext";
        EXPECT_EQ(var(614), "null");
    }
}

TEST_F(SaveLoop, SubFunctionFourSendsRequest500)
{
    auto& m = run(sqltest::module("MAIN", R"(
t1:     .literal "first"
t2:     .literal "second"
        load.null
        load.lit t1
        load.lit t2
        syscall.saverestore 4 3
        control.endblock
)"));
    ASSERT_FALSE(m.failed()) << m.message();
    ASSERT_EQ(wire.count(500, mark), 1);
    const auto sent = std::find_if(wire.requests.begin() + static_cast<std::ptrdiff_t>(mark),
                                   wire.requests.end(), [](const auto& r) { return r.kind == 500; });
    EXPECT_EQ(sent->text, std::string("first") + std::string(15, ' ') + "second" + std::string(14, ' '));
}

} // namespace
