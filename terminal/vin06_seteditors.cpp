// vin06 (screen part): the presentation editor and the print-parameter
// editor.
#include "vin06_seteditors.h"

#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "version.h"
#include "vin06_sets.h"
#include "vin08_assign.h"
#include "vin09_settingstable.h"
#include "vin14_linebuffer.h"
#include "vin17_selectpopup.h"
#include "vin21_session.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"

namespace {

using namespace msg::setting;

// The nine function keys of the presentation editor take label slots 0 to 8 in i06setkeys, and
// this code is slot 2 among them.
constexpr std::uint8_t kKeyF3 = 2;
constexpr std::uint8_t kPlainSlot = 0;
constexpr std::uint8_t kFieldSlot = 1;
constexpr std::int16_t kFieldColumn = 34;
constexpr std::int16_t kBoxColumn = 45;
// Passed as both height and width of the field scan that starts at row 1, column 1, so that the
// whole body area is covered.
constexpr std::int16_t kRestOfArea = 999;
constexpr std::int32_t kLabelWidth = 32;
constexpr std::int32_t kNameWidth = 18;
constexpr std::int16_t kPopupHeight = 10;
constexpr std::int16_t kPopupWidth = 25;
// The size is narrowed to a 16-bit capacity in PopupEntries, so it must not grow beyond 32767.
constexpr std::int32_t kPopupData = 2048;
// A single one of these bits is enough for draw to activate the two colour keys.
constexpr std::uint16_t kColourCapabilities = 0x01F8; // capabilities 3..8
constexpr int kColours = 8;
constexpr int kAttributes = 7;        // AttributeSet bits 0..6
constexpr std::uint8_t kMixedBit = 5; // never offered
constexpr std::int16_t kPresentRowsAll = 16;
constexpr std::int16_t kPresentRowsTool = 7; // QUERY and LOAD show seven element rows

// gCommonState is dereferenced without a test and must be set before an editor is entered.
CommonState& state() { return *gCommonState; }

using Line = std::array<char, 141>;

// Returns the text by value as a zero-filled line of 141 characters. Several messages are used as
// tables of fixed columns, so callers cut pieces at fixed offsets, such as 20 characters per popup
// title or 8 per key label.
Line messageLine(std::int32_t number)
{
    Line line{};
    i09messagetext(state(), number, line);
    return line;
}

// Writes into area 3 of window 1, the body. The parameters take the row first, while ScreenPos
// takes the column first, so keep the swap in mind when changing a call.
void writeText(std::span<const char> text, std::int32_t length, std::int16_t row, std::int16_t column,
               ScreenAttr attr)
{
    i50writetext(text, length, ScreenPos{1, 3, column, row}, attr);
}

// Both input flags make the text a field that readFields picks up later. The order in which fields
// are drawn has to match the order in which readFields asks for them.
void writeField(std::span<const char> text, std::int32_t width, std::int16_t row)
{
    writeText(text, width, row, kFieldColumn, ScreenAttr{kFieldSlot, kFlagInput0 | kFlagField3});
}

// All four keys end the loop without reporting a store; editorLoop sets leftAll for kKeyLeaveAll
// alone.
bool isLeaveKey(std::uint8_t key)
{
    return key == kKeyF9 || key == kKeyCancel || key == kKeyEnd || key == kKeyLeaveAll;
}

// Compares each pair of sets in use once, over the full blank-padded name. Two sets whose names
// are both still blank therefore count as duplicates as well.
template <class Set> bool duplicateNames(const std::array<Set, kMaxSets>& sets, std::int32_t count)
{
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, kMaxSets));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            if (sets[a].name == sets[b].name) return true;
        }
    }
    return false;
}

// The current number of a table clamped to its sets.
std::int32_t currentOf(std::int32_t current, std::int32_t count) { return std::clamp(current, 1, count); }

// The previous (UPKEY) or next (DOWNKEY) set, round the table.
std::int32_t stepSet(std::int32_t current, std::int32_t count, std::uint8_t key)
{
    // Set numbers run from 1 to count. With three sets, UPKEY on set 1 gives 3 and DOWNKEY on set
    // 3 gives 1; a key other than UPKEY is taken as a step forward.
    if (key == kKeyUp) return current <= 1 ? count : current - 1;
    return current >= count ? 1 : current + 1;
}

// Removes set `current`; the sets behind it move down.
template <class Set>
void removeSet(std::array<Set, kMaxSets>& sets, std::int32_t& count, std::int32_t& current)
{
    // The rotation brings the removed set to the last used place, which the smaller count then
    // cuts off. Removing set 2 of 4 gives the order 1, 3, 4, 2 with count 3, and current stays 2,
    // now the former set 3. Only when the last set was removed does current have to go down.
    const auto at = static_cast<std::ptrdiff_t>(current - 1);
    std::rotate(sets.begin() + at, sets.begin() + at + 1, sets.begin() + count);
    --count;
    if (current > count) current = count;
}

// The table of sets an editor works on.
template <class Set> struct SetTable {
    // The members are references into the user's settings, so each change made through this struct
    // takes effect there at once. currentSet needs current to lie in 1 .. count.
    std::array<Set, kMaxSets>& sets;
    std::int32_t& count;
    std::int32_t& current;
    Set& currentSet() { return sets[static_cast<std::size_t>(current - 1)]; }
};

// NotShared leaves the key to the editor's own switch; Done means it is handled and the loop goes
// on; Stored ends the editor; Moved tells it that the working copy was replaced, which the
// presentation editor answers by applying the new elements.
enum class SharedKey : std::uint8_t { NotShared, Done, Stored, Moved };

// The keys both editors handle alike: F1 and ENTER store the working copy
// (F1 then ends), F2 adds it as a new set with a blank name, F6 deletes the
// current set, UPKEY and DOWNKEY move round the table. Moved: another set
// became current and the working copy.
template <class Set>
SharedKey sharedKey(SetTable<Set> t, std::uint8_t key, Set& work, std::int32_t& pending, std::int32_t& entry,
                    std::int32_t newSetMessage)
{
    // A message pending at this point was raised while the fields were read. Keys that would store
    // or copy the input then do nothing, so the next draw shows the message. F6 ignores it,
    // because it throws the working copy away.
    const bool free = pending == 0;
    switch (key) {
    case kKeyF1:
    case kKeyEnter:
        if (!free) return SharedKey::Done;
        // duplicateNames looks at the table and not at the working copy, so the copy has to go in
        // before the check.
        t.currentSet() = work;
        if (duplicateNames(t.sets, t.count)) {
            pending = kDuplicateSet;
            return SharedKey::Done;
        }
        return key == kKeyF1 ? SharedKey::Stored : SharedKey::Done;
    case kKeyF2:
        if (!free) return SharedKey::Done;
        if (t.count >= kMaxSets) {
            pending = kEightSets;
            return SharedKey::Done;
        }
        // The new set inherits the values on the screen and loses only the name. The set that was
        // current keeps what was last stored in it, since the working copy is not written back to
        // it here.
        work.name.fill(' ');
        t.sets[static_cast<std::size_t>(t.count)] = work;
        // The set was written at index count before the count rises. With two sets it goes to
        // index 2, and both count and current become 3.
        t.current = ++t.count;
        pending = newSetMessage;
        return SharedKey::Done;
    case kKeyF6:
        // At least one set always stays, because the clamp in currentOf and the index in
        // currentSet need a count of 1 or more.
        if (t.count <= 1) {
            pending = kOneSet;
            return SharedKey::Done;
        }
        removeSet(t.sets, t.count, t.current);
        // The entry number becomes current again on leaving, so it must not point past the
        // shortened table: entry 4 of 4 sets becomes 3.
        entry = std::min(entry, t.count);
        work = t.currentSet();
        return SharedKey::Moved;
    case kKeyUp:
    case kKeyDown:
        if (!free) return SharedKey::Done;
        // Moving stores the working copy first, so edits are not lost on the way to another set.
        // Names are not compared here, only on F1 and ENTER.
        t.currentSet() = work;
        t.current = stepSet(t.current, t.count, key);
        work = t.currentSet();
        return SharedKey::Moved;
    default: return SharedKey::NotShared;
    }
}

// The key loop of an editor: draw, read a key and the fields, then the
// key; the leaving keys make the set of the entry current again.
template <class Editor>
void editorLoop(Editor& editor, std::int32_t& current, std::int32_t& entry, std::int16_t cursorRow,
                std::uint8_t& stored, std::uint8_t& leftAll)
{
    stored = 0;
    leftAll = 0;
    // The loop also ends when the session is no longer usable or the screen has gone. stored then
    // stays 0, as it does for the leaving keys.
    while (i21sessionok(state())) {
        editor.draw();
        ScreenPos cursor{1, 3, kFieldColumn, cursorRow};
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        i06readkey(cursor, key, modified);
        // Without a modified field the working copy stays as it is, and no reading error can come
        // up in this round.
        if (modified) editor.readFields();
        // Runs before the leaving keys are tested, so that an editor can still carry a corrected
        // value into the table, depending on the key.
        editor.afterReading(key);
        if (isLeaveKey(key)) {
            // Only the choice of the current set is taken back. Sets stored, added or deleted on
            // the way stay as they are in the table. After F1, in contrast, the set edited last
            // remains current.
            current = entry;
            leftAll = key == kKeyLeaveAll ? 1 : 0;
            return;
        }
        if (editor.act(key)) {
            stored = 1;
            return;
        }
        if (screenState().screenAvailable == 0) return;
    }
}

// The entries of a popup, one line each.
struct PopupEntries {
    std::array<unsigned char, kPopupData> data{};
    LineBuffer buffer{};
    std::int32_t count = 0;

    PopupEntries()
    {
        buffer.capacity = static_cast<std::int16_t>(data.size());
        i14initbuffer(buffer);
    }
    void add(std::span<const char> text, std::int16_t length)
    {
        // The text is copied into a blank line of full length and cut there if it is longer; the
        // separate length argument tells i14putline how much of it counts.
        std::array<char, kLineTextLength> line{};
        line.fill(' ');
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size()), line.begin());
        bool err = false;
        i14putline(data, buffer, line, static_cast<std::int16_t>(count + 1), length, err);
        ++count;
    }
};

// The selection popup of the editors, 10 x 25 and centred; changed 1 when
// the marks differ from the preset.
void runPopup(const std::array<char, 20>& title, PopupEntries& entries, SelectionState& selection,
              std::uint8_t& changed)
{
    // The count is limited to what a SelectionState can mark, whatever number of lines the buffer
    // holds.
    selection.count = std::min(entries.count, kMaxSelectEntries);
    i17selectpopup(kPopupHeight, kPopupWidth, 0, 0, 1, title, entries.data, entries.buffer, selection,
                   changed);
}

// --- the presentation editor ----------------------------------------------------------------

class PresentationEditor {
public:
    // Brings the table into a valid state, takes the working copy and prepares what stays fixed
    // while the editor runs: the number of rows, the label variant, the popup entries and their
    // titles.
    PresentationEditor(const ComponentWord& word, UserSettings& u)
        : word_(word)
        , u_(u)
    {
        if (u_.presentationCount < 1) {
            SetName name{};
            i06newpresentation(name);
        }
        // The clamp that follows needs a count of at least 1, which is why the empty table is
        // dealt with first.
        u_.presentationCount = std::min(u_.presentationCount, kMaxSets);
        u_.currentPresentation = currentOf(u_.currentPresentation, u_.presentationCount);
        entry_ = u_.currentPresentation;
        work_ = current();
        const std::uint8_t kind = state().componentKind;
        // The number of rows bounds drawing, reading and marking alike, so elements beyond it are
        // never changed through the marks.
        rows_ = kind == 3 || kind == 6 ? kPresentRowsTool : kPresentRowsAll;
        // Each element has three label texts in a row, and this picks one by component kind.
        // Offset 0 is the label of the name field, so the variants start at 1.
        labelOffset_ = kind == 2 ? 2 : kind == 4 ? 3 : 1;
        for (int c = 0; c < kColours; ++c) {
            const Line name = messageLine(kColourNames + c);
            colours_.add(name, 14);
        }
        const std::uint8_t properties = screenState().termInfo.properties;
        for (std::uint8_t j = 0; j < kAttributes; ++j) {
            // Offers an attribute only if the terminal reports the property bit of the same
            // number; bit 5 is left out in any case.
            if (j == kMixedBit || ((properties >> j) & 1u) == 0) continue;
            // Records the mask under the index the entry is about to get, so it must come before
            // add raises the count. With properties 0, 1 and 3 present, entries 0, 1 and 2 stand
            // for the masks 1, 2 and 8.
            attributeBits_[static_cast<std::size_t>(attributes_.count)] = static_cast<std::uint8_t>(1u << j);
            const Line name = messageLine(kAttributeNames + j);
            attributes_.add(name, 14);
        }
        // One message holds three titles of 20 characters: index 0 for the attributes, 1 for the
        // foreground and 2 for the background.
        const Line titles = messageLine(kPopupTitles);
        for (std::size_t t = 0; t < titles_.size(); ++t) {
            std::copy_n(titles.begin() + static_cast<std::ptrdiff_t>(20 * t), 20, titles_[t].begin());
        }
    }

    void run(std::uint8_t& stored, std::uint8_t& leftAll)
    {
        editorLoop(*this, u_.currentPresentation, entry_, 2, stored, leftAll);
    }
    // editorLoop calls this on each editor; here there is nothing to carry over after reading.
    void afterReading(std::uint8_t) { }
    PresentationSet& current()
    {
        return u_.presentations[static_cast<std::size_t>(u_.currentPresentation - 1)];
    }
    // Passes on the elements of the working copy, not of the table. It has to follow each change
    // to them, so that the samples in draw match the values being edited.
    void apply() { i06applypresentation(work_.elements); }

    void draw()
    {
        // Without colour capabilities F4 and F5 are left out of the active keys, so the colour
        // popups cannot be reached.
        const bool colours = (screenState().termInfo.capabilities & kColourCapabilities) != 0;
        i06drawframe(word_);
        if (colours) {
            i06setkeys(kPresentKeyLabels, {0, 1, 2, 3, 4, 5, 6, 7, 8, kKeyUp, kKeyDown},
                       {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyUp,
                        kKeyDown, kKeyEnter, kKeyLeaveAll, kKeyEnd});
        } else {
            i06setkeys(kPresentKeyLabels, {0, 1, 2, 3, 4, 5, 6, 7, 8, kKeyUp, kKeyDown},
                       {kKeyF1, kKeyF2, kKeyF3, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyUp, kKeyDown, kKeyEnter,
                        kKeyLeaveAll, kKeyEnd});
        }
        const Line nameLabel = messageLine(kPresentLabels);
        writeText(nameLabel, kLabelWidth, 2, 1, ScreenAttr{kPlainSlot, 0});
        writeField(work_.name, kNameWidth, 2);
        for (std::int16_t i = 0; i < rows_; ++i) {
            const auto row = static_cast<std::int16_t>(4 + i);
            // The label number steps by three per row. With variant 3, the row with index 2 uses
            // kPresentLabels + 9.
            const Line label = messageLine(kPresentLabels + labelOffset_ + 3 * i);
            writeText(label, kLabelWidth, row, 1, ScreenAttr{kPlainSlot, 0});
            // Characters 34 to 39 of the label message are the sample. It is written with
            // attribute slot i, the same index the element has in work_.elements, so each row
            // shows its own element.
            writeText(std::span<const char>(label).subspan(34, 6), 6, row, kFieldColumn,
                      ScreenAttr{static_cast<std::uint8_t>(i), 0});
            i17drawcheckbox(ScreenPos{1, 3, kBoxColumn, row}, marks_[static_cast<std::size_t>(i)]);
        }
        // The hint about other sets gives way to any real message.
        if (pending_ == 0 && u_.presentationCount > 1) pending_ = kOtherSets;
        i06showmessage(pending_);
        // Cleared before the next key is read. Otherwise a message already shown, even the mere
        // hint, would keep the keys in sharedKey and act blocked.
        pending_ = 0;
    }

    // The name field, then one field per check box.
    void readFields()
    {
        std::uint8_t any = 0;
        // The scan collects the fields; the i50readfield calls after it then take them one by one,
        // the name first and the check boxes from top to bottom.
        i50scanfields(ScreenPos{1, 3, 1, 1}, kRestOfArea, kRestOfArea, any);
        InputField field;
        std::uint8_t found = 0;
        i50readfield(field, found);
        if (found) {
            // Blanked first, so that a shorter name leaves no characters of the old one behind.
            work_.name.fill(' ');
            std::copy_n(field.text.begin(), std::clamp<std::int32_t>(field.length, 0, kNameWidth),
                        work_.name.begin());
        }
        for (std::int16_t i = 0; i < rows_; ++i) {
            i50readfield(field, found);
            const char c = found ? field.text[0] : '\0';
            // A blank or emptied box clears the mark and an X of either case sets it. Another
            // character, such as a question mark, leaves the mark as it was and raises the message
            // that holds back the popups and the storing keys.
            if (c == ' ' || (found && field.length == 0)) {
                marks_[static_cast<std::size_t>(i)] = 0;
            } else if (c == 'X' || c == 'x') {
                marks_[static_cast<std::size_t>(i)] = 1;
            } else {
                pending_ = msg::kSelectBadMark;
            }
        }
    }

    // Gives the index of the topmost marked row, whose element supplies the preset of the popups,
    // or -1 when no row is marked.
    std::int32_t firstMarked() const
    {
        for (std::int16_t i = 0; i < rows_; ++i) {
            if (marks_[static_cast<std::size_t>(i)] != 0) return i;
        }
        return -1;
    }

    // Shows the attributes of the first marked element as preset and gives the result to all
    // marked elements.
    void attributePopup()
    {
        const std::int32_t first = firstMarked();
        if (first < 0) {
            pending_ = msg::kSelectWaiting;
            return;
        }
        SelectionState selection;
        const std::uint8_t preset = work_.elements[static_cast<std::size_t>(first)].attributes;
        for (std::int32_t e = 0; e < attributes_.count; ++e) {
            selection.selected[static_cast<std::size_t>(e)] =
                (preset & attributeBits_[static_cast<std::size_t>(e)]) != 0 ? 1 : 0;
        }
        std::uint8_t changed = 0;
        runPopup(titles_[0], attributes_, selection, changed);
        // With an unchanged selection nothing is written, so marked elements that differ from the
        // first one keep their own attributes.
        if (changed == 0) return;
        // The value is built from zero out of the offered entries and replaces the old one
        // entirely. Entries with the masks 1 and 8 give 9, and a bit that was not offered ends up
        // as 0.
        std::uint8_t chosen = 0;
        for (std::int32_t e = 0; e < attributes_.count; ++e) {
            if (selection.selected[static_cast<std::size_t>(e)] != 0)
                chosen |= attributeBits_[static_cast<std::size_t>(e)];
        }
        forMarked([&](ElementAttr& element) { element.attributes = chosen; });
        apply();
    }

    // Works like the attribute popup, but with a single choice that is stored as a number from 1
    // to 8 rather than as bits.
    void colourPopup(bool background)
    {
        const std::int32_t first = firstMarked();
        if (first < 0) {
            pending_ = msg::kSelectWaiting;
            return;
        }
        const ElementAttr& preset = work_.elements[static_cast<std::size_t>(first)];
        const std::uint8_t colour = background ? preset.background : preset.foreground;
        SelectionState selection;
        selection.singleChoice = 1;
        // Colour numbers start at 1 and entries at 0, so colour 3 marks entry 2. A value outside 1
        // .. 8 leaves the popup without a preset.
        if (colour >= 1 && colour <= kColours) selection.selected[colour - 1u] = 1;
        std::uint8_t changed = 0;
        runPopup(titles_[background ? 2 : 1], colours_, selection, changed);
        // Goes by the mark itself and not by changed, so the first element's colour, when left
        // marked, is also given to the other marked rows.
        const auto chosen = std::find(selection.selected.begin(), selection.selected.begin() + kColours, 1);
        if (chosen == selection.selected.begin() + kColours) return;
        const auto number = static_cast<std::uint8_t>(chosen - selection.selected.begin() + 1);
        forMarked(
            [&](ElementAttr& element) { (background ? element.background : element.foreground) = number; });
        apply();
    }

    // Calls f for the element of each marked row within rows_; the marks stay set, so several
    // popups can be used on the same rows.
    template <class F> void forMarked(F f)
    {
        for (std::int16_t i = 0; i < rows_; ++i) {
            if (marks_[static_cast<std::size_t>(i)] != 0) f(work_.elements[static_cast<std::size_t>(i)]);
        }
    }

    // The keys other than the leaving ones; true when the editor stored.
    bool act(std::uint8_t key)
    {
        // The shared keys come first; the switch below sees only what they did not take.
        const SharedKey shared = sharedKey(
            SetTable<PresentationSet>{u_.presentations, u_.presentationCount, u_.currentPresentation}, key,
            work_, pending_, entry_, kNewPresentation);
        // Only a move brings in other elements. F2 keeps those of the working copy, so nothing
        // needs to be applied then.
        if (shared == SharedKey::Moved) apply();
        if (shared != SharedKey::NotShared) return shared == SharedKey::Stored;
        const bool free = pending_ == 0;
        switch (key) {
        case kKeyF3:
            if (free) attributePopup();
            break;
        case kKeyF4:
        case kKeyF5:
            // F4 sets the background and F5 the foreground.
            if (free) colourPopup(key == kKeyF4);
            break;
        case kKeyF7: {
            // F7 clears the marks only when every row shown is marked; otherwise it marks them
            // all, so a partly marked list needs two presses to become empty.
            const bool all =
                std::all_of(marks_.begin(), marks_.begin() + rows_, [](std::uint8_t m) { return m != 0; });
            std::fill(marks_.begin(), marks_.begin() + rows_, all ? 0 : 1);
            break;
        }
        case kKeyF8:
            // Resets the elements of the working copy only. The name stays, and the table keeps
            // its old values until the copy is stored.
            i06defaultpresent(work_.elements);
            apply();
            break;
        default: break;
        }
        return false;
    }

private:
    const ComponentWord& word_;
    UserSettings& u_;
    std::int32_t entry_ = 1;
    // The set as shown on the screen. It reaches the table only when a key stores it or moves on.
    PresentationSet work_{};
    std::array<std::uint8_t, kScreenElements> marks_{};
    // Number of the message for the next draw, 0 for none. Between reading and drawing it also
    // serves as the sign that input was refused.
    std::int32_t pending_ = 0;
    std::int16_t rows_ = kPresentRowsAll;
    std::int32_t labelOffset_ = 1;
    PopupEntries colours_;
    PopupEntries attributes_;
    // Maps the index of a popup entry to its attribute mask; only the first attributes_.count
    // places are used.
    std::array<std::uint8_t, kAttributes> attributeBits_{};
    std::array<std::array<char, 20>, 3> titles_{};
};

// --- the print-parameter editor ---------------------------------------------------------------

enum class PrintFieldKind : std::uint8_t { Name, Printer, Number, Flag };

// label is an offset from kPrintLabels. The member pointer and the bounds matter for the kind
// Number only; other kinds carry nullptr and zeros.
struct PrintField {
    std::int16_t row;
    std::int16_t label;
    PrintFieldKind kind;
    std::int32_t PrintParamSet::*number;
    std::int32_t min;
    std::int32_t max;
};

constexpr std::int32_t kMaxWidth = 256;
// draw and readFields both walk this table, and its order alone pairs a field read with its entry.
// A new parameter must therefore be placed where its field comes on the screen. The label offsets
// follow the messages and not the rows: row 10 has label 6.
constexpr std::array<PrintField, 9> kPrintFields{{
    {3, 0, PrintFieldKind::Name, nullptr, 0, 0},
    {5, 3, PrintFieldKind::Printer, nullptr, 0, 0},
    {6, 4, PrintFieldKind::Number, &PrintParamSet::pageWidth, 1, kMaxWidth},
    {7, 5, PrintFieldKind::Number, &PrintParamSet::pageLength, 1, 999},
    {8, 8, PrintFieldKind::Number, &PrintParamSet::leftMargin, 0, kMaxWidth},
    {9, 9, PrintFieldKind::Number, &PrintParamSet::rightMargin, 0, kMaxWidth},
    {10, 6, PrintFieldKind::Number, &PrintParamSet::topMargin, 0, 999},
    {11, 7, PrintFieldKind::Number, &PrintParamSet::bottomMargin, 0, 999},
    {12, 10, PrintFieldKind::Flag, nullptr, 0, 0},
}};
// Three digits are enough for the largest bounds, 256 and 999; a larger bound would be cut when
// drawn.
constexpr std::int32_t kNumberWidth = 3;
constexpr std::int32_t kFlagWidth = 5;
constexpr std::int32_t kPrinterWidth = 64;

class PrintSetEditor {
public:
    PrintSetEditor(const ComponentWord& word, UserSettings& u)
        : word_(word)
        , u_(u)
    {
        if (u_.printSetCount < 1) i06newprintset();
        u_.printSetCount = std::min(u_.printSetCount, kMaxSets);
        u_.currentPrintSet = currentOf(u_.currentPrintSet, u_.printSetCount);
        entry_ = u_.currentPrintSet;
        work_ = current();
    }

    void run(std::uint8_t& stored, std::uint8_t& leftAll)
    {
        editorLoop(*this, u_.currentPrintSet, entry_, 3, stored, leftAll);
    }
    // A bound stored by the reading goes into the current set at once,
    // unless the key abandons the work.
    void afterReading(std::uint8_t key)
    {
        // Example: a page length of 1200 is read as 999, and the current set gets 999 although the
        // pending message stops the key itself. Since fail keeps the first message, this does not
        // happen when another kind of error came before the bound. The whole working copy is
        // stored, not just the corrected number.
        const bool bound = pending_ == kAboveMaximum || pending_ == kBelowMinimum;
        if (bound && key != kKeyF9 && key != kKeyCancel && key != kKeyEnd) current() = work_;
    }
    PrintParamSet& current() { return u_.printSets[static_cast<std::size_t>(u_.currentPrintSet - 1)]; }

    void draw()
    {
        i06drawframe(word_);
        // ENTER, kKeyLeaveAll, kKeyValue2 and kKeyEnd are active without a label.
        i06setkeys(kPrintKeyLabels, {kKeyF1, kKeyF2, kKeyF6, kKeyF8, kKeyF9, kKeyUp, kKeyDown},
                   {kKeyF1, kKeyF2, kKeyF6, kKeyF8, kKeyF9, kKeyUp, kKeyDown, kKeyEnter, kKeyLeaveAll,
                    kKeyValue2, kKeyEnd});
        for (const PrintField& f : kPrintFields) {
            const Line label = messageLine(kPrintLabels + f.label);
            writeText(label, kLabelWidth, f.row, 1, ScreenAttr{kPlainSlot, 0});
            switch (f.kind) {
            case PrintFieldKind::Name: writeField(work_.name, kNameWidth, f.row); break;
            case PrintFieldKind::Printer: writeField(work_.printer, kPrinterWidth, f.row); break;
            case PrintFieldKind::Number: {
                std::array<char, 40> digits{};
                i09inttotext(work_.*f.number, digits);
                writeField(digits, kNumberWidth, f.row);
                break;
            }
            case PrintFieldKind::Flag: {
                const Line words = messageLine(kOnOffWords);
                // The message holds the word for a set flag at offset 0 and the one for a cleared
                // flag at offset 40, each written five characters wide.
                writeField(
                    std::span<const char>(words).subspan(work_.finalPageFlag != 0 ? 0 : 40, kFlagWidth),
                    kFlagWidth, f.row);
                break;
            }
            }
        }
        if (pending_ == 0 && u_.printSetCount > 1) pending_ = kOtherSets;
        i06showmessage(pending_);
        pending_ = 0;
    }

    // Keeps the first message of a reading, so the user sees the topmost problem and later ones do
    // not replace it.
    void fail(std::int32_t message)
    {
        if (pending_ == 0) pending_ = message;
    }

    void readFields()
    {
        std::uint8_t any = 0;
        i50scanfields(ScreenPos{1, 3, 1, 1}, kRestOfArea, kRestOfArea, any);
        std::int16_t bodyRows = 0;
        std::int16_t bodyColumns = 0;
        i51areasize(3, bodyRows, bodyColumns);
        for (const PrintField& f : kPrintFields) {
            InputField field;
            std::uint8_t found = 0;
            i50readfield(field, found);
            // A field that was not delivered leaves its value in the working copy untouched.
            if (!found) continue;
            const auto length = std::clamp<std::int32_t>(field.length, 0, kLineTextLength);
            switch (f.kind) {
            case PrintFieldKind::Name:
                work_.name.fill(' ');
                std::copy_n(field.text.begin(), std::min(length, kNameWidth), work_.name.begin());
                break;
            case PrintFieldKind::Printer: {
                // A field cut at the screen's edge keeps the characters it does not show.
                const std::int32_t shown = std::clamp(bodyColumns - kFieldColumn + 1, 0, kPrinterWidth);
                // With 80 body columns the field shows 80 - 34 + 1 = 47 characters, so only these
                // are blanked and replaced, and characters 47 to 63 of the printer name remain.
                std::fill_n(work_.printer.begin(), shown, ' ');
                std::copy_n(field.text.begin(), std::min(length, shown), work_.printer.begin());
                break;
            }
            case PrintFieldKind::Number: readNumber(f, field.text, length); break;
            case PrintFieldKind::Flag: {
                const std::int32_t message = i08readonoff(field.text, length, work_.finalPageFlag);
                if (message != 0) fail(message);
                break;
            }
            }
        }
        // Margins that leave no column to print in are refused: the right
        // margin is lowered until one column is left.
        if (work_.leftMargin + work_.rightMargin >= work_.pageWidth) {
            // Width 80 with margins 50 and 40 gives a right margin of 29 and leaves one column.
            // The left margin is lowered only if it fills the page by itself: 100 on width 80
            // gives right 0 and left 79. The right margin has to be settled first, as the next
            // line counts with it.
            work_.rightMargin = std::max(0, work_.pageWidth - work_.leftMargin - 1);
            work_.leftMargin = std::min(work_.leftMargin, work_.pageWidth - 1 - work_.rightMargin);
            fail(kAboveMaximum);
        }
    }

    // Text that is not a number leaves the parameter unchanged and reports the message of
    // i08readinteger. A number out of range is replaced by the nearer bound and reported.
    void readNumber(const PrintField& f, std::span<const char> text, std::int32_t length)
    {
        // Read in 64 bits and compared before narrowing, so that a large input meets the bound
        // instead of wrapping round.
        std::int64_t value = 0;
        if (const std::int32_t message = i08readinteger(text, length, value); message != 0)
            return fail(message);
        if (value > f.max) {
            value = f.max;
            fail(kAboveMaximum);
        } else if (value < f.min) {
            value = f.min;
            fail(kBelowMinimum);
        }
        work_.*f.number = static_cast<std::int32_t>(value);
    }

    bool act(std::uint8_t key)
    {
        // Moved needs no further step here, since print parameters do not change how the screen is
        // drawn.
        const SharedKey shared =
            sharedKey(SetTable<PrintParamSet>{u_.printSets, u_.printSetCount, u_.currentPrintSet}, key, work_,
                      pending_, entry_, kNewPrintSet);
        if (shared != SharedKey::NotShared) return shared == SharedKey::Stored;
        if (key == kKeyF8) {
            // Unlike F8 in the presentation editor, this writes the defaults into the table's set
            // at once and then renews the working copy, so leaving with F9 does not bring the old
            // values back.
            i06defaultprintset(current());
            work_ = current();
        }
        return false; // key code 44 does nothing
    }

private:
    const ComponentWord& word_;
    UserSettings& u_;
    std::int32_t entry_ = 1;
    PrintParamSet work_{};
    std::int32_t pending_ = 0;
};

// The frame of both editors: the layout and the keys saved around the
// editor, the body cleared after it.
template <class Editor>
void editorFrame(const ComponentWord& word, UserSettings& table, std::uint8_t& stored, std::uint8_t& leftAll)
{
    stored = 0;
    leftAll = 0;
    if (screenBatch()) return;
    ScreenState& s = screenState();
    // Taken as copies before the editor runs, because each draw sets the layout and the function
    // keys anew.
    const FunctionKeyBlock keys = s.keyBlock;
    const std::uint8_t windows = s.windowCount;
    const auto areas = s.areaRects;
    Editor(word, table).run(stored, leftAll);
    // Clears the body while the editor's area rectangles are still in force; the caller's layout
    // is put back afterwards.
    i50cleararea(1, 3, 0);
    s.keyBlock = keys;
    s.windowCount = windows;
    s.areaRects = areas;
}

} // namespace

// Sets up layout, title and headers from scratch and is called at the start of each draw, so
// labels and fields have to be written after it.
void i06drawframe(const ComponentWord& word)
{
    i51setlayout(1, 0, 1);
    i50clearwindow(1, 1);
    WindowTitle title;
    title.name1 = word;
    title.name2.fill(' ');
    versioncopy(VersionField::release, title.name2);
    title.field.fill(' ');
    std::copy_n("SET", 3, title.field.begin());
    title.title.fill(' ');
    i56drawtitle(0, 1, title);
    i56drawheaders(0, 0);
}

// labels is a message with key labels of 8 characters each, handed out in the order of the
// labelled codes; active decides separately which keys are accepted. Former labels are blanked
// first, so none of the previous screen remain.
void i06setkeys(std::int16_t labels, std::initializer_list<std::uint8_t> labelled,
                std::initializer_list<std::uint8_t> active)
{
    FunctionKeyBlock& keys = screenState().keyBlock;
    for (auto& label : keys.labels) label.fill(' ');
    const Line text = messageLine(labels);
    std::size_t k = 0;
    for (std::uint8_t code : labelled) {
        // Skips codes without a label slot and pieces beyond character 80 of the message. The
        // tenth label is the last to fit, from characters 72 to 79.
        if (code < keys.labels.size() && 8 * (k + 1) <= 80) {
            std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(8 * k), 8, keys.labels[code].begin());
        }
        // Advances for skipped codes too, so the labels after them stay matched to their pieces of
        // text.
        ++k;
    }
    keys.active = {};
    for (std::uint8_t code : active) i52addset(keys.active, code);
    i52drawkeyline(kKeyCancel, 0);
}

// The options belong to the shared screen state, so they are set before each read and nothing
// another screen left there affects the editors.
void i06readkey(ScreenPos& cursor, std::uint8_t& key, std::uint8_t& modified)
{
    VtOptions& o = screenState().vtOptions;
    o.inputMode = 1;
    o.nextFieldIsEnter = 0;
    o.acceptForwardKeys = 0;
    o.acceptBackwardKeys = 0;
    o.returnKeys = {};
    o.secondKeys = {};
    i57readkey(cursor, key, modified);
}

// Number 0 stands for no message, which lets the editors pass pending_ without a test.
void i06showmessage(std::int32_t message)
{
    if (message == 0) return;
    const Line text = messageLine(message);
    i56showmessage(1, text, static_cast<std::int16_t>(text.size()));
}

// Runs the editor without saving layout and keys, which the caller then finds as the editor left
// them; i06presentationscreen is the variant that restores them.
void i06editpresentations(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                          std::uint8_t& leftAll)
{
    stored = 0;
    leftAll = 0;
    // Tested before the editor is constructed, because the constructor may already add a set or
    // correct the current number.
    if (screenBatch()) return;
    PresentationEditor(word, table).run(stored, leftAll);
}

void i06presentationscreen(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                           std::uint8_t& leftAll)
{
    editorFrame<PresentationEditor>(word, table, stored, leftAll);
}

// The counterpart for print parameters: in batch it returns with both flags 0 and the table
// untouched.
void i06editprintsets(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                      std::uint8_t& leftAll)
{
    stored = 0;
    leftAll = 0;
    if (screenBatch()) return;
    PrintSetEditor(word, table).run(stored, leftAll);
}

// For callers that have a screen of their own to return to: layout and keys are put back, but the
// body comes back empty and has to be drawn again.
void i06printsetscreen(const ComponentWord& word, UserSettings& table, std::uint8_t& stored,
                       std::uint8_t& leftAll)
{
    editorFrame<PrintSetEditor>(word, table, stored, leftAll);
}
