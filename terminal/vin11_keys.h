// vin11: the editor's function keys and its message table. A key code is
// mapped to one of the editor's actions (remember the cursor, mark, clear
// the command line, the block operations, print toggle, paging, top and
// bottom, first column and end of line, sideways scrolling, scrolling by a
// value key, writing and reading the "*.*" host file). The message kinds
// name the messages that every part of the editor shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor_state.h"
#include "vin14_linebuffer.h"

std::int32_t i11linkcheck();

// Kinds of the editor's messages (the message numbers are in the table of
// i11editormessage). A number above 17000 and below 17200 is an error.
enum class EdMsg : std::uint8_t {
    blockCut = 0,         // 17200
    invalidPrefix = 1,    // 17001
    keyNotHandled = 2,    // 17201
    noTargetCopy = 3,     // 17002 "C"
    noTargetMove = 4,     // 17002 "M "
    unmatchedDelete = 5,  // 17002 "D"
    unmatchedQuote = 6,   // 17002 '"'
    unmatchedShift = 7,   // 17002 ">"
    targetAlone = 8,      // 17002 "P/F"
    unmatchedExclude = 9, // 17002 "X"
    secondTarget = 10,    // 17003
    noRoom = 11,          // 17004
    kind12 = 12,          // 17202
    kind13 = 13,          // 17204
    kind14 = 14,          // 17203
    atTop = 15,           // 17205
    atEnd = 16,           // 17206
    printFailed = 17,     // 17005
    fileFailed = 18,      // 17008
    keyLabels = 19,       // 17216
    notFound = 20,        // 17210
    badNumber = 21,       // 17006
    noClosingQuote = 22,  // 17007
    nothingToRead = 23,   // 17009
    tooManyPrefix = 25,   // 17015
    clipNotFilled = 26,   // 17010
    clipFilled = 27,      // 17209
    clipEmpty = 28,       // 17011
    printed = 30,         // 17207
    changeFailed = 31,    // 17012
    linesCut = 32,        // 17013
    printedByKey = 33,    // 17213
    printClosed = 34,     // 17214
    noPrintJob = 35,      // 17215
    nothingToPrint = 36,  // 17014
    fileWritten = 37,     // 17211
    wrapWithPrefix = 38,  // 17017
    wrapOn = 39,          // 17217
    wrapOff = 40,         // 17218
    lineTooWide = 41,     // 17016
    noBlock = 44,         // 17019
    sysEditFailed = 45,   // 17208 (any other kind)
};

// The message number of a kind.
std::int16_t i11messagenumber(EdMsg kind);

// Looks the message of a kind up (with the command letter of kinds 3 to 9
// as the parameter of its "&"); error 1 for numbers 17001..17199.
void i11editormessage(EdMsg kind, EditorLine& text, std::uint8_t& error);

// The message of a kind into the message of the display's view.
void i11showmessage(EditorState& state, const EditorDisplay& display, EdMsg kind);
// Message `number` with one parameter text for its "&" into the message of
// the display's view (17018 the maximum lines, 17212 the count of changes).
void i11shownumbered(EditorState& state, const EditorDisplay& display, std::int16_t number,
                     std::string_view parameter);
// A pending error: the message of the kind, the cursor placed by `where`;
// nothing further of the cycle is handled.
void i11seterror(EditorState& state, EditorDisplay& display, EdMsg kind, ErrorCursor where);

// The text line under body row `row` (1-based) from the view's first line,
// an excluded run counting as one row; rows past the end of the text go on
// counting.
std::int16_t i11rowline(const EditorDisplay& display, std::int16_t firstLine, std::int16_t row);
// The first line of the view so that `line` comes into the middle of the
// body (1 when it is in the upper half); the line becomes the line to show.
void i11showline(EditorState& state, EditorDisplay& display, std::int16_t line);
// True when the editor's cursor is in the body of the display's window and
// within the visible text columns; then the text line and column under it.
bool i11cursorintext(const LineBuffer& text, const EditorState& state, const EditorDisplay& display,
                     std::int16_t& line, std::int16_t& column);

// Runs the action of a function key on the current view.
void i11handlekey(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                  CommandLine& command, std::uint8_t key);
