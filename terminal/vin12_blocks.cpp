// vin12: the editor's block operations.
#include "vin12_blocks.h"

#include <algorithm>

#include "vin11_keys.h"
#include "vin15_clipboard.h"

namespace {

// Carries out block insert, cut, copy, paste and split or join on the text of a view.
// i12blockcommand is the way in: it takes the block from the caller or builds one from the mark
// and a number on the command line, then calls one operation. Copy fills state.clipboard, cut is a
// copy followed by a deletion, and paste reads the clipboard back. state.clipboardWidth, set by
// copy, tells paste whether it holds whole lines (0) or a rectangle of that width. After an
// operation, the mark and the command line are cleared only when no error is pending.
constexpr std::uint8_t kKeyF3 = 2;
constexpr std::uint8_t kKeyPaste = 20;

// The action byte is cast straight to this type, so the values must stay equal to the action codes
// that callers pass.
enum class BlockAction : std::uint8_t { insert = 4, cut = 5, copy = 6, paste = 7, splitJoin = 8 };

// The cursor is asked for at a text position at the next display.
void cursorTo(EditorDisplay& d, std::int16_t line, std::int16_t column)
{
    d.currentLine = line;
    d.currentColumn = column;
    d.cursorToText = 1;
}

void noRoom(EditorState& state, EditorDisplay& d)
{
    i11seterror(state, d, EdMsg::noRoom, ErrorCursor::commandStart);
}

void trimTrailing(const EditorLine& line, std::int16_t& length)
{
    while (length > 0 && line[static_cast<std::size_t>(length - 1)] == ' ') --length;
}

} // namespace

std::int32_t i12linkcheck() { return 220961216; }

TextBlock i12markedblock(const EditorDisplay& d)
{
    TextBlock b;
    b.firstLine = std::min(d.markStartLine, d.currentLine);
    b.lastLine = std::max(d.markStartLine, d.currentLine);
    if (b.firstLine < 1) b.firstLine = b.lastLine;
    b.firstColumn = std::min(d.markStartColumn, d.currentColumn);
    b.lastColumn = std::max(d.markStartColumn, d.currentColumn);
    return b;
}

void i12countarg(const CommandLine& command, std::int16_t& number, bool& ok)
{
    number = 0;
    ok = false;
    const auto length = std::clamp<std::int16_t>(command.length, 0, kLineTextLength);
    if (length == 0) {
        number = 1;
        ok = true;
        return;
    }
    std::int16_t i = 0;
    while (i < length && command.text[static_cast<std::size_t>(i)] == ' ') ++i;
    std::int16_t digits = 0;
    // Four digits at most keep the value within 9999, so it fits 16 bits. A fifth digit stops the
    // loop and then fails the test at the end.
    while (i < length && digits < 4 && command.text[static_cast<std::size_t>(i)] >= '0' &&
           command.text[static_cast<std::size_t>(i)] <= '9') {
        number = static_cast<std::int16_t>(number * 10 + (command.text[static_cast<std::size_t>(i)] - '0'));
        ++i;
        ++digits;
    }
    while (i < length && command.text[static_cast<std::size_t>(i)] == ' ') ++i;
    // number can hold a partial value when this is false: "12x" leaves 12, so callers must look at
    // ok first.
    ok = digits > 0 && i == length;
}

void i12blockcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d,
                     CommandLine& command, std::uint8_t key, std::uint8_t action, const TextBlock& block)
{
    TextBlock b = block;
    std::int16_t copies = 1;
    const bool point =
        d.markStartLine >= 1 && d.markStartLine == d.currentLine && d.markStartColumn == d.currentColumn;
    // Without a real block, meaning the mark equals the cursor or there is no current line, the
    // command line supplies a number. The paste key asks for it in any case, and kKeyF3 never
    // does.
    if ((point || d.currentLine == 0 || key == kKeyPaste) && key != kKeyF3) {
        std::int16_t n = 0;
        bool ok = false;
        i12countarg(command, n, ok);
        if (!ok) {
            i11seterror(state, d, EdMsg::badNumber, ErrorCursor::commandEnd);
            return;
        }
        if (d.markStartLine == 0) return;
        if (key == kKeyPaste || action == static_cast<std::uint8_t>(BlockAction::paste)) {
            copies = std::max<std::int16_t>(n, 1);
        } else {
            d.currentLine = static_cast<std::int16_t>(
                std::min(32767, d.markStartLine + std::max<std::int16_t>(n, 1) - 1));
            d.currentColumn = d.markStartColumn;
            // Equal columns make this a block of whole lines, not a rectangle.
            b = TextBlock{d.markStartLine, d.currentLine, d.markStartColumn, d.markStartColumn};
        }
    }
    switch (static_cast<BlockAction>(action)) {
    case BlockAction::insert: i12insertblock(area, text, state, d, b); break;
    case BlockAction::cut: i12cutblock(area, text, state, d, b); break;
    case BlockAction::copy: i12copyblock(area, text, state, d, b); break;
    case BlockAction::paste:
        if (d.pendingError == 0) {
            // Paste goes to the mark start, whatever block was passed in.
            i12pasteblock(area, text, state, d,
                          TextBlock{d.markStartLine, d.markStartLine, d.markStartColumn, d.markStartColumn},
                          copies);
        }
        break;
    case BlockAction::splitJoin: i12splitjoinblock(area, text, state, d, b); break;
    default: return;
    }
    // After an error the mark and the command line stay as they were, so the user can correct the
    // input and press the key again.
    if (d.pendingError != 0) return;
    d.markActive = 0;
    command.length = 0;
    command.text.fill(' ');
    state.textChanged = 1;
    EditorView& v = state.view(d.viewNumber);
    if (d.cursorToText != 0 &&
        (d.currentLine < v.firstLine || d.currentLine > i11rowline(d, v.firstLine, d.bodyRows)))
        v.firstLine = static_cast<std::int16_t>(std::max(1, d.markStartLine - d.bodyRows / 2));
}

void i12insertblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, const TextBlock& b)
{
    bool err = false;
    if (!b.rectangle()) {
        i14insertlines(area, text, b.firstLine, static_cast<std::int16_t>(b.lastLine - b.firstLine + 1), err);
        if (err) return noRoom(state, d);
        cursorTo(d, b.firstLine, 1);
        return;
    }
    i14insertcolumns(area, text, b.firstLine, b.lastLine, b.firstColumn, b.lastColumn,
                     state.view(d.viewNumber).width, err);
    if (err) return noRoom(state, d);
    cursorTo(d, b.firstLine, b.firstColumn);
}

bool i12copyblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, const TextBlock& b)
{
    i14initbuffer(state.clipboard);
    state.clipboard.capacity = kClipboardCapacity;
    // Width 0 stands for whole lines. It is set before the loop because i15clipput receives the
    // state but no width of its own.
    state.clipboardWidth = b.rectangle() ? static_cast<std::int16_t>(b.lastColumn - b.firstColumn) : 0;
    EditorLine line{};
    for (std::int16_t n = b.firstLine; n <= b.lastLine && n >= 1; ++n) {
        line.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i14getline(area, text, line, n, length, err);
        i15clipput(state, line, static_cast<std::int16_t>(n - b.firstLine + 1), length,
                   b.rectangle() ? b.firstColumn : 1, err);
        // One failed line empties the clipboard again, so that a later paste cannot insert half a
        // block.
        if (err) {
            i14initbuffer(state.clipboard);
            state.clipboard.capacity = kClipboardCapacity;
            i11showmessage(state, d, EdMsg::clipNotFilled);
            return false;
        }
    }
    const bool filled = state.clipboard.count > 0;
    i11showmessage(state, d, filled ? EdMsg::clipFilled : EdMsg::clipNotFilled);
    return filled;
}

void i12cutblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, const TextBlock& b)
{
    // A block whose copy failed stays where it is.
    if (!i12copyblock(area, text, state, d, b)) {
        i11seterror(state, d, EdMsg::clipNotFilled, ErrorCursor::commandStart);
        return;
    }
    // Replaces the message that the copy has just shown.
    i11showmessage(state, d, EdMsg::blockCut);
    if (!b.rectangle()) {
        i14deletelines(area, text, b.firstLine, static_cast<std::int16_t>(b.lastLine - b.firstLine + 1));
        cursorTo(d, b.firstLine, 1);
    } else {
        i14deletecolumns(area, text, b.firstLine, b.lastLine, b.firstColumn, b.lastColumn);
        cursorTo(d, b.firstLine, b.firstColumn);
    }
}

void i12pasteblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d, const TextBlock& b,
                   std::int16_t copies)
{
    const LineBuffer& clip = state.clipboard;
    if (clip.count <= 0) {
        i11seterror(state, d, EdMsg::clipEmpty, ErrorCursor::commandStart);
        return;
    }
    const std::int16_t at = std::max<std::int16_t>(b.firstLine, 1);
    const std::int16_t column = std::max<std::int16_t>(b.firstColumn, 1);
    // Lines between the end of the text and the paste position: with 10 lines and a paste at 15
    // there are 4, and each is reckoned with one line header.
    const std::int32_t missing = std::max(0, at - text.count - 1);
    const std::int16_t w = state.clipboardWidth;
    // Space is estimated before the first change, so a paste that cannot fit leaves the text
    // untouched. A rectangle of 3 lines and width 10 pasted twice counts 3 * 12 * 2 = 72.
    const std::int32_t needed = w == 0
                                    ? text.used + copies * clip.used + missing * text.headerLength
                                    : text.used + clip.count * (w + 2) * copies + missing * text.headerLength;
    if (needed > text.capacity || (w > 0 && column + w - 1 > state.view(d.viewNumber).width))
        return noRoom(state, d);
    EditorLine line{};
    EditorLine piece{};
    bool err = false;
    for (std::int16_t c = 0; c < copies; ++c) {
        if (w == 0) {
            // Every copy goes in at the same line and pushes the earlier ones down; as the copies
            // are equal, their order does not matter. Behind the end of the text there is nothing
            // to push.
            if (at <= text.count) i14insertlines(area, text, at, clip.count, err);
            if (err) return noRoom(state, d);
            for (std::int16_t k = 1; k <= clip.count; ++k) {
                std::int16_t length = 0;
                piece.fill(' ');
                i15clipget(state, piece, k, length, err);
                if (err) break;
                i14putline(area, text, piece, static_cast<std::int16_t>(at + k - 1), length, err);
                if (err) return noRoom(state, d);
            }
            // A clipboard line that could not be read ends this copy without an error, and the
            // flag must not carry over into the next one.
            err = false;
            continue;
        }
        i14insertcolumns(area, text, at, static_cast<std::int16_t>(at + clip.count - 1), column,
                         static_cast<std::int16_t>(column + w), state.view(d.viewNumber).width, err);
        if (err) return noRoom(state, d);
        for (std::int16_t k = 1; k <= clip.count; ++k) {
            std::int16_t pieceLength = 0;
            piece.fill(' ');
            i15clipget(state, piece, k, pieceLength, err);
            err = false;
            line.fill(' ');
            std::int16_t length = 0;
            const auto n = static_cast<std::int16_t>(at + k - 1);
            i14getline(area, text, line, n, length, err);
            // A failed read is not an error here: the line was filled with blanks beforehand and
            // the piece is laid over it.
            err = false;
            std::copy_n(piece.begin(), w, line.begin() + (column - 1));
            // The line must reach the end of the piece: length 5 with a piece of width 4 at column
            // 10 gives 13. Blanks at the end are then cut off again.
            length = std::max<std::int16_t>(length, static_cast<std::int16_t>(column + w - 1));
            trimTrailing(line, length);
            if (length == 0) continue;
            i14putline(area, text, line, n, length, err);
            if (err) return noRoom(state, d);
        }
    }
    cursorTo(d, at, w == 0 ? 1 : column);
}

void i12splitjoinblock(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& d,
                       const TextBlock&)
{
    bool err = false;
    // Works at the mark start alone, so the block argument has no name and no effect.
    i14splitorjoin(area, text, d.markStartLine, d.markStartColumn, state.view(d.viewNumber).width, err);
    if (err) noRoom(state, d);
}
