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

// Unsigned integers: the same rules as s41int4tonum for the whole range.
void s41uint4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::uint32_t value,
                   NumResult& result);
void s41uint2tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::uint16_t value,
                   NumResult& result);

// A 4-byte real: rounded to at most 8 significant digits (through
// s41real8tonum), then, for a fixed capacity, cut to `fraction` places.
// Overflow writes nothing.
void s41real4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, float value,
                   NumResult& result);

// ---- packed and zoned decimal ---------------------------------------------

// A packed decimal of n digits (1 to 18) takes n / 2 + 1 bytes: the digits
// one a half-byte, first the high one, and the sign in the last half-byte,
// 0xC positive, 0xD or 0xB negative. An even n leads with one more
// half-byte, normally 0.
constexpr int s41packedbytes(int packedDigits) { return packedDigits / 2 + 1; }
inline constexpr std::uint8_t kPackedPlus = 0xC;
inline constexpr std::uint8_t kPackedMinus = 0xD;
inline constexpr std::uint8_t kPackedMinusAlt = 0xB;

// The packed decimal of packedDigits digits with packedFraction implied
// places at packedPos into the DbNumber capacity, rounded half away from
// zero. A half-byte that is neither a digit nor (last) a sign is invalid;
// overflow and invalid leave the destination unchanged.
void s41packedtonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction,
                    std::span<const std::uint8_t> packed, int packedPos, int packedDigits, int packedFraction,
                    NumResult& result);

// Where the sign of a zoned decimal stands: overpunched on the last or first
// digit, or as a separate "+" or "-" after or before the digits.
enum class ZonedSign : std::uint8_t {
    trailingOverpunch = 0,
    leadingOverpunch = 1,
    trailingSeparate = 2,
    leadingSeparate = 3,
};
inline constexpr int kZonedMaxLength = 20;

// An overpunched digit: "{" and "A" to "I" for +0 to +9, "}" and "J" to "R"
// for -0 to -9.
constexpr char s41overpunch(int digit, bool negative)
{
    if (digit == 0) return negative ? '}' : '{';
    return static_cast<char>((negative ? 'J' : 'A') + digit - 1);
}

// The zoned decimal of zonedLength characters (up to 20, the separate sign
// included) with zonedFraction implied places into the DbNumber capacity,
// rounded half away from zero. An overpunched position also takes a plain
// digit as positive. Another character is invalid; overflow and invalid
// leave the destination unchanged.
void s41zonedtonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction,
                   std::span<const char> zoned, int zonedPos, int zonedLength, int zonedFraction,
                   ZonedSign sign, NumResult& result);

// ---- hexadecimal text ---------------------------------------------------------

// Two characters 0-9, A-F, a-f per byte from count characters of the text
// into destLength bytes of the destination. Another character, an odd count
// or a byte that no longer fits gives cut and stops; the rest of the
// destination field is set to zero bytes. A range outside its area is
// overflow, with nothing read or written.
void s41hextobytes(std::span<const char> text, int textPos, int count, std::span<std::uint8_t> dest,
                   int destPos, int destLength, NumResult& result);
