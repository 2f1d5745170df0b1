// vfc73 (function-key code map): which terminal key gives each program code
// 0..14 (F1..F12, HELPKEY, UPKEY, DOWNKEY).
#pragma once

#include <cstdint>

#include "screen_state.h"

std::int32_t f73linkcheck();

// Fills the key-code map of the key block: when its first entry lies
// outside 3..14, codes 0..11 get the terminal keys 17..28 and 12..14 none;
// otherwise codes 0..11 get 3..14, and 12, 13, 14 the keys 26, 27, 28 each
// when the terminal offers it, else none.
void f73fkeymapinit(FunctionKeyBlock& keys, const RtKeySet& terminalKeys);
