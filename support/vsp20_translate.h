// vsp20: translation of byte ranges through a code table.
#pragma once

#include <cstdint>
#include <span>

#include "vsp10_moves.h"

// Destination byte i := table[source byte i] for i = 0 .. count - 1 (nothing
// for count < 1). Source and destination may be the same range. The caller
// keeps both ranges inside their areas; bytes beyond an area are left out.
void s20translate(std::span<const unsigned char, 256> table, ConstByteArea source, std::int32_t sourcePos,
                  ByteArea dest, std::int32_t destPos, std::int32_t count);
