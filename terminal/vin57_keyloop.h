// vin57: the terminal call and the key loop: the only place where the screen
// reaches the terminal and the one input call of the whole system.
#pragma once

#include <cstdint>

#include "screen_state.h"

// The key loop with terminal option 0.
void i57readkey(ScreenPos& cursor, std::uint8_t& keyCode, std::uint8_t& modified);
// Repeats terminal calls until a permitted key; keys not permitted are
// handled here (the command key moves the cursor, others show "key not
// defined"). With the terminal lost it returns key code 38 at once.
void i57waitkey(ScreenPos& cursor, std::uint8_t& keyCode, std::uint8_t& modified, std::int32_t option);
// One terminal call.
void i57terminalcall(ScreenPos& cursor, ScreenDescriptor descriptor, std::uint8_t& modified,
                     std::int32_t option);
void i57resetoptions();
// The permitted terminal keys; the return keys are widened as the key loop
// needs them.
void i57permittedkeys(RtKeySet& permitted);
// Judges the key of the last call.
void i57acceptkey(std::uint8_t& keyCode, const RtKeySet& permitted, ScreenPos& cursor, ScreenPos& other,
                  std::uint8_t& accepted);
// Sets the changed-row range to first 32767, last 0.
void i57nochangedrows();
