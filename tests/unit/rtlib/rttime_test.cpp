/*
 * Checks the runtime library's date and clock calls against the running system. The date and the
 * time come back as eight digits each, from which the test cuts out the parts by position and
 * checks their ranges. Two clock readings taken in a row must not decrease.
 */
#include "rt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// The text has no terminator, so the digits are copied out by count: from "20240315", from 4 and
// count 2 give 3.
int number(const std::array<char, 8>& text, std::size_t from, std::size_t count)
{
    return std::stoi(std::string(text.data() + from, count));
}

TEST(RtTime, DateAndTimeDigitLayout)
{
    std::array<char, 8> date{}, time{};
    RtGetDateTime(date, time);
    for (const auto& text : {date, time}) {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
    }
    EXPECT_GE(number(date, 0, 4), 2024);
    EXPECT_TRUE(number(date, 4, 2) >= 1 && number(date, 4, 2) <= 12);
    EXPECT_TRUE(number(date, 6, 2) >= 1 && number(date, 6, 2) <= 31);
    EXPECT_LE(number(time, 0, 4), 23); // four-digit hours: "00" in front
    EXPECT_LE(number(time, 4, 2), 59);
    // 60 allows for a leap second.
    EXPECT_LE(number(time, 6, 2), 60);
}

TEST(RtTime, ClockReadingsDoNotGoBack)
{
    std::int32_t s1 = 0, us1 = 0, s2 = 0, us2 = 0;
    RtGetClock(s1, us1);
    RtGetClock(s2, us2);
    EXPECT_TRUE(us1 >= 0 && us1 < 1'000'000 && us2 >= 0 && us2 < 1'000'000);
    // Widened first, as seconds times a million pass 32 bits from 2148 on.
    EXPECT_GE(std::int64_t{s2} * 1'000'000 + us2, std::int64_t{s1} * 1'000'000 + us1);
}

} // namespace
