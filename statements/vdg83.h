// vdg83: embedded SQL and the parameter transfer of SQL procedure blocks.
// The instruction handler follows the contract of statements/vdg80.h.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d83linkcheck();

// Group 17: embedded SQL. After a statement it sets the run's last SQL
// code, row count and SQL message text and, for a WHENEVER condition, the
// pending WHENEVER kind (1 SQLNOTFOUND, 2 SQLERROR, 3 SQLWARNING,
// 4 SQLEXCEPTION, 5 SQLTIMEOUT), which the interpreter loop handles after
// the instruction.
void d83opsql(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// Parameter transfer of an SQL procedure block: phase 0 at entry, 1 at exit.
void d83procputparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase);
void d83procgetparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase);
