// vsp25: the move through a buffer, for ranges that may overlap either way.
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// Moves the source range into a 4096-byte buffer and from there into the
// destination range, both with s10mv; a length above 4096 fails the first
// move (ABEND line of s10mv, destination size 4096).
void s25mvviabuf(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                 std::int32_t length);

// The same through an 8280-byte buffer (a request packet's size), the moves
// checked as s10mv1.
void s25mvviabuf8280(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                     std::int32_t length);
