// Group 7: date and time arithmetic through the instruction handler, the
// calendar checked against the standard library's over the years 1 to 9999,
// the operand forms, the DATE and TIME conversions and the stopwatch.
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "rt.h"
#include "testkit/harness.h"
#include "vdg86_arith.h"

namespace {

using namespace std::chrono;

std::string dateText(const year_month_day& d)
{
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d%02u%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buffer.data();
}

std::string today()
{
    std::array<char, 8> date{};
    std::array<char, 8> time{};
    RtGetDateTime(date, time);
    return std::string(date.begin(), date.end());
}

class DateTime : public ExprTest {
protected:
    // Pushes the operands (the last one named ends on top), runs the
    // sub-operation and describes its one result.
    std::string op(Op subop, const std::vector<std::string>& operands)
    {
        for (const std::string& o : operands) push(o);
        d86opdatetime(ec, rc, opSub(subop));
        EXPECT_EQ(ec.errorFlag, 0) << ec.messageNumber;
        return result();
    }
    std::string s(const std::string& text) { return "s:" + text; }
};

// The days of the years 1 to 9999 that the calendar is checked on: every
// month's first and last day, and days in between from a simple generator.
std::vector<sys_days> sampleDays()
{
    std::vector<sys_days> out;
    std::uint32_t seed = 12345;
    for (int y = 1; y <= 9999; y += (y < 1600 || y > 2400) ? 7 : 1) {
        for (unsigned m = 1; m <= 12; ++m) {
            const year_month ym{year{y}, month{m}};
            out.push_back(sys_days{ym / 1});
            out.push_back(sys_days{ym / last});
        }
        seed = seed * 1103515245U + 12345U;
        out.push_back(sys_days{year{y} / January / 1} + days{seed % 365});
    }
    return out;
}

TEST_F(DateTime, CalendarMatchesTheStandardLibraryOverTenThousandYears)
{
    const sys_days epoch = year{2000} / March / 1;
    int failures = 0;
    for (const sys_days day : sampleDays()) {
        if (failures > 5) break;
        const year_month_day ymd{day};
        const std::string text = dateText(ymd);
        const unsigned isoWeekday = weekday{day}.iso_encoding();
        const sys_days thursday = day - days{isoWeekday - 1} + days{3};
        const int isoWeek =
            (thursday - sys_days{year_month_day{thursday}.year() / January / 1}).count() / 7 + 1;
        const int dayOfYear = (day - sys_days{ymd.year() / January / 1}).count() + 1;
        const int fromEpoch = (day - epoch).count();

        const std::vector<std::pair<std::string, std::string>> checks = {
            {op(Op::DateTimeWeekDay, {s(text)}), "i:" + std::to_string(isoWeekday)},
            {op(Op::DateTimeDayOfYear, {s(text)}), "i:" + std::to_string(dayOfYear)},
            {op(Op::DateTimeWeek, {s(text)}), "i:" + std::to_string(isoWeek)},
            // d1 (on top) - d2, both ways round.
            {op(Op::DateTimeDaysBetween, {s("20000301"), s(text)}), "i:" + std::to_string(fromEpoch)},
            {op(Op::DateTimeDaysBetween, {s(text), s("20000301")}), "i:" + std::to_string(-fromEpoch)},
            {op(Op::DateTimeDayAdd, {"i:" + std::to_string(fromEpoch), s("20000301")}), s(text)},
            {op(Op::DateTimeDaySub, {"i:" + std::to_string(-fromEpoch), s("20000301")}), s(text)},
            {op(Op::DateTimeDayAdd, {"i:1", s(text)}),
             text == "99991231" ? "null" : s(dateText(year_month_day{day + days{1}}))},
        };
        for (const auto& [got, want] : checks) {
            EXPECT_EQ(got, want) << text;
            if (got != want) ++failures;
        }
    }
}

TEST_F(DateTime, TimeArithmetic)
{
    struct Case {
        Op op;
        std::vector<std::string> operands; // t2, then t1 on top
        std::string want;
    };
    const std::vector<Case> cases = {
        {Op::DateTimeTimeDiff, {s("00130000"), s("120000")}, s("00010000")},  // six characters: hours 0012
        {Op::DateTimeTimeDiff, {s("120000"), s("00130000")}, s("00010000")},  // the absolute value
        {Op::DateTimeTimeAdd, {s("00020000"), s("00230000")}, s("00010000")}, // the day carry is dropped
        {Op::DateTimeTimeSub, {s("00020000"), s("00010000")}, s("00230000")}, // wrapped below zero
        {Op::DateTimeTimeAdd, {s("1"), s("5959")}, s("00010000")},            // one and four characters
        {Op::DateTimeTimeDiff, {s("0"), s("99995959")}, s("99995959")},       // the longest time
        {Op::DateTimeTimeDiff, {s("0"), s("00006000")}, "null"},              // 60 minutes
        {Op::DateTimeTimeDiff, {s("0"), s("000000ab")}, "null"},              // not digits
        {Op::DateTimeTimeDiff, {"null", s("00010000")}, "null"},              // no string
        {Op::DateTimeTimeDiff, {s("0"), s("0001000012")}, s("00010000")},     // the first 8 characters
        {Op::DateTimeTimeAdd, {"i:30", "i:100"}, s("00000130")},              // integers as strings
    };
    for (const Case& c : cases) EXPECT_EQ(op(c.op, c.operands), c.want) << c.operands.back();
}

TEST_F(DateTime, TimeFromPartsIsComputedWithoutWrapping)
{
    struct Case {
        std::string seconds, minutes, hours, want;
    };
    const std::vector<Case> cases = {
        {"i:3", "i:2", "i:1", s("00010203")},
        {"i:3725", "i:0", "i:0", s("00010205")},   // seconds above 59 carry
        {"i:59", "i:59", "i:9999", s("99995959")}, // the longest time
        {"i:0", "i:0", "i:10000", "null"},         // four-digit hours at most
        {"i:0", "i:0", "i:1193047", "null"},       // 2^32 + 1904 seconds: no wrap to 00003144
        {"i:0", "i:-1", "i:0", "null"},            // negative
        {"i:0", "i:0", "i:-1073741824", "null"},   // the smallest integer
        {"i:0", "i:0", "s:x", "null"},             // does not convert
        {"i:-60", "i:2", "i:0", s("00000100")},    // negative parts with a valid total
    };
    for (const Case& c : cases)
        EXPECT_EQ(op(Op::DateTimeTimeParts, {c.seconds, c.minutes, c.hours}), c.want) << c.hours;
}

TEST_F(DateTime, DateOperandForms)
{
    const std::string century = today().substr(0, 2);
    struct Case {
        std::string date, want;
    };
    const std::vector<Case> cases = {
        {s("040229"), s(century + "040229")}, // YYMMDD in the current century
        {s("04022"), s(century + "040220")},  // five characters: a 0 appended
        {s("2004022"), "null"},               // seven
        {s("200402291"), s("20040229")},      // the first 8 characters
        {"i:20040229", s("20040229")},        // an integer as its digits
        {s("20040230"), "null"},              // no such day
        {s("20030229"), "null"},              // not a leap year
        {s("19000229"), "null"},              // a century is not one
        {s("20000229"), s("20000229")},       // unless divisible by 400
        {s("00001231"), "null"},              // year 0
        {s("20041301"), "null"},              // month 13
        {s("2004-3-1"), "null"},              // not digits
        {"null", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(op(Op::DateTimeDayAdd, {"i:0", c.date}), c.want) << c.date;
}

TEST_F(DateTime, DayMovesLeavingTheCalendarGiveNull)
{
    EXPECT_EQ(op(Op::DateTimeDayAdd, {"i:1", s("99991231")}), "null");
    EXPECT_EQ(op(Op::DateTimeDaySub, {"i:1", s("00010101")}), "null");
    EXPECT_EQ(op(Op::DateTimeDayAdd, {"i:3652058", s("00010101")}), s("99991231"));
    EXPECT_EQ(op(Op::DateTimeDaySub, {"i:3652058", s("99991231")}), s("00010101"));
    EXPECT_EQ(op(Op::DateTimeDayAdd, {"i:1073741823", s("20000101")}), "null");
    EXPECT_EQ(op(Op::DateTimeDaySub, {"i:-1073741824", s("20000101")}), "null");
    EXPECT_EQ(op(Op::DateTimeDayAdd, {"s:x", s("20000101")}), "null");
}

TEST_F(DateTime, TheEdgeCasesOfTheCalendar)
{
    EXPECT_EQ(op(Op::DateTimeDaysBetween, {s("20040228"), s("20040301")}), "i:2");
    EXPECT_EQ(op(Op::DateTimeDayAdd, {"i:1", s("19000228")}), s("19000301"));
    EXPECT_EQ(op(Op::DateTimeWeekDay, {s("20040603")}), "i:4");
    EXPECT_EQ(op(Op::DateTimeWeek, {s("20050101")}), "i:53");
    EXPECT_EQ(op(Op::DateTimeDaysBetween, {"null", s("20040301")}), "null");
}

TEST_F(DateTime, Conversions)
{
    // DATE: input mask on top, then the output mask, then the value.
    EXPECT_EQ(op(Op::DateTimeDate, {s("29.02.2004"), s("YYYY-MM-DD"), s("DD.MM.YYYY")}), s("2004-02-29"));
    EXPECT_EQ(op(Op::DateTimeDate, {s("29.02.2004  "), s("YYYY-MM-DD"), s("DD.MM.YYYY")}), s("2004-02-29"));
    EXPECT_EQ(op(Op::DateTimeDate, {s("30.02.2004"), s("YYYY-MM-DD"), s("DD.MM.YYYY")}), "null");
    EXPECT_EQ(op(Op::DateTimeDate, {s("29.02.2004"), s("QQ"), s("DD.MM.YYYY")}), "null");
    // Both masks null: the user's format (INTERNAL) in and out.
    EXPECT_EQ(op(Op::DateTimeDate, {s("20040229"), "null", "null"}), s("20040229"));
    // No value: today through the fallback mask, out in the output format.
    EXPECT_EQ(op(Op::DateTimeDate, {"null", "null", s("DD.MM.YYYY")}), s(today()));
    // TIME: the same with time masks; no value gives the time of day.
    EXPECT_EQ(op(Op::DateTimeTime, {s("23:59:58"), s("HH.MM.SS"), s("HH:MM:SS")}), s("23.59.58"));
    const std::string now = op(Op::DateTimeTime, {"null", "null", "null"});
    ASSERT_EQ(now.size(), 10U) << now;
    EXPECT_EQ(now.substr(0, 4), "s:00");
}

TEST_F(DateTime, MasksAboveFortyEightCharactersAreRefused)
{
    // A named format behind leading blanks: 48 characters are read, one
    // more is refused rather than cut (the cut text would still name it).
    const std::string mask48 = std::string(40, ' ') + "INTERNAL";
    EXPECT_EQ(op(Op::DateTimeTime, {s("235958"), s(mask48), s("HHMMSS")}), s("00235958"));
    EXPECT_EQ(op(Op::DateTimeTime, {s("235958"), s(" " + mask48), s("HHMMSS")}), "null");
    EXPECT_EQ(op(Op::DateTimeDate, {s("20040229"), s("YYYYMMDD"), s(" " + mask48)}), "null");
}

TEST_F(DateTime, UnknownSubOperationsStopTheRun)
{
    for (std::uint8_t subop : {0, 15, 255}) {
        ec.errorFlag = 0;
        d86opdatetime(ec, rc, subop);
        EXPECT_EQ(ec.messageNumber, msg::kUnknownOp) << int{subop};
    }
}

TEST_F(DateTime, StopwatchMeasuresFromItsStart)
{
    d86opdatetime(ec, rc, opSub(Op::DateTimeWatchStart));
    EXPECT_EQ(rc.stopwatch.elapsedSeconds, 0);
    EXPECT_EQ(rc.stopwatch.elapsedMicroseconds, 0);
    // A start one second ago at the end of its second: the microseconds
    // borrow a second whenever the clock's part is below it.
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    RtGetClock(seconds, microseconds);
    rc.stopwatch.startSeconds = seconds - 1;
    rc.stopwatch.startMicroseconds = 999999;
    d86opdatetime(ec, rc, opSub(Op::DateTimeWatchStop));
    const Stopwatch first = rc.stopwatch;
    EXPECT_GE(first.elapsedSeconds, 0);
    EXPECT_GE(first.elapsedMicroseconds, 0);
    EXPECT_LT(first.elapsedMicroseconds, 1000000);
    d86opdatetime(ec, rc, opSub(Op::DateTimeWatchStop));
    EXPECT_EQ(rc.stopwatch.startSeconds, seconds - 1) << "the start stays";
    EXPECT_GE(std::int64_t{rc.stopwatch.elapsedSeconds} * 1000000 + rc.stopwatch.elapsedMicroseconds,
              std::int64_t{first.elapsedSeconds} * 1000000 + first.elapsedMicroseconds);
    EXPECT_EQ(d72stacktop(rc), base) << "nothing pushed";
}

TEST(DateTimeProgram, SystemValuesReadTheStopwatch)
{
    interp::Machine m(interp::moduleSource(R"(
        load.sysvalue 19
        load.sysvalue 20
        datetime.watchstart
        datetime.watchstop
        load.sysvalue 19
        load.sysvalue 20
        control.endblock)"));
    ASSERT_TRUE(m.run()) << m.loadError();
    EXPECT_FALSE(m.failed()) << m.message();
    const std::vector<std::string> values = m.stackValues();
    ASSERT_EQ(values.size(), 4U);
    EXPECT_EQ(values[0], "int:0");
    EXPECT_EQ(values[1], "int:0");
    EXPECT_EQ(values[2], "int:0");
    EXPECT_EQ(values[3].substr(0, 4), "int:");
}

} // namespace
