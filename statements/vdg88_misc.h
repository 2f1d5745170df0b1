// vdg88: system-call groups 41 (services: loading a code file, waiting,
// scrambling, user keys, the client identification, the environment,
// Ctrl-C, closing the trace, SQLAT) and 21 (two of them under other
// numbers). The handlers are declared in vdg88_syscalls.h.
#pragma once

#include <cstdint>

#include "run_context.h"

// Argument 1 := the client identification, trailing blanks cut.
void d88clientid(WorkHeap& heap, Handle args);
// Argument 2 := the value of the environment variable that argument 1 names
// (64 characters), trailing blanks cut; NULL when it is not set or not
// reported.
void d88getenv(WorkHeap& heap, Handle args);
// SQLAT: arguments 1 hour, 2 minute, 3 now flag (the integer 1), 4 the
// command; argument 5 := the library's code, 6 := its text when the code is
// not 0, else NULL. Traced with the command's passwords masked.
void d88sqlatcommand(RunContext& rc, Handle args);
