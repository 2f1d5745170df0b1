// Initial cursor placement of the input rounds and the record of where a
// round ended.
#include "vfc72_cursor.h"

#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"

// Turns the placement request in rc.formScreen.input into a cursor position before an input round,
// and writes a new request from the end position afterwards. f72cursorstart tries a start field
// from the form's options, then the program's own request, then the first input field, and settles
// for no cursor when none of them gives a position. f72inputresult leaves a request by table
// position, so unless it is changed in between, the next round starts in the field where the last
// one ended.
std::int32_t f72linkcheck() { return 219020513; }

namespace {

constexpr auto kFieldArea = static_cast<std::uint8_t>(AreaKind::window);
constexpr ScreenPos kNoCursor{1, static_cast<std::uint8_t>(AreaKind::screen), 0, 0};

constexpr std::uint8_t kindByte(CursorPlacement kind) { return static_cast<std::uint8_t>(kind); }

// The part of the request that the options' start field replaces.
struct CursorRequest {
    std::uint8_t kind = 0;
    std::uint8_t byPosition = 1;
    std::int16_t field = 0;
    // With byPosition 0 the field is a variable and this is its element index; a search by
    // position does not read it.
    std::int16_t column = 0;
};

CursorRequest takeRequest(const FormInputState& in)
{
    return {in.placementKind, in.placeByPosition, in.placementField, in.placementColumn};
}

// Puts a request in place, its kind following how it names the field.
void putRequest(FormInputState& in, const CursorRequest& r)
{
    in.placeByPosition = r.byPosition;
    in.placementField = r.field;
    in.placementColumn = r.column;
    in.placementKind = kindByte(r.byPosition != 0 ? CursorPlacement::position : CursorPlacement::element);
}

bool firstInputField(const RunContext& rc, ScreenPos& pos)
{
    for (std::int32_t n = 1; n <= rc.fieldTable.lastField; ++n) {
        if (f71inputpos(rc, n, pos)) return true;
    }
    return false;
}

// Kind 2: the input field of the variable element; otherwise the element's
// value as a table position, or the first input field when it is no integer.
bool elementField(ExecContext& ec, RunContext& rc, ScreenPos& pos)
{
    const FormInputState& in = rc.formScreen.input;
    if (f71varinputpos(rc, in.placementField, in.placementColumn, pos)) return true;
    Handle value = d73varget(ec, rc, in.placementField, in.placementColumn);
    if (!d72pushvalue(ec, rc, value)) {
        // A failed push leaves the handle with this function, so it is released here; after a
        // successful push d72popintconv takes the value off the stack.
        d70release(rc, value);
        return firstInputField(rc, pos);
    }
    std::int32_t position = 0;
    if (!d72popintconv(ec, rc, position)) return firstInputField(rc, pos);
    // An element holding 3 selects table position 3; when no input field is there, the result is
    // false and f72cursorstart goes on to its fallbacks.
    return f71inputpos(rc, position, pos);
}

// Kind 4: the current field, at the mouse position when the last click of
// the round's area lies inside it.
bool currentField(RunContext& rc, std::uint8_t area, ScreenPos& pos)
{
    if (!f71fetchinput(rc, rc.fieldTable.currentField)) return false;
    const FormField& f = rc.formField;
    pos = f79screenpos(kFieldArea, f.screenRow, f.screenColumn);
    ScreenPos& mouse = rc.formScreen.input.mousePos;
    // Both edges are inclusive: with screenColumn 10 and shownLength 5, clicks in columns 10 to 15
    // count.
    if (f.flagB0 == 0 && mouse.area == area && mouse.row == f.screenRow && mouse.column >= f.screenColumn &&
        mouse.column <= f.screenColumn + f.shownLength) {
        pos = mouse;
        // Uses the click up, so a later round without a new click starts at the field's first
        // column.
        mouse = f79screenpos(static_cast<std::uint8_t>(AreaKind::screen), 0, 0);
    }
    return true;
}

bool placeByKind(ExecContext& ec, RunContext& rc, std::uint8_t area, ScreenPos& pos)
{
    FormInputState& in = rc.formScreen.input;
    switch (static_cast<CursorPlacement>(in.placementKind)) {
    case CursorPlacement::firstField: return firstInputField(rc, pos);
    case CursorPlacement::position: return f71inputpos(rc, in.placementField, pos);
    case CursorPlacement::element: return elementField(ec, rc, pos);
    case CursorPlacement::elementOnly:
        // The kind changes before the search, so even after a failed search the next round with
        // this request may take the element's value as a position.
        in.placementKind = kindByte(CursorPlacement::element);
        return f71varinputpos(rc, in.placementField, in.placementColumn, pos);
    case CursorPlacement::currentField: return currentField(rc, area, pos);
    // The result is true so that f72cursorstart does not fall back to the first input field.
    case CursorPlacement::none: pos = kNoCursor; return true;
    }
    // f72setkind stores its byte unchecked; a value outside the enum ends here and leads to the
    // first input field.
    return false;
}

} // namespace

void f72cursorstart(ExecContext& ec, RunContext& rc, std::uint8_t area, ScreenPos& pos)
{
    FormInputState& in = rc.formScreen.input;
    FormOptions& options = rc.formOptions;
    const bool fromOptions = options.has(FormOption::startField);
    // Must be copied before putRequest overwrites the input state. When the start field is found,
    // the option's request stays in place instead.
    const CursorRequest kept = takeRequest(in);
    if (fromOptions) {
        putRequest(in,
                   CursorRequest{0, options.startFieldByNumber, options.startField, options.startFieldIndex});
    }
    const ScreenPos start{1, area, 0, 0};
    pos = start;
    bool found = placeByKind(ec, rc, area, pos);
    if (fromOptions && !found) {
        // The start field names no input field: the program's own request
        // serves this round.
        putRequest(in, kept);
        pos = start;
        found = placeByKind(ec, rc, area, pos);
    }
    options.clear(FormOption::startField);
    if (!found && !firstInputField(rc, pos)) pos = kNoCursor;
}

void f72inputresult(RunContext& rc, const ScreenPos& end)
{
    FormInputState& in = rc.formScreen.input;
    in.placementKind = kindByte(CursorPlacement::position);
    in.lastCursorRow = end.row;
    in.lastCursorColumn = end.column;
    in.placeByPosition = 1;
    // Position 0 is recorded first, so both early returns below leave a complete "no field"
    // result.
    in.placementField = 0;
    rc.cursorField = 0;
    if (end.area != kFieldArea) return;
    const std::int16_t position = f71findatscreen(rc, end.row, end.column);
    if (position == 0) return;
    in.placementField = position;
    rc.cursorField = position;
}

void f72setkind(RunContext& rc, std::uint8_t kind) { rc.formScreen.input.placementKind = kind; }

std::uint8_t f72getkind(const RunContext& rc) { return rc.formScreen.input.placementKind; }

void f72requestreset(RunContext& rc)
{
    FormInputState& in = rc.formScreen.input;
    in.lastCursorRow = 1;
    in.lastCursorColumn = 2;
    in.placementKind = kindByte(CursorPlacement::firstField);
    in.placeByPosition = 1;
    in.placementField = 0;
    in.savedCursorField = 0;
}

std::int32_t f72footerrow(const FormWindow& window, std::int32_t formRow)
{
    // With formHeight 30, window height 20 and 2 footer rows, form rows 29 and 30 become rows 19
    // and 20, while row 28 stays 28.
    if (window.footerRows > 0 && formRow >= window.formHeight - window.footerRows + 1) {
        return formRow + window.height - window.formHeight;
    }
    return formRow;
}
