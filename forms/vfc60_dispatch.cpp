// The forms dispatcher, the per-run set-up and the reset of the form, form
// control (group 23) and nested blocks (group 27).
#include "vfc60_dispatch.h"

#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vfc50_fieldinput.h"
#include "vfc61_options.h"
#include "vfc62_keys.h"
#include "vfc62_window.h"
#include "vfc63_helpers.h"
#include "vfc63_pick.h"
#include "vfc64_print.h"
#include "vfc67_menus.h"
#include "vfc67_savestack.h"
#include "vfc71_fields.h"
#include "vfc73_keymap.h"
#include "vfc79_attributes.h"
#include "vin50_screen.h"

namespace {

// Shared by the whole process and null until f60setstatementloop runs; f60runblock tests it before
// it enters a nested loop.
StatementLoop gStatementLoop = nullptr;

// Instruction groups of the forms runtime.
enum class FormGroup : std::uint8_t {
    // The values are the low byte of the instruction word. There is no 29, so that group reaches
    // the default case in f60opform.
    field = 20,
    none = 21,
    options = 22,
    control = 23,
    display = 24,
    print = 25,
    pick = 26,
    nested = 27,
    query = 28,
    layout = 30,
    menu = 31,
};

} // namespace

std::int32_t f60linkcheck() { return 219020602; }

void f60setstatementloop(StatementLoop loop) { gStatementLoop = loop; }

StatementLoop f60statementloop() { return gStatementLoop; }

void f60opform(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    // The instruction word at ip: group in its low byte, sub-op in its high.
    std::int16_t word = 0;
    if (!d60operand(ec, rc, cache, 0, word)) return;
    const auto w = static_cast<std::uint16_t>(word);
    // For example, the word 0x0517 gives group 0x17, which is 23, and sub-op 5, so f60opcontrol
    // runs with sub-op 5.
    const auto group = static_cast<std::uint8_t>(w & 0xFF);
    const auto subop = static_cast<std::uint8_t>(w >> 8);
    switch (static_cast<FormGroup>(group)) {
    case FormGroup::none: break;
    case FormGroup::options:
        // noKeyLabels goes by reference because a labelled form key clears it; menuMode is only
        // read.
        f61opoption(ec, rc, subop, rc.formScreen.window.menuMode, rc.formScreen.window.noKeyLabels);
        break;
    case FormGroup::control: f60opcontrol(ec, rc, subop); break;
    case FormGroup::display: f62opdisplay(ec, rc, subop); break;
    case FormGroup::nested: f60opnested(ec, rc, cache, subop); break;
    case FormGroup::query: f71opquery(ec, rc, subop); break;
    case FormGroup::layout: f71oplayout(ec, cache, rc, subop); break;
    case FormGroup::pick: f63oppick(ec, cache, rc, subop); break;
    case FormGroup::field: f50opfield(ec, cache, rc, subop); break;
    case FormGroup::print: f64opprint(ec, rc, subop); break;
    case FormGroup::menu: f67opmenu(ec, rc, cache, subop); break;
    default: f79opbad(group, subop, ec, rc); break;
    }
}

void f60formsinit(RunContext& rc)
{
    FormScreenState& f = rc.formScreen;
    // The forms runtime serves this run: form routines count as active forms.
    rc.formsActive = 1;
    f.nestedDepth = 0;
    f67savereset(f.saveStack);
    f.nestedWindows.fill(NestedWindow{});
    f63pickreset(rc);
    f67menuinit(rc.formMenu);
    if (gCommonState == nullptr) {
        // A run without the process's common state has no screen: only the
        // run context's own parts are reset.
        f71tablereset(rc);
        f63inputreset(rc);
        f63pickclear(rc);
        rc.formShown = 0;
        f.skipRebuild = 0;
        return;
    }
    ScreenState& s = screenState();
    s.formsViewFlag = 0;
    s.screenCleared = 0;
    i50clearscreen(0);
    f73fkeymapinit(s.keyBlock, s.termInfo.terminalKeys);
    // The early return above keeps a run without common state away from this call, since the form
    // reset works on the screen's key block and f61optiondefaults reads the screen size from the
    // common state.
    f60formreset(rc);
    f63optionfieldreset(rc);
}

void f60formreset(RunContext& rc)
{
    i50cleararea(1, 5, 0);
    i50cleararea(1, 6, 0);
    f71tablereset(rc);
    f61optiondefaults(rc);
    f62windowdefaults(rc.formScreen.window);
    f62keylabelsreset(screenState().keyBlock);
    f63inputreset(rc);
    f63pickclear(rc);
    rc.formShown = 0;
    rc.formScreen.skipRebuild = 0;
    rc.menuDefOffset = 0;
    rc.formMenu.barBrackets = 0;
}

void f60runblock(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    // layoutBlock counts module words from 1, so 0 or less means that there is no block to run.
    if (rc.formScreen.layoutBlock <= 0) return;
    if (gStatementLoop == nullptr) {
        d60unknownop(static_cast<std::int32_t>(FormGroup::nested), 3, ec, rc);
        return;
    }
    f71releaseformats(rc);
    // The position is kept as a distance from codeBase, not as ip itself, and is turned back with
    // the codeBase in force after the nested loop.
    const std::int32_t offset = rc.ip - rc.codeBase;
    // layoutBlock 1 gives codeBase itself, 5 gives codeBase + 4.
    rc.ip = rc.codeBase - 1 + rc.formScreen.layoutBlock;
    d72pushint(ec, rc, 0);
    // Pushing 0 and popping it at once yields an integer value whose reference slot 6 takes over;
    // the slot's old value is released before it is overwritten.
    Handle zero = d72popvalue(rc);
    Handle& slot6 = rc.specialSlots[specialSlotIndex(6)];
    d70release(rc, slot6);
    slot6 = zero;
    gStatementLoop(ec, rc, cache);
    // The end of the nested loop must not end the outer one, so running is set anew: 1 without an
    // error, 0 when errorFlag is set.
    rc.running = ec.errorFlag == 0 ? 1 : 0;
    rc.ip = rc.codeBase + offset;
}
