// vsp25: the move through a buffer.
#include "vsp25_bufmove.h"

#include <array>

namespace {

// Into the buffer at position 1, then from there; both moves checked as `name`.
template <std::size_t Size>
void viaBuffer(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
               std::int32_t length, MoveName name)
{
    std::array<unsigned char, Size> buffer;
    s10mv(source, sourcePos, buffer, 1, length, name);
    s10mv(buffer, 1, dest, destPos, length, name);
}

} // namespace

void s25mvviabuf(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                 std::int32_t length)
{
    viaBuffer<4096>(source, sourcePos, dest, destPos, length, MoveName::s10mv);
}

void s25mvviabuf8280(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                     std::int32_t length)
{
    viaBuffer<8280>(source, sourcePos, dest, destPos, length, MoveName::s10mv1);
}
