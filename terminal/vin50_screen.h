// vin50: the screen manager: opening the terminal, clearing the screen, the
// key-code map and the final message line.
#pragma once

#include <array>
#include <cstdint>

// Opens the terminal and initialises the screen state; ok 1 when a screen
// is there.
void i50openscreen(std::uint8_t& ok);

// Writes the final message line: on the open terminal as an 80-character
// message, otherwise (and in batch mode) as a 132-character console line.
void i50finalmessage(const std::array<char, 141>& text);

// Clears area kind k in every window.
void i50clearscreen(std::uint8_t kind);

// Fills the default key-code map.
void i50initkeycodes();
