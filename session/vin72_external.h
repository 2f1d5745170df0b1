// vin72: the entry points of an optional external application interface
// that this system does not provide: every one answers that it is not
// available, and none changes its other arguments.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The feature is not available: always false.
bool i72featureoff(std::int32_t& reference);

// Opening the interface: ok := 0.
void i72extopen(std::span<const char, 18> name, std::span<const char, 60> object, std::int32_t& first,
                std::int32_t& second, std::int32_t& third, std::uint8_t& ok);

// Using the interface: ok := 0.
void i72extuse(std::span<const char, 18> name, std::span<const char, 60> object, std::int32_t& reference,
               std::uint8_t& ok, std::array<char, 40>& returnText, std::uint8_t& exitFlag);
