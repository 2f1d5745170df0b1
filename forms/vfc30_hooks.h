// vfc30: the start and end hooks of a run.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f30linkcheck();

// Called just before the start parameter text is split; does nothing.
void f30starthook(ExecContext& ec, RunContext& rc, CodeCache& cache, const ModuleKey& key, CallRecord& call,
                  std::int32_t paramCount);
// Called at the end of a run when the CallRecord end-hook flag is set; does
// nothing.
void f30endhook(ExecContext& ec, RunContext& rc, CodeCache& cache, CallRecord& call, std::uint8_t flag);

// Two further empty operations of the stub module; nothing calls them.
void f30emptyhook1();
void f30emptyhook2();
