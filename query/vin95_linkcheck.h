// vin95: the query tool's link checks.
#pragma once

#include <cstdint>
#include <span>

#include "vsp60_bytes.h"

std::int32_t i95linkcheck();

// The third start-up link-check collector: checks the query tool's modules
// through s60linkcompare; a mismatch clears the link-check-ok flag.
void i95checklinks();

// The collector's list: tag, expected interface version, link-check function
// (null for a module this build does not hold yet).
std::span<const LinkCheckEntry> i95linklist();
