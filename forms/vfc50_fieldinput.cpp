// Field input in form mode (group 20): the field steps and the input loop,
// the element check, the pending jumps into the field routines, the
// attention search, the menu step, and showing the fields of a variable.
#include "vfc50_fieldinput.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg83_sql.h"
#include "vfc50_lists.h"
#include "vfc50_navigate.h"
#include "vfc60_context.h"
#include "vfc60_dispatch.h"
#include "vfc61_options.h"
#include "vfc62_display.h"
#include "vfc62_input.h"
#include "vfc62_window.h"
#include "vfc67_menuinteract.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"

namespace {

constexpr std::int32_t kFieldGroup = 20;
constexpr std::int32_t kListStepOp = 30;    // the list step of the scrolling lists
constexpr std::int32_t kFieldRoutineOp = 7; // group 27: a field's routine

// State bits of a field slot.
constexpr std::uint8_t kState1 = 0x02;
constexpr std::uint8_t kState2 = 0x04;
constexpr std::uint8_t kState3 = 0x08;
constexpr std::uint8_t kState4 = 0x10;
// Code here tests this mask for a non-zero result, so either bit is enough: state 0x06 & 0x14
// gives 0x04, which counts as finished, while 0x0A & 0x14 gives 0.
constexpr std::uint8_t kFinished = kState2 | kState4;

// State codes of sub-op 17.
constexpr std::int32_t kStateCodeAttention = 1;
constexpr std::int32_t kStateCodeChained = 5;

// Values of stepState.
constexpr std::int16_t kIdle = 0;
constexpr std::int16_t kAfterStep1 = 1;
// Set by steps 2 and 6. Step 3 takes it as a sign that the input has been read already and then
// just navigates.
constexpr std::int16_t kAfterInput = 2;
constexpr std::int16_t kLeftNumber = 5;
// Step 3 sets this or kLeftNumber, and focusField refuses to change the current field while either
// holds.
constexpr std::int16_t kLeftField = 7;
// Set by the attention search. Being non-zero it keeps step 1 from reading input, and step 1 then
// answers false even after an end key.
constexpr std::int16_t kNeedsRoutine = 12;

// Key codes.
constexpr std::int32_t kFirstNonKey = 50;
constexpr std::uint8_t kCursorKey = 42;
constexpr std::uint8_t kMouseKey = 47;
constexpr std::uint8_t kEnterCode = 15;

constexpr std::uint8_t kMenuDone = 4;
// Tells a pending target field that has no routine (-1) from no pending target at all (0).
constexpr std::int16_t kNoRoutine = -1;
constexpr std::size_t kSlot3 = specialSlotIndex(3);
constexpr std::size_t kSlot6 = specialSlotIndex(6);

// The values equal the step codes of fieldStep that select each mode.
enum class ElementCheck : std::uint8_t { allFinished = 8, anyFinished = 9, oneFinished = 10 };

FormInputState& input(RunContext& rc) { return rc.formScreen.input; }

// Values out of range are clamped rather than wrapped: 40000 becomes 32767.
std::int16_t i16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

bool isInput(const RunContext& rc, std::int32_t position)
{
    return f71poskind(rc, position) == static_cast<std::uint8_t>(FieldKind::input);
}

bool currentHas(const RunContext& rc, std::uint8_t bits)
{
    return f71testposstate(rc, rc.fieldTable.currentField, bits);
}

// The routine of the field at a position: its slotCodeWords entry.
std::int16_t routineAt(const RunContext& rc, std::int32_t position)
{
    return f71slotcodeword(rc, f71orderentry(rc, position));
}

// The range test comes first, so the key set is not asked about codes of 50 and above.
bool endKey(const RunContext& rc)
{
    const std::uint8_t k = rc.formScreen.input.lastKeyCode;
    return k < kFirstNonKey && i52inset(rc.formScreen.window.keysA, k);
}

bool pushBool(ExecContext& ec, RunContext& rc, bool b) { return d72pushbool(ec, rc, b); }

// The slot takes over the caller's reference and gives up its old one first. Storing a handle that
// the slot already holds therefore needs an additional reference.
void setSlot(RunContext& rc, std::size_t slot, Handle h)
{
    d70release(rc, rc.specialSlots[slot]);
    rc.specialSlots[slot] = h;
}

// A computed jump to a routine of the current module.
void jumpTo(ExecContext& ec, RunContext& rc, std::int32_t offset) { d60jumpto(ec, rc, offset); }

void clearFieldTarget(RunContext& rc)
{
    input(rc).pendingFieldJump = 0;
    input(rc).pendingFieldPosition = 0;
}

// The popped reference; a value that is not one is a runtime error.
bool popReference(ExecContext& ec, RunContext& rc, std::int16_t& variable, std::int16_t& index,
                  std::int16_t& second)
{
    if (d72popref(rc, variable, index, second)) return true;
    d72heaperror(ec, rc, HeapStatus::notBlock);
    return false;
}

// --- sub-op 14 and the preparation of a field -------------------------------------

// Makes the input field of the variable element current unless a step left
// its field; false when it cannot.
bool focusField(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index)
{
    // Once a step has left its field, the current field stays as it is and no search is made. A
    // match that is not an input field is refused as well.
    const std::int16_t state = input(rc).stepState;
    if (state == kLeftNumber || state == kLeftField) return false;
    std::int16_t position = 0;
    if (f71findfieldexact(rc, variable, index, position) != kFoundInput) return false;
    f50makecurrent(ec, rc, position);
    return true;
}

// The held field before its routine runs: its reference kept as the saved
// field reference, its value in special value slot 3, and made current.
void prepareField(ExecContext& ec, RunContext& rc)
{
    const FormField& f = rc.formField;
    // Copied out because f refers to the shared held field, which changes when another field is
    // fetched.
    const std::int16_t variable = f.variable;
    const std::int16_t index = f.index;
    FormInputState& in = input(rc);
    in.savedFieldVariable = variable;
    in.savedFieldIndex = index;
    const Handle value = d73varget(ec, rc, variable, index);
    // Checked before the slot is touched, so a failed read leaves the old value in slot 3. The
    // saved reference has already changed by then.
    if (ec.errorFlag != 0) return;
    setSlot(rc, kSlot3, value);
    // The result is dropped: when focusField refuses, slot 3 and the saved reference still
    // describe the held field although another one may be current.
    focusField(ec, rc, variable, index);
}

// --- the menu step and the input loop ------------------------------------------------

bool menuStep(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    FormInputState& in = input(rc);
    // The second test keeps a menu from opening after the input round has already ended the loop.
    if (rc.formScreen.window.menuMode == 0 || in.menuState == kMenuDone) return false;
    if (in.menuWord != 0) f60runsubblock(ec, rc, cache, in.menuWord);
    if (ec.errorFlag != 0) return false;
    f67menuinteract(ec, rc);
    if (ec.errorFlag != 0) return false;
    // The menu interaction leaves its answer on the value stack. It is popped here, and not popped
    // when an error was raised before.
    const bool chosen = d72popbool(rc);
    if (chosen) {
        in.menuState = kMenuDone;
        // A choice that brought no key of its own counts as Enter, so the later key tests do not
        // see the key of an earlier round.
        if (in.keyFromMenu == 0) in.lastKeyCode = kEnterCode;
    }
    return chosen;
}

// Takes the input of the held field and of the further pieces of its
// variable element.
void takeInput(ExecContext& ec, RunContext& rc, std::int32_t position)
{
    if (!f71fetchinput(rc, position)) return;
    f62takefield(ec, rc);
    // A full copy, since fetching the further pieces overwrites rc.formField. It is put back at
    // the end, also when an error stops the walk.
    const FormField first = rc.formField;
    // A negative occurrences marks an element shown in several pieces; otherwise the one field is
    // all there is to take.
    if (first.occurrences >= 0) return;
    for (std::int16_t p = f71nextpiece(rc, position, kKindsInput, first.variable, first.index);
         p != 0 && ec.errorFlag == 0; p = f71nextpiece(rc, p, kKindsInput, first.variable, first.index)) {
        if (f71fetchinput(rc, p)) f62takefield(ec, rc);
    }
    rc.formField = first;
}

void inputLoop(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    // The position is fixed for the whole loop, so each round takes its input from the field that
    // was current on entry.
    const std::int32_t p = rc.fieldTable.currentField;
    f71clearbit4all(rc);
    d83commitpending(ec, rc);
    if (ec.errorFlag != 0) return;
    if (rc.formField.tableIndex != p) f71fieldfetch(rc, p);
    f50markcurrent(rc);
    FormInputState& in = input(rc);
    // At least one round runs, even if menuState still says done from an earlier loop. With
    // menuMode 0 the menu step leaves menuState alone, so the end must come from the input round.
    do {
        f62inputround(ec, rc);
        if (ec.errorFlag != 0) return;
        // Input is taken before the menu step, so a menu sub-block runs after the typed value has
        // been taken.
        takeInput(ec, rc, p);
        if (ec.errorFlag != 0) return;
        in.menuChosen = menuStep(ec, rc, cache) ? 1 : 0;
        if (ec.errorFlag != 0) return;
    } while (in.menuState != kMenuDone);
    // Reached on a normal end alone; after an error the message area is left as it is.
    i50cleararea(1, static_cast<std::int32_t>(AreaKind::message), 0);
}

NavigationFlags move(ExecContext& ec, RunContext& rc)
{
    NavigationFlags flags;
    f50navigate(ec, rc, flags);
    return flags;
}

// --- the attention search ---------------------------------------------------------------

// The first field that still needs its routine; stepState 12 when found.
std::int16_t attentionSearch(RunContext& rc)
{
    FormInputState& in = input(rc);
    // Saved before the search, so it changes even when no field is found.
    in.savedCursorField = rc.cursorField;
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = f71orderentry(rc, p);
        // An order entry is a slot number counted from 1, and 0 means no slot. Without this test
        // the index below would become -1 and wrap.
        if (slot == 0) continue;
        const FieldSlot& s = rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)];
        // Flags 0x02 pass; 0x06 and 0x12 fail because a finished bit is set too.
        const bool state = (s.stateFlags & kState1) != 0 && (s.stateFlags & kFinished) == 0;
        // A slot without an index range passes (lastIndex 0); one with a range needs a firstIndex
        // of at least 1 and an extra of 0.
        const bool range = s.lastIndex == 0 || (s.firstIndex >= 1 && s.extra == 0);
        if (state && s.kind == static_cast<std::uint8_t>(FieldKind::input) &&
            f71slotcodeword(rc, slot) >= 1 && s.number == in.checkNumber && range) {
            in.stepState = kNeedsRoutine;
            return static_cast<std::int16_t>(p);
        }
    }
    return 0;
}

// The attention search and the jump into the found field's routine; false
// when no field was found.
bool attentionJump(ExecContext& ec, RunContext& rc)
{
    const std::int16_t p = attentionSearch(rc);
    if (p == 0) return false;
    // The field is fetched before the jump so that its routine starts with it as the held field.
    // The search has made sure that the routine word is at least 1.
    f71fieldfetch(rc, p);
    jumpTo(ec, rc, routineAt(rc, p));
    return true;
}

// --- the element check --------------------------------------------------------------------

// Runs the last field routine for the held field after preparing it.
void checkElement(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    prepareField(ec, rc);
    const std::int16_t offset = input(rc).fieldRoutineOffset;
    // No field routine has run yet: there is nothing to run again.
    if (ec.errorFlag != 0 || offset == 0) return;
    // Height before the two pushes, used to drop whatever the nested run leaves. With height 5 the
    // pushes make it 7; if the run ends at 6, one value is discarded.
    const std::int32_t height = rc.valueStack.top;
    // The stack gets a reference of its own, because slot 3 keeps holding the value while the
    // routine runs.
    d72pushvalue(ec, rc, d70addref(rc, rc.specialSlots[kSlot3]));
    d72pushint(ec, rc, offset);
    if (ec.errorFlag != 0) return;
    f60opnested(ec, rc, cache, kFieldRoutineOp);
    if (rc.valueStack.top > height) d72popdiscard(rc, rc.valueStack.top - height);
}

// Walks the elements firstIndex to lastIndex of the held field, runs the last field routine for
// each one found and judges the state bits it leaves. Elements without an input field are skipped,
// and if none is found the answer is false.
bool elementCheck(ExecContext& ec, RunContext& rc, CodeCache& cache, ElementCheck mode)
{
    const FormField held = rc.formField;
    const std::int32_t variable = held.variable;
    const std::int32_t first = held.firstIndex;
    const std::int32_t last = held.lastIndex;
    // Kept because preparing each element can change the current field; the anyFinished mode goes
    // back to this position.
    const std::int32_t began = rc.fieldTable.currentField;
    bool result = false;
    std::int32_t finished = 0;
    // A reversed range is an empty walk.
    for (std::int32_t i = first; i <= last && ec.errorFlag == 0; ++i) {
        std::int16_t p = 0;
        if (f71findfieldexact(rc, variable, i, p) != kFoundInput) continue;
        f71fieldfetch(rc, p);
        checkElement(ec, rc, cache);
        if (ec.errorFlag != 0) break;
        // Read after the routine has run, since a routine can set its field's state through sub-op
        // 17.
        const std::uint8_t state = f71posstate(rc, p);
        if (mode == ElementCheck::allFinished) {
            // The first unfinished element settles the answer as false and ends the walk, leaving
            // that field as the one last prepared.
            result = (state & kFinished) != 0;
            if (!result) break;
        } else if (mode == ElementCheck::anyFinished) {
            result = (state & kFinished) != 0;
            if (result) break;
            // An unfinished element sends the input back to the field where the walk began, so a
            // walk without success ends there and not on the last element.
            if (f71fetchinput(rc, began)) prepareField(ec, rc);
        } else {
            // Bit 0x10 on one element decides for true at once, whatever was counted before.
            if ((state & kState4) != 0) {
                result = true;
                break;
            }
            if ((state & kState2) != 0) ++finished;
            // True needs exactly one element with bit 0x04, known once the last one is reached. In
            // elements 1 to 3 with the second finished, the result is false at 2 and true at 3.
            result = finished == 1 && i == last;
            // A second finished element has just made the result false; that field is prepared
            // again so that input continues there.
            if (finished == 2) {
                prepareField(ec, rc);
                break;
            }
        }
    }
    // The outcome is marked on the whole range and not just on the elements visited, as the walk
    // may have stopped early. A reversed range marks nothing.
    if (first <= last) f71markrange(rc, variable, first, last, result ? 1 : 0);
    return result;
}

// --- the field step ------------------------------------------------------------------------

bool leftField(const RunContext& rc, const NavigationFlags& flags)
{
    const FormInputState& in = rc.formScreen.input;
    return !flags.leftRange && in.lastKeyCode == kCursorKey && in.menuChosen == 0;
}

void rangeStep(ExecContext& ec, RunContext& rc, CodeCache& cache, ElementCheck mode)
{
    const NavigationFlags flags = move(ec, rc);
    if (leftField(rc, flags)) {
        // On this early way out allFinished is answered from the current field alone, and the
        // other two modes answer true. Neither stepState nor rangeResult changes.
        pushBool(ec, rc, mode == ElementCheck::allFinished ? currentHas(rc, kFinished) : true);
        return;
    }
    FormInputState& in = input(rc);
    const bool result = elementCheck(ec, rc, cache, mode);
    if (ec.errorFlag != 0) return;
    in.rangeResult = result ? 1 : 0;
    pushBool(ec, rc, result);
    // Back to idle, so that steps 1 to 3 can read input again. A true result keeps the state as it
    // was.
    if (!result) in.stepState = kIdle;
}

// Each step pushes one result for the calling code, except that step 7 and unknown codes push
// nothing, step 5 pushes nothing when it jumps, and an error ends a step before its push.
void fieldStep(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t k)
{
    FormInputState& in = input(rc);
    switch (k) {
    case 0: d72pushint(ec, rc, in.stepState); return;
    case 1: {
        // Input is read just when idle; in other states the step answers from the last key,
        // without waiting for a new one.
        if (in.stepState == kIdle) {
            inputLoop(ec, rc, cache);
            if (ec.errorFlag != 0) return;
            move(ec, rc);
        }
        // The answer is whether the input ends. After an end key the state returns to idle,
        // otherwise it records that step 1 is done.
        const bool ends = endKey(rc) && in.stepState != kNeedsRoutine;
        in.stepState = ends ? kIdle : kAfterStep1;
        pushBool(ec, rc, ends);
        return;
    }
    case 2: {
        // Bit 0x08 on the current field forces a new input even when an earlier step has already
        // read one.
        if (in.stepState == kIdle || currentHas(rc, kState3)) inputLoop(ec, rc, cache);
        if (ec.errorFlag != 0) return;
        const std::int32_t current = rc.fieldTable.currentField;
        const std::int16_t element = f71posindex(rc, current);
        const std::int16_t variable = f71posvariable(rc, current);
        // Element 0 is passed as index -1. A field without a variable puts the null handle into
        // slot 3, so no value of another field stays there.
        const Handle value =
            variable == 0 ? kNullHandle : d73varget(ec, rc, variable, element == 0 ? -1 : element);
        if (ec.errorFlag != 0) return;
        setSlot(rc, kSlot3, value);
        in.stepState = kAfterInput;
        pushBool(ec, rc, true);
        return;
    }
    case 3: {
        NavigationFlags flags;
        // Read before the input loop, which can change state bits, so the choice below rests on
        // the state at entry.
        const bool finished = currentHas(rc, kFinished);
        if (in.stepState == kIdle && !finished) {
            inputLoop(ec, rc, cache);
            if (ec.errorFlag != 0) return;
            flags = move(ec, rc);
        } else if (in.stepState == kAfterInput && finished) {
            flags = move(ec, rc);
        }
        // True when the cursor is still on the current field after any navigation.
        pushBool(ec, rc, rc.cursorField == rc.fieldTable.currentField);
        const bool cursorKey = in.lastKeyCode == kCursorKey || in.lastKeyCode == kMouseKey;
        // A cursor or mouse move that did not set leftNumber goes back to idle for another input.
        // Any other key, or a menu choice, counts as leaving: state 5 with leftNumber set, 7
        // without.
        if (cursorKey && in.menuChosen == 0 && !flags.leftNumber) {
            in.stepState = kIdle;
        } else {
            in.stepState = flags.leftNumber ? kLeftNumber : kLeftField;
        }
        return;
    }
    case 4:
        pushBool(ec, rc, true);
        in.stepState = kIdle;
        return;
    case 5:
        // When a field is found its routine runs next, so no truth value is pushed and stepState
        // stays at 12.
        if (attentionJump(ec, rc)) return;
        pushBool(ec, rc, true);
        // State 7 is kept because sub-op 32 tests for it.
        if (in.stepState != kLeftField) in.stepState = kIdle;
        return;
    case 6: {
        // With an end key still recorded from before, a new input is read first. The key is then
        // tested again, since the loop may have replaced it.
        if (in.stepState == kIdle && endKey(rc)) {
            inputLoop(ec, rc, cache);
            if (ec.errorFlag != 0) return;
            move(ec, rc);
        }
        const bool ends = endKey(rc);
        in.stepState = ends ? kIdle : kAfterInput;
        pushBool(ec, rc, ends);
        return;
    }
    case 7: return;
    case 8: rangeStep(ec, rc, cache, ElementCheck::allFinished); return;
    case 9: rangeStep(ec, rc, cache, ElementCheck::anyFinished); return;
    case 10: rangeStep(ec, rc, cache, ElementCheck::oneFinished); return;
    case 11: pushBool(ec, rc, in.stepState != kAfterInput); return;
    default: return; // other step codes are ignored
    }
}

// --- pending jumps -------------------------------------------------------------------------

void takeNumberJump(ExecContext& ec, RunContext& rc)
{
    FormInputState& in = input(rc);
    if (in.pendingNumberJump <= 0) return;
    const std::int16_t target = in.pendingNumberJump;
    // Cleared before the jump so that it is taken once; otherwise the next sub-op 19 would jump
    // again.
    in.pendingNumberJump = 0;
    jumpTo(ec, rc, target);
}

void takeFieldJump(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    FormInputState& in = input(rc);
    // A number jump goes first. The field target stays pending and can be taken by a later sub-op
    // 18.
    if (in.pendingNumberJump != 0) return;
    // Fields without a routine are processed in turn; the chain ends at a
    // target that is not an input field, and after as many steps as the
    // form has fields.
    for (std::int32_t steps = 0;
         in.pendingFieldJump == kNoRoutine && steps < rc.fieldTable.lastField && ec.errorFlag == 0; ++steps) {
        // The target stays at -1 here, so the test after the loop returns without a jump.
        if (!f71fetchinput(rc, in.pendingFieldPosition)) break;
        prepareField(ec, rc);
        if (ec.errorFlag != 0) return;
        f71setstatebypos(rc, rc.fieldTable.currentField, kStateCodeChained);
        // Step 3 does the input and the navigation for the field. Nothing in this loop assigns
        // pendingFieldJump itself, so only the calls made here can move the chain on; the step
        // limit ends it if they do not.
        fieldStep(ec, rc, cache, 3);
        if (ec.errorFlag != 0) return;
        // Drops the truth value of step 3, which nobody reads here, to keep the stack level.
        d72popdiscard(rc, 1);
    }
    if (ec.errorFlag != 0 || in.pendingFieldJump <= 0) return;
    // The target is copied first because clearing wipes it, and clearing comes before the jump so
    // that the routine starts without a pending target.
    const std::int16_t target = in.pendingFieldJump;
    clearFieldTarget(rc);
    jumpTo(ec, rc, target);
}

// The field number of the entry at a position.
std::int16_t numberAt(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = f71orderentry(rc, position);
    return slot == 0 ? std::int16_t{0} : rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)].number;
}

// The field target of the field at a position: its routine (-1 for none)
// and position.
void targetField(RunContext& rc, std::int32_t position)
{
    const std::int16_t routine = routineAt(rc, position);
    // A routine word of 0 is stored as -1, because 0 would mean that no field is pending.
    input(rc).pendingFieldJump = routine != 0 ? routine : kNoRoutine;
    input(rc).pendingFieldPosition = i16(position);
}

// --- the first field routine and the start -------------------------------------------------

void firstFieldRoutine(ExecContext& ec, RunContext& rc)
{
    d72popdiscard(rc, 1);
    FormFieldTable& table = rc.fieldTable;
    std::int32_t p = 1;
    do {
        f50makecurrent(ec, rc, p);
        // Read back instead of using p, as the field made current need not be at p; the walk goes
        // on after the one actually chosen.
        const std::int32_t c = table.currentField;
        if (c > 0) {
            const std::uint8_t state = f71posstate(rc, c);
            // Open means no state bits at all, or bit 0x02 without a finished bit. State 0x08
            // alone is not open.
            const bool open = state == 0 || ((state & kState1) != 0 && (state & kFinished) == 0);
            const std::int16_t routine = routineAt(rc, c);
            if (open && isInput(rc, c) && routine > 0) {
                f61startfieldbypos(rc, c);
                jumpTo(ec, rc, routine);
            }
        }
        // With no current field p would become 1 again, and the test of currentField ends the loop
        // then. There is no break after a jump: the walk stops on the startField option or when
        // the positions run out.
        p = c + 1;
    } while (p <= table.lastField && table.currentField != 0 && !rc.formOptions.has(FormOption::startField));
}

void startProcessing(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    if (f62cancelonly(rc)) return;
    FormFieldTable& table = rc.fieldTable;
    FormInputState& in = input(rc);
    FormOptions& o = rc.formOptions;
    // Without input fields there is nothing to jump to: the menu is run once if there is one, else
    // a round without fields.
    if (table.inputCount == 0) {
        FormWindow& w = rc.formScreen.window;
        if (w.menuMode != 0) {
            in.menuState = 1;
            in.menuNumber = o.has(FormOption::menuShortcut) ? o.shortcutMenuNumber : std::int16_t{1};
            w.menuRequest = 1;
            f67menuinteract(ec, rc);
            if (ec.errorFlag == 0) in.menuChosen = d72popbool(rc) ? 1 : 0;
        } else {
            f62roundnofields(ec, rc, 1);
        }
        return;
    }
    std::int32_t start = 0;
    if (o.has(FormOption::startField)) {
        // With 1 here startField is itself a position; otherwise it is a variable to be looked up
        // with startFieldIndex.
        if (o.startFieldByNumber == 1) {
            start = o.startField;
        } else {
            std::int16_t position = 0;
            if (f71findfieldexact(rc, o.startField, o.startFieldIndex, position) == kFoundInput)
                start = position;
        }
        // An unusable start field falls back to 0, which makes the loop below choose the first
        // input field. With lastField 8, a start of 9 is dropped this way.
        if (start < 1 || start > table.lastField || !isInput(rc, start)) start = 0;
        // The option holds for one start and is cleared even if its field was unusable.
        o.clear(FormOption::startField);
    }
    for (std::int32_t p = 1; start == 0 && p <= table.lastField; ++p) {
        if (isInput(rc, p)) start = p;
    }
    if (start == 0) return;
    f71fieldfetch(rc, start);
    table.currentField = i16(start);
    // Both targets are set up here. When the field's number has a routine, that one is entered
    // first and the field target stays pending.
    in.pendingNumberJump = f71formcodeword(rc, rc.formField.number);
    targetField(rc, start);
    if (in.pendingNumberJump < 1) {
        takeFieldJump(ec, rc, cache);
    } else {
        takeNumberJump(ec, rc);
    }
}

// --- the lists of routines -----------------------------------------------------------------

// The count and words after the instruction; ip moves past them.
template <typename Store>
void loadWords(ExecContext& ec, CodeCache& cache, RunContext& rc, std::size_t capacity, Store store)
{
    std::int16_t n = 0;
    if (!d60operand(ec, rc, cache, 1, n)) return;
    const std::int32_t count = std::max<std::int32_t>(n, 0);
    std::array<std::int16_t, kFieldSlots> words{};
    const auto kept =
        static_cast<std::size_t>(std::min<std::int32_t>(count, static_cast<std::int32_t>(capacity)));
    for (std::size_t i = 0; i < kept; ++i) {
        // A failed read returns before anything is stored and leaves ip unmoved.
        if (!d60operand(ec, rc, cache, static_cast<std::int32_t>(i) + 2, words[i])) return;
    }
    store(std::span<const std::int16_t>(words.data(), kept));
    // Moves by the full count, not by the number kept, so ip lands behind the list even when some
    // words were dropped. A count of 3 moves it by 4, the count word included.
    rc.ip += count + 1;
}

void loadSlotRoutines(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    const bool noAttention = rc.formOptions.has(FormOption::noInput);
    loadWords(ec, cache, rc, kFieldSlots, [&](std::span<const std::int16_t> words) {
        f71setslotcodewords(rc, words);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A negative word marks its slot as needing attention, unless the form takes no input.
            // Slots count from 1, so words[0] belongs to slot 1.
            if (words[i] < 0 && !noAttention)
                f71setstate(rc, static_cast<std::int32_t>(i) + 1, kStateCodeAttention);
        }
    });
    if (ec.errorFlag != 0) return;
    const FormOptions& o = rc.formOptions;
    // In these three cases special value slot 6 is preset to 0.
    if (o.has(FormOption::printForm) || o.has(FormOption::noInput) || f62cancelonly(rc)) {
        HeapStatus status = HeapStatus::ok;
        setSlot(rc, kSlot6, d70makeint(0, status));
    }
}

// --- assign and show, re-filter --------------------------------------------------------------

void assignAndShow(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t first = -1;
    std::int16_t last = -1;
    if (!popReference(ec, rc, variable, first, last)) return;
    // The reference lies above the value on the stack, so it has to be popped first.
    Handle value = d72popvalue(rc);
    if (last == -1) {
        d73varset(ec, rc, variable, first, value);
    } else {
        for (std::int32_t k = std::min(first, last); k <= std::max(first, last) && ec.errorFlag == 0; ++k) {
            // Each element gets a reference of its own, and the popped one is released after the
            // loop, also after an error. The single assignment above hands over the popped
            // reference instead.
            d73varset(ec, rc, variable, k, d70addref(rc, value));
        }
        d70release(rc, value);
    }
    if (ec.errorFlag != 0) return;
    if (last < 1) {
        f50showvarfields(ec, rc, variable, first);
        return;
    }
    for (std::int32_t k = first; k <= last && ec.errorFlag == 0; ++k) f50showvarfields(ec, rc, variable, k);
}

void refilter(ExecContext& ec, RunContext& rc)
{
    FormFieldTable& table = rc.fieldTable;
    // The highlight is taken off while currentField still names the old field, because refiltering
    // can change which field a position stands for.
    if (table.currentField != 0) {
        f71fieldfetch(rc, table.currentField);
        f50unmarkfield(rc, rc.formField);
    }
    f71refilter(rc);
    move(ec, rc);
    // The position is read after the navigation, so it is the target found among the newly
    // filtered fields.
    f50makecurrent(ec, rc, input(rc).pendingFieldPosition);
}

// --- showing the fields of a variable ---------------------------------------------------------

bool inBar(const RunContext& rc, const FormField& f)
{
    const FormWindow& w = rc.formScreen.window;
    return w.barLength != 0 && f.position.row == w.barPos.row &&
           f79inspan(f.position.column, f.shownLength, w.barPos.column, w.barLength);
}

// Repaints the held field; in the highlight bar with the bar's element.
void repaintHeld(ExecContext& ec, RunContext& rc)
{
    FormField& f = rc.formField;
    if (!inBar(rc, f)) {
        f62showfield(ec, rc);
        return;
    }
    // The bar's attribute is borrowed for the painting alone. Without putting the own one back, a
    // later storeHeld would save the highlight as the field's attribute.
    const ScreenAttr own = f.attr;
    f62winattr(rc, WindowSlot::highlight, f.attr);
    f62showfield(ec, rc);
    f.attr = own;
}

// Writes the held copy back to its slot; without this, changes to length or columns would be lost
// at the next fetch.
void storeHeld(ExecContext& ec, RunContext& rc)
{
    bool ok = false;
    f71fieldstore(ec, rc, f71orderentry(rc, rc.formField.tableIndex), ok);
}

// The fields after position p on its line that show the same variable move
// by the change in length.
void shiftLine(ExecContext& ec, RunContext& rc, std::int32_t p, std::int32_t variable, std::int32_t row,
               std::int32_t delta)
{
    for (std::int16_t q = f71nextonrow(rc, p, kKindsAll, row); q != 0 && ec.errorFlag == 0;
         q = f71nextonrow(rc, q, kKindsAll, row)) {
        // Fields of other variables on the line keep their place.
        if (f71posvariable(rc, q) != variable) continue;
        f71fieldfetch(rc, q);
        FormField& f = rc.formField;
        // All three columns move together so that they stay in step. If the value shrank from 8 to
        // 5, delta is -3 and a field at column 20 goes to 17.
        f.formColumn = i16(f.formColumn + delta);
        f.screenColumn = i16(f.screenColumn + delta);
        f.position.column = i16(f.position.column + delta);
        repaintHeld(ec, rc);
        storeHeld(ec, rc);
    }
}

} // namespace

std::int32_t f50linkcheck() { return 219020602; }

void f50opfield(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop)
{
    FormInputState& in = input(rc);
    switch (subop) {
    case 1:
    case 2:
    case 5: return;
    case 4: rc.cursorField = rc.fieldTable.currentField; return;
    case 10:
    case 21: clearFieldTarget(rc); return;
    case 11:
        // Just the low byte is kept: 258 becomes 2.
        in.checkNumber = static_cast<std::uint8_t>(d72popint(rc) & 0xFF);
        in.pendingNumberJump = 0;
        return;
    case 12: assignAndShow(ec, rc); return;
    case 14: {
        std::int16_t variable = 0;
        std::int16_t index = -1;
        std::int16_t second = -1;
        if (!popReference(ec, rc, variable, index, second)) return;
        pushBool(ec, rc, focusField(ec, rc, variable, index));
        return;
    }
    case 15: {
        std::int32_t k = -1;
        // A value that cannot be converted becomes step -1, which fieldStep ignores without
        // pushing a result.
        if (!d72popintconv(ec, rc, k)) k = -1;
        fieldStep(ec, rc, cache, k);
        return;
    }
    case 16: firstFieldRoutine(ec, rc); return;
    case 17: {
        std::int32_t code = -1;
        if (!d72popintconv(ec, rc, code)) code = -1;
        f71setstatebypos(rc, rc.fieldTable.currentField, code);
        return;
    }
    case 18: takeFieldJump(ec, rc, cache); return;
    case 19: takeNumberJump(ec, rc); return;
    case 22: f50gotofield(ec, rc); return;
    case 23: {
        std::int32_t n = 0;
        if (!d72popintconv(ec, rc, n)) n = 0;
        in.pendingNumberJump = f71formcodeword(rc, n);
        return;
    }
    case 24: {
        std::int16_t variable = 0;
        std::int16_t index = 0;
        std::int16_t second = -1;
        // A value that is not a reference is not popped by this case; it just clears the saved
        // reference.
        if (d72topisref(rc) && d72popref(rc, variable, index, second)) {
            in.savedFieldVariable = variable;
            in.savedFieldIndex = index;
        } else {
            in.savedFieldVariable = 0;
            in.savedFieldIndex = 0;
        }
        return;
    }
    case 25: d72pushref(ec, rc, in.savedFieldVariable, in.savedFieldIndex, -1); return;
    case 26: loadSlotRoutines(ec, cache, rc); return;
    case 27: f71setslotflag(rc, kSlotFlagB0); return;
    case 28:
        loadWords(ec, cache, rc, kFormCodeWords,
                  [&rc](std::span<const std::int16_t> words) { f71setformcodewords(rc, words); });
        return;
    case 29: startProcessing(ec, rc, cache); return;
    case kListStepOp: f50liststep(ec, cache, rc); return;
    case 31: f71setslotflag(rc, kSlotFlagB1); return;
    // Not a pure test: the search runs in state 7 alone, and when it finds a field it changes
    // stepState to 12 and the answer is false.
    case 32: pushBool(ec, rc, in.stepState == kLeftField && attentionSearch(rc) == 0); return;
    case 33:
    case 34:
        // The number filter is emptied before all fields are given one kind, input for 33 and
        // protected for 34.
        rc.formOptions.filterNumbers.fill(0);
        f71setallkinds(rc, subop == 33 ? static_cast<std::uint8_t>(FieldKind::input)
                                       : static_cast<std::uint8_t>(FieldKind::protect));
        return;
    case 35: refilter(ec, rc); return;
    case 36:
    case 37: {
        std::int32_t position = 0;
        if (!d72popintconv(ec, rc, position)) position = 0;
        if (subop == 36) {
            f71makeinput(rc, position);
        } else {
            f71makeprotected(rc, position);
        }
        return;
    }
    default: f79opbad(kFieldGroup, subop, ec, rc); return;
    }
}

void f50showvarfields(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index)
{
    std::int16_t position = 0;
    if (f71findfieldexact(rc, variable, index, position) == kFoundNone || position <= 0) return;
    // The caller's held field is put back at the end, because painting works on the shared
    // rc.formField.
    const FormField held = rc.formField;
    constexpr FieldKindSet kShown = kKindsDisplay | kKindsInput | kKindsProtected;
    FormField shown;
    if (!f71fetchbykinds(rc, position, kShown, shown)) return;
    rc.formField = shown;
    const std::int16_t before = shown.shownLength;
    repaintHeld(ec, rc);
    const bool sized = shown.sizing == 1 || shown.sizing == 3;
    // Painting can change shownLength in the held field, while shown still has the values from
    // before. A length going from 4 to 7 gives a delta of 3.
    const std::int32_t delta = rc.formField.shownLength - before;
    if (ec.errorFlag == 0 && sized && delta != 0) storeHeld(ec, rc);
    // A continued value has its other pieces repainted in place; moving neighbours along the line
    // is done just for a value in one piece.
    if (shown.occurrences < 0) {
        for (std::int16_t p = f71nextpiece(rc, position, kShown, variable, index);
             p != 0 && ec.errorFlag == 0; p = f71nextpiece(rc, p, kShown, variable, index)) {
            f71fieldfetch(rc, p);
            repaintHeld(ec, rc);
        }
    } else if (sized && delta != 0) {
        shiftLine(ec, rc, position, variable, shown.formRow, delta);
    }
    rc.formField = held;
}

void f50keepstartfield(ExecContext&, RunContext& rc)
{
    // Outside form mode stepState is left alone, while the start field is set in both cases.
    if (rc.formMode != 0) input(rc).stepState = kIdle;
    f61startfieldbypos(rc, rc.formField.tableIndex);
}

void f50fieldcleanup(ExecContext& ec, RunContext& rc)
{
    if (rc.formMode == 0 || f71formcodeword(rc, 1) != 0) return;
    // Number 0 makes the search match the fields that belong to no number.
    input(rc).checkNumber = 0;
    attentionJump(ec, rc);
}

void f50gotofield(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int16_t second = -1;
    if (!popReference(ec, rc, variable, index, second)) return;
    FormInputState& in = input(rc);
    std::int16_t q = 0;
    int found = f71findfield(rc, variable, index, FieldMatch::relative, q);
    // If the relative search finds nothing usable, the saved reference is tried and q is
    // overwritten with its position.
    if (found != kFoundInput && found != kFoundProtected) {
        found = f71findfieldexact(rc, in.savedFieldVariable, in.savedFieldIndex, q);
    }
    const FormField& held = rc.formField;
    const bool field = found == kFoundInput || found == kFoundProtected;
    // The state tested is that of the field being left, not of the target: with bit 0x10 on the
    // held field the jump is dropped.
    if (!field || f71testposstate(rc, held.tableIndex, kState4)) {
        clearFieldTarget(rc);
        return;
    }
    targetField(rc, q);
    const std::int16_t number = numberAt(rc, q);
    // The routine of the number is needed just when the number changes. Going from number 2 to 3
    // sets the routine of 3; staying within 2 sets 0, so the field jump is not held back.
    in.pendingNumberJump = number == held.number ? std::int16_t{0} : f71formcodeword(rc, number);
    // Idle lets the next field step read input for the new field; a state of 5 or 7 would also
    // keep focusField from moving there.
    in.stepState = kIdle;
}

void f50refocus(ExecContext& ec, RunContext& rc)
{
    const FormInputState& in = input(rc);
    // The current field stays unchanged when stepState is 5 or 7 or the saved reference has no
    // input field.
    focusField(ec, rc, in.savedFieldVariable, in.savedFieldIndex);
}

std::int16_t f50pendingfieldjump(const RunContext& rc) { return rc.formScreen.input.pendingFieldJump; }
