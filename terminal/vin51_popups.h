// vin51: windows, their layout, areas and popups with the layout stack.
#pragma once

#include <cstdint>

#include "screen_state.h"

// The rectangle of a popup: its position, height and width.
struct PopupSpec {
    ScreenPos pos{};
    std::int16_t height = 0;
    std::int16_t width = 0;
};

// windowCount := n; area 1 of windows 1..n := the whole screen (columns from 2).
void i51initwindows(std::int32_t count);
// Lays out again keeping the current split.
void i51setlayout(std::int32_t keyRows, std::int32_t commandRows, std::int32_t messageRows);
// Changes the number of windows to 1 or 2 (split s when above 0).
void i51setwindows(std::int32_t count, std::int32_t split, std::int32_t unused);
void i51setwindows1(std::int32_t count);
inline void i51setwindows1b(std::int32_t count) { i51setwindows1(count); }
// Area n (1..6) of window 1 := the rectangle at the position.
void i51setarea(std::int32_t area, ScreenPos pos, std::int32_t height, std::int32_t width);
void i51winareasize(std::uint8_t window, std::uint8_t kind, std::int16_t& rows, std::int16_t& columns);
void i51areasize(std::uint8_t kind, std::int16_t& rows, std::int16_t& columns);

// Opens a popup in area a of window 1; ok 0 when a is 0, the layout stack is
// full or the rectangle does not fit.
void i51openpopup(std::int32_t area, const PopupSpec& spec, std::uint8_t& ok);
// Pops the innermost popup's layout; wasOpen 1 when there was one.
void i51closepopup(std::uint8_t& wasOpen);
void i51pushlayout(std::uint8_t& ok);
void i51poplayout();

// Rows of an area (0 when absent).
std::int32_t i51areaheight(const AreaRect& rect);
