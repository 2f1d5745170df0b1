// Stand-ins for operations whose modules are not yet part of the system.
// Each goes away when its module provides the operation: the run-start
// initialisers of the forms runtime (vfc60_dispatch.h) and of the statements
// (vdg81_windows.h, vdg82_files.h), which leave the run context as the run
// defaults set it. Every run calls them before its first instruction, so
// they succeed; the operations a program reaches report an unknown
// operation instead (statements/standins.cpp, forms/standins.cpp).
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vfc60_dispatch.h"

void f60formsinit(RunContext&) { }
void d82initfiles(RunContext&) { }
void d81initwindows(RunContext&) { }
