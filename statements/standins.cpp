// Stand-ins for the statement handlers whose modules are not yet part of the
// system. A handler that the interpreter dispatches to ends the run as an
// unknown operation (message 16507 with its group and sub-operation), so a
// program that uses a missing statement stops with a clear message instead
// of a wrong result. The few operations whose whole behaviour is small and
// fixed (the link checks) are complete here. Each definition leaves this
// file when its module provides it.
#include <algorithm>

#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg80_builtins.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vdg83_sql.h"
#include "vdg84_settings.h"
#include "vdg86_arith.h"
#include "vdg88_syscalls.h"
#include "vdg89_masks.h"
#include "vdg90_exchange.h"

std::int32_t d81linkcheck() { return 219020610; }
std::int32_t d82linkcheck() { return 219020416; }
std::int32_t d84linkcheck() { return 219020525; }
std::int32_t d88linkcheck() { return 219020630; }

// --- vdg81 -------------------------------------------------------------------------

void d81stmtedit(ExecContext& ec, RunContext& rc) { d60unknownop(18, 4, ec, rc); }
void d81stmtwinwrite(ExecContext& ec, RunContext& rc) { d60unknownop(18, 5, ec, rc); }
void d81stmtwinread(ExecContext& ec, RunContext& rc) { d60unknownop(18, 6, ec, rc); }
void d81stmtedittwo(ExecContext& ec, RunContext& rc) { d60unknownop(18, 9, ec, rc); }
// The run-start initialiser leaves the run context as the run defaults set
// it; every run calls it before its first instruction, so it succeeds.
void d81initwindows(RunContext&) { }

// --- vdg84 -------------------------------------------------------------------------

void d84stmtreport(ExecContext& ec, RunContext& rc, CodeCache&) { d60unknownop(18, 3, ec, rc); }
void d84stmtquery(ExecContext& ec, RunContext& rc, CodeCache&) { d60unknownop(18, 8, ec, rc); }

