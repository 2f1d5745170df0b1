// vsp10: checked moves and fills, and the fatal case-error stop.
#include "vsp10_moves.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "rt.h"

namespace {

// Checked byte moves and fills that test their ranges before touching a byte; a failed test ends
// the process through RtAbort, so callers get no error back. Failed moves and case errors first
// format a line in a stack buffer and hand it to writeDiag, while a failed fill stops silently.
constexpr std::array<std::string_view, 23> kMoveNames = {
    "s10mv :", "s10mvc",  "s10mv1",  "s10mv2",  "s10mv3",  "s10mv4",  "s10mv5",  "s10mv6",
    "s10mv7",  "s10mv8",  "s10mv9",  "s10mv10", "s10mv11", "s10mv12", "s10mv13", "s10mv14",
    "s10mv15", "s10mv16", "s10mv17", "s10mv18", "s10mv19", "s10mv20", "s10mvr",
};
// Names are looked up by enumerator value, so both lists must keep the same order; only the count
// is checked here.
static_assert(kMoveNames.size() == static_cast<std::size_t>(MoveName::s10mvr) + 1);

// Writes the n characters that snprintf put into the buffer.
void writeDiag(std::span<const char> buffer, int n)
{
    // snprintf returns the length the full text would need, which can exceed the buffer, or a
    // negative value on failure.
    const std::size_t length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), buffer.size() - 1);
    RtDiagLine(std::string_view(buffer.data(), length));
}

} // namespace

[[noreturn]] void moves_detail::moveAbend(ConstByteArea source, std::int32_t sourcePos, ByteArea dest,
                                          std::int32_t destPos, std::int32_t length, MoveName name)
{
    std::array<char, 192> line{};
    const std::string_view member = s10movename(name);
    const int n = std::snprintf(line.data(), line.size(),
                                "%lld %lld 0x%" PRIxPTR " %d 0x%" PRIxPTR " %d %d %.*s ABEND\n",
                                static_cast<long long>(source.size()), static_cast<long long>(dest.size()),
                                reinterpret_cast<std::uintptr_t>(source.data()), sourcePos,
                                reinterpret_cast<std::uintptr_t>(dest.data()), destPos, length,
                                static_cast<int>(member.size()), member.data());
    writeDiag(line, n);
    RtAbort();
}

std::string_view s10movename(MoveName name) { return kMoveNames[static_cast<std::size_t>(name)]; }

void s10fillchecked(ByteArea area, std::int32_t position, std::int32_t count, int fill)
{
    // rangeFits alone would pass some negative values: position -1 with count 5 ends at 3.
    if (!moves_detail::rangeFits(area.size(), position, count) || count < 0 || position < 1) {
        RtAbort();
    }
    std::fill_n(area.begin() + (position - 1), count, static_cast<unsigned char>(fill));
}

void s10mvr(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
            std::int32_t length)
{
    if (!moves_detail::moveFits(source, sourcePos, dest, destPos, length)) {
        moves_detail::moveAbend(source, sourcePos, dest, destPos, length, MoveName::s10mvr);
    }
    const auto from = source.subspan(static_cast<std::size_t>(sourcePos - 1));
    const auto to = dest.subspan(static_cast<std::size_t>(destPos - 1));
    // Going down keeps an overlapping shift to the right intact: moving 3 bytes of ABCDE from
    // position 1 to 3 gives ABABC, going up would give ABABA.
    for (std::int32_t i = length - 1; i >= 0; --i) {
        to[static_cast<std::size_t>(i)] = from[static_cast<std::size_t>(i)];
    }
}

void s10caseerror(std::string_view module, int line)
{
    std::array<char, 96> text{};
    // With the module name cut to 32 characters the line fits the 96 bytes, newline included.
    const int n =
        std::snprintf(text.data(), text.size(), "CASE ERROR module %.*s line %d\n",
                      static_cast<int>(std::min<std::size_t>(module.size(), 32)), module.data(), line);
    writeDiag(text, n);
    RtAbort();
}

void s10mvto256(ConstByteArea source, std::int32_t sourcePos, std::int32_t length, ByteArea dest)
{
    // Larger areas are cut to the declared size, so moving 300 bytes into a 1000-byte destination
    // still ends the process.
    const auto declared = [](auto area, std::int32_t size) {
        return area.first(std::min(area.size(), static_cast<std::size_t>(size)));
    };
    s10mv(declared(source, kMoveBlockSize), sourcePos, declared(dest, kMoveShortSize), 1, length);
}
