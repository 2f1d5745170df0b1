// vfc67: the action bar and its pull-down menus on the screen: building them
// from the FormMenu, reading the user's keys and the choice that ends the
// form's input.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "exec_context.h"
#include "form_menu.h"
#include "run_context.h"

// Group 31 sub-op 7, the menu step of the input loop and the start of field
// processing: shows the action bar and lets the user choose. Pushes a truth
// value (an entry was chosen, the menu was left with an exit key, or nothing
// was shown) and returns the same value.
bool f67menuinteract(ExecContext& ec, RunContext& rc);

// The action bar as built from menu 0 for the current window.
struct MenuBar {
    std::array<MenuItem, kBarItems> items{};
    std::array<std::int16_t, kBarItems> entry{}; // the FormMenu entry of each item
    std::int16_t count = 0;                      // items filled (1..11)
    bool exists = false;                         // menu 0 has an entry with a text
    bool fits = false;                           // at least one item fits into the window
    std::int16_t row = 0;                        // the bar's screen row
};

// Builds the bar (nothing in batch mode): items, positions, usable items and
// mnemonic letters; the window's header rows grow to include the bar's row.
MenuBar f67buildbar(RunContext& rc);

// A pull-down as built from the menu with id s.
struct PullDown {
    std::array<MenuItem, kPullDownItems> items{};
    std::array<std::int16_t, kPullDownItems> entry{}; // the FormMenu entry of each item
    std::array<bool, kPullDownItems> separator{};     // the item is a separator row
    std::int16_t count = 0;
    std::int16_t row = 0; // the frame's top-left screen cell
    std::int16_t column = 0;
    std::int16_t height = 0; // with the frame
    std::int16_t width = 0;
    bool onLeft = false; // opened on the left of its parent
};

// Builds the pull-down of menu id s whose frame starts at (row, column);
// entries below lastRow are unusable.
PullDown f67buildpulldown(RunContext& rc, std::int16_t id, std::int16_t row, std::int16_t column,
                          std::int16_t lastRow);

// The key that choosing an entry with key index 1..24 produces.
struct EntryKey {
    std::string_view name;
    std::uint8_t code = 42;
    std::uint8_t subcode = 0;
    bool known = false; // any other index gives "UNKNOWN" and no menu key
};
EntryKey f67entrykey(std::int32_t index);

// The reverse: the key index 1..24 of an 8-character blank-padded key name,
// 0 for any other name.
std::int16_t f67entrykeyindex(std::span<const char> name);

// The number of the n-th bar item with a text (0 when there is none or when
// that item is disabled), and its twin for the entries of a pull-down.
std::int16_t f67baritemnumber(const MenuBar& bar, std::int32_t n);
std::int16_t f67pulldownitemnumber(const PullDown& pull, std::int32_t n);

// The definition's text of an entry: the "&" back at its mnemonic position
// and without the two full stops of a sub-menu mark, blank-padded to 18.
Name18 f67definitiontext(const FormMenu& menu, const MenuEntry& entry);
