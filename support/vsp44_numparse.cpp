// vsp44: precision of a stored DbNumber; texts into DbNumbers.
#include "vsp44_numparse.h"

#include <algorithm>
#include <array>

#include "vsp49_numarith.h"

namespace {

// The sign is not counted, which is why the buffer in s44texttonum has one more place.
constexpr std::size_t kMaxNumberChars = 27; // digits and points a text may carry

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void s44numprecision(std::span<const std::uint8_t> num, int pos, int byteLength, int& digits, int& fraction,
                     int& outByteLength)
{
    const auto area = s49numrange(num, pos, byteLength);
    if (area.empty() || area[0] == kDbNumberZeroChar || area[0] == 0) {
        digits = 1;
        fraction = 0;
        outByteLength = 2;
        return;
    }
    std::size_t length = area.size();
    while (length > 1 && area[length - 1] == 0) --length;
    // Two digits per mantissa byte, less one when the last half-byte is zero. This also holds for
    // negative numbers, because a ten's complement keeps the trailing zeros of the number.
    int d = 2 * (static_cast<int>(length) - 1);
    if (length > 1 && (area[length - 1] & 0x0F) == 0) --d;
    if (d < 1) d = 1;
    int bytes = static_cast<int>(length);
    const int c = area[0];
    // The value is 0.ddd times 10^e, with the first byte mirrored for negative numbers. For 12.5
    // the first byte is 0xC2, so e is 2; with d = 3 the last branch gives fraction 1.
    const int e = c < kDbNumberZeroChar ? 0x40 - c : c - 0xC0;
    if (e >= 19 || e <= -19) {
        fraction = kDbNumberFloating;
    } else if (e <= 0) {
        // Zeros between the point and the first digit count as digits too: 0.00125 has d = 3 and e
        // = -2, giving 5 digits, all of them in the fraction.
        d = std::min(d - e, kDbNumberMaxDigits);
        fraction = d;
        bytes = dbNumberBytes(d);
    } else if (e >= d) {
        // Trailing zeros of an integer are not in the mantissa bytes, so e supplies them: 1200 has
        // d = 2 and e = 4, giving 4 digits.
        d = e;
        fraction = 0;
        bytes = dbNumberBytes(d);
    } else {
        fraction = d - e;
    }
    digits = d;
    outByteLength = bytes;
}

void s44parsenum(std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                 std::span<const char> text, int textPos, int textLength, NumResult& result)
{
    result = NumResult::exact;
    // Bad capacity and a bad destination range both report overflow, before the text is looked at.
    // The area is written only at the two successful exits, so a failure leaves it as it was.
    const auto area = s49capacityok(digits, fraction) ? s49numrange(dest, destPos, dbNumberBytes(digits))
                                                      : std::span<std::uint8_t>{};
    if (area.empty()) {
        result = NumResult::overflow;
        return;
    }
    std::span<const char> t;
    if (textLength > 0) {
        t = s49numrange(text, textPos, textLength);
        if (t.empty()) {
            result = NumResult::invalid;
            return;
        }
    }
    std::size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ') --end;

    std::size_t i = 0;
    bool negative = false, signSeen = false;
    // Blanks may stand before and after the sign, but a second sign is invalid.
    for (; i < end; ++i) {
        const char c = t[i];
        if (c == ' ') continue;
        if (c != '+' && c != '-') break;
        if (signSeen) {
            result = NumResult::invalid;
            return;
        }
        signSeen = true;
        negative = c == '-';
    }

    // Mantissa: digits with at most one point.
    std::uint64_t coefficient = 0;
    int kept = 0;     // significant digits kept in the coefficient
    int exponent = 0; // of the form 0.ddd times 10^exponent
    bool anyDigit = false, point = false, significant = false, cut = false;
    for (; i < end; ++i) {
        const char c = t[i];
        if (isDigit(c)) {
            anyDigit = true;
            const int v = c - '0';
            if (!significant && v == 0) {
                // In 0.05 the zero after the point takes the exponent to -1 and the 5 becomes the
                // coefficient: 0.5 times 10^-1.
                if (point) --exponent; // zeros after the point before the first significant digit
                continue;
            }
            significant = true;
            if (!point) ++exponent;
            // Digits beyond the capacity are dropped, yet those before the point have already
            // raised the exponent. With 3 digits, 12345 becomes coefficient 123 and exponent 5, so
            // the magnitude survives.
            if (kept < digits) {
                coefficient = coefficient * 10 + static_cast<std::uint64_t>(v);
                ++kept;
            } else if (v != 0) {
                cut = true; // dropped, not rounded
            }
        } else if (c == '.') {
            if (point) {
                result = NumResult::invalid;
                return;
            }
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        result = NumResult::invalid;
        return;
    }

    // Exponent: a letter, an optional sign and 1 to 3 digits, below 100.
    if (i < end) {
        if (t[i] != 'e' && t[i] != 'E') {
            result = NumResult::invalid;
            return;
        }
        ++i;
        bool expNegative = false;
        if (i < end && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        int expDigits = 0, expValue = 0;
        for (; i < end && isDigit(t[i]); ++i) {
            if (++expDigits > 3) {
                result = NumResult::overflow;
                return;
            }
            expValue = expValue * 10 + (t[i] - '0');
        }
        if (expDigits == 0 || i < end) {
            result = NumResult::invalid;
            return;
        }
        if (expValue >= 100) {
            result = NumResult::overflow;
            return;
        }
        exponent += expNegative ? -expValue : expValue;
    }

    // Zero fits every capacity and loses its sign, so it is settled before the range checks. The
    // loop that strips trailing zeros below also relies on a nonzero coefficient.
    if (coefficient == 0) {
        s49digitszero(area);
        return;
    }
    if (exponent < -63 || exponent > 63) {
        result = NumResult::overflow;
        return;
    }
    // With 5 digits and fraction 2, 1234 has exponent 4, above the limit of 3, and 0.004 has
    // exponent -2, putting its first digit in place 3; both overflow.
    if (fraction >= 0) {
        // Integer part too long, or the first significant digit beyond the
        // last fraction place: does not fit.
        if (exponent > digits - fraction || 1 - exponent > fraction) {
            result = NumResult::overflow;
            return;
        }
        const int fractionDigits = kept - exponent;
        // For 12.345 with fraction 2, kept 5 minus exponent 2 gives 3 places, so one digit goes:
        // 1234 remains and the result is cut. The check above ensures that at least one digit is
        // left.
        if (fractionDigits > fraction) {
            std::uint64_t scale = 1;
            for (int k = fractionDigits - fraction; k > 0; --k) scale *= 10;
            if (coefficient % scale != 0) cut = true;
            coefficient /= scale;
        }
    }
    if (cut) result = NumResult::cut;
    while (coefficient % 10 == 0) coefficient /= 10;
    s49numstore(negative, coefficient, exponent, area, digits);
}

void s44texttonum(std::span<std::uint8_t> dest, int destPos, int digits, int fraction,
                  std::span<const char> text, int textPos, int textLength,
                  std::span<const char, 2> separators, NumResult& result)
{
    // Every early return below reports this value; only s44parsenum replaces it.
    result = NumResult::invalid;
    std::span<const char> t;
    if (textLength > 0) {
        t = s49numrange(text, textPos, textLength);
        if (t.empty()) return;
    }
    const bool hasExponent = std::any_of(t.begin(), t.end(), [](char c) { return c == 'e' || c == 'E'; });
    std::size_t i = 0;
    bool negative = false;
    // Signs cancel in pairs here, so --5 is positive. The buffer receives at most one minus, as
    // s44parsenum refuses a second sign.
    for (; i < t.size() && (t[i] == ' ' || t[i] == '+' || t[i] == '-'); ++i)
        if (t[i] == '-') negative = !negative;
    if (i == t.size()) return;

    const char group = separators[0];
    const char decimal = separators[1];
    std::array<char, kMaxNumberChars + 1> plain{};
    std::size_t n = 0;
    if (negative) plain[n++] = '-';

    // Without grouping, or with an exponent, the text is copied almost unchanged and s44parsenum
    // judges its form. Only the first decimal character is turned into a point.
    if (group == 'N' || hasExponent) {
        if (t.size() - i > kMaxNumberChars) return;
        bool replaced = false;
        for (; i < t.size(); ++i) {
            char c = t[i];
            if (!replaced && c == decimal) {
                c = '.';
                replaced = true;
            }
            plain[n++] = c;
        }
    } else {
        std::size_t taken = 0; // digits and points
        int groupLength = 0;   // digits since the start or the last separator
        int digitsBeforePoint = 0;
        bool separatorSeen = false, pointSeen = false;
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (isDigit(c)) {
                if (separatorSeen && !pointSeen && groupLength == 3) return;
                ++groupLength;
                if (!pointSeen) ++digitsBeforePoint;
            } else if (c == group) {
                if (pointSeen) return;
                // One to three digits must precede the first separator and exactly three must lie
                // between later ones: 1,234,567 passes, 1234,567 does not.
                if (separatorSeen ? groupLength != 3 : (groupLength < 1 || groupLength > 3)) return;
                separatorSeen = true;
                groupLength = 0;
                // Separators are neither copied nor counted against the character limit.
                continue;
            } else if (c == decimal || c == '.') {
                if (pointSeen) return;
                if (separatorSeen && digitsBeforePoint >= 3 && groupLength < 3) return;
                pointSeen = true;
            } else {
                return;
            }
            if (++taken > kMaxNumberChars) return;
            plain[n++] = isDigit(c) ? c : '.';
        }
    }
    // Position 1 is the start of the buffer, and `n` includes the minus sign if there is one.
    s44parsenum(dest, destPos, digits, fraction, plain, 1, static_cast<int>(n), result);
}
