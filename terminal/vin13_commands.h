// vin13: the editor's command line "===>": recognising a command with its
// abbreviations, executing it on the view whose command line holds it
// (scrolling, search, CHANGE/REPLACE, = and ==, PUT/GET with the clipboard
// and host files, PRINT/CLOSE, presentation, RESET, SPLITT/JOIN, SYSEDIT),
// and the print of a whole text.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "editor_state.h"
#include "vin14_linebuffer.h"

std::int32_t i13linkcheck();

// Command codes; 0 no recognised command.
enum class EditorCommand : std::uint8_t {
    none = 0,
    put = 1,
    get = 2,
    recall = 3, // =
    repeat = 4, // ==
    print = 5,
    close = 6,
    search = 7,     // /
    searchBack = 8, // -/
    change = 9,
    top = 10,
    bottom = 11,
    up = 12,
    minus = 13, // -
    down = 14,
    plus = 15, // +
    left = 16,
    right = 17,
    reset = 18,
    switchPrefix = 19,
    red = 21,
    xedit = 22,
    replace = 23,
    ved = 24,
    number = 25,
    wrap = 26,
    sysedit = 27,
    vi = 28,
    rand = 29,
    splitt = 30,
    join = 31,
};

using HostFileName = std::array<char, 64>;

// Executes one command line on the text of the display's view. Key is the
// key that sent it (in out); with the restricted flag only the commands of
// the read-only browse are accepted. A command that the editor does not
// accept clears the display's commandAccepted and leaves the command line.
void i13execcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                    CommandLine& command, std::uint8_t& key, std::uint8_t restricted);

// Recognises the command at the position (1-based, in out: left behind it).
void i13parsecommand(const CommandLine& command, std::int16_t& position, EditorCommand& code);
// The name of code k for a first letter (blank when none); k 32 is the
// letter itself for B, D, G, J, L, N, T, U, W and X.
std::array<char, 8> i13commandname(std::int16_t k, char firstLetter);

// PUT to a host file: lines first .. first + count - 1 (append or
// overwrite); ok 0 when the open, a write or the close failed.
void i13writefile(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                  const HostFileName& name, std::int16_t first, std::int16_t count, std::uint8_t append,
                  std::uint8_t& ok);
// GET from a host file: records first .. first + count - 1 inserted before
// line `before`; ok 0 when the file could not be read completely.
void i13readfile(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                 const HostFileName& name, std::int32_t first, std::int32_t count, std::int16_t before,
                 std::uint8_t& ok);
// SYSEDIT: the text edited with the user's system editor (SYSEDITOR); ok 1
// once the editor ran.
void i13systemedit(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                   CommandLine& command, std::uint8_t& ok);

// PRINT (close 0) or CLOSE (close 1) of the current print-parameter set's
// printer. fromKey: started by the print key (17213 in place of 17207).
// ok 0 when printing failed or the text was empty.
void i13printcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                     std::uint8_t close, std::uint8_t fromKey, std::uint8_t& ok);

// Prints a whole text with a page frame (date, title, page number); with
// the close flag only closes the print job of a page in progress.
void i13printbuffer(LineArea area, LineBuffer& text, const std::array<char, 40>& title, std::uint8_t close,
                    std::uint8_t& ok, std::array<char, 40>& libraryText);
