// vsp20: translation of byte ranges through a code table.
#include "vsp20_translate.h"

#include <algorithm>

// Replaces each source byte by its table entry while copying forward, after cutting the count to
// what both areas hold.
void s20translate(std::span<const unsigned char, 256> table, ConstByteArea source, std::int32_t sourcePos,
                  ByteArea dest, std::int32_t destPos, std::int32_t count)
{
    if (count < 1 || sourcePos < 1 || destPos < 1) {
        return;
    }
    // Zero or negative when a position lies past its area, so the loop does nothing. Ten source
    // bytes from position 8 leave room for 3.
    const std::int64_t room = std::min(static_cast<std::int64_t>(source.size()) - sourcePos + 1,
                                       static_cast<std::int64_t>(dest.size()) - destPos + 1);
    const std::int64_t n = std::min<std::int64_t>(count, room);
    const auto from = static_cast<std::size_t>(sourcePos - 1);
    const auto to = static_cast<std::size_t>(destPos - 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        dest[to + k] = table[source[from + k]];
    }
}
