// vdg81: the EDIT statement, the screen-window statements and the text-edit
// system call. The instruction handlers follow the contract of
// statements/vdg80_builtins.h; the statements that need input are refused in batch
// mode with message 16040.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d81linkcheck();

// Group 18 sub-op 4: the EDIT statement.
void d81stmtedit(ExecContext& ec, RunContext& rc);
// Group 18 sub-op 5: screen-window output.
void d81stmtwinwrite(ExecContext& ec, RunContext& rc);
// Group 18 sub-op 6: screen-window input.
void d81stmtwinread(ExecContext& ec, RunContext& rc);
// Group 18 sub-op 9: EDIT of two texts.
void d81stmtedittwo(ExecContext& ec, RunContext& rc);

// The run defaults of the two screen-window records.
void d81initwindows(RunContext& rc);

// System-call group 27: text editing over the argument array. It takes the
// exec context beside the run context (its heap) to report its errors.
void d81sysedittext(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                    std::int16_t count);
