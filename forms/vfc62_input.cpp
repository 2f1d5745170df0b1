// vfc62 (input round): group 24 sub-op 5, reading keys with the form's
// rules, the ending key, and taking the typed input over into variables.
#include "vfc62_input.h"

#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vin52_layoutkeys.h"

namespace {

constexpr std::int32_t kGroupDisplay = 24;
constexpr std::int32_t kSubopRound = 5;
constexpr std::uint8_t kKeyMouseRelease = 46;
constexpr std::uint8_t kKeyMouseButton = 47;

bool batchRun() { return gCommonState == nullptr || screenBatch(); }

// The slot of the table's current field carries slot flag bit 0.
bool currentFieldFlagB0(const RunContext& rc)
{
    const std::int16_t n = rc.fieldTable.currentField;
    if (n < 1 || n > kFieldSlots) return false;
    return (rc.fieldTable.slots[static_cast<std::size_t>(n - 1)].slotFlags & kSlotFlagB0) != 0;
}

// Not wired yet: the operation is unknown (16507), never a success.
void notYet(ExecContext& ec, RunContext& rc) { d60unknownop(kGroupDisplay, kSubopRound, ec, rc); }

} // namespace

void f62inputround(ExecContext& ec, RunContext& rc) { notYet(ec, rc); }

void f62readkeys(ExecContext& ec, RunContext& rc, ScreenPos& cursor, std::uint8_t& code,
                 std::uint8_t& subcode, std::uint8_t& modified)
{
    (void)cursor;
    code = 15;
    subcode = 0;
    modified = 0;
    notYet(ec, rc);
}

void f62setlastkey(RunContext& rc, std::uint8_t code, std::uint8_t subcode)
{
    rc.formScreen.input.lastKeyCode = code;
    rc.formScreen.input.lastKeySub = subcode;
    rc.formScreen.input.keyFromMenu = 0;
    f62setlastkeyname(rc, code, subcode);
}

std::uint8_t f62inputoptions(RunContext& rc)
{
    const std::uint8_t mode = (f62cancelonly(rc) || batchRun()) ? 0 : 1;
    if (gCommonState == nullptr) return mode;
    ScreenState& s = screenState();
    VtOptions& o = s.vtOptions;
    KeyCodeSet& active = s.keyBlock.active;
    o.inputMode = mode;
    o.nextFieldIsEnter = 0;
    o.returnKeys = {};
    o.secondKeys = {};
    o.messagePending = 0;
    o.formsInput = 1;
    if (rc.formMode != 0) {
        o.acceptForwardKeys = 1;
        o.acceptBackwardKeys = 1;
        if (currentFieldFlagB0(rc)) {
            i52addset(active, kKeyCursor);
            o.returnKeys = i52codesettoterm(active);
        } else {
            i52removeset(active, kKeyCursor);
        }
    } else {
        o.acceptForwardKeys = rc.formScreen.input.navigationWrap == 0 ? 1 : 0;
        o.acceptBackwardKeys = 0;
    }
    for (std::uint8_t k : {kKeyMouseEnter, kKeyMouseRelease, kKeyMouseButton}) i52addset(active, k);
    return mode;
}

void f62takeinput(ExecContext& ec, RunContext& rc) { notYet(ec, rc); }

bool f62takefield(ExecContext& ec, RunContext& rc)
{
    notYet(ec, rc);
    return false;
}

void f62roundnofields(ExecContext& ec, RunContext& rc, std::uint8_t mode)
{
    (void)mode;
    notYet(ec, rc);
}
