// vin61: print output.
#pragma once

#include <array>
#include <cstdint>

// Closes an open print job (footer lines first); ok 1 when nothing failed.
void i61closeprinter(std::int32_t option, std::array<char, 40>& text, std::uint8_t& ok);
