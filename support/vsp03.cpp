// vsp03: DbNumbers into fixed-width texts.
#include "vsp03.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vsp49.h"

namespace {

// Writes a stored DbNumber as text of a width fixed by its digits and fraction, with a fixed point
// or as a floating d.dddE+xx. The source is unpacked to an 18-digit coefficient, sign and
// exponent, laid out in a local line, and only the field width is copied out. Surplus digits are
// dropped without rounding and reported as cut; a source that fails to unpack or an integer part
// too long gives asterisks. The left-aligned variant shifts that result in place.
constexpr std::array<std::uint64_t, 19> kPow10 = [] {
    std::array<std::uint64_t, 19> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// The 18 mantissa digits of a coefficient as characters.
std::array<char, 18> mantissaDigits(std::uint64_t coefficient)
{
    std::array<std::uint8_t, 16> packed{};
    s49packdigits(coefficient, std::span<std::uint8_t>(packed).first(9));
    std::array<char, 18> d{};
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packed.data()));
    const __m128i low = _mm_set1_epi8(0x0F);
    // The shift works on 16-bit lanes, so bits of the neighbouring byte slide in and must be
    // masked off. Interleaving high before low restores reading order: 0x12 gives '1', '2'.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
    const __m128i chars = _mm_add_epi8(_mm_unpacklo_epi8(high, _mm_and_si128(bytes, low)), _mm_set1_epi8('0'));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d.data()), chars);
#else
    for (std::size_t i = 0; i < 8; ++i) {
        d[2 * i] = static_cast<char>('0' + (packed[i] >> 4));
        d[2 * i + 1] = static_cast<char>('0' + (packed[i] & 15));
    }
#endif
    d[16] = static_cast<char>('0' + (packed[8] >> 4));
    d[17] = static_cast<char>('0' + (packed[8] & 15));
    return d;
}

// True when the coefficient has a non-zero digit at index `from` (0-based) or later.
bool digitsFrom(std::uint64_t coefficient, int from)
{
    if (coefficient == 0 || from >= 18) return false;
    if (from <= 0) return true;
    // The digits from this index on are the low 18 - from places: 123450000000000000 leaves a
    // remainder for from 4 (by 10^14), none for from 5 (by 10^13).
    return coefficient % kPow10[static_cast<std::size_t>(18 - from)] != 0;
}

} // namespace

void s03numtotext(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                  std::span<char> dest, int destPos, int& length, NumResult& result)
{
    result = NumResult::exact;
    length = 0;
    const int width = s49capacityok(digits, fraction) ? s03textwidth(digits, fraction) : 0;
    const auto field = width > 0 ? s49numrange(dest, destPos, width) : std::span<char>{};
    // Here length stays 0 and dest is untouched; past this check length is the full width, even
    // for asterisks.
    if (field.empty()) {
        result = NumResult::overflow;
        return;
    }
    length = width;
    const auto stars = [&] {
        std::fill(field.begin(), field.end(), '*');
        result = NumResult::overflow;
    };
    UnpackedNum n;
    if (s49numunpack(src, pos, dbNumberBytes(std::max(storedDigits, 0)), n) != NumResult::exact) return stars();
    const std::array<char, 18> d = mantissaDigits(n.coefficient);
    // The text is built at the right end of a blank line, with copies of a
    // fixed size (later parts overwrite what an earlier copy wrote too far),
    // then moved to the field.
    std::array<char, 64> line;
    line.fill(' ');

    if (fraction >= 0) {
        constexpr std::size_t kEnd = 44; // the text ends before this index
        const int e = n.coefficient == 0 ? 0 : n.exponent;
        const int intLength = e <= 0 ? 0 : e;
        if (intLength > digits - fraction) return stars();
        // 123.45 (exponent 3) with fraction 2 gives point 41 and start 38: "123" at 38 to 40, then
        // the point, "45" at 42 and 43.
        const std::size_t point = kEnd - (fraction > 0 ? static_cast<std::size_t>(fraction) + 1 : 0);
        std::size_t start = point - static_cast<std::size_t>(intLength);
        if (intLength == 0)
            line[--start] = '0';
        else
            std::memcpy(&line[start], d.data(), d.size());
        if (fraction > 0) {
            // The digits placed around the point: index e of d is the first
            // fraction digit.
            std::array<char, 64> placed;
            placed.fill('0');
            constexpr int kFirstFraction = 24;
            // Outside these bounds no digit reaches the 18 places read below, so the zeros stand.
            // Exponent -2 puts the digits at 26, two zeros after the point.
            if (e >= -18 && e <= kFirstFraction)
                std::memcpy(&placed[static_cast<std::size_t>(kFirstFraction - e)], d.data(), d.size());
            line[point] = '.';
            std::memcpy(&line[point + 1], &placed[kFirstFraction], 18);
        }
        if (n.negative) line[--start] = '-';
        // The first digit not shown has index e + fraction; -0.5 with fraction 0 gives "-0" and
        // cut.
        if (digitsFrom(n.coefficient, e + fraction)) result = NumResult::cut;
        std::memcpy(field.data(), &line[kEnd - static_cast<std::size_t>(width)], static_cast<std::size_t>(width));
        return;
    }

    // Floating: sign, d.ddd, E, exponent sign, two exponent digits.
    line[0] = n.negative ? '-' : ' ';
    line[1] = d[0];
    std::size_t t = 2;
    if (digits > 1) {
        line[t++] = '.';
        std::memcpy(&line[t], &d[1], 17);
        // Only digits - 1 of the 17 copied characters count; the exponent overwrites what follows.
        t += static_cast<std::size_t>(digits - 1);
    }
    if (digitsFrom(n.coefficient, digits)) result = NumResult::cut;
    // The exponent belongs to 0.ddd but the text shows d.ddd, hence one less: 123.45 with 3 digits
    // becomes " 1.23E+02".
    const int x = n.coefficient == 0 ? 0 : n.exponent - 1;
    const int ax = std::min(x < 0 ? -x : x, 99);
    line[t++] = 'E';
    line[t++] = x < 0 ? '-' : '+';
    line[t++] = static_cast<char>('0' + ax / 10);
    line[t] = static_cast<char>('0' + ax % 10);
    std::memcpy(field.data(), line.data(), static_cast<std::size_t>(width));
}

void s03numtotextleft(std::span<const std::uint8_t> src, int pos, int digits, int fraction, int storedDigits,
                      std::span<char> dest, int destPos, int& length, NumResult& result)
{
    s03numtotext(src, pos, digits, fraction, storedDigits, dest, destPos, length, result);
    // Without a written field, destPos may lie outside dest.
    if (length == 0) return;
    const auto field = dest.subspan(static_cast<std::size_t>(destPos) - 1, static_cast<std::size_t>(length));
    const auto first = std::find_if(field.begin(), field.end(), [](char c) { return c != ' '; });
    const auto blanks = first - field.begin();
    std::copy(first, field.end(), field.begin());
    std::fill(field.end() - blanks, field.end(), ' ');
    // "  123.45" becomes "123.45  " and length falls from 8 to 6; asterisks keep the full width.
    length -= static_cast<int>(blanks);
}
