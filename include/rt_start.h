// Start parameters of the runtime library: the talma command line as the
// connect data (ConnectParams) and the start request (StartRecord), and the
// user-key file. Implemented in rtlib/rtstart.cpp; `talma --help` and
// rtlib/README.md document the command line.
//
// A password never comes from the command line: it comes from the variable
// TALMA_PASSWORD, from the entry of the user-key file (a file that only its
// owner may read), or from the logon screen.
#pragma once

#include <array>
#include <cstdint>

// The argument count and vector of the process, stored by the program entry
// before anything else runs; RtGetStartParams reads them.
extern int WinArgc;
extern char** WinArgv;

// The connect data of the start.
struct ConnectParams {
    std::array<char, 20> userKey{};    // key text handed in to RtGetUserKey
    std::array<char, 64> serverNode{}; // blank: this host
    std::array<char, 18> serverDb{};
    std::array<char, 18> userName{};
    std::array<std::uint8_t, 24> scrambledPassword{}; // 24 zero bytes: none
    std::array<char, 8> sqlMode{};                    // KORVAL, ANSI, DB2, ORACLE, ORACOMP
    std::int16_t cacheLimit = 0;
    std::int16_t timeout = 0;
    std::int16_t isolationLevel = 0;
};

// Start modes of the StartRecord.
inline constexpr std::uint8_t kStartFile = 1;         // compiled code from a host file
inline constexpr std::uint8_t kStartFileBatch = 2;    // the same without a screen
inline constexpr std::uint8_t kStartProgram = 5;      // a program from the catalog
inline constexpr std::uint8_t kStartProgramBatch = 6; // the same without a screen
inline constexpr std::uint8_t kStartNoDatabase = 7;   // no database connection

// The start request.
struct StartRecord {
    std::uint8_t componentType = 0;  // preset by the main program (5)
    std::array<char, 64> codeFile{}; // host file of compiled code (modes 1, 2)
    std::array<char, 18> owner{};
    std::array<char, 18> program{};
    std::array<char, 18> module{};
    std::array<char, 132> parameterText{};
    std::uint8_t flag = 0;
    std::uint8_t startMode = 0;
};

// Bit of the logon options that asks for the logon screen even when the
// connect data are complete.
inline constexpr std::int16_t kLogonForceScreen = 2;

// Reads the command line. ok false: the 40-character text says why and
// nothing else is valid. `password` is the clear password (blank when none).
// `talma --help` prints the usage and ends the process with status 0.
void RtGetStartParams(ConnectParams& params, std::array<char, 18>& password, StartRecord& start,
                      std::int16_t& logonOptions, std::array<char, 40>& text, bool& ok);

// Fills user name, server node and server database from the user-key file
// entry named by params.userKey. ok false with the reason when the key is
// not there or the file is missing or readable by others.
void RtGetUserKey(ConnectParams& params, std::array<char, 40>& text, bool& ok);
