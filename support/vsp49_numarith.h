// vsp49: DbNumber arithmetic, computed in decimal.
// Operands: area, 1-based position, byte length as stored. The result goes to
// the destination at destPos with capacity digits/fraction (-1 floating);
// outLength := (digits + 1) / 2 + 1. Results: cut when digits were rounded
// away to fit, overflow (the destination then holds zero bytes, a value that
// is not a number), invalid when an operand is not a number. The destination
// may be the same area as an operand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dbnumber.h"

// The general sum and difference: any operands and capacity.
void s49numaddgen(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
                  int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  int& outLength, NumResult& result);
void s49numsubgen(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
                  int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  int& outLength, NumResult& result);

// The common case: x + y (x - y) of two 10-byte operands into the 10 bytes
// of 18 floating digits at out, for numbers at most 12 places apart whose
// sum keeps its first digit in place; returns the result code, exact (0) or
// cut (1). -1, with nothing written, for everything else, which the general
// path takes. The destination may be an operand.
int s49numadd18(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out);
int s49numsub18(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out);

// x + v for a 10-byte x that holds a whole number, when the sum is a whole
// number of 1 to 18 digits: the sum, exact, into the 10 bytes at out (which
// may be x), and true. False, with nothing written, for anything else
// (a fraction, a zero sum, 19 digits or more), which the general path takes.
bool s49numaddint(const std::uint8_t* x, std::int64_t v, std::uint8_t* out);

// x * v of a 10-byte x and an integer into the 10 bytes of 18 floating
// digits at out (which may be x): the product s49nummul gives for x and v
// made a number, without making it. The result code; the destination holds
// the product when the code is exact or cut.
NumResult s49nummulint(const std::uint8_t* x, std::int32_t v, std::uint8_t* out);

// The sum or difference: the common case when the arguments allow, else the
// general path. Inline, so that callers with the usual arguments go
// straight to the common case.
template <bool Subtract>
inline void s49numaddsub(std::span<const std::uint8_t> op1, int pos1, int len1,
                         std::span<const std::uint8_t> op2, int pos2, int len2, std::span<std::uint8_t> dest,
                         int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    // The 10 bytes from the 1-based pos lie inside an area of size bytes.
    const auto fits = [](std::size_t size, int pos) {
        return pos >= 1 && static_cast<std::size_t>(pos - 1) + kDbNumberBytes <= size;
    };
    if (len1 == kDbNumberBytes && len2 == kDbNumberBytes && digits == kDbNumberMaxDigits &&
        fraction == kDbNumberFloating && fits(op1.size(), pos1) && fits(op2.size(), pos2) &&
        fits(dest.size(), destPos)) {
        const std::uint8_t* x = op1.data() + (pos1 - 1);
        const std::uint8_t* y = op2.data() + (pos2 - 1);
        const int code = Subtract ? s49numsub18(x, y, dest.data() + (destPos - 1))
                                  : s49numadd18(x, y, dest.data() + (destPos - 1));
        if (code >= 0) {
            result = static_cast<NumResult>(code);
            outLength = kDbNumberBytes;
            return;
        }
    }
    (Subtract ? s49numsubgen : s49numaddgen)(op1, pos1, len1, op2, pos2, len2, dest, destPos, digits,
                                             fraction, outLength, result);
}

inline void s49numadd(std::span<const std::uint8_t> op1, int pos1, int len1,
                      std::span<const std::uint8_t> op2, int pos2, int len2, std::span<std::uint8_t> dest,
                      int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    s49numaddsub<false>(op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

// op1 - op2.
inline void s49numsub(std::span<const std::uint8_t> op1, int pos1, int len1,
                      std::span<const std::uint8_t> op2, int pos2, int len2, std::span<std::uint8_t> dest,
                      int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    s49numaddsub<true>(op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

void s49nummul(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
               int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
               int& outLength, NumResult& result);
// Quotient to 18 significant digits, later digits dropped. A zero divisor
// gives overflow at once: the destination and outLength are untouched.
void s49numdiv(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
               int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
               int& outLength, NumResult& result);

void s49numabs(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result);
void s49numneg(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result);

// Rounded half away from zero to `places` decimal places (negative places
// round to tens, hundreds, ...).
void s49numround(std::span<const std::uint8_t> src, int pos, int len, int places,
                 std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
                 NumResult& result);
// Cut toward zero to `places` decimal places.
void s49numtrunc(std::span<const std::uint8_t> src, int pos, int len, int places,
                 std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
                 NumResult& result);
// Rounded to fit the capacity: to `fraction` places, or (floating) to
// `digits` significant digits.
void s49numroundfit(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest,
                    int destPos, int digits, int fraction, int& outLength, NumResult& result);

// --- working form, shared by the number modules (vsp03, vsp40, vsp41, vsp44)

// A number as sign, exponent and an 18-digit coefficient: the value is
// 0.c1 c2 ... c18 times 10 ** exponent, c1 != 0; zero has coefficient 0.
struct UnpackedNum {
    bool negative = false;
    int exponent = 0;
    std::uint64_t coefficient = 0;
};

// True when digits 1..18 and fraction -1..digits describe a capacity.
constexpr bool s49capacityok(int digits, int fraction)
{
    return digits >= 1 && digits <= kDbNumberMaxDigits && fraction >= -1 && fraction <= digits;
}

// Reads the number of byteLength bytes at pos (1-based). Invalid when the
// range lies outside the area, the characteristic is 0, a half-byte of the
// mantissa is above 9, or non-zero digits stand beyond the 18th; exact
// otherwise (no digits at all read as zero).
NumResult s49numunpack(std::span<const std::uint8_t> src, int pos, int byteLength, UnpackedNum& num);

// Packs the value coefficient * 10 ** scale (any number of digits up to 38)
// into the capacity: rounds half away from zero (cut when non-zero digits go),
// overflow when the exponent or the integer part does not fit (the bytes are
// then zeroed). outLength := (digits + 1) / 2 + 1. Overflow without writing
// when the capacity is invalid or the bytes lie outside the area.
NumResult s49numpack(bool negative, unsigned __int128 coefficient, int scale, std::span<std::uint8_t> dest,
                     int destPos, int digits, int fraction, int& outLength);

// Writes characteristic and mantissa of a number whose mantissa digits are
// the decimal digits of `coefficient` (non-zero, at most `digits` of them),
// with exponent -63..63, into exactly (digits + 1) / 2 + 1 bytes.
void s49numstore(bool negative, std::uint64_t coefficient, int exponent, std::span<std::uint8_t> area,
                 int digits);

// Number of decimal digits of v (0 for 0).
int s49digitcount(std::uint64_t v);

// Writes 2 * out.size() decimal digits of value (out.size() <= 9), two a
// byte, the first digit in the high half-byte of out[0].
void s49packdigits(std::uint64_t value, std::span<std::uint8_t> out);

// Writes zero (0x80 and zero bytes) into the area.
void s49digitszero(std::span<std::uint8_t> area);

// The subrange [pos, pos + length - 1] (1-based) of the area, or an empty
// span when it does not lie inside it.
template <typename T> constexpr std::span<T> s49numrange(std::span<T> area, int pos, int length)
{
    // Both are below 2^31, so the sum cannot wrap.
    const auto first = static_cast<std::size_t>(static_cast<unsigned>(pos) - 1u);
    const auto count = static_cast<std::size_t>(static_cast<unsigned>(length));
    if (pos < 1 || length < 1 || first + count > area.size()) return {};
    return std::span<T>(area.data() + first, count);
}

// ---- integers and powers of ten ---------------------------------------------

// True when the number is an integer of at most 18 digits (zero included):
// exponent 1 to 18 and no non-zero digit after the point. Invalid (and
// false) when it is not a number.
bool s49numisinteger(std::span<const std::uint8_t> src, int pos, int len, NumResult& result);

// The quotient of two integers of at most 18 digits (s49numisinteger), cut
// toward zero. Invalid when an operand is not such an integer; a zero
// divisor gives overflow at once, with destination and outLength untouched.
void s49numintdiv(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
                  int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  int& outLength, NumResult& result);

// The number of significant digits of the stored number (0 for zero);
// -1 and invalid when it is not a number.
int s49numsigdigits(std::span<const std::uint8_t> src, int pos, int len, NumResult& result);

// The number times 10 ** power: only the exponent changes; overflow when it
// leaves -63..63.
void s49numshift(std::span<const std::uint8_t> src, int pos, int len, int power, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result);
