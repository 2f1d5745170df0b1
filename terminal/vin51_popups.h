// vin51: areas, windows and popups.
#pragma once

#include <cstdint>

// Pops the innermost popup's layout; wasOpen 1 when there was one.
void i51closepopup(std::uint8_t& wasOpen);
