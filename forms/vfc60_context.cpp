// The form context kept around nested code, the hook after a call, form
// control (group 23) with the scroll computations, and the nested blocks
// (group 27).
#include "vfc60_context.h"

#include <algorithm>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg84_settings.h"
#include "vfc50_fieldinput.h"
#include "vfc60_dispatch.h"
#include "vfc61_options.h"
#include "vfc62_keys.h"
#include "vfc63_helpers.h"
#include "vfc67_savestack.h"
#include "vfc71_fields.h"
#include "vfc73_keymap.h"
#include "vfc79_attributes.h"
#include "vin52_layoutkeys.h"

namespace {

constexpr std::int32_t kControlGroup = 23;
constexpr std::int32_t kNestedGroup = 27;

// Terminal key numbers of the four cursor keys, and of the key whose absence
// makes F9 a scroll key that always answers at the border.
constexpr std::array<std::int32_t, 4> kCursorKeys{53, 54, 55, 56};
constexpr std::int32_t kTerminalKey30 = 30;
constexpr std::int32_t kCodeF9 = 8;
constexpr std::int32_t kFirstNonKeyCode = 50;
constexpr std::int32_t kMessageSlot1Put = 10; // group 18: pop into message slot 1
constexpr std::uint8_t kStateBits2to4 = 0x1C;

bool isFormKind(std::uint8_t kind) { return kind == kKindForm || kind == kKindHelpForm; }

bool formActive(const RunContext& rc) { return rc.formsActive != 0 && isFormKind(rc.currentModule.kind); }

// Compares the sets bytewise: one common bit is enough.
bool anyIn(const KeyCodeSet& keys, const KeyCodeSet& offered)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if ((keys[i] & offered[i]) != 0) return true;
    }
    return false;
}

// The reply true means that the scroll request was dealt with; border sends it too, after its
// message.
bool pushScrolled(ExecContext& ec, RunContext& rc)
{
    f50keepstartfield(ec, rc);
    return d72pushbool(ec, rc, true);
}

// At the border: false when automatic scrolling offered none of the keys
// (and the message is not forced); otherwise "Border of form reached" in
// message slot 1 and true.
void border(ExecContext& ec, RunContext& rc, const KeyCodeSet& keys, bool forceMessage = false)
{
    // Without automatic scrolling the message appears whatever keys were offered. Both paths push
    // one boolean, so the caller can pop a reply in either case.
    const FormScreenState& f = rc.formScreen;
    if (f.autoScroll != 0 && !anyIn(keys, f.input.scrollKeys) && !forceMessage) {
        d72pushbool(ec, rc, false);
        return;
    }
    f79pushmessage(ec, rc, msg::kFormBorder);
    d84msgslot(ec, rc, kMessageSlot1Put);
    pushScrolled(ec, rc);
}

void startPositionGiven(RunContext& rc) { rc.formOptions.set(FormOption::startPos); }

// The amount of scroll sub-ops 7 to 10: n when 1 <= n <= limit, else the
// fallback.
std::int32_t popAmount(ExecContext& ec, RunContext& rc, std::int32_t limit, std::int32_t fallback)
{
    // With limit 40 and fallback 20, the operands 0 and 41 give 20 and 40 gives 40.
    const std::int32_t n = d72popnonneg(ec, rc);
    return n >= 1 && n <= limit ? n : fallback;
}

// Runs the code from ip in a nested loop until its return.
void runNested(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    // Without a registered loop nothing runs; runBlock and f60runsubblock test for that beforehand
    // and report an unknown operation.
    if (StatementLoop loop = f60statementloop(); loop != nullptr) loop(ec, rc, cache);
}

void redisplay(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    if (rc.formScreen.layoutBlock > 0) f60runblock(ec, rc, cache);
    // The refocus comes after the rebuild, because it needs the fields of the rebuilt form, and is
    // skipped when the rebuild failed.
    if (ec.errorFlag == 0 && rc.formScreen.input.savedFieldVariable > 0) f50refocus(ec, rc);
}

// Group 27 sub-op 2: the block after the instruction runs with a form of its
// own; the caller's form comes back when it returns.
void runBlock(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    // Read before the nested code runs, so the later decision to redisplay rests on the calling
    // module's kind.
    const std::uint8_t kind = rc.currentModule.kind;
    if (f60statementloop() == nullptr) {
        d60unknownop(kNestedGroup, 2, ec, rc);
        return;
    }
    if (rc.formMode != 0) {
        FormContextSave save;
        f60savestate(save, rc);
        f60formreset(rc);
        // The loop starts at the word after the instruction, and the decrement after it takes that
        // step back. No saved position is put back here: execution goes on from where the nested
        // block ended, unlike in f60runsubblock.
        ++rc.ip;
        runNested(ec, rc, cache);
        --rc.ip;
        if (rc.switchPending != 0) {
            // On a pending switch the caller's form does not return, but the references taken by
            // f60savestate still have to be released.
            f60dropstate(save, rc);
            return;
        }
        rc.running = ec.errorFlag == 0 ? 1 : 0;
        // Restoring happens after an error as well, which hands the saved references back to the
        // special slots.
        f60restorestate(save, rc);
    } else {
        // Outside form mode three parts are enough. They are copied before f60formreset, and put
        // back only when the block ended without an error or a switch.
        const FormOptions options = rc.formOptions;
        const std::uint8_t formMode = rc.formMode;
        const FormWindow window = rc.formScreen.window;
        f60formreset(rc);
        ++rc.ip;
        runNested(ec, rc, cache);
        --rc.ip;
        if (rc.switchPending != 0) return;
        if (ec.errorFlag == 0) {
            rc.running = 1;
            f63inputreset(rc);
            rc.formOptions = options;
            rc.formMode = formMode;
            rc.formScreen.window = window;
            // Set after the options are copied back, since the copy would overwrite it.
            if (options.has(FormOption::menuShortcut)) rc.formOptions.menuByOption = 1;
        }
    }
    // After an error the run stops; the caller's form is not rebuilt.
    if (ec.errorFlag == 0 && isFormKind(kind)) redisplay(ec, rc, cache);
    f71releaseformats(rc);
}

// Group 27 sub-op 1: a nested form call keeps the calling form's window for
// its depth and puts back the screen parts saved for it.
void nestedCall(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    FormScreenState& f = rc.formScreen;
    const std::uint8_t kind = rc.currentModule.kind;
    // Depth 1 uses entry 0. Calls deeper than kNestedWindowEntries still run, but no window is
    // kept for them and no screen parts are put back.
    const std::int32_t depth = ++f.nestedDepth;
    rc.formOptions.set(FormOption::nested);
    const bool kept = depth <= kNestedWindowEntries;
    NestedWindow* entry = kept ? &f.nestedWindows[static_cast<std::size_t>(depth - 1)] : nullptr;
    if (entry != nullptr && isFormKind(kind)) {
        entry->position = f.window.position;
        entry->outerWidth = f.window.outerWidth;
        entry->outerHeight = f.window.outerHeight;
    }
    runBlock(ec, rc, cache);
    if (rc.switchPending != 0) return;
    if (entry != nullptr) {
        if (entry->saved != 0 && (rc.formOptions.has(FormOption::nested) || kind == kKindHelpForm)) {
            ScreenSaveStack& stack = f.saveStack;
            // Puts the saved levels back from the top down, with f67savepop lowering saveDepth:
            // start 2 and end 4 restore 4, 3 and 2 and leave level 1. The lower bound of 1 makes
            // the loop end when startLevel is 0.
            stack.saveDepth = std::min<std::int16_t>(entry->endLevel, kSaveWindowLevels);
            while (stack.saveDepth >= std::max<std::int16_t>(entry->startLevel, 1)) f67savepop(stack);
        }
        *entry = NestedWindow{};
    }
    --f.nestedDepth;
    if (ec.errorFlag == 0 &&
        (kind == kKindHelpForm || (kind == kKindForm && rc.formOptions.has(FormOption::nested)))) {
        // Runs once the saved screen parts are back, so the form is drawn over them and not under
        // them.
        redisplay(ec, rc, cache);
    }
}

// Group 27 sub-op 7: a field's routine, with the cursor on that field while
// it runs.
void fieldRoutine(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    FormInputState& in = rc.formScreen.input;
    in.savedCursorField = rc.cursorField;
    const std::int32_t offset = d72popint(rc);
    in.fieldRoutineOffset = static_cast<std::int16_t>(std::clamp<std::int32_t>(offset, -32768, 32767));
    rc.cursorField = rc.formField.tableIndex;
    // Clears bits 2 to 4 of the field's state and keeps the rest: 0x1F becomes 0x03.
    f71setposstate(rc, rc.cursorField,
                   static_cast<std::uint8_t>(f71posstate(rc, rc.cursorField) & ~kStateBits2to4));
    // Measured after the offset is popped. A stack that is higher after the run means the routine
    // left a value, and then the cursor returns to its earlier field; otherwise cursorField keeps
    // what the routine left in it.
    const std::int32_t height = rc.valueStack.top;
    f60runsubblock(ec, rc, cache, offset);
    if (rc.valueStack.top > height) rc.cursorField = in.savedCursorField;
}

} // namespace

// --- the form context -------------------------------------------------------------------

void f60savestate(FormContextSave& save, RunContext& rc)
{
    const FormInputState& in = rc.formScreen.input;
    save.field = rc.formField;
    save.currentField = rc.fieldTable.currentField;
    save.layoutBlock = rc.formScreen.layoutBlock;
    save.options = rc.formOptions;
    for (std::size_t k = 0; k < save.specialSlots.size(); ++k) {
        // The extra reference keeps a slot's value alive while nested code overwrites the slot.
        save.specialSlots[k] = d70addref(rc, rc.specialSlots[k]);
    }
    save.referenceRegister = rc.referenceRegister;
    save.savedFieldVariable = in.savedFieldVariable;
    save.savedFieldIndex = in.savedFieldIndex;
    save.lastField = rc.fieldTable.lastField;
    f71savestates(rc, save.stateFlags);
    save.slotCodeWords = rc.fieldTable.slotCodeWords;
    save.formShown = rc.formShown;
    save.skipRebuild = rc.formScreen.skipRebuild;
    save.formMode = rc.formMode;
    save.pendingNumberJump = in.pendingNumberJump;
    save.pendingFieldJump = in.pendingFieldJump;
    save.pendingFieldPosition = in.pendingFieldPosition;
    save.stepState = in.stepState;
    save.checkNumber = in.checkNumber;
    save.navigationWrap = in.navigationWrap;
    save.menuDefOffset = rc.menuDefOffset;
}

void f60restorestate(FormContextSave& save, RunContext& rc)
{
    // The reset comes first, because the assignments below fill input fields that it would
    // otherwise clear again.
    f63inputreset(rc);
    FormInputState& in = rc.formScreen.input;
    rc.formField = save.field;
    rc.fieldTable.currentField = save.currentField;
    rc.formScreen.layoutBlock = save.layoutBlock;
    rc.formOptions = save.options;
    for (std::size_t k = 0; k < save.specialSlots.size(); ++k) {
        d70assign(rc, rc.specialSlots[k], save.specialSlots[k]);
        // The reference has passed to the special slot, so the copy is emptied and a later release
        // cannot count it twice.
        save.specialSlots[k] = kNullHandle;
    }
    rc.referenceRegister = save.referenceRegister;
    in.savedFieldVariable = save.savedFieldVariable;
    in.savedFieldIndex = save.savedFieldIndex;
    rc.fieldTable.lastField = save.lastField;
    f71restorestates(rc, save.stateFlags);
    rc.fieldTable.slotCodeWords = save.slotCodeWords;
    rc.formShown = save.formShown;
    rc.formScreen.skipRebuild = save.skipRebuild;
    rc.formMode = save.formMode;
    in.pendingNumberJump = save.pendingNumberJump;
    in.pendingFieldJump = save.pendingFieldJump;
    in.pendingFieldPosition = save.pendingFieldPosition;
    in.stepState = save.stepState;
    in.checkNumber = save.checkNumber;
    in.navigationWrap = save.navigationWrap;
    rc.menuDefOffset = save.menuDefOffset;
}

// Ends a save without bringing anything back: the special slots' references are all it has to give
// up.
void f60dropstate(FormContextSave& save, RunContext& rc)
{
    for (Handle& h : save.specialSlots) d70release(rc, h);
}

void f60aftercall(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    if (ec.messageNumber == msg::kMissingHandler || !formActive(rc)) return;
    // A call that failed ends the run; its form is not rebuilt.
    if (ec.errorFlag != 0 || rc.switchPending != 0) return;
    FormContextSave save;
    f60savestate(save, rc);
    // With skipRebuild the field table is merely cleared, and the restore below brings back the
    // saved field count, states and code words.
    if (rc.formScreen.skipRebuild != 0) {
        f71tableclear(rc);
    } else {
        f60runblock(ec, rc, cache);
        const FormInputState& in = rc.formScreen.input;
        if (ec.errorFlag == 0 && in.savedFieldVariable > 0 && in.savedFieldIndex >= 0) {
            f50refocus(ec, rc);
        }
    }
    // The rebuild and the refocus change the held field and the pending jumps; restoring last lets
    // the caller go on as if they had not run.
    f60restorestate(save, rc);
}

// --- scrolling ---------------------------------------------------------------------------

void f60scrolldown(ExecContext& ec, RunContext& rc, std::int32_t amount)
{
    const FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    // In a form of 50 rows with a window of 20, row 1 plus amount 20 gives start row 21. From 21
    // the next step would pass the end, so it gives 50 - 20 + 1 = 31, and from 31 the border
    // answers.
    if (w.firstRow + w.height <= w.formHeight) {
        startPositionGiven(rc);
        o.startRow = static_cast<std::int16_t>(w.formHeight < w.firstRow + w.height + amount
                                                   ? w.formHeight - w.height + 1
                                                   : w.firstRow + amount);
        pushScrolled(ec, rc);
        return;
    }
    border(ec, rc, w.downKeys);
}

void f60scrollup(ExecContext& ec, RunContext& rc, std::int32_t amount)
{
    const FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    if (w.firstRow > 1) {
        startPositionGiven(rc);
        // With window and option both at row 31, an amount of 20 gives row 11, and the next step
        // from there stops at row 1.
        o.startRow = static_cast<std::int16_t>(amount < o.startRow ? w.firstRow - amount : 1);
        pushScrolled(ec, rc);
        return;
    }
    border(ec, rc, w.upKeys);
}

void f60scrollleft(ExecContext& ec, RunContext& rc, std::int32_t amount)
{
    const FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    if (w.firstColumn >= 2) {
        startPositionGiven(rc);
        // The amount is one more than the columns moved: from column 41, amount 11 leads to 41 -
        // 11 + 1 = 31. A key passes the window width, so one column of the previous view stays
        // visible.
        o.startColumn =
            static_cast<std::int16_t>(amount < o.startColumn + 1 ? w.firstColumn - amount + 1 : 1);
        pushScrolled(ec, rc);
        return;
    }
    border(ec, rc, w.leftKeys);
}

void f60scrollright(ExecContext& ec, RunContext& rc, std::int32_t amount)
{
    const FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    const std::int32_t width = w.width;
    const std::int32_t first = w.firstColumn;
    const std::int32_t form = w.formWidth;
    // For a form of 200 columns and a window and amount of 80: from column 1 the sum is 161 and
    // the start becomes 80. From 80 the sum is 240, so the second test aligns the window with the
    // right edge at 121. From 121 neither test holds and the border answers.
    if (width + amount + first < form + 1) {
        startPositionGiven(rc);
        o.startColumn = static_cast<std::int16_t>(o.startColumn + amount - 1);
        pushScrolled(ec, rc);
        return;
    }
    if (width + first < form + 1) {
        startPositionGiven(rc);
        o.startColumn = static_cast<std::int16_t>(form - width + 1);
        pushScrolled(ec, rc);
        return;
    }
    // The common state is tested first because screenState() is used right after it.
    const bool noKey30 =
        gCommonState != nullptr && !i52inset(screenState().termInfo.terminalKeys, kTerminalKey30);
    border(ec, rc, w.rightKeys, noKey30 && i52inset(rc.formScreen.input.scrollKeys, kCodeF9));
}

void f60scrollbykey(ExecContext& ec, RunContext& rc)
{
    const FormWindow& w = rc.formScreen.window;
    const KeyCodeSet& offered = rc.formScreen.input.scrollKeys;
    const std::int32_t k = rc.formScreen.input.lastKeyCode;
    // Every path of this function leaves one boolean on the stack: false here or at the end,
    // otherwise the reply of the scroll function.
    if (rc.formOptions.has(FormOption::printForm) || k >= kFirstNonKeyCode || !i52inset(offered, k)) {
        d72pushbool(ec, rc, false);
        return;
    }
    // A page is the window without its header and footer rows: a height of 25 with 2 and 1 of them
    // scrolls by 22.
    const std::int32_t rows = w.height - w.headerRows - w.footerRows;
    const bool left = i52inset(w.leftKeys, k);
    const bool right = i52inset(w.rightKeys, k);
    if (i52inset(w.downKeys, k)) {
        f60scrolldown(ec, rc, rows);
    } else if (i52inset(w.upKeys, k)) {
        f60scrollup(ec, rc, rows);
    } else if (left && right) {
        // One key serving both directions toggles: right from the first column, left from anywhere
        // else.
        if (w.firstColumn == 1) {
            f60scrollright(ec, rc, w.width);
        } else {
            f60scrollleft(ec, rc, w.width);
        }
    } else if (left) {
        f60scrollleft(ec, rc, w.width);
    } else if (right) {
        // In a form narrower than two overlapping windows the right key also toggles. With width
        // 80 and form width 150, the first press goes to column 71; then 150 < 158 holds and the
        // second press goes back to column 1.
        if (w.formWidth < 2 * w.width - 2 && w.firstColumn != 1) {
            f60scrollleft(ec, rc, w.width);
        } else {
            f60scrollright(ec, rc, w.width);
        }
    } else {
        d72pushbool(ec, rc, false);
    }
}

// --- form control --------------------------------------------------------------------------

void f60keyswap(ExecContext& ec, RunContext& rc)
{
    FunctionKeyBlock& block = screenState().keyBlock;
    // The map starts afresh on each call, so swaps from an earlier call do not add up.
    f73fkeymapinit(block, screenState().termInfo.terminalKeys);
    const std::int32_t n = d72popnonneg(ec, rc);
    for (std::int32_t i = 0; i < n && ec.errorFlag == 0; ++i) {
        std::int32_t a = -1;
        std::int32_t b = -1;
        // Both operands of a pair are popped even when one does not convert, which keeps the
        // following pairs aligned.
        if (!d72popintconv(ec, rc, a)) a = -1;
        if (!d72popintconv(ec, rc, b)) b = -1;
        // Only codes that name entries of the map (F1..F12, HELPKEY, UPKEY,
        // DOWNKEY) are swapped; any other key leaves the map as it is.
        const std::uint8_t ca = f62keynumber(a);
        const std::uint8_t cb = f62keynumber(b);
        // The swaps build on each other: entries 1, 2, 3 become 2, 1, 3 after swapping the first
        // two, and 2, 3, 1 after then swapping the last two.
        if (ca < kFunctionKeys && cb < kFunctionKeys) std::swap(block.keyCodeMap[ca], block.keyCodeMap[cb]);
    }
}

void f60opcontrol(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    const FormWindow& w = rc.formScreen.window;
    switch (subop) {
    case 1: rc.formScreen.autoScroll = 1; break;
    case 2:
        // The field cleanup runs before the window it belongs to is cleared.
        f50fieldcleanup(ec, rc);
        f63clearwindow(rc);
        break;
    case 3: f60formreset(rc); break;
    case 4: f60keyswap(ec, rc); break;
    case 5: f60scrollbykey(ec, rc); break;
    case 6: {
        // Form mode is set before the key test and so holds in batch runs too, where the test is
        // skipped. One of the four cursor keys is enough to pass it.
        rc.formMode = 1;
        if (gCommonState == nullptr || screenBatch()) break;
        const RtKeySet& keys = screenState().termInfo.terminalKeys;
        if (std::none_of(kCursorKeys.begin(), kCursorKeys.end(),
                         [&](std::int32_t k) { return i52inset(keys, k); })) {
            d72rterror(msg::kNoCursorKeys, ec, rc);
        }
        break;
    }
    // The fallback here is the full window height, while a scroll key leaves out the header and
    // footer rows.
    case 7: f60scrollup(ec, rc, popAmount(ec, rc, w.formHeight, w.height)); break;
    case 8: f60scrolldown(ec, rc, popAmount(ec, rc, w.formHeight, w.height)); break;
    // The 1 makes up for the column that f60scrollleft and f60scrollright take off, so an operand
    // of 10 moves 10 columns.
    case 9: f60scrollleft(ec, rc, popAmount(ec, rc, w.formWidth, w.width) + 1); break;
    case 10: f60scrollright(ec, rc, popAmount(ec, rc, w.formWidth, w.width) + 1); break;
    case 11: break;
    default: f79opbad(kControlGroup, subop, ec, rc); break;
    }
}

// --- nested blocks ------------------------------------------------------------------------------

void f60runsubblock(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t offset)
{
    if (f60statementloop() == nullptr) {
        d60unknownop(kNestedGroup, 4, ec, rc);
        return;
    }
    // The handles move to the local copy without an extra reference, and the slots are emptied
    // without a release. The sub-block thus starts with empty slots, and d70assign later gives the
    // references back.
    const std::array<Handle, 6> slots = rc.specialSlots;
    const std::array<std::int16_t, 2> reference = rc.referenceRegister;
    rc.specialSlots.fill(kNullHandle);
    // The position is kept relative to codeBase, so the return still fits if the nested run
    // changes codeBase.
    const std::int32_t back = rc.ip - rc.codeBase;
    rc.ip = rc.codeBase + offset;
    runNested(ec, rc, cache);
    for (std::size_t k = 0; k < slots.size(); ++k) d70assign(rc, rc.specialSlots[k], slots[k]);
    rc.referenceRegister = reference;
    // Under a pending switch, running keeps the value the nested code left. The position and the
    // slots are put back in every case.
    if (rc.switchPending == 0) rc.running = ec.errorFlag == 0 ? 1 : 0;
    rc.ip = rc.codeBase + back;
}

void f60opnested(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    switch (subop) {
    case 1: nestedCall(ec, rc, cache); break;
    case 2: runBlock(ec, rc, cache); break;
    case 3: f60runblock(ec, rc, cache); break;
    case 4: {
        std::int16_t offset = 0;
        // Without its operand the sub-op ends here and the instruction pointer is not moved past
        // it.
        if (!d60operand(ec, rc, cache, 1, offset)) return;
        f60runsubblock(ec, rc, cache, offset);
        ++rc.ip; // past the operand word
        break;
    }
    // Unlike sub-op 3, this one also puts the cursor back on the saved field after the rebuild.
    case 5: redisplay(ec, rc, cache); break;
    case 6: {
        std::int32_t offset = 0;
        // A null or unusable offset becomes 0, which runs the code from codeBase.
        if (!d72popintconv(ec, rc, offset)) offset = 0;
        f60runsubblock(ec, rc, cache, offset);
        break;
    }
    case 7: fieldRoutine(ec, rc, cache); break;
    default: f79opbad(kNestedGroup, subop, ec, rc); break;
    }
}

// --- the two operations nothing calls -------------------------------------------------------------

std::int32_t f60popordefault(RunContext& rc, std::int32_t fallback)
{
    // Only 0 selects the fallback; a negative number is returned as it is.
    const std::int32_t n = d72popint(rc);
    return n == 0 ? fallback : n;
}

void f60resetinput(FormInputState& input) { f63inputrecordreset(input); }
