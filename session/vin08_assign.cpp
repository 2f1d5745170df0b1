// vin08: setting assignment.
#include "vin08_assign.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "vin04_messagetexts.h"
#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin09_settingstable.h"

namespace {

using namespace settingmsg;

// Checks new values for user settings and stores them in the record of the global CommonState. A
// ParameterSet names the settings to assign; an Assignment walks them in fixed groups, lets gate
// decide on each number and passes it to assign or formatStep. Errors travel in a general code, a
// format code and a position, and these codes also decide which later settings are still handled.
// The date, time and stamp formats depend on each other, so changing one can change the other two.
// i08applysettings instead takes over a whole record and then repeats the session requests and set
// selections that go with it.
constexpr std::int64_t kIntegerCap = 1'000'000'000'000'000'000; // 10^18
// Bounds both the part of a number text that is evaluated and the longest on/off word that is
// accepted.
constexpr std::int32_t kIntegerWindow = 40;
constexpr int kMaskFieldWidth = 40; // the width of a format's field on the SET screen

CommonState& state() { return *gCommonState; }
UserSettings& settings() { return state().settings; }

FieldReader& fieldReader()
{
    // One reader serves the whole program. It is null until i08setfieldreader assigns through this
    // reference.
    static FieldReader reader = nullptr;
    return reader;
}

// Changes a to z alone; accented letters and other characters pass through as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first n characters of the text into a blank-padded field.
template <std::size_t N> void putField(std::array<char, N>& field, std::span<const char> text, std::int32_t n)
{
    // The count is held between 0 and the field size, but the text itself must have that many
    // characters; this is not checked here.
    field.fill(' ');
    std::copy_n(text.begin(), std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(N)), field.begin());
}

DateTimeFormat& formatOf(UserSettings& u, DatePart part)
{
    switch (part) {
    case DatePart::Date: return u.dateFormat;
    case DatePart::Time: return u.timeFormat;
    case DatePart::Stamp: break;
    }
    return u.stampFormat;
}

bool namedKind(DateFormatKind k) { return k != DateFormatKind::Free; }

// One call of the assignment: its set, field, messages and format counter.
class Assignment {
public:
    Assignment(const ParameterSet& set, InputField& field, ScreenPos& errorPos, std::int32_t& general,
               std::int32_t& format, bool fromScreen)
        : set_(set)
        , field_(field)
        , errorPos_(errorPos)
        , general_(general)
        , format_(format)
        , fromScreen_(fromScreen)
    {
    }

    void run();
    // The format steps of i08setdatetime, with its own counter.
    void assignFormat(DatePart part) { formatStep(part); }
    // Lets i08setdatetime, which has two steps instead of three, start at 1 so that its last step
    // also meets the value 2.
    void setCounter(int counter) { formatCounter_ = counter; }

private:
    bool gate(int n);
    void fail(std::int32_t message)
    {
        // A later failure overwrites the code and the position. The call does not end the
        // assignment by itself, so callers return right after it where nothing more may be stored.
        general_ = message;
        errorPos_ = field_.position;
    }
    std::span<const char> text() const
    {
        return std::span<const char>(field_.text).first(static_cast<std::size_t>(length()));
    }
    // The length comes from outside; held to 0..141, it can index the field text without further
    // checks.
    std::int32_t length() const { return std::clamp<std::int32_t>(field_.length, 0, 141); }
    bool quoted() const { return i08hasquote(field_.text, length()); }

    void assign(int n);
    void formatStep(DatePart part);
    void bounded(std::int32_t min, std::int32_t max, std::int64_t& value, bool& stored);
    template <class T> void boundedInteger(T& target, std::int32_t min, std::int32_t max);
    void positive(std::int32_t& target);
    void onOff(std::uint8_t& flag);
    void presentationName(std::array<char, 18>& target);
    template <std::size_t N> void plainText(std::array<char, N>& target)
    {
        if (quoted()) return fail(kQuote);
        putField(target, field_.text, length());
    }

    const ParameterSet& set_;
    InputField& field_;
    ScreenPos& errorPos_;
    std::int32_t& general_;
    std::int32_t& format_;
    bool fromScreen_;
    int formatCounter_ = 0;
    bool tlFieldRead_ = false; // 35 read the field that 47 shares
    bool anyFormat_ = false;
    ScreenPos lastFormatPos_{};
};

// Decides whether a number is assigned now: it must be in the set, no blocking error may be
// pending, and on a screen call its field must have been found and modified.
bool Assignment::gate(int n)
{
    if (!i08hasparam(set_, n)) return false;
    const std::int32_t governing =
        n == param::kDat || n == param::kTim || n == param::kTimStmp ? format_ : general_;
    // kFormatKinds does not block at this point. It reports that formats were made to agree, and
    // the remaining format fields must still get their turn.
    if (governing != kNoError && governing != kFormatKinds) return false;
    if (!fromScreen_) return true;
    // Numbers 35 and 47 share a field. When 35 has read it, 47 goes by the modified flag already
    // there instead of reading a second time.
    if (n == param::kTlPresentation2 && tlFieldRead_) return field_.modified != 0;
    std::uint8_t found = 0;
    // With no reader set, found stays 0 and a screen call assigns nothing.
    if (fieldReader() != nullptr) fieldReader()(field_, found);
    if (n == param::kTlPresentation) tlFieldRead_ = found != 0;
    return found != 0 && field_.modified != 0;
}

void Assignment::run()
{
    // The gate is asked again before each number, so a general error raised by one setting also
    // holds back the rest of its group.
    auto each = [&](std::initializer_list<int> numbers) {
        for (int n : numbers) {
            if (gate(n)) assign(n);
        }
    };
    each({param::kLanguage, param::kNullValue, param::kBool, param::kDecimalRep});
    if (general_ == kNoError) {
        for (auto [n, part] : {std::pair{param::kDat, DatePart::Date}, std::pair{param::kTim, DatePart::Time},
                               std::pair{param::kTimStmp, DatePart::Stamp}}) {
            if (!gate(n)) continue;
            anyFormat_ = true;
            // Kept because the field is reused for the next number, while the agreement check
            // further down may need this position for its message.
            lastFormatPos_ = field_.position;
            formatStep(part);
        }
        // Formats that are still partly named and partly free after the steps are set to INTERNAL
        // together. With no format field handled, the error position stays as it was.
        if (format_ == kNoError) {
            bool reset = false;
            i08checkformatkinds(settings(), reset);
            if (reset) {
                general_ = kFormatKinds;
                if (anyFormat_) errorPos_ = lastFormatPos_;
            }
        }
    }
    // These four need both codes clear. The groups below look at the general code alone, so a
    // faulty mask does not hold them back.
    if (general_ == kNoError && format_ == kNoError) {
        each({param::kSep, param::kPrintFormat, param::kCopyValue, param::kSysEditor});
    }
    if (general_ == kNoError) each({param::kLoPresentation, param::kLoadProt, param::kTranSize});
    if (general_ == kNoError) {
        each({param::kYePresentation, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, param::kDelimiter,
              param::kFillChar, param::kGraficChar, param::kIgnoreCase, param::kActualize});
    }
    if (general_ == kNoError) {
        each({param::kQuPresentation, param::kQueryProt, param::kAutoProt, param::kSqlTime, param::kHistory});
    }
    if (general_ == kNoError) {
        each({param::kTlPresentation, param::kTlPresentation2, param::kTlProt, param::kPretty,
              param::kNesting, param::kKelCArea, param::kKelVArea, param::kKelVersion,
              param::kKelTargetLangs});
    }
}

void Assignment::bounded(std::int32_t min, std::int32_t max, std::int64_t& value, bool& stored)
{
    // stored stays false when the text is no integer. A number outside the range is reported and
    // also replaced by the nearest limit: 1000 against a maximum of 999 gives 999 with
    // kAboveMaximum, and an empty text reads as 0 and gives the minimum with kBelowMinimum.
    stored = false;
    const std::int32_t message = i08readinteger(field_.text, length(), value);
    if (message != 0) return fail(message);
    stored = true;
    if (value > max) {
        value = max;
        fail(kAboveMaximum);
    } else if (value < min) {
        value = min;
        fail(kBelowMinimum);
    }
}

template <class T> void Assignment::boundedInteger(T& target, std::int32_t min, std::int32_t max)
{
    std::int64_t value = 0;
    bool stored = false;
    bounded(min, max, value, stored);
    if (stored) target = static_cast<T>(value);
}

// Unlike bounded, this leaves the setting alone on every failure. An empty text reads as 0 and so
// ends in kNotPositive.
void Assignment::positive(std::int32_t& target)
{
    std::int64_t value = 0;
    const std::int32_t message = i08readinteger(field_.text, length(), value);
    if (message != 0) return fail(message);
    if (value <= 0) return fail(kNotPositive);
    // Above what the setting can hold: it keeps its value.
    if (value > std::numeric_limits<std::int32_t>::max()) return fail(kAboveMaximum);
    target = static_cast<std::int32_t>(value);
}

void Assignment::onOff(std::uint8_t& flag)
{
    // No restore is needed after a failure, since i08readonoff writes the flag only when a word
    // matches.
    if (const std::int32_t message = i08readonoff(field_.text, length(), flag); message != 0) fail(message);
}

void Assignment::presentationName(std::array<char, 18>& target)
{
    if (quoted()) return fail(kQuote);
    // An empty field means no change and no error. A field of blanks goes on and asks
    // i06selectpresent for the default set.
    if (length() == 0) return;
    SetName name{};
    putField(name, field_.text, length());
    // An unchanged name returns early, which spares sending the presentation to the terminal
    // again.
    if (name == target) return;
    bool found = false;
    i06selectpresent(name, found);
    if (!found) return fail(kNoPresentation);
    // Takes the name as i06selectpresent left it, because a blank one comes back as "DEFAULT".
    target = name;
}

void Assignment::formatStep(DatePart part)
{
    // When all three formats are given in turn, the first ones can differ in kind from those not
    // yet assigned. The last step drops that notice and judges the agreement afresh.
    if (formatCounter_ == 2 && general_ == kFormatKinds) general_ = kNoError;
    // Counted before the empty check, so an empty format field still takes its place in the
    // sequence.
    ++formatCounter_;
    if (length() == 0) return;
    if (quoted()) return fail(kQuote);
    UserSettings& u = settings();
    DateTimeFormat& format = formatOf(u, part);
    // The compile works on the setting in place, so the old value is kept to restore it when the
    // mask is refused.
    const DateTimeFormat old = format;
    std::int32_t n = length();
    while (n > 0 && field_.text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    n = std::min(n, kDateTimeTextSize);
    format = DateTimeFormat{};
    format.text.fill(' ');
    std::copy_n(field_.text.begin(), n, format.text.begin());
    format.length = static_cast<std::int16_t>(n);
    std::int32_t message = 0;
    std::int16_t offset = 0;
    i08compileformat(format, part, message, offset);
    if (message != 0) {
        format = old;
        format_ = message;
        errorPos_ = field_.position;
        // The SET screen shows the first 40 characters of a mask: the
        // cursor stays inside its field.
        errorPos_.column =
            static_cast<std::int16_t>(errorPos_.column + std::clamp(offset - 1, 0, kMaskFieldWidth - 1));
        return;
    }
    // Indexed by the value of DatePart, so the rows must stay in the order Date, Time, Stamp; each
    // row lists the two other parts.
    static constexpr std::array<std::array<DatePart, 2>, 3> kOthers{{
        {DatePart::Time, DatePart::Stamp},
        {DatePart::Date, DatePart::Stamp},
        {DatePart::Date, DatePart::Time},
    }};
    std::int32_t result = 0;
    for (DatePart other : kOthers[static_cast<std::size_t>(part)]) {
        DateTimeFormat& o = formatOf(u, other);
        std::int16_t ignored = 0;
        if (o.kind != format.kind) {
            // A named kind is carried over to the other format. For a free kind this call does
            // nothing and the other keeps its name; unless the later steps bring it into line,
            // i08checkformatkinds then resets all three.
            i08namedformat(o, format.kind);
            std::int32_t m = 0;
            i08compileformat(o, other, m, ignored);
            result = kFormatKinds;
        } else if (o.kind == DateFormatKind::Free && result != kFormatKinds) {
            std::int32_t m = 0;
            i08compileformat(o, other, m, ignored);
            if (m != 0) result = m;
        }
    }
    if (result == kFormatKinds) {
        general_ = kFormatKinds;
        errorPos_ = field_.position;
    } else if (result != 0) {
        format_ = result;
        errorPos_ = field_.position;
    }
}

void Assignment::assign(int n)
{
    UserSettings& u = settings();
    const std::int32_t len = length();
    switch (n) {
    case param::kLanguage: {
        if (quoted()) return fail(kQuote);
        if (len == 0) return;
        for (std::int32_t i = 0; i < len; ++i) {
            // Changes the field itself, so the caller sees the language in upper case too.
            field_.text[static_cast<std::size_t>(i)] = upper(field_.text[static_cast<std::size_t>(i)]);
        }
        // The new code is stored before the test and taken back when the language does not exist.
        // A longer text is cut first, so "english" is tested as "ENG".
        const std::array<char, 3> old = u.language;
        putField(u.language, field_.text, std::min(len, 3));
        bool exists = false;
        i04languageexists(state(), u.language, exists);
        if (!exists) {
            u.language = old;
            fail(kNoLanguage);
        }
        return;
    }
    case param::kNullValue: return plainText(u.nullValue);
    case param::kBool: {
        if (quoted()) return fail(kQuote);
        if (len == 0) return;
        const auto t = text();
        // The slash must be among the first eleven characters, which leaves at most ten for the
        // true word. "TRUE/FALSE" has four characters before it and 10 - 4 - 1 = 5 after it.
        const auto slash = std::find(t.begin(), t.begin() + std::min(len, 11), '/');
        if (slash == t.begin() + std::min(len, 11)) return fail(kNotAccepted);
        const auto before = static_cast<std::int32_t>(slash - t.begin());
        putField(u.boolTrue, t, std::min(before, 10));
        putField(u.boolFalse, t.subspan(static_cast<std::size_t>(before + 1)),
                 std::min(len - before - 1, 10));
        return;
    }
    case param::kDecimalRep: {
        if (len == 0) return;
        // Read into locals, so the settings take both characters together or neither.
        char separator = ' ';
        char sign = '.';
        if (const std::int32_t m = i08decimalrep(field_.text, len, separator, sign); m != 0) return fail(m);
        u.thousandsSign = separator;
        u.decimalSign = sign;
        return;
    }
    case param::kSep: {
        const auto t = text();
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ') ++i;
        std::array<char, 20> value{};
        value.fill(' ');
        std::size_t n = 0;
        if (i < t.size() && t[i] == '\'') {
            const auto rest = t.subspan(i + 1);
            // The window is 21 characters: up to 20 of separator and the closing quote. Blanks
            // inside the quotes count, so '; ' is stored with length 2, while text after the
            // closing quote is ignored.
            const auto window = rest.first(std::min<std::size_t>(rest.size(), value.size() + 1));
            const auto close = std::find(window.begin(), window.end(), '\'');
            if (close == window.end()) return fail(kQuote);
            n = static_cast<std::size_t>(close - window.begin());
            std::copy_n(window.begin(), n, value.begin());
        } else {
            // Without quotes the separator ends at the first blank and is put in upper case.
            // Characters beyond the twentieth are dropped, but a quote among them is still an
            // error.
            for (; i < t.size() && t[i] != ' '; ++i) {
                if (t[i] == '\'') return fail(kQuote);
                if (n < value.size()) value[n++] = upper(t[i]);
            }
        }
        u.sep = value;
        u.sepLength = static_cast<std::uint8_t>(n);
        return;
    }
    case param::kPrintFormat: {
        if (quoted()) return fail(kQuote);
        if (len == 0) return;
        SetName name{};
        putField(name, field_.text, len);
        // Works as in presentationName: the same name needs no selection, and the name is stored
        // only after its set has been made current.
        if (name == u.printFormat) return;
        bool found = false;
        i06selectprintset(name, found);
        if (!found) return fail(kNoPrintSet);
        u.printFormat = name;
        return;
    }
    case param::kCopyValue: return boundedInteger(u.copyValue, 1, 999);
    case param::kSysEditor: return plainText(u.sysEditor);
    case param::kLoPresentation: return presentationName(u.loPresentation);
    case param::kYePresentation: return presentationName(u.yePresentation);
    case param::kQuPresentation: return presentationName(u.quPresentation);
    case param::kTlPresentation:
    case param::kTlPresentation2: return presentationName(u.tlPresentation);
    case param::kLoadProt: return plainText(u.loadProt);
    case param::kQueryProt: return plainText(u.queryProt);
    case param::kTlProt: return plainText(u.tlProt);
    case param::kTranSize: return positive(u.tranSize);
    case param::kKelCArea: return positive(u.codeArea);
    case param::kKelVArea: return positive(u.dataArea);
    case param::kDelimiter:
        if (quoted()) return fail(kQuote);
        // The delimiter needs a character, while the fill and graphic characters below turn into a
        // blank when the field is empty.
        if (len == 0) return fail(kNoDelimiter);
        u.delimiter = field_.text[0];
        return;
    case param::kFillChar:
    case param::kGraficChar: {
        if (quoted()) return fail(kQuote);
        char& target = n == param::kFillChar ? u.fillChar : u.graficChar;
        target = len == 0 ? ' ' : field_.text[0];
        return;
    }
    case param::kIgnoreCase: return onOff(u.ignoreCase);
    case param::kActualize: return onOff(u.actualize);
    case param::kAutoProt: return onOff(u.autoProt);
    case param::kPretty: return onOff(u.pretty);
    case param::kSqlTime: return onOff(u.sqlTime);
    case param::kHistory: return onOff(u.history);
    case param::kNesting: return boundedInteger(u.nesting, 1, 99);
    case param::kKelVersion: {
        if (quoted()) return fail(kQuote);
        // Checked in a copy, because i08kelversion changes its argument to upper case even when it
        // refuses it.
        std::array<char, 4> version{};
        putField(version, field_.text, len);
        if (!i08kelversion(version)) return fail(kNotAccepted);
        u.kelVersion = version;
        return;
    }
    case param::kKelTargetLangs: return plainText(u.kelTargetLangs);
    default:
        if (n >= param::kFirstPattern && n <= param::kLastPattern) {
            if (quoted()) return fail(kQuote);
            auto& pattern = u.conditions[static_cast<std::size_t>(n - param::kFirstPattern)];
            putField(pattern, field_.text, len);
            if (const std::int32_t m = i08countmarks(n, pattern); m != 0) fail(m);
            return;
        }
        fail(kNotAccepted);
    }
}

// An InputField holding one text of a program.
InputField singleField(std::span<const char, 141> text, std::int16_t length)
{
    InputField field;
    // Marked as modified and blank-padded, like a field that has been typed into; the length is
    // held to the size of the text.
    field.modified = 1;
    field.text.fill(' ');
    const auto n = static_cast<std::size_t>(std::clamp<std::int16_t>(length, 0, 141));
    std::copy_n(text.begin(), n, field.text.begin());
    field.length = static_cast<std::int16_t>(n);
    return field;
}

} // namespace

std::int32_t i08linkcheck() { return 219020708; }

void i08addparam(ParameterSet& set, int n)
{
    if (n < 1 || n > param::kLast) return;
    // Numbers count from 1 and bits from 0: parameter 10 is bit 1 of byte 1, as 9 / 8 = 1 and 9 %
    // 8 = 1. Numbers out of range are ignored.
    set[static_cast<std::size_t>((n - 1) / 8)] |= static_cast<std::uint8_t>(1u << ((n - 1) % 8));
}

bool i08hasparam(const ParameterSet& set, int n)
{
    if (n < 1 || n > param::kLast) return false;
    return ((set[static_cast<std::size_t>((n - 1) / 8)] >> ((n - 1) % 8)) & 1u) != 0;
}

// --- readers ---------------------------------------------------------------------------------

bool i08hasquote(std::span<const char> text, std::int32_t length)
{
    // A negative length counts as zero, and one beyond the text stops at its end.
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(length, 0)));
    return std::find(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), '\'') !=
           text.begin() + static_cast<std::ptrdiff_t>(n);
}

std::int32_t i08readinteger(std::span<const char> text, std::int32_t length, std::int64_t& value)
{
    const auto all =
        text.first(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(length, 0))));
    // The whole text is tested, not just the window, so a letter at position 50 is refused
    // although digits there would not count. Signs are refused as well; an empty or blank text
    // yields 0.
    if (std::any_of(all.begin(), all.end(), [](char c) { return c != ' ' && (c < '0' || c > '9'); })) {
        return kNotInteger;
    }
    const auto window = all.first(std::min<std::size_t>(all.size(), kIntegerWindow));
    std::size_t first = 0;
    std::size_t last = window.size();
    while (first < last && window[first] == ' ') ++first;
    while (last > first && window[last - 1] == ' ') --last;
    value = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (window[i] == ' ') return kNotInteger; // a blank between two digits
        const int digit = window[i] - '0';
        // Tested before the multiplication, so the value stops at 10^18 and cannot overflow 64
        // bits. Once there it stays there with each further digit, and the callers report it as
        // above their maximum.
        value = value > (kIntegerCap - digit) / 10 ? kIntegerCap : value * 10 + digit;
    }
    return 0;
}

bool i08validdecimalpair(char separator, char sign)
{
    // 'N' stands for no separator. The two characters must differ, or a number could not be read
    // back unambiguously.
    const bool separatorOk = separator == ' ' || separator == ',' || separator == '.' || separator == 'N';
    return separatorOk && (sign == ',' || sign == '.') && separator != sign;
}

std::int32_t i08decimalrep(std::span<const char> text, std::int32_t length, char& separator, char& sign)
{
    auto at = [&](std::int32_t position) {
        return position <= length && static_cast<std::size_t>(position) <= text.size()
                   ? text[static_cast<std::size_t>(position - 1)]
                   : ' ';
    };
    // Positions count from one, and those past the end read as blank. "/ /./" gives blank and '.';
    // in "//./" the second character is a slash, so the separator is 'N', and the fourth is one
    // too, so the sign comes from the third.
    const char second = at(2);
    const char s = second == '/' ? 'N' : second;
    const char d = at(4) == '/' ? at(3) : at(4);
    if (!i08validdecimalpair(s, d)) return kDecimalRep;
    separator = s;
    sign = d;
    return 0;
}

std::int32_t i08countmarks(int parameter, std::span<const char, 40> pattern)
{
    // Both '&' and '%' count as marks, and the whole field is searched. "%1 | %2" has two, which
    // fits kInPres and kBetwPres; the other patterns need exactly one.
    const auto marks =
        std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == '&' || c == '%'; });
    const long needed = parameter == param::kInPres || parameter == param::kBetwPres ? 2 : 1;
    if (marks < needed) return kTooFewMarks;
    if (marks > needed) return kTooManyMarks;
    return 0;
}

std::int32_t i08readonoff(std::span<const char> text, std::int32_t length, std::uint8_t& flag)
{
    if (length > kIntegerWindow) return kNotAccepted;
    std::array<char, 40> word{};
    // Padded to 40 so that the comparison covers a whole half of the message text; a mere
    // beginning of a word does not match.
    word.fill(' ');
    for (std::int32_t i = 0; i < length && static_cast<std::size_t>(i) < text.size(); ++i)
        word[static_cast<std::size_t>(i)] = upper(text[static_cast<std::size_t>(i)]);
    std::array<char, 141> words{};
    i09messagetext(state(), kOnOffWords, words);
    std::array<char, 141> english{};
    i09builtinmessage(kOnOffWords, english);
    // The words of the message text come first, then the built-in ones, so the built-in words are
    // accepted whatever language is set.
    for (const auto& pair : {words, english}) {
        const auto on = std::span<const char>(pair).first(40);
        const auto off = std::span<const char>(pair).subspan(40, 40);
        if (std::equal(word.begin(), word.end(), off.begin())) {
            flag = 0;
            return 0;
        }
        if (std::equal(word.begin(), word.end(), on.begin())) {
            flag = 1;
            return 0;
        }
    }
    return kNotAccepted;
}

bool i08kelversion(std::array<char, 4>& version)
{
    for (char& c : version) c = upper(c);
    const std::string_view v(version.data(), version.size());
    // The value is four characters wide, so "ALL" is compared with its padding blank.
    return v == "HIST" || v == "TEST" || v == "PROD" || v == "WORK" || v == "ALL ";
}

// --- formats ---------------------------------------------------------------------------------

void i08namedformat(DateTimeFormat& format, DateFormatKind kind)
{
    // Indexed by the value of DateFormatKind, so the order must follow that enumeration. Free or
    // an unknown kind leaves the format untouched.
    static constexpr std::array<std::string_view, 6> kNames{"", "ISO", "USA", "EUR", "JIS", "INTERNAL"};
    const auto k = static_cast<std::size_t>(kind);
    if (kind == DateFormatKind::Free || k >= kNames.size()) return;
    format.text.fill(' ');
    std::copy(kNames[k].begin(), kNames[k].end(), format.text.begin());
    format.length = static_cast<std::int16_t>(kNames[k].size());
    format.end = format.length;
    format.kind = kind;
}

void i08compileformat(DateTimeFormat& format, DatePart part, std::int32_t& message, std::int16_t& errorPos)
{
    switch (part) {
    case DatePart::Date: i41compiledate(format, message, errorPos); break;
    case DatePart::Time: i41compiletime(format, message, errorPos); break;
    case DatePart::Stamp: i41compilestamp(format, message, errorPos); break;
    }
}

void i08checkformatkinds(UserSettings& u, bool& reset)
{
    const bool named = namedKind(u.dateFormat.kind);
    // The formats must be all named or all free. ISO beside USA passes, but a free date beside a
    // named time resets all three to INTERNAL.
    reset = namedKind(u.timeFormat.kind) != named || namedKind(u.stampFormat.kind) != named;
    if (!reset) return;
    for (DatePart part : {DatePart::Date, DatePart::Time, DatePart::Stamp}) {
        DateTimeFormat& f = formatOf(u, part);
        i08namedformat(f, DateFormatKind::Internal);
        std::int32_t message = 0;
        std::int16_t errorPos = 0;
        // Needed after the renaming, which sets no more than text, length, end and kind; message
        // and position are not passed on.
        i08compileformat(f, part, message, errorPos);
    }
}

// --- assignment ------------------------------------------------------------------------------

void i08setfieldreader(FieldReader reader) { fieldReader() = reader; }

void i08parseparams(const ParameterSet& set, InputField& field, ScreenPos& errorPos, std::int32_t& general,
                    std::int32_t& format, bool fromScreen)
{
    // A new object for each call, so the format counter and the note on the shared field start
    // afresh. Both codes are read before they are written, so the caller must set them first,
    // normally to kNoError.
    Assignment(set, field, errorPos, general, format, fromScreen).run();
}

void i08setparameter(std::int16_t n, std::span<const char, 141> text, std::int16_t length,
                     std::int16_t& message)
{
    if (n < 2 || n > param::kLast) {
        message = static_cast<std::int16_t>(kNotAccepted);
        return;
    }
    InputField field = singleField(text, length);
    ParameterSet set{};
    i08addparam(set, n);
    std::int32_t general = kNoError;
    std::int32_t format = kNoError;
    ScreenPos errorPos{};
    // Not a screen call: the field reader stays out of it and the text given here is used
    // directly.
    i08parseparams(set, field, errorPos, general, format, false);
    const std::int32_t result = format != kNoError ? format : general;
    // kNoError is turned into 0, which is what callers test; a format error takes precedence over
    // a general one.
    message = static_cast<std::int16_t>(result == kNoError ? 0 : result);
    if (message != 0) return;
    CommonState& s = state();
    if (n == param::kLanguage) i09setlanguageall(s);
    if (n == param::kDat || n == param::kTim || n == param::kTimStmp) i09setformatall(s);
    // presentationName skips the selection when the name is unchanged, so it is made here in any
    // case and the presentation reaches the terminal.
    if (n == param::kTlPresentation || n == param::kTlPresentation2) {
        bool found = false;
        i06selectpresent(s.settings.tlPresentation, found);
    }
}

void i08setdatetime(std::span<const char, 141> dateText, std::int16_t dateLength,
                    std::span<const char, 141> timeText, std::int16_t timeLength, std::int16_t& message)
{
    std::int32_t general = kNoError;
    std::int32_t format = kNoError;
    ScreenPos errorPos{};
    ParameterSet none{};
    InputField field = singleField(dateText, dateLength);
    Assignment call(none, field, errorPos, general, format, false);
    // The date step runs at 1 and the time step at 2, where formatStep drops a kFormatKinds notice
    // left by the date. A date and a time that are both ISO thus pass even if the old formats were
    // INTERNAL.
    call.setCounter(1);
    call.assignFormat(DatePart::Date);
    if (format == kNoError) {
        // The assignment holds a reference to this field, so refilling it is enough to hand over
        // the time text. After a faulty date mask the time is not tried.
        field = singleField(timeText, timeLength);
        call.assignFormat(DatePart::Time);
    }
    if (format != kNoError) {
        message = static_cast<std::int16_t>(format);
        return;
    }
    if (general == kNoError) {
        bool reset = false;
        i08checkformatkinds(settings(), reset);
        if (reset) general = kFormatKinds;
    }
    message = static_cast<std::int16_t>(general == kNoError ? 0 : general);
    if (message == 0) i09setformatall(state());
}

void i08applysettings(const UserSettings& record)
{
    CommonState& s = state();
    UserSettings& u = s.settings;
    auto sameFormat = [](const DateTimeFormat& a, const DateTimeFormat& b) {
        // Compares the characters in use, not what lies behind the length.
        return a.length == b.length &&
               std::equal(a.text.begin(), a.text.begin() + std::clamp<int>(a.length, 0, kDateTimeTextSize),
                          b.text.begin());
    };
    // The comparisons must come before the record is overwritten, because they need the old
    // values.
    const bool language = u.language != record.language;
    const bool format =
        !sameFormat(u.dateFormat, record.dateFormat) || !sameFormat(u.timeFormat, record.timeFormat);
    const bool printFormat = u.printFormat != record.printFormat;
    const std::uint8_t kind = s.componentKind;
    bool presentation = false;
    if (kind == 6 || kind == 2 || kind == 3) {
        // i07presentationname takes a record it may change, so the constant one is copied. The
        // kinds tested above all have a name, so neither pointer is null.
        UserSettings copy = record;
        presentation = *i07presentationname(u, kind) != *i07presentationname(copy, kind);
    }
    // Replaces the whole record, set tables included, so the selections below search the new sets.
    u = record;
    if (language) i09setlanguageall(s);
    if (format) i09setformatall(s);
    bool found = false;
    if (printFormat) i06selectprintset(u.printFormat, found);
    // Kind 4 selects its presentation whether or not the name changed; kinds 2, 3 and 6 do so
    // after a change.
    if (kind == 4) {
        i06selectpresent(u.tlPresentation, found);
    } else if (presentation) {
        i06selectpresent(*i07presentationname(u, kind), found);
    }
}
