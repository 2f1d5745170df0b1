// Stand-ins for the forms runtime until its modules are part of the system.
// The instruction dispatcher serves the form options (22), the field-table
// queries (28) and the layout (30) and ends the run as an unknown operation
// for every other forms group; with no form ever active, the hook after a call has nothing
// to redisplay. The start and end hooks are empty by design.
#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vfc61_options.h"
#include "vfc71_fields.h"
#include "vfc30_hooks.h"
#include "vfc60_dispatch.h"

std::int32_t f30linkcheck() { return 219020401; }
std::int32_t f60linkcheck() { return 219020602; }

void f30emptyhook1() { }
void f30emptyhook2() { }

void f60opform(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    // The instruction word at ip: group in its low byte, sub-op in its high.
    std::int16_t word = 0;
    if (!d60operand(ec, rc, cache, 0, word)) return;
    const auto w = static_cast<std::uint16_t>(word);
    const auto group = static_cast<std::uint8_t>(w & 0xFF);
    const auto subop = static_cast<std::uint8_t>(w >> 8);
    switch (group) {
    case opGroup(OpGroup::FormOpt): {
        // The form window does not exist yet: no action bar, and its
        // key-label flag is not kept.
        std::uint8_t noKeyLabels = 1;
        f61opoption(ec, rc, subop, 0, noKeyLabels);
        break;
    }
    case opGroup(OpGroup::FieldQuery): f71opquery(ec, rc, subop); break;
    case opGroup(OpGroup::Layout): f71oplayout(ec, cache, rc, subop); break;
    default: d60unknownop(group, subop, ec, rc); break;
    }
}

void f60aftercall(ExecContext&, RunContext&, CodeCache&) { }

// The run-start initialiser leaves the run context as the run defaults set it.
void f60formsinit(RunContext&) { }

void f30starthook(ExecContext&, RunContext&, CodeCache&, const ModuleKey&, CallRecord&, std::int32_t) { }

void f30endhook(ExecContext&, RunContext&, CodeCache&, CallRecord&, std::uint8_t) { }
