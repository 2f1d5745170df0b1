// vdg52: instruction group 16 and system-call group 1 of the runtime build.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d52linkcheck();

// Group 16: sub-op 7 pops one value and releases it, sub-op 9 pops two;
// every other sub-op does nothing.
void d52opgroup16(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// System-call group 1: does nothing in this build.
void d52syscall1(ExecContext& ec, RunContext& rc, CodeCache& cache, Handle args, std::int16_t subfunction);
