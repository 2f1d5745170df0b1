// vsp41: integers and reals into DbNumbers.
#include "vsp41_tonumber.h"

#include <array>
#include <cmath>

#include "vsp49_numarith.h"

namespace {

constexpr std::array<std::uint32_t, 10> kPow10u32 = {1,      10,      100,      1000,      10000,
                                                     100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of v (v > 0), by a fixed tree of comparisons.
int digitCount32(std::uint32_t v)
{
    if (v < 100000) {
        if (v < 100) return v < 10 ? 1 : 2;
        if (v < 10000) return v < 1000 ? 3 : 4;
        return 5;
    }
    if (v < 10000000) return v < 1000000 ? 6 : 7;
    if (v < 1000000000) return v < 100000000 ? 8 : 9;
    return 10;
}

} // namespace

void s41int4tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int32_t value,
                  NumResult& result)
{
    result = NumResult::exact;
    const auto area = s49capacityok(digits, fraction) ? s49numrange(dest, pos, dbNumberBytes(digits))
                                                      : std::span<std::uint8_t>{};
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    if (value == 0) {
        s49digitszero(area);
        return;
    }
    const bool negative = value < 0;
    const std::uint32_t v =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const int e = digitCount32(v);
    std::uint32_t kept = v;
    if (fraction >= 0) {
        if (digits - fraction < e) {
            result = NumResult::overflow;
            return;
        }
    } else if (digits < e) {
        result = NumResult::cut; // the later digits are dropped, not rounded
        kept = v / kPow10u32[static_cast<std::size_t>(e - digits)];
    }
    s49numstore(negative, kept, e, area, digits);
}

void s41int2tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, std::int16_t value,
                  NumResult& result)
{
    s41int4tonum(dest, pos, digits, fraction, value, result);
}

void s41real8tonum(std::span<std::uint8_t> dest, int pos, int digits, int fraction, double value,
                   NumResult& result)
{
    result = NumResult::exact;
    const auto area = s49capacityok(digits, fraction) ? s49numrange(dest, pos, dbNumberBytes(digits))
                                                      : std::span<std::uint8_t>{};
    if (area.empty() || std::isnan(value)) {
        result = NumResult::overflow;
        return;
    }
    const bool negative = value < 0;
    long double m = std::fabs(static_cast<long double>(value));
    if (m < 1e-64L) {
        s49digitszero(area);
        return;
    }
    if (m > 1e63L || m < 1e-63L) {
        result = NumResult::overflow;
        return;
    }
    // Normalise to 1 <= m < 10; the value is then 0.m times 10^e.
    int e = 1;
    while (m <= 9.9999999999999e-11L) {
        m *= 1e10L;
        e -= 10;
    }
    while (m <= 0.99999999999999L) {
        m *= 10;
        e -= 1;
    }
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
    if (e > 63 || (fraction >= 0 && e > digits - fraction)) {
        result = NumResult::overflow;
        return;
    }
    int k = fraction >= 0 ? fraction + e : digits;
    // No place for even the first digit: the value is lost to rounding.
    const bool allDropped = k <= 0;
    if (k < 0) {
        s49digitszero(area);
        result = NumResult::cut;
        return;
    }
    // Round half up on the magnitude at the k-th digit.
    static constexpr std::array<long double, 16> kHalf = {5,      0.5L,   5e-2L,  5e-3L, 5e-4L,  5e-5L,
                                                          5e-6L,  5e-7L,  5e-8L,  5e-9L, 5e-10L, 5e-11L,
                                                          5e-12L, 5e-13L, 5e-14L, 5e-15L};
    m += k < 16 ? kHalf[static_cast<std::size_t>(k)] : 5e-16L;
    if (m >= 10) {
        m /= 10;
        ++e;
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
