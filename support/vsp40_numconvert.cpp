// vsp40: DbNumbers into integers, reals and grouped texts; bytes into hex.
#include "vsp40_numconvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "vsp03_numtext.h"
#include "vsp10_moves.h"
#include "vsp49_numarith.h"

namespace {

// Converts stored decimal numbers into integers, reals, packed, zoned and grouped text, and bytes
// into hex digits. The numeric, packed and zoned routes unpack the number into a sign, a
// coefficient and an exponent and scale that; grouped text reworks the output of s03numtotext
// instead. NumResult is used as an ordered scale: exact and cut come with a converted value, and a
// result above cut means there is none. s40numtoint2 and s40numtoreal4 narrow the result of their
// wider counterparts.
constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    // 10^19 is the highest power of ten that 64 unsigned bits hold, so the table ends there.
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// 10^0 .. 10^96 as long doubles (literals, so each is correctly rounded).
constexpr std::array<long double, 97> kPow10Real = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
    1e28L, 1e29L, 1e30L, 1e31L, 1e32L, 1e33L, 1e34L, 1e35L, 1e36L, 1e37L, 1e38L, 1e39L, 1e40L, 1e41L,
    1e42L, 1e43L, 1e44L, 1e45L, 1e46L, 1e47L, 1e48L, 1e49L, 1e50L, 1e51L, 1e52L, 1e53L, 1e54L, 1e55L,
    1e56L, 1e57L, 1e58L, 1e59L, 1e60L, 1e61L, 1e62L, 1e63L, 1e64L, 1e65L, 1e66L, 1e67L, 1e68L, 1e69L,
    1e70L, 1e71L, 1e72L, 1e73L, 1e74L, 1e75L, 1e76L, 1e77L, 1e78L, 1e79L, 1e80L, 1e81L, 1e82L, 1e83L,
    1e84L, 1e85L, 1e86L, 1e87L, 1e88L, 1e89L, 1e90L, 1e91L, 1e92L, 1e93L, 1e94L, 1e95L, 1e96L};

// |x| * 10^places of the number, cut toward zero; `dropped` tells whether
// non-zero digits were cut. False when the result would pass 38 digits.
bool scaledMagnitude(const UnpackedNum& n, int places, unsigned __int128& value, bool& dropped)
{
    value = 0;
    dropped = false;
    if (n.coefficient == 0) return true;
    // The coefficient is read as 18 digits behind a decimal point that the exponent moves. 123.45
    // has coefficient 123450000000000000 and exponent 3; with places 2 the shift is -13 and the
    // value 12345.
    const int shift = n.exponent - 18 + places;
    // 18 digits and 20 zeros make 38 digits, which fit 128 bits; a larger shift could pass that
    // range.
    if (shift > 20) return false;
    if (shift >= 0) {
        value = n.coefficient;
        // A shift of 20 takes two rounds, 10^19 and then 10, since the table has no higher power.
        for (int left = shift; left > 0; left -= 19)
            value *= kPow10[static_cast<std::size_t>(std::min(left, 19))];
        return true;
    }
    // Dividing 18 digits by more than 10^18 leaves nothing, and returning here also keeps the
    // index inside kPow10.
    if (-shift > 18) {
        dropped = true;
        return true;
    }
    const std::uint64_t scale = kPow10[static_cast<std::size_t>(-shift)];
    value = n.coefficient / scale;
    dropped = n.coefficient % scale != 0;
    return true;
}

// The integer part of the stored number, cut toward zero (cut when non-zero
// digits are dropped; a magnitude below 1 gives 0 and cut). Overflow when the
// magnitude passes the limit of its sign.
NumResult integerPart(std::span<const std::uint8_t> src, int pos, int digits, std::uint64_t limitPositive,
                      std::uint64_t limitNegative, bool& negative, std::uint64_t& whole)
{
    UnpackedNum n;
    const NumResult r = s49numunpack(src, pos, dbNumberBytes(digits), n);
    // On this path negative and whole stay unset, so the callers start them at false and 0.
    if (r != NumResult::exact) return r;
    negative = n.negative;
    whole = 0;
    if (n.coefficient == 0) return NumResult::exact;
    if (n.exponent <= 0) return NumResult::cut; // magnitude below 1
    // Such a number is at least 10^10, beyond the largest limit passed in, 4294967295. The test
    // also keeps the shift below zero, so scaledMagnitude cannot fail and its answer needs no
    // check.
    if (n.exponent > 10) return NumResult::overflow;
    unsigned __int128 value = 0;
    bool dropped = false;
    scaledMagnitude(n, 0, value, dropped);
    whole = static_cast<std::uint64_t>(value);
    const std::uint64_t limit = negative ? limitNegative : limitPositive;
    // Digits dropped at the limit itself put the number beyond it: 2147483647.5 overflows a 4-byte
    // integer, while 2147483646.5 gives 2147483646 and cut.
    if (whole > limit || (whole == limit && dropped)) return NumResult::overflow;
    return dropped ? NumResult::cut : NumResult::exact;
}

// The grouped text of a number, built beside the destination.
void groupedText(std::span<const std::uint8_t> src, int pos, int digits, int fraction, std::span<char> dest,
                 int destPos, int& length, std::span<const char, 2> separators, NumResult& result, bool left)
{
    length = 0;
    std::array<std::uint8_t, kDbNumberBytes> number{};
    // The capacity is checked before the byte length is derived from it. A refusal of either kind
    // ends as an empty span, with length 0 and dest untouched.
    const auto source = s49capacityok(digits, fraction) ? s49numrange(src, pos, dbNumberBytes(digits))
                                                        : std::span<const std::uint8_t>{};
    if (source.empty()) {
        result = NumResult::overflow;
        return;
    }
    std::copy(source.begin(), source.end(), number.begin());

    std::array<char, 32> text{};
    const int width = s03textwidth(digits, fraction);
    int textLength = 0;
    s03numtotext(number, 1, digits, fraction, digits, text, 1, textLength, result);
    const std::string_view plain(text.data(), static_cast<std::size_t>(width));

    const char group = separators[0];
    const char decimal = separators[1];
    // In these cases the plain text is passed on as it is, without separators or a replaced
    // decimal point.
    const bool stop = result > NumResult::cut || (fraction < 0 && digits == 1);
    // 9 digits with 2 places have 7 integer digits and need the 2 separators reserved, as in
    // 1,234,567.89. For 6 integer digits 2 are reserved but only one is used, so one more blank
    // stays in the field.
    const int extra = (stop || fraction < 0 || group == 'N') ? 0 : (digits - fraction) / 3;
    const int fieldWidth = width + extra;
    const auto field = s49numrange(dest, destPos, fieldWidth);
    if (field.empty()) {
        result = NumResult::overflow;
        return;
    }

    // The text without its leading blanks: sign, integer digits, the rest.
    std::array<char, 48> body{};
    std::size_t bodyLength = 0;
    std::size_t i = plain.find_first_not_of(' ');
    if (i == std::string_view::npos) i = plain.size();
    if (stop) {
        for (; i < plain.size(); ++i) body[bodyLength++] = plain[i];
    } else {
        // The sign is moved ahead of the grouping loop; counted as a digit, it would turn -123456
        // into -,123,456.
        if (plain[i] == '-') body[bodyLength++] = plain[i++];
        const std::size_t point = plain.find('.', i);
        const std::size_t intEnd = point == std::string_view::npos ? plain.size() : point;
        if (fraction < 0 || group == 'N') {
            for (std::size_t j = i; j < intEnd; ++j) body[bodyLength++] = plain[j];
        } else {
            const std::size_t intDigits = intEnd - i;
            for (std::size_t j = i; j < intEnd; ++j) {
                body[bodyLength++] = plain[j];
                const std::size_t remaining = intEnd - j - 1;
                // In 1234567 a separator follows the 1, with 6 digits remaining, and the 4, with 3
                // remaining; the 7 has none remaining and gets none.
                if (remaining > 0 && remaining % 3 == 0 && intDigits > 0) body[bodyLength++] = group;
            }
        }
        for (std::size_t j = intEnd; j < plain.size(); ++j)
            body[bodyLength++] = (plain[j] == '.' && j == point) ? decimal : plain[j];
    }

    const auto fieldSize = static_cast<std::size_t>(fieldWidth);
    // The alignments report different lengths: left gives the text alone, right the full field
    // including its leading blanks.
    if (left) {
        std::copy_n(body.begin(), bodyLength, field.begin());
        std::fill(field.begin() + static_cast<std::ptrdiff_t>(bodyLength), field.end(), ' ');
        length = static_cast<int>(bodyLength);
    } else {
        std::fill_n(field.begin(), fieldSize - bodyLength, ' ');
        std::copy_n(body.begin(), bodyLength,
                    field.begin() + static_cast<std::ptrdiff_t>(fieldSize - bodyLength));
        length = fieldWidth;
    }
}

} // namespace

void s40numtoint4(std::span<const std::uint8_t> src, int pos, int digits, std::int32_t& value,
                  NumResult& result)
{
    bool negative = false;
    std::uint64_t whole = 0;
    result = integerPart(src, pos, digits, 2147483647ULL, 2147483648ULL, negative, whole);
    // A failure stores -1, which is also a valid number, so callers must go by result.
    if (result > NumResult::cut) {
        value = -1;
        return;
    }
    // Negated in 64 bits, because 2147483648 has no positive 32-bit form although -2147483648 is
    // valid.
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(whole)
                                               : static_cast<std::int64_t>(whole));
}

void s40numtoint2(std::span<const std::uint8_t> src, int pos, int digits, std::int16_t& value,
                  NumResult& result)
{
    std::int32_t v = 0;
    s40numtoint4(src, pos, digits, v, result);
    if (result > NumResult::cut) return;
    // 40000 passes the 4-byte conversion and is refused here, before value is touched.
    if (v < -32768 || v > 32767) {
        result = NumResult::overflow;
        return;
    }
    value = static_cast<std::int16_t>(v);
}

void s40numtoreal8(std::span<const std::uint8_t> src, int pos, int digits, double& value, NumResult& result)
{
    UnpackedNum n;
    result = s49numunpack(src, pos, dbNumberBytes(digits), n);
    if (result != NumResult::exact) return;
    if (n.coefficient == 0) {
        value = 0.0;
        return;
    }
    // The first 16 significant digits count; later non-zero ones are cut.
    const std::uint64_t first16 = n.coefficient / 100;
    if (n.coefficient % 100 != 0) result = NumResult::cut;
    long double v = static_cast<long double>(first16);
    const int scale = n.exponent - 16;
    if (scale >= 0)
        v *= kPow10Real[static_cast<std::size_t>(scale)];
    else
        v /= kPow10Real[static_cast<std::size_t>(std::min(-scale, 96))];
    value = static_cast<double>(n.negative ? -v : v);
}

void s40numtogrouped(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                     std::span<char> dest, int destPos, int& length, std::span<const char, 2> separators,
                     NumResult& result)
{
    groupedText(src, pos, digits, fraction, dest, destPos, length, separators, result, false);
}

void s40numtogroupedleft(std::span<const std::uint8_t> src, int pos, int digits, int fraction,
                         std::span<char> dest, int destPos, int& length, std::span<const char, 2> separators,
                         NumResult& result)
{
    groupedText(src, pos, digits, fraction, dest, destPos, length, separators, result, true);
}

void s40bytestohex(std::span<const std::uint8_t> src, int pos, int count, std::span<char> dest, int destPos,
                   int destLength, NumResult& result)
{
    result = NumResult::exact;
    // Compares len with the space left behind p instead of adding the two, which could overflow.
    // The test of p - 1 against size must come first, or the subtraction would wrap.
    const auto inside = [](std::size_t size, int p, int len) {
        return p >= 1 && len >= 0 && static_cast<std::size_t>(p) - 1 <= size &&
               size - (static_cast<std::size_t>(p) - 1) >= static_cast<std::size_t>(len);
    };
    if (!inside(src.size(), pos, count) || !inside(dest.size(), destPos, destLength)) {
        result = NumResult::overflow;
        return;
    }
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    const auto bytes = src.subspan(static_cast<std::size_t>(pos) - 1, static_cast<std::size_t>(count));
    const auto out =
        dest.subspan(static_cast<std::size_t>(destPos) - 1, static_cast<std::size_t>(destLength));
    std::size_t o = 0;
    for (const std::uint8_t b : bytes) {
        // A byte is written with both its digits or not at all: hex 1A 2B into 3 places gives 1A0
        // and cut.
        if (o + 2 > out.size()) {
            result = NumResult::cut;
            break;
        }
        out[o++] = kHex[b >> 4];
        out[o++] = kHex[b & 15];
    }
    // Spare room gets the digit zero, not blanks: hex 1A into 4 places gives 1A00 and stays exact.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(o), out.end(), '0');
}

void s40numtounsigned(std::span<const std::uint8_t> src, int pos, int digits, std::uint32_t& value,
                      NumResult& result)
{
    bool negative = false;
    std::uint64_t whole = 0;
    // The limit of 0 for negative numbers refuses -1 as overflow but lets -0.5 through as 0 with
    // cut.
    result = integerPart(src, pos, digits, 4294967295ULL, 0, negative, whole);
    value = result > NumResult::cut ? 0xFFFFFFFFu : static_cast<std::uint32_t>(whole);
}

void s40numtounsigned2(std::span<const std::uint8_t> src, int pos, int digits, std::uint16_t& value,
                       NumResult& result)
{
    bool negative = false;
    std::uint64_t whole = 0;
    result = integerPart(src, pos, digits, 65535, 0, negative, whole);
    // Unlike the 4-byte form, which stores 0xFFFFFFFF on failure, this one leaves value as it was.
    if (result <= NumResult::cut) value = static_cast<std::uint16_t>(whole);
}

void s40numtoreal4(std::span<const std::uint8_t> src, int pos, int digits, float& value, NumResult& result)
{
    double real = 0;
    s40numtoreal8(src, pos, digits, real, result);
    if (result > NumResult::cut) return;
    const double magnitude = std::fabs(real);
    // Non-zero magnitudes below the smallest normal float are refused as well: 1e-40 is an
    // overflow, while 0 itself passes.
    if (magnitude > std::numeric_limits<float>::max() ||
        (magnitude != 0 && magnitude < std::numeric_limits<float>::min())) {
        result = NumResult::overflow;
        return;
    }
    value = static_cast<float>(real);
}

namespace {

// The magnitude of the stored number at `places` implied places, cut toward
// zero, when it has at most `capacity` digits.
NumResult fixedMagnitude(std::span<const std::uint8_t> src, int pos, int digits, int places, int capacity,
                         bool& negative, unsigned __int128& value)
{
    UnpackedNum n;
    const NumResult r = s49numunpack(src, pos, dbNumberBytes(digits), n);
    if (r != NumResult::exact) return r;
    bool dropped = false;
    // 10^capacity is the first value with too many digits. 123.45 at 2 places is 12345, which
    // passes with capacity 5 and overflows with 4.
    unsigned __int128 limit = 1;
    for (int i = 0; i < capacity; ++i) limit *= 10;
    if (!scaledMagnitude(n, places, value, dropped) || value >= limit) return NumResult::overflow;
    // A number cut down to zero loses its sign: -0.004 at 2 places gives a positive 0 and cut.
    negative = n.negative && value != 0;
    return dropped ? NumResult::cut : NumResult::exact;
}

} // namespace

void s40numtopacked(std::span<const std::uint8_t> src, int pos, int digits, std::span<std::uint8_t> packed,
                    int packedPos, int packedDigits, int packedFraction, NumResult& result)
{
    // The digit counts are checked before the byte length is derived from them, and an overflow
    // leaves packed untouched.
    const auto out = packedDigits >= 1 && packedDigits <= kDbNumberMaxDigits && packedFraction >= 0 &&
                             packedFraction <= packedDigits
                         ? s49numrange(packed, packedPos, s41packedbytes(packedDigits))
                         : std::span<std::uint8_t>{};
    if (out.empty()) {
        result = NumResult::overflow;
        return;
    }
    bool negative = false;
    unsigned __int128 value = 0;
    result = fixedMagnitude(src, pos, digits, packedFraction, packedDigits, negative, value);
    if (result > NumResult::cut) return;
    // Half-bytes from the right: the sign, then the digits.
    int low = negative ? kPackedMinus : kPackedPlus;
    // -123.45 with 5 digits and 2 places is 12345: the last byte takes the 5 and the minus sign,
    // the ones before it 34 and 12. Once value is used up, zeros fill what is left.
    for (std::size_t i = out.size(); i-- > 0;) {
        const int high = static_cast<int>(value % 10);
        value /= 10;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
        low = static_cast<int>(value % 10);
        value /= 10;
    }
}

void s40numtozoned(std::span<const std::uint8_t> src, int pos, int digits, std::span<char> zoned,
                   int zonedPos, int zonedLength, int zonedFraction, NumResult& result, ZonedSign sign)
{
    bool separate = false;
    switch (sign) {
    case ZonedSign::trailingOverpunch:
    case ZonedSign::leadingOverpunch: break;
    case ZonedSign::trailingSeparate:
    case ZonedSign::leadingSeparate: separate = true; break;
    default: s10caseerror("vsp40", 2929);
    }
    // A separate sign takes one place, so a length of 1 leaves no digit and is refused below.
    const int digitCount = separate ? zonedLength - 1 : zonedLength;
    const auto out =
        zonedLength <= kZonedMaxLength && digitCount >= 1 && zonedFraction >= 0 && zonedFraction <= digitCount
            ? s49numrange(zoned, zonedPos, zonedLength)
            : std::span<char>{};
    if (out.empty()) {
        result = NumResult::overflow;
        return;
    }
    bool negative = false;
    unsigned __int128 value = 0;
    result = fixedMagnitude(src, pos, digits, zonedFraction, digitCount, negative, value);
    if (result > NumResult::cut) return;
    const bool leading = sign == ZonedSign::leadingOverpunch || sign == ZonedSign::leadingSeparate;
    const auto digitText = !separate ? out : leading ? out.subspan(1) : out.first(out.size() - 1);
    // -12.3 in 5 places with one fraction digit and a leading separate sign becomes -0123; the
    // sign's place is not part of digitText.
    for (std::size_t i = digitText.size(); i-- > 0;) {
        digitText[i] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    if (separate) {
        (leading ? out.front() : out.back()) = negative ? '-' : '+';
    } else {
        char& punched = leading ? out.front() : out.back();
        // The plain digit must already stand here, since it is read back as a number and replaced
        // by its signed form.
        punched = s41overpunch(punched - '0', negative);
    }
}
