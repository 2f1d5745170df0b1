// vsp03: DbNumbers into fixed-width texts.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"

// Field width of the text for digits n and fraction f (-1 floating).
constexpr int s03textwidth(int digits, int fraction)
{
    if (fraction < 0) return digits > 1 ? digits + 6 : 6;
    return digits + 1 + (fraction > 0 ? 1 : 0) + (fraction == digits ? 1 : 0);
}

// Right-aligned text of the field width at destPos. Fixed: integer part, and
// "." with exactly `fraction` digits (extra digits dropped: cut); an integer
// part too long fills the field with '*' (overflow). Floating: sign, d.ddd,
// "E", sign, two exponent digits. `storedDigits` is the capacity of the
// source: (storedDigits + 1) / 2 mantissa bytes are read. `length` := width.
void s03numtotext(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                  std::span<char> dest, int destPos, int& length, NumResult& result);
// The same text moved to the field's start, blank-filled on the right;
// `length` counts only the text.
void s03numtotextleft(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                      std::span<char> dest, int destPos, int& length, NumResult& result);

// The same two without length arguments: the source holds `digits` digits
// and the text takes the field width.
void s03numtotextshort(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                       std::span<char> dest, int destPos, NumResult& result);
void s03numtotextleftshort(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                           std::span<char> dest, int destPos, NumResult& result);
