// vsp70: small sets and the bytes and words they are stored in.
#pragma once

#include <bitset>
#include <cstdint>

// Display modes 0 to 5, stored as one byte whose bit i is element i.
using DisplayModeSet = std::bitset<6>;
// Warnings of an SQL reply: element 0 (some warning) and warnings 1 to 15.
using WarningSet = std::bitset<16>;

// Sum of 2 to the power i over the elements; the empty set gives 0.
std::uint8_t s70settobyte(DisplayModeSet set);
// The set whose byte is `byte`; a byte of 64 or more gives all six elements.
DisplayModeSet s70bytetoset(std::uint8_t byte);

// An enumeration of up to 9 values (0 to 8) stored as one byte.
std::uint8_t s70enumtobyte(std::uint8_t value);
// The value of a byte 0 to 8; any other byte is a fatal case error.
std::uint8_t s70bytetoenum(std::uint8_t byte);

// The warning set of a reply's warning word: with bit 15 set, warning i for
// bit 15 - i (and element 0); with bit 15 clear, every element 0 to 15.
WarningSet s70int2toset(std::uint16_t word);

// The warning word of a warning set: bit 15 always, bit 15 - i for each
// element i from 1 to 15 (the reverse of s70int2toset for words with bit 15).
std::uint16_t s70settoint2(WarningSet set);
