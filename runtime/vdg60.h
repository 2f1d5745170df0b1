// vdg60: the program run. This file holds the initialisers that give the
// execution context and the run context their defaults at the start of a run.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d60linkcheck();

// The CommonState pointer, session usable 1, nesting level 1, message
// blank with its first byte 0 (an empty parameter item), every other field
// and flag 0, catalog owner blank.
void d60initexeccontext(ExecContext& ec);

// The run options from the CallRecord (count flag, no-commit flag, commit
// mode 2 for keep-frame), call flag 1, every parse id blank; then the run
// defaults.
void d60initrun(ExecContext& ec, RunContext& rc, const CallRecord& call, const Name18& startOwner);

// The forms state first, then the initial values of the run context, the
// file table and the window records.
void d60rundefaults(RunContext& rc, const CallRecord& call, const Name18& startOwner);
