// Stand-ins for operations whose modules are not yet part of the system.
// Each goes away when its module provides the operation: the run-start
// initialisers of the forms runtime (vfc60.h) and of the statements
// (vdg81.h, vdg82.h), which leave the run context as the run defaults set
// it.
#include "vdg81.h"
#include "vdg82.h"
#include "vfc60.h"

void f60formsinit(RunContext&) {}
void d82initfiles(RunContext&) {}
void d81initwindows(RunContext&) {}
