// vdg80 (date and time formats): DATE and TIME conversions, the validity
// tests and the date/time mask system call.
#include "vdg80_datetimeformats.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "opcodes.h"
#include "rt.h"
#include "vdg60_codeaccess.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg80_builtins.h"
#include "vin42_calendar.h"

namespace {

// Must match the digits that d80opconvertdatetime takes from RtGetDateTime: all eight of the date,
// but only the last six of the time.
constexpr std::string_view kFallbackDate = "YYYYMMDD";
constexpr std::string_view kFallbackTime = "HHMMSS";

using Internal = std::array<char, 8>;

// A value text read from an operand or an argument: at most 50 characters.
struct ValueText {
    std::array<char, kDateValueMax> text{};
    std::int32_t length = 0;
};

// An empty span passes, since there is no character to fail; the callers here hand over exactly
// eight characters.
bool digits(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Neither checks for digits nor guards against overflow, so callers must run digits() first and
// pass short pieces; "0229" builds up as 0, 2, 22, 229.
std::int32_t number(std::span<const char> text)
{
    std::int32_t n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n;
}

// The mask operand into `format`: the user's format when it is no string;
// false (and the format untouched) when it is longer than a mask can be.
bool popMask(ExecContext& ec, RunContext& rc, DatePart part, DateTimeFormat& format)
{
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, h, length)) {
        format = d80userformat(ec.commonState, part);
        return true;
    }
    // The length is tested before the copy, so an overlong mask never reaches format.text. The
    // handle is released on both outcomes.
    const bool fits = length <= kDateMaskMax;
    if (fits) {
        format = DateTimeFormat{};
        d70getbytes(rc, h, 1, format.text, 1, length);
        format.length = static_cast<std::int16_t>(length);
    }
    d70release(rc, h);
    return fits;
}

// The value operand: its first 50 characters without trailing blanks; false
// when it is no string.
bool popValue(ExecContext& ec, RunContext& rc, ValueText& value)
{
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, h, length)) return false;
    // The cut comes before the blanks are dropped: a 60-character string with blanks at 41 to 50
    // ends up 40 long, whatever follows. An all-blank string gets length 0 but still counts as a
    // value, so it does not select the current date or time.
    value.length = std::min(length, kDateValueMax);
    d70getbytes(rc, h, 1, value.text, 1, value.length);
    d70release(rc, h);
    while (value.length > 0 && value.text[static_cast<std::size_t>(value.length - 1)] == ' ') --value.length;
    return true;
}

// Works on the record in place, so it has to run before parse or format uses that record. Only
// message 0 is success; the error position is dropped.
bool compile(DateTimeFormat& format, DatePart part)
{
    std::int32_t message = 0;
    std::int16_t errorPos = 0;
    if (part == DatePart::Date)
        i41compiledate(format, message, errorPos);
    else
        i41compiletime(format, message, errorPos);
    return message == 0;
}

// The value read through a compiled format into the internal form.
bool parse(const DateTimeFormat& format, DatePart part, const ValueText& value, Internal& internal)
{
    std::int32_t message = 0;
    if (part == DatePart::Date)
        i41parsedate(format, value.text, value.length, internal, message);
    else
        i41parsetime(format, value.text, value.length, internal, message);
    return message == 0;
}

// Reports no status; callers judge the outcome by whether shown(text) is empty.
void format(const DateTimeFormat& compiled, DatePart part, const Internal& internal, DateTimeFormat& text)
{
    if (part == DatePart::Date)
        i41formatdate(compiled, internal, text);
    else
        i41formattime(compiled, internal, text);
}

// The text of a formatted record; empty when it has none.
std::span<const char> shown(const DateTimeFormat& text)
{
    // The clamp keeps a negative or oversized length from reaching outside the text array.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(text.length, 0, kDateTimeTextSize));
    return std::span<const char>(text.text).first(n);
}

} // namespace

DateTimeFormat d80userformat(const CommonState* cs, DatePart part)
{
    // The user's DAT, TIM and TIMSTMP settings; without a state, INTERNAL.
    if (cs == nullptr) {
        constexpr std::string_view kInternal = "INTERNAL";
        DateTimeFormat format = d80freemask(kInternal);
        i41formatkind(format);
        return format;
    }
    // Stamp leaves the switch for the return below it, so every path returns a format.
    switch (part) {
    case DatePart::Date: return cs->settings.dateFormat;
    case DatePart::Time: return cs->settings.timeFormat;
    case DatePart::Stamp: break;
    }
    return cs->settings.stampFormat;
}

DateTimeFormat d80freemask(std::span<const char> text)
{
    DateTimeFormat format;
    const std::size_t n = std::min(text.size(), format.text.size());
    std::copy_n(text.begin(), n, format.text.begin());
    format.length = static_cast<std::int16_t>(n);
    return format;
}

bool d80validinternaldate(std::span<const char, 8> date)
{
    // Must come first, because number() would turn other characters into meaningless values.
    if (!digits(date)) return false;
    const std::int32_t year = number(date.first<4>());
    const std::int32_t month = number(date.subspan<4, 2>());
    const std::int32_t day = number(date.subspan<6, 2>());
    // The order matters: the month is known to be 1 to 12 before i42daysinmonth is asked. 20230229
    // fails because day 29 exceeds the 28 days of that month.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= i42daysinmonth(year, month);
}

bool d80validinternaltime(std::span<const char, 8> time)
{
    // The first four digits, the hours, have no upper limit beyond being digits: "01005959" passes
    // as 100 hours, while "00126000" fails on minute 60.
    return digits(time) && number(time.subspan<4, 2>()) <= 59 && number(time.subspan<6, 2>()) <= 59;
}

void d80opconvertdatetime(ExecContext& ec, RunContext& rc, DatePart part)
{
    DateTimeFormat input;
    DateTimeFormat output;
    // All three operands are popped before anything is judged, so a refused mask still leaves the
    // stack balanced. The input mask lies on top, then the output mask, then the value.
    const bool inputFits = popMask(ec, rc, part, input);
    const bool outputFits = popMask(ec, rc, part, output);
    ValueText value;
    if (!popValue(ec, rc, value)) {
        // Now, read through the fallback mask.
        Internal date{};
        Internal time{};
        RtGetDateTime(date, time);
        const bool isDate = part == DatePart::Date;
        // The time comes as eight digits with four for the hours; the last six fit the fallback
        // mask, so "00143005" becomes "143005".
        const std::span<const char> now =
            isDate ? std::span<const char>(date) : std::span<const char>(time).last(6);
        std::copy(now.begin(), now.end(), value.text.begin());
        value.length = static_cast<std::int32_t>(now.size());
        // Only the mask is replaced, not inputFits: an overlong input mask still gives null when
        // there is no value.
        input = d80freemask(isDate ? kFallbackDate : kFallbackTime);
    }
    Internal internal{};
    DateTimeFormat text;
    // Short-circuiting keeps the order: each mask is compiled before it is used, and the output
    // mask only once the value has been read.
    const bool done = inputFits && outputFits && compile(input, part) &&
                      parse(input, part, value, internal) && compile(output, part);
    if (done) format(output, part, internal, text);
    const std::span<const char> result = done ? shown(text) : std::span<const char>();
    if (result.empty())
        d72pushnull(ec, rc);
    else
        d72pushfield(ec, rc, result, static_cast<std::int32_t>(result.size()));
}

bool d80validdatetime(ExecContext& ec, RunContext& rc, DatePart part)
{
    DateTimeFormat mask;
    const bool fits = popMask(ec, rc, part, mask);
    ValueText value;
    // Popped even when the mask did not fit, to keep the stack balanced. Unlike the conversion, a
    // missing value is not replaced by the current date or time.
    const bool haveValue = popValue(ec, rc, value);
    Internal internal{};
    return fits && haveValue && compile(mask, part) && parse(mask, part, value, internal);
}

void d80sysdatetimemask(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction)
{
    if (subfunction != 1 && subfunction != 2) {
        // Compiled code holds no other date/time mask call.
        d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallDateTimeMask), ec, rc);
        return;
    }
    const DatePart part = subfunction == 1 ? DatePart::Date : DatePart::Time;
    ValueText value;
    // Blanks fill the whole buffer first, because eight characters are taken from it later without
    // looking at the value's length.
    value.text.fill(' ');
    std::int32_t used = 0;
    d65getargstring(rc, args, 1, value.text, used);
    DateTimeFormat mask;
    mask.text.fill(' ');
    d65getargstring(rc, args, 2, mask.text, used);
    mask.length = static_cast<std::int16_t>(used);
    // A mask longer than a format holds does not compile.
    Handle given = kNullHandle;
    bool ok = false;
    // The argument is fetched again as a handle because its full length is needed; the text read
    // above went into a buffer of fixed size. A mask that is no string skips the length test.
    d65getargvalue(rc, args, 2, given, ok);
    const bool fits = d70type(rc, given) != BlockType::string || d70length(rc, given) <= kDateMaskMax;
    DateTimeFormat text;
    if (fits && compile(mask, part)) {
        Internal internal{};
        // The value is expected in internal form already, so its first eight characters are used
        // directly, with no parse step.
        std::copy_n(value.text.begin(), internal.size(), internal.begin());
        format(mask, part, internal, text);
    }
    // When the mask does not fit or compile, text is still as constructed, and argument 3 is set
    // from that.
    const std::span<const char> result = shown(text);
    d65setargstring(rc, args, 3, result, ok);
}
