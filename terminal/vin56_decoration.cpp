// vin56: separator lines, titles, arrows, row ranges and the message line.
// All decoration is written without display flags.
#include "vin56_decoration.h"

#include <algorithm>
#include <string>

#include "screen_access.h"
#include "vin35_inttext.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"

namespace {

// Draws the frame around the body of a window: separators above and below it, the title line and
// the message line. Each drawing function first returns if screenBatch() is set, then takes the
// current width of the area, builds a padded or placed text and hands it to the vin50 writers.
// Order matters, because later text overwrites earlier text: separators come before the names and
// arrows that stand on them. The selection functions only store and fetch values in the screen
// state.
constexpr ScreenAttr kSeparator{6, 0};
constexpr ScreenAttr kTitleText{2, 0};
constexpr ScreenAttr kTitleMarked{3, 0};
constexpr ScreenAttr kMessageText{5, 0};
constexpr ScreenAttr kCleared{0, 0};

// Column comes before row, as in ScreenPos; both are narrowed to 16 bits.
void write(std::uint8_t window, std::uint8_t area, std::int32_t column, std::int32_t row,
           const std::string& text, ScreenAttr attr)
{
    i50writetext(text, static_cast<std::int32_t>(text.size()),
                 ScreenPos{window, area, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)},
                 attr);
}

// With a single window any window number means window 1.
std::uint8_t windowOf(std::uint8_t window) { return screenState().windowCount == 1 ? 1 : window; }

// Centres a text on a separator line; each leading blank counts once more,
// and is repeated behind the text, so that it stands between blanks.
void centre(std::uint8_t window, std::int32_t row, std::int32_t width, std::string text)
{
    const auto lead = static_cast<std::int32_t>(
        std::find_if(text.begin(), text.end(), [](char c) { return c != ' '; }) - text.begin());
    const auto length = static_cast<std::int32_t>(text.size()) + lead;
    text.append(static_cast<std::size_t>(lead), ' ');
    // For " abc" and width 80, lead is 1 and length 5, so the text starts at 40 - 3 + 1 = 38 and
    // fills columns 38..42 with a blank at either end.
    write(window, 3, width / 2 - (length + 1) / 2 + 1, row, text, kSeparator);
}

std::string connectionText()
{
    const CommonState& cs = *gCommonState;
    // The session arrays are indexed from 1, so the current session is forced into 1..kMaxSessions
    // before use.
    const auto s = static_cast<std::size_t>(std::clamp(cs.currentSession, 1, kMaxSessions));
    if (cs.sessionOpen[s] == 0) return {};
    const std::string node = trimmedText(cs.serverNode[s]);
    const std::string db = trimmedText(cs.serverDb[s]);
    const std::string user = trimmedText(cs.connectUserName[s]);
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i51areasize(2, rows, columns);
    const auto a = static_cast<std::size_t>(std::max(columns - 12, 0));
    std::string text;
    // Parts are dropped from the left when space is short; the user name is kept in any case. With
    // 40 columns a is 28: lengths 10, 8 and 8 plus 2 make 28, which is not below 28, so the node
    // goes, while 8 + 8 + 2 = 18 lets the database stay.
    if (node.size() + db.size() + user.size() + 2 < a && !node.empty()) text += node + ":";
    if (db.size() + user.size() + 2 < a && !db.empty()) text += db + ":";
    return text + user;
}

std::string number(std::int32_t value, std::size_t minDigits)
{
    std::array<char, 10> digits{};
    std::int32_t length = 0;
    i35inttotext(value, digits, length);
    std::string text(digits.data(), static_cast<std::size_t>(length));
    // Pads with zeros and does not cut: 7 with three digits gives "007", 1234 stays as it is.
    if (text.size() < minDigits) text.insert(0, minDigits - text.size(), '0');
    return text;
}

} // namespace

void i56drawheaders(std::uint8_t withProduct, std::uint8_t withConnection)
{
    if (screenBatch()) return;
    const std::uint8_t count = screenState().windowCount;
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(count, 3, rows, width);
    // A negative width would become a huge size in the conversion, hence the lower limit of 0.
    const std::string line(static_cast<std::size_t>(std::max<std::int16_t>(width, 0)),
                           static_cast<char>(kLineHorizontal));
    for (std::uint8_t w = 1; w <= count; ++w) {
        std::int16_t bodyRows = 0;
        std::int16_t bodyColumns = 0;
        i51winareasize(w, 3, bodyRows, bodyColumns);
        // Row 0 of area 3 is the line above the body and bodyRows + 1 the line below it. The line
        // goes first, since the centred name is written over it.
        write(w, 3, 1, 0, line, kSeparator);
        if (withProduct && w == 1) {
            std::array<char, 141> text{};
            std::int16_t length = 0;
            i52standardtext(2, text, length);
            std::string product(text.data(), static_cast<std::size_t>(std::max<std::int16_t>(length, 0)));
            // A name without a leading blank is spaced out, "ABC" becoming " A B C"; one that
            // starts with a blank is used as stored. The blank in front makes centre add one
            // behind.
            if (!product.empty() && product[0] != ' ') {
                std::string spaced;
                for (char c : product) {
                    spaced += ' ';
                    spaced += c;
                }
                product = spaced;
            }
            centre(w, 0, width, product);
        }
        write(w, 3, 1, bodyRows + 1, line, kSeparator);
        // The product name belongs to the upper line of window 1, the connection to the lower line
        // of the last window.
        if (withConnection && w == count) {
            const std::string text = connectionText();
            if (!text.empty()) centre(w, bodyRows + 1, width, text);
        }
    }
}

void i56drawtitle(std::uint8_t markField, std::uint8_t window, const WindowTitle& title)
{
    if (screenBatch()) return;
    window = windowOf(window);
    const std::string name1 = trimmedText(title.name1);
    write(window, 2, 1, 1, name1, kTitleText);
    // Leaves one blank between the names: after a first name of 4 characters the second starts in
    // column 6.
    write(window, 2, static_cast<std::int32_t>(name1.size()) + 2, 1, trimmedText(title.name2), kTitleText);
    if (title.field[0] != '\0' && title.field[0] != ' ') {
        // Written at its full array size, without trimming.
        write(window, 2, 18, 1, std::string(title.field.data(), title.field.size()),
              markField ? kTitleMarked : kTitleText);
    }
    const std::string text = trimmedText(title.title);
    if (title.title[0] != '\0' && !text.empty()) {
        std::int16_t rows = 0;
        std::int16_t width = 0;
        i51winareasize(window, 2, rows, width);
        // Blanks 40 columns first so that a shorter title leaves no rest of a longer one. An empty
        // title skips this block and leaves the old title standing.
        write(window, 2, 31, 1, std::string(40, ' '), kCleared);
        const auto m = static_cast<std::int32_t>(text.size());
        // Centred, but not left of column 31: at width 80, a title of 10 characters starts in 35,
        // while one of 20 would start in 30 and is moved to 31.
        write(window, 2, std::max(width / 2 - m / 2, 31), 1, text, kTitleText);
    }
}

void i56drawemptytitle(std::uint8_t window)
{
    if (screenBatch()) return;
    window = windowOf(window);
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(window, 2, rows, width);
    write(window, 2, 1, 1, std::string(static_cast<std::size_t>(std::max<std::int16_t>(width, 0)), ' '),
          kTitleText);
}

void i56drawarrows(std::uint8_t window, const ViewRange& columns)
{
    if (screenBatch()) return;
    window = windowOf(window);
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(window, 3, rows, width);
    // The same arrows go on both separators. They are only added here, not erased, so the lines
    // have to be redrawn to remove them.
    for (const std::int32_t row : {0, rows + 1}) {
        if (columns.first < columns.firstShown) write(window, 3, 1, row, "<<<", kSeparator);
        // At width 80 the right arrow fills columns 78..80.
        if (columns.lastShown < columns.last) write(window, 3, width - 2, row, ">>>", kSeparator);
    }
}

void i56drawrowrange(std::uint8_t window, const std::array<char, 8>& label, const ViewRange& lines)
{
    if (screenBatch()) return;
    window = windowOf(window);
    // An empty range draws nothing and leaves an earlier range on the screen.
    if (lines.lastShown < lines.firstShown) return;
    const std::string name = trimmedText(label);
    const std::size_t digits = name.empty() ? 3 : 1;
    std::string text = name.empty() ? std::string() : name + " ";
    text += number(lines.firstShown, digits) + "-" + number(lines.lastShown, digits);
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(window, 2, rows, width);
    // Right-aligned: 7 characters at width 80 start in column 74.
    write(window, 2, width - static_cast<std::int32_t>(text.size()) + 1, 1, text, kTitleText);
}

void i56showmessage(std::uint8_t window, const std::array<char, 141>& text, std::int16_t length)
{
    if (screenBatch()) return;
    std::int32_t n = std::clamp<std::int32_t>(length, 0, 141);
    while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    // A blank message is written too, which clears the line, but it does not set messagePending.
    i56writemessage(window, text, n);
    if (n > 0) screenState().vtOptions.messagePending = 1;
}

void i56writemessage(std::uint8_t window, std::span<const char> text, std::int32_t length)
{
    if (screenBatch()) return;
    window = windowOf(window);
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51winareasize(window, 6, rows, width);
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size())));
    std::string line(text.data(), n);
    // Padding or cutting to the full width makes each message replace the whole previous one.
    line.resize(static_cast<std::size_t>(std::max<std::int16_t>(width, 0)), ' ');
    const ScreenPos pos{window, 6, 1, 1};
    // The attribute depends on the length passed in, not on the content: blanks with a length
    // above 0 still get kMessageText.
    i50writetext4(line, static_cast<std::int32_t>(line.size()), pos, n > 0 ? kMessageText : kCleared);
}

void i56refreshkeyline(std::uint8_t cursorKeyCode, std::uint8_t withPrefix)
{
    if (screenBatch()) return;
    std::uint8_t kind = 0;
    i54terminalkind(kind);
    if (kind == 0) i52drawkeyline(cursorKeyCode, withPrefix);
    // Emptied for every terminal kind, and after the draw call, so the highlighted keys are still
    // set while the line is drawn.
    screenState().keyBlock.highlighted = {};
}

// Stores the positions as given, without checking or ordering them; i56readselection returns them
// the same way.
void i56storeselection(std::uint8_t active, ScreenPos start, ScreenPos end)
{
    ScreenState& s = screenState();
    s.vtOptions.selectionActive = active;
    s.selectionStart = start;
    s.selectionEnd = end;
}

void i56readselection(std::uint8_t& active, ScreenPos& start, ScreenPos& end)
{
    const ScreenState& s = screenState();
    active = s.vtOptions.selectionActive;
    start = s.selectionStart;
    end = s.selectionEnd;
}

void i56appendchar(std::array<char, 132>& text, std::int16_t& length, char c)
{
    // A full text drops the character and keeps its length: at 131 the last place is filled, at
    // 132 nothing happens.
    if (length < 0 || length >= static_cast<std::int16_t>(text.size())) return;
    text[static_cast<std::size_t>(length++)] = c;
}

std::int32_t i56halftitlewidth()
{
    std::int16_t rows = 0;
    std::int16_t width = 0;
    i51areasize(2, rows, width);
    // Width 80 gives 40, width 81 gives 41.
    return (width + 1) / 2;
}
