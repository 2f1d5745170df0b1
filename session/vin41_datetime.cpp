// vin41: date, time and timestamp formats: compiling, formatting, reading.
#include "vin41_datetime.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "message_numbers.h"
#include "rt.h"
#include "vin42_calendar.h"

namespace {

// Error codes of compiling and reading (turned into messages by i41maskerror).
enum Error : int {
    kOk = 0,
    kAmPm = 2,         // AM/PM text not valid for the hour
    kFieldLength = 3,  // a field of a length not allowed for it
    kBadLetter = 4,    // no field of the part; a field twice; two blanks
    kLeadingSep = 5,   // the mask begins with a separator
    kFieldOrder = 6,   // hours, minutes, seconds out of order
    kTooLong = 7,      // the part does not fit; fraction too long; text after it
    kMissingField = 9, // reading a date without year, month or day
    kInputLong = 10,   // input longer than 141 characters or than the mask
    kInputShort = 11,  // input shorter than the mask
    kMonthName = 14,   // not one of the twelve month names
    kImpossible = 15,  // an impossible date, time or timestamp
    kTrailingSep = 16, // a separator after the last field
    kTwoSeps = 17,     // two non-blank separators in a row
    kNoFraction = 18,  // the text after a time part is not a fraction
};

constexpr int kMaxInput = 141;
constexpr int kDateBytes = 3;
constexpr int kTimeBytes = 2;
constexpr int kStampBytes = 11;
constexpr int kFractionDigits = 6;

using Line = std::array<char, kMaxInput>;

// --- characters ------------------------------------------------------------

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Everything that is neither letter, digit nor zero byte counts, blanks and bytes above 127
// included. A zero byte fails all three tests, so the walkers below answer it with kBadLetter.
bool isSeparator(unsigned char c) { return c >= 1 && !isLetter(c) && !isDigit(c); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool allDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return isDigit(static_cast<unsigned char>(c)); });
}
// Expects digits only and checks nothing; the parsers call allDigits before it. An empty text
// gives 0.
int number(std::string_view s)
{
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}
void twoDigits(int v, char* out)
{
    out[0] = static_cast<char>('0' + v / 10 % 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// --- descriptions ------------------------------------------------------------

struct DateDesc {
    // The places give the order of the fields in the mask, counted from 1; 0 means that the field
    // is absent. MM/DD/YYYY has month 1, day 2 and year 3.
    int yearPlace = 0;
    int monthPlace = 0;
    int dayPlace = 0;
    int yearDigits = 4;
    int monthForm = 0; // 0 numeric, 3..12 a name of that length
};

struct TimeDesc {
    int hourDigits = 2;
    // AM/PM is not counted here, though Walk::fields does count it.
    int fields = 3; // hour, minute and second fields
    int ampm = 0;   // 0 none, 1 capitals, 2 small letters
};

struct StampDesc {
    int datePos = 0, dateLength = 0;
    DateDesc date;
    int timePos = 0, timeLength = 0;
    TimeDesc time;
    int fractionPos = 0, fractionDigits = 0;
    std::array<char, 8> compileDay{}; // the date of a mask without a date part
};

// These bytes are stored behind the mask text, so packing here and unpacking in dateFromBytes must
// stay exact inverses. Each place takes two bits: MM/DD/YYYY has places 3, 1, 2 for year, month,
// day and packs to 3*16 + 1*4 + 2 = 54, from which 54/16%4, 54/4%4 and 54%4 give 3, 1 and 2 again.
std::array<std::uint8_t, kDateBytes> dateBytes(const DateDesc& d)
{
    return {static_cast<std::uint8_t>(d.yearPlace * 16 + d.monthPlace * 4 + d.dayPlace),
            static_cast<std::uint8_t>(d.yearDigits), static_cast<std::uint8_t>(d.monthForm)};
}
DateDesc dateFromBytes(const char* b)
{
    const auto b0 = static_cast<unsigned char>(b[0]);
    return {b0 / 16 % 4, b0 / 4 % 4, b0 % 4, static_cast<unsigned char>(b[1]),
            static_cast<unsigned char>(b[2])};
}
// HH.MM.SS packs its 2 hour digits and 3 fields to 2*16 + 3 = 35, the four-digit hour of INTERNAL
// to 67. timeFromBytes is the inverse.
std::array<std::uint8_t, kTimeBytes> timeBytes(const TimeDesc& t)
{
    return {static_cast<std::uint8_t>(t.hourDigits * 16 + t.fields), static_cast<std::uint8_t>(t.ampm)};
}
TimeDesc timeFromBytes(const char* b)
{
    const auto b0 = static_cast<unsigned char>(b[0]);
    return {b0 / 16, b0 % 16, static_cast<unsigned char>(b[1])};
}

// --- the named kinds ---------------------------------------------------------

struct NamedKind {
    std::string_view name;
    std::string_view date, time, stamp;
    // The descriptions have to agree with the masks beside them, because the masks of named kinds
    // are never walked: the formatters and parsers take the description straight from the table.
    DateDesc dateDesc;
    TimeDesc timeDesc;
};

constexpr std::string_view kIsoStamp = "YYYY-MM-DD-HH.MM.SS.NNNNNN";

// Indexed by DateFormatKind.
constexpr std::array<NamedKind, 6> kNamed = {{
    {"", "", "", "", {}, {}},
    {"ISO", "YYYY-MM-DD", "HH.MM.SS", kIsoStamp, {1, 2, 3, 4, 0}, {2, 3, 0}},
    {"USA", "MM/DD/YYYY", "HH:MM AM", kIsoStamp, {3, 1, 2, 4, 0}, {2, 2, 1}},
    {"EUR", "DD.MM.YYYY", "HH.MM.SS", kIsoStamp, {3, 2, 1, 4, 0}, {2, 3, 0}},
    {"JIS", "YYYY-MM-DD", "HH:MM:SS", kIsoStamp, {1, 2, 3, 4, 0}, {2, 3, 0}},
    {"INTERNAL", "YYYYMMDD", "HHHHMMSS", "YYYYMMDDHHMMSSNNNNNN", {1, 2, 3, 4, 0}, {4, 3, 0}},
}};

const NamedKind& named(DateFormatKind k)
{
    // A kind outside the table falls back to the first entry, with empty masks, rather than
    // reading past the array.
    return kNamed[static_cast<std::size_t>(k) < kNamed.size() ? static_cast<std::size_t>(k) : 0];
}

bool isNamed(DateFormatKind k) { return k >= DateFormatKind::Iso && k <= DateFormatKind::Internal; }

// The timestamp layout of a named kind: the date and time parts of the ISO
// layout (INTERNAL: of its own), with their kind's descriptions.
StampDesc namedStamp(DateFormatKind k)
{
    StampDesc s;
    const bool internal = k == DateFormatKind::Internal;
    const NamedKind& layout = named(internal ? DateFormatKind::Internal : DateFormatKind::Iso);
    s.date = layout.dateDesc;
    s.time = layout.timeDesc;
    s.datePos = 1;
    // In YYYY-MM-DD-HH.MM.SS.NNNNNN the date fills 1 to 10, the time 12 to 19 and the fraction 21
    // to 26. INTERNAL has no separators: 1 to 8, 9 to 14 and 15 to 20. Its time part is 6 long
    // although the INTERNAL time mask has 8 characters; i41formatstamp and i41parsestamp bridge
    // those two hour digits.
    s.dateLength = internal ? 8 : 10;
    s.timePos = internal ? 9 : 12;
    s.timeLength = internal ? 6 : 8;
    s.fractionPos = internal ? 15 : 21;
    s.fractionDigits = kFractionDigits;
    return s;
}

// --- month names ---------------------------------------------------------------

MessageLineLookup gLookup = nullptr;

constexpr std::string_view kBuiltInAbbreviations = "JanFebMarAprMayJunJulAugSepOctNovDec";
// Each name sits in a slot of 12 characters, padded with blanks; monthName computes its offsets
// from that width, and lines from the lookup have to keep it as well.
constexpr std::string_view kBuiltInFirstHalf =
    "January     February    March       April       May         June        ";
constexpr std::string_view kBuiltInSecondHalf =
    "July        August      September   October     November    December    ";

// With a lookup set, its text alone is used and the built-in names are no fallback: a failed
// lookup gives a line of dots. Dots also stand for a message number without built-in text.
Line messageLine(std::int32_t number)
{
    Line line;
    line.fill(' ');
    if (gLookup != nullptr) {
        if (!gLookup(number, line)) line.fill('.');
        return line;
    }
    const std::string_view text = number == msg::kMonthAbbreviations     ? kBuiltInAbbreviations
                                  : number == msg::kMonthNamesFirstHalf  ? kBuiltInFirstHalf
                                  : number == msg::kMonthNamesSecondHalf ? kBuiltInSecondHalf
                                                                         : std::string_view();
    if (text.empty()) line.fill('.');
    std::copy(text.begin(), text.end(), line.begin());
    return line;
}

// The name of a month (1..12) in a form of `length` characters.
std::string_view monthName(const Line& abbreviations, const Line& firstHalf, const Line& secondHalf,
                           int month, int length)
{
    // May starts at (5 - 1) * 3 = 12 in the abbreviations. September is the third of its half, so
    // (9 - 1) % 6 * 12 = 24 is its offset; a length of 4 gives Sept, and one of 12 adds three
    // blanks. The result is a view into the line passed in and lives no longer than it.
    if (length == 3) return std::string_view(abbreviations.data() + (month - 1) * 3, 3);
    const Line& half = month <= 6 ? firstHalf : secondHalf;
    return std::string_view(half.data() + ((month - 1) % 6) * 12, static_cast<std::size_t>(length));
}

// Reads the three message lines when it is built, so a new object follows the lookup set at that
// time. The views that name() returns point into the object.
struct MonthNames {
    Line abbreviations = messageLine(msg::kMonthAbbreviations);
    Line firstHalf = messageLine(msg::kMonthNamesFirstHalf);
    Line secondHalf = messageLine(msg::kMonthNamesSecondHalf);
    std::string_view name(int month, int length) const
    {
        return monthName(abbreviations, firstHalf, secondHalf, month, length);
    }
};

// --- walking a mask --------------------------------------------------------------

// The result of compiling one part of a mask. `letterStop` marks an error 4
// met at a letter: inside a timestamp mask that letter may begin the next part.
struct Walk {
    int error = kOk;
    int errorPos = 0;
    bool letterStop = false;
    bool atFraction = false; // a time part in a timestamp stopped at its first N
    bool afterLastField = false;
    int stopPos = 0;
    int fields = 0;
    // The extent of the fields, without separators before the first or after the last; the
    // timestamp compiler turns it into a position and a length.
    int firstField = 0;
    int lastFieldEnd = 0;
    DateDesc date;
    TimeDesc time;
};

// Works on a copy of the walk and keeps the fields found so far. compileStampMask needs them,
// since in a timestamp some of these errors only mean that the next part begins.
Walk fail(Walk w, int error, int pos)
{
    w.error = error;
    w.errorPos = pos;
    w.stopPos = pos;
    return w;
}

// A separator run from p: one non-blank separator at most and no two blanks
// in a row. p moves behind the run.
int separatorRun(std::span<char> t, int& p, int to)
{
    bool previousBlank = false;
    bool nonBlank = false;
    for (; p <= to && isSeparator(static_cast<unsigned char>(t[p - 1])); ++p) {
        if (t[p - 1] == ' ') {
            if (previousBlank) return kBadLetter;
            previousBlank = true;
        } else {
            if (nonBlank) return kTwoSeps;
            nonBlank = true;
            // A non-blank separator starts the blank count again, so blank, '-', blank is a legal
            // run.
            previousBlank = false;
        }
    }
    return kOk;
}

// Returns the index of the field, 0 year, 1 month, 2 day, which walkDate uses for its array of
// places. J is taken like Y, and T like D.
int dateField(char u)
{
    if (u == 'Y' || u == 'J') return 0;
    if (u == 'M') return 1;
    if (u == 'D' || u == 'T') return 2;
    return -1;
}

// Date fields of text positions from .. to (1-based); letters are put into
// capitals. leading: a separator may come first (the second part of a
// timestamp).
Walk walkDate(std::span<char> t, int from, int to, bool leading)
{
    Walk w;
    w.date.yearDigits = 0;
    std::array<int, 3> place{};
    int p = from;
    while (p <= to) {
        const auto c = static_cast<unsigned char>(t[p - 1]);
        if (isLetter(c)) {
            const int field = dateField(upper(static_cast<char>(c)));
            // Also met by a letter of a time part, such as the H after the date in a timestamp.
            // letterStop tells the timestamp compiler that this may be a border between parts.
            if (field < 0 || w.fields == 3 || place[field] != 0) {
                Walk r = fail(w, kBadLetter, p);
                r.letterStop = true;
                return r;
            }
            // The run goes by field, not by letter, so YYJJ is a single year of four digits.
            int q = p;
            while (q <= to && dateField(upper(t[q - 1])) == field) ++q;
            const int n = q - p;
            // A month of 2 letters is numeric, 3 to 12 letters ask for a name of that length; 12
            // is also the width of a name's slot, so monthName stays inside it.
            const bool allowed = field == 0 ? (n == 2 || n == 4) : field == 1 ? (n >= 2 && n <= 12) : n == 2;
            if (!allowed) return fail(w, kFieldLength, p);
            place[field] = ++w.fields;
            if (field == 0) {
                w.date.yearPlace = w.fields;
                w.date.yearDigits = n;
            } else if (field == 1) {
                w.date.monthPlace = w.fields;
                w.date.monthForm = n == 2 ? 0 : n;
            } else {
                w.date.dayPlace = w.fields;
            }
            // isDateLetter knows capitals only, so the mask is stored in that form.
            for (int i = p; i < q; ++i) t[i - 1] = upper(t[i - 1]);
            if (w.firstField == 0) w.firstField = p;
            w.lastFieldEnd = q - 1;
            p = q;
        } else if (isSeparator(c)) {
            if (w.fields == 0 && !leading) return fail(w, kLeadingSep, p);
            // After the third field a separator cannot lead to another date field. A plain date
            // mask fails here, while a timestamp mask goes on with its time part, which
            // afterLastField makes possible.
            if (w.fields == 3) {
                Walk r = fail(w, kTrailingSep, p);
                r.afterLastField = true;
                return r;
            }
            const int start = p;
            if (const int e = separatorRun(t, p, to); e != kOk) return fail(w, e, p);
            if (p > to) return fail(w, kTrailingSep, start);
        } else {
            return fail(w, kBadLetter, p);
        }
    }
    w.stopPos = to + 1;
    return w;
}

// Time fields of text positions from .. to. stamp: the time part of a
// timestamp, which ends at its first N.
Walk walkTime(std::span<char> t, int from, int to, bool leading, bool stamp)
{
    Walk w;
    std::array<bool, 4> seen{}; // hours, minutes, seconds, AM/PM
    int hms = 0;
    int p = from;
    // Applied to every result, failed ones included, because compileStampMask also takes the time
    // of a walk that stopped at a letter.
    auto finish = [&](Walk r) {
        r.time.fields = hms;
        return r;
    };
    while (p <= to) {
        const auto c = static_cast<unsigned char>(t[p - 1]);
        if (isLetter(c)) {
            const char u = upper(static_cast<char>(c));
            // A or P counts only with an M right behind it. That M is consumed with the marker and
            // so is not taken for minutes.
            const bool marker = (u == 'A' || u == 'P') && p + 1 <= to && upper(t[p]) == 'M';
            const int field = u == 'H' ? 0 : u == 'M' ? 1 : u == 'S' ? 2 : marker ? 3 : -1;
            if (field < 0 && stamp && u == 'N') {
                Walk r = w;
                r.atFraction = true;
                r.stopPos = p;
                return finish(r);
            }
            if (field < 0 || w.fields == 4 || seen[static_cast<std::size_t>(field)]) {
                Walk r = fail(w, kBadLetter, p);
                r.letterStop = true;
                return finish(r);
            }
            int q = p + 2;
            if (field == 3) {
                if (hms == 0) return finish(fail(w, kFieldOrder, p));
                // The first letter decides the case for both, so Am is stored as AM and aM as am.
                // The stored form must match ampm, as isTimeLetter tests the exact letters.
                w.time.ampm = c >= 'a' ? 2 : 1;
                t[p - 1] = w.time.ampm == 2 ? lower(t[p - 1]) : upper(t[p - 1]);
                t[p] = w.time.ampm == 2 ? 'm' : 'M';
            } else {
                q = p;
                while (q <= to && upper(t[q - 1]) == u) ++q;
                const int n = q - p;
                if (!(n == 2 || (field == 0 && n == 4))) return finish(fail(w, kFieldLength, p));
                // The index of an hour, minute or second field must equal the number of fields
                // before it: a mask that begins with MM has index 1 with 0 fields read, and is
                // refused.
                if (w.fields != field) return finish(fail(w, kFieldOrder, p));
                if (field == 0) w.time.hourDigits = n;
                ++hms;
                for (int i = p; i < q; ++i) t[i - 1] = u;
            }
            seen[static_cast<std::size_t>(field)] = true;
            ++w.fields;
            if (w.firstField == 0) w.firstField = p;
            w.lastFieldEnd = q - 1;
            p = q;
        } else if (isSeparator(c)) {
            if (w.fields == 0 && !leading) return finish(fail(w, kLeadingSep, p));
            if (w.fields == 4) {
                Walk r = fail(w, kTrailingSep, p);
                r.afterLastField = true;
                return finish(r);
            }
            const int start = p;
            if (const int e = separatorRun(t, p, to); e != kOk) return finish(fail(w, e, p));
            if (p > to) return finish(fail(w, kTrailingSep, start));
        } else {
            return finish(fail(w, kBadLetter, p));
        }
    }
    w.stopPos = to + 1;
    return finish(w);
}

// --- formatting ----------------------------------------------------------------

bool isDateLetter(char c) { return c == 'D' || c == 'J' || c == 'M' || c == 'T' || c == 'Y'; }

// The date through a mask and its description into out (the mask's length).
void formatDateWith(std::string_view mask, const DateDesc& d, std::span<const char, 8> date,
                    std::span<char> out)
{
    // The field texts are first joined in mask order, then poured into the mask letter by letter,
    // with literals copied between them. 20240307 through DD.MMM.YY gives the stream 07Mar24 and
    // the output 07.Mar.24.
    const std::string_view year(date.data(), 4);
    const int month = number(std::string_view(date.data() + 4, 2));
    std::array<char, 32> stream{};
    int n = 0;
    auto put = [&](std::string_view s) {
        for (char c : s) {
            if (n < static_cast<int>(stream.size())) stream[static_cast<std::size_t>(n++)] = c;
        }
    };
    for (int placeNo = 1; placeNo <= 3; ++placeNo) {
        if (d.yearPlace == placeNo) put(d.yearDigits == 2 ? year.substr(2) : year);
        if (d.monthPlace == placeNo) {
            if (d.monthForm == 0) {
                put(std::string_view(date.data() + 4, 2));
            } else if (month < 1 || month > 12) {
                std::string bad(static_cast<std::size_t>(d.monthForm), ' ');
                // A month outside 1 to 12 has no name. Its two digits go into the second and third
                // place instead, so month 00 under MMM shows as a blank and 00.
                bad[1] = date[4];
                bad[2] = date[5];
                put(bad);
            } else {
                // The temporary lives until put has copied the name into the stream.
                put(MonthNames().name(month, d.monthForm));
            }
        }
        if (d.dayPlace == placeNo) put(std::string_view(date.data() + 6, 2));
    }
    int next = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        out[i] = isDateLetter(c) ? (next < n ? stream[static_cast<std::size_t>(next++)] : ' ') : c;
    }
}

bool isTimeLetter(char c, int ampm)
{
    if (c == 'H' || c == 'M' || c == 'S') return true;
    if (ampm == 1) return c == 'A' || c == 'P';
    if (ampm == 2) return c == 'a' || c == 'p' || c == 'm';
    return false;
}

void formatTimeWith(std::string_view mask, const TimeDesc& d, std::span<const char, 8> time,
                    std::span<char> out)
{
    const int hours = number(std::string_view(time.data(), 4));
    std::array<char, 16> stream{};
    int n = 0;
    if (d.hourDigits == 2) {
        // A two-digit hour shows the time of day: hour 24 becomes 00 and 25 becomes 01.
        twoDigits(hours > 23 ? hours % 24 : hours, stream.data());
        n = 2;
    } else {
        std::copy_n(time.data(), 4, stream.data());
        n = 4;
    }
    std::copy_n(time.data() + 4, 4, stream.data() + n);
    // Cuts the fields that the mask does not show, so that AM/PM follows directly. HH:MM AM has 2
    // + (2 - 1) * 2 = 4 characters before the marker, and the seconds are dropped.
    n = std::min(n + 4, (d.hourDigits == 2 ? 2 : 4) + (std::max(d.fields, 1) - 1) * 2);
    if (d.ampm != 0) {
        int h = hours % 24;
        const int m = number(std::string_view(time.data() + 4, 2));
        const bool am = h < 12;
        // Midnight exactly stays 00:00 AM, while 00:30 becomes 12:30 AM. Hour 12 is PM and stays
        // 12; 13 becomes 1. parseTimeWith applies the same distinction in the other direction.
        if (am && h == 0 && m != 0) h = 12;
        if (!am && h > 12) h -= 12;
        const int hourAt = d.hourDigits == 2 ? 0 : 2;
        if (hourAt == 2) stream[0] = stream[1] = '0';
        twoDigits(h, stream.data() + hourAt);
        const bool small = d.ampm == 2;
        stream[static_cast<std::size_t>(n++)] = am ? (small ? 'a' : 'A') : (small ? 'p' : 'P');
        stream[static_cast<std::size_t>(n++)] = small ? 'm' : 'M';
    }
    int next = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        out[i] = isTimeLetter(c, d.ampm) ? (next < n ? stream[static_cast<std::size_t>(next++)] : ' ') : c;
    }
}

// --- reading ---------------------------------------------------------------------

// Walks mask and text together: a field letter takes the next text character
// in capitals into the stream; a literal consumes an equal text character; a
// blank in the text where the mask has another literal is skipped; any other
// text character is kept for the next mask character.
template <class IsField>
int readStream(std::string_view mask, std::string_view text, IsField isField, std::string& stream)
{
    // Example: 20240307 against YYYY-MM-DD reads in full, because each '-' of the mask meets a
    // digit and is passed over. Each round moves in the mask or the text, so the loop ends. A
    // field letter takes whatever character it meets; whether it is a digit is tested later by the
    // caller.
    std::size_t j = 0;
    for (std::size_t i = 0; i < mask.size();) {
        if (j >= text.size()) return kInputShort;
        const char mc = mask[i];
        const char tc = text[j];
        if (isField(mc)) {
            stream.push_back(upper(tc));
            ++i;
            ++j;
        } else if (tc == mc) {
            ++i;
            ++j;
        } else if (tc == ' ') {
            ++j;
        } else {
            ++i;
        }
    }
    // Any character left over makes the text too long, blanks at the end too.
    return j < text.size() ? kInputLong : kOk;
}

int parseDateWith(std::string_view mask, const DateDesc& d, std::string_view text, std::span<char, 8> date)
{
    if (text.size() > kMaxInput) return kInputLong;
    if (d.yearPlace == 0 || d.monthPlace == 0 || d.dayPlace == 0) return kMissingField;
    std::string stream;
    if (const int e = readStream(mask, text, isDateLetter, stream); e != kOk) return e;

    // Indexed by place, 1 to 3; field() adds up the lengths of the places before its own to find
    // its start in the stream. With MM/DD/YYYY the year starts at 2 + 2 = 4. A stream that ends
    // early gives a short or empty field, which the tests further down refuse.
    std::array<int, 4> length{};
    length[static_cast<std::size_t>(d.yearPlace)] = d.yearDigits == 2 ? 2 : 4;
    length[static_cast<std::size_t>(d.monthPlace)] = d.monthForm == 0 ? 2 : d.monthForm;
    length[static_cast<std::size_t>(d.dayPlace)] = 2;
    auto field = [&](int placeNo) {
        std::size_t offset = 0;
        for (int i = 1; i < placeNo; ++i)
            offset += static_cast<std::size_t>(length[static_cast<std::size_t>(i)]);
        if (offset >= stream.size()) return std::string_view();
        return std::string_view(stream).substr(
            offset, static_cast<std::size_t>(length[static_cast<std::size_t>(placeNo)]));
    };
    std::string year(field(d.yearPlace));
    // A two-digit year is read as 19xx without exception: 24 is 1924.
    if (d.yearDigits == 2) year = "19" + year;
    std::string month(field(d.monthPlace));
    if (d.monthForm != 0) {
        const MonthNames names;
        int found = 0;
        // Case does not matter, and the first match in calendar order wins. Both sides have the
        // length of the mask's name form, so with MMMM and the built-in names September is typed
        // as Sept.
        for (int m = 1; m <= 12 && found == 0; ++m) {
            const std::string_view name = names.name(m, d.monthForm);
            if (name.size() == month.size() &&
                std::equal(name.begin(), name.end(), month.begin(),
                           [](char a, char b) { return upper(a) == upper(b); })) {
                found = m;
            }
        }
        if (found == 0) return kMonthName;
        month = {static_cast<char>('0' + found / 10), static_cast<char>('0' + found % 10)};
    }
    const std::string day(field(d.dayPlace));
    const std::string all = year + month + day;
    if (all.size() != 8 || !allDigits(all)) return kImpossible;
    const int y = number(year);
    const int m = number(month);
    const int dd = number(day);
    if (m < 1 || m > 12 || dd < 1 || dd > i42daysinmonth(y, m)) return kImpossible;
    // date is written only here; on every error it keeps its old content.
    std::copy(all.begin(), all.end(), date.begin());
    return kOk;
}

int parseTimeWith(std::string_view mask, const TimeDesc& d, std::string_view text, bool internal,
                  std::span<char, 8> time)
{
    if (text.size() > kMaxInput) return kInputLong;
    std::string padded;
    // 93000 becomes 00093000, which is hour 0009, minute 30.
    if (internal) {
        // INTERNAL reads its first 8 characters, or a shorter text right-aligned in zeros.
        padded = text.size() >= 8 ? std::string(text.substr(0, 8))
                                  : std::string(8 - text.size(), '0') + std::string(text);
        text = padded;
    }
    // The stream takes the form HHHHMMSS for both hour widths, so the offsets below are the same
    // for either.
    std::string stream = d.hourDigits == 2 ? "00" : "";
    if (const int e = readStream(
            mask, text, [&](char c) { return isTimeLetter(c, d.ampm); }, stream);
        e != kOk) {
        return e;
    }
    if (d.ampm != 0) {
        const std::size_t n = stream.size();
        if (n < 2 || (stream[n - 2] != 'A' && stream[n - 2] != 'P') || stream[n - 1] != 'M') return kAmPm;
        const bool am = stream[n - 2] == 'A';
        stream.resize(n - 2);
        const std::string_view hh = std::string_view(stream).substr(2, 2);
        const std::string_view mm = stream.size() >= 6 ? std::string_view(stream).substr(4, 2) : "00";
        if (hh.size() != 2 || !allDigits(hh) || !allDigits(mm)) return kAmPm;
        int h = number(hh);
        const int m = number(mm);
        if (am) {
            if (!((h >= 1 && h <= 12) || (h == 0 && m == 0))) return kAmPm;
            // 12:30 AM is hour 0, but 12:00 AM becomes hour 24; 00:00 AM is the way to enter hour
            // 0 with no minutes.
            if (h == 12) h = m != 0 ? 0 : 24;
        } else {
            if (h < 1 || h > 12) return kAmPm;
            if (h < 12) h += 12;
        }
        twoDigits(h, stream.data() + 2);
    }
    // Minutes and seconds missing from the mask are read as zero: 14 through HH gives 00140000.
    stream.resize(8, '0');
    // Only minutes and seconds have a limit. Hours may exceed 24 here; i41parsestamp adds its own
    // test for a time of day.
    if (!allDigits(stream) || number(std::string_view(stream).substr(4, 2)) >= 60 ||
        number(std::string_view(stream).substr(6, 2)) >= 60) {
        return kImpossible;
    }
    std::copy(stream.begin(), stream.end(), time.begin());
    return kOk;
}

// --- the effective format ----------------------------------------------------------

std::string_view freeMask(const DateTimeFormat& f)
{
    return std::string_view(f.text.data(),
                            static_cast<std::size_t>(std::clamp<int>(f.length, 0, kDateTimeTextSize)));
}

// The compiled bytes behind the mask, zero where the record has none.
std::array<char, kStampBytes + 8> compiledPart(const DateTimeFormat& f)
{
    // text holds the mask in its first length characters and the description from there up to end.
    // A record whose end equals its length gives zeros, which read as a description without any
    // fields.
    std::array<char, kStampBytes + 8> b{};
    const int len = std::clamp<int>(f.length, 0, kDateTimeTextSize);
    const int end = std::clamp<int>(f.end, len, kDateTimeTextSize);
    const int n = std::min(end - len, static_cast<int>(b.size()));
    std::copy_n(f.text.begin() + len, n, b.begin());
    return b;
}

StampDesc stampOf(const DateTimeFormat& f)
{
    if (isNamed(f.kind)) return namedStamp(f.kind);
    const std::array<char, kStampBytes + 8> bytes = compiledPart(f);
    const char* b = bytes.data();
    const int len = std::clamp<int>(f.length, 0, kDateTimeTextSize);
    StampDesc s;
    auto pos = [&](int i) { return static_cast<unsigned char>(b[i]); };
    // The byte order is the one i41compilestamp writes: date in 0 to 4, time in 5 to 8, fraction
    // in 9 and 10, then the compile day. Both places have to change together.
    s.datePos = pos(0);
    s.dateLength = pos(1);
    s.date = dateFromBytes(b + 2);
    s.timePos = pos(5);
    s.timeLength = pos(6);
    s.time = timeFromBytes(b + 7);
    s.fractionPos = pos(9);
    s.fractionDigits = pos(10);
    // The day is taken only when the record is long enough for it. Otherwise compileDay keeps its
    // zero bytes, and i41parsestamp refuses the date because they are not digits.
    if (s.datePos == 0 && f.end - len >= kStampBytes + 8)
        std::copy_n(b + kStampBytes, 8, s.compileDay.begin());
    // Parts that would reach past the mask are not used.
    auto within = [&](int p, int n) { return p >= 1 && n >= 0 && p + n - 1 <= len; };
    if (!within(s.datePos, s.dateLength)) s.datePos = s.dateLength = 0;
    if (!within(s.timePos, s.timeLength)) s.timePos = s.timeLength = 0;
    if (!within(s.fractionPos, s.fractionDigits)) s.fractionPos = s.fractionDigits = 0;
    return s;
}

void setText(DateTimeFormat& out, std::string_view text)
{
    out = DateTimeFormat{};
    out.text.fill(' ');
    const std::size_t n = std::min<std::size_t>(text.size(), kDateTimeTextSize);
    std::copy_n(text.begin(), n, out.text.begin());
    out.length = static_cast<std::int16_t>(n);
    out.end = out.length;
}

// Writes the compiled bytes behind the mask text.
template <std::size_t N> void writeCompiled(DateTimeFormat& f, const std::array<std::uint8_t, N>& bytes)
{
    // There is no bounds test here; the callers have compared the length with kDateTimeTextSize or
    // have just set it to that of a short kind name.
    std::copy(bytes.begin(), bytes.end(), f.text.begin() + f.length);
    f.end = static_cast<std::int16_t>(f.length + static_cast<int>(N));
}

// --- compiling a timestamp mask ----------------------------------------------------

struct StampCompile {
    int error = kOk;
    int errorPos = 0;
    StampDesc desc;
};

StampCompile stampError(int error, int pos)
{
    StampCompile r;
    r.error = error;
    r.errorPos = pos;
    return r;
}

// A fraction at p: exactly six N.
int checkFraction(std::span<char> t, int p, int len, int& errorPos)
{
    // The N are turned into capitals on the way. Five N are reported at the first of them, a
    // seventh N at its own position p + 6, and another letter where it stands.
    int q = p;
    while (q <= len && isLetter(static_cast<unsigned char>(t[q - 1]))) {
        if (upper(t[q - 1]) != 'N') {
            errorPos = q;
            return kBadLetter;
        }
        t[q - 1] = 'N';
        ++q;
    }
    if (q - p < kFractionDigits) {
        errorPos = p;
        return kFieldLength;
    }
    if (q - p > kFractionDigits) {
        errorPos = p + kFractionDigits;
        return kTooLong;
    }
    return kOk;
}

// The part runs from the first to the last field. Separators around it stay outside and are
// treated as fixed text.
void takeDate(StampDesc& s, const Walk& w)
{
    s.datePos = w.firstField;
    s.dateLength = w.lastFieldEnd - w.firstField + 1;
    s.date = w.date;
}

void takeTime(StampDesc& s, const Walk& w)
{
    s.timePos = w.firstField;
    s.timeLength = w.lastFieldEnd - w.firstField + 1;
    s.time = w.time;
}

// Splits the mask into its parts by walking each until something stops it, and uses the stop to
// find the start of the next. The time may come first or second, the fraction only after the time.
// Trace of YYYY-MM-DD-HH.MM.SS.NNNNNN: the date walk stops at the '-' in 11 with its last field
// ending at 10, the time walk starts at 12 and stops at the N in 21, and six N end the mask at 26.
StampCompile compileStampMask(std::span<char> t, int len)
{
    StampCompile r;
    StampDesc& s = r.desc;
    // Only an H in the first position puts the time first, as a time part has to begin with its
    // hours.
    const bool timeFirst = len >= 1 && upper(t[0]) == 'H';
    if (!timeFirst) {
        const Walk d = walkDate(t, 1, len, false);
        const bool ends = d.error == kOk;
        // A date can end inside a timestamp in two ways: at a separator after its third field, or
        // at a letter that is no further date field once at least one field was read.
        const bool partEnd = d.afterLastField || (d.letterStop && d.fields > 0);
        if (!ends && !partEnd) return stampError(d.error, d.errorPos);
        takeDate(s, d);
        if (ends) return r;
        int next = d.lastFieldEnd + 1;
        // One separator between the parts is stepped over here. Further ones are read by walkTime,
        // which is told that separators may lead.
        if (isSeparator(static_cast<unsigned char>(t[next - 1]))) ++next; // kept between the parts
        if (next > len) return stampError(kTrailingSep, len);
        const Walk w = walkTime(t, next, len, true, true);
        if (w.error != kOk && !w.letterStop) return stampError(w.error, w.errorPos);
        if (w.fields == 0) return stampError(kBadLetter, w.stopPos);
        takeTime(s, w);
        // Behind a time that has fields, a letter that stops the walk is reported as a wrong
        // fraction and not as a wrong letter.
        if (w.letterStop) return stampError(kNoFraction, w.stopPos);
        if (w.atFraction) {
            int pos = 0;
            if (const int e = checkFraction(t, w.stopPos, len, pos); e != kOk) return stampError(e, pos);
            s.fractionPos = w.stopPos;
            s.fractionDigits = kFractionDigits;
            if (w.stopPos + kFractionDigits <= len) return stampError(kTooLong, w.stopPos + kFractionDigits);
        }
        return r;
    }
    const Walk w = walkTime(t, 1, len, false, true);
    // letterStop is no error here: in HH:MM MM/DD/YYYY the second M stops the time walk, and the
    // date begins there.
    if (w.error != kOk && !w.letterStop) return stampError(w.error, w.errorPos);
    takeTime(s, w);
    int next = 0;
    if (w.atFraction) {
        int pos = 0;
        if (const int e = checkFraction(t, w.stopPos, len, pos); e != kOk) return stampError(e, pos);
        s.fractionPos = w.stopPos;
        s.fractionDigits = kFractionDigits;
        next = w.stopPos + kFractionDigits;
    } else if (w.letterStop) {
        next = w.lastFieldEnd + 1;
    } else {
        return r; // the time part is the whole mask
    }
    if (next > len) return r;
    const int sep = next;
    if (isSeparator(static_cast<unsigned char>(t[next - 1]))) ++next;
    if (next > len) return stampError(kTrailingSep, sep);
    const Walk d = walkDate(t, next, len, true);
    if (d.error != kOk) return stampError(d.error, d.errorPos);
    takeDate(s, d);
    return r;
}

} // namespace

std::int32_t i41linkcheck() { return 219011126; }

void i41setmessagelookup(MessageLineLookup lookup) { gLookup = lookup; }

void i41formatkind(DateTimeFormat& format)
{
    const std::string_view mask = freeMask(format);
    // Blanks before the name are skipped, but blanks after it are part of the word and keep it
    // from matching.
    const std::size_t first = mask.find_first_not_of(' ');
    std::string word;
    if (first != std::string_view::npos) {
        for (char c : mask.substr(first)) word.push_back(upper(c));
    }
    DateFormatKind kind = DateFormatKind::Free;
    if (word == "ISO") kind = DateFormatKind::Iso;
    if (word == "USA") kind = DateFormatKind::Usa;
    if (word == "EUR") kind = DateFormatKind::Eur;
    if (word == "JIS") kind = DateFormatKind::Jis;
    // INTERNAL may be cut to three letters or more, such as INT or INTERN.
    if (word.size() >= 3 && word.size() <= 8 && std::string_view("INTERNAL").starts_with(word)) {
        kind = DateFormatKind::Internal;
    }
    format.kind = kind;
    if (kind == DateFormatKind::Free) return;
    const std::string_view name = named(kind).name;
    // A recognised name is stored in its full form in capitals, and whatever stood behind it, old
    // compiled bytes included, is blanked. A free mask keeps its text and end as they are.
    format.text.fill(' ');
    std::copy(name.begin(), name.end(), format.text.begin());
    format.length = static_cast<std::int16_t>(name.size());
    format.end = format.length;
}

// Codes without a case of their own are added to kMaskErrorBase. An impossible timestamp gets the
// same message as an impossible time.
void i41maskerror(std::int32_t code, DatePart part, std::int32_t& message)
{
    switch (code) {
    case kOk: message = 0; break;
    case kImpossible:
        message = part == DatePart::Date ? msg::kMaskImpossibleDate : msg::kMaskImpossibleTime;
        break;
    case kTrailingSep: message = msg::kMaskSeparator; break;
    case kTwoSeps:
    case kNoFraction: message = msg::kMaskBadField; break;
    default: message = msg::kMaskErrorBase + code; break;
    }
}

namespace {

// A date or a time mask compiled: a named kind's description, or the free
// mask walked and its description written behind it.
void compileDateOrTime(DateTimeFormat& format, DatePart part, std::int32_t& message, std::int16_t& errorPos)
{
    const bool date = part == DatePart::Date;
    message = 0;
    errorPos = 0;
    i41formatkind(format);
    if (isNamed(format.kind)) {
        const auto& kind = named(format.kind);
        if (date) {
            writeCompiled(format, dateBytes(kind.dateDesc));
        } else {
            writeCompiled(format, timeBytes(kind.timeDesc));
        }
        return;
    }
    const int len = std::max<int>(format.length, 0);
    if (len + (date ? kDateBytes : kTimeBytes) > kDateTimeTextSize) {
        i41maskerror(kTooLong, part, message);
        errorPos = static_cast<std::int16_t>(std::min(len, kDateTimeTextSize));
        return;
    }
    // The walk changes the case of letters, so it works on a copy; a mask with an error goes back
    // to the caller with its text unchanged.
    std::array<char, kDateTimeTextSize> work = format.text;
    const Walk w = date ? walkDate(work, 1, len, false) : walkTime(work, 1, len, false, false);
    if (w.error != kOk) {
        i41maskerror(w.error, part, message);
        errorPos = static_cast<std::int16_t>(w.errorPos);
        return;
    }
    format.text = work;
    if (date) {
        writeCompiled(format, dateBytes(w.date));
    } else {
        writeCompiled(format, timeBytes(w.time));
    }
}

} // namespace

void i41compiledate(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos)
{
    compileDateOrTime(format, DatePart::Date, message, errorPos);
}

void i41compiletime(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos)
{
    compileDateOrTime(format, DatePart::Time, message, errorPos);
}

void i41compilestamp(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos)
{
    message = 0;
    errorPos = 0;
    i41formatkind(format);
    if (isNamed(format.kind)) return; // a named timestamp kind has no compiled part
    const int len = std::max<int>(format.length, 0);
    std::array<char, kDateTimeTextSize> work = format.text;
    const StampCompile c =
        len <= kDateTimeTextSize ? compileStampMask(work, len) : stampError(kTooLong, kDateTimeTextSize);
    if (c.error != kOk) {
        i41maskerror(c.error, DatePart::Stamp, message);
        errorPos = static_cast<std::int16_t>(c.errorPos);
        return;
    }
    // The compiled part must fit behind the mask in the text area.
    const int need = kStampBytes + (c.desc.datePos == 0 ? 8 : 0);
    if (len + need > kDateTimeTextSize) {
        i41maskerror(kTooLong, DatePart::Stamp, message);
        errorPos = static_cast<std::int16_t>(len);
        return;
    }
    format.text = work;
    const StampDesc& s = c.desc;
    const auto d = s.datePos != 0 ? dateBytes(s.date) : std::array<std::uint8_t, kDateBytes>{};
    const auto t = s.timePos != 0 ? timeBytes(s.time) : std::array<std::uint8_t, kTimeBytes>{};
    const std::array<std::uint8_t, kStampBytes> bytes = {static_cast<std::uint8_t>(s.datePos),
                                                         static_cast<std::uint8_t>(s.dateLength),
                                                         d[0],
                                                         d[1],
                                                         d[2],
                                                         static_cast<std::uint8_t>(s.timePos),
                                                         static_cast<std::uint8_t>(s.timeLength),
                                                         t[0],
                                                         t[1],
                                                         static_cast<std::uint8_t>(s.fractionPos),
                                                         static_cast<std::uint8_t>(s.fractionDigits)};
    writeCompiled(format, bytes);
    // Has to come after writeCompiled, which sets end; the day then lands directly behind the 11
    // bytes, where stampOf expects it.
    if (s.datePos == 0) i41appendtoday(format);
}

void i41appendtoday(DateTimeFormat& format)
{
    // Without room for 8 characters the record is left as it is, and no error is given.
    if (format.end < 0 || format.end + 8 > kDateTimeTextSize) return;
    std::array<char, 8> date{};
    std::array<char, 8> time{};
    RtGetDateTime(date, time);
    std::copy(date.begin(), date.end(), format.text.begin() + format.end);
    format.end = static_cast<std::int16_t>(format.end + 8);
}

void i41formatdate(const DateTimeFormat& format, std::span<const char, 8> date, DateTimeFormat& text)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).date : freeMask(format);
    const DateDesc d = isNamedKind ? named(format.kind).dateDesc : dateFromBytes(compiledPart(format).data());
    // mask may be a view into format, and setText clears text before the mask is used, so the two
    // arguments have to be different objects. The same holds for i41formattime and i41formatstamp.
    setText(text, mask);
    formatDateWith(mask, d, date, text.text);
}

void i41formattime(const DateTimeFormat& format, std::span<const char, 8> time, DateTimeFormat& text)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).time : freeMask(format);
    const TimeDesc d = isNamedKind ? named(format.kind).timeDesc : timeFromBytes(compiledPart(format).data());
    setText(text, mask);
    formatTimeWith(mask, d, time, text.text);
}

void i41formatstamp(const DateTimeFormat& format, std::span<const char, 20> stamp, DateTimeFormat& text)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).stamp : freeMask(format);
    const StampDesc s = stampOf(format);
    setText(text, mask);
    // stamp holds 8 date digits, 6 time digits and 6 fraction digits. Each part is laid over the
    // copied mask at its own position; text between the parts stays as the mask has it.
    if (s.datePos != 0) {
        formatDateWith(
            mask.substr(static_cast<std::size_t>(s.datePos - 1), static_cast<std::size_t>(s.dateLength)),
            s.date, stamp.first<8>(),
            std::span<char>(text.text).subspan(static_cast<std::size_t>(s.datePos - 1)));
    }
    if (s.timePos != 0) {
        std::array<char, 8> time{'0', '0'};
        std::copy_n(stamp.data() + 8, 6, time.begin() + 2);
        // INTERNAL shows its time part with the INTERNAL time mask, less the
        // two leading hour digits.
        const std::string_view timeMask = format.kind == DateFormatKind::Internal
                                              ? named(DateFormatKind::Internal).time
                                              : mask.substr(static_cast<std::size_t>(s.timePos - 1),
                                                            static_cast<std::size_t>(s.timeLength));
        std::array<char, kDateTimeTextSize> part{};
        formatTimeWith(timeMask, s.time, time, part);
        // 2 for INTERNAL, whose time mask has 8 characters for a part of 6, and 0 for all other
        // kinds.
        const std::size_t skip = timeMask.size() - static_cast<std::size_t>(s.timeLength);
        std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(skip), s.timeLength,
                    text.text.begin() + (s.timePos - 1));
    }
    if (s.fractionDigits > 0) {
        std::copy_n(stamp.data() + 14, std::min(s.fractionDigits, kFractionDigits),
                    text.text.begin() + (s.fractionPos - 1));
    }
}

void i41parsedate(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                  std::span<char, 8> date, std::int32_t& message)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).date : freeMask(format);
    const DateDesc d = isNamedKind ? named(format.kind).dateDesc : dateFromBytes(compiledPart(format).data());
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(text.size())));
    // The length is held within the text area, but one above 141 is refused by its own value
    // before the text is looked at.
    const int e =
        length > kMaxInput ? kInputLong : parseDateWith(mask, d, std::string_view(text.data(), n), date);
    i41maskerror(e, DatePart::Date, message);
}

void i41parsetime(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                  std::span<char, 8> time, std::int32_t& message)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).time : freeMask(format);
    const TimeDesc d = isNamedKind ? named(format.kind).timeDesc : timeFromBytes(compiledPart(format).data());
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(text.size())));
    const int e = length > kMaxInput ? kInputLong
                                     : parseTimeWith(mask, d, std::string_view(text.data(), n),
                                                     format.kind == DateFormatKind::Internal, time);
    i41maskerror(e, DatePart::Time, message);
}

void i41parsestamp(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                   std::span<char, 20> stamp, std::int32_t& message)
{
    const bool isNamedKind = isNamed(format.kind);
    const std::string_view mask = isNamedKind ? named(format.kind).stamp : freeMask(format);
    const StampDesc s = stampOf(format);
    auto done = [&](int e) { i41maskerror(e, DatePart::Stamp, message); };
    if (length > kMaxInput) return done(kInputLong);
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(text.size())));
    const std::string_view in(text.data(), n);
    // Unlike a date or a time alone, a timestamp must have the exact length of its mask, as the
    // parts are cut out at fixed positions.
    if (in.size() < mask.size()) return done(kInputShort);
    if (in.size() > mask.size()) return done(kInputLong);

    // Everything outside the parts must stand as the mask has it.
    auto inside = [](std::size_t i, int pos, int len) {
        return pos != 0 && static_cast<int>(i) + 1 >= pos && static_cast<int>(i) + 1 < pos + len;
    };
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (inside(i, s.datePos, s.dateLength) || inside(i, s.timePos, s.timeLength) ||
            inside(i, s.fractionPos, s.fractionDigits)) {
            continue;
        }
        if (in[i] != mask[i]) return done(kBadLetter);
    }

    // The day stored at compile time stands in for a mask without a date part.
    std::array<char, 8> date = s.compileDay;
    if (s.datePos != 0) {
        const std::string_view part =
            mask.substr(static_cast<std::size_t>(s.datePos - 1), static_cast<std::size_t>(s.dateLength));
        const int e = parseDateWith(part, s.date,
                                    in.substr(static_cast<std::size_t>(s.datePos - 1), part.size()), date);
        if (e != kOk) return done(e);
    }
    std::array<char, 8> time{'0', '0', '0', '0', '0', '0', '0', '0'};
    if (s.timePos != 0) {
        const std::string_view typed =
            in.substr(static_cast<std::size_t>(s.timePos - 1), static_cast<std::size_t>(s.timeLength));
        int e = kOk;
        if (format.kind == DateFormatKind::Internal) {
            // The part has two hour digits and the INTERNAL time mask four. The zeros fill it up,
            // so the right-aligning of parseTimeWith is not needed and its flag is false.
            const std::string full = "00" + std::string(typed);
            e = parseTimeWith(named(DateFormatKind::Internal).time, s.time, full, false, time);
        } else {
            const std::string_view part = mask.substr(static_cast<std::size_t>(s.timePos - 1), typed.size());
            e = parseTimeWith(part, s.time, typed, false, time);
        }
        if (e != kOk) return done(e);
        // A timestamp holds a time of day.
        if (number(std::string_view(time.data(), 4)) > 23) return done(kImpossible);
    }
    std::array<char, 6> fraction{'0', '0', '0', '0', '0', '0'};
    if (s.fractionDigits > 0) {
        const std::string_view typed =
            in.substr(static_cast<std::size_t>(s.fractionPos - 1), kFractionDigits);
        if (!allDigits(typed)) return done(kImpossible);
        std::copy(typed.begin(), typed.end(), fraction.begin());
    }
    if (!allDigits(std::string_view(date.data(), 8))) return done(kImpossible);
    // stamp is filled only after every part has passed, so an error leaves it as it was.
    std::copy(date.begin(), date.end(), stamp.begin());
    std::copy_n(time.begin() + 2, 6, stamp.begin() + 8);
    std::copy(fraction.begin(), fraction.end(), stamp.begin() + 14);
    done(kOk);
}
