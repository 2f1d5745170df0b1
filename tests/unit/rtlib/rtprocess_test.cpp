/*
 * Checks how the runtime ends a process, handles SIGINT, writes console lines and looks up the
 * environment and identities. Tests that end the process run their statement in a child through
 * EXPECT_EXIT, so an exit code recorded there does not reach the other tests. The rest run in the
 * test process itself and share its signal handler and environment.
 */
#include "rt.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <pthread.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> field;
    field.fill(' ');
    text.copy(field.data(), std::min(N, text.size()));
    return field;
}

// The code 3 recorded before the abort must not show. ExitedWithCode also demands a normal exit,
// so a process killed by a signal would fail here. GoogleTest runs suites whose names end in
// DeathTest first, ahead of the test below that starts a thread.
TEST(RtProcessDeathTest, AbortEndsTheProcessWithItsFixedStatus)
{
    EXPECT_EXIT(
        {
            RtSetExitCode(3);
            RtAbort();
        },
        testing::ExitedWithCode(134), "");
}

// The last argument is matched against the child's stderr, so the line must have left the process
// before it ends.
TEST(RtProcessDeathTest, AbortKeepsLinesAlreadyWritten)
{
    EXPECT_EXIT(
        {
            RtDiagLine("link check failed\n");
            RtAbort();
        },
        testing::ExitedWithCode(134), "link check failed");
}

TEST(RtProcessDeathTest, FinishExitsWithTheRecordedCodesLowByte)
{
    struct Case {
        std::int32_t recorded;
        int status;
    };
    // A wait status carries eight bits of the exit code: 256 + 8 = 264 leaves 8, and -1 has all
    // bits set and leaves 255.
    for (const Case c : {Case{0, 0}, Case{6, 6}, Case{127, 127}, Case{256 + 8, 8}, Case{-1, 255}}) {
        EXPECT_EXIT(
            {
                RtSetExitCode(c.recorded);
                RtFinish(1);
            },
            testing::ExitedWithCode(c.status), "")
            << "recorded " << c.recorded;
    }
}

TEST(RtProcessDeathTest, FinishWithoutARecordedCodeExitsWithZero)
{
    // The argument 1 is not the exit status; with nothing recorded the status is 0.
    EXPECT_EXIT(RtFinish(1), testing::ExitedWithCode(0), "");
}

TEST(RtProcess, SigintSetsTheInterruptByte)
{
    // The signal handler writes to this byte after RtInit has returned. Static storage keeps the
    // address valid even when a signal comes after the test.
    static std::uint8_t interrupt = 0;
    RtInit(padded<64>("Talma"), &interrupt);
    ASSERT_EQ(interrupt, 0);
    std::raise(SIGINT); // the handler keeps the process running
    EXPECT_EQ(interrupt, 1);
    RtSleep(30); // returns at once while the byte is set

    // An interrupt during the wait ends it.
    interrupt = 0;
    // Taken here, in the thread that will sleep. A signal sent to the process as a whole could be
    // delivered to the other thread and leave the sleep undisturbed.
    const pthread_t sleeper = ::pthread_self();
    std::thread interrupter([sleeper] {
        // Gives the main thread time to enter RtSleep. Should the signal come earlier, the byte is
        // already set and RtSleep returns at once, so the test does not hang on this timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(sleeper, SIGINT);
    });
    RtSleep(30);
    interrupter.join();
    EXPECT_EQ(interrupt, 1);
}

TEST(RtProcess, ConsoleLineLosesOnlyItsTrailingBlanks)
{
    testing::internal::CaptureStdout();
    RtConsoleLine(padded<132>("  16505 Internal Database error : -8000"));
    RtConsoleLine(padded<132>(""));
    // The two leading blanks stay, and the all-blank line comes out as a bare line feed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  16505 Internal Database error : -8000\n\n");
}

// An empty variable and a missing one both give a blank field; the found flag alone tells them
// apart. TALMA_PASSWORD is set but must be reported as missing, so that programs cannot read it
// this way.
TEST(RtProcess, EnvironmentLookup)
{
    ::setenv("RTLIB_TEST_VALUE", "some value", 1);
    ::setenv("RTLIB_TEST_EMPTY", "", 1);
    ::setenv("TALMA_PASSWORD", "secret", 1);
    struct Case {
        std::string_view name;
        bool found;
        std::string_view value;
    };
    for (const Case c : {Case{"RTLIB_TEST_VALUE", true, "some value"}, Case{"RTLIB_TEST_EMPTY", true, ""},
                         Case{"RTLIB_TEST_MISSING", false, ""}, Case{"", false, ""}, Case{"A=B", false, ""},
                         Case{"TALMA_PASSWORD", false, ""}}) {
        std::array<char, 12> value;
        // The x characters and the inverted flag make sure that the blanks and the result come
        // from the call.
        value.fill('x');
        bool found = !c.found;
        RtGetEnv(padded<64>(c.name), value, found);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(std::string_view(value.data(), value.size()),
                  std::string_view(padded<12>(c.value).data(), 12))
            << c.name;
    }
    // A value longer than the field is cut to it.
    std::array<char, 4> shortValue{};
    bool found = false;
    RtGetEnv(padded<64>("RTLIB_TEST_VALUE"), shortValue, found);
    // Cutting the value is not an error: "some value" in four characters is "some", still reported
    // as found.
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string_view(shortValue.data(), 4), "some");
    ::unsetenv("TALMA_PASSWORD");
}

TEST(RtProcess, Identities)
{
    // A value other than the expected 0, so the check shows that the call wrote it.
    std::uint8_t kind = 9;
    RtGetOsKind(kind);
    EXPECT_EQ(kind, 0);

    std::int32_t pid = 0;
    RtGetProcessId(pid);
    EXPECT_EQ(pid, ::getpid());

    std::array<char, 18> client{}, local{}, charset{};
    RtGetClientId(client);
    RtGetLocalId(local);
    RtGetTermCharSet(charset);
    EXPECT_NE(client[0], ' ');
    EXPECT_EQ(charset, padded<18>(""));
}

} // namespace
