// vin06 (screen part): the editors of the presentation sets and the
// print-parameter sets of the user settings, opened from the SET screen.
// Both work on the live tables of the settings record: storing is leaving
// with F1, every other way out leaves the caller to restore the tables.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "common_state.h"

using ComponentWord = std::array<char, 8>;

// The presentation editor in its frame: the area layout and the function
// keys are saved, the editor runs on the presentation table of the record,
// the body is cleared and both are restored. stored 1 only when it was left
// with F1 after a successful store; leftAll 1 when it was left with key
// code 38.
void i06presentationscreen(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                           std::uint8_t& leftAll);
void i06editpresentations(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                          std::uint8_t& leftAll);
// The print-parameter editor, the same frame and flags.
void i06printsetscreen(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                       std::uint8_t& leftAll);
void i06editprintsets(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                      std::uint8_t& leftAll);

// --- the frame shared by the settings screens -------------------------------

// One key line, no command line, one message line; the title line with the
// component word, the release text, "SET" and a blank title, and the
// separator lines.
void i06drawframe(const ComponentWord& word);
// The labels of keys 0..14 blanked, then the message cut into 8-character
// labels for the key codes in that order; the active keys are the codes
// given.
void i06setkeys(std::int16_t labels, std::initializer_list<std::uint8_t> labelled,
                std::initializer_list<std::uint8_t> active);
// The key loop in input mode 1 with no extra keys.
void i06readkey(ScreenPos& cursor, std::uint8_t& key, std::uint8_t& modified);
// The message in the message line (no message: nothing).
void i06showmessage(std::int32_t message);
