// Values of the stand-in server: types, descriptions, numbers, dates.
#include "ksvalues.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "korval_wire.h"

namespace ks {

namespace {

std::string Upper(std::string_view s)
{
    std::string r(s);
    // toupper is undefined for a negative char, so each byte is made unsigned first.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The numbers inside the parentheses of a type text: "(5,2)" gives 5 and 2.
void TypeArgs(std::string_view s, int& a, int& b)
{
    // -1 stands for an argument that is not there. atoi stops at the first character that is not a
    // digit, so "5,2)" reads as 5 and "2)" as 2. An argument that is not a number gives 0, which
    // ParseDeclText replaces by its default just as it does -1.
    a = -1;
    b = -1;
    auto open = s.find('(');
    if (open == std::string_view::npos) return;
    a = std::atoi(std::string(s.substr(open + 1)).c_str());
    auto comma = s.find(',', open);
    if (comma != std::string_view::npos) b = std::atoi(std::string(s.substr(comma + 1)).c_str());
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<DateFormat> ParseDateFormat(std::string_view name)
{
    // Case and trailing blanks do not count, so "iso  " names the ISO format. A leading blank
    // does, and gives nullopt.
    std::string n = Upper(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n == "INTERNAL") return DateFormat::Internal;
    if (n == "ISO") return DateFormat::Iso;
    if (n == "USA") return DateFormat::Usa;
    if (n == "EUR") return DateFormat::Eur;
    if (n == "JIS") return DateFormat::Jis;
    return std::nullopt;
}

// The text is one that ParseDeclText reads back. As a column type in SQLite its words also choose
// the affinity: CHAR gives TEXT, so that a date kept as '20240131' or a time with leading zeros
// does not turn into a number, and BLOB leaves LONG values unconverted. Dropping these words would
// change how SQLite stores the values.
std::string ColType::DeclText() const
{
    switch (type) {
    case SqlType::Fixed: return "FIXED(" + std::to_string(digits) + "," + std::to_string(fraction) + ")";
    case SqlType::Float: return "FLOAT(" + std::to_string(digits) + ")";
    case SqlType::SmallInt: return "SMALLINT";
    case SqlType::Integer: return "INTEGER";
    case SqlType::Char: return "CHAR(" + std::to_string(length) + ")";
    case SqlType::CharByte: return "CHAR BYTE(" + std::to_string(length) + ")";
    case SqlType::Varchar: return "VARCHAR(" + std::to_string(length) + ")";
    case SqlType::String: return "STRING CHAR(" + std::to_string(length) + ")";
    case SqlType::Date: return "DATE CHAR";
    case SqlType::Time: return "TIME CHAR";
    case SqlType::Timestamp: return "TIMESTAMP CHAR";
    case SqlType::Boolean: return "BOOLEAN";
    case SqlType::Long:
    // The old LONG types share the text of the new ones, so ParseDeclText brings them back as Long
    // and LongByte.
    case SqlType::OldLong: return "LONG BLOB";
    case SqlType::LongByte:
    case SqlType::OldLongByte: return "LONG BYTE BLOB";
    }
    return "CHAR(" + std::to_string(length) + ")";
}

// The type in the server's own SQL spelling, without the words that DeclText adds for SQLite. BYTE
// stands behind the length here, String shows as CHAR, and a FIXED without fraction leaves it out:
// FIXED(5), not FIXED(5,0).
std::string ColType::KorvalText() const
{
    switch (type) {
    case SqlType::Fixed:
        return fraction > 0 ? "FIXED(" + std::to_string(digits) + "," + std::to_string(fraction) + ")"
                            : "FIXED(" + std::to_string(digits) + ")";
    case SqlType::Float: return "FLOAT(" + std::to_string(digits) + ")";
    case SqlType::SmallInt: return "SMALLINT";
    case SqlType::Integer: return "INTEGER";
    case SqlType::Char:
    case SqlType::String: return "CHAR(" + std::to_string(length) + ")";
    case SqlType::CharByte: return "CHAR(" + std::to_string(length) + ") BYTE";
    case SqlType::Varchar: return "VARCHAR(" + std::to_string(length) + ")";
    case SqlType::Date: return "DATE";
    case SqlType::Time: return "TIME";
    case SqlType::Timestamp: return "TIMESTAMP";
    case SqlType::Boolean: return "BOOLEAN";
    case SqlType::Long:
    case SqlType::OldLong: return "LONG";
    case SqlType::LongByte:
    case SqlType::OldLongByte: return "LONG BYTE";
    }
    return "CHAR";
}

ColType FixedType(int digits, int fraction) { return {SqlType::Fixed, digits, fraction, 0}; }
// The fraction of -1 marks a floating number: the encoders take any fraction below 0 to mean that
// `digits` significant digits are kept wherever the point is.
ColType FloatType(int digits) { return {SqlType::Float, digits, -1, 0}; }
ColType CharType(int length) { return {SqlType::Char, 0, 0, length}; }

std::optional<ColType> ParseDeclText(std::string_view decl)
{
    std::string d = Upper(decl);
    int a = 0;
    int b = 0;
    TypeArgs(d, a, b);
    // Only the beginning of the text is compared, so the words behind it ("DATE CHAR", "LONG
    // BLOB") do no harm, but a longer name must be tested before one that it begins with: CHAR
    // BYTE before CHAR, TIMESTAMP before TIME, LONG BYTE before LONG. Missing or zero arguments
    // get defaults: "FIXED" is FIXED(5,0) and "FIXED(7)" is FIXED(7,0).
    if (StartsWith(d, "FIXED")) return FixedType(a > 0 ? a : 5, b > 0 ? b : 0);
    if (StartsWith(d, "FLOAT")) return FloatType(a > 0 ? a : 15);
    // The integer types carry digits and a fraction of 0 so that the number encoders can treat
    // them like FIXED(5,0) and FIXED(10,0).
    if (StartsWith(d, "SMALLINT")) return ColType{SqlType::SmallInt, 5, 0, 0};
    if (StartsWith(d, "INTEGER") || d == "INT") return ColType{SqlType::Integer, 10, 0, 0};
    if (StartsWith(d, "CHAR BYTE")) return ColType{SqlType::CharByte, 0, 0, a > 0 ? a : 1};
    if (StartsWith(d, "VARCHAR")) return ColType{SqlType::Varchar, 0, 0, a > 0 ? a : 1};
    if (StartsWith(d, "STRING")) return ColType{SqlType::String, 0, 0, a > 0 ? a : 1};
    if (StartsWith(d, "CHAR")) return CharType(a > 0 ? a : 1);
    if (StartsWith(d, "DATE")) return ColType{SqlType::Date, 0, 0, 0};
    if (StartsWith(d, "TIMESTAMP")) return ColType{SqlType::Timestamp, 0, 0, 0};
    if (StartsWith(d, "TIME")) return ColType{SqlType::Time, 0, 0, 0};
    if (StartsWith(d, "BOOLEAN")) return ColType{SqlType::Boolean, 0, 0, 0};
    if (StartsWith(d, "LONG BYTE")) return ColType{SqlType::LongByte, 0, 0, 0};
    if (StartsWith(d, "LONG")) return ColType{SqlType::Long, 0, 0, 0};
    return std::nullopt;
}

void PutParamInfo(std::span<uint8_t> out, const ColType& t, uint8_t ioMode, bool nullable, int dataPos,
                  DateFormat fmt)
{
    // A description that does not fit is not written at all, and the caller is not told.
    if (out.size() < kw::kParamInfoSize) return;
    out[kw::kParamNullAllowed] = nullable ? 1 : 0;
    out[kw::kParamIoMode] = ioMode;
    out[kw::kParamDataType] = static_cast<uint8_t>(t.type);
    const int len = t.ValueLength(fmt);
    if (t.IsNumber()) {
        out[kw::kParamDigits] = static_cast<uint8_t>(t.digits);
        out[kw::kParamFraction] = static_cast<uint8_t>(t.fraction < 0 ? 0 : t.fraction);
        // The item length is one more than the value's because each item starts with its defined
        // byte.
        out[kw::kParamShortLength] = static_cast<uint8_t>(len + 1);
    } else if (t.IsLong() || t.type == SqlType::OldLong || t.type == SqlType::OldLongByte) {
        out[kw::kParamDigits] = static_cast<uint8_t>(len);
        out[kw::kParamFraction] = 0;
        out[kw::kParamShortLength] = static_cast<uint8_t>(len + 1);
    } else if (len < 255) {
        // Short values name their length twice: the digits byte and the item length.
        out[kw::kParamDigits] = static_cast<uint8_t>(len);
        out[kw::kParamFraction] = 0;
        // 254 is the longest value described this way: its item length of 255 just fits the byte,
        // while 255 would need 256.
        out[kw::kParamShortLength] = static_cast<uint8_t>(len + 1);
    } else {
        // Zero digits go with the two-byte item length that longer values need.
        out[kw::kParamDigits] = 0;
        kw::PutI16(out, kw::kParamLength, static_cast<int16_t>(len + 1));
    }
    kw::PutI16(out, kw::kParamDataPos, static_cast<int16_t>(dataPos));
}

// --- numbers ------------------------------------------------------------------

bool Decimal::IsInt64() const
{
    // A Decimal is 0.digits times ten to the exponent: 12.5 has the digits "125" and exponent 2.
    // It is whole when the exponent covers all digits. The limit of 18 keeps the value below
    // 10^18, well inside int64_t, at the price of refusing 19-digit integers that would still fit.
    if (IsZero()) return true;
    return exponent >= static_cast<int>(digits.size()) && exponent <= 18;
}

int64_t Decimal::ToInt64() const
{
    // Call this only when IsInt64 holds: digits behind the exponent are dropped, and a larger
    // exponent could overflow v. Places beyond the stored digits count as zeros, so "12" with
    // exponent 4 gives 1200.
    int64_t v = 0;
    for (int i = 0; i < exponent; ++i) {
        int d = i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] - '0' : 0;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

std::string Decimal::ToText() const
{
    if (IsZero()) return "0";
    std::string r = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    // The exponent tells where the point falls. The digits "125" give 0.0125 with exponent -1,
    // 12500 with exponent 5 and 12.5 with exponent 2.
    if (exponent <= 0) {
        r += "0.";
        r.append(static_cast<std::size_t>(-exponent), '0');
        r += digits;
    } else if (exponent >= n) {
        r += digits;
        r.append(static_cast<std::size_t>(exponent - n), '0');
    } else {
        r += digits.substr(0, static_cast<std::size_t>(exponent));
        r += '.';
        r += digits.substr(static_cast<std::size_t>(exponent));
    }
    return r;
}

double Decimal::ToDouble() const
{
    if (IsZero()) return 0.0;
    // The digits go to strtod as one text such as "-0.125e2", so the value is rounded once and not
    // at each digit.
    std::string t = (negative ? "-0." : "0.") + digits + "e" + std::to_string(exponent);
    return std::strtod(t.c_str(), nullptr);
}

namespace {

// Gives each value a single form, which IsInt64 and PackDbNumber rely on: no zero at either end of
// the digits. "00120" with exponent 3 becomes "12" with exponent 1, both 1.2.
Decimal Normalized(bool negative, std::string digits, int exponent)
{
    // Leading zeros lower the exponent; trailing zeros carry no value.
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    exponent -= static_cast<int>(lead);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    Decimal d;
    // Nothing but zeros is the default Decimal, so zero has neither a sign nor an exponent left
    // over.
    if (digits.empty()) return d;
    d.negative = negative;
    d.digits = std::move(digits);
    d.exponent = exponent;
    return d;
}

} // namespace

Decimal DecimalFromInt64(int64_t v)
{
    if (v == 0) return {};
    bool neg = v < 0;
    // The smallest int64_t has no positive counterpart, so negating it would overflow. Adding 1
    // before the negation and again after it, in unsigned arithmetic, gives its magnitude.
    uint64_t m = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    std::string s = std::to_string(m);
    int e = static_cast<int>(s.size());
    return Normalized(neg, s, e);
}

Decimal DecimalFromDouble(double v)
{
    // NaN is the value that differs from itself; it becomes zero. An infinity prints as a word
    // that DecimalFromText refuses, and so ends as zero too.
    if (v == 0.0 || v != v) return {};
    std::array<char, 40> buf{};
    // Sixteen significant digits hide the noise of binary fractions: 0.1 + 0.2 prints as
    // 3.000000000000000e-01 and becomes the single digit "3" with exponent 0.
    std::snprintf(buf.data(), buf.size(), "%.15e", v);
    auto d = DecimalFromText(buf.data());
    return d ? *d : Decimal{};
}

std::optional<Decimal> DecimalFromText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    std::string digits;
    // The digits are gathered without the point, and the count of those before it becomes the
    // exponent. "12.5e1" gives "125" with exponent 2 + 1, which is 125.
    int intDigits = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        digits += text[i++];
        ++intDigits;
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits += text[i++];
            any = true;
        }
    }
    // One digit on either side of the point is enough (".5", "5."), but a lone sign or point is no
    // number.
    if (!any) return std::nullopt;
    int exp = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
        if (i >= text.size()) return std::nullopt;
        int e = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // The cap keeps a long exponent from overflowing the int. 10000 is far outside the
            // range that PackDbNumber can store, so a capped exponent still ends as an overflow or
            // as zero.
            e = std::min(e * 10 + (text[i++] - '0'), 10000);
        }
        exp = eneg ? -e : e;
    }
    // Whatever is left, such as a letter or a second point, makes the whole text invalid.
    if (i != text.size()) return std::nullopt;
    return Normalized(neg, digits, intDigits + exp);
}

std::optional<Decimal> DecodeDbNumber(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return std::nullopt;
    const uint8_t c = bytes[0];
    // The first byte holds sign and exponent: 0x80 is zero, above it 0xC0 plus the exponent of a
    // positive number, below it 0x40 minus that of a negative one. The digits follow two to a
    // byte, so C3 12 50 is 125 and 3D 87 50 is -125.
    if (c == 0x80) return Decimal{};
    if (c == 0x00) return std::nullopt;
    const bool neg = c < 0x80;
    const int e = neg ? 0x40 - c : c - 0xC0;
    std::string nib;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        // A half-byte above 9 becomes a character behind '9', which the loop below finds and
        // refuses.
        nib += static_cast<char>('0' + (bytes[i] >> 4));
        nib += static_cast<char>('0' + (bytes[i] & 0x0F));
    }
    for (char ch : nib)
        if (ch > '9') return std::nullopt;
    if (neg) {
        // Undo the ten's complement: the last non-zero digit was 10 - d, the ones
        // before it 9 - d.
        auto last = nib.find_last_not_of('0');
        // A negative number has at least one digit that is not zero; without one there is nothing
        // to complement.
        if (last == std::string::npos) return std::nullopt;
        // For -125 the stored digits are 8750: 8 and 7 turn into 1 and 2, and the 5, the last that
        // is not zero, into 10 - 5 = 5. The zeros behind it stay and are cut by Normalized.
        for (std::size_t i = 0; i < last; ++i) nib[i] = static_cast<char>('0' + 9 - (nib[i] - '0'));
        nib[last] = static_cast<char>('0' + 10 - (nib[last] - '0'));
    }
    return Normalized(neg, nib, e);
}

namespace {

// The integer of a positive number whose exponent is above 18: its digits
// may begin with zeros, so that at most 18 of them count.
bool DecodeLongIntDbNumber(std::span<const uint8_t> bytes, int exponent, int64_t& value)
{
    constexpr int kMaxIntDigits = 18;
    // One pass over the digits (two a byte, digit numbers counted from 0):
    // those before the exponent make the value, those from it on (a
    // fraction) must be zero. Every half-byte must be a decimal digit, and
    // at most 18 digits may follow the first non-zero one.
    int64_t v = 0;
    int first = -1; // the first non-zero digit
    int at = 0;
    for (std::size_t k = 1; k < bytes.size(); ++k, at += 2) {
        const uint8_t b = bytes[k];
        if (at >= exponent) { // the fraction: zeros only
            // This byte and all behind it lie in the fraction, so a single non-zero byte means
            // that the value is not an integer.
            if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(k), bytes.end(),
                            [](uint8_t x) { return x != 0; }))
                return false;
            break;
        }
        if (b == 0) {
            // A zero byte moves the value by two places, or by one where only its high half lies
            // before the exponent.
            v *= at + 1 < exponent ? 100 : 10;
            continue;
        }
        const int high = b >> 4;
        const int low = b & 0x0F;
        if (high > 9 || low > 9) return false;
        if (first < 0) first = high != 0 ? at : at + 1;
        if (at + 1 < exponent) {
            v = v * 100 + high * 10 + low;
        } else {
            // The exponent ends between the two halves here, so the low one is the first digit of
            // the fraction.
            if (low != 0) return false;
            v = v * 10 + high;
        }
        // This difference is the number of digits of the finished integer. With exponent 20, a
        // first non-zero digit at 2 leaves 18 and is taken, while one at 1 leaves 19 and is
        // refused. As the test comes with the first non-zero byte, v cannot overflow later.
        if (exponent - first > kMaxIntDigits) return false;
    }
    if (first < 0) {
        value = 0;
        return true;
    }
    // Digits that the bytes leave out up to the exponent are zeros.
    for (; at < exponent; ++at) v *= 10;
    value = v;
    return true;
}

// A byte of two decimal half-bytes as the number 0 to 99; -1 when a half is
// above 9.
constexpr std::array<int8_t, 256> kPairValues = [] {
    std::array<int8_t, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b)
        t[b] = static_cast<int8_t>((b >> 4) > 9 || (b & 0x0F) > 9 ? -1 : (b >> 4) * 10 + (b & 0x0F));
    return t;
}();

} // namespace

// The quick way for integers from 1 up, and zero, without building a Decimal. False means only
// that this way does not apply: the number may be a good one that is negative, has a fraction or
// is too long, and DecodeDbNumber can still read it. `value` is set only on success.
bool DecodeIntDbNumber(std::span<const uint8_t> bytes, int64_t& value)
{
    constexpr int kMaxIntDigits = 18;
    if (bytes.empty()) return false;
    const uint8_t c = bytes[0];
    if (c == 0x80) {
        value = 0;
        return true;
    }
    if (c < 0xC1) return false; // invalid, negative or below 1: the general way
    const int exponent = c - 0xC0;
    if (exponent > kMaxIntDigits) return DecodeLongIntDbNumber(bytes, exponent, value);
    // The digits before the exponent, two a byte (zeros beyond the bytes);
    // the bytes behind them (a fraction) must be zero.
    const std::size_t size = bytes.size();
    // Bytes cut off at the end stand for zero digits, so C3 12 is 120.
    const auto at = [&](std::size_t k) { return k < size ? bytes[k] : uint8_t{0}; };
    int64_t v = 0;
    std::size_t k = 1;
    for (int left = exponent; left >= 2; left -= 2, ++k) {
        const int pair = kPairValues[at(k)];
        if (pair < 0) return false;
        v = v * 100 + pair;
    }
    if (exponent % 2 == 1) { // the last digit stands alone in a high half
        const uint8_t b = at(k++);
        // C3 12 50 comes here with v = 12 and the byte 50: the high half makes it 125, and the low
        // half, the first digit of the fraction, must be zero.
        if ((b & 0x0F) != 0 || (b >> 4) > 9) return false;
        v = v * 10 + (b >> 4);
    }
    for (; k < size; ++k)
        if (bytes[k] != 0) return false;
    value = v;
    return true;
}

namespace {

// Writes a value whose digits need no rounding (no leading or trailing
// zeros; none for zero) into the bytes of a number of `digits` digits and
// `fraction` places (floating when below 0).
NumFit PackDbNumber(bool negative, std::string_view significant, int exponent, int digits, int fraction,
                    std::span<uint8_t> out, NumFit fit)
{
    if (!significant.empty()) {
        // The exponent must stay within 63 either way to fit the first byte. At 64 a positive
        // number would wrap to 00 and a negative one would get 00, and at -64 both would get 80,
        // the mark of zero. Too large is an overflow, too small is rounded to zero.
        if (exponent > 63) return NumFit::Overflow;
        // FIXED(5,2) has room for three digits before the point, so 1000, with exponent 4, does
        // not fit. Both overflow tests come before the fill and leave `out` as it was.
        if (fraction >= 0 && exponent > digits - fraction) return NumFit::Overflow;
        if (exponent < -63) {
            significant = {};
            fit = NumFit::Rounded;
        }
    }
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (significant.empty()) {
        out[0] = 0x80;
        return fit;
    }
    // A negative value keeps its digits as the complement to ten of the whole.
    const std::size_t last = significant.size() - 1;
    out[0] = static_cast<uint8_t>(negative ? 0x40 - exponent : 0xC0 + exponent);
    for (std::size_t i = 0; i < significant.size() && i / 2 + 1 < out.size(); ++i) {
        int v = significant[i] - '0';
        // For -125 this stores 8, 7 and 5 behind the exponent byte 3D. The last digit is not zero,
        // so 10 - v stays a single digit. The complement also makes the stored numbers sort by
        // value when their bytes are compared as unsigned.
        if (negative) v = i < last ? 9 - v : 10 - v;
        out[i / 2 + 1] |= (i % 2 == 0) ? static_cast<uint8_t>(v << 4) : static_cast<uint8_t>(v);
    }
    return fit;
}

} // namespace

NumFit EncodeDbNumber(const Decimal& value, int digits, int fraction, std::span<uint8_t> out)
{
    const int nbytes = kw::DbNumberBytes(digits);
    // Too small a buffer is reported as an overflow too, with nothing written.
    if (static_cast<int>(out.size()) < nbytes) return NumFit::Overflow;
    Decimal d = value;
    NumFit fit = NumFit::Exact;
    // The number of leading digits that survive. 12.345 has exponent 2, so two places keep 4 of
    // its digits; the 5 behind them rounds it up to 12.35. The sign plays no part, so a half goes
    // away from zero.
    int keep = fraction < 0 ? digits : d.exponent + fraction;
    if (!d.IsZero() && keep < static_cast<int>(d.digits.size())) {
        fit = NumFit::Rounded;
        // Even the first place dropped lies before the first digit, so the value is below half a
        // unit: 0.001 kept to one place is zero. When `keep` is exactly 0 the first digit still
        // decides, and 0.6 without places becomes 1.
        if (keep < 0) {
            d = {};
        } else {
            const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
            std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
            int exp = d.exponent;
            if (up) {
                int i = keep - 1;
                while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
                    kept[static_cast<std::size_t>(i--)] = '0';
                // Every kept digit was a 9, or none was kept, so the carry makes a new leading
                // digit: 9.99 to one place goes from "99" to "100" with the exponent raised to 2,
                // which is 10.
                if (i < 0) {
                    kept.insert(kept.begin(), '1');
                    ++exp;
                } else {
                    ++kept[static_cast<std::size_t>(i)];
                }
            }
            d = Normalized(d.negative, kept, exp);
        }
    }
    // The range is tested after rounding, since rounding can add a digit: 999.996 fits the three
    // leading digits of FIXED(5,2), but becomes 1000 and overflows.
    return PackDbNumber(d.negative, d.digits, d.exponent, digits, fraction, out.first(nbytes), fit);
}

namespace {

// 10^0 to 10^19: the number of decimal digits of a 64-bit magnitude.
constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
    std::array<uint64_t, 20> p{};
    uint64_t v = 1;
    for (auto& x : p) {
        x = v;
        // The product after the last entry wraps, which is defined for unsigned numbers, and is
        // not stored.
        v *= 10;
    }
    return p;
}();

// The numbers 0 to 99 as two decimal half-bytes (tens high).
constexpr std::array<uint8_t, 100> kDigitPairs = [] {
    std::array<uint8_t, 100> t{};
    for (std::size_t n = 0; n < t.size(); ++n) t[n] = static_cast<uint8_t>((n / 10) << 4 | n % 10);
    return t;
}();

// The decimal digits of a magnitude of at least 1: log2 from the bit width
// (1233 / 4096 is just above log10 2), corrected by one compare.
int DecimalDigitCount(uint64_t magnitude)
{
    // 999 and 1000 both have 10 bits and a guess of 3; the compare with 10^3 leaves 999 at 3 and
    // raises 1000 to 4. The 64 bits of the largest magnitude give 19, the last index of the table.
    const auto guess = static_cast<std::size_t>((std::bit_width(magnitude) * 1233) >> 12);
    return static_cast<int>(guess) + (magnitude >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes the `count` decimal digits of `digits` (leading zeros included) two
// a byte behind the exponent byte, the first digit in the high half of
// bytes[1]; the caller has zeroed the bytes and made room for them. Most
// values fit 32 bits, whose divisions are the cheaper ones.
template <typename Unsigned> void PutDigits(Unsigned digits, int count, std::span<uint8_t> bytes)
{
    // The digits are taken from the end: 125 with a count of 3 puts 50 into bytes[2], then 12 into
    // bytes[1].
    auto i = static_cast<std::size_t>(count);
    if (i % 2 == 1) { // the last digit alone in its byte's high half
        --i;
        bytes[i / 2 + 1] = static_cast<uint8_t>((digits % 10) << 4);
        digits /= 10;
    }
    while (i > 0) {
        i -= 2;
        bytes[i / 2 + 1] = kDigitPairs[static_cast<std::size_t>(digits % 100)];
        digits /= 100;
    }
}

// The general way for an integer that a floating number rounds, kept out of
// the common path (its Decimal is a frame of its own).
[[gnu::noinline]] NumFit EncodeRoundedInt64(int64_t value, int digits, int fraction, std::span<uint8_t> out)
{
    return EncodeDbNumber(DecimalFromInt64(value), digits, fraction, out);
}

// The integer writer of EncodeInt64DbNumber and EncodeInt64DbNumberOverZeros:
// `zeroed` tells that the bytes are zero already.
template <bool zeroed> NumFit EncodeInt64(int64_t value, int digits, int fraction, std::span<uint8_t> out)
{
    const int nbytes = kw::DbNumberBytes(digits);
    if (nbytes < 1 || static_cast<int>(out.size()) < nbytes) return NumFit::Overflow;
    const std::span<uint8_t> bytes = out.first(static_cast<std::size_t>(nbytes));
    if (value == 0) {
        if constexpr (!zeroed) std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        bytes[0] = 0x80;
        return NumFit::Exact;
    }
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    const int count = DecimalDigitCount(magnitude);
    // A floating number keeps `digits` digits; more may need rounding, which
    // the general way does.
    if (fraction < 0 && count > digits) return EncodeRoundedInt64(value, digits, fraction, out);
    // The digits before the point are all that an integer needs, so FIXED(5,2) takes up to 999.
    // Nothing has been written yet when this fails.
    if (fraction >= 0 && count > digits - fraction) return NumFit::Overflow;
    if constexpr (!zeroed) std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    // A negative value keeps its digits as the complement to ten of the
    // whole: 10^count - magnitude, in as many digits (trailing zeros stay).
    bytes[0] = static_cast<uint8_t>(negative ? 0x40 - count : 0xC0 + count);
    // For -125 this is 1000 - 125 = 875, the same digits that PackDbNumber makes one by one. It
    // can have fewer digits than `count`, as -95 gives 5; PutDigits then writes the leading zero.
    // An int64_t has at most 19 digits, so the power is in the table.
    const uint64_t digitsOf =
        negative ? kPowersOfTen[static_cast<std::size_t>(count)] - magnitude : magnitude;
    if (digitsOf <= UINT32_MAX)
        PutDigits(static_cast<uint32_t>(digitsOf), count, bytes);
    else
        PutDigits(digitsOf, count, bytes);
    return NumFit::Exact;
}

} // namespace

NumFit EncodeInt64DbNumber(int64_t value, int digits, int fraction, std::span<uint8_t> out)
{
    return EncodeInt64<false>(value, digits, fraction, out);
}

// The bytes must be zero on entry: only those that hold digits are written, and anything left
// behind them would be read as more digits.
NumFit EncodeInt64DbNumberOverZeros(int64_t value, int digits, int fraction, std::span<uint8_t> out)
{
    return EncodeInt64<true>(value, digits, fraction, out);
}

// --- dates and times ----------------------------------------------------------------

namespace {

std::string Digits(std::string_view s)
{
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// The stored form is YYYYMMDD. The length and the places of the separators tell the format, so
// 2024-01-31, 01/31/2024 and 31.01.2024 all become 20240131.
std::optional<std::string> NormalizeDate(std::string_view t)
{
    if (t.size() == 8 && AllDigits(t)) return std::string(t);
    if (t.size() == 10) {
        if (t[4] == '-' && t[7] == '-') return Digits(t); // ISO, JIS
        if (t[2] == '/' && t[5] == '/')                   // USA MM/DD/YYYY
            return std::string(t.substr(6, 4)) + std::string(t.substr(0, 2)) + std::string(t.substr(3, 2));
        if (t[2] == '.' && t[5] == '.') // EUR DD.MM.YYYY
            return std::string(t.substr(6, 4)) + std::string(t.substr(3, 2)) + std::string(t.substr(0, 2));
    }
    return std::nullopt;
}

// The stored form has eight digits with the hours in four of them: 13.45.10 and 13:45:10 become
// 00134510.
std::optional<std::string> NormalizeTime(std::string_view t)
{
    if (t.size() == 8 && AllDigits(t)) return std::string(t);
    if (t.size() == 8 && (t[2] == '.' || t[2] == ':') && t[5] == t[2]) {
        std::string d = Digits(t);
        if (d.size() == 6) return "00" + d;
    }
    if (t.size() == 8 && t[2] == ':' && t[5] == ' ' && (t[6] == 'A' || t[6] == 'P') && t[7] == 'M') {
        // The remainder turns 12 into 0, so that 12 AM is hour 0 and 12 PM is hour 12. This form
        // has no seconds, so 01:45 PM becomes 00134500.
        int h = std::atoi(std::string(t.substr(0, 2)).c_str()) % 12;
        if (t[6] == 'P') h += 12;
        std::array<char, 12> b{};
        std::snprintf(b.data(), b.size(), "%04d%s00", h, std::string(t.substr(3, 2)).c_str());
        return std::string(b.data());
    }
    return std::nullopt;
}

std::optional<std::string> NormalizeStamp(std::string_view t)
{
    if (t.size() == 20 && AllDigits(t)) return std::string(t);
    std::string d = Digits(t);
    if (t.size() >= 19 && t[4] == '-' && t[7] == '-' && d.size() >= 14 && d.size() <= 20) {
        // The stored form has 20 digits, the last six for microseconds. Places not given are
        // zeros: 2024-01-31-13.45.10 has 14 digits and gets six more.
        d.append(20 - d.size(), '0');
        return d;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> NormalizeDateTime(SqlType type, std::string_view text)
{
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    switch (type) {
    case SqlType::Date: return NormalizeDate(text);
    case SqlType::Time: return NormalizeTime(text);
    case SqlType::Timestamp: return NormalizeStamp(text);
    default: return std::nullopt;
    }
}

std::string FormatDateTime(SqlType type, std::string_view stored, DateFormat fmt)
{
    auto norm = NormalizeDateTime(type, stored);
    // A text that is no value of its type is returned as it stands, blanks included, as is the
    // text of a type that is no date or time.
    if (!norm) return std::string(stored);
    const std::string& s = *norm;
    if (fmt == DateFormat::Internal) return s;
    auto part = [&](std::size_t pos, std::size_t n) { return s.substr(pos, n); };
    switch (type) {
    case SqlType::Date:
        switch (fmt) {
        case DateFormat::Usa: return part(4, 2) + "/" + part(6, 2) + "/" + part(0, 4);
        case DateFormat::Eur: return part(6, 2) + "." + part(4, 2) + "." + part(0, 4);
        // ISO and JIS write dates alike and differ only in the time.
        default: return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2);
        }
    case SqlType::Time: {
        // The hours are the third and fourth digits, behind the two leading zeros of the stored
        // form.
        const std::string hh = part(2, 2);
        switch (fmt) {
        case DateFormat::Usa: {
            int h = std::atoi(hh.c_str());
            std::array<char, 12> b{};
            // Hour 0 shows as 12 AM and hour 13 as 01 PM. The seconds are dropped, so a time that
            // goes out in this format and comes back has lost them.
            std::snprintf(b.data(), b.size(), "%02d:%s %s", h % 12 == 0 ? 12 : h % 12, part(4, 2).c_str(),
                          h < 12 ? "AM" : "PM");
            return b.data();
        }
        case DateFormat::Jis: return hh + ":" + part(4, 2) + ":" + part(6, 2);
        default: return hh + "." + part(4, 2) + "." + part(6, 2);
        }
    }
    case SqlType::Timestamp:
        // Timestamps have one form for every format but Internal, 26 characters long, which
        // NormalizeStamp reads back unchanged.
        return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2) + "-" + part(8, 2) + "." + part(10, 2) + "." +
               part(12, 2) + "." + part(14, 6);
    default: return s;
    }
}

} // namespace ks
