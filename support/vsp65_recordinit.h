// vsp65: initialisers of the run records: a module key, the execution and
// run contexts, the call-save record, the instruction word held before the
// first fetch, and blank fills.
#pragma once

#include <cstdint>
#include <span>

#include "run_context.h"

// Blank names, kind 127 (not set), letter 'E', value 0.
void s65initmodulekey(ModuleKey& key);
// Every field zero, the module key initialised.
void s65initexeccontext(ExecContext& context);
void s65initruncontext(RunContext& context);
void s65initcallsave(CallSave& record);
// 0x7F7F: group 127, sub-operation 127.
void s65initcodeword(std::uint16_t& word);
void s65blank8(std::span<char, 8> area);
void s65blank80(std::span<char, 80> area);
