// vin09 (screen part): the settings screens' message box, a message in the
// message line under the EXECUTE label, shown without waiting.
#pragma once

#include <cstdint>

#include "common_state.h"

// Shows the message (17805 as a blank line) with the first 12 characters of
// message 17850 as its label in one terminal call that does not wait; the
// key code is ENTER (38 when the terminal is gone).
std::uint8_t i09messagebox(CommonState& state, std::int16_t message);
