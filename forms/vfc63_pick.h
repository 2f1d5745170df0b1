// vfc63 (PICK/PUT): instruction group 26, the small tools of compiled form
// code around the input round: the PICK/PUT buffer (include/form_pick.h),
// the field that has the cursor, the option field and the start field,
// function-key labels, tests on value-stack entries for generated
// validation code, message texts, a form-local call and a few flags.
// Messages go into message slot 2, which the form shows in its message area.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f63linkcheck();

// Group 26 with the sub-op. 0, 11, 12, 13 and sub-ops above 33 are runtime
// error 2600 + sub-op.
void f63oppick(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop);

// The PICK buffer blanked and emptied (the start of a run).
void f63pickreset(RunContext& rc);

// Sub-op 18: PICK. Pops a truth value; true: pops the value to pick; false:
// picks the value of the field that has the cursor (16806 when none has
// it). A value longer than 252 characters is cut (16805).
void f63pick(ExecContext& ec, RunContext& rc);
// Sub-op 23: PUT. Pops a truth value; true: pops the target reference;
// false: the target is the field that has the cursor. The whole buffer is
// stored; 16805 when the target field shows fewer characters, 16804 when
// the buffer is empty.
void f63put(ExecContext& ec, RunContext& rc);
// Sub-op 2: the silent PUT into a popped reference or the option field;
// only a filled, non-empty buffer is stored.
void f63putsilent(ExecContext& ec, RunContext& rc);
// Sub-op 1: a function-key label and the active keys.
void f63setkeylabel(ExecContext& ec, RunContext& rc);
// Sub-op 24: the field that has the cursor becomes the option field.
void f63selectcursorfield(RunContext& rc);
// Sub-op 30: pops a count n and up to n offsets from the remembered
// value-stack level; true as soon as one names an entry that is set (the
// rest are dropped unread). A count below 1 gives false and pops nothing;
// an offset naming no entry of the stack counts as not set.
bool f63anyset(ExecContext& ec, RunContext& rc);

// Operations that no compiled code reaches: a value required on the stack
// (sub-op 30's test, or the popped top value) pushes true, else the input
// fails; the failure puts "Invalid Input" into message slot 2 and pushes
// false; whether the top entry is set (not popped); the name of the key that
// ended the last input (8 characters).
void f63requireset(ExecContext& ec, RunContext& rc);
void f63requirevalue(ExecContext& ec, RunContext& rc);
void f63failinput(ExecContext& ec, RunContext& rc);
void f63testtop(ExecContext& ec, RunContext& rc);
void f63pushkeyname(ExecContext& ec, RunContext& rc);

// Group 28 sub-op 6: whether the cursor of the coming input starts at the
// option field's screen position, asked once: a false answer marks the
// question as asked (optionFieldChecked), and only then can it be true.
bool f63optionfieldquery(ExecContext& ec, RunContext& rc);
