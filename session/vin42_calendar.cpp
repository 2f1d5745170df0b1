// vin42: calendar and clock arithmetic on the internal date and time texts.
#include "vin42_calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "vsp10_moves.h"
#include "vsp32_bytestrings.h"

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;

struct Fields {
    std::int32_t high; // year or hours, from the first two pairs
    std::int32_t mid;  // month or minutes
    std::int32_t low;  // day or seconds
};

// Each pair of bytes is read as (first - '0') * 10 + (second - '0'), without a
// digit check: the callers pass only valid values.
std::int32_t pairAt(std::span<const char, 8> t, int i)
{
    return (static_cast<unsigned char>(t[i]) - 48) * 10 + (static_cast<unsigned char>(t[i + 1]) - 48);
}

Fields readFields(std::span<const char, 8> t)
{
    return {pairAt(t, 0) * 100 + pairAt(t, 2), pairAt(t, 4), pairAt(t, 6)};
}

// Writes the four pairs; a number outside 0 to 99, and a negative first
// number (no year or hour count below zero can be written), make the whole
// text "********".
void writeFields(std::int32_t high, std::int32_t mid, std::int32_t low, std::span<char, 8> t)
{
    const std::int32_t pairs[4] = {high / 100, high % 100, mid, low};
    const bool fits = high >= 0 && std::all_of(std::begin(pairs), std::end(pairs),
                                               [](std::int32_t p) { return p >= 0 && p <= 99; });
    if (!fits) {
        std::fill(t.begin(), t.end(), '*');
        return;
    }
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = static_cast<char>('0' + pairs[i] / 10);
        t[2 * i + 1] = static_cast<char>('0' + pairs[i] % 10);
    }
}

std::int32_t floorDiv(std::int32_t a, std::int32_t b)
{
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days of all years before the year, counted from year 1 of the proleptic
// calendar (negative for years before it). Equal to adding the days of each
// year, without the loop.
std::int64_t daysBeforeYear(std::int32_t year)
{
    const std::int32_t y = year - 1;
    return 365LL * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
}

// Seconds of one unit of the real-count routines.
double unitSeconds(std::int32_t unit)
{
    switch (unit) {
    case 0: return 1;
    case 1: return 60;
    case 2: return 3600;
    default: s10caseerror("vin42", __LINE__);
    }
}

// Seconds rounded half away from zero; none outside the 32-bit range.
std::optional<std::int32_t> roundSeconds(double seconds)
{
    const double r = std::round(seconds);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

} // namespace

std::int32_t i42linkcheck() { return 219001031; }

bool i42leapyear(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int32_t i42daysinyear(std::int32_t year) { return i42leapyear(year) ? 366 : 365; }

std::int32_t i42daysinmonth(std::int32_t year, std::int32_t month)
{
    switch (month) {
    case 2: return i42leapyear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    default: s10caseerror("vin42", __LINE__);
    }
}

void i42yearday(std::span<const char, 8> date, std::int32_t& year, std::int32_t& day)
{
    const Fields f = readFields(date);
    if (f.mid < 1 || f.mid > 12) s10caseerror("vin42", __LINE__);
    year = f.high;
    day = f.low;
    for (std::int32_t m = 1; m < f.mid; ++m) day += i42daysinmonth(year, m);
}

void i42datefromday(std::int32_t year, std::int32_t day, std::span<char, 8> date)
{
    std::int32_t month = 1;
    while (day > i42daysinmonth(year, month)) {
        day -= i42daysinmonth(year, month);
        ++month;
    }
    writeFields(year, month, day, date);
}

std::uint8_t i42dayofweek(std::int32_t year, std::int32_t day)
{
    // Counted from Monday, 6 January 1986.
    std::int32_t d;
    if (year < 1986 || (year == 1986 && day <= 6)) {
        d = -i42daysfromto(year, day, 1986, 6);
    } else {
        d = i42daysfromto(1986, 6, year, day);
    }
    std::int32_t r = d % 7;
    if (r < 0) r += 7;
    return static_cast<std::uint8_t>(r + 1);
}

void i42weekofyear(std::span<const char, 8> date, std::int32_t& weekYear, std::int32_t& week,
                   std::uint8_t& dayOfWeek)
{
    std::int32_t y = 0;
    std::int32_t n = 0;
    i42yearday(date, y, n);
    dayOfWeek = i42dayofweek(y, n);
    const std::int32_t a = i42dayofweek(y, 1);
    std::int32_t b = n + a - 2;
    if (a >= 5) b -= 7;
    if (b >= 0) {
        week = b / 7 + 1;
        weekYear = y;
        if (week >= 53 && i42dayofweek(y + 1, 1) <= 4) {
            weekYear = y + 1;
            week = 1;
        }
        return;
    }
    weekYear = y - 1;
    if (a == 5) {
        week = 53;
    } else if (a == 6) {
        week = i42leapyear(y - 1) ? 53 : 52;
    } else {
        week = 52;
    }
}

void i42datefromweek(std::int32_t year, std::int32_t week, std::int32_t dayOfWeek, std::span<char, 8> date)
{
    const std::int32_t a = i42dayofweek(year, 1);
    std::int32_t e = week * 7 + dayOfWeek - a - 6;
    if (a >= 5) e += 7;
    if (e > i42daysinyear(year)) {
        e -= i42daysinyear(year);
        ++year;
    } else if (e <= 0) {
        --year;
        e += i42daysinyear(year);
    }
    i42datefromday(year, e, date);
}

void i42adddays(std::span<char, 8> date, std::int32_t days)
{
    if (days == 0) return;
    std::int32_t y = 0;
    std::int32_t d = 0;
    i42yearday(date, y, d);
    if (days > 0) {
        std::int32_t n = days;
        for (;;) {
            const std::int32_t t = std::min(n, i42daysinyear(y) - d);
            d += t;
            if (n - t > 0) {
                ++y;
                d = 0;
            }
            if (t == n) break;
            n -= t;
        }
    } else {
        // -days cannot overflow: the most negative count moves past year 0 anyway.
        std::int32_t n = days == INT32_MIN ? INT32_MAX : -days;
        for (;;) {
            const std::int32_t t = std::min(n, d);
            d -= t;
            if (d == 0) {
                --y;
                d = i42daysinyear(y);
            }
            if (t == n) break;
            n -= t;
        }
    }
    i42datefromday(y, d, date);
}

std::int32_t i42daysfromto(std::int32_t a, std::int32_t p, std::int32_t b, std::int32_t q)
{
    return static_cast<std::int32_t>(daysBeforeYear(b) - daysBeforeYear(a)) + q - p;
}

std::int32_t i42daysbetween(std::span<const char, 8> first, std::span<const char, 8> second)
{
    std::int32_t y1 = 0, d1 = 0, y2 = 0, d2 = 0;
    i42yearday(first, y1, d1);
    i42yearday(second, y2, d2);
    const bool firstSmaller = s32bytescomparelex(first, 1, 8, second, 1, 8) == CompareResult::less;
    return firstSmaller ? i42daysfromto(y1, d1, y2, d2) : -i42daysfromto(y2, d2, y1, d1);
}

std::int32_t i42timetoseconds(std::span<const char, 8> time)
{
    const Fields f = readFields(time);
    return f.high * 3600 + f.mid * 60 + f.low;
}

void i42secondstotime(std::int32_t seconds, std::span<char, 8> time)
{
    // A negative count is no time: it is written as not representable.
    const std::int32_t hours = seconds < 0 ? -1 : seconds / 3600;
    const std::int32_t rest = seconds < 0 ? 0 : seconds % 3600;
    writeFields(hours, rest / 60, rest % 60, time);
}

namespace {

// The time of s seconds wrapped into one day, and the days the wrap took.
void wrapIntoDay(std::int64_t s, std::span<char, 8> time, std::int32_t& dayCarry)
{
    dayCarry = 0;
    if (s < 0) {
        const std::int64_t k = (kSecondsPerDay - 1 - s) / kSecondsPerDay;
        s += k * kSecondsPerDay;
        dayCarry = static_cast<std::int32_t>(-k);
    } else if (s >= kSecondsPerDay) {
        dayCarry = static_cast<std::int32_t>(s / kSecondsPerDay);
        s %= kSecondsPerDay;
    }
    i42secondstotime(static_cast<std::int32_t>(s), time);
}

} // namespace

void i42addtime(std::span<char, 8> first, std::span<const char, 8> second, bool add, std::int32_t& dayCarry)
{
    const std::int32_t b = i42timetoseconds(second);
    wrapIntoDay(std::int64_t{i42timetoseconds(first)} + (add ? b : -b), first, dayCarry);
}

void i42timediff(std::span<char, 8> first, std::span<const char, 8> second)
{
    i42secondstotime(std::abs(i42timetoseconds(first) - i42timetoseconds(second)), first);
}

float i42timetoreal(std::span<const char, 8> time, std::int32_t unit)
{
    return static_cast<float>(i42timetoseconds(time) / unitSeconds(unit));
}

void i42realtotime(float real, std::int32_t unit, std::span<char, 8> time)
{
    // A count beyond the 32-bit range is no time either.
    i42secondstotime(roundSeconds(real * unitSeconds(unit)).value_or(-1), time);
}

void i42addrealtime(std::span<char, 8> time, std::int32_t unit, float amount, std::int32_t& dayCarry)
{
    const std::optional<std::int32_t> s = roundSeconds(i42timetoseconds(time) + amount * unitSeconds(unit));
    if (!s) {
        // A sum beyond the 32-bit range of seconds: no time and no carry.
        dayCarry = 0;
        std::fill(time.begin(), time.end(), '*');
        return;
    }
    wrapIntoDay(*s, time, dayCarry);
}

float i42realtimediff(std::span<const char, 8> first, std::span<const char, 8> second, std::int32_t unit)
{
    return static_cast<float>((i42timetoseconds(second) - i42timetoseconds(first)) / unitSeconds(unit));
}
