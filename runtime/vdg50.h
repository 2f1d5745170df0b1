// vdg50: the main program body and the start-up link-check collector of the
// runtime core, the statements and the forms runtime.
#pragma once

#include <cstdint>

std::int32_t d50linkcheck();

// Compares the link values of the 44 modules of this collector.
void d50linkcheckall();

// The main program body: starts the runtime library, shows the version line
// and ends the process with the recorded exit code.
[[noreturn]] void d50runtimemain();
