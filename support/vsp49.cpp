// vsp49: DbNumber arithmetic.
//
// Operands are unpacked into sign, exponent and an 18-digit binary
// coefficient. Every operation computes its exact result (or, for the
// quotient, its first 18 digits) and loses digits in one place only, the
// packing into the destination capacity, which rounds half away from zero.
// Sums are formed as an upper part of at most 19 digits and the digits below
// it, products in 128 bits; the mantissa bytes are read and written eight at
// a time.
#include "vsp49.h"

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
    for (int v = 0; v < 100; ++v) t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v / 10) << 4 | v % 10);
    return t;
}();
constexpr std::array<std::uint8_t, 256> kByteValue = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>((b >> 4) <= 9 && (b & 15) <= 9 ? (b >> 4) * 10 + (b & 15) : 0xFF);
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
        t[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(kLittleEndian ? first | second << 8 : first << 8 | second);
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
NumResult packCore(bool negative, std::uint64_t c, int scale, Tail tail, std::span<std::uint8_t> area, int digits,
                   int fraction)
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
    if ((c >> 63) == 0) return packCore(negative, static_cast<std::uint64_t>(c), scale, Tail::none, area, digits, fraction);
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
                        : (rem >= 5 * kPow10Wide[static_cast<std::size_t>(j - 1)] ? Tail::halfOrMore : Tail::belowHalf);
    }
    return packCore(negative, q, scale + j, tail, area, digits, fraction);
}

// The destination area, or empty when the capacity or the range is wrong.
inline std::span<std::uint8_t> destination(std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                                           int& outLength)
{
    if (!s49capacityok(digits, fraction)) return {};
    const int bytes = dbNumberBytes(digits);
    const auto area = s49numrange(dest, destPos, bytes);
    if (!area.empty()) outLength = bytes;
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
            return packCore(a.negative, a.coefficient + b.coefficient, scale, Tail::none, area, digits, fraction);
        if (a.coefficient >= b.coefficient)
            return packCore(a.negative, a.coefficient - b.coefficient, scale, Tail::none, area, digits, fraction);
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
             std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return;
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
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
    case BinaryOp::add:
        return addNums(a, b, area, digits, fraction);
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
    case BinaryOp::div:
        break;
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

void s49numstore(bool negative, std::uint64_t coefficient, int exponent, std::span<std::uint8_t> area, int digits)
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

[[gnu::flatten]] void s49numadd(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2, int pos2,
               int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
               NumResult& result)
{
    binary(BinaryOp::add, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

[[gnu::flatten]] void s49numsub(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2, int pos2,
               int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
               NumResult& result)
{
    binary(BinaryOp::sub, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

[[gnu::flatten]] void s49nummul(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2, int pos2,
               int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
               NumResult& result)
{
    binary(BinaryOp::mul, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

[[gnu::flatten]] void s49numdiv(std::span<const std::uint8_t> op1, int pos1, int len1, std::span<const std::uint8_t> op2, int pos2,
               int len2, std::span<std::uint8_t> dest, int destPos, int digits, int fraction, int& outLength,
               NumResult& result)
{
    binary(BinaryOp::div, op1, pos1, len1, op2, pos2, len2, dest, destPos, digits, fraction, outLength, result);
}

void s49numabs(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return;
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    n.negative = false;
    result = packNum(n, area, digits, fraction);
}

void s49numneg(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest, int destPos,
               int digits, int fraction, int& outLength, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, len, n);
    if (result != NumResult::exact) return;
    const auto area = destination(dest, destPos, digits, fraction, outLength);
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    if (n.coefficient != 0) n.negative = !n.negative;
    result = packNum(n, area, digits, fraction);
}

void s49numround(std::span<const std::uint8_t> src, int pos, int len, int places, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    roundTo(src, pos, len, places, false, CutMode::round, dest, destPos, digits, fraction, outLength, result);
}

void s49numtrunc(std::span<const std::uint8_t> src, int pos, int len, int places, std::span<std::uint8_t> dest,
                 int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    roundTo(src, pos, len, places, false, CutMode::truncate, dest, destPos, digits, fraction, outLength, result);
}

void s49numroundfit(std::span<const std::uint8_t> src, int pos, int len, std::span<std::uint8_t> dest,
                    int destPos, int digits, int fraction, int& outLength, NumResult& result)
{
    if (fraction >= 0)
        roundTo(src, pos, len, fraction, false, CutMode::round, dest, destPos, digits, fraction, outLength, result);
    else
        roundTo(src, pos, len, digits, true, CutMode::round, dest, destPos, digits, fraction, outLength, result);
}
