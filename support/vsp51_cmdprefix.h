// vsp51: the prefix of an operating-system command text.
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// How a command is to be run.
struct CommandPrefix {
    bool wait = true;         // false after "!&" or EXEC ASYNC
    bool hostCommand = false; // true after "!" or EXEC
};

inline constexpr int kCommandTextSize = 4096;
inline constexpr int kCommandOutputSize = 512;

// Reads the prefix of the command text (positions 1 .. length, an area of at
// most 4096 bytes): "!" or "!&", or the keywords EXEC and ASYNC in any case.
// The 512-byte output receives the rest of the command, blank-filled. A rest
// longer than 512 bytes fails the move check (ABEND line of s10mv1).
CommandPrefix s51cmdprefix(ConstByteArea command, std::int16_t length, ByteArea output);

// The length of the command that s51cmdprefix would copy: the text after its
// prefix (0 when none is left). Callers check it against the 512 bytes of
// the output before they call s51cmdprefix.
std::int32_t s51cmdrestlength(ConstByteArea command, std::int16_t length);

// The keyword CMS (any case) at `position` of the command text (positions
// 1 .. length): true, with the position moved past it and the blanks that
// follow; false, with the position unchanged, for any other text.
bool s51cmskeyword(ConstByteArea command, std::int32_t length, std::int32_t& position);
