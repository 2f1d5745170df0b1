// Field painting and form display.
#include "vfc62_display.h"

#include <algorithm>
#include <array>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vfc61_options.h"
#include "vfc62_window.h"
#include "vfc63_helpers.h"
#include "vfc71_fields.h"
#include "vfc74_convert.h"
#include "vin06_sets.h"
#include "vin50_screen.h"
#include "vin53_cells.h"
#include "vin56_decoration.h"

namespace {

// A protected field with this element is stripped of its element and shown length in
// f62formdisplay before it is shown.
constexpr std::uint8_t kHiddenElement = 14;
constexpr std::uint8_t kMessageElement1 = 4;
constexpr std::uint8_t kMessageElement2 = 5;
constexpr std::uint8_t kPlainElement = 1;
// Shares its bit with the input-field marker, so setting it on an input field changes nothing
// further.
constexpr std::uint8_t kFlagRepeated = kFlagField3; // display flag 3

// Saturates instead of wrapping: 40000 becomes 32767, not a negative position or length.
std::int16_t i16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

bool printed(const RunContext& rc) { return rc.formOptions.has(FormOption::printForm); }

// Either part alone counts as a format; a field has none when both the kind and the argument are
// at their "none" values.
bool hasFormat(const FormField& f) { return !(f.formatKind == kFormatNone && f.formatArg == kFormatArgNone); }

// The presentation of an element needs an attribute the terminal cannot show.
bool unshowable(std::uint8_t element)
{
    std::uint8_t attributes = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    i06elementattr(element, attributes, foreground, background);
    const std::uint8_t needed = attributes & (kAttrBright | kAttrInverse | kAttrUnderline | kAttrBlink);
    // What remains after masking are the needed attributes the terminal lacks; one missing bit is
    // enough for true.
    return (needed & ~screenState().termInfo.properties) != 0;
}

// The slot at order position n (1..255).
const FieldSlot& slotAt(const FormFieldTable& table, std::int32_t n)
{
    // The order list and the slot numbers both count from 1. n is not checked here, so callers
    // compare it with lastField first.
    const std::int16_t slot = table.order[static_cast<std::size_t>(n - 1)];
    // The clamp keeps a slot number outside 1..kFieldSlots within the array; an entry of 0 reads
    // the first slot.
    return table.slots[static_cast<std::size_t>(std::clamp<std::int32_t>(slot, 1, kFieldSlots) - 1)];
}

// Puts the fitting of the window into the held field.
void applyFit(FormField& f, const FieldFit& fit)
{
    f.screenRow = fit.screenRow;
    f.screenColumn = fit.screenColumn;
    f.visibility = fit.visibility;
    f.hiddenLeft = fit.hiddenLeft;
    f.shownLength = fit.shownLength;
    f.position = fit.position;
}

// Recomputes the screen geometry of the held field from its form row, form column and length. It
// has to run after any change to these, since cutting and writing use just the fitted results.
void fitHeld(RunContext& rc)
{
    FormField& f = rc.formField;
    applyFit(f, f62fitfield(rc.formScreen.window, f.formRow, f.formColumn, f.length, printed(rc)));
}

// Work value 1 := the value the held field shows, before cutting.
void fetchValue(ExecContext& ec, RunContext& rc)
{
    FormField& f = rc.formField;
    // With variable 0 the text is already in work value 1, put there by the caller, and is taken
    // as it stands.
    if (f.variable != 0) f74valuetext(ec, rc, f.variable, f.index);
    if (ec.errorFlag != 0) return;
    // Occurrences of -1, 0 and 1 use the whole value; beyond that the field shows a piece of it,
    // which must be cut out before any format is applied.
    if (f.occurrences < -1 || f.occurrences > 1) f74piecetext(rc, *rc.workValue1, f);
    // Input fields and fields flagged kFlagInput0 show the raw value; a format is applied to the
    // others if they have one.
    if (f.kind != static_cast<std::uint8_t>(FieldKind::input) && (f.attr.flags & kFlagInput0) == 0 &&
        hasFormat(f)) {
        const FieldFormat format{f.formatValue, f.formatWord, f.formatKind, f.formatArg};
        // A mask is itself a value and is pushed before the conversion call; other kinds are
        // described by the FieldFormat alone.
        if (f.formatKind == kFormatMask) d72pushvalue(ec, rc, d70addref(rc, f.formatValue));
        f74fieldconvert(ec, rc, format, f.length);
    }
}

// Drops the hidden left part of work value 1 and limits it to the shown
// length; for sizing 1 and 3 the field's length follows the value.
void cutValue(RunContext& rc)
{
    // Example: a value of 10 characters with hiddenLeft 3 keeps 7, moved to the front; a
    // shownLength of 5 then leaves 5 of them.
    FormField& f = rc.formField;
    TypedValue& v = *rc.workValue1;
    std::int32_t n = v.length;
    if (n <= f.hiddenLeft) {
        n = 0;
    } else {
        n -= f.hiddenLeft;
        // The ranges overlap, but the copy runs towards the front, so each character is read
        // before it is overwritten.
        std::copy_n(v.data.begin() + f.hiddenLeft, n, v.data.begin());
    }
    if (f.sizing == 1 || f.sizing == 3) {
        // A shown length of 0 or below sets no limit here: with 7 characters left, 0 becomes 7, 5
        // stays 5 and 12 shrinks to 7.
        f.shownLength = i16(std::min<std::int32_t>(n, f.shownLength > 0 ? f.shownLength : n));
    }
    v.length = i16(std::min<std::int32_t>(n, f.shownLength));
    // An empty remainder becomes a null value, so writeHeld treats a value scrolled wholly out of
    // view like a null one.
    if (v.length == 0) v.type = 0;
}

// Writes the cut value of the held field.
void writeHeld(RunContext& rc)
{
    FormField& f = rc.formField;
    const FormWindow& w = rc.formScreen.window;
    const TypedValue& v = *rc.workValue1;
    if (f.visibility == static_cast<std::uint8_t>(FieldVisibility::hidden)) return;
    const bool isNull = v.length == 0;
    std::array<char, 256> text{};
    // Limited to 255 so that the fill and the copy stay within the 256-character buffer.
    const std::int32_t shown = std::clamp<std::int32_t>(f.shownLength, 0, 255);
    const char fill = (f.attr.flags != 0 && !printed(rc)) ? static_cast<char>(w.fillChar) : ' ';
    // The fill character stands for null alone; a short value is padded with blanks. With a shown
    // length of 5, "AB" gets three blanks, while null gives five fill characters.
    std::fill_n(text.begin(), shown, isNull ? fill : ' ');
    std::copy_n(v.data.begin(), std::min<std::int32_t>(v.length, shown), text.begin());
    if (f.position.area == static_cast<std::uint8_t>(AreaKind::message)) return;
    ScreenAttr attr = f.attr;
    // Form mode drops the stored flags; this must come before the input and repeat markers are
    // added, or they would be lost too.
    if (rc.formMode != 0) attr.flags = 0;
    // An input field starts with the screen manager's input-field marker,
    // also in form mode, where its cells take input only while it is the
    // current field.
    if (f.kind == static_cast<std::uint8_t>(FieldKind::input)) attr.flags |= kFlagField3;
    if (w.markRepeated != 0 && f.occurrences != 1) attr.flags |= kFlagRepeated;
    if (printed(rc)) return; // the page image of form printing takes the text
    if (f.sizing != 0) i50writetext(text, 0, f.position, attr);
    // A null field without any flag has nothing to paint outside form mode, so the field is ended
    // at its position instead of written.
    if (isNull && attr.flags == 0 && rc.formMode == 0) {
        i50endfield(f.position);
        return;
    }
    std::int32_t length = shown;
    ScreenPos absolute = f.position;
    i50absolutepos(absolute);
    const ScreenSize s = f62screensize();
    // On the last screen row the text stops one column short of the edge: with 80 columns and a
    // start at column 70, at most 10 characters are written, up to column 79.
    if (absolute.row == s.rows) length = std::min<std::int32_t>(length, s.columns - 1 - absolute.column + 1);
    // Falls back to the plain element; the flags, including the input marker, are kept.
    if (unshowable(attr.element)) attr.element = kPlainElement;
    i50writetext(text, std::max(0, length), f.position, attr);
}

} // namespace

void f62paintfield(ExecContext& ec, RunContext& rc, bool shift)
{
    if (ec.errorFlag != 0) return;
    FormField& f = rc.formField;
    if (shift) {
        f.layoutFlags = kLayoutSizeWindow;
        // The column moves first because the length is cut from the new one: column 10, shift 5
        // and width 20 give column 15 and at most 20 - 15 + 1 = 6 characters. The held field
        // itself is changed, so a second call with shift moves it again.
        f.formColumn = i16(f.formColumn + rc.formScreen.window.columnShift);
        f.length = i16(std::min<std::int32_t>(f.length, rc.formScreen.window.width - f.formColumn + 1));
    }
    fitHeld(rc);
    f62showfield(ec, rc);
}

// Fetch, cut and write, using the geometry of the last fit; a caller that moved the field must fit
// it first. An error while fetching leaves the screen untouched.
void f62showfield(ExecContext& ec, RunContext& rc)
{
    if (ec.errorFlag != 0) return;
    fetchValue(ec, rc);
    if (ec.errorFlag != 0) return;
    cutValue(rc);
    writeHeld(rc);
}

void f62storefield(ExecContext& ec, RunContext& rc)
{
    FormField& f = rc.formField;
    FormWindow& w = rc.formScreen.window;
    // A field sized by its value passes the difference on in columnShift. Sizing 1 starts the
    // shift anew, sizing 3 adds to it: length 10 with 14 characters gives 4, then length 5 with 3
    // characters gives 4 + 3 - 5 = 2. The length is replaced last because both shifts need the old
    // one.
    if (f.sizing != 0 && f.variable != 0) {
        f74valuetext(ec, rc, f.variable, f.index);
        if (ec.errorFlag != 0) return;
        const std::int16_t valueLength = rc.workValue1->length;
        if (f.sizing == 1) w.columnShift = i16(valueLength - f.length);
        if (f.sizing == 3) w.columnShift = i16(w.columnShift + valueLength - f.length);
        if (f.sizing == 1 || f.sizing == 3) f.length = valueLength;
    }
    fitHeld(rc);
    const bool visible = f.visibility != static_cast<std::uint8_t>(FieldVisibility::hidden);
    if (!visible) {
        if (f.inputCapable == 0) return; // a text or output-only value that cannot be seen
        // An input-capable field outside the visible window still gets a table entry, as a
        // protected one, while other hidden fields are dropped.
        f.kind = static_cast<std::uint8_t>(FieldKind::protect);
    } else {
        std::uint8_t element = 0;
        if (rc.formOptions.has(FormOption::attrList) && f61attrlookup(rc, f.variable, f.index, element)) {
            f.attr.element = element;
        }
        if (f.inputCapable != 0) {
            ScreenPos absolute = f.position;
            i50absolutepos(absolute);
            // A row that collides, a display-only form or the input filter mode turns an
            // input-capable field into a protected one without flags.
            const bool collides = f62collides(w, absolute.row, f62screensize(), f62termlines());
            if (collides || w.displayOnly != 0 || rc.formOptions.filterMode == kFilterInput) {
                f.kind = static_cast<std::uint8_t>(FieldKind::protect);
                f.attr.flags = 0;
            } else {
                f.kind = static_cast<std::uint8_t>(FieldKind::input);
            }
        } else {
            f.kind = static_cast<std::uint8_t>(FieldKind::display);
        }
    }
    if (w.displayOnly == 0) {
        f71fieldadd(ec, rc);
        if (ec.errorFlag != 0) return;
    }
    // Input fields of a normal form are not painted yet; they wait for f62formdisplay, after
    // sorting and filtering. A display-only form has no table entries to come back to, so its
    // fields are painted now.
    if (f.kind == static_cast<std::uint8_t>(FieldKind::display) || w.displayOnly != 0) f62showfield(ec, rc);
}

void f62formdisplay(ExecContext& ec, RunContext& rc)
{
    FormWindow& w = rc.formScreen.window;
    FormFieldTable& table = rc.fieldTable;
    // The filter and the loop below go by order position, so sorting comes first.
    f71ordersort(rc);
    if (rc.formOptions.filterMode != kFilterNone) f71inputfilter(rc);
    for (std::int32_t n = 1; n <= table.lastField && ec.errorFlag == 0; ++n) {
        // Each pass overwrites rc.formField; whatever field the caller held is gone afterwards.
        f71fieldfetch(rc, n);
        FormField& f = rc.formField;
        if (f.kind == static_cast<std::uint8_t>(FieldKind::input) && rc.formMode == 0) {
            f62winattr(rc, WindowSlot::input, f.attr);
        } else if (f.kind == static_cast<std::uint8_t>(FieldKind::protect) &&
                   f.attr.element == kHiddenElement) {
            f.attr.element = 0;
            f.shownLength = 0;
        } else if (f.kind != static_cast<std::uint8_t>(FieldKind::input)) {
            continue;
        }
        f62showfield(ec, rc);
        if (f.visibility != static_cast<std::uint8_t>(FieldVisibility::hidden)) f63setshown(rc, true);
    }
    if (ec.errorFlag != 0 || printed(rc)) return;

    const ScreenSize s = f62screensize();
    const TermLines term = f62termlines();
    if (w.messageMode == 2 && !term.ownMessageLine) {
        // Places the area so that it ends on the last screen row: 24 rows and a message height of
        // 2 give row 23.
        f62setmsgarea(w, 0, i16(s.rows - w.messageHeight + 1), 1, s.columns);
    }
    if (w.keyLines > 0 && w.displayOnly == 0) i56refreshkeyline(0, 0);

    // The message line: slot 2 when it holds a value, else slot 1.
    const bool second = rc.messageSlots[1] != kNullHandle;
    const Handle value = rc.messageSlots[second ? 1 : 0];
    ScreenAttr attr{second ? kMessageElement2 : kMessageElement1, 0};
    f62winattr(rc, WindowSlot::message, attr);
    i50cleararea(1, 6, 0);
    const ScreenPos start{1, static_cast<std::uint8_t>(AreaKind::message), 1, 1};
    if (value != kNullHandle) {
        std::array<char, kMessageLineLength> line{};
        line.fill(' ');
        Handle text = kNullHandle;
        std::int32_t length = 0;
        // The message is pushed with a reference of its own, since the slot goes on holding it for
        // later displays.
        d72pushvalue(ec, rc, d70addref(rc, value));
        if (d72popstring(ec, rc, text, length)) {
            const std::span<const unsigned char> bytes = d70valueaddr(rc, text);
            std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), line.size()), line.begin());
        }
        d70release(rc, text);
        const std::int32_t width = std::clamp<std::int32_t>(s.columns - 1, 0, kMessageLineLength);
        i50writetext(line, width, start, attr);
    } else {
        i50endfield(start);
    }
    // f62inputround returns at once for such a form and does not reach the emptying of the slots
    // in f62readkeys, so the messages are released here.
    if (rc.formOptions.has(FormOption::noInput)) {
        for (Handle& slot : rc.messageSlots) d70release(rc, slot);
    }
    if (rc.formMode != 0 && !rc.formOptions.has(FormOption::noInput)) {
        f62checkstartfield(ec, rc);
        if (f62cancelonly(rc)) d60unknownop(24, 5, ec, rc); // the input round without fields
    }
}

void f62checkstartfield(ExecContext&, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    if (!o.has(FormOption::startField)) return;
    const FormFieldTable& table = rc.fieldTable;
    bool keep = false;
    if (table.inputCount > 0) {
        if (o.startFieldByNumber == 1) {
            // The range test must stand before slotAt, which does not check the position.
            keep = o.startField >= 1 && o.startField <= table.lastField &&
                   slotAt(table, o.startField).kind == static_cast<std::uint8_t>(FieldKind::input);
        } else {
            std::int16_t position = 0;
            const std::int32_t found = f71findfieldexact(rc, o.startField, o.startFieldIndex, position);
            if (found == 1) {
                keep = true;
            } else if (found == 3) {
                // For result 3 the reference is resolved to its value. A negative handle carries
                // an integer, taken as the field's order position; the option is switched to
                // by-number so that startField is read as a position from then on.
                HeapStatus status = HeapStatus::ok;
                const Handle h = d73resolve(rc, o.startField, o.startFieldIndex, status);
                if (status == HeapStatus::ok && h < 0) {
                    o.startFieldByNumber = 1;
                    o.startField = i16(d70intvalue(h));
                    keep = true;
                }
            }
        }
    }
    if (!keep) o.clear(FormOption::startField);
}

void f62movebar(RunContext& rc)
{
    FormWindow& w = rc.formScreen.window;
    // An override outside 0..15 means the window has no highlight bar.
    if (w.elementOverride[3] < 0 || w.elementOverride[3] > 15) return;
    const FormField& f = rc.formField;
    // Beyond saving work, this protects barSave: saving the same row again would store the
    // highlighted attributes as the originals.
    if (f.position.row == w.barPos.row && w.barLength > 0) return;
    const ScreenSize s = f62screensize();
    const ScreenGrid g = i53grid();
    // The bar's row as attribute bytes of the screen; empty without a screen.
    auto cells = [&g](const ScreenPos& at, std::int32_t length) -> std::span<std::uint8_t> {
        ScreenPos absolute = at;
        i50absolutepos(absolute);
        // An empty span makes the copies and the recolouring below do nothing. A bar running past
        // the right edge is cut: column 75 of 80 with length 10 leaves 6 cells.
        if (g.attrs == nullptr || absolute.row < 1 || absolute.row > g.rows || absolute.column < 1) return {};
        const std::int32_t n = std::clamp<std::int32_t>(length, 0, g.columns - absolute.column + 1);
        return {g.attrs + (i53celloffset(absolute.row, absolute.column, g.columns) - 1),
                static_cast<std::size_t>(n)};
    };
    // The old row is restored while barPos still names it, and before barSave is reused for the
    // new row.
    if (w.barLength > 0) {
        const std::span<std::uint8_t> old = cells(w.barPos, w.barLength);
        std::copy_n(w.barSave.begin(), old.size(), old.begin());
        if (!old.empty()) i53markchanged(w.barPos.row);
    }
    w.barPos.row = f.position.row;
    w.barPos.area = f.position.area;
    w.barPos.window = f.position.window;
    // Both ends count: barEnd 78 and column 2 give 77 cells.
    w.barLength = i16(w.barEnd - w.barPos.column + 1);
    if (w.barLength >= s.columns) {
        // A bar as wide as the screen or wider is reduced to columns - 2, for example 78 of 80.
        w.barLength = i16(s.columns - 2);
        if (w.barPos.column == 0) w.barPos.column = 1;
    }
    w.barLength = i16(std::clamp<std::int32_t>(w.barLength, 0, kBarSaveLength));
    const std::span<std::uint8_t> row = cells(w.barPos, w.barLength);
    // The attributes must be saved before the recolouring replaces them in place.
    std::copy(row.begin(), row.end(), w.barSave.begin());
    i53recolour(row, row, static_cast<std::int32_t>(row.size()),
                static_cast<std::uint8_t>(w.elementOverride[3]));
    ScreenPos absolute = w.barPos;
    i50absolutepos(absolute);
    if (!row.empty()) i53markchanged(absolute.row);
}

bool f62nextissame(const RunContext& rc)
{
    const FormField& f = rc.formField;
    const FormFieldTable& table = rc.fieldTable;
    const std::int32_t next = f.tableIndex + 1;
    if (next < 1 || next > table.lastField) return true;
    const FieldSlot& slot = slotAt(table, next);
    if (slot.kind != static_cast<std::uint8_t>(FieldKind::input)) return true;
    // A slot stores 0 for a variable without an element where the held field has -1, so the two
    // are aligned before comparing.
    const std::int16_t index = slot.index == 0 ? -1 : slot.index;
    // The sign of the variable number is ignored: 12 and -12 count as the same variable.
    return std::abs(slot.variable) == std::abs(f.variable) && index == f.index;
}
