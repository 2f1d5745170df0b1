// vin26: the start logo of the logon screen: a picture of 16 lines in block
// letters with the start title in line 14.
#pragma once

#include <array>
#include <cstdint>

std::int32_t i26linkcheck();

// One logo: 16 lines of 80 characters kept as two halves of 40, and the left
// parts (18 characters in 20-byte entries) drawn over lines 1..12.
struct LogoTable {
    struct Line {
        std::array<char, 40> left{};
        std::array<char, 40> right{};
    };
    std::array<Line, 16> lines{};
    std::array<std::array<char, 20>, 12> leftParts{};
};

inline constexpr int kLogoLines = 16;
inline constexpr int kLogoWidth = 79;     // characters shown of each line
inline constexpr int kLogoLeftWidth = 18; // the left part of lines 1..12
inline constexpr int kLogoTitleLine = 14;
inline constexpr int kLogoTitleColumn = 37; // the title's first position in its line

// The KORVAL picture when the program's product is the database product
// ("Korval"), else the PERLAN picture.
void i26logotable(LogoTable& table);

// Draws the logo centred in area 1 of the last window with the title in
// line 14; top and left are its row and column offsets.
void i26showlogo(const std::array<char, 20>& title, std::int32_t& top, std::int32_t& left);

// The same 16 lines at rows 3..18, column 1, all in slot 1.
void i26showlogoplain(const std::array<char, 20>& title);
