// vin13: the editor's command words: the recognition of a command with its
// abbreviations (i13commandname holds the name table), and the readers of a command line's arguments (numbers,
// APP, file names) and of the SYSEDITOR setting. Pure functions over the
// command text, so the recognition can be tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vin13_commands.h"

inline constexpr int kCommandNames = 32; // 31 codes and the single-letter entry

// Recognises the command at position (1-based) of text[1..length] and leaves
// the position behind it: a symbol (+, -, -/, /, =, ==) directly, a word with
// the blanks behind it. A word that is not the unambiguous beginning of one
// name gives none.
EditorCommand i13recognise(std::span<const char> text, std::int16_t length, std::int16_t& position);

// Whether restricted mode (the browse of i10viewtext) carries the command out.
bool i13restricted(EditorCommand command);

// A number argument: blanks skipped, up to 4 digits. Where APP is allowed a
// word whose first three letters are APP gives -1; any other word is skipped
// to the end of the line and gives the default. A number followed by a
// character other than a blank is an error (false).
bool i13readnumber(std::span<const char> text, std::int16_t length, std::int16_t& position,
                   std::int16_t defaultValue, bool appAllowed, std::int16_t& value);

// A file name argument: blanks skipped; in single quotes it may hold blanks
// and ends at the closing quote (false when it is missing), else it ends at
// the next blank; at most 64 characters, blank-padded.
bool i13readfilename(std::span<const char> text, std::int16_t length, std::int16_t& position,
                     std::array<char, 64>& name);

// The program of the SYSEDITOR setting: its one word, when it is a plain
// program name (letters, digits and . _ / + -); false for a blank setting, a
// second word or any other character, which a shell would read.
bool i13editorprogram(std::span<const char, 40> setting, std::array<char, 40>& program, std::int16_t& length);
