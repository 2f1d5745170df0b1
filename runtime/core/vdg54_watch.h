// vdg54: the variable watch of the debugger; inactive in the runtime build.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d54linkcheck();

// Asked by the variable store while the debug byte is set: false, no watch
// is hit in this build.
bool d54watchhit(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);
// Called after a true watch test; does nothing.
void d54watchstop(ExecContext& ec, RunContext& rc);
