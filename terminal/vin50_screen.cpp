// vin50: the screen manager and the screen text output. Positions are area
// positions converted to cells by vin52; the cells are written by vin53.
#include "vin50_screen.h"

#include <algorithm>

#include "rt.h"
#include "screen_access.h"
#include "vin04_messagetexts.h"
#include "vin32_codetables.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"
#include "vin54_areas.h"
#include "vin57_keyloop.h"

namespace {

// Opens the terminal, writes text and attributes into its character and attribute arrays, and
// reads input fields back from them. Callers give positions relative to an area; these are
// converted to absolute cells, and a zero row or column means that the position has no cell on the
// screen. The shared screen state holds the terminal data, the area rectangles, the descriptor and
// the field-scan cursor. So i50openscreen has to succeed before the grid is used, and
// i50scanfields has to run before i50readfield. In batch mode the drawing and reading functions
// return at once and leave their output arguments unchanged.
struct SlotDefinition {
    std::uint8_t slot;
    std::uint8_t attributes;
    std::int32_t foreground;
    std::int32_t background;
};

// The default display slots, defined in this order when the terminal opens.
constexpr std::array<SlotDefinition, 9> kDefaultSlots{{
    {0, 0, 1, 6},
    {1, kAttrBright, 1, 6},
    {2, kAttrInverse, 1, 6},
    {3, kAttrInverse | kAttrBlink, 1, 6},
    {4, kAttrBright, 5, 6},
    {5, kAttrBright, 1, 3},
    {6, 0, 8, 6},
    {11, kAttrInvisible, 1, 6},
    {12, kAttrInverse, 1, 6},
}};

// Upper limit for i50savescreen, whatever capacity its caller names: 62 rows of 132 columns (8184
// cells) pass, 63 rows (8316) do not.
constexpr std::int32_t kMaxSavedCells = 8280;
constexpr std::int16_t kMsgStandardFirst = 17900;
constexpr std::int16_t kMsgStandardPreloadLast = 17904;

// One matching bit is enough, either in the properties or among the capabilities. Bits count from
// 0, so the mask covers the values 8 to 256.
bool fencesWanted()
{
    const TermInfo& t = screenState().termInfo;
    constexpr std::uint16_t kFenceCapabilities = 0x01F8; // capabilities 3..8
    return (t.properties & 0x02) != 0 || (t.capabilities & kFenceCapabilities) != 0;
}

// A blank output field at the left and right column of every row; the cell
// right of the left blank gets the same attribute.
void fence(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right)
{
    const ScreenGrid g = i53grid();
    constexpr std::array<char, 1> blank{' '};
    for (std::int32_t r = top; r <= bottom; ++r) {
        i53puttext(blank, 1, r, left, ScreenAttr{}, g);
        i53puttext(blank, 1, r, right, ScreenAttr{}, g);
        i53setattrcell(r, left + 1, ScreenAttr{}, g);
    }
}

void clearWholeArrays()
{
    i53clearbuffer(0, i53grid());
    i53markchanged(1);
    // The largest 16-bit row number stands for the last row, so the marking does not depend on the
    // height of the grid.
    i53markchanged(32767);
    screenState().screenCleared = 1;
}

// Clears one kind in the windows first to last. Kind 0 touches the arrays and the descriptor but
// no single area, 1 goes through the areas of a window, and 2 to 6 clear just the area of that
// number. A kind above 6 changes nothing, since i50resetdescriptor ignores it as well.
void clearByKind(std::uint8_t first, std::uint8_t last, std::uint8_t kind)
{
    const ScreenState& s = screenState();
    if (kind == 0 || (kind == 1 && s.windowCount == 2)) clearWholeArrays();
    if (kind == 1) {
        for (std::uint8_t w = first; w <= last; ++w) {
            // Area 1 is cleared only when at least one of the areas 2 to 6 is absent (top not
            // above 0). When all five exist, clearing them one by one is taken as enough.
            bool all = true;
            for (int a = 2; a <= 6; ++a) all = all && areaRect(w, a).top > 0;
            if (!all) i50cleararea(w, 1, 0);
            i50cleararea(w, 2, 0);
            // Area 3 is the one cleared with its separators, so the row above and the row below it
            // are blanked too. It comes before areas 4 to 6, whose own clearing then has the last
            // word on shared rows.
            i50cleararea(w, 3, 1);
            i50cleararea(w, 4, 0);
            i50cleararea(w, 5, 0);
            i50cleararea(w, 6, 0);
        }
    } else if (kind >= 2 && kind <= 6) {
        for (std::uint8_t w = first; w <= last; ++w) i50cleararea(w, kind, 0);
    }
    i50resetdescriptor(kind);
}

// The absolute cell of a position inside its area; false outside it.
bool cellOf(ScreenPos pos, std::int16_t& row, std::int16_t& column)
{
    i52areatoscreen(pos, row, column);
    return row > 0 && column > 0;
}

// A field counts as soon as one of its cells lies in the scanned rectangle. With left 11 and 10
// columns, a field at column 5 with length 7 ends in column 11 and counts; with length 6 it ends
// in column 10 and does not.
bool fieldOverlaps(const FieldScanState& f, std::int32_t row, std::int32_t column, std::int32_t length)
{
    return row >= f.top && row < f.top + f.rows && column + length - 1 >= f.left &&
           column < f.left + f.columns;
}

// Cuts the requested rectangle to the area and stores it in absolute cells. From row 5 of a 20-row
// area, 999 rows become 16; a start behind the end of the area gives 0 instead of a negative size.
void scanWindow(ScreenPos pos, std::int16_t rows, std::int16_t columns, FieldScanState& f)
{
    // With a single window the caller's window number is ignored.
    if (screenState().windowCount == 1) pos.window = 1;
    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    i51winareasize(pos.window, pos.area, areaRows, areaColumns);
    f.rows = static_cast<std::int16_t>(std::max(0, std::min<std::int32_t>(areaRows - pos.row + 1, rows)));
    f.columns =
        static_cast<std::int16_t>(std::max(0, std::min<std::int32_t>(areaColumns - pos.column + 1, columns)));
    i52areatoscreen(pos, f.top, f.left);
    f.window = pos.window;
}

} // namespace

void i50defineattrs()
{
    for (const SlotDefinition& d : kDefaultSlots)
        RtTermSetAttribute(d.slot, d.attributes, d.foreground, d.background);
}

// Resets the state and opens the terminal. Every early return leaves ok and screenAvailable at 0,
// which later sends i50finalmessage to the console. The arrays may be cleared only after the open
// has delivered both buffers and a size of at least one row and one column.
void i50openscreen(std::uint8_t& ok)
{
    ScreenState& s = screenState();
    s.termInfo = TermInfo{};
    s.windowCount = 1;
    s.screenAvailable = 0;
    ok = 0;
    if (screenBatch()) return;
    bool opened = false;
    RtTermOpen(0, s.termRef, s.termInfo, opened);
    if (!opened || s.termInfo.charBuffer == nullptr || s.termInfo.attrBuffer == nullptr ||
        s.termInfo.rows < 1 || s.termInfo.columns < 1) {
        return;
    }
    i50defineattrs();
    i57resetoptions();
    s.clearModifiedMarks = 1;
    s.formsViewFlag = 1;
    s.recolourTakesElement = 1;
    s.selectionStart = ScreenPos{1, 3, 1, 0};
    s.selectionEnd = ScreenPos{1, 3, 0, 0};
    s.vtOptions.selectionActive = 0;
    // First above last makes an empty range: with 24 rows it runs from 25 to 0. This is set before
    // clearWholeArrays marks rows, so that those marks are not lost.
    s.vtOptions.changedFirst = static_cast<std::int16_t>(s.termInfo.rows + 1);
    s.vtOptions.changedLast = 0;
    s.vtOptions.secondFirst = static_cast<std::int16_t>(s.termInfo.rows + 1);
    s.vtOptions.secondLast = 0;
    // Shift characters are kept only when the double-byte mode is exactly 1; otherwise both are
    // zeroed.
    if (s.termInfo.doubleByteMode != 1) {
        s.termInfo.shiftOut = 0;
        s.termInfo.shiftIn = 0;
    }
    s.keyBlock.reserved.fill(-32768);
    s.screenAvailable = 1; // the arrays are there from here on
    clearWholeArrays();
    i32casetables(gCommonState->codeTables);
    i50initkeycodes();
    // The old rectangles go before the first window is set up, so none survives from an earlier
    // opening.
    s.areaRects = {};
    i51initwindows(1);
    i54defaultcursor(s.cursorPos);
    s.mouseKeyCode = kKeyCancel;
    s.descriptor = ScreenDescriptor{};
    // Has to follow the fresh descriptor, because it fills the label, key text and message
    // characters with blanks.
    i50resetdescriptor(0);
    s.keyBlock.highlighted = {};
    s.keyBlock.second = {};
    s.lastKeyEvent[0] = 0;
    s.screenCleared = 1;
    s.layoutDepth = 0;
    s.popupLevel = 0;
    s.popupFramed = 0;
    // Set last, so a caller sees 1 only with the whole state initialised.
    ok = 1;
}

void i50finalmessage(const std::array<char, 141>& text)
{
    const ScreenState& s = screenState();
    // Both tests are needed: screenAvailable becomes 1 only after a successful open, and batch
    // mode has no terminal. Either way the text is cut without notice, since the array holds 141
    // characters.
    if (!screenBatch() && s.screenAvailable == 1) {
        std::array<char, 80> line{};
        std::copy_n(text.begin(), line.size(), line.begin());
        RtTermMessage(s.termRef, s.termInfo.charBuffer, s.termInfo.attrBuffer, line);
        return;
    }
    std::array<char, 132> line{};
    std::copy_n(text.begin(), line.size(), line.begin());
    RtConsoleLine(line);
}

// Entries 0 to 8 belong to F1 to F9, 9 to 11 to F10 to F12, and 12 to 14 to HELPKEY, UPKEY and
// DOWNKEY. It reads the terminal's key set, so the terminal must be open.
void i50initkeycodes()
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    auto& map = s.keyBlock.keyCodeMap;
    // The codes 3, 9 and 10 are left out of this list because the loop below hands them out.
    constexpr std::array<std::uint8_t, 9> kF1toF9{7, 11, 14, 12, 13, 8, 4, 6, 5};
    std::copy(kF1toF9.begin(), kF1toF9.end(), map.begin());
    const RtKeySet& keys = s.termInfo.terminalKeys;
    // HELPKEY, UPKEY and DOWNKEY move to keys 26..28 when the terminal has
    // them, freeing 3, 9 and 10 for F10..F12; otherwise F10..F12 have none.
    for (int i = 0; i < 3; ++i) {
        // Each of the three keys is decided on its own. If the terminal has key 27 but not 26,
        // HELPKEY gets 3 and F10 gets 0, while UPKEY gets 27 and F11 gets 9. No code is given out
        // twice among these entries.
        const auto own = static_cast<std::uint8_t>(26 + i);
        constexpr std::array<std::uint8_t, 3> kShared{3, 9, 10};
        const bool has = i52inset(keys, own);
        map[static_cast<std::size_t>(12 + i)] = has ? own : kShared[static_cast<std::size_t>(i)];
        map[static_cast<std::size_t>(9 + i)] = has ? kShared[static_cast<std::size_t>(i)] : 0;
    }
}

// Goes through the terminal's key numbers and collects the translated codes. The result is a set,
// so two keys with the same code appear once.
void i50terminalkeys(std::uint8_t& properties, KeyCodeSet& codes)
{
    const TermInfo& t = screenState().termInfo;
    properties = t.properties;
    codes = {};
    for (std::uint8_t k = 2; k <= 44; ++k) {
        if (i52inset(t.terminalKeys, k)) i52addset(codes, i52termkeytocode(k));
    }
}

void i50preloadtexts(MessageNumberList& list)
{
    i04addmsgrange(kMsgStandardFirst, kMsgStandardPreloadLast, list);
}

void i50clearscreen(std::uint8_t kind)
{
    if (screenBatch()) return;
    clearByKind(1, screenState().windowCount, kind);
}

void i50clearwindow(std::uint8_t window, std::uint8_t kind)
{
    // A window that is not open is ignored, so the rectangles of a closed second window are not
    // used.
    if (screenBatch() || window < 1 || window > screenState().windowCount) return;
    clearByKind(window, window, kind);
}

// Blanks the rectangle of one area, widened where asked. An area whose top is not above 0 is
// absent and is skipped.
void i50cleararea(std::uint8_t window, std::uint8_t area, std::uint8_t withSeparators)
{
    if (screenBatch() || window < 1 || window > 2 || area < 1 || area > 6) return;
    const ScreenState& s = screenState();
    const AreaRect& r = areaRect(window, area);
    if (r.top <= 0) return;
    std::int32_t top = r.top;
    std::int32_t bottom = r.bottom;
    std::int32_t left = r.left;
    std::int32_t right = r.right;
    if (withSeparators) {
        // Each side grows by one row at most and stays on the screen: rows 3 to 20 of 24 become 2
        // to 21, while an area starting in row 1 keeps its top.
        if (top > 1) --top;
        if (bottom < s.termInfo.rows) ++bottom;
    }
    // A framed popup takes in one more column on each side, which covers the frame, and gets no
    // fence afterwards.
    if (s.popupFramed) {
        if (left > 1) --left;
        if (right < s.termInfo.columns) ++right;
    }
    i53fillrect(top, left, bottom, right, ScreenAttr{}, i53grid());
    // Comes after the fill, which would otherwise wipe the fence. It runs over the widened rows,
    // so separator rows are fenced too.
    if (!s.popupFramed && (s.layoutDepth > 0 || fencesWanted())) fence(top, bottom, left, right);
}

void i50clearrect(ScreenPos pos, std::int32_t height, std::int32_t width)
{
    if (screenBatch()) return;
    if (screenState().windowCount == 1) pos.window = 1;
    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    i51winareasize(pos.window, pos.area, areaRows, areaColumns);
    // Cut at the edge of the area: from column 75 of 80, a width of 10 becomes 6. The limit never
    // falls below 1, so only a height or width below 1 from the caller ends the call at the next
    // test.
    height = std::min(height, std::max(1, areaRows - pos.row + 1));
    width = std::min(width, std::max(1, areaColumns - pos.column + 1));
    if (height < 1 || width < 1) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(pos, row, column);
    if (row == 0) row = 1;
    if (column == 0) column = 1;
    i53fillrect(row, column, row + height - 1, column + width - 1, ScreenAttr{}, i53grid());
    // Drawn here in every case, without asking fencesWanted as i50cleararea does.
    fence(row, row + height - 1, column, column + width - 1);
}

// Kind 5 resets the key labels and texts, kind 6 the message line, and 0 and 1 reset both and also
// drop the mode tag. Kinds 2 to 4 have nothing in the descriptor.
void i50resetdescriptor(std::uint8_t kind)
{
    ScreenDescriptor& d = screenState().descriptor;
    if (kind == 0 || kind == 1 || kind == 5) {
        d.keyLabels.fill(' ');
        d.keyTexts.fill(' ');
    }
    if (kind == 0 || kind == 1 || kind == 6) {
        d.messageChars.fill(' ');
        d.messageAttrs.fill(0);
    }
    if (kind == 0 || kind == 1) {
        // Row and column 0 mean that no tag is shown; its text and attribute may keep their old
        // values.
        d.modeTagRow = 0;
        d.modeTagColumn = 0;
    }
}

void i50writetext(std::span<const char> text, std::int32_t length, ScreenPos pos, ScreenAttr attr)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    i51areasize(pos.area, areaRows, areaColumns);
    if (areaRows <= 0) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(pos, row, column);
    // The row is tested separately further down: a column without a row is still usable for a
    // message line outside the grid.
    if (column == 0) return;
    std::int32_t n = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size()));
    // In an area of 80 columns, 10 characters from column 75 would end in column 84, so n becomes
    // 6. A start behind the last column gives 0.
    if (pos.column + n - 1 > areaColumns) n = std::max(0, areaColumns - pos.column + 1);
    if (row > 0) {
        if (n > 0) i53puttext(text, n, row, column, attr, i53grid());
        return;
    }
    // Reached when the area has columns but no row on the screen. If the terminal has its own
    // message line, the text goes into the descriptor's arrays, treated as a grid of one row.
    if (pos.area == 6 && s.termInfo.ownMessageLine == 1) {
        constexpr std::int32_t kLine = 132;
        const ScreenGrid line{1, kLine, s.descriptor.messageChars.data(), s.descriptor.messageAttrs.data()};
        std::int32_t start = pos.column + 1;
        // Moves the text left so that it and one cell behind it fit: 130 characters from start 11
        // would reach past 132, so start becomes 2 and the text ends in cell 131.
        if (start + n > kLine && n < kLine) start = kLine - n;
        i53puttext(text, n, 1, start, attr, line);
        const std::int32_t behind = std::min(start + n, kLine);
        // The cell behind the text takes the same attribute unless it already marks an output
        // field, whose attribute must stay.
        if (behind >= 1 && s.descriptor.messageChars[static_cast<std::size_t>(behind - 1)] != kMarkOutput) {
            s.descriptor.messageAttrs[static_cast<std::size_t>(behind - 1)] = i53encodeattr(attr);
        }
    }
}

void i50endfield(ScreenPos pos)
{
    if (screenBatch()) return;
    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    i51areasize(pos.area, areaRows, areaColumns);
    if (areaRows <= 0) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) i53endfield(row, column, i53grid());
}

void i50setattrcell(ScreenPos pos, ScreenAttr attr)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) i53setattrcell(row, column, attr, i53grid());
}

void i50setattr(ScreenPos pos, std::int32_t count, ScreenAttr attr)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) i53setattrs(row, column, count, attr, i53grid());
}

// When the position has no cell the text keeps its old content, so a caller that needs blanks must
// fill it beforehand.
void i50readtext(std::array<char, 141>& text, ScreenPos pos, std::int32_t count)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) i53readtext(row, column, count, text, i53grid());
}

void i50puttext(const std::array<char, 141>& text, ScreenPos pos, std::int32_t count)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) i53putraw(row, column, count, text, i53grid());
}

// Writes no cell: the tag is kept in the descriptor with its absolute position, so it has to be
// set again when its area moves. A position outside the area removes the tag by setting row and
// column to 0.
void i50showmodetag(const std::array<char, 8>& text, ScreenAttr attr, ScreenPos pos)
{
    if (screenBatch()) return;
    ScreenDescriptor& d = screenState().descriptor;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (cellOf(pos, row, column)) {
        d.modeTag = text;
        d.modeTagRow = row;
        d.modeTagColumn = column;
        d.modeTagAttr = i53encodeattr(attr);
    } else {
        d.modeTagRow = 0;
        d.modeTagColumn = 0;
        d.modeTagAttr = 0;
    }
}

void i50scrollarea(std::uint8_t window, std::uint8_t area, std::int32_t n)
{
    if (screenBatch() || window < 1 || window > 2 || area < 1 || area > 6 || n == 0) return;
    ScreenState& s = screenState();
    const AreaRect r = areaRect(window, area);
    const std::int32_t height = i51areaheight(r);
    const std::int32_t shift = n > 0 ? n : -n;
    // A shift of the full height or more would leave no row to copy, so the area is left as it is,
    // not blanked.
    if (height <= shift) return;
    const ScreenGrid g = i53grid();
    if (g.chars == nullptr) return;
    const std::int32_t left = std::max(r.left, 1);
    const std::int32_t right = std::min(r.right, g.columns);
    const auto width = static_cast<std::size_t>(std::max(0, right - left + 1));
    auto copyRow = [&](std::int32_t from, std::int32_t to) {
        // Cell offsets count from 1 and the arrays from 0, hence the minus 1.
        const auto src = static_cast<std::size_t>(i53celloffset(from, left, g.columns) - 1);
        const auto dst = static_cast<std::size_t>(i53celloffset(to, left, g.columns) - 1);
        std::copy_n(g.chars + src, width, g.chars + dst);
        // Characters and attributes move together; otherwise the field markers would no longer
        // match their attributes.
        std::copy_n(g.attrs + src, width, g.attrs + dst);
    };
    if (n > 0) {
        // Upwards the copy starts at the top, so a row is read before it is overwritten. With rows
        // 3 to 20 and n 2, row 3 takes row 5, row 18 takes row 20, and rows 19 and 20 are blanked.
        for (std::int32_t row = r.top; row <= r.bottom - shift; ++row) copyRow(row + shift, row);
        i53fillrect(r.bottom - shift + 1, left, r.bottom, right, ScreenAttr{}, g);
    } else {
        // Downwards it starts at the bottom for the same reason: with n -2, row 20 takes row 18,
        // row 5 takes row 3, and rows 3 and 4 are blanked.
        for (std::int32_t row = r.bottom; row >= r.top + shift; --row) copyRow(row - shift, row);
        i53fillrect(r.top, left, r.top + shift - 1, right, ScreenAttr{}, g);
    }
    i50markarea(window, area);
    if (s.vtOptions.selectionActive && s.selectionStart.area == 3 && s.selectionEnd.area == 3) {
        const std::int32_t bodyRows = i51areaheight(areaRect(s.selectionStart.window, 3));
        auto move = [&](ScreenPos& p) {
            p.row = static_cast<std::int16_t>(
                std::clamp<std::int32_t>(p.row + s.valueKeyValue, 1, std::max(1, bodyRows)));
        };
        move(s.selectionStart);
        move(s.selectionEnd);
    }
}

void i50markarea(std::uint8_t window, std::uint8_t area)
{
    if (screenBatch() || window < 1 || window > 2 || area < 1 || area > 6) return;
    const AreaRect& r = areaRect(window, area);
    if (r.top <= 0) return;
    i53markchanged(r.top);
    i53markchanged(r.bottom);
}

void i50recolourat(ScreenPos pos, std::int32_t height, std::int32_t width, ScreenAttr attr)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (!cellOf(pos, row, column) || height < 1 || width < 1) return;
    // The ends are inclusive, so height 3 from row 5 covers rows 5 to 7. The size is not cut to
    // the area here; only the start is checked against it.
    i53recolourrect(row, row + height - 1, column, column + width - 1, attr, i53grid());
}

void i50absolutepos(ScreenPos& pos)
{
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(pos, row, column);
    pos = ScreenPos{pos.window, 0, column, row};
}

// Stores the rectangle for the following i50readfield calls and looks once through its fields for
// a modified one. It only reports; no field text is read here.
void i50scanfields(ScreenPos pos, std::int16_t rows, std::int16_t columns, std::uint8_t& modified)
{
    if (screenBatch()) return;
    FieldScanState& f = screenState().fieldScan;
    scanWindow(pos, rows, columns, f);
    const ScreenGrid g = i53grid();
    modified = 0;
    std::int32_t row = f.top;
    // One cell before the rectangle, so that the search can find a field starting in its first
    // column.
    std::int32_t column = f.left - 1;
    for (;;) {
        std::int32_t length = 0;
        std::uint8_t found = 0;
        std::uint8_t fieldModified = 0;
        i53nextinputfield(row, column, length, found, fieldModified, g);
        if (!found || row >= f.top + f.rows) break;
        if (fieldOverlaps(f, row, column, length) && fieldModified) modified = 1;
    }
    // Puts the cursor before the first cell of the screen, so i50readfield also meets fields that
    // begin left of the rectangle and reach into it.
    f.scanRow = 1;
    f.scanColumn = 0;
}

// Returns the next field of the rectangle with each call, until found is 0; the field argument is
// then left unchanged. The position lives in the shared scan state, so a new i50scanfields
// restarts the sequence.
void i50readfield(InputField& field, std::uint8_t& found)
{
    if (screenBatch()) return;
    FieldScanState& f = screenState().fieldScan;
    const ScreenGrid g = i53grid();
    for (;;) {
        std::int32_t row = f.scanRow;
        std::int32_t column = f.scanColumn;
        std::int32_t length = 0;
        std::uint8_t modified = 0;
        i53nextinputfield(row, column, length, found, modified, g);
        if (!found) return;
        // Stored before the overlap test: a field outside the rectangle is passed over for good,
        // and without this the loop would find it again and again.
        f.scanRow = row;
        f.scanColumn = column;
        if (!fieldOverlaps(f, row, column, length)) continue;
        field = InputField{};
        field.text.fill(' ');
        std::int32_t cut = std::min(length, kMaxFieldText);
        i53readfieldtext(row, column, cut, field.text, g);
        field.length = static_cast<std::int16_t>(cut);
        field.modified = modified;
        i52screentoarea(row, column, 0, field.position);
        // The cells of the field left of the rectangle: with left 11 and a field at column 8, 3
        // are hidden.
        field.hiddenLeft = static_cast<std::int16_t>(column < f.left ? f.left - column : 0);
        // The same for the right side, counted on the length that was read: with the last column
        // 20, a field at column 15 with 10 characters ends in 24, so 4 are hidden.
        const std::int32_t beyond = column + cut - 1 - (f.left + f.columns - 1);
        field.hiddenRight = static_cast<std::int16_t>(beyond > 0 ? beyond : 0);
        found = 1;
        return;
    }
}

// Reads at a given position without the scan state. Only text, length, modified and position are
// set; hiddenLeft and hiddenRight keep the caller's values. Outside the area the field is not
// touched.
void i50readfieldat(ScreenPos pos, std::int16_t count, InputField& field)
{
    if (screenBatch()) return;
    std::int16_t row = 0;
    std::int16_t column = 0;
    if (!cellOf(pos, row, column)) return;
    const ScreenGrid g = i53grid();
    field.text.fill(' ');
    std::int32_t length = std::min<std::int32_t>(count, kMaxFieldText);
    // Keeps the requested count for the modified test, since length goes through the read and is
    // stored afterwards as the field's length.
    const std::int32_t cells = length;
    i53readfieldtext(row, column, length, field.text, g);
    field.length = static_cast<std::int16_t>(length);
    field.modified =
        g.attrs != nullptr &&
                i53modifiedat(std::span<const std::uint8_t>(g.attrs, static_cast<std::size_t>(g.cells())),
                              row, column, cells, g.columns)
            ? 1
            : 0;
    field.position = pos;
}

// Copies both arrays or nothing. In batch mode or without arrays even ok stays unchanged, so the
// caller should set it beforehand; size is written only on success.
void i50savescreen(std::span<std::uint8_t> chars, std::span<std::uint8_t> attrs, std::int32_t capacity,
                   std::uint8_t& ok, SavedScreenSize& size)
{
    if (screenBatch()) return;
    const ScreenGrid g = i53grid();
    if (g.chars == nullptr) return;
    const std::int32_t n = g.cells();
    ok = n <= capacity && n <= kMaxSavedCells && static_cast<std::size_t>(n) <= chars.size() &&
                 static_cast<std::size_t>(n) <= attrs.size()
             ? 1
             : 0;
    if (!ok) return;
    std::copy_n(g.chars, n, chars.begin());
    std::copy_n(g.attrs, n, attrs.begin());
    size = SavedScreenSize{static_cast<std::int16_t>(g.rows), static_cast<std::int16_t>(g.columns)};
}

void i50restorescreen(std::span<const std::uint8_t> chars, std::span<const std::uint8_t> attrs,
                      const SavedScreenSize& size)
{
    if (screenBatch()) return;
    const ScreenGrid g = i53grid();
    // Rows and columns are compared, not just the number of cells: 24 x 80 and 40 x 48 both have
    // 1920 cells, but the rows would break at the wrong places.
    if (g.chars == nullptr || size.rows != g.rows || size.columns != g.columns) return;
    const auto n = static_cast<std::size_t>(g.cells());
    if (chars.size() < n || attrs.size() < n) return;
    std::copy_n(chars.begin(), n, g.chars);
    std::copy_n(attrs.begin(), n, g.attrs);
    // The first and last row together mark the whole screen, so the restored cells count as
    // changed.
    i53markchanged(1);
    i53markchanged(g.rows);
}
