// vin40: numeric masks. A mask text (digit positions 9 5 0 * >, separators,
// signs + - CR DB, an exponent, quoted and other literal text) is checked and
// compiled in place into a NumberEditProgram, and a DbNumber is formatted
// through such a program.
//
// NumberEditProgram, the compiled form (it travels in compiled modules and
// report definitions, so every byte is fixed):
//   byte 1   1 when the mask has an exponent, else 0
//   byte 2   digit positions of the mantissa, 1 to 18
//   byte 3   fraction digits
//   byte 4.. one EditCode per output character, in output order
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// Code bytes of a NumberEditProgram; 21 to 255 are literal characters.
enum class EditCode : std::uint8_t {
    SignMinus = 0,       // '-' or blank
    SignPlus = 1,        // '-' or '+'
    ExponentUpper = 3,   // 'E'
    ExponentLower = 4,   // 'e'
    ExponentDigit = 5,   // a one-digit exponent
    CreditPair = 6,      // CR, two bytes
    DebitPair = 7,       // DB, two bytes
    DigitBlank = 10,     // blank fill, no sign position in the mask
    DigitBlankSign = 11, // blank fill, the mask has a sign position
    DigitZero = 12,      // zero fill (with a sign position, or after the first position)
    DigitZeroFirst = 13, // first position of a zero-filled mask without a sign position
    DigitFloatSign = 14, // floating fill, the mask has a sign position
    DigitFloat = 15,     // floating fill, no sign position
    DigitStarSign = 16,  // asterisk fill, the mask has a sign position
    DigitStar = 17,      // asterisk fill, no sign position
};
inline constexpr std::uint8_t kEditFirstLiteral = 21;
inline constexpr int kEditHeaderBytes = 3;
inline constexpr int kMaskMaxDigits = 18;

// Errors of i40compilemask.
enum class MaskError : std::uint8_t {
    None = 0,
    NoDigit = 1,       // no digit position
    TooManyDigits = 2, // more than 18 digit positions, or more than two exponent digits
    Duplicate = 3,     // a second sign, exponent or decimal separator
    OpenQuote = 4,     // a double quote without its partner
    Misplaced = 5,     // an element where it may not stand
    TooLong = 6,       // the program would not fit the buffer
};

// Errors of i40formatnumber.
enum class FormatError : std::uint8_t {
    None = 0,
    BadInput = 1, // the number is longer than 10 bytes, or the program is not one; nothing written
    NoFit = 2,    // the number does not fit: '*' in the digit positions
};

// Link-check value of the module.
std::int32_t i40linkcheck();

// Checks the mask text at buffer positions 1 .. length and replaces it by its
// program; length := 3 + number of codes. The capacity counts only as far as
// the buffer goes. On an error the buffer and length are unchanged and
// errorPos is the mask position where the check stopped (the mask length for
// TooLong, 0 for NoDigit).
void i40compilemask(ByteArea buffer, std::int16_t capacity, std::int16_t& length, MaskError& error,
                    std::int16_t& errorPos);

// Checks a mask without compiling it: error and the position where the check
// stopped (0 for NoDigit), as i40compilemask reports them.
void i40checkmask(ConstByteArea text, std::int16_t length, MaskError& error, std::int16_t& errorPos);

// Builds a program without a mask into buffer positions 1 .. length: digits
// positions (1 to 18) of which `fraction` are fraction digits, or fraction -1
// for the exponent form d.ddE+dd. The low byte of separators is the group
// separator ('N' for none), the high byte the decimal sign ('.' in the
// exponent form). The program is what a mask such as ->,999.99 or ->.99E+99
// compiles to: a leading sign, then every digit position with floating fill.
// TooManyDigits for digits outside 1 to 18, fraction outside -1 .. digits,
// or 18 fraction digits (digits equal to fraction get one more integer
// digit); Misplaced for a separator byte below 21 (it would read as a code);
// TooLong when the program exceeds the capacity.
void i40defaultprogram(std::int16_t digits, std::int16_t fraction, std::uint16_t separators, ByteArea buffer,
                       std::int16_t capacity, std::int16_t& length, MaskError& error);

// Formats the number (its first numberLength bytes) through the program into
// output positions 1 .. outputLength, one character per code byte.
void i40formatnumber(ConstByteArea program, std::int16_t programLength, ConstByteArea number,
                     std::int16_t numberLength, ByteArea output, std::int16_t& outputLength,
                     FormatError& error);
