// vsp40: DbNumbers into integers, reals, grouped texts; bytes into hex text.
// Positions are 1-based; `digits` is the capacity of the stored source.
#pragma once

#include <cstdint>
#include <span>

#include "dbnumber.h"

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
