// vin42: calendar and clock arithmetic on the internal date and time texts.
//
// An internal date is 8 digits YYYYMMDD; an internal time is 8 digits
// HHHHMMSS (four-digit hours: a time of day begins with "00", a duration may
// hold up to 9999 hours). A value that cannot be written in 8 digits becomes
// "********"; the caller tests the result. The date and time built-in checks
// its operands before it calls these routines.
#pragma once

#include <cstdint>
#include <span>

// Link-check value of the module.
std::int32_t i42linkcheck();

bool i42leapyear(std::int32_t year);
std::int32_t i42daysinyear(std::int32_t year);
// A month outside 1 to 12 stops the program (case error).
std::int32_t i42daysinmonth(std::int32_t year, std::int32_t month);

// Year and day of the year (1 to 366) of a date.
void i42yearday(std::span<const char, 8> date, std::int32_t& year, std::int32_t& day);
// The date of a day of the year.
void i42datefromday(std::int32_t year, std::int32_t day, std::span<char, 8> date);
// Day of the week of a day of the year: 1 Monday .. 7 Sunday.
std::uint8_t i42dayofweek(std::int32_t year, std::int32_t day);
// ISO 8601 week: weeks begin on Monday, week 1 holds the first Thursday.
void i42weekofyear(std::span<const char, 8> date, std::int32_t& weekYear, std::int32_t& week,
                   std::uint8_t& dayOfWeek);
// The date of a day (1 Monday .. 7 Sunday) of an ISO week.
void i42datefromweek(std::int32_t year, std::int32_t week, std::int32_t dayOfWeek, std::span<char, 8> date);

// Moves the date by a positive or negative number of days.
void i42adddays(std::span<char, 8> date, std::int32_t days);
// Days from (year a, day p) to (year b, day q), a <= b: the days of the
// years a to b - 1, plus q - p.
std::int32_t i42daysfromto(std::int32_t a, std::int32_t p, std::int32_t b, std::int32_t q);
// Second minus first, in days.
std::int32_t i42daysbetween(std::span<const char, 8> first, std::span<const char, 8> second);

std::int32_t i42timetoseconds(std::span<const char, 8> time);
// Hours of 10000 or more, and a negative count, give "********".
void i42secondstotime(std::int32_t seconds, std::span<char, 8> time);
// first := first + second (add) or first - second, wrapped into one day;
// dayCarry counts the whole days that the wrap took away (negative when the
// result went below zero).
void i42addtime(std::span<char, 8> first, std::span<const char, 8> second, bool add, std::int32_t& dayCarry);
// first := |first - second|.
void i42timediff(std::span<char, 8> first, std::span<const char, 8> second);

// Times as 4-byte real counts in a unit: 0 seconds, 1 minutes, 2 hours; any
// other unit stops the program (case error).
float i42timetoreal(std::span<const char, 8> time, std::int32_t unit);
// The count rounded half away from zero to whole seconds, as a time; a count
// that no time can hold (negative, 10000 hours or more) gives "********".
void i42realtotime(float real, std::int32_t unit, std::span<char, 8> time);
// time := time + amount, wrapped into one day; dayCarry counts the whole
// days that the wrap took away (negative below zero).
void i42addrealtime(std::span<char, 8> time, std::int32_t unit, float amount, std::int32_t& dayCarry);
// Second minus first, in the unit.
float i42realtimediff(std::span<const char, 8> first, std::span<const char, 8> second, std::int32_t unit);
