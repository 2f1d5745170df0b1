// vdg57: debugger hooks; empty in the runtime build.
#include "vdg57_debughooks.h"

std::int32_t d57linkcheck() { return 219010522; }

void d57hookdebuginit() { }
void d57hookbegin() { }
void d57hookcallbegin() { }
void d57hooksqlend() { }
void d57hooklibsql() { }
void d57hookend() { }
void d57hookvalue() { }
void d57hookunused() { }
