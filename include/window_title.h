// The title of a full-screen tool's window: two names, a field and a title
// text, drawn into the title line by the decoration (terminal/vin56).
#pragma once

#include <array>

struct WindowTitle {
    std::array<char, 8> name1{};
    std::array<char, 8> name2{};
    std::array<char, 12> field{}; // not shown when it starts with NUL or a blank
    std::array<char, 40> title{}; // not shown when it starts with NUL or is all blanks
};
