// vsp25: the move through a buffer.
#include "vsp25_bufmove.h"

#include <array>

void s25mvviabuf(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                 std::int32_t length)
{
    std::array<unsigned char, 4096> buffer;
    s10mv(source, sourcePos, buffer, 1, length);
    s10mv(buffer, 1, dest, destPos, length);
}
