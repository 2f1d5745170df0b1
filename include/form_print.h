// Form printing: the print image of a printed form, the bits of the print
// options that form printing reads, and what one print of the image asks of
// the print output. Operated on by forms/vfc64_print.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "form_options.h"
#include "form_window.h"

// The print image: 10 lines of 256 characters, the character at row r and
// column c at (r - 1) x 256 + c; the 80 bytes behind the tenth line are not
// used.
inline constexpr int kImageLines = 10;
inline constexpr int kImageWidth = 256;
static_assert(kImageLines * kImageWidth <= kPrintImageSize);

using PrintImage = std::span<std::uint8_t, kPrintImageSize>;
using ConstPrintImage = std::span<const std::uint8_t, kPrintImageSize>;
using PrintImageLine = std::array<char, kImageWidth>;

// Bits of FormOptions::printOptions.
enum class PrintOption : std::uint8_t {
    closeAfter = 0,   // close the printer after the form
    blankLines = 1,   // printWord1 blank lines before the form
    spacing = 2,      // printWord2 is the line spacing code
    word3 = 3,        // printWord3 given
    keepTogether = 4, // printWord4 lines must fit on the page
    ownSet = 5,       // the form chose its own print set; printSetSave holds the one before
    failed = 7,       // the printer could not be opened or a line could not be printed
};

constexpr bool printOption(const FormOptions& o, PrintOption bit)
{
    return (o.printOptions >> static_cast<int>(bit) & 1u) != 0;
}

constexpr void setPrintOption(FormOptions& o, PrintOption bit)
{
    o.printOptions = static_cast<std::uint8_t>(o.printOptions | 1u << static_cast<int>(bit));
}

// One print of the image (f64printlines).
struct PrintLinesRequest {
    std::int32_t blankLines = 0; // blank lines before the form
    std::int32_t spacing = 1;    // the spacing code: 0 no advance, 2 two lines, 3 three, any other one
    std::int32_t lines = 0;      // image lines 1..lines are printed (at most 10)
    std::int32_t pageLength = 0; // lines of a page
    std::int32_t lineWidth = 0;  // characters of a line
    bool newPage = false;        // the form must begin a new page
};
