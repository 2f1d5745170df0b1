// vin71: operating-system commands. A command line from the query tool, the
// editor or a program becomes the 512-character command of the runtime
// library, runs through RtRunCommand, and its outcome comes back in a form
// that the callers show.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "rt.h"

std::int32_t i71linkcheck();

// Result of i71runcommand.
enum class CommandLineResult : std::uint8_t {
    notCommand = 0, // the text is not an operating-system command
    empty = 1,      // the command is empty: nothing ran
    ran = 2,        // the command ran; the caller's length is now 0
    failed = 3,     // it failed or was refused; the reason is in the message line
};

// Runs a command line ("!" or "!&", or EXEC and EXEC ASYNC in any case, then
// the command): the counted text is positions 1..length of `text`. A command
// longer than 512 characters is refused, not cut. The message line gets the
// runtime library's text (or "NOT IMPLEMENTED" when it cannot execute).
CommandLineResult i71runcommand(std::span<const char> text, std::int16_t& length,
                                std::array<char, 141>& message);

// RtRunCommand with the first five arguments: the command, the mode
// (kRtCommandNoWait, kRtCommandWait, kRtCommandWaitSame), the library's
// result code 0..6, its 40-character text and the command's own result. The
// two further mode values are not used.
void i71hostcommand(std::span<const char, 512> command, std::int32_t mode, std::uint8_t& code,
                    std::array<char, 40>& text, std::int32_t& result, std::int32_t = 0, std::int32_t = 0);
