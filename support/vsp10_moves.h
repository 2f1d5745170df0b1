// vsp10: checked moves and fills, and the fatal case-error stop.
//
// Every copy between byte areas and every fill of a range goes through these
// routines. An area is passed as a span whose size is the area's declared
// size; positions are 1-based. A range that does not lie inside its area is a
// defect of the caller: the move writes its ABEND line and the process ends at
// once, the fill ends it without a line. Nothing is touched when a check fails.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>

// The byte types an area may be made of.
template <class T>
concept SpByteChar = std::same_as < std::remove_cv_t<T>,
char > || std::same_as<std::remove_cv_t<T>, unsigned char>;

template <class R>
concept SpByteRange = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
    SpByteChar<std::ranges::range_value_t<R>>;

// A read-only byte area: any contiguous range of char or unsigned char
// (std::array, std::span, std::string_view, std::vector ...). A built-in
// char array is refused so that a string literal's terminating zero never
// becomes part of an area by accident.
class ConstByteArea : public std::span<const unsigned char> {
public:
    ConstByteArea() = default;
    template <class R>
    requires SpByteRange<R> ConstByteArea(const R& r) // NOLINT: implicit on purpose
        : std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(std::ranges::data(r)),
                                         std::ranges::size(r))
    {
    }
    template <std::size_t N> ConstByteArea(const char (&)[N]) = delete;
};

// A writable byte area, from any contiguous range of non-const char or
// unsigned char.
class ByteArea : public std::span<unsigned char> {
public:
    ByteArea() = default;
    template <class R>
    requires SpByteRange<R> &&(!std::is_const_v<std::remove_reference_t<std::ranges::range_reference_t<R>>>)
        ByteArea(R&& r) // NOLINT: implicit on purpose
        : std::span<unsigned char>(reinterpret_cast<unsigned char*>(std::ranges::data(r)),
                                   std::ranges::size(r))
    {
    }
};

// The member of the move family a caller stands for: only the name in the
// ABEND line differs.
enum class MoveName : std::uint8_t {
    s10mv,
    s10mvc,
    s10mv1,
    s10mv2,
    s10mv3,
    s10mv4,
    s10mv5,
    s10mv6,
    s10mv7,
    s10mv8,
    s10mv9,
    s10mv10,
    s10mv11,
    s10mv12,
    s10mv13,
    s10mv14,
    s10mv15,
    s10mv16,
    s10mv17,
    s10mv18,
    s10mv19,
    s10mv20,
    s10mvr,
};

// The name as the ABEND line carries it ("s10mv :" for s10mv itself).
std::string_view s10movename(MoveName name);

// Sets count bytes from position on to the low 8 bits of fill.
// Stops the process without a line when the range leaves the area or
// count < 0 or position < 1; count 0 is valid at positions 1 .. size + 1.
void s10fillchecked(ByteArea area, std::int32_t position, std::int32_t count, int fill);

namespace moves_detail {

// A range (position, length) lies inside an area of `size` bytes. Computed in
// 64 bits so that no position or length can wrap around.
inline bool rangeFits(std::size_t size, std::int32_t position, std::int32_t length)
{
    return static_cast<std::int64_t>(size) >= static_cast<std::int64_t>(position) + length - 1;
}

// The five checks of every move, in their order.
inline bool moveFits(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                     std::int32_t length)
{
    return rangeFits(source.size(), sourcePos, length) && rangeFits(dest.size(), destPos, length) &&
           length >= 0 && sourcePos >= 1 && destPos >= 1;
}

// The ABEND line with the seven arguments of the move, then the end.
[[noreturn]] void moveAbend(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                            std::int32_t length, MoveName name);

} // namespace moves_detail

// Copies length bytes from the source range to the destination range, first
// byte first. A move to a lower address inside one area is correct.
// A failed check writes the ABEND line of `name` and ends the process.
// Inline, since every packet is built through it: the checks and the copy
// stay in the caller's line, the ABEND out of it.
inline void s10mv(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                  std::int32_t length, MoveName name = MoveName::s10mv)
{
    if (!moves_detail::moveFits(source, sourcePos, dest, destPos, length)) {
        moves_detail::moveAbend(source, sourcePos, dest, destPos, length, name);
    }
    if (length > 0) {
        // memmove: a forward copy inside one area stays correct whatever the overlap.
        std::memmove(dest.data() + (destPos - 1), source.data() + (sourcePos - 1),
                     static_cast<std::size_t>(length));
    }
}

// The same checks; copies from the last byte of the range down to the first,
// the move for shifting text to the right inside one area.
void s10mvr(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
            std::int32_t length);

// Writes "CASE ERROR module <module> line <line>" as a diagnostic line and
// ends the process: the stop for a state that cannot occur.
[[noreturn]] void s10caseerror(std::string_view module, int line);

// Other names of the checked fill, each kept for its own callers.
inline constexpr auto& s10fillchecked1 = s10fillchecked;
inline constexpr auto& s10fillchecked2 = s10fillchecked;
inline constexpr auto& s10fillchecked3 = s10fillchecked;
inline constexpr auto& s10fillchecked4 = s10fillchecked;
inline constexpr auto& s10fillchecked5 = s10fillchecked;

inline constexpr std::int32_t kMoveBlockSize = 4096;
inline constexpr std::int32_t kMoveShortSize = 256;

// Moves length bytes from sourcePos of a 4096-byte area to position 1 of a
// 256-byte area, with the checks of s10mv against those sizes (an area given
// smaller counts with its own size).
void s10mvto256(ConstByteArea source, std::int32_t sourcePos, std::int32_t length, ByteArea dest);
