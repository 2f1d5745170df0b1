// vsp41: integers and reals into DbNumbers.
#include "vsp41_tonumber.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vsp10_moves.h"
#include "vsp49_numarith.h"

namespace {

// Entry n holds 10^n. 10^9 is enough, because a 32-bit magnitude has at most ten digits and at
// least one of them is kept.
constexpr std::array<std::uint32_t, 10> kPow10u32 = {1,      10,      100,      1000,      10000,
                                                     100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of v (v > 0), by a fixed tree of comparisons.
int digitCount32(std::uint32_t v)
{
    // At most four comparisons reach a result. Zero would count as one digit here, so storeInteger
    // handles it before the call.
    if (v < 100000) {
        if (v < 100) return v < 10 ? 1 : 2;
        if (v < 10000) return v < 1000 ? 3 : 4;
        return 5;
    }
    if (v < 10000000) return v < 1000000 ? 6 : 7;
    if (v < 1000000000) return v < 100000000 ? 8 : 9;
    return 10;
}

// The destination bytes of the capacity, or empty when the capacity or the
// range is wrong.
std::span<std::uint8_t> numberArea(std::span<std::uint8_t> dest, int pos, int digits, int fraction)
{
    // A wrong capacity and a range outside dest give the same empty span, which each caller turns
    // into overflow before it writes.
    return s49capacityok(digits, fraction) ? s49numrange(dest, pos, dbNumberBytes(digits))
                                           : std::span<std::uint8_t>{};
}

// Stores the integer of magnitude v: fixed, an integer part that does not fit
// is overflow (nothing written); floating, extra digits are dropped.
void storeInteger(std::span<std::uint8_t> dest, int pos, int digits, int fraction, bool negative,
                  std::uint32_t v, NumResult& result)
{
    result = NumResult::exact;
    const auto area = numberArea(dest, pos, digits, fraction);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    if (v == 0) {
        s49digitszero(area);
        return;
    }
    const int e = digitCount32(v);
    std::uint32_t kept = v;
    // The integer part may use digits - fraction places. With digits 5 and fraction 2, 123 has e =
    // 3 and fits, while 1234 needs four places and is refused.
    if (fraction >= 0) {
        if (digits - fraction < e) {
            result = NumResult::overflow;
            return;
        }
    } else if (digits < e) {
        result = NumResult::cut; // the later digits are dropped, not rounded
        // The exponent still counts the full length, so the size of the number survives the cut:
        // 12345 into 3 floating digits keeps 123 with e = 5, which is 0.123 times 10^5, or 12300.
        kept = v / kPow10u32[static_cast<std::size_t>(e - digits)];
    }
    s49numstore(negative, kept, e, area, digits);
}

} // namespace

void s41int4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int32_t value,
                  NumResult& result)
{
    // The magnitude is formed by unsigned subtraction because -2147483648 has no positive
    // counterpart in 32 signed bits; negating it as a signed value would be undefined, while 0u
    // minus it gives 2147483648.
    const bool negative = value < 0;
    storeInteger(dest, pos, digits, fraction, negative,
                 negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value),
                 result);
}

void s41int2tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int16_t value,
                  NumResult& result)
{
    s41int4tonum(dest, pos, digits, fraction, value, result);
}

// Works on the magnitude as a long double: scale it to one digit before the point while counting
// the exponent, add half a unit at the last kept digit, then peel the digits off one at a time.
// The order matters, since the rounding place depends on the exponent and a carry from rounding
// changes the exponent again.
void s41real8tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, double value,
                   NumResult& result)
{
    result = NumResult::exact;
    const auto area = numberArea(dest, pos, digits, fraction);
    if (area.empty() || std::isnan(value)) {
        result = NumResult::overflow;
        return;
    }
    const bool negative = value < 0;
    long double m = std::fabs(static_cast<long double>(value));
    // Magnitudes this small become zero with result exact. Those from 1e-64 up to 1e-63 pass on to
    // the next test and are overflow.
    if (m < 1e-64L) {
        s49digitszero(area);
        return;
    }
    // An infinity is not a NaN, so it gets past the first check and is caught here; the scaling
    // loops below would never end on it.
    if (m > 1e63L || m < 1e-63L) {
        result = NumResult::overflow;
        return;
    }
    // Normalise to 1 <= m < 10; the value is then 0.m times 10^e.
    int e = 1;
    // Steps of ten places come first to keep the multiplications few: 2e-12 becomes 0.02 with e =
    // -9, then two single steps give 2 with e = -11, which reads as 0.2 times 10^-11.
    while (m <= 9.9999999999999e-11L) {
        m *= 1e10L;
        e -= 10;
    }
    while (m <= 0.99999999999999L) {
        m *= 10;
        e -= 1;
    }
    // Half a unit of the 16th digit lifts a magnitude that binary storage or the scaling left just
    // under its decimal value. It comes before the downward loops so that a 9.99... pushed up to
    // 10 is still normalised.
    m += 5e-16L;
    while (m >= 1e10L) {
        m /= 1e10L;
        e += 10;
    }
    while (m >= 10) {
        m /= 10;
        e += 1;
    }
    if (e < -63) {
        s49digitszero(area);
        return;
    }
    // A magnitude of exactly 1e63 passes the earlier range test but has e = 64, so it is refused
    // here.
    if (e > 63 || (fraction >= 0 && e > digits - fraction)) {
        result = NumResult::overflow;
        return;
    }
    // k is the number of significant digits to keep. For 12.345 with fraction 2, e is 2 and k is
    // 4, which leaves 12.35 after rounding.
    int k = fraction >= 0 ? fraction + e : digits;
    // No place for even the first digit: the value is lost to rounding.
    const bool allDropped = k <= 0;
    // A negative k means the value is under a tenth of the last place, so rounding cannot bring it
    // back: 0.0004 with fraction 2 has e = -3 and k = -1. When k is 0 it still can, so that case
    // goes on.
    if (k < 0) {
        s49digitszero(area);
        result = NumResult::cut;
        return;
    }
    // Round half up on the magnitude at the k-th digit.
    static constexpr std::array<long double, 16> kHalf = {5,      0.5L,   5e-2L,  5e-3L, 5e-4L,  5e-5L,
                                                          5e-6L,  5e-7L,  5e-8L,  5e-9L, 5e-10L, 5e-11L,
                                                          5e-12L, 5e-13L, 5e-14L, 5e-15L};
    // Entry k is half a unit of the k-th digit of m: for k = 4 it adds 0.0005, turning 1.2345 into
    // 1.235.
    m += k < 16 ? kHalf[static_cast<std::size_t>(k)] : 5e-16L;
    // The carry can add an integer digit, so the capacity is tested again: 9.996 with digits 3 and
    // fraction 2 rounds to 10.00 and no longer fits.
    if (m >= 10) {
        m /= 10;
        ++e;
        // A carry out of k = 0 creates the one digit to store: 0.006 with fraction 2 has m = 6,
        // plus 5 gives 11, and the result is 0.01. With 0.004 the sum is 9, no digit is produced
        // and zero is stored.
        if (k < 1) k = 1;
        if (e > 63 || (fraction >= 0 && e > digits - fraction)) {
            result = NumResult::overflow;
            return;
        }
    }
    // At most 16 places; the 16th is always 0.
    const int produced = k < 16 ? k : 16;
    std::uint64_t coefficient = 0;
    for (int i = 0; i < produced; ++i) {
        int d = static_cast<int>(m);
        // Rounding in the multiplication by 10 can bring m up to 10, which would otherwise spill
        // into the digit before it.
        if (d > 9) d = 9;
        m = (m - d) * 10;
        coefficient = coefficient * 10 + static_cast<std::uint64_t>(i < 15 ? d : 0);
    }
    if (digits < 16) {
        // The remainder still holds the half added for rounding: an exact
        // conversion leaves about 5.
        if (m < 4 || m >= 6.1L) result = NumResult::cut;
    }
    if (allDropped) result = NumResult::cut;
    if (coefficient == 0) {
        s49digitszero(area);
        return;
    }
    // A magnitude just below a power of ten can leave the first produced
    // digit 0: the exponent then moves down by the leading zeros.
    e -= produced - s49digitcount(coefficient);
    if (e < -63) {
        s49digitszero(area);
        return;
    }
    s49numstore(negative, coefficient, e, area, digits);
}

void s41uint4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::uint32_t value,
                   NumResult& result)
{
    storeInteger(dest, pos, digits, fraction, false, value, result);
}

void s41uint2tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::uint16_t value,
                   NumResult& result)
{
    storeInteger(dest, pos, digits, fraction, false, value, result);
}

void s41real4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, float value,
                   NumResult& result)
{
    const auto area = numberArea(dest, pos, digits, fraction);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    // A 4-byte real holds about 7 decimal digits: 8 keep them all and drop
    // the noise of the binary fraction.
    const int realDigits = std::min(digits, 8);
    std::array<std::uint8_t, kDbNumberBytes> real{};
    s41real8tonum(real, 1, realDigits, kDbNumberFloating, static_cast<double>(value), result);
    // Results above cut are failures, and this ordering is relied on again below, where the larger
    // of the two results is kept so that a cut in either step is reported.
    if (result > NumResult::cut) return;
    std::array<std::uint8_t, kDbNumberBytes> fitted{};
    int length = 0;
    NumResult fit = NumResult::exact;
    if (fraction >= 0) {
        s49numtrunc(real, 1, dbNumberBytes(realDigits), fraction, fitted, 1, digits, fraction, length, fit);
        // The cut itself is exact as an operation; here it drops digits.
        UnpackedNum n;
        // The number has exponent + fraction digit places before the cut. 1.25 with fraction 1 has
        // exponent 1, so two places for three significant digits, and the result becomes cut.
        NumResult read = s49numunpack(real, 1, dbNumberBytes(realDigits), n);
        if (fit == NumResult::exact &&
            s49numsigdigits(real, 1, dbNumberBytes(realDigits), read) > n.exponent + fraction)
            fit = NumResult::cut;
    } else
        s49numroundfit(real, 1, dbNumberBytes(realDigits), fitted, 1, digits, fraction, length, fit);
    if (fit > NumResult::cut) {
        result = fit;
        return;
    }
    result = std::max(result, fit);
    // The destination is touched only here, after both steps succeeded, and over its whole
    // capacity rather than just the length used.
    std::copy_n(fitted.begin(), area.size(), area.begin());
}

namespace {

// Packs coefficient * 10^scale into the capacity; writes the area only when
// the value fits.
NumResult storeScaled(std::span<std::uint8_t> area, int digits, int fraction, bool negative,
                      unsigned __int128 coefficient, int scale)
{
    // Packing goes to a scratch number first, so a failed result leaves the caller's bytes as they
    // were.
    std::array<std::uint8_t, kDbNumberBytes> packed{};
    int length = 0;
    const NumResult r = s49numpack(negative, coefficient, scale, packed, 1, digits, fraction, length);
    if (r <= NumResult::cut) std::copy_n(packed.begin(), area.size(), area.begin());
    return r;
}

// The decimal digit of an overpunched character, with its sign; -1 when the
// character is none.
int overpunchDigit(char c, bool& negative)
{
    negative = false;
    if (c >= '0' && c <= '9') return c - '0';
    // Searching through s41overpunch keeps reading and writing of overpunched signs on one
    // definition. negative turns true only on a match with the negative form.
    for (int d = 0; d <= 9; ++d) {
        if (c == s41overpunch(d, false)) return d;
        if (c == s41overpunch(d, true)) {
            negative = true;
            return d;
        }
    }
    return -1;
}

} // namespace

void s41packedtonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction,
                    std::span<const std::uint8_t> packed, int packedPos, int packedDigits, int packedFraction,
                    NumResult& result)
{
    // The destination is checked before the source, so when both are wrong the result is overflow,
    // not invalid.
    const auto area = numberArea(dest, pos, digits, fraction);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    const auto source = packedDigits >= 1 && packedDigits <= kDbNumberMaxDigits && packedFraction >= 0 &&
                                packedFraction <= packedDigits
                            ? s49numrange(packed, packedPos, s41packedbytes(packedDigits))
                            : std::span<const std::uint8_t>{};
    if (source.empty()) {
        result = NumResult::invalid;
        return;
    }
    // 64 bits suffice: 18 digits plus the extra leading half-byte of an even count make at most 19
    // decimal digits. That extra half-byte is read as a digit, so a non-zero one adds to the
    // value.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const int high = source[i] >> 4;
        const int low = source[i] & 15;
        // The low half of the last byte is the sign and is exempt from the digit test; it is
        // checked after the loop.
        if (high > 9 || (i + 1 < source.size() && low > 9)) {
            result = NumResult::invalid;
            return;
        }
        value = value * 10 + static_cast<std::uint64_t>(high);
        if (i + 1 < source.size()) value = value * 10 + static_cast<std::uint64_t>(low);
    }
    const int sign = source.back() & 15;
    if (sign != kPackedPlus && sign != kPackedMinus && sign != kPackedMinusAlt) {
        result = NumResult::invalid;
        return;
    }
    // The bytes 12 34 5D with 5 digits and 2 places give 12345, scale -2 and a minus, hence
    // -123.45.
    result = storeScaled(area, digits, fraction, sign != kPackedPlus, value, -packedFraction);
}

void s41zonedtonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction,
                   std::span<const char> zoned, int zonedPos, int zonedLength, int zonedFraction,
                   ZonedSign sign, NumResult& result)
{
    const auto area = numberArea(dest, pos, digits, fraction);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    const auto text =
        zonedLength <= kZonedMaxLength ? s49numrange(zoned, zonedPos, zonedLength) : std::span<const char>{};
    const bool separate = sign == ZonedSign::trailingSeparate || sign == ZonedSign::leadingSeparate;
    // A separate sign uses up one character, so a field of length 1 has no digit left and is
    // invalid.
    const int digitCount = separate ? zonedLength - 1 : zonedLength;
    if (text.empty() || digitCount < 1 || zonedFraction < 0 || zonedFraction > digitCount) {
        result = NumResult::invalid;
        return;
    }
    // The digit positions and where the sign is read.
    std::span<const char> digitText = text;
    std::size_t signAt = 0;
    switch (sign) {
    case ZonedSign::trailingOverpunch: signAt = text.size() - 1; break;
    case ZonedSign::leadingOverpunch: signAt = 0; break;
    case ZonedSign::trailingSeparate:
        signAt = text.size() - 1;
        digitText = text.first(text.size() - 1);
        break;
    case ZonedSign::leadingSeparate:
        signAt = 0;
        digitText = text.subspan(1);
        break;
    default: s10caseerror("vsp41", 3084);
    }
    bool negative = false;
    if (separate) {
        if (text[signAt] != '+' && text[signAt] != '-') {
            result = NumResult::invalid;
            return;
        }
        negative = text[signAt] == '-';
    }
    // Twenty digits can exceed 64 bits, so the wider type is needed here, unlike for packed input.
    unsigned __int128 value = 0;
    for (std::size_t i = 0; i < digitText.size(); ++i) {
        const char c = digitText[i];
        int d = c >= '0' && c <= '9' ? c - '0' : -1;
        // Only the sign position may hold an overpunched character; elsewhere a letter is invalid.
        // With a trailing overpunch "12L" reads as 1, 2 and -3, giving -123.
        if (!separate && i == signAt) d = overpunchDigit(c, negative);
        if (d < 0) {
            result = NumResult::invalid;
            return;
        }
        value = value * 10 + static_cast<unsigned>(d);
    }
    // A zero read with a minus, such as "}" or a separate "-", is stored without the sign.
    result = storeScaled(area, digits, fraction, negative && value != 0, value, -zonedFraction);
}

void s41hextobytes(std::span<const char> text, int textPos, int count, std::span<std::uint8_t> dest,
                   int destPos, int destLength, NumResult& result)
{
    result = NumResult::exact;
    // Comparing the length with the room left, instead of adding position and length, avoids
    // integer overflow. A length of 0 is accepted even just past the end.
    const auto inside = [](std::size_t size, int p, int len) {
        return p >= 1 && len >= 0 && static_cast<std::size_t>(p) - 1 <= size &&
               size - (static_cast<std::size_t>(p) - 1) >= static_cast<std::size_t>(len);
    };
    if (!inside(text.size(), textPos, count) || !inside(dest.size(), destPos, destLength)) {
        result = NumResult::overflow;
        return;
    }
    const auto hexText = text.subspan(static_cast<std::size_t>(textPos) - 1, static_cast<std::size_t>(count));
    const auto out =
        dest.subspan(static_cast<std::size_t>(destPos) - 1, static_cast<std::size_t>(destLength));
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::size_t o = 0;
    for (std::size_t i = 0; i < hexText.size(); i += 2) {
        const int high = nibble(hexText[i]);
        // The missing partner of an odd last character counts as a bad digit: "4A7" stores 4A,
        // then stops with cut.
        const int low = i + 1 < hexText.size() ? nibble(hexText[i + 1]) : -1;
        if (high < 0 || low < 0 || o >= out.size()) {
            result = NumResult::cut;
            break;
        }
        out[o++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // Bytes converted before a stop stay in place. Text shorter than the field is not a cut: "4A"
    // into three bytes gives 4A 00 00 with result exact.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(o), out.end(), std::uint8_t{0});
}
