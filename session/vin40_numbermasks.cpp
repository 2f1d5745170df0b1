// vin40: numeric masks, compiled into NumberEditPrograms, and the formatting
// of DbNumbers through them.
#include "vin40_numbermasks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dbnumber.h"
#include "vsp03_numtext.h"
#include "vsp49_numarith.h"

namespace {

// Scan states of the mask check, which walks the mask from its end.
enum ScanState : int {
    kNothing = 0, // no digit yet
    kNines = 1,   // 9s seen
    kFives = 2,   // only 5s seen
    // 9s stand to the left of a run of 5s, which are then the fraction digits: 9955 has two.
    // Another 5 further left is refused.
    kNinesAfterFives = 3,
    kPointDecimal = 4, // '.' taken as the decimal separator
    kCommaDecimal = 5, // ',' taken as the decimal separator
    kClosed = 6,       // a fill character closed the digits
};

// What the check learns of a mask; positions are 1-based.
struct MaskInfo {
    int digits = 0;
    int fraction = 0;
    int leftmost = 0;  // leftmost digit position of the mantissa
    int rightmost = 0; // rightmost digit position of the mantissa
    int exponentPos = 0;
    int exponentDigits = 0;
    unsigned char fill = ' ';
    // Set by + or - outside the exponent and by CR or DB. It selects the digit codes, because a
    // mask with a sign position never needs room for a minus among its digits.
    bool hasSign = false;
};

struct MaskFault {
    MaskError error = MaskError::None;
    int position = 0;
};

// Reads the mask by 1-based position, the same counting as the reported error positions. Because
// at() gives 0 outside the mask, the tests below can look ahead or behind without bounds checks of
// their own.
class Mask {
public:
    Mask(ConstByteArea text, int length)
        : text_(text)
        , length_(length)
    {
    }
    int length() const { return length_; }
    // The byte at position p, 0 outside the mask.
    unsigned char at(int p) const
    {
        return p >= 1 && p <= length_ ? text_[static_cast<std::size_t>(p - 1)] : 0;
    }
    bool isSign(int p) const { return at(p) == '+' || at(p) == '-'; }
    // An E counts as an exponent only with a sign and a 9 right behind it; in any other place it
    // is ordinary literal text.
    bool isExponentStart(int p) const
    {
        return (at(p) == 'E' || at(p) == 'e') && isSign(p + 1) && at(p + 2) == '9';
    }
    // CR or DB starting at p.
    bool isPairSign(int p) const
    {
        return (at(p) == 'C' && at(p + 1) == 'R') || (at(p) == 'D' && at(p + 1) == 'B');
    }

private:
    ConstByteArea text_;
    int length_;
};

// The digits left of the decimal separator end here: no fraction digits yet
// for 9s alone, all digits for 5s alone.
void closeDigits(int state, MaskInfo& info)
{
    if (state == kNines) info.fraction = 0;
    if (state == kFives) info.fraction = info.digits;
}

// First pass over the mask. It runs from the end because the digits to the right of a separator
// decide what that separator means: the first '.' or ',' met after plain 9s is the decimal
// separator, and the other of the two stays a literal. For ->,999.99 the walk counts 2 digits,
// fixes the fraction at 2, counts three more 9s, passes the ',' as text and ends at '>' with 6
// digits, leftmost 2 and rightmost 9.
MaskFault checkMask(const Mask& m, MaskInfo& info)
{
    int state = kNothing;
    for (int p = m.length(); p >= 1; --p) {
        const unsigned char c = m.at(p);
        switch (c) {
        case '"': {
            // The walk meets the closing quote first and searches left for its partner. p then
            // lands on the opening quote, so nothing between the two is taken as a digit, sign or
            // exponent.
            int q = p - 1;
            while (q >= 1 && m.at(q) != '"') --q;
            if (q < 1) return {MaskError::OpenQuote, p};
            p = q;
            break;
        }
        case '9': {
            if (info.digits == kMaskMaxDigits) return {MaskError::TooManyDigits, p};
            if (state == kClosed) return {MaskError::Misplaced, p};
            const int before = info.digits++;
            info.leftmost = p;
            info.fill = ' ';
            if (state == kNothing) {
                info.rightmost = p;
                state = kNines;
            } else if (state == kFives) {
                state = kNinesAfterFives;
                info.fraction = before;
            }
            break;
        }
        case '5':
            if (info.digits == kMaskMaxDigits) return {MaskError::TooManyDigits, p};
            if (state == kNothing) {
                info.rightmost = p;
                state = kFives;
            } else if (state != kFives) {
                return {MaskError::Misplaced, p};
            }
            ++info.digits;
            info.leftmost = p;
            info.fill = ' ';
            break;
        case '.':
        case ',': {
            const int kind = c == '.' ? kPointDecimal : kCommaDecimal;
            // Only a run of plain 9s turns a separator into the decimal one. In 9,999 the comma is
            // decimal and gives 3 fraction digits; in 9,999.99 the point has already taken that
            // part and the comma is a literal. A second separator of the decimal kind is an error;
            // in other states it passes as text.
            if (state == kNines) {
                state = kind;
                info.fraction = info.digits;
            } else if (state == kind) {
                return {MaskError::Duplicate, p};
            }
            break;
        }
        case '0':
        case '*':
        case '>':
            // The fill character needs 9s to its right, and only one may stand in the mantissa.
            // Directly left of a run of 5s it is refused.
            if (state == kNothing || state == kFives || state == kClosed) return {MaskError::Misplaced, p};
            if (info.digits == kMaskMaxDigits) return {MaskError::TooManyDigits, p};
            // A floating mask shifts the text before its digits, so a '>' in the first position,
            // with nothing before it, is refused.
            if (c == '>' && p == 1) return {MaskError::Misplaced, p};
            ++info.digits;
            info.leftmost = p;
            info.fill = c;
            closeDigits(state, info);
            state = kClosed;
            break;
        case '+':
        case '-':
            if (m.isExponentStart(p - 1)) break; // the exponent's sign
            if (info.hasSign) return {MaskError::Duplicate, p};
            info.hasSign = true;
            break;
        case 'C':
        case 'D':
            if (m.isPairSign(p)) {
                if (info.hasSign) return {MaskError::Duplicate, p};
                info.hasSign = true;
            }
            break;
        case 'E':
        case 'e':
            if (!m.isExponentStart(p)) break;
            if (info.exponentPos != 0) return {MaskError::Duplicate, p};
            if (state >= kFives && state <= kCommaDecimal) return {MaskError::Misplaced, p};
            if (info.digits > 2) return {MaskError::TooManyDigits, p};
            info.exponentPos = p;
            info.exponentDigits = info.digits;
            // The counts start again for the mantissa. leftmost and rightmost follow by
            // themselves, because the next digit met in state kNothing sets both. With no digit to
            // the left, as in E+99 alone, the state stays kNothing and the check ends in NoDigit.
            info.digits = 0;
            info.fraction = 0;
            info.fill = ' ';
            state = kNothing;
            break;
        default: break;
        }
    }
    if (state == kNothing) return {MaskError::NoDigit, 0};
    closeDigits(state, info);
    return {};
}

// The code of every digit position, from the fill character and the sign.
EditCode digitCode(const MaskInfo& info, bool first)
{
    switch (info.fill) {
    // Only the first position of a zero-filled mask can show the minus when there is no sign
    // position; the ones after it must show zeros.
    case '0': return info.hasSign || !first ? EditCode::DigitZero : EditCode::DigitZeroFirst;
    case '*': return info.hasSign ? EditCode::DigitStarSign : EditCode::DigitStar;
    case '>': return info.hasSign ? EditCode::DigitFloatSign : EditCode::DigitFloat;
    default: return info.hasSign ? EditCode::DigitBlankSign : EditCode::DigitBlank;
    }
}

bool isDigitChar(unsigned char c) { return c == '9' || c == '5' || c == '0' || c == '*' || c == '>'; }

// Second pass, run only after checkMask succeeded, since placing the signs needs the final
// leftmost and rightmost. It goes from left to right and gives one code per mask character except
// for quotes, which give none. ->,999.99 becomes the header 0, 6, 2 and 9 codes: 12 bytes.
MaskFault emitProgram(const Mask& m, const MaskInfo& info, std::vector<std::uint8_t>& prog)
{
    prog = {static_cast<std::uint8_t>(info.exponentPos != 0 ? 1 : 0), static_cast<std::uint8_t>(info.digits),
            static_cast<std::uint8_t>(info.fraction)};
    auto emit = [&](EditCode code) { prog.push_back(static_cast<std::uint8_t>(code)); };
    bool quoted = false;
    bool firstDigit = true;
    for (int p = 1; p <= m.length(); ++p) {
        const unsigned char c = m.at(p);
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // The exponent's sign is compiled as a digit code, which the formatter fills from the
        // exponent's own characters. A two-digit exponent leaves p on the sign, so the loop
        // compiles the two 9s next as digit positions; a single digit gets its own code here.
        if (!quoted && p == info.exponentPos) {
            emit(c == 'E' ? EditCode::ExponentUpper : EditCode::ExponentLower);
            emit(EditCode::DigitBlank); // the exponent's sign
            ++p;
            if (info.exponentDigits == 1) {
                emit(EditCode::ExponentDigit);
                ++p;
            }
            continue;
        }
        if (!quoted && isDigitChar(c)) {
            emit(digitCode(info, firstDigit));
            firstDigit = false;
            continue;
        }
        if (!quoted && (c == '+' || c == '-')) {
            if (p != info.leftmost - 1 && p != info.rightmost + 1) return {MaskError::Misplaced, p};
            emit(c == '+' ? EditCode::SignPlus : EditCode::SignMinus);
            continue;
        }
        if (!quoted && m.isPairSign(p)) {
            // The pair may stand directly before the digits, or directly after them if it also
            // ends the mask. It is two characters wide, hence the 2, and its code is written twice
            // to keep one code per output character.
            const bool before = p == info.leftmost - 2;
            const bool after = p == info.rightmost + 1 && p + 1 == m.length();
            if (!before && !after) return {MaskError::Misplaced, p};
            const EditCode code = c == 'C' ? EditCode::CreditPair : EditCode::DebitPair;
            emit(code);
            emit(code);
            ++p;
            continue;
        }
        // A literal; bytes below 21 would read as codes and cannot stand in a mask.
        if (c < kEditFirstLiteral) return {MaskError::Misplaced, p};
        prog.push_back(c);
    }
    return {};
}

// --- formatting ------------------------------------------------------------

bool isDigitCode(std::uint8_t code)
{
    return code >= static_cast<std::uint8_t>(EditCode::DigitBlank) &&
           code <= static_cast<std::uint8_t>(EditCode::DigitStar);
}

// A program is formatted only when its header and codes hang together: the
// mantissa has as many digit codes as the header says, and an exponent is a
// letter, a sign code and a one- or two-digit exponent.
bool programValid(std::span<const std::uint8_t> prog)
{
    const int expFlag = prog[0];
    const int digits = prog[1];
    const int fraction = prog[2];
    // The caller has made sure that the three header bytes are there. With at most 18 digits, and
    // as many mantissa digit codes as digits, the formatter does not run past the 18 characters of
    // a NumberStream.
    if (expFlag > 1 || digits < 1 || digits > kMaskMaxDigits || fraction > digits) return false;
    int mantissaDigits = 0;
    int letters = 0;
    for (std::size_t k = kEditHeaderBytes; k < prog.size(); ++k) {
        const std::uint8_t code = prog[k];
        // Literals and the two sign codes 0 and 1 may stand anywhere. Code values without a
        // meaning, such as 2 or 18, reach the default case below and make the program invalid.
        if (code >= kEditFirstLiteral || code <= 1) continue;
        switch (static_cast<EditCode>(code)) {
        case EditCode::ExponentUpper:
        case EditCode::ExponentLower: {
            ++letters;
            // After the letter comes a sign code and then either ExponentDigit or two digit codes.
            // k jumps over them, so they are left out of the mantissa count.
            const bool one = k + 2 < prog.size() && isDigitCode(prog[k + 1]) &&
                             prog[k + 2] == static_cast<std::uint8_t>(EditCode::ExponentDigit);
            const bool two = k + 3 < prog.size() && isDigitCode(prog[k + 1]) && isDigitCode(prog[k + 2]) &&
                             isDigitCode(prog[k + 3]);
            if (!one && !two) return false;
            k += one ? 2 : 3;
            break;
        }
        case EditCode::CreditPair:
        case EditCode::DebitPair:
            if (k + 1 >= prog.size() || prog[k + 1] != code) return false;
            ++k;
            break;
        default:
            if (!isDigitCode(code)) return false;
            ++mantissaDigits;
            break;
        }
    }
    return mantissaDigits == digits && letters == expFlag;
}

// The number as the digit positions read it: `digits` characters, leading
// blanks, a minus sign in the blank before the first significant digit when
// there is room for it, and the digits; the exponent as sign and two digits.
struct NumberStream {
    std::array<char, kMaskMaxDigits> chars{};
    std::array<char, 3> exponent{'+', '0', '0'};
    bool negative = false;
    bool stars = false; // replaced by asterisks: counts as unsigned
};

// Rounds the number to the mask's digits and fraction, turns it into text and keeps the characters
// that belong to digit positions. In the exponent form both calls get -1 in place of a fraction.
// If a step reports overflow, or the rounding an invalid number, the whole stream becomes
// asterisks and negative stays false.
NumberStream numberStream(ConstByteArea number, int numberLength, int digits, int fraction, bool exponentForm)
{
    NumberStream s;
    auto starred = [&] {
        s.chars.fill('*');
        s.exponent.fill('*');
        s.stars = true;
        return s;
    };
    std::array<std::uint8_t, kDbNumberBytes> source{};
    std::copy_n(number.begin(), numberLength, source.begin());
    std::array<std::uint8_t, kDbNumberBytes> rounded{};
    int roundedLength = 0;
    NumResult r = NumResult::exact;
    s49numroundfit(source, 1, numberLength, rounded, 1, digits, exponentForm ? -1 : fraction, roundedLength,
                   r);
    if (r == NumResult::overflow || r == NumResult::invalid) return starred();

    std::array<char, 32> text{};
    int width = 0;
    s03numtotext(rounded, 1, digits, exponentForm ? -1 : fraction, digits, text, 1, width, r);
    if (r == NumResult::overflow || width < 1) return starred();

    // Sign position and digit positions: the point is never read, nor the
    // zero before it when all digits are fraction digits.
    std::array<char, 32> kept{};
    int n = 0;
    if (exponentForm) {
        // "sd.dddE+xx": sign position, mantissa digits, exponent.
        kept[n++] = text[0];
        int t = 1;
        for (int i = 0; i < digits; ++i, ++t) {
            if (text[static_cast<std::size_t>(t)] == '.') ++t;
            kept[n++] = text[static_cast<std::size_t>(t)];
        }
        const auto e = static_cast<std::size_t>(width - 3);
        int x = (text[e + 1] - '0') * 10 + (text[e + 2] - '0');
        if (text[e] == '-') x = -x;
        // The text has one digit before the point, the mask may have more. With 999.99E+99, 12345
        // reads 1.2345E+04; 5 - 1 - 2 = 2 is taken from the exponent, and the output is
        // 123.45E+02.
        x -= digits - 1 - fraction; // the mantissa keeps the mask's integer and fraction digits
        const int ax = x < 0 ? -x : x;
        s.exponent = {x < 0 ? '-' : '+', static_cast<char>('0' + ax / 10 % 10),
                      static_cast<char>('0' + ax % 10)};
    } else {
        for (int t = 0; t < width; ++t) {
            const char c = text[static_cast<std::size_t>(t)];
            if (c == '.') continue;
            if (fraction == digits && c == '0' && text[static_cast<std::size_t>(t + 1)] == '.') continue;
            kept[n++] = c;
        }
    }
    if (n < digits) return starred();
    // The minus is looked for in all kept characters, before only the last `digits` of them are
    // copied: -123 in three positions leaves 123 in chars, and negative alone still tells the
    // sign.
    s.negative = std::find(kept.begin(), kept.begin() + n, '-') != kept.begin() + n;
    std::copy(kept.begin() + (n - digits), kept.begin() + n, s.chars.begin());
    return s;
}

// Turns one stream character into the output of its position. Blanks become the mask's fill, and
// the minus shows only under codes of a mask without a sign position. Example: -12 through 0999
// has the stream blank, -, 1, 2; the first position shows '-' for the blank and the second '0' for
// the minus, giving -012.
char showDigit(EditCode code, char c, bool negative, bool minusSeen, bool& noFit)
{
    noFit = false;
    if (c == ' ') {
        switch (code) {
        case EditCode::DigitZero: return '0';
        case EditCode::DigitZeroFirst: return negative ? '-' : '0';
        case EditCode::DigitStarSign:
        case EditCode::DigitStar: return '*';
        default: return ' ';
        }
    }
    if (c == '-') {
        switch (code) {
        case EditCode::DigitBlank:
        case EditCode::DigitZeroFirst:
        case EditCode::DigitFloat:
        case EditCode::DigitStar: return '-';
        case EditCode::DigitZero: return '0';
        case EditCode::DigitStarSign: return '*';
        default: return ' ';
        }
    }
    // A digit (or an asterisk of a number that did not fit). Without a sign
    // position a negative number needs room for its minus sign.
    const bool needsMinus = code == EditCode::DigitBlank || code == EditCode::DigitZeroFirst ||
                            code == EditCode::DigitFloat || code == EditCode::DigitStar;
    // A digit reached with the minus still unseen means that the digits take every position: -123
    // through 999 has no room and shows ***.
    if (needsMinus && negative && !minusSeen) {
        noFit = true;
        return '*';
    }
    return c;
}

} // namespace

std::int32_t i40linkcheck() { return 219000816; }

void i40compilemask(ByteArea buffer, std::int16_t capacity, std::int16_t& length, MaskError& error,
                    std::int16_t& errorPos)
{
    const int len = std::max<int>(length, 0);
    const auto room =
        static_cast<int>(std::min<std::int64_t>(capacity, static_cast<std::int64_t>(buffer.size())));
    errorPos = 0;
    // A mask of len characters compiles to at most len codes, so this one test before compiling
    // also covers the move at the end.
    if (len + kEditHeaderBytes > room) {
        error = MaskError::TooLong;
        errorPos = static_cast<std::int16_t>(len);
        return;
    }
    const Mask mask(buffer, len);
    MaskInfo info;
    MaskFault fault = checkMask(mask, info);
    // The program is built apart from the buffer: the mask is still being read there, and a fault
    // in the second pass must leave it as it was.
    std::vector<std::uint8_t> prog;
    if (fault.error == MaskError::None) fault = emitProgram(mask, info, prog);
    error = fault.error;
    if (error != MaskError::None) {
        errorPos = static_cast<std::int16_t>(fault.position);
        return;
    }
    s10mv(prog, 1, buffer, 1, static_cast<std::int32_t>(prog.size()), MoveName::s10mv10);
    length = static_cast<std::int16_t>(prog.size());
}

void i40checkmask(ConstByteArea text, std::int16_t length, MaskError& error, std::int16_t& errorPos)
{
    const int len = std::clamp<int>(length, 0, static_cast<int>(text.size()));
    MaskInfo info;
    const MaskFault fault = checkMask(Mask(text, len), info);
    error = fault.error;
    errorPos = static_cast<std::int16_t>(fault.position);
}

void i40defaultprogram(std::int16_t digits, std::int16_t fraction, std::uint16_t separators, ByteArea buffer,
                       std::int16_t capacity, std::int16_t& length, MaskError& error)
{
    length = 0;
    if (digits < 1 || digits > kMaskMaxDigits || fraction < -1 || fraction > digits) {
        error = MaskError::TooManyDigits;
        return;
    }
    const bool exponentForm = fraction == -1;
    const int fractionDigits = exponentForm ? digits - 1 : fraction;
    // All fraction digits: one integer digit before them, which 18 of them leave no room for.
    const int total = fraction == digits ? digits + 1 : digits;
    if (total > kMaskMaxDigits) {
        error = MaskError::TooManyDigits;
        return;
    }
    const int integerDigits = total - fractionDigits;
    const auto group = static_cast<std::uint8_t>(separators & 0xFF);
    const auto decimal = exponentForm ? std::uint8_t{'.'} : static_cast<std::uint8_t>(separators >> 8);
    // Bytes below 21 would read as codes, as in a mask.
    if ((group != 'N' && group < kEditFirstLiteral) || (fractionDigits > 0 && decimal < kEditFirstLiteral)) {
        error = MaskError::Misplaced;
        return;
    }

    std::vector<std::uint8_t> prog{
        static_cast<std::uint8_t>(exponentForm ? 1 : 0), static_cast<std::uint8_t>(total),
        static_cast<std::uint8_t>(fractionDigits), static_cast<std::uint8_t>(EditCode::SignMinus)};
    constexpr auto kDigit = static_cast<std::uint8_t>(EditCode::DigitFloatSign);
    for (int i = integerDigits; i >= 1; --i) {
        prog.push_back(kDigit);
        // i - 1 integer positions are still to come. A separator goes in when that is a multiple
        // of three but not zero: 4 integer digits give d,ddd, and none follows the last.
        if (i > 1 && (i - 1) % 3 == 0 && group != 'N') prog.push_back(group);
    }
    if (fractionDigits > 0) {
        prog.push_back(decimal);
        prog.insert(prog.end(), static_cast<std::size_t>(fractionDigits), kDigit);
    }
    if (exponentForm) {
        prog.insert(prog.end(), {static_cast<std::uint8_t>(EditCode::ExponentUpper),
                                 static_cast<std::uint8_t>(EditCode::DigitBlank), kDigit, kDigit});
    }
    const auto room = std::min<std::int64_t>(capacity, static_cast<std::int64_t>(buffer.size()));
    if (static_cast<std::int64_t>(prog.size()) > room) {
        error = MaskError::TooLong;
        return;
    }
    s10mv(prog, 1, buffer, 1, static_cast<std::int32_t>(prog.size()), MoveName::s10mv10);
    length = static_cast<std::int16_t>(prog.size());
    error = MaskError::None;
}

// Works in two stages: numberStream gives the characters for the digit positions, then the loop
// walks the codes and places them, with k as both code and output index. 12.5 through 9,999.99 has
// the stream blank, blank, 1250; the comma falls among leading blanks and is blanked too, and the
// result is three blanks and 12.50.
void i40formatnumber(ConstByteArea program, std::int16_t programLength, ConstByteArea number,
                     std::int16_t numberLength, ByteArea output, std::int16_t& outputLength,
                     FormatError& error)
{
    outputLength = 0;
    if (numberLength < 1 || numberLength > kDbNumberBytes ||
        static_cast<std::size_t>(numberLength) > number.size() || programLength < kEditHeaderBytes ||
        static_cast<std::size_t>(programLength) > program.size()) {
        error = FormatError::BadInput;
        return;
    }
    const auto prog = program.first(static_cast<std::size_t>(programLength));
    if (!programValid(prog)) {
        error = FormatError::BadInput;
        return;
    }
    const bool exponentForm = prog[0] == 1;
    const int digits = prog[1];
    const NumberStream num = numberStream(number, numberLength, digits, prog[2], exponentForm);
    error = num.stars ? FormatError::NoFit : FormatError::None;

    const int count = programLength - kEditHeaderBytes;
    s10fillchecked(output, 1, count, ' ');
    auto out = output.first(static_cast<std::size_t>(count));

    int zone = 0;          // 0 before the digits, 1 among shown leading blanks, 2 after
    int next = 0;          // next character of the number
    int exponentNext = -1; // next character of the exponent, once its letter is shown
    bool minusSeen = false;
    bool failed = false; // a position did not fit: the rest shows '*'
    int firstDigitOut = -1;
    bool floated = false;
    const bool negative = num.negative;

    for (int k = 0; k < count; ++k) {
        const std::uint8_t code = prog[static_cast<std::size_t>(k + kEditHeaderBytes)];
        char ch = ' ';
        if (code >= kEditFirstLiteral) {
            // Separators between suppressed leading digits are blanked with them; text before the
            // first digit position is kept, as zone is still 0 there.
            ch = zone == 1 ? ' ' : static_cast<char>(code);
        } else if (isDigitCode(code) && exponentNext >= 0) {
            // Once the letter is out, digit codes read the exponent: sign, tens, ones. min keeps
            // the index on the last of the three for any digit code that follows.
            ch = failed ? '*' : num.exponent[static_cast<std::size_t>(std::min(exponentNext, 2))];
            ++exponentNext;
        } else if (isDigitCode(code)) {
            const auto dc = static_cast<EditCode>(code);
            if (failed) {
                ch = '*';
            } else {
                const char c = num.chars[static_cast<std::size_t>(next++)];
                bool noFit = false;
                ch = showDigit(dc, c, negative, minusSeen, noFit);
                if (c == '-') minusSeen = true;
                if (noFit) {
                    failed = true;
                    error = FormatError::NoFit;
                }
            }
            zone = ch == ' ' ? 1 : 2;
            if (dc == EditCode::DigitFloat || dc == EditCode::DigitFloatSign) {
                if (firstDigitOut < 0) firstDigitOut = k;
                if (!floated && ch != ' ') {
                    // The text before the digits moves right to stand next to them.
                    floated = true;
                    const int shift = k - firstDigitOut;
                    if (shift > 0) {
                        // With -12.5 through ->,999.99 the first digit shows at index 4 and the
                        // first floating position is 1, so the '-' moves from 0 to 3 and the line
                        // reads as three blanks and -12.50. Source and target can overlap, which
                        // is why the copy runs from the back; the blanks go in after it.
                        std::copy_backward(out.begin(), out.begin() + firstDigitOut, out.begin() + k);
                        std::fill_n(out.begin(), shift, ' ');
                    }
                }
            }
        } else {
            switch (static_cast<EditCode>(code)) {
            case EditCode::SignMinus: ch = negative ? '-' : ' '; break;
            case EditCode::SignPlus: ch = negative ? '-' : num.stars ? ' ' : '+'; break;
            case EditCode::ExponentUpper:
            case EditCode::ExponentLower:
                ch = code == static_cast<std::uint8_t>(EditCode::ExponentUpper) ? 'E' : 'e';
                exponentNext = 0;
                break;
            case EditCode::ExponentDigit:
                // One position can only show an exponent below 10; +12 shows an asterisk and sets
                // NoFit.
                if (!failed && num.exponent[1] == '0') {
                    ch = num.exponent[2];
                } else {
                    ch = '*';
                    error = FormatError::NoFit;
                }
                exponentNext = 3;
                break;
            case EditCode::CreditPair:
            case EditCode::DebitPair: {
                const bool shown = negative || num.stars;
                const bool credit = code == static_cast<std::uint8_t>(EditCode::CreditPair);
                // The pair has two equal code bytes, which programValid has checked, so the first
                // letter is written here and the second takes the next output position.
                out[static_cast<std::size_t>(k)] = shown ? (credit ? 'C' : 'D') : ' ';
                ++k;
                ch = shown ? (credit ? 'R' : 'B') : ' ';
                break;
            }
            default: break;
            }
        }
        out[static_cast<std::size_t>(k)] = static_cast<unsigned char>(ch);
    }
    outputLength = static_cast<std::int16_t>(count);
}
