// vsp52: square root and integer powers of DbNumbers.
// Arguments and results as in vsp49: the source at its 1-based position with
// its byte length; the destination capacity digits/fraction (-1 floating);
// outLength := (digits + 1) / 2 + 1; overflow leaves zero bytes (a value that
// is not a number) in the destination.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"

// The square root, rounded once half away from zero to the capacity.
// A negative operand is invalid and nothing is written.
void s52numsqrt(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest,
                int destPos, int digits, int fraction, int& outLength, NumResult& result);

// The number raised to an integer power (negative: the reciprocal's power),
// worked with 64 or more significant digits and rounded once to the
// capacity. x ** 0 is 1 (0 ** 0 too); 0 to a negative power is a division by
// zero: overflow, with destination and outLength untouched. A result beyond
// the range (overflow or underflow) is overflow.
void s52numpower(std::span<const std::uint8_t> src, int pos, int len, int power, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result);
