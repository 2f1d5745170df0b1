// Process start and end, identities and the environment.
#include "rt.h"
#include "rtinternal.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Fixed status of RtAbort: above every exit code that the system sets itself.
constexpr int kAbortStatus = 134;

// What the SIGINT handler writes into the interrupt byte.
constexpr std::uint8_t kInterrupted = 1;

// Variables whose values a program never gets through RtGetEnv.
constexpr std::array<std::string_view, 1> kWithheldVariables = {"TALMA_PASSWORD"};

std::atomic<volatile std::uint8_t*> interruptByte{nullptr};
static_assert(std::atomic<volatile std::uint8_t*>::is_always_lock_free);

std::atomic<RtRestoreHook> terminalRestore{nullptr};

int exitCode = 0;

extern "C" void onInterrupt(int)
{
    if (volatile std::uint8_t* byte = interruptByte.load()) {
        *byte = kInterrupted;
    }
}

} // namespace

volatile std::uint8_t* rtInterruptByte() noexcept { return interruptByte.load(); }

void rtSetTerminalRestore(RtRestoreHook hook) noexcept { terminalRestore.store(hook); }

void rtRestoreTerminal() noexcept
{
    if (RtRestoreHook hook = terminalRestore.exchange(nullptr)) {
        hook();
    }
}

void RtInit(std::span<const char> /*componentName*/, volatile std::uint8_t* byte)
{
    interruptByte.store(byte);
    struct sigaction action { };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Host-file and console I/O carry on after an interrupt; the interpreter
    // sees the byte after its current instruction.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void RtFinish(std::int32_t /*option*/)
{
    rtRestoreTerminal();
    rtFilesCloseAll();
    rtMemoryEndCheck();
    std::fflush(nullptr);
    std::exit(exitCode);
}

void RtSetExitCode(std::int32_t code)
{
    exitCode = static_cast<int>(static_cast<std::uint32_t>(code) & 0xFFu);
}

void RtAbort()
{
    rtRestoreTerminal();
    // Lines already written (the reason for the stop among them) are not lost.
    std::fflush(nullptr);
    std::_Exit(kAbortStatus);
}

void RtGetProcessId(std::int32_t& processId) { processId = static_cast<std::int32_t>(getpid()); }

void RtGetOsKind(std::uint8_t& osKind) { osKind = 0; }

void RtGetClientId(std::array<char, 18>& clientId)
{
    const uid_t uid = geteuid();
    std::array<char, 4096> work{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, work.data(), work.size(), &found) == 0 && found != nullptr) {
        rtPutText(clientId, found->pw_name);
    } else {
        rtPutText(clientId, std::to_string(uid));
    }
}

void RtGetLocalId(std::array<char, 18>& localId)
{
    utsname names{};
    if (uname(&names) == 0) {
        rtPutText(localId, names.nodename);
    } else {
        rtPutText(localId, "");
    }
}

void RtGetTermCharSet(std::array<char, 18>& name)
{
    // The system works in ISO 8859-1 throughout; the terminal layer converts
    // to the locale's encoding, so no other character set is announced.
    rtPutText(name, "");
}

void RtGetEnv(std::span<const char> name, std::span<char> value, bool& found)
{
    found = false;
    rtPutText(value, "");
    const std::string key(rtTrimmed(name));
    if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos) {
        return;
    }
    for (std::string_view withheld : kWithheldVariables) {
        if (key == withheld) {
            return;
        }
    }
    if (const char* text = std::getenv(key.c_str())) {
        rtPutText(value, text);
        found = true;
    }
}
