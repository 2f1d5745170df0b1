// vin53: the screen buffer primitives. Cells are numbered from 1, row after
// row; every access goes through cellOk so that nothing outside the arrays
// is touched, whatever position a caller computed.
#include "vin53_cells.h"

#include <algorithm>

#include "screen_access.h"

namespace {

// Keeps the screen as two parallel byte arrays, one of characters and one of attributes, and
// writes, reads and scans fields in them. A field has no record of its own: a marker byte in the
// cell before its first character opens it and a later marker ends it, so an overwrite must work
// out which marker has to follow the new text. Positions become cell numbers through
// i53celloffset, and attributes become bytes through i53encodeattr. Several of the writers also
// widen a changed-row range held in the shared screen state.
bool cellOk(const ScreenGrid& g, std::int32_t cell) { return cell >= 1 && cell <= g.cells(); }

// Returns a writable reference even though the grid is const: const protects the pointers and the
// size, not the cells. There is no range check here, so the caller must have established 1 <= cell
// <= cells().
std::uint8_t& chr(const ScreenGrid& g, std::int32_t cell) { return g.chars[cell - 1]; }
std::uint8_t& atr(const ScreenGrid& g, std::int32_t cell) { return g.attrs[cell - 1]; }

// Markers share the character array with the text, so a text byte with a code up to kMarkInput
// acts as a marker.
bool isMarker(std::uint8_t c) { return c <= kMarkInput; }

} // namespace

// All four results are set together: if the screen or either buffer is missing, both pointers are
// null and the size is 0, so callers need no mixed cases. The pointers refer to the buffers of the
// screen state and are not copies.
void i53getarrays(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& rows, std::int16_t& columns)
{
    const ScreenState& s = screenState();
    if (s.screenAvailable == 0 || s.termInfo.charBuffer == nullptr || s.termInfo.attrBuffer == nullptr) {
        chars = nullptr;
        attrs = nullptr;
        rows = 0;
        columns = 0;
        return;
    }
    chars = s.termInfo.charBuffer;
    attrs = s.termInfo.attrBuffer;
    rows = s.termInfo.rows;
    columns = s.termInfo.columns;
}

// The grid is a snapshot of pointers and size; it does not follow later changes to the screen
// state.
ScreenGrid i53grid()
{
    std::uint8_t* chars = nullptr;
    std::uint8_t* attrs = nullptr;
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i53getarrays(chars, attrs, rows, columns);
    return ScreenGrid{rows, columns, chars, attrs};
}

// Packs the element and three flags into one byte. kFlagField3 is not packed: it affects the
// choice of marker in i53puttext and cannot be recovered by i53decodeattr.
std::uint8_t i53encodeattr(ScreenAttr attr)
{
    std::uint8_t byte = attr.element & kCellElement;
    if (attr.flags & kFlagInput0) byte |= kCellFlag0;
    if (attr.flags & kFlagPass1) byte |= kCellFlag1;
    if (attr.flags & kFlagPerCell2) byte |= kCellFlag2;
    return byte;
}

ScreenAttr i53decodeattr(std::uint8_t byte)
{
    ScreenAttr a;
    a.element = byte & kCellElement;
    if (byte & kCellFlag0) a.flags |= kFlagInput0;
    if (byte & kCellFlag1) a.flags |= kFlagPass1;
    if (byte & kCellFlag2) a.flags |= kFlagPerCell2;
    return a;
}

void i53markchanged(std::int32_t row)
{
    VtOptions& o = screenState().vtOptions;
    // Clamped before the cast so that a far-off row cannot wrap round to a valid one. The range
    // can only grow here: 5..7 with row 3 becomes 3..7.
    const auto r = static_cast<std::int16_t>(std::clamp<std::int32_t>(row, -32768, 32767));
    o.changedFirst = std::min(o.changedFirst, r);
    o.changedLast = std::max(o.changedLast, r);
}

// With 80 columns, row 2 column 5 is cell 85. Nothing is checked, so row 0 or a negative column
// can give a cell below 1, which callers must handle.
std::int32_t i53celloffset(std::int32_t row, std::int32_t column, std::int32_t columns)
{
    return column + columns * (row - 1);
}

void i53cellposition(std::int32_t cell, std::int32_t columns, std::int32_t& row, std::int32_t& column)
{
    // Avoids a division by zero; 0, 0 is not a valid position.
    if (columns <= 0) {
        row = 0;
        column = 0;
        return;
    }
    row = (cell - 1) / columns + 1;
    // Works from zero-based values: cell 85 with 80 columns gives 84 / 80 + 1 = row 2 and 84 % 80
    // + 1 = column 5. The remainder of a negative number is negative in C++, hence the correction
    // below.
    column = (cell - 1) % columns;
    if (column < 0) column += columns;
    column += 1;
}

std::uint8_t i53markerineffect(std::int32_t start, std::int32_t count, const ScreenGrid& g)
{
    std::uint8_t m = kMarkEnd;
    // Looks backwards for the field that the span starts in. If that is an input field, its
    // remainder behind the span is to continue as output, so kMarkInput is turned into
    // kMarkOutput.
    for (std::int32_t c = std::min(start, g.cells()); c >= 1; --c) {
        if (isMarker(chr(g, c))) {
            m = chr(g, c) == kMarkInput ? kMarkOutput : chr(g, c);
            break;
        }
    }
    // A marker inside the span, or in the cell just behind it, overrides the one found before; the
    // last one wins and is taken unchanged. A span reaching past the screen yields kMarkEnd.
    for (std::int32_t c = std::max(start, 1); c <= start + count; ++c) {
        if (c > g.cells()) return kMarkEnd;
        if (isMarker(chr(g, c))) m = chr(g, c);
    }
    return m;
}

void i53clearbuffer(std::uint8_t attrValue, const ScreenGrid& g)
{
    // The check for zero cells matters because chars[0] is written below without a further test.
    if (g.chars == nullptr || g.attrs == nullptr || g.cells() == 0) return;
    std::fill_n(g.chars, g.cells(), ' ');
    std::fill_n(g.attrs, g.cells(), attrValue);
    g.chars[0] = kMarkEnd;
    // Column 1 gets attribute 0 whatever attrValue is. The changed-row range is not touched by
    // this function.
    for (std::int32_t r = 1; r <= g.rows; ++r) atr(g, i53celloffset(r, 1, g.columns)) = 0;
}

void i53fillrect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                 ScreenAttr attr, const ScreenGrid& g)
{
    if (g.chars == nullptr || g.attrs == nullptr) return;
    bottom = std::min(bottom, g.rows);
    top = std::max(top, 1);
    left = std::max(left, 1);
    if (top > bottom || right < left) return;
    i53markchanged(top);
    i53markchanged(bottom);
    const std::uint8_t code = i53encodeattr(attr);
    for (std::int32_t r = top; r <= bottom; ++r) {
        std::int32_t p = i53celloffset(r, left, g.columns);
        std::int32_t n = right - left + 1;
        // Cell 1 is left out, as in i53puttext: no cell precedes it that could hold a marker for a
        // field starting there.
        if (p == 1) {
            p = 2;
            n -= 1;
        }
        if (n <= 0) continue;
        // Must be worked out before the loop below overwrites the markers it depends on.
        const std::uint8_t m = i53markerineffect(p, n - 1, g);
        for (std::int32_t c = p; c <= p + n - 2; ++c) {
            if (cellOk(g, c)) chr(g, c) = kMarkEnd;
        }
        const std::int32_t last = p + n - 1;
        // The last cell of the row carries the marker for what follows the rectangle. Filling
        // columns 10..14 of row 1 puts kMarkEnd in cells 10..13 and m in cell 14, unless 14
        // already holds a marker, which then stays.
        if (cellOk(g, last) && !isMarker(chr(g, last))) chr(g, last) = m;
        for (std::int32_t c = p; c <= last; ++c) {
            if (cellOk(g, c)) atr(g, c) = code;
        }
    }
}

void i53puttext(std::span<const char> text, std::int32_t length, std::int32_t row, std::int32_t column,
                ScreenAttr attr, const ScreenGrid& g)
{
    if (g.chars == nullptr || g.attrs == nullptr) return;
    if (row > g.rows || column > g.columns || row < 1) return;
    // The length is cut to what the span holds, and a negative length counts as 0.
    std::int32_t n = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size()));
    std::int32_t from = 0;
    if (column < 1) { // clipped at the left edge of the screen
        // Column -2 skips three characters (1 - -2), so the fourth one lands in column 1.
        from = 1 - column;
        n -= from;
        column = 1;
        if (n <= 0) return;
    }
    i53markchanged(row);
    std::int32_t p = i53celloffset(row, column, g.columns);
    // The opening marker needs the cell before the text. At the top left corner it takes cell 1
    // itself, and the first character of the text is dropped to keep the others in their columns.
    if (p == 1) {
        p = 2;
        from += 1;
        n -= 1;
    }
    // Cuts text that would run past the last cell; text passing the end of an earlier row
    // continues in the next row.
    if (p + n > g.cells() + 1) n = g.cells() - p + 1;
    if (n < 0) n = 0;
    // Read before anything is written, since the new text may cover the markers that decide it.
    const std::uint8_t m = i53markerineffect(p, n, g);
    // For column 1 this is the last cell of the row above: with 80 columns, a text at row 2 column
    // 1 starts in cell 81 and its marker goes to cell 80.
    chr(g, p - 1) = (attr.flags & kFlagField3) ? kMarkInput : kMarkOutput;
    const std::uint8_t code = i53encodeattr(attr);
    for (std::int32_t i = 0; i < n; ++i) {
        chr(g, p + i) = static_cast<std::uint8_t>(text[static_cast<std::size_t>(from + i)]);
        atr(g, p + i) = code;
    }
    const std::int32_t q = p + n;
    if (q < g.cells()) {
        // A marker that already opens a neighbouring field is kept; otherwise the marker in effect
        // resumes behind the text.
        if (chr(g, q) != kMarkOutput && chr(g, q) != kMarkInput) chr(g, q) = m;
    } else if (q == g.cells()) {
        chr(g, q) = kMarkEnd;
    }
}

void i53endfield(std::int32_t row, std::int32_t column, const ScreenGrid& g)
{
    if (g.chars == nullptr) return;
    const std::int32_t c = i53celloffset(row, column, g.columns);
    // Closes a field at the cell just before the given position. The test c > 1 keeps c - 1 at 1
    // or above.
    if (c <= g.cells() && c > 1) chr(g, c - 1) = kMarkEnd;
}

void i53setattrcell(std::int32_t row, std::int32_t column, ScreenAttr attr, const ScreenGrid& g)
{
    i53setattrs(row, column, 1, attr, g);
}

void i53setattrs(std::int32_t row, std::int32_t column, std::int32_t count, ScreenAttr attr,
                 const ScreenGrid& g)
{
    if (g.attrs == nullptr || count <= 0) return;
    const std::int32_t p = i53celloffset(row, column, g.columns);
    const std::uint8_t code = i53encodeattr(attr);
    // The run is counted in cells, so it carries on into the next row when it passes the right
    // edge.
    for (std::int32_t c = p; c < p + count; ++c) {
        if (cellOk(g, c)) atr(g, c) = code;
    }
    i53markchanged(row);
}

void i53readtext(std::int32_t row, std::int32_t column, std::int32_t count, Text141& text,
                 const ScreenGrid& g)
{
    if (g.chars == nullptr) return;
    const std::int32_t p = i53celloffset(row, column, g.columns);
    const std::int32_t n = std::min(count, kMaxFieldText);
    for (std::int32_t i = 0; i < n; ++i) {
        // Markers are copied as they are. For a cell outside the grid, the entry in text keeps its
        // former value.
        if (cellOk(g, p + i)) text[static_cast<std::size_t>(i)] = static_cast<char>(chr(g, p + i));
    }
    i53markchanged(row);
}

// Counterpart of i53readtext: marker bytes go back unchanged, and attributes are left alone.
void i53putraw(std::int32_t row, std::int32_t column, std::int32_t count, const Text141& text,
               const ScreenGrid& g)
{
    if (g.chars == nullptr) return;
    const std::int32_t p = i53celloffset(row, column, g.columns);
    const std::int32_t n = std::min(count, kMaxFieldText);
    for (std::int32_t i = 0; i < n; ++i) {
        if (cellOk(g, p + i)) chr(g, p + i) = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    }
    i53markchanged(row);
}

void i53readfieldtext(std::int32_t row, std::int32_t column, std::int32_t& length, Text141& text,
                      const ScreenGrid& g)
{
    if (g.chars == nullptr) return;
    const std::int32_t p = i53celloffset(row, column, g.columns);
    // Cells past the end of the screen are not part of the field.
    std::int32_t n = std::clamp<std::int32_t>(length, 0, kMaxFieldText);
    // With 1920 cells and a start at cell 1915, at most 6 characters remain.
    n = std::clamp<std::int32_t>(n, 0, std::max(0, g.cells() - p + 1));
    for (std::int32_t i = 0; i < n; ++i) {
        text[static_cast<std::size_t>(i)] = cellOk(g, p + i) ? static_cast<char>(chr(g, p + i)) : ' ';
    }
    while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    // length is both input and output: it comes in as the field width and goes out without
    // trailing blanks, 0 for a blank field. Entries of text beyond the cells read are not changed.
    length = n;
}

void i53nextinputfield(std::int32_t& row, std::int32_t& column, std::int32_t& length, std::uint8_t& found,
                       std::uint8_t& modified, const ScreenGrid& g)
{
    found = 0;
    if (g.chars == nullptr || g.attrs == nullptr) return;
    // A marker at the given position itself counts. As a found field is returned by its first
    // cell, one behind its marker, passing that position back in moves the search on to a later
    // marker.
    std::int32_t c = std::max(i53celloffset(row, column, g.columns), 1);
    for (;;) {
        while (c <= g.cells() && chr(g, c) != kMarkOutput && chr(g, c) != kMarkInput) ++c;
        if (c > g.cells()) return;
        const std::int32_t first = c + 1;
        // row and column are updated for each candidate, so they may have moved even when found
        // stays 0.
        i53cellposition(first, g.columns, row, column);
        if (first > g.cells()) return;
        bool input = false;
        // The attribute decides whether the field takes input, not the kind of marker that opened
        // it.
        const ScreenAttr a = i53decodeattr(atr(g, first));
        // With this flag the cells differ individually, so one input cell before the next end or
        // output marker is enough.
        if (a.flags & kFlagPerCell2) {
            for (std::int32_t x = first; x <= g.cells() && chr(g, x) != kMarkEnd && chr(g, x) != kMarkOutput;
                 ++x) {
                if (atr(g, x) & kCellFlag0) {
                    input = true;
                    break;
                }
            }
        } else {
            input = (a.flags & kFlagInput0) != 0;
        }
        if (!input) {
            c = first;
            continue;
        }
        std::int32_t n = 0;
        while (first + n < g.cells() && !isMarker(chr(g, first + n))) ++n;
        length = n;
        modified =
            i53modified(std::span<const std::uint8_t>(g.attrs, static_cast<std::size_t>(g.cells())), first, n)
                ? 1
                : 0;
        found = 1;
        return;
    }
}

bool i53modified(std::span<const std::uint8_t> attrs, std::int32_t start, std::int32_t count)
{
    // A field of length 0 still has its first cell tested: start 10 and count 0 give last = 10.
    const std::int32_t last = start + std::max(count, 1) - 1;
    for (std::int32_t c = std::max(start, 1); c <= last; ++c) {
        if (c > static_cast<std::int32_t>(attrs.size())) break;
        if (attrs[static_cast<std::size_t>(c - 1)] & kCellModified) return true;
    }
    return false;
}

bool i53modifiedat(std::span<const std::uint8_t> attrs, std::int32_t row, std::int32_t column,
                   std::int32_t count, std::int32_t columns)
{
    return i53modified(attrs, i53celloffset(row, column, columns), count);
}

void i53clearmodified(std::int32_t row, std::int32_t column, std::int32_t count, std::int32_t columns,
                      std::span<std::uint8_t> attrs)
{
    const std::int32_t p = i53celloffset(row, column, columns);
    // Unlike in i53modified, a count of 0 covers no cell here.
    for (std::int32_t c = std::max(p, 1); c < p + count; ++c) {
        if (c > static_cast<std::int32_t>(attrs.size())) break;
        attrs[static_cast<std::size_t>(c - 1)] &= static_cast<std::uint8_t>(~kCellModified);
    }
}

// Mind the parameter order: top, bottom, left, right, whereas i53fillrect takes top, left, bottom,
// right. Characters and markers stay as they are.
void i53recolourrect(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right,
                     ScreenAttr attr, const ScreenGrid& g)
{
    if (g.attrs == nullptr || right < left || bottom < top) return;
    i53markchanged(top);
    i53markchanged(bottom);
    const bool takeElement = screenState().recolourTakesElement != 0;
    for (std::int32_t r = std::max(top, 1); r <= std::min(bottom, g.rows); ++r) {
        for (std::int32_t col = std::max(left, 1); col <= std::min(right, g.columns); ++col) {
            const std::int32_t c = i53celloffset(r, col, g.columns);
            const ScreenAttr old = i53decodeattr(atr(g, c));
            ScreenAttr now{takeElement ? attr.element : old.element, attr.flags};
            // Cells with element 11 keep it whatever is asked for; their flags are still replaced.
            if (old.element == 11) now.element = 11;
            atr(g, c) = i53encodeattr(now);
        }
    }
}

void i53recolour(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                 std::int32_t count, std::uint8_t element)
{
    const auto n =
        std::min({static_cast<std::size_t>(std::max(count, 0)), source.size(), destination.size()});
    for (std::size_t i = 0; i < n; ++i) {
        // Source 0x95 with element 3 gives 0x93.
        destination[i] = static_cast<std::uint8_t>((source[i] & 0xF0) | (element & kCellElement));
    }
}

void i53clearflagrows(std::int32_t firstRow, std::int32_t rowCount, std::int32_t columns,
                      std::span<std::uint8_t> attrs)
{
    for (std::int32_t r = firstRow; r < firstRow + rowCount; ++r) {
        for (std::int32_t col = 1; col <= columns; ++col) {
            const std::int32_t c = i53celloffset(r, col, columns);
            // Cells are checked one by one, so rows partly or wholly outside the span are skipped.
            if (c >= 1 && c <= static_cast<std::int32_t>(attrs.size())) {
                attrs[static_cast<std::size_t>(c - 1)] &= static_cast<std::uint8_t>(~kCellFlag0);
            }
        }
    }
}
