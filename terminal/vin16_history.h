// vin16: the command history of the run (the CommonState's `history`): the
// last command lines in a line buffer of 255 bytes, recalled newest first.
#pragma once

#include "editor_state.h"

std::int32_t i16linkcheck();

// Appends the command line as the newest line (nothing for an empty or
// all-blank line); the oldest lines make room.
void i16historystore(const CommandLine& command);
// The previous line into the command line; found false (and the command
// line untouched) when the history is empty.
void i16historyprev(CommandLine& command, bool& found);
