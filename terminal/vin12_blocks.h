// vin12: the editor's block operations on a marked block: insert, cut,
// copy, paste, split and join. A block runs from the mark start to the
// current position: whole lines when both columns are equal, else a
// rectangle of the columns from the smaller up to (not including) the
// larger. The clipboard is the EditorState's line buffer of 2048 bytes.
#pragma once

#include <cstdint>

#include "editor_state.h"
#include "vin14_linebuffer.h"

std::int32_t i12linkcheck();

// A normalised block: lines first .. last; a rectangle when the columns
// differ (columns firstColumn .. lastColumn - 1).
struct TextBlock {
    std::int16_t firstLine = 0;
    std::int16_t lastLine = 0;
    std::int16_t firstColumn = 0;
    std::int16_t lastColumn = 0;
    bool rectangle() const { return firstColumn != lastColumn; }
};

// The block of the display's mark start and current position.
TextBlock i12markedblock(const EditorDisplay& display);

// Runs the block operation of a key's action (4 insert, 5 cut, 6 copy,
// 7 paste, 8 split or join) on the block the caller set up.
void i12blockcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                     CommandLine& command, std::uint8_t key, std::uint8_t action, const TextBlock& block);

// The five operations on a normalised block. The paste inserts `copies`
// copies of the clipboard at the block's first line and column.
void i12insertblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                    const TextBlock& block);
void i12cutblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                 const TextBlock& block);
// Copies the block into the clipboard; false when nothing was copied.
bool i12copyblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                  const TextBlock& block);
void i12pasteblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                   const TextBlock& block, std::int16_t copies);
void i12splitjoinblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                       const TextBlock& block);

// A number from the command line: empty gives 1; after leading blanks up
// to 4 digits; anything else (a line of blanks too) is not ok.
void i12countarg(const CommandLine& command, std::int16_t& number, bool& ok);
