// RtRunCommand with the real /bin/sh: waited and asynchronous commands, the
// command's status, refusals, the streams and descriptors a child gets, and
// SIGINT while a command is waited for.
#include "rt.h"
#include "rtinternal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Pads the text to the fixed field of 512 characters: "true" becomes 4 characters and 508 blanks,
// so a test that goes through here also relies on trailing blanks being dropped. Anything past 512
// characters is cut without notice, which is why the length limits are tested through runField.
std::array<char, 512> command(std::string_view text)
{
    std::array<char, 512> field;
    field.fill(' ');
    // The cut to the field's size comes first so that copy stays inside the text and the field. No
    // terminator is written; the blanks simply follow the text.
    text.substr(0, field.size()).copy(field.data(), field.size());
    return field;
}

// "no command" with its 30 blanks has its last other character at 9, so 10 characters are kept.
// For a field of blanks the search gives npos, and npos + 1 wraps to 0, which yields an empty
// string.
std::string trimmed(const std::array<char, 40>& text)
{
    std::string s(text.data(), text.size());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A file that does not exist yet reads as an empty string, so callers can poll for one that a
// child has still to create.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits up to five seconds for a file to hold a whole line.
std::string awaitLine(const fs::path& path)
{
    for (int i = 0; i < 500; ++i) {
        const std::string text = contents(path);
        // The shell creates the target of a redirection before the command writes to it, so
        // existing is not enough; a final newline is the sign that the line is complete.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the last wait the caller gets what there is, even a partial line, and its expectation
    // then shows that text.
    return contents(path);
}

// The starting code and result are values that no test expects, so an output that a call leaves
// unset shows up as a failure.
struct Outcome {
    RtCommandCode code = RtCommandCode::noSyncSame;
    std::string text;
    std::int32_t result = -1;
};

// Gives each test its own folder for the files its commands write, and the interrupt flag that the
// SIGINT test watches.
class RtCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "rtcommand-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // string holds the real name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The flag is a member of the fixture, and each test has a new fixture object, so its
        // address has to be handed over again before every test.
        RtInit(std::span<const char>(), &interrupt_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Passes the text with exactly the length given. Commands with a zero byte, or with a length
    // other than 512, have to come this way.
    static Outcome runField(std::span<const char> text, std::int32_t mode = kRtCommandWait)
    {
        Outcome r;
        std::array<char, 40> out{};
        RtRunCommand(text, mode, r.code, out, r.result);
        r.text = trimmed(out);
        return r;
    }
    static Outcome run(std::string_view text, std::int32_t mode = kRtCommandWait)
    {
        return runField(command(text), mode);
    }
    std::string path(std::string_view name) const { return (dir_ / name).string(); }

    fs::path dir_;
    volatile std::uint8_t interrupt_ = 0;
};

TEST_F(RtCommand, AWaitedCommandGivesItsStatus)
{
    struct Case {
        std::string_view command;
        std::int32_t result;
    };
    // An exit status comes back unchanged, and a shell ended by a signal gives 128 plus the
    // signal's number: SIGTERM is 15, so 143. A status other than 0 is still code ok with a blank
    // text, because the command did run.
    for (const Case c :
         {Case{"true", 0}, Case{"exit 3", 3}, Case{"false", 1}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
        for (std::int32_t mode : {kRtCommandWait, kRtCommandWaitSame}) {
            const Outcome r = run(c.command, mode);
            EXPECT_EQ(r.code, RtCommandCode::ok) << c.command;
            EXPECT_EQ(r.text, "") << c.command;
            EXPECT_EQ(r.result, c.result) << c.command;
        }
    }
    // The shell reads the whole line: quotes, pipes and redirections work.
    const Outcome r = run("printf '%s|%s\\n' 'a b' \"it's\" | tr a A > " + path("out"));
    EXPECT_EQ(r.code, RtCommandCode::ok);
    // The bar in the printf format is quoted and so is printed, while the second one is a real
    // pipe. tr then turns the only "a" of "a b|it's" into "A".
    EXPECT_EQ(contents(dir_ / "out"), "A b|it's\n");
}

TEST_F(RtCommand, CommandNotFoundIsAFailureWithItsText)
{
    ::testing::internal::CaptureStderr();
    // The shell reports an unknown command with status 127, which the call turns into notok while
    // still handing the status over. The capture keeps the shell's own message out of the test's
    // output.
    const Outcome r = run("no-such-command-of-talma");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, RtCommandCode::notok);
    EXPECT_EQ(r.text, "command not found");
    EXPECT_EQ(r.result, 127);
}

TEST_F(RtCommand, AnAsynchronousCommandReturnsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = run("sleep 1; echo done > " + path("late"), kRtCommandNoWait);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.code, RtCommandCode::ok);
    EXPECT_EQ(r.result, 0);
    // The command sleeps for 1000 ms, so a call that waited for it could not stay under 800 ms.
    EXPECT_LT(elapsed, std::chrono::milliseconds(800));
    EXPECT_FALSE(fs::exists(dir_ / "late"));
    // It runs on, in a session of its own, with its input on /dev/null.
    const Outcome s = run("ps -o sid= -p $$ > " + path("sid") + "; readlink /proc/$$/fd/0 > " + path("in"),
                          kRtCommandNoWait);
    EXPECT_EQ(s.code, RtCommandCode::ok);
    // The command finishes "sid" before it starts on "in", so once this line is there the session
    // number can be read as well. $$ is the shell itself, hence /proc/$$/fd/0 is the shell's own
    // input.
    EXPECT_EQ(awaitLine(dir_ / "in"), "/dev/null\n");
    // stol skips the blanks that ps may put before the number. A session equal to the caller's
    // would mean that the child was not detached.
    EXPECT_NE(std::stol(awaitLine(dir_ / "sid")), static_cast<long>(::getsid(0)));
    // Up to three seconds for the first command, which may still be in its sleep; awaitLine then
    // waits for the text itself.
    for (int i = 0; i < 300 && !fs::exists(dir_ / "late"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(awaitLine(dir_ / "late"), "done\n");
}

TEST_F(RtCommand, NoDescriptorAbove2IsInherited)
{
    // A descriptor of this process that is not close-on-exec.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // dup2 leaves the copy without close-on-exec, so 57 would reach the child unless the call
    // closes it. The high number keeps it apart from the ones that ls opens.
    ASSERT_GE(::dup2(fd, 57), 0);
    for (std::int32_t mode : {kRtCommandWait, kRtCommandNoWait}) {
        // Without this the second mode could pass on the list that the first one left.
        fs::remove(dir_ / "fds");
        // ls lists its own descriptors: 0 to 2 and the folder it reads (3).
        const Outcome r = run(
            "ls /proc/self/fd > " + path("fds.tmp") + " && mv " + path("fds.tmp") + " " + path("fds"), mode);
        EXPECT_EQ(r.code, RtCommandCode::ok);
        // The list is written under another name and then renamed within the same folder, so "fds"
        // appears only when it is complete and its existence is enough to wait for.
        for (int i = 0; i < 300 && !fs::exists(dir_ / "fds"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(contents(dir_ / "fds"), "0\n1\n2\n3\n") << "mode " << mode;
    }
    ::close(57);
    ::close(fd);
}

TEST_F(RtCommand, AsynchronousOutputGoesToDevNullOnlyWhileAScreenIsOpen)
{
    // (in a pipeline, so that nothing redirects the shell's own streams)
    const std::string where = "readlink /proc/$$/fd/1 | cat > " + path("out");
    // Whether a screen is already open depends on what ran earlier in this process, so the first
    // expectation follows the state found here.
    const bool screen = rtScreenOpen();
    run(where, kRtCommandNoWait);
    const std::string first = awaitLine(dir_ / "out");
    if (screen) {
        EXPECT_EQ(first, "/dev/null\n");
    } else {
        EXPECT_NE(first, "/dev/null\n");
    }
    // With the scripted terminal open, a screen is open.
    const fs::path keys = dir_ / "keys";
    // The stream is a temporary that closes at the end of this statement, so the keys are in the
    // file before the terminal is opened with it.
    std::ofstream(keys) << "key ENTER\n";
    ::setenv("TALMA_KEYS", keys.c_str(), 1);
    TermInfo info{};
    std::int32_t ref = 0;
    bool ok = false;
    RtTermOpen(0, ref, info, ok);
    ::unsetenv("TALMA_KEYS");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(rtScreenOpen());
    // The line of the first command would otherwise satisfy awaitLine at once.
    fs::remove(dir_ / "out");
    run(where, kRtCommandNoWait);
    EXPECT_EQ(awaitLine(dir_ / "out"), "/dev/null\n");
    // A waited command keeps the streams (the real terminal is suspended).
    fs::remove(dir_ / "out");
    // No polling is needed here: the shell waits for its pipeline and the call waits for the
    // shell, so the file is complete on return.
    run(where, kRtCommandWait);
    EXPECT_NE(contents(dir_ / "out"), "/dev/null\n");
}

TEST_F(RtCommand, AHashMarkRunsTheRestAwayFromTheTerminal)
{
    const std::string where = "readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | cat > " + path("out");
    // To a plain shell this whole line would be a comment that does nothing and gives 0. The
    // runtime takes the mark off and runs the rest, still waiting for it, as the status 4 below
    // shows.
    const Outcome r = run("# " + where);
    EXPECT_EQ(r.code, RtCommandCode::ok);
    EXPECT_EQ(contents(dir_ / "out"), "/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_EQ(run("# exit 4").result, 4);
    // Once the mark is taken off nothing is left, so this is refused just as an empty command is.
    const Outcome empty = run("#");
    EXPECT_EQ(empty.code, RtCommandCode::notok);
    EXPECT_EQ(empty.text, "no command");
}

TEST_F(RtCommand, SigintIsIgnoredWhileACommandIsWaitedFor)
{
    interrupt_ = 0;
    // $PPID is the process that started the shell, here the test itself. The short sleep keeps the
    // command running while the signal arrives, so it falls within the wait.
    const Outcome r = run("kill -INT $PPID; sleep 0.1; echo after > " + path("out"));
    EXPECT_EQ(r.code, RtCommandCode::ok);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(contents(dir_ / "out"), "after\n");
    EXPECT_EQ(interrupt_, 0);
    // The handler is back afterwards.
    ::raise(SIGINT);
    // raise returns only after the handler has run, so the flag can be checked without waiting.
    EXPECT_EQ(interrupt_, 1);
    interrupt_ = 0;
    // The command itself gets SIGINT as it would from a shell.
    EXPECT_EQ(run("kill -INT $$").result, 128 + SIGINT);
}

TEST_F(RtCommand, RefusedCommands)
{
    struct Case {
        std::string text;
        std::int32_t mode;
        RtCommandCode code;
        std::string_view why;
    };
    std::string zero = "echo a";
    // Puts the zero byte in place of the blank, giving the six characters "echo", zero, "a". The
    // string keeps its length of 6, so the byte reaches the call.
    zero[4] = '\0';
    // The last command is 5 + 508 = 513 characters without trailing blanks, one more than is
    // allowed.
    const std::vector<Case> cases = {
        {"", kRtCommandWait, RtCommandCode::notok, "no command"},
        {"    ", kRtCommandNoWait, RtCommandCode::notok, "no command"},
        {"true", 3, RtCommandCode::notok, "invalid command mode"},
        {"true", -1, RtCommandCode::notok, "invalid command mode"},
        {zero, kRtCommandWait, RtCommandCode::noExec, "command holds a zero byte"},
        {"echo " + std::string(508, 'x'), kRtCommandWait, RtCommandCode::notok,
         "command longer than 512 characters"},
    };
    for (const Case& c : cases) {
        const Outcome r = runField(std::span<const char>(c.text.data(), c.text.size()), c.mode);
        EXPECT_EQ(r.code, c.code) << c.why;
        EXPECT_EQ(r.text, c.why);
    }
    // 512 characters, and trailing blanks after them, are a command.
    const std::string full = "exit 5" + std::string(506, ' ') + "  ";
    // 7 + 504 + 1 = 512 characters ending in "x", so no trailing blank helps it to fit. The shell
    // leaves at "exit 5"; had it gone on, the long word would be an unknown command with status
    // 127.
    const std::string exact = "exit 5;" + std::string(504, ':') + "x";
    EXPECT_EQ(runField(std::span<const char>(full.data(), full.size())).result, 5);
    ::testing::internal::CaptureStderr();
    const Outcome longest = runField(std::span<const char>(exact.data(), exact.size()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(longest.result, 5);
}

// --- RtScheduleCommand --------------------------------------------------------

Outcome schedule(std::int32_t hour, std::int32_t minute, bool now, std::string_view text)
{
    // Scheduling reports no exit status, so result keeps its -1 and only the code and the text
    // mean anything.
    Outcome r;
    std::array<char, 40> out{};
    RtScheduleCommand(hour, minute, now, std::span<const char>(text.data(), text.size()), r.code, out);
    r.text = trimmed(out);
    return r;
}

// The local time zone for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // The old value is copied because the setenv that follows may invalidate the pointer from
        // getenv. tzset then makes the C library take up the new zone.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly while the other object is still in
    // use.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone()
    {
        if (saved_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", saved_.c_str(), 1);
        }
        ::tzset();
    }

private:
    std::string saved_;
};

TEST(ScheduleDelay, TheNextTimeOfDayTodayOrTomorrow)
{
    const TimeZone utc("UTC");
    // 2026-12-16 10:30:15 UTC.
    constexpr std::int64_t kNow = 1797417015;
    struct Case {
        std::int32_t hour, minute;
        std::int64_t delay;
    };
    // From 10:30:15 it is 45 seconds to 10:31:00. 10:30 itself began 15 seconds ago, so its next
    // start is a day less 15 seconds away. Hours and minutes out of range give -1, which no real
    // delay can be.
    const Case cases[] = {
        {10, 31, 45},         // later this hour
        {10, 30, 86400 - 15}, // this minute has begun: tomorrow
        {23, 59, 13 * 3600 + 28 * 60 + 45},
        {0, 0, 13 * 3600 + 29 * 60 + 45}, // midnight: tomorrow
        {10, 0, 86400 - 30 * 60 - 15},
        {24, 0, -1},
        {-1, 0, -1},
        {10, 60, -1},
        {10, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RtScheduleDelay(c.hour, c.minute, kNow), c.delay) << c.hour << ":" << c.minute;
    }
    // At exactly 10:30:00 the delay is 0 and not a whole day: a minute counts as begun only after
    // its first second.
    EXPECT_EQ(RtScheduleDelay(10, 30, kNow - 15), 0) << "that time to the second";
}

TEST(ScheduleDelay, ADaylightSavingChangeCounts)
{
    // Without the zone's data the C library would fall back to UTC, where this day has its full 24
    // hours.
    if (!fs::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
    const TimeZone berlin("Europe/Berlin");
    // 2026-03-28 12:00 CET; clocks go forward on the 29th at 02:00.
    constexpr std::int64_t kNoon = 1774695600;
    // It is 12:01, so the next 12:00 is a day less one minute ahead by the clock, and the night is
    // an hour shorter: 86400 - 3600 - 60 = 82740 seconds.
    EXPECT_EQ(RtScheduleDelay(12, 0, kNoon + 60), 86400 - 3600 - 60);
}

TEST_F(RtCommand, AScheduledCommandStartsNowAwayFromThisProcess)
{
    const fs::path out = dir_ / "now.txt";
    const auto start = std::chrono::steady_clock::now();
    const std::string part = out.string() + ".part";
    // 99:99 would be refused as a time, so ok shows that "now" skips that check. The output gets
    // its final name by mv only when both ls and tty have written to it.
    const Outcome r = schedule(
        99, 99, true, "sleep 0.2; { ls /proc/self/fd; tty; } >" + part + "; mv " + part + " " + out.string());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "not waited for";
    EXPECT_EQ(r.code, RtCommandCode::ok) << r.text << ": the time is not looked at";
    EXPECT_EQ(r.text, "");
    const std::string seen = awaitLine(out);
    // tty prints this when its standard input is no terminal, so the command has lost the one this
    // process may have.
    EXPECT_NE(seen.find("not a tty"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, 8), "0\n1\n2\n3\n") << "only ls's own directory above 2";
}

// A command for the next minute: scheduled at once, and while it waits it
// holds nothing of this process, not even its standard output (a reader of
// that output sees the end at once). It then runs `true` and ends.
TEST_F(RtCommand, AScheduledCommandWaitsHoldingNothingOfThisProcess)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(::localtime_r(&now, &local), nullptr);
    // At 23:59 the minute becomes 0, which moves the hour on, and hour 24 wraps to 0.
    const int minute = (local.tm_min + 1) % 60;
    const int hour = minute == 0 ? (local.tm_hour + 1) % 24 : local.tm_hour;
    std::array<int, 2> fds{};
    ASSERT_EQ(::pipe(fds.data()), 0);
    const int savedOut = ::dup(STDOUT_FILENO);
    // Text still buffered has to go to the real output now; flushed later, it would land in the
    // pipe and be read below as a byte.
    std::fflush(stdout);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    // Standard output is now the only write end of the pipe in this process. Once it is put back,
    // the end of the pipe depends only on what the scheduled command still holds.
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = schedule(hour, minute, false, "true");
    const auto took = std::chrono::steady_clock::now() - start;
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(r.code, RtCommandCode::ok) << r.text;
    EXPECT_LT(took, std::chrono::seconds(1)) << "not waited for";
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    ssize_t n = -1;
    // The read end does not block, so read gives -1 while someone still holds the write end and 0
    // once nobody does. A held pipe thus fails the test after about two seconds instead of hanging
    // it.
    for (int i = 0; i < 200 && n < 0; ++i) {
        n = ::read(fds[0], &byte, 1);
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(n, 0) << "the end of the output: no one else holds it";
    ::close(fds[0]);
}

TEST_F(RtCommand, RefusedSchedules)
{
    struct Case {
        std::int32_t hour, minute;
        std::string text;
        RtCommandCode code;
        std::string_view why;
    };
    const std::vector<Case> cases = {
        {24, 0, "true", RtCommandCode::notok, "invalid time"},
        {12, 60, "true", RtCommandCode::notok, "invalid time"},
        {12, 0, "   ", RtCommandCode::notok, "no command"},
        {12, 0, std::string(513, 'x'), RtCommandCode::notok, "command longer than 512 characters"},
    };
    for (const Case& c : cases) {
        // With "now" false the time is checked, unlike in the test that passes 99:99.
        const Outcome r = schedule(c.hour, c.minute, false, c.text);
        EXPECT_EQ(r.code, c.code) << c.why;
        EXPECT_EQ(r.text, c.why);
    }
}

} // namespace
