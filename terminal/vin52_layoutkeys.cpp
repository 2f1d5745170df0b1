// vin52: window layout, position conversions, key maps, the key line and the
// standard screen texts.
#include "vin52_layoutkeys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt.h"
#include "screen_access.h"
#include "vin04_messagetexts.h"
#include "vin32_codetables.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin54_areas.h"

namespace {

// Area numbers as areaRect takes them; kCommand, kKeys and kMessage are the lower areas that the
// layout stacks from the bottom.
enum : int { kWhole = 1, kTitle = 2, kBody = 3, kCommand = 4, kKeys = 5, kMessage = 6 };

// Lays out the windows; `order` lists the lower areas from the bottom.
void layout(std::int32_t s, std::int32_t k, std::int32_t c, std::int32_t m, const std::array<int, 3>& order)
{
    ScreenState& st = screenState();
    const bool own = st.termInfo.ownMessageLine == 1;
    // The terminal's own message line counts as one of the m rows, so m must be at least 1 before
    // it is subtracted for the last window below.
    if (own) m = std::max(m, 1);
    const std::int32_t count = st.windowCount;
    if (count == 2) {
        // g is the number of rows the two windows share once the key rows, which only the last
        // window has, are set aside. An own message line lies outside the rectangle and adds a
        // row.
        const std::int32_t g = areaRect(2, kWhole).bottom - k + (own ? 1 : 0);
        // With window 1 starting at row 1, the 3 stands for the title and the free rows above and
        // below the body. Split 5 with one command and one message row gives bottom 10 and body
        // rows 3 to 7.
        const std::int32_t bottom1 = s >= 0 ? s + c + m + 3 : g / 2;
        areaRect(1, kWhole).bottom = bottom1;
        // An odd g leaves one row over, which stays free between the windows. Bottom 24 and one
        // key row give g 23: window 1 ends at row 11 and window 2 starts at row 13, with 11 rows
        // besides its key row.
        areaRect(2, kWhole).top = bottom1 + ((g % 2 != 0) ? 2 : 1);
        areaRect(2, kWhole).left = areaRect(1, kWhole).left;
        areaRect(2, kWhole).right = areaRect(1, kWhole).right;
    }
    for (std::int32_t w = 1; w <= count; ++w) {
        const AreaRect whole = areaRect(w, kWhole);
        const bool last = w == count;
        areaRect(w, kTitle) = {whole.top, whole.top, whole.left, whole.right};
        // next is the lowest row still free; each lower area present is placed there and moves it
        // up. highest ends as the top of the uppermost one, or 0 when there are none.
        std::int32_t next = whole.bottom;
        std::int32_t highest = 0;
        for (const int kind : order) {
            std::int32_t h = 0;
            // The last window's own message line is kept by the terminal, so its rectangle has one
            // row less and may be absent.
            if (kind == kMessage) h = m - (last && own ? 1 : 0);
            if (kind == kCommand) h = c;
            if (kind == kKeys) h = last ? k : 0;
            AreaRect& r = areaRect(w, kind);
            if (h <= 0) {
                // Top 0 marks the area absent, but the columns stay valid: i52areatoscreen tests
                // the left edge and still needs them for the own message line.
                r = {0, 0, whole.left, whole.right};
                continue;
            }
            r = {next - h + 1, next, whole.left, whole.right};
            next -= h;
            highest = r.top;
        }
        // One row stays free between the body and what lies below. For rows 1 to 24 with one
        // message, command and key row these take 24, 23 and 22, and the body gets 3 to 20.
        const std::int32_t bodyBottom = highest > 0 ? highest - 2 : whole.bottom - 1;
        areaRect(w, kBody) = {whole.top + 2, bodyBottom, whole.left, whole.right};
    }
}

bool contains(const AreaRect& r, std::int32_t kind, std::int32_t row, std::int32_t column, std::int32_t rows)
{
    if (r.top <= 0) return false;
    std::int32_t top = r.top;
    std::int32_t bottom = r.bottom;
    // The body also claims the free row above and below it, within the screen. With body rows 3 to
    // 20, screen row 2 becomes body row 0 and row 21 becomes body row 19.
    if (kind == kBody) {
        top = std::max(top - 1, 1);
        bottom = std::min(bottom + 1, rows);
    }
    return row >= top && row <= bottom && column >= r.left && column <= r.right;
}

// The fixed part of the map from terminal keys to program key codes.
constexpr std::array<std::uint8_t, 75> kFixedCodes = [] {
    std::array<std::uint8_t, 75> t{};
    // Terminal keys without an entry of their own count as cursor keys.
    t.fill(kKeyCursor);
    t[0] = 33;
    t[42] = 33;
    t[2] = 15;
    t[16] = 15;
    t[15] = 16;
    t[29] = 17;
    t[30] = 18;
    t[31] = 35;
    // Keys 32 to 41 become codes 19 to 28.
    for (int k = 32; k <= 41; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k - 13);
    t[43] = 34;
    t[44] = 49;
    // Keys 47 to 52 become codes 36 to 41.
    for (int k = 47; k <= 52; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k - 11);
    t[57] = 29;
    t[58] = 30;
    t[65] = 47;
    t[66] = 46;
    t[68] = 45;
    t[69] = 43;
    t[70] = 44;
    t[71] = 48;
    t[72] = 31;
    t[73] = 32;
    return t;
}();

// Terminal key of program codes 15..49 (0 none); the cursor code 42 has none.
constexpr std::array<std::uint8_t, 50> kCodeKeys = [] {
    std::array<std::uint8_t, 50> t{};
    // Inverts the fixed map. The lowest key wins when several share a code, so code 15 gets key 2
    // and not 16. Key 0 cannot be told from an empty slot, so code 33 gets key 42.
    for (int k = 0; k < 75; ++k) {
        const std::uint8_t c = kFixedCodes[static_cast<std::size_t>(k)];
        if (c >= 15 && c != kKeyCursor && t[c] == 0) t[c] = static_cast<std::uint8_t>(k);
    }
    t[15] = 2;
    t[33] = 42;
    return t;
}();

// A local static is built on first use, so the name can be set or read during start-up whatever
// the order of initialisation.
std::string& productName()
{
    static std::string name;
    return name;
}

// One label of the key line; number is the terminal key minus 2, so keys 3 to 14 show as 1 to 12.
struct KeyEntry {
    std::int32_t number = 0; // 1..12
    std::string label;
    bool highlight = false;
};

// Counts the digits, the equals sign and the label: 10=Quit is 7 wide.
std::int32_t textWidth(const KeyEntry& e)
{
    return (e.number >= 10 ? 2 : 1) + 1 + static_cast<std::int32_t>(e.label.size());
}

void clearKeyLines()
{
    for (std::uint8_t w = 1; w <= screenState().windowCount; ++w) i50cleararea(w, kKeys, 0);
}

} // namespace

void i52layoutwindows(std::int32_t split, std::int32_t keyRows, std::int32_t commandRows,
                      std::int32_t messageRows)
{
    layout(split, keyRows, commandRows, messageRows, {kMessage, kCommand, kKeys});
}

void i52layoutwindowsalt(std::int32_t split, std::int32_t keyRows, std::int32_t commandRows,
                         std::int32_t messageRows)
{
    layout(split, keyRows, commandRows, messageRows, {kCommand, kMessage, kKeys});
}

void i52checkpos(ScreenPos& pos)
{
    if (screenState().windowCount == 1) pos.window = 1;
    if ((pos.window != 1 && pos.window != 2) || pos.area > 7) {
        RtDiagLine("screen position outside every window or area\n");
        RtAbort();
    }
}

// Turns a position counted from 1 inside an area into a screen cell. With a body at rows 3 to 20
// and columns 2 to 80, row 5, column 10 becomes screen row 7, column 11. Area 0 already holds
// screen coordinates.
void i52areatoscreen(ScreenPos pos, std::int16_t& row, std::int16_t& column)
{
    i52checkpos(pos);
    const ScreenState& s = screenState();
    if (pos.area == 0) {
        row = pos.row;
        column = pos.column;
        return;
    }
    // Area 7 passes i52checkpos but has no rectangle, so it must be caught before areaRect is
    // called; it gives row 0, column 0.
    const AreaRect* r = pos.area == 7 ? nullptr : &areaRect(pos.window, pos.area);
    if (r == nullptr || r->left <= 0) {
        row = 0;
        column = 0;
        return;
    }
    std::int32_t ar = r->top + pos.row - 1;
    std::int32_t ac = r->left + pos.column - 1;
    // The body accepts the free row below it, which matches what i52screentoarea hands out.
    const std::int32_t limit = r->bottom + (pos.area == kBody ? 1 : 0);
    const bool ownLine =
        pos.area == kMessage && pos.window == s.windowCount && s.termInfo.ownMessageLine == 1;
    // A row below the area becomes 0, while a column past the right edge is only pulled back to
    // it. The own message line is exempt because its row lies outside the rectangle.
    if (ar > limit && !ownLine) ar = 0;
    if (ac > r->right) ac = r->right;
    row = static_cast<std::int16_t>(std::clamp<std::int32_t>(ar, 0, 32767));
    column = static_cast<std::int16_t>(std::clamp<std::int32_t>(ac, 0, 32767));
}

// Finds the area that holds a screen cell, trying the preferred one first. The free body rows can
// overlap other areas, so the order decides who gets them.
void i52screentoarea(std::int32_t row, std::int32_t column, std::uint8_t preferred, ScreenPos& pos)
{
    const ScreenState& s = screenState();
    // A free row between the two windows counts as window 2.
    const std::uint8_t window = (s.windowCount == 2 && row > areaRect(1, kWhole).bottom) ? 2 : 1;
    std::vector<int> order;
    if (preferred >= 1 && preferred <= 6) order.push_back(preferred);
    // Area 1 comes last because it covers the others and would otherwise win every time.
    for (int k : {2, 3, 4, 5, 6, 1}) order.push_back(k);
    for (int kind : order) {
        const AreaRect& r = areaRect(window, kind);
        if (contains(r, kind, row, column, s.termInfo.rows)) {
            // ScreenPos takes the column before the row.
            pos = ScreenPos{window, static_cast<std::uint8_t>(kind),
                            static_cast<std::int16_t>(column - r.left + 1),
                            static_cast<std::int16_t>(row - r.top + 1)};
            return;
        }
    }
    // No area matched, so the position uses area 0 with plain screen coordinates, which
    // i52areatoscreen returns unchanged.
    pos = ScreenPos{window, 0, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
}

// The program's own function key map comes before the fixed table, so a key assigned there loses
// its fixed meaning. When two codes name the same key, the lower code wins.
std::uint8_t i52termkeytocode(std::uint8_t termKey)
{
    const auto& map = screenState().keyBlock.keyCodeMap;
    for (std::uint8_t c = 0; c < kFunctionKeys; ++c) {
        // An entry 0 stands for no terminal key, so key 0 stays CANCEL.
        if (map[c] != 0 && map[c] == termKey) return c;
    }
    return termKey < kFixedCodes.size() ? kFixedCodes[termKey] : kKeyCursor;
}

// Gives one key per code, with 0 for none; i52codesettoterm is the one that yields every key of a
// code.
std::uint8_t i52codetotermkey(std::uint8_t code)
{
    if (code < kFunctionKeys) return screenState().keyBlock.keyCodeMap[code];
    if (code == kKeyCursor || code >= kCodeKeys.size()) return 0;
    return kCodeKeys[code];
}

RtKeySet i52codesettoterm(const KeyCodeSet& codes)
{
    RtKeySet keys{};
    for (std::uint8_t c = 0; c < 50; ++c) {
        if (!i52inset(codes, c)) continue;
        if (c < kFunctionKeys) {
            const std::uint8_t k = screenState().keyBlock.keyCodeMap[c];
            if (k != 0) i52addset(keys, k);
        } else if (c == kKeyCursor) {
            // The cursor keys are named here instead of searched for, because the table holds the
            // cursor code for every unassigned number too. The range also takes in 57, 58, 65 and
            // 66, which have codes of their own.
            i52addset(keys, 1);
            for (int k = 53; k <= 67; ++k) i52addset(keys, k);
        } else {
            // Several keys may carry one code and all are added: code 15 adds keys 2 and 16.
            for (int k = 0; k < 75; ++k) {
                if (kFixedCodes[static_cast<std::size_t>(k)] == c) i52addset(keys, k);
            }
        }
    }
    return keys;
}

void i52activekeys(RtKeySet& keys)
{
    const ScreenState& s = screenState();
    keys = i52codesettoterm(s.keyBlock.active);
    // The extra return keys count only while the cursor code is active.
    if (i52inset(s.keyBlock.active, kKeyCursor)) {
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] |= s.vtOptions.returnKeys[i];
    }
}

// Looks at the function key map alone, so codes beyond it give 0 even where i52codetotermkey finds
// a fixed key.
std::uint8_t i52mapentry(std::uint8_t code)
{
    return code < kFunctionKeys ? screenState().keyBlock.keyCodeMap[code] : 0;
}

// Collects the labels of the active function keys, spreads them over one or two rows, shortens
// them until they fit and writes them centred. The old line is cleared first, so it stays empty
// when no label is left.
void i52drawkeyline(std::uint8_t cursorKeyCode, std::uint8_t withPrefix)
{
    ScreenState& s = screenState();
    const std::uint8_t w = s.windowCount;
    if (areaRect(w, kKeys).top <= 0) return;
    clearKeyLines();

    RtKeySet active{};
    i52activekeys(active);
    const CodeTables& tables = gCommonState->codeTables;
    const std::uint8_t codeType = gCommonState->codeType;
    std::vector<KeyEntry> entries;
    for (std::uint8_t k = 3; k <= 14; ++k) {
        if (!i52inset(active, k)) continue;
        const std::uint8_t c = i52termkeytocode(k);
        // A key that falls back to the fixed table has no label to show.
        if (c >= kFunctionKeys) continue;
        std::string label = trimmedText(s.keyBlock.labels[c]);
        if (label.empty()) continue;
        for (std::size_t i = 0; i < label.size(); ++i) {
            const auto ch = static_cast<std::uint8_t>(label[i]);
            // Capitals start the label and follow each hyphen, so PAGE-UP becomes Page-Up.
            const bool up = i == 0 || label[i - 1] == '-';
            label[i] = static_cast<char>(up ? i32upperchar(codeType, tables, ch)
                                            : i32lowerchar(codeType, tables, ch));
        }
        entries.push_back({k - 2, label, i52inset(s.keyBlock.highlighted, c)});
    }
    if (entries.empty()) return;

    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    // Asks for the usable size instead of the rectangle, because an area on the last screen row
    // can lose a column.
    i51winareasize(w, kKeys, areaRows, areaColumns);
    std::int32_t column = 1;
    if (withPrefix) {
        std::array<char, 141> prefix{};
        std::int16_t len = 0;
        i52standardtext(0, prefix, len);
        i50writetext(prefix, len, ScreenPos{w, kKeys, 1, 1}, ScreenAttr{});
        // Leaves one blank after the prefix: a text of 8 characters moves the first label to
        // column 10.
        column += len + 1;
    }
    const std::int32_t avail = areaColumns - column;
    const auto n = static_cast<std::int32_t>(entries.size());
    std::int32_t perRow = n;
    // In two rows, entry j stands above entry j + perRow and both share the wider width. While
    // perRow equals n there is no lower entry.
    auto columnWidth = [&](std::int32_t j) {
        std::int32_t width = textWidth(entries[static_cast<std::size_t>(j)]);
        if (j + perRow < n) width = std::max(width, textWidth(entries[static_cast<std::size_t>(j + perRow)]));
        return width;
    };
    auto rowWidth = [&] {
        std::int32_t total = 0;
        for (std::int32_t j = 0; j < perRow; ++j) total += columnWidth(j) + 1;
        // The last column needs no blank after it.
        return total - 1;
    };
    // Rounding up gives the odd entry to the upper row: 7 entries become 4 above and 3 below. The
    // width functions refer to perRow, so they follow the change.
    if (areaRows > 1 && rowWidth() > avail) perRow = (n + 1) / 2;
    // Each pass cuts one character from a longest label, leftmost column first, until the row
    // fits. If both labels of that column are longest, both are cut, as shortening one would not
    // narrow the column.
    while (rowWidth() > avail) {
        std::size_t longest = 0;
        for (const KeyEntry& e : entries) longest = std::max(longest, e.label.size());
        // Labels are not cut below one character; if that is still too wide, the key line is left
        // empty. This also ends the loop.
        if (longest < 2) {
            clearKeyLines();
            return;
        }
        for (std::int32_t j = 0; j < perRow; ++j) {
            bool hit = false;
            for (std::int32_t i : {j, j + perRow}) {
                if (i < n && entries[static_cast<std::size_t>(i)].label.size() == longest) {
                    entries[static_cast<std::size_t>(i)].label.pop_back();
                    hit = true;
                }
            }
            if (hit) break;
        }
    }
    const std::int32_t used = std::min<std::int32_t>(rowWidth(), areaColumns - 1);
    // Centres the row but never starts it inside the prefix. With 78 columns, a row of 40 starts
    // at 20, while a row of 68 would start at 6 and moves to 10 behind an 8-character prefix.
    std::int32_t x = std::max(areaColumns / 2 - used / 2 + 1, column);
    const std::uint8_t cursorKey = i52mapentry(cursorKeyCode);
    for (std::int32_t j = 0; j < perRow; ++j) {
        const std::int32_t width = columnWidth(j);
        const bool lowerTwoDigits =
            j + perRow < n && entries[static_cast<std::size_t>(j + perRow)].number >= 10;
        for (std::int32_t i : {j, j + perRow}) {
            if (i >= n) continue;
            const KeyEntry& e = entries[static_cast<std::size_t>(i)];
            std::string text = std::to_string(e.number) + "=" + e.label;
            // Lines up the equals signs when a one-digit number stands above a two-digit one, as
            // with 4 above 10.
            if (i == j && lowerTwoDigits && e.number < 10) text.insert(text.begin(), ' ');
            text.resize(static_cast<std::size_t>(width), ' ');
            const std::int16_t row = i == j ? 1 : 2;
            const ScreenPos pos{w, kKeys, static_cast<std::int16_t>(x), row};
            i50writetext(text, static_cast<std::int32_t>(text.size()), pos,
                         ScreenAttr{e.highlight ? std::uint8_t{1} : std::uint8_t{0}, 0});
            // Puts the cursor on the entry of the requested key. Keys below 3, among them 0 for
            // none, leave it where it is.
            if (cursorKey >= 3 && e.number == cursorKey - 2) s.cursorPos = pos;
        }
        x += width + 1;
    }
}

void i52setproductname(std::string_view name) { productName() = std::string(name); }

// The view points into the stored string, so it must not be used after the name is set again.
std::string_view i52productname() { return productName(); }

void i52standardtext(std::int32_t n, std::array<char, 141>& text, std::int16_t& length)
{
    CommonState& cs = *gCommonState;
    // The session number is used as an index, so it is first brought into the valid range.
    const auto session = static_cast<std::size_t>(std::clamp(cs.currentSession, 1, kMaxSessions));
    if (n != 99 && cs.sessionOpen[session] != 0) {
        std::array<char, 141> line{};
        MessageStatus status = MessageStatus::NotAvailable;
        i04rawmessage(cs, static_cast<std::int16_t>(17900 + n), line, status);
        if (status == MessageStatus::Found) {
            // Copied only once the message is found, so a failed lookup leaves the output to the
            // built-in text.
            text = line;
            // The length leaves out trailing blanks; a message of blanks alone gives 0.
            std::int32_t len = 141;
            while (len > 0 && text[static_cast<std::size_t>(len - 1)] == ' ') --len;
            length = static_cast<std::int16_t>(len);
            return;
        }
    }
    std::string_view builtIn;
    switch (n) {
    case 0: builtIn = "PF keys:"; break;
    case 1: builtIn = "key not defined"; break;
    case 2: builtIn = productName() == "Korval" ? "KORVAL" : "PERLAN"; break;
    case 3: builtIn = "Select Function"; break;
    case 4: builtIn = "Functions:"; break;
    case 6: builtIn = "Commandline"; break;
    case 7: builtIn = "End this session?"; break;
    // Numbers without a built-in text, such as 5 and 99, give a blank text of length 0.
    default: break;
    }
    text.fill(' ');
    std::copy(builtIn.begin(), builtIn.end(), text.begin());
    length = static_cast<std::int16_t>(builtIn.size());
}
