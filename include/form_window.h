// The screen side of the forms state in the RunContext: the window of the
// current form, the input state of its rounds, the nested-window entries and
// the screen save stack on which form windows, pop-ups and menus keep the
// screen parts they cover.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "screen_state.h"

// --- the form window ------------------------------------------------------------

inline constexpr int kBarSaveLength = 141;
inline constexpr int kPrintImageSize = 2640; // the print image of a printed form

// Slots of FormWindow::elementOverride.
enum class WindowSlot : std::uint8_t {
    input = 1,     // input fields
    current = 2,   // the current field
    message = 3,   // the message line
    highlight = 4, // the highlight bar of form mode
};

// The window of the current form; f62windowdefaults sets the defaults.
struct FormWindow {
    std::uint8_t* printImage = nullptr; // the print image of a printed form (2,640 bytes), or none
    ScreenPos barPos{1, 1, 1, 1};
    std::int16_t barEnd = 0;
    std::int16_t barLength = 0;
    std::array<std::uint8_t, kBarSaveLength> barSave{}; // the attribute bytes of the bar's row
    ScreenPos position{1, 0, 2, 1};
    std::int16_t width = 79;
    std::int16_t height = 24;
    std::int16_t outerWidth = 79;
    std::int16_t outerHeight = 24;
    std::int16_t headerRows = 0;
    std::int16_t footerRows = 0;
    std::int16_t firstRow = 1;
    std::int16_t firstColumn = 1;
    std::int16_t formWidth = 131;
    std::int16_t formHeight = 200;
    std::uint8_t messageMode = 2; // 1 inside the form, 2 the screen's bottom line
    ScreenPos messagePos{};
    std::int16_t messageHeight = 1;
    std::int16_t messageWidth = 0;
    std::int16_t keyLines = 1;
    ScreenPos tagPos{1, 1, 1, 1};
    std::array<char, 8> modeTag{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::int16_t modeTagElement = 0;
    std::uint8_t menuRequest = 0;
    std::uint8_t menuMode = 0;
    std::int16_t barRow = 0;
    std::int16_t barColumn = 0;
    std::uint8_t barColumnGiven = 0;
    std::uint8_t barSpread = 0;
    std::int16_t columnShift = 0;
    std::uint8_t fillChar = ' ';
    std::uint8_t clearScreen = 0;
    std::uint8_t noKeyLabels = 1;
    std::uint8_t displayOnly = 0;
    std::uint8_t markRepeated = 0;
    std::int16_t scrollUp = 0;
    std::int16_t scrollDown = 0;
    std::int16_t scrollLeft = 0;
    std::int16_t scrollRight = 0;
    std::array<std::int16_t, 4> elementOverride{-1, -1, -1, -1}; // WindowSlot 1..4; -1 none
    KeyCodeSet keysA{};
    KeyCodeSet menuKeys{};
    KeyCodeSet upKeys{};
    KeyCodeSet downKeys{};
    KeyCodeSet leftKeys{};
    KeyCodeSet rightKeys{};
};

// --- the input state ------------------------------------------------------------

// The field-processing and cursor state of the current form; f63inputreset
// sets the reset values.
struct FormInputState {
    std::int16_t lastCursorRow = 1;
    std::int16_t lastCursorColumn = 2;
    std::int16_t savedCursorField = 0;
    std::uint8_t placementKind = 0;   // the first cursor position of the next round (forms/vfc72_cursor.h)
    std::uint8_t placeByPosition = 1; // placementField is a table position, else a variable
    std::int16_t placementField = 0;  // table position or variable number
    std::int16_t placementColumn = 0; // element index of the variable
    std::uint8_t keyFromMenu = 0;
    std::uint8_t lastKeyCode = 15; // ENTER
    std::uint8_t lastKeySub = 2;
    KeyCodeSet permittedKeys{};
    std::int16_t stepState = 0;
    std::uint8_t navigationWrap = 0;
    std::uint8_t checkNumber = 0;
    std::uint8_t menuChosen = 0;
    std::int16_t pendingNumberJump = 0;
    std::int16_t pendingFieldJump = 0;
    std::int16_t pendingFieldPosition = 0;
    std::int16_t savedFieldVariable = 0;
    std::int16_t savedFieldIndex = 0;
    std::uint8_t menuState = 4;
    std::int16_t menuNumber = 1;
    std::int16_t fieldRoutineOffset = 0;
    std::int16_t menuWord = 0;
    ScreenPos mousePos{1, 3, 0, 0};
    std::uint8_t rangeResult = 0;
    KeyCodeSet scrollKeys{};         // the scroll keys the last display offered
    std::int32_t markedLevel = 0;    // the remembered value-stack level
    std::int16_t printLineCount = 0; // the page line counter of form printing
    // input round (forms/vfc62_input)
    std::uint8_t mousePressed = 0; // the last mouse button event followed a press (terminal key 66)
    std::uint8_t menuLetter = 0;   // the character typed for the action bar (key code 48)
    // Forms, PICK/PUT: the option-field query (group 28 sub-op 6) has looked.
    std::uint8_t optionFieldChecked = 0;
};

// --- nested form windows ----------------------------------------------------------

inline constexpr int kNestedWindowEntries = 8;

// The window of the calling form at one nested depth, and the levels of the
// screen save stack that were pushed for it.
struct NestedWindow {
    ScreenPos position{0, 0, 0, 0};
    std::int16_t outerWidth = 0;
    std::int16_t outerHeight = 0;
    std::uint8_t saved = 0;
    std::uint8_t startLevel = 0;
    std::uint8_t endLevel = 0;
};

// --- the screen save stack --------------------------------------------------------

inline constexpr int kSaveLevels = 16;
inline constexpr int kSaveWindowLevels = 11;      // levels of form windows and pop-ups
inline constexpr int kSaveWindowCapacity = 15120; // their buffer positions
inline constexpr int kSaveBufferSize = 17120;     // with the menu part

struct SavedRect {
    std::int16_t row = 0;
    std::int16_t column = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t start = 0;  // first buffer position (1-based)
    std::int16_t length = 0; // characters stored
};

// One save buffer of kSaveBufferSize bytes, zeros until written. Its memory
// is taken at the first use: every run holds a save stack, most never open a
// form, and a run's start then does not zero-fill (and fault in) 34 KB.
class SaveBuffer {
public:
    using Bytes = std::array<std::uint8_t, kSaveBufferSize>;

    SaveBuffer() = default;
    SaveBuffer(const SaveBuffer& other)
        : bytes_(other.bytes_ ? std::make_unique<Bytes>(*other.bytes_) : nullptr)
    {
    }
    SaveBuffer& operator=(const SaveBuffer& other)
    {
        if (this != &other) bytes_ = other.bytes_ ? std::make_unique<Bytes>(*other.bytes_) : nullptr;
        return *this;
    }
    SaveBuffer(SaveBuffer&&) noexcept = default;
    SaveBuffer& operator=(SaveBuffer&&) noexcept = default;
    ~SaveBuffer() = default;

    std::uint8_t* begin() { return bytes().data(); }
    std::uint8_t* end() { return begin() + kSaveBufferSize; }
    static constexpr std::size_t size() { return kSaveBufferSize; }

private:
    Bytes& bytes()
    {
        if (!bytes_) bytes_ = std::make_unique<Bytes>();
        return *bytes_;
    }
    std::unique_ptr<Bytes> bytes_;
};

struct ScreenSaveStack {
    std::array<SavedRect, kSaveLevels> levels{};
    std::int16_t saveDepth = 0;
    std::int16_t nextSave = 1;
    std::int16_t saveCapacity = kSaveWindowCapacity;
    SaveBuffer chars;
    SaveBuffer attrs;
};

// --- the screen part of the forms state ---------------------------------------------

struct FormScreenState {
    FormWindow window{};
    FormInputState input{};
    std::int32_t layoutBlock = 0; // the begin-form instruction relative to the code base, plus 1
    std::int16_t nestedDepth = 0;
    std::array<NestedWindow, kNestedWindowEntries> nestedWindows{};
    std::uint8_t nestedForm = 0; // the current form is a nested one
    std::uint8_t skipRebuild = 0;
    std::uint8_t autoScroll = 0;
    std::uint8_t pickFilled = 0; // the PICK buffer holds a picked value
    ScreenSaveStack saveStack{};
};
