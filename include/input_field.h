// InputField: one input field read back from the screen (its text, length
// and position). The screen manager fills it; the setting assignment reads
// the SET screen's fields through it.
#pragma once

#include <array>
#include <cstdint>

#include "screen_state.h"

struct InputField {
    std::uint8_t modified = 0;
    std::array<char, 141> text{};
    std::int16_t length = 0; // without trailing blanks
    ScreenPos position{};
    std::int16_t hiddenLeft = 0;
    std::int16_t hiddenRight = 0;
};
