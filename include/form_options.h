// The options of the current form (FormOptions): the clauses of a form
// statement as group 22 records them, read by the display and the input
// round, kept in the RunContext. Operated on by the forms runtime
// (forms/vfc61_options.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "form_field.h"
#include "screen_state.h"

// Bits of FormOptions::options.
enum class FormOption : std::uint8_t {
    printForm = 0,     // print the form instead of showing it
    subop12 = 1,       // set by group 22 sub-op 12
    clearScreen = 2,   // clear the screen before the layout
    startField = 3,    // a start field for the cursor is given
    attrList = 4,      // the attribute list is active
    windowPos = 5,     // window position given
    windowSize = 6,    // window size given
    startPos = 7,      // start row and column given
    frame = 8,         // frame with title
    ownKeys = 9,       // the form defines its own keys and labels
    fixedFill = 10,    // fixed fill character
    noInput = 11,      // the form takes no input
    menuShortcut = 12, // menu shortcut
    nested = 13,       // nested form
};

inline constexpr int kAttrEntries = 40;
inline constexpr int kFilterEntries = 20;
inline constexpr int kProtectedEntries = 20;
inline constexpr int kTitleLength = 76;
inline constexpr int kFormLabels = 15; // codes 0..14

using KeyLabel = std::array<char, 8>;

// The filter modes: which listed fields become input or protected fields.
inline constexpr std::uint8_t kFilterNone = 0;
inline constexpr std::uint8_t kFilterInput = 1;
inline constexpr std::uint8_t kFilterOutput = 2;

struct AttrEntry {
    std::int16_t variable = 0;
    std::int16_t index = 0;
    std::uint8_t element = 0;
};

// A variable with an element range: first..last when last is above 0, else
// the element first alone.
struct VarRange {
    std::int16_t variable = 0;
    std::int16_t first = 0;
    std::int16_t last = 0;
};

// The option field: a copy of one table row with the window position, the
// first visible row and column and the window size that go with it.
struct OptionField {
    FieldSlot slot{};
    ScreenPos windowPos{};
    std::int16_t firstRow = 1;
    std::int16_t firstColumn = 1;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

template <std::size_t N> constexpr std::array<char, N> formBlanks()
{
    std::array<char, N> a{};
    a.fill(' ');
    return a;
}

constexpr std::array<KeyLabel, kFormLabels> blankFormLabels()
{
    std::array<KeyLabel, kFormLabels> a{};
    for (KeyLabel& l : a) l.fill(' ');
    return a;
}

struct FormOptions {
    std::uint16_t options = 0; // FormOption bits
    std::uint8_t filterMode = kFilterNone;
    OptionField optionField{};
    std::uint8_t printOptions = 0; // bits 0..5
    std::int16_t printWord1 = 0;
    std::int16_t printWord2 = 1;
    std::int16_t printWord3 = 0;
    std::int16_t printWord4 = 0;
    std::array<char, 18> printSetSave = formBlanks<18>();
    std::int16_t startRow = 1;
    std::int16_t startColumn = 1;
    std::int16_t windowWidth = 79;  // screen columns - 1
    std::int16_t windowHeight = 24; // screen rows
    ScreenPos windowPos{1, 0, 2, 1};
    std::uint8_t startFieldByNumber = 1;
    std::int16_t startField = 0;
    std::int16_t startFieldIndex = 0;
    std::int16_t attrCount = 0;
    std::array<AttrEntry, kAttrEntries> attrEntries{};
    std::array<KeyLabel, kFormLabels> labels = blankFormLabels();
    KeyCodeSet formKeys{0, 0, 0x01, 0, 0x02, 0, 0, 0}; // {16, 33}: CANCEL
    std::array<std::uint8_t, 32> filterNumbers{};      // positions 0..255
    std::int16_t filterCount = 0;
    std::array<VarRange, kFilterEntries> filterEntries{};
    std::int16_t protectedCount = 0; // kept for the whole run, not by the defaults
    std::array<VarRange, kProtectedEntries> protectedEntries{};
    std::int16_t titleLength = 0; // not touched by the defaults
    std::array<char, kTitleLength> title = formBlanks<kTitleLength>();
    std::uint8_t fixedFill = ' ';
    std::uint8_t menuByOption = 0;
    std::int16_t shortcutMenuNumber = 0;

    bool has(FormOption bit) const { return (options >> static_cast<int>(bit) & 1u) != 0; }
    void set(FormOption bit) { options = static_cast<std::uint16_t>(options | 1u << static_cast<int>(bit)); }
    void clear(FormOption bit)
    {
        options = static_cast<std::uint16_t>(options & ~(1u << static_cast<int>(bit)));
    }
};
