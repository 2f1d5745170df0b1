// vin33: trim length and case-changed copies of plain byte texts, without
// the character-code tables: only the letters a to z and A to Z change.
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// Link-check value of the module.
std::int32_t i33linkcheck();

// The length of the first `length` bytes without trailing fill bytes.
std::int32_t i33trimlength(ConstByteArea text, std::int32_t length, char fill);

// Copies text positions start .. start + count - 1 into buffer positions
// 1 .. count with a to z upper-cased (i33uppercopy) or A to Z lower-cased
// (i33lowercopy). Nothing is copied when the range does not lie inside
// 1 .. length or count < 1.
void i33uppercopy(ConstByteArea text, std::int32_t length, std::int32_t start, std::int32_t count,
                  ByteArea buffer);
void i33lowercopy(ConstByteArea text, std::int32_t length, std::int32_t start, std::int32_t count,
                  ByteArea buffer);
