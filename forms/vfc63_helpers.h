// vfc63 (helpers): what the forms core needs of the PICK/PUT module: the
// reset of the input state, the PICK buffer's filled flag, the option field
// and its screen position, clearing a nested form's window and the form's
// shown flag.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// The input state to its reset values, with layoutBlock, autoScroll and
// formMode 0.
void f63inputreset(RunContext& rc);
// An input-state record alone to its reset values.
void f63inputrecordreset(FormInputState& input);
// The PICK buffer's filled flag off.
void f63pickclear(RunContext& rc);
// The option field: no variable, occurrence 1, the rest of its slot zero;
// position row 1, column 2 of the whole screen and the whole screen's size.
void f63optionfieldreset(RunContext& rc);
// The screen row and column at which the option field is shown: its form
// row and column in the window that went with it.
void f63optionfieldpos(const RunContext& rc, std::int32_t& row, std::int32_t& column);
// For a routine of kind 7: clears the form window's rectangle on the screen.
void f63clearwindow(const RunContext& rc);
// The form's shown flag, and pushing it as a truth value.
void f63setshown(RunContext& rc, bool shown);
bool f63pushshown(ExecContext& ec, RunContext& rc);
