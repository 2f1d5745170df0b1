// vdg88: the system calls of groups 21, 22, 23, 24, 40 and 41 and the
// host-file block of the save/restore calls. Each handler reads and sets its
// arguments only through the argument-access routines of runtime/core/vdg65_args.h;
// by-reference arguments changed in the array are written back by the system
// call after the handler returns. An unknown subfunction does nothing or
// reports its own error.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d88linkcheck();

// The host-file block of the save/restore calls: blank name, handle 0, pool
// size 8, empty. Called once at start-up, before the logon.
void d88initfbi();

void d88sysgroup21(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                   std::int16_t count);
void d88syssaverestore(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                       std::int16_t count);
void d88sysnamedhandles(ExecContext& ec, WorkHeap& heap, Handle args, std::int16_t subfunction,
                        std::int16_t count);
void d88syssettings(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                    std::int16_t count);
void d88sysrequest500(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction);
// Subfunctions 8 and 9 set and clear the ignore-interrupt byte of the
// execution context; subfunction 1 loads a code file into the running
// program's code cache in replace mode.
void d88sysmisc(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count);
