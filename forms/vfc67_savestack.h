// vfc67: the screen save stack, on which form windows, pop-ups and menus
// keep the screen parts they cover.
#pragma once

#include <cstdint>

#include "form_window.h"

// Saves the rectangle of height rows by width columns from (row, column) and
// raises saveDepth. Levels above 16 are only counted; rows outside the
// screen are skipped, the width is cut at the right edge, and rows that would
// pass saveCapacity are not stored.
void f67savepush(ScreenSaveStack& stack, std::int32_t row, std::int32_t column, std::int32_t height,
                 std::int32_t width);
// Puts the top rectangle back on the screen and lowers saveDepth.
void f67savepop(ScreenSaveStack& stack);
// Empties the stack: levels 1..11 of the windows, buffer positions from 1,
// capacity 15,120.
void f67savereset(ScreenSaveStack& stack);
// Prepares the menu part: saveDepth 11, buffer positions from 15,121,
// capacity 17,120, levels 12..16 empty.
void f67savemenu(ScreenSaveStack& stack);
