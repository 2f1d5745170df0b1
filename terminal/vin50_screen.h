// vin50: the screen manager: opening the terminal and the default display
// slots, the final message line, the key-code map, and the screen text
// output: clearing, writing fields, attributes, the mode tag, reading input
// fields, and saving and restoring the screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "input_field.h"
#include "message_cache.h"
#include "screen_state.h"

// Opens the terminal and initialises the screen state; ok 1 when a screen
// is there.
void i50openscreen(std::uint8_t& ok);

// Writes the final message line: on the open terminal as an 80-character
// message, otherwise (and in batch mode) as a 132-character console line.
void i50finalmessage(const std::array<char, 141>& text);

// Defines the nine default display slots 0..6, 11, 12.
void i50defineattrs();

// Fills the default key-code map.
void i50initkeycodes();
// The properties byte and the program codes of the terminal keys 2..44 that
// the terminal can send.
void i50terminalkeys(std::uint8_t& properties, KeyCodeSet& codes);
// Adds the standard texts 17900..17904 to a preload list.
void i50preloadtexts(MessageNumberList& list);

// --- clearing ---------------------------------------------------------------

// Clears area kind k in every window (0 the arrays only, 1 whole windows).
void i50clearscreen(std::uint8_t kind);
void i50clearwindow(std::uint8_t window, std::uint8_t kind);
void i50cleararea(std::uint8_t window, std::uint8_t area, std::uint8_t withSeparators);
void i50clearrect(ScreenPos pos, std::int32_t height, std::int32_t width);
void i50resetdescriptor(std::uint8_t kind);

// --- writing ----------------------------------------------------------------

// Writes `length` characters of the text as a field at the position, clipped
// to the area.
void i50writetext(std::span<const char> text, std::int32_t length, ScreenPos pos, ScreenAttr attr);
// The same writer under the names its callers use for other text types.
inline void i50writetext1(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext2(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext3(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext4(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext5(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext6(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext7(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}
inline void i50writetext8(std::span<const char> t, std::int32_t n, ScreenPos p, ScreenAttr a)
{
    i50writetext(t, n, p, a);
}

// Marker 0 into the cell before the position.
void i50endfield(ScreenPos pos);
void i50setattrcell(ScreenPos pos, ScreenAttr attr);
void i50setattr(ScreenPos pos, std::int32_t count, ScreenAttr attr);
// Raw characters (at most 141); a position outside its area does nothing.
void i50readtext(std::array<char, 141>& text, ScreenPos pos, std::int32_t count);
void i50puttext(const std::array<char, 141>& text, ScreenPos pos, std::int32_t count);
void i50showmodetag(const std::array<char, 8>& text, ScreenAttr attr, ScreenPos pos);

// Scrolls the rows of an area by n (up for n above 0) and moves a marked
// range in the body with them.
void i50scrollarea(std::uint8_t window, std::uint8_t area, std::int32_t n);
// Marks the rows of an area changed.
void i50markarea(std::uint8_t window, std::uint8_t area);
// Recolours the rectangle of height x width at the position.
void i50recolourat(ScreenPos pos, std::int32_t height, std::int32_t width, ScreenAttr attr);
// Converts a position in place to its absolute row and column (area 0).
void i50absolutepos(ScreenPos& pos);

// --- reading input fields -----------------------------------------------------

// InputField: include/input_field.h.

// Starts a scan of the input fields in rows x columns from the position (999:
// the rest of the area); modified 1 when any of them was modified.
void i50scanfields(ScreenPos pos, std::int16_t rows, std::int16_t columns, std::uint8_t& modified);
void i50readfield(InputField& field, std::uint8_t& found);
void i50readfieldat(ScreenPos pos, std::int16_t count, InputField& field);

// --- save and restore -----------------------------------------------------------

// The size of a saved screen, so that a screen of another size is never
// restored.
struct SavedScreenSize {
    std::int16_t rows = 0;
    std::int16_t columns = 0;
};
// ok := rows x columns fits the capacity and both buffers; then both arrays
// are copied.
void i50savescreen(std::span<std::uint8_t> chars, std::span<std::uint8_t> attrs, std::int32_t capacity,
                   std::uint8_t& ok, SavedScreenSize& size);
// Copies the buffers back and marks every row changed; nothing when the
// screen's size is not the saved one.
void i50restorescreen(std::span<const std::uint8_t> chars, std::span<const std::uint8_t> attrs,
                      const SavedScreenSize& size);
