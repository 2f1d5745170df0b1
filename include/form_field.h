// The field table of the current form: the working record of one field or
// literal text (FormField), the 24-byte table rows (FieldSlot), the formats
// of the fields (FieldFormat) and the table itself (FormFieldTable), kept in
// the RunContext. Operated on by the forms runtime (forms/vfc71_fields.h).
#pragma once

#include <array>
#include <cstdint>

#include "screen_state.h"

inline constexpr int kFieldSlots = 255;      // slots 1..255
inline constexpr int kFieldFormats = 20;     // formats 1..20
inline constexpr int kFormCodeWords = 10;    // formCodeWords 1..10
inline constexpr std::int16_t kNoText = 256; // firstText and textMark when no text is in use

// Kinds of a field or text.
enum class FieldKind : std::uint8_t {
    display = 0, // literal text or output-only value
    input = 1,   // input field
    protect = 2, // protected (output) field
};

// Visibility after fitting into the window.
enum class FieldVisibility : std::uint8_t {
    full = 0,
    hidden = 1,
    cut = 2,
};

// The layout flags of a field instruction (bits of `layoutFlags`).
inline constexpr std::uint8_t kLayoutInput = 0x01;      // the field may take input
inline constexpr std::uint8_t kLayoutNumber = 0x02;     // a field number follows
inline constexpr std::uint8_t kLayoutPiece = 0x04;      // a fourth word gives `occurrences`
inline constexpr std::uint8_t kLayoutSizeValue = 0x08;  // length taken from the value
inline constexpr std::uint8_t kLayoutSizeWindow = 0x10; // column shifted, length cut to the window
inline constexpr std::uint8_t kLayoutFormat = 0x20;     // a FieldFormat follows on the value stack
inline constexpr std::uint8_t kLayoutNoBase = 0x40;     // no index base from special slot 3

// Bits of a slot's `slotFlags`.
inline constexpr std::uint8_t kSlotFlagB0 = 0x01;
inline constexpr std::uint8_t kSlotFlagB1 = 0x02;

// The format of a field: a heap handle (the mask of kind 2), a word, the
// kind and the argument byte. Kind 1 with argument 1 is "no format".
struct FieldFormat {
    std::int32_t value = 0; // heap handle or 0
    std::int16_t word = 0;
    std::uint8_t kind = 1;
    std::uint8_t arg = 1;
    bool operator==(const FieldFormat&) const = default;
};

// Format kinds and arguments.
inline constexpr std::uint8_t kFormatNone = 1;
inline constexpr std::uint8_t kFormatMask = 2;
inline constexpr std::uint8_t kFormatUpper = 3;
inline constexpr std::uint8_t kFormatLower = 4;
inline constexpr std::uint8_t kFormatArgNone = 1;
inline constexpr std::uint8_t kFormatArgTrimLeft = 5;
inline constexpr std::uint8_t kFormatArgRightAlign = 6;

// The working copy of one field or literal text.
struct FormField {
    std::int16_t number = 0;
    std::int16_t formRow = 1;
    std::int16_t formColumn = 1;
    std::int16_t length = 0;
    // First value character the field shows (1-based); negative: the value
    // continues in further fields, the absolute value is the position.
    std::int16_t occurrences = 1;
    std::int16_t screenRow = 1;
    std::int16_t screenColumn = 1;
    std::int16_t shownLength = 0;
    ScreenPos position{1, 1, 1, 1};
    std::int16_t hiddenLeft = 0;
    std::int16_t tableIndex = 0;
    std::int16_t variable = 0;
    std::int16_t index = 0; // -1 = none
    std::int16_t firstIndex = 0;
    std::int16_t lastIndex = 0;
    ScreenAttr attr{};
    std::int32_t formatValue = 0;
    std::int16_t formatWord = 0;
    std::uint8_t formatKind = kFormatNone;
    std::uint8_t formatArg = kFormatArgNone;
    std::uint8_t visibility = 0; // FieldVisibility
    std::uint8_t sizing = 0;     // 0 fixed, 1 from the value, 2 cut to the window, 3 both
    std::uint8_t kind = 0;       // FieldKind
    std::uint8_t stateFlags = 0; // bits 0..5
    std::uint8_t flagB1 = 0;
    std::uint8_t flagB0 = 0;
    std::uint8_t inputCapable = 0;
    std::uint8_t layoutFlags = 0;
    std::uint8_t stateBit0 = 0;
    std::int16_t slotWord = 0; // 0 in form mode, else -1 (set by f71fieldinit)
    std::int16_t indexBase = 0;
    std::uint8_t extraByte = 0;
};

// One row of the table: the stored part of a FormField, in bytes where the
// table keeps bytes (rows, columns, lengths, indexes up to 255).
struct FieldSlot {
    std::int16_t screenRow = 0;
    std::int16_t screenColumn = 0;
    std::uint8_t kind = 0;
    std::uint8_t slotFlags = 0; // kSlotFlagB0, kSlotFlagB1
    std::int16_t occurrences = 1;
    std::int16_t variable = 0; // negative for an input field
    std::uint8_t index = 0;    // -1 stored as 0, 0 read back as -1
    std::uint8_t formColumn = 0;
    std::uint8_t formRow = 0;
    std::uint8_t shownLength = 0;
    std::uint8_t hiddenLeft = 0;
    std::uint8_t element = 0;
    std::uint8_t number = 0;
    std::uint8_t stateFlags = 0;
    std::uint8_t format = 0; // 1..20 into the formats, 0 none
    std::uint8_t indexBase = 0;
    std::uint8_t sizing = 0;
    std::uint8_t lastIndex = 0;
    std::uint8_t firstIndex = 0;
    std::uint8_t extra = 0;
    bool operator==(const FieldSlot&) const = default;
};
static_assert(sizeof(FieldSlot) == 24);

// Everything the current form shows. Slots are numbered 1..255 (array index
// n - 1): fields from 1 upward, display-only entries from 255 downward.
struct FormFieldTable {
    std::int16_t fieldCount = 0;
    std::array<FieldSlot, kFieldSlots> slots{};
    std::int16_t inputCount = 0;
    std::int16_t lastField = 0;
    std::int16_t firstText = kNoText;
    std::int16_t fieldMark = 0;
    std::int16_t textMark = kNoText;
    std::int16_t currentField = 0;
    std::array<std::int16_t, kFieldSlots> order{};         // position n -> slot
    std::array<std::int16_t, kFieldSlots> slotCodeWords{}; // per slot, absolute values
    std::int16_t formatCount = 0;
    std::array<FieldFormat, kFieldFormats> formats{};
};
