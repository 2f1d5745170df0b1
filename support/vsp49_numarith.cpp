// vsp49: DbNumber arithmetic.
//
// Operands are unpacked into sign, exponent and an 18-digit binary
// coefficient. Every operation computes its exact result (or, for the
// quotient, its first 18 digits) and loses digits in one place only, the
// packing into the destination capacity, which rounds half away from zero.
// Sums are formed as an upper part of at most 19 digits and the digits below
// it, products in 128 bits; the mantissa bytes are read and written eight at
// a time. The common sum, of two 10-byte operands into 18 floating digits,
// has a shorter path of its own on the packed digits (s49numadd18).
#include "vsp49_numarith.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr std::array<u128, 39> kPow10Wide = [] {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr std::uint64_t kTen17 = kPow10[17];
constexpr std::uint64_t kTen18 = kPow10[18];

// Division by 10^p (p 1..19) of values below 2^63 as a multiplication:
// q = v * m >> s with m = floor(2^s / 10^p) + 1 and s = 63 + ceil(log2 10^p),
// exact because the error term stays below 1 / 10^p.
struct Reciprocal {
    std::uint64_t m;
    int s;
};
constexpr std::array<Reciprocal, 20> kReciprocal = [] {
    std::array<Reciprocal, 20> t{};
    t[0] = {1ULL << 63, 63}; // v * 2^63 >> 63 = v
    for (std::size_t p = 1; p < t.size(); ++p) {
        int bits = 0;
        while ((static_cast<u128>(1) << bits) < kPow10Wide[p]) ++bits;
        const int s = 63 + bits;
        const u128 m = (static_cast<u128>(1) << s) / kPow10Wide[p] + 1;
        if ((m >> 64) != 0) throw "reciprocal does not fit 64 bits"; // stops the compile
        t[p] = {static_cast<std::uint64_t>(m), s};
    }
    return t;
}();

// v / 10^p and the remainder, for v < 2^63 and p 0..19, without branches.
[[gnu::always_inline]] inline std::uint64_t divPow10(std::uint64_t v, int p, std::uint64_t& rem)
{
    const Reciprocal r = kReciprocal[static_cast<std::size_t>(p)];
    const auto q = static_cast<std::uint64_t>((static_cast<u128>(v) * r.m) >> r.s);
    rem = v - q * kPow10[static_cast<std::size_t>(p)];
    return q;
}

inline int digitCount(std::uint64_t v)
{
    if (v == 0) return 0;
    const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
    return t + (v >= kPow10[static_cast<std::size_t>(t)] ? 1 : 0);
}

inline int digitCount(u128 v)
{
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    if (hi == 0) return digitCount(static_cast<std::uint64_t>(v));
    const int t = ((128 - __builtin_clzll(hi)) * 1233) >> 12;
    return t + (v >= kPow10Wide[static_cast<std::size_t>(t)] ? 1 : 0);
}

// n / d for a quotient that fits 64 bits ((n >> 64) < d).
[[gnu::always_inline]] inline std::uint64_t div128by64(u128 n, std::uint64_t d, std::uint64_t& rem)
{
#if defined(__x86_64__)
    const auto hi = static_cast<std::uint64_t>(n >> 64);
    const auto lo = static_cast<std::uint64_t>(n);
    std::uint64_t q = 0, r = 0;
    __asm__("divq %[d]" : "=a"(q), "=d"(r) : [d] "r"(d), "a"(lo), "d"(hi) : "cc");
    rem = r;
    return q;
#else
    rem = static_cast<std::uint64_t>(n % d);
    return static_cast<std::uint64_t>(n / d);
#endif
}

// Packed byte of 0..99, and the value of a packed byte (0xFF for a byte
// with a half-byte above 9).
constexpr std::array<std::uint8_t, 100> kPackedByte = [] {
    std::array<std::uint8_t, 100> t{};
    for (int v = 0; v < 100; ++v)
        t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v / 10) << 4 | v % 10);
    return t;
}();
constexpr std::array<std::uint8_t, 256> kByteValue = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>((b >> 4) <= 9 && (b & 15) <= 9 ? (b >> 4) * 10 + (b & 15) : 0xFF);
    return t;
}();

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// 16 digits from 8 mantissa bytes, all lanes at once; `valid` tells whether
// every half-byte is a decimal digit.
[[gnu::always_inline]] inline std::uint64_t readEight(const std::uint8_t* p, bool& valid)
{
    std::uint64_t x = 0;
    std::memcpy(&x, p, 8);
    x = __builtin_bswap64(x); // first byte most significant
    const std::uint64_t low = x & 0x0F0F0F0F0F0F0F0FULL;
    const std::uint64_t high = (x >> 4) & 0x0F0F0F0F0F0F0F0FULL;
    valid = (((low + 0x0606060606060606ULL) | (high + 0x0606060606060606ULL)) & 0x1010101010101010ULL) == 0;
    x = low + high * 10;
    x = (x & 0x00FF00FF00FF00FFULL) + ((x >> 8) & 0x00FF00FF00FF00FFULL) * 100;
    x = (x & 0x0000FFFF0000FFFFULL) + ((x >> 16) & 0x0000FFFF0000FFFFULL) * 10000;
    return (x & 0xFFFFFFFFULL) + (x >> 32) * 100000000ULL;
}

// Reads the mantissa bytes as 2 * m.size() decimal digits (m.size() <= 9);
// `valid` tells whether every half-byte is a decimal digit.
inline std::uint64_t readMantissa(std::span<const std::uint8_t> m, bool& valid)
{
    if constexpr (kLittleEndian) {
        if (m.size() == 9) {
            const std::uint64_t first = readEight(m.data(), valid);
            valid = valid && kByteValue[m[8]] != 0xFF;
            return first * 100 + kByteValue[m[8]];
        }
    }
    valid = true;
    std::uint64_t v = 0;
    for (const std::uint8_t b : m) {
        valid = valid && kByteValue[b] != 0xFF;
        v = v * 100 + kByteValue[b];
    }
    return v;
}

// Two packed bytes (in memory order) of each value 0..9999.
constexpr std::array<std::uint16_t, 10000> kPackedFour = [] {
    std::array<std::uint16_t, 10000> t{};
    for (int v = 0; v < 10000; ++v) {
        const int hi = v / 100, lo = v % 100;
        const int first = (hi / 10) << 4 | hi % 10, second = (lo / 10) << 4 | lo % 10;
        t[static_cast<std::size_t>(v)] =
            static_cast<std::uint16_t>(kLittleEndian ? first | second << 8 : first << 8 | second);
    }
    return t;
}();

// Four packed bytes (in memory order) of an 8-digit value.
[[gnu::always_inline]] inline void packEight(std::uint32_t v, std::uint8_t* out)
{
    const std::uint16_t hi = kPackedFour[v / 10000], lo = kPackedFour[v % 10000];
    std::memcpy(out, &hi, 2);
    std::memcpy(out + 2, &lo, 2);
}

// Writes 2 * area.size() digits of v (area.size() <= 9).
[[gnu::always_inline]] inline void writeMantissa(std::uint64_t v, std::span<std::uint8_t> area)
{
    if (area.size() == 9) {
        const std::uint64_t rest = v % 10'000'000'000'000'000ULL;
        area[0] = kPackedByte[v / 10'000'000'000'000'000ULL];
        packEight(static_cast<std::uint32_t>(rest / 100'000'000), area.data() + 1);
        packEight(static_cast<std::uint32_t>(rest % 100'000'000), area.data() + 5);
        return;
    }
    for (std::size_t i = area.size(); i-- > 0;) {
        area[i] = kPackedByte[v % 100];
        v /= 100;
    }
}

// The number in the bytes b (characteristic first).
inline NumResult readNumber(std::span<const std::uint8_t> b, UnpackedNum& num)
{
    const std::uint8_t c = b[0];
    std::uint64_t m = 0;
    bool valid = true;
    if (b.size() == kDbNumberBytes) [[likely]] {
        m = readMantissa(b.subspan(1, 9), valid);
    } else {
        const std::size_t taken = std::min<std::size_t>(b.size() - 1, 9);
        for (std::size_t i = 1 + taken; i < b.size(); ++i)
            if (b[i] != 0) return NumResult::invalid; // more than 18 digits
        m = readMantissa(b.subspan(1, taken), valid) * kPow10[2 * (9 - taken)];
    }
    if (c == 0) return NumResult::invalid;
    if (c == kDbNumberZeroChar || m == 0) { // no digits: zero
        num = UnpackedNum{};
        return NumResult::exact;
    }
    if (!valid) return NumResult::invalid; // a half-byte above 9
    const bool negative = c < kDbNumberZeroChar;
    int e = negative ? 0x40 - static_cast<int>(c) : static_cast<int>(c) - 0xC0;
    if (negative) m = kTen18 - m; // undo the ten's complement
    if (m < kTen17) [[unlikely]] {
        const int shift = 18 - digitCount(m);
        m *= kPow10[static_cast<std::size_t>(shift)];
        e -= shift;
    }
    num.negative = negative;
    num.exponent = e;
    num.coefficient = m;
    return NumResult::exact;
}

// What lies below the last digit of a coefficient.
enum class Tail : std::uint8_t { none, belowHalf, halfOrMore };

inline Tail tailOf(std::uint64_t rem, int places)
{
    if (rem == 0) return Tail::none;
    return rem >= 5 * kPow10[static_cast<std::size_t>(places - 1)] ? Tail::halfOrMore : Tail::belowHalf;
}

NumResult fail(std::span<std::uint8_t> area)
{
    std::fill(area.begin(), area.end(), std::uint8_t{0});
    return NumResult::overflow;
}

// Packs (c + tail) * 10^scale for c of 18 or 19 digits (10^17 <= c <
// 10^19) into 18 floating digits: the path of almost every sum, product and
// quotient.
[[gnu::always_inline]] inline NumResult pack18(bool negative, std::uint64_t c, int scale, Tail tail,
                                               std::span<std::uint8_t> area)
{
    bool up = tail == Tail::halfOrMore;
    bool cut = tail != Tail::none;
    if (c >= kTen18) {
        const std::uint64_t last = c % 10;
        c /= 10;
        ++scale;
        up = last >= 5;
        cut = cut || last != 0;
    }
    c += up ? 1 : 0;
    if (c == kTen18) {
        c = kTen17;
        ++scale;
    }
    const int e = scale + 18;
    if (e < -63 || e > 63) return fail(area);
    area[0] = static_cast<std::uint8_t>(negative ? 0x40 - e : 0xC0 + e);
    writeMantissa(negative ? kTen18 - c : c, area.subspan(1));
    return cut ? NumResult::cut : NumResult::exact;
}

// Packs (c + tail) * 10^scale, c < 2^63, into the area of exactly
// (digits + 1) / 2 + 1 bytes. A non-empty tail needs c to have at least as
// many digits as the capacity keeps.
NumResult packCore(bool negative, std::uint64_t c, int scale, Tail tail, std::span<std::uint8_t> area,
                   int digits, int fraction)
{
    if (c == 0) {
        s49digitszero(area);
        return tail == Tail::none ? NumResult::exact : NumResult::cut;
    }
    int k = digitCount(c);
    int e = scale + k;
    if (e < -63 || e > 63) return fail(area);
    int keep = digits;
    if (fraction >= 0) {
        if (e > digits - fraction) return fail(area);
        keep = std::min(digits, e + fraction);
    }
    NumResult result = NumResult::exact;
    if (keep < k || tail != Tail::none) {
        if (keep < 0) {
            s49digitszero(area);
            return NumResult::cut;
        }
        bool up = false;
        if (keep < k) {
            const int drop = k - keep;
            std::uint64_t rem = 0;
            c = divPow10(c, drop, rem);
            up = rem >= 5 * kPow10[static_cast<std::size_t>(drop - 1)];
            if (rem != 0 || tail != Tail::none) result = NumResult::cut;
            scale += drop;
        } else {
            up = tail == Tail::halfOrMore;
            result = NumResult::cut;
        }
        c += up ? 1 : 0;
        if (c == 0) {
            s49digitszero(area);
            return result;
        }
        k = digitCount(c); // a carry out of the top adds a digit
        e = scale + k;
        if (e > 63 || (fraction >= 0 && e > digits - fraction)) return fail(area);
        if (k > digits) c /= 10;
    }
    s49numstore(negative, c, e, area, digits);
    return result;
}

// Packs any coefficient of up to 38 digits.
NumResult packWide(bool negative, u128 c, int scale, std::span<std::uint8_t> area, int digits, int fraction)
{
    if ((c >> 63) == 0)
        return packCore(negative, static_cast<std::uint64_t>(c), scale, Tail::none, area, digits, fraction);
    // Cut to 18 digits first; what goes becomes the tail.
    const int j = digitCount(c) - 18;
    std::uint64_t q = 0;
    Tail tail = Tail::none;
    if (j <= 19) {
        std::uint64_t rem = 0;
        q = div128by64(c, kPow10[static_cast<std::size_t>(j)], rem);
        tail = tailOf(rem, j);
    } else {
        const u128 d = kPow10Wide[static_cast<std::size_t>(j)];
        q = static_cast<std::uint64_t>(c / d);
        const u128 rem = c - static_cast<u128>(q) * d;
        tail = rem == 0 ? Tail::none
                        : (rem >= 5 * kPow10Wide[static_cast<std::size_t>(j - 1)] ? Tail::halfOrMore
                                                                                  : Tail::belowHalf);
    }
    return packCore(negative, q, scale + j, tail, area, digits, fraction);
}

// The destination area, or empty when the capacity or the range is wrong.
inline std::span<std::uint8_t> destination(std::span<std::uint8_t> dest, int destPos, int digits,
                                           int fraction, int& outLength)
{
    if (!s49capacityok(digits, fraction)) return {};
    const int bytes = dbNumberBytes(digits);
    const auto area = s49numrange(dest, destPos, bytes);
    if (!area.empty()) outLength = bytes;
    return area;
}

// Unpacks the one operand and finds the destination: empty, with the result
// set, when either fails.
std::span<std::uint8_t> unaryOperand(std::span<const std::uint8_t> src, int pos, int len,
                                     std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                     int& outLength, NumResult& result, UnpackedNum& n)
{
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return {};
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) result = NumResult::overflow;
    return area;
}

inline NumResult packNum(const UnpackedNum& n, std::span<std::uint8_t> area, int digits, int fraction)
{
    return packCore(n.negative, n.coefficient, n.exponent - 18, Tail::none, area, digits, fraction);
}

// Sum of two unpacked numbers.
NumResult addNums(UnpackedNum a, UnpackedNum b, std::span<std::uint8_t> area, int digits, int fraction)
{
    const bool floating18 = digits == 18 && fraction < 0;
    if (a.coefficient == 0) return packNum(b, area, digits, fraction);
    if (b.coefficient == 0) return packNum(a, area, digits, fraction);
    if (a.exponent < b.exponent) std::swap(a, b);
    const int shift = a.exponent - b.exponent;
    // An addend more than 19 places below the other one does not count.
    if (shift > 19) return packNum(a, area, digits, fraction);
    const int scale = a.exponent - 18;
    if (shift == 0) {
        if (a.negative == b.negative && floating18)
            return pack18(a.negative, a.coefficient + b.coefficient, scale, Tail::none, area);
        if (a.negative == b.negative)
            return packCore(a.negative, a.coefficient + b.coefficient, scale, Tail::none, area, digits,
                            fraction);
        if (a.coefficient >= b.coefficient)
            return packCore(a.negative, a.coefficient - b.coefficient, scale, Tail::none, area, digits,
                            fraction);
        return packCore(b.negative, b.coefficient - a.coefficient, scale, Tail::none, area, digits, fraction);
    }
    // a * 10^shift + b = (a + high) * 10^shift + low, with b = high * 10^shift + low.
    std::uint64_t low = 0;
    const std::uint64_t high = divPow10(b.coefficient, shift, low);
    if (a.negative == b.negative) {
        if (floating18) return pack18(a.negative, a.coefficient + high, scale, tailOf(low, shift), area);
        return packCore(a.negative, a.coefficient + high, scale, tailOf(low, shift), area, digits, fraction);
    }
    // a's magnitude is the larger one: a - b = (a - high - 1) * 10^shift + (10^shift - low).
    std::uint64_t upper = a.coefficient - high;
    std::uint64_t below = 0;
    if (low != 0) {
        --upper;
        below = kPow10[static_cast<std::size_t>(shift)] - low;
    }
    if (upper >= kTen17) {
        if (floating18) return pack18(a.negative, upper, scale, tailOf(below, shift), area);
        return packCore(a.negative, upper, scale, tailOf(below, shift), area, digits, fraction);
    }
    // Cancellation of leading digits: the digits below are needed in full.
    const u128 exact = static_cast<u128>(upper) * kPow10[static_cast<std::size_t>(shift)] + below;
    return packWide(a.negative, exact, b.exponent - 18, area, digits, fraction);
}

enum class CutMode { round, truncate };

// Keeps `keep` significant digits of the number, rounded half away from zero
// or cut toward zero, and packs them.
NumResult keepDigits(const UnpackedNum& n, int keep, CutMode mode, std::span<std::uint8_t> area, int digits,
                     int fraction)
{
    if (n.coefficient == 0 || keep >= 18) return packNum(n, area, digits, fraction);
    std::uint64_t c = 0;
    if (keep >= 0) {
        const int drop = 18 - keep;
        std::uint64_t rem = 0;
        c = divPow10(n.coefficient, drop, rem);
        if (mode == CutMode::round && rem >= 5 * kPow10[static_cast<std::size_t>(drop - 1)]) ++c;
    }
    return packCore(n.negative, c, n.exponent - keep, Tail::none, area, digits, fraction);
}

void roundTo(std::span<const std::uint8_t> src, int pos, int len, int places, bool significant, CutMode mode,
             std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
             NumResult& result)
{
    UnpackedNum n;
    const auto area = unaryOperand(src, pos, len, dest, destPos, digits, fraction, outLength, result, n);
    if (area.empty()) return;
    result = keepDigits(n, significant ? places : n.exponent + places, mode, area, digits, fraction);
}

enum class BinaryOp { add, sub, mul, div };

// The operation on two unpacked numbers into the destination bytes.
[[gnu::always_inline]] inline NumResult compute(BinaryOp op, UnpackedNum a, UnpackedNum b,
                                                std::span<std::uint8_t> area, int digits, int fraction)
{
    switch (op) {
    case BinaryOp::sub:
        if (b.coefficient != 0) b.negative = !b.negative;
        [[fallthrough]];
    case BinaryOp::add: return addNums(a, b, area, digits, fraction);
    case BinaryOp::mul: {
        const u128 product = static_cast<u128>(a.coefficient) * b.coefficient;
        const int scale = a.exponent + b.exponent - 36;
        if (product != 0 && digits == 18 && fraction < 0) {
            // 35 or 36 digits: 18 or 19 of them stay, the rest is the tail.
            std::uint64_t rem = 0;
            const std::uint64_t q = div128by64(product, kTen17, rem);
            return pack18(a.negative != b.negative, q, scale + 17, tailOf(rem, 17), area);
        }
        return packWide(a.negative != b.negative, product, scale, area, digits, fraction);
    }
    case BinaryOp::div: break;
    }
    if (a.coefficient == 0) {
        s49digitszero(area);
        return NumResult::exact;
    }
    // Both coefficients hold 18 digits, so a * 10^18 / b has 18 or 19
    // digits; the quotient keeps 18 of them, the rest is dropped.
    std::uint64_t rem = 0;
    std::uint64_t q = div128by64(static_cast<u128>(a.coefficient) * kTen18, b.coefficient, rem);
    int scale = a.exponent - b.exponent - 18;
    if (q >= kTen18) {
        q /= 10;
        ++scale;
    }
    if (digits == 18 && fraction < 0) return pack18(a.negative != b.negative, q, scale, Tail::none, area);
    return packCore(a.negative != b.negative, q, scale, Tail::none, area, digits, fraction);
}

// Unpacks both operands, then computes into the destination.
[[gnu::always_inline]] inline void binary(BinaryOp op, std::span<const std::uint8_t> op1, int pos1, int len1,
                                          std::span<const std::uint8_t> op2, int pos2, int len2,
                                          std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                          int& outLength, NumResult& result)
{
    UnpackedNum a, b;
    result = s49numunpack(op1, pos1, len1, a);
    if (result == NumResult::exact) result = s49numunpack(op2, pos2, len2, b);
    if (result != NumResult::exact) return;
    if (op == BinaryOp::div && b.coefficient == 0) {
        result = NumResult::overflow; // nothing written, length not set
        return;
    }
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    result = compute(op, a, b, area, digits, fraction);
}

// --- the common sum: two 10-byte operands into 18 floating digits
//
// The sum is formed on the packed digits as they are stored, ten's
// complement and all, in a window of 31 digits of a 128-bit word: half-byte
// 30 a guard digit (0 or 1 for a positive sum, 9 or 8 for a negative one;
// half-byte 31 takes the carry out of it), half-bytes 29 to 12 the 18
// digits of the operand with the larger exponent, and 12 places below them
// for the other one. With the operands at most 12 places apart the sum is
// exact, and the rounding half away from zero is added with it, in the free
// places below the larger operand. No jump depends on the signs or the
// digits except the rare ones that leave the case to the general path:
// invalid digits or characteristics, a negative number without digits,
// larger distances, cancelled leading digits, overflow.

// A window as its two 64-bit words.
struct Window {
    std::uint64_t low;
    std::uint64_t high;
};

constexpr std::uint64_t repeatNibble(unsigned digit, int count)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 4 | digit;
    return v;
}

constexpr int kTailDigits = 12; // places below the larger operand
constexpr unsigned kTailBits = 4 * kTailDigits;
constexpr std::uint64_t kTailMask = (1ULL << kTailBits) - 1;
constexpr std::uint64_t kSixes = repeatNibble(6, 16);
constexpr std::uint64_t kHighSixes = repeatNibble(6, 15); // half-bytes 16 to 30
constexpr std::uint64_t kOnes = repeatNibble(1, 16);
constexpr std::uint64_t kHighWindow = (1ULL << 60) - 1; // half-bytes 16 to 30
constexpr std::uint64_t kHighNines = repeatNibble(9, 15);
constexpr std::uint64_t kFirstPlace = 1ULL << 52; // 1 in half-byte 29, high word
constexpr std::uint64_t kGuardPlace = 1ULL << 56; // 1 in half-byte 30, high word
// The rounding at the 12 places: 5 then zeros; for a negative sum, whose
// magnitude is rounded half up, 4 then nines.
constexpr std::uint64_t kRoundUp = 5ULL << (kTailBits - 4);
constexpr std::uint64_t kRoundNegative = 4ULL << (kTailBits - 4) | repeatNibble(9, kTailDigits - 1);

// Nines in the half-bytes above a window moved down by s places (high word).
constexpr std::array<std::uint64_t, kTailDigits + 1> kSignFill = [] {
    std::array<std::uint64_t, kTailDigits + 1> t{};
    for (int sh = 0; sh <= kTailDigits; ++sh)
        t[static_cast<std::size_t>(sh)] = kHighNines & ~(kHighWindow >> (4 * sh));
    return t;
}();

// Biased exponent e + 64 (1 to 127) of each characteristic, x's table then
// y's. Zero (0x80) and 0x00 are not taken here: they get values far from
// every valid one and from each other, so that the test of the distance of
// the exponents refuses them.
constexpr std::array<std::uint16_t, 512> kExponents = [] {
    std::array<std::uint16_t, 512> t{};
    for (std::size_t half = 0; half < 2; ++half)
        for (int c = 0; c < 256; ++c)
            t[256 * half + static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(
                c == 0 || c == 0x80 ? 200 * (half + 1) : (c > 0x80 ? c - 0x80 : 0x80 - c));
    return t;
}();

// All ones when the top bit of v is set. The empty asm keeps the compiler
// from turning the selects built on such masks back into jumps.
[[gnu::always_inline]] inline std::uint64_t signMask(std::uint64_t v)
{
    auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(v) >> 63);
#if defined(__GNUC__)
    __asm__("" : "+r"(m));
#endif
    return m;
}

// All ones when the guard digit in the high word is 9 or 8 (a negative value).
[[gnu::always_inline]] inline std::uint64_t negativeMask(std::uint64_t high) { return signMask(high << 4); }

[[gnu::always_inline]] inline Window add128(Window a, Window b)
{
    const unsigned __int128 s = (static_cast<unsigned __int128>(a.high) << 64 | a.low) +
                                (static_cast<unsigned __int128>(b.high) << 64 | b.low);
    return {static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(s >> 64)};
}

[[gnu::always_inline]] inline Window sub128(Window a, Window b)
{
    const unsigned __int128 s = (static_cast<unsigned __int128>(a.high) << 64 | a.low) -
                                (static_cast<unsigned __int128>(b.high) << 64 | b.low);
    return {static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(s >> 64)};
}

// The low word of (high:low) >> bits, for bits below 64.
[[gnu::always_inline]] inline std::uint64_t shiftDown(std::uint64_t low, std::uint64_t high, unsigned bits)
{
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("shrdq %%cl, %[high], %[low]" : [low] "+r"(low) : [high] "r"(high), "c"(bits) : "cc");
    return low;
#else
    return (low >> bits) | ((high << 1) << (63 - bits));
#endif
}

// a + b on packed digits, modulo 10^31 in half-bytes 0 to 30 (half-byte 31
// may keep a carry out; every reader of the high word passes over it).
// `sixes` is 6 in every half-byte plus what is added where a holds zeros
// (the rounding), so that no half-byte of a + sixes passes 15.
[[gnu::always_inline]] inline Window bcdAdd(Window a, Window b, std::uint64_t sixes = kSixes)
{
    const Window t1 = add128(a, {sixes, kHighSixes});
    const Window t2 = add128(t1, b);
    // Bit 4i: a carry into half-byte i. Where none came out of half-byte
    // i - 1, its 6 is taken back.
    const std::uint64_t noLow = ~(t2.low ^ t1.low ^ b.low) & kOnes;
    const std::uint64_t noHigh = ~(t2.high ^ t1.high ^ b.high) & kOnes;
    return sub128(t2, {((noLow >> 4) | (noHigh << 60)) * 6, (noHigh >> 4) * 6});
}

// The 18 digits of one operand as they are stored: digits 1 and 2, digits 3
// to 18, and all ones for a negative number.
struct Digits {
    std::uint64_t top;
    std::uint64_t rest;
    std::uint64_t negative;
};

// Reads an operand; `digitCheck`, `topCheck` and `bad` collect the reasons
// not to take it.
[[gnu::always_inline]] inline Digits readDigits(const std::uint8_t* p, std::uint64_t& digitCheck,
                                                std::uint64_t& topCheck, std::uint64_t& bad)
{
    std::uint64_t rest = 0;
    std::memcpy(&rest, p + 2, 8);
    if constexpr (kLittleEndian) rest = __builtin_bswap64(rest);
    const std::uint64_t top = p[1];
    // A half-byte above 9 has its top bit and one of the two below it set;
    // the check takes bit 3 of every half-byte.
    digitCheck |= rest & ((rest << 1) | (rest << 2));
    topCheck = topCheck << 8 | top;
    // No digits: the general path reads zero, but with a negative
    // characteristic the window would hold -10^e.
    bad |= static_cast<std::uint64_t>((top | rest) == 0);
    return {top, rest, signMask(static_cast<std::uint64_t>(p[0]) - kDbNumberZeroChar)};
}

// The stored digits of -v: the ten's complement, 10^18 - v. Most often the
// last digit is not 0, and 9 - digit plus 1 stays in it. Else the 1 turns
// the nines that stand for the trailing zeros back into zeros and raises
// the digit above them, which is below 9: setting all bits below that digit
// and adding 1 in binary does both.
[[gnu::always_inline]] inline Digits negated(Digits v)
{
    constexpr std::uint64_t kNines = repeatNibble(9, 16);
    if ((v.rest & 15) != 0) [[likely]]
        return {0x99 - v.top, kNines + 1 - v.rest, ~v.negative};
    if (v.rest != 0) {
        const std::uint64_t below = (1ULL << (static_cast<unsigned>(__builtin_ctzll(v.rest)) & ~3u)) - 1;
        return {0x99 - v.top, ((kNines - v.rest) | below) + 1, ~v.negative};
    }
    // The digits are not all zero (readDigits refuses that), so top is not.
    const std::uint64_t below = (1ULL << (static_cast<unsigned>(__builtin_ctzll(v.top | 0x100)) & ~3u)) - 1;
    return {((0x99 - v.top) | below) + 1, 0, ~v.negative};
}

// The window of an operand: guard digit and 18 digits, zeros below.
[[gnu::always_inline]] inline Window windowOf(Digits d)
{
    return {d.rest << kTailBits,
            (d.rest >> (64 - kTailBits)) | (d.top << kTailBits) | (d.negative & (9 * kGuardPlace))};
}

// Writes the number of the window, whose 18 digits stand in half-bytes 12
// to 29 (13 to 30 when Up), with biased exponent e.
template <bool Up>
[[gnu::always_inline]] inline void storeWindow(Window v, std::uint64_t e, std::uint8_t* out)
{
    const std::uint64_t negative = negativeMask(v.high);
    // 0xC0 + e, or 0x40 - e for a negative number, and digits 1 to 14; then
    // digits 15 to 18.
    const std::uint64_t characteristic = 0x80 + ((e ^ negative) - negative);
    if constexpr (Up) v = {v.low >> 4 | v.high << 60, v.high >> 4};
    std::uint64_t first = std::rotr(v.high << 8 | characteristic, 8);
    auto last = static_cast<std::uint16_t>(v.low >> kTailBits);
    if constexpr (kLittleEndian) {
        first = __builtin_bswap64(first);
        last = __builtin_bswap16(last);
    }
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &last, 2);
}

// x + y, or x - y, into the 10 bytes at out; returns the result code, exact
// (0) or cut (1), or -1 when the general path has to compute it (nothing is
// written then).
template <bool Subtract>
[[gnu::always_inline]] inline int addTen(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out)
{
    // hi is the operand with the larger exponent (x when they are equal),
    // lo the other one.
    const std::uint64_t ex = kExponents[x[0]], ey = kExponents[256 + y[0]];
    const std::uint64_t diff = ex - ey;
    const std::uint64_t swap = signMask(diff); // y's exponent is larger
    const std::uint64_t shift = (diff ^ swap) - swap;
    const std::uint64_t ehi = ex - (diff & swap);
    std::uint64_t digitCheck = 0, topCheck = 0, bad = 0;
    const Window a = windowOf(readDigits(x, digitCheck, topCheck, bad));
    Digits yDigits = readDigits(y, digitCheck, topCheck, bad);
    if constexpr (Subtract) yDigits = negated(yDigits);
    const Window b = windowOf(yDigits);
    const std::uint64_t differLow = (a.low ^ b.low) & swap;
    const std::uint64_t differHigh = (a.high ^ b.high) & swap;
    const Window hi = {a.low ^ differLow, a.high ^ differHigh};
    const Window lo = {b.low ^ differLow, b.high ^ differHigh};
    // Leading zero digits need no normalising, the sum being exact, save
    // one case: the general path does not count an addend whose first digit
    // lies more than 19 places below the other one's, which lo with 8
    // leading zeros (nines, complemented) may do.
    const std::uint64_t loNines = negativeMask(lo.high) & 0x0999999999000000ULL;
    bad |= ((digitCheck | (topCheck & ((topCheck << 1) | (topCheck << 2)))) & 0x8888888888888888ULL) |
           static_cast<std::uint64_t>(shift > kTailDigits) |
           static_cast<std::uint64_t>(lo.high - loNines < (1ULL << 24));
    if (bad != 0) [[unlikely]]
        return -1;
    // lo moved down to its places, the half-bytes above it filled with its sign.
    const unsigned bits = 4 * static_cast<unsigned>(shift);
    const Window moved = {shiftDown(lo.low, lo.high, bits),
                          (lo.high >> bits) | (negativeMask(lo.high) & kSignFill[shift])};
    // The sum has hi's sign, unless the exponents are equal: then nothing
    // stands below the 18 places, and the rounding changes nothing.
    const std::uint64_t roundAdd = kRoundUp ^ ((kRoundUp ^ kRoundNegative) & negativeMask(hi.high));
    const Window sum = bcdAdd(hi, moved, kSixes + roundAdd);

    // The sum must have its first digit in the first of the 18 places, not
    // in the guard digit nor further down: above 0x01 0... (and so below
    // 0x0A 0...) for a positive sum, between 0x90 0... and 0x99 0... for a
    // negative one, two spans of the same width. The test reads the high
    // word alone and leaves its end values, where the low word decides, to
    // the rarer paths.
    const std::uint64_t top = sum.high << 4; // guard digit and digits 1 to 14
    const std::uint64_t negative = signMask(top);
    constexpr std::uint64_t kPositiveFrom = kFirstPlace << 4;
    constexpr std::uint64_t kNegativeFrom = 9 * kGuardPlace << 4;
    constexpr std::uint64_t kSpan = (9 * kFirstPlace << 4) - 1;
    const std::uint64_t from = kPositiveFrom + ((kNegativeFrom - kPositiveFrom) & negative);
    if (top - from - 1 >= kSpan) [[unlikely]] {
        // The sum reaches into the guard digit, or its rounding does: 19
        // digits, to be rounded at the 13th place below instead. Anything
        // else goes to the general path.
        if (negative == 0 ? top < kGuardPlace << 4 : top >= kNegativeFrom) return -1;
        if (ehi + 1 > 127) [[unlikely]]
            return -1; // overflow
        // Such a sum has hi's sign. 45 in places 12 and 11 turns its rounding
        // for 12 places into the one for 13 places, for either sign.
        const Window rounded = bcdAdd(sum, {0x45ULL << (kTailBits - 4), 0});
        constexpr std::uint64_t kRoundUp13 = kRoundUp << 4;
        constexpr std::uint64_t kRoundNegative13 = kRoundNegative << 4 | 9;
        const std::uint64_t roundAdd13 = kRoundUp13 ^ ((kRoundUp13 ^ kRoundNegative13) & negative);
        storeWindow<true>(rounded, ehi + 1, out);
        return (rounded.low & (kTailMask << 4 | 15)) != roundAdd13 ? 1 : 0;
    }
    storeWindow<false>(sum, ehi, out);
    // Digits were dropped unless the places below hold the rounding alone.
    return ((sum.low ^ roundAdd) << (64 - kTailBits)) != 0 ? 1 : 0;
}

} // namespace

int s49digitcount(std::uint64_t v) { return digitCount(v); }

void s49packdigits(std::uint64_t value, std::span<std::uint8_t> out) { writeMantissa(value, out); }

void s49digitszero(std::span<std::uint8_t> area)
{
    std::fill(area.begin(), area.end(), std::uint8_t{0});
    if (!area.empty()) area[0] = kDbNumberZeroChar;
}

NumResult s49numunpack(std::span<const std::uint8_t> src, int pos, int byteLength, UnpackedNum& num)
{
    const auto b = s49numrange(src, pos, byteLength);
    if (b.empty()) return NumResult::invalid;
    return readNumber(b, num);
}

void s49numstore(bool negative, std::uint64_t coefficient, int exponent, std::span<std::uint8_t> area,
                 int digits)
{
    const int mantissaDigits = 2 * ((digits + 1) / 2);
    const int k = digitCount(coefficient);
    std::uint64_t field = coefficient * kPow10[static_cast<std::size_t>(mantissaDigits - k)];
    if (negative) field = kPow10[static_cast<std::size_t>(mantissaDigits)] - field;
    area[0] = static_cast<std::uint8_t>(negative ? 0x40 - exponent : 0xC0 + exponent);
    writeMantissa(field, area.subspan(1));
}

NumResult s49numpack(bool negative, unsigned __int128 coefficient, int scale, std::span<std::uint8_t> dest,
                     int destPos, int digits, int fraction, int& outLength)
{
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) return NumResult::overflow;
    return packWide(negative, coefficient, scale, area, digits, fraction);
}

int s49numadd18(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out)
{
    return addTen<false>(x, y, out);
}

int s49numsub18(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out)
{
    return addTen<true>(x, y, out);
}

bool s49numaddint(const std::uint8_t* x, std::int64_t v, std::uint8_t* out)
{
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(kTen18);
    if (v <= -kLimit || v >= kLimit) return false;
    // The last sum made here, bytes and value: a running total adds to the
    // number it made last, which then needs no reading.
    thread_local std::array<std::uint8_t, kDbNumberBytes> lastBytes{};
    thread_local std::int64_t lastValue = 0;
    const std::uint8_t c = x[0];
    std::int64_t value = 0;
    if (lastBytes[0] != 0 && std::memcmp(x, lastBytes.data(), kDbNumberBytes) == 0) {
        value = lastValue;
    } else if (c != kDbNumberZeroChar) {
        bool valid = false;
        std::uint64_t m = readMantissa(std::span<const std::uint8_t>(x + 1, 9), valid);
        if (!valid || c == 0) return false;
        const bool negative = c < kDbNumberZeroChar;
        const int e = negative ? 0x40 - static_cast<int>(c) : static_cast<int>(c) - 0xC0;
        // No digits: zero, whatever the characteristic says.
        if (m != 0) {
            if (negative) m = kTen18 - m; // undo the ten's complement
            // A whole number: the digits below the point are zeros.
            if (e < 1 || e > kDbNumberMaxDigits) return false;
            std::uint64_t rest = 0;
            const std::uint64_t whole = divPow10(m, kDbNumberMaxDigits - e, rest);
            if (rest != 0) return false;
            value = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
        }
    }
    const std::int64_t sum = value + v;
    if (sum == 0 || sum <= -kLimit || sum >= kLimit) return false;
    const std::uint64_t magnitude =
        sum < 0 ? static_cast<std::uint64_t>(-sum) : static_cast<std::uint64_t>(sum);
    s49numstore(sum < 0, magnitude, digitCount(magnitude), std::span<std::uint8_t>(out, kDbNumberBytes),
                kDbNumberMaxDigits);
    std::memcpy(lastBytes.data(), out, kDbNumberBytes);
    lastValue = sum;
    return true;
}

NumResult s49nummulint(const std::uint8_t* x, std::int32_t v, std::uint8_t* out)
{
    UnpackedNum a;
    const NumResult read = readNumber(std::span<const std::uint8_t>(x, kDbNumberBytes), a);
    if (read != NumResult::exact) return read;
    const std::span<std::uint8_t> area(out, kDbNumberBytes);
    if (v == 0 || a.coefficient == 0)
        return compute(BinaryOp::mul, a, UnpackedNum{}, area, kDbNumberMaxDigits, kDbNumberFloating);
    // v made a number has the coefficient m * 10^(18 - k) for its k digits
    // m, and the product's first 18 or 19 digits, which the general product
    // keeps, are a * m * 10^(18 - k) / 10^17 = a * m / 10^(k - 1): the same
    // quotient and the same tail (the remainder scaled by 10^(18 - k)), with
    // no division at all for a one-digit factor.
    const std::uint64_t magnitude = v < 0 ? 0ULL - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                          : static_cast<std::uint64_t>(v);
    const int k = digitCount(magnitude);
    const u128 product = static_cast<u128>(a.coefficient) * magnitude;
    std::uint64_t q = static_cast<std::uint64_t>(product);
    Tail tail = Tail::none;
    if (k > 1) {
        std::uint64_t rem = 0;
        q = div128by64(product, kPow10[static_cast<std::size_t>(k - 1)], rem);
        tail = tailOf(rem, k - 1);
    }
    return pack18(a.negative != (v < 0), q, a.exponent + k - 36 + 17, tail, area);
}

[[gnu::flatten]] void s49numaddgen(std::span<const std::uint8_t> op1, int pos1, int len1,
                                   std::span<const std::uint8_t> op2, int pos2, int len2,
                                   std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                   int& outLength, NumResult& result)
{
    binary(BinaryOp::add, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength,
           result);
}

[[gnu::flatten]] void s49numsubgen(std::span<const std::uint8_t> op1, int pos1, int len1,
                                   std::span<const std::uint8_t> op2, int pos2, int len2,
                                   std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                   int& outLength, NumResult& result)
{
    binary(BinaryOp::sub, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength,
           result);
}

[[gnu::flatten]] void s49nummul(std::span<const std::uint8_t> op1, int pos1, int len1,
                                std::span<const std::uint8_t> op2, int pos2, int len2,
                                std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                int& outLength, NumResult& result)
{
    binary(BinaryOp::mul, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength,
           result);
}

[[gnu::flatten]] void s49numdiv(std::span<const std::uint8_t> op1, int pos1, int len1,
                                std::span<const std::uint8_t> op2, int pos2, int len2,
                                std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                int& outLength, NumResult& result)
{
    binary(BinaryOp::div, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength,
           result);
}

void s49numabs(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    const auto area = unaryOperand(src, pos, len, dest, destPos, digits, fraction, outLength, result, n);
    if (area.empty()) return;
    n.negative = false;
    result = packNum(n, area, digits, fraction);
}

void s49numneg(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    const auto area = unaryOperand(src, pos, len, dest, destPos, digits, fraction, outLength, result, n);
    if (area.empty()) return;
    if (n.coefficient != 0) n.negative = !n.negative;
    result = packNum(n, area, digits, fraction);
}

void s49numround(std::span<const std::uint8_t> src, int pos, int len, int places,
                 std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
                 NumResult& result)
{
    roundTo(src, pos, len, places, false, CutMode::round, dest, destPos, digits, fraction, outLength, result);
}

void s49numtrunc(std::span<const std::uint8_t> src, int pos, int len, int places,
                 std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
                 NumResult& result)
{
    roundTo(src, pos, len, places, false, CutMode::truncate, dest, destPos, digits, fraction, outLength,
            result);
}

void s49numroundfit(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest,
                    int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    if (fraction >= 0)
        roundTo(src, pos, len, fraction, false, CutMode::round, dest, destPos, digits, fraction, outLength,
                result);
    else
        roundTo(src, pos, len, digits, true, CutMode::round, dest, destPos, digits, fraction, outLength,
                result);
}

namespace {

// The value of an integer of at most 18 digits, when the number is one.
bool integerValue(const UnpackedNum& n, std::uint64_t& value)
{
    value = 0;
    if (n.coefficient == 0) return true;
    if (n.exponent < 1 || n.exponent > 18) return false;
    std::uint64_t rem = 0;
    value = divPow10(n.coefficient, 18 - n.exponent, rem);
    return rem == 0;
}

} // namespace

bool s49numisinteger(std::span<const std::uint8_t> src, int pos, int len, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    std::uint64_t value = 0;
    return result == NumResult::exact && integerValue(n, value);
}

void s49numintdiv(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2,
                  int pos2, int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  int& outLength, NumResult& result)
{
    UnpackedNum a, b;
    std::uint64_t x = 0, y = 0;
    result = s49numunpack(op1, pos1, len1, a);
    if (result == NumResult::exact) result = s49numunpack(op2, pos2, len2, b);
    if (result != NumResult::exact) return;
    if (!integerValue(a, x) || !integerValue(b, y)) {
        result = NumResult::invalid;
        return;
    }
    if (y == 0) {
        result = NumResult::overflow;
        return;
    }
    int length = 0;
    const auto area = destination(dest, destPos, digits, fraction, length);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    outLength = length;
    const std::uint64_t q = x / y;
    result = packCore(q != 0 && a.negative != b.negative, q, 0, Tail::none, area, digits, fraction);
}

int s49numsigdigits(std::span<const std::uint8_t> src, int pos, int len, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return -1;
    std::uint64_t c = n.coefficient;
    if (c == 0) return 0;
    int count = 18;
    while (c % 10 == 0) {
        c /= 10;
        --count;
    }
    return count;
}

void s49numshift(std::span<const std::uint8_t> src, int pos, int len, int power, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    const auto area = unaryOperand(src, pos, len, dest, destPos, digits, fraction, outLength, result, n);
    if (area.empty()) return;
    // Beyond +-200 places every non-zero number leaves the range.
    if (n.coefficient != 0) n.exponent += std::clamp(power, -200, 200);
    result = packNum(n, area, digits, fraction);
}
