// The menus of a form: the FormMenu that the menu definitions in the form's
// code are loaded into (forms/vfc67_menus.h), the working records of a shown
// action bar or pull-down and the texts of the last choice
// (forms/vfc67_menuinteract.h).
#pragma once

#include <array>
#include <cstdint>

#include "screen_state.h"

inline constexpr int kMenuHeaders = 40;
inline constexpr int kMenuEntries = 160;
inline constexpr int kMenuTextSize = 10000;
inline constexpr int kMenuEntryText = 20; // an entry's text as defined
inline constexpr int kMenuDescText = 141; // an entry's description
inline constexpr int kMenuItemText = 18;  // a shown item's text
inline constexpr int kBarItems = 11;      // items of the action bar
inline constexpr int kPullDownItems = 20; // entries of a pull-down
inline constexpr int kMenuLevels = 5;     // the bar and four pull-down levels
inline constexpr int kMenuTextCount = 6;  // the texts of the last choice

// One menu: its id (0 the action bar) and its entries in FormMenu::entries.
struct MenuHeader {
    std::int16_t menuId = -1;
    std::int16_t firstEntry = 1;
    std::int16_t entryCount = 0;
};

// One entry of a menu; textPos 0 is a separator line.
struct MenuEntry {
    std::int16_t textPos = 0;
    std::int16_t textLength = 0;
    std::int16_t entryKey = 0; // index 1..24 of the key that choosing it produces
    std::int16_t subMenu = -1; // id of the menu it opens, -1 none
    std::uint8_t enabled = 1;
    std::uint8_t mnemonic = 0; // position of the letter marked with "&", 0 none
    std::int16_t descPos = 0;
    std::int16_t descLength = 0;
};

// The menus of the current form; f67menuinit sets the values below.
struct FormMenu {
    std::uint8_t menuLoaded = 0;
    std::uint8_t barBrackets = 0; // bar items between two marks, one more header row
    std::array<MenuHeader, kMenuHeaders> menus{};
    std::int16_t menuCount = 0;
    std::array<MenuEntry, kMenuEntries> entries{};
    std::int16_t nextEntry = 1;
    std::array<char, kMenuTextSize> texts = blankTexts();
    std::int16_t nextText = 1;

    static constexpr std::array<char, kMenuTextSize> blankTexts()
    {
        std::array<char, kMenuTextSize> t{};
        t.fill(' ');
        return t;
    }
};

// The texts of the last choice are RunContext::names, read by the program as
// system values: the bar item (30), the entries chosen on pull-down levels
// 2..5 (35..38) and the chosen entry (31).
enum class MenuTextSlot : std::uint8_t {
    bar = 0,
    level2 = 1,
    level3 = 2,
    level4 = 3,
    level5 = 4,
    chosen = 5
};

// One shown bar item or pull-down entry, built afresh from its MenuEntry.
struct MenuItem {
    ScreenPos itemPos{};
    std::int16_t itemState = 0; // running number when enabled, negative when disabled, 0 unusable
    std::array<char, kMenuItemText> itemText{};
    std::int16_t itemLength = 0;
    std::int16_t itemKey = 0;
    std::int16_t itemSubMenu = -1;
    std::uint8_t hasSubMenu = 0;
    std::uint8_t letterPos = 0; // position of its mnemonic letter, 0 none
    std::uint8_t markedPos = 0; // the position marked with "&" in the definition
    std::array<char, kMenuDescText> itemDesc{};
    std::int16_t itemDescLength = 0;
};
