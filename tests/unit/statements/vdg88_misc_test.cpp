// System-call groups 41 and 21 on argument arrays made by hand: the
// scramblings, waits that return at once, the client identification, the
// environment, Ctrl-C ignored and used again, sub-function 10, the user
// key and group 21's aliases, SQLAT now and refused.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "rt.h"
#include "syscall_fixture.h"
#include "vdg88_syscalls.h"
#include "vsp60_bytes.h"

namespace {

using syscalltest::Arg;

// Drives the system calls of groups 41 and 21 with arguments made in C++ and compares what comes
// back in them. The fixture turns a list of values into an argument array, runs one sub-function
// and returns every argument as text: "str:", "int:" or "null". An empty {} is a null argument,
// and index 1 of the result is argument 2. The call here hides the one of SyscallArgs, so group 21
// is reached by the qualified name. Tests that change the interrupt flag or the environment put it
// back themselves.
class Services : public syscalltest::SyscallArgs {
protected:
    std::vector<std::string> call(std::int16_t subfunction, const std::vector<Arg>& in)
    {
        return SyscallArgs::call(d88sysmisc, subfunction, in);
    }
};

std::string scrambled(std::string_view clear, bool alternative)
{
    std::array<unsigned char, 18> padded{};
    // The scrambling works on 18 bytes, so a shorter password is filled up with blanks first. The
    // result gets the "str:" prefix to match the form in which call returns a text.
    padded.fill(' ');
    std::copy(clear.begin(), clear.end(), padded.begin());
    ScrambledPassword out{};
    if (alternative) {
        s60pwscramblealt(padded, out);
    } else {
        s60pwscramble(padded, out);
    }
    return "str:" + std::string(out.begin(), out.end());
}

TEST_F(Services, ScramblingUpperCasesThePassword)
{
    // Sub-function 3 uses the alternative scrambling and 5 the plain one. The check that the two
    // differ for SECRET makes sure that a mix-up would be noticed.
    const auto lower = call(3, {std::string("secret"), {}});
    EXPECT_EQ(lower[1], scrambled("SECRET", true));
    EXPECT_EQ(call(3, {std::string("SECRET"), {}})[1], lower[1]);
    EXPECT_EQ(call(5, {std::string("secret"), {}})[1], scrambled("SECRET", false));
    EXPECT_NE(scrambled("SECRET", false), scrambled("SECRET", true));
    // Without a second argument there is no place for the result, and the password itself must
    // stay as given, not even upper-cased.
    EXPECT_EQ(call(3, {std::string("secret")}), (std::vector<std::string>{"str:secret"}))
        << "one argument: nothing returned";
    // Group 21's first sub-function is the same call.
    EXPECT_EQ(SyscallArgs::call(d88sysgroup21, 1, {std::string("secret"), {}})[1], lower[1]);
}

TEST_F(Services, WaitsThatReturnAtOnce)
{
    volatile std::uint8_t interrupt = 0;
    // The machine reads the flag through this pointer. It is turned to a local for the test and
    // must be turned back before the local goes out of scope, which is why the checks between are
    // EXPECTs that do not leave the test.
    volatile std::uint8_t* const saved = m.ec.commonState->interruptFlag;
    m.ec.commonState->interruptFlag = &interrupt;
    const auto start = std::chrono::steady_clock::now();
    // Zero, a negative number and a text are no time to wait for, so each call returns at once.
    call(2, {0});
    call(2, {-1});
    call(2, {std::string("x")});
    interrupt = 1;
    call(2, {100000}); // a pending interrupt: no wait
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(interrupt, 1) << "the wait leaves the interrupt to the loop";
    m.ec.commonState->interruptFlag = saved;
}

TEST_F(Services, ClientIdAndEnvironment)
{
    std::array<char, 18> id{};
    RtGetClientId(id);
    std::string expected(id.begin(), id.end());
    // The id comes in 18 bytes filled up with blanks, while the argument holds it without them.
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(call(6, {{}}), (std::vector<std::string>{"str:" + expected}));

    ::setenv("TALMA_TEST_VALUE", "a value  ", 1);
    ::setenv("TALMA_PASSWORD", "hidden", 1);
    ::unsetenv("TALMA_TEST_UNSET");
    // The two blanks at the end of the value are dropped.
    EXPECT_EQ(call(7, {std::string("TALMA_TEST_VALUE"), {}})[1], "str:a value");
    EXPECT_EQ(call(7, {std::string("TALMA_TEST_UNSET"), {}})[1], "null");
    EXPECT_EQ(call(7, {std::string("TALMA_PASSWORD"), {}})[1], "null") << "never reported";
    // A null name also clears the second argument: "old" must not be left there as if it were an
    // answer.
    EXPECT_EQ(call(7, {{}, std::string("old")})[1], "null");
    // A name longer than 64 characters is no name cut to 64.
    const std::string longName(64, 'V');
    ::setenv(longName.c_str(), "cut", 1);
    // 64 characters are the longest name looked up. With the W it has 65, and a cut would find the
    // variable and give "cut" in place of null.
    EXPECT_EQ(call(7, {longName, {}})[1], "str:cut");
    EXPECT_EQ(call(7, {longName + "W", {}})[1], "null");
    ::unsetenv(longName.c_str());
    ::unsetenv("TALMA_PASSWORD");
    ::unsetenv("TALMA_TEST_VALUE");
}

TEST_F(Services, CtrlCIgnoredThenUsedAgain)
{
    volatile std::uint8_t interrupt = 0;
    volatile std::uint8_t* const saved = m.ec.commonState->interruptFlag;
    m.ec.commonState->interruptFlag = &interrupt;
    call(8, {});
    EXPECT_EQ(m.ec.ignoreInterrupt, 1);
    // Stands for a Ctrl-C pressed between the two calls. Sub-function 9 must clear it, or it would
    // take effect as soon as interrupts count again.
    interrupt = 1;
    call(9, {});
    EXPECT_EQ(m.ec.ignoreInterrupt, 0);
    EXPECT_EQ(interrupt, 0) << "the interrupt that came while ignored is dropped";
    m.ec.commonState->interruptFlag = saved;
}

TEST_F(Services, SubfunctionTenAndUnknownOnesChangeNothing)
{
    // 0, 13 and -1 lie outside the known numbers and 10 is a known one without effect. A text, an
    // integer and a null go in, so a change to any kind of argument would show.
    for (std::int16_t sub : {10, 0, 13, -1}) {
        EXPECT_EQ(call(sub, {std::string("x"), 5, {}}), (std::vector<std::string>{"str:x", "int:5", "null"}))
            << sub;
        EXPECT_FALSE(m.failed());
    }
    EXPECT_EQ(SyscallArgs::call(d88sysgroup21, 3, {std::string("x"), 5}),
              (std::vector<std::string>{"str:x", "int:5"}));
}

TEST_F(Services, CodeFileNamesThatCannotBeLoaded)
{
    EXPECT_EQ(call(1, {std::string("   "), {}})[1], "int:16083") << "no name";
    EXPECT_EQ(call(1, {{}, {}})[1], "int:16083");
    // "/tmp/" and 60 letters make 65 characters, one more than fits. The code is the same as for a
    // file that does not exist, while an empty name has its own, 16083.
    EXPECT_EQ(call(1, {"/tmp/" + std::string(60, 'n'), {}})[1], "int:16086") << "longer than 64: not cut";
    EXPECT_EQ(call(1, {std::string("/nonexistent/code.tkc"), {}})[1], "int:16086");
    // The failure is reported in argument 2 only; the program itself goes on.
    EXPECT_FALSE(m.failed());
}

TEST_F(Services, AnUnknownUserKeyGivesNulls)
{
    const char* home = std::getenv("HOME");
    // The value is copied because the setenv below may make the pointer from getenv invalid.
    const std::string saved = home != nullptr ? home : "";
    const auto dir = std::filesystem::temp_directory_path() / "vdg88-userkey";
    std::filesystem::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1); // no user-key file there
    const std::vector<std::string> nulls = {"str:NOKEY", "null", "null", "null"};
    // The three outputs hold texts beforehand, so the nulls show that a key not found clears them
    // and leaves only the key name.
    EXPECT_EQ(call(4, {std::string("NOKEY"), std::string("u"), std::string("n"), std::string("d")}), nulls);
    EXPECT_EQ(SyscallArgs::call(d88sysgroup21, 2, {std::string("NOKEY"), {}, {}, {}}), nulls);
    ::setenv("HOME", saved.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST_F(Services, SqlatNowRunsTheCommandAndAWrongTimeIsRefused)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vdg88-sqlat-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "touched";
    // The third argument 1 means now, so the impossible time 99, 99 is not looked at. The result 0
    // replaces the null in argument 5, and a null replaces "old" in argument 6.
    auto out = call(12, {99, 99, 1, "touch " + file.string(), {}, std::string("old")});
    EXPECT_EQ(out[4], "int:0");
    EXPECT_EQ(out[5], "null");
    // The command may still be running when the call returns, so the file is waited for, at most
    // 200 times 10 ms, or 2 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::exists(file));

    // With a null third argument the time counts, and 25 is refused. The message comes back 40
    // characters wide: 12 of text and 28 blanks.
    out = call(12, {25, 0, {}, "touch " + file.string() + "2", {}, {}});
    EXPECT_EQ(out[4], "int:1");
    EXPECT_EQ(out[5], "str:invalid time" + std::string(28, ' '));
    // The time 12, 0 is a valid one, so the refusal can come only from the command, which at 513
    // characters is too long.
    out = call(12, {12, 0, 0, std::string(513, 'x'), {}, {}});
    EXPECT_EQ(out[4], "int:1") << "a longer command is refused, not cut";
    std::filesystem::remove_all(dir);
}

} // namespace
