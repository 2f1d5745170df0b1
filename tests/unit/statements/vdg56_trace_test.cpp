// The execution trace: the file and its trace kinds, the line formats of the
// SQL lines, passwords kept out of the file, the call trace and the
// debugger's call-name stack.
#include "expr_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "korval_wire.h"
#include "vdg56_trace.h"
#include "vin21_session.h"

namespace {

// The trace writes talma.prot into the current directory, so the tests run in a directory named
// after the process id. That changes two things shared by the whole process, the current directory
// and gCommonState, and TearDown must put both back.
class Trace : public ExprTest {
protected:
    void SetUp() override
    {
        ExprTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("talma-trace-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        savedState = gCommonState;
        gCommonState = cs.get();
        cs->serverDb[1] = name("SQLDB");
        cs->sessionName[1] = name("");
    }

    void TearDown() override
    {
        // TearDown relies on d56traceclose accepting a trace that is already closed, as after
        // lines(), or was never opened, as in TheCallNameStack.
        d56traceclose(rc);
        gCommonState = savedState;
        // The process leaves the folder before it is deleted; otherwise the next test would start
        // in a directory that no longer exists.
        std::filesystem::current_path(oldCwd);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ExprTest::TearDown();
    }

    // The text must fit into a Name18, as the copy has no check of its own; an empty text gives an
    // all-blank name.
    static Name18 name(std::string_view s)
    {
        Name18 n = blankName18();
        std::copy(s.begin(), s.end(), n.begin());
        return n;
    }

    // The lines written since the header.
    std::vector<std::string> lines()
    {
        // Closing comes first so that the finished file is read; a test therefore calls this after
        // its last trace call. A missing file gives an empty result.
        d56traceclose(rc);
        std::ifstream in(folder / "talma.prot");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        if (!out.empty()) out.erase(out.begin());
        return out;
    }

    // A request of the kind with the text, as the statements trace it.
    void request(PacketKind kind, std::string_view text)
    {
        i21initpacket(*cs, kind);
        i21puttext4k(*cs, std::span<const char>(text.data(), text.size()),
                     static_cast<std::int32_t>(text.size()));
        d56tracesqlcmd(rc);
    }

    std::filesystem::path folder;
    std::filesystem::path oldCwd;
    CommonState* savedState = nullptr;
};

// Opening again sets the flags to the new byte plus whatever of 0x02 and 0x10 was set before: 0x01
// followed by 0x12 gives 0x12, and 0x12 followed by 0x00 is still 0x12.
TEST_F(Trace, TheFileOpensOnceAndTheKindsFollowTheOptionByte)
{
    d56traceopen(rc, 0x01);
    EXPECT_EQ(rc.traceOpen, 1);
    EXPECT_TRUE(d56tracing(rc));
    d56traceopen(rc, 0x12); // the call trace, and statements kept on
    EXPECT_EQ(rc.traceFlags, 0x12);
    EXPECT_TRUE(d56tracing(rc));
    d56traceopen(rc, 0x00); // 0x01 goes; 0x02 and 0x10 stay
    EXPECT_EQ(rc.traceFlags, 0x12);
    d56traceclose(rc);
    EXPECT_EQ(rc.traceOpen, 0);
    std::ifstream in(folder / "talma.prot");
    std::string header;
    std::getline(in, header);
    ASSERT_EQ(header.size(), 23u);
    EXPECT_TRUE(header.starts_with("** ") && header.ends_with(" **"));
    EXPECT_EQ(header[11], ' ');
}

TEST_F(Trace, AFileThatCannotBeOpenedLeavesTracingOff)
{
    // A directory under the file's name makes the open fail even for root, which permission bits
    // would not.
    std::filesystem::create_directory(folder / "talma.prot");
    d56traceopen(rc, 0x01);
    EXPECT_EQ(rc.traceOpen, 0);
    EXPECT_EQ(rc.traceFlags, 0);
    d56tracerc(rc, 100, 0); // nothing happens
    std::filesystem::remove(folder / "talma.prot");
}

TEST_F(Trace, ReturnCodeLines)
{
    d56traceopen(rc, 0x01);
    d56tracerc(rc, 100, 0);
    d56tracerc(rc, -8888, 1);
    // Four digits are only the least width of the code, so five are printed in full; a position of
    // 10000, like the negative one below, is shown as 0000.
    d56tracerc(rc, 12345, 10000);
    d56tracerc(rc, 0, -3);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "RC =0100      ERRORPOS= 0000",
                           "RC =-8888      ERRORPOS= 0001",
                           "RC =12345      ERRORPOS= 0000",
                           "RC =0000      ERRORPOS= 0000",
                       }));
}

TEST_F(Trace, CommandTextsAreCutInto72Characters)
{
    d56traceopen(rc, 0x01);
    // One character more than a line holds: the text takes a line of 72 and a line of 1, after the
    // blank line and the CMD line.
    const std::string text(73, 'x');
    request(PacketKind::Statement, text);
    const auto got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "  ");
    EXPECT_EQ(got[1], "CMD  TO SQLDB             /                   ");
    EXPECT_EQ(got[1].size(), 46u);
    EXPECT_EQ(got[2], std::string(72, 'x'));
    EXPECT_EQ(got[3], "x");
}

TEST_F(Trace, ExecuteRequestsShowTheirParseId)
{
    d56traceopen(rc, 0x01);
    i21initpacket(*cs, PacketKind::Execute);
    // The twelve bytes are shown in hex as three groups of four with a blank after each, the last
    // included: 4B 00 00 01 becomes 4B000001.
    const ParseId id{0x4B, 0, 0, 1, 0, 0, 0, 0x2A, 0, 0, 0, 0xFF};
    i21putparseid(*cs, id);
    d56tracesqlcmd(rc);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "PID=4B000001 0000002A 000000FF ");
}

TEST_F(Trace, PasswordsInTextsAreMasked)
{
    d56traceopen(rc, 0x01);
    // The mask is eight stars whatever the password's length, and it replaces the quotes too.
    // Keywords match in upper or lower case but only as whole words, so PASSWORDS is left alone;
    // the comma after pw1 ends the password, and :pw stays because it names a host variable.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"CREATE USER X PASSWORD secret DBA", "CREATE USER X PASSWORD ******** DBA"},
        {"alter password 'old pw' to \"new\"", "alter password ******** to ********"},
        {"CONNECT U IDENTIFIED BY pw1, x", "CONNECT U IDENTIFIED BY ********, x"},
        {"CREATE USER Y PASSWORD :pw", "CREATE USER Y PASSWORD :pw"},
        {"SELECT PASSWORDS FROM T", "SELECT PASSWORDS FROM T"},
    };
    for (const Case& c : cases) request(PacketKind::Statement, c.text);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3 * std::size(cases));
    // A request writes a blank line, the CMD line and, as these texts fit in 72 characters, one
    // text line; the text of case 1 is thus at index 5.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[3 * i + 2], cases[i].shown);
}

TEST_F(Trace, ValuesAreContinuedOnLinesOfTheirOwn)
{
    d56traceopen(rc, 0x01);
    // The label takes 6 of the 132 characters and leaves 126 for the value; the other 10 go on a
    // second line indented by 6.
    const std::string value(136, 'v');
    Handle h = make("s:" + value);
    d56tracevalue0(ec, rc, "IN  : ", h);
    d70release(rc, h);
    d56tracevalue(ec, rc, "OUT : ", 2, kNullHandle);
    h = make("n:2.5");
    d56tracevalue0(ec, rc, "OUT : ", h);
    d70release(rc, h);
    const auto got = lines();
    // Every character is written and no line passes 132 characters.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "IN  : " + std::string(126, 'v'));
    EXPECT_EQ(got[1], "      " + std::string(10, 'v'));
    EXPECT_EQ(got[2], "  OUT : NULL");
    EXPECT_EQ(got[3], "OUT : 2.5");
}

TEST_F(Trace, RowConnectReleaseAndLabelLines)
{
    d56traceopen(rc, 0x01);
    d56tracerow(rc, 7);
    d56traceconnect(rc, name("S2"), name("SCOTT"), name("SQLDB"));
    d56tracerelease(rc, name("S2"));
    d56tracelabel(rc, {'T', 'R', 'Y', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 3);
    const auto got = lines();
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], "ROW 0007 " + std::string(50, '-'));
    // The three names are filled to 18 characters each: 8 + 18 + 3 + 18 + 3 + 18 = 68.
    EXPECT_EQ(got[2].size(), 68u);
    EXPECT_TRUE(got[2].starts_with("CONNECT S2                AS SCOTT             AT SQLDB"));
    EXPECT_EQ(got[4], "RELEASE S2                ");
    EXPECT_EQ(got[5], " ");
    EXPECT_EQ(got[6], "TRY");
}

TEST_F(Trace, NamedValueAndKeyLines)
{
    const std::array<char, 10> flag{'F', 'L', 'A', 'G', ' ', ' ', ' ', ' ', ' ', ' '};
    // The length argument decides how much is added, so the D and the zero bytes behind it stay
    // out of the line.
    const std::array<char, 20> piece{'A', 'B', 'C', 'D'};
    TraceLine line;
    d56lineadd20(line, piece, 3);
    d56lineadd40(line, std::array<char, 40>{'x', 'y'}, 2);
    d56lineadd10(line, flag, 4);
    EXPECT_EQ(std::string(line.text.begin(), line.text.begin() + line.len), "ABCxyFLAG");

    d56tracebool(rc, 2, flag, true); // nothing before statement tracing
    d56traceopen(rc, 0x01);
    d56tracebool(rc, 2, flag, true);
    d56tracebool(rc, 0, flag, false);
    d56tracenum(rc, 1, flag, -42);
    d56tracetext(rc, 0, flag, "some text");
    ModuleKey key;
    key.owner = name("ALICE");
    key.program = name("SHOP");
    key.module = name("MAIN");
    ParseId id{};
    id[11] = 0xAB;
    d56tracekeyline(rc, id, key);
    const std::vector<std::string> expected = {
        "  FLAG      TRUE",
        "FLAG      FALSE",
        " FLAG      -42",
        "FLAG      some text",
        "00000000 00000000 000000AB ALICE.SHOP.MAIN",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(Trace, StatementLinesWaitForStatementTracing)
{
    d56traceopen(rc, 0x02); // the call trace only
    d56tracerc(rc, 0, 0);
    ModuleKey key;
    key.owner = name("KORVAL");
    key.program = name("SHOP");
    key.module = name("");
    ec.nestingLevel = 2;
    // Nesting level 2 gives the two leading blanks, and a last argument of 0 puts a "<" before the
    // name. The blank module name leaves its dot at the end.
    d56tracecall(ec, rc, key, 1);
    d56tracecall(ec, rc, key, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"  KORVAL.SHOP.", "  <KORVAL.SHOP."}));
}

// The calls are kept in one string: a push appends the name and a separator, a pop cuts back to
// the separator before it, and popping the last name leaves null, not an empty string.
TEST_F(Trace, TheCallNameStack)
{
    rc.debugBytes[0] = 1;
    cs->serverUserName[1] = name("SCOTT");
    rc.currentModule.owner = name("KORVAL");
    rc.currentModule.program = name("SHOP");
    rc.currentModule.module = name("MAIN");
    d56dbgpushcall(ec, rc);
    rc.currentModule.owner = name("SCOTT"); // the user's own: no owner shown
    rc.currentModule.module = name("ORDERS");
    d56dbgpushcall(ec, rc);
    const char sep = static_cast<char>(kCallNameSeparator);
    EXPECT_EQ(describe(rc.debuggerHandles[0]), std::string("s:KORVAL/SHOP/MAIN") + sep + "SHOP/ORDERS" + sep);
    d56dbgpopcall(ec, rc);
    EXPECT_EQ(describe(rc.debuggerHandles[0]), std::string("s:KORVAL/SHOP/MAIN") + sep);
    d56dbgpopcall(ec, rc);
    EXPECT_EQ(describe(rc.debuggerHandles[0]), "null");
    rc.debugBytes[0] = 0;
    d56dbgpushcall(ec, rc); // not kept without the debug byte
    EXPECT_EQ(describe(rc.debuggerHandles[0]), "null");
}

} // namespace
