// Interface of the runtime library (rtlib/): process, console, time, memory,
// environment, host files, printer, commands, terminal and database transport.
// Every other folder reaches the operating system only through these calls.
//
// Conventions of every operation here:
// - Arguments keep the order in which the callers pass them.
// - Texts going in are fixed-length and blank-padded (`std::span<const char>`);
//   trailing blanks are not part of a name or a value.
// - Texts coming out are fixed-length `std::array<char, N>&`, blank-padded
//   (names and identifiers 18, result texts 40).
// - Results come back through out-arguments: ok flags as `bool&`, return codes
//   as the byte enums below. No operation throws.
// rtlib/README.md documents every value that the library chooses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// --- process and console --------------------------------------------------

// Starts the library: installs the SIGINT handler, which sets the interrupt
// byte to 1. The component name (64 characters) is accepted and not used.
void RtInit(std::span<const char> componentName, volatile std::uint8_t* interruptByte);

// Ends the library and the process: restores the terminal, closes the open
// host files, flushes the standard streams and exits with the code recorded
// by RtSetExitCode (0 when none was recorded). The option is not used.
[[noreturn]] void RtFinish(std::int32_t option);

// Records the process exit code for RtFinish; only its low byte counts.
void RtSetExitCode(std::int32_t code);

// Restores the terminal and ends the process at once with a fixed non-zero
// status; nothing else is cleaned up.
[[noreturn]] void RtAbort();

void RtGetProcessId(std::int32_t& processId);

// Operating-system kind: 0 Unix, 1 VMS, 2 WINDOWS, 3 WIN32, 4 OS/2.
// This library always reports 0.
void RtGetOsKind(std::uint8_t& osKind);

// The user name of the process's owner (18 characters).
void RtGetClientId(std::array<char, 18>& clientId);

// The name of this host (18 characters).
void RtGetLocalId(std::array<char, 18>& localId);

// The terminal character set name (18 characters); blank when none.
void RtGetTermCharSet(std::array<char, 18>& name);

// Writes one diagnostic line to standard error as it stands.
void RtDiagLine(std::string_view line);

// Writes one console line (132 characters, blank-padded) to standard output
// without its trailing blanks.
void RtConsoleLine(std::span<const char> line);

// --- environment ----------------------------------------------------------

// Looks up an environment variable by its blank-padded name. found: the
// value goes into `value`, blank-padded or cut to its size; not found: the
// value is all blanks. Variables that hold secrets are never reported.
void RtGetEnv(std::span<const char> name, std::span<char> value, bool& found);

// --- time -----------------------------------------------------------------

// Local date YYYYMMDD and time HHHHMMSS (four-digit hours, so "00" first).
void RtGetDateTime(std::array<char, 8>& date, std::array<char, 8>& time);

// A monotonic clock reading; two readings give an elapsed time.
void RtGetClock(std::int32_t& seconds, std::int32_t& microseconds);

// Waits the given number of seconds (below 1: not at all); returns early
// when the interrupt byte is set.
void RtSleep(std::int32_t seconds);

// --- memory ---------------------------------------------------------------

// Obtains a zero-filled area of `size` bytes. ok false (address null) when
// the size is below 1, when the cap set by TALMA_ALLOC_CAP would be passed,
// or when the system has no memory.
void RtAlloc(std::int64_t size, std::byte*& address, bool& ok);

// Returns an area obtained with RtAlloc; a null address does nothing.
void RtFree(std::byte* address);

// --- host files -----------------------------------------------------------

enum class HostFileMode : std::uint8_t {
    vread = 0,      // read an existing file
    vwrite = 1,     // create a new file; an existing file is refused
    vappend = 2,    // write behind the old content; created when missing
    voverwrite = 3, // write over the old content; created when missing
    vread_ora = 4,  // not supported by this library
};

enum class HostFileFormat : std::uint8_t {
    plaintext = 0, // one line per record, each ended by "\n"
    record = 1,    // not supported yet
    stream = 2,    // bytes as they are, no record boundaries
    unknown = 3,   // not supported yet
    block4k = 4,   // "4k_block"; not supported yet
};

enum class HostFileResult : std::uint8_t {
    ok = 0,
    notok = 1,
    eof = 2,
    noseek = 3, // never returned by this library
};

// Sets up the host-file pool: at most `maxOpenFiles` files open at once.
// poolRef receives the pool's reference for every open and close.
void RtFilesInit(std::int32_t maxOpenFiles, std::int32_t& poolRef, bool& ok);

// Opens a host file. The name (64 characters) is a literal path: no shell,
// glob or "~" expansion. blockMode 0 is a plain file (blockSize then unused);
// blockPtr receives null for a plain file. format and recordLength come back
// as used. On success fileNo is the file number for the other calls.
void RtFileOpen(std::span<const char> name, HostFileMode mode, std::uint8_t blockMode, std::int32_t& fileNo,
                HostFileFormat& format, std::int32_t& recordLength, std::int32_t poolRef,
                std::int32_t blockSize, std::byte*& blockPtr, HostFileResult& result,
                std::array<char, 40>& text);

// Reads the next record (plaintext: the next line without its "\n"; stream:
// the next bytes) into buffer. length in: the bytes wanted, kept within the
// buffer; out: the bytes read. End of file is HostFileResult::eof with
// length 0.
void RtFileRead(std::int32_t fileNo, std::span<char> buffer, std::int32_t& length, HostFileResult& result,
                std::array<char, 40>& text);

// Writes one record (plaintext: the bytes and "\n"; stream: the bytes).
void RtFileWrite(std::int32_t fileNo, std::span<const char> record, HostFileResult& result,
                 std::array<char, 40>& text);

// Closes a host file. option, poolRef, blockSize and blockPtr are what the
// open gave or used; the option is not used.
void RtFileClose(std::int32_t fileNo, std::int32_t option, std::int32_t poolRef, std::int32_t blockSize,
                 std::byte* blockPtr, HostFileResult& result, std::array<char, 40>& text);

// Deletes a host file by its literal name (64 characters).
void RtFileDelete(std::span<const char> name, HostFileResult& result, std::array<char, 40>& text);

// --- terminal ---------------------------------------------------------------
// --- printer ----------------------------------------------------------------
// --- commands ---------------------------------------------------------------
// --- database transport and start parameters --------------------------------
#include "rt_db.h"
#include "rt_start.h"
// --- named values -----------------------------------------------------------
