// vfc62: the names of the keys that end an input round.
#pragma once

#include <array>
#include <cstdint>

std::int32_t f62linkcheck();

// The 8-character key name, blank-padded, of a program key code (the
// terminal key number is the sub-code for code 42): 0..11 "F1".."F12",
// 12 "HELPKEY", 13 "UPKEY", 14 "DOWNKEY", 15 and 45 "ENTER", 16 and 33
// "CANCEL", 17 "LEFTKEY", 18 "RIGHTKEY", 35 "CMDKEY", 49 "ENDKEY", 46 and 47
// "MOUSE", 42 with 53 "CRSUP", 54 "CRSDOWN", 55 "CRSRIGHT", 56 "CRSLEFT",
// 59 "NEXTFLD", 60 "PREVFLD"; every other code "UNKNOWN".
std::array<char, 8> f62keyname(std::uint8_t code, std::uint8_t subcode);
