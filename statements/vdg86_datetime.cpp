// vdg86 (dates and times): instruction group 7, calendar and clock
// arithmetic on the internal forms, the DATE and TIME conversions and the
// stopwatch.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "opcodes.h"
#include "rt.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg80_datetimeformats.h"
#include "vdg86_arith.h"
#include "vin42_calendar.h"

namespace {

using Internal = std::array<char, 8>;

constexpr std::int64_t kMaxTimeSeconds = 9999LL * 3600 + 59 * 60 + 59; // 9999:59:59
// Days from 1 January 1 to 31 December 9999: a larger move leaves every date.
constexpr std::int64_t kMaxDayMove = 3652058;
constexpr std::int32_t kMicroseconds = 1000000;

Internal invalid()
{
    Internal t{};
    t.fill('*');
    return t;
}

// The first (at most 8) characters of a string operand; false when it is
// no string.
bool popText(ExecContext& ec, RunContext& rc, std::array<char, 8>& text, std::int32_t& length)
{
    Handle h = kNullHandle;
    std::int32_t n = 0;
    if (!d72popstring(ec, rc, h, n)) return false;
    length = std::min<std::int32_t>(n, 8);
    d70getbytes(rc, h, 1, text, 1, length);
    d70release(rc, h);
    return true;
}

// A date operand: 8 characters as they are; 6 (YYMMDD) behind the current
// century; 5 with a "0" appended and then as 6; anything else, and a date
// that is not valid, nothing.
std::optional<Internal> popDate(ExecContext& ec, RunContext& rc)
{
    std::array<char, 8> text{};
    std::int32_t length = 0;
    if (!popText(ec, rc, text, length)) return std::nullopt;
    Internal date = invalid();
    if (length == 5) {
        text[5] = '0';
        length = 6;
    }
    if (length == 8) {
        date = text;
    } else if (length == 6) {
        Internal today{};
        Internal now{};
        RtGetDateTime(today, now);
        date = {today[0], today[1], text[0], text[1], text[2], text[3], text[4], text[5]};
    }
    if (!d80validinternaldate(date)) return std::nullopt;
    return date;
}

// A time operand: right-aligned in "00000000" (four characters are minutes
// and seconds); nothing for no characters or a time that is not valid.
std::optional<Internal> popTime(ExecContext& ec, RunContext& rc)
{
    std::array<char, 8> text{};
    std::int32_t length = 0;
    if (!popText(ec, rc, text, length) || length == 0) return std::nullopt;
    Internal time{};
    time.fill('0');
    std::copy_n(text.begin(), length, time.end() - length);
    if (!d80validinternaltime(time)) return std::nullopt;
    return time;
}

std::optional<std::int32_t> popInteger(ExecContext& ec, RunContext& rc)
{
    std::int32_t v = 0;
    if (!d72popintconv(ec, rc, v)) return std::nullopt;
    return v;
}

void pushDate(ExecContext& ec, RunContext& rc, const Internal& date)
{
    if (d80validinternaldate(date))
        d72pushfield(ec, rc, date, static_cast<std::int32_t>(date.size()));
    else
        d72pushnull(ec, rc);
}

void pushTime(ExecContext& ec, RunContext& rc, const Internal& time)
{
    if (d80validinternaltime(time))
        d72pushfield(ec, rc, time, static_cast<std::int32_t>(time.size()));
    else
        d72pushnull(ec, rc);
}

// 2 the difference, 3 the sum and 4 the difference of two times (t1 on top).
void timeArithmetic(ExecContext& ec, RunContext& rc, Op op)
{
    std::optional<Internal> t1 = popTime(ec, rc);
    const std::optional<Internal> t2 = popTime(ec, rc);
    if (!t1 || !t2) {
        d72pushnull(ec, rc);
        return;
    }
    if (op == Op::DateTimeTimeDiff) {
        i42timediff(*t1, *t2);
    } else {
        std::int32_t dayCarry = 0; // dropped: the sum stays within one day
        i42addtime(*t1, *t2, op == Op::DateTimeTimeAdd, dayCarry);
    }
    pushTime(ec, rc, *t1);
}

// 5: hours (on top), minutes and seconds; the total in 64 bits, so that no
// large count wraps into a time.
void timeFromParts(ExecContext& ec, RunContext& rc)
{
    const std::optional<std::int32_t> hours = popInteger(ec, rc);
    const std::optional<std::int32_t> minutes = popInteger(ec, rc);
    const std::optional<std::int32_t> seconds = popInteger(ec, rc);
    if (!hours || !minutes || !seconds) {
        d72pushnull(ec, rc);
        return;
    }
    const std::int64_t total = std::int64_t{*hours} * 3600 + std::int64_t{*minutes} * 60 + *seconds;
    if (total < 0 || total > kMaxTimeSeconds) {
        d72pushnull(ec, rc);
        return;
    }
    Internal time{};
    i42secondstotime(static_cast<std::int32_t>(total), time);
    pushTime(ec, rc, time);
}

// 7: d1 (on top) minus d2 in days.
void daysBetween(ExecContext& ec, RunContext& rc)
{
    const std::optional<Internal> d1 = popDate(ec, rc);
    const std::optional<Internal> d2 = popDate(ec, rc);
    if (!d1 || !d2) {
        d72pushnull(ec, rc);
        return;
    }
    d72pushint(ec, rc, i42daysbetween(*d2, *d1));
}

// 8 and 9: the date (on top) plus or minus n days.
void moveDays(ExecContext& ec, RunContext& rc, bool add)
{
    std::optional<Internal> date = popDate(ec, rc);
    const std::optional<std::int32_t> n = popInteger(ec, rc);
    const std::int64_t days = n ? (add ? std::int64_t{*n} : -std::int64_t{*n}) : 0;
    if (!date || !n || days < -kMaxDayMove || days > kMaxDayMove) {
        d72pushnull(ec, rc);
        return;
    }
    i42adddays(*date, static_cast<std::int32_t>(days));
    pushDate(ec, rc, *date);
}

// 10 weekday, 11 day of the year, 12 ISO week.
void dateNumber(ExecContext& ec, RunContext& rc, Op op)
{
    const std::optional<Internal> date = popDate(ec, rc);
    if (!date) {
        d72pushnull(ec, rc);
        return;
    }
    std::int32_t year = 0;
    std::int32_t day = 0;
    i42yearday(*date, year, day);
    switch (op) {
    case Op::DateTimeWeekDay: d72pushint(ec, rc, i42dayofweek(year, day)); return;
    case Op::DateTimeDayOfYear: d72pushint(ec, rc, day); return;
    default: {
        std::int32_t weekYear = 0;
        std::int32_t week = 0;
        std::uint8_t weekday = 0;
        i42weekofyear(*date, weekYear, week, weekday);
        d72pushint(ec, rc, week);
        return;
    }
    }
}

void stopwatchStart(RunContext& rc)
{
    Stopwatch& w = rc.stopwatch;
    RtGetClock(w.startSeconds, w.startMicroseconds);
    w.elapsedSeconds = 0;
    w.elapsedMicroseconds = 0;
}

// The interval from the start, which stays for the next stop.
void stopwatchStop(RunContext& rc)
{
    Stopwatch& w = rc.stopwatch;
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    RtGetClock(seconds, microseconds);
    w.elapsedSeconds = seconds - w.startSeconds;
    w.elapsedMicroseconds = microseconds - w.startMicroseconds;
    if (w.elapsedMicroseconds < 0) {
        --w.elapsedSeconds;
        w.elapsedMicroseconds += kMicroseconds;
    }
}

} // namespace

void d86opdatetime(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::DateTimeTime): d80opconvertdatetime(ec, rc, DatePart::Time); return;
    case opSub(Op::DateTimeTimeDiff): timeArithmetic(ec, rc, Op::DateTimeTimeDiff); return;
    case opSub(Op::DateTimeTimeAdd): timeArithmetic(ec, rc, Op::DateTimeTimeAdd); return;
    case opSub(Op::DateTimeTimeSub): timeArithmetic(ec, rc, Op::DateTimeTimeSub); return;
    case opSub(Op::DateTimeTimeParts): timeFromParts(ec, rc); return;
    case opSub(Op::DateTimeDate): d80opconvertdatetime(ec, rc, DatePart::Date); return;
    case opSub(Op::DateTimeDaysBetween): daysBetween(ec, rc); return;
    case opSub(Op::DateTimeDayAdd): moveDays(ec, rc, true); return;
    case opSub(Op::DateTimeDaySub): moveDays(ec, rc, false); return;
    case opSub(Op::DateTimeWeekDay): dateNumber(ec, rc, Op::DateTimeWeekDay); return;
    case opSub(Op::DateTimeDayOfYear): dateNumber(ec, rc, Op::DateTimeDayOfYear); return;
    case opSub(Op::DateTimeWeek): dateNumber(ec, rc, Op::DateTimeWeek); return;
    case opSub(Op::DateTimeWatchStart): stopwatchStart(rc); return;
    case opSub(Op::DateTimeWatchStop): stopwatchStop(rc); return;
    default: d60unknownop(opGroup(OpGroup::DateTime), subop, ec, rc); return;
    }
}
