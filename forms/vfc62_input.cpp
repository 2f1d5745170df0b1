// vfc62 (input round): group 24 sub-op 5, reading keys with the form's
// rules, the ending key, and taking the typed input over into variables.
#include "vfc62_input.h"

#include <algorithm>
#include <cstdlib>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg83_sql.h"
#include "vfc62_display.h"
#include "vfc63_helpers.h"
#include "vfc71_fields.h"
#include "vfc72_cursor.h"
#include "vfc74_convert.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"
#include "vin57_keyloop.h"

namespace {

constexpr std::uint8_t kKeyMouseRelease = 46; // a mouse event that is no completed click
constexpr std::uint8_t kKeyMouseButton = 47;
constexpr std::uint8_t kKeyMenuLetter = 48; // a letter typed for the action bar
constexpr std::uint8_t kFirstNonKey = 50;

// Terminal events the round looks at.
constexpr std::uint8_t kTermMouseButton = 65;
constexpr std::uint8_t kTermMousePress = 66;
constexpr std::uint8_t kTermMouseRelease = 68;
constexpr std::uint8_t kTermFieldKey = 1;
constexpr std::array<std::uint8_t, 5> kRereadEvents{1, 61, 62, 63, 64};

// The menu states of the input state.
constexpr std::uint8_t kMenuByLetter = 0;
constexpr std::uint8_t kMenuByKey = 1;
constexpr std::uint8_t kMenuByMouse = 2;
constexpr std::uint8_t kMenuNone = 4;

constexpr auto kFieldArea = static_cast<std::uint8_t>(AreaKind::window);
constexpr std::uint8_t kMessageArea = 6;
constexpr std::uint8_t kStateBit0 = 0x01;
constexpr std::uint8_t kStateBit3 = 0x08;
constexpr std::int32_t kTagWidth = 8;
constexpr std::int32_t kFrameTagMargin = 4;

bool batchRun() { return gCommonState == nullptr || screenBatch(); }

bool rereadEvent(std::uint8_t subcode)
{
    return std::find(kRereadEvents.begin(), kRereadEvents.end(), subcode) != kRereadEvents.end();
}

bool isMenuKey(const RunContext& rc, std::uint8_t code)
{
    return code < kFirstNonKey && i52inset(rc.formScreen.window.menuKeys, code);
}

// The menu number of an action-bar request: the shortcut's with option bit
// 12, else the first menu.
std::int16_t requestedMenu(const RunContext& rc)
{
    return rc.formOptions.has(FormOption::menuShortcut) ? rc.formOptions.shortcutMenuNumber : std::int16_t{1};
}

// A click requests the action bar on the bar's row; bracketed items take one
// more row, so a click one row off the bar counts too.
bool clickOnBar(const RunContext& rc)
{
    const int row = rc.formScreen.input.mousePos.row;
    const int bar = rc.formScreen.window.barRow;
    const int tolerance = rc.formMenu.barBrackets != 0 ? 1 : 0;
    return std::abs(row - bar) <= tolerance;
}

void requestMenu(RunContext& rc, std::uint8_t state)
{
    FormInputState& in = rc.formScreen.input;
    in.menuState = state;
    if (state == kMenuByKey) in.menuNumber = requestedMenu(rc);
    rc.formScreen.window.menuRequest = 1;
}

// The slot of the table's current field carries slot flag bit 0.
bool currentFieldFlagB0(const RunContext& rc)
{
    const std::int16_t slot = f71orderentry(rc, rc.fieldTable.currentField);
    if (slot < 1) return false;
    return (rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)].slotFlags & kSlotFlagB0) != 0;
}

// While a form with its message area inside it takes input, a terminal that
// shows the message line itself is told not to: the round's messages belong
// to the form. The property comes back however the round ends.
class OwnMessageLineOff {
public:
    explicit OwnMessageLineOff(const RunContext& rc)
    {
        if (gCommonState == nullptr || rc.formScreen.window.messageMode != 1) return;
        std::uint8_t& own = screenState().termInfo.ownMessageLine;
        if (own == 0) return;
        own_ = &own;
        kept_ = own;
        own = 0;
    }
    ~OwnMessageLineOff()
    {
        if (own_ != nullptr) *own_ = kept_;
    }
    OwnMessageLineOff(const OwnMessageLineOff&) = delete;
    OwnMessageLineOff& operator=(const OwnMessageLineOff&) = delete;

private:
    std::uint8_t* own_ = nullptr;
    std::uint8_t kept_ = 0;
};

// The absolute position of the window's body (one row lower and two
// columns further right inside a frame).
ScreenPos bodyOrigin(const RunContext& rc)
{
    const FormWindow& w = rc.formScreen.window;
    ScreenPos origin = w.position;
    i50absolutepos(origin);
    if (rc.formOptions.has(FormOption::frame)) {
        origin.row = static_cast<std::int16_t>(origin.row + 1);
        origin.column = static_cast<std::int16_t>(origin.column + 2);
    }
    return origin;
}

// The mode tag of the window, shown when it fits on the screen.
void showModeTag(const RunContext& rc)
{
    const FormWindow& w = rc.formScreen.window;
    if (std::all_of(w.modeTag.begin(), w.modeTag.end(), [](char c) { return c == ' '; })) return;
    const ScreenSize s = f62screensize();
    ScreenPos at = w.position;
    i50absolutepos(at);
    const std::int32_t row = w.tagPos.row;
    const std::int32_t column = w.tagPos.column;
    const std::int32_t margin = rc.formOptions.has(FormOption::frame) ? kFrameTagMargin : 0;
    if (row < 1 || row > s.rows + 1 - at.row) return;
    if (column < 1 || column + kTagWidth > s.columns + 2 - at.column - margin) return;
    const ScreenPos tag{1, static_cast<std::uint8_t>(AreaKind::screen),
                        static_cast<std::int16_t>(at.column + column - 1),
                        static_cast<std::int16_t>(at.row + row - 1)};
    i50showmodetag(w.modeTag, ScreenAttr{static_cast<std::uint8_t>(w.modeTagElement & kCellElement), 0}, tag);
}

// Step 4 of the key reading: the key loop until a key that is not a mouse
// event to swallow; the options of the round hold for every read.
void readOnce(RunContext& rc, ScreenPos& cursor, std::uint8_t& code, std::uint8_t& modified)
{
    ScreenState& s = screenState();
    FormInputState& in = rc.formScreen.input;
    i53markchanged(1);
    i53markchanged(32767);
    // The key loop resets the options when it ends: a swallowed event is
    // read again with the round's options, while the reset stays for the
    // key loops after the round.
    const VtOptions options = s.vtOptions;
    for (;;) {
        const std::uint8_t before = s.lastKeyEvent[0];
        std::uint8_t changed = 0;
        i57readkey(cursor, code, changed);
        modified = static_cast<std::uint8_t>(modified | changed);
        if (code == kKeyMouseButton) in.mousePressed = before == kTermMousePress ? 1 : 0;
        if (code == kKeyMouseEnter && in.mousePressed == 0) code = kKeyMouseRelease;
        if (code != kKeyMouseRelease || s.screenAvailable == 0) break;
        s.vtOptions = options;
    }
}

// One read with the results the round keeps: the sub-code from the event,
// the mouse position, and the cursor (only its column for the cursor keys).
void readAndTake(RunContext& rc, ScreenPos& cursor, std::uint8_t& code, std::uint8_t& subcode,
                 std::uint8_t& modified)
{
    ScreenState& s = screenState();
    ScreenPos returned = cursor;
    readOnce(rc, returned, code, modified);
    for (Name18& text : rc.names) text.fill(' ');
    subcode = s.lastKeyEvent[0];
    if (subcode == kTermMouseButton || subcode == kTermMouseRelease)
        rc.formScreen.input.mousePos = s.mousePos;
    if (code == kKeyCursor) {
        cursor.column = returned.column;
    } else {
        cursor = returned;
    }
}

// The held field's slot state bit 0 follows its flagB1.
void copyFlagB1(RunContext& rc)
{
    FormField& f = rc.formField;
    f.stateBit0 = f.flagB1;
    const std::uint8_t state = f71posstate(rc, f.tableIndex);
    f71setposstate(rc, f.tableIndex,
                   static_cast<std::uint8_t>(f.flagB1 != 0 ? state | kStateBit0 : state & ~kStateBit0));
}

// Step 4 of the round in form mode: the current field under the highlight
// bar, in the input and current-field elements of the window.
void highlightCurrent(RunContext& rc)
{
    const std::int16_t n = rc.fieldTable.currentField;
    if (n < 1 || !f71testposstate(rc, n, kStateBit3)) return;
    if (rc.formField.tableIndex != n) f71fieldfetch(rc, n);
    f62movebar(rc);
    const FormField& f = rc.formField;
    ScreenAttr attr = f.attr;
    f62winattr(rc, WindowSlot::input, attr);
    f62winattr(rc, WindowSlot::current, attr);
    if (attr.element == f.attr.element) return;
    i50setattr(f.position, std::min<std::int32_t>(f.shownLength, f62screensize().columns - 1), attr);
}

// Step 4 of the round outside form mode: the input field at the start
// position in the window's current-field element.
void recolourStart(const RunContext& rc, const ScreenPos& pos)
{
    if (pos.area != kFieldArea) return;
    const std::int16_t n = f71findatscreen(rc, pos.row, pos.column);
    const std::int16_t slot = f71orderentry(rc, n);
    if (slot < 1) return;
    const FieldSlot& s = rc.fieldTable.slots[static_cast<std::size_t>(slot - 1)];
    ScreenAttr attr{s.element, kFlagInput0};
    if (!f62winattr(rc, WindowSlot::current, attr)) return;
    const ScreenPos at{1, kFieldArea, s.screenColumn, s.screenRow};
    i50setattr(at, std::min<std::int32_t>(s.shownLength, f62screensize().columns - 1), attr);
}

// The options every round starts from: the input mode, the two fixed key
// sets, no return keys of its own and no message pending.
void roundOptions(VtOptions& o, std::uint8_t mode, std::uint8_t forward, std::uint8_t backward)
{
    o.inputMode = mode;
    o.nextFieldIsEnter = 0;
    o.acceptForwardKeys = forward;
    o.acceptBackwardKeys = backward;
    o.returnKeys = {};
    o.secondKeys = {};
    o.messagePending = 0;
    o.formsInput = 1;
}

void emptyMessageSlots(RunContext& rc)
{
    for (Handle& slot : rc.messageSlots) {
        d70release(rc, slot);
        slot = kNullHandle;
    }
}

} // namespace

void f62inputround(ExecContext& ec, RunContext& rc)
{
    FormWindow& w = rc.formScreen.window;
    const FormOptions& o = rc.formOptions;
    const std::int16_t inputFields = rc.fieldTable.inputCount;
    rc.cursorField = 0;
    if (o.has(FormOption::noInput)) {
        rc.running = 0; // ends the form
        return;
    }
    if (o.has(FormOption::printForm)) return;

    const std::uint8_t mode = f62inputoptions(rc);
    ScreenPos cursor{1, kFieldArea, 0, 0};
    if (mode == 1) {
        const std::uint8_t kind = f72getkind(rc);
        f72cursorstart(ec, rc, kFieldArea, cursor);
        if (rc.formMode != 0) {
            highlightCurrent(rc);
        } else if (kind == static_cast<std::uint8_t>(CursorPlacement::elementOnly)) {
            recolourStart(rc, cursor);
        }
    } else {
        f72setkind(rc, static_cast<std::uint8_t>(CursorPlacement::none));
        f72cursorstart(ec, rc, kFieldArea, cursor);
    }
    if (ec.errorFlag != 0) return;

    const OwnMessageLineOff messageLine(rc);
    if (mode == 1) rc.switchCountReset = 1;

    if ((o.has(FormOption::menuShortcut) && o.menuByOption != 0) || (w.menuMode != 0 && inputFields == 0)) {
        requestMenu(rc, kMenuByKey);
        return;
    }
    if (batchRun() && (inputFields > 0 || mode == 1)) {
        d72rterror(msg::kNeedsTerminal, ec, rc);
        return;
    }
    std::uint8_t code = kKeyEnter;
    std::uint8_t subcode = 0;
    std::uint8_t modified = 0;
    f62readkeys(ec, rc, cursor, code, subcode, modified);
    if (ec.errorFlag != 0) return;
    if (mode == 1) {
        f72inputresult(rc, cursor);
        f62setlastkey(rc, code, subcode);
    }
    w.clearScreen = 0;
    if (w.displayOnly != 0) rc.running = 0;
}

void f62readkeys(ExecContext& ec, RunContext& rc, ScreenPos& cursor, std::uint8_t& code,
                 std::uint8_t& subcode, std::uint8_t& modified)
{
    FormInputState& in = rc.formScreen.input;
    FormWindow& w = rc.formScreen.window;
    showModeTag(rc);
    modified = 0;
    code = kKeyEnter;
    subcode = 0;
    if (batchRun()) {
        d72rterror(msg::kNeedsTerminal, ec, rc);
        cursor = ScreenPos{1, kFieldArea, 1, 1};
        return;
    }
    ScreenState& s = screenState();
    const std::uint8_t mode = s.vtOptions.inputMode;
    const ScreenPos before = cursor;
    readAndTake(rc, cursor, code, subcode, modified);

    FormField& f = rc.formField;
    if (rc.formMode != 0 && (f.flagB1 != 0 || f.flagB0 != 0) && rereadEvent(subcode)) {
        copyFlagB1(rc);
        f62inputoptions(rc);
        if (f.flagB0 == 0) {
            cursor = before;
            cursor.column = static_cast<std::int16_t>(cursor.column + 1);
        }
        readAndTake(rc, cursor, code, subcode, modified);
        while (rereadEvent(subcode) && s.screenAvailable != 0) {
            f62inputoptions(rc);
            s.vtOptions.messagePending = 1;
            readAndTake(rc, cursor, code, subcode, modified);
        }
    } else if (subcode == kTermFieldKey && f.flagB1 == 0) {
        subcode = kTermKeyNextField;
    }
    if (mode == 0) return;

    if (w.menuMode != 0) {
        if (code == kKeyMenuLetter) {
            in.menuState = kMenuByLetter;
            w.menuRequest = 0;
            in.menuLetter = s.lastKeyEvent[1];
        } else if (isMenuKey(rc, code)) {
            requestMenu(rc, kMenuByKey);
        } else if (code == kKeyMouseButton && clickOnBar(rc)) {
            requestMenu(rc, kMenuByMouse);
        } else {
            in.menuState = kMenuNone;
        }
    }
    i50cleararea(1, kMessageArea, 0);
    emptyMessageSlots(rc);
}

void f62setlastkey(RunContext& rc, std::uint8_t code, std::uint8_t subcode)
{
    rc.formScreen.input.lastKeyCode = code;
    rc.formScreen.input.lastKeySub = subcode;
    rc.formScreen.input.keyFromMenu = 0;
    f62setlastkeyname(rc, code, subcode);
}

std::uint8_t f62inputoptions(RunContext& rc)
{
    const std::uint8_t mode = (f62cancelonly(rc) || batchRun()) ? 0 : 1;
    if (gCommonState == nullptr) return mode;
    ScreenState& s = screenState();
    VtOptions& o = s.vtOptions;
    KeyCodeSet& active = s.keyBlock.active;
    if (rc.formMode != 0) {
        roundOptions(o, mode, 1, 1);
        if (currentFieldFlagB0(rc)) {
            i52addset(active, kKeyCursor);
            o.returnKeys = i52codesettoterm(active);
        } else {
            i52removeset(active, kKeyCursor);
        }
    } else {
        roundOptions(o, mode, rc.formScreen.input.navigationWrap == 0 ? 1 : 0, 0);
    }
    for (std::uint8_t k : {kKeyMouseEnter, kKeyMouseRelease, kKeyMouseButton}) i52addset(active, k);
    return mode;
}

void f62takeinput(ExecContext& ec, RunContext& rc)
{
    const FormWindow& w = rc.formScreen.window;
    if (w.displayOnly == 0) d83commitpending(ec, rc);
    if (ec.errorFlag != 0) return;
    if (!batchRun()) {
        std::uint8_t modified = 0;
        i50scanfields(bodyOrigin(rc), w.height, w.width, modified);
        if (modified != 0) f63setshown(rc, true);
    }
    FormFieldTable& t = rc.fieldTable;
    t.fieldMark = 0;
    t.textMark = kNoText;
    while (t.inputCount > 0 && t.fieldMark < t.lastField && ec.errorFlag == 0) {
        t.fieldMark = static_cast<std::int16_t>(t.fieldMark + 1);
        if (!f71fetchinput(rc, t.fieldMark)) continue;
        f62takefield(ec, rc);
    }
}

bool f62takefield(ExecContext& ec, RunContext& rc)
{
    const FormField& f = rc.formField;
    if (ec.errorFlag != 0 || batchRun()) return false;
    ScreenPos absolute = f.position;
    i50absolutepos(absolute);
    const ScreenSize s = f62screensize();
    std::int32_t count = f.shownLength;
    if (absolute.row == s.rows && absolute.column + count - 1 >= s.columns) --count;
    InputField input;
    i50readfieldat(f.position, static_cast<std::int16_t>(std::max(count, 0)), input);
    const bool flagged = (f.flagB1 != 0 && f.stateBit0 != 0);
    if (input.modified == 0 && !flagged) return false;

    f71markvartaken(rc, f.variable, f.index);
    f63setshown(rc, true);
    f74stripfill(input, rc.formScreen.window.fillChar);
    const std::int32_t index = f.index <= 0 ? kWholeVariable : f.index;
    TypedValue& value = *rc.workValue1;
    const std::int32_t occurrences = f.occurrences < 0 ? -f.occurrences : f.occurrences;
    if (f.hiddenLeft <= 0 && f.occurrences == 1) {
        value.length = 0;
        value.type = 0;
    } else {
        f74valuetext(ec, rc, f.variable, index);
        if (ec.errorFlag != 0) return false;
    }
    f74mergeinput(occurrences + std::max<std::int32_t>(f.hiddenLeft, 0), f.shownLength, input, value);
    d73settyped(ec, rc, f.variable, index, value);
    return ec.errorFlag == 0;
}

void f62roundnofields(ExecContext& ec, RunContext& rc, std::uint8_t mode)
{
    if (gCommonState != nullptr) roundOptions(screenState().vtOptions, mode, 1, 1);
    ScreenPos cursor{1, kFieldArea, 0, 0};
    f72cursorstart(ec, rc, kFieldArea, cursor);
    std::uint8_t code = kKeyEnter;
    std::uint8_t subcode = 0;
    std::uint8_t modified = 0;
    f62readkeys(ec, rc, cursor, code, subcode, modified);
    if (ec.errorFlag != 0) return;
    if (mode != 0) f62setlastkey(rc, code, subcode);
    rc.formScreen.window.clearScreen = 0;
}
