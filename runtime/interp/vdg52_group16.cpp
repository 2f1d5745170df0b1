// vdg52: group 16 and system-call group 1.
#include "vdg52_group16.h"

#include "opcodes.h"
#include "vdg72_values.h"

// Discards one or two value-stack entries through d72popdiscard, as the sub-op selects; the
// system-call handler is empty.
std::int32_t d52linkcheck() { return 219020318; }

void d52opgroup16(ExecContext&, RunContext& rc, CodeCache&, std::uint8_t subop)
{
    // An unmatched sub-op reports no error, unlike group 18, which calls d60unknownop.
    if (subop == opSub(Op::ReleaseDrop1)) {
        d72popdiscard(rc, 1);
    } else if (subop == opSub(Op::ReleaseDrop2)) {
        d72popdiscard(rc, 2);
    }
}

void d52syscall1(ExecContext&, RunContext&, CodeCache&, Handle, std::int16_t) { }
