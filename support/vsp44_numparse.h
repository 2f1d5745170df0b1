// vsp44: precision of a stored DbNumber; texts into DbNumbers.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"

// The natural precision of the number stored in byteLength bytes at pos:
// digits, fraction (-1 floating when |e| >= 19) and the bytes it needs.
// Zero gives 1 digit, fraction 0, 2 bytes.
void s44numprecision(std::span<const std::uint8_t> num, int pos, int byteLength, int& digits, int& fraction,
                     int& outByteLength);

// A text with signs, group separators, decimal character and exponent
// (separators[0] group separator or 'N', separators[1] decimal character)
// into a number of the given capacity. Overflow and invalid leave the
// destination unchanged.
void s44texttonum(std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  std::span<const char> text, int textPos, int textLength,
                  std::span<const char, 2> separators, NumResult& result);

// A plain number text: blanks, one sign, digits with one ".", exponent.
void s44parsenum(std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                 std::span<const char> text, int textPos, int textLength, NumResult& result);
