// vin25: the logon at start-up: the start parameters from the runtime
// library, the connect data of session 1, the batch flag, the terminal check,
// and the connect, directly or through the logon screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "rt.h"

std::int32_t i25linkcheck();

using LogonLine = std::array<char, 141>;

// Logon status (the process exit code when not 0).
inline constexpr std::uint8_t kLogonConnected = 0;
inline constexpr std::uint8_t kLogonLeft = 99; // the user left the logon screen

// Logs on at start. True when the main program may run; false when it must
// only show the message line and end (a failed logon has set the exit code).
bool i25startlogon(StartRecord& start, LogonLine& message);

// Copies the connect data into the current session slot: names, scrambled
// password, isolation level by component type, timeout, cache limit and SQL
// mode.
void i25storeconnect(std::uint8_t componentType, const ConnectParams& params);

// The connect data of a user key (RtGetUserKey), stored as by i25storeconnect.
void i25connectbykey(std::uint8_t componentType, ConnectParams& params, std::array<char, 40>& text, bool& ok);

// batchMode := 1 for start modes 2 and 6, and for component types 2 to 4
// with start mode 3 or 4; else 0.
void i25setbatch(const StartRecord& start);

// Opens the terminal. Without batch mode a terminal that is not usable gives
// its message and screenOk false.
void i25checkterminal(LogonLine& message, bool& screenOk);

// The connect: directly when the data are complete (and the options do not
// ask for the screen), else, or after a failed attempt, through the logon
// screen; in batch mode always directly.
void i25logon(std::uint8_t componentType, std::int16_t logonOptions, const std::array<char, 20>& title,
              LogonLine& message, bool& left, std::uint8_t& status);

// One connect attempt with the current session's data; the logon status and
// the session's status text.
void i25tryconnect(std::uint8_t componentType, LogonLine& message, std::uint8_t& status);

// The logon screen loop: the logo and four fields (user, password, server
// database, server node); F9, ENDKEY and code 38 leave it (status 99). The
// row and column origin come from the logo.
void i25logonscreen(std::uint8_t componentType, const std::array<char, 20>& title, std::int32_t rowOrigin,
                    std::int32_t columnOrigin, LogonLine& message, bool& left, std::uint8_t& status);

// The centred 20-character start title: the component and the release.
void i25titleline(const StartRecord& start, std::array<char, 20>& title);

// The 8-character release text.
void i25versiontext(std::array<char, 8>& text);

// --- start-up hooks ----------------------------------------------------------
// The logon needs things of the layers above the session: the screen
// manager (terminal/) and the release text of the product version
// (runtime/core/version.h). The start-up (d50runtimemain, through
// d50logonhooks) sets them once before the logon. Unset, no screen is there
// (ok 0), the release text is blank and the logon screen draws nothing.
struct LogonHooks {
    void (*openScreen)(std::uint8_t& ok) = nullptr;
    void (*releaseText)(std::span<char> text) = nullptr;
    // Lays the screen out for the logon once the terminal check has passed.
    void (*layoutScreen)() = nullptr;
    // The screen of the logon: clearing, the start logo (its row and column
    // origin), field output, the key line, the message line, the key loop
    // and reading the input fields in screen order.
    void (*clearScreen)(std::uint8_t kind) = nullptr;
    void (*showLogo)(const std::array<char, 20>& title, std::int32_t& top, std::int32_t& left) = nullptr;
    void (*writeText)(std::span<const char> text, std::int32_t length, ScreenPos pos,
                      ScreenAttr attr) = nullptr;
    void (*putRaw)(const std::array<char, 141>& text, ScreenPos pos, std::int32_t count) = nullptr;
    void (*drawKeyLine)(std::uint8_t cursorKeyCode, std::uint8_t withPrefix) = nullptr;
    void (*showMessage)(std::uint8_t window, const std::array<char, 141>& text,
                        std::int16_t length) = nullptr;
    void (*readKey)(ScreenPos& cursor, std::uint8_t& keyCode, std::uint8_t& modified) = nullptr;
    void (*scanFields)(ScreenPos pos, std::int16_t rows, std::int16_t columns,
                       std::uint8_t& modified) = nullptr;
    // The next input field of the scan (141 characters, blank-padded);
    // found 0 when none is left.
    void (*readField)(std::array<char, 141>& text, std::uint8_t& found) = nullptr;
};
void i25setlogonhooks(const LogonHooks& hooks);
