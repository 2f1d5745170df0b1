// vsp32: lengths, searches and comparisons of byte strings.
//
// Positions are 1-based. The caller keeps every range inside its area; a
// range that reaches beyond the area is taken as far as the area goes.
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// Result of a three-way comparison, the first string against the second.
enum class CompareResult : std::uint8_t {
    less = 0,
    equal = 1,
    greater = 2,
    notComparable = 3, // s32valuecompare only
};

// The module's link-check value (interface version 9179, date code 90621).
std::int32_t s32linkcheck();

// Length of positions 1 .. length without trailing fill bytes: the position
// of the last other byte, 0 when there is none or length < 1.
std::int32_t s32trimmedlen(ConstByteArea text, unsigned char fill, std::int32_t length);

// The same for start .. start + length - 1, counted from the start.
std::int32_t s32trimmedlenat(ConstByteArea text, unsigned char fill, std::int32_t start, std::int32_t length);

// Number of bytes before the first `byte` in positions 1 .. length; length
// when it does not occur (also when length < 1).
std::int32_t s32lenbefore(ConstByteArea text, unsigned char byte, std::int32_t length);

// The same inside start .. start + count - 1; count when not found or < 1.
std::int32_t s32lenbeforeat(ConstByteArea text, unsigned char byte, std::int32_t start, std::int32_t count);

// Pattern bytes 1 .. length equal text bytes position .. position + length - 1;
// true for length < 1.
bool s32equalat(ConstByteArea pattern, ConstByteArea text, std::int32_t position, std::int32_t length);

// Three-way compare of unsigned bytes; trailing zero bytes of the longer
// string are not significant.
CompareResult s32bytescompare(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                              ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen);

// Plain lexicographic compare: with an equal common part the shorter is less.
CompareResult s32bytescomparelex(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                                 ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen);

// Compare of two stored values, each led by its define byte; the first
// value's define byte is the fill byte of both. notComparable when a length
// is below 1 or a value is undefined (0xFF).
CompareResult s32valuecompare(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                              ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen);

// Other names of the routines above, each kept for its own callers.
inline constexpr auto& s32trimmedlenat1 = s32trimmedlenat;
inline constexpr auto& s32equalat1 = s32equalat;
inline constexpr auto& s32bytescompare1 = s32bytescompare;
inline constexpr auto& s32bytescompare2 = s32bytescompare;
inline constexpr auto& s32bytescompare3 = s32bytescompare;
inline constexpr auto& s32bytescomparelex1 = s32bytescomparelex;
inline constexpr auto& s32bytescomparelex2 = s32bytescomparelex;
inline constexpr auto& s32bytescomparelex3 = s32bytescomparelex;

// ---- pieces of texts ----------------------------------------------------------

inline constexpr std::int32_t kConcatAreaSize = 8280;

// The first piece to position 1 of the 8280-byte area, the second right after
// it; returns the joined length. Both moves are checked as s10mv1 (a piece
// that does not fit ends the process with its ABEND line).
std::int32_t s32concat(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                       ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen, ByteArea dest);

// Moves the piece of `length` bytes from `position` of the text to destPos;
// a negative length takes the rest of the text up to position `end`
// (nothing when end < position). Returns the length moved; checked as s10mv1.
std::int32_t s32extract(ConstByteArea text, std::int32_t end, std::int32_t position, std::int32_t length,
                        ByteArea dest, std::int32_t destPos);

inline constexpr std::int32_t kShortNameLength = 12;

// True when the 12-character blank-padded name is the word of wordLength
// bytes at position of the text: false for a word longer than 12 (or
// empty); a shorter word must be followed by a blank in the name.
bool s32nameequals(ConstByteArea name, ConstByteArea text, std::int32_t position, std::int32_t wordLength);

// The first position after start, up to length, whose byte is not `byte`;
// length + 1 when there is none.
std::int32_t s32skipbyte(ConstByteArea text, std::int32_t length, std::int32_t start, unsigned char byte);

// The last position of the range (position + length - 1).
constexpr std::int32_t s32lastpos(std::int32_t position, std::int32_t length)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(position) + length - 1);
}

// The exclusive or of two 4-byte values, byte by byte.
constexpr std::int32_t s32xor4(std::int32_t a, std::int32_t b) { return a ^ b; }
