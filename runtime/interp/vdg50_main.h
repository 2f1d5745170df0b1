// vdg50: the main program body and the start-up link-check collector of the
// runtime core, the statements and the forms runtime.
#pragma once

#include <cstdint>
#include <span>

#include "exec_context.h"
#include "rt.h"
#include "vin25_logon.h"
#include "vin92_versionline.h"
#include "vsp60_bytes.h"

std::int32_t d50linkcheck();

// Compares the link values of the 44 modules of this collector.
void d50linkcheckall();

// The collector's list: tag, expected interface version, link-check function
// (null for a module this build does not hold yet).
std::span<const LinkCheckEntry> d50linklist();

// The main program body: starts the runtime library and the CommonState,
// logs on, runs what the start mode asks for, and ends the process with the
// recorded exit code after showing the final message line.
[[noreturn]] void d50runtimemain();

// The screen manager and the release text as the logon reaches them.
LogonHooks d50logonhooks();

// True when the current session's user class is 0 and the start mode is
// none of 1, 2, 5, 6, 7.
bool d50startrefused(const StartRecord& start);

// Runs what the start mode asks for: a host code file (modes 1, 2), else,
// with a usable session, a catalog program (exit code 1 without one).
void d50startdispatch(const StartRecord& start, FinalMessage& message);

// A catalog program (modes 5 and 6, mode 6 in batch; any other mode exit
// code 5): the key from the start record, module START when none is given,
// in the version of KEL_VERSION (WORK runs as TEST).
void d50startprogram(FinalMessage& message, const StartRecord& start);
bool d50buildprogcall(const StartRecord& start, ModuleKey& key);

// The modules of the host code file of the start record; an unusable file
// gives exit code 5 and "Invalid command".
void d50startfile(const StartRecord& start, FinalMessage& message);

// The exit code and final message of a run: STOP min(|code|, 127) with the
// STOP text; an error 8 with its message; else 0 with a blank line.
void d50setexitcode(CallRecord& call, FinalMessage& message);
std::int32_t d50exitcodeofrc(std::int32_t code);
