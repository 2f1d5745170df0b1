// vfc50 (field input): form mode's field-by-field input (group 20): the
// field steps, the element check over array fields, the pending field and
// number jumps into the field routines, the attention search, the menu step
// of the input loop, and keeping the screen in step with the program
// (showing the fields of a variable after it changed).
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f50linkcheck();

// Group 20 (field operations); sub-op 30 (the list step) belongs to the
// scrolling lists. Unknown sub-ops are runtime error 2000 + sub-op.
void f50opfield(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop);

// Repaints every field that shows the variable element: the highlight bar
// kept, a field sized by its value stored back with its new length, later
// pieces of a continued value and the fields after it on its line moved.
// Nothing when no field shows it.
void f50showvarfields(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);

// In form mode the field step starts afresh; the held field becomes the
// start field of the next input (after a scroll).
void f50keepstartfield(ExecContext& ec, RunContext& rc);

// The form-mode clean-up of a form's end: without a routine for field
// number 1 the attention search looks at fields without a number and jumps
// to the first field that still needs its routine.
void f50fieldcleanup(ExecContext& ec, RunContext& rc);

// Sub-op 22: the pending field jump to the field of the reference on top of
// the value stack (relative search, else the saved field reference).
void f50gotofield(ExecContext& ec, RunContext& rc);

// Going to the saved field again (sub-ops 25 and 14), the truth value
// dropped; used when a form is rebuilt.
void f50refocus(ExecContext& ec, RunContext& rc);

// The pending field jump's target routine (nothing in the system asks).
std::int16_t f50pendingfieldjump(const RunContext& rc);
