// vdg84: the EXEC statement. A program's operating-system command runs
// through the runtime library, optionally waited for; its outcome goes into
// the run's statement result (message number and text) and, when waited
// for, onto the value stack. Trace lines show the command with its
// passwords masked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "run_context.h"
#include "vdg56_trace.h"

// The trace word of a runtime-library command code ("ok", "notok",
// "no_exec", ...); empty for a code the library never returns.
std::string_view d84execresultword(std::uint8_t code);
// Appends the result word of the code, as 10 characters, to the line.
void d84execresultword(RunContext& rc, TraceLine& line, std::uint8_t code);
// Appends "SYNC" when waiting, else "ASYNC", as 10 characters.
void d84execmodeword(RunContext& rc, TraceLine& line, bool wait);
// Before the command runs (statement tracing on): a blank line, the mode
// line and the masked command between single quotes in pieces of 70.
void d84exectrace(RunContext& rc, std::span<const char, 512> command, bool wait);
// After it ran (statement tracing on): the result word with the library's
// text when the code is not 0, the command's own result, a blank line.
void d84execresulttrace(RunContext& rc, std::uint8_t code, const std::array<char, 40>& text,
                        std::int32_t result);
