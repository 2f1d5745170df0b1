// The start and end hooks of a run and the two empty operations of the stub
// module: empty by design.
#include "vfc30_hooks.h"

std::int32_t f30linkcheck() { return 219020401; }

void f30emptyhook1() { }
void f30emptyhook2() { }

void f30starthook(ExecContext&, RunContext&, CodeCache&, const ModuleKey&, CallRecord&, std::int32_t) { }

void f30endhook(ExecContext&, RunContext&, CodeCache&, CallRecord&, std::uint8_t) { }
