// Operating-system commands: RtRunCommand, RtScheduleCommand.
//
// A command line runs as the one argument of /bin/sh -c, so the shell is the
// only thing that reads it; nothing here pastes it into another shell string.
// The child starts by fork and execve and inherits no descriptor above 2. A
// waited command gets the terminal (the screen is suspended and drawn again
// after), while this process ignores SIGINT and SIGQUIT, so that Ctrl-C stops
// the command and not the run. A command that is not waited for runs in a
// session of its own, its standard input on /dev/null, and its output on
// /dev/null too while a screen is open; a second fork lets it go without
// leaving a zombie behind. A pipe that closes on exec tells the parent
// whether the shell could be started. A scheduled command waits for its time
// in the detached grandchild, which holds no descriptor of this process
// while it waits.
#include "rt.h"
#include "rtinternal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kMaxCommand = 512;
constexpr int kShellNotFound = 127; // the shell's status for a command it did not find
constexpr int kSignalBase = 128;
constexpr std::string_view kDetachPrefix = "# ";
constexpr const char* kShell = "/bin/sh";

constexpr std::string_view kNoCommand = "no command";
constexpr std::string_view kTooLong = "command longer than 512 characters";
constexpr std::string_view kZeroByte = "command holds a zero byte";
constexpr std::string_view kBadMode = "invalid command mode";
constexpr std::string_view kNotFound = "command not found";
constexpr std::string_view kBadTime = "invalid time";

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int32_t kHours = 24;
constexpr std::int32_t kMinutes = 60;

// Signals whose handling the child must not inherit from this process.
constexpr std::array<int, 6> kResetSignals = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD};

struct Outcome {
    RtCommandCode code = RtCommandCode::ok;
    std::string_view text;
    int error = 0; // an errno whose text stands for the outcome's
    std::int32_t result = 0;
};

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() noexcept
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// How the child's standard streams are set up.
struct ChildSetup {
    bool nullInput = false;
    bool nullOutput = false;
    int reportFd = -1; // where a failed exec writes its errno
};

// --- in the child: async-signal-safe calls only -------------------------------

void markAllCloseOnExec() noexcept
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    int last = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        last = static_cast<int>(limit.rlim_cur < 65536 ? limit.rlim_cur : 65536);
    }
    for (int fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

[[noreturn]] void failChild(int reportFd, int error) noexcept
{
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &error, sizeof error);
    ::_exit(kShellNotFound);
}

[[noreturn]] void execShell(const ChildSetup& setup, const char* command) noexcept
{
    struct sigaction dflt { };
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    for (int s : kResetSignals) ::sigaction(s, &dflt, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.nullInput || setup.nullOutput) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) failChild(setup.reportFd, errno);
        if (setup.nullInput) ::dup2(null, STDIN_FILENO);
        if (setup.nullOutput) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        if (null > STDERR_FILENO) ::close(null);
    }
    markAllCloseOnExec();
    char arg0[] = "sh";
    char arg1[] = "-c";
    char* const argv[] = {arg0, arg1, const_cast<char*>(command), nullptr};
    ::execve(kShell, argv, environ);
    failChild(setup.reportFd, errno);
}

// --- in this process ------------------------------------------------------------

// Reads what the child reported through the pipe: 0 when the shell started.
int startError(int readFd)
{
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(readFd, &error, sizeof error);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
}

// The status of a finished command as the caller sees it.
Outcome finished(int status)
{
    Outcome out;
    if (WIFSIGNALED(status)) {
        out.result = kSignalBase + WTERMSIG(status);
    } else {
        out.result = WEXITSTATUS(status);
    }
    if (out.result == kShellNotFound) {
        out.code = RtCommandCode::notok;
        out.text = kNotFound;
    }
    return out;
}

// SIGINT and SIGQUIT ignored for the lifetime of the object, as system(3)
// does while it waits.
class IgnoreInterrupts {
public:
    IgnoreInterrupts()
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &savedInt_);
        ::sigaction(SIGQUIT, &ignore, &savedQuit_);
    }
    IgnoreInterrupts(const IgnoreInterrupts&) = delete;
    IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;
    ~IgnoreInterrupts()
    {
        ::sigaction(SIGINT, &savedInt_, nullptr);
        ::sigaction(SIGQUIT, &savedQuit_, nullptr);
    }

private:
    struct sigaction savedInt_ { };
    struct sigaction savedQuit_ { };
};

// The screen given back to the shell for the lifetime of the object.
class SuspendedScreen {
public:
    explicit SuspendedScreen(bool active)
        : active_(active)
    {
        if (active_) rtCursesSuspend();
    }
    SuspendedScreen(const SuspendedScreen&) = delete;
    SuspendedScreen& operator=(const SuspendedScreen&) = delete;
    ~SuspendedScreen()
    {
        if (active_) rtCursesResume();
    }

private:
    bool active_;
};

int waitFor(pid_t pid, int& status)
{
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return 0;
        if (errno != EINTR) return errno;
    }
}

Outcome runWaiting(const std::string& command, bool detached)
{
    std::array<int, 2> pipeFds{};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0) return {RtCommandCode::noExec, {}, errno};
    Fd reader(pipeFds[0]);
    Fd writer(pipeFds[1]);
    const SuspendedScreen screen(!detached);
    const IgnoreInterrupts ignore;
    const ChildSetup setup{detached, detached, writer.get()};
    const pid_t pid = ::fork();
    if (pid < 0) return {RtCommandCode::noExec, {}, errno};
    if (pid == 0) execShell(setup, command.c_str());
    writer.reset();
    const int error = startError(reader.get());
    int status = 0;
    if (const int waitError = waitFor(pid, status); waitError != 0) {
        return {RtCommandCode::noSync, {}, waitError};
    }
    if (error != 0) return {RtCommandCode::noExec, {}, error};
    return finished(status);
}

// Waits the seconds in the child, with every descriptor above 2 closed
// first: the report pipe too, which tells the parent that the command is
// on its way.
void sleepInChild(std::int64_t seconds) noexcept
{
    struct sigaction dflt { };
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    for (int s : kResetSignals) ::sigaction(s, &dflt, nullptr);
    ::close_range(3, ~0U, 0);
    timespec left{static_cast<time_t>(seconds), 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

Outcome runDetached(const std::string& command, bool nullOutput, std::int64_t delay = 0)
{
    std::array<int, 2> pipeFds{};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0) return {RtCommandCode::noExec, {}, errno};
    Fd reader(pipeFds[0]);
    Fd writer(pipeFds[1]);
    const ChildSetup setup{true, nullOutput, writer.get()};
    const pid_t pid = ::fork();
    if (pid < 0) return {RtCommandCode::noExec, {}, errno};
    if (pid == 0) {
        // The intermediate child: a session of its own, then the command in
        // a grandchild that init adopts when this one ends at once.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) failChild(setup.reportFd, errno);
        if (grandchild == 0) {
            if (delay > 0) sleepInChild(delay);
            execShell(setup, command.c_str());
        }
        ::_exit(0);
    }
    writer.reset();
    const int error = startError(reader.get());
    int status = 0;
    waitFor(pid, status);
    if (error != 0) return {RtCommandCode::noExec, {}, error};
    return {};
}

// The refusals of a command text that every way of running it shares.
bool refused(std::string_view command, Outcome& out)
{
    if (command.find('\0') != std::string_view::npos) {
        out = {RtCommandCode::noExec, kZeroByte};
    } else if (command.size() > kMaxCommand) {
        out = {RtCommandCode::notok, kTooLong};
    } else {
        return false;
    }
    return true;
}

Outcome run(std::span<const char> commandField, std::int32_t mode)
{
    std::string_view command = rtTrimmed(commandField);
    if (Outcome out; refused(command, out)) return out;
    if (mode != kRtCommandNoWait && mode != kRtCommandWait && mode != kRtCommandWaitSame) {
        return {RtCommandCode::notok, kBadMode};
    }
    // "# " marks a command to run away from the terminal ("#" alone is the
    // mark of an empty one).
    const bool detached = command.starts_with(kDetachPrefix) || command == kDetachPrefix.substr(0, 1);
    if (detached) command.remove_prefix(1);
    if (command.find_first_not_of(' ') == std::string_view::npos) return {RtCommandCode::notok, kNoCommand};
    const std::string text(command);
    if (mode == kRtCommandNoWait) return runDetached(text, detached || rtScreenOpen());
    return runWaiting(text, detached);
}

Outcome schedule(std::int32_t hour, std::int32_t minute, bool now, std::span<const char> commandField)
{
    const std::string_view command = rtTrimmed(commandField);
    if (Outcome out; refused(command, out)) return out;
    if (command.find_first_not_of(' ') == std::string_view::npos) return {RtCommandCode::notok, kNoCommand};
    std::int64_t delay = 0;
    if (!now) {
        delay = RtScheduleDelay(hour, minute, static_cast<std::int64_t>(std::time(nullptr)));
        if (delay < 0) return {RtCommandCode::notok, kBadTime};
    }
    return runDetached(std::string(command), true, delay);
}

void report(const Outcome& out, RtCommandCode& code, std::array<char, 40>& text)
{
    code = out.code;
    if (out.error != 0) {
        rtPutText(text, std::strerror(out.error));
    } else {
        rtPutText(text, out.text);
    }
}

} // namespace

std::int64_t RtScheduleDelay(std::int32_t hour, std::int32_t minute, std::int64_t now)
{
    if (hour < 0 || hour >= kHours || minute < 0 || minute >= kMinutes) return -1;
    const auto clock = static_cast<std::time_t>(now);
    std::tm local{};
    if (::localtime_r(&clock, &local) == nullptr) return -1;
    // The time of day today, then tomorrow, each through mktime, so that a
    // change of daylight saving time between now and then counts.
    for (int day = 0; day < 2; ++day) {
        std::tm at = local;
        at.tm_mday += day;
        at.tm_hour = hour;
        at.tm_min = minute;
        at.tm_sec = 0;
        at.tm_isdst = -1;
        const std::time_t when = std::mktime(&at);
        if (when != static_cast<std::time_t>(-1) && when >= clock)
            return static_cast<std::int64_t>(when - clock);
    }
    // Not reached for a valid clock; a day of minutes as a last resort.
    return kHours * kMinutes * kSecondsPerMinute;
}

void RtScheduleCommand(std::int32_t hour, std::int32_t minute, bool now, std::span<const char> command,
                       RtCommandCode& code, std::array<char, 40>& text)
{
    report(schedule(hour, minute, now, command), code, text);
}

void RtRunCommand(std::span<const char> command, std::int32_t mode, RtCommandCode& code,
                  std::array<char, 40>& text, std::int32_t& result)
{
    const Outcome out = run(command, mode);
    result = out.result;
    report(out, code, text);
}
