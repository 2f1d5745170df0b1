// vfc74 (field value conversion).
#include "vfc74_convert.h"

#include <algorithm>
#include <cstdlib>

#include "common_state.h"
#include "dbnumber.h"
#include "vdg71_tonumber.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vin40_numbermasks.h"

namespace {

// Turns a variable element into the text a field shows, and typed input back into element text. On
// the way out, f74valuetext loads rc.workValue1, f74fieldconvert applies the format to that same
// value, and f74piecetext cuts a value down to one field's piece. On the way in, f74stripfill
// trims the typed text and f74mergeinput lays it over the old value. The double-byte helpers take
// the mode and shift codes from the common state; the balance, repair and join routines do not
// test the mode themselves, so callers must know that shift sections are in use.
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kMixedShift = 1; // sections between SO and SI
constexpr std::uint8_t kMixedHigh = 2;  // bytes of 128 or more start a pair
constexpr std::uint8_t kFirstHighByte = 128;

const TermInfo& term() { return gCommonState->screen.termInfo; }

bool defined(const TypedValue& v) { return v.type != 0 && v.length > 0; }

// Keeps type and length in step: the length is held within the buffer, and 0 makes the value
// undefined (type 0) while anything longer makes it text (type 1). The data bytes are not touched,
// so they must be written separately.
void setLength(TypedValue& v, std::int32_t length)
{
    v.length = static_cast<std::int16_t>(std::clamp<std::int32_t>(length, 0, kTypedValueData));
    v.type = v.length > 0 ? 1 : 0;
}

std::span<std::uint8_t> textOf(TypedValue& v)
{
    return std::span(v.data).first(
        static_cast<std::size_t>(std::clamp<std::int32_t>(v.length, 0, kTypedValueData)));
}

std::int32_t trimmedLength(std::span<const std::uint8_t> text, std::int32_t length)
{
    while (length > 0 && text[static_cast<std::size_t>(length - 1)] == kBlank) --length;
    return length;
}

void trimLeft(TypedValue& v)
{
    // The scan below stops at the last character, so a text of blanks shrinks to one blank and
    // stays defined.
    if (!defined(v) || v.length <= 1) return;
    const auto text = textOf(v);
    std::size_t i = 0;
    while (i + 1 < text.size() && text[i] == kBlank) ++i;
    if (i == 0) return;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), text.begin());
    setLength(v, v.length - static_cast<std::int32_t>(i));
}

void rightAlign(TypedValue& v, std::int32_t width)
{
    width = std::min(width, kTypedValueData);
    if (!defined(v) || v.length >= width) return;
    const auto shift = static_cast<std::ptrdiff_t>(width - v.length);
    const auto text = textOf(v);
    // The ranges overlap and the text moves right, so it is copied from its end. Width 6 with
    // "123" gives a shift of 3: three blanks, then the digits.
    std::copy_backward(text.begin(), text.end(), text.end() + shift);
    std::fill_n(v.data.begin(), shift, kBlank);
    setLength(v, width);
}

// Kind 2: the text read as a number and edited with the compiled mask on
// the stack.
void editNumber(ExecContext& ec, RunContext& rc)
{
    TypedValue& text = *rc.workValue1;
    DbNumber number{};
    bool read = false;
    if (defined(text)) d71texttonumber(ec, text, number, read);
    // The mask comes off the stack even when the text was no number; leaving before this would
    // strand it there. The text then stays unedited.
    Handle mask = d72popvalue(rc);
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, mask, BlockType::string, status);
    TypedValue& program = *rc.workValue2;
    d72valuetotyped(rc, mask, program);
    d70release(rc, mask);
    if (!read) return;
    std::int16_t outLength = static_cast<std::int16_t>(kTypedValueData);
    // Stays set when the mask program is no longer than its header, so the text is emptied just as
    // after a failed edit.
    FormatError error = FormatError::BadInput;
    if (program.length > kEditHeaderBytes) {
        i40formatnumber(std::span(program.data).first(static_cast<std::size_t>(program.length)),
                        program.length, number.bytes, kDbNumberBytes, text.data, outLength, error);
    }
    if (error != FormatError::None) {
        setLength(text, 0);
        return;
    }
    setLength(text, outLength);
}

bool mixedShift() { return term().doubleByteMode == kMixedShift; }

} // namespace

std::int32_t f74linkcheck() { return 219020228; }

void f74valuetext(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index)
{
    TypedValue& text = *rc.workValue1;
    // Emptied first, so an error set earlier or a failed conversion leaves an undefined value, not
    // the text of a previous field.
    setLength(text, 0);
    if (ec.errorFlag != 0) return;
    Handle h = d73varget(ec, rc, variable, index == 0 ? kWholeVariable : index);
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, h, BlockType::string, status);
    if (status == HeapStatus::ok) d72valuetotyped(rc, h, text);
    d70release(rc, h);
}

void f74fieldconvert(ExecContext& ec, RunContext& rc, const FieldFormat& format, std::int32_t fieldLength)
{
    TypedValue& v = *rc.workValue1;
    switch (format.kind) {
    // Pops the compiled mask, so the caller must have pushed it for this kind and for no other.
    case kFormatMask: editNumber(ec, rc); break;
    case kFormatUpper: f74uppercase(textOf(v)); break;
    case kFormatLower: f74lowercase(textOf(v)); break;
    default: break;
    }
    if (defined(v)) {
        if (format.arg == kFormatArgTrimLeft) trimLeft(v);
        if (format.arg == kFormatArgRightAlign) rightAlign(v, fieldLength);
    }
    // Trailing blanks go only when the text is cut: "AB   CDE" in a field of 5 is cut to "AB   "
    // and ends with length 2. A negative fieldLength means no limit.
    if (fieldLength >= 0 && fieldLength < v.length) setLength(v, trimmedLength(v.data, fieldLength));
}

void f74piecetext(RunContext&, TypedValue& value, const FormField& field)
{
    // The absolute value is the 1-based start of the piece in the whole text: with 11 and a length
    // of 25, characters 11 to 25 move to the front and the length becomes 15.
    const std::int32_t n = std::abs(field.occurrences);
    if (n <= 1) return;
    const std::int32_t length = defined(value) ? value.length : 0;
    // Tested before the shift, which may drop the only shift-out byte.
    const bool sections = mixedShift() && f74hasshiftout(value.data, length);
    if (n > length) {
        setLength(value, 0);
        return;
    }
    const auto text = textOf(value);
    std::copy(text.begin() + n - 1, text.end(), text.begin());
    setLength(value, length - n + 1);
    if (!sections) return;
    // Only the part that fits the field is checked and repaired, since the field's end may cut
    // through a section.
    const std::int32_t m = std::min<std::int32_t>(value.length, field.length);
    if (m >= 1 && !f74dbcsbalanced(value.data, m)) {
        std::int32_t kind = 0;
        f74dbcsrepair(value.data, m, kind);
    }
}

void f74stripfill(InputField& input, std::uint8_t fill)
{
    auto& t = input.text;
    std::int32_t length = std::clamp<std::int32_t>(input.length, 0, static_cast<std::int32_t>(t.size()));
    auto at = [&t](std::int32_t i) { return static_cast<std::uint8_t>(t[static_cast<std::size_t>(i - 1)]); };
    if (length == 0) {
        // An empty field of fill characters reads as one blank.
        if (fill != kBlank) {
            t[0] = static_cast<char>(kBlank);
            length = 1;
        }
        input.length = static_cast<std::int16_t>(length);
        return;
    }
    while (length > 1 && (at(length) == fill || at(length) == kBlank)) --length;
    // A single fill character left over means nothing was entered. With '_' as fill, a field of
    // blanks keeps one blank and so differs from an untouched one.
    if (length == 1 && at(1) == fill) length = 0;
    // The last character is no fill after the trimming above, so the scan stops before it. With
    // '_' as fill, "__AB_" is first cut to "__AB" and then becomes "AB".
    if (length > 1 && fill != kBlank && at(1) == fill) {
        std::int32_t first = 1;
        while (first < length && at(first) == fill) ++first;
        std::copy(t.begin() + first - 1, t.begin() + length, t.begin());
        length -= first - 1;
    }
    input.length = static_cast<std::int16_t>(length);
}

void f74mergeinput(std::int32_t start, std::int32_t width, const InputField& input, TypedValue& value)
{
    start = std::max(start, 1);
    width = std::max(width, 0);
    const std::int32_t u =
        std::clamp<std::int32_t>(input.length, 0, static_cast<std::int32_t>(input.text.size()));
    std::int32_t length = defined(value) ? value.length : 0;
    const std::int32_t oldLength = length;
    auto put = [&value](std::int32_t pos, std::int32_t n, std::uint8_t c) {
        const std::int32_t end = std::min(pos + n - 1, kTypedValueData);
        if (end >= pos) std::fill(value.data.begin() + pos - 1, value.data.begin() + end, c);
    };
    auto copy = [&](std::int32_t pos) {
        const std::int32_t n = std::clamp(kTypedValueData - pos + 1, 0, u);
        std::copy_n(input.text.begin(), n, value.data.begin() + pos - 1);
    };
    // A start beyond the buffer leaves the value wholly unchanged.
    if (start > kTypedValueData) return;
    // Blanks fill the gap between the old end and the field: length 3 and start 6 blank positions
    // 4 and 5.
    if (start > length + 1) put(length + 1, start - length - 1, kBlank);
    // The old value reaches the field's end, so its length and the text behind the field stay.
    // With length 10, start 3, width 4 and input "XY", positions 5 and 6 become blank and 7 to 10
    // are kept.
    if (length >= start + width - 1) {
        copy(start);
        if (u < width) put(start + u, width - u, kBlank);
    } else {
        copy(start);
        // Here the input sets the new end: length 5, start 3, width 4 and "XY" give length 4,
        // dropping the old fifth character. Nothing typed into an empty value keeps it undefined.
        length = oldLength == 0 && u == 0 ? 0 : start + u - 1;
    }
    setLength(value, length);
}

bool f74hasshiftout(std::span<const std::uint8_t> text, std::int32_t length)
{
    // Outside mode 1 the shift-out code is an ordinary byte, so the answer is false.
    if (!mixedShift() || text.empty()) return false;
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int32_t>(length, 1, static_cast<std::int32_t>(text.size())));
    return std::find(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), term().shiftOut) !=
           text.begin() + static_cast<std::ptrdiff_t>(n);
}

// Walks the text looking for shift-out and shift-in in turn and judges the last byte separately.
// Outside a section that byte must not open one; inside, it must be the shift-in. SO, two bytes,
// SI is balanced at length 4 but not at length 3. A length below 1 counts as balanced.
bool f74dbcsbalanced(std::span<const std::uint8_t> text, std::int32_t length)
{
    const std::int32_t l = std::min<std::int32_t>(length, static_cast<std::int32_t>(text.size()));
    if (l < 1) return true;
    const std::uint8_t so = term().shiftOut;
    const std::uint8_t si = term().shiftIn;
    auto at = [&text](std::int32_t i) { return text[static_cast<std::size_t>(i - 1)]; };
    std::uint8_t expected = so;
    std::int32_t i = 1;
    while (i != l) {
        while (i < l && at(i) != expected) ++i;
        if (i < l) {
            ++i;
            expected = expected == so ? si : so;
        }
    }
    return expected == so ? at(l) != so : at(l) == si;
}

// Closes the section begun by the last shift-out, which it takes to be open, so the caller has to
// check the balance first. The length never changes; bytes at the end are overwritten, and kind
// reports how, 0 meaning no shift-out was found.
void f74dbcsrepair(std::span<std::uint8_t> text, std::int32_t length, std::int32_t& kind)
{
    kind = 0;
    const std::int32_t l = std::min<std::int32_t>(length, static_cast<std::int32_t>(text.size()));
    const auto first = text.begin();
    const auto end = first + std::max(l, 0);
    const auto so =
        std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(first), term().shiftOut);
    if (so == std::make_reverse_iterator(first)) return;
    const auto i = static_cast<std::int32_t>(std::distance(first, so.base())); // 1-based position of the SO
    // At most two bytes follow the shift-out, too few for a pair and a shift-in, so the section is
    // blanked from the shift-out on and kind becomes 6 to 8.
    if (i >= l - 2) {
        std::fill(first + i - 1, end, kBlank);
        kind = l - i + 6;
    } else if ((l - i) % 2 != 0) {
        // An odd count has a spare byte for the shift-in: with l 10 and the shift-out at 5, pairs
        // fill 6 to 9 and the shift-in goes to 10.
        text[static_cast<std::size_t>(l - 1)] = term().shiftIn;
        kind = 1;
    } else {
        // An even count gives up its last pair: with l 10 and the shift-out at 4, the shift-in
        // goes to 9 and a blank to 10.
        text[static_cast<std::size_t>(l - 2)] = term().shiftIn;
        text[static_cast<std::size_t>(l - 1)] = kBlank;
        kind = 2;
    }
}

void f74checkrepair(std::span<std::uint8_t> text, std::int32_t length, std::int32_t& kind)
{
    kind = 0;
    if (f74hasshiftout(text, length) && !f74dbcsbalanced(text, length)) f74dbcsrepair(text, length, kind);
}

void f74joinsections(std::span<std::uint8_t> text, std::int32_t& length)
{
    std::int32_t l = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size()));
    const std::uint8_t so = term().shiftOut;
    const std::uint8_t si = term().shiftIn;
    for (std::int32_t i = 0; i < l; ++i) {
        if (text[static_cast<std::size_t>(i)] != si) continue;
        std::int32_t j = i + 1;
        while (j < l && text[static_cast<std::size_t>(j)] == kBlank) ++j;
        if (j < l && text[static_cast<std::size_t>(j)] == so) {
            // Drops the shift-in, the blanks and the next shift-out, so two sections become one:
            // with them at indexes 4, 5 and 6, the bytes from 7 on move to 4 and the length falls
            // by 3.
            std::copy(text.begin() + j + 1, text.begin() + l, text.begin() + i);
            l -= j - i + 1;
            // The byte moved to i has not been looked at yet and may itself be a shift-in.
            --i;
        }
    }
    length = trimmedLength(text, l);
}

bool f74hasdbcs2(std::span<const std::uint8_t> text, std::int32_t length)
{
    if (term().doubleByteMode != kMixedHigh) return false;
    const auto n = static_cast<std::ptrdiff_t>(
        std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size())));
    return std::any_of(text.begin(), text.begin() + n, [](std::uint8_t c) { return c >= kFirstHighByte; });
}

bool f74endsinpair2(std::span<const std::uint8_t> text, std::int32_t length)
{
    if (term().doubleByteMode != kMixedHigh) return false;
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size())));
    // The walk has to begin at the front, because a byte of 128 or more may also be the second
    // half of a pair. Bytes 200, 200 end cleanly, while 200, 65, 200 end in half a pair.
    std::size_t i = 0;
    while (i < n) {
        if (text[i] < kFirstHighByte) {
            ++i;
        } else if (i + 1 == n) {
            return true;
        } else {
            i += 2;
        }
    }
    return false;
}

void f74lowercase(std::span<std::uint8_t> text)
{
    // Only A to Z change, whatever the locale; the length stays the same.
    for (std::uint8_t& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    }
}

void f74uppercase(std::span<std::uint8_t> text)
{
    for (std::uint8_t& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    }
}
