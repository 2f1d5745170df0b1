// vsp60: 4-byte integers in three byte orders, letters and digits, length
// scans, the link-check flag, and the password scrambler with its constants.
#pragma once

#include <cstdint>
#include <string_view>

#include "vsp10_moves.h"

// ---- byte orders ------------------------------------------------------------

// Byte order of a 4-byte integer, its bytes written b0 (least significant) to
// b3: kind 1 stores b3 b2 b1 b0, kind 2 (this machine) b0 b1 b2 b3, kind 3
// b2 b3 b0 b1. Other byte values name no order.
enum class SwapKind : std::uint8_t {
    highFirst = 1,
    lowFirst = 2,
    highHalfFirst = 3,
};

// The value's four bytes, least significant first, at position .. position + 3.
// A position outside the buffer fails the move check (ABEND line of s10mv).
void s60putint4(std::int32_t value, ByteArea buffer, std::int32_t position);
// The value at position .. position + 3, least significant byte first.
std::int32_t s60getint4(ConstByteArea buffer, std::int32_t position);

// The value stored in the target kind's order: its bytes in the machine kind
// are rearranged by the kind table (1 and 2 all four reversed, 1 and 3 the
// bytes of each half swapped, 2 and 3 the halves exchanged). A pair of kinds
// outside the table stores the value -1.
void s60putint4swap(std::int32_t value, SwapKind machineKind, ByteArea buffer, std::int32_t position,
                    SwapKind targetKind);
// The value read from the stored kind's order, by the same table; -1 for a
// pair outside it.
std::int32_t s60getint4swap(ConstByteArea buffer, std::int32_t position, SwapKind storedKind,
                            SwapKind machineKind);

// The low 16 bits as a signed 2-byte integer.
std::int16_t s60toint2(std::int32_t value);
std::int32_t s60min(std::int32_t a, std::int32_t b);
std::int32_t s60max(std::int32_t a, std::int32_t b);

// Other names of the 4-byte put and get, each kept for its own callers.
inline constexpr auto& s60putint4wrap = s60putint4;
inline constexpr auto& s60putint4copy = s60putint4;
inline constexpr auto& s60getint4copy = s60getint4;

// ---- letters, digits and length scans ------------------------------------

// ASCII letters only; every other byte, bytes above 127 included, stays.
bool s60islower(unsigned char byte);
unsigned char s60toupper(unsigned char byte);
// Upper-cases positions from .. to in place; nothing when from > to.
void s60upperrange(std::int32_t from, std::int32_t to, ByteArea text);
// True when the first `length` bytes are all digits 0 to 9.
bool s60alldigits(ConstByteArea text, std::int16_t length);

bool s60isupper(unsigned char byte);
unsigned char s60tolower(unsigned char byte);
// Lower-cases positions from .. to in place; nothing when from > to.
void s60lowerrange(std::int32_t from, std::int32_t to, ByteArea text);
// Copies count bytes (nothing for count < 1) with s10mv and upper-cases
// (lower-cases) them in the destination.
void s60copyupper(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                  std::int32_t count);
void s60copylower(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                  std::int32_t count);

// from < to: the length up to the first `byte` in from .. to; from >= to:
// the length of to .. from without trailing `byte`s.
std::int32_t s60lenscan(std::int32_t from, std::int32_t to, ConstByteArea text, unsigned char byte);

// Other names of the letter and scan routines, each kept for its callers.
inline constexpr auto& s60toupper1 = s60toupper;
inline constexpr auto& s60alldigits1 = s60alldigits;
inline constexpr auto& s60lenscan1 = s60lenscan;
inline constexpr auto& s60lenscan2 = s60lenscan;

// ---- link checks ---------------------------------------------------------

// Marks all link checks as passed; called once before the first check.
void s60linkstart();
// Accepts the value when value div 100000 equals `expected`; otherwise writes
// the mismatch line of the module `tag` to the console and marks the failure.
void s60linkcompare(std::int32_t value, std::int32_t expected, std::string_view tag);
// After all checks: ends the program through RtAbort when any check failed.
void s60linkend();

// One entry of a collector's list: the module's tag, the interface version
// the caller expects, and the module's link-check function (null while the
// module is not part of this build).
struct LinkCheckEntry {
    std::string_view tag;
    std::int32_t expected;
    std::int32_t (*check)();
};

// Compares every module of the list that this build holds.
void s60linkcheckall(std::span<const LinkCheckEntry> list);

// ---- password scrambling -------------------------------------------------

// The constants of one scrambler. The stand-in database server unscrambles
// what a client sends, so every step is kept invertible: the third multiplier
// is odd, the second 256 times an odd number and the first 65536 times an odd
// number, so that the low byte of a group's sum gives its third character,
// the next byte (after removing it) the second, the next the first. The pass
// remainders depend only on values already known when undoing them.
struct PwScrambleConstants {
    std::int32_t charMul1;
    std::int32_t charMul2;
    std::int32_t charMul3;
    std::int32_t modulus;
    std::int32_t forwardMul;
    std::int32_t backwardMul;
};

// These values are shared with the server: change them only together.
inline constexpr PwScrambleConstants kPwScramble{65536 * 20011, 256 * 7340033, 1664525, 97, 69069, 40503};
inline constexpr PwScrambleConstants kPwScrambleAlt{65536 * 30011, 256 * 5000011, 22695477, 89,
                                                    1103515,       134775};

constexpr bool pwScrambleInvertible(const PwScrambleConstants& c)
{
    return c.charMul3 > 0 && c.charMul3 % 2 == 1 && c.charMul2 > 0 && c.charMul2 % 256 == 0 &&
           (c.charMul2 / 256) % 2 == 1 && c.charMul1 > 0 && c.charMul1 % 65536 == 0 &&
           (c.charMul1 / 65536) % 2 == 1 && c.modulus > 0 && c.forwardMul > 0 && c.backwardMul > 0;
}
static_assert(pwScrambleInvertible(kPwScramble));
static_assert(pwScrambleInvertible(kPwScrambleAlt));

inline constexpr int kPasswordLength = 18;
inline constexpr int kScrambledPasswordLength = 24;

// Scrambles the 18-byte password into 24 bytes: six 32-bit values, least
// significant byte first.
void s60pwscramble(ConstByteArea password, ByteArea scrambled);
// The same with the second set of constants.
void s60pwscramblealt(ConstByteArea password, ByteArea scrambled);
