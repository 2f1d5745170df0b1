// vin35: 32-bit integers to and from 10-character decimal texts.
//
// Ten characters hold every non-negative 32-bit integer; a negative value
// cannot be shown and is written as ten '*'.
#pragma once

#include <cstdint>
#include <span>

// Link-check value of the module.
std::int32_t i35linkcheck();

// Digits left-aligned, the rest blank; length := number of digits (1 to 10).
// A negative value gives ten '*' and length 10.
void i35inttotext(std::int32_t value, std::span<char, 10> text, std::int32_t& length);

// Digits right-aligned in blanks; a negative value gives ten '*'.
void i35inttextright(std::int32_t value, std::span<char, 10> text);

// Reads the first `length` bytes (at most 10) as decimal digits; each byte
// counts as its code minus '0', unchecked. A value that would pass
// 2147483647 sets the overflow flag and stays 2147483647. A length of 0 or
// less gives 0.
std::int32_t i35texttoint(std::span<const char> text, std::int32_t length, bool& overflow);
