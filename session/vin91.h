// vin91: the start-up link-check collector of the session and terminal
// modules.
#pragma once

#include <cstdint>

std::int32_t i91linkcheck();

// Compares the link values of the 36 modules of this collector.
void i91checklinks();
