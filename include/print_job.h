// PrintJobState: the one print job of the process, the print part of the
// CommonState. Print output (terminal/vin61) keeps it: the open destination,
// the page number and the lines used on the current page, the prepared
// header and footer lines with their spacings, and where the page number,
// date and time fields go.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kPrintLineSize = 256; // a printed line, left margin included
inline constexpr int kPageLines = 3;       // header lines and footer lines each
inline constexpr int kPrintDestinationSize = 64;
inline constexpr std::int16_t kMaxPageNumber = 32767;

// Where the page number, today's date or the time goes: in the header (kind
// 0) or the footer (kind 1), line 1..3 (0: no field), at a column.
struct PrintField {
    std::uint8_t kind = 0;
    std::uint8_t line = 0;
    std::int16_t column = 0;
};

enum class PrintStatus : std::uint8_t {
    closed = 0,    // no destination open
    open = 1,      // open and nothing printed
    pageEnded = 2, // the page was ended
    printed = 3,   // lines printed
};

// A blank page line.
constexpr std::array<char, kPrintLineSize> blankPrintLine()
{
    std::array<char, kPrintLineSize> line{};
    line.fill(' ');
    return line;
}

// A block of page lines: the header or the footer.
struct PageLines {
    std::array<std::array<char, kPrintLineSize>, kPageLines> lines{blankPrintLine(), blankPrintLine(),
                                                                   blankPrintLine()};
    std::array<std::int16_t, kPageLines> lengths{}; // 0: line not used
    std::array<std::uint8_t, kPageLines> spacings{1, 1, 1};
};

// The members' defaults are the reset state: no destination, page 1.
struct PrintJobState {
    std::array<char, kPrintDestinationSize> destination = [] {
        std::array<char, kPrintDestinationSize> name{};
        name.fill(' ');
        return name;
    }();
    std::int16_t pageNumber = 1;
    std::int16_t lineCount = 0; // lines used on the page (top margin and header included); 0: no page
    PageLines header{};
    PageLines footer{};
    PrintField pageField{};
    PrintField dateField{};
    PrintField timeField{};
    PrintStatus state = PrintStatus::closed;
    // A page was ended and the next line sent must begin the new one (the
    // new-page flag of the page handling, kept here between the calls).
    bool newPage = false;
};
