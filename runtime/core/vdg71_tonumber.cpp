// vdg71 (numbers): integers and texts to DbNumbers.
#include "vdg71_tonumber.h"

#include <algorithm>
#include <array>
#include <span>

#include "vdg72_values.h"
#include "vsp41_tonumber.h"
#include "vsp44_numparse.h"

// The text goes through the same parser and DECIMALREP separators as the string case of
// d72convert, but here it comes from a typed value and the outcome is a flag.
void d71texttonumber(ExecContext& ec, const TypedValue& value, DbNumber& number, bool& ok)
{
    ok = false;
    // The stated length is clamped to the data array, so the blank scans stay inside it.
    const std::int32_t length = std::clamp<std::int32_t>(value.length, 0, kTypedValueData);
    std::int32_t first = 0;
    std::int32_t last = length;
    while (first < last && value.data[static_cast<std::size_t>(first)] == ' ') ++first;
    while (last > first && value.data[static_cast<std::size_t>(last - 1)] == ' ') --last;
    const std::int32_t n = last - first;
    if (n < 1 || n > 28) return;
    const std::array<char, 2> separators = d72decimalrep(ec.commonState);
    NumResult result = NumResult::invalid;
    const auto text = std::span(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    // Positions count from 1: "  12 " with length 5 gives first 2 and n 2, so reading starts at
    // position 3.
    s44texttonum(number.bytes, 1, kDbNumberMaxDigits, kDbNumberFloating, text, first + 1, n, separators,
                 result);
    ok = result == NumResult::exact || result == NumResult::cut;
}

void d71inttonumber(std::int32_t value, DbNumber& number, bool& ok)
{
    NumResult result = NumResult::invalid;
    s41int4tonum(number.bytes, 1, kDbNumberMaxDigits, 0, value, result);
    // A cut result is accepted too, while d72convert takes an integer only when the result is
    // exact.
    ok = result == NumResult::exact || result == NumResult::cut;
}
