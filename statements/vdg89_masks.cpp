// vdg89: picture masks (system-call group 30).
#include "vdg89_masks.h"

#include <algorithm>
#include <array>
#include <span>

#include "message_numbers.h"
#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vsp44_numparse.h"
#include "vsp49_numarith.h"

namespace {

// Applies picture masks to texts and numbers and takes them off again. d89sysmask checks the
// sub-function, expands argument 1 into single elements and hands them to the routine for the
// call, whose result goes to argument 3. Text, hexadecimal and separator masks are walked element
// by element. Numeric masks keep their quotes and are parsed once more into a Picture, which
// d89formatpicture and d89readpicture share so that writing and reading use the same positions.
// Numbers pass through DecimalText on the way out and through the number parser on the way in.
enum class MaskCall : std::int16_t {
    applyText = 1,
    removeText = 2,
    applyHex = 3,
    removeHex = 4,
    formatNumber = 5,
    readNumber = 6,
    separatorPart = 11,
    separatorTest = 12,
};

// A failed mask call stops the run with this number, which programs see.
constexpr std::int16_t kMaskFailure = msg::kSharedBlock;

constexpr char kSeparator = '/';
// A repeat count above the size of a whole expansion could add nothing, so counts are held at this
// limit.
constexpr std::size_t kMaxRepeat = kMaskWorkSize;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The low four bits alone count, so a caller may pass a whole byte for its second digit: 0x4A
// gives A.
char hexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15U]; }

std::optional<unsigned> hexValue(char c)
{
    if (isDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

// --- numeric pictures ----------------------------------------------------------------

enum class SlotKind : std::uint8_t { literal, nine, zed, point, leadSign, floatSign, trailSign };

// One output position or literal of a numeric picture. The kind decides whether it takes a
// character from the number or supplies its own.
struct Slot {
    SlotKind kind = SlotKind::literal;
    char c = ' '; // the literal, or the sign character of a sign position
    // Marks fraction positions, so that the filling of unused integer positions stops before them.
    bool afterPoint = false;
};

struct Picture {
    std::vector<Slot> slots; // one per output character
    // Shown in Z positions the number does not reach, and in place of a plus for a picture sign of
    // -.
    char fill = ' ';
    std::int32_t integerPositions = 0;
    std::int32_t fractionPositions = 0;
    bool hasPoint = false;
    // The characters of the sign positions ('\0' for none): N or S leading,
    // + or - floating and trailing.
    char leadSign = '\0';
    char floatSign = '\0';
    char trailSign = '\0';
};

bool isSign(char c) { return c == '+' || c == '-'; }
bool isDigitPosition(char c) { return c == '9' || c == 'Z'; }

// The picture's output template, fill character and sign positions.
Picture parsePicture(const ExpandedMask& mask)
{
    // The placeholder marks are not needed here, as numeric masks are expanded without a
    // placeholder; the quotes are still in the text.
    std::string s;
    for (const MaskElement& e : mask) s.push_back(e.c);
    Picture p;
    std::size_t i = 0;
    // A prefix is looked for once, before the positions. A quoted single character or a plain one
    // such as * sets the fill character and takes no output position: *ZZ9 has three positions. N
    // or S takes a position for the sign and leaves the fill blank.
    if (s.size() >= 3 && s[0] == '\'' && s[2] == '\'') {
        p.fill = s[1];
        i = 3;
    } else if (!s.empty() && (s[0] == 'N' || s[0] == 'S')) {
        p.slots.push_back({SlotKind::leadSign, s[0]});
        i = 1;
    } else if (!s.empty() && !isDigitPosition(s[0]) && !isSign(s[0]) && s[0] != '.') {
        p.fill = s[0];
        i = 1;
    }
    // The first digit position outside quotes decides which signs float.
    std::size_t firstDigit = std::string::npos;
    // Quoted text is passed over, so a 9 or Z inside a literal is not mistaken for a digit
    // position.
    for (std::size_t k = i, quoted = 0; k < s.size(); ++k) {
        if (s[k] == '\'') quoted ^= 1U;
        if (quoted == 0 && isDigitPosition(s[k])) {
            firstDigit = k;
            break;
        }
    }
    bool floating = false;
    bool seenDigit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'') {
            const std::size_t close = s.find('\'', i + 1);
            const std::size_t end = close == std::string::npos ? s.size() : close;
            for (std::size_t k = i + 1; k < end; ++k) p.slots.push_back({SlotKind::literal, s[k]});
            // The loop's own step then moves past the closing quote.
            i = end;
        } else if (isDigitPosition(c)) {
            // A Z behind the point is treated as a 9, since blanking applies to leading integer
            // positions. ZZ9.99 gives two Z positions, one 9, the point and two more 9s, with
            // counts 3 and 2.
            p.slots.push_back({c == '9' || p.hasPoint ? SlotKind::nine : SlotKind::zed, c, p.hasPoint});
            (p.hasPoint ? p.fractionPositions : p.integerPositions) += 1;
            seenDigit = true;
        } else if (c == '.' && !p.hasPoint) {
            p.slots.push_back({SlotKind::point, c});
            p.hasPoint = true;
        } else if (isSign(c) && !seenDigit && !floating && firstDigit != std::string::npos &&
                   i < firstDigit) {
            // One sign before the first digit position floats; the flag makes a second one fall
            // through to the later cases.
            p.slots.push_back({SlotKind::floatSign, c});
            floating = true;
        } else if (isSign(c) && i + 1 == s.size()) {
            p.slots.push_back({SlotKind::trailSign, c});
        } else if (isSign(c) && seenDigit && s.find_first_of("9Z", i + 1) != std::string::npos) {
            p.slots.push_back({SlotKind::literal, '-'}); // between digit positions
        } else {
            p.slots.push_back({SlotKind::literal, c});
        }
    }
    for (const Slot& slot : p.slots) {
        if (slot.kind == SlotKind::leadSign) p.leadSign = slot.c;
        if (slot.kind == SlotKind::floatSign) p.floatSign = slot.c;
        if (slot.kind == SlotKind::trailSign) p.trailSign = slot.c;
    }
    return p;
}

// Signs and the point count as positions too: they take their character from the number's stream,
// while literals supply their own.
bool isPosition(const Slot& s) { return s.kind != SlotKind::literal; }

// A negative number shows - under each picture sign. Otherwise + and S show a plus, N a blank and
// - the fill character.
char signChar(char sign, bool negative, char fill)
{
    if (negative) return '-';
    switch (sign) {
    case '+':
    case 'S': return '+';
    case 'N': return ' ';
    default: return fill; // '-'
    }
}

// --- argument access -----------------------------------------------------------------

// A string argument (at most 253 characters); nothing when it is no string.
std::optional<std::string> stringArg(RunContext& rc, Handle args, std::int32_t i)
{
    std::array<char, kMaskWorkSize> buffer{};
    std::int32_t used = 0;
    d65getargstring(rc, args, i, buffer, used);
    // An empty string is treated like an argument that is no string, so callers see nothing in
    // both cases.
    if (used <= 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(used));
}

void setString(RunContext& rc, Handle args, std::string_view text)
{
    bool ok = false;
    d65setargstring(rc, args, 3, std::span<const char>(text.data(), text.size()), ok);
}

void fail(ExecContext& ec, RunContext& rc) { d72rterror(kMaskFailure, ec, rc); }

} // namespace

std::int32_t d89linkcheck() { return 219020630; }

void d89formshook() { }

ExpandedMask d89expandmask(std::string_view mask, char placeholder, bool keepQuotes)
{
    // Both the mask and its expansion are limited: a short mask with repeat counts can still grow
    // past the size, and put drops what exceeds it.
    mask = mask.substr(0, kMaskWorkSize);
    ExpandedMask out;
    auto put = [&](char c, bool isPlaceholder) {
        if (out.size() < kMaskWorkSize) out.push_back({c, isPlaceholder});
    };
    std::size_t i = 0;
    while (i < mask.size() && out.size() < kMaskWorkSize) {
        const char c = mask[i];
        if (c == '\'') {
            const std::size_t close = mask.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? mask.size() : close;
            if (keepQuotes) put('\'', false);
            // Quoted characters are literals even when they equal the placeholder, and ^ stays
            // itself here.
            for (std::size_t k = i + 1; k < end; ++k) put(mask[k], false);
            if (keepQuotes && close != std::string_view::npos) put('\'', false);
            // A repeat count belongs to one unquoted character; a parenthesis right after a
            // closing quote is read as an ordinary character.
            i = end + 1;
            continue;
        }
        // Tested on the character as written, before ^ becomes a blank.
        const bool isPlaceholder = placeholder != '\0' && c == placeholder;
        const char literal = c == '^' ? ' ' : c;
        ++i;
        std::size_t count = 1;
        if (i < mask.size() && mask[i] == '(') {
            std::size_t n = 0;
            std::size_t k = i + 1;
            for (; k < mask.size() && mask[k] != ')'; ++k) {
                // Other characters between the parentheses are skipped. The limit is applied at
                // each digit, so a long count cannot overflow: 999 goes 9, 99, 253.
                if (isDigit(mask[k]))
                    n = std::min(n * 10 + static_cast<std::size_t>(mask[k] - '0'), kMaxRepeat);
            }
            count = std::max<std::size_t>(n, 1);
            // With no closing parenthesis k is already at the end, and i goes one beyond it, which
            // ends the loop.
            i = k + 1;
        }
        for (std::size_t k = 0; k < count; ++k) put(literal, isPlaceholder);
    }
    return out;
}

char d89textplaceholder(std::string_view mask) { return !mask.empty() && mask[0] == 'H' ? 'H' : 'A'; }

std::string d89applymask(const ExpandedMask& mask, std::string_view value, bool hex)
{
    std::string out;
    std::size_t next = 0;
    for (const MaskElement& e : mask) {
        // Tested before literals as well, so no literal follows the last value byte. With the mask
        // AA-AA, 1234 becomes 12-34, but 12 stays 12. Value bytes beyond the last placeholder are
        // dropped.
        if (next == value.size()) break;
        if (!e.placeholder) {
            out.push_back(e.c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(value[next++]);
        // One placeholder yields two characters here: the byte 0x4A becomes 4A.
        if (hex) {
            out.push_back(hexDigit(byte >> 4U));
            out.push_back(hexDigit(byte));
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

std::string d89removemask(const ExpandedMask& mask, std::string_view value, bool hex)
{
    std::string out;
    std::size_t at = 0;
    for (const MaskElement& e : mask) {
        if (at >= value.size()) break;
        if (!e.placeholder) {
            // A mismatch is no error; what was taken so far is the result. With the mask AA-AA,
            // 12-34 gives 1234 and 12/34 gives 12.
            if (value[at] != e.c) break;
            ++at;
        } else if (!hex) {
            out.push_back(value[at++]);
        } else {
            // A single digit left at the end makes no byte and is dropped.
            if (at + 1 >= value.size()) break;
            const std::optional<unsigned> high = hexValue(value[at]);
            const std::optional<unsigned> low = hexValue(value[at + 1]);
            // A bad pair still yields a byte and moves on by two, so the bytes after it keep their
            // places.
            out.push_back(high && low ? static_cast<char>(*high * 16 + *low) : '\0');
            at += 2;
        }
    }
    return out;
}

std::optional<DecimalText> d89decimaltext(const DbNumber& number)
{
    UnpackedNum n;
    if (s49numunpack(number.bytes, 1, kDbNumberBytes, n) != NumResult::exact) return std::nullopt;
    DecimalText t;
    // Zero loses its sign, so that it is not shown as negative.
    t.negative = n.negative && n.coefficient != 0;
    std::string digits = std::to_string(n.coefficient);
    // The coefficient is read as the digits behind a point that the exponent then moves. Leading
    // zeros bring it to full width, so the first digit has its fixed weight, and then the trailing
    // zeros go.
    digits.insert(0, static_cast<std::size_t>(kDbNumberMaxDigits) - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    if (n.coefficient == 0) {
        t.integer = "0";
    } else if (n.exponent > 0) {
        // With the digits 125, exponent 2 gives 12 and 5, and exponent 5 gives 12500 with no
        // fraction.
        const auto e = static_cast<std::size_t>(n.exponent);
        if (digits.size() < e) digits.append(e - digits.size(), '0');
        t.integer = digits.substr(0, e);
        t.fraction = digits.substr(e);
    } else {
        t.integer = "0";
        // A negative exponent puts zeros in front: 125 with exponent -1 gives the fraction 0125.
        t.fraction = std::string(static_cast<std::size_t>(-n.exponent), '0') + digits;
    }
    // Sign, digits and point must fit the working size of a picture.
    if (t.integer.size() + t.fraction.size() + 2 > kMaskWorkSize) return std::nullopt;
    return t;
}

DecimalText d89decimaltext(std::int32_t value)
{
    DecimalText t;
    t.negative = value < 0;
    // Widened before the sign is turned, because the smallest 32-bit integer has no positive
    // counterpart: -2147483648 gives 2147483648.
    t.integer = std::to_string(value < 0 ? -std::int64_t{value} : std::int64_t{value});
    return t;
}

std::string d89formatpicture(const ExpandedMask& mask, const DecimalText& value)
{
    // The number is first written as one stream of sign, digits and point, then laid over the
    // positions. For -12.5 and -ZZ9.99 the stream is a blank, then -12.5; it fills six of the
    // seven positions and the last is left off.
    const Picture p = parsePicture(mask);
    std::string stream;
    if (p.leadSign != '\0') stream.push_back(signChar(p.leadSign, value.negative, p.fill));
    bool signPending = p.floatSign != '\0';
    // Writes the floating sign once at most, so it can be called at each place where the first
    // digit might come.
    auto floatSign = [&] {
        if (signPending) stream.push_back(signChar(p.floatSign, value.negative, p.fill));
        signPending = false;
    };
    // The integer positions the value leaves uncovered: Z shows the fill
    // character, 9 a zero; a floating sign stands right before the first
    // digit shown, a zero included.
    const auto integerDigits = static_cast<std::int32_t>(value.integer.size());
    std::int32_t uncovered = std::max(0, p.integerPositions - integerDigits);
    for (const Slot& s : p.slots) {
        if (uncovered == 0) break;
        if (s.kind != SlotKind::nine && s.kind != SlotKind::zed) continue;
        if (s.afterPoint) break;
        // The sign goes before the first forced zero: 5 through +999 gives +005.
        if (s.kind == SlotKind::nine) floatSign();
        stream.push_back(s.kind == SlotKind::nine ? '0' : p.fill);
        --uncovered;
    }
    floatSign();
    // The most significant digits go when the picture has fewer positions.
    const std::size_t shown = static_cast<std::size_t>(std::min(integerDigits, p.integerPositions));
    // 12345 through ZZ9 keeps the last three digits, 345.
    stream.append(value.integer, value.integer.size() - shown, shown);
    if (p.hasPoint) stream.push_back('.');
    // Missing fraction digits are not filled with zeros, so a trailing sign follows the last digit
    // shown: -12.5 through 99.99- gives 12.5-.
    stream.append(value.fraction, 0,
                  std::min(value.fraction.size(), static_cast<std::size_t>(p.fractionPositions)));
    if (p.trailSign != '\0') stream.push_back(signChar(p.trailSign, value.negative, p.fill));

    // The stream into the positions from the left, the literals between
    // them copied, up to the last position filled.
    std::string out;
    // Literals wait here until another position is filled, so those behind the last one are not
    // written.
    std::string literals;
    std::size_t next = 0;
    for (const Slot& s : p.slots) {
        if (next == stream.size()) break;
        if (!isPosition(s)) {
            literals.push_back(s.c);
            continue;
        }
        out += literals;
        literals.clear();
        out.push_back(stream[next++]);
    }
    return out;
}

std::optional<DbNumber> d89readpicture(const ExpandedMask& mask, std::string_view text)
{
    const Picture p = parsePicture(mask);
    // Text beyond the picture's last slot is ignored.
    text = text.substr(0, p.slots.size());
    char sign = '+';
    std::string integer;
    std::string fraction;
    bool point = false;
    std::size_t at = 0;
    for (const Slot& s : p.slots) {
        if (at >= text.size()) break;
        const char c = text[at];
        if (s.kind == SlotKind::leadSign) {
            if (!isSign(c)) return std::nullopt;
            sign = c;
        } else if (s.kind == SlotKind::nine || s.kind == SlotKind::zed || s.kind == SlotKind::floatSign) {
            // These three kinds are read alike, because a floating sign may stand in a digit
            // position and a digit in the sign's own. For " -12.5" and -ZZ9.99 the blank is
            // skipped as fill, the minus is taken in the first Z position, and the result is
            // -12.5.
            if (isDigit(c))
                (point ? fraction : integer).push_back(c);
            else if (isSign(c) && p.floatSign != '\0')
                sign = c;
            else if (c != p.fill)
                break;
        } else if (s.kind == SlotKind::point) {
            point = true;
        } else if (s.kind == SlotKind::trailSign) {
            // Another character here leaves the sign as it was, which suits the fill shown for a
            // positive number.
            if (isSign(c)) sign = c;
        } else if (c != s.c) {
            break;
        }
        // Each slot uses one character of the text. The breaks above end the reading but keep the
        // digits found so far.
        ++at;
    }
    if (integer.empty() && fraction.empty()) return std::nullopt;
    // A fraction without integer digits gets a leading 0, so the parser is given 0.5 and not .5.
    const std::string number = std::string(sign == '-' ? "-" : "") + (integer.empty() ? "0" : integer) +
                               (fraction.empty() ? "" : "." + fraction);
    DbNumber n;
    NumResult result = NumResult::invalid;
    s44parsenum(n.bytes, 1, kDbNumberMaxDigits, kDbNumberFloating, number, 1, static_cast<int>(number.size()),
                result);
    // A number with digits cut off still counts as read; other results give nothing.
    if (result != NumResult::exact && result != NumResult::cut) return std::nullopt;
    return n;
}

std::optional<std::string> d89separatorpart(const ExpandedMask& mask, bool after)
{
    const auto first =
        std::find_if(mask.begin(), mask.end(), [](const MaskElement& e) { return e.placeholder; });
    // Without a separator there is no element to step past, so this must come before first + 1
    // below. The part before is the whole mask in that case.
    if (after && first == mask.end()) return std::nullopt;
    std::string part;
    // Later separators stay in the text: AB/CD/E splits into AB and CD/E. A quoted slash is a
    // literal and does not split.
    for (auto e = after ? first + 1 : mask.begin(); e != (after ? mask.end() : first); ++e)
        part.push_back(e->c);
    if (part.empty()) return std::nullopt;
    return part;
}

void d89sysmask(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction)
{
    const auto call = static_cast<MaskCall>(subfunction);
    switch (call) {
    case MaskCall::applyText:
    case MaskCall::removeText:
    case MaskCall::applyHex:
    case MaskCall::removeHex:
    case MaskCall::formatNumber:
    case MaskCall::readNumber:
    case MaskCall::separatorPart:
    case MaskCall::separatorTest: break;
    default:
        // Compiled code holds no other mask call.
        d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallMask), ec, rc);
        return;
    }
    const std::optional<std::string> text = stringArg(rc, args, 1);
    const bool numeric = call == MaskCall::formatNumber || call == MaskCall::readNumber;
    const bool separator = call == MaskCall::separatorPart || call == MaskCall::separatorTest;
    const char placeholder =
        numeric ? '\0' : (separator ? kSeparator : d89textplaceholder(text.value_or("")));
    const ExpandedMask mask = text ? d89expandmask(*text, placeholder, numeric) : ExpandedMask{};
    // This covers a mask that is no string as well as one that expands to nothing, such as two
    // quotes alone.
    if (mask.empty()) return fail(ec, rc);
    const std::optional<std::string> value = stringArg(rc, args, 2);
    // The other three calls accept an argument 2 that is no string: one reads a number, one
    // answers with null, and one looks at whether it is null.
    const bool needsValue =
        call != MaskCall::formatNumber && call != MaskCall::readNumber && call != MaskCall::separatorPart;
    if (needsValue && !value) return fail(ec, rc);

    bool ok = false;
    switch (call) {
    case MaskCall::applyText:
    case MaskCall::applyHex:
        setString(rc, args, d89applymask(mask, *value, call == MaskCall::applyHex));
        return;
    case MaskCall::removeText:
    case MaskCall::removeHex:
        setString(rc, args, d89removemask(mask, *value, call == MaskCall::removeHex));
        return;
    case MaskCall::formatNumber: {
        Handle v = kNullHandle;
        d65getargvalue(rc, args, 2, v, ok);
        std::optional<DecimalText> decimal;
        // A negative handle holds an integer in itself, so it is taken before the heap is asked
        // for a type. A value that is neither this nor a number of full length gives an empty
        // text.
        if (v < 0) {
            decimal = d89decimaltext(d70intvalue(v));
        } else if (d70type(rc, v) == BlockType::number && d70length(rc, v) == kDbNumberBytes) {
            DbNumber n;
            d65getargnumber(rc, args, 2, n, ok);
            decimal = d89decimaltext(n);
        }
        setString(rc, args, decimal ? d89formatpicture(mask, *decimal) : std::string());
        return;
    }
    case MaskCall::readNumber: {
        // A text that holds no number sets argument 3 to null and does not stop the run.
        const std::optional<DbNumber> n = value ? d89readpicture(mask, *value) : std::nullopt;
        if (n)
            d65setargnumber(rc, args, 3, *n, ok);
        else
            d65setargvalue(rc, args, 3, kNullHandle, ok);
        return;
    }
    case MaskCall::separatorPart: {
        Handle given = kNullHandle;
        d65getargvalue(rc, args, 2, given, ok);
        // Argument 2 acts as a switch: null asks for the part before the separator, another value
        // for the part after it. An empty part comes back as an empty text.
        setString(rc, args, d89separatorpart(mask, given != kNullHandle).value_or(""));
        return;
    }
    case MaskCall::separatorTest: {
        // True when the value equals the whole part after the separator: CD passes for AB/CD, C
        // does not. A mask with nothing after its separator gives false.
        const std::optional<std::string> after = d89separatorpart(mask, true);
        d65setargflag(rc, args, 3, after && *after == *value, ok);
        return;
    }
    }
}
