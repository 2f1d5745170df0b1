// vfc60 (form context): keeping the form context around nested code, the
// scroll computations of form control and the subroutine blocks.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "form_context.h"
#include "run_context.h"

// Copies the form context out of the run. The saved special value slots
// hold references of their own until f60restorestate or f60dropstate.
void f60savestate(FormContextSave& save, RunContext& rc);
// Puts the form context back: the input state is reset first, lastField goes
// back before the state flags of its slots.
void f60restorestate(FormContextSave& save, RunContext& rc);
// Releases what a saved context holds when it is not put back (a SWITCH is
// pending).
void f60dropstate(FormContextSave& save, RunContext& rc);

// The four scroll computations; each pushes a truth value (true after a
// scroll or the border message).
void f60scrolldown(ExecContext& ec, RunContext& rc, std::int32_t amount);
void f60scrollup(ExecContext& ec, RunContext& rc, std::int32_t amount);
void f60scrollleft(ExecContext& ec, RunContext& rc, std::int32_t amount);
void f60scrollright(ExecContext& ec, RunContext& rc, std::int32_t amount);
// Group 23 sub-op 5: scroll by the key that ended the last input round.
void f60scrollbykey(ExecContext& ec, RunContext& rc);
// Group 23 sub-op 4: swaps entries of the key code map by pairs of the
// program's key numbers.
void f60keyswap(ExecContext& ec, RunContext& rc);

// Runs the subroutine block at module word `offset` in a nested loop, with
// the special value slots kept, and continues after the caller's
// instruction.
void f60runsubblock(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t offset);

// The two operations nothing calls: an integer popped, or `fallback` when it
// is 0; and an input-state record reset as the form reset does it.
std::int32_t f60popordefault(RunContext& rc, std::int32_t fallback);
void f60resetinput(FormInputState& input);
