// Named values: stores of named, typed values kept by the runtime library
// inside the process. A store is created by its first open and lives as long
// as the process, shared by every run; handles count up from 1 and are never
// given out twice. Item names and store names are 18-character
// blank-padded texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The record exchanged with the store: attribute, an unused byte, the type
// code (0 to 7) and the value area, blank-filled.
struct NamedValue {
    std::int16_t attribute = 0;
    std::uint8_t unused = 0;
    std::uint8_t type = 0;
    std::array<char, 64> value{};
};

inline constexpr std::uint8_t kNamedValueTypes = 8; // type codes 0 .. 7

// Results of the item operations.
enum class RtValuesResult : std::int32_t {
    ok = 0,
    noItem = 1,      // no such item (or, for GetWithName, no item after the name)
    badHandle = 2,   // the handle names no open store
    badArgument = 3, // a blank item name or a type code outside 0 .. 7
};

// Opens (and creates when new) the store of the name; a blank name fails.
void RtValuesOpen(std::span<const char, 18> store, std::int32_t& handle, bool& ok,
                  std::array<char, 40>& text);
// Ends the handle; the store and its items stay.
void RtValuesClose(std::int32_t handle, bool& ok, std::array<char, 40>& text);
void RtValuesPut(std::int32_t handle, std::span<const char, 18> item, const NamedValue& value,
                 RtValuesResult& result, std::array<char, 40>& text);
void RtValuesGet(std::int32_t handle, std::span<const char, 18> item, NamedValue& value,
                 RtValuesResult& result, std::array<char, 40>& text);
// The first item whose name sorts after `after` (a blank name: the first
// item), so that a program can walk the store; noItem at the end.
void RtValuesGetWithName(std::int32_t handle, std::span<const char, 18> after, std::array<char, 18>& item,
                         NamedValue& value, RtValuesResult& result, std::array<char, 40>& text);
void RtValuesRemove(std::int32_t handle, std::span<const char, 18> item, RtValuesResult& result,
                    std::array<char, 40>& text);
