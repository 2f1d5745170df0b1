// vdg54: variable watch; inactive in the runtime build.
#include "vdg54_watch.h"

std::int32_t d54linkcheck() { return 219010522; }

bool d54watchhit(ExecContext&, RunContext&, std::int32_t, std::int32_t) { return false; }
void d54watchstop(ExecContext&, RunContext&) { }
