// vin10/vin11: the editor's prefix area: reading the changed prefix fields
// into the pending list, parsing the pending commands, and executing them.
#pragma once

#include "editor_state.h"
#include "vin14_linebuffer.h"

// Reads the modified prefix fields of the display's view into its pending
// list (at most 20), then cleans and sorts the list.
void i10readprefix(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display);
// Parses the pending entries, stopping at the first error (a pending error).
void i10parseprefix(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display);
// Executes the pending prefix commands when no error is pending.
void i11runlinecmds(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display);
