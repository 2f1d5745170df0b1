// vin72: the optional external application interface, not available here.
#include "vin72_external.h"

bool i72featureoff(std::int32_t&) { return false; }

void i72extopen(std::span<const char, 18>, std::span<const char, 60>, std::int32_t&, std::int32_t&,
                std::int32_t&, std::uint8_t& ok)
{
    ok = 0;
}

void i72extuse(std::span<const char, 18>, std::span<const char, 60>, std::int32_t&, std::uint8_t& ok,
               std::array<char, 40>&, std::uint8_t&)
{
    ok = 0;
}
