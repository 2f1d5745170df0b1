// vin07 (screen part): the SET screen, on which the user changes the
// settings of a parameter set interactively and opens the editors of the
// presentation and print-parameter sets.
#pragma once

#include <array>
#include <cstdint>

#include "vin06_seteditors.h"
#include "vin08_assign.h"

// Runs the SET screen for the parameters of the set, with the component
// word in its title. The settings are changed in place; a cancelling key
// puts back the copy taken when the screen opened. leftAll is 1 when the
// screen, or an editor opened from it, was left with key code 38. The
// layout, the key block and the component name are restored at its end.
void i07setscreen(const ComponentWord& word, const ParameterSet& shown, std::uint8_t& leftAll);
