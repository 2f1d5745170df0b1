// vfc79 (forms utilities): attribute numbers and sets, screen positions and
// attribute words, range checks, the report of an unknown forms operation,
// the message push with its built-in texts, and the link values of the
// forms modules.
#pragma once

#include <array>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "screen_state.h"

std::int32_t f79linkcheck();
// The link values of the scrolling-list (FC65) and menu (FC66) modules,
// answered here until those modules are built.
std::int32_t f65linkcheck();
std::int32_t f66linkcheck();

// The attribute set (one bit per member 0..6) of an attribute number: for
// k = 6 down to 0, member k is taken whenever the remaining number is at
// least 2^k, and 2^k is subtracted. Below 128 member k is bit 2^k; 128 and
// above give all seven members.
std::uint8_t f79attrtoset(std::uint8_t attribute);
// The sum of 2^k over the members 0..6 of the set.
std::uint8_t f79attrtonumber(std::uint8_t set);

// Element and display flags side by side.
constexpr ScreenAttr f79attrword(std::uint8_t element, std::uint8_t flags)
{
    return ScreenAttr{element, flags};
}
// Window 1, the area kind, the column and the row.
constexpr ScreenPos f79screenpos(std::uint8_t area, std::int16_t row, std::int16_t column)
{
    return ScreenPos{1, area, column, row};
}

// The value when low <= value <= high, else the default; inRange tells which.
std::int32_t f79clamp(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t fallback,
                      bool& inRange);
// start <= value <= start + count.
constexpr bool f79inrange(std::int32_t value, std::int32_t start, std::int32_t count)
{
    return start <= value && value <= start + count;
}
// The span start..start + length lies within windowStart..windowStart + windowLength.
constexpr bool f79inspan(std::int32_t start, std::int32_t length, std::int32_t windowStart,
                         std::int32_t windowLength)
{
    return windowStart <= start && start + length <= windowStart + windowLength;
}

// Runtime error group * 100 + sub-op (the first error of the run is kept).
void f79opbad(std::int32_t group, std::int32_t subop, ExecContext& ec, RunContext& rc);

// The built-in text of a forms message, 40 characters blank-padded: 16070,
// 16801..16808. Any other number is an internal fault (case error).
std::array<char, 40> f79messagetext(std::int32_t number);
// True for the numbers that have a built-in text.
bool f79hasbuiltintext(std::int32_t number);
// The message in the user's language, or its built-in text when the table
// lacks it or no database is available, without trailing blanks, into work
// value 1 and pushed as a string.
void f79pushmessage(ExecContext& ec, RunContext& rc, std::int32_t number);

// True when one of the program codes 0..15 is among the active keys.
bool f79anyfunctionkey(const FunctionKeyBlock& keys);
