// The talma command line, the start password and the user-key file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "rt.h"

namespace {

// An all-blank field gives npos + 1 = 0, so everything is erased. Zero bytes are not blanks and
// would stay, so a comparison with "" also shows that the field was blank-filled.
std::string trimmed(std::span<const char> field)
{
    std::string s(field.begin(), field.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Everything one RtGetStartParams call fills in, returned by value so that a test can hold and
// compare the results of several starts.
struct Start {
    ConnectParams params;
    std::array<char, 18> password{};
    StartRecord start;
    std::int16_t options = 0;
    std::array<char, 40> text{};
    bool ok = false;
};

// Points HOME at a folder of its own, because the user-key file is looked up as $HOME/.TRESK, and
// starts without a password variable. A test writes the key file and the variable it needs, then
// calls parse.
class StartParams : public ::testing::Test {
public:
    std::filesystem::path home;
    std::string savedHome;

    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        home = std::filesystem::temp_directory_path() / ("talma-start-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        if (const char* h = std::getenv("HOME")) savedHome = h;
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("TALMA_PASSWORD");
    }

    void TearDown() override
    {
        ::setenv("HOME", savedHome.c_str(), 1);
        ::unsetenv("TALMA_PASSWORD");
        std::filesystem::remove_all(home);
    }

    // The arguments are not handed to RtGetStartParams; the CommandLine object puts them in its
    // reach and therefore has to live until the call is done. The component type is set before the
    // call, as the caller's input, and must come back unchanged.
    Start parse(std::vector<std::string> args)
    {
        const rttest::CommandLine line(std::move(args));
        Start s;
        s.start.componentType = 5;
        RtGetStartParams(s.params, s.password, s.start, s.options, s.text, s.ok);
        return s;
    }

    // Replaces the whole file on each call. The mode is set with chmod after writing because the
    // mode at creation depends on the umask, and an existing file would keep its old one.
    void userKeyFile(const std::string& content, mode_t mode)
    {
        const auto path = home / ".TRESK";
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
    }
};

TEST_F(StartParams, EachStartModeHasItsWay)
{
    struct Case {
        std::vector<std::string> args;
        std::uint8_t mode;
    };
    // --batch raises the mode by one, from 1 to 2 for a file and from 5 to 6 for a program. The
    // short form -f, the --program=shop form and the order of the options make no difference.
    const Case cases[] = {
        {{"--file", "run.tkc"}, 1}, {{"-f", "run.tkc", "--batch"}, 2},
        {{"--program", "shop"}, 5}, {{"--batch", "--program=shop"}, 6},
        {{"--no-database"}, 7},     {{"--version"}, 7},
    };
    for (const Case& c : cases) {
        const Start s = parse(c.args);
        ASSERT_TRUE(s.ok) << c.args[0] << ": " << trimmed(s.text);
        EXPECT_EQ(s.start.startMode, c.mode) << c.args[0];
        EXPECT_EQ(s.start.componentType, 5);
    }
}

TEST_F(StartParams, FieldsOfTheStart)
{
    ::setenv("TALMA_PASSWORD", "secret", 1);
    // Mixes short and long options. User name and SQL mode come back in capitals, while database,
    // program and module keep their case. The quotes around the owner are removed, but those
    // inside the parameter text stay, since that text is passed on as given.
    const Start s =
        parse({"-u",          "alice", "-d",        "shopdb", "--program",     "shop",       "-m",
               "main",        "-o",    "\"Bob\"",   "-a",     "7 'two words'", "--sql-mode", "ansi",
               "--isolation", "2",     "--timeout", "30",     "--cache-limit", "100",        "--logon"});
    ASSERT_TRUE(s.ok) << trimmed(s.text);
    EXPECT_EQ(trimmed(s.params.userName), "ALICE");
    EXPECT_EQ(trimmed(s.params.serverDb), "shopdb");
    EXPECT_EQ(trimmed(s.params.serverNode), "");
    EXPECT_EQ(trimmed(s.start.program), "shop");
    EXPECT_EQ(trimmed(s.start.module), "main");
    EXPECT_EQ(trimmed(s.start.owner), "Bob");
    EXPECT_EQ(trimmed(s.start.parameterText), "7 'two words'");
    EXPECT_EQ(trimmed(s.params.sqlMode), "ANSI");
    EXPECT_EQ(s.params.isolationLevel, 2);
    EXPECT_EQ(s.params.timeout, 30);
    EXPECT_EQ(s.params.cacheLimit, 100);
    // Tests the single bit, so other option bits may be set as well.
    EXPECT_EQ(s.options & kLogonForceScreen, kLogonForceScreen);
    // Upper-cased as the logon screen takes it, and gone from the environment.
    EXPECT_EQ(trimmed(s.password), "SECRET");
    EXPECT_EQ(std::getenv("TALMA_PASSWORD"), nullptr);
    // The password is delivered in its own field only; the scrambled one in the connect parameters
    // stays zero.
    for (std::uint8_t b : s.params.scrambledPassword) EXPECT_EQ(b, 0);
}

TEST_F(StartParams, ThePasswordVariableIsWipedInPlaceAndCoreDumpsAreOff)
{
    ::setenv("TALMA_PASSWORD", "hidden1", 1);
    // Fetched before the start, because afterwards the variable is gone and getenv would give
    // null.
    const char* value = std::getenv("TALMA_PASSWORD"); // where /proc/PID/environ would show it
    ASSERT_NE(value, nullptr);
    const Start s = parse({"-u", "alice", "-d", "shopdb", "--program", "shop"});
    ASSERT_TRUE(s.ok) << trimmed(s.text);
    // All 7 characters of "hidden1" must have become zero bytes: no byte other than zero is found.
    // Removing the variable alone would leave the text in memory.
    EXPECT_EQ(std::string_view(value, 7).find_first_not_of('\0'), std::string_view::npos);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    ::prctl(PR_SET_DUMPABLE, 1); // for the tests that follow
}

// Single quotes are taken off and protect what they enclose, here the lower-case letters and the
// blank. Without them the password would be upper-cased.
TEST_F(StartParams, QuotedPasswordKeepsItsCase)
{
    ::setenv("TALMA_PASSWORD", "'Mixed Case'", 1);
    const Start s = parse({"--program", "shop"});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(trimmed(s.password), "Mixed Case");
}

TEST_F(StartParams, BadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // The over-long values are one past their limits: 19 for 18, 65 for 64 and 133 for 132.
    // --password is treated as an unknown option, so a password cannot be given on the command
    // line. The texts have to fit a field of 40 characters, which the SQL mode text fills exactly.
    const Case cases[] = {
        {{}, "give --file, --program or --no-database"},
        {{"--program", "a", "--file", "b"}, "--file, --program, --no-database: one"},
        {{"--password", "x", "--program", "a"}, "unknown option --password"},
        {{"--program"}, "option --program needs a value"},
        {{"--program", "a", "--user", "u", "--user", "v"}, "option --user given twice"},
        {{"--program", "ABCDEFGHIJKLMNOPQRS"}, "program name longer than 18 characters"},
        {{"--file", std::string(65, 'x')}, "code file name: 1 to 64 characters"},
        {{"--program", "a", "--params", std::string(133, 'x')}, "parameter text over 132 characters"},
        {{"--program", "a", "--sql-mode", "sybase"}, "SQL mode: KORVAL ANSI DB2 ORACLE ORACOMP"},
        {{"--program", "a", "--timeout", "soon"}, "--timeout needs a number"},
    };
    for (const Case& c : cases) {
        const Start s = parse(c.args);
        // The expected text names the case, as args[0] does not exist for the empty command line.
        EXPECT_FALSE(s.ok) << c.why;
        EXPECT_EQ(trimmed(s.text), c.why);
    }
}

TEST_F(StartParams, TooLongPasswordIsRefused)
{
    ::setenv("TALMA_PASSWORD", std::string(19, 'p').c_str(), 1);
    const Start s = parse({"--program", "shop"});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(trimmed(s.text), "password longer than 18 characters");
    // The password is refused, not cut to 18 characters, and the field is left blank.
    EXPECT_EQ(trimmed(s.password), "");
}

TEST_F(StartParams, UserKeyFile)
{
    // The fields of an entry are key, user, database, node and password, and the line starting
    // with # is skipped. The empty fourth field of SHOP means no node is given.
    userKeyFile("# keys\nSHOP|alice|shopdb||'Key Pass'\nOTHER|bob|otherdb|host1|x\n", 0600);
    ::setenv("TALMA_PASSWORD", "from-env", 1);
    // The key is found whatever its case: "shop" matches the entry SHOP, yet the parameters keep
    // it as typed. The entry's quoted password wins over the one in the environment.
    Start s = parse({"--program", "shop", "-k", "shop"});
    ASSERT_TRUE(s.ok) << trimmed(s.text);
    EXPECT_EQ(trimmed(s.params.userName), "ALICE");
    EXPECT_EQ(trimmed(s.params.serverDb), "shopdb");
    EXPECT_EQ(trimmed(s.password), "Key Pass");
    EXPECT_EQ(trimmed(s.params.userKey), "shop");

    // Options given as well take precedence; the variable's password is
    // used when the entry has none.
    userKeyFile("SHOP|alice|shopdb||\n", 0600);
    ::setenv("TALMA_PASSWORD", "from-env", 1);
    s = parse({"--program", "shop", "-k", "SHOP", "-u", "carol"});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(trimmed(s.params.userName), "CAROL");
    EXPECT_EQ(trimmed(s.password), "FROM-ENV");

    ConnectParams params;
    // The key is a fixed field, so the part behind the five letters must be blank before the
    // lookup.
    params.userKey.fill(' ');
    std::copy_n("OTHER", 5, params.userKey.begin());
    userKeyFile("OTHER|bob|otherdb|host1|x\n", 0600);
    std::array<char, 40> text{};
    bool ok = false;
    // The same lookup called directly, without a command line; it fills user, database and node
    // from the key alone.
    RtGetUserKey(params, text, ok);
    ASSERT_TRUE(ok) << trimmed(text);
    EXPECT_EQ(trimmed(params.userName), "BOB");
    EXPECT_EQ(trimmed(params.serverDb), "otherdb");
    EXPECT_EQ(trimmed(params.serverNode), "host1");
}

// Three refusals, each with its own text: a file others can read, a key without an entry and no
// file at all. In the first case the entry itself is good, so the blank password shows that
// nothing is taken from such a file.
TEST_F(StartParams, UserKeyFileMustBePrivate)
{
    userKeyFile("SHOP|alice|shopdb||secret\n", 0644);
    Start s = parse({"--program", "shop", "-k", "SHOP"});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(trimmed(s.text), "user-key file open to others: chmod 600");
    EXPECT_EQ(trimmed(s.password), "");

    // The same content with mode 0600 gets past the permission check, so the next refusal is about
    // the key.
    userKeyFile("SHOP|alice|shopdb||secret\n", 0600);
    s = parse({"--program", "shop", "-k", "NONE"});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(trimmed(s.text), "user key not in the user-key file");

    std::filesystem::remove(home / ".TRESK");
    s = parse({"--program", "shop", "-k", "SHOP"});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(trimmed(s.text), "no user-key file $HOME/.TRESK");
}

TEST_F(StartParams, UserKeyFileThatIsAFifoIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test. Mode 0600 leaves the kind of file as the reason for the
    // refusal.
    ASSERT_EQ(::mkfifo((home / ".TRESK").c_str(), 0600), 0);
    Start s = parse({"--program", "shop", "-k", "SHOP"});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(trimmed(s.text), "user-key file is not a plain file");
}

// Help leaves from inside the call with status 0, so it has to run in a child process. --version,
// in contrast, returns to the caller with start mode 7.
TEST_F(StartParams, HelpEndsTheProcess) { EXPECT_EXIT(parse({"--help"}), ::testing::ExitedWithCode(0), ""); }

} // namespace
