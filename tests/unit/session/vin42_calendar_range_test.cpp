// Every day from 1900 to 2100 against the standard library's calendar.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>

#include "vin42_calendar.h"

namespace {

using namespace std::chrono;

// The buffer is larger than the eight digits so that the terminator fits; only the digits are
// copied, because internal dates carry no terminator.
std::array<char, 8> dateText(const year_month_day& d)
{
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d%02u%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    std::array<char, 8> text{};
    std::copy_n(buffer.begin(), 8, text.begin());
    return text;
}

TEST(Vin42Range, EveryDayFrom1900To2100)
{
    const sys_days first = year{1900} / January / 1;
    const sys_days last = year{2100} / December / 31;
    int failures = 0;
    // Gives up after five bad days, so one broken rule does not flood the output with thousands of
    // failures.
    for (sys_days day = first; day <= last && failures < 5; day += days{1}) {
        const year_month_day ymd{day};
        const std::array<char, 8> text = dateText(ymd);
        const int dayOfYear = (day - sys_days{ymd.year() / January / 1}).count() + 1;
        const unsigned isoWeekday = weekday{day}.iso_encoding();

        // ISO week: the week's Thursday decides its year and number.
        const sys_days thursday = day - days{isoWeekday - 1} + days{3};
        const year_month_day thursdayYmd{thursday};
        // For Saturday 1 January 2005 the Thursday is 30 December 2004, 364 days into its year,
        // and 364 / 7 + 1 makes week 53 of 2004.
        const int isoWeek = (thursday - sys_days{thursdayYmd.year() / January / 1}).count() / 7 + 1;

        std::int32_t y = 0, d = 0, weekYear = 0, week = 0;
        std::uint8_t wd = 0;
        i42yearday(text, y, d);
        i42weekofyear(text, weekYear, week, wd);
        std::array<char, 8> back{};
        i42datefromday(y, d, back);
        std::array<char, 8> moved = dateText(year_month_day{first});
        // One large step from 1 January 1900 for each day, so the sum crosses 1900 and 2100, which
        // are not leap years, and 2000, which is.
        i42adddays(moved, (day - first).count());

        const bool ok = y == static_cast<int>(ymd.year()) && d == dayOfYear &&
                        i42dayofweek(y, d) == isoWeekday &&
                        weekYear == static_cast<int>(thursdayYmd.year()) && week == isoWeek &&
                        wd == isoWeekday && back == text && moved == text &&
                        i42daysbetween(dateText(year_month_day{first}), text) == (day - first).count();
        if (!ok) {
            ++failures;
            // Cast to int because a std::uint8_t would be streamed as a character.
            ADD_FAILURE() << std::string(text.begin(), text.end()) << ": day " << d << " week " << weekYear
                          << "/" << week << " weekday " << int(wd);
        }
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
