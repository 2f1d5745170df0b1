// vin91: the start-up link-check collector of the session and terminal
// modules.
#pragma once

#include <cstdint>
#include <span>

#include "vsp60_bytes.h"

std::int32_t i91linkcheck();

// Compares the link values of the 36 modules of this collector.
void i91checklinks();

// The collector's list: tag, expected interface version, link-check function
// (null for a module this build does not hold yet).
std::span<const LinkCheckEntry> i91linklist();
