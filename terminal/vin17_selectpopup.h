// vin17: the two ready-made popups, the info box and the selection popup
// with its check boxes.
#pragma once

#include <array>
#include <cstdint>

#include "line_buffer.h"
#include "screen_state.h"
#include "vin14_linebuffer.h"

std::int32_t i17linkcheck();

inline constexpr int kMaxSelectEntries = 15;

struct SelectionState {
    std::int32_t count = 0; // entries, at most 15
    std::array<std::uint8_t, kMaxSelectEntries> selected{};
    std::uint8_t singleChoice = 0; // 1: at most one entry may be marked
    bool operator==(const SelectionState&) const = default;
};

// Shows the text (without trailing blanks) centred in a framed box of three
// rows and waits for one key with the given input mode.
void i17infobox(const std::array<char, 141>& text, std::uint8_t inputMode);

// The selection popup of height x width at (row, column), or centred; the
// entries are the lines of the buffer. changed 1 when the count or a mark
// differs from the state on entry.
void i17selectpopup(std::int16_t height, std::int16_t width, std::int16_t row, std::int16_t column,
                    std::uint8_t centre, const std::array<char, 20>& title, LineArea data,
                    LineBuffer& entries, SelectionState& state, std::uint8_t& changed);

// "(", the mark as an input cell, ")" at the position.
void i17drawcheckbox(ScreenPos pos, std::uint8_t marked);

// The two sample entries: a sentence in the info box, and nine numbered
// entries in a centred popup titled "popup".
void i17sampleinfobox();
void i17samplepopup();
