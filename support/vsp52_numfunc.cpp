// vsp52: square root and integer powers.
//
// The root is found exactly on a 38-digit integer; the power multiplies
// numbers of eight base-10^9 limbs (64 to 72 digits), so that the digits
// lost on the way stay far below the 18 that are kept. Both round only
// when they pack.
#include "vsp52_numfunc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "vsp49_numarith.h"

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;
constexpr std::uint32_t kLimbBase = 1'000'000'000;

u128 pow10Wide(int n)
{
    u128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Largest r with r * r <= v, for v < 10^38.
u128 isqrt(u128 v)
{
    if (v == 0) return 0;
    auto r = static_cast<u128>(std::sqrt(static_cast<long double>(v)));
    if (r == 0) r = 1;
    for (int i = 0; i < 3; ++i) r = (r + v / r) / 2;
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// A working number: the limbs (least significant first) times 10 ** scale;
// inexact when non-zero digits were dropped on the way.
constexpr std::size_t kLimbs = 8;
struct Wide {
    std::array<std::uint32_t, kLimbs> limb{};
    int scale = 0;
    bool inexact = false;
};

int topLimb(const Wide& w)
{
    for (std::size_t i = kLimbs; i-- > 0;)
        if (w.limb[i] != 0) return static_cast<int>(i);
    return -1;
}

// The decimal exponent of the value (the power of ten just above it).
int decimalExponent(const Wide& w)
{
    const int t = topLimb(w);
    int digitsOfTop = 0;
    for (std::uint32_t v = w.limb[static_cast<std::size_t>(t)]; v != 0; v /= 10) ++digitsOfTop;
    return w.scale + 9 * t + digitsOfTop;
}

// The number c * 10 ** (exponent - 18) of an 18-digit coefficient.
Wide fromNumber(std::uint64_t c, int exponent)
{
    Wide w;
    w.limb[kLimbs - 1] = static_cast<std::uint32_t>(c / kLimbBase);
    w.limb[kLimbs - 2] = static_cast<std::uint32_t>(c % kLimbBase);
    w.scale = exponent - 18 - 9 * static_cast<int>(kLimbs - 2);
    return w;
}

// 1 / (c * 10 ** (exponent - 18)) = 10 ** (9 * kLimbs + 17) / c, scaled.
Wide reciprocal(std::uint64_t c, int exponent)
{
    Wide w;
    w.scale = -(9 * static_cast<int>(kLimbs) + 17) - (exponent - 18);
    if (c == kTen17) { // a power of ten: the quotient is 10 ** (9 * kLimbs)
        w.limb[kLimbs - 1] = 1;
        w.scale += 9;
        return w;
    }
    std::uint64_t r = kTen17;
    for (std::size_t k = kLimbs; k-- > 0;) {
        const u128 t = static_cast<u128>(r) * kLimbBase;
        w.limb[k] = static_cast<std::uint32_t>(t / c);
        r = static_cast<std::uint64_t>(t % c);
    }
    w.inexact = r != 0;
    return w;
}

// The product, cut to its top kLimbs limbs.
Wide multiply(const Wide& a, const Wide& b)
{
    std::array<std::uint32_t, 2 * kLimbs> p{};
    for (std::size_t i = 0; i < kLimbs; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < kLimbs; ++j) {
            const std::uint64_t t = p[i + j] + static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + carry;
            p[i + j] = static_cast<std::uint32_t>(t % kLimbBase);
            carry = t / kLimbBase;
        }
        p[i + kLimbs] = static_cast<std::uint32_t>(carry);
    }
    std::size_t top = 2 * kLimbs;
    while (top > 0 && p[top - 1] == 0) --top;
    const std::size_t low = top > kLimbs ? top - kLimbs : 0;
    Wide w;
    w.scale = a.scale + b.scale + 9 * static_cast<int>(low);
    w.inexact = a.inexact || b.inexact ||
                std::any_of(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(low),
                            [](std::uint32_t v) { return v != 0; });
    std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(low), kLimbs, w.limb.begin());
    return w;
}

// Packs the working number: its top 36 digits, and one digit more that
// stands for whatever lies below them.
NumResult packWorking(bool negative, const Wide& w, std::span<std::uint8_t> dest, int destPos, int digits,
                      int fraction, int& outLength)
{
    const int t = topLimb(w);
    const int first = std::max(t - 3, 0);
    u128 v = 0;
    for (int i = t; i >= first; --i) v = v * kLimbBase + w.limb[static_cast<std::size_t>(i)];
    int scale = w.scale + 9 * first;
    const bool below = w.inexact || std::any_of(w.limb.begin(), w.limb.begin() + first,
                                                [](std::uint32_t x) { return x != 0; });
    if (below) {
        v = v * 10 + 1;
        --scale;
    }
    return s49numpack(negative, v, scale, dest, destPos, digits, fraction, outLength);
}

// Beyond this decimal exponent a factor puts the power out of range.
constexpr int kExponentBound = 1000;

} // namespace

void s52numsqrt(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest,
                int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return;
    if (n.negative) {
        result = NumResult::invalid;
        return;
    }
    if (n.coefficient == 0) {
        result = s49numpack(false, 0, 0, dest, destPos, digits, fraction, outLength);
        return;
    }
    // x = c * 10^(e - 18) = R * 10^(e - 18 - k), R = c * 10^k of 37 or 38
    // digits, with an even power left over.
    const int k = (n.exponent - 18 - 19) % 2 == 0 ? 19 : 20;
    const u128 radicand = static_cast<u128>(n.coefficient) * pow10Wide(k);
    const u128 root = isqrt(radicand);
    const bool exact = root * root == radicand;
    result = s49numpack(false, root * 10 + (exact ? 0 : 1), (n.exponent - 18 - k) / 2 - 1, dest, destPos,
                        digits, fraction, outLength);
}

void s52numpower(std::span<const std::uint8_t> src, int pos, int len, int power, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return;
    if (power == 0) {
        result = s49numpack(false, 1, 0, dest, destPos, digits, fraction, outLength);
        return;
    }
    if (n.coefficient == 0) {
        if (power < 0)
            result = NumResult::overflow; // division by zero: nothing written
        else
            result = s49numpack(false, 0, 0, dest, destPos, digits, fraction, outLength);
        return;
    }
    const bool negative = n.negative && (power % 2 != 0);
    std::uint64_t p = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(power)));
    Wide base = power > 0 ? fromNumber(n.coefficient, n.exponent) : reciprocal(n.coefficient, n.exponent);
    Wide acc;
    bool started = false;
    const auto outOfRange = [](const Wide& w) { return std::abs(decimalExponent(w)) > kExponentBound; };
    const Wide* far = nullptr; // a factor or product out of range
    for (;;) {
        if (p & 1) {
            acc = started ? multiply(acc, base) : base;
            started = true;
            if (outOfRange(acc)) {
                far = &acc;
                break;
            }
        }
        p >>= 1;
        if (p == 0) break;
        base = multiply(base, base);
        if (outOfRange(base)) {
            far = &base;
            break;
        }
    }
    if (far != nullptr) {
        // Every later factor keeps the magnitude on the same side of 1.
        const int scale = decimalExponent(*far) > 0 ? kExponentBound : -kExponentBound;
        result = s49numpack(negative, 1, scale, dest, destPos, digits, fraction, outLength);
        return;
    }
    result = packWorking(negative, acc, dest, destPos, digits, fraction, outLength);
}
