// vdg56: the execution trace and the debugger's call names. The trace is a
// host file of text lines of at most 132 characters (the user setting
// TLPROT): the SQL requests with their texts and parse ids, return codes and
// error positions, host-variable values, session connects and releases,
// module calls, labelled lines of other statements and the program's own
// trace records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d56linkcheck();

inline constexpr int kTraceLineLength = 132;
inline constexpr std::uint8_t kTraceStatements = 0x01;
inline constexpr std::uint8_t kTraceCalls = 0x02;
inline constexpr std::uint8_t kTraceStatementsKept = 0x10;
inline constexpr std::uint8_t kCallNameSeparator = 17;

// One line being built. Appending never passes 132 characters: a piece is
// cut to the room that is left.
struct TraceLine {
    std::array<char, kTraceLineLength> text{};
    std::int16_t next = 1; // len + 1
    std::int16_t len = 0;
};

// --- the file -----------------------------------------------------------------

// Opens the trace file (the user setting TLPROT) when it is not open and sets
// the trace kinds from the option byte: 0x01 set or cleared, 0x02 and 0x10
// only set. A file that cannot be opened leaves the kinds as they were.
// Called by the statement marker.
void d56traceopen(RunContext& rc, std::uint8_t option);
// Closes the trace file when it is open.
void d56traceclose(RunContext& rc);
// True while statement tracing is on (0x01 or 0x10) and the file is open
// (inline: every SQL exchange asks several times).
inline bool d56tracing(const RunContext& rc)
{
    return rc.traceOpen != 0 && (rc.traceFlags & (kTraceStatements | kTraceStatementsKept)) != 0;
}
// One record of `length` characters; the status is the write's result.
void d56traceputline(std::int32_t handle, std::span<const char> text, std::int32_t length,
                     std::uint8_t& status, std::array<char, 40>& errorText);
// Writes the line when statement tracing is on and it is not empty.
void d56tracewriteifon(RunContext& rc, const TraceLine& line);

// --- line building ----------------------------------------------------------------

// The line becomes the first n characters of the piece.
void d56linestart(TraceLine& line, std::span<const char> piece, std::int32_t n);
// Appends n characters of the text from position (1-based).
void d56lineaddtext(TraceLine& line, std::span<const char> text, std::int32_t position, std::int32_t n);
inline void d56lineadd(TraceLine& line, std::string_view piece)
{
    d56lineaddtext(line, piece, 1, static_cast<std::int32_t>(piece.size()));
}
void d56lineaddchar(TraceLine& line, char c);
// "-" for a negative number, then the digits of its absolute value.
void d56lineaddint(TraceLine& line, std::int32_t value);
// The 12 bytes as three groups of 8 upper-case hexadecimal digits, each
// followed by a blank.
void d56lineaddhex(TraceLine& line, const ParseId& id);
// Append n characters of a 10-, 20- or 40-character piece.
inline void d56lineadd10(TraceLine& line, const std::array<char, 10>& piece, std::int32_t n)
{
    d56lineaddtext(line, piece, 1, n);
}
inline void d56lineadd20(TraceLine& line, const std::array<char, 20>& piece, std::int32_t n)
{
    d56lineaddtext(line, piece, 1, n);
}
inline void d56lineadd40(TraceLine& line, const std::array<char, 40>& piece, std::int32_t n)
{
    d56lineaddtext(line, piece, 1, n);
}

// --- SQL lines (written only while statement tracing is on) -------------------------

// Before an exchange: a line of two blanks, the CMD line with the current
// session's server database and name, then the parse id (execute requests),
// the copy kind, or the command text in pieces of 72 characters. A password
// written in the text is shown as asterisks.
void d56tracesqlcmd(RunContext& rc);
// Masks the passwords of an operating-system command or statement text for
// the trace: the password of every user option " -uNAME,PASSWORD" and the
// passwords of SQL (PASSWORD x TO y, IDENTIFIED BY x) become asterisks.
void d56maskcommand(std::string& text);
// "RC =" and the code, six blanks, "ERRORPOS= " and the position.
void d56tracerc(RunContext& rc, std::int32_t code, std::int32_t errorPosition);
// "PID=" and the parse id at the start of the command text (where 1) or at
// the reply's read position.
void d56tracepid(RunContext& rc, std::int32_t where);
// n blanks, the 6-character label and the value as text ("NULL" for null),
// continued on further lines with the label's place blank.
void d56tracevalue(ExecContext& ec, RunContext& rc, std::string_view label, std::int32_t indent,
                   Handle value);
inline void d56tracevalue0(ExecContext& ec, RunContext& rc, std::string_view label, Handle value)
{
    d56tracevalue(ec, rc, label, 0, value);
}
// "ROW ", the row number in four digits, a blank and 50 '-'.
void d56tracerow(RunContext& rc, std::int32_t row);
void d56traceconnect(RunContext& rc, const Name18& sessionName, const Name18& user, const Name18& serverDb);
void d56tracerelease(RunContext& rc, const Name18& sessionName);

// When statement tracing is on, writes a line of one blank and a line with
// the first `length` characters of the label.
void d56tracelabel(RunContext& rc, const std::array<char, 10>& label, std::int32_t length);

// Lines of an indent and a 10-character name followed by TRUE or FALSE, by
// a number, or by a text; and a line of a 12-byte key (in hexadecimal, as a
// parse id) followed by owner.program.module, each name cut at its first
// blank. Written only while statement tracing is on.
void d56tracebool(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name, bool value);
void d56tracenum(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name, std::int32_t value);
void d56tracetext(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name,
                  std::string_view text);
void d56tracekeyline(RunContext& rc, const ParseId& key, const ModuleKey& module);

// --- calls ---------------------------------------------------------------------------

// When the trace file is open and call tracing is on, writes a line of as
// many blanks as the nesting level, "<" when returning (flag 0), then
// owner.program.module of the key, each name cut at its first blank.
void d56tracecall(ExecContext& ec, RunContext& rc, const ModuleKey& key, std::uint8_t flag);

// When the debug byte is set, appends the current module's names and a
// separator to the debugger's call-name string (before the callee runs), or
// removes the last entry (after it returned).
void d56dbgpushcall(ExecContext& ec, RunContext& rc);
void d56dbgpopcall(ExecContext& ec, RunContext& rc);

// Group 18 sub-op 16: pops a count n and n pairs (value, length) and writes
// them as one record to the trace file while it is open.
void d56stmttracewrite(ExecContext& ec, RunContext& rc);
