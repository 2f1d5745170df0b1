// vin35: 32-bit integers to and from 10-character decimal texts.
//
// Ten characters hold every non-negative 32-bit integer; a negative value
// cannot be shown and is written as ten '*'.
#pragma once

#include <cstdint>
#include <span>

#include "vsp10_moves.h"

// Link-check value of the module.
std::int32_t i35linkcheck();

// Digits left-aligned, the rest blank; length := number of digits (1 to 10).
// A negative value gives ten '*' and length 10.
void i35inttotext(std::int32_t value, std::span<char, 10> text, std::int32_t& length);

// Digits right-aligned in blanks; a negative value gives ten '*'.
void i35inttextright(std::int32_t value, std::span<char, 10> text);

// Reads the first `length` bytes (at most 10) as decimal digits; each byte
// counts as its code minus '0', unchecked. A value that would pass
// 2147483647 sets the overflow flag and stays 2147483647. A length of 0 or
// less gives 0.
std::int32_t i35texttoint(std::span<const char> text, std::int32_t length, bool& overflow);

// ---- integers and reals in byte buffers --------------------------------------
// Positions are 1-based; a range outside the buffer fails the move check
// (ABEND line). Byte-order kinds: 1 high byte first, 2 the reverse of 1 (this
// machine's order), 3 the bytes of each 16-bit half swapped against 1.

// Stores value in positions first .. last: 1 byte (-128 to 127), 2 bytes
// (-32768 to 32767, low byte first) or 4 bytes (machine order). A value out
// of range writes '*' into each byte and sets overflow. Another width stops
// the program (case error).
void i35putintn(std::int32_t value, ByteArea buffer, std::int32_t first, std::int32_t last, bool& overflow);
// The signed integer in positions first .. last, widths as i35putintn.
std::int32_t i35getintn(ConstByteArea buffer, std::int32_t first, std::int32_t last);

// An unsigned 2-byte value, high byte first for kind 1, else low byte first.
// A value outside 0 .. 65535 writes "**" and sets overflow.
void i35putuint16(std::int32_t value, std::uint8_t kind, ByteArea buffer, std::int32_t position,
                  bool& overflow);
std::int32_t i35getuint16(ConstByteArea buffer, std::int32_t position, std::uint8_t kind);

// A 2-byte value between the kinds from and to: low byte first when they are
// equal or neither is 1, else high byte first.
void i35putint16x(std::int16_t value, std::uint8_t from, std::uint8_t to, ByteArea buffer,
                  std::int32_t position);
std::int16_t i35getint16x(ConstByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to);
// A 4-byte integer: machine order when the kinds are equal, else reversed.
std::int32_t i35getint4x(ConstByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to);

// Swaps the two bytes of a 2-byte item when exactly one of the kinds is 1.
void i35swap2(std::int16_t& item, std::uint8_t from, std::uint8_t to);
void i35swap2at(ByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to);
// Reorders the 4 bytes b1 b2 b3 b4 at position from one kind to the other:
// 1 and 2 give b4 b3 b2 b1, 1 and 3 b2 b1 b4 b3, 2 and 3 b3 b4 b1 b2; equal
// kinds leave them. A kind outside 1 to 3 stops the program (case error).
void i35reorder4(ByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to);

// 4-byte integers and 4- and 8-byte reals in machine order.
float i35getreal4(ConstByteArea buffer, std::int32_t position);
double i35getreal8(ConstByteArea buffer, std::int32_t position);
void i35putint4(std::int32_t value, ByteArea buffer, std::int32_t position);
void i35putreal8(double value, ByteArea buffer, std::int32_t position);
