// The action bar and its pull-downs: building them from the FormMenu,
// painting them, the keys of the bar and of a pull-down, and the choice that
// ends the form's input.
#include "vfc67_menuinteract.h"

#include <algorithm>
#include <vector>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vfc62_keys.h"
#include "vfc62_window.h"
#include "vfc67_menus.h"
#include "vfc67_savestack.h"
#include "vfc72_cursor.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"
#include "vin57_keyloop.h"

namespace {

// Screen elements of the menus.
constexpr std::uint8_t kElementFrame = 6;
constexpr std::uint8_t kElementItem = 9;
constexpr std::uint8_t kElementCurrent = 10;
constexpr std::uint8_t kElementDisabled = 11;

constexpr std::uint8_t kPropNarrowMarks = 0x20; // terminal property: marks take one column

// Program key codes and terminal keys (sub-codes of code 42) the menus read.
constexpr std::uint8_t kCodeCancel2 = 33;
constexpr std::uint8_t kCodeMouseEnter = 45;
constexpr std::uint8_t kCodeMouseRelease = 46;
constexpr std::uint8_t kCodeMousePress = 47;
// On the bar this code and kSubLetter do the same thing. Inside a pull-down they differ:
// kSubLetter picks an entry of that pull-down, while this code leaves it for the bar item with
// that letter.
constexpr std::uint8_t kCodeBarLetter = 48;
constexpr std::uint8_t kCodeEnd = 49;
constexpr std::uint8_t kSubLetter = 1;
constexpr std::uint8_t kSubEnter = 16;
constexpr std::uint8_t kSubUp = 53;
constexpr std::uint8_t kSubDown = 54;
constexpr std::uint8_t kSubRight = 55;
constexpr std::uint8_t kSubLeft = 56;
constexpr std::uint8_t kSubNext = 59;
constexpr std::uint8_t kSubPrev = 60;
constexpr std::uint8_t kSubBack = 63;
// Codes below this bound are looked up in the key sets. The menus test against it before i52inset,
// so a larger code skips the exit-key and menu-key checks.
constexpr std::uint8_t kFirstNonKey = 50;

// The sub-codes of mouse events after which the key loop reads on.
constexpr std::uint8_t kTermMousePress = 66;

// A key that a menu entry can stand for when it is chosen. The subcode matters for code 42, where
// it tells the cursor keys apart; the other rows leave it 0.
struct EntryKeyRow {
    std::string_view name;
    std::uint8_t code;
    std::uint8_t subcode;
};
// An entry key is the 1-based position in this table, so the order of the rows is part of the
// meaning: F10 is 18, not 10, because HELPKEY to ENDKEY come before it. Moving a row changes what
// existing entry keys stand for.
constexpr std::array<EntryKeyRow, 24> kEntryKeys{{
    {"F1", 0, 0},      {"F2", 1, 0},        {"F3", 2, 0},        {"F4", 3, 0},         {"F5", 4, 0},
    {"F6", 5, 0},      {"F7", 6, 0},        {"F8", 7, 0},        {"F9", 8, 0},         {"HELPKEY", 12, 0},
    {"UPKEY", 13, 0},  {"DOWNKEY", 14, 0},  {"ENTER", 15, 0},    {"LEFTKEY", 17, 0},   {"RIGHTKEY", 18, 0},
    {"CMDKEY", 35, 0}, {"ENDKEY", 49, 0},   {"F10", 9, 0},       {"F11", 10, 0},       {"F12", 11, 0},
    {"CRSUP", 42, 53}, {"CRSDOWN", 42, 54}, {"CRSLEFT", 42, 56}, {"CRSRIGHT", 42, 55},
}};

// Narrows without a range check. Callers pass screen positions, item numbers and table positions,
// which have to fit 16 bits.
std::int16_t i16(std::int32_t v) { return static_cast<std::int16_t>(v); }

// Changes a to z and leaves other characters as they are. Both sides of a letter comparison go
// through it, so item letters match whichever case was typed.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Gives null both for an unknown menu and for a menu without entries. An item whose sub-menu is
// empty is therefore treated like an item without one: it is chosen instead of opening an empty
// box. f67findmenu counts from 1 and uses 0 for not found, hence the k - 1.
const MenuHeader* menuWithEntries(const FormMenu& m, std::int16_t id)
{
    bool hasText = false;
    const std::int16_t k = f67findmenu(m, id, hasText);
    if (k == 0) return nullptr;
    const MenuHeader& h = m.menus[static_cast<std::size_t>(k - 1)];
    return h.entryCount > 0 ? &h : nullptr;
}

// The entry numbers of a menu that lie in the entry table.
std::int32_t lastEntry(const MenuHeader& h)
{
    // The result is inclusive and 1-based. With firstEntry 5 and entryCount 3 it is 7; a menu that
    // claims to run past the table is cut at its end, so callers can index entries with e - 1. An
    // entryCount of 0 gives a last entry before the first, and the loops do not run.
    return std::min<std::int32_t>(h.firstEntry + h.entryCount - 1, kMenuEntries);
}

// An item from its entry; the entry's text is cut to 18 characters for good.
void fillItem(FormMenu& m, MenuEntry& e, MenuItem& it, std::int32_t number)
{
    // Starts from an empty item so that nothing remains of an earlier use. The caller sets the
    // position and the letter later, once the layout is known.
    it = MenuItem{};
    it.itemText.fill(' ');
    it.itemDesc.fill(' ');
    // Shortening the length in the entry itself keeps later users of the entry, such as
    // f67definitiontext, in step with what the item shows.
    if (e.textLength > kMenuItemText) e.textLength = kMenuItemText;
    it.itemLength = std::max<std::int16_t>(e.textLength, 0);
    // Text positions count from 1, so a text at position 1 starts at the first character of the
    // pool. The copy runs only for a positive length, because an entry without text need not have
    // a usable position.
    if (it.itemLength > 0) std::copy_n(m.texts.begin() + (e.textPos - 1), it.itemLength, it.itemText.begin());
    it.itemKey = e.entryKey;
    it.itemSubMenu = e.subMenu;
    // Menu numbers from 0 up count as sub-menus and a negative number means none. Whether that
    // menu has entries is not tested here but in pullDownOf, when the item is opened.
    it.hasSubMenu = e.subMenu >= 0 ? 1 : 0;
    it.markedPos = e.mnemonic;
    // Unlike the item text, the description is limited in the item alone and the entry keeps its
    // own length.
    it.itemDescLength = std::clamp<std::int16_t>(e.descLength, 0, kMenuDescText);
    if (it.itemDescLength > 0)
        std::copy_n(m.texts.begin() + (e.descPos - 1), it.itemDescLength, it.itemDesc.begin());
    // The state carries three cases in one number: positive for an enabled item, negative for a
    // disabled one, 0 for one that is neither painted nor selectable. The third item with text
    // gets 3 when enabled and -3 when disabled. The builders later set 0 for items that fall
    // outside the window.
    if (it.itemLength == 0)
        it.itemState = 0;
    else
        it.itemState = i16(e.enabled != 0 ? number : -number);
}

// Passes the items with text to f67assignletters as one group, so that it can weigh them against
// each other, and copies the letters back. The spans point into the items' own text, so the items
// must stay in place until the call has returned.
template <std::size_t N> void assignLetters(std::array<MenuItem, N>& items, std::int32_t count, bool bar)
{
    std::vector<LetterItem> letters;
    // Remembers which item each letter row came from. Items without text are left out, so the two
    // numberings differ: with items 0, 1 and 2 and no text in item 1, the second letter row
    // belongs to item 2.
    std::vector<std::size_t> which;
    for (std::int32_t i = 0; i < count; ++i) {
        MenuItem& it = items[static_cast<std::size_t>(i)];
        it.letterPos = 0;
        if (it.itemLength <= 0) continue;
        letters.push_back(
            LetterItem{std::span<const char>(it.itemText.data(), static_cast<std::size_t>(it.itemLength)),
                       it.markedPos, 0});
        which.push_back(static_cast<std::size_t>(i));
    }
    f67assignletters(letters, bar);
    for (std::size_t k = 0; k < which.size(); ++k) items[which[k]].letterPos = letters[k].letter;
}

// Turns the letter's 1-based position into the upper-case character. It returns 0 when the item
// has no letter or the position lies outside the text, and callers must refuse a typed 0, or it
// would match such items.
char letterOf(const MenuItem& it)
{
    if (it.letterPos < 1 || it.letterPos > it.itemLength) return 0;
    return upper(it.itemText[static_cast<std::size_t>(it.letterPos - 1)]);
}

// The null test has to come first, so that screenBatch is not asked when there is no common state.
// The other screen code here relies on this answer before it calls screenState.
bool screenless() { return gCommonState == nullptr || screenBatch(); }

std::uint8_t terminalProperties() { return screenless() ? 0 : screenState().termInfo.properties; }

// The window's last row and right edge on the screen.
std::int32_t windowLastRow(const FormWindow& w) { return w.position.row + w.height - 1; }
// The column is inclusive: a window at column 5 with width 20 ends at column 24.
std::int32_t windowRight(const FormWindow& w) { return w.position.column + w.width - 1; }

// Takes the row first, while ScreenPos stores the column before the row. Using this helper avoids
// swapping the two.
ScreenPos at(std::int32_t row, std::int32_t column) { return ScreenPos{1, 0, i16(column), i16(row)}; }

// Characters and their element straight into the cells, without field
// markers, so that frames and items can stand side by side.
void writeCells(std::span<const char> text, std::int32_t row, std::int32_t column, std::uint8_t element)
{
    // Text longer than this buffer is cut to its size. The rest of the buffer is blank, but n
    // limits both the characters and the attributes that are written.
    std::array<char, 141> cells{};
    cells.fill(' ');
    const auto n = static_cast<std::int32_t>(std::min(text.size(), cells.size()));
    std::copy_n(text.begin(), n, cells.begin());
    i50puttext(cells, at(row, column), n);
    i50setattr(at(row, column), n, ScreenAttr{element, 0});
}

} // namespace

// Index 0, which f67entrykeyindex returns for an unknown name, and any other index outside the
// table give UNKNOWN with known false. Callers can pass a stored entry key without checking it
// first.
EntryKey f67entrykey(std::int32_t index)
{
    if (index < 1 || index > static_cast<std::int32_t>(kEntryKeys.size()))
        return EntryKey{"UNKNOWN", 42, 0, false};
    const EntryKeyRow& r = kEntryKeys[static_cast<std::size_t>(index - 1)];
    return EntryKey{r.name, r.code, r.subcode, true};
}

// The reverse of f67entrykey. Trailing blanks are dropped because names may come from blank-padded
// fields; the comparison is otherwise exact, including case. "F10" followed by blanks gives 18.
std::int16_t f67entrykeyindex(std::span<const char> name)
{
    std::string_view n(name.data(), name.size());
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    for (std::size_t i = 0; i < kEntryKeys.size(); ++i) {
        if (kEntryKeys[i].name == n) return i16(static_cast<std::int32_t>(i) + 1);
    }
    return 0;
}

// Converts the nth item with text into its position in the bar. With an empty item first and
// "File" second, n = 1 gives 2. A disabled item gives 0, the same answer as a number that is too
// high, so the caller cannot tell the two apart.
std::int16_t f67baritemnumber(const MenuBar& bar, std::int32_t n)
{
    std::int32_t seen = 0;
    for (std::int32_t i = 0; i < bar.count; ++i) {
        const MenuItem& it = bar.items[static_cast<std::size_t>(i)];
        if (it.itemLength <= 0) continue;
        if (++seen == n) return it.itemState < 0 ? std::int16_t{0} : i16(i + 1);
    }
    return 0;
}

// The same count for a pull-down. Separators have no text and are passed over, but they keep their
// place in the position that is returned: with entry, separator, entry, n = 2 gives 3.
std::int16_t f67pulldownitemnumber(const PullDown& pull, std::int32_t n)
{
    std::int32_t seen = 0;
    for (std::int32_t i = 0; i < pull.count; ++i) {
        const MenuItem& it = pull.items[static_cast<std::size_t>(i)];
        if (it.itemLength <= 0) continue;
        if (++seen == n) return it.itemState < 0 ? std::int16_t{0} : i16(i + 1);
    }
    return 0;
}

Name18 f67definitiontext(const FormMenu& menu, const MenuEntry& entry)
{
    std::string text;
    if (entry.textPos > 0 && entry.textLength > 0)
        text.assign(menu.texts.begin() + (entry.textPos - 1),
                    menu.texts.begin() + (entry.textPos - 1 + entry.textLength));
    // The two dots at the end of an entry with a sub-menu are dropped here. This happens before
    // the mnemonic is inserted, so the bound in the next test is that of the shortened text.
    if (entry.subMenu >= 0 && text.size() >= 2 && text.ends_with("..")) text.resize(text.size() - 2);
    // The mark goes in front of the mnemonic letter, whose position counts from 1: "Save" with
    // mnemonic 3 becomes "Sa&ve". One past the end is still accepted and appends the mark; 0 adds
    // none.
    if (entry.mnemonic >= 1 && entry.mnemonic <= text.size() + 1)
        text.insert(static_cast<std::size_t>(entry.mnemonic - 1), 1, '&');
    // The result is blank-padded and has a fixed size. A text that grew by the mark may lose its
    // last character in the copy.
    Name18 out = blankName18();
    std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
    return out;
}

// Works in passes that depend on each other: collect the items, measure them, find the start of
// the bar, place each item, then assign letters. Besides returning the bar it changes the form,
// since it may raise the window's headerRows and shorten entry texts.
MenuBar f67buildbar(RunContext& rc)
{
    MenuBar bar;
    FormMenu& m = rc.formMenu;
    bool hasText = false;
    const std::int16_t k = f67findmenu(m, 0, hasText);
    bar.exists = k > 0 && hasText;
    // Without a screen there is no layout to test, so an existing bar counts as fitting and is
    // returned without items.
    if (screenless()) {
        bar.fits = bar.exists;
        return bar;
    }
    if (!bar.exists) return bar;
    const MenuHeader& h = m.menus[static_cast<std::size_t>(k - 1)];
    std::array<bool, kBarItems> gapBefore{};
    bool gap = false;
    std::int32_t numbered = 0;
    for (std::int32_t e = h.firstEntry; e <= lastEntry(h); ++e) {
        MenuEntry& entry = m.entries[static_cast<std::size_t>(e - 1)];
        // A separator takes no place in the bar. It only leaves a gap before the next item; one
        // ahead of the first item has no effect, and several in a row make a single gap.
        if (entry.textPos == 0) {
            gap = bar.count > 0;
            continue;
        }
        // The bar holds 11 items; further entries are not shown.
        if (bar.count == kBarItems) break;
        const auto i = static_cast<std::size_t>(bar.count);
        gapBefore[i] = gap;
        gap = false;
        // Numbers count items with text, which is the count that f67baritemnumber also uses. An
        // entry with a position but no text takes a place in the bar without a number.
        if (entry.textLength > 0) ++numbered;
        fillItem(m, entry, bar.items[i], numbered);
        // Keeps the way back to the entry table. Separators are skipped, so the position in the
        // bar does not tell which entry an item came from.
        bar.entry[i] = i16(e);
        ++bar.count;
    }
    FormWindow& w = rc.formScreen.window;
    const bool narrow = (terminalProperties() & kPropNarrowMarks) != 0;
    const bool brackets = m.barBrackets != 0;
    std::int32_t n = 0;
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < bar.count; ++i) {
        const MenuItem& it = bar.items[static_cast<std::size_t>(i)];
        if (it.itemLength <= 0) continue;
        ++n;
        longest = std::max<std::int32_t>(longest, it.itemLength);
    }
    std::int32_t row = w.position.row;
    std::int32_t column = w.position.column;
    // A bar row or column never set counts as the first.
    const std::int32_t barRow = std::max<std::int32_t>(w.barRow, 1);
    const std::int32_t barColumn = std::max<std::int32_t>(w.barColumn, 1);
    std::int32_t spacing = 2;
    const std::int32_t itemWidth = longest + (brackets ? 2 : 0);
    // A spread bar gives the items equal columns as wide as the longest text and centres them in
    // the window. Otherwise the items follow one another from the given bar column.
    if (w.barSpread != 0) {
        row += barRow - 1;
        // Reads spacing by reference, so calling it again after the change gives the narrower
        // total. Five items of width 14 need 78 columns with spacing 2 and 74 with spacing 1. In a
        // window of 78 the first total is too wide, and the second is used.
        auto total = [&] { return n * itemWidth + (n - 1) * spacing; };
        if (total() + 1 >= w.width) spacing = 1;
        const std::int32_t t = total();
        std::int32_t shift = 1;
        if (t <= w.width) {
            const std::int32_t room = w.width - t;
            // Half the free room goes to the left, one column less when the room is even. For a
            // width of 78 and a total of 74 the room is 4 and the shift 1; a room of 5 gives 2. A
            // bar wider than the window keeps the shift of 1.
            shift = std::max(0, room / 2 - (room % 2 == 0 ? 1 : 0));
        }
        column += shift;
    } else {
        if (w.barColumnGiven != 0) column += barColumn - 1;
        row += barRow - 1;
    }
    const bool framed = rc.formOptions.has(FormOption::frame);
    // With a frame the bar moves in two columns and down one row, so that it lies inside the
    // border.
    if (framed) {
        column += 2;
        row += 1;
    }
    // itemPos is the position of the text, not of the bracket. This makes room for the opening
    // mark of the first item, which paintBar places to the left of that position.
    if (brackets) column += narrow ? 1 : 2;
    bar.row = i16(row);
    std::int32_t x = column;
    bool first = true;
    for (std::int32_t i = 0; i < bar.count; ++i) {
        MenuItem& it = bar.items[static_cast<std::size_t>(i)];
        if (it.itemLength <= 0) continue;
        // Narrow marks widen the gap by two columns, others by one. The first item with text gets
        // no gap, so the bar starts at the computed column.
        if (!first && gapBefore[static_cast<std::size_t>(i)]) x += narrow ? 2 : 1;
        first = false;
        it.itemPos = at(row, x);
        // An item must fit with its whole text: at column 75 with 8 characters it ends in column
        // 82 and is dropped if the window ends at 80. State 0 hides it and keeps it from being
        // selected, but x still advances past it.
        if (row < w.position.row || row > windowLastRow(w) || x + it.itemLength - 1 > windowRight(w))
            it.itemState = 0;
        if (w.barSpread != 0)
            x += longest + spacing + (brackets ? (narrow ? 2 : 4) : 0);
        else
            x += it.itemLength + 1;
    }
    // Counts the rows from the window's top to the bar, without the frame row and with one more
    // for brackets. A bar in the window's first row with brackets and no frame needs 2. Taking the
    // maximum keeps a larger value that was set before.
    const std::int32_t header = row - w.position.row + 1 - (framed ? 1 : 0) + (brackets ? 1 : 0);
    w.headerRows = i16(std::max<std::int32_t>(w.headerRows, header));
    assignLetters(bar.items, bar.count, true);
    for (std::int32_t i = 0; i < bar.count; ++i)
        bar.fits = bar.fits || bar.items[static_cast<std::size_t>(i)].itemState != 0;
    return bar;
}

// Builds the layout and paints nothing, so it can be called just to learn the size, as
// chooseOrOpen does. An unknown or empty menu gives a pull-down with count 0. Entries beyond
// kPullDownItems are not taken in.
PullDown f67buildpulldown(RunContext& rc, std::int16_t id, std::int16_t row, std::int16_t column,
                          std::int16_t lastRow)
{
    PullDown p;
    FormMenu& m = rc.formMenu;
    const MenuHeader* h = menuWithEntries(m, id);
    if (h == nullptr) return p;
    std::int32_t numbered = 0;
    std::int32_t longest = 0;
    for (std::int32_t e = h->firstEntry; e <= lastEntry(*h) && p.count < kPullDownItems; ++e) {
        MenuEntry& entry = m.entries[static_cast<std::size_t>(e - 1)];
        const auto i = static_cast<std::size_t>(p.count);
        // Unlike in the bar, a separator takes a row of its own here. It keeps state 0 and length
        // 0, so stepping, letters and mouse hits pass over it.
        if (entry.textPos == 0) {
            p.items[i] = MenuItem{};
            p.separator[i] = true;
        } else {
            if (entry.textLength > 0) ++numbered;
            fillItem(m, entry, p.items[i], numbered);
            longest = std::max<std::int32_t>(longest, p.items[i].itemLength);
        }
        p.entry[i] = i16(e);
        ++p.count;
    }
    const bool framed = rc.formOptions.has(FormOption::frame);
    // The box is as wide as the longest text plus the two side columns, with a minimum for short
    // texts. A longest text of 9 gives 11; a longest of 3 gives 6, or 8 when the form is framed.
    p.width = i16(std::max<std::int32_t>(longest, framed ? 6 : 4) + 2);
    p.height = i16(p.count + 2);
    const ScreenSize s = f62screensize();
    p.row = row;
    // Moves the box left until it fits the screen, but not past column 1. On 80 columns a box of
    // width 12 starts at column 69 at the latest.
    p.column = i16(std::clamp<std::int32_t>(column, 1, std::max(1, s.columns - p.width + 1)));
    for (std::int32_t i = 0; i < p.count; ++i) {
        MenuItem& it = p.items[static_cast<std::size_t>(i)];
        // The first entry lies one row below the top border, so entry i is on row p.row + 1 + i.
        // Callers that want an entry level with something on the screen pass the row above it.
        const std::int32_t r = p.row + 1 + i;
        it.itemPos = at(r, p.column + 1);
        if (r > lastRow) it.itemState = 0;
    }
    assignLetters(p.items, p.count, false);
    return p;
}

namespace {

// One interaction: the bar, the open pull-downs and the outcome.
class MenuSession {
public:
    // Must run before the first readKey, which overwrites the active keys on the screen state. The
    // session needs a screen, which f67menuinteract makes sure of beforehand.
    MenuSession(RunContext& rc, MenuBar& bar)
        : rc_(rc)
        , m_(rc.formMenu)
        , w_(rc.formScreen.window)
        , bar_(bar)
    {
        const ScreenState& s = screenState();
        startKeys_ = s.keyBlock.active;
        exitKeys_ = s.keyBlock.active;
        // The exit keys are the keys active before the menu, less those the menu uses itself. The
        // form's menu keys leave the set here, and the menus handle them separately.
        for (std::int32_t c = 0; c < kFirstNonKey; ++c) {
            if (i52inset(w_.menuKeys, c)) i52removeset(exitKeys_, c);
        }
        // Code 49, the end key, is not removed. If it was active when the session began it ends
        // the input as an exit key, ahead of the branches that test kCodeEnd.
        for (std::int32_t c : {15, 16, 33, 42, 48, 45, 46, 47}) i52removeset(exitKeys_, c);
        hasFields_ = rc.fieldTable.inputCount > 0;
    }

    // Runs the bar from item `current`, with its pull-down open first when
    // `openFirst`.
    void run(std::int32_t current, bool openFirst)
    {
        std::int32_t cur = current;
        bool open = openFirst;
        bool pullWasOpen = openFirst;
        for (;;) {
            if (open) {
                open = false;
                // The pull-downs run inside this call and come back with what to do next. toBar
                // opens another bar item at once, close returns to reading keys on the bar, and
                // the other results end the session.
                const Result r = openBarItem(cur);
                if (r.end == End::toBar) {
                    cur = r.barItem;
                    open = true;
                    pullWasOpen = true;
                    continue;
                }
                if (r.end != End::close) break;
                pullWasOpen = false;
            }
            paintBar(cur);
            // The cursor is put on the current item, or on the first one when cur is 0, so that
            // the index stays within the array.
            const Key k = readKey(bar_.items[static_cast<std::size_t>(std::max(cur, 1) - 1)].itemPos);
            if (k.lost) break;
            if (k.code < kFirstNonKey && i52inset(exitKeys_, k.code)) {
                exitWith(k);
                break;
            }
            if (k.code < kFirstNonKey && i52inset(w_.menuKeys, k.code)) {
                // A menu key leads back to the fields of the form. Without input fields there is
                // nowhere to go back to, and the key is ignored.
                if (hasFields_) break;
                continue;
            }
            if (k.code == kKeyEnter) {
                if (cur < 1) break;
                open = true;
            } else if (k.code == kKeyCancel || k.code == kCodeCancel2) {
                break;
            } else if ((k.code == kKeyCursor && k.sub == kSubLetter) || k.code == kCodeBarLetter) {
                if (const std::int32_t i = barItemWithLetter(k.letter); i > 0) {
                    cur = i;
                    open = true;
                }
            } else if (k.code == kKeyCursor && k.sub == kSubEnter) {
                open = cur > 0;
            } else if (k.code == kKeyCursor && k.sub == kSubDown) {
                // Down opens the pull-down if the item has one. An item without one would be
                // chosen by opening it, so here the key just moves on to the next item.
                if (cur > 0 && pullDownOf(bar_.items[static_cast<std::size_t>(cur - 1)]) != nullptr)
                    open = true;
                else
                    cur = nextBarItem(cur, 1);
            } else if (k.code == kKeyCursor && k.sub == kSubRight) {
                cur = nextBarItem(cur, 1);
            } else if (k.code == kKeyCursor && (k.sub == kSubLeft || k.sub == kSubBack)) {
                cur = nextBarItem(cur, -1);
            } else if (k.code == kKeyCursor && (k.sub == kSubNext || k.sub == kSubPrev)) {
                cur = nextBarItem(cur, k.sub == kSubNext ? 1 : -1);
                open = pullWasOpen;
            } else if (k.code == kCodeMouseRelease) {
                if (const std::int32_t i = barItemAt(mouse()); i > 0) {
                    cur = i;
                    open = true;
                } else if (hasFields_) {
                    break;
                }
            } else if (k.code == kCodeMousePress) {
                // A press only moves the highlight; the release is what opens the item.
                if (const std::int32_t i = barItemAt(mouse()); i > 0) cur = i;
            } else if (k.code == kCodeEnd) {
                if (i52inset(w_.menuKeys, kCodeEnd) || hasFields_) break;
            }
        }
        // Current item 0 matches no item, so the bar is left on the screen without a highlight
        // however the session ended.
        paintBar(0);
    }

    bool chosen() const { return chosen_; }
    bool exited() const { return exited_; }
    std::uint8_t exitCode() const { return exitCode_; }
    std::uint8_t exitSub() const { return exitSub_; }
    const ScreenPos& cursor() const { return cursor_; }

private:
    // chosen, exit and cancel end the whole interaction and pass up through the open levels. close
    // goes back one level. toBar closes the open pull-downs and goes on with another bar item.
    enum class End { chosen, exit, cancel, close, toBar };
    struct Result {
        End end = End::close;
        // Set only together with toBar and read only then.
        std::int32_t barItem = 0;
    };
    struct Key {
        std::uint8_t code = 0;
        std::uint8_t sub = 0;
        char letter = 0;
        // Set when the screen is no longer available after a read. The other members then say
        // nothing about what the user wanted, so callers test this first.
        bool lost = false;
    };

    const MenuHeader* pullDownOf(const MenuItem& it) const
    {
        return it.hasSubMenu != 0 ? menuWithEntries(m_, it.itemSubMenu) : nullptr;
    }

    // Reads one key for the bar or for a pull-down and brings it into a common form. It leaves the
    // widened key set active on the screen state; f67menuinteract puts the old one back after the
    // session.
    Key readKey(const ScreenPos& where)
    {
        ScreenState& s = screenState();
        Key k;
        // The menu's keys: every terminal key returns; the active keys gain
        // the menu keys, ENTER, CANCEL, the cursor, letter and end keys and
        // the mouse.
        KeyCodeSet active = startKeys_;
        // Built from the keys saved at the start, not from the current ones, so repeated calls
        // give the same set.
        for (std::size_t i = 0; i < active.size(); ++i) active[i] |= w_.menuKeys[i];
        for (std::int32_t c : {15, 16, 33, 42, 48, 49, 45, 46, 47}) i52addset(active, c);
        s.keyBlock.active = active;
        std::uint8_t modified = 0;
        ScreenPos cursor = where;
        for (;;) {
            VtOptions& o = s.vtOptions;
            o.inputMode = 1;
            o.nextFieldIsEnter = 0;
            o.acceptForwardKeys = 1;
            o.acceptBackwardKeys = 1;
            o.returnKeys.fill(0xFF);
            i57readkey(cursor, k.code, modified);
            // Tested straight after the read and before the key code is used, since a lost screen
            // has to end the menus instead of being taken for a key.
            if (s.screenAvailable == 0) {
                k.lost = true;
                break;
            }
            if (k.code != kCodeMousePress || s.lastKeyEvent[0] != kTermMousePress) break;
            // After a press the loop reads on until a release or CANCEL.
            do {
                o.inputMode = 1;
                o.returnKeys.fill(0xFF);
                i57readkey(cursor, k.code, modified);
            } while (s.screenAvailable != 0 && k.code != kCodeMouseRelease && k.code != kKeyCancel &&
                     k.code != kCodeCancel2);
            if (s.screenAvailable == 0) k.lost = true;
            break;
        }
        // Treats both mouse codes as a release, so the callers need just one branch for a click.
        if (k.code == kCodeMouseEnter) k.code = kCodeMouseRelease;
        k.sub = s.lastKeyEvent[0];
        k.letter = upper(static_cast<char>(s.lastKeyEvent[1]));
        // Keeps the last cursor position for the end of the session, where f72inputresult needs it
        // if the form has no input fields.
        cursor_ = cursor;
        // Clears the area to which paintItem writes the description of the current item. The next
        // paint writes the new one, so an item without a description does not show that of the
        // item before.
        i50cleararea(1, 6, 0);
        return k;
    }

    void exitWith(const Key& k)
    {
        exited_ = true;
        exitCode_ = k.code;
        // The sub-code has a meaning only for the cursor code. For other keys it is set to 0, so
        // that no value from the terminal event is carried along.
        exitSub_ = k.code == kKeyCursor ? k.sub : 0;
    }

    ScreenPos mouse() const
    {
        ScreenPos p = screenState().mousePos;
        // Item positions count from the screen's corner, so the mouse position is made absolute
        // before the two are compared.
        i50absolutepos(p);
        return p;
    }

    // Returns the 1-based item under the point, or 0. Only the text itself is a target: an item at
    // column 10 with 4 characters is hit in columns 10 to 13. Disabled and hidden items do not
    // react.
    template <std::size_t N>
    static std::int32_t itemAt(const std::array<MenuItem, N>& items, std::int32_t count, const ScreenPos& p)
    {
        for (std::int32_t i = 0; i < count; ++i) {
            const MenuItem& it = items[static_cast<std::size_t>(i)];
            if (it.itemState <= 0) continue;
            if (p.row == it.itemPos.row && p.column >= it.itemPos.column &&
                p.column < it.itemPos.column + it.itemLength)
                return i + 1;
        }
        return 0;
    }

    std::int32_t barItemAt(const ScreenPos& p) const { return itemAt(bar_.items, bar_.count, p); }

    std::int32_t barItemWithLetter(char letter) const
    {
        for (std::int32_t i = 0; i < bar_.count; ++i) {
            const MenuItem& it = bar_.items[static_cast<std::size_t>(i)];
            if (it.itemState > 0 && letter != 0 && letterOf(it) == letter) return i + 1;
        }
        return 0;
    }

    // The next (step 1) or previous (-1) enabled usable item, wrapping.
    template <std::size_t N>
    static std::int32_t step(const std::array<MenuItem, N>& items, std::int32_t count, std::int32_t cur,
                             std::int32_t dir)
    {
        if (count <= 0) return cur;
        std::int32_t i = std::clamp<std::int32_t>(cur, 0, count);
        // From no current item, stepping back has to reach the last one. With 3 items the start
        // becomes 4, and the formula below gives 3; starting from 0 it would give 2.
        if (i == 0 && dir < 0) i = count + 1;
        for (std::int32_t k = 0; k < count; ++k) {
            // Both directions wrap within 1 to count. With 3 items, forward from 3 gives 1 and
            // back from 1 gives 3.
            i = dir > 0 ? (i % count) + 1 : ((i - 2 + count) % count) + 1;
            if (items[static_cast<std::size_t>(i - 1)].itemState > 0) return i;
        }
        // No item is enabled, so the position stays as it was. A caller that passed 0 gets 0 and
        // has no current item.
        return cur;
    }

    std::int32_t nextBarItem(std::int32_t cur, std::int32_t dir) const
    {
        return step(bar_.items, bar_.count, cur, dir);
    }

    void paintItem(const MenuItem& it, bool current) const
    {
        if (it.itemLength <= 0 || it.itemState == 0) return;
        // The current item is tested first, so its highlight takes precedence over the disabled
        // look.
        const std::uint8_t element = current            ? kElementCurrent
                                     : it.itemState < 0 ? kElementDisabled
                                                        : kElementItem;
        writeCells(std::span<const char>(it.itemText.data(), static_cast<std::size_t>(it.itemLength)),
                   it.itemPos.row, it.itemPos.column, element);
        if (current && it.itemDescLength > 0) {
            i50writetext(it.itemDesc, it.itemDescLength, ScreenPos{1, 6, 1, 1}, ScreenAttr{kElementItem, 0});
        }
    }

    void paintBar(std::int32_t cur) const
    {
        const bool narrow = (terminalProperties() & kPropNarrowMarks) != 0;
        for (std::int32_t i = 0; i < bar_.count; ++i) {
            const MenuItem& it = bar_.items[static_cast<std::size_t>(i)];
            if (it.itemLength <= 0 || it.itemState == 0) continue;
            if (m_.barBrackets != 0) {
                // Must match the columns that f67buildbar reserved. A text of 4 characters at
                // column 10 has its marks at columns 8 and 15, or at 9 and 14 with narrow marks.
                const std::int32_t gapCols = narrow ? 1 : 2;
                writeCells("[", it.itemPos.row, it.itemPos.column - gapCols, kElementFrame);
                writeCells("]", it.itemPos.row, it.itemPos.column + it.itemLength + gapCols - 1,
                           kElementFrame);
            }
            paintItem(it, i + 1 == cur);
        }
    }

    // Draws the border, the separators and a blank inside, which wipes out the entry texts.
    // paintPullDown has to follow before the next key is read.
    void drawFrame(const PullDown& p) const
    {
        const std::int32_t inner = p.width - 2;
        std::string top(static_cast<std::size_t>(p.width), static_cast<char>(kLineHorizontal));
        std::string bottom = top;
        top.front() = static_cast<char>(kCornerTopLeft);
        top.back() = static_cast<char>(kCornerTopRight);
        bottom.front() = static_cast<char>(kCornerBottomLeft);
        bottom.back() = static_cast<char>(kCornerBottomRight);
        writeCells(top, p.row, p.column, kElementFrame);
        for (std::int32_t i = 0; i < p.count; ++i) {
            const std::int32_t r = p.row + 1 + i;
            const std::string side(1, static_cast<char>(kLineVertical));
            writeCells(side, r, p.column, kElementFrame);
            writeCells(side, r, p.column + p.width - 1, kElementFrame);
            if (p.separator[static_cast<std::size_t>(i)]) {
                writeCells(std::string(static_cast<std::size_t>(inner), static_cast<char>(kLineHorizontal)),
                           r, p.column + 1, kElementFrame);
            } else {
                writeCells(std::string(static_cast<std::size_t>(inner), ' '), r, p.column + 1, kElementItem);
            }
        }
        writeCells(bottom, p.row + p.height - 1, p.column, kElementFrame);
    }

    void paintPullDown(const PullDown& p, std::int32_t cur) const
    {
        for (std::int32_t i = 0; i < p.count; ++i)
            paintItem(p.items[static_cast<std::size_t>(i)], i + 1 == cur);
    }

    // Entry numbers count from 1 and must be valid; those kept in the bar and the pull-downs come
    // from the loops that built them.
    void setText(MenuTextSlot slot, std::int16_t entry)
    {
        rc_.names[static_cast<std::size_t>(slot)] =
            f67definitiontext(m_, m_.entries[static_cast<std::size_t>(entry - 1)]);
    }

    // Level 2 is the first pull-down below the bar and gets the slot level2, level 3 the one after
    // it. This needs the level slots to be consecutive values in MenuTextSlot.
    static MenuTextSlot levelSlot(std::int32_t level)
    {
        return static_cast<MenuTextSlot>(static_cast<std::int32_t>(MenuTextSlot::level2) + level - 2);
    }

    // Makes the choice look to the rest of the form as if the entry's key had been pressed. An
    // entry without a valid key gives UNKNOWN and keyFromMenu 0. The name is cut or blank-padded
    // to the size of lastKeyName.
    void endingKey(std::int16_t index)
    {
        const EntryKey key = f67entrykey(index);
        FormInputState& in = rc_.formScreen.input;
        in.lastKeyCode = key.code;
        in.lastKeySub = key.subcode;
        in.keyFromMenu = key.known ? 1 : 0;
        rc_.lastKeyName.fill(' ');
        std::copy_n(key.name.begin(), std::min(key.name.size(), rc_.lastKeyName.size()),
                    rc_.lastKeyName.begin());
    }

    // Opens bar item cur: its pull-down, or the item itself is chosen.
    Result openBarItem(std::int32_t cur)
    {
        if (cur < 1) return Result{End::close};
        const auto ui = static_cast<std::size_t>(cur - 1);
        const MenuItem& it = bar_.items[ui];
        if (it.itemState <= 0) return Result{End::close};
        if (pullDownOf(it) != nullptr) {
            // The box starts directly under the bar, one row lower with brackets. Its column is
            // one left of the item, so that the side border takes that column and the entry texts
            // line up with the item's text.
            const std::int16_t top = i16(bar_.row + 1 + (m_.barBrackets != 0 ? 1 : 0));
            PullDown p = f67buildpulldown(rc_, it.itemSubMenu, top, i16(it.itemPos.column - 1),
                                          i16(windowLastRow(w_)));
            const Result r = pullDownLoop(2, p, cur, false);
            // The names are filled in on the way back up: the entry chosen at the bottom sets its
            // own slots, and each level above adds the entry that led there. After a cancel none
            // of them is touched.
            if (r.end == End::chosen) setText(MenuTextSlot::bar, bar_.entry[ui]);
            return r;
        }
        paintBar(cur);
        setText(MenuTextSlot::bar, bar_.entry[ui]);
        if (!chosen_) setText(MenuTextSlot::chosen, bar_.entry[ui]);
        endingKey(it.itemKey);
        chosen_ = true;
        return Result{End::chosen};
    }

    // Chooses entry cur of pull-down p at `level`, or opens its sub-menu.
    Result chooseOrOpen(std::int32_t level, const PullDown& p, std::int32_t cur, std::int32_t barCur)
    {
        const auto ui = static_cast<std::size_t>(cur - 1);
        const MenuItem& it = p.items[ui];
        if (it.itemState <= 0) return Result{End::close};
        // A sixth level is not opened: the entry is chosen itself.
        if (level < kMenuLevels && pullDownOf(it) != nullptr) {
            // This first layout serves to learn the width; its column is a placeholder. The
            // position can be settled only once the width is known, and then the pull-down is
            // built again.
            PullDown sub =
                f67buildpulldown(rc_, it.itemSubMenu, i16(it.itemPos.row - 1), 0, i16(windowLastRow(w_)));
            // The sub-menu opens to the right if it fits. A parent at column 10 with width 12 puts
            // it at 22, and a width of 15 then ends at column 36. If the window ends before that,
            // it goes to the left, here at -5, which becomes 1. Once a level has opened to the
            // left, the deeper ones do too.
            std::int32_t right = p.column + p.width;
            const bool fitsRight = right + sub.width - 1 <= windowRight(w_);
            const bool left = p.onLeft || !fitsRight;
            std::int32_t column = left ? p.column - sub.width : right;
            // The row is one above the parent entry, so the sub-menu's first entry is level with
            // it: for an entry in row 8 the box starts in row 7.
            sub = f67buildpulldown(rc_, it.itemSubMenu, i16(it.itemPos.row - 1), i16(std::max(1, column)),
                                   i16(windowLastRow(w_)));
            sub.onLeft = left;
            const Result r = pullDownLoop(level + 1, sub, barCur, true);
            if (r.end == End::chosen) setText(levelSlot(level), p.entry[ui]);
            return r;
        }
        setText(MenuTextSlot::chosen, p.entry[ui]);
        setText(levelSlot(level), p.entry[ui]);
        endingKey(it.itemKey);
        chosen_ = true;
        return Result{End::chosen};
    }

    std::int32_t entryWithLetter(const PullDown& p, char letter) const
    {
        for (std::int32_t i = 0; i < p.count; ++i) {
            const MenuItem& it = p.items[static_cast<std::size_t>(i)];
            if (it.itemState > 0 && letter != 0 && letterOf(it) == letter) return i + 1;
        }
        return 0;
    }

    // Runs one open pull-down until it is left. Levels nest by recursion through chooseOrOpen, and
    // barCur is passed down unchanged so that any level can move to a neighbour on the bar.
    Result pullDownLoop(std::int32_t level, PullDown& p, std::int32_t barCur, bool deeper)
    {
        (void)deeper;
        ScreenSaveStack& stack = rc_.formScreen.saveStack;
        // The area is saved before the frame is drawn over it. The returns from the key loop pass
        // through close, which takes this entry off again; a return that went around it would
        // leave the stack one level too deep.
        f67savepush(stack, p.row, p.column, p.height, p.width);
        drawFrame(p);
        std::int32_t cur = step(p.items, p.count, 0, 1);
        if (cur > 0 && p.items[static_cast<std::size_t>(cur - 1)].itemState <= 0) cur = 0;
        auto close = [&](Result r) {
            f67savepop(stack);
            return r;
        };
        auto toBar = [&](std::int32_t dir) { return Result{End::toBar, nextBarItem(barCur, dir)}; };
        for (;;) {
            paintBar(barCur);
            paintPullDown(p, cur);
            const ScreenPos where =
                cur > 0 ? p.items[static_cast<std::size_t>(cur - 1)].itemPos : at(p.row, p.column);
            const Key k = readKey(where);
            if (k.lost) return close(Result{End::cancel});
            if (k.code < kFirstNonKey && i52inset(exitKeys_, k.code)) {
                exitWith(k);
                return close(Result{End::exit});
            }
            if (k.code < kFirstNonKey && i52inset(w_.menuKeys, k.code)) {
                if (hasFields_) return close(Result{End::cancel});
                continue;
            }
            Result r{End::close};
            bool act = false;
            if (k.code == kKeyEnter) {
                if (cur < 1) return close(Result{End::close});
                act = true;
            } else if (k.code == kKeyCancel || k.code == kCodeCancel2) {
                return close(Result{End::cancel});
            } else if (k.code == kKeyCursor && k.sub == kSubLetter) {
                if (const std::int32_t i = entryWithLetter(p, k.letter); i > 0) {
                    cur = i;
                    act = true;
                }
            } else if (k.code == kCodeBarLetter) {
                if (const std::int32_t i = barItemWithLetter(k.letter); i > 0)
                    return close(Result{End::toBar, i});
            } else if (k.code == kKeyCursor && (k.sub == kSubUp || k.sub == kSubDown)) {
                cur = step(p.items, p.count, cur, k.sub == kSubDown ? 1 : -1);
            } else if (k.code == kKeyCursor && k.sub == kSubRight) {
                // Right opens a sub-menu if there is one. From any other entry it moves to the
                // next bar item, also from a deeper level, which closes the levels in between.
                if (cur > 0 && level < kMenuLevels &&
                    pullDownOf(p.items[static_cast<std::size_t>(cur - 1)]) != nullptr)
                    act = true;
                else
                    return close(toBar(1));
            } else if (k.code == kKeyCursor && k.sub == kSubLeft) {
                // In the first pull-down, left goes to the previous bar item. In a sub-menu it
                // just closes that level and the parent goes on.
                return close(level == 2 ? toBar(-1) : Result{End::close});
            } else if (k.code == kKeyCursor && (k.sub == kSubNext || k.sub == kSubPrev)) {
                const std::int32_t dir = k.sub == kSubNext ? 1 : -1;
                // Next and previous change the bar item at the first level. In a sub-menu they
                // walk through the entries, as down and up do.
                if (level == 2) return close(toBar(dir));
                cur = step(p.items, p.count, cur, dir);
            } else if ((k.code == kKeyCursor && k.sub == kSubBack) || k.code == kCodeEnd) {
                return close(Result{End::close});
            } else if (k.code == kCodeMouseRelease || k.code == kCodeMousePress) {
                const ScreenPos mp = mouse();
                if (const std::int32_t i = itemAt(p.items, p.count, mp); i > 0) {
                    cur = i;
                    // A press only highlights the entry and the release acts on it. A click on
                    // neither an entry nor a bar item changes nothing.
                    act = k.code == kCodeMouseRelease;
                } else if (const std::int32_t b = barItemAt(mp); b > 0) {
                    return close(Result{End::toBar, b});
                }
            }
            if (!act) continue;
            // A letter or the mouse may just have moved cur, so the highlight is brought up to
            // date before a sub-menu opens beside it.
            paintPullDown(p, cur);
            r = chooseOrOpen(level, p, cur, barCur);
            // A closed sub-menu comes back here and this level stays open. The frame wipes the
            // inside, and the top of the loop paints the entries again. The other results are
            // handed to the level above.
            if (r.end == End::close) {
                drawFrame(p);
                continue;
            }
            return close(r);
        }
    }

    // References into the caller's form and bar, which must outlive the session. Choices are
    // written through them, so the form already holds its texts and key when run returns.
    RunContext& rc_;
    FormMenu& m_;
    FormWindow& w_;
    MenuBar& bar_;
    KeyCodeSet startKeys_{};
    KeyCodeSet exitKeys_{};
    bool hasFields_ = false;
    bool chosen_ = false;
    bool exited_ = false;
    std::uint8_t exitCode_ = 0;
    std::uint8_t exitSub_ = 0;
    ScreenPos cursor_{};
};

// The first bar item of the interaction from the input state; -1 stops.
std::int32_t firstItem(const RunContext& rc, const MenuBar& bar)
{
    const FormInputState& in = rc.formScreen.input;
    const FormWindow& w = rc.formScreen.window;
    std::int32_t item = 0;
    // State 2 starts from the mouse position and state 1 from a given item number. Other states
    // take the letter of the last key event.
    switch (in.menuState) {
    case 2: {
        ScreenPos p = screenState().mousePos;
        i50absolutepos(p);
        // Only the mouse case can give -1. A click beside the enabled items means no menu was
        // asked for, while an unmatched number or letter gives 0 and lets the caller choose the
        // start.
        item = -1;
        for (std::int32_t i = 0; i < bar.count; ++i) {
            const MenuItem& it = bar.items[static_cast<std::size_t>(i)];
            if (it.itemState > 0 && p.row == it.itemPos.row && p.column >= it.itemPos.column &&
                p.column < it.itemPos.column + it.itemLength)
                item = i + 1;
        }
        return item;
    }
    case 1:
        item = in.menuNumber;
        // A disabled or hidden item is not a valid start. It gives 0, and the bar then begins at a
        // default item.
        if (item >= 1 && item <= bar.count && bar.items[static_cast<std::size_t>(item - 1)].itemState <= 0)
            item = 0;
        break;
    default: {
        const char letter = upper(static_cast<char>(screenState().lastKeyEvent[1]));
        item = 0;
        for (std::int32_t i = 0; i < bar.count && letter != 0; ++i) {
            const MenuItem& it = bar.items[static_cast<std::size_t>(i)];
            if (it.itemState > 0 && letterOf(it) == letter) {
                item = i + 1;
                break;
            }
        }
        break;
    }
    }
    // On a menu request the limit is the size of the item array, otherwise the number of items
    // actually in the bar.
    if (w.menuRequest != 0) {
        if (item < 1 || item > kBarItems) item = 0;
    } else if (item < 1 || item > bar.count) {
        item = 0;
    }
    return item;
}

} // namespace

// Returns true when an entry was chosen or an exit key pressed and false after a cancel; the early
// returns have their own results. The same value is pushed for the running program, so the returns
// go through finish.
bool f67menuinteract(ExecContext& ec, RunContext& rc)
{
    ScreenSaveStack& stack = rc.formScreen.saveStack;
    // These three values are put back by finish, so the caller finds the save stack as it was,
    // whatever the menus did to it.
    const std::int16_t keptDepth = stack.saveDepth;
    const std::int16_t keptNext = stack.nextSave;
    const std::int16_t keptCapacity = stack.saveCapacity;
    FormWindow& w = rc.formScreen.window;
    FormInputState& in = rc.formScreen.input;
    auto finish = [&](bool result) {
        w.menuRequest = 0;
        stack.saveDepth = keptDepth;
        stack.nextSave = keptNext;
        stack.saveCapacity = keptCapacity;
        d72pushbool(ec, rc, result);
        return result;
    };
    if (screenless()) {
        d72rterror(msg::kNeedsTerminal, ec, rc);
        return finish(true);
    }
    if (rc.formOptions.has(FormOption::printForm)) return finish(true);
    MenuBar bar = f67buildbar(rc);
    if (!bar.exists) {
        // A form that offers nothing but cancel may lack a bar without an error. In state 4 the
        // result is still true.
        if (!f62cancelonly(rc)) d72rterror(msg::kMenuBarEmpty, ec, rc);
        return finish(in.menuState == 4);
    }
    if (!bar.fits) {
        if (!rc.formOptions.has(FormOption::noInput)) d72rterror(msg::kMenuBarNoFit, ec, rc);
        return finish(in.menuState == 4);
    }
    // State 4 goes no further than the tests above: the bar exists and fits, and no key is read.
    if (in.menuState == 4) return finish(true);
    std::int32_t item = firstItem(rc, bar);
    if (item < 0) return finish(false);
    bool openFirst = false;
    if (item < 1) {
        // Without a usable start the bar begins at its first item with text, or at the first
        // enabled one if that is disabled. openFirst stays false, so the user sees the bar before
        // anything opens.
        item = f67baritemnumber(bar, 1);
        for (std::int32_t i = 0; i < bar.count && item == 0; ++i) {
            if (bar.items[static_cast<std::size_t>(i)].itemState > 0) item = i + 1;
        }
    } else {
        // A menu request only moves to the bar. Otherwise the item was picked by number, letter or
        // mouse, and its pull-down opens right away.
        openFirst = w.menuRequest == 0;
    }
    ScreenState& s = screenState();
    // A copy, taken before the session changes the active keys and written back afterwards, so the
    // fields of the form get their own keys again.
    const FunctionKeyBlock keptKeys = s.keyBlock;
    {
        // Clears the last key to the unknown one, code 42 with sub-code 0. After a cancel this is
        // what remains, and no older key can be taken for the outcome of the menu.
        const EntryKey none = f67entrykey(0);
        in.lastKeyCode = none.code;
        in.lastKeySub = none.subcode;
        in.keyFromMenu = 0;
    }
    f67savemenu(stack);
    MenuSession session(rc, bar);
    session.run(item, openFirst);
    while (stack.saveDepth > kSaveWindowLevels) f67savepop(stack);
    const bool result = session.chosen() || session.exited();
    // An exit key replaces the cleared values and is marked as not coming from the menu. For a
    // chosen entry endingKey has already stored the key, so nothing is done here.
    if (session.exited()) {
        in.lastKeyCode = session.exitCode();
        in.lastKeySub = session.exitSub();
        in.keyFromMenu = 0;
        f62setlastkeyname(rc, session.exitCode(), session.exitSub());
    }
    // With no input fields the menu is the form's whole input, so the result of the input is set
    // here from the last cursor position.
    if (rc.fieldTable.inputCount == 0) f72inputresult(rc, session.cursor());
    s.keyBlock = keptKeys;
    // The shortcut applies to one interaction: the option is taken back, the message area cleared
    // and the messages released.
    if (rc.formOptions.has(FormOption::menuShortcut)) {
        rc.formOptions.menuByOption = 0;
        i50cleararea(1, 6, 0);
        for (Handle& slot : rc.messageSlots) {
            d70release(rc, slot);
            // Nulling the slot after the release keeps a later pass over the slots from releasing
            // the same handle again.
            slot = kNullHandle;
        }
    }
    return finish(result);
}
