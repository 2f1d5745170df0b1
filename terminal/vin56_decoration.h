// vin56: the frame of a full-screen tool: separator lines with the product
// and connection names, the title line, scroll arrows, the row range, the
// message line and the key-line refresh.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screen_state.h"
#include "window_title.h"

struct ViewRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t firstShown = 0;
    std::int32_t lastShown = 0;
};

void i56drawheaders(std::uint8_t withProduct, std::uint8_t withConnection);
void i56drawtitle(std::uint8_t markField, std::uint8_t window, const WindowTitle& title);
// The title line of the window all blank.
void i56drawemptytitle(std::uint8_t window);
void i56drawarrows(std::uint8_t window, const ViewRange& columns);
void i56drawrowrange(std::uint8_t window, const std::array<char, 8>& label, const ViewRange& lines);
// Writes the text without trailing blanks into the message line; a text
// that is not blank sets messagePending.
void i56showmessage(std::uint8_t window, const std::array<char, 141>& text, std::int16_t length);
void i56writemessage(std::uint8_t window, std::span<const char> text, std::int32_t length);
// Nothing in batch mode; draws the key line when the terminal kind is 0,
// then empties the highlighted keys.
void i56refreshkeyline(std::uint8_t cursorKeyCode, std::uint8_t withPrefix);

// The marked range exchanged with the terminal.
void i56storeselection(std::uint8_t active, ScreenPos start, ScreenPos end);
void i56readselection(std::uint8_t& active, ScreenPos& start, ScreenPos& end);
// Appends one character to a 132-character text of the given length.
void i56appendchar(std::array<char, 132>& text, std::int16_t& length, char c);
// Half the title line's width, rounded up.
std::int32_t i56halftitlewidth();
