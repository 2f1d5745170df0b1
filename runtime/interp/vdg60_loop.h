// vdg60 (interpreter loop): executes the 16-bit instruction words of the
// current module. The jumps and literal pushes of group 19 run inside the
// loop, and so do the plain integer cases of variable loads and stores and
// the two idioms of counting loops (v := a + b or a - b; a conditional jump
// on a comparison); every other instruction goes through one switch on the
// group byte to its handler. After each instruction the loop tests the
// interrupt byte and a pending WHENEVER condition. Only the current module's
// code is executed: a fetch outside it ends the run with 16501. The loop is
// re-entrant: module calls, TRY blocks and the forms runtime run nested
// loops on the same run context.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "vdg60_codeaccess.h"

// Runs instructions from the current ip until running is cleared, SWITCH is
// pending or the error flag is set. The first instruction always executes.
void d60execstatements(ExecContext& ec, RunContext& rc, CodeCache& cache);

// d60execstatements for the body of a called routine: the same run, where a
// routine the fast run takes to its end ends without a loop of its own.
void d60execroutine(ExecContext& ec, RunContext& rc, CodeCache& cache);

// Executes one instruction of any group but 19.
void d60execinstruction(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip,
                        std::uint16_t word);

// The second dispatcher, for group 18.
void d60execgroup18(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t subop);

// Handles the pending WHENEVER kind of the last SQL statement.
void d60raisewhenever(ExecContext& ec, RunContext& rc, CodeCache& cache);
