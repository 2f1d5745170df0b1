// vin02: the CommonState's allocation and initialisation.
#pragma once

#include <cstdint>

#include "common_state.h"

std::int32_t i02linkcheck();

// Allocates the record, stores its address in `state` and initialises it.
void i02initstate(CommonState*& state);

// Obtains the record's memory into `state` (zero-initialised fields as the
// record declares them); out of memory stops the program with "Ran out of
// memory".
void i02allocstate(CommonState*& state);

// Returns the record's memory and sets `state` to null.
void i02freestate(CommonState*& state);

// The host's byte-order kind: 2, least significant byte first.
std::uint8_t i02byteorder();
