// The menu definitions of a form: the loader that follows their chain in the
// form's code, group 31, the check of the action bar and the mnemonic
// letters.
#include "vfc67_menus.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vfc60_context.h"
#include "vfc60_dispatch.h"
#include "vfc62_window.h"
#include "vfc67_menuinteract.h"
#include "vin52_layoutkeys.h"

namespace {

// Loads a form's menu definitions from its code into rc.formMenu, finds and checks them, and gives
// menu items their mnemonic letters. f67opmenu dispatches the group 31 sub-operations: sub-op 5
// sets rc.menuDefOffset, which must be in place before sub-op 9 loads the chain starting there.
// For each link of the chain f67menuload calls readHead, then readEntry and storeEntry entry by
// entry, while readEntry runs the entry's code blocks through DefinitionReader. The tables of
// FormMenu fill from front to back, and a load sets menuLoaded to 1 only at its end and without an
// error. f67assignletters works on the items it is handed and uses no form state.
constexpr std::int32_t kMenuGroup = 31;
// A code word holds the group in its low byte and the sub-op in its high byte, so this one is 31 +
// 2 * 256 = 543.
constexpr std::int16_t kDefinitionWord = kMenuGroup | (2 << 8); // group 31 sub-op 2
constexpr std::int16_t kNextWord = 8 | (26 << 8);               // group 8 sub-op 26, then the next offset
// The highest value nextText may reach. As nextText is the 1-based position of the next free
// character, the last text ends at 9998 at the latest.
constexpr std::int32_t kTextLimit = 9999;
// Counts the characters tried, not the items. Without a bound the backtracking could grow
// exponentially with the number of items.
constexpr std::int32_t kSearchSteps = 10000;
// One of these keys in the terminal's key set is enough for f67opmenu to go on.
constexpr std::array<std::int32_t, 4> kCursorKeys{53, 54, 55, 56};

std::int16_t i16(std::int32_t v) { return static_cast<std::int16_t>(v); }

// Reads words of the current module and runs its code blocks in a nested
// loop; every failure is reported and ends the load.
class DefinitionReader {
public:
    // The reader keeps references only, so ec, rc and cache have to outlive it.
    DefinitionReader(ExecContext& ec, RunContext& rc, CodeCache& cache)
        : ec_(ec)
        , rc_(rc)
        , cache_(cache)
    {
    }

    // Word `offset` of the module (relative to the code base).
    bool word(std::int32_t offset, std::int16_t& value)
    {
        // d60operand counts from the instruction at ip, so the module offset is turned into a
        // distance from it: with codeBase 1000, ip 1200 and offset 50 the distance is -150, which
        // leads to word 1050.
        return d60operand(ec_, rc_, cache_, rc_.codeBase + offset - rc_.ip, value);
    }

    // Runs the block from word `offset` to its end and moves offset past it.
    bool block(std::int32_t& offset)
    {
        StatementLoop loop = f60statementloop();
        if (loop == nullptr) {
            d60unknownop(kMenuGroup, 9, ec_, rc_);
            return false;
        }
        // The nested loop runs on the same ip as the instruction that started the load, so ip is
        // saved here and put back before any result is judged.
        const std::int32_t back = rc_.ip;
        rc_.ip = rc_.codeBase + offset;
        loop(ec_, rc_, cache_);
        offset = rc_.ip - rc_.codeBase;
        rc_.ip = back;
        // In these two cases running stays as the nested loop left it, and the false return makes
        // the load give up.
        if (ec_.errorFlag != 0 || rc_.switchPending != 0) return false;
        rc_.running = 1;
        return true;
    }

    // The string the block left, cut to `limit` characters.
    std::string popText(std::size_t limit)
    {
        Handle h = kNullHandle;
        std::int32_t length = 0;
        std::string text;
        if (d72popstring(ec_, rc_, h, length)) {
            const auto bytes = d70valueaddr(rc_, h);
            text.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min<std::size_t>(bytes.size(), limit)));
        }
        // The handle is released only after its characters have been copied into text.
        d70release(rc_, h);
        return text;
    }

    bool popTruth() { return d72popbool(rc_); }
    bool failed() const { return ec_.errorFlag != 0; }

private:
    ExecContext& ec_;
    RunContext& rc_;
    CodeCache& cache_;
};

// One entry definition as the code gives it.
struct EntryDefinition {
    bool separator = false;
    std::string text;
    // The defaults describe an entry whose optional parts are left out: -1 is no sub-menu, 0 no
    // key, and an entry without a condition block is enabled.
    std::int16_t subMenu = -1;
    std::int16_t entryKey = 0;
    bool enabled = true;
    std::string description;
};

// Reads the entry definition at `offset` and moves offset past it. A word
// in front of each code block is passed over.
bool readEntry(DefinitionReader& r, std::int32_t& offset, EntryDefinition& e)
{
    // Each optional part is announced by a word that is 0 when the part follows; any other value
    // means it is absent. In the first word 0 marks a separator instead, which has no further
    // parts.
    std::int16_t w = 0;
    if (!r.word(offset++, w)) return false;
    if (w == 0) {
        e.separator = true;
        return true;
    }
    if (!r.word(offset++, w)) return false;
    if (w == 0 && !r.word(offset++, e.subMenu)) return false;
    if (!r.word(offset++, w)) return false;
    if (w == 0 && !r.word(offset++, e.entryKey)) return false;
    ++offset;
    if (!r.block(offset)) return false;
    e.text = r.popText(kMenuEntryText);
    if (e.subMenu >= 0) {
        // Makes room for the two full stops. A text of up to kMenuEntryText - 2 characters stays
        // whole; a longer one gives up its last two, so text and mark together stay within
        // kMenuEntryText.
        if (e.text.size() >= kMenuEntryText - 1) e.text.resize(e.text.size() - 2);
        e.text += "..";
    }
    if (!r.word(offset++, w)) return false;
    // The condition block runs here, during the load, and only its truth value is kept with the
    // entry.
    if (w == 0) {
        ++offset;
        if (!r.block(offset)) return false;
        e.enabled = r.popTruth();
    }
    if (!r.word(offset++, w)) return false;
    if (w == 0) {
        ++offset;
        if (!r.block(offset)) return false;
        e.description = r.popText(kMenuDescText);
    }
    return true;
}

// Stores a read entry as entry number nextEntry; false after an error.
bool storeEntry(ExecContext& ec, RunContext& rc, FormMenu& m, EntryDefinition e)
{
    // nextEntry is a 1-based number, hence the - 1. The slot is reset before use, and a separator
    // simply stays in that reset state.
    MenuEntry& entry = m.entries[static_cast<std::size_t>(m.nextEntry - 1)];
    entry = MenuEntry{};
    if (!e.separator) {
        // Only the last "&" is the mark; an earlier one stays in the text. The position is 1-based
        // and fits the text after the "&" is gone: "Sa&ve" has amp 2, so mnemonic is 3, the "v" of
        // "Save".
        if (const auto amp = e.text.rfind('&'); amp != std::string::npos) {
            entry.mnemonic = static_cast<std::uint8_t>(amp + 1);
            e.text.erase(amp, 1);
        }
        const auto textLength = static_cast<std::int32_t>(e.text.size());
        const auto descLength = static_cast<std::int32_t>(e.description.size());
        // Both texts are checked together before either is stored, so a refused entry leaves
        // nextText alone. With nextText at 9980, 19 more characters still fit and 20 do not.
        if (m.nextText + textLength + descLength > kTextLimit) {
            d72rterror(msg::kMenuTextsFull, ec, rc);
            return false;
        }
        auto put = [&m](const std::string& s) {
            const std::int16_t at = m.nextText;
            std::copy(s.begin(), s.end(), m.texts.begin() + (at - 1));
            m.nextText = i16(m.nextText + static_cast<std::int32_t>(s.size()));
            return at;
        };
        entry.textPos = put(e.text);
        entry.textLength = i16(textLength);
        entry.entryKey = e.entryKey;
        entry.subMenu = e.subMenu < 0 ? std::int16_t{-1} : e.subMenu;
        entry.enabled = e.enabled ? 1 : 0;
        if (descLength > 0) entry.descPos = put(e.description);
        entry.descLength = i16(descLength);
    }
    // nextEntry stops at kMenuEntries, which keeps the slot index above in range. An entry that
    // lands in the last slot is stored, but the table is then reported as full and the load ends.
    if (m.nextEntry < kMenuEntries) {
        ++m.nextEntry;
        return true;
    }
    d72rterror(msg::kMenuEntriesFull, ec, rc);
    return false;
}

// The definition at `offset`: where its entry count lies and where the next
// definition starts (0 none). False when it is no definition.
struct DefinitionHead {
    std::int16_t id = 0;
    std::int32_t countAt = 0;
    std::int32_t next = 0;
};

bool readHead(DefinitionReader& r, std::int32_t offset, DefinitionHead& head)
{
    // A definition starts with its own word and its id. Then come either the link word, the next
    // offset, one more word and the count, or just one word and the count, so the count lies at
    // offset + 5 with a link and at offset + 3 without.
    std::int16_t w = 0;
    if (!r.word(offset, w) || w != kDefinitionWord) return false;
    if (!r.word(offset + 1, head.id) || !r.word(offset + 2, w)) return false;
    if (w == kNextWord) {
        std::int16_t next = 0;
        if (!r.word(offset + 3, next)) return false;
        // A next offset of 0 or less ends the chain, just as a missing link does.
        head.next = next > 0 ? next : 0;
        head.countAt = offset + 5;
    } else {
        head.next = 0;
        head.countAt = offset + 3;
    }
    return true;
}

// C, H, I, M, Q, S and Y are left out for the bar, so an item marked at one of them gets its
// letter from the search instead.
bool barLetter(char c)
{
    constexpr std::string_view kBarLetters = "ABDEFGJKLNOPRTUVWXZ";
    return kBarLetters.find(c) != std::string_view::npos;
}

// Converts a to z only, whatever the locale; other characters pass unchanged, and both letter sets
// refuse them.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::int32_t f67linkcheck() { return 219020707; }

// Copied from a constant: an assigned FormMenu{} is built on the stack first,
// faulting in three pages of it at every run's start.
void f67menuinit(FormMenu& menu)
{
    static constexpr FormMenu kNoMenus{};
    menu = kNoMenus;
}

std::int16_t f67findmenu(const FormMenu& menu, std::int16_t id, bool& hasText)
{
    std::int16_t found = 0;
    hasText = false;
    const std::int32_t count = std::clamp<std::int32_t>(menu.menuCount, 0, kMenuHeaders);
    for (std::int32_t k = 1; k <= count; ++k) {
        const MenuHeader& h = menu.menus[static_cast<std::size_t>(k - 1)];
        if (h.menuId != id) continue;
        // The loop goes on after a match: a later menu with the same id replaces the number, while
        // hasText gathers over all of them.
        found = i16(k);
        for (std::int32_t e = h.firstEntry; e < h.firstEntry + h.entryCount; ++e) {
            if (e >= 1 && e <= kMenuEntries && menu.entries[static_cast<std::size_t>(e - 1)].textLength > 0)
                hasText = true;
        }
    }
    return found;
}

void f67menuload(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    FormMenu& m = rc.formMenu;
    // The old menus are wiped before anything is read, so even a load that fails at once leaves
    // none of them behind.
    f67menuinit(m);
    if (rc.menuDefOffset <= 0) return;
    DefinitionReader r(ec, rc, cache);
    DefinitionHead head;
    std::int32_t at = rc.menuDefOffset;
    // A word that is no definition ends the chain without an error. A chain that leads back to
    // itself ends as well, through the error for too many menus.
    while (readHead(r, at, head)) {
        if (m.menuCount >= kMenuHeaders) {
            d72rterror(msg::kMenusFull, ec, rc);
            return;
        }
        std::int16_t count = 0;
        if (!r.word(head.countAt, count)) return;
        MenuHeader& h = m.menus[static_cast<std::size_t>(m.menuCount)];
        // The header is counted before its entries are read, so after a failure halfway it stands
        // with the entries reached so far, and menuLoaded is not set.
        ++m.menuCount;
        h.menuId = head.id;
        h.firstEntry = m.nextEntry;
        h.entryCount = 0;
        std::int32_t offset = head.countAt + 1;
        for (std::int32_t k = 0; k < count; ++k) {
            EntryDefinition e;
            if (!readEntry(r, offset, e)) return;
            ++h.entryCount;
            if (!storeEntry(ec, rc, m, std::move(e))) return;
        }
        if (head.next == 0) break;
        at = head.next;
    }
    // A failed entry has returned already, but readHead may have ended the loop because of a read
    // error, which r.failed() catches here.
    m.menuLoaded = r.failed() ? 0 : 1;
}

// Searches the code itself, not the loaded FormMenu, so it needs no load before it. It takes the
// first match, where f67findmenu takes the last.
std::int32_t f67finddef(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t id)
{
    if (rc.menuDefOffset <= 0) return -1;
    DefinitionReader r(ec, rc, cache);
    DefinitionHead head;
    std::int32_t at = rc.menuDefOffset;
    // A chain is at most as long as the menus a load takes.
    for (int k = 0; k <= kMenuHeaders && readHead(r, at, head); ++k) {
        if (head.id == id) return head.countAt;
        if (head.next == 0) break;
        at = head.next;
    }
    return -1;
}

void f67menucheck(ExecContext& ec, RunContext& rc)
{
    // Built before any option is looked at, because f67buildbar also changes the window's header
    // rows; a form to be printed gets that change too.
    const MenuBar bar = f67buildbar(rc);
    if (rc.formOptions.has(FormOption::printForm)) return;
    if (!bar.exists) {
        // When f62cancelonly holds, a missing bar is accepted, and so is one that does not fit.
        // The option noInput excuses only the second.
        if (!f62cancelonly(rc)) d72rterror(msg::kMenuBarEmpty, ec, rc);
        return;
    }
    if (!bar.fits && !rc.formOptions.has(FormOption::noInput) && !f62cancelonly(rc))
        d72rterror(msg::kMenuBarNoFit, ec, rc);
}

void f67barhome(FormWindow& window)
{
    window.barRow = 1;
    window.barColumn = 2;
    window.barColumnGiven = 0;
}

std::int32_t f67rectcells(std::int32_t row, std::int32_t column, std::int32_t height, std::int32_t width,
                          std::int32_t rows, std::int32_t columns)
{
    // On a screen of 24 rows and 80 columns, a rectangle of height 5 and width 10 at row 23,
    // column 75 shows 6 columns in 2 rows, so the result is 12. A start outside the screen gives
    // 0.
    if (row < 1 || column < 1 || column > columns || width < 1) return 0;
    const std::int32_t shown = std::min(width, columns - column + 1);
    const std::int32_t inRows = std::clamp(rows - row + 1, 0, std::max(height, 0));
    return shown * inRows;
}

void f67assignletters(std::span<LetterItem> items, bool bar)
{
    const auto n = static_cast<std::int32_t>(items.size());
    auto allowed = [bar](char c) { return bar ? barLetter(c) : (c >= 'A' && c <= 'Z'); };
    // The end of each text without its trailing blanks.
    std::vector<std::int32_t> last(items.size(), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto& t = items[static_cast<std::size_t>(i)].text;
        auto end = static_cast<std::int32_t>(t.size());
        while (end > 0 && t[static_cast<std::size_t>(end - 1)] == ' ') --end;
        last[static_cast<std::size_t>(i)] = end;
        items[static_cast<std::size_t>(i)].letter = 0;
    }
    // Indexed by the upper-case character, so two items cannot share a letter in different case.
    // Every letter given or taken back must be noted here.
    std::array<bool, 256> taken{};
    auto charAt = [&](std::int32_t i, std::int32_t pos) {
        return upper(items[static_cast<std::size_t>(i)].text[static_cast<std::size_t>(pos - 1)]);
    };
    auto slot = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(c)); };
    // 1. The marked letters, in item order.
    std::vector<bool> holdsMark(items.size(), false);
    for (std::int32_t i = 0; i < n; ++i) {
        LetterItem& it = items[static_cast<std::size_t>(i)];
        // A mark outside the text, or among its trailing blanks, counts as none. If two items mark
        // the same letter the earlier one gets it, and the later one is left to the search.
        if (it.marked < 1 || it.marked > last[static_cast<std::size_t>(i)]) continue;
        const char c = charAt(i, it.marked);
        if (!allowed(c) || taken[slot(c)]) continue;
        taken[slot(c)] = true;
        it.letter = it.marked;
        holdsMark[static_cast<std::size_t>(i)] = true;
    }
    // 2. The rest from the first item without a letter, with backtracking.
    std::int32_t first = 0;
    // Items in front of first keep their marked letters for good, since the search does not step
    // back past it.
    while (first < n &&
           (items[static_cast<std::size_t>(first)].letter != 0 || last[static_cast<std::size_t>(first)] == 0))
        ++first;
    if (first >= n) return;
    // The position from which each item is tried next. Take the unmarked pull-down texts "AB" and
    // "A": the first gets A and the second finds nothing, so the first is released, starts at 2
    // and takes B, and the second then gets A.
    std::vector<std::int32_t> start(items.size(), 1);
    std::vector<std::uint8_t> best(items.size(), 0);
    // Starts at -1 so that the first call of keepBest records even a state with no letter at all.
    std::int32_t bestPlaced = -1;
    auto placed = [&] {
        std::int32_t count = 0;
        for (const LetterItem& it : items) count += it.letter != 0 ? 1 : 0;
        return count;
    };
    auto keepBest = [&] {
        const std::int32_t count = placed();
        if (count <= bestPlaced) return;
        bestPlaced = count;
        for (std::int32_t i = 0; i < n; ++i)
            best[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)].letter;
    };
    auto release = [&](std::int32_t i) {
        LetterItem& it = items[static_cast<std::size_t>(i)];
        // The character is looked up through the letter position, so taken has to be cleared
        // before letter is.
        if (it.letter != 0) taken[slot(charAt(i, it.letter))] = false;
        it.letter = 0;
    };
    // The marked letters alone are the first candidate, to fall back on if the search never places
    // more.
    keepBest();
    std::int32_t steps = 0;
    std::int32_t i = first;
    bool complete = false;
    while (steps < kSearchSteps) {
        if (i >= n) {
            complete = true;
            break;
        }
        const auto ui = static_cast<std::size_t>(i);
        if (last[ui] == 0 || holdsMark[ui]) {
            ++i;
            continue;
        }
        bool found = false;
        for (std::int32_t p = start[ui]; p <= last[ui] && steps < kSearchSteps; ++p) {
            ++steps;
            const char c = charAt(i, p);
            if (c == ' ' || !allowed(c) || taken[slot(c)]) continue;
            taken[slot(c)] = true;
            items[ui].letter = static_cast<std::uint8_t>(p);
            found = true;
            break;
        }
        if (found) {
            keepBest();
            ++i;
            continue;
        }
        if (steps >= kSearchSteps) break;
        // Step back to the nearest earlier item that can try a further
        // character; the items passed over start again from their first.
        start[ui] = 1;
        std::int32_t j = i - 1;
        for (; j >= first; --j) {
            const auto uj = static_cast<std::size_t>(j);
            if (last[uj] == 0) continue;
            // An item can be retried if it still holds its mark, or if its text goes on behind its
            // present letter.
            if (holdsMark[uj] || (items[uj].letter != 0 && items[uj].letter < last[uj])) break;
            release(j);
            start[uj] = 1;
        }
        // No item is left to retry, so there is no assignment that serves every item.
        if (j < first) break;
        const auto uj = static_cast<std::size_t>(j);
        if (holdsMark[uj]) {
            // The mark is given up, and from now on the item is searched like the others, from its
            // first character.
            holdsMark[uj] = false;
            start[uj] = 1;
        } else {
            start[uj] = items[uj].letter + 1;
        }
        release(j);
        i = j;
    }
    // A search that was cut short or ran out leaves the items in the middle of backtracking, so
    // they get the best assignment back.
    if (complete) return;
    for (std::int32_t k = 0; k < n; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        items[uk].letter = best[uk];
    }
}

void f67opmenu(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    if (gCommonState != nullptr && !screenBatch()) {
        const RtKeySet& keys = screenState().termInfo.terminalKeys;
        // This check comes before every sub-op, including those that show nothing. It is left out
        // in batch mode and while there is no common state.
        if (std::none_of(kCursorKeys.begin(), kCursorKeys.end(),
                         [&](std::int32_t k) { return i52inset(keys, k); })) {
            d72rterror(msg::kNoCursorKeys, ec, rc);
            return;
        }
    }
    FormWindow& w = rc.formScreen.window;
    auto popInt = [&] {
        std::int32_t v = 0;
        // A value that cannot be converted counts as 0. For sub-op 5 that means no chain, as
        // f67menuload and f67finddef want an offset above 0.
        return d72popintconv(ec, rc, v) ? v : 0;
    };
    switch (subop) {
    case 1: f67menucheck(ec, rc); break;
    case 2: ++rc.ip; break; // a definition met in the flow: its id is no instruction
    case 5: rc.menuDefOffset = popInt(); break;
    case 7: f67menuinteract(ec, rc); break;
    case 8:
        // The column lies on top of the stack, so it has to be popped before the row.
        w.barColumn = i16(popInt());
        w.barRow = i16(popInt());
        break;
    case 9: f67menuload(ec, rc, cache); break;
    case 10: rc.formMenu.barBrackets = 1; break;
    case 11:
        w.barColumnGiven = d72popbool(rc) ? 1 : 0;
        rc.formMenu.barBrackets = 0;
        break;
    case 12: w.barSpread = d72popbool(rc) ? 1 : 0; break;
    case 13: rc.names.fill(blankName18()); break;
    case 14: {
        const std::int32_t offset = popInt();
        rc.formScreen.input.menuWord = i16(offset);
        f60runsubblock(ec, rc, cache, offset);
        break;
    }
    default: break; // 2, 3, 4, 6 and every other sub-op do nothing
    }
}
