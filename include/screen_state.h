// The screen and terminal part of the CommonState: the terminal description,
// the input options, the windows and their areas, the layout stack, the
// function keys and the key-code map. Kept by the screen manager (terminal/).
#pragma once

#include <array>
#include <cstdint>

#include "rt.h"

// Display attributes of a screen element (AttributeSet bits).
inline constexpr std::uint8_t kAttrBright = 0x01;
inline constexpr std::uint8_t kAttrInverse = 0x02;
inline constexpr std::uint8_t kAttrUnderline = 0x04;
inline constexpr std::uint8_t kAttrBlink = 0x08;
inline constexpr std::uint8_t kAttrInvisible = 0x10;
inline constexpr std::uint8_t kAttrMixed = 0x20;
inline constexpr std::uint8_t kAttrGrayed = 0x40;

// Bits of a cell's attribute byte: the element in the low four bits.
inline constexpr std::uint8_t kCellElement = 0x0F;
inline constexpr std::uint8_t kCellModified = 0x10;
inline constexpr std::uint8_t kCellFlag2 = 0x20;
inline constexpr std::uint8_t kCellFlag1 = 0x40;
inline constexpr std::uint8_t kCellFlag0 = 0x80; // the cell accepts input

// Field markers in the character array.
inline constexpr std::uint8_t kMarkEnd = 0;
inline constexpr std::uint8_t kMarkOutput = 1;
inline constexpr std::uint8_t kMarkInput = 2;

// Line-drawing codes of popup frames and separator lines.
inline constexpr std::uint8_t kLineVertical = 8;
inline constexpr std::uint8_t kCornerBottomRight = 11;
inline constexpr std::uint8_t kCornerTopRight = 12;
inline constexpr std::uint8_t kCornerBottomLeft = 16;
inline constexpr std::uint8_t kCornerTopLeft = 17;
inline constexpr std::uint8_t kLineHorizontal = 20;

// The attribute word that every text writer passes.
inline constexpr std::uint8_t kFlagInput0 = 0x01;   // display flag 0: accepts input
inline constexpr std::uint8_t kFlagPass1 = 0x02;    // display flag 1
inline constexpr std::uint8_t kFlagPerCell2 = 0x04; // display flag 2
inline constexpr std::uint8_t kFlagField3 = 0x08;   // the text is an input field
struct ScreenAttr {
    std::uint8_t element = 0; // 0..15
    std::uint8_t flags = 0;   // bit k = flag k
};

// Area kinds of a ScreenPos.
enum class AreaKind : std::uint8_t {
    screen = 0,
    window = 1,
    title = 2,
    body = 3,
    command = 4,
    keys = 5,
    message = 6,
    none = 7,
};

// A position: window 1 or 2, area kind 0..7, 1-based column and row in it.
struct ScreenPos {
    std::uint8_t window = 1;
    std::uint8_t area = 0;
    std::int16_t column = 0;
    std::int16_t row = 0;
    bool operator==(const ScreenPos&) const = default;
};

// An area's rectangle, absolute and 1-based; top 0 means absent.
struct AreaRect {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    bool operator==(const AreaRect&) const = default;
};

using WindowAreas = std::array<AreaRect, 6>; // kinds 1..6

// One entry of the layout stack.
struct LayoutEntry {
    std::uint8_t window = 0;
    WindowAreas areas{};
    std::uint8_t popupLevel = 0;
    std::uint8_t popupFramed = 0;
};
inline constexpr int kLayoutStackSize = 4;

// The input-field scan: the scan window and the scan cursor (absolute).
struct FieldScanState {
    std::int16_t top = 1;
    std::int16_t left = 1;
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    std::int32_t window = 1;
    std::int32_t scanRow = 1;
    std::int32_t scanColumn = 0;
};

// Program key codes 0..49, a set in the same bit order as RtKeySet.
using KeyCodeSet = std::array<std::uint8_t, 8>;
inline constexpr int kFunctionKeys = 15; // codes 0..14: F1..F12, HELPKEY, UPKEY, DOWNKEY

// The active keys, their labels and the key-code map.
struct FunctionKeyBlock {
    KeyCodeSet active{};
    KeyCodeSet second{};
    KeyCodeSet highlighted{};
    std::array<std::array<char, 8>, kFunctionKeys> labels{};
    std::array<std::int16_t, kFunctionKeys> reserved{};
    std::array<std::uint8_t, kFunctionKeys> keyCodeMap{}; // terminal key of codes 0..14; 0 none
};

struct ScreenState {
    std::int32_t termRef = 0;
    std::uint8_t screenAvailable = 0;
    VtOptions vtOptions{};
    std::uint8_t clearModifiedMarks = 0;
    std::uint8_t formsViewFlag = 0;
    std::uint8_t recolourTakesElement = 0;
    ScreenPos selectionStart{};
    ScreenPos selectionEnd{};
    std::array<std::uint8_t, 4> lastKeyEvent{};
    std::array<std::uint8_t, 4> eventData{};
    ScreenPos mousePos{};
    std::int32_t valueKeyValue = 0;
    ScreenAttr frameAttr{};
    ScreenAttr surroundAttr{};
    std::uint8_t drawFrames = 0;
    std::uint8_t popupAnchor = 0; // 0 whole screen, 1..6 that area of window 1, 7 none
    TermInfo termInfo{};
    std::uint8_t windowCount = 1;
    std::array<WindowAreas, 2> areaRects{};
    ScreenPos cursorPos{};
    std::uint8_t mouseKeyCode = 16;
    ScreenDescriptor descriptor{};
    FieldScanState fieldScan{};
    std::uint8_t layoutDepth = 0;
    std::array<LayoutEntry, kLayoutStackSize> layoutStack{};
    std::uint8_t screenCleared = 0;
    std::uint8_t popupLevel = 0;
    std::uint8_t popupFramed = 0;
    FunctionKeyBlock keyBlock{};
};
