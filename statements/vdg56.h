// vdg56: the execution trace and the debugger's call names.
#pragma once

#include <array>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d56linkcheck();

// Opens the trace file (the user setting TLPROT) when it is not open and sets
// the trace kinds from the option byte: 0x01 set or cleared, 0x02 and 0x10
// only set. Called by the statement marker.
void d56traceopen(RunContext& rc, std::uint8_t option);

// Group 18 sub-op 16: pops a count n and n pairs (value, length) and writes
// them as one record to the trace file; pushes the statement result.
void d56stmttracewrite(ExecContext& ec, RunContext& rc);

// When statement tracing is on, writes a blank line and a line with the
// first `length` characters of the label.
void d56tracelabel(RunContext& rc, const std::array<char, 10>& label, std::int32_t length);

// When the trace file is open and call tracing is on, writes a line of as
// many blanks as the nesting level, then owner.program.module of the key
// with blanks removed. Called after every module call.
void d56tracecall(ExecContext& ec, RunContext& rc, const ModuleKey& key, std::uint8_t flag);

// When the debug byte is set, appends the callee's names and a separator to
// the debugger's call-name string (before the callee runs), or removes the
// last entry (after it returned).
void d56dbgpushcall(ExecContext& ec, RunContext& rc);
void d56dbgpopcall(ExecContext& ec, RunContext& rc);
