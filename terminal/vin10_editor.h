// vin10: the full-screen editor: its entry operations, window and display
// set-up, the display and key read of a view, the read-back of what the
// user typed, and the message-line prompt that the settings screens and the
// query tool use as well.
#pragma once

#include <array>
#include <cstdint>

#include "editor_state.h"
#include "message_cache.h"
#include "vin14_linebuffer.h"

std::int32_t i10linkcheck();

// Both views blank with first line and column 1 and width 141; no window
// geometry; the cursor in the body of window 1 at row 1, column 1; view 1
// current; an empty clipboard; the switches off.
void i10initeditor(EditorState& state);

// Full-screen editing of the text until an ending key. `code` is the text's
// character code (in out): a text in another code than the session's is
// converted to the session's code (the caller converts it back).
void i10editloop(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key,
                 std::uint8_t& code);
// i10editloop with the text's code taken as 0.
void i10edit(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key);
// Two texts in two windows; keys act on the current view, a command on the
// view whose command line holds it.
void i10edittwo(LineArea area1, LineBuffer& text1, LineArea area2, LineBuffer& text2, EditorState& state,
                CommandLine& command1, CommandLine& command2, std::uint8_t& key);
// With the view flag 0 the text is drawn once; with 1 it is browsed
// read-only with the scrolling keys and the restricted commands.
void i10viewtext(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key,
                 std::uint8_t viewFlag);
// The text edited with the user's system editor (SYSEDIT); ok 0 when it
// could not be used.
void i10sysedit(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& ok);
// Draws the command line of the current view and its message line; with
// the read flag reads one key and the typed command.
void i10readcmdline(EditorState& state, CommandLine& command, std::uint8_t& key, std::uint8_t readFlag,
                    std::uint8_t cursorAtEnd);
// Converts every line between two character codes, stopping at the first
// failing store; nothing when they are equal.
void i10convertcode(LineArea area, LineBuffer& text, std::uint8_t from, std::uint8_t to);
// Adds the editor's messages 17216 and 17203 to 17206 to a preload list.
void i10loadmessages(MessageNumberList& list);

// Shows the label in the title line of window 1 (column 18) and the message
// in the message line, and waits for a key. Without the restrict flag any
// key ends the wait; with it only a key of the caller's active keys or
// ENTER. The key code; 38 when the terminal is gone.
std::uint8_t i10promptkey(const std::array<char, 12>& label, const std::array<char, 141>& message,
                          std::uint8_t restrict);
