// vin53: the screen buffer primitives: cell coding, field markers, text
// output, fills, recolouring, the input-field scan and the changed-row range.
//
// The primitives take absolute 1-based rows and columns and the arrays as a
// ScreenGrid. None of them ever reads or writes a cell outside 1 .. rows x
// columns; a grid without arrays does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screen_state.h"

// The two screen arrays and their size.
struct ScreenGrid {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::uint8_t* chars = nullptr;
    std::uint8_t* attrs = nullptr;
    std::int32_t cells() const { return rows > 0 && columns > 0 ? rows * columns : 0; }
};

using Text141 = std::array<char, 141>;
inline constexpr std::int32_t kMaxFieldText = 141;

// The arrays and size of the open screen; null and 0 without a screen.
void i53getarrays(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& rows, std::int16_t& columns);
ScreenGrid i53grid(); // the same as a grid

std::uint8_t i53encodeattr(ScreenAttr attr);
ScreenAttr i53decodeattr(std::uint8_t byte);

// Widens the changed-row range of the options.
void i53markchanged(std::int32_t row);
std::int32_t i53celloffset(std::int32_t row, std::int32_t column, std::int32_t columns);
void i53cellposition(std::int32_t cell, std::int32_t columns, std::int32_t& row, std::int32_t& column);

// The marker in effect after a span of n cells from cell s.
std::uint8_t i53markerineffect(std::int32_t start, std::int32_t count, const ScreenGrid& grid);

// Characters blank (cell 1 := 0), attributes := value, column 1 of every
// row := 0.
void i53clearbuffer(std::uint8_t attrValue, const ScreenGrid& grid);
void i53fillrect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                 ScreenAttr attr, const ScreenGrid& grid);
// Writes a field of `length` characters of `text` at (row, column).
void i53puttext(std::span<const char> text, std::int32_t length, std::int32_t row, std::int32_t column,
                ScreenAttr attr, const ScreenGrid& grid);
// The further names of the same writer.
inline void i53puttext1(std::span<const char> text, std::int32_t length, std::int32_t row,
                        std::int32_t column, ScreenAttr attr, const ScreenGrid& grid)
{
    i53puttext(text, length, row, column, attr, grid);
}
inline void i53puttext2(std::span<const char> text, std::int32_t length, std::int32_t row,
                        std::int32_t column, ScreenAttr attr, const ScreenGrid& grid)
{
    i53puttext(text, length, row, column, attr, grid);
}
inline void i53puttext3(std::span<const char> text, std::int32_t length, std::int32_t row,
                        std::int32_t column, ScreenAttr attr, const ScreenGrid& grid)
{
    i53puttext(text, length, row, column, attr, grid);
}
inline void i53puttext4(std::span<const char> text, std::int32_t length, std::int32_t row,
                        std::int32_t column, ScreenAttr attr, const ScreenGrid& grid)
{
    i53puttext(text, length, row, column, attr, grid);
}
void i53endfield(std::int32_t row, std::int32_t column, const ScreenGrid& grid);
void i53setattrcell(std::int32_t row, std::int32_t column, ScreenAttr attr, const ScreenGrid& grid);
// count 0 sets nothing.
void i53setattrs(std::int32_t row, std::int32_t column, std::int32_t count, ScreenAttr attr,
                 const ScreenGrid& grid);
// Copies count cells (at most 141, never past the last cell).
void i53readtext(std::int32_t row, std::int32_t column, std::int32_t count, Text141& text,
                 const ScreenGrid& grid);
void i53putraw(std::int32_t row, std::int32_t column, std::int32_t count, const Text141& text,
               const ScreenGrid& grid);
void i53readfieldtext(std::int32_t row, std::int32_t column, std::int32_t& length, Text141& text,
                      const ScreenGrid& grid);
void i53nextinputfield(std::int32_t& row, std::int32_t& column, std::int32_t& length, std::uint8_t& found,
                       std::uint8_t& modified, const ScreenGrid& grid);
// True when a cell of start .. start + max(count, 1) - 1 is modified.
bool i53modified(std::span<const std::uint8_t> attrs, std::int32_t start, std::int32_t count);
bool i53modifiedat(std::span<const std::uint8_t> attrs, std::int32_t row, std::int32_t column,
                   std::int32_t count, std::int32_t columns);
void i53clearmodified(std::int32_t row, std::int32_t column, std::int32_t count, std::int32_t columns,
                      std::span<std::uint8_t> attrs);
void i53recolourrect(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right,
                     ScreenAttr attr, const ScreenGrid& grid);
// Copies count attribute bytes, replacing the element and keeping bits 4..7.
void i53recolour(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                 std::int32_t count, std::uint8_t element);
void i53clearflagrows(std::int32_t firstRow, std::int32_t rowCount, std::int32_t columns,
                      std::span<std::uint8_t> attrs);
