// vfc61 (form options): group 22 and the lists of the form options.
#include "vfc61_options.h"

#include <algorithm>

#include "common_state.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "rt.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vfc62_keys.h"
#include "vfc64_print.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"
#include "vin52_layoutkeys.h"

namespace {

// attributeOption turns away variables above this number, while popListOperand replaces a
// reference to one by the value that the variable holds.
constexpr std::int32_t kLastProgramVariable = 600; // above: parameters and locals of the routine
constexpr std::int32_t kMaxStartColumn = 141;
constexpr std::int32_t kMaxStartRow = 32767;
// Highest position number that listOperand adds to filterNumbers; 0 is not a position there but
// empties the set.
constexpr std::int32_t kLastPosition = 255;
constexpr std::int16_t kPrintWord2Default = 1;

// Group 22 sub-operations.
enum class OptionOp : std::uint8_t {
    // The values are the sub-op byte of the instruction. 4 is not assigned and ends in f79opbad,
    // as does a number above 27; 19 and 23 share one handler.
    key = 1,
    inputList = 2,
    attribute = 3,
    noInput = 5,
    cancelOnly = 6,
    clearScreen = 7,
    startPos = 8,
    frame = 9,
    frameTitle = 10,
    startField = 11,
    bit1 = 12,
    outputList = 13,
    print = 14,
    printWord4 = 15,
    printWord1 = 16,
    printWord2 = 17,
    printSet = 18,
    windowPos = 19,
    windowSize = 20,
    menuShortcut = 21,
    sizeAndStart = 22,
    windowPos2 = 23,
    printBit0 = 24,
    printWord3 = 25,
    nothing = 26,
    nested = 27,
};

// gCommonState is dereferenced without a test, so whatever asks for the screen size or the key
// block here, f61optiondefaults included, may run only once the common state exists.
CommonState& state() { return *gCommonState; }
std::int16_t screenRows() { return state().screen.termInfo.rows; }
std::int16_t screenColumns() { return state().screen.termInfo.columns; }

void setPrintBit(FormOptions& o, int bit)
{
    // The shift binds tighter than the OR, so bit 3 adds the value 8: printOptions 0x02 becomes
    // 0x0A and earlier bits stay set.
    o.printOptions = static_cast<std::uint8_t>(o.printOptions | 1u << bit);
}

// A list operand: a variable reference (already dereferenced when it named
// a parameter or local), an integer, null, or something else.
struct ListOperand {
    // kind decides which other member counts: range for reference, integer for integer. range can
    // still hold the parameter's own reference when the kind is another one, so test kind first.
    enum class Kind { reference, integer, null, other } kind = Kind::other;
    VarRange range{};
    std::int32_t integer = 0;
};

bool readReference(const RunContext& rc, Handle h, VarRange& range)
{
    // A reference block holds three integers, counted from 1: variable, first and last index. For
    // a block of another type, range stays as it was.
    if (d70type(rc, h) != BlockType::reference) return false;
    range.variable = static_cast<std::int16_t>(d70intvalue(d70element(rc, h, 1)));
    range.first = static_cast<std::int16_t>(d70intvalue(d70element(rc, h, 2)));
    range.last = static_cast<std::int16_t>(d70intvalue(d70element(rc, h, 3)));
    return true;
}

// Pops a value; a reference to a parameter or local is replaced by the
// value that the variable holds (the reference it was given).
ListOperand popListOperand(ExecContext& ec, RunContext& rc)
{
    // The result owns nothing on the heap: the handle popped here, or the one that takes its
    // place, is released before the return, and only plain numbers are handed back.
    ListOperand op;
    Handle h = d72popvalue(rc);
    // Only one step is followed. If the parameter holds a reference, the second readReference
    // below takes that one as it is, even when it names a parameter again.
    if (readReference(rc, h, op.range) && op.range.variable > kLastProgramVariable) {
        HeapStatus status = HeapStatus::ok;
        Handle held = d73resolve(rc, op.range.variable, op.range.first, status);
        d70release(rc, h);
        // The held value belongs to the variable, so it gets a reference of its own to balance the
        // release at the end. A failed resolve gives the null handle, and the operand then counts
        // as null.
        h = status == HeapStatus::ok ? d70addref(rc, held) : kNullHandle;
    }
    if (readReference(rc, h, op.range)) {
        op.kind = ListOperand::Kind::reference;
    } else if (h == kNullHandle) {
        op.kind = ListOperand::Kind::null;
    } else {
        HeapStatus status = HeapStatus::ok;
        // The conversion can put another handle into h, which is why h is tested for null again
        // and why the release below uses h and not the popped handle.
        d72convertinplace(ec.commonState, rc, h, BlockType::integer, status);
        if (status == HeapStatus::ok && h != kNullHandle) {
            op.kind = ListOperand::Kind::integer;
            op.integer = d70intvalue(h);
        }
    }
    d70release(rc, h);
    return op;
}

// Sub-ops 2 and 13: one operand into the input or output list.
void listOperand(ExecContext& ec, RunContext& rc, std::uint8_t mode)
{
    // The operand is popped first, whatever comes of it. Each refused operand returns before the
    // last line, so filterMode changes only with an operand that was accepted.
    FormOptions& o = rc.formOptions;
    const ListOperand op = popListOperand(ec, rc);
    switch (op.kind) {
    case ListOperand::Kind::reference:
        if (o.filterCount >= kFilterEntries) {
            d72rterror(msg::kFieldListFull, ec, rc);
            return;
        }
        // Negative indexes are stored as 0. A reference with first and last -1 thus becomes the
        // entry 0 to 0, which rangeCovers takes as index 0 alone, and f61inlist also turns -1 into
        // 0, so the two meet.
        o.filterEntries[static_cast<std::size_t>(o.filterCount++)] =
            VarRange{op.range.variable, std::max<std::int16_t>(op.range.first, 0),
                     std::max<std::int16_t>(op.range.last, 0)};
        break;
    case ListOperand::Kind::integer:
        if (op.integer < 0 || op.integer > kLastPosition) return;
        // 0 empties the set of positions but leaves the variable entries and filterCount alone; 7
        // would add position 7 to those already there.
        if (op.integer == 0) {
            o.filterNumbers.fill(0);
        } else {
            i52addset(o.filterNumbers, op.integer);
        }
        break;
    case ListOperand::Kind::null: o.filterNumbers.fill(0); break;
    case ListOperand::Kind::other: return;
    }
    o.filterMode = mode;
}

// Sub-op 1: a form key, with or without a label.
void keyOption(ExecContext& ec, RunContext& rc, std::uint8_t& noKeyLabels)
{
    // The operands come off the stack in the order key number, no-label flag and, only when that
    // flag is false, the label text.
    FormOptions& o = rc.formOptions;
    FunctionKeyBlock& keys = state().screen.keyBlock;
    o.set(FormOption::ownKeys);
    std::int32_t number = 0;
    // A number that cannot be converted goes to f62keynumber as -1, so the no-label flag is still
    // popped and the stack stays in step.
    if (!d72popintconv(ec, rc, number)) number = -1;
    const std::uint8_t code = f62keynumber(number);
    const bool noLabel = d72popbool(rc);
    i52addset(o.formKeys, code);
    // The key goes into the form's own set and also into the screen's active set, so it works at
    // once; a label that cannot be read takes it out of both again.
    i52addset(keys.active, code);
    // A key without a label leaves noKeyLabels and the labels on the screen as they are.
    if (noLabel) return;
    Handle label = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, label, length)) {
        i52removeset(o.formKeys, code);
        i52removeset(keys.active, code);
    } else if (code < kFormLabels) {
        // Only the function keys 0..14 have labels; another code becomes a
        // form key without one.
        const auto text = d70valueaddr(rc, label);
        // A text longer than a label is cut to the label's size so that it cannot run into the
        // next one.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), KeyLabel{}.size());
        std::copy_n(text.begin(), n, o.labels[code].begin());
    }
    d70release(rc, label);
    noKeyLabels = 0;
    // The whole label table is copied, not just this entry, so the screen's key block then shows
    // the form's labels only.
    keys.labels = o.labels;
}

// Sub-op 3: an attribute entry.
void attributeOption(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    std::int32_t element = 0;
    // An element number that cannot be converted counts as 0, and the reference below it is popped
    // all the same.
    if (!d72popintconv(ec, rc, element)) element = 0;
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int16_t second = -1;
    if (!d72popref(rc, variable, index, second) || variable > kLastProgramVariable) return;
    // Reached only for a variable that would be entered, so a full list raises no error for a
    // reference to a parameter or local.
    if (o.attrCount >= kAttrEntries) {
        d72rterror(msg::kAttrListFull, ec, rc);
        return;
    }
    o.set(FormOption::attrList);
    o.attrEntries[static_cast<std::size_t>(o.attrCount++)] =
        AttrEntry{variable, index, static_cast<std::uint8_t>(element)};
}

void startPosOption(ExecContext& ec, RunContext& rc)
{
    std::int32_t column = 0;
    std::int32_t row = 0;
    // Both values are popped before either is tested, which keeps the stack in step. The position
    // is taken whole or not at all: column 142 with row 5 changes nothing.
    const bool haveColumn = d72popintconv(ec, rc, column);
    const bool haveRow = d72popintconv(ec, rc, row);
    if (haveColumn && haveRow && column >= 1 && column <= kMaxStartColumn && row >= 1 &&
        row <= kMaxStartRow) {
        f61setstartpos(rc, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
    }
}

void frameOption(RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::frame);
    // A new frame drops an earlier title, and titleOption sets the length again only for a text of
    // at least one character.
    o.titleLength = 0;
    // A position given before the frame was checked without the frame's two rows, so its row is
    // checked again here. One given after the frame is limited by f61popwinpos.
    if (o.has(FormOption::windowPos)) {
        bool inRange = false;
        o.windowPos.row =
            static_cast<std::int16_t>(f79clamp(o.windowPos.row, 1, screenRows() - 2, 1, inRange));
    }
}

void titleOption(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    Handle title = kNullHandle;
    std::int32_t length = 0;
    if (d72popstring(ec, rc, title, length) && length >= 1) {
        const auto n = std::min<std::int32_t>(length, kTitleLength);
        // The field is blanked first so that a short title leaves no characters of a longer
        // earlier one; a text beyond kTitleLength is cut.
        o.title.fill(' ');
        std::copy_n(d70valueaddr(rc, title).begin(), n, o.title.begin());
        o.titleLength = static_cast<std::int16_t>(n);
    }
    d70release(rc, title);
}

void startFieldOption(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::startField);
    std::int32_t n = 0;
    // The top is looked at before popping, because a reference can name a field by its variable,
    // whereas a plain value is a field number. A parameter that holds an integer also ends as a
    // number.
    if (d72topisref(rc)) {
        const ListOperand op = popListOperand(ec, rc);
        if (op.kind == ListOperand::Kind::reference) {
            // With startFieldByNumber 0, startField is a variable number and startFieldIndex its
            // index; with 1, startField is the field's number and the index has no part in it.
            o.startField = op.range.variable;
            o.startFieldIndex = op.range.first;
            o.startFieldByNumber = 0;
            return;
        }
        if (op.kind == ListOperand::Kind::integer) n = std::max(op.integer, 0);
    } else {
        n = d72popnonneg(ec, rc);
    }
    // Null, unusable and zero operands arrive as 0 and become field 1; 40000 becomes 32767, the
    // largest value that the 16-bit member holds.
    o.startField = static_cast<std::int16_t>(std::clamp(n, 1, 32767));
    o.startFieldByNumber = 1;
}

void windowPosOption(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // Starting from the present position lets one good coordinate change while the refused one
    // keeps its earlier value.
    ScreenPos pos = o.windowPos;
    bool columnOk = false;
    bool rowOk = false;
    f61popwinpos(ec, rc, pos, columnOk, rowOk);
    if (columnOk || rowOk) {
        o.set(FormOption::windowPos);
        pos.area = 0;
        o.windowPos = pos;
    }
}

void windowSizeOption(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    std::int16_t width = o.windowWidth;
    std::int16_t height = o.windowHeight;
    bool widthOk = false;
    bool heightOk = false;
    f61popwinsize(ec, rc, width, height, widthOk, heightOk);
    // One good value is enough, and f61popwinsize has by then replaced the other by the screen's
    // limit. On 80 columns, width 200 with height 10 gives 79 by 10; if both are out of range, the
    // earlier size stays.
    if (widthOk || heightOk) f61setwindowsize(rc, width, height);
}

std::int16_t popWord(ExecContext& ec, RunContext& rc)
{
    // The cap comes before the cast so that 40000 turns into 32767 and not into a negative word.
    return static_cast<std::int16_t>(std::min(d72popnonneg(ec, rc), 32767));
}

bool rangeCovers(const VarRange& e, std::int32_t index)
{
    // last above 0 makes a range with both ends included, otherwise first stands alone: 3 to 7
    // covers 5, while 3 with last 0 covers only 3.
    if (e.last > 0) return e.first <= index && index <= e.last;
    return index == e.first;
}

} // namespace

std::int32_t f61linkcheck() { return 219020228; }

void f61opoption(ExecContext& ec, RunContext& rc, std::uint8_t subop, std::uint8_t menuMode,
                 std::uint8_t& noKeyLabels)
{
    FormOptions& o = rc.formOptions;
    switch (static_cast<OptionOp>(subop)) {
    case OptionOp::key: keyOption(ec, rc, noKeyLabels); break;
    case OptionOp::inputList: listOperand(ec, rc, kFilterInput); break;
    case OptionOp::attribute: attributeOption(ec, rc); break;
    case OptionOp::noInput: o.set(FormOption::noInput); break;
    case OptionOp::cancelOnly: {
        FunctionKeyBlock& keys = state().screen.keyBlock;
        // In menu mode the active keys stay untouched; otherwise they shrink to the two cancel
        // keys.
        if (menuMode == 0) {
            keys.active.fill(0);
            i52addset(keys.active, kKeyCancel);
            i52addset(keys.active, kKeyCancel2);
        }
        // Labels are blanked only when the form has not set its own keys, so those given by sub-op
        // 1 stay on the screen.
        if (!o.has(FormOption::ownKeys)) {
            for (auto& label : keys.labels) label.fill(' ');
        }
        break;
    }
    case OptionOp::clearScreen: o.set(FormOption::clearScreen); break;
    case OptionOp::startPos: startPosOption(ec, rc); break;
    case OptionOp::frame: frameOption(rc); break;
    case OptionOp::frameTitle:
        // The frame must come first, because frameOption sets titleLength to 0 and would wipe a
        // title stored before it.
        frameOption(rc);
        titleOption(ec, rc);
        break;
    case OptionOp::startField: startFieldOption(ec, rc); break;
    case OptionOp::bit1: o.set(FormOption::subop12); break;
    case OptionOp::outputList: listOperand(ec, rc, kFilterOutput); break;
    case OptionOp::print: o.set(FormOption::printForm); break;
    case OptionOp::printWord4:
        setPrintBit(o, 4);
        o.printWord4 = popWord(ec, rc);
        break;
    case OptionOp::printWord1:
        setPrintBit(o, 1);
        o.printWord1 = popWord(ec, rc);
        break;
    case OptionOp::printWord2:
        setPrintBit(o, 2);
        o.printWord2 = popWord(ec, rc);
        break;
    case OptionOp::printSet: f64printset(ec, rc); break;
    case OptionOp::windowPos:
    case OptionOp::windowPos2: windowPosOption(ec, rc); break;
    case OptionOp::windowSize: windowSizeOption(ec, rc); break;
    case OptionOp::menuShortcut:
        o.set(FormOption::menuShortcut);
        o.menuByOption = 1;
        o.shortcutMenuNumber = popWord(ec, rc);
        break;
    case OptionOp::sizeAndStart:
        // The order follows the stack: width and height come off first, then column and row of the
        // start position.
        windowSizeOption(ec, rc);
        startPosOption(ec, rc);
        break;
    case OptionOp::printBit0: setPrintBit(o, 0); break;
    case OptionOp::printWord3:
        setPrintBit(o, 3);
        o.printWord3 = popWord(ec, rc);
        break;
    case OptionOp::nothing: break;
    case OptionOp::nested: o.set(FormOption::nested); break;
    default: f79opbad(opGroup(OpGroup::FormOpt), subop, ec, rc); break;
    }
}

void f61optiondefaults(RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // A freshly built record supplies the blank labels, key set and print save. The title text,
    // the protected entries and fixedFill are not assigned in this routine.
    const FormOptions defaults{};
    o.options = 0;
    o.filterMode = kFilterNone;
    o.printOptions = 0;
    o.printWord1 = 0;
    o.printWord2 = kPrintWord2Default;
    o.printWord3 = 0;
    o.printWord4 = 0;
    o.printSetSave = defaults.printSetSave;
    o.startRow = 1;
    o.startColumn = 1;
    // One column less than the screen, the same upper limit as in f61popwinsize: 79 on a screen of
    // 80 columns.
    o.windowWidth = static_cast<std::int16_t>(screenColumns() - 1);
    o.windowHeight = screenRows();
    o.windowPos = ScreenPos{1, 0, 2, 1};
    o.startFieldByNumber = 1;
    o.startField = 0;
    o.startFieldIndex = 0;
    o.attrCount = 0;
    o.labels = defaults.labels;
    o.formKeys = defaults.formKeys;
    o.filterNumbers.fill(0);
    // Setting the count to 0 is enough to empty the list, since lookups read only the first
    // filterCount entries; attrCount works the same way.
    o.filterCount = 0;
    o.menuByOption = 0;
    o.shortcutMenuNumber = 0;
}

void f61popwinpos(ExecContext& ec, RunContext& rc, ScreenPos& pos, bool& columnOk, bool& rowOk)
{
    std::int32_t column = 0;
    std::int32_t row = 0;
    const bool haveColumn = d72popintconv(ec, rc, column);
    const bool haveRow = d72popintconv(ec, rc, row);
    std::int32_t lastRow = screenRows();
    // The limits shrink step by step: on 25 rows a frame leaves 23, and a terminal without its own
    // message line leaves 22.
    if (rc.formOptions.has(FormOption::frame)) lastRow -= 2;
    if (state().screen.termInfo.ownMessageLine == 0) lastRow -= 1;
    columnOk = haveColumn && column >= 2 && column <= screenColumns() - 1;
    rowOk = haveRow && row >= 1 && row <= lastRow;
    // Each coordinate is written only when it is in range, so the caller's pos keeps its old value
    // for the other; columnOk and rowOk tell which were taken.
    if (columnOk) pos.column = static_cast<std::int16_t>(column);
    if (rowOk) pos.row = static_cast<std::int16_t>(row);
}

void f61popwinsize(ExecContext& ec, RunContext& rc, std::int16_t& width, std::int16_t& height, bool& widthOk,
                   bool& heightOk)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    const bool haveWidth = d72popintconv(ec, rc, w);
    const bool haveHeight = d72popintconv(ec, rc, h);
    widthOk = haveWidth && w >= 1 && w <= screenColumns() - 1;
    heightOk = haveHeight && h >= 1 && h <= screenRows();
    // Unlike f61popwinpos, this overwrites both outputs in any case: a refused or missing value
    // becomes the largest one allowed.
    width = static_cast<std::int16_t>(widthOk ? w : screenColumns() - 1);
    height = static_cast<std::int16_t>(heightOk ? h : screenRows());
}

void f61startfieldbypos(RunContext& rc, std::int32_t position)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::startField);
    o.startFieldByNumber = 1;
    o.startField = static_cast<std::int16_t>(position);
}

void f61setwindowsize(RunContext& rc, std::int16_t width, std::int16_t height)
{
    FormOptions& o = rc.formOptions;
    // The flag and the values are set together and the numbers are not checked here;
    // windowSizeOption passes values that f61popwinsize has already limited.
    o.set(FormOption::windowSize);
    o.windowWidth = width;
    o.windowHeight = height;
}

void f61setstartpos(RunContext& rc, std::int16_t row, std::int16_t column)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::startPos);
    o.startRow = row;
    o.startColumn = column;
}

void f61setkeys(RunContext& rc, const KeyCodeSet& keys, const std::array<KeyLabel, kFormLabels>& labels)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::ownKeys);
    // Replaces the form's key set and labels as a whole, where keyOption adds one key at a time.
    // The screen's key block is not changed here.
    o.formKeys = keys;
    o.labels = labels;
}

void f61setfixedfill(RunContext& rc, std::uint8_t fill)
{
    FormOptions& o = rc.formOptions;
    o.set(FormOption::fixedFill);
    o.fixedFill = fill;
}

bool f61attrlookup(const RunContext& rc, std::int32_t variable, std::int32_t index, std::uint8_t& element)
{
    const FormOptions& o = rc.formOptions;
    // The count is held within the array's size before it serves as a loop limit.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(o.attrCount, 0, kAttrEntries));
    for (std::size_t i = 0; i < n; ++i) {
        const AttrEntry& e = o.attrEntries[i];
        // The index must match exactly, so an entry stored with -1 does not answer for index 0.
        // attributeOption does not look for duplicates, and the earliest entry wins; without a
        // match element keeps its value.
        if (e.variable == variable && e.index == index) {
            element = e.element;
            return true;
        }
    }
    return false;
}

bool f61inlist(const RunContext& rc, std::int32_t variable, std::int32_t index)
{
    const FormOptions& o = rc.formOptions;
    // Entries are stored with negative indexes raised to 0, so a variable asked for without an
    // index has to be looked up as 0.
    if (index == -1) index = 0;
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(o.filterCount, 0, kFilterEntries));
    return std::any_of(o.filterEntries.begin(), o.filterEntries.begin() + static_cast<std::ptrdiff_t>(n),
                       [&](const VarRange& e) { return e.variable == variable && rangeCovers(e, index); });
}

bool f61filtertest(const RunContext& rc, std::int32_t variable, std::int32_t index)
{
    switch (rc.formOptions.filterMode) {
    // One list serves both modes with opposite sense: if variable 12 is listed, it passes in input
    // mode and fails in output mode. Without a filter each variable passes.
    case kFilterInput: return f61inlist(rc, variable, index);
    case kFilterOutput: return !f61inlist(rc, variable, index);
    default: return true;
    }
}

bool f61bitsettest(const std::array<std::uint8_t, 32>& set, std::int32_t position)
{
    return i52inset(set, position);
}

bool f61isprotected(const RunContext& rc, std::int32_t variable, std::int32_t index)
{
    const FormOptions& o = rc.formOptions;
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(o.protectedCount, 0, kProtectedEntries));
    const auto* entry =
        std::find_if(o.protectedEntries.begin(), o.protectedEntries.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](const VarRange& e) { return e.variable == variable; });
    // Only the first entry for the variable counts, which is enough because f61addprotected keeps
    // at most one for each variable.
    if (entry == o.protectedEntries.begin() + static_cast<std::ptrdiff_t>(n)) return false;
    // -1 is tested as element 0, in line with the lower limit of 0 that f61addprotected puts on
    // both ends.
    const std::int32_t element = std::max(index, 0);
    return entry->first <= element && element <= entry->last;
}

bool f61addprotected(RunContext& rc, std::int32_t variable, std::int32_t first, std::int32_t last)
{
    FormOptions& o = rc.formOptions;
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(o.protectedCount, 0, kProtectedEntries));
    for (std::size_t i = 0; i < n; ++i) {
        // A variable already in the list keeps its first range and the call still reports true;
        // the new range is not merged in. False means only that the list is full.
        if (o.protectedEntries[i].variable == variable) return true;
    }
    if (n >= kProtectedEntries) return false;
    o.protectedEntries[n] =
        VarRange{static_cast<std::int16_t>(variable), static_cast<std::int16_t>(std::max(first, 0)),
                 static_cast<std::int16_t>(std::max(last, 0))};
    o.protectedCount = static_cast<std::int16_t>(n + 1);
    return true;
}

void f61removeprotected(RunContext& rc, std::int32_t variable)
{
    FormOptions& o = rc.formOptions;
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(o.protectedCount, 0, kProtectedEntries));
    const auto begin = o.protectedEntries.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(n);
    const auto at = std::find_if(begin, end, [&](const VarRange& e) { return e.variable == variable; });
    if (at == end) return;
    // The later entries move down one place so that the list has no gap and keeps its order.
    // Removing the first of three leaves the old second and third in front, clears the third slot
    // and sets the count to 2.
    std::copy(at + 1, end, at);
    *(end - 1) = VarRange{};
    o.protectedCount = static_cast<std::int16_t>(n - 1);
}

void f61listfromfield(ExecContext& ec, RunContext& rc, bool output)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int16_t second = -1;
    if (d72popref(rc, variable, index, second)) {
        std::int16_t position = 0;
        const int found = f71findfieldexact(rc, variable, index, position);
        // A variable that is an input or protected field of the form goes back on the stack as a
        // reference and is listed itself; for another one its value is pushed, which may be a
        // position number or a reference.
        if (found == kFoundInput || found == kFoundProtected) {
            d72pushref(ec, rc, variable, index, second);
        } else {
            d72pushvalue(ec, rc, d73varget(ec, rc, variable, index));
        }
    } else {
        d72pushnull(ec, rc);
    }
    // Takes off what one of the branches above has pushed, so the stack is level again. After the
    // null branch this empties the set of positions and still sets the mode.
    listOperand(ec, rc, output ? kFilterOutput : kFilterInput);
}

void f61abort() { RtAbort(); }
void f61abortcase() { RtAbort(); }
