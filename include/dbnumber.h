// DbNumber: the database's decimal number, the same bytes in memory, in
// request and reply packets and in catalog columns.
//
// Byte 1 is the characteristic: 0x80 zero, 0xC0 + e a positive number,
// 0x40 - e a negative one, for the value 0.d1 d2 d3 ... times 10 ** e with e
// from -63 to 63 (0x00 is not a number). The mantissa follows, two decimal
// digits a byte, high half-byte first; a negative number stores the ten's
// complement of its digit string. A capacity of n digits (1 to 18) occupies
// (n + 1) / 2 + 1 bytes; fraction f >= 0 is fixed point, -1 floating.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kDbNumberMaxDigits = 18;
inline constexpr int kDbNumberBytes = 10;    // an 18-digit number
inline constexpr int kDbNumberFloating = -1; // fraction of a floating capacity

inline constexpr std::uint8_t kDbNumberZeroChar = 0x80;

// Bytes that a number of n digits occupies.
constexpr int dbNumberBytes(int digits) { return (digits + 1) / 2 + 1; }

// One 18-digit number; zero by default.
struct DbNumber {
    std::array<std::uint8_t, kDbNumberBytes> bytes{kDbNumberZeroChar};

    friend bool operator==(const DbNumber&, const DbNumber&) = default;
};

// Result of every number conversion and of the arithmetic.
enum class NumResult : std::uint8_t {
    exact = 0,    // exact
    cut = 1,      // digits or fraction cut or rounded; the value is usable
    overflow = 2, // does not fit, overflow, underflow or division by zero
    invalid = 3,  // invalid input (text, or an operand that is not a number)
};
