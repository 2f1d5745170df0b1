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
    record = 1,    // fixed records of the record length; the last may be short
    stream = 2,    // bytes as they are, no record boundaries
    unknown = 3,   // not supported
    block4k = 4,   // "4k_block": fixed records of 4,096 bytes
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
// glob or "~" expansion. blockMode 0 is a plain file (blockSize then unused;
// blockPtr receives null); blockMode 1 a file read and written in blocks of
// blockSize pages of 4,096 bytes, whose block buffer blockPtr receives (the
// close frees it). format and recordLength come back as used. On success
// fileNo is the file number for the other calls.
void RtFileOpen(std::span<const char> name, HostFileMode mode, std::uint8_t blockMode, std::int32_t& fileNo,
                HostFileFormat& format, std::int32_t& recordLength, std::int32_t poolRef,
                std::int32_t blockSize, std::byte*& blockPtr, HostFileResult& result,
                std::array<char, 40>& text);

// Reads the next record (plaintext: the next line without its "\n"; stream:
// the next bytes; record and 4k_block: the next record; block mode: the next
// block into the file's block buffer, which must be the buffer) into buffer. length in: the bytes wanted, kept within the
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

// Closes a host file and switches to the next tape. No medium of this
// library is a tape: the file is closed as by RtFileClose and nextTape is
// notok with the text "not a tape".
void RtFileCloseNextTape(std::int32_t fileNo, std::int32_t option, std::int32_t poolRef,
                         std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result,
                         HostFileResult& nextTape, std::array<char, 40>& text);

// Deletes a host file by its literal name (64 characters).
void RtFileDelete(std::span<const char> name, HostFileResult& result, std::array<char, 40>& text);

// Creates a new, empty temporary file that only this user can read and
// write, under an unpredictable name that begins with the prefix, in the
// folder $TMPDIR (else /tmp). name receives its path, blank-padded to 64;
// the caller opens it as a host file and deletes it when done. ok false
// (name blank) with the reason in text when no such file can be made.
void RtTempFile(std::span<const char> prefix, std::array<char, 64>& name, std::array<char, 40>& text, bool& ok);

// --- terminal ---------------------------------------------------------------
// Records that cross the library boundary keep the callers' field order and
// widths; the two array addresses are native pointers.

// A set of terminal key numbers 0..79: number k is bit k mod 8 of byte k div 8.
using RtKeySet = std::array<std::uint8_t, 10>;

// The terminal description that RtTermOpen fills.
struct TermInfo {
    std::uint8_t* charBuffer = nullptr; // rows x columns characters, row by row
    std::uint8_t* attrBuffer = nullptr; // rows x columns attribute bytes
    std::int16_t rows = 24;
    std::int16_t columns = 80;
    std::uint16_t capabilities = 0;  // bit k: capability k; 3..8 ask for fenced areas
    std::uint8_t ownMessageLine = 0; // 1: the terminal shows the message line itself
    std::uint8_t terminalVariant = 0;
    RtKeySet terminalKeys{};     // the key numbers the terminal can send
    std::uint8_t properties = 0; // the AttributeSet bits it can show; 0x02 also fences
    std::array<std::uint8_t, 3> reserved{};
    std::uint8_t doubleByteMode = 0;
    std::uint8_t shiftOut = 0;
    std::uint8_t shiftIn = 0;
};

// Input options handed to every terminal call and copied back from it.
struct VtOptions {
    std::uint8_t inputMode = 1; // 1 loop until a permitted key, 0 show once
    std::uint8_t nextFieldIsEnter = 0;
    std::uint8_t acceptForwardKeys = 0;
    std::uint8_t acceptBackwardKeys = 0;
    RtKeySet returnKeys{}; // the call returns on these keys
    RtKeySet secondKeys{};
    std::uint8_t messagePending = 0;
    std::uint8_t selectionActive = 0;
    std::int16_t changedFirst = 0; // changed-row range; empty is rows + 1 .. 0
    std::int16_t changedLast = 0;
    std::int16_t secondFirst = 0;
    std::int16_t secondLast = 0;
    std::uint8_t formsInput = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(VtOptions) == 36);

// The block handed to every terminal call: key labels and texts, the message
// line of a terminal that shows it itself, and the mode tag.
struct ScreenDescriptor {
    std::array<char, 72> keyLabels{};
    std::array<char, 144> keyTexts{};
    std::array<std::uint8_t, 132> messageChars{};
    std::array<std::uint8_t, 132> messageAttrs{};
    std::array<char, 8> modeTag{};
    std::int16_t modeTagRow = 0; // absolute; 0 = no tag
    std::int16_t modeTagColumn = 0;
    std::uint8_t modeTagAttr = 0;
    std::array<std::uint8_t, 3> reserved{};
};
static_assert(sizeof(ScreenDescriptor) == 496);

// In: the current size, the marked range and the last key; out: the size,
// the new range, the key or event that ended input and its data.
struct TermEvent {
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    std::int16_t selectionStart = 0; // cell numbers
    std::int16_t selectionEnd = 0;
    std::array<std::uint8_t, 4> key{};  // byte 0: the terminal key number
    std::array<std::uint8_t, 4> data{}; // mouse: int16 column, int16 row; value keys: int32
    std::uint8_t changed = 0;           // 1 when the user changed something
    std::array<std::uint8_t, 3> reserved{};
};
static_assert(sizeof(TermEvent) == 20);

// Opens the terminal: the scripted terminal when TALMA_KEYS names a script,
// else the real one. ok false when neither is there. The option is not used.
void RtTermOpen(std::int32_t option, std::int32_t& termRef, TermInfo& info, bool& ok);

// One terminal call: shows the changed rows, lets the user type into input
// cells and returns the key that ended input in the event. A null array
// address on return means the terminal is gone.
void RtTermIo(std::int32_t termRef, std::uint8_t*& chars, std::uint8_t*& attrs, std::int32_t option,
              std::int16_t& cursorRow, std::int16_t& cursorColumn, const ScreenDescriptor& descriptor,
              VtOptions& options, TermEvent& event, bool& ok);

// Shows the final line (80 characters) on the open terminal.
void RtTermMessage(std::int32_t termRef, const std::uint8_t* chars, const std::uint8_t* attrs,
                   std::span<const char> text);

// Defines display slot 0..15: an AttributeSet byte and two colour numbers.
// Works before and without an open terminal (it only records).
void RtTermSetAttribute(std::int32_t slot, std::uint8_t attributes, std::int32_t foreground,
                        std::int32_t background);

// The four terminal operations; tests put their own in place with
// RtSetTerminal, which returns the ones that were in place. A
// default-constructed RtTerminal puts the library's own back.
struct RtTerminal {
    void (*open)(std::int32_t option, std::int32_t& termRef, TermInfo& info, bool& ok) = nullptr;
    void (*io)(std::int32_t termRef, std::uint8_t*& chars, std::uint8_t*& attrs, std::int32_t option,
               std::int16_t& cursorRow, std::int16_t& cursorColumn, const ScreenDescriptor& descriptor,
               VtOptions& options, TermEvent& event, bool& ok) = nullptr;
    void (*message)(std::int32_t termRef, const std::uint8_t* chars, const std::uint8_t* attrs,
                    std::span<const char> text) = nullptr;
    void (*setAttribute)(std::int32_t slot, std::uint8_t attributes, std::int32_t foreground,
                         std::int32_t background) = nullptr;
};
RtTerminal RtSetTerminal(RtTerminal terminal);

// --- printer ----------------------------------------------------------------
// One print job at a time. The destination (64 characters) "prn" (any case)
// or blank is the default print queue: a new file per job in the folder
// that TALMA_PRINT_DIR names. Any other name is a literal path, written
// behind what it holds.

void RtPrintOpen(std::span<const char> destination, std::array<char, 40>& text, bool& ok);

// Carriage control of a printed line.
inline constexpr std::int32_t kRtPrintOverprint = 0; // no advance: over the current line
inline constexpr std::int32_t kRtPrintNewPage = 4;   // 1..3: advance that many lines first

// Prints the first `length` characters of the line (trailing blanks do not
// count) after the carriage control. ok false for a control outside 0..4, a
// negative length or no open job.
void RtPrintLine(std::span<const char> line, std::int16_t length, std::int32_t control,
                 std::array<char, 40>& text, bool& ok);

// Ends the line in progress and closes the job; a write error that shows
// only now is reported here. The option is not used.
void RtPrintClose(std::int32_t option, std::array<char, 40>& text, bool& ok);

// --- commands ---------------------------------------------------------------

// How RtRunCommand runs a command.
inline constexpr std::int32_t kRtCommandNoWait = 0;   // ASYNC: started, not waited for
inline constexpr std::int32_t kRtCommandWait = 1;     // SYNC
inline constexpr std::int32_t kRtCommandWaitSame = 2; // SYNC in the same window

enum class RtCommandCode : std::uint8_t {
    ok = 0,         // started (no wait) or finished (wait); the result is its status
    notok = 1,      // refused, or the shell did not find the command (status 127)
    noExec = 2,     // cannot execute: the process could not be started
    noAsync = 3,    // cannot run without waiting (never returned here)
    noSync = 4,     // cannot run waiting: the wait for the command failed
    noSyncNew = 5,  // cannot run in a new window (never returned here)
    noSyncSame = 6, // cannot run in the same window (never returned here)
};

// Runs a command line (at most 512 characters, trailing blanks cut) with
// /bin/sh -c, the command as one argument; no second shell string is ever
// built. Waiting modes suspend an open screen and redraw it after, and
// ignore SIGINT and SIGQUIT in this process while they wait. A command that
// begins with "# " runs without the "# ", detached from the terminal. result:
// the exit status of a waited command (128 + n when signal n ended it), else
// 0. rtlib/README.md documents the choices.
void RtRunCommand(std::span<const char> command, std::int32_t mode, RtCommandCode& code,
                  std::array<char, 40>& text, std::int32_t& result);

// Starts a command line (as RtRunCommand takes it) detached from this
// process, in a session of its own with its standard streams on /dev/null:
// at once when `now` is set, else at the next hour:minute of local time
// (today when that has not passed, else tomorrow). Code 0 once it is
// started or waiting for its time; 1 with a text for an hour outside 0..23
// or a minute outside 0..59 (not looked at when `now` is set), an empty
// command or one over 512 characters; 2 when it could not be started.
void RtScheduleCommand(std::int32_t hour, std::int32_t minute, bool now, std::span<const char> command,
                       RtCommandCode& code, std::array<char, 40>& text);

// The seconds from `now` until the next hour:minute of local time (0 when it
// is that time to the second); -1 for an hour or minute out of range.
std::int64_t RtScheduleDelay(std::int32_t hour, std::int32_t minute, std::int64_t now);

// --- database transport and start parameters --------------------------------
#include "rt_db.h"
#include "rt_start.h"
// --- named values -----------------------------------------------------------
#include "rt_values.h"
