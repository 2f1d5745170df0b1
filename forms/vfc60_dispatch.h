// vfc60: the forms runtime's instruction dispatcher and its run state.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f60linkcheck();

// Every instruction group that the interpreter's dispatcher does not serve
// itself (13, 14, 20 to 99, 101 to 255). Reads the instruction word again at
// ip and routes groups 20 to 28, 30 and 31 to their handlers; any other
// group is runtime error group x 100 + sub-op. Follows the instruction-handler contract of
// statements/vdg80_builtins.h.
void f60opform(ExecContext& ec, CodeCache& cache, RunContext& rc);

// The forms state at the start of a run: clears two screen flags of the
// CommonState, clears the screen and resets the form, key map, option field,
// screen save stack and nested-window entries.
void f60formsinit(RunContext& rc);

// The form reset: key and message lines cleared, the field table, options,
// window, key labels, input state and PICK flag reset.
void f60formreset(RunContext& rc);

// The interpreter's statement loop, which the interpreter hands over at the
// start of every run so that the forms can run code blocks in a nested loop.
using StatementLoop = void (*)(ExecContext& ec, RunContext& rc, CodeCache& cache);
void f60setstatementloop(StatementLoop loop);
// The loop handed over, or null before a run set it.
StatementLoop f60statementloop();

// Re-runs the current form's layout block from its begin-form instruction in
// a nested loop and returns to the instruction after the caller's.
void f60runblock(ExecContext& ec, RunContext& rc, CodeCache& cache);

// Group 23 (form control) and group 27 (nested blocks).
void f60opcontrol(ExecContext& ec, RunContext& rc, std::uint8_t subop);
void f60opnested(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// After a procedure call (group 15 sub-ops 6 and 12) and after a TRY catch:
// when a form is active and the message number is not -16930, saves and
// redisplays the form.
void f60aftercall(ExecContext& ec, RunContext& rc, CodeCache& cache);
