// vdg89: the numeric-mask system call.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// System-call group 30: numeric masks, over the argument array.
void d89sysmask(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction);
