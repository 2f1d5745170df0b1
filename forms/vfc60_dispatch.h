// vfc60: the forms runtime's instruction dispatcher and its run state.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f60linkcheck();

// Every instruction group that the interpreter's dispatcher does not serve
// itself (13, 14, 20 to 99, 101 to 255). Reads the instruction word again at
// ip; serves groups 20 to 28, 30 and 31 and reports any other group or
// sub-op as an unknown operation. Follows the instruction-handler contract of
// statements/vdg80_builtins.h.
void f60opform(ExecContext& ec, CodeCache& cache, RunContext& rc);

// The forms state at the start of a run: clears two screen flags of the
// CommonState, clears the screen and resets the form, key map and menu
// state.
void f60formsinit(RunContext& rc);

// After a procedure call (group 15 sub-ops 6 and 12) and after a TRY catch:
// when a form is active and the message number is not -16930, saves and
// redisplays the form.
void f60aftercall(ExecContext& ec, RunContext& rc, CodeCache& cache);
