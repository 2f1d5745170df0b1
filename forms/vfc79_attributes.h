// vfc79: attribute numbers of layout instructions.
#pragma once

#include <cstdint>

std::int32_t f79linkcheck();

// The attribute set (one bit per member 0..6) of an attribute number: for
// k = 6 down to 0, member k is taken whenever the remaining number is at
// least 2^k, and 2^k is subtracted. Below 128 member k is bit 2^k; 128 and
// above give all seven members.
std::uint8_t f79attrtoset(std::uint8_t attribute);
