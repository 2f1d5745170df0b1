// vdg60: the program run: a program from the catalog or the modules of a
// host code file, run one after the other (the start program, then each
// SWITCH target) until one ends without SWITCH or with an error; the
// result code and message go back into the CallRecord. The instruction
// loop is vdg60loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// --- the program run ---------------------------------------------------------------------

// Runs a catalog program: areas of KEL_V_AREA and KEL_C_AREA bytes (16506
// when they cannot be had; both settings then become 32000), then the
// program loop from the start key.
void d60runprogram(const ModuleKey& start, CallRecord& call);

// Runs the modules of a host code file (64-character name): 16086 when the
// file cannot be used, 16506 when its areas cannot be had, a load status,
// or the result of the program loop. Nothing is loaded from the catalog.
void d60runfile(std::span<const char> fileName, CallRecord& call);

// Obtains the data area, then the code area; false (nothing held) when
// either cannot be had.
bool d60allocareas(std::int32_t dataSize, std::int32_t codeSize, std::byte*& dataArea, std::byte*& codeArea);
// Returns the heap's area and the code cache's area.
void d60freeareas(RunContext& rc);

// The run defaults, the code cache over the code area, the work heap over
// the data area, the library list; false when the heap cannot be made.
bool d60runinit(ExecContext& ec, RunContext& rc, const CallRecord& call, const Name18& startOwner,
                std::byte* dataArea, std::int32_t dataSize, std::byte* codeArea, std::int32_t codeSize);
void d60runcleanup(ExecContext& ec, RunContext& rc);

// The call privilege of the program about to start (without the
// no-privilege-check flag); a refusal is reported (16003 for status 100).
bool d60startcheck(ExecContext& ec, RunContext& rc, const CallRecord& call);

// The start parameters: after a SWITCH the SWITCH parameter array (its
// count into frame slot 0), otherwise the start parameter text.
void d60passparams(ExecContext& ec, RunContext& rc, CodeCache& cache, CallRecord& call,
                   std::int32_t paramCount, bool afterSwitch);

// Splits the start parameter text into at most paramCount items, stored as
// variables 601..: the items follow the first opening parenthesis and are
// separated by blanks; an item that starts with an apostrophe or a double
// quote runs to the next one of that character.
void d60parsestartparams(ExecContext& ec, RunContext& rc, std::span<const char> text,
                         std::int32_t paramCount);

// Counts a pending SWITCH (a set reset marker starts again at 1); above
// NESTING the run fails with 16024.
void d60switchlimit(ExecContext& ec, RunContext& rc, std::int32_t& count);

// The end of a run without SWITCH: the forms end hook when asked for, result
// 0, commit flag 1.
void d60runend(ExecContext& ec, RunContext& rc, CodeCache& cache, CallRecord& call);

// The run's result: the STOP flag, and after an error the message number
// (or the code when there is none) and the message.
void d60returnresult(ExecContext& ec, std::int16_t& result, MessageLine& message, std::uint8_t& stopFlag);

// Runs the start program and each SWITCH target.
void d60runloop(const ModuleKey& start, CodeCache& cache, ExecContext& ec, RunContext& rc, CallRecord& call);
