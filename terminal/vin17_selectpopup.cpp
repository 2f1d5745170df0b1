// vin17: the info box and the selection popup.
#include "vin17_selectpopup.h"

#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "vin03_messages.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"
#include "vin57_keyloop.h"

namespace {

// Draws two modal popups in window 1 and waits for the keyboard in each. Both set up the shared
// screen state, open the popup, fill it, call i57readkey and close it again; with screenBatch()
// true they return at once. The selection popup also loops: it draws check boxes from the
// SelectionState, lets readMarks take the typed marks back, and draws again with an error message
// until the marks are accepted or the screen is gone. A copy of the state taken on entry serves
// both to undo bad input and to tell whether something changed.
constexpr std::uint8_t kPlainSlot = 0;
constexpr std::uint8_t kMarkSlot = 1;
constexpr std::uint8_t kInfoSlot = 4;
constexpr std::uint8_t kFrameSlot = 6;
// i17drawcheckbox puts the mark two columns after its start and the closing bracket four after. A
// box at column 1 therefore has its mark at 3 and its end at 5, and the entry text follows at 7;
// these columns must move together.
constexpr std::int16_t kFirstBoxColumn = 3; // the mark of the first check box
constexpr std::int16_t kEntryColumn = 7;
constexpr std::int16_t kRestOfArea = 999;

// Writes to the screen state shared with the popup code, so both popups call it before
// i51openpopup.
void popupSettings()
{
    ScreenState& s = screenState();
    s.drawFrames = 1;
    s.frameAttr = ScreenAttr{kFrameSlot, 0};
    s.popupAnchor = 0;
    s.surroundAttr = ScreenAttr{kPlainSlot, 0};
}

// Replaces the whole set of active keys; codes left by the screen before do not survive.
void setActive(std::initializer_list<std::uint8_t> codes)
{
    KeyCodeSet& active = screenState().keyBlock.active;
    active = {};
    for (std::uint8_t c : codes) i52addset(active, c);
}

// Counts back from the end over blanks and NULs, while blanks inside the text stay: "ab c"
// followed by blanks gives 4, an all-blank text 0.
std::int32_t trimmedLength(std::span<const char> text)
{
    std::int32_t n = static_cast<std::int32_t>(text.size());
    while (n > 0 &&
           (text[static_cast<std::size_t>(n - 1)] == ' ' || text[static_cast<std::size_t>(n - 1)] == '\0'))
        --n;
    return n;
}

// The text of a message; blank when the table has none.
std::array<char, 141> messageText(std::int16_t number)
{
    std::array<char, 141> line{};
    line.fill(' ');
    MessageStatus status = MessageStatus::NotAvailable;
    i03rawmessage(number, line, status);
    // Whatever the call left in the line is dropped unless the status is Found, so callers can
    // write the result without a test.
    if (status != MessageStatus::Found) line.fill(' ');
    return line;
}

// Reads the marks typed into the check boxes; the message of an error, or
// the waiting message when the marks are good.
std::int16_t readMarks(SelectionState& s, const SelectionState& kept)
{
    std::uint8_t modified = 0;
    // The scan has to come first: the reads below name no position and take the fields in turn,
    // which matches entry j because the boxes were drawn in entry order.
    i50scanfields(ScreenPos{1, 1, kFirstBoxColumn, 1}, kRestOfArea, kRestOfArea, modified);
    bool error = false;
    int marked = 0;
    for (std::int32_t j = 0; j < s.count; ++j) {
        InputField field;
        std::uint8_t found = 0;
        i50readfield(field, found);
        // A box that is not on the screen (a clipped popup) is an error, not
        // a blank.
        const char c = found ? field.text[0] : '\0';
        if (found && (c == 'X' || c == 'x')) {
            s.selected[static_cast<std::size_t>(j)] = 1;
            ++marked;
        } else if (found && c == ' ') {
            s.selected[static_cast<std::size_t>(j)] = 0;
        } else {
            error = true;
        }
    }
    if (error) {
        // Boxes before or after the bad one may already have changed s, so the whole state goes
        // back to the one on entry.
        s = kept;
        return msg::kSelectBadMark;
    }
    // Marks on entries 2 and 5 give marked 2 and are refused for a single choice; no mark at all
    // is accepted.
    if (marked > 1 && s.singleChoice == 1) {
        s = kept;
        return msg::kSelectOneOnly;
    }
    return msg::kSelectWaiting;
}

} // namespace

std::int32_t i17linkcheck() { return 219061216; }

void i17drawcheckbox(ScreenPos pos, std::uint8_t marked)
{
    const ScreenAttr plain{kPlainSlot, 0};
    i50writetext(std::string_view("("), 1, pos, plain);
    ScreenPos mark = pos;
    mark.column = static_cast<std::int16_t>(pos.column + 2);
    // The mark is the one cell written with the input flag. A value other than 1 is drawn as a
    // blank.
    i50writetext(std::string_view(marked == 1 ? "X" : " "), 1, mark, ScreenAttr{kMarkSlot, kFlagInput0});
    ScreenPos close = pos;
    close.column = static_cast<std::int16_t>(pos.column + 4);
    i50writetext(std::string_view(")"), 1, close, plain);
}

void i17infobox(const std::array<char, 141>& text, std::uint8_t inputMode)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    for (int a = 2; a <= 5; ++a) areaRect(1, a) = AreaRect{};
    if (s.termInfo.ownMessageLine == 1) {
        i50cleararea(1, 6, 0);
    } else {
        areaRect(1, 6) = AreaRect{};
    }
    const std::int32_t n = trimmedLength(text);
    popupSettings();
    PopupSpec spec;
    spec.height = 3;
    // The sample sentence has n = 37, so its box is 41 wide and starts at (80 - 41) / 2 = 19 on a
    // terminal of 80 columns.
    spec.width = static_cast<std::int16_t>(n + 4);
    spec.pos = ScreenPos{1, 0, static_cast<std::int16_t>((s.termInfo.columns - (n + 4)) / 2),
                         static_cast<std::int16_t>((s.termInfo.rows - 3) / 2)};
    std::uint8_t ok = 0;
    i51openpopup(1, spec, ok);
    if (!ok) return;
    i50clearwindow(1, 1);
    setActive({kKeyEnter, kKeyCancel, kKeyLeaveAll, kKeyEnd});
    i52drawkeyline(kKeyCancel, 0);
    // The box has one row inside its frame: the text goes there.
    i50writetext(text, n, ScreenPos{1, 1, 1, 1}, ScreenAttr{kInfoSlot, 0});
    VtOptions& o = s.vtOptions;
    o.inputMode = inputMode;
    o.nextFieldIsEnter = 0;
    o.acceptForwardKeys = 0;
    o.acceptBackwardKeys = 0;
    o.returnKeys = {};
    o.secondKeys = {};
    ScreenPos cursor{1, 1, 1, 1};
    std::uint8_t key = 0;
    std::uint8_t modified = 0;
    // The key is not passed on to the caller; it just ends the wait.
    i57readkey(cursor, key, modified);
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
}

void i17selectpopup(std::int16_t height, std::int16_t width, std::int16_t row, std::int16_t column,
                    std::uint8_t centre, const std::array<char, 20>& title, LineArea data,
                    LineBuffer& entries, SelectionState& state, std::uint8_t& changed)
{
    changed = 0;
    if (screenBatch()) return;
    ScreenState& s = screenState();
    // Clamped before the copy below: indexes into selected stay within the array, and a corrected
    // count is not reported as a change.
    state.count = std::clamp(state.count, 0, kMaxSelectEntries);
    const SelectionState kept = state;
    i50clearscreen(5);
    popupSettings();
    PopupSpec spec;
    spec.height = static_cast<std::int16_t>(height + 2);
    spec.width = static_cast<std::int16_t>(width + 2);
    spec.pos = centre == 1
                   ? ScreenPos{1, 0, static_cast<std::int16_t>((s.termInfo.columns - (width + 2)) / 2),
                               static_cast<std::int16_t>((s.termInfo.rows - (height + 2)) / 2)}
                   : ScreenPos{1, 0, column, row};
    std::uint8_t ok = 0;
    i51openpopup(1, spec, ok);
    if (!ok) return;
    i51setlayout(1, 0, 1);
    i50clearwindow(1, 1);
    const std::array<char, 141> labels = messageText(msg::kSelectKeyLabels);
    std::copy_n(labels.begin(), 8, s.keyBlock.labels[kKeyF1].begin());
    std::copy_n(labels.begin() + 8, 8, s.keyBlock.labels[kKeyF9].begin());
    setActive({kKeyF1, kKeyF9, kKeyEnter, kKeyCancel, kKeyLeaveAll, kKeyEnd});
    i52drawkeyline(kKeyCancel, 0);
    std::int16_t areaRows = 0;
    std::int16_t areaColumns = 0;
    i51winareasize(1, 1, areaRows, areaColumns);
    const std::int32_t titleLength = trimmedLength(title);
    // A title wider than the area would give a column below 1. With 30 columns and a title of 5
    // the column is 25 / 2 + 1 = 13.
    const auto titleColumn = static_cast<std::int16_t>(std::max(1, (areaColumns - titleLength) / 2 + 1));
    i50writetext(title, titleLength, ScreenPos{1, 1, titleColumn, 0}, ScreenAttr{kPlainSlot, 0});

    std::int16_t k = msg::kSelectWaiting;
    // Room for the entry text: a width of 30 leaves 23 characters, in columns 7 to 29. At width 7
    // or less the boxes stand without text.
    const std::int32_t cut = std::max(0, width - kEntryColumn);
    do {
        // k still holds the outcome of the previous round here. It is set back to waiting right
        // after, so a round that reads no marks ends the loop.
        const std::array<char, 141> text = messageText(k);
        i50writetext(text, s.termInfo.columns, ScreenPos{1, 6, 1, 1}, ScreenAttr{kInfoSlot, 0});
        k = msg::kSelectWaiting;
        for (std::int32_t i = 1; i <= state.count; ++i) {
            const auto r = static_cast<std::int16_t>(i);
            i17drawcheckbox(ScreenPos{1, 1, 1, r}, state.selected[static_cast<std::size_t>(i - 1)]);
            std::array<char, kLineTextLength> line{};
            line.fill(' ');
            std::int16_t length = 0;
            bool err = false;
            i14getline(data, entries, line, r, length, err);
            // An entry that cannot be fetched keeps its box and shows no text, so fields and
            // entries still match one to one.
            if (err) length = 0;
            i50writetext(line, std::min<std::int32_t>(length, cut), ScreenPos{1, 1, kEntryColumn, r},
                         ScreenAttr{kPlainSlot, 0});
        }
        ScreenPos cursor{1, 1, kFirstBoxColumn, 1};
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        i57readkey(cursor, key, modified);
        // With the screen lost the marks are not read; state still equals kept, because a refused
        // round has put it back.
        if (s.screenAvailable == 0) break;
        // Other keys, and ENTER or F1 without typing, leave k at waiting and so close the popup
        // with the state as it was.
        if (modified && (key == kKeyEnter || key == kKeyF1)) k = readMarks(state, kept);
    } while (k != msg::kSelectWaiting);
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
    // Compared by value, so a mark typed over an existing mark is no change.
    changed = state == kept ? 0 : 1;
}

void i17sampleinfobox()
{
    std::array<char, 141> text{};
    text.fill(' ');
    constexpr std::string_view kSentence = "This is a sample text in an info box.";
    std::copy(kSentence.begin(), kSentence.end(), text.begin());
    i17infobox(text, 1);
}

void i17samplepopup()
{
    std::array<unsigned char, 512> data{};
    LineBuffer entries;
    // The buffer and its bytes are passed separately, so the capacity has to agree with the array.
    entries.capacity = static_cast<std::int16_t>(data.size());
    i14initbuffer(entries);
    SelectionState state;
    for (std::int16_t i = 1; i <= 9; ++i) {
        std::array<char, kLineTextLength> line{};
        line.fill(' ');
        const std::string text = "entry " + std::to_string(i);
        std::copy(text.begin(), text.end(), line.begin());
        bool err = false;
        i14putline(data, entries, line, i, static_cast<std::int16_t>(text.size()), err);
    }
    // singleChoice stays 0, so several of the nine may be marked.
    state.count = 9;
    std::array<char, 20> title{};
    title.fill(' ');
    constexpr std::string_view kTitle = "popup";
    std::copy(kTitle.begin(), kTitle.end(), title.begin());
    std::uint8_t changed = 0;
    // Nine entries, the key line and the message line.
    i17selectpopup(11, 30, 0, 0, 1, title, data, entries, state, changed);
}
