// vin52: the window layout and the conversions between area positions and
// screen cells; the key maps between terminal key numbers and program key
// codes, the key line and the standard screen texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen_state.h"

// --- layout and positions ---------------------------------------------------

// Computes every area of the windows: split s (body rows of window 1, below
// 0 equal halves), key-line rows k, command-line rows c, message-line rows m.
// From the bottom of a window: message lines, command lines, key lines.
void i52layoutwindows(std::int32_t split, std::int32_t keyRows, std::int32_t commandRows,
                      std::int32_t messageRows);
// The second arrangement: from the bottom command lines, message lines, key
// lines.
void i52layoutwindowsalt(std::int32_t split, std::int32_t keyRows, std::int32_t commandRows,
                         std::int32_t messageRows);
void i52areatoscreen(ScreenPos pos, std::int16_t& row, std::int16_t& column);
void i52screentoarea(std::int32_t row, std::int32_t column, std::uint8_t preferred, ScreenPos& pos);
// Forces window 1 with one window; a window other than 1 or 2 or an area
// kind above 7 ends the process (RtAbort).
void i52checkpos(ScreenPos& pos);

// --- keys -------------------------------------------------------------------

inline constexpr std::uint8_t kKeyF1 = 0;
inline constexpr std::uint8_t kKeyF9 = 8;
inline constexpr std::uint8_t kKeyHelp = 12;
inline constexpr std::uint8_t kKeyEnter = 15;
inline constexpr std::uint8_t kKeyCancel = 16;
inline constexpr std::uint8_t kKeyCmd = 35;
inline constexpr std::uint8_t kKeyLeaveAll = 38; // also the key of a lost terminal
inline constexpr std::uint8_t kKeyCursor = 42;   // cursor and field keys; sub-code the terminal key
inline constexpr std::uint8_t kKeyValue1 = 43;
inline constexpr std::uint8_t kKeyValue2 = 44;
inline constexpr std::uint8_t kKeyEnd = 49;
inline constexpr std::uint8_t kTermKeyCmd = 31;
inline constexpr std::uint8_t kTermKeyNextField = 59;
inline constexpr std::uint8_t kMaxTermKey = 74;

// Set membership and insertion for KeySet (terminal keys) and KeyCodeSet:
// number k is bit k mod 8 of byte k div 8.
inline bool i52inset(std::span<const std::uint8_t> set, std::int32_t k)
{
    return k >= 0 && static_cast<std::size_t>(k) < set.size() * 8 &&
           ((set[static_cast<std::size_t>(k) / 8] >> (k % 8)) & 1) != 0;
}
inline void i52addset(std::span<std::uint8_t> set, std::int32_t k)
{
    if (k >= 0 && static_cast<std::size_t>(k) < set.size() * 8) {
        set[static_cast<std::size_t>(k) / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    }
}
inline void i52removeset(std::span<std::uint8_t> set, std::int32_t k)
{
    if (k >= 0 && static_cast<std::size_t>(k) < set.size() * 8) {
        set[static_cast<std::size_t>(k) / 8] &= static_cast<std::uint8_t>(~(1u << (k % 8)));
    }
}

std::uint8_t i52termkeytocode(std::uint8_t termKey);
std::uint8_t i52codetotermkey(std::uint8_t code);
RtKeySet i52codesettoterm(const KeyCodeSet& codes);
void i52activekeys(RtKeySet& keys);
std::uint8_t i52mapentry(std::uint8_t code);
// Draws the key line into the key-line area of the last window.
void i52drawkeyline(std::uint8_t cursorKeyCode, std::uint8_t withPrefix);

// --- standard texts ---------------------------------------------------------

// Standard text n: message 17900 + n, or the built-in text when the session
// is not open, n is 99 or the message is missing.
void i52standardtext(std::int32_t n, std::array<char, 141>& text, std::int16_t& length);
// The product name of the program, given at start-up (the standard product
// text is "KORVAL" when it is "Korval", else "PERLAN").
void i52setproductname(std::string_view name);
std::string_view i52productname();
