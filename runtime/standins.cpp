// Stand-ins for operations whose modules are not yet part of the system.
// Each goes away when its module provides the operation: the catalog loader
// (codeload.h), and the run-start initialisers of the forms runtime
// (vfc60.h) and of the statements (vdg81.h, vdg82.h), which leave the run
// context as the run defaults set it.
#include "codeload.h"
#include "vdg81.h"
#include "vdg82.h"
#include "vfc60.h"

// No catalog loader yet: every module is missing from the catalog.
void d91getcode(const ModuleKey&, const Name18&, ExecContext&, CodeCache&,
                const std::array<char, 4>&, ModuleHeader& header, std::int32_t& codePosition,
                std::int32_t& length, std::int16_t& status)
{
    header = ModuleHeader{};
    codePosition = -1;
    length = 0;
    status = 100;
}

void f60formsinit(RunContext&) {}
void d82initfiles(RunContext&) {}
void d81initwindows(RunContext&) {}
