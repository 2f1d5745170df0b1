// vsp40: DbNumbers into integers, reals, grouped texts; bytes into hex text.
// Positions are 1-based; `digits` is the capacity of the stored source.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"
#include "vsp41_tonumber.h"

// Truncates toward zero (cut when a non-zero fraction digit is dropped;
// magnitudes below 1 give 0 and cut). Out of range: overflow and value -1.
void s40numtoint4(std::span<const std::uint8_t> src, int pos, int digits, std::int32_t& value,
                  NumResult& result);
// As s40numtoint4, then the 16-bit range check; overflow leaves value as it was.
void s40numtoint2(std::span<const std::uint8_t> src, int pos, int digits, std::int16_t& value,
                  NumResult& result);
// The first 16 significant digits; later non-zero digits give cut.
void s40numtoreal8(std::span<const std::uint8_t> src, int pos, int digits, double& value, NumResult& result);

// The number as right-aligned text of the field width for digits/fraction
// (see s03numtotext), with the decimal character and group separators of the
// pair: separators[0] group separator or 'N' for none, separators[1] decimal
// character. `length` is the text length written.
void s40numtogrouped(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                     std::span<char> dest, int destPos, int& length, std::span<const char, 2> separators,
                     NumResult& result);
// The same text moved to the left end of its field, blank-filled on the
// right; `length` counts only the text.
void s40numtogroupedleft(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                         std::span<char> dest, int destPos, int& length, std::span<const char, 2> separators,
                         NumResult& result);

// Two characters 0-9, A-F per source byte into destLength characters of the
// destination; when a byte no longer fits, cut and stop; the rest of the
// destination field is filled with '0'.
void s40bytestohex(std::span<const std::uint8_t> src, int pos, int count, std::span<char> dest, int destPos,
                   int destLength, NumResult& result);

// Unsigned integers, cut toward zero like s40numtoint4: a negative number of
// magnitude 1 or more, or one above the unsigned range, is overflow. The
// 4-byte form then sets value to 0xFFFFFFFF (as s40numtoint4 sets -1), the
// 2-byte form leaves it unchanged (as s40numtoint2).
void s40numtounsigned(std::span<const std::uint8_t> src, int pos, int digits, std::uint32_t& value,
                      NumResult& result);
void s40numtounsigned2(std::span<const std::uint8_t> src, int pos, int digits, std::uint16_t& value,
                       NumResult& result);

// Through s40numtoreal8; a value beyond the range of a 4-byte real (above
// its largest, or non-zero below its smallest normal magnitude) is overflow
// and leaves value unchanged.
void s40numtoreal4(std::span<const std::uint8_t> src, int pos, int digits, float& value, NumResult& result);

// The number as a packed decimal of packedDigits digits (1 to 18, see
// s41packedbytes) with packedFraction implied places, cut toward zero (cut
// when non-zero digits go); sign half-byte 0xC, or 0xD for a negative value.
// An integer part that does not fit is overflow; overflow and invalid write
// nothing.
void s40numtopacked(std::span<const std::uint8_t> src, int pos, int digits, std::span<std::uint8_t> packed,
                    int packedPos, int packedDigits, int packedFraction, NumResult& result);

// The number as a zoned decimal of zonedLength characters (up to 20, a
// separate sign included) with zonedFraction implied places, cut toward
// zero like s40numtopacked. An overpunched sign is written as s41overpunch
// gives it, a separate one as "+" or "-". The three variants name the other
// sign placements.
void s40numtozoned(std::span<const std::uint8_t> src, int pos, int digits, std::span<char> zoned,
                   int zonedPos, int zonedLength, int zonedFraction, NumResult& result,
                   ZonedSign sign = ZonedSign::trailingOverpunch);
inline void s40numtozonedlead(std::span<const std::uint8_t> src, int pos, int digits, std::span<char> zoned,
                              int zonedPos, int zonedLength, int zonedFraction, NumResult& result)
{
    s40numtozoned(src, pos, digits, zoned, zonedPos, zonedLength, zonedFraction, result,
                  ZonedSign::leadingOverpunch);
}
inline void s40numtozonedsep(std::span<const std::uint8_t> src, int pos, int digits, std::span<char> zoned,
                             int zonedPos, int zonedLength, int zonedFraction, NumResult& result)
{
    s40numtozoned(src, pos, digits, zoned, zonedPos, zonedLength, zonedFraction, result,
                  ZonedSign::trailingSeparate);
}
inline void s40numtozonedleadsep(std::span<const std::uint8_t> src, int pos, int digits,
                                 std::span<char> zoned, int zonedPos, int zonedLength, int zonedFraction,
                                 NumResult& result)
{
    s40numtozoned(src, pos, digits, zoned, zonedPos, zonedLength, zonedFraction, result,
                  ZonedSign::leadingSeparate);
}
