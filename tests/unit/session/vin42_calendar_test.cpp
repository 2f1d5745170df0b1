// Calendar and clock arithmetic on internal date and time texts.
#include "vin42_calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Text8 = std::array<char, 8>;

// Copies exactly eight characters and leaves out the terminator, so the text must have at least
// eight.
Text8 t8(const char* s)
{
    Text8 t{};
    for (int i = 0; i < 8; ++i) t[i] = s[i];
    return t;
}

std::string str(const Text8& t) { return std::string(t.begin(), t.end()); }

std::string dateOf(std::chrono::year_month_day ymd)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// ISO week of a date, computed independently: the week's Thursday decides
// the year; week 1 is the week that holds 4 January.
void isoWeek(std::chrono::sys_days d, int& year, int& week, int& weekday)
{
    using namespace std::chrono;
    // Qualified because the parameter named weekday hides the type; the same holds for year below.
    // Monday is 1 and Sunday 7.
    weekday = static_cast<int>(std::chrono::weekday(d).iso_encoding());
    const sys_days thursday = d + days(4 - weekday);
    year = static_cast<int>(year_month_day(thursday).year());
    const sys_days jan1 = sys_days(std::chrono::year(year) / January / 1);
    // Sunday 3 January 2010 has its Thursday on 31 December 2009, 364 days after 1 January, so it
    // falls in week 364 / 7 + 1 = 53 of 2009.
    week = static_cast<int>((thursday - jan1).count() / 7 + 1);
}

TEST(Vin42Calendar, LeapYearsAndMonthLengths)
{
    struct Case {
        int year;
        bool leap;
    };
    // Century years are leap years only when 400 divides them, which separates 1900 and 2100 from
    // 1600, 2000 and 2400. Year 0 follows the same rule.
    for (const Case c : {Case{1900, false}, Case{2000, true}, Case{2004, true}, Case{1999, false},
                         Case{2100, false}, Case{2400, true}, Case{1600, true}, Case{0, true}}) {
        EXPECT_EQ(i42leapyear(c.year), c.leap) << c.year;
        EXPECT_EQ(i42daysinyear(c.year), c.leap ? 366 : 365) << c.year;
        EXPECT_EQ(i42daysinmonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    }
    EXPECT_EQ(i42daysinmonth(2001, 4), 30);
    EXPECT_EQ(i42daysinmonth(2001, 12), 31);
}

// EXPECT_DEATH runs each call in a child process and matches the text against its error output.
// The last case shows that a bad month inside a date text ends in the same stop.
TEST(Vin42CalendarDeathTest, MonthOutsideOneToTwelveStops)
{
    EXPECT_DEATH(i42daysinmonth(2000, 13), "CASE ERROR");
    EXPECT_DEATH(i42daysinmonth(2000, 0), "CASE ERROR");
    std::int32_t y = 0, d = 0;
    EXPECT_DEATH(i42yearday(t8("20001301"), y, d), "CASE ERROR");
}

// Both directions of the conversion are checked, one just above the valid units and one just
// below.
TEST(Vin42CalendarDeathTest, UnitOutsideZeroToTwoStops)
{
    EXPECT_DEATH(i42timetoreal(t8("00010000"), 3), "CASE ERROR");
    Text8 t = t8("00010000");
    EXPECT_DEATH(i42realtotime(1.0F, -1, t), "CASE ERROR");
}

TEST(Vin42Calendar, YearDayAndBack)
{
    struct Case {
        const char* date;
        int day;
    };
    // 1 March is day 61 in 2000 but day 60 in 1900, which has no 29 February. Going back from year
    // and day must restore the same text.
    for (const Case c : {Case{"20000101", 1}, Case{"20000229", 60}, Case{"20000301", 61},
                         Case{"19000301", 60}, Case{"20001231", 366}, Case{"19991231", 365}}) {
        std::int32_t y = 0, d = 0;
        i42yearday(t8(c.date), y, d);
        EXPECT_EQ(d, c.day) << c.date;
        Text8 back{};
        i42datefromday(y, d, back);
        EXPECT_EQ(str(back), c.date);
    }
}

// The arguments are a year and a day of the year, not a month, and the result runs from 1 for
// Monday to 7 for Sunday.
TEST(Vin42Calendar, DayOfWeekEdgeCases)
{
    EXPECT_EQ(i42dayofweek(1986, 6), 1); // Monday, the reference day
    EXPECT_EQ(i42dayofweek(1986, 5), 7); // Sunday before it
    EXPECT_EQ(i42dayofweek(2000, 1), 6); // Saturday
    EXPECT_EQ(i42dayofweek(1900, 1), 1); // Monday
    EXPECT_EQ(i42dayofweek(1, 1), 1);    // proleptic calendar: Monday
}

TEST(Vin42Calendar, IsoWeekAtYearBoundaries)
{
    struct Case {
        const char* date;
        int year;
        int week;
        int dow;
    };
    // The week's year can differ from the date's in either direction: Monday 29 December 2008 has
    // its Thursday on 1 January 2009 and opens week 1 of 2009, while 3 January 2021 still belongs
    // to week 53 of 2020.
    for (const Case c :
         {Case{"20041231", 2004, 53, 5}, Case{"20050101", 2004, 53, 6}, Case{"20081229", 2009, 1, 1},
          Case{"20100103", 2009, 53, 7}, Case{"20120101", 2011, 52, 7}, Case{"20210103", 2020, 53, 7},
          Case{"20160101", 2015, 53, 5}, Case{"20221231", 2022, 52, 6}, Case{"20150101", 2015, 1, 4},
          Case{"19981231", 1998, 53, 4}}) {
        std::int32_t y = 0, w = 0;
        std::uint8_t dow = 0;
        i42weekofyear(t8(c.date), y, w, dow);
        EXPECT_EQ(y, c.year) << c.date;
        EXPECT_EQ(w, c.week) << c.date;
        EXPECT_EQ(dow, c.dow) << c.date;
    }
}

// Every day from 1890 to 2110 against an independent calendar: day of the
// week, ISO week, the week back to its date, one day forward, and the day
// count from a fixed date.
TEST(Vin42Calendar, AgreesWithIndependentCalendarOverTwoCenturies)
{
    using namespace std::chrono;
    const sys_days origin = sys_days(year(1970) / January / 1);
    const Text8 originText = t8("19700101");
    // The end is exclusive, so the last day checked is 31 December 2109. Assertions are fatal and
    // the loop ends at the first day that disagrees.
    for (sys_days d = sys_days(year(1890) / January / 1); d < sys_days(year(2110) / January / 1);
         d += days(1)) {
        const year_month_day ymd(d);
        const Text8 text = t8(dateOf(ymd).c_str());
        int wy = 0, ww = 0, wd = 0;
        isoWeek(d, wy, ww, wd);

        std::int32_t y = 0, w = 0;
        std::uint8_t dow = 0;
        i42weekofyear(text, y, w, dow);
        ASSERT_EQ(y, wy) << str(text);
        ASSERT_EQ(w, ww) << str(text);
        ASSERT_EQ(dow, wd) << str(text);

        Text8 fromWeek{};
        // Feeds the week just computed back in, so this also fails if the two functions disagree
        // about the year a week belongs to.
        i42datefromweek(y, w, dow, fromWeek);
        ASSERT_EQ(fromWeek, text);

        // A copy, since i42adddays changes its argument in place and text is needed again below.
        Text8 next = text;
        i42adddays(next, 1);
        ASSERT_EQ(str(next), dateOf(year_month_day(d + days(1))));

        // Negative for the days before 1970, so the sign is tested as well as the size.
        ASSERT_EQ(i42daysbetween(originText, text), (d - origin).count()) << str(text);
    }
}

TEST(Vin42Calendar, AddingDays)
{
    struct Case {
        const char* from;
        int days;
        const char* to;
    };
    // 146097 days are one full 400-year cycle and 36524 the century from 1900, 100 * 365 + 24 leap
    // days. A result beyond year 9999 is written as eight asterisks.
    for (const Case c :
         {Case{"19991231", 1, "20000101"}, Case{"20000301", -1, "20000229"}, Case{"19000301", -1, "19000228"},
          Case{"20000101", -1, "19991231"}, Case{"20000101", 0, "20000101"},
          Case{"19000101", 36524, "20000101"}, Case{"20000101", -146097, "16000101"},
          Case{"20240229", 366, "20250301"}, Case{"99991231", 1, "********"}}) {
        Text8 d = t8(c.from);
        i42adddays(d, c.days);
        EXPECT_EQ(str(d), c.to) << c.from << " + " << c.days;
    }
}

TEST(Vin42Calendar, DaysBetweenAcrossCenturies)
{
    struct Case {
        const char* first;
        const char* second;
        int days;
    };
    // The count is second minus first. From 31 December 1899 to 1 March 2100 it is 1 day, 73049
    // for the 200 years from 1900, and 59 days of 2100: 73109.
    for (const Case c : {Case{"20000101", "19991231", -1}, Case{"20000101", "20000101", 0},
                         Case{"19000101", "20000101", 36524}, Case{"16000101", "20000101", 146097},
                         Case{"20000101", "18000101", -73048}, Case{"18991231", "21000301", 73109}}) {
        EXPECT_EQ(i42daysbetween(t8(c.first), t8(c.second)), c.days) << c.first << " " << c.second;
    }
}

TEST(Vin42Clock, SecondsToTimeAndBack)
{
    struct Case {
        int seconds;
        const char* time;
    };
    // The largest time is 9999 hours, 59 minutes and 59 seconds; one second more, or a negative
    // count, gives asterisks.
    for (const Case c :
         {Case{0, "00000000"}, Case{86399, "00235959"}, Case{360000, "01000000"},
          Case{3600 * 9999 + 3599, "99995959"}, Case{3600 * 10000, "********"}, Case{-1, "********"}}) {
        Text8 t{};
        i42secondstotime(c.seconds, t);
        EXPECT_EQ(str(t), c.time) << c.seconds;
        // Asterisks stand for no time, so only real results are converted back.
        if (c.time[0] != '*') {
            EXPECT_EQ(i42timetoseconds(t), c.seconds);
        }
    }
}

TEST(Vin42Clock, TimePlusAndMinusTime)
{
    struct Case {
        const char* first;
        const char* second;
        bool add;
        const char* result;
        int carry;
    };
    // The result is brought into one day and carry counts the days crossed, rounding downwards: 1
    // hour minus 73 hours is exactly -3 days, and one second less gives 23:59:59 with carry -4.
    for (const Case c : {Case{"00235959", "00000001", true, "00000000", 1},
                         Case{"00000001", "00000002", false, "00235959", -1},
                         Case{"00120000", "00013030", true, "00133030", 0},
                         Case{"00120000", "00480000", true, "00120000", 2},
                         Case{"00010000", "00730000", false, "00000000", -3},
                         Case{"00010000", "00730001", false, "00235959", -4}}) {
        Text8 t = t8(c.first);
        // 99 is a carry that none of the cases expects, so a call that leaves it unset fails even
        // where 0 is right.
        std::int32_t carry = 99;
        i42addtime(t, t8(c.second), c.add, carry);
        EXPECT_EQ(str(t), c.result) << c.first << (c.add ? " + " : " - ") << c.second;
        EXPECT_EQ(carry, c.carry) << c.first << (c.add ? " + " : " - ") << c.second;
    }
}

// The first argument is overwritten with the difference, and swapping the two times gives the same
// result. It is not reduced to one day, so 100 hours stay 100 hours.
TEST(Vin42Clock, TimeDifferenceIsAbsolute)
{
    Text8 a = t8("00010000");
    i42timediff(a, t8("00023030"));
    EXPECT_EQ(str(a), "00013030");
    Text8 b = t8("00023030");
    i42timediff(b, t8("00010000"));
    EXPECT_EQ(str(b), "00013030");
    Text8 c = t8("01000000"); // a duration of 100 hours
    i42timediff(c, t8("00000000"));
    EXPECT_EQ(str(c), "01000000");
}

TEST(Vin42Calendar, DaysFromTo)
{
    EXPECT_EQ(i42daysfromto(1986, 6, 1986, 6), 0);
    EXPECT_EQ(i42daysfromto(1999, 365, 2000, 1), 1);
    EXPECT_EQ(i42daysfromto(2000, 1, 2001, 1), 366);
    // From 1 March 1900, day 60, to 28 February 1901, day 59: one day short of a 365-day year.
    EXPECT_EQ(i42daysfromto(1900, 60, 1901, 59), 364); // 1900 is no leap year
}

TEST(Vin42Clock, TimesAsRealCountsInAUnit)
{
    // unit 0 seconds, 1 minutes, 2 hours
    struct Case {
        const char* time;
        std::int32_t unit;
        float real;
    };
    // 1 hour 30 minutes 15 seconds are 5415 seconds, or 5415 / 60 = 90.25 minutes. The values are
    // chosen so that converting back hits the exact second.
    for (const Case& c :
         {Case{"00013015", 0, 5415.0F}, Case{"00013015", 1, 90.25F}, Case{"00013000", 2, 1.5F},
          Case{"00000000", 2, 0.0F}, Case{"01000000", 2, 100.0F}}) {
        EXPECT_FLOAT_EQ(i42timetoreal(t8(c.time), c.unit), c.real) << c.time << " unit " << c.unit;
        // The filler shows that all eight characters are written.
        Text8 back = t8("xxxxxxxx");
        i42realtotime(c.real, c.unit, back);
        EXPECT_EQ(str(back), c.time) << c.real << " unit " << c.unit;
    }
    // Rounded half away from zero to whole seconds.
    struct Round {
        float real;
        std::int32_t unit;
        const char* time;
    };
    // Rounding happens in seconds, not in the unit given: 1/120 of a minute is half a second and
    // becomes 1. Rounding may carry, as 59.5 seconds become one minute. 3.0e9 lies beyond a 32-bit
    // count and also ends in asterisks.
    for (const Round& r :
         {Round{59.5F, 0, "00000100"}, Round{59.4F, 0, "00000059"}, Round{0.5F, 0, "00000001"},
          Round{1.0F / 120, 1, "00000001"}, Round{10000.0F, 2, "********"}, Round{-1.0F, 0, "********"},
          Round{3.0e9F, 0, "********"}}) {
        Text8 t = t8("xxxxxxxx");
        i42realtotime(r.real, r.unit, t);
        EXPECT_EQ(str(t), r.time) << r.real << " unit " << r.unit;
    }
    // Second time minus first, and signed, unlike i42timediff, which drops the sign.
    EXPECT_FLOAT_EQ(i42realtimediff(t8("00013000"), t8("00010000"), 1), -30.0F);
    EXPECT_FLOAT_EQ(i42realtimediff(t8("00000000"), t8("00013000"), 2), 1.5F);
}

TEST(Vin42Clock, AddingARealAmountWrapsIntoOneDay)
{
    struct Case {
        const char* time;
        std::int32_t unit;
        float amount;
        const char* result;
        std::int32_t carry;
    };
    // The amount is turned into whole seconds before it is added, so 0.4 seconds change nothing.
    // An amount too large gives asterisks and a carry of 0, which the preset 99 proves was
    // written.
    for (const Case& c : {
             Case{"00235959", 0, 1.0F, "00000000", 1},
             Case{"00000001", 0, -2.0F, "00235959", -1},
             Case{"00120000", 1, 90.0F, "00133000", 0},
             Case{"00120000", 2, 60.0F, "00000000", 3},   // 12 + 60 hours: two days and a half on
             Case{"00120000", 2, -36.0F, "00000000", -1}, // 12 - 36 hours: -24, one day back
             Case{"00000000", 0, 0.4F, "00000000", 0},
             Case{"00000000", 0, 3.0e9F, "********", 0},
         }) {
        Text8 t = t8(c.time);
        std::int32_t carry = 99;
        i42addrealtime(t, c.unit, c.amount, carry);
        EXPECT_EQ(str(t), c.result) << c.time << " + " << c.amount << " unit " << c.unit;
        EXPECT_EQ(carry, c.carry) << c.time << " + " << c.amount << " unit " << c.unit;
    }
}

} // namespace
