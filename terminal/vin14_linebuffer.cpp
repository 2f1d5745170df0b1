// vin14: the line buffer.
#include "vin14_linebuffer.h"

#include <algorithm>
#include <array>

#include "vsp10_moves.h"

namespace {

// Stores a text as packed entries in a byte area: one byte for the length of the whole entry, one
// for the indent, four more header bytes in the six-byte form, then the text without its leading
// blanks. Positions and line numbers count from 1. A line is found by walking the lengths, so seek
// keeps a cursor (currentLine, currentOffset) in the buffer, and indent and length are read at
// that cursor. Edits make or remove room with i14opengap and i14closegap, which move the bytes
// behind and adjust used; their callers check the capacity and keep the entry lengths true.
constexpr int kMaxText = kLineTextLength;
constexpr int kTextHeader = 6;

// Any header length other than 6 is treated as 2.
int headerOf(const LineBuffer& buffer) { return buffer.headerLength == kTextHeader ? kTextHeader : 2; }

// Offsets and used are kept in 16 bits, so the capacity is held to 32767 even for a larger area.
// It also cannot exceed the area itself, and a negative capacity counts as 0.
int capacityOf(LineArea area, const LineBuffer& buffer)
{
    return std::clamp<int>(buffer.capacity, 0, static_cast<int>(std::min<std::size_t>(area.size(), 32767)));
}

// The area as far as the capacity reaches: the declared size of every move.
LineArea usable(LineArea area, const LineBuffer& buffer)
{
    return area.first(static_cast<std::size_t>(capacityOf(area, buffer)));
}

unsigned char& byteAt(LineArea area, int position) { return area[static_cast<std::size_t>(position - 1)]; }

// The length of the entry at `position` when it is sound: at least a header,
// at most a header and 141 characters, an indent of at most 141, and wholly
// inside the bytes in use. 0 for a damaged entry.
int entryLength(LineArea area, const LineBuffer& buffer, int position)
{
    const int used = buffer.used;
    if (used > capacityOf(area, buffer) || position < 1 || position + 1 > used) {
        return 0;
    }
    const int length = byteAt(area, position);
    const int indent = byteAt(area, position + 1);
    const int header = headerOf(buffer);
    // With a two-byte header the length runs from 2 to 143, with six bytes from 6 to 147, so it
    // fits into one byte.
    if (length < header || length > header + kMaxText || indent > kMaxText || position + length - 1 > used) {
        return 0;
    }
    return length;
}

bool seek(LineArea area, LineBuffer& buffer, int n)
{
    if (n < 1 || n > buffer.count || buffer.currentLine == 0) {
        return false;
    }
    int line = buffer.currentLine;
    int offset = buffer.currentOffset;
    if (n < line || entryLength(area, buffer, offset) == 0) {
        line = 1;
        offset = 1;
    }
    while (line < n) {
        const int length = entryLength(area, buffer, offset);
        if (length == 0) {
            return false;
        }
        offset += length;
        ++line;
    }
    // The loop has checked only the entries in front of line n; the target must be sound too
    // before the cursor may point to it.
    if (entryLength(area, buffer, offset) == 0) {
        return false;
    }
    buffer.currentLine = static_cast<std::int16_t>(line);
    buffer.currentOffset = static_cast<std::int16_t>(offset);
    return true;
}

// Indent and stored length of the current line.
int indentAt(LineArea area, const LineBuffer& buffer) { return byteAt(area, buffer.currentOffset + 1); }
// Like indentAt, this has a meaning only after a successful seek has put the cursor on a sound
// entry.
int storedAt(LineArea area, const LineBuffer& buffer)
{
    return byteAt(area, buffer.currentOffset) - headerOf(buffer);
}

// The caller has already made exactly the room for header and text at offset. For "   abc" with a
// two-byte header it passes indent 3 and text "abc", and the bytes become 5, 3, a, b, c. In a
// six-byte header the last four bytes are left as they are.
void writeEntry(LineArea area, const LineBuffer& buffer, int offset, int indent, std::span<const char> text)
{
    const int header = headerOf(buffer);
    byteAt(area, offset) = static_cast<unsigned char>(header + static_cast<int>(text.size()));
    byteAt(area, offset + 1) = static_cast<unsigned char>(indent);
    s10mv(text, 1, usable(area, buffer), offset + header, static_cast<std::int32_t>(text.size()));
}

int leadingBlanks(std::span<const char> text)
{
    int n = 0;
    while (n < static_cast<int>(text.size()) && text[static_cast<std::size_t>(n)] == ' ') ++n;
    return n;
}

// A line as a plain text.
struct Line {
    std::array<char, kMaxText> text{};
    std::int16_t length = 0;
};

// On failure line.length is 0, since i14getline clears it; the copying loops rely on this to treat
// a line beyond the end as empty.
bool getLine(LineArea area, LineBuffer& buffer, int n, Line& line)
{
    bool err = false;
    i14getline(area, buffer, line.text, static_cast<std::int16_t>(n), line.length, err);
    return !err;
}

bool putLine(LineArea area, LineBuffer& buffer, int n, const Line& line)
{
    bool err = false;
    i14putline(area, buffer, line.text, static_cast<std::int16_t>(n), line.length, err);
    return !err;
}

// The characters '0', '2', '3' give 23. They are not checked here, so the result counts only once
// i14checkheader has accepted the header.
int digitsAt(std::span<const char, 6> header, int from)
{
    return (header[static_cast<std::size_t>(from)] - '0') * 100 +
           (header[static_cast<std::size_t>(from + 1)] - '0') * 10 +
           (header[static_cast<std::size_t>(from + 2)] - '0');
}

// Puts the text from column on into a new line n + 1. The caller has just read line n, so the
// cursor stands on it, and oldIndent must be taken there before the calls below move it. Column 1
// leaves line n empty; a column behind the text gives an empty tail.
void splitLine(LineArea area, LineBuffer& buffer, int n, int column, const Line& line, bool& err)
{
    const int capacity = capacityOf(area, buffer);
    // The characters are only shared out between two entries, so one more header is all the room a
    // split can need.
    if (buffer.used + headerOf(buffer) > capacity) {
        err = true;
        return;
    }
    const int oldIndent = indentAt(area, buffer);
    Line tail;
    const int from = std::max(column, 1);
    for (int i = from; i <= line.length; ++i) {
        tail.text[static_cast<std::size_t>(tail.length++)] = line.text[static_cast<std::size_t>(i - 1)];
    }
    Line head = line;
    head.length = static_cast<std::int16_t>(std::min<int>(from - 1, line.length));
    // Line n is shortened first, which frees the bytes that the tail takes up afterwards.
    putLine(area, buffer, n, head);
    bool insertErr = false;
    // When n is the last line, nothing is inserted here and putLine appends the tail; a blank tail
    // then creates no line at all.
    i14insertlines(area, buffer, static_cast<std::int16_t>(n + 1), 1, insertErr);
    if (insertErr || !putLine(area, buffer, n + 1, tail)) {
        err = true;
        return;
    }
    // The new line keeps the left margin of the line it was split from.
    if (seek(area, buffer, n + 1)) {
        const int stored = storedAt(area, buffer);
        // This also replaces the tail's own leading blanks: "    alpha beta" split at column 10
        // gives " beta", which ends up with indent 4 instead of 1. The bound keeps indent and text
        // together within 141 columns.
        byteAt(area, buffer.currentOffset + 1) =
            static_cast<unsigned char>(std::min(oldIndent, kMaxText - stored));
    }
}

// Moves as much of line n + 1 as fits between column and width up to line n, by characters and
// without regard to words. On the last line it returns without error. The result is worked out in
// local copies and the room is checked before the first change, so a join refused for lack of room
// leaves the text as it was.
void joinLines(LineArea area, LineBuffer& buffer, int n, int column, int width, const Line& line, bool& err)
{
    if (n + 1 > buffer.count) {
        return;
    }
    width = std::clamp(width, 0, kMaxText);
    column = std::max(column, 1);
    Line next;
    if (!getLine(area, buffer, n + 1, next)) {
        err = true;
        return;
    }
    // The next line's leading blanks are dropped.
    const int lead =
        leadingBlanks(std::span<const char>(next.text).first(static_cast<std::size_t>(next.length)));
    const int nextLength = next.length - lead;
    // Column 66 and width 72 leave 72 - 66 + 1 = 7 places. A width left of the column gives 0 or
    // less and is held at 0.
    const int fit = std::clamp(width - column + 1, 0, nextLength);

    Line joined = line;
    // The array holds zero bytes behind the text that was read, so the stretch up to the column
    // needs real blanks before characters are placed there.
    const int padTo = std::min(std::max(width, column - 1), kMaxText);
    for (int i = line.length + 1; i <= padTo; ++i) joined.text[static_cast<std::size_t>(i - 1)] = ' ';
    for (int i = 0; i < fit && column - 1 + i < kMaxText; ++i) {
        joined.text[static_cast<std::size_t>(column - 1 + i)] = next.text[static_cast<std::size_t>(lead + i)];
    }
    joined.length = static_cast<std::int16_t>(std::min(column - 1 + fit, kMaxText));
    Line rest;
    for (int i = lead + fit; i < next.length; ++i) {
        rest.text[static_cast<std::size_t>(rest.length++)] = next.text[static_cast<std::size_t>(i)];
    }

    // Room: the joined line grows by what the next line gives up.
    const int header = headerOf(buffer);
    seek(area, buffer, n);
    const int oldLine = byteAt(area, buffer.currentOffset);
    seek(area, buffer, n + 1);
    const int oldNext = byteAt(area, buffer.currentOffset);
    // Leading blanks live in the indent byte and take no room, so they come off the joined line.
    // For the rest of the next line they are not taken off, which can only overstate the need.
    const int newLine =
        header + joined.length -
        leadingBlanks(std::span<const char>(joined.text).first(static_cast<std::size_t>(joined.length)));
    const int newNext = fit == nextLength ? 0 : header + rest.length;
    if (buffer.used - oldLine - oldNext + newLine + newNext > capacityOf(area, buffer)) {
        err = true;
        return;
    }
    // Shrink the next line first, so that each step fits.
    if (fit == nextLength) {
        // A blank next line has nextLength 0 and also comes here: it is simply removed.
        i14deletelines(area, buffer, static_cast<std::int16_t>(n + 1), 1);
    } else {
        putLine(area, buffer, n + 1, rest);
    }
    if (!putLine(area, buffer, n, joined)) err = true;
}

} // namespace

std::int32_t i14linkcheck() { return 219020330; }

// The capacity is not set here and must come from the caller. With currentLine 0, seek refuses any
// number until a line exists. A text with six-byte headers needs headerLength set after this call,
// while the buffer is still empty.
void i14initbuffer(LineBuffer& buffer)
{
    buffer.used = 0;
    buffer.count = 0;
    buffer.currentLine = 0;
    buffer.currentOffset = 0;
    buffer.headerLength = 2;
}

void i14seekline(LineArea area, LineBuffer& buffer, std::int16_t n, bool& err)
{
    err = !seek(area, buffer, n);
}

// Rebuilds the plain line by writing the indent as blanks and copying the stored characters behind
// them. Characters of text behind length keep their old content, and on error text is not touched.
void i14getline(LineArea area, LineBuffer& buffer, LineText text, std::int16_t n, std::int16_t& length,
                bool& err)
{
    err = !seek(area, buffer, n);
    if (err) {
        length = 0;
        return;
    }
    const int indent = std::min(indentAt(area, buffer), kMaxText);
    // An entry can pass the checks although indent and text together exceed 141 columns; the text
    // is then cut so that the line array is not overrun.
    const int stored = std::min(storedAt(area, buffer), kMaxText - indent);
    std::fill_n(text.begin(), indent, ' ');
    const int from = buffer.currentOffset + headerOf(buffer);
    std::copy_n(area.begin() + (from - 1), stored, text.begin() + indent);
    length = static_cast<std::int16_t>(indent + stored);
}

// Replaces line n, or appends it when n lies beyond the last line. Err has two meanings: the line
// was refused for lack of room, a bad number or damage, or the text was longer than 141 characters
// and was cut. Trailing blanks within length are stored like other characters.
void i14putline(LineArea area, LineBuffer& buffer, ConstLineText text, std::int16_t n, std::int16_t length,
                bool& err)
{
    bool cut = false;
    int len = length;
    if (len > kMaxText) {
        len = kMaxText;
        cut = true;
    }
    len = std::max(len, 0);
    err = false;
    const int header = headerOf(buffer);
    const int capacity = capacityOf(area, buffer);
    const bool exists = seek(area, buffer, n);
    const int lead = leadingBlanks(text.first(static_cast<std::size_t>(len)));
    const std::span<const char> stored =
        text.subspan(static_cast<std::size_t>(lead), static_cast<std::size_t>(len - lead));
    const int storedLength = static_cast<int>(stored.size());
    if (!exists) {
        // Only a line beyond the last one is appended; any other failed seek
        // is a line number out of range or a damaged buffer.
        if (n < 1 || n <= buffer.count || buffer.used < 0 || buffer.used > capacity) {
            err = true;
            return;
        }
        // A blank line behind the end is not stored, so appending leaves no empty lines at the
        // end. A later filled line makes up for it through the gap below.
        if (storedLength == 0) {
            err = cut;
            return;
        }
        // Lines between the old end and n become empty entries. Count 3, n 6, a two-byte header
        // and "abc" give gap 2 and need 3 * 2 + 3 = 9 bytes; the room is tested for all of it at
        // once, before the first byte is written.
        const std::int64_t gap = static_cast<std::int64_t>(n) - buffer.count - 1;
        const std::int64_t need = (gap + 1) * header + storedLength;
        if (buffer.used + need > capacity) {
            err = true;
            return;
        }
        int offset = buffer.used + 1;
        for (std::int64_t g = 0; g < gap; ++g) {
            byteAt(area, offset) = static_cast<unsigned char>(header);
            byteAt(area, offset + 1) = 0;
            offset += header;
        }
        writeEntry(area, buffer, offset, lead, stored);
        buffer.count = n;
        buffer.currentLine = n;
        buffer.currentOffset = static_cast<std::int16_t>(offset);
        buffer.used = static_cast<std::int16_t>(buffer.used + need);
        err = cut;
        return;
    }
    const int offset = buffer.currentOffset;
    const int oldLength = byteAt(area, offset);
    const int newLength = header + storedLength;
    // Bytes are removed or added only at the end of the entry, so its offset and the cursor stay
    // valid. Going from 12 to 7 bytes, i14closegap takes out 5 at offset + 7. The length byte is
    // out of date until writeEntry sets it.
    if (newLength < oldLength) {
        i14closegap(area, buffer, offset + newLength, oldLength - newLength);
    } else if (newLength > oldLength) {
        // Tested before any byte moves, so a line that does not fit keeps its old text.
        if (buffer.used + newLength - oldLength > capacity) {
            err = true;
            return;
        }
        i14opengap(area, buffer, offset + oldLength, newLength - oldLength);
    }
    writeEntry(area, buffer, offset, lead, stored);
    err = cut;
}

// Opens k empty entries in front of line n. A number behind the end inserts nothing and is no
// error, because callers go on with i14putline, which appends there.
void i14insertlines(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t k, bool& err)
{
    err = false;
    if (k < 1) {
        return;
    }
    if (!seek(area, buffer, n)) {
        err = n >= 1 && n <= buffer.count; // an existing line that cannot be reached: damaged
        return;
    }
    const int header = headerOf(buffer);
    const int need = k * header;
    if (buffer.used + need > capacityOf(area, buffer)) {
        err = true;
        return;
    }
    const int offset = buffer.currentOffset;
    i14opengap(area, buffer, offset, need);
    for (int i = 0; i < k; ++i) {
        byteAt(area, offset + i * header) = static_cast<unsigned char>(header);
        byteAt(area, offset + i * header + 1) = 0;
    }
    buffer.count = static_cast<std::int16_t>(buffer.count + k);
    buffer.currentLine = static_cast<std::int16_t>(n + k);
    buffer.currentOffset = static_cast<std::int16_t>(offset + need);
}

// Has no error result: an unreachable line or k below 1 changes nothing, and a range that runs
// past the end stops at the last line.
void i14deletelines(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t k)
{
    if (k < 1 || !seek(area, buffer, n)) {
        return;
    }
    const int offset = buffer.currentOffset;
    if (n + k > buffer.count) {
        buffer.used = static_cast<std::int16_t>(offset - 1);
        buffer.count = static_cast<std::int16_t>(n - 1);
        buffer.currentLine = buffer.count > 0 ? 1 : 0;
        buffer.currentOffset = buffer.count > 0 ? 1 : 0;
        return;
    }
    // Each deletion brings the following entry to the same offset, so offset and cursor stay put
    // while count falls.
    for (int i = 0; i < k; ++i) {
        const int length = entryLength(area, buffer, offset);
        if (length == 0) {
            break;
        }
        i14closegap(area, buffer, offset, length);
        --buffer.count;
    }
}

// Err says that the lines do not fit or that one cannot be reached; nothing but the cursor
// changes. With block the entries a to a + k - 1 are added up, without it line a counts k times.
// Lines beyond the end cost a bare header, as empty ones.
void i14spaceneeded(LineArea area, LineBuffer& buffer, std::int16_t a, std::int16_t k, bool block, bool& err)
{
    err = false;
    const int header = headerOf(buffer);
    std::int64_t need = 0;
    if (block) {
        for (int i = 0; i < k; ++i) {
            const int line = a + i;
            if (line > buffer.count) {
                need += header;
            } else if (!seek(area, buffer, line)) {
                err = true;
                return;
            } else {
                need += byteAt(area, buffer.currentOffset);
            }
        }
    } else if (a > buffer.count) {
        need = static_cast<std::int64_t>(std::max<int>(k, 0)) * header;
    } else {
        if (!seek(area, buffer, a)) {
            err = true;
            return;
        }
        need = static_cast<std::int64_t>(std::max<int>(k, 0)) * byteAt(area, buffer.currentOffset);
    }
    err = buffer.used + need > capacityOf(area, buffer);
}

// With block the group a to a + k - 1 is copied once behind itself, otherwise line a is repeated k
// times below itself. The room is tested for the whole job first, so the copying does not stop
// halfway for lack of space.
void i14duplicatelines(LineArea area, LineBuffer& buffer, std::int16_t a, std::int16_t k, bool block,
                       bool& err)
{
    err = false;
    if (a < 1 || a > buffer.count || k < 1) {
        return;
    }
    i14spaceneeded(area, buffer, a, k, block, err);
    if (err) {
        return;
    }
    Line line;
    if (block) {
        // When the group reaches the last line this inserts nothing, and the putLine calls append
        // the copies.
        i14insertlines(area, buffer, static_cast<std::int16_t>(a + k), k, err);
        for (int i = 0; i < k && !err; ++i) {
            getLine(area, buffer, a + i, line);
            err = !putLine(area, buffer, a + k + i, line);
        }
    } else {
        i14insertlines(area, buffer, static_cast<std::int16_t>(a + 1), k, err);
        for (int i = 1; i <= k && !err; ++i) {
            getLine(area, buffer, a, line);
            err = !putLine(area, buffer, a + i, line);
        }
    }
}

// A source line beyond the end arrives as an empty one. When both start lines lie beyond the text,
// or a number is below 1, nothing happens and err stays false.
void i14copylines(LineArea area, LineBuffer& buffer, std::int16_t from, std::int16_t k, std::int16_t to,
                  bool& err)
{
    err = false;
    if ((from > buffer.count && to > buffer.count) || k < 1 || from < 1 || to < 1) {
        return;
    }
    i14spaceneeded(area, buffer, from, k, true, err);
    if (err) {
        return;
    }
    i14insertlines(area, buffer, to, k, err);
    if (err) {
        return;
    }
    int source = from;
    int dest = to;
    if (dest <= source) {
        source += k;
    }
    Line line;
    for (int i = 0; i < k && !err; ++i, ++source, ++dest) {
        line.length = 0;
        getLine(area, buffer, source, line);
        err = !putLine(area, buffer, dest, line);
    }
}

// Moves one line at a time: read into a local copy, delete, insert again. An existing line thus
// needs no additional room.
void i14movelines(LineArea area, LineBuffer& buffer, std::int16_t from, std::int16_t to, std::int16_t k,
                  bool& err)
{
    err = false;
    if ((from > buffer.count && to > buffer.count) || k < 1 || from < 1 || to < 1) {
        return;
    }
    // Source lines beyond the end make the text grow by an empty entry each: with 10 lines, from 9
    // and k 4, beyond is 9 + 4 - 1 - 10 = 2.
    const int beyond = std::clamp(from + k - 1 - buffer.count, 0, static_cast<int>(k));
    if (buffer.used + beyond * headerOf(buffer) > capacityOf(area, buffer)) {
        err = true;
        return;
    }
    int source = from;
    int dest = to;
    Line line;
    for (int i = 0; i < k && !err; ++i) {
        line.length = 0;
        getLine(area, buffer, source, line);
        i14deletelines(area, buffer, static_cast<std::int16_t>(source), 1);
        if (source < dest) {
            i14insertlines(area, buffer, static_cast<std::int16_t>(dest - 1), 1, err);
            if (!err) err = !putLine(area, buffer, dest - 1, line);
        } else {
            // Moving up, the deletion leaves dest alone. After the insert the next source line
            // stands one number further down and belongs behind the line just placed, so both
            // numbers advance.
            i14insertlines(area, buffer, static_cast<std::int16_t>(dest), 1, err);
            if (!err) err = !putLine(area, buffer, dest, line);
            ++source;
            ++dest;
        }
    }
}

// Changes only the indent byte, so no text moves and no room is needed. A left shift stops at
// column 1 without losing characters. Lines beyond the end are ignored, but an unreachable first
// line is an error.
void i14shiftlines(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t k, std::int16_t amount,
                   bool right, std::int16_t maxWidth, bool& err)
{
    err = !seek(area, buffer, first);
    if (err) {
        return;
    }
    const int last = std::min<int>(first + k - 1, buffer.count);
    for (int n = first; n <= last; ++n) {
        if (!seek(area, buffer, n)) {
            err = true;
            return;
        }
        const int indent = indentAt(area, buffer);
        const int stored = storedAt(area, buffer);
        int shifted = 0;
        if (right) {
            shifted = indent + amount;
            // Indent 10, 60 characters and amount 8 would end at column 78; with maxWidth 72 the
            // indent stops at 12.
            if (indent + stored + amount > maxWidth) shifted = maxWidth - stored;
        } else {
            shifted = indent - amount;
        }
        byteAt(area, buffer.currentOffset + 1) =
            static_cast<unsigned char>(std::clamp(shifted, 0, kMaxText - std::min(stored, kMaxText)));
    }
}

// Inserts b - a blanks in front of column a. Room and width are checked over the whole range
// before the first change, so a refusal on either ground leaves the text as it was. An unreachable
// first line is passed over without error.
void i14insertcolumns(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t last,
                      std::int16_t a, std::int16_t b, std::int16_t maxWidth, bool& err)
{
    err = false;
    if (!seek(area, buffer, first)) {
        return;
    }
    const int end = std::min<int>(last, buffer.count);
    const int d = b - a;
    const int widest = std::min<int>(maxWidth, kMaxText);
    if (d <= 0 || end < first || a < 1) {
        return;
    }
    // This is an upper bound: lines that end before column a, and lines where just the indent
    // grows, take no more bytes.
    if (buffer.used + (end - first + 1) * d > capacityOf(area, buffer)) {
        err = true;
        return;
    }
    for (int n = first; n <= end; ++n) {
        const int width = i14linewidth(area, buffer, static_cast<std::int16_t>(n));
        if (width >= a && width + d > widest) {
            err = true;
            return;
        }
    }
    const int header = headerOf(buffer);
    for (int n = first; n <= end; ++n) {
        if (!seek(area, buffer, n)) {
            err = true;
            return;
        }
        const int offset = buffer.currentOffset;
        const int indent = indentAt(area, buffer);
        if (indent + storedAt(area, buffer) < a) {
            continue;
        }
        // Column a lies in the indent or at the first stored character, so a larger indent does
        // the work without moving text.
        if (a <= indent + 1) {
            byteAt(area, offset + 1) = static_cast<unsigned char>(indent + d);
        } else {
            // Offset 11, a two-byte header, indent 4 and column 8 give 11 + 2 + 3 = 16, since
            // columns 5 to 7 lie at 13 to 15.
            const int at = offset + header + (a - indent - 1);
            i14opengap(area, buffer, at, d);
            s10fillchecked(usable(area, buffer), at, d, ' ');
            // i14opengap raises used but not the length of the entry; without this step the walk
            // to the next line would land inside this line's text.
            byteAt(area, offset) = static_cast<unsigned char>(byteAt(area, offset) + d);
        }
    }
}

// Removes columns a to b - 1. The work goes through a plain copy and putLine, which separates the
// leading blanks afresh; an entry cannot grow by this, so no room is tested.
void i14deletecolumns(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t last,
                      std::int16_t a, std::int16_t b)
{
    if (!seek(area, buffer, first) || a < 1) {
        return;
    }
    const int end = std::min<int>(last, buffer.count);
    Line line;
    for (int n = first; n <= end; ++n) {
        if (!getLine(area, buffer, n, line) || line.length < a) {
            continue;
        }
        // Length 20, a 18 and b 25 ask for 7 columns where 3 are left, so 3 are removed.
        const int m = std::min(b - a, line.length - a + 1);
        if (m > 0) {
            i14closegaptext(line.text, line.length, a, m);
            putLine(area, buffer, n, line);
        }
    }
}

// The column decides: within the text the line is split there, behind it the next line is joined.
// With joinOnly the first case becomes a join directly behind the text; with splitOnly the second
// does nothing. An unreachable line is no error.
void i14splitjoin(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column, bool splitOnly,
                  bool joinOnly, std::int16_t width, bool& err)
{
    err = false;
    Line text;
    if (!getLine(area, buffer, line, text)) {
        return;
    }
    if (column <= text.length) {
        if (joinOnly) {
            joinLines(area, buffer, line, text.length + 1, width, text, err);
        } else {
            splitLine(area, buffer, line, column, text, err);
        }
    } else if (!splitOnly) {
        joinLines(area, buffer, line, column, width, text, err);
    }
}

// Unlike i14splitjoin this also splits behind the end of the text, which opens an empty line
// below, or none when the line is the last.
void i14splitline(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column, bool& err)
{
    err = false;
    Line text;
    if (getLine(area, buffer, line, text)) splitLine(area, buffer, line, column, text, err);
}

void i14joinlines(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column,
                  std::int16_t width, bool& err)
{
    err = false;
    Line text;
    if (getLine(area, buffer, line, text)) joinLines(area, buffer, line, column, width, text, err);
}

std::int16_t i14linewidth(LineArea area, LineBuffer& buffer, std::int16_t n)
{
    if (!seek(area, buffer, n)) {
        return 0;
    }
    return static_cast<std::int16_t>(indentAt(area, buffer) + storedAt(area, buffer));
}

void i14linesizes(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t& indent,
                  std::int16_t& stored)
{
    indent = 0;
    stored = 0;
    if (seek(area, buffer, n)) {
        indent = static_cast<std::int16_t>(indentAt(area, buffer));
        stored = static_cast<std::int16_t>(storedAt(area, buffer));
    }
}

// The line argument keeps its value when nothing is wider. Rising numbers let seek go one entry
// further each time.
bool i14findwider(LineArea area, LineBuffer& buffer, std::int16_t& line, std::int16_t width)
{
    for (int n = 1; n <= buffer.count; ++n) {
        if (i14linewidth(area, buffer, static_cast<std::int16_t>(n)) > width) {
            line = static_cast<std::int16_t>(n);
            return true;
        }
    }
    return false;
}

// Stores each wider line again with a smaller length. A negative width counts as 0 and leaves the
// lines empty but in place. After false, earlier lines are already cut.
bool i14cutwidth(LineArea area, LineBuffer& buffer, std::int16_t width)
{
    Line line;
    for (int n = 1; n <= buffer.count; ++n) {
        if (i14linewidth(area, buffer, static_cast<std::int16_t>(n)) <= width) {
            continue;
        }
        getLine(area, buffer, n, line);
        line.length = static_cast<std::int16_t>(std::max<int>(width, 0));
        if (!putLine(area, buffer, n, line)) {
            return false;
        }
    }
    return true;
}

// Works out count and cursor afresh from the entries, relying on used, the header length and the
// capacity. One unsound entry empties the whole buffer, and empty lines at the end are dropped.
void i14checkbuffer(LineArea area, LineBuffer& buffer)
{
    // The line the cursor stood on is looked for during the walk, so the cursor keeps its line and
    // gets a newly computed offset.
    const int wanted = std::max<int>(buffer.currentLine, 1);
    buffer.count = 0;
    if (buffer.used <= 0) {
        buffer.used = 0;
        buffer.currentLine = 0;
        buffer.currentOffset = 0;
        return;
    }
    const int header = headerOf(buffer);
    const int used = buffer.used;
    bool damaged = used > capacityOf(area, buffer);
    int position = 1;
    int count = 0;
    int runPosition = 0; // in front of a run of trailing empty lines
    int runCount = 0;
    bool inRun = false;
    int wantedOffset = 0;
    while (!damaged && position <= used) {
        if (position + 1 > used) {
            damaged = true;
            break;
        }
        const int length = byteAt(area, position);
        const int indent = byteAt(area, position + 1);
        if (length == 0 || length < header || length > header + kMaxText || indent > kMaxText ||
            position + length - 1 > used) {
            damaged = true;
            break;
        }
        if (length == header) {
            if (!inRun) {
                inRun = true;
                runPosition = position;
                runCount = count;
            }
        } else {
            inRun = false;
        }
        ++count;
        if (count == wanted) wantedOffset = position;
        position += length;
    }
    if (damaged) {
        buffer.used = 0;
        buffer.count = 0;
        buffer.currentLine = 0;
        buffer.currentOffset = 0;
        return;
    }
    if (inRun) {
        buffer.used = static_cast<std::int16_t>(runPosition - 1);
        count = runCount;
    }
    buffer.count = static_cast<std::int16_t>(count);
    if (wanted > count) {
        buffer.currentLine = count > 0 ? 1 : 0;
        buffer.currentOffset = count > 0 ? 1 : 0;
    } else {
        buffer.currentLine = static_cast<std::int16_t>(wanted);
        buffer.currentOffset = static_cast<std::int16_t>(wantedOffset);
    }
}

// Keeps the entries that lie wholly within limit bytes, then adds one empty line when there is
// room. Since i14checkbuffer has dropped the empty lines at the end, exactly one follows the text
// afterwards.
void i14checklimited(LineArea area, LineBuffer& buffer, std::int16_t limit)
{
    // The entries that end within the limit; the check then judges them.
    const int end = std::min<int>(buffer.used, std::min<int>(limit, capacityOf(area, buffer)));
    int position = 1;
    while (position + 1 <= end) {
        const int length = byteAt(area, position);
        // A length of 0 would keep the position from advancing. Other bad lengths that stay inside
        // the end are left to i14checkbuffer.
        if (length == 0 || position + length - 1 > end) break;
        position += length;
    }
    buffer.used = static_cast<std::int16_t>(std::max(position - 1, 0));
    i14checkbuffer(area, buffer);
    const int header = headerOf(buffer);
    if (buffer.used + header > capacityOf(area, buffer)) return;
    byteAt(area, buffer.used + 1) = static_cast<unsigned char>(header);
    byteAt(area, buffer.used + 2) = 0;
    buffer.used = static_cast<std::int16_t>(buffer.used + header);
    ++buffer.count;
    if (buffer.currentLine == 0) {
        buffer.currentLine = 1;
        buffer.currentOffset = 1;
    }
}

void i14fromrecords(std::span<const char> records, std::int16_t width, LineArea area, LineBuffer& buffer,
                    bool& err)
{
    err = width < 1 || width > kMaxText;
    if (err) return;
    const auto w = static_cast<std::size_t>(width);
    Line line;
    line.length = width;
    int n = buffer.count; // an all-blank record leaves a gap that the next line fills with empty lines
    for (std::size_t at = 0; at + w <= records.size(); at += w) {
        std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), w, line.text.begin());
        if (++n > INT16_MAX || !putLine(area, buffer, n, line)) {
            err = true;
            return;
        }
    }
}

// Writes the line padded with blanks to width. A longer line is cut, a width beyond the record is
// reduced to its size, and characters of the record behind width are not touched.
void i14padrecord(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t width,
                  std::span<char> record, bool& err)
{
    Line line;
    err = !getLine(area, buffer, n, line);
    if (err) return;
    const auto w = std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(width, 0)), record.size());
    const auto shown = std::min<std::size_t>(w, static_cast<std::size_t>(line.length));
    std::copy_n(line.text.begin(), shown, record.begin());
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(shown),
              record.begin() + static_cast<std::ptrdiff_t>(w), ' ');
}

// Needs width times count characters, tested in 64 bits before anything is written. The loop runs
// from the last line to the first, so when a line fails the records behind it are already filled.
void i14torecords(LineArea area, LineBuffer& buffer, std::int16_t width, std::span<char> records, bool& err)
{
    const std::int64_t w = width;
    err = w < 1 || w * buffer.count > static_cast<std::int64_t>(records.size());
    if (err) return;
    for (int n = buffer.count; n >= 1; --n) {
        i14padrecord(area, buffer, static_cast<std::int16_t>(n), width,
                     records.subspan(static_cast<std::size_t>((n - 1) * w), static_cast<std::size_t>(w)),
                     err);
        if (err) return;
    }
}

// Turns the six-byte headers into digits in place: length 23 with indent 4 becomes 023004. Until
// i14digitstoheaders has turned them back, seek and what builds on it must not be used, because
// the first byte is now a digit character and no length.
bool i14headerstodigits(LineArea area, LineBuffer& buffer)
{
    if (buffer.headerLength != kTextHeader) {
        return false;
    }
    int position = 1;
    int count = 0;
    while (position < buffer.used) {
        const int length = entryLength(area, buffer, position);
        if (length == 0) {
            // Cuts the text to the entries already converted, so that no mixture of both forms
            // remains.
            buffer.used = static_cast<std::int16_t>(position - 1);
            buffer.count = static_cast<std::int16_t>(count);
            return false;
        }
        const int indent = byteAt(area, position + 1);
        const std::array<int, 6> digits{length / 100, length / 10 % 10, length % 10,
                                        indent / 100, indent / 10 % 10, indent % 10};
        for (int i = 0; i < kTextHeader; ++i) {
            byteAt(area, position + i) =
                static_cast<unsigned char>('0' + digits[static_cast<std::size_t>(i)]);
        }
        ++count;
        position += length;
    }
    return true;
}

bool i14digitstoheaders(LineArea area, LineBuffer& buffer)
{
    if (buffer.headerLength != kTextHeader) {
        return false;
    }
    const int capacity = capacityOf(area, buffer);
    const int used = std::min<int>(buffer.used, capacity);
    int position = 1;
    int count = 0;
    bool ok = buffer.used <= capacity;
    while (ok && position < used) {
        if (position + kTextHeader - 1 > used) {
            ok = false;
            break;
        }
        std::array<char, kTextHeader> header{};
        for (int i = 0; i < kTextHeader; ++i) {
            header[static_cast<std::size_t>(i)] = static_cast<char>(byteAt(area, position + i));
        }
        const int length = digitsAt(header, 0);
        const int indent = digitsAt(header, 3);
        // i14checkheader sets no lower limit for the length, so it is tested here: an entry below
        // 6 bytes would not cover its own header.
        if (!i14checkheader(buffer, header) || length < kTextHeader || position + length - 1 > used) {
            ok = false;
            break;
        }
        // The first two bytes take the binary numbers; the other four stay '0'.
        for (int i = 0; i < kTextHeader; ++i) byteAt(area, position + i) = '0';
        byteAt(area, position) = static_cast<unsigned char>(length);
        byteAt(area, position + 1) = static_cast<unsigned char>(indent);
        ++count;
        position += length;
    }
    if (!ok) {
        buffer.used = static_cast<std::int16_t>(position - 1);
    }
    buffer.count = static_cast<std::int16_t>(count);
    buffer.currentLine = count > 0 ? 1 : 0;
    buffer.currentOffset = count > 0 ? 1 : 0;
    return ok;
}

// The digits are tested first, since digitsAt gives meaningless numbers for other characters. With
// six-byte headers 147141 is the highest header accepted.
bool i14checkheader(const LineBuffer& buffer, std::span<const char, 6> header)
{
    for (char c : header) {
        if (c < '0' || c > '9') return false;
    }
    return digitsAt(header, 0) <= headerOf(buffer) + kMaxText && digitsAt(header, 3) <= kMaxText;
}

// Moves the bytes from position to the end up by k and raises used. The caller must have tested
// the capacity. The opened bytes keep their old content until the caller writes them. A position
// of used + 1 moves nothing and just takes room at the end.
void i14opengap(LineArea area, LineBuffer& buffer, std::int32_t position, std::int32_t k)
{
    if (k <= 0) {
        return;
    }
    const LineArea bytes = usable(area, buffer);
    s10mvr(bytes, position, bytes, position + k, buffer.used - position + 1);
    buffer.used = static_cast<std::int16_t>(buffer.used + k);
}

// With used 30, position 11 and k 5, bytes 16 to 30 move down to 11 and used becomes 25. An entry
// that loses only a part must get its new length from the caller.
void i14closegap(LineArea area, LineBuffer& buffer, std::int32_t position, std::int32_t k)
{
    if (k <= 0) {
        return;
    }
    const LineArea bytes = usable(area, buffer);
    s10mv(bytes, position + k, bytes, position, buffer.used - position - k + 1);
    buffer.used = static_cast<std::int16_t>(buffer.used - k);
}

// The same for a plain line, with k cut to what is left behind position. Characters behind the new
// length stay in the array.
void i14closegaptext(LineText text, std::int16_t& length, std::int32_t position, std::int32_t k)
{
    if (k <= 0 || position < 1 || position > length) {
        return;
    }
    k = std::min<std::int32_t>(k, length - position + 1);
    s10mv(text, position + k, text, position, length - position - k + 1);
    length = static_cast<std::int16_t>(length - k);
}

// For "   abc" with length 6 it returns 3 and sets length to 3. The text is not moved, so the
// caller has to read it from behind the blanks.
std::int16_t i14leadingblanks(ConstLineText text, std::int16_t& length)
{
    const int len = std::clamp<int>(length, 0, kMaxText);
    const auto n = static_cast<std::int16_t>(leadingBlanks(text.first(static_cast<std::size_t>(len))));
    length = static_cast<std::int16_t>(len - n);
    return n;
}
