// vin10: the editor's prefix area: the changed prefix fields read into the
// pending list of the view, and the pending texts parsed into commands.
#include "vin10_prefix.h"

#include <algorithm>
#include <string_view>

#include "common_state.h"
#include "input_field.h"
#include "vin11_keys.h"
#include "vin10_prefixparse.h"
#include "vin50_screen.h"

namespace {

using enum PrefixCommand;
using PrefixText = std::array<char, kPrefixWidth>;

// The "no command" text: a pending entry that holds it is dropped by i10cleanprefixes unless it is
// an excluded run.
constexpr PrefixText kNoCommand{'=', '=', '=', '='};
// A field that reads as four stars is skipped by i10readprefix, which leaves the pending entry of
// its line as it is.
constexpr PrefixText kMarked{'*', '*', '*', '*'};
constexpr auto kBodyArea = static_cast<std::uint8_t>(AreaKind::body);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits shown as the row's line number.
PrefixText numberText(std::int16_t number)
{
    PrefixText digits{};
    int n = std::clamp<int>(number, 0, 9999);
    for (int i = kPrefixWidth - 1; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return digits;
}

// A count of up to `digits` digits from text[from..]: digits up to the first
// "=", the first of them 1..9; every position "=" gives 1. False for any
// other character.
bool readCount(const PrefixText& text, std::size_t from, std::size_t digits, std::int16_t& count)
{
    count = 1;
    std::size_t i = from;
    int value = 0;
    while (i < text.size() && i < from + digits && isDigit(text[i])) {
        // A leading zero is refused, so a count that was typed is at least 1.
        if (i == from && text[i] == '0') return false;
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    // What follows the digits must be fill: "C12=" read from 1 gives 12, while "C1X=" fails, and
    // so does a digit beyond the permitted number.
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] != '=') return false;
    }
    if (i > from) count = static_cast<std::int16_t>(value);
    return true;
}

// S on an excluded run: S n shows its first n lines, S-n its last n, S alone
// (or more than the run holds) the whole run.
bool showRunPart(PrefixEntry& entry)
{
    const PrefixText& t = entry.text;
    std::int16_t n = 0;
    bool fromEnd = false;
    if (t[1] == '-') {
        fromEnd = true;
        // The "-" is taken out so that readCount can parse the rest: "S-12" becomes "S12=". A
        // minus without a number is refused.
        PrefixText rest{t[0], t[2], t[3], '='};
        if (rest[1] == '=' || !readCount(rest, 1, 3, n)) return false;
    } else if (!readCount(t, 1, 3, n)) {
        return false;
    } else if (t[1] == '=') {
        n = entry.count; // S alone
    }
    if (n >= entry.count) {
        // With the text cleared and the kind none, the next i10cleanprefixes removes the entry.
        entry = PrefixEntry{kNoCommand, none, 0, 1, entry.line}; // the whole run is shown
        return true;
    }
    if (!fromEnd) entry.line = static_cast<std::int16_t>(entry.line + n);
    entry.count = static_cast<std::int16_t>(entry.count - n);
    // The S is used up. With the text cleared, the next parse takes the entry as an unchanged run
    // and does not apply the count again.
    entry.text = kNoCommand;
    entry.kind = excluded;
    return true;
}

// Expects the first character of a normalised text, so letters in upper case. S is invalid here
// because i10parseentry accepts it on an excluded run before it gets this far.
PrefixCommand kindOf(char c)
{
    switch (c) {
    case '"': return duplicate;
    case '/': return show;
    case '<': return shiftLeft;
    case '=': return none;
    case '>': return shiftRight;
    case 'A':
    case 'I': return insert;
    case 'C': return copy;
    case 'D': return remove;
    case 'F': return following;
    case 'M': return move;
    case 'P': return preceding;
    case 'X': return excluded;
    default: return invalid;
    }
}

} // namespace

PrefixText i10normaliseprefix(const PrefixText& typed)
{
    // Starting from all "=" supplies the fill on the right: " c*3" becomes "C3==". Letters that
    // begin no command keep their case and are refused later by kindOf.
    PrefixText out = kNoCommand;
    std::size_t n = 0;
    for (const char c : typed) {
        if (c == ' ' || c == '*' || c == '=') continue;
        out[n++] = std::string_view("acdfimpsx").find(c) != std::string_view::npos
                       ? static_cast<char>(c - 'a' + 'A')
                       : c;
    }
    return out;
}

bool i10parseentry(PrefixEntry& entry)
{
    // Nothing was typed on this line: an excluded run keeps its kind and count, any other entry
    // becomes none.
    if (entry.text == kNoCommand) {
        if (entry.kind != excluded) entry.kind = none;
        return true;
    }
    entry.text = i10normaliseprefix(entry.text);
    const PrefixText& t = entry.text;
    // An excluded run takes no command but S; this comes before kindOf, which would overwrite the
    // kind that marks the run.
    if (entry.kind == excluded) return t[0] == 'S' && showRunPart(entry);
    if (std::all_of(t.begin(), t.end(), isDigit)) {
        entry.kind = none; // an overtyped line number
        return true;
    }
    entry.kind = kindOf(t[0]);
    entry.block = 0;
    entry.count = 1;
    switch (entry.kind) {
    case invalid: return false;
    // The first place is "=" only when nothing but blanks, stars and "=" was typed; the text is
    // then kNoCommand and the cleaning drops the entry.
    case none: return true;
    case following:
    case preceding:
    case show: return t[1] == '=' && t[2] == '=' && t[3] == '=';
    default: break;
    }
    // A doubled letter marks one end of a block. Insert has no block form, so "II" falls through
    // to readCount and is refused there.
    if (t[1] == t[0] && entry.kind != insert) {
        entry.block = 1;
        switch (entry.kind) {
        case copy:
        case shiftRight:
        case shiftLeft:
        // These blocks take a count of up to two digits after the pair: ">>12" gives 12. The other
        // blocks take none, so "DD3=" is refused.
        case duplicate: return readCount(t, 2, 2, entry.count);
        default: return t[2] == '=' && t[3] == '=';
        }
    }
    // A single command has three places for its count: "D123" gives 123 and "D===" gives 1.
    return readCount(t, 1, 3, entry.count);
}

void i10cleanprefixes(PendingPrefixList& list)
{
    const auto begin = list.entries.begin();
    auto end = begin + list.count;
    // Excluded runs have no text of their own between commands, so they are kept by their kind.
    end = std::remove_if(begin, end,
                         [](const PrefixEntry& e) { return e.text == kNoCommand && e.kind != excluded; });
    std::stable_sort(begin, end, [](const PrefixEntry& a, const PrefixEntry& b) { return a.line < b.line; });
    list.count = static_cast<std::int16_t>(end - begin);
    // The slots behind the new count still hold leftovers of the removal and are reset.
    for (auto it = end; it != list.entries.end(); ++it) *it = PrefixEntry{};
}

// Merges the screen's prefix fields into the pending list, at most one new entry for a line.
// Nothing is parsed here: new entries have the kind none until i10parseprefix runs.
void i10readprefix(LineArea, LineBuffer& text, EditorState& state, EditorDisplay& display)
{
    const UserSettings& settings = gCommonState->settings;
    if (settings.prefix != PrefixKind::Left && settings.prefix != PrefixKind::Right) return;
    const EditorView& view = state.view(display.viewNumber);
    // A prefix on the right starts two columns past the text width: column 74 with 72 visible
    // columns.
    const std::int16_t column =
        settings.prefix == PrefixKind::Left ? 1 : static_cast<std::int16_t>(display.visibleColumns + 2);
    std::uint8_t modified = 0;
    i50scanfields(ScreenPos{display.windowNumber, kBodyArea, column, 1}, display.bodyRows, kPrefixWidth,
                  modified);
    // With no field changed the list stays as it was, without cleaning.
    if (modified == 0) return;
    PendingPrefixList& list = display.pending;
    std::int16_t refused = 0;
    for (std::int16_t row = 1; row <= display.bodyRows; ++row) {
        // The row is mapped through the same list that the loop extends. This holds because
        // entries added here are not excluded runs and so do not shift the rows below.
        const std::int16_t line = i11rowline(display, view.firstLine, row);
        if (line > text.count) break; // rows below the text hold no line
        InputField field{};
        i50readfieldat(ScreenPos{display.windowNumber, kBodyArea, column, row}, kPrefixWidth, field);
        PrefixText typed = kNoCommand;
        const PrefixText shown = numberText(line);
        for (std::size_t i = 0; i < typed.size(); ++i) {
            if (static_cast<std::int16_t>(i) >= field.length) break;
            const char c = field.text[i];
            // With line numbers on, a digit still equal to the one shown counts as untouched:
            // "d037" over "0037" gives "d===".
            typed[i] = settings.lineNumbers != 0 && c == shown[i] ? '=' : c;
        }
        if (typed == kMarked) continue;
        const auto begin = list.entries.begin();
        const auto end = begin + list.count;
        const auto found = std::find_if(begin, end, [line](const PrefixEntry& e) { return e.line == line; });
        if (found != end) {
            // An unchanged field leaves the earlier pending text; a changed one replaces it, and
            // clearing the field withdraws the command.
            if (field.modified != 0) found->text = typed;
        } else if (typed != kNoCommand) {
            if (list.count >= kPendingPrefixMax) {
                // Only the first refused line is kept for the message. The loop goes on, since
                // later rows may still change entries already in the list.
                if (refused == 0) refused = line;
                continue;
            }
            list.entries[static_cast<std::size_t>(list.count++)] = PrefixEntry{typed, none, 0, 1, line};
        }
    }
    i10cleanprefixes(list);
    if (refused != 0) {
        i11seterror(state, display, EdMsg::tooManyPrefix, ErrorCursor::lineToShow);
        i11showline(state, display, refused);
    }
}

// Turns the texts that i10readprefix collected into kind, block flag and count, in line order.
// Entries after the first error stay unparsed.
void i10parseprefix(LineArea, LineBuffer&, EditorState& state, EditorDisplay& display)
{
    PendingPrefixList& list = display.pending;
    for (std::int16_t i = 0; i < list.count; ++i) {
        PrefixEntry& entry = list.entries[static_cast<std::size_t>(i)];
        if (i10parseentry(entry)) continue;
        // The failed parse may have left an invalid kind or a block flag. The text is kept, so the
        // entry survives the cleaning.
        entry.kind = none;
        entry.block = 0;
        entry.count = 1;
        i11seterror(state, display, EdMsg::invalidPrefix, ErrorCursor::lineToShow);
        i11showline(state, display, entry.line);
        break;
    }
    // Needed again after parsing: S may have used up a run or moved its first line, and blank
    // texts have become kNoCommand.
    i10cleanprefixes(list);
}
