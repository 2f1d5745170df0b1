// vin11: the editor's function keys and message table.
#include "vin11_keys.h"

#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "vin03_messages.h"
#include "vin12_blocks.h"
#include "vin13_commands.h"
#include "vin52_layoutkeys.h"

namespace {

// Codes of the key argument that actionOf translates; the other kKey names it uses are declared
// elsewhere.
constexpr std::uint8_t kKeyF3 = 2;
constexpr std::uint8_t kKeyF11 = 10;
constexpr std::uint8_t kKeyF12 = 11;
constexpr std::uint8_t kKeyLeft = 17;
constexpr std::uint8_t kKeyRight = 18;
constexpr std::uint8_t kKeyCopy = 19;
constexpr std::uint8_t kKeyPaste = 20;
constexpr std::uint8_t kKeyMark = 21;
constexpr std::uint8_t kKeyInsert = 25;
constexpr std::uint8_t kKeyCut = 26;
constexpr std::uint8_t kKeyTop = 27;
constexpr std::uint8_t kKeyBottom = 28;
constexpr std::uint8_t kKeyFirstColumn = 31;
constexpr std::uint8_t kKeyEndOfLine = 32;
constexpr std::uint8_t kKeyReadFile = 36;
constexpr std::uint8_t kKeyWriteFile = 37;
constexpr std::uint8_t kKeyPrint = 39;
// Terminal codes, compared with lastKeyEvent[0] and not with the key argument. The two numberings
// overlap: 27 is page up here but kKeyTop above.
constexpr std::uint8_t kTermPageUp = 27;
constexpr std::uint8_t kTermPageDown = 28;
// Screen column of the first typed character on the command line; with a command of 4 characters
// the end is column 10.
constexpr std::int16_t kCommandTextColumn = 6;
// Upper limit for the first line shown when paging down or scrolling by an amount.
constexpr std::int16_t kMaxFirstLine = 10000;

// The editor's actions.
enum class Action : std::uint8_t {
    // blockAction passes insert, cut, copy, paste and splitJoin to i12blockcommand as bare
    // numbers, so these values cannot be renumbered on this side alone.
    none = 0,
    remember = 1,
    mark = 2,
    clearCommand = 3,
    insert = 4,
    cut = 5,
    copy = 6,
    paste = 7,
    splitJoin = 8,
    printToggle = 9,
    pageDown = 10,
    pageUp = 11,
    top = 12,
    bottom = 13,
    firstColumn = 14,
    endOfLine = 15,
    showColumn1 = 16,
    scrollRight = 17,
    sideways = 18,
    upDown = 19,
    writeFile = 20,
    readFile = 21,
    unknown = 99,
};

// One message kind with its message number and the text to insert. The parameter is only a view,
// so it must refer to storage that lasts, as the literals in the table do.
struct MessageOfKind {
    EdMsg kind;
    std::int16_t number;
    std::string_view parameter;
};

// Several kinds share kEdIncomplete and differ only in the command letter inserted. A kind without
// a row here is reported as kEdSysEdit by the callers of entryOf.
constexpr std::array kMessageTable{
    MessageOfKind{EdMsg::blockCut, msg::kEdBlockCut, {}},
    MessageOfKind{EdMsg::invalidPrefix, msg::kEdInvalidPrefix, {}},
    MessageOfKind{EdMsg::keyNotHandled, msg::kEdKeyNotHandled, {}},
    MessageOfKind{EdMsg::noTargetCopy, msg::kEdIncomplete, "C"},
    MessageOfKind{EdMsg::noTargetMove, msg::kEdIncomplete, "M "},
    MessageOfKind{EdMsg::unmatchedDelete, msg::kEdIncomplete, "D"},
    MessageOfKind{EdMsg::unmatchedQuote, msg::kEdIncomplete, "\""},
    MessageOfKind{EdMsg::unmatchedShift, msg::kEdIncomplete, ">"},
    MessageOfKind{EdMsg::targetAlone, msg::kEdIncomplete, "P/F"},
    MessageOfKind{EdMsg::unmatchedExclude, msg::kEdIncomplete, "X"},
    MessageOfKind{EdMsg::secondTarget, msg::kEdSecondTarget, {}},
    MessageOfKind{EdMsg::noRoom, msg::kEdNoRoom, {}},
    MessageOfKind{EdMsg::kind12, msg::kEd17202, {}},
    MessageOfKind{EdMsg::kind13, msg::kEd17204, {}},
    MessageOfKind{EdMsg::kind14, msg::kEd17203, {}},
    MessageOfKind{EdMsg::atTop, msg::kEdAtTop, {}},
    MessageOfKind{EdMsg::atEnd, msg::kEdAtEnd, {}},
    MessageOfKind{EdMsg::printFailed, msg::kEdPrintFailed, {}},
    MessageOfKind{EdMsg::fileFailed, msg::kEdFileFailed, {}},
    MessageOfKind{EdMsg::keyLabels, msg::kEdKeyLabels, {}},
    MessageOfKind{EdMsg::notFound, msg::kEdNotFound, {}},
    MessageOfKind{EdMsg::badNumber, msg::kEdBadNumber, {}},
    MessageOfKind{EdMsg::noClosingQuote, msg::kEdNoClosingQuote, {}},
    MessageOfKind{EdMsg::nothingToRead, msg::kEdNothingToRead, {}},
    MessageOfKind{EdMsg::tooManyPrefix, msg::kEdTooManyPrefix, {}},
    MessageOfKind{EdMsg::clipNotFilled, msg::kEdClipNotFilled, {}},
    MessageOfKind{EdMsg::clipFilled, msg::kEdClipFilled, {}},
    MessageOfKind{EdMsg::clipEmpty, msg::kEdClipEmpty, {}},
    MessageOfKind{EdMsg::printed, msg::kEdPrinted, {}},
    MessageOfKind{EdMsg::changeFailed, msg::kEdChangeFailed, {}},
    MessageOfKind{EdMsg::linesCut, msg::kEdLinesCut, {}},
    MessageOfKind{EdMsg::printedByKey, msg::kEdPrintedByKey, {}},
    MessageOfKind{EdMsg::printClosed, msg::kEdPrintClosed, {}},
    MessageOfKind{EdMsg::noPrintJob, msg::kEdNoPrintJob, {}},
    MessageOfKind{EdMsg::nothingToPrint, msg::kEdNothingToPrint, {}},
    MessageOfKind{EdMsg::fileWritten, msg::kEdFileWritten, {}},
    MessageOfKind{EdMsg::wrapWithPrefix, msg::kEdWrapWithPrefix, {}},
    MessageOfKind{EdMsg::wrapOn, msg::kEdWrapOn, {}},
    MessageOfKind{EdMsg::wrapOff, msg::kEdWrapOff, {}},
    MessageOfKind{EdMsg::lineTooWide, msg::kEdLineTooWide, {}},
    MessageOfKind{EdMsg::noBlock, msg::kEdNoBlock, {}},
};

// Gives the first row for the kind, or null when the table has none. The pointer stays valid
// because the table is constant and static.
const MessageOfKind* entryOf(EdMsg kind)
{
    const auto* it = std::find_if(kMessageTable.begin(), kMessageTable.end(),
                                  [kind](const MessageOfKind& m) { return m.kind == kind; });
    return it == kMessageTable.end() ? nullptr : &*it;
}

// Builds the length-prefixed form of one parameter: "P/F" becomes the byte 3 and the three
// characters, with a used length of 4. Longer text is cut to fit, and empty text gives default
// parameters.
MessageParams paramsOf(std::string_view text)
{
    MessageParams p;
    if (text.empty()) return p;
    const auto n = std::min<std::size_t>(text.size(), kMessageParamBytes - 1);
    p.items[0] = static_cast<char>(n);
    std::copy_n(text.begin(), n, p.items.begin() + 1);
    p.usedLength = static_cast<std::int16_t>(n + 1);
    return p;
}

void lookUp(std::int16_t number, std::string_view parameter, EditorLine& text, std::uint8_t& error)
{
    text.fill(' ');
    MessageStatus status = MessageStatus::NotAvailable;
    i03getmessage(number, paramsOf(parameter), text, status);
    // Whether it is an error follows from the number's range alone; the status of the read is not
    // consulted.
    error = number >= msg::kEdFirstError && number <= msg::kEdLastError ? 1 : 0;
}

bool prefixShown()
{
    const PrefixKind p = gCommonState->settings.prefix;
    return p == PrefixKind::Left || p == PrefixKind::Right;
}

// The terminal lacks one of the editor's extra keys (terminal keys 32 to 34)
// and no prefix area is shown: F3, F11 and F12 then mark, copy and paste.
bool plainKeys()
{
    const RtKeySet& keys = screenState().termInfo.terminalKeys;
    const bool extra = i52inset(keys, 32) && i52inset(keys, 33) && i52inset(keys, 34);
    return !extra && !prefixShown();
}

// Translates a key into an action without changing any state. Some keys depend on the terminal and
// on the prefix setting, so the same key may give different actions in two sessions.
Action actionOf(std::uint8_t key)
{
    const std::uint8_t termKey = screenState().lastKeyEvent[0];
    switch (key) {
    case kKeyF1:
    case kKeyF2:
    case kKeyF6:
    case kKeyF7:
    case kKeyF9:
    case kKeyHelp:
    case kKeyLeaveAll:
    // Keys with no action here: i11handlekey returns for them before it touches the print toggle
    // or the view.
    case kKeyEnd: return Action::none;
    case kKeyF3: return plainKeys() ? Action::mark : Action::splitJoin;
    case kKeyF4:
    case kKeyLeft: return Action::showColumn1;
    case kKeyF5:
    case kKeyRight: return Action::scrollRight;
    case kKeyF8:
    case kKeyPrint: return Action::printToggle;
    case kKeyF11:
    case kKeyUp:
        // A page key of the terminal scrolls in every case; only without it do F11 and the up key
        // become copy on a terminal with plain keys. F12 and the down key work alike with paste.
        if (termKey == kTermPageUp) return Action::pageUp;
        return plainKeys() ? Action::copy : Action::pageUp;
    case kKeyF12:
    case kKeyDown:
        if (termKey == kTermPageDown) return Action::pageDown;
        return plainKeys() ? Action::paste : Action::pageDown;
    case kKeyEnter:
    case kKeyCmd: return Action::remember;
    case kKeyCancel: return Action::clearCommand;
    case kKeyCopy: return Action::copy;
    case kKeyPaste: return Action::paste;
    case kKeyMark: return Action::mark;
    case kKeyInsert: return Action::insert;
    case kKeyCut: return Action::cut;
    case kKeyTop: return Action::top;
    case kKeyBottom: return Action::bottom;
    case kKeyFirstColumn: return Action::firstColumn;
    case kKeyEndOfLine: return Action::endOfLine;
    case kKeyReadFile: return Action::readFile;
    case kKeyWriteFile: return Action::writeFile;
    // The two value keys carry an amount, which i11handlekey takes from the screen state's
    // valueKeyValue.
    case kKeyValue1: return Action::sideways;
    case kKeyValue2: return Action::upDown;
    default: return Action::unknown;
    }
}

// The line that lies `rows` body rows above `line`, excluded runs counting
// as one row; not below 1.
std::int16_t rowsUp(const EditorDisplay& d, std::int16_t line, std::int16_t rows)
{
    for (std::int16_t r = 0; r < rows && line > 1; ++r) {
        --line;
        for (std::int16_t i = 0; i < d.pending.count; ++i) {
            const PrefixEntry& e = d.pending.entries[static_cast<std::size_t>(i)];
            if (e.kind == PrefixCommand::excluded && line >= e.line && line < e.line + e.count) {
                // Landing anywhere in a run moves to its first line, so the next step leaves the
                // run.
                line = e.line;
                break;
            }
        }
    }
    return std::max<std::int16_t>(line, 1);
}

bool onCommandLine(const EditorState& state, const EditorDisplay& d)
{
    return state.cursor.area == static_cast<std::uint8_t>(AreaKind::command) &&
           state.cursor.window == d.windowNumber;
}

// True for the prefix columns too, since they belong to the body area. i11cursorintext is the
// stricter test for a place in the text.
bool inBody(const EditorState& state, const EditorDisplay& d)
{
    return state.cursor.area == static_cast<std::uint8_t>(AreaKind::body) &&
           state.cursor.window == d.windowNumber;
}

// The largest first column that still fills the window: width 141 with 80 visible columns gives
// 62. It is 1 when the whole width fits.
std::int16_t maxFirstColumn(const EditorView& v, const EditorDisplay& d)
{
    return static_cast<std::int16_t>(std::max(1, v.width - d.visibleColumns + 1));
}

// Common path of insert, cut, copy, paste and split/join: settles the current position and the
// mark, then hands over to i12blockcommand.
void blockAction(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, CommandLine& command,
                 std::uint8_t key, Action action)
{
    std::int16_t line = 0;
    std::int16_t column = 0;
    const bool inText = i11cursorintext(text, state, d, line, column);
    // Either a mark start or a cursor in the text is enough; with neither there is nothing to act
    // on.
    if (d.markStartLine == 0 && !inText) {
        i11seterror(state, d, EdMsg::noBlock, ErrorCursor::commandStart);
        return;
    }
    if (inText) {
        d.currentLine = line;
        d.currentColumn = column;
        // Without an active mark the block begins at the cursor, replacing an older start. An
        // active mark keeps its start and only the current end moves.
        if (d.markActive == 0) {
            d.markStartLine = line;
            d.markStartColumn = column;
        }
    }
    // i12markedblock reads the display, so the current position and mark start must be set before
    // this call.
    i12blockcommand(area, text, state, d, command, key, static_cast<std::uint8_t>(action), i12markedblock(d));
}

// The name "*.*" padded with blanks, given to i13writefile and i13readfile when a key and not a
// typed command starts them.
HostFileName starFile()
{
    HostFileName name{};
    name.fill(' ');
    name[0] = '*';
    name[1] = '.';
    name[2] = '*';
    return name;
}

} // namespace

std::int32_t i11linkcheck() { return 220961216; }

// The number alone, for callers that need no text; it uses the same fallback as i11editormessage.
std::int16_t i11messagenumber(EdMsg kind)
{
    const MessageOfKind* m = entryOf(kind);
    return m != nullptr ? m->number : msg::kEdSysEdit;
}

void i11editormessage(EdMsg kind, EditorLine& text, std::uint8_t& error)
{
    const MessageOfKind* m = entryOf(kind);
    lookUp(m != nullptr ? m->number : msg::kEdSysEdit, m != nullptr ? m->parameter : std::string_view{}, text,
           error);
    // The key labels are blank when they cannot be read.
    if (kind == EdMsg::keyLabels) {
        // This second read replaces the text that lookUp filled in; the error flag stays as lookUp
        // set it.
        MessageStatus status = MessageStatus::NotAvailable;
        EditorLine raw{};
        raw.fill(' ');
        i03rawmessage(msg::kEdKeyLabels, raw, status);
        text = status == MessageStatus::Found ? raw : EditorLine{};
        if (status != MessageStatus::Found) text.fill(' ');
    }
}

// Puts the message into the view without raising a pending error, so following keys still work.
// i11seterror is the form that stops them.
void i11showmessage(EditorState& state, const EditorDisplay& display, EdMsg kind)
{
    EditorView& v = state.view(display.viewNumber);
    i11editormessage(kind, v.message, v.messageIsError);
}

// For messages that have a number but no EdMsg kind. Like i11showmessage it leaves the pending
// error alone.
void i11shownumbered(EditorState& state, const EditorDisplay& display, std::int16_t number,
                     std::string_view parameter)
{
    EditorView& v = state.view(display.viewNumber);
    lookUp(number, parameter, v.message, v.messageIsError);
}

// Shows the message and also records the error in the display. While pendingError is set,
// i11handlekey ignores keys; the place for the cursor is only noted here, not applied.
void i11seterror(EditorState& state, EditorDisplay& display, EdMsg kind, ErrorCursor where)
{
    i11showmessage(state, display, kind);
    display.pendingError = 1;
    display.messageKind = static_cast<std::uint8_t>(kind);
    display.errorCursor = where;
}

std::int16_t i11rowline(const EditorDisplay& display, std::int16_t firstLine, std::int16_t row)
{
    // Counted in 32 bits so that long runs cannot overflow; the result is cut to 32767 at the end.
    std::int32_t line = std::max<std::int16_t>(firstLine, 1);
    for (std::int16_t r = 1; r < row; ++r) {
        std::int32_t next = line + 1;
        for (std::int16_t i = 0; i < display.pending.count; ++i) {
            const PrefixEntry& e = display.pending.entries[static_cast<std::size_t>(i)];
            if (e.kind == PrefixCommand::excluded && e.line == line) {
                // A run counts as at least one line, otherwise the same line would repeat on every
                // following row.
                next = line + std::max<std::int16_t>(e.count, 1);
                break;
            }
        }
        line = next;
    }
    return static_cast<std::int16_t>(std::min<std::int32_t>(line, 32767));
}

void i11showline(EditorState& state, EditorDisplay& display, std::int16_t line)
{
    EditorView& v = state.view(display.viewNumber);
    v.firstLine = static_cast<std::int16_t>(std::max(1, line - display.bodyRows / 2));
    display.lineToShow = line;
}

// Turns the cursor into a text position. Line and column are written only when the result is true,
// and the line may lie below the last line of the text.
bool i11cursorintext(const LineBuffer&, const EditorState& state, const EditorDisplay& display,
                     std::int16_t& line, std::int16_t& column)
{
    const ScreenPos& c = state.cursor;
    if (!inBody(state, display)) return false;
    if (c.row < 1 || c.row > display.bodyRows) return false;
    // Leaves out the columns beside the text, among them the prefix area.
    if (c.column < display.firstTextColumn || c.column >= display.firstTextColumn + display.visibleColumns)
        return false;
    const EditorView& v = state.view(display.viewNumber);
    line = i11rowline(display, v.firstLine, c.row);
    // With first column 20 and text starting at screen column 6, a cursor in column 8 is on text
    // column 22.
    column = static_cast<std::int16_t>(v.firstColumn + c.column - display.firstTextColumn);
    return true;
}

// Carries out one key on the view of the display. Scrolling changes the view and, when the cursor
// is in the body, the cursor; block, print and file actions are passed on to the i12 and i13
// functions.
void i11handlekey(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, CommandLine& command,
                  std::uint8_t key)
{
    // An earlier step such as the prefix parse may have raised an error; the key is then dropped
    // so that its message and position stay.
    if (d.pendingError != 0) return;
    const Action action = actionOf(key);
    if (action == Action::none) return;
    // The print toggle holds only between consecutive print keys; any other action ends it.
    if (action != Action::printToggle) d.printToggle = 0;
    EditorView& v = state.view(d.viewNumber);
    ScreenPos& cursor = state.cursor;
    const bool body = inBody(state, d);
    // One row less than the body, so that neighbouring pages share a row; at least 1, so that a
    // tiny window still moves.
    const auto bodyStep = static_cast<std::int16_t>(std::max(1, d.bodyRows - 1));
    std::int16_t line = 0;
    std::int16_t column = 0;
    switch (action) {
    case Action::remember:
        // The command key gives up a found position, so the cursor's own position is recorded
        // below. ENTER keeps a found position as the current one.
        if (key == kKeyCmd) d.cursorToFound = 0;
        // Reached with effect only for ENTER pressed on the command line.
        if (!(key == kKeyCmd || !onCommandLine(state, d))) d.cursorToCommand = 0;
        if (d.cursorToFound == 0 && i11cursorintext(text, state, d, line, column)) {
            d.currentLine = line;
            d.currentColumn = column;
            if (d.markActive == 0) {
                d.markStartLine = line;
                d.markStartColumn = column;
            }
        }
        return;
    case Action::mark:
        if (i11cursorintext(text, state, d, line, column)) {
            d.markActive = 1;
            d.markStartLine = d.currentLine = line;
            d.markStartColumn = d.currentColumn = column;
        } else {
            // Marking outside the text ends the active mark but leaves its start position in
            // place.
            d.markActive = 0;
        }
        return;
    case Action::clearCommand:
        command.length = 0;
        command.text.fill(' ');
        return;
    case Action::insert:
    case Action::cut:
    case Action::copy:
    case Action::paste:
    case Action::splitJoin: blockAction(area, text, state, d, command, key, action); return;
    case Action::printToggle: {
        std::uint8_t ok = 0;
        // The first press calls the print command with 0 and arms the toggle only if that
        // succeeded. The next press calls it with 1 and disarms the toggle whatever the result.
        if (d.printToggle == 0) {
            i13printcommand(area, text, state, d, 0, 1, ok);
            d.printToggle = ok;
        } else {
            i13printcommand(area, text, state, d, 1, 1, ok);
            d.printToggle = 0;
        }
        return;
    }
    case Action::pageDown:
        // The line on the last body row becomes the first one: with 20 rows the step is 19, so row
        // 20 is looked up. Excluded runs are skipped by i11rowline.
        v.firstLine =
            std::min(i11rowline(d, v.firstLine, static_cast<std::int16_t>(bodyStep + 1)), kMaxFirstLine);
        return;
    case Action::pageUp:
        if (v.firstLine > d.bodyRows) {
            v.firstLine = rowsUp(d, v.firstLine, bodyStep);
        } else {
            v.firstLine = 1;
            i11showmessage(state, d, EdMsg::atTop);
        }
        return;
    case Action::top:
    case Action::bottom:
        v.firstLine = action == Action::top ? 1 : std::max<std::int16_t>(text.count, 1);
        if (action == Action::top) v.firstColumn = 1;
        if (body) {
            cursor.row = 1;
            cursor.column = d.firstTextColumn;
        }
        return;
    case Action::firstColumn:
        v.firstColumn = 1;
        if (body) {
            cursor.column = d.firstTextColumn;
        } else if (onCommandLine(state, d)) {
            cursor.column = kCommandTextColumn;
        } else {
            i11seterror(state, d, EdMsg::noBlock, ErrorCursor::commandStart);
        }
        return;
    case Action::endOfLine:
        if (body) {
            line = i11rowline(d, v.firstLine, cursor.row);
            // The place just behind the last character, but not beyond the width of the view.
            const auto end = static_cast<std::int16_t>(
                std::min<std::int32_t>(i14linewidth(area, text, line) + 1, v.width));
            // Scrolls sideways only if that place is out of sight, and then brings it to the right
            // edge: end 100 with 80 visible columns makes 21 the first column.
            if (end < v.firstColumn || end >= v.firstColumn + d.visibleColumns) {
                v.firstColumn = std::clamp<std::int16_t>(
                    static_cast<std::int16_t>(end - d.visibleColumns + 1), 1, maxFirstColumn(v, d));
                if (end < v.firstColumn) v.firstColumn = end;
            }
            cursor.column = static_cast<std::int16_t>(d.firstTextColumn + end - v.firstColumn);
        } else if (onCommandLine(state, d)) {
            // Just behind the last typed character of the command.
            cursor.column = static_cast<std::int16_t>(command.length + kCommandTextColumn);
        } else {
            i11seterror(state, d, EdMsg::noBlock, ErrorCursor::commandStart);
        }
        return;
    case Action::showColumn1:
        // Unlike firstColumn, this does not move a cursor on the command line and raises no error
        // elsewhere.
        v.firstColumn = 1;
        if (body) cursor.column = d.firstTextColumn;
        return;
    case Action::scrollRight:
        // Neighbouring steps share one column, and the last step stops at the right edge: with
        // width 141 and 80 visible columns, column 1 would go to 80 but ends at 62.
        v.firstColumn = std::clamp<std::int16_t>(
            static_cast<std::int16_t>(v.firstColumn + d.visibleColumns - 1), 1, maxFirstColumn(v, d));
        if (body) cursor.column = d.firstTextColumn;
        return;
    case Action::sideways: {
        // The amount is signed, negative to the left. The sum is formed in 32 bits and checked
        // against both ends before it is narrowed.
        const std::int32_t amount = screenState().valueKeyValue;
        const std::int32_t first = v.firstColumn + amount;
        const std::int16_t last = maxFirstColumn(v, d);
        if (first < 1) {
            v.firstColumn = 1;
            if (body) cursor.column = d.firstTextColumn;
        } else if (first > last) {
            v.firstColumn = last;
            // When the move is cut short at the right edge, the cursor goes to the last visible
            // column; at the left edge it goes to the first.
            if (body) cursor.column = static_cast<std::int16_t>(d.firstTextColumn + d.visibleColumns - 1);
        } else {
            v.firstColumn = static_cast<std::int16_t>(first);
            // The cursor keeps its text position.
            if (body)
                cursor.column = static_cast<std::int16_t>(std::clamp<std::int32_t>(
                    cursor.column - amount, d.firstTextColumn, d.firstTextColumn + d.visibleColumns - 1));
        }
        return;
    }
    case Action::upDown: {
        const std::int32_t amount = screenState().valueKeyValue;
        // The amount counts text lines, so here an excluded run is not taken as one row as it is
        // in paging.
        const std::int32_t first = v.firstLine + amount;
        if (first < 1) {
            v.firstLine = 1;
            if (body) cursor.row = 1;
        } else {
            v.firstLine = static_cast<std::int16_t>(std::min<std::int32_t>(first, kMaxFirstLine));
            // The row moves against the scrolling to follow its line, held within the body.
            if (body)
                cursor.row = static_cast<std::int16_t>(
                    std::clamp<std::int32_t>(cursor.row - amount, 1, std::max<std::int16_t>(d.bodyRows, 1)));
        }
        if (v.firstLine == 1) i11showmessage(state, d, EdMsg::atTop);
        return;
    }
    case Action::writeFile: {
        std::uint8_t ok = 0;
        i13writefile(area, text, state, d, starFile(), 1, std::max<std::int16_t>(text.count, 0), 0, ok);
        return;
    }
    case Action::readFile: {
        std::uint8_t ok = 0;
        std::int16_t before = v.firstLine;
        // The cursor's line is passed on when it is in the text, otherwise the first line shown.
        if (!i11cursorintext(text, state, d, before, column)) before = v.firstLine;
        i13readfile(area, text, state, d, starFile(), 1, 9999, before, ok);
        return;
    }
    case Action::none: return;
    // A key without an action is reported as a pending error, so it is not silently lost.
    case Action::unknown:
    default: i11seterror(state, d, EdMsg::keyNotHandled, ErrorCursor::commandStart); return;
    }
}
