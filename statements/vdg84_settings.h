// vdg84: user settings, REPORT and QUERY calls, the message slots, the SET
// statement, the date/time formats and the EXEC statement. The instruction
// handlers follow the contract of statements/vdg80_builtins.h.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d84linkcheck();

// The user-setting parameter number of a statement's number: 1..15 and
// 17..43 themselves, 45 BOOL (44); every other number 0 (refused).
std::int16_t d84paramnumber(std::int32_t n);

// Group 18 sub-op 1: pushes the value of one user setting as text.
void d84getparam(ExecContext& ec, RunContext& rc);
// Group 18 sub-op 2: sets one user setting from a text; a bad value gives
// message 17422.
void d84setparam(ExecContext& ec, RunContext& rc, CodeCache& cache);
// Group 18 sub-op 3: the REPORT call of the report generator.
void d84stmtreport(ExecContext& ec, RunContext& rc, CodeCache& cache);
// Group 18 sub-op 8: the QUERY call of the query tool.
void d84stmtquery(ExecContext& ec, RunContext& rc, CodeCache& cache);
// Group 18 sub-ops 10 and 13 pop a value into message slot 1 or 2; 11 and
// 14 push the value of slot 1 or 2. Any other sub-op is an unknown
// operation (16507).
void d84msgslot(ExecContext& ec, RunContext& rc, std::uint8_t subop);
// Group 18 sub-ops 12 (flag 0) and 15 (flag 1): the settings screen of the
// SET statement; refused in batch mode with 16040.
void d84stmtset(ExecContext& ec, RunContext& rc, std::uint8_t flag);
// Group 18 sub-op 18: sets the date and time formats from two texts; a bad
// value gives 17422.
void d84setdatetime(ExecContext& ec, RunContext& rc);
// Group 8 sub-ops 16, 28, 29 and 30: the EXEC statement (operating-system
// command).
void d84stmtexec(ExecContext& ec, RunContext& rc, std::uint8_t subop);
