// vin01: session status reset.
#pragma once

#include <cstdint>

std::int32_t i01linkcheck();

// Sets the status of sessions 1..8 of the global CommonState to Ok.
void i01resetstatus();
