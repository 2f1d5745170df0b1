// vdg82: the code helpers of the statements: strings stored inline in the
// code, and the mark sets of code words.
#include "vdg82_files.h"

#include <algorithm>

namespace {

constexpr std::int32_t kPoolStringMax = 4096;

} // namespace

void d82poolgetstring(const CodeCache& cache, std::int32_t bytePosition, TypedValue& value)
{
    value.type = 0;
    value.length = 0;
    const std::int64_t size = cache.area == nullptr ? 0 : cache.areaSize;
    if (bytePosition < 1 || bytePosition + 1 > size) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cache.area);
    const std::size_t at = static_cast<std::size_t>(bytePosition) - 1;
    const std::int64_t stored = bytes[at] | bytes[at + 1] << 8;
    const std::int64_t room = size - (bytePosition + 1);
    const auto n = static_cast<std::int32_t>(std::min({stored, room, std::int64_t{kPoolStringMax}}));
    std::copy_n(bytes + at + 2, n, value.data.begin());
    value.length = static_cast<std::int16_t>(n);
    value.type = n > 0 ? 1 : 0;
}

MarkSet d82wordtomarks(std::uint16_t word) { return MarkSet(word & 0x3F); }

std::uint16_t d82markstoword(const MarkSet& marks) { return static_cast<std::uint16_t>(marks.to_ulong()); }
