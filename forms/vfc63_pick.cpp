// Group 26: the PICK/PUT buffer, the field that has the cursor, the option
// field and the start field, key labels, value-stack tests and messages.
#include "vfc63_pick.h"

#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg84_settings.h"
#include "vfc50_fieldinput.h"
#include "vfc62_input.h"
#include "vfc62_keys.h"
#include "vfc63_helpers.h"
#include "vfc71_fields.h"
#include "vfc72_cursor.h"
#include "vfc79_attributes.h"
#include "vin52_layoutkeys.h"

namespace {

// Runs the operations of group 26: f63oppick picks a routine by sub-op, and the routines take
// their operands from the value stack and push results back there. A pick copies text into
// rc.pickBuffer and a later put writes that buffer to a variable, so the two are linked by the
// buffer and not by the stack. takeRef fills the reference register that the remembered-reference
// operations read afterwards. The tests of stack entries count from markedLevel, so the level has
// to be marked before they run.
constexpr std::int32_t kPickGroup = 26;
constexpr std::uint8_t kMessageSlot2Put = 13; // group 18: pop into message slot 2
constexpr std::int32_t kFirstCallVariable = 601;
constexpr std::int32_t kLastKeyCode = 49;
constexpr std::size_t kLabelLength = 8;

// The special value slots the group uses: slot 3 holds the remembered
// variable's value, slot 8 the return position of a form-local call.
constexpr std::size_t kSlotValue = specialSlotIndex(3);
constexpr std::size_t kSlotReturn = specialSlotIndex(8);

// The sub-op byte is cast to this type without a range check. Numbers that have no enumerator,
// such as 11 to 13, are still valid values of the type and reach the default branch of f63oppick.
enum class PickOp : std::uint8_t {
    keyLabel = 1,
    putSilent = 2,
    setWrap = 3,
    rebuild4 = 4,
    skipRebuild = 5,
    rebuild6 = 6,
    rebuild7 = 7,
    readFields = 8,
    optionReset = 9,
    integerTop = 10,
    markLevel = 14,
    setTarget = 15,
    setInputRef = 16,
    targetCursor = 17,
    pick = 18,
    takeRef = 19,
    pushCursorField = 20,
    pushCursorRef = 21,
    pushMessage = 22,
    put = 23,
    selectCursorField = 24,
    localCall = 25,
    setInputRemembered = 26,
    takeRefTest = 27,
    takeRefCheck = 28,
    pushOption1 = 29,
    anySet = 30,
    requireTop = 31,
    dropOrSlot = 32,
    keyAllowed = 33,
};

bool formActive(const RunContext& rc)
{
    const std::uint8_t kind = rc.currentModule.kind;
    return rc.formsActive != 0 && (kind == kKindForm || kind == kKindHelpForm);
}

// The text of a forms message into message slot 2.
void slot2Message(ExecContext& ec, RunContext& rc, std::int32_t number)
{
    // The text goes onto the value stack first because the slot operation pops it from there; the
    // stack is left as it was before the call.
    f79pushmessage(ec, rc, number);
    d84msgslot(ec, rc, kMessageSlot2Put);
}

// Pops a reference; a value that is not one ends the run.
bool popReference(ExecContext& ec, RunContext& rc, std::int16_t& variable, std::int16_t& index)
{
    std::int16_t second = -1;
    // The second index is read and dropped, since the callers work with one element index. When
    // false comes back, variable and index must not be used.
    if (!d72popref(rc, variable, index, second)) {
        d72heaperror(ec, rc, HeapStatus::notBlock);
        return false;
    }
    return true;
}

// The variable and element shown at a table position (an element byte of 0
// names none, -1).
void positionElement(const RunContext& rc, std::int32_t position, std::int16_t& variable, std::int16_t& index)
{
    variable = f71posvariable(rc, position);
    const std::int16_t element = f71posindex(rc, position);
    index = element == 0 ? static_cast<std::int16_t>(-1) : element;
}

// Order entries are slot numbers counted from 1, so entry 1 is slots[0]. An entry outside
// 1..kFieldSlots gives null, which callers have to test before using the slot.
const FieldSlot* positionSlot(const RunContext& rc, std::int32_t position)
{
    const std::int16_t slot = f71orderentry(rc, position);
    if (slot < 1 || slot > kFieldSlots) return nullptr;
    return &rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)];
}

// A field's length, cut at the right edge of the window.
std::int32_t fieldLimit(const RunContext& rc, const FieldSlot& s)
{
    const std::int32_t length = s.shownLength;
    // In a window 40 wide, a field of length 20 at column 31 has room 40 - 31 + 1 = 10, so the
    // limit is 10. At column 45 the room is -4 and the full length 20 is returned.
    const std::int32_t room = rc.formScreen.window.width - s.formColumn + 1;
    return room > 0 && room < length ? room : length;
}

// --- the buffer -----------------------------------------------------------------

// Stores the string on top of the stack (null stores nothing) into the
// buffer and into the work value.
void pickStore(ExecContext& ec, RunContext& rc, TypedValue* work)
{
    PickBuffer& b = rc.pickBuffer;
    // The flag records that a pick took place, even one that yields no text. That is why
    // f63putsilent tests the buffer length as well as the flag.
    rc.formScreen.pickFilled = 1;
    Handle h = kNullHandle;
    std::int32_t length = 0;
    const bool isString = d72popstring(ec, rc, h, length);
    if (!isString || length <= 0) {
        d70release(rc, h);
        // A null or empty string empties the buffer by its length alone; the old characters stay
        // in text, so readers must go by length.
        b.length = 0;
        if (work != nullptr) *work = TypedValue{};
        return;
    }
    const auto text = d70valueaddr(rc, h);
    // Text beyond the buffer size is cut here, while length keeps the original value so that the
    // last line can still tell that something was lost.
    const auto n = static_cast<std::size_t>(std::min(length, kPickBufferSize));
    std::copy_n(text.begin(), n, b.text.begin());
    b.length = static_cast<std::int16_t>(n);
    if (work != nullptr) {
        std::copy_n(text.begin(), n, work->data.begin());
        work->length = static_cast<std::int16_t>(n);
        work->type = static_cast<std::uint8_t>(BlockType::string);
    }
    // The handle is released after both copies because text points into the heap block it names.
    d70release(rc, h);
    if (length > kPickBufferSize) slot2Message(ec, rc, msg::kPickTooLong);
}

// The whole buffer into the variable element; 16805 when the limit is
// below its length.
void putValue(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index, std::int32_t limit)
{
    const PickBuffer& b = rc.pickBuffer;
    TypedValue local;
    TypedValue& v = rc.workValue1 != nullptr ? *rc.workValue1 : local;
    const auto n = static_cast<std::size_t>(b.length);
    std::copy_n(b.text.begin(), n, v.data.begin());
    v.length = b.length;
    v.type = static_cast<std::uint8_t>(BlockType::string);
    d73settyped(ec, rc, variable, index, v);
    // A failed assignment leaves the screen alone and posts no length message, so the error
    // already raised stays the result.
    if (ec.errorFlag != 0) return;
    if (formActive(rc)) f50showvarfields(ec, rc, variable, index);
    // The limit does not shorten what is stored: with 30 characters in the buffer and a limit of
    // 10, the variable gets all 30 and the message says the field cannot show them.
    if (limit < b.length) slot2Message(ec, rc, msg::kPickTooLong);
}

// --- the start field and the remembered reference ------------------------------------

void setTarget(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // The first start field chosen wins. The operand is still dropped, because leaving it would
    // shift the stack for the operations that follow.
    if (o.has(FormOption::startField)) {
        d72popdiscard(rc, 1);
        return;
    }
    o.set(FormOption::startField);
    if (d72topisref(rc)) {
        std::int16_t variable = 0;
        std::int16_t index = -1;
        popReference(ec, rc, variable, index);
        // Variables below 601 are named directly by the reference. From 601 on, the reference
        // leads to a holder whose value has to be looked at first.
        if (variable < kFirstCallVariable) {
            o.startFieldByNumber = 0;
            o.startField = variable;
            o.startFieldIndex = index;
            return;
        }
        // A parameter or local variable: what it holds names the field.
        if (!d72pushvalue(ec, rc, d73varget(ec, rc, variable, index))) return;
        // The held value now lies on the stack in place of the reference. If it is a reference
        // itself, it names the field; otherwise it falls through to the conversion below, which
        // pops it as a field number.
        if (d72topisref(rc)) {
            popReference(ec, rc, variable, index);
            o.startFieldByNumber = 0;
            o.startField = variable;
            o.startFieldIndex = index;
            return;
        }
    }
    std::int32_t n = 0;
    if (!d72popintconv(ec, rc, n)) n = 0;
    o.startFieldByNumber = 1;
    // Null, an unconvertible value and 0 all end as field 1, while 7 stays field 7.
    o.startField = static_cast<std::int16_t>(n == 0 ? 1 : n);
}

// Makes the cursor's present field the start field by number. Unlike setTarget it replaces a start
// field chosen earlier, so a caller that must keep one tests the option first, as
// f63selectcursorfield does.
void targetCursor(RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::startField);
    o.startFieldByNumber = 1;
    o.startField = rc.cursorField;
}

// Sub-op 16: the reference becomes the pending input reference unless one is
// pending already (then the truth value stays on the stack).
void setInputRef(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    if (!popReference(ec, rc, variable, index)) return;
    FormInputState& in = rc.formScreen.input;
    if (in.savedFieldVariable != 0) return;
    // The truth value is popped and pushed straight back, so this is a look at the top that leaves
    // it for later code. When it is true, no input reference is set.
    const bool flag = d72popbool(rc);
    d72pushbool(ec, rc, flag);
    if (flag) return;
    in.savedFieldVariable = variable;
    in.savedFieldIndex = index;
}

// Sub-op 19: remembers the reference, and the variable's value in slot 3.
bool takeRef(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    if (!popReference(ec, rc, variable, index)) return false;
    rc.referenceRegister = {variable, index};
    d70assign(rc, rc.specialSlots[kSlotValue], d73varget(ec, rc, variable, index));
    // Fetching the value can raise an error after the register has been set. False tells the
    // caller to push no result on top of that error.
    return ec.errorFlag == 0;
}

bool rememberedShown(const RunContext& rc)
{
    std::int16_t position = 0;
    return f71findfieldexact(rc, rc.referenceRegister[0], rc.referenceRegister[1], position) != kFoundNone;
}

// Whether value-stack entry `level` + `offset` is set; an offset that names
// no entry counts as not set.
bool entrySet(const RunContext& rc, std::int32_t offset)
{
    // The sum is made in 64 bits so that a huge offset cannot overflow. With marked level 5,
    // offset 2 names entry 7, which counts as set only if the stack reaches that far.
    const std::int64_t entry = static_cast<std::int64_t>(rc.formScreen.input.markedLevel) + offset;
    return entry >= 0 && entry <= d72stacktop(rc) && d72stackentryset(rc, static_cast<std::int32_t>(entry));
}

bool topSet(const RunContext& rc)
{
    const std::int32_t top = d72stacktop(rc);
    return top >= 0 && d72stackentryset(rc, top);
}

// --- small operations ------------------------------------------------------------------

void integerTop(ExecContext& ec, RunContext& rc)
{
    Handle h = d72popvalue(rc);
    // A null value becomes the integer 0, so code after this operation finds a number and need not
    // test for null.
    if (h == kNullHandle) {
        d72pushint(ec, rc, 0);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, h, BlockType::integer, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    // A successful push hands the handle to the stack; it is released here only when the push
    // failed, since releasing it in both cases would free a value still in use.
    if (!d72pushvalue(ec, rc, h)) d70release(rc, h);
}

void pushCursorField(ExecContext& ec, RunContext& rc)
{
    // Field positions count from 1, so 0 or less means the cursor is in no field and null is
    // pushed in place of a number.
    if (rc.cursorField > 0) {
        d72pushint(ec, rc, rc.cursorField);
    } else {
        d72pushnull(ec, rc);
    }
}

void pushCursorRef(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    positionElement(rc, rc.cursorField, variable, index);
    d72pushref(ec, rc, variable, index, -1);
}

void pushMessage(ExecContext& ec, RunContext& rc)
{
    std::int32_t number = 0;
    if (!d72popintconv(ec, rc, number)) number = 0;
    if (f79hasbuiltintext(number)) {
        f79pushmessage(ec, rc, number);
        return;
    }
    // A number of the program's own: its text from the message table, or
    // null when the table has none.
    MessageLine line{};
    bool found = false;
    d72lookupmessage(ec.commonState, number, {}, line, found);
    if (!found) {
        d72pushnull(ec, rc);
        return;
    }
    const std::string_view text(line.data(), line.size());
    // Trailing blanks of the fixed-length line are cut: the last non-blank at offset 6 gives
    // length 7. A line of blanks alone has no such offset and is pushed with length 0.
    const std::size_t end = text.find_last_not_of(' ');
    d72pushfield(ec, rc, line, end == std::string_view::npos ? 0 : static_cast<std::int32_t>(end + 1));
}

void localCall(ExecContext& ec, RunContext& rc)
{
    HeapStatus status = HeapStatus::ok;
    // The return position is kept as a distance from codeBase, and it must be taken before
    // d60jumpto moves the instruction pointer.
    const Handle position = d70makeint(rc.ip - rc.codeBase, status);
    d70assign(rc, rc.specialSlots[kSlotReturn], position);
    std::int32_t target = 0;
    if (!d72popintconv(ec, rc, target)) target = 0;
    d60jumpto(ec, rc, target);
}

void dropOrSlot(ExecContext& ec, RunContext& rc)
{
    const std::int32_t top = d72stacktop(rc);
    // The entry below the top decides: if it is set, the top is thrown away, otherwise the top
    // goes to message slot 2. Entries count from 0, so a single entry has none below it and takes
    // the second way.
    if (top >= 1 && d72stackentryset(rc, top - 1)) {
        d72popdiscard(rc, 1);
    } else {
        d84msgslot(ec, rc, kMessageSlot2Put);
    }
}

void keyAllowed(ExecContext& ec, RunContext& rc)
{
    KeyName name{};
    // The name is padded with blanks to its full size before the lookup. A null operand leaves it
    // all blank, and a longer text is cut to fit.
    name.fill(' ');
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (d72popstring(ec, rc, h, length)) {
        const auto text = d70valueaddr(rc, h);
        std::copy_n(text.begin(), std::min<std::size_t>(static_cast<std::size_t>(length), name.size()),
                    name.begin());
    }
    d70release(rc, h);
    std::uint8_t code = 0xFF; // a name the table does not know names no key
    std::uint8_t subcode = 0;
    f62keycode(name, code, subcode);
    // The range test comes first so that the 0xFF of an unknown name gives false without being
    // looked up in the key set.
    d72pushbool(ec, rc, code <= kLastKeyCode && i52inset(rc.formScreen.window.keysA, code));
}

} // namespace

std::int32_t f63linkcheck() { return 219020515; }

// Empties the buffer completely. f63pickclear turns off the flag alone, after which f63putsilent
// stores nothing but f63put, which goes by the length, still finds the earlier text.
void f63pickreset(RunContext& rc)
{
    rc.pickBuffer.text.fill(' ');
    rc.pickBuffer.length = 0;
    rc.formScreen.pickFilled = 0;
}

void f63pick(ExecContext& ec, RunContext& rc)
{
    // The truth value on top tells the source: true takes the string beneath it on the stack,
    // false takes the value of the field that has the cursor.
    if (d72popbool(rc)) {
        pickStore(ec, rc, rc.workValue2);
        return;
    }
    if (rc.cursorField <= 0) {
        slot2Message(ec, rc, msg::kPickInvalidHere);
        return;
    }
    std::int16_t variable = 0;
    std::int16_t index = -1;
    positionElement(rc, rc.cursorField, variable, index);
    // The variable's value is pushed so that pickStore can pop it as it pops a string given by the
    // program.
    if (!d72pushvalue(ec, rc, d73varget(ec, rc, variable, index))) return;
    pickStore(ec, rc, rc.workValue1);
}

void f63put(ExecContext& ec, RunContext& rc)
{
    const bool filled = rc.pickBuffer.length > 0;
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int32_t limit = kPickBufferSize;
    bool target = false;
    // True means that a reference follows on the stack. If that variable is not shown on the form,
    // there is no field width to respect and the limit stays the buffer size.
    if (d72popbool(rc)) {
        if (!popReference(ec, rc, variable, index)) return;
        std::int16_t position = 0;
        if (f71findfieldexact(rc, variable, index, position) != kFoundNone) {
            if (const FieldSlot* s = positionSlot(rc, position)) limit = fieldLimit(rc, *s);
        }
        target = true;
    } else if (rc.cursorField <= 0) {
        slot2Message(ec, rc, msg::kPickInvalidHere);
    } else {
        positionElement(rc, rc.cursorField, variable, index);
        if (const FieldSlot* s = positionSlot(rc, rc.cursorField)) limit = fieldLimit(rc, *s);
        target = true;
    }
    // An empty buffer is reported only now, after the operands have been popped, so the stack is
    // balanced on this way out too. Without a cursor field both messages are posted, this one
    // last.
    if (!filled) {
        slot2Message(ec, rc, msg::kPickEmpty);
        return;
    }
    if (target) putValue(ec, rc, variable, index, limit);
}

void f63putsilent(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int32_t limit = kPickBufferSize;
    if (d72popbool(rc)) {
        if (!popReference(ec, rc, variable, index)) return;
    } else {
        const FieldSlot& s = rc.formOptions.optionField.slot;
        // The slot's variable number may be negative, and its sign is dropped here: -120 and 120
        // both name variable 120. Element 0 becomes -1, the value used for no element.
        variable = static_cast<std::int16_t>(s.variable < 0 ? -s.variable : s.variable);
        index = s.element == 0 ? static_cast<std::int16_t>(-1) : static_cast<std::int16_t>(s.element);
        if (s.shownLength != 0) limit = s.shownLength;
    }
    // With nothing picked, or an empty pick, the variable keeps its value and no message appears,
    // which is the difference from f63put.
    if (rc.formScreen.pickFilled != 0 && rc.pickBuffer.length > 0) putValue(ec, rc, variable, index, limit);
}

void f63setkeylabel(ExecContext& ec, RunContext& rc)
{
    std::int32_t number = 0;
    if (!d72popintconv(ec, rc, number)) number = -1;
    const std::uint8_t code = f62keynumber(number);
    const bool hold = d72popbool(rc);
    Handle label = kNullHandle;
    std::int32_t length = 0;
    bool labelNull = false;
    // The operands come off in the order key number, hold flag, label. A true hold flag means that
    // no label was pushed, so popping one would take a value that belongs to other code.
    if (!hold) labelNull = !d72popstring(ec, rc, label, length) || length <= 0;
    FunctionKeyBlock& keys = screenState().keyBlock;
    FormOptions& o = rc.formOptions;
    // Only the function keys 0..14 have labels; a higher code still becomes
    // an active key.
    const auto putLabel = [&] {
        if (code < kFormLabels && !labelNull) {
            const auto text = d70valueaddr(rc, label);
            std::copy_n(text.begin(), std::min<std::size_t>(static_cast<std::size_t>(length), kLabelLength),
                        keys.labels[code].begin());
        }
        rc.formScreen.window.noKeyLabels = 0;
    };
    // Without own keys the key joins the active set. With own keys the form's set is copied over
    // the active one, so a key outside it cannot be added, and a label the form defined is not
    // replaced.
    if (!o.has(FormOption::ownKeys)) {
        i52addset(keys.active, code);
        if (!hold) putLabel();
    } else {
        const bool blankLabel =
            code < kFormLabels &&
            std::all_of(o.labels[code].begin(), o.labels[code].end(), [](char c) { return c == ' '; });
        if (!hold && code <= kLastKeyCode && i52inset(o.formKeys, code) && blankLabel) putLabel();
        keys.active = o.formKeys;
    }
    d70release(rc, label);
    // A null or empty label switches the key off. This comes after both branches because each of
    // them may just have put the key into the active set.
    if (!hold && labelNull) i52removeset(keys.active, code);
}

void f63selectcursorfield(RunContext& rc)
{
    const FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    OptionField& field = o.optionField;
    field.windowPos = w.position;
    field.firstRow = w.firstRow;
    field.firstColumn = w.firstColumn;
    field.width = w.width;
    field.height = w.height;
    if (rc.cursorField < 1 || rc.cursorField > kFieldSlots) {
        // The reset also overwrites the window geometry copied above, so a cursor outside the
        // fields leaves an option field that refers to the whole screen.
        f63optionfieldreset(rc);
    } else if (const FieldSlot* s = positionSlot(rc, rc.cursorField)) {
        field.slot = *s;
        if (o.has(FormOption::frame)) {
            // The frame takes one row and two columns before the form's content: form row 4,
            // column 10 becomes row 5, column 12. f63optionfieldpos then needs no knowledge of the
            // frame.
            field.slot.formColumn = static_cast<std::uint8_t>(field.slot.formColumn + 2);
            field.slot.formRow = static_cast<std::uint8_t>(field.slot.formRow + 1);
        }
    }
    if (!o.has(FormOption::startField)) targetCursor(rc);
}

bool f63anyset(ExecContext& ec, RunContext& rc)
{
    std::int32_t count = 0;
    if (!d72popintconv(ec, rc, count) || count < 1) return false;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::int32_t offset = 0;
        const bool converted = d72popintconv(ec, rc, offset);
        if (converted && entrySet(rc, offset)) {
            // The search stops at the first set entry, and the offsets not yet read are dropped.
            // With count 4 and a hit on the second, 4 - 2 = 2 values go, so the stack is the same
            // as after a full search.
            d72popdiscard(rc, count - i);
            return true;
        }
    }
    return false;
}

// Turns the search into one truth value on the stack in either case; a failure also leaves the
// invalid-input message in slot 2.
void f63requireset(ExecContext& ec, RunContext& rc)
{
    if (f63anyset(ec, rc)) {
        d72pushbool(ec, rc, true);
    } else {
        f63failinput(ec, rc);
    }
}

void f63requirevalue(ExecContext& ec, RunContext& rc)
{
    if (d72popbool(rc)) {
        d72pushbool(ec, rc, true);
    } else {
        f63failinput(ec, rc);
    }
}

void f63failinput(ExecContext& ec, RunContext& rc)
{
    // The message passes through the value stack, so it is dealt with before false is pushed and
    // the truth value ends on top.
    slot2Message(ec, rc, msg::kInvalidInput);
    d72pushbool(ec, rc, false);
}

void f63testtop(ExecContext& ec, RunContext& rc) { d72pushbool(ec, rc, topSet(rc)); }

void f63pushkeyname(ExecContext& ec, RunContext& rc)
{
    d72pushfield(ec, rc, rc.lastKeyName, static_cast<std::int32_t>(rc.lastKeyName.size()));
}

bool f63optionfieldquery(ExecContext& ec, RunContext& rc)
{
    // The start position of the coming round, worked out on copies: asking
    // must not use up the options' start field or the last mouse click.
    FormInputState& in = rc.formScreen.input;
    const FormInputState keptInput = in;
    const FormOptions& o = rc.formOptions;
    const std::uint16_t keptOptions = o.options;
    ScreenPos start{};
    f72cursorstart(ec, rc, static_cast<std::uint8_t>(AreaKind::window), start);
    in = keptInput;
    rc.formOptions.options = keptOptions;
    std::int32_t row = 0;
    std::int32_t column = 0;
    f63optionfieldpos(rc, row, column);
    // The first query gives false whatever the position, because the checked mark is still off,
    // and then sets it. Later queries give true while the start position equals the option
    // field's.
    const bool same = in.optionFieldChecked != 0 && start.row == row && start.column == column;
    if (!same) in.optionFieldChecked = 1;
    return same;
}

void f63oppick(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop)
{
    (void)cache;
    FormScreenState& f = rc.formScreen;
    switch (static_cast<PickOp>(subop)) {
    case PickOp::keyLabel: f63setkeylabel(ec, rc); break;
    case PickOp::putSilent: f63putsilent(ec, rc); break;
    case PickOp::setWrap: f.input.navigationWrap = 1; break;
    case PickOp::rebuild4:
    case PickOp::rebuild6:
    case PickOp::rebuild7: f.skipRebuild = 0; break;
    case PickOp::skipRebuild: f.skipRebuild = 1; break;
    case PickOp::readFields:
        f.skipRebuild = 0;
        f62takeinput(ec, rc); // with the automatic commit unless the form is display-only
        break;
    case PickOp::optionReset: f63optionfieldreset(rc); break;
    case PickOp::integerTop: integerTop(ec, rc); break;
    case PickOp::markLevel: f.input.markedLevel = d72stacktop(rc); break;
    case PickOp::setTarget: setTarget(ec, rc); break;
    case PickOp::setInputRef: setInputRef(ec, rc); break;
    case PickOp::targetCursor: targetCursor(rc); break;
    case PickOp::pick: f63pick(ec, rc); break;
    case PickOp::takeRef: takeRef(ec, rc); break;
    case PickOp::pushCursorField: pushCursorField(ec, rc); break;
    case PickOp::pushCursorRef: pushCursorRef(ec, rc); break;
    case PickOp::pushMessage: pushMessage(ec, rc); break;
    case PickOp::put: f63put(ec, rc); break;
    case PickOp::selectCursorField: f63selectcursorfield(rc); break;
    case PickOp::localCall: localCall(ec, rc); break;
    case PickOp::setInputRemembered:
        // The remembered reference is pushed so that setInputRef finds the operands it expects: a
        // reference on top and, when none is pending, a truth value beneath.
        if (d72pushref(ec, rc, rc.referenceRegister[0], rc.referenceRegister[1], -1) == HeapStatus::ok) {
            setInputRef(ec, rc);
        }
        break;
    case PickOp::takeRefTest:
        // When takeRef fails no truth value is pushed, so code must not count on a result after an
        // error.
        if (takeRef(ec, rc)) d72pushbool(ec, rc, rememberedShown(rc));
        break;
    case PickOp::takeRefCheck:
        if (takeRef(ec, rc)) {
            const bool shown = rememberedShown(rc);
            // The search runs even when the field is not shown, because it also removes the count
            // and the offsets from the stack. Moved behind the && it would be skipped and leave
            // them there.
            const bool any = f63anyset(ec, rc);
            d72pushbool(ec, rc, shown && !any);
        }
        break;
    case PickOp::pushOption1: d72pushbool(ec, rc, rc.formOptions.has(FormOption::subop12)); break;
    case PickOp::anySet: d72pushbool(ec, rc, f63anyset(ec, rc)); break;
    case PickOp::requireTop:
        // The tested value stays on the stack; a failed test shows itself through message slot 2
        // alone.
        if (!topSet(rc)) slot2Message(ec, rc, msg::kInvalidInput);
        break;
    case PickOp::dropOrSlot: dropOrSlot(ec, rc); break;
    case PickOp::keyAllowed: keyAllowed(ec, rc); break;
    default: f79opbad(kPickGroup, subop, ec, rc); break;
    }
}
