// Scrolling lists: the list step of form mode and its scroll computation.
#include "vfc50_lists.h"

#include <algorithm>

#include "message_numbers.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg84_settings.h"
#include "vfc50_fieldinput.h"
#include "vfc50_navigate.h"
#include "vfc60_dispatch.h"
#include "vfc61_options.h"
#include "vfc62_keys.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"
#include "vin52_layoutkeys.h"

namespace {

// Runs one list step for the field under the cursor. f50liststep pops the operands into a
// ListRequest, f50listscroll turns the ending key into a new top offset and a cursor row, and
// f50liststep then stores the top, rebuilds the form and moves the cursor. The request carries the
// results between the two, and rc.formField has to stay the list's field until the scroll is
// computed. Operands come off the value stack in a fixed order, so a null one is popped like the
// rest.
constexpr std::uint8_t kMessageSlot1Put = 10; // group 18: pop into message slot 1
constexpr std::uint8_t kFirstNonKeyCode = 50;

constexpr std::uint8_t sub(NavigationKey k) { return static_cast<std::uint8_t>(k); }

// Clamps instead of wrapping, so an operand of 40000 becomes 32767 and not a negative count.
std::int16_t narrow(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// A popped value as an integer; false for null or a value that does not
// convert.
bool popOptionalInt(ExecContext& ec, RunContext& rc, std::int32_t& value)
{
    Handle h = d72popvalue(rc);
    if (h == kNullHandle) return false;
    HeapStatus status = HeapStatus::ok;
    // The status stays local: a value that does not convert counts as absent, and value keeps what
    // the caller put there. The handle is released on both outcomes.
    d72convertinplace(ec.commonState, rc, h, BlockType::integer, status);
    const bool converted = status == HeapStatus::ok && h != kNullHandle;
    if (converted) value = d70intvalue(h);
    d70release(rc, h);
    return converted;
}

// A popped program key number as a key code; not given for null.
void popKey(ExecContext& ec, RunContext& rc, std::uint8_t& given, std::uint8_t& code)
{
    std::int32_t number = 0;
    given = popOptionalInt(ec, rc, number) ? 1 : 0;
    code = given != 0 ? f62keynumber(number) : kNoListKey;
}

// The integer the top variable element holds; false for null or a value
// that does not convert.
bool readTop(ExecContext& ec, RunContext& rc, const ListRequest& r, std::int16_t& top)
{
    if (!d72pushvalue(ec, rc, d73varget(ec, rc, r.topVariable, r.topIndex))) return false;
    std::int32_t value = 0;
    if (!popOptionalInt(ec, rc, value)) return false;
    top = narrow(value);
    return true;
}

// The target search of the field navigation from the field under the
// cursor, which stays the held field.
struct Target {
    FormField field{};
    bool found = false;
};

Target searchTarget(ExecContext& ec, RunContext& rc, std::uint8_t subcode)
{
    // f50nextfield may replace rc.formField while it searches, so the held field is put back for
    // direction and f50listscroll, which go on reading it.
    const FormField held = rc.formField;
    Target t;
    f50nextfield(ec, rc, subcode, held.tableIndex, t.field, t.found);
    rc.formField = held;
    return t;
}

bool sameList(const FormField& a, const FormField& b)
{
    return a.variable == b.variable && a.firstIndex == b.firstIndex && a.lastIndex == b.lastIndex;
}

// The first match decides. A list that ends before the field's last row comes first, because there
// a plain field move could land on an unfilled row. Page keys are tested before the given top and
// bottom keys, so a key that is both pages.
ListDirection direction(ExecContext& ec, RunContext& rc, const ListRequest& r, Target& target)
{
    const FormField& f = rc.formField;
    const FormInputState& in = rc.formScreen.input;
    const FormWindow& w = rc.formScreen.window;
    const std::uint8_t s = in.lastKeySub;
    const std::uint8_t code = in.lastKeyCode;
    if (r.elementCount < f.lastIndex) {
        // A short list: the cursor leaves its last filled row or its first row.
        const bool onward = s == sub(NavigationKey::crsRight) || s == sub(NavigationKey::nextField);
        const bool back = s == sub(NavigationKey::crsLeft) || s == sub(NavigationKey::prevField);
        // With index base 0 and 4 elements in rows 1 to 10, moving on from row 4 gives 4 >= 4. If
        // the search then finds row 5 of the same list, the step is onFromLast; a target outside
        // the list falls through to the tests below.
        if (onward && f.indexBase + r.currentRow >= r.elementCount) {
            target = searchTarget(ec, rc, s);
            if (!target.found || sameList(f, target.field)) return ListDirection::onFromLast;
        } else if (back && r.currentRow == r.firstListRow) {
            target = searchTarget(ec, rc, s);
            if (!target.found || sameList(f, target.field)) return ListDirection::backFromFirst;
        }
    }
    if (s == sub(NavigationKey::crsUp) && r.currentRow == r.firstListRow) return ListDirection::lineUp;
    // currentRow is compared with pageSize, so the rows are taken to count from 1. The second test
    // catches the last filled row of a short list.
    if (s == sub(NavigationKey::crsDown) && (r.currentRow == r.pageSize || f.index >= r.elementCount)) {
        return ListDirection::lineDown;
    }
    if (code < kFirstNonKeyCode && i52inset(w.upKeys, code)) return ListDirection::pageUp;
    if (code < kFirstNonKeyCode && i52inset(w.downKeys, code)) return ListDirection::pageDown;
    if (r.topKeyGiven != 0 && r.topKey == code) return ListDirection::first;
    if (r.bottomKeyGiven != 0 && r.bottomKey == code) return ListDirection::last;
    return ListDirection::none;
}

void listMessage(ExecContext& ec, RunContext& rc, std::int32_t number)
{
    f79pushmessage(ec, rc, number);
    d84msgslot(ec, rc, kMessageSlot1Put);
}

} // namespace

// Elements 1 to 10 with index base 0 and the cursor on index 4 give pageSize 10, firstListRow 1
// and currentRow 4. Runs before the optional operands are popped, since those overwrite the
// defaults.
void f50listrequest(const RunContext& rc, ListRequest& r)
{
    const FormField& f = rc.formField;
    r.elementCount = kListElements;
    r.pageSize = narrow(f.lastIndex - f.firstIndex + 1);
    r.firstListRow = narrow(f.firstIndex - f.indexBase);
    r.currentRow = narrow(f.index - f.indexBase);
    r.cursorRow = 0;
    r.topKeyGiven = 0;
    r.topKey = kNoListKey;
    r.bottomKeyGiven = 0;
    r.bottomKey = kNoListKey;
}

bool f50listscroll(ExecContext& ec, RunContext& rc, ListRequest& r)
{
    r.border = ListBorder::none;
    std::int16_t top = 0;
    const bool isInteger = readTop(ec, rc, r, top);
    // A top that is not an integer counts as 0 and makes the result true even when nothing
    // scrolls, so the caller stores a proper number.
    r.oldTop = isInteger ? top : std::int16_t{0};
    r.newTop = r.oldTop;
    Target target;
    r.direction = direction(ec, rc, r, target);

    const FormField& f = rc.formField;
    const std::int32_t t = r.oldTop;
    const std::int32_t n = r.elementCount;
    const std::int32_t p = r.pageSize;
    // The offset that puts the last element on the last row: 30 elements on a page of 10 give 20,
    // and a page down from 15 stops there instead of at 25. A list shorter than its page gives a
    // negative value, so top 0 is already the bottom border.
    const std::int32_t lastTop = n - p;
    switch (r.direction) {
    case ListDirection::lineUp:
        if (t > 0) {
            r.newTop = narrow(t - 1);
        } else {
            r.border = ListBorder::top;
        }
        break;
    case ListDirection::lineDown:
        if (t < lastTop) {
            r.newTop = narrow(t + 1);
        } else {
            r.border = ListBorder::bottom;
        }
        break;
    case ListDirection::pageDown:
        if (t < lastTop) {
            r.newTop = narrow(t + p > lastTop ? lastTop : t + p);
        } else {
            r.border = ListBorder::bottom;
        }
        break;
    case ListDirection::pageUp:
        if (t >= p) {
            r.newTop = narrow(t - p);
        } else if (t > 0) {
            r.newTop = 0;
        } else {
            r.border = ListBorder::top;
        }
        break;
    case ListDirection::first:
        if (r.newTop == 0) {
            r.border = ListBorder::top;
        } else {
            r.newTop = 0;
            r.cursorRow = r.firstListRow;
        }
        break;
    case ListDirection::last:
        if (r.newTop >= lastTop) {
            r.border = ListBorder::bottom;
        } else {
            r.newTop = narrow(lastTop);
            r.cursorRow = narrow(r.firstListRow + p - 1);
        }
        break;
    case ListDirection::backFromFirst: {
        // A backward move that wraps can land on an unfilled row: with 4 elements in rows 1 to 10
        // the target is index 10, and 10 >= 4 sends the cursor to row 4. Without such a target it
        // stays on the first row.
        const std::int32_t filled = std::min(p, n);
        const bool toLast = target.found && target.field.variable == f.variable &&
                            target.field.index >= filled + f.firstIndex - 1;
        r.cursorRow = toLast ? narrow(filled) : r.firstListRow;
        break;
    }
    case ListDirection::onFromLast:
        if (target.found && target.field.variable == f.variable && target.field.index == f.index + 1) {
            r.cursorRow = rc.formScreen.input.navigationWrap != 0 ? r.firstListRow : narrow(p);
        }
        break;
    case ListDirection::none: break;
    }

    if (r.border == ListBorder::top) {
        r.cursorRow = r.firstListRow;
        listMessage(ec, rc, msg::kTopOfList);
    } else if (r.border == ListBorder::bottom) {
        // With index base 0 and first row 1, a page of 10 gives row 10 for 30 elements and row 4
        // for 4 elements.
        r.cursorRow = narrow(std::min(p, n - f.indexBase) + r.firstListRow - 1);
        listMessage(ec, rc, msg::kBottomOfList);
    }
    // The rebuild after a scroll replaces the held field, so the cursor's old row is requested
    // explicitly.
    if (r.cursorRow == 0 && r.newTop != r.oldTop) r.cursorRow = r.currentRow;
    return !isInteger || r.newTop != r.oldTop;
}

void f50liststep(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    ListRequest r;
    std::int16_t second = -1;
    if (!d72popref(rc, r.topVariable, r.topIndex, second)) {
        d72heaperror(ec, rc, HeapStatus::notBlock);
        return;
    }
    f50listrequest(rc, r);
    std::int32_t optional = 0;
    if (!d72popintconv(ec, rc, optional)) optional = 0;
    std::int32_t value = 0;
    // The operand is popped before anything is assigned: a null comes off the stack and the
    // default from f50listrequest stays.
    if (optional >= 1 && popOptionalInt(ec, rc, value)) r.elementCount = narrow(value);
    if (optional >= 2 && popOptionalInt(ec, rc, value)) r.pageSize = narrow(value);
    popKey(ec, rc, r.topKeyGiven, r.topKey);
    popKey(ec, rc, r.bottomKeyGiven, r.bottomKey);

    // The rebuild replaces the held field: the list is the one the cursor
    // was on.
    const FormField list = rc.formField;
    const bool changed = f50listscroll(ec, rc, r);
    if (ec.errorFlag != 0) return;
    if (changed) {
        HeapStatus status = HeapStatus::ok;
        const Handle top = d70makeint(r.newTop, status);
        d73varset(ec, rc, r.topVariable, r.topIndex, top);
        if (ec.errorFlag != 0) return;
        // A top that goes from -1 to 0 is stored without a rebuild.
        if (!(r.oldTop == -1 && r.newTop == 0)) f60runblock(ec, rc, cache);
        if (ec.errorFlag != 0) return;
    }
    // With elements 1 to 10 and 4 filled, 5 to 10 become protected. The variable's earlier
    // protection goes first, so a list that grew to 6 elements opens rows 5 and 6 again.
    if (r.newTop == r.oldTop && list.firstIndex <= r.elementCount && r.elementCount < list.lastIndex) {
        // The rows after the last element take no input.
        f61removeprotected(rc, list.variable);
        f61addprotected(rc, list.variable, r.elementCount + 1, list.lastIndex);
        f71refilter(rc);
    }
    if (r.cursorRow > 0) {
        if (d72pushref(ec, rc, list.variable, r.cursorRow, -1) != HeapStatus::ok) return;
        f50gotofield(ec, rc);
    }
}
