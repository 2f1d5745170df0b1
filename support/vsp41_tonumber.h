// vsp41: integers and reals into DbNumbers.
// Positions are 1-based byte positions of the characteristic inside the area;
// digits and fraction (-1 floating) are the capacity of the destination.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"

// Writes (digits + 1) / 2 + 1 bytes. Fixed: an integer part that does not
// fit gives overflow and leaves the destination unchanged. Floating: extra
// digits are dropped (not rounded) with result cut.
void s41int4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int32_t value,
                  NumResult& result);
void s41int2tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int16_t value,
                  NumResult& result);

// Rounds the real (half up on the magnitude, at most 15 significant digits)
// into the capacity; overflow writes nothing.
void s41real8tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, double value,
                   NumResult& result);
