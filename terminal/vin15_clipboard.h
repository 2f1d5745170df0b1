// vin15: the editor's clipboard lines and the help example loaded into it.
#pragma once

#include <cstdint>

#include "editor_state.h"
#include "vin14_linebuffer.h"

std::int32_t i15linkcheck();

// Loads the example that the help viewer offers into the clipboard (whole
// lines, cut at the last line that fits); message 17209 when it holds lines.
// Nothing when no example is offered.
void i15loadhelptext(EditorState& state);

// Stores one clipboard line: with clipboard width 0 text[1..length]; else
// exactly width characters from the first column on, blanks past the end.
void i15clipput(EditorState& state, ConstLineText text, std::int16_t line, std::int16_t length,
                std::int16_t firstColumn, bool& err);
// Fetches clipboard line `line`.
void i15clipget(EditorState& state, LineText text, std::int16_t line, std::int16_t& length, bool& err);
