// vin57: the terminal call and the key loop.
//
// A terminal that fails or is gone (ok false, or a null array) leaves the
// screen unavailable; the key loop then ends at once with key code 38 and
// never calls the terminal again, so a lost terminal cannot make it spin.
#include "vin57_keyloop.h"

#include <algorithm>
#include <cstring>

#include "rt.h"
#include "screen_access.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"
#include "vin54_areas.h"
#include "vin56_decoration.h"

namespace {

// Carries one wait for a key: i57waitkey settles the cursor and the permitted keys, then repeats
// i57terminalcall and i57acceptkey until a key is accepted, the screen is lost or the input mode
// is 0. They communicate through the shared ScreenState: the call stores the key in lastKeyEvent
// and its data in eventData, and i57acceptkey judges what it finds there, so it has meaning only
// after a call. The vtOptions last for one wait, since the loop resets them on its way out. In
// batch mode both the loop and the call return without touching their outputs.
constexpr std::uint8_t kMouseFirst = 65;
constexpr std::uint8_t kMouseLast = 68;
constexpr std::uint8_t kValueKeyFirst = 69;
constexpr std::uint8_t kValueKeyLast = 70;

// A position that maps to no screen row or column gives the fallback, so the caller decides which
// value stands for an absent end of the selection.
std::int16_t cellOfPos(ScreenPos pos, std::int16_t fallback)
{
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(pos, row, column);
    if (row <= 0 || column <= 0) return fallback;
    return static_cast<std::int16_t>(i53celloffset(row, column, screenState().termInfo.columns));
}

ScreenPos posOfCell(std::int32_t cell)
{
    std::int32_t row = 0;
    std::int32_t column = 0;
    i53cellposition(cell, screenState().termInfo.columns, row, column);
    ScreenPos pos;
    i52screentoarea(std::max(row, 0), std::max(column, 0), 3, pos);
    return pos;
}

// The first input field of an area of the window, searched from the area's
// top row and left column - 1; false when it lies elsewhere.
bool firstInputField(std::uint8_t window, std::uint8_t area, ScreenPos& found)
{
    // Windows and areas count from 1, so both numbers must be at least 1 here.
    const AreaRect& r = screenState().areaRects[window - 1][area - 1];
    if (r.top <= 0) return false;
    std::int32_t row = r.top;
    std::int32_t column = r.left - 1;
    std::int32_t length = 0;
    std::uint8_t ok = 0;
    std::uint8_t modified = 0;
    i53nextinputfield(row, column, length, ok, modified, i53grid());
    if (!ok) return false;
    ScreenPos pos;
    i52screentoarea(row, column, area, pos);
    // The search gets the whole grid and not the area's bounds, so it can return a field beyond
    // the area. Comparing window and area after converting back rejects such a field and leaves
    // found unchanged.
    if (pos.window != window || pos.area != area) return false;
    found = pos;
    return true;
}

// Makes the command key a toggle. The loop starts with both positions equal, so the first press
// from area 3 looks for a field in area 4 and keeps the old position in other; the second press
// finds just one of them in area 4 and swaps them back. Without a field to go to, nothing moves.
void commandKeySwap(ScreenPos& cursor, ScreenPos& other)
{
    const bool cursorInCommand = cursor.area == 4;
    const bool otherInCommand = other.area == 4;
    if (cursorInCommand != otherInCommand) {
        std::swap(cursor, other);
        return;
    }
    ScreenPos field;
    if (firstInputField(cursor.window, cursorInCommand ? 3 : 4, field)) {
        other = cursor;
        cursor = field;
    }
}

// The program code of the key-line entry under the cursor (16 when none).
std::uint8_t mouseKeyLineCode(const ScreenPos& cursor)
{
    std::uint8_t kind = 0;
    i54terminalkind(kind);
    if (cursor.area != 5 || (kind != 0 && kind != 2)) return kKeyCancel;
    ScreenState& s = screenState();
    const AreaRect& r = s.areaRects[cursor.window - 1][4];
    if (r.top <= 0) return kKeyCancel;
    std::int16_t cursorRow = 0;
    std::int16_t cursorColumn = 0;
    i52areatoscreen(cursor, cursorRow, cursorColumn);
    const ScreenGrid g = i53grid();
    std::int32_t row = r.top;
    std::int32_t column = r.left - 1;
    std::int32_t n = 0;
    for (;;) {
        std::int32_t length = 0;
        std::uint8_t found = 0;
        std::uint8_t modified = 0;
        i53nextinputfield(row, column, length, found, modified, g);
        if (!found || row > r.bottom) return kKeyCancel;
        ++n;
        // A field at column 10 with length 5 covers columns 10 to 14; a length of 0 still covers
        // the field's own column.
        if (row == cursorRow && cursorColumn >= column && cursorColumn < column + std::max(length, 1)) break;
    }
    std::int32_t entry = 0;
    // Turns the n-th field into the n-th labelled key, which holds only while the key line shows
    // its labelled keys in this order. If key 4 has a blank label and keys 3 and 5 have text, the
    // second field means key 5.
    for (std::uint8_t k = 3; k <= 14; ++k) {
        const std::uint8_t code = i52termkeytocode(k);
        if (code >= kFunctionKeys) continue;
        const auto& label = s.keyBlock.labels[code];
        if (std::all_of(label.begin(), label.end(), [](char c) { return c == ' ' || c == '\0'; })) continue;
        if (++entry == n) return code;
    }
    return kKeyCancel;
}

void clearModifiedFields()
{
    const ScreenGrid g = i53grid();
    // Clearing writes into the attribute array, so without one there is nothing to do.
    if (g.attrs == nullptr) return;
    std::int32_t row = 1;
    std::int32_t column = 1;
    for (;;) {
        std::int32_t length = 0;
        std::uint8_t found = 0;
        std::uint8_t modified = 0;
        i53nextinputfield(row, column, length, found, modified, g);
        if (!found) return;
        if (modified) {
            i53clearmodified(row, column, length, g.columns,
                             std::span<std::uint8_t>(g.attrs, static_cast<std::size_t>(g.cells())));
        }
    }
}

} // namespace

void i57resetoptions()
{
    ScreenState& s = screenState();
    VtOptions& o = s.vtOptions;
    o.inputMode = 1;
    o.nextFieldIsEnter = 0;
    o.acceptForwardKeys = 0;
    o.acceptBackwardKeys = 0;
    o.returnKeys = {};
    for (int k = 2; k <= 31; ++k) {
        if (i52inset(s.termInfo.terminalKeys, k)) i52addset(o.returnKeys, k);
    }
    o.secondKeys = {};
    o.messagePending = 0;
    o.formsInput = 0;
    // First above last is an empty range; the terminal call turns a range left like this into all
    // rows.
    o.changedFirst = static_cast<std::int16_t>(s.termInfo.rows + 1);
    o.changedLast = 0;
}

void i57nochangedrows()
{
    VtOptions& o = screenState().vtOptions;
    o.changedFirst = 32767;
    o.changedLast = 0;
}

void i57terminalcall(ScreenPos& cursor, ScreenDescriptor descriptor, std::uint8_t& modified,
                     std::int32_t option)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    VtOptions& o = s.vtOptions;
    TermEvent event;
    event.rows = s.termInfo.rows;
    event.columns = s.termInfo.columns;
    // Without a selection the event carries start 0 and end -1, the same values cellOfPos falls
    // back to.
    event.selectionStart = o.selectionActive ? cellOfPos(s.selectionStart, 0) : 0;
    event.selectionEnd = o.selectionActive ? cellOfPos(s.selectionEnd, -1) : -1;
    event.key = s.lastKeyEvent;
    event.data = s.eventData;
    event.changed = 0;

    o.changedLast = std::min(o.changedLast, s.termInfo.rows);
    o.changedFirst = std::max<std::int16_t>(o.changedFirst, 1);
    // With 24 rows, the reset values 25 and 0 give a last row below the first and become 1 to 24.
    if (o.changedLast < o.changedFirst) {
        o.changedFirst = 1;
        o.changedLast = s.termInfo.rows;
    }
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(cursor, row, column);
    std::uint8_t* chars = s.termInfo.charBuffer;
    std::uint8_t* attrs = s.termInfo.attrBuffer;
    // The runtime gets a copy of the options and the whole copy is taken over afterwards, so a
    // change made to o between the two would be lost.
    VtOptions copy = o;
    bool ok = false;
    RtTermIo(s.termRef, chars, attrs, option, row, column, descriptor, copy, event, ok);

    modified = event.changed;
    o = copy;
    // The size stays the one of the open: a terminal that reports another
    // one has redrawn what fits.
    if (event.columns == 0) {
        o.selectionActive = 0;
    } else if (o.selectionActive == 1) {
        s.selectionStart = posOfCell(event.selectionStart);
        s.selectionEnd = posOfCell(event.selectionEnd);
    }
    s.lastKeyEvent = event.key;
    s.eventData = event.data;
    const std::uint8_t key = event.key[0];
    // For keys 65 to 68 the event data begins with two 16-bit numbers, the column first and then
    // the row.
    if (key >= kMouseFirst && key <= kMouseLast) {
        std::int16_t mouseColumn = 0;
        std::int16_t mouseRow = 0;
        std::memcpy(&mouseColumn, event.data.data(), 2);
        std::memcpy(&mouseRow, event.data.data() + 2, 2);
        i52screentoarea(mouseRow, mouseColumn, 3, s.mousePos);
    }
    s.termInfo.charBuffer = chars;
    s.termInfo.attrBuffer = attrs;
    // Only a failed call drops the terminal reference; a null array alone makes the screen
    // unavailable but keeps the reference.
    if (!ok) s.termRef = 0;
    if (!ok || chars == nullptr || attrs == nullptr) s.screenAvailable = 0;
    i52screentoarea(row, column, cursor.area, cursor);
    // Must follow the takeover of the copy, which would bring the old value back.
    o.messagePending = 0;
}

void i57permittedkeys(RtKeySet& permitted)
{
    VtOptions& o = screenState().vtOptions;
    i52activekeys(permitted);
    if (!i52inset(screenState().keyBlock.active, kKeyCursor)) {
        for (int k = 2; k <= 44; ++k) i52addset(o.returnKeys, k);
        i52removeset(o.returnKeys, 0);
        i52removeset(o.returnKeys, 15);
        // Merged after the removals, so key 0 or 15 still returns when it is itself permitted.
        for (std::size_t i = 0; i < permitted.size(); ++i) o.returnKeys[i] |= permitted[i];
    }
    if (o.acceptForwardKeys == 1) {
        for (int k : {1, 54, 55, 59}) i52addset(permitted, k);
    }
    if (o.acceptBackwardKeys == 1) {
        for (int k : {53, 56, 60}) i52addset(permitted, k);
    }
}

void i57acceptkey(std::uint8_t& keyCode, const RtKeySet& permitted, ScreenPos& cursor, ScreenPos& other,
                  std::uint8_t& accepted)
{
    ScreenState& s = screenState();
    const std::uint8_t k = s.lastKeyEvent[0];
    // The range test comes first so that a key above kMaxTermKey is not looked up in the set.
    if (k <= kMaxTermKey && i52inset(permitted, k)) {
        keyCode = i52termkeytocode(k);
        accepted = 1;
        s.mouseKeyCode = mouseKeyLineCode(cursor);
        if (keyCode == kKeyValue1 || keyCode == kKeyValue2) {
            std::int32_t value = 0;
            // Only terminal keys 69 and 70 bring a number in the event data; another key mapped to
            // the same program codes yields 0.
            if (k >= kValueKeyFirst && k <= kValueKeyLast) std::memcpy(&value, s.eventData.data(), 4);
            s.valueKeyValue = value;
        }
        return;
    }
    accepted = 0;
    if (k == kTermKeyCmd) {
        commandKeySwap(cursor, other);
        return;
    }
    std::array<char, 141> text{};
    std::int16_t length = 0;
    i52standardtext(1, text, length);
    i56showmessage(cursor.window, text, length);
}

void i57waitkey(ScreenPos& cursor, std::uint8_t& keyCode, std::uint8_t& modified, std::int32_t option)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    if (s.screenAvailable == 0) {
        keyCode = kKeyLeaveAll;
        modified = 0;
        i57resetoptions();
        return;
    }
    if (s.windowCount == 1) cursor.window = 1;
    ScreenPos defaultPos;
    i54defaultcursor(defaultPos);
    if (cursor.area == 5 && !(s.cursorPos == defaultPos)) cursor = s.cursorPos;
    if (cursor.area == 6 && s.termInfo.ownMessageLine == 1) cursor = defaultPos;
    ScreenPos other = cursor;
    // Kept from before the loop, because each call replaces the options and the final reset sets
    // the mode to 1.
    const std::uint8_t entryMode = s.vtOptions.inputMode;
    RtKeySet permitted{};
    // Needed before the first call, since it also widens the return keys sent with it, and again
    // after each call, which has replaced the options.
    i57permittedkeys(permitted);
    if (s.clearModifiedMarks == 1 && entryMode != 0 && s.screenCleared != 1) clearModifiedFields();

    modified = 0;
    for (;;) {
        std::uint8_t changed = 0;
        i57terminalcall(cursor, s.descriptor, changed, option);
        // Collected over all calls: a change reported with a refused key still counts when a later
        // call brings the accepted key and no change.
        modified = static_cast<std::uint8_t>(modified | changed);
        if (s.screenAvailable == 0) {
            keyCode = kKeyLeaveAll;
            modified = 0;
            break;
        }
        // In mode 0 a single call is enough; the result is Enter and the terminal's key is not
        // judged.
        if (s.vtOptions.inputMode == 0) {
            keyCode = kKeyEnter;
            break;
        }
        i57permittedkeys(permitted);
        std::uint8_t accepted = 0;
        i57acceptkey(keyCode, permitted, cursor, other, accepted);
        if (accepted) break;
    }
    // Has to precede the reset, which clears nextFieldIsEnter.
    if (s.vtOptions.nextFieldIsEnter == 1 && keyCode == kKeyCursor &&
        s.lastKeyEvent[0] == kTermKeyNextField) {
        keyCode = kKeyEnter;
    }
    i57resetoptions();
    if (entryMode != 0) s.screenCleared = 0;
    s.fieldScan = FieldScanState{1, 1, s.termInfo.rows, s.termInfo.columns, 1, 1, 0};
    // A remembered cursor position serves one wait only; afterwards the default computed on entry
    // takes its place.
    s.cursorPos = defaultPos;
}

void i57readkey(ScreenPos& cursor, std::uint8_t& keyCode, std::uint8_t& modified)
{
    i57waitkey(cursor, keyCode, modified, 0);
}
