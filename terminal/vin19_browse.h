// vin19: the long-value browser: a LONG value read from the server page by
// page through its descriptor and shown as text (64 bytes a line) or as a
// hex dump (16 bytes a line), with paging, top and bottom, and the export of
// the whole value to a host file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screen_state.h"
#include "vin22_longvalues.h"

std::int32_t i19linkcheck();

inline constexpr std::int32_t kBrowsePageSize = 8280; // bytes of a loaded page
inline constexpr std::int32_t kExportBlock = 4000;    // bytes of an exported record

struct BrowseState {
    std::array<char, 32> title{};
    std::int16_t bodyColumns = 0;
    std::int16_t bodyRows = 0;
    std::int32_t top = 1;       // page position of the first byte shown
    std::int32_t pageStart = 1; // value position of the page's first byte
    std::int32_t valueLength = 0;
    std::array<std::uint8_t, kBrowsePageSize> page{};
    std::int32_t pageLoaded = 0; // bytes of the page that hold the value
    std::uint8_t textMode = 1;
    std::uint8_t abandoned = 0;
    std::int16_t bytesPerLine = 64;
    std::array<char, 141> message{};
    std::uint8_t messagePending = 0;
    std::uint8_t failed = 0; // a request failed; the value cannot be read any more
    DescriptorHolder value{};
};

// Browses the value; ok is always 1; abandoned 1 when key code 38 ended it.
// The value is closed at the end.
void i19browselong(const DescriptorHolder& value, const std::array<char, 8>& title, std::uint8_t textMode,
                   std::uint8_t& abandoned, std::uint8_t& ok);
// Writes the whole value to the host file; a blank name, a failed request
// or a failed write give ok 0. The value is closed afterwards.
void i19longtofile(const DescriptorHolder& value, const std::array<char, 64>& fileName, std::uint8_t& ok);

// The pieces of the browser, for its tests.
bool i19displayable(std::uint8_t byte);
// The value's length (state 6); false when the request failed.
bool i19readlength(BrowseState& b);
// Loads the page from pageStart; the bytes loaded in pageLoaded.
void i19loadpage(BrowseState& b);
// The text of body line k (0-based) as drawn, blank when nothing is shown there.
std::array<char, 141> i19formatline(const BrowseState& b, std::int32_t k);
// Writes the value from position 1 to an open host file in blocks; false
// when a request or a write failed.
bool i19writeblocks(BrowseState& b, std::int32_t fileNo);
// The keys that move: F4, F5, UPKEY, DOWNKEY (program key codes).
void i19move(BrowseState& b, std::uint8_t key);
// Nine characters of decimal digits (leading blanks allowed) as a number; -1
// when they are none.
std::int32_t i19parse9(std::span<const char, 9> text);
// (n + 1) / 2 + 1.
std::int32_t i19halfplus(std::int32_t n);
// Fills a screen position.
void i19setpos(ScreenPos& pos, std::uint8_t window, std::uint8_t area, std::int16_t column, std::int16_t row);
// Does nothing.
void i19nothing();
