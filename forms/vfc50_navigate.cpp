// Field navigation in form mode: the target search by the ending key, the
// move that sets the pending jumps, and marking and unmarking the current
// field.
#include "vfc50_navigate.h"

#include <algorithm>
#include <cstdlib>

#include "vfc62_display.h"
#include "vfc62_keys.h"
#include "vfc62_window.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"
#include "vin50_screen.h"

namespace {

// Finds the input field that the ending key leads to, and paints the marking of the field open for
// input. f50navigate runs f50nextfield from the held field and turns a found target into pending
// jumps; it does not move the cursor itself. The searches use rc.formField as their reference,
// while candidates are fetched into a separate record. f50makecurrent unmarks the old field and
// chooses the current one, and f50markcurrent paints the field that is held when it is called.
constexpr std::uint8_t kEnterCode = 15;
constexpr std::uint8_t kEnterSub = 2;
constexpr std::uint8_t kPlacementCurrent = 4; // cursor on the current field

bool isKey(std::uint8_t subcode, NavigationKey key) { return subcode == static_cast<std::uint8_t>(key); }

// Only the magnitude counts here; the marking code below reads a negative sign as an element with
// further pieces on the screen.
bool single(const FormField& f) { return std::abs(f.occurrences) == 1; }

// forwardOnly counts as a move although f50nextfield finds no target for it, so f50navigate leaves
// the pending jumps alone instead of clearing them.
bool moves(std::uint8_t s)
{
    using K = NavigationKey;
    for (K k : {K::crsUp, K::crsDown, K::crsRight, K::crsLeft, K::forwardOnly, K::nextField, K::prevField,
                K::mouseClick, K::mouseDouble}) {
        if (isKey(s, k)) return true;
    }
    return false;
}

// The input field at position p as a candidate; the held FormField stays.
bool candidateAt(RunContext& rc, std::int32_t p, FormField& out)
{
    const FormField held = rc.formField;
    const bool ok = f71fetchbykinds(rc, p, kKindsInput, out);
    rc.formField = held;
    return ok;
}

// The reference's first or last column, or the last cursor column, lies in
// the candidate's columns.
bool columnsOverlap(const RunContext& rc, const FormField& r, const FormField& t)
{
    // A narrow candidate below the middle of a wide reference matches through the cursor column
    // alone: a reference at column 10 with length 20 tests 10 and 30, and both miss a candidate at
    // column 15 with length 5.
    const std::int32_t b = t.position.column;
    const std::int32_t w = t.shownLength;
    const std::int32_t first = r.position.column;
    return f79inrange(first, b, w) || f79inrange(first + r.shownLength, b, w) ||
           f79inrange(rc.formScreen.input.lastCursorColumn, b, w);
}

// The end of one search pass.
enum class Pass : std::uint8_t { found, exhausted, stopped };

// A step of the backward or forward search over candidate t: a single
// reference decides, any other reference is replaced by the candidate.
bool stepDecides(RunContext& rc, const FormField& t, bool overlap)
{
    // r refers to the held field itself, so the assignment below changes the reference for the
    // next candidate. With a reference at 7 that is not single and single fields at 6 and 5, 6
    // becomes the reference and 5 is the target of CRSLEFT.
    const FormField& r = rc.formField;
    if (single(r)) return single(t) && (!overlap || columnsOverlap(rc, r, t));
    rc.formField = t;
    return false;
}

// p is lowered before the fetch, so the start position is not examined; a wrapped pass starts at
// lastField + 1 to include the last field. Unless the result is found, t may hold a rejected
// candidate.
Pass backward(RunContext& rc, std::uint8_t s, std::int32_t p, FormField& t)
{
    const bool overlap = isKey(s, NavigationKey::crsUp);
    while (p > 1) {
        --p;
        if (!candidateAt(rc, p, t)) continue;
        if (stepDecides(rc, t, overlap)) return Pass::found;
    }
    return Pass::exhausted;
}

Pass forward(RunContext& rc, std::uint8_t s, std::int32_t p, FormField& t)
{
    if (isKey(s, NavigationKey::forwardOnly)) return Pass::exhausted;
    const std::int32_t last = rc.fieldTable.lastField;
    while (p < last) {
        ++p;
        if (!candidateAt(rc, p, t)) continue;
        if (!isKey(s, NavigationKey::crsDown) || single(rc.formField)) {
            if (stepDecides(rc, t, isKey(s, NavigationKey::crsDown))) return Pass::found;
            continue;
        }
        // CRSDOWN from a piece of a longer value: the field of the value's
        // first element becomes the reference and the search goes on after
        // it, never backward; without such a field there is no target.
        std::int16_t q = 0;
        if (f71findfieldexact(rc, rc.formField.variable, rc.formField.firstIndex, q) != kFoundInput) {
            // stopped differs from exhausted in that the caller does not wrap after it.
            return Pass::stopped;
        }
        FormField first;
        if (!candidateAt(rc, q, first)) return Pass::stopped;
        rc.formField = first;
        // Taking the larger position keeps p rising, which ends the loop. With p at 5, a first
        // element at 8 continues the search at 9, and one at 3 continues it at 6.
        p = std::max<std::int32_t>(p, q);
    }
    return Pass::exhausted;
}

// The first input field on the mouse's row whose columns lie inside the
// highlight bar.
std::int16_t inputInBar(const RunContext& rc, std::int32_t row)
{
    const FormWindow& w = rc.formScreen.window;
    const FormFieldTable& table = rc.fieldTable;
    for (std::int32_t p = 1; p <= table.lastField; ++p) {
        const std::int16_t slot = f71orderentry(rc, p);
        if (slot == 0) continue;
        // Order entries are slot numbers from 1, with 0 for none. The slots are read directly, so
        // the held field is not touched.
        const FieldSlot& s = table.slots[static_cast<std::size_t>(slot - 1)];
        if (s.kind == static_cast<std::uint8_t>(FieldKind::input) && s.screenRow == row &&
            f79inspan(s.screenColumn, s.shownLength, w.barPos.column, w.barLength)) {
            return static_cast<std::int16_t>(p);
        }
    }
    return 0;
}

// The input field under the last mouse position, as a candidate.
bool underMouse(RunContext& rc, FormField& t)
{
    const ScreenPos& m = rc.formScreen.input.mousePos;
    const FormWindow& w = rc.formScreen.window;
    // A field exactly under the mouse wins. The bar's columns are tried when there is none, and
    // then on the mouse's row, not on the row of the bar.
    std::int16_t p = f71findatscreen(rc, m.row, m.column);
    if (p == 0 && m.area == static_cast<std::uint8_t>(AreaKind::window) &&
        f79inrange(m.column, w.barPos.column, w.barLength)) {
        p = inputInBar(rc, m.row);
    }
    return p != 0 && candidateAt(rc, p, t);
}

bool inHighlightBar(const RunContext& rc, const FormField& f)
{
    const FormWindow& w = rc.formScreen.window;
    return w.barLength != 0 && f.position.row == w.barPos.row &&
           f79inspan(f.position.column, f.shownLength, w.barPos.column, w.barLength);
}

// Sets the attribute of a field's cells (at most screen columns - 1).
void paintAttr(const FormField& f, ScreenAttr attr)
{
    // On a screen of 80 columns at most 79 cells are painted, and a negative length paints none.
    const std::int32_t limit = f62screensize().columns - 1;
    i50setattr(f.position, std::clamp<std::int32_t>(f.shownLength, 0, limit), attr);
}

// The attribute of each further piece of the held field's variable element.
template <typename Attr> void eachPiece(RunContext& rc, const FormField& f, Attr attrOf)
{
    const FormField held = rc.formField;
    for (std::int16_t p = f71nextpiece(rc, f.tableIndex, kKindsInput, f.variable, f.index); p != 0;
         p = f71nextpiece(rc, p, kKindsInput, f.variable, f.index)) {
        FormField piece;
        if (!f71fetchbykinds(rc, p, kKindsInput, piece)) continue;
        // f can be rc.formField itself, as in f50markcurrent. Restoring here lets attrOf and the
        // next f71nextpiece call see the original variable and index instead of those of the
        // piece.
        rc.formField = held;
        paintAttr(piece, attrOf(piece));
    }
    rc.formField = held;
}

} // namespace

void f50nextfield(ExecContext&, RunContext& rc, std::uint8_t s, std::int32_t from, FormField& candidate,
                  bool& found)
{
    using K = NavigationKey;
    found = false;
    const bool wrap = rc.formScreen.input.navigationWrap != 0;
    if (isKey(s, K::crsUp) || isKey(s, K::crsLeft) || isKey(s, K::prevField)) {
        Pass pass = backward(rc, s, from, candidate);
        // The second pass covers the whole table, including the start position, so with wrapping
        // on a lone single field can be its own target.
        if (pass == Pass::exhausted && wrap) pass = backward(rc, s, rc.fieldTable.lastField + 1, candidate);
        found = pass == Pass::found;
    } else if (isKey(s, K::crsDown) || isKey(s, K::crsRight) || isKey(s, K::nextField)) {
        Pass pass = forward(rc, s, from, candidate);
        if (pass == Pass::exhausted && wrap) pass = forward(rc, s, 0, candidate);
        found = pass == Pass::found;
    } else if (isKey(s, K::mouseClick)) {
        // A click outside the input fields yields the start field itself when that is an input
        // field.
        found = underMouse(rc, candidate) || candidateAt(rc, from, candidate);
    } else if (isKey(s, K::mouseDouble)) {
        if (underMouse(rc, candidate)) {
            FormInputState& in = rc.formScreen.input;
            // A double click on a field is turned into the Enter key and found stays false, so the
            // cursor does not move. Code, sub-code and key name are changed together to keep them
            // in step.
            in.lastKeyCode = kEnterCode;
            in.lastKeySub = kEnterSub;
            f62setlastkeyname(rc, kEnterCode, kEnterSub);
        }
    }
}

void f50navigate(ExecContext& ec, RunContext& rc, NavigationFlags& flags)
{
    flags = NavigationFlags{};
    FormInputState& in = rc.formScreen.input;
    // Only the field target is cleared here; a pending number jump stays.
    if (in.menuChosen != 0 || !moves(in.lastKeySub)) {
        in.pendingFieldJump = 0;
        in.pendingFieldPosition = 0;
        return;
    }
    if (rc.cursorField == 0) rc.cursorField = 1;
    if (rc.formField.tableIndex != rc.cursorField) f71fieldfetch(rc, rc.cursorField);
    FormField target;
    bool found = false;
    f50nextfield(ec, rc, in.lastKeySub, rc.formField.tableIndex, target, found);
    if (!found) return;
    // The search may have replaced the held field, so both flags compare the target with the final
    // reference, not always with the field the cursor left.
    const FormField& r = rc.formField;
    flags.leftNumber = r.number != target.number;
    flags.leftRange = r.firstIndex != 0 && r.lastIndex != 0 && r.variable != target.variable;
    if (flags.leftNumber) in.pendingNumberJump = f71formcodeword(rc, target.number);
    // -1 marks a target without a routine, which keeps it apart from 0, the value for no pending
    // jump.
    in.pendingFieldJump = target.slotWord != 0 ? target.slotWord : std::int16_t{-1};
    in.pendingFieldPosition = target.tableIndex;
}

void f50makecurrent(ExecContext&, RunContext& rc, std::int32_t position)
{
    FormFieldTable& table = rc.fieldTable;
    // The fetch makes the old current field the held one, as f50unmarkfield needs its attribute
    // and place. The field that was held before is not put back.
    if (table.currentField != 0 && f71fetchinput(rc, table.currentField)) f50unmarkfield(rc, rc.formField);
    for (std::int32_t q = std::max(position, 1); q <= table.lastField; ++q) {
        if (f71poskind(rc, q) != static_cast<std::uint8_t>(FieldKind::input)) continue;
        const FormField held = rc.formField;
        if (!f71fetchinput(rc, q)) continue;
        if (single(rc.formField)) {
            table.currentField = static_cast<std::int16_t>(q);
            return;
        }
        // A field that is not single is rejected, and the previous held field returns before the
        // next position is tried.
        rc.formField = held;
    }
    table.currentField = static_cast<std::int16_t>(position);
}

void f50unmarkfield(RunContext& rc, const FormField& field)
{
    ScreenAttr attr = field.attr;
    // Inside the highlight bar the field goes back to the bar's attribute. The input flag is
    // removed afterwards, so it is off whichever attribute was taken.
    if (inHighlightBar(rc, field)) f62winattr(rc, WindowSlot::highlight, attr);
    attr.flags = static_cast<std::uint8_t>(attr.flags & ~kFlagInput0);
    paintAttr(field, attr);
    if (field.occurrences >= 0) return;
    eachPiece(rc, field, [](const FormField& piece) {
        ScreenAttr a = piece.attr;
        a.flags = static_cast<std::uint8_t>(a.flags & ~kFlagInput0);
        return a;
    });
}

void f50markcurrent(RunContext& rc)
{
    FormField& f = rc.formField;
    rc.fieldTable.currentField = f.tableIndex;
    // currentField is set before the bar moves, and the attributes are painted after it, so the
    // input marking lies on top of the bar.
    f62movebar(rc);
    const bool repeated = f.occurrences < 0 && rc.formScreen.window.markRepeated != 0;
    auto marked = [&rc, repeated](const FormField& field) {
        ScreenAttr a = field.attr;
        f62winattr(rc, WindowSlot::input, a);
        a.flags = static_cast<std::uint8_t>(a.flags | kFlagInput0 | (repeated ? kFlagField3 : 0));
        return a;
    };
    paintAttr(f, marked(f));
    rc.formScreen.input.placementKind = kPlacementCurrent;
    if (f.occurrences < 0) eachPiece(rc, f, marked);
}
