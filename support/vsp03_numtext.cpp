// vsp03: DbNumbers into fixed-width texts.
#include "vsp03_numtext.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vsp49_numarith.h"

namespace {

// The digits of a number as characters, with its sign and exponent.
struct Digits {
    std::array<char, 18> d;
    bool negative = false;
    int exponent = 0;          // 0.d1 d2 ... times 10^exponent
    std::uint32_t nonzero = 0; // bit i set: digit i is not 0
};

// "00" .. "99", and for each pair which of its two digits are not 0.
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> t{};
    for (int v = 0; v < 100; ++v) {
        t[static_cast<std::size_t>(2 * v)] = static_cast<char>('0' + v / 10);
        t[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
    }
    return t;
}();
constexpr std::array<std::uint8_t, 100> kPairNonzero = [] {
    std::array<std::uint8_t, 100> t{};
    for (int v = 0; v < 100; ++v)
        t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v >= 10 ? 1 : 0) | (v % 10 != 0 ? 2 : 0));
    return t;
}();

// The digits of nine packed bytes; false when a half-byte is above 9.
// (The characters are written once and then only read byte by byte.)
bool expand(const std::uint8_t* packed, Digits& out)
{
    const std::uint8_t last = packed[8];
    bool valid = (last >> 4) <= 9 && (last & 15) <= 9;
    std::uint32_t nonzero = 0;
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packed));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
    const __m128i values = _mm_unpacklo_epi8(high, _mm_and_si128(bytes, low));
    valid = valid && _mm_movemask_epi8(_mm_cmpgt_epi8(values, _mm_set1_epi8(9))) == 0;
    nonzero =
        static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128()))) & 0xFFFF;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.d.data()), _mm_add_epi8(values, _mm_set1_epi8('0')));
#else
    for (std::size_t i = 0; i < 8; ++i) {
        const int hi = packed[i] >> 4, lo = packed[i] & 15;
        valid = valid && hi <= 9 && lo <= 9;
        out.d[2 * i] = static_cast<char>('0' + hi);
        out.d[2 * i + 1] = static_cast<char>('0' + lo);
        nonzero |= (hi != 0 ? 1u : 0u) << (2 * i) | (lo != 0 ? 1u : 0u) << (2 * i + 1);
    }
#endif
    out.d[16] = static_cast<char>('0' + (last >> 4));
    out.d[17] = static_cast<char>('0' + (last & 15));
    out.nonzero = nonzero | ((last >> 4) != 0 ? 1u << 16 : 0u) | ((last & 15) != 0 ? 1u << 17 : 0u);
    return valid;
}

// The digits of the magnitude of a negative number from its stored ten's
// complement (in out): the last non-zero digit d becomes 10 - d, the digits
// before it 9 - digit, the zeros after it stay.
void undoComplement(Digits& out)
{
    const int last = 31 - __builtin_clz(out.nonzero); // out.nonzero != 0
    std::uint32_t nonzero = 0;
#if defined(__SSE2__)
    const __m128i values =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out.d.data())), _mm_set1_epi8('0'));
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i lastv = _mm_set1_epi8(static_cast<char>(last));
    const __m128i before = _mm_cmpgt_epi8(lastv, index);
    const __m128i at = _mm_cmpeq_epi8(lastv, index);
    const __m128i magnitude = _mm_or_si128(_mm_and_si128(before, _mm_sub_epi8(_mm_set1_epi8(9), values)),
                                           _mm_and_si128(at, _mm_sub_epi8(_mm_set1_epi8(10), values)));
    nonzero = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(magnitude, _mm_setzero_si128()))) &
              0xFFFF;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.d.data()), _mm_add_epi8(magnitude, _mm_set1_epi8('0')));
    constexpr int kScalarFrom = 16;
#else
    constexpr int kScalarFrom = 0;
#endif
    for (int i = kScalarFrom; i < 18; ++i) {
        const int v = out.d[static_cast<std::size_t>(i)] - '0';
        const int m = i < last ? 9 - v : (i == last ? 10 - v : 0);
        out.d[static_cast<std::size_t>(i)] = static_cast<char>('0' + m);
        nonzero |= (m != 0 ? 1u : 0u) << i;
    }
    out.nonzero = nonzero;
}

// The 18 digits of a coefficient, two at a time.
void fromCoefficient(std::uint64_t c, Digits& out)
{
    std::uint32_t nonzero = 0;
    for (int pair = 8; pair >= 0; --pair) {
        const auto v = static_cast<std::size_t>(c % 100);
        c /= 100;
        std::memcpy(&out.d[static_cast<std::size_t>(2 * pair)], &kPairs[2 * v], 2);
        nonzero |= static_cast<std::uint32_t>(kPairNonzero[v]) << (2 * pair);
    }
    out.nonzero = nonzero;
}

// The digits of the number stored in `bytes` bytes at pos; false when it is
// not a number.
bool digitsOf(std::span<const std::uint8_t> src, int pos, int bytes, Digits& out)
{
    // A positive number of 18 digits: its bytes are the digits already.
    const auto area = s49numrange(src, pos, bytes);
    if (bytes == kDbNumberBytes && !area.empty() && area[0] > kDbNumberZeroChar && (area[1] >> 4) != 0 &&
        expand(area.data() + 1, out)) {
        out.negative = false;
        out.exponent = area[0] - 0xC0;
        return true;
    }
    // A negative one: its digits are the complement of the magnitude's.
    if (bytes == kDbNumberBytes && !area.empty() && area[0] < kDbNumberZeroChar && area[0] != 0 &&
        expand(area.data() + 1, out) && out.nonzero != 0) {
        undoComplement(out);
        if (out.d[0] != '0') {
            out.negative = true;
            out.exponent = 0x40 - area[0];
            return true;
        }
    }
    UnpackedNum n;
    if (s49numunpack(src, pos, bytes, n) != NumResult::exact) return false;
    fromCoefficient(n.coefficient, out);
    out.negative = n.negative;
    out.exponent = n.exponent;
    return true;
}

// True when a digit at index `from` (0-based) or later is not 0.
bool digitsFrom(const Digits& n, int from)
{
    if (from >= 18) return false;
    return (n.nonzero >> std::max(from, 0)) != 0;
}

} // namespace

void s03numtotext(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                  std::span<char> dest, int destPos, int& length, NumResult& result)
{
    result = NumResult::exact;
    length = 0;
    const int width = s49capacityok(digits, fraction) ? s03textwidth(digits, fraction) : 0;
    const auto field = width > 0 ? s49numrange(dest, destPos, width) : std::span<char>{};
    if (field.empty()) {
        result = NumResult::overflow;
        return;
    }
    length = width;
    const auto stars = [&] {
        std::fill(field.begin(), field.end(), '*');
        result = NumResult::overflow;
    };
    Digits n;
    if (!digitsOf(src, pos, dbNumberBytes(std::max(storedDigits, 0)), n)) return stars();
    const std::array<char, 18>& d = n.d;
    const bool isZero = n.nonzero == 0;
    // The text is written straight into the field, right to left, one
    // character at a time.
    char* const out = field.data();
    if (fraction >= 0) {
        const int e = isZero ? 0 : n.exponent;
        const int intLength = e <= 0 ? 0 : e;
        if (intLength > digits - fraction) return stars();
        int k = width;
        for (int j = fraction - 1; j >= 0; --j) {
            const int index = e + j;
            out[--k] = index >= 0 && index < 18 ? d[static_cast<std::size_t>(index)] : '0';
        }
        if (fraction > 0) out[--k] = '.';
        if (intLength == 0) out[--k] = '0';
        for (int i = intLength - 1; i >= 0; --i) out[--k] = d[static_cast<std::size_t>(i)];
        if (n.negative) out[--k] = '-';
        while (k > 0) out[--k] = ' ';
        if (digitsFrom(n, e + fraction)) result = NumResult::cut;
        return;
    }

    // Floating: sign, d.ddd, E, exponent sign, two exponent digits.
    out[0] = n.negative ? '-' : ' ';
    out[1] = d[0];
    int t = 2;
    if (digits > 1) {
        out[t++] = '.';
        for (int i = 1; i < digits; ++i) out[t++] = d[static_cast<std::size_t>(i)];
    }
    if (digitsFrom(n, digits)) result = NumResult::cut;
    const int x = isZero ? 0 : n.exponent - 1;
    const int ax = std::min(x < 0 ? -x : x, 99);
    out[t++] = 'E';
    out[t++] = x < 0 ? '-' : '+';
    out[t++] = static_cast<char>('0' + ax / 10);
    out[t] = static_cast<char>('0' + ax % 10);
}

void s03numtotextleft(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                      std::span<char> dest, int destPos, int& length, NumResult& result)
{
    s03numtotext(src, pos, digits, fraction, storedDigits, dest, destPos, length, result);
    if (length == 0) return;
    const auto field = dest.subspan(static_cast<std::size_t>(destPos) - 1, static_cast<std::size_t>(length));
    const auto first = std::find_if(field.begin(), field.end(), [](char c) { return c != ' '; });
    const auto blanks = first - field.begin();
    std::copy(first, field.end(), field.begin());
    std::fill(field.end() - blanks, field.end(), ' ');
    length -= static_cast<int>(blanks);
}

void s03numtotextshort(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                       std::span<char> dest, int destPos, NumResult& result)
{
    int length = 0;
    s03numtotext(src, pos, digits, fraction, digits, dest, destPos, length, result);
}

void s03numtotextleftshort(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                           std::span<char> dest, int destPos, NumResult& result)
{
    int length = 0;
    s03numtotextleft(src, pos, digits, fraction, digits, dest, destPos, length, result);
}
