// The PICK/PUT buffer of a run: the value that PICK copied from a field and
// PUT copies into another, kept in the RunContext across forms and calls
// until the next PICK. Operated on by the forms runtime (forms/vfc63_pick.h).
// Its filled flag is FormScreenState::pickFilled, which the form reset
// clears.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kPickBufferSize = 252;

struct PickBuffer {
    std::array<char, kPickBufferSize> text{};
    std::int16_t length = 0; // characters held, 0..252
};
