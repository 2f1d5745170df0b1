// vin10: the full-screen editor: entry operations, window and display
// set-up, the display and key read of a view, the read-back of the typing,
// and the editor's message-line prompt.
#include "vin10_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "message_numbers.h"
#include "screen_access.h"
#include "vin03_messages.h"
#include "vin10_prefix.h"
#include "vin11_keys.h"
#include "vin13_commands.h"
#include "vin15_clipboard.h"
#include "vin32_codetables.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"

namespace {

constexpr std::uint8_t kTitleSlot = 2;
constexpr std::int16_t kLabelColumn = 18;
constexpr std::uint8_t kTermKeyEsc = 15;

} // namespace

std::int32_t i10linkcheck() { return 220961216; }

// Draws label and message, then reads keys until one ends the wait. With restrict 1 only ENTER and
// the keys active on entry end it; otherwise the active set is emptied and the first key ends it.
// The caller's key block is put back at the end, and in batch mode ENTER is returned with nothing
// drawn.
std::uint8_t i10promptkey(const std::array<char, 12>& label, const std::array<char, 141>& message,
                          std::uint8_t restrict)
{
    if (screenBatch()) return kKeyEnter;
    ScreenState& s = screenState();
    const FunctionKeyBlock saved = s.keyBlock;
    if (restrict == 1) {
        i52addset(s.keyBlock.active, kKeyEnter);
    } else {
        s.keyBlock.active = {};
    }
    // Copied after ENTER was added, so a restricted prompt can be ended with ENTER even if the
    // caller had no key active.
    const KeyCodeSet ending = s.keyBlock.active;
    i50writetext(label, static_cast<std::int32_t>(label.size()), ScreenPos{1, 2, kLabelColumn, 1},
                 ScreenAttr{kTitleSlot, 0});
    i56refreshkeyline(kKeyCancel, 0);
    i56writemessage(1, message, static_cast<std::int32_t>(message.size()));
    // Keys are judged here, one terminal call each, so that without the
    // restrict flag every key ends the wait.
    std::uint8_t code = kKeyLeaveAll;
    ScreenPos cursor;
    i54defaultcursor(cursor);
    for (;;) {
        RtKeySet permitted{};
        i57permittedkeys(permitted);
        if (restrict != 1) i52addset(s.vtOptions.returnKeys, kTermKeyEsc);
        std::uint8_t modified = 0;
        i57terminalcall(cursor, s.descriptor, modified, 0);
        if (s.screenAvailable == 0) {
            code = kKeyLeaveAll;
            break;
        }
        const std::uint8_t key = s.lastKeyEvent[0];
        // The bound keeps the key conversion within its table. A larger value counts as a cursor
        // key and so becomes ENTER, which also ends a restricted wait.
        code = key <= kMaxTermKey ? i52termkeytocode(key) : kKeyCursor;
        if (code == kKeyCursor) code = kKeyEnter;
        // The range test must come before the set test, since codes above kKeyEnd are not looked
        // up in the set.
        if (restrict != 1 || (code <= kKeyEnd && i52inset(ending, code))) break;
    }
    i57resetoptions();
    i54defaultcursor(s.cursorPos);
    s.keyBlock = saved;
    return code;
}

// --- the editor ---------------------------------------------------------------

namespace {

constexpr std::uint8_t kBody = static_cast<std::uint8_t>(AreaKind::body);
constexpr std::uint8_t kCommand = static_cast<std::uint8_t>(AreaKind::command);
constexpr std::uint8_t kMessage = static_cast<std::uint8_t>(AreaKind::message);
constexpr std::int16_t kCommandTextColumn = 6;
constexpr std::int16_t kMaxUsed = 24552;
constexpr std::uint8_t kKeyF3 = 2;
constexpr std::uint8_t kKeyF11 = 10;
constexpr std::uint8_t kKeyF12 = 11;
constexpr std::uint8_t kKeyLeftKey = 17;
constexpr std::uint8_t kKeyRightKey = 18;
constexpr std::uint8_t kTermPageUp = 27;
constexpr std::uint8_t kTermPageDown = 28;
constexpr ScreenAttr kPlain{0, 0};
constexpr ScreenAttr kHighlight{1, 0};
constexpr ScreenAttr kMarkText{5, 0};

// The key codes the editor adds on entry, and those of them it takes out
// again on exit.
constexpr std::array<std::uint8_t, 16> kAddedKeys{13, 14, 17, 18, 19, 20, 21, 25,
                                                  26, 27, 28, 31, 32, 35, 38, 39};
constexpr std::array<std::uint8_t, 11> kRemovedKeys{19, 20, 21, 25, 26, 27, 28, 31, 32, 35, 38};
// Keys that end the editor and go back to the caller.
constexpr std::array<std::uint8_t, 8> kEndingKeys{kKeyF1, kKeyF2,   kKeyF6,       kKeyF7,
                                                  kKeyF9, kKeyHelp, kKeyLeaveAll, kKeyEnd};

// In edit the body is an input area and is read back; in browse only the command line is read;
// drawOnce draws a single time and returns without reading a key.
enum class LoopMode : std::uint8_t { edit, browse, drawOnce };

// One view during a call: its text, its command line and its display.
struct ViewRun {
    LineArea area;
    // Both pointers refer to the caller's objects and are not owned. The text is null in
    // i10readcmdline, which uses only the helpers that draw the message and the command line.
    LineBuffer* text = nullptr;
    CommandLine* command = nullptr;
    EditorDisplay d{};
    // The view width before the window set-up changed it; switching wrap mode off returns to it.
    std::int16_t entryWidth = kDefaultViewWidth;
    // Set when wrap mode is switched on, and kept until widthCheck finds no line wider than the
    // view, so the next wide line is shown on each turn.
    bool checkWidth = false;
};

bool prefixShown()
{
    const PrefixKind p = gCommonState->settings.prefix;
    return p == PrefixKind::Left || p == PrefixKind::Right;
}

bool sessionUsable()
{
    const CommonState& cs = *gCommonState;
    // The clamp keeps the index within the session arrays even when the current session number is
    // 0 or too large.
    const auto n = static_cast<std::size_t>(std::clamp(cs.currentSession, 1, kMaxSessions));
    return cs.sessionOpen[n] == 1 && cs.sessionStatus[n] == SessionStatus::Ok;
}

bool hasTermKey(std::int32_t k) { return i52inset(screenState().termInfo.terminalKeys, k); }

// True when at least one of the terminal keys 32 to 34 is absent and no prefix area is shown. It
// picks the second wording of the F3, F11 and F12 labels, so the labels have to be taken again
// when PREFIX changes.
bool plainKeys() { return !(hasTermKey(32) && hasTermKey(33) && hasTermKey(34)) && !prefixShown(); }

std::int16_t bodyLastLine(const EditorDisplay& d, std::int16_t first)
{
    return i11rowline(d, first, std::max<std::int16_t>(d.bodyRows, 1));
}

std::int16_t rowOfLine(const EditorDisplay& d, std::int16_t first, std::int16_t line)
{
    // Asks i11rowline for each row instead of subtracting line numbers, because one row can stand
    // for a run of excluded lines. The result 0 says that no body row shows the line.
    for (std::int16_t r = 1; r <= d.bodyRows; ++r) {
        if (i11rowline(d, first, r) == line) return r;
    }
    return 0;
}

// Window set-up: the number of windows, the popup of a limited view width
// or of an explicit position, and the areas.
bool setupWindow(EditorState& st)
{
    ScreenState& s = screenState();
    const std::int16_t termRows = s.termInfo.rows;
    const std::int16_t termCols = s.termInfo.columns;
    i51setwindows(st.twoWindows != 0 ? 2 : 1, 0, 0);
    // A position counts only when both row and column are given; the window size is then optional
    // and falls back to the terminal size.
    const bool explicitPos = st.windowTopRow > 0 && st.windowLeftColumn > 0;
    std::int32_t rows = explicitPos && st.windowRows > 0 ? st.windowRows : termRows;
    std::int32_t cols = explicitPos && st.windowColumns > 0 ? st.windowColumns : termCols;
    EditorView& v = st.view(st.currentView);
    bool popup = explicitPos;
    // Two windows, or a width above 140, go back to the default width; such a view gets a popup
    // only at an explicit position, and two windows never get one.
    if (v.width > 140 || st.twoWindows != 0) {
        v.width = kDefaultViewWidth;
    } else {
        v.width = std::max(v.width, kMinimumViewWidth);
        if (explicitPos) {
            cols = std::min<std::int32_t>(cols, v.width + 4);
            rows = std::min<std::int32_t>(rows, termRows);
        } else {
            // A narrow view gets a popup of its width plus 4 over the full height. On an 80-column
            // terminal a width of 72 asks for 76 columns and opens one; a width of 78 asks for 82
            // and stays full screen.
            popup = true;
            rows = termRows;
            cols = v.width + 4;
        }
    }
    rows = std::max(rows, 10);
    cols = std::max(cols, 34);
    bool opened = false;
    if (popup && st.twoWindows == 0 && (explicitPos || cols < termCols)) {
        // A shown prefix area takes five columns more. On 80 columns a view of 75 fits a frame
        // without it, as 75 is below 79, but not with it, as 80 is not.
        const bool room = prefixShown() ? v.width + 5 < termCols - 1 : v.width < termCols - 1;
        s.drawFrames = explicitPos || room ? 1 : 0;
        s.frameAttr = ScreenAttr{6, 0};
        s.surroundAttr = kPlain;
        s.popupAnchor = 0;
        PopupSpec spec;
        spec.pos = ScreenPos{1, 0, static_cast<std::int16_t>(explicitPos ? st.windowLeftColumn : 1),
                             static_cast<std::int16_t>(explicitPos ? st.windowTopRow : 1)};
        spec.height = static_cast<std::int16_t>(std::min<std::int32_t>(rows, termRows));
        spec.width =
            static_cast<std::int16_t>(std::min<std::int32_t>(cols + (s.drawFrames ? 0 : 0), termCols));
        std::uint8_t ok = 0;
        i51openpopup(1, spec, ok);
        // Reports a popup only if it was really opened; runLoop relies on this to close no popup
        // that is not its own.
        opened = ok == 1;
    }
    // With keepLayout the caller's layout stays. Otherwise a second message line is added as soon
    // as either view has an information line, so both windows have the same layout.
    if (st.keepLayout == 0) {
        const bool info =
            trimmedText(st.views[0].infoLine).size() + trimmedText(st.views[1].infoLine).size() > 0;
        i51setlayout(1, 1, info ? 2 : 1);
    }
    return opened;
}

void setupDisplay(EditorState& st, ViewRun& run, std::uint8_t viewNumber, std::uint8_t window, bool single)
{
    EditorDisplay& d = run.d;
    // Everything in the display starts afresh, including the pending prefix commands. A caller
    // that sets it up again in the middle of a session must save and restore those, as runLoop
    // does.
    d = EditorDisplay{};
    for (PrefixEntry& e : d.pending.entries) e = PrefixEntry{};
    d.viewNumber = viewNumber;
    d.windowNumber = window;
    d.singleView = single ? 1 : 0;
    d.hasCmdKey = hasTermKey(kTermKeyCmd) ? 1 : 0;
    i51winareasize(window, kBody, d.bodyRows, d.bodyColumns);
    const PrefixKind p = gCommonState->settings.prefix;
    const bool reserved = p != PrefixKind::No;
    // A prefix area takes five columns. With a body of 80 the text gets 75: on the left the prefix
    // starts at column 1 and the text at 6, on the right the text ends at 75 and the prefix starts
    // at 77. drawBody works with the same numbers.
    d.visibleColumns = static_cast<std::int16_t>(std::max(1, d.bodyColumns - (reserved ? 5 : 0)));
    d.firstTextColumn = p == PrefixKind::Left ? 6 : 1;
    EditorView& v = st.view(viewNumber);
    if (d.bodyRows < 2 || d.bodyColumns < 30 || run.text->used < 0 || run.text->used > kMaxUsed)
        v.firstLine = 1;
    // The first line stays within the text, and an empty text counts as one line so that the range
    // is never reversed.
    v.firstLine = std::clamp<std::int16_t>(v.firstLine, 1, std::max<std::int16_t>(run.text->count, 1));
    v.firstColumn = 1;
    ScreenPos& c = st.cursor;
    // A cursor handed over from an earlier display may lie outside the new body, so it is brought
    // into the text columns; a cursor in another area or window is left alone.
    if (c.area == kBody && c.window == window) {
        c.row = std::clamp<std::int16_t>(c.row, 1, std::max<std::int16_t>(d.bodyRows, 1));
        c.column = std::clamp<std::int16_t>(
            c.column, d.firstTextColumn, static_cast<std::int16_t>(d.firstTextColumn + d.visibleColumns - 1));
    }
}

// The line-width check: with cutting every wide line is cut (17013);
// without, the first wide line is shown (17016). True when none was found.
bool widthCheck(EditorState& st, ViewRun& run, bool cut)
{
    EditorView& v = st.view(run.d.viewNumber);
    // In wrap mode the view may not be wider than what is visible, so the width is reduced before
    // the search for wide lines.
    if (st.wrapMode != 0) v.width = std::min(v.width, run.d.visibleColumns);
    std::int16_t line = 0;
    if (!i14findwider(run.area, *run.text, line, v.width)) return true;
    if (cut) {
        i14cutwidth(run.area, *run.text, v.width);
        // Cutting alters the text without any typing, so the change has to be recorded here.
        st.textChanged = 1;
        i11showmessage(st, run.d, EdMsg::linesCut);
        return true;
    }
    i11showline(st, run.d, line);
    i11showmessage(st, run.d, EdMsg::lineTooWide);
    return false;
}

// The editor's own keys: the active ones without those that end it and
// without the function keys the caller labelled.
KeyCodeSet editorKeySet(const FunctionKeyBlock& keys, const FunctionKeyBlock& entry)
{
    // The loop uses this set to decide who handles a key: one in it is worked on here, one outside
    // it goes back to the caller. A function key that came with a label therefore stays the
    // caller's even if the editor has a use for it. ENTER and CANCEL are added last, whatever was
    // removed before.
    KeyCodeSet set = keys.active;
    for (std::uint8_t k : kEndingKeys) i52removeset(set, k);
    for (std::uint8_t k = 0; k < kFunctionKeys; ++k) {
        if (!trimmedText(entry.labels[k]).empty()) i52removeset(set, k);
    }
    for (std::uint8_t k : {kKeyEnter, kKeyCancel}) i52addset(set, k);
    return set;
}

void takeLabels(FunctionKeyBlock& keys, const KeyCodeSet& editorKeys)
{
    // One message holds the labels as slots of 8 characters, and the offset picks the slot. F3
    // takes offset 8 instead of 0, F11 48 instead of 40 and F12 64 instead of 56 when plainKeys is
    // true.
    EditorLine text{};
    std::uint8_t error = 0;
    i11editormessage(EdMsg::keyLabels, text, error);
    const bool second = plainKeys();
    auto label = [&](std::uint8_t key, std::size_t offset) {
        // A key that is not the editor's keeps the label the caller gave it.
        if (!i52inset(editorKeys, key)) return;
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(offset), 8, keys.labels[key].begin());
    };
    label(kKeyF3, second ? 8 : 0);
    label(kKeyF4, 16);
    label(kKeyF5, 24);
    label(kKeyF8, 32);
    label(kKeyF11, second ? 48 : 40);
    label(kKeyF12, second ? 64 : 56);
}

// The key line of a cycle.
void setCycleKeys(EditorState& st, const ViewRun& run, KeyCodeSet& editorKeys)
{
    KeyCodeSet& active = screenState().keyBlock.active;
    // Added on every turn, because the removals below depend on the scroll position and on PREFIX
    // and must not last beyond one cycle.
    for (std::uint8_t k : {kKeyF11, kKeyF12, kKeyLeftKey, kKeyRightKey}) {
        i52addset(active, k);
        i52addset(editorKeys, k);
    }
    if (prefixShown() && hasTermKey(kTermPageDown)) i52removeset(active, kKeyF11);
    if (prefixShown() && hasTermKey(kTermPageUp)) i52removeset(active, kKeyF12);
    for (std::uint8_t k : {kKeyF3, kKeyF4, kKeyF5}) {
        if (i52inset(editorKeys, k)) i52addset(active, k);
    }
    const EditorView& v = st.view(run.d.viewNumber);
    // The right edge of the view is reached. With first column 1 and 75 visible columns a view of
    // width 75 cannot move right, while one of width 100 can.
    if (v.firstColumn + run.d.visibleColumns - 1 >= v.width) {
        i52removeset(active, kKeyRightKey);
        i52removeset(active, kKeyF5);
    }
    if (v.firstColumn <= 1) {
        i52removeset(active, kKeyLeftKey);
        i52removeset(active, kKeyF4);
    }
}

std::array<char, kPrefixWidth> prefixText(const EditorState& st, const EditorDisplay& d, std::int16_t line,
                                          bool& highlighted)
{
    // The first match wins: a pending prefix command shows its own text, then a marked line shows
    // asterisks, then come line numbers if the setting asks for them, and equal signs otherwise.
    highlighted = false;
    for (std::int16_t i = 0; i < d.pending.count; ++i) {
        const PrefixEntry& e = d.pending.entries[static_cast<std::size_t>(i)];
        if (e.line == line && e.kind != PrefixCommand::excluded) {
            highlighted = true;
            return e.text;
        }
    }
    const EditorView& v = st.view(d.viewNumber);
    if (v.markedLine != 0 && v.markedLine == line) {
        highlighted = true;
        return {'*', '*', '*', '*'};
    }
    if (gCommonState->settings.lineNumbers != 0) {
        const std::string digits = std::to_string(std::clamp<std::int16_t>(line, 0, 9999));
        std::array<char, kPrefixWidth> t{'0', '0', '0', '0'};
        std::copy(digits.begin(), digits.end(), t.end() - static_cast<std::ptrdiff_t>(digits.size()));
        return t;
    }
    return {'=', '=', '=', '='};
}

const PrefixEntry* excludedRun(const EditorDisplay& d, std::int16_t line)
{
    for (std::int16_t i = 0; i < d.pending.count; ++i) {
        const PrefixEntry& e = d.pending.entries[static_cast<std::size_t>(i)];
        if (e.kind == PrefixCommand::excluded && e.line == line) return &e;
    }
    return nullptr;
}

void drawBody(const EditorState& st, ViewRun& run, LoopMode mode)
{
    const EditorDisplay& d = run.d;
    const EditorView& v = st.view(d.viewNumber);
    const PrefixKind p = gCommonState->settings.prefix;
    const std::int16_t prefixColumn =
        p == PrefixKind::Left ? 1 : static_cast<std::int16_t>(d.visibleColumns + 2);
    EditorLine line{};
    for (std::int16_t r = 1; r <= d.bodyRows; ++r) {
        const std::int16_t n = i11rowline(d, v.firstLine, r);
        line.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        ScreenAttr attr = kPlain;
        const PrefixEntry* run1 = excludedRun(d, n);
        // A run of excluded lines takes one row: dashes, with the count right-aligned in four
        // characters from index 24 and the words behind it. The row gets no input flag, and
        // readBack skips it, so the dashes cannot end up in the text.
        if (run1 != nullptr) {
            EditorLine dashes{};
            dashes.fill('-');
            const std::string count = std::to_string(run1->count);
            std::string field =
                std::string(4 - std::min<std::size_t>(4, count.size()), ' ') + count.substr(0, 4);
            std::copy(field.begin(), field.end(), dashes.begin() + 24);
            const std::string words = " X-line(s)";
            std::copy(words.begin(), words.end(), dashes.begin() + 28);
            const auto from = static_cast<std::size_t>(std::clamp<std::int16_t>(v.firstColumn, 1, 141) - 1);
            std::copy(dashes.begin() + static_cast<std::ptrdiff_t>(from), dashes.end(), line.begin());
        } else {
            // Rows beyond the end of the text are drawn blank but are input fields in edit mode;
            // typing there is how readBack adds lines at the end.
            if (n <= run.text->count) {
                EditorLine full{};
                full.fill(' ');
                i14getline(run.area, *run.text, full, n, length, err);
                const auto from =
                    static_cast<std::size_t>(std::clamp<std::int16_t>(v.firstColumn, 1, 141) - 1);
                std::copy(full.begin() + static_cast<std::ptrdiff_t>(from), full.end(), line.begin());
            }
            if (mode == LoopMode::edit) attr.flags = kFlagInput0;
            if (st.wrapMode != 0 && r < d.bodyRows) attr.flags |= kFlagField3;
        }
        bool highlighted = false;
        std::array<char, kPrefixWidth> prefix = prefixText(st, d, n, highlighted);
        if (highlighted && run1 == nullptr) attr.element = kHighlight.element;
        const auto visible = std::min<std::int32_t>(d.visibleColumns, std::min<std::int32_t>(v.width, 141));
        i50writetext(line, visible, ScreenPos{d.windowNumber, kBody, d.firstTextColumn, r}, attr);
        if (p == PrefixKind::Left || p == PrefixKind::Right) {
            ScreenAttr pa{attr.element, static_cast<std::uint8_t>(mode == LoopMode::edit ? kFlagInput0 : 0)};
            // Outside edit mode the prefix column is still written, but blank, so nothing from an
            // earlier display stays in it.
            if (mode != LoopMode::edit) prefix.fill(' ');
            i50writetext(prefix, kPrefixWidth, ScreenPos{d.windowNumber, kBody, prefixColumn, r}, pa);
        }
    }
}

void drawMessages(const EditorState& st, const EditorDisplay& d)
{
    const EditorView& v = st.view(d.viewNumber);
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(d.windowNumber, kMessage, rows, width);
    std::int16_t row = 1;
    // With a single row the message takes it and the information line is not shown.
    if (rows >= 2) {
        i50writetext(v.infoLine, std::min<std::int16_t>(width, 141),
                     ScreenPos{d.windowNumber, kMessage, 1, 1}, kPlain);
        row = 2;
    }
    std::string text = trimmedText(v.message);
    const auto w = static_cast<std::size_t>(std::max<std::int16_t>(width, 0));
    std::string line = text;
    line.resize(w, ' ');
    // The tag is written only if at least one blank stays between it and the message: at a width
    // of 80 the message may have up to 75 characters. The same test ensures that w - 4 does not go
    // below zero.
    if (d.markActive != 0 && text.size() + 5 <= w) line.replace(w - 4, 4, "MARK");
    const ScreenAttr attr = v.messageIsError != 0 ? ScreenAttr{4, 0} : (text.empty() ? kPlain : kMarkText);
    i50writetext(line, static_cast<std::int32_t>(line.size()), ScreenPos{d.windowNumber, kMessage, 1, row},
                 attr);
    if (v.messageIsError != 0 && !text.empty()) screenState().vtOptions.messagePending = 1;
}

void drawCommandLine(const ViewRun& run)
{
    const EditorDisplay& d = run.d;
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(d.windowNumber, kCommand, rows, width);
    if (rows < 1) return;
    i50writetext(std::string_view("===>"), 4, ScreenPos{d.windowNumber, kCommand, 1, 1}, kPlain);
    // Five columns are taken by the arrow and the blank after it, so a width of 80 leaves 75 for
    // the command. Reading the field back uses the same length, and the two must agree.
    const auto n = std::clamp<std::int32_t>(width - 5, 0, 141);
    i50writetext(run.command->text, n, ScreenPos{d.windowNumber, kCommand, kCommandTextColumn, 1},
                 ScreenAttr{0, kFlagInput0});
}

// Turns a text position into a screen position. With text from screen column 6 and the view
// scrolled to column 11, text column 15 lands on 6 + 15 - 11 = 10. The result may be used only
// when visible is true, as the row is 0 for a line that is not displayed.
ScreenPos bodyPos(const EditorState& st, const EditorDisplay& d, std::int16_t line, std::int16_t column,
                  bool& visible)
{
    const EditorView& v = st.view(d.viewNumber);
    const std::int16_t row = rowOfLine(d, v.firstLine, line);
    visible = row > 0 && column >= v.firstColumn && column < v.firstColumn + d.visibleColumns;
    return ScreenPos{d.windowNumber, kBody,
                     static_cast<std::int16_t>(d.firstTextColumn + column - v.firstColumn), row};
}

// Places the cursor for the next terminal call.
void placeCursor(EditorState& st, ViewRun& run)
{
    EditorDisplay& d = run.d;
    EditorView& v = st.view(d.viewNumber);
    const ScreenPos commandStart{d.windowNumber, kCommand, kCommandTextColumn, 1};
    bool visible = false;
    // The sources are tried in a fixed order: a pending error, the command line, a found text,
    // then the current line. If none applies, a cursor already in this window's body or command
    // line stays where it is, and any other goes to the row below the text.
    if (d.pendingError != 0) {
        switch (d.errorCursor) {
        case ErrorCursor::lineToShow: {
            const std::int16_t line = std::max<std::int16_t>(d.lineToShow, 1);
            v.firstLine = static_cast<std::int16_t>(std::max(1, line - d.bodyRows / 2));
            st.cursor = bodyPos(st, d, line, v.firstColumn, visible);
            break;
        }
        case ErrorCursor::commandStart: st.cursor = commandStart; break;
        case ErrorCursor::commandEnd:
            st.cursor = commandStart;
            st.cursor.column = d.errorColumn > 0
                                   ? d.errorColumn
                                   : static_cast<std::int16_t>(run.command->length + kCommandTextColumn);
            break;
        }
    } else if (d.cursorToCommand != 0) {
        st.cursor = commandStart;
    } else if (d.cursorToFound != 0) {
        const ScreenPos p = bodyPos(st, d, d.foundLine, d.foundColumn, visible);
        if (visible) st.cursor = p;
    } else {
        const ScreenPos p =
            d.currentLine > 0 ? bodyPos(st, d, d.currentLine, d.currentColumn, visible) : ScreenPos{};
        // With no current line, visible keeps its initial false, so the position made up for that
        // case is not used.
        if (visible) {
            st.cursor = p;
        } else if (!((st.cursor.area == kBody || st.cursor.area == kCommand) &&
                     st.cursor.window == d.windowNumber)) {
            // The row after the last row that shows text.
            std::int16_t row = 1;
            for (std::int16_t r = 1; r <= d.bodyRows; ++r) {
                if (i11rowline(d, v.firstLine, r) <= run.text->count) row = static_cast<std::int16_t>(r + 1);
            }
            st.cursor = ScreenPos{d.windowNumber, kBody, d.firstTextColumn,
                                  std::min<std::int16_t>(row, std::max<std::int16_t>(d.bodyRows, 1))};
        }
    }
    // These requests hold for one display only; left set, they would pull the cursor back on every
    // turn.
    d.currentLine = 0;
    d.currentColumn = 0;
    d.pendingError = 0;
}

void drawView(EditorState& st, ViewRun& run, LoopMode mode, bool keepScreen)
{
    EditorDisplay& d = run.d;
    // After a failed read-back the windows are not cleared and the cursor is not moved.
    if (!keepScreen) {
        // Window 1 clears all windows, so it must be drawn first; clearing again for window 2
        // would wipe out the view just drawn.
        if (d.windowNumber == 1) {
            for (std::uint8_t w = 1; w <= screenState().windowCount; ++w) i50clearwindow(w, 1);
        }
        if (mode == LoopMode::browse) {
            st.cursor = ScreenPos{d.windowNumber, kCommand, kCommandTextColumn, 1};
            d.pendingError = 0;
        } else {
            placeCursor(st, run);
        }
    }
    EditorView& v = st.view(d.viewNumber);
    if (d.windowNumber == 1 || screenState().windowCount == 1) i56drawheaders(1, 1);
    const std::int16_t last =
        std::min(bodyLastLine(d, v.firstLine), std::max<std::int16_t>(run.text->count, 0));
    i56drawarrows(d.windowNumber, ViewRange{1, v.width, v.firstColumn, v.firstColumn + d.visibleColumns - 1});
    i56drawtitle(0, d.windowNumber, v.title);
    std::array<char, 8> label{};
    label.fill(' ');
    i56drawrowrange(d.windowNumber, label,
                    ViewRange{1, run.text->count, v.firstLine, std::max(last, v.firstLine)});
    drawBody(st, run, mode);
    // Cleared only after drawBody has highlighted the line, so the mark shows in a single display.
    v.markedLine = 0;
    drawMessages(st, d);
    drawCommandLine(run);
    std::array<char, 8> insert{' ', 'I', 'N', 'S', 'E', 'R', 'T', ' '};
    i50showmodetag(insert, kMarkText,
                   ScreenPos{d.windowNumber, kBody, 1, static_cast<std::int16_t>(d.bodyRows + 1)});
}

// Reads the key of a cycle. Code 42 counts as ENTER; with two windows the
// view of the cursor's window becomes current.
std::uint8_t readKey(EditorState& st)
{
    std::uint8_t key = 0;
    std::uint8_t modified = 0;
    // The cursor goes through a copy that starts at the place chosen by placeCursor and comes back
    // as the place where the user left it.
    ScreenPos cursor = st.cursor;
    i56refreshkeyline(kKeyCancel, prefixShown() ? 1 : 0);
    i57readkey(cursor, key, modified);
    st.cursor = cursor;
    if (key == kKeyCursor) key = kKeyEnter;
    if (st.twoWindows != 0 && (cursor.window == 1 || cursor.window == 2)) st.currentView = cursor.window;
    // A message stays for one key. Clearing it here, before the key is handled, leaves whatever
    // the handling reports for the next display.
    for (EditorView& v : st.views) v.message.fill(' ');
    for (EditorView& v : st.views) v.messageIsError = 0;
    return key;
}

// Reads back the typing of a view: prefix fields, text rows, the command
// line. False when a store failed (17004).
bool readBack(EditorState& st, ViewRun& run, std::uint8_t key)
{
    // CANCEL drops the typing of this turn: neither the text nor the command line is read.
    if (key == kKeyCancel) return true;
    EditorDisplay& d = run.d;
    const EditorView& v = st.view(d.viewNumber);
    if (prefixShown()) i10readprefix(run.area, *run.text, st, d);
    bool modified = false;
    // All rows are read before any line is stored; if none was typed in, the text is not touched
    // at all.
    std::vector<InputField> rows(static_cast<std::size_t>(std::max<std::int16_t>(d.bodyRows, 0)));
    for (std::int16_t r = 1; r <= d.bodyRows; ++r) {
        InputField& f = rows[static_cast<std::size_t>(r - 1)];
        i50readfieldat(ScreenPos{d.windowNumber, kBody, d.firstTextColumn, r}, d.visibleColumns, f);
        if (f.modified != 0) modified = true;
    }
    bool ok = true;
    if (modified) {
        EditorLine line{};
        for (std::int16_t r = 1; r <= d.bodyRows; ++r) {
            const std::int16_t n = i11rowline(d, v.firstLine, r);
            if (excludedRun(d, n) != nullptr) continue;
            const InputField& f = rows[static_cast<std::size_t>(r - 1)];
            line.fill(' ');
            std::int16_t length = 0;
            bool err = false;
            i14getline(run.area, *run.text, line, n, length, err);
            // The field covers only the visible part of the line, so it is merged into the stored
            // line. With first column 11 and 75 visible columns it replaces indexes 10 to 84, and
            // the text left and right of that stays.
            const std::int32_t from = v.firstColumn - 1;
            const std::int32_t visible = std::min<std::int32_t>(d.visibleColumns, kLineTextLength - from);
            for (std::int32_t k = 0; k < visible; ++k) {
                const char c = k < f.length ? f.text[static_cast<std::size_t>(k)] : ' ';
                // Positions past the returned length count as deleted, and control characters
                // become blanks, so neither gets into the text.
                line[static_cast<std::size_t>(from + k)] = static_cast<unsigned char>(c) < 32 ? ' ' : c;
            }
            std::int16_t width = static_cast<std::int16_t>(std::max<std::int32_t>(length, from + visible));
            while (width > 0 && line[static_cast<std::size_t>(width - 1)] == ' ') --width;
            // A blank row below the end of the text is not stored; otherwise each display would
            // add empty lines up to the height of the body.
            if (n > run.text->count && width == 0) continue;
            EditorLine old{};
            old.fill(' ');
            std::int16_t oldLength = 0;
            i14getline(run.area, *run.text, old, n, oldLength, err);
            // A line that comes out the same is not stored, so textChanged tells of real changes
            // only.
            if (!err && oldLength == width && std::equal(old.begin(), old.begin() + width, line.begin()))
                continue;
            i14putline(run.area, *run.text, line, n, width, err);
            if (err) {
                ok = false;
                // Stops at the first line that could not be stored. Lines stored before it stay
                // changed, and runLoop ignores the key.
                break;
            }
            st.textChanged = 1;
        }
    }
    if (!ok) i11showmessage(st, d, EdMsg::noRoom);
    InputField cmd;
    std::int16_t rowsC = 0;
    std::int16_t width = 0;
    i51winareasize(d.windowNumber, kCommand, rowsC, width);
    i50readfieldat(ScreenPos{d.windowNumber, kCommand, kCommandTextColumn, 1},
                   static_cast<std::int16_t>(std::clamp(width - 5, 0, 141)), cmd);
    // Whenever there is a command line its content is taken over, typed in or not, so a command
    // the user blanked out disappears.
    if (cmd.modified != 0 || rowsC > 0) {
        CommandLine& c = *run.command;
        c.text = cmd.text;
        std::replace_if(
            c.text.begin(), c.text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; }, ' ');
        // An overlong or entirely blank command gets length 0. runLoop runs a command only when
        // the length is above 0.
        c.length = cmd.length > kLineTextLength ? 0 : cmd.length;
        if (trimmedText(std::span<const char>(c.text.data(),
                                              static_cast<std::size_t>(std::max<std::int16_t>(c.length, 0))))
                .empty())
            c.length = 0;
    }
    i14checkbuffer(run.area, *run.text);
    return ok;
}

// The keys that act in the read-only browse; the text never changes there.
bool browseKey(std::uint8_t key)
{
    static constexpr std::array<std::uint8_t, 8> kBrowseKeys{
        kKeyF4, kKeyF5, kKeyF8, kKeyUp, kKeyEnter, kKeyLeftKey, kKeyRightKey, kKeyCancel};
    return std::find(kBrowseKeys.begin(), kBrowseKeys.end(), key) != kBrowseKeys.end();
}

// The range test comes first, because codes above kKeyEnd have no place in the set.
bool isEditorKey(const KeyCodeSet& keys, std::uint8_t key) { return key <= kKeyEnd && i52inset(keys, key); }

// The maximum-lines check before leaving; false when the text is too long
// (17018 with the maximum, the first excess line in the middle of the body).
bool withinMaximum(EditorState& st, ViewRun& run)
{
    const EditorView& v = st.view(run.d.viewNumber);
    if (v.maximumLines <= 0 || run.text->count <= v.maximumLines) return true;
    const std::string n = std::to_string(v.maximumLines);
    const std::string field = std::string(4 - std::min<std::size_t>(4, n.size()), ' ') + n;
    i11shownumbered(st, run.d, msg::kEdMaxLines, field);
    i11showline(st, run.d, static_cast<std::int16_t>(v.maximumLines + 1));
    run.d.pendingError = 1;
    run.d.errorCursor = ErrorCursor::lineToShow;
    return false;
}

void keysOnExit(const FunctionKeyBlock& entry, bool added)
{
    FunctionKeyBlock& keys = screenState().keyBlock;
    keys = entry;
    if (!added) return;
    // The removals take back most of the added keys. Codes 13, 14, 17, 18 and 39 are not among
    // them, so they stay active in the caller's key block after a session with a usable database.
    for (std::uint8_t k : kAddedKeys) i52addset(keys.active, k);
    for (std::uint8_t k : kRemovedKeys) i52removeset(keys.active, k);
}

// The cursor in the body as text line and column.
void cursorToText(EditorState& st, const ViewRun& run)
{
    std::int16_t line = 0;
    std::int16_t column = 0;
    // Outside the text the cursor keeps its screen position, so the caller finds text coordinates
    // only when it stood in the text.
    if (i11cursorintext(*run.text, st, run.d, line, column)) {
        st.cursor.row = line;
        st.cursor.column = column;
    }
}

// The loop over one or two views.
void runLoop(std::span<ViewRun> runs, EditorState& st, std::uint8_t& key, LoopMode mode)
{
    ScreenState& s = screenState();
    // Copied before any change to the key block, as both the labels that belong to the caller and
    // the state restored on exit come from it.
    const FunctionKeyBlock entryKeys = s.keyBlock;
    const bool two = runs.size() == 2;
    st.currentView = 1;
    const PrefixKind entryPrefix = gCommonState->settings.prefix;
    for (ViewRun& r : runs) {
        i14checkbuffer(r.area, *r.text);
        // The view number is the place in the span, counted from 1. The width must be noted before
        // setupWindow, which may replace it.
        r.entryWidth = st.view(static_cast<std::uint8_t>(&r - runs.data() + 1)).width;
    }
    bool popup = setupWindow(st);
    for (std::size_t i = 0; i < runs.size(); ++i)
        setupDisplay(st, runs[i], static_cast<std::uint8_t>(i + 1),
                     static_cast<std::uint8_t>(two ? i + 1 : 1), !two);
    if (st.wrapMode != 0 && prefixShown()) {
        // Wrap mode and a prefix area do not go together on entry: the prefix stays and wrap mode
        // is switched off, with a message.
        st.wrapMode = 0;
        i11showmessage(st, runs[0].d, EdMsg::wrapWithPrefix);
    }
    for (ViewRun& r : runs) widthCheck(st, r, true);
    const bool added = sessionUsable() && mode != LoopMode::drawOnce;
    if (added) {
        for (std::uint8_t k : kAddedKeys) i52addset(s.keyBlock.active, k);
        i52addset(s.keyBlock.second, 19);
    }
    if (mode == LoopMode::drawOnce) {
        // Nothing is read in this mode, so no key is active and the key parameter keeps the value
        // the caller gave it.
        s.keyBlock.active = {};
        drawView(st, runs[0], LoopMode::browse, false);
        keysOnExit(entryKeys, false);
        if (popup && st.keepLayout == 0) {
            std::uint8_t wasOpen = 0;
            i51closepopup(wasOpen);
        }
        return;
    }
    // ENTER and CANCEL are read by the editor itself.
    i52addset(s.keyBlock.active, kKeyEnter);
    i52addset(s.keyBlock.active, kKeyCancel);
    // Built from the active set, so it has to follow the additions above; a key added later
    // without entering it here would be taken as the caller's.
    KeyCodeSet editorKeys = editorKeySet(s.keyBlock, entryKeys);
    takeLabels(s.keyBlock, editorKeys);
    bool failedReadBack = false;
    PrefixKind prefix = entryPrefix;
    std::uint8_t wrap = st.wrapMode;
    for (;;) {
        for (ViewRun& r : runs) {
            if (r.checkWidth) r.checkWidth = !widthCheck(st, r, false);
        }
        ViewRun& cur = runs[two ? st.currentView - 1 : 0];
        setCycleKeys(st, cur, editorKeys);
        i15loadhelptext(st);
        for (ViewRun& r : runs) drawView(st, r, mode, failedReadBack);
        key = readKey(st);
        // The typing of this turn is not read back in either case: after leaving for good or
        // losing the terminal, the loop ends with what was stored before.
        if (key == kKeyLeaveAll || s.screenAvailable == 0) {
            key = kKeyLeaveAll;
            break;
        }
        // Determined again, because with two windows reading the key may have moved the current
        // view to the other one.
        ViewRun& run = runs[two ? st.currentView - 1 : 0];
        failedReadBack = false;
        if (mode == LoopMode::edit) {
            for (ViewRun& r : runs) {
                // Every view is read even after a failure in the first, so typing in the second
                // window is not lost.
                if (!readBack(st, r, key)) failedReadBack = true;
            }
        } else {
            InputField cmd;
            std::int16_t rowsC = 0;
            std::int16_t width = 0;
            i51winareasize(run.d.windowNumber, kCommand, rowsC, width);
            i50readfieldat(ScreenPos{run.d.windowNumber, kCommand, kCommandTextColumn, 1},
                           static_cast<std::int16_t>(std::clamp(width - 5, 0, 141)), cmd);
            run.command->text = cmd.text;
            run.command->length = cmd.length > kLineTextLength ? 0 : cmd.length;
        }
        bool leave = false;
        if (failedReadBack) {
            // The key is dropped and the turn only leads to a new display, which lets the user act
            // on the message before anything else is done.
            key = kKeyEnter;
        } else {
            static constexpr std::array<std::uint8_t, 10> kParseKeys{
                kKeyF1, kKeyF2, kKeyF4, kKeyF5, kKeyF6, kKeyF9, kKeyUp, kKeyDown, kKeyEnter, kKeyCmd};
            static constexpr std::array<std::uint8_t, 9> kParseKeysTwo{
                kKeyF1, kKeyF4, kKeyF5, kKeyUp, kKeyDown, kKeyEnter, kKeyLeftKey, kKeyRightKey, kKeyF9};
            const bool parse =
                two ? std::find(kParseKeysTwo.begin(), kParseKeysTwo.end(), key) != kParseKeysTwo.end()
                    : std::find(kParseKeys.begin(), kParseKeys.end(), key) != kParseKeys.end();
            if (mode == LoopMode::edit && parse && prefixShown()) {
                // Prefix commands run before the key is handled, so a function key or a typed
                // command works on the text they have already changed.
                for (ViewRun& r : runs) {
                    i10parseprefix(r.area, *r.text, st, r.d);
                    i11runlinecmds(r.area, *r.text, st, r.d);
                }
            }
            const bool editorKey = isEditorKey(editorKeys, key);
            if (mode == LoopMode::browse && key == kKeyDown) {
                // Line by line, at most a page less one line, to the end.
                EditorView& v = st.view(run.d.viewNumber);
                const auto step = static_cast<std::int16_t>(std::max(1, run.d.bodyRows - 1));
                for (std::int16_t i = 0; i < step; ++i) {
                    if (bodyLastLine(run.d, v.firstLine) >= run.text->count) {
                        i11showmessage(st, run.d, EdMsg::atEnd);
                        break;
                    }
                    ++v.firstLine;
                }
            } else if (editorKey && (mode == LoopMode::edit || browseKey(key))) {
                i11handlekey(run.area, *run.text, st, run.d, *run.command, key);
            }
            // The command of the view whose command line holds it.
            ViewRun* commandRun = &run;
            // With the current command line empty, ENTER runs the command typed in the other
            // window. If both hold one, that of the current window is run.
            if (two && run.command->length == 0) {
                for (ViewRun& r : runs) {
                    if (r.command->length > 0) commandRun = &r;
                }
            }
            // A pending error, for instance from the prefix commands just parsed, holds the
            // command back until it has been shown.
            if (key == kKeyEnter && commandRun->command->length > 0 && commandRun->d.pendingError == 0) {
                commandRun->d.commandAccepted = 1;
                i13execcommand(commandRun->area, *commandRun->text, st, commandRun->d, *commandRun->command,
                               key, mode == LoopMode::browse ? 1 : 0);
                // Preset to 1 above, so a 0 here comes from the command processing: the command is
                // left to the caller, who gets it with ENTER as the key.
                if (commandRun->d.commandAccepted == 0) {
                    key = kKeyEnter;
                    leave = true;
                }
            } else if (key > kKeyEnd || !editorKey) {
                // A key that is not the editor's own belongs to the caller, who gets it unchanged.
                leave = true;
            } else if (mode == LoopMode::edit && key == kKeyEnter && st.cursor.area == kBody &&
                       run.command->length == 0 && run.text->count > 0 && !prefixShown() &&
                       run.d.hasCmdKey != 0) {
                // ENTER in a non-empty body with nothing to run goes back to the caller, but only
                // without a prefix area and on a terminal that has the separate command key.
                leave = true;
            }
            if (two && std::find(kEndingKeys.begin(), kEndingKeys.end(), key) != kEndingKeys.end())
                leave = true;
        }
        if (leave) {
            bool within = true;
            if (mode == LoopMode::edit) {
                // The check stands before the && within, so it runs for every view and each
                // overlong text gets its own message.
                for (ViewRun& r : runs) within = withinMaximum(st, r) && within;
            }
            // A lost terminal ends the loop at once instead of asking again.
            if (within || s.screenAvailable == 0) break;
            continue;
        }
        // A command or key that changed PREFIX or wrap mode.
        if (gCommonState->settings.prefix != prefix) {
            prefix = gCommonState->settings.prefix;
            takeLabels(s.keyBlock, editorKeys);
            if (run.entryWidth < s.termInfo.columns) {
                // The old popup must be closed before setupWindow opens another, since the frame
                // and the room for the text depend on whether a prefix is shown.
                if (popup) {
                    std::uint8_t wasOpen = 0;
                    i51closepopup(wasOpen);
                }
                popup = setupWindow(st);
            }
            for (std::size_t i = 0; i < runs.size(); ++i) {
                // setupDisplay empties the display, so prefix commands still waiting, such as
                // excluded runs, are carried over by hand.
                const PendingPrefixList pending = runs[i].d.pending;
                setupDisplay(st, runs[i], static_cast<std::uint8_t>(i + 1),
                             static_cast<std::uint8_t>(two ? i + 1 : 1), !two);
                runs[i].d.pending = pending;
            }
        }
        if (st.wrapMode != wrap) {
            wrap = st.wrapMode;
            for (ViewRun& r : runs) {
                EditorView& v = st.view(r.d.viewNumber);
                if (wrap != 0) {
                    // Switching on narrows the view and asks for the width check on the next turn;
                    // switching off brings back the width the view had on entry.
                    v.width = std::min(v.width, r.d.visibleColumns);
                    r.checkWidth = true;
                } else {
                    v.width = r.entryWidth;
                }
            }
        }
    }
    for (ViewRun& r : runs) {
        // Done while the display data still describes the screen. The window number is not
        // changed, so with two views only the one that holds the cursor converts it.
        if (st.cursor.window == r.d.windowNumber) cursorToText(st, r);
    }
    keysOnExit(entryKeys, added);
    if (st.keepLayout == 0) {
        // The flag follows the latest setupWindow, so a popup is closed only if it is open now;
        // then the screen goes back to one window.
        if (popup) {
            std::uint8_t wasOpen = 0;
            i51closepopup(wasOpen);
        }
        i51setwindows(1, 0, 0);
    }
}

} // namespace

void i10initeditor(EditorState& state)
{
    for (EditorView& v : state.views) {
        v = EditorView{};
        // A new view has zero characters in its text fields, while the display and the trimming
        // work with blanks, so each field is filled.
        v.title.name1.fill(' ');
        v.title.name2.fill(' ');
        v.title.field.fill(' ');
        v.title.title.fill(' ');
        v.infoLine.fill(' ');
        v.message.fill(' ');
    }
    state.windowRows = state.windowColumns = state.windowTopRow = state.windowLeftColumn = 0;
    state.cursor = ScreenPos{1, kBody, 1, 1};
    state.currentView = 1;
    i14initbuffer(state.clipboard);
    // Set after the buffer was initialised, so that the initialisation cannot overwrite it.
    state.clipboard.capacity = kClipboardCapacity;
    state.clipboardWidth = 0;
    state.twoWindows = state.keepLayout = state.textChanged = state.wrapMode = 0;
}

void i10editloop(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key,
                 std::uint8_t& code)
{
    if (screenBatch()) return;
    const std::uint8_t session = gCommonState->codeType;
    i14checkbuffer(area, text);
    if (code != session) {
        // The text is converted once on entry and is not turned back. The code parameter is
        // updated to tell the caller in which code the text is now held.
        i10convertcode(area, text, code, session);
        code = session;
    }
    std::array<ViewRun, 1> runs{ViewRun{area, &text, &command}};
    state.twoWindows = 0;
    runLoop(runs, state, key, LoopMode::edit);
}

void i10edit(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key)
{
    // Passing the session's own code makes the comparison in i10editloop equal, so the text is
    // edited without conversion.
    std::uint8_t code = gCommonState->codeType;
    i10editloop(area, text, state, command, key, code);
}

void i10edittwo(LineArea area1, LineBuffer& text1, LineArea area2, LineBuffer& text2, EditorState& state,
                CommandLine& command1, CommandLine& command2, std::uint8_t& key)
{
    if (screenBatch()) return;
    // The flag stays set after the return; i10editloop resets it itself, so a following single
    // edit is not affected.
    state.twoWindows = 1;
    std::array<ViewRun, 2> runs{ViewRun{area1, &text1, &command1}, ViewRun{area2, &text2, &command2}};
    runLoop(runs, state, key, LoopMode::edit);
}

void i10viewtext(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& key,
                 std::uint8_t viewFlag)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    const FunctionKeyBlock saved = s.keyBlock;
    std::array<ViewRun, 1> runs{ViewRun{area, &text, &command}};
    runLoop(runs, state, key, viewFlag == 1 ? LoopMode::browse : LoopMode::drawOnce);
    // Overrides the keys that runLoop leaves active on exit, so viewing does not alter the
    // caller's key block.
    s.keyBlock = saved;
}

void i10readcmdline(EditorState& state, CommandLine& command, std::uint8_t& key, std::uint8_t readFlag,
                    std::uint8_t cursorAtEnd)
{
    if (screenBatch()) return;
    EditorView& v = state.view(state.currentView);
    v.firstLine = 1;
    v.firstColumn = 1;
    const std::uint8_t window = state.twoWindows != 0 ? state.currentView : 1;
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(window, kCommand, rows, width);
    // Puts the cursor behind the command: length 10 gives column 16. It does not go past the width
    // of the command area.
    if (cursorAtEnd == 1) {
        state.cursor = ScreenPos{window, kCommand,
                                 static_cast<std::int16_t>(std::min<std::int32_t>(
                                     command.length + kCommandTextColumn, std::max<std::int16_t>(width, 1))),
                                 1};
    }
    ViewRun run{LineArea{}, nullptr, &command};
    run.d.windowNumber = window;
    run.d.viewNumber = state.currentView;
    drawMessages(state, run.d);
    drawCommandLine(run);
    ScreenDescriptor& d = screenState().descriptor;
    d.modeTagRow = 0;
    d.modeTagColumn = 0;
    if (readFlag == 1) {
        key = readKey(state);
        // CANCEL leaves the command as the caller passed it in.
        if (key != kKeyCancel) {
            InputField cmd;
            i50readfieldat(ScreenPos{window, kCommand, kCommandTextColumn, 1},
                           static_cast<std::int16_t>(std::clamp(width - 5, 0, 141)), cmd);
            command.text = cmd.text;
            command.length = cmd.length > kLineTextLength ? 0 : cmd.length;
        }
    }
    // The areas are emptied in every window even when no key was read, so the drawn lines do not
    // stay on the screen.
    for (std::uint8_t w = 1; w <= screenState().windowCount; ++w) {
        i50cleararea(w, 5, 0);
        i50cleararea(w, kCommand, 0);
    }
}

void i10convertcode(LineArea area, LineBuffer& text, std::uint8_t from, std::uint8_t to)
{
    if (from == to) return;
    const CodeTables& tables = gCommonState->codeTables;
    EditorLine line{};
    for (std::int16_t n = 1; n <= text.count; ++n) {
        std::int16_t length = 0;
        bool err = false;
        line.fill(' ');
        i14getline(area, text, line, n, length, err);
        if (err) return;
        auto bytes = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
        // Each line is converted in place and stored again with the length it had. An error ends
        // the conversion at once, with the lines before it already in the new code and the rest in
        // the old one.
        if (i32convertcode(tables, from, to, bytes, 1, bytes, 1, length) != 0) return;
        i14putline(area, text, line, n, length, err);
        if (err) return;
    }
}

void i10loadmessages(MessageNumberList& list)
{
    i03addmsgnumber(msg::kEdKeyLabels, list);
    i03addmsgrange(msg::kEd17203, msg::kEdAtEnd, list);
}
