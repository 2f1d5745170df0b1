// vdg86: the arithmetic operators (instruction group 2) and the numeric
// functions (group 3); the date and time instructions (group 7,
// vdg86_datetime.cpp) and the array search and sort (group 10,
// vdg86_arraysort.cpp).
//
// Two representations of numbers meet here: the immediate integer of the
// work heap and the 10-byte DbNumber (18 significant digits). Integer
// arithmetic stays in machine integers while the result lies strictly inside
// the immediate range; everything else is DbNumber arithmetic with a
// floating fraction. A result that leaves the immediate range becomes a
// number. Operands that do not convert, overflow and division by zero give
// null without a message.
#pragma once

#include <cstdint>

#include "dbnumber.h"
#include "exec_context.h"
#include "run_context.h"

std::int32_t d86linkcheck();

// Group 2: sub-operations 1 +, 2 -, 3 *, 4 /, 5 MOD, 6 DIV. Pops the right
// operand (the top), then the left one; pushes left OP right.
void d86oparith(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Group 3: 1 negation, 2 absolute value, 3 ROUND, 4 TRUNC, 5 square, 6 SIN,
// 7 COS, 8 ATAN, 9 EXP, 10 LN, 11 SQRT, 12 MIN, 13 MAX, 14 AVG, 15 SIGN.
void d86opnumfunc(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Group 7, operands in popping order (the top first): 1 TIME conversion and
// 6 DATE conversion (vdg80_datetimeformats.h); 2 |t1 - t2|, 3 t1 + t2 and
// 4 t1 - t2 wrapped into one day; 5 the time of hours, minutes and seconds;
// 7 d1 - d2 in days; 8 d + n and 9 d - n days; 10 weekday 1 (Monday) .. 7;
// 11 day of the year; 12 ISO week; 13 stopwatch start; 14 stopwatch stop.
// Dates are YYYYMMDD (YYMMDD in the current century; five characters get a
// 0 appended), times HHHHMMSS right-aligned; an operand or result that is
// not valid gives null.
void d86opdatetime(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Group 10: 1 the first index of a range (on top) whose element equals the
// value below it, 2 the first that does not; 3 sort ascending and 4
// descending: the companion count n on top, the range, then n companion
// references rearranged the same way.
void d86oparraysearch(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// An operand as the operators read it: an integer, a number, or nothing.
struct NumOperand {
    enum class Kind : std::uint8_t { null, integer, number };
    Kind kind = Kind::null;
    std::int32_t integer = 0;
    DbNumber number{};
};

// Pops the top value: an integer as it is, a number as its 10 bytes, a
// string converted to an integer, failing that to a number, failing that
// null; anything else null. Heap failures other than a value that does not
// convert are reported. The popped value is released.
NumOperand d86popoperand(ExecContext& ec, RunContext& rc);
