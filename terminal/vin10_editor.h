// vin10: the full-screen editor's entry operations. For now its message-line
// prompt, which the settings screens and the query tool use as well.
#pragma once

#include <array>
#include <cstdint>

std::int32_t i10linkcheck();

// Shows the label in the title line of window 1 (column 18) and the message
// in the message line, and waits for a key. Without the restrict flag any
// key ends the wait; with it only a key of the caller's active keys or
// ENTER. The key code; 38 when the terminal is gone.
std::uint8_t i10promptkey(const std::array<char, 12>& label, const std::array<char, 141>& message,
                          std::uint8_t restrict);
