// vsp42: the link-check mismatch line and right-aligned integer digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "vsp10_moves.h"

// Writes |value| right-aligned into positions start .. start + width - 1:
// leading zeros except the last become blanks; a negative value gets "-"
// before its first digit when there is room, else "*" in the first position;
// a value of more than `width` digits shows "*" and its last width - 1 digits.
void s42intdigits(std::int32_t value, std::int32_t width, std::int32_t start, ByteArea line);

// Builds the 64-character mismatch line of a link check: the check number
// found, the module tag, the date code and the number expected. Leaves the
// line untouched when value div 100000 equals `expected`.
void s42linkmessage(ByteArea line, std::int32_t value, std::int32_t expected, std::string_view tag);
