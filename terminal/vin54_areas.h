// vin54: rectangles at a position, area bounds, the default cursor and
// attribute, and the terminal kind.
#pragma once

#include <cstdint>

#include "screen_state.h"

// The rectangle of height x width at the position, clipped to the area that
// contains it; its left column is at least 2 and its top row at least 1.
void i54rectatpos(ScreenPos pos, std::int32_t height, std::int32_t width, AreaRect& rect, std::uint8_t& ok);
// The bottom row (one more for the body) and right column of an area; the
// screen's rows and columns for kind 0.
void i54areabounds(std::uint8_t kind, std::uint8_t window, std::int32_t& bottom, std::int32_t& right);
void i54cleararea(std::uint8_t window, std::uint8_t kind);
// Window 1, title line, column 9, row 1.
void i54defaultcursor(ScreenPos& pos);
void i54defaultattr(ScreenAttr& attr);
// 0: the system draws the key line; 1..4 other terminal kinds.
void i54terminalkind(std::uint8_t& kind);
