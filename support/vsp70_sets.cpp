// vsp70: small sets and the bytes and words they are stored in.
#include "vsp70_sets.h"

#include "vsp10_moves.h"

namespace {

constexpr std::uint8_t kEnumLast = 8;

} // namespace

std::uint8_t s70settobyte(DisplayModeSet set) { return static_cast<std::uint8_t>(set.to_ulong()); }

DisplayModeSet s70bytetoset(std::uint8_t byte)
{
    DisplayModeSet set;
    int rest = byte;
    for (int element = 5; element >= 0; --element) {
        const int power = 1 << element;
        if (rest >= power) {
            rest -= power;
            set.set(static_cast<std::size_t>(element));
        }
    }
    return set;
}

std::uint8_t s70enumtobyte(std::uint8_t value) { return value; }

std::uint8_t s70bytetoenum(std::uint8_t byte)
{
    if (byte > kEnumLast) {
        s10caseerror("vsp70", 2004);
    }
    return byte;
}

WarningSet s70int2toset(std::uint16_t word)
{
    // Thresholds over the word read as a signed 16-bit integer; a word with
    // bit 15 clear is at least every threshold and gives every element.
    const int value = static_cast<std::int16_t>(word);
    WarningSet set;
    set.set(0);
    int threshold = -32768;
    int step = 16384;
    for (std::size_t i = 1; i <= 15; ++i) {
        if (value >= threshold + step) {
            set.set(i);
            threshold += step;
        }
        step /= 2;
    }
    return set;
}

std::uint16_t s70settoint2(WarningSet set)
{
    std::uint16_t word = 0x8000;
    for (std::size_t i = 1; i <= 15; ++i)
        if (set.test(i)) word = static_cast<std::uint16_t>(word | (1u << (15 - i)));
    return word;
}
