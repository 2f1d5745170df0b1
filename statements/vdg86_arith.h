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

// The integer path of two integer operands: a OP b (sub-op 1 to 6) stays an
// integer while it lies strictly inside the immediate range (for / MOD DIV:
// away from a zero divisor, / only when exact).
[[gnu::always_inline]] constexpr bool d86intpath(std::uint8_t subop, std::int64_t a, std::int64_t b)
{
    constexpr std::int64_t kTwo30 = 1073741824;
    const auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
    switch (subop) {
    case 1: return b > 0 ? a < kTwo30 - b : a > -kTwo30 - b;
    case 2: return b < 0 ? a < kTwo30 + b : a > b - kTwo30;
    case 3: return a == 0 || magnitude(b) < kTwo30 / magnitude(a);
    case 4: return b != 0 && a % b == 0;
    case 5:
    case 6: return b != 0;
    default: return false;
    }
}

// a OP b on the integer path (d86intpath holds): / and DIV truncate toward
// zero; MOD lies in 0 .. abs(b) - 1 whatever the signs.
[[gnu::always_inline]] constexpr std::int64_t d86intresult(std::uint8_t subop, std::int64_t a, std::int64_t b)
{
    // Operands of 32 bits (every immediate integer) divide in 32 bits, which
    // is quicker and gives the same quotient and remainder.
    const bool narrow =
        a == static_cast<std::int32_t>(a) && b == static_cast<std::int32_t>(b) && a != -2147483648LL;
    switch (subop) {
    case 1: return a + b;
    case 2: return a - b;
    case 3: return a * b;
    case 4:
    case 6: return narrow ? static_cast<std::int32_t>(a) / static_cast<std::int32_t>(b) : a / b;
    case 5: {
        std::int64_t m = narrow ? static_cast<std::int32_t>(a) % static_cast<std::int32_t>(b) : a % b;
        if (m < 0) m += b < 0 ? -b : b;
        return m;
    }
    default: return 0;
    }
}

// Both: true with the result when a OP b gives an integer of the immediate
// range, as the operator pushes it; false when it gives anything else.
[[gnu::always_inline]] constexpr bool d86intarith(std::uint8_t subop, std::int64_t a, std::int64_t b,
                                                  std::int64_t& result)
{
    if (!d86intpath(subop, a, b)) return false;
    result = d86intresult(subop, a, b);
    return result >= -1073741824 && result <= 1073741823;
}

// Group 2 for the interpreter loop's fast run: + - * / MOD of the two top
// entries when they are numbers of 10 bytes, or a number and an immediate
// integer, which need no conversion and report nothing: true when done,
// with the stack and the heap as d86oparith leaves them; false, having
// changed nothing, for every other case (two integers among them) and where
// the result's new block might need the area to grow.
bool d86arithquick(RunContext& rc, std::uint8_t subop);

// v := v OP x for + - * / MOD (otherOnLeft: x OP v), computed into the
// number block `target` that v holds when nothing else holds it, x being
// the integer or number `other` or, when given, `otherNumber`: the value the
// operator and a store into v would give v, without a new block. False,
// changing nothing, for any other operands or when the result is no number
// (the operator then runs as usual).
bool d86numberinplace(RunContext& rc, std::uint8_t subop, Handle target, Handle other,
                      const DbNumber* otherNumber, bool otherOnLeft);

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
