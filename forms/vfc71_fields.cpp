// vfc71 (field table): the table operations, the layout instructions, the
// field-table queries, the order by screen position and the input filter.
#include "vfc71_fields.h"

#include <algorithm>
#include <cstdlib>

#include "common_state.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vdg72_values.h"
#include "vdg82_files.h"
#include "vfc61_options.h"
#include "vfc63_pick.h"
#include "vfc79_attributes.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vsp10_moves.h"

namespace {

// Keeps the field table of a form: it stores, finds, sorts and filters fields and runs the layout
// and field-query instructions. Fields fill slots from 1 upwards and display texts from the end
// downwards, while the order array maps a position to its slot, so lookups by position go through
// slotOf. rc.formField is the shared working field: layout instructions fill it, f71fieldadd and
// f71fieldstore write it to a slot, and f71fieldfetch reads a slot back into it. An input field
// shows in its kind and in a negative variable number; setKind keeps both in step with inputCount.
constexpr std::int32_t kFirstSlot = 1;
constexpr std::int32_t kLastSlot = kFieldSlots;
// Larger than any form column, which is at most 255 in a slot, so the row decides first and the
// column only within a row.
constexpr std::int32_t kOrderKeyRow = 1000;
constexpr std::uint8_t kMessageElement = 4;
constexpr std::uint8_t kByteMax = 255;

// State bits of a slot.
constexpr std::uint8_t kState0 = 0x01;
constexpr std::uint8_t kState1 = 0x02;
constexpr std::uint8_t kState2 = 0x04;
constexpr std::uint8_t kState3 = 0x08;
constexpr std::uint8_t kState4 = 0x10;
constexpr std::uint8_t kState5 = 0x20;
constexpr std::uint8_t kStates2to4 = kState2 | kState3 | kState4;
// State code 0 clears this set, while f71clearstatebits clears the one above and so leaves kState5
// alone.
constexpr std::uint8_t kStates2to5 = kStates2to4 | kState5;

// Group 30 and group 28 sub-operations.
enum class LayoutOp : std::uint8_t { text = 1, field = 2, poolText = 3, string = 4 };
enum class QueryOp : std::uint8_t {
    nothing = 1,
    shown = 2,
    hasInput = 3,
    cursorIn = 4,
    cursorAt = 5,
    optionField = 6
};
constexpr std::uint8_t kPoolTextPush = 2; // high byte of word 2 of a pool text: push the text

// The reader is null until f71setcodestringreader sets one, and its user has to test for that.
CodeStringReader& codeStringReader()
{
    static CodeStringReader reader = nullptr;
    return reader;
}

bool validSlot(std::int32_t slot) { return slot >= kFirstSlot && slot <= kLastSlot; }

FieldSlot& slotAt(RunContext& rc, std::int32_t slot)
{
    return rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)];
}
const FieldSlot& slotAt(const RunContext& rc, std::int32_t slot)
{
    return rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)];
}

// The slot of a position, 0 when it holds none.
std::int16_t slotOf(const RunContext& rc, std::int32_t position)
{
    // Both the position and the entry found there are checked, so callers may pass any number and
    // only need to test the result for 0.
    if (!validSlot(position)) return 0;
    const std::int16_t slot = rc.fieldTable.order[static_cast<std::size_t>(position - 1)];
    return validSlot(slot) ? slot : 0;
}

// The position is in use: a field position 1..lastField or a text position
// firstText..255 that names a slot.
bool inUse(const RunContext& rc, std::int32_t position)
{
    const FormFieldTable& t = rc.fieldTable;
    // Positions between lastField and firstText count as free whatever their order entry holds.
    return slotOf(rc, position) != 0 && (position <= t.lastField || position >= t.firstText);
}

// Bit k of the set stands for kind k: a set of 6, binary 110, accepts kinds 1 and 2. A kind above
// 3 matches no set.
bool kindIn(FieldKindSet kinds, std::uint8_t kind) { return kind <= 3 && (kinds >> kind & 1u) != 0; }

// Values are clamped, not wrapped: 300 becomes 255 and -1 becomes 0.
std::uint8_t toByte(std::int32_t v)
{
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, kByteMax));
}

// A reference without an index arrives as -1, while slots hold 0 for it. Searches convert with
// this before they compare.
std::int32_t elementOf(std::int32_t index) { return index <= -1 ? 0 : index; }

// With hiddenLeft 5, a shownLength of 4 makes the field hidden, while 5 still leaves it visible.
bool visible(const FieldSlot& s) { return !(s.hiddenLeft > 0 && s.shownLength < s.hiddenLeft); }

// Changes kind, sign of the variable and inputCount together. The count moves only when the field
// becomes input or stops being input, so setting the same kind twice counts once.
void setKind(RunContext& rc, FieldSlot& s, FieldKind kind)
{
    FormFieldTable& t = rc.fieldTable;
    const bool wasInput = s.kind == static_cast<std::uint8_t>(FieldKind::input);
    s.kind = static_cast<std::uint8_t>(kind);
    const std::int16_t v = static_cast<std::int16_t>(std::abs(s.variable));
    s.variable = kind == FieldKind::input ? static_cast<std::int16_t>(-v) : v;
    if (wasInput && kind != FieldKind::input) --t.inputCount;
    if (!wasInput && kind == FieldKind::input) ++t.inputCount;
}

// The current integer of special value slot 3 (0 when it holds none).
std::int16_t slot3Integer(ExecContext& ec, RunContext& rc)
{
    // The conversion works on a handle of its own, so the special slot keeps its entry; the handle
    // is released whether or not the conversion succeeded.
    Handle h = d70addref(rc, rc.specialSlots[specialSlotIndex(3)]);
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, h, BlockType::integer, status);
    const std::int32_t v = status == HeapStatus::ok && h != kNullHandle ? d70intvalue(h) : 0;
    d70release(rc, h);
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// A layout text: FormField defaults, the text in work value 1, row, column
// and element from the operand words.
void layoutText(RunContext& rc, std::int16_t rowWord, std::int16_t columnWord)
{
    // The reset must come before the assignments below. Work value 1 has to hold the text already,
    // because its length is taken over here.
    f71fieldinit(rc, rc.formMode);
    FormField& f = rc.formField;
    // Made unsigned so that the shift brings in no sign bits: 0xFF05 gives column 5 and element
    // 255.
    const auto w3 = static_cast<std::uint16_t>(columnWord);
    f.formRow = rowWord;
    f.formColumn = static_cast<std::int16_t>(w3 & 0xFF);
    f.attr = ScreenAttr{static_cast<std::uint8_t>(w3 >> 8), 0};
    f.length = rc.workValue1->length;
    f.shownLength = f.length;
}

// Operand words 1..n of the instruction at ip.
template <std::size_t N>
bool readOperands(ExecContext& ec, CodeCache& cache, RunContext& rc, std::array<std::int16_t, N>& words)
{
    for (std::size_t k = 0; k < N; ++k) {
        if (!d60operand(ec, rc, cache, static_cast<std::int32_t>(k + 1), words[k])) return false;
    }
    return true;
}

// Fills the working field from three or four operand words and then from the reference on the
// stack. If an operand cannot be read, it returns with ip unmoved and nothing popped.
void layoutField(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    std::array<std::int16_t, 3> w{};
    if (!readOperands(ec, cache, rc, w)) return;
    const auto [w1, w2, w3] = w;
    f71fieldinit(rc, rc.formMode);
    FormField& f = rc.formField;
    const auto u1 = static_cast<std::uint16_t>(w1);
    const auto u2 = static_cast<std::uint16_t>(w2);
    const auto u3 = static_cast<std::uint16_t>(w3);
    // Each word packs two bytes, low then high: flags and row, column and length, element and
    // number. A second word of 0x0A05 is thus column 5 and length 10.
    f.layoutFlags = f79attrtoset(static_cast<std::uint8_t>(u1 & 0xFF));
    f.formRow = static_cast<std::int16_t>(u1 >> 8);
    f.formColumn = static_cast<std::int16_t>(u2 & 0xFF);
    f.length = static_cast<std::int16_t>(u2 >> 8);
    f.attr = ScreenAttr{static_cast<std::uint8_t>(u3 & 0xFF), 0};
    f.number = (f.layoutFlags & kLayoutNumber) != 0 ? static_cast<std::int16_t>(u3 >> 8) : 0;
    std::int32_t words = 3;
    // The fourth word exists only with this flag. f71operandcount makes the same test, and the two
    // have to agree, or ip would not land on the next instruction.
    if ((f.layoutFlags & kLayoutPiece) != 0) {
        std::int16_t w4 = 1;
        if (!d60operand(ec, rc, cache, 4, w4)) return;
        f.occurrences = w4;
        words = 4;
    }
    rc.ip += words;
    std::int16_t variable = 0;
    std::int16_t first = -1;
    std::int16_t last = -1;
    d72popref(rc, variable, first, last);
    f.variable = variable;
    f.firstIndex = first;
    f.lastIndex = last;
    // Unless the flag forbids it, the base index is the integer that special value slot 3 holds at
    // this moment.
    if ((f.layoutFlags & kLayoutNoBase) == 0) f.indexBase = slot3Integer(ec, rc);
    if ((f.layoutFlags & kLayoutInput) != 0) {
        f.inputCapable = 1;
        f.attr.flags = static_cast<std::uint8_t>(f.attr.flags | kFlagInput0);
    }
    const bool byValue = (f.layoutFlags & kLayoutSizeValue) != 0;
    const bool byWindow = (f.layoutFlags & kLayoutSizeWindow) != 0;
    // Encodes both flags in one number: 0 for neither, 1 for the value, 2 for the window, 3 for
    // both.
    f.sizing = static_cast<std::uint8_t>((byValue ? 1 : 0) + (byWindow ? 2 : 0));
}

// Leaves its result on the stack instead of in the working field: the text if it is asked for,
// then the low byte of word 2, then the high byte on top. A push that fails ends the sequence.
void layoutPoolText(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    std::array<std::int16_t, 2> w{};
    if (!readOperands(ec, cache, rc, w)) return;
    const auto [w1, w2] = w;
    rc.ip += 2;
    const auto u2 = static_cast<std::uint16_t>(w2);
    if ((u2 >> 8) == kPoolTextPush) {
        d82poolgetstring(cache, rc.stringBase + w1, *rc.workValue1);
        if (!d72pushtyped(ec, rc, *rc.workValue1)) return;
    }
    if (d72pushint(ec, rc, u2 & 0xFF)) d72pushint(ec, rc, u2 >> 8);
}

// Texts 1 and 4: the text itself (at a byte offset or by string number).
void layoutLiteral(ExecContext& ec, CodeCache& cache, RunContext& rc, LayoutOp op)
{
    std::array<std::int16_t, 3> w{};
    if (!readOperands(ec, cache, rc, w)) return;
    const auto [w1, w2, w3] = w;
    rc.ip += 3;
    TypedValue& text = *rc.workValue1;
    if (op == LayoutOp::text) {
        d82poolgetstring(cache, rc.stringBase + w1, text);
    } else {
        // No string number: the text is empty.
        text.length = 0;
        text.type = 0;
        if (w1 > 0 && codeStringReader() != nullptr) codeStringReader()(ec, rc, cache, text, w1);
    }
    layoutText(rc, w2, w3);
}

// Group 28 sub-ops 4 and 5: the cursor's field against n references. A
// value that is not a reference is a runtime error; every value is popped.
void cursorMatch(ExecContext& ec, RunContext& rc, std::int32_t n, std::uint8_t subop)
{
    std::int32_t variable = 0;
    std::int32_t element = 0;
    if (rc.cursorField != 0) {
        variable = f71posvariable(rc, rc.cursorField);
        element = f71posindex(rc, rc.cursorField);
        // Slots hold 0 for a variable without an index, but popped references carry -1 for it, so
        // the cursor's element is brought to the same form.
        if (element == 0) element = -1;
    }
    bool match = false;
    bool bad = false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int16_t v = 0;
        std::int16_t first = -1;
        std::int16_t last = -1;
        if (!d72popref(rc, v, first, last)) {
            bad = true;
            continue;
        }
        if (v != variable) continue;
        // A reference without a full range matches only the very same element. With a range such
        // as 2 to 5, a cursor on element 3 matches.
        if (first == -1 || last == -1) {
            match = match || first == element;
        } else {
            match = match || (first <= element && element <= last);
        }
    }
    if (bad) {
        // On this path no truth value is pushed.
        f79opbad(opGroup(OpGroup::FieldQuery), subop, ec, rc);
        return;
    }
    d72pushbool(ec, rc, match);
}

} // namespace

std::int32_t f71linkcheck() { return 219020228; }

// Until a reader is set, layout texts given by string number come out empty.
void f71setcodestringreader(CodeStringReader reader) { codeStringReader() = reader; }

// --- reset and the working field ---------------------------------------------------------

void f71tablereset(RunContext& rc) { rc.fieldTable = FormFieldTable{}; }

// Goes over the whole format table, not just the first formatCount entries, and zeroes each handle
// so that the entry no longer names a released value.
void f71releaseformats(RunContext& rc)
{
    for (FieldFormat& format : rc.fieldTable.formats) {
        Handle h = format.value;
        d70release(rc, h);
        format.value = 0;
    }
}

void f71tableclear(RunContext& rc)
{
    // The release has to come first, because the reset wipes the handles it needs.
    f71releaseformats(rc);
    f71tablereset(rc);
}

void f71fieldinit(RunContext& rc, std::uint8_t formModeFlag)
{
    FormField& f = rc.formField;
    // These two members outlive the reset and so carry over from the field handled before; all
    // others get their defaults.
    const std::int16_t word = f.formatWord;
    const std::uint8_t extra = f.extraByte;
    f = FormField{};
    f.formatWord = word;
    f.extraByte = extra;
    f.slotWord = formModeFlag != 0 ? 0 : -1;
}

// --- storing and fetching ---------------------------------------------------------------

void f71fieldadd(ExecContext& ec, RunContext& rc)
{
    if (ec.errorFlag != 0) return;
    FormFieldTable& t = rc.fieldTable;
    FormField& f = rc.formField;
    // fieldCount covers only the fields at the low end. Texts are held back by the distance
    // between the two marks, tested below.
    if (t.fieldCount >= kFieldSlots) {
        d72rterror(msg::kFieldTableFull, ec, rc);
        return;
    }
    if (f.index < 0) f.index = 0;
    std::int32_t slot = 0;
    if (f.kind == static_cast<std::uint8_t>(FieldKind::display)) {
        // Texts take the slot below the lowest text, and other fields the slot above the highest
        // field. With fieldMark 3 and textMark 250, a text goes to slot 249 and a field to slot 4;
        // the table is full when the two would meet.
        slot = t.textMark - 1;
        if (slot <= t.fieldMark) {
            d72rterror(msg::kFieldTableFull, ec, rc);
            return;
        }
        t.textMark = static_cast<std::int16_t>(slot);
        t.firstText = static_cast<std::int16_t>(slot);
    } else {
        slot = t.fieldMark + 1;
        if (slot >= t.textMark) {
            d72rterror(msg::kFieldTableFull, ec, rc);
            return;
        }
        ++t.fieldCount;
        t.fieldMark = static_cast<std::int16_t>(slot);
        t.lastField = static_cast<std::int16_t>(slot);
        if (f.kind == static_cast<std::uint8_t>(FieldKind::input)) ++t.inputCount;
    }
    // A new entry starts with its position equal to its slot. f71ordersort may later rearrange the
    // positions from 1 to lastField.
    t.order[static_cast<std::size_t>(slot - 1)] = static_cast<std::int16_t>(slot);
    bool ok = false;
    f71fieldstore(ec, rc, slot, ok);
    if (!ok) d72rterror(msg::kFieldTableFull, ec, rc);
}

void f71fieldstore(ExecContext& ec, RunContext& rc, std::int32_t slot, bool& ok)
{
    ok = validSlot(slot);
    if (!ok) return;
    FormField& f = rc.formField;
    // Negative indexes become 0 in the working field too, not only in the slot, so a caller that
    // goes on using rc.formField sees the change.
    if (f.index < 0) f.index = 0;
    if (f.firstIndex < 0) f.firstIndex = 0;
    if (f.lastIndex < 0) f.lastIndex = 0;
    FieldSlot& s = slotAt(rc, slot);
    const bool input = f.kind == static_cast<std::uint8_t>(FieldKind::input);
    s.screenRow = f.screenRow;
    s.screenColumn = f.screenColumn;
    s.kind = f.kind;
    s.slotFlags =
        static_cast<std::uint8_t>((f.flagB1 != 0 ? kSlotFlagB1 : 0) | (f.flagB0 != 0 ? kSlotFlagB0 : 0));
    s.occurrences = f.occurrences;
    const auto v = static_cast<std::int16_t>(std::abs(f.variable));
    s.variable = input ? static_cast<std::int16_t>(-v) : v;
    // From here on many values are squeezed into bytes; an index of 300, for example, is stored as
    // 255.
    s.index = toByte(f.index);
    s.formColumn = toByte(f.formColumn);
    s.formRow = toByte(f.formRow);
    s.shownLength = toByte(f.shownLength);
    s.hiddenLeft = toByte(f.hiddenLeft);
    s.element = f.attr.element;
    s.number = f.kind == static_cast<std::uint8_t>(FieldKind::display) ? 0 : toByte(f.number);
    s.stateFlags = f.stateFlags;
    s.indexBase = toByte(f.indexBase);
    s.sizing = f.sizing;
    s.lastIndex = toByte(f.lastIndex);
    s.firstIndex = toByte(f.firstIndex);
    // 0 means no format, and other values are 1-based numbers in the format table. The result is 0
    // as well when f71refregister finds that table full.
    s.format = 0;
    if (!(f.formatKind == kFormatNone && f.formatArg == kFormatArgNone)) {
        s.format = static_cast<std::uint8_t>(
            f71refregister(ec, rc, FieldFormat{f.formatValue, f.formatWord, f.formatKind, f.formatArg}));
    }
}

// A position without a slot leaves the working field as it was, with the data of the field before.
// f71fetchinput and f71fetchbykinds therefore test the position first.
void f71fieldfetch(RunContext& rc, std::int32_t n)
{
    const std::int16_t slot = slotOf(rc, n);
    if (slot == 0) return;
    const FieldSlot& s = slotAt(rc, slot);
    const FormFieldTable& t = rc.fieldTable;
    FormField& f = rc.formField;
    f.number = s.number;
    f.formRow = s.formRow;
    f.formColumn = s.formColumn;
    f.length = s.shownLength;
    f.hiddenLeft = s.hiddenLeft;
    f.sizing = s.sizing;
    f.kind = s.kind;
    f.occurrences = s.occurrences;
    f.firstIndex = s.firstIndex;
    f.lastIndex = s.lastIndex;
    f.stateFlags = s.stateFlags;
    f.flagB0 = (s.slotFlags & kSlotFlagB0) != 0 ? 1 : 0;
    f.flagB1 = (s.slotFlags & kSlotFlagB1) != 0 ? 1 : 0;
    f.layoutFlags = 0;
    const bool input = s.kind == static_cast<std::uint8_t>(FieldKind::input);
    f.attr = ScreenAttr{s.element, input ? kFlagInput0 : std::uint8_t{0}};
    // The sign is dropped here; whether the field is input can still be told from kind and from
    // the flag in attr.
    f.variable = static_cast<std::int16_t>(std::abs(s.variable));
    // Turns the stored 0 back into the -1 that stands for no index in the working field.
    f.index = s.index == 0 ? std::int16_t{-1} : std::int16_t{s.index};
    if (s.format >= 1 && s.format <= kFieldFormats) {
        const FieldFormat& format = t.formats[static_cast<std::size_t>(s.format - 1)];
        f.formatValue = format.value;
        f.formatWord = format.word;
        f.formatKind = format.kind;
        f.formatArg = format.arg;
    } else {
        f.formatValue = 0;
        f.formatWord = 0;
        f.formatKind = kFormatNone;
        f.formatArg = kFormatArgNone;
    }
    f.screenRow = s.screenRow;
    f.screenColumn = s.screenColumn;
    // Together with the next test this gives three cases. For a shownLength of 5, hiddenLeft 0 is
    // full, 3 is cut and 6 is hidden.
    f.visibility =
        static_cast<std::uint8_t>(s.hiddenLeft <= 0 ? FieldVisibility::full : FieldVisibility::cut);
    if (s.shownLength < s.hiddenLeft) f.visibility = static_cast<std::uint8_t>(FieldVisibility::hidden);
    if (f.visibility == static_cast<std::uint8_t>(FieldVisibility::hidden)) {
        // For a hidden field position is not computed, so it must not be read as the place of this
        // field.
        f.shownLength = 0;
    } else {
        f.shownLength = f.length;
        f.position = f79screenpos(static_cast<std::uint8_t>(AreaKind::window), s.screenRow, s.screenColumn);
    }
    // This is the position, not the slot; f71setslotflag and f71fetchbykinds rely on that.
    f.tableIndex = static_cast<std::int16_t>(n);
    // Code words belong to the slot, so they stay with their field when the order changes.
    f.slotWord = t.slotCodeWords[static_cast<std::size_t>(slot - 1)];
    f.stateBit0 = (s.stateFlags & kState0) != 0 ? 1 : 0;
    f.indexBase = s.indexBase;
    f.extraByte = s.extra;
}

bool f71fetchinput(RunContext& rc, std::int32_t n)
{
    if (!inUse(rc, n) || f71poskind(rc, n) != static_cast<std::uint8_t>(FieldKind::input)) return false;
    f71fieldfetch(rc, n);
    return true;
}

bool f71fetchbykinds(RunContext& rc, std::int32_t n, FieldKindSet kinds, FormField& out)
{
    const FormField& held = rc.formField;
    // Shortcut for a field that is already in the working field: it is handed out without reading
    // the table again. A change made only in the slot since the fetch does not show, which is why
    // f71setslotflag updates both places.
    if (n > 1 && n == held.tableIndex && kinds == kKindsInput && (held.attr.flags & kFlagInput0) != 0) {
        out = held;
        return true;
    }
    if (!inUse(rc, n) || !kindIn(kinds, f71poskind(rc, n))) return false;
    f71fieldfetch(rc, n);
    out = rc.formField;
    return true;
}

std::int16_t f71refregister(ExecContext& ec, RunContext& rc, const FieldFormat& format)
{
    FormFieldTable& t = rc.fieldTable;
    const auto count = std::clamp<std::int32_t>(t.formatCount, 0, kFieldFormats);
    // Fields with the same value, kind and argument share one entry, which saves room in the small
    // table. The number returned is 1-based.
    for (std::int32_t i = 0; i < count; ++i) {
        const FieldFormat& e = t.formats[static_cast<std::size_t>(i)];
        if (e.value == format.value && e.kind == format.kind && e.arg == format.arg) {
            return static_cast<std::int16_t>(i + 1);
        }
    }
    if (count >= kFieldFormats) {
        d72rterror(msg::kFieldFormatsFull, ec, rc);
        return 0;
    }
    t.formats[static_cast<std::size_t>(count)] = format;
    // One reference is taken per table entry, however many fields share it, and f71releaseformats
    // gives back one per entry.
    d70addref(rc, format.value);
    t.formatCount = static_cast<std::int16_t>(count + 1);
    return t.formatCount;
}

bool f71fetchvarfield(RunContext& rc, std::int32_t variable, std::int32_t index, FieldKindSet kinds)
{
    // Variable 0 asks for the message line. That field is made up in the working field only: the
    // table is not searched, and neither index nor kinds plays a part.
    if (variable == 0) {
        std::int16_t rows = 0;
        std::int16_t columns = 0;
        i51winareasize(1, static_cast<std::uint8_t>(AreaKind::message), rows, columns);
        // The message area has no size yet, so it is set up over the full width of the terminal
        // and then measured again.
        if (columns <= 0) {
            const TermInfo& term = gCommonState->screen.termInfo;
            i51setarea(static_cast<std::int32_t>(AreaKind::message), ScreenPos{1, 0, 1, term.rows}, 1,
                       term.columns);
            i51winareasize(1, static_cast<std::uint8_t>(AreaKind::message), rows, columns);
        }
        f71fieldinit(rc, rc.formMode);
        FormField& f = rc.formField;
        f.position = f79screenpos(static_cast<std::uint8_t>(AreaKind::message), 1, 1);
        f.attr = ScreenAttr{kMessageElement, 0};
        f.length = columns;
        f.shownLength = columns;
        return true;
    }
    std::int16_t position = 0;
    if (f71findfieldexact(rc, variable, index, position) == kFoundNone) return false;
    // A match of the wrong kind is refused before the fetch, so the working field keeps its
    // content in that case.
    if (!kindIn(kinds, f71poskind(rc, position))) return false;
    f71fieldfetch(rc, position);
    return true;
}

// --- searches -----------------------------------------------------------------------------

int f71findfield(const RunContext& rc, std::int32_t variable, std::int32_t index, FieldMatch mode,
                 std::int16_t& position)
{
    const FormFieldTable& t = rc.fieldTable;
    const std::int32_t element = elementOf(index);
    // Fields are searched before texts. Texts run from the last slot downwards, which is the order
    // in which they were added. The variable must be passed without a sign, because the stored one
    // is compared by its absolute value.
    for (std::int32_t p = 1; p <= t.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        if (std::abs(s.variable) != variable) continue;
        // Exact mode compares the stored index itself. Otherwise the base is taken off first, so a
        // slot with index 7 and base 5 answers to element 2.
        const std::int32_t slotElement = mode == FieldMatch::exact ? s.index : s.index - s.indexBase;
        if (slotElement != element) continue;
        position = static_cast<std::int16_t>(p);
        // The sign alone tells the two results apart: a negative number is an input field.
        return s.variable < 0 ? kFoundInput : kFoundProtected;
    }
    position = 0;
    if (t.firstText > kLastSlot) return kFoundNone;
    for (std::int32_t p = kLastSlot; p >= t.firstText; --p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        const std::int32_t slotElement = mode == FieldMatch::exact ? s.index : s.index - s.indexBase;
        if (s.variable == variable && slotElement == element) {
            position = static_cast<std::int16_t>(p);
            return kFoundDisplay;
        }
    }
    return kFoundNone;
}

// pos is written only on success; after false it still holds what the caller put there.
bool f71inputpos(const RunContext& rc, std::int32_t n, ScreenPos& pos)
{
    if (!inUse(rc, n) || f71poskind(rc, n) != static_cast<std::uint8_t>(FieldKind::input)) return false;
    const FieldSlot& s = slotAt(rc, slotOf(rc, n));
    pos = f79screenpos(static_cast<std::uint8_t>(AreaKind::window), s.screenRow, s.screenColumn);
    return true;
}

bool f71varinputpos(const RunContext& rc, std::int32_t variable, std::int32_t index, ScreenPos& pos)
{
    std::int16_t position = 0;
    if (f71findfieldexact(rc, variable, index, position) != kFoundInput) return false;
    return f71inputpos(rc, position, pos);
}

std::int16_t f71findatscreen(const RunContext& rc, std::int32_t row, std::int32_t column)
{
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        // Both ends are included: a field at column 10 with shownLength 5 is found for columns 10
        // to 15. When fields touch, the one at the lower position wins.
        if (s.kind == static_cast<std::uint8_t>(FieldKind::input) && s.screenRow == row &&
            s.screenColumn <= column && column <= s.screenColumn + s.shownLength) {
            return static_cast<std::int16_t>(p);
        }
    }
    return 0;
}

// Steps through either end of the table, and the start value chooses which: from 0 it goes up
// through the fields, from kLastSlot + 1 down through the texts. With lastField 3 the steps from 0
// are 1, 2, 3 and then 0 for the end.
std::int16_t f71steppos(const RunContext& rc, std::int32_t position)
{
    const FormFieldTable& t = rc.fieldTable;
    if (position > kLastSlot + 1) return 0;
    if (position > t.firstText) return static_cast<std::int16_t>(position - 1);
    if (position < t.lastField) return static_cast<std::int16_t>(position + 1);
    return 0;
}

std::int16_t f71nextonrow(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t formRow)
{
    // The search begins behind the given position, so a caller can pass the last result back in to
    // get the next match.
    for (std::int16_t p = f71steppos(rc, position); p != 0; p = f71steppos(rc, p)) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        if (kindIn(kinds, s.kind) && s.formRow == formRow) return p;
    }
    return 0;
}

std::int16_t f71nextinbar(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t formRow, std::int32_t barColumn, std::int32_t barWidth)
{
    for (std::int16_t p = f71nextonrow(rc, position, kinds, formRow); p != 0;
         p = f71nextonrow(rc, p, kinds, formRow)) {
        // slotOf cannot give 0 here, because f71nextonrow returns only positions that hold a slot.
        const FieldSlot& s = slotAt(rc, slotOf(rc, p));
        if (f79inspan(s.screenColumn, s.shownLength, barColumn, barWidth)) return p;
    }
    return 0;
}

std::int16_t f71nextpiece(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t variable, std::int32_t index)
{
    const std::int32_t element = elementOf(index);
    for (std::int16_t p = f71steppos(rc, position); p != 0; p = f71steppos(rc, p)) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        // Only fields with more than one occurrence qualify, whatever the sign of that number.
        if (kindIn(kinds, s.kind) && std::abs(s.variable) == variable && s.index == element &&
            std::abs(s.occurrences) > 1) {
            return p;
        }
    }
    return 0;
}

// Walks slots, not positions, so sorting does not change the result. The number returned is a
// slot: it belongs in f71setstate, not in f71setstatebypos.
std::int16_t f71findinputslot(const RunContext& rc, std::int32_t variable, std::int32_t index,
                              std::int32_t occurrences, std::int32_t fromSlot)
{
    const std::int32_t element = elementOf(index);
    // fieldCount can serve as the last slot because fields fill the table from slot 1 without
    // gaps.
    const std::int32_t last = std::min<std::int32_t>(rc.fieldTable.fieldCount, kLastSlot);
    for (std::int32_t slot = std::max(fromSlot, kFirstSlot); slot <= last; ++slot) {
        const FieldSlot& s = slotAt(rc, slot);
        if (s.variable < 0 && -s.variable == variable && s.index == element &&
            std::abs(s.occurrences) == std::abs(occurrences)) {
            return static_cast<std::int16_t>(slot);
        }
    }
    return 0;
}

bool f71varflagtest(const RunContext& rc, std::int32_t variable, std::int32_t index)
{
    // Looks only at an input field with a single occurrence; a protected field or a piece of a
    // longer one gives false.
    const std::int16_t slot = f71findinputslot(rc, variable, index, 1);
    return slot != 0 && (slotAt(rc, slot).stateFlags & kState0) != 0;
}

// --- field state ---------------------------------------------------------------------------

void f71setstate(RunContext& rc, std::int32_t slot, std::int32_t code)
{
    // The bits each state code adds and removes.
    struct StateChange {
        std::uint8_t add;
        std::uint8_t remove;
    };
    // Codes 2 and 3 exclude each other, and so do codes 0 and 5, whereas codes 1 and 4 only add
    // their bit.
    static constexpr std::array<StateChange, 6> kCodes{{{kState0, kStates2to5},
                                                        {kState1, 0},
                                                        {kState2, kState3},
                                                        {kState3, kState2},
                                                        {kState4, 0},
                                                        {kState5, kState0}}};
    if (!validSlot(slot) || code < 0 || code >= static_cast<std::int32_t>(kCodes.size())) return;
    const StateChange& change = kCodes[static_cast<std::size_t>(code)];
    std::uint8_t& flags = slotAt(rc, slot).stateFlags;
    // Flags of 0x2C with code 0 become 0x2D and, after 0x3C is removed, 0x01. Code 5 then turns
    // 0x01 into 0x20.
    flags = static_cast<std::uint8_t>((flags | change.add) & ~change.remove);
}

void f71setstatebypos(RunContext& rc, std::int32_t position, std::int32_t code)
{
    // An empty position gives slot 0, which f71setstate ignores.
    f71setstate(rc, slotOf(rc, position), code);
}

void f71clearstatebits(RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    if (slot == 0) return;
    std::uint8_t& flags = slotAt(rc, slot).stateFlags;
    flags = static_cast<std::uint8_t>(flags & ~kStates2to4);
}

void f71clearbit4all(RunContext& rc)
{
    // Runs over the slots at the low end, so texts keep their bit. lastField serves as a slot
    // number here, which is right because fields fill the slots from 1.
    for (std::int32_t slot = kFirstSlot; slot <= rc.fieldTable.lastField && slot <= kLastSlot; ++slot) {
        std::uint8_t& flags = slotAt(rc, slot).stateFlags;
        flags = static_cast<std::uint8_t>(flags & ~kState4);
    }
}

void f71markrange(RunContext& rc, std::int32_t variable, std::int32_t first, std::int32_t last,
                  std::uint8_t value)
{
    // Elements without a field are passed over, and a range with first above last does nothing.
    // The value reaches the working field as extraByte with the next fetch.
    for (std::int32_t i = first; i <= last; ++i) {
        std::int16_t position = 0;
        if (f71findfieldexact(rc, variable, i, position) == kFoundNone) continue;
        const std::int16_t slot = slotOf(rc, position);
        if (slot != 0) slotAt(rc, slot).extra = value;
    }
}

void f71savestates(const RunContext& rc, FieldStates& states)
{
    // States are kept by slot, so they still fit their fields if the order is changed before they
    // are restored.
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = rc.fieldTable.slots[i].stateFlags;
}

void f71restorestates(RunContext& rc, const FieldStates& states)
{
    // Only the slots of the fields are restored, although all were saved; display texts keep their
    // present state.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(rc.fieldTable.lastField, 0, kLastSlot));
    for (std::size_t i = 0; i < n; ++i) rc.fieldTable.slots[i].stateFlags = states[i];
}

void f71setslotflag(RunContext& rc, std::uint8_t flag)
{
    FormField& f = rc.formField;
    // The flag is set in the working field as well as in the slot, so that the two do not drift
    // apart. If tableIndex names no slot, only the working field changes.
    if ((flag & kSlotFlagB0) != 0) f.flagB0 = 1;
    if ((flag & kSlotFlagB1) != 0) f.flagB1 = 1;
    const std::int16_t slot = slotOf(rc, f.tableIndex);
    if (slot == 0) return;
    FieldSlot& s = slotAt(rc, slot);
    s.slotFlags = static_cast<std::uint8_t>(s.slotFlags | (flag & (kSlotFlagB0 | kSlotFlagB1)));
}

bool f71markvartaken(RunContext& rc, std::int32_t variable, std::int32_t index)
{
    const std::int16_t slot = f71findinputslot(rc, variable, index, 1);
    if (slot == 0) return false;
    // Code 0 sets kState0, the bit that f71varflagtest reads, and clears kState2 to kState5.
    f71setstate(rc, slot, 0);
    rc.formShown = 1;
    return true;
}

void f71piecelookup(RunContext& rc, std::int16_t& position)
{
    // Restores the -1 for no index after f71fieldstore has turned it into 0. The position given
    // back is 0 in every case.
    if (rc.formField.index == 0) rc.formField.index = -1;
    position = 0;
}

// --- kinds -----------------------------------------------------------------------------

bool f71makeinput(RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    // Only a protected field can become input. A display text, an input field or an empty position
    // gives false and stays as it is; f71makeprotected works the same way in the other direction.
    if (slot == 0 || slotAt(rc, slot).kind != static_cast<std::uint8_t>(FieldKind::protect)) return false;
    setKind(rc, slotAt(rc, slot), FieldKind::input);
    return true;
}

bool f71makeprotected(RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    if (slot == 0 || slotAt(rc, slot).kind != static_cast<std::uint8_t>(FieldKind::input)) return false;
    setKind(rc, slotAt(rc, slot), FieldKind::protect);
    return true;
}

void f71setallkinds(RunContext& rc, std::uint8_t kind)
{
    FormFieldTable& t = rc.fieldTable;
    const auto k = static_cast<FieldKind>(kind);
    for (std::int32_t p = 1; p <= t.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot != 0) setKind(rc, slotAt(rc, slot), k);
    }
    // setKind has already moved the count field by field; here it is set outright for the whole
    // range. Texts are not part of that range and keep their kind.
    t.inputCount = k == FieldKind::input ? t.lastField : std::int16_t{0};
}

void f71protectrow(RunContext& rc, std::int32_t formRow)
{
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        // f71makeprotected refuses fields that are not input, so only the input fields of the row
        // change.
        if (slot != 0 && slotAt(rc, slot).formRow == formRow) f71makeprotected(rc, p);
    }
}

void f71setvarofmatching(RunContext& rc, std::int32_t variable, std::int32_t index, std::int32_t newVariable,
                         std::int32_t newIndex)
{
    const std::int32_t element = elementOf(index);
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        FieldSlot& s = slotAt(rc, slot);
        if (std::abs(s.variable) != variable || s.index != element) continue;
        const auto v = static_cast<std::int16_t>(std::abs(newVariable));
        // The old sign is kept, so an input field stays input and inputCount needs no change.
        s.variable = s.variable < 0 ? static_cast<std::int16_t>(-v) : v;
        s.index = toByte(elementOf(newIndex));
    }
}

// --- element access ----------------------------------------------------------------------

std::int16_t f71orderentry(const RunContext& rc, std::int32_t position) { return slotOf(rc, position); }

// A position without a slot gives 0 here, and so do the functions for index, variable and state
// below.
std::uint8_t f71poskind(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    return slot == 0 ? std::uint8_t{0} : slotAt(rc, slot).kind;
}

std::int16_t f71posindex(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    return slot == 0 ? std::int16_t{0} : std::int16_t{slotAt(rc, slot).index};
}

std::int16_t f71posvariable(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    return slot == 0 ? std::int16_t{0} : static_cast<std::int16_t>(std::abs(slotAt(rc, slot).variable));
}

std::uint8_t f71posstate(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = slotOf(rc, position);
    return slot == 0 ? std::uint8_t{0} : slotAt(rc, slot).stateFlags;
}

// Replaces the whole set of bits, whereas f71setstate adds and removes the bits of one code.
void f71setposstate(RunContext& rc, std::int32_t position, std::uint8_t flags)
{
    const std::int16_t slot = slotOf(rc, position);
    if (slot != 0) slotAt(rc, slot).stateFlags = flags;
}

bool f71testposstate(const RunContext& rc, std::int32_t position, std::uint8_t bits)
{
    // One of the given bits is enough for true; an empty position gives false.
    return (f71posstate(rc, position) & bits) != 0;
}

std::int16_t f71slotcodeword(const RunContext& rc, std::int32_t i)
{
    return validSlot(i) ? rc.fieldTable.slotCodeWords[static_cast<std::size_t>(i - 1)] : std::int16_t{0};
}

std::int16_t f71formcodeword(const RunContext& rc, std::int32_t i)
{
    return i >= 1 && i <= kFormCodeWords ? rc.formCodeWords[static_cast<std::size_t>(i - 1)]
                                         : std::int16_t{0};
}

void f71setslotcodewords(RunContext& rc, std::span<const std::int16_t> words)
{
    auto& table = rc.fieldTable.slotCodeWords;
    // Surplus words are ignored, and entries beyond the given words keep their old value. Unlike
    // the form code words, these are stored without their sign.
    const std::size_t n = std::min(words.size(), table.size());
    std::transform(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n), table.begin(),
                   [](std::int16_t w) { return static_cast<std::int16_t>(std::abs(w)); });
}

void f71setformcodewords(RunContext& rc, std::span<const std::int16_t> words)
{
    const std::size_t n = std::min(words.size(), rc.formCodeWords.size());
    std::copy_n(words.begin(), n, rc.formCodeWords.begin());
}

// --- order and filter -------------------------------------------------------------------

void f71ordersort(RunContext& rc)
{
    FormFieldTable& t = rc.fieldTable;
    const auto last = std::clamp<std::int32_t>(t.lastField, 0, kLastSlot);
    auto key = [&](std::int32_t p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) return std::int32_t{0};
        const FieldSlot& s = slotAt(rc, slot);
        // Row 1, column 200 gives 1200 and row 2, column 5 gives 2005, so rows come first. A
        // position without a slot has key 0 and moves to the front.
        return s.formRow * kOrderKeyRow + s.formColumn;
    };
    for (std::int32_t i = 1; i < last; ++i) {
        std::int32_t smallest = i;
        for (std::int32_t j = i + 1; j <= last; ++j) {
            // The keys are read through the order array, so they are right again after each swap.
            if (key(j) < key(smallest)) smallest = j;
        }
        if (smallest != i) {
            // Only the order entries change places. Slot numbers stay valid across a sort, but a
            // position kept from before may name another field.
            std::swap(t.order[static_cast<std::size_t>(i - 1)],
                      t.order[static_cast<std::size_t>(smallest - 1)]);
        }
    }
}

void f71inputfilter(RunContext& rc)
{
    const FormOptions& o = rc.formOptions;
    // Without one of the two filter modes the kinds stay as they are.
    if (o.filterMode != kFilterInput && o.filterMode != kFilterOutput) return;
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        // The filter numbers are positions, so they refer to the order as it stands at this call.
        // The list, in contrast, is asked by variable and index.
        const bool listed = f61bitsettest(o.filterNumbers, p) || f61inlist(rc, std::abs(s.variable), s.index);
        if (!listed) continue;
        if (o.filterMode == kFilterInput) {
            // A hidden field is not opened for input even if it is listed; protecting, in the
            // other branch, does not ask for visibility.
            if (visible(s)) f71makeinput(rc, p);
        } else {
            f71makeprotected(rc, p);
        }
    }
}

// Unlike f71inputfilter this also takes f61isprotected into account, and it acts without a filter
// mode too, when each field is set to either input or protected.
void f71refilter(RunContext& rc)
{
    const FormOptions& o = rc.formOptions;
    if (o.filterMode > kFilterOutput) s10caseerror("vfc71", __LINE__);
    for (std::int32_t p = 1; p <= rc.fieldTable.lastField; ++p) {
        const std::int16_t slot = slotOf(rc, p);
        if (slot == 0) continue;
        const FieldSlot& s = slotAt(rc, slot);
        const std::int32_t variable = std::abs(s.variable);
        const bool prot = f61isprotected(rc, variable, s.index);
        const bool inSet = f61bitsettest(o.filterNumbers, p);
        const bool inList = f61inlist(rc, variable, s.index);
        switch (o.filterMode) {
        case kFilterNone:
            if (visible(s) && !prot) {
                f71makeinput(rc, p);
            } else {
                f71makeprotected(rc, p);
            }
            break;
        case kFilterInput:
            // A field named by its position is opened even if it is protected, while one found
            // through the list is not. Fields that fail the test keep their kind.
            if (visible(s) && (inSet || (inList && !prot))) f71makeinput(rc, p);
            break;
        default:
            // Any one of the three reasons is enough to protect the field, and nothing is opened
            // in this mode.
            if (inSet || inList || prot) f71makeprotected(rc, p);
            break;
        }
    }
}

// --- instruction groups -------------------------------------------------------------------

void f71oplayout(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop)
{
    switch (static_cast<LayoutOp>(subop)) {
    case LayoutOp::text:
    case LayoutOp::string: layoutLiteral(ec, cache, rc, static_cast<LayoutOp>(subop)); break;
    case LayoutOp::field: layoutField(ec, cache, rc); break;
    case LayoutOp::poolText: layoutPoolText(ec, cache, rc); break;
    default: break; // loading refuses other sub-ops; here they do nothing
    }
}

void f71opquery(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (static_cast<QueryOp>(subop)) {
    case QueryOp::nothing: break;
    case QueryOp::shown: d72pushbool(ec, rc, rc.formShown != 0); break;
    case QueryOp::hasInput: {
        std::int16_t position = 0;
        const bool input =
            f71findfieldexact(rc, rc.referenceRegister[0], rc.referenceRegister[1], position) == kFoundInput;
        d72pushbool(ec, rc, input);
        break;
    }
    case QueryOp::cursorIn: {
        std::int32_t n = 0;
        // A count that cannot be popped, or a negative one, is taken as 0; cursorMatch then pops
        // nothing more and pushes false.
        if (!d72popintconv(ec, rc, n) || n < 0) n = 0;
        cursorMatch(ec, rc, n, subop);
        break;
    }
    case QueryOp::cursorAt: cursorMatch(ec, rc, 1, subop); break;
    case QueryOp::optionField: d72pushbool(ec, rc, f63optionfieldquery(ec, rc)); break;
    default: f79opbad(opGroup(OpGroup::FieldQuery), subop, ec, rc); break;
    }
}

// Tells how many operand words follow an instruction without running it, and gives -1 for other
// groups or when the operands seen do not settle the number.
std::int32_t f71operandcount(std::int32_t group, std::int32_t subop, std::span<const std::int16_t> operands)
{
    if (group != opGroup(OpGroup::FieldOp) && group != opGroup(OpGroup::Layout) &&
        group != opGroup(OpGroup::Menu)) {
        return -1;
    }
    const OperandLayout layout = opOperandLayout(group, subop);
    const int fixed = opFixedOperandCount(layout);
    // Most of the work is done by the opcode table; only layouts without a fixed number go on to
    // look at the first operand.
    if (fixed >= 0) return fixed;
    switch (layout) {
    case OperandLayout::countList:
        if (operands.empty() || operands[0] < 0) return -1;
        // The first word is the length of the list and counts itself in: a 3 there means 4 operand
        // words.
        return 1 + operands[0];
    case OperandLayout::field:
        if (operands.empty()) return -1;
        // The low byte of the first word holds the layout flags, read the same way as in
        // layoutField.
        return (f79attrtoset(static_cast<std::uint8_t>(operands[0] & 0xFF)) & kLayoutPiece) != 0 ? 4 : 3;
    default: return -1;
    }
}
