// The form window: defaults, message area, element overrides and the
// geometry of fitting, placing and saving a window.
#include "vfc62_window.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "message_numbers.h"
#include "screen_access.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vfc62_display.h"
#include "vfc62_input.h"
#include "vfc62_keys.h"
#include "vfc63_helpers.h"
#include "vfc67_savestack.h"
#include "vfc71_fields.h"
#include "vfc79_attributes.h"
#include "vin06_sets.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"

// Computes where a form window lies, which part of the form it shows and which keys it offers, and
// carries out the display operations of group 24. f62opdisplay is the entry: sub-op 13 resets the
// window and sets up its keys, and sub-ops 1 and 14 then open it. Opening fits the window to the
// form, places it, saves the cells it will cover and finally paints it. The geometry functions
// work on a FormWindow and a screen size passed to them, while key set-up and painting also change
// the form options and the shared screen state. Rows and columns count from 1.
ScreenSize f62screensize()
{
    const TermInfo& t = screenState().termInfo;
    // The default ScreenSize replaces an unusable terminal size. Two columns are the minimum
    // because the default window is one column narrower than the screen and must keep at least
    // one.
    if (t.rows < 1 || t.columns < 2) return ScreenSize{};
    return ScreenSize{t.rows, t.columns};
}

// The second flag is set for a terminal kind other than 0.
TermLines f62termlines()
{
    std::uint8_t kind = 0;
    i54terminalkind(kind);
    return TermLines{screenState().termInfo.ownMessageLine != 0, kind != 0};
}

// Takes the row before the column, while ScreenPos holds the column first; building positions here
// avoids swapping them.
ScreenPos f62makepos(std::uint8_t areaKind, std::int16_t row, std::int16_t column)
{
    return ScreenPos{1, areaKind, column, row};
}

namespace {

void emptyArea(std::int32_t kind)
{
    // A batch run leaves the screen areas untouched.
    if (!screenBatch()) areaRect(1, kind) = AreaRect{};
}

std::int16_t i16(std::int32_t v)
{
    // Values out of range are clamped instead of wrapping: 40000 becomes 32767, not a negative
    // coordinate.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

constexpr std::uint8_t kKeyF10 = 9;
constexpr std::uint8_t kKeyF11 = 10;
constexpr std::uint8_t kKeyF12 = 11;
constexpr std::uint8_t kKeyLeft = 17;
constexpr std::uint8_t kKeyRight = 18;

KeyCodeSet keys(std::initializer_list<std::uint8_t> codes)
{
    KeyCodeSet set{};
    for (const std::uint8_t c : codes) i52addset(set, c);
    return set;
}

} // namespace

void f62windowdefaults(FormWindow& window)
{
    const ScreenSize s = f62screensize();
    // The whole window is overwritten with defaults below, so the pointer to the print image is
    // carried across the reset; without this the buffer would be lost to the window.
    std::uint8_t* const printImage = window.printImage;
    window = FormWindow{};
    window.printImage = printImage;
    // On a screen of 80 columns the window is 79 wide, while the message area uses all 80.
    window.width = i16(s.columns - 1);
    window.height = s.rows;
    window.outerWidth = window.width;
    window.outerHeight = window.height;
    window.messageWidth = s.columns;
    window.keysA = keys({kKeyF10});
    window.menuKeys = keys({kKeyF12});
    window.upKeys = keys({kKeyF11, kKeyUp});
    // F12 belongs to both the menu keys and the down keys by default; f62formkeysetup and offer
    // decide which use applies.
    window.downKeys = keys({kKeyF12, kKeyDown});
    window.leftKeys = keys({kKeyF8, kKeyLeft});
    window.rightKeys = keys({kKeyF9, kKeyRight});
    i51setarea(1, ScreenPos{1, 0, 1, 1}, s.rows, s.columns);
    for (std::int32_t k = 2; k <= 5; ++k) emptyArea(k);
    const bool ownMessageLine = f62termlines().ownMessageLine;
    // A terminal with its own message line has area 6 cleared. Otherwise the area is emptied here
    // and placed at the bottom of the screen further down.
    if (ownMessageLine) {
        i50cleararea(1, 6, 0);
    } else {
        emptyArea(6);
    }
    screenState().screenCleared = 0;
    if (!ownMessageLine) {
        // The area ends on the last row: with 24 rows and a message height of 2 it starts at row
        // 23.
        f62setmsgarea(window, 0, i16(s.rows - window.messageHeight + 1), 1, s.columns);
    }
}

void f62setmsgarea(FormWindow& window, std::uint8_t areaKind, std::int16_t row, std::int16_t column,
                   std::int16_t width)
{
    // Position and width are stored in the window as well as in screen area 6, because painting,
    // the key lines and f62collides work from the window's copy.
    window.messagePos = f62makepos(areaKind, row, column);
    window.messageWidth = width;
    i51setarea(6, window.messagePos, window.messageHeight, width);
}

bool f62winattr(const RunContext& rc, WindowSlot slot, ScreenAttr& attr)
{
    // Slots count from 1 and the array from 0. A value outside 0..15, such as the -1 stored when
    // sub-op 16 cannot convert its operand, means no override.
    const std::int16_t e = rc.formScreen.window.elementOverride[static_cast<std::size_t>(slot) - 1];
    if (e < 0 || e > 15) return false;
    std::uint8_t attributes = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    i06elementattr(attr.element, attributes, foreground, background);
    // An invisible element keeps its own attribute, so an override cannot reveal hidden text. The
    // result is still true, as the slot does have an override.
    if ((attributes & kAttrInvisible) == 0) attr.element = static_cast<std::uint8_t>(e);
    return true;
}

void f62fitwindow(FormWindow& w, std::int16_t formHeight, std::int16_t formWidth, const WindowFitOptions& fit,
                  ScreenSize s)
{
    constexpr std::uint16_t kPrinted = 1u << 0;
    constexpr std::uint16_t kPosition = 1u << 5;
    constexpr std::uint16_t kSize = 1u << 6;
    constexpr std::uint16_t kFrame = 1u << 8;
    w.formHeight = formHeight;
    w.formWidth = formWidth;
    // The header is cut first and the footer gets what is left: a form of 10 rows with 8 header
    // and 5 footer rows keeps 8 and 2.
    if (w.headerRows > formHeight) w.headerRows = formHeight;
    if (w.headerRows + w.footerRows > formHeight) w.footerRows = i16(formHeight - w.headerRows);
    if (fit.options & kPrinted) {
        w.width = 256;
        w.height = 10;
        // For a printed form formHeight becomes the height of the body alone, because header and
        // footer rows are not shown in the print window; f62fitfield hides them.
        w.formHeight = i16(w.formHeight - w.headerRows - w.footerRows);
        const std::int16_t width = (fit.options & kSize) ? fit.width : formWidth;
        const std::int16_t height = (fit.options & kSize) ? fit.height : w.formHeight;
        if (width < 256) w.width = width;
        if (height < 10) w.height = height;
        if (w.formHeight < w.firstRow) {
            w.height = 0;
        } else if (w.firstRow > 1) {
            // Only the rows from the start row on remain: a body of 12 rows started at row 5
            // leaves 8, fewer than the limit of 10.
            w.height = i16(std::min<std::int32_t>(w.height, w.formHeight - w.firstRow + 1));
        }
        return;
    }
    // Without a given size, a nested, positioned or framed window shrinks to the form. A form
    // dimension that is below 1 or exceeds the current window takes the full screen size instead,
    // which the next step cuts at the edge.
    if ((fit.nestedKind || (fit.options & (kPosition | kFrame))) && !(fit.options & kSize)) {
        w.height = (w.formHeight >= 1 && w.formHeight <= w.height) ? w.formHeight : s.rows;
        w.width = (w.formWidth >= 1 && w.formWidth <= w.width) ? w.formWidth : i16(s.columns - 1);
    }
    // The window ends at the last screen row: at row 20 of 24 a height of 10 becomes 5, and a
    // start below the screen gives 0. The columns are cut the same way.
    if (w.position.row + w.height > s.rows + 1) w.height = i16(std::max(0, s.rows + 1 - w.position.row));
    if (w.position.column + w.width > s.columns + 1)
        w.width = i16(std::max(0, s.columns + 1 - w.position.column));
}

ScreenPos f62placenear(const FormWindow& w, std::int32_t r, std::int32_t k, bool framed, ScreenSize s)
{
    // The frame costs two rows and four columns, so the search for room uses the outer size.
    const std::int32_t ho = framed ? w.height + 2 : w.height;
    const std::int32_t wo = framed ? w.width + 4 : w.width;
    // Message mode 2 keeps the two bottom rows free for the key line and the message.
    const std::int32_t last = w.messageMode == 2 ? s.rows - 2 : s.rows;
    if (w.position.row < r) r = r - w.position.row + 1;
    bool rowFit = true;
    std::int32_t row = 0;
    // Tries the rows below r first, then those above. With 22 usable rows and an outer height of
    // 5, r = 10 gives row 11, and r = 20 gives row 15, so the window ends on row 19.
    if (ho <= last - r) {
        row = r + 1;
    } else if (ho <= r - 1) {
        row = r - ho;
    } else {
        // Neither side has room, so the window is set against the bottom and may cover row r. The
        // columns must then keep clear of k, which is why rowFit selects a different column rule
        // below.
        row = last - ho + 1;
        rowFit = false;
    }
    row = std::max(row, 1);
    bool columnFit = true;
    std::int32_t column = 0;
    if (rowFit) {
        // The window is centred unless k lies further left: 80 columns and an outer width of 40
        // give column 20, and k = 12 gives 12.
        column = (s.columns - wo - 2) / 2 + 1;
        if (w.position.column < k) k = k - w.position.column + 2;
        if (k < column) column = k;
        if (column < 1 || column + wo > s.columns + 1) {
            column = 1;
            columnFit = false;
        }
    } else if (wo + 1 < k) {
        // To the left of k the window ends one column before it: k = 50 with an outer width of 40
        // gives columns 10 to 49. The next case moves it to the right side.
        column = k - wo;
    } else if (wo + k + 2 < s.columns) {
        column = s.columns - wo;
    } else {
        column = 1;
        columnFit = false;
    }
    // With no free place in either direction the window starts in the top left corner.
    if (!rowFit && !columnFit) row = 1;
    return ScreenPos{w.position.window, 0, i16(column), i16(row)};
}

CellRects f62nestedparts(const FormWindow& w, bool framed, const NestedWindow& caller, ScreenSize s)
{
    // Finds the cells the new window covers outside its caller's window, as up to four rectangles
    // that openWindow saves. Strips include the caller's border column or row. For example, a
    // window on rows 5..14 and columns 10..40 over a caller on rows 1..10 and columns 1..30 gives
    // rows 5..14 of columns 30..40 and rows 10..14 of columns 10..30. A window wholly inside its
    // caller gives none.
    AreaRect n{w.position.row, w.position.row + w.height - 1, w.position.column,
               w.position.column + w.width - 1};
    // Away from the first column the window also occupies a column beside it on each side. Moving
    // left by 1 and right by 2 covers that margin with a column to spare.
    if (w.position.column > 1) {
        n.left -= 1;
        n.right += 2;
    }
    // w.height and w.width are still the inner size here, so the frame is added; the caller's
    // outer size already includes its own.
    if (framed) {
        n.bottom += 2;
        n.right += 4;
    }
    AreaRect p{caller.position.row, caller.position.row + caller.outerHeight - 1, caller.position.column,
               caller.position.column + caller.outerWidth - 1};
    if (caller.position.column > 1) p.left -= 1;
    n.right = std::min<std::int32_t>(n.right, s.columns);
    p.right = std::min<std::int32_t>(p.right, s.columns);
    n.bottom = std::min<std::int32_t>(n.bottom, s.rows);
    p.bottom = std::min<std::int32_t>(p.bottom, s.rows);
    CellRects out;
    auto add = [&out](AreaRect r) { out.rects[static_cast<std::size_t>(out.count++)] = r; };
    const bool overlap = n.left <= p.right && p.left <= n.right && n.top <= p.bottom && p.top <= n.bottom;
    // Without a caller rectangle, or without contact between the two, the new window is saved
    // whole.
    if ((caller.outerWidth == 0 && caller.outerHeight == 0) || !overlap) {
        add(n);
        return out;
    }
    const bool manyRows = n.bottom > n.top;
    if (n.left < p.left && p.left < n.right && manyRows) add({n.top, n.bottom, n.left, p.left});
    if (n.left < p.right && p.right < n.right && manyRows) add({n.top, n.bottom, p.right, n.right});
    const std::int32_t left = std::max(n.left, p.left);
    const std::int32_t right = std::min(n.right, p.right);
    // An overlap of a single column or less needs no strips above or below, as the side strips
    // already include the shared border column.
    if (right <= left) return out;
    if (n.top < p.top && p.top < n.bottom) add({n.top, p.top, left, right});
    if (n.top < p.bottom && p.bottom < n.bottom) add({p.bottom, n.bottom, left, right});
    return out;
}

FieldFit f62fitfield(const FormWindow& w, std::int32_t formRow, std::int32_t formColumn, std::int32_t length,
                     bool printed)
{
    // Maps a field of the form to the window. Visibility is 0 for a field shown in full, 1 for a
    // hidden one and 2 for one cut at an edge; hiddenLeft tells how many characters are missing on
    // the left and shownLength how many remain.
    FieldFit f;
    auto hide = [&f, length]() {
        f.visibility = 1;
        f.hiddenLeft = i16(length);
        f.shownLength = 0;
    };
    auto cut = [&f, &w, length]() {
        const std::int32_t end = f.screenColumn + length - 1;
        // A field may reach one column past the window width and still count as fully shown.
        if (f.screenColumn >= 1 && end <= w.width + 1) {
            f.visibility = 0;
            f.shownLength = i16(length);
            f.hiddenLeft = 0;
            return;
        }
        f.visibility = 2;
        std::int32_t start = f.screenColumn;
        std::int32_t hidden = 0;
        // At column -2 a field of length 10 loses 3 characters, starts at column 1 and shows 7, if
        // the window is wide enough.
        if (start < 1) {
            hidden = 1 - start;
            start = 1;
        }
        std::int32_t shown = std::max(0, length - hidden);
        // The right edge is cut here: in a window of width 79 a field of length 10 at column 75
        // shows 6 characters, in columns 75 to 80.
        shown = std::min(shown, std::max(0, w.width + 1 - start + 1));
        f.screenColumn = i16(start);
        f.hiddenLeft = i16(hidden);
        f.shownLength = i16(shown);
    };
    const bool inHeader = w.headerRows > 0 && formRow <= w.headerRows;
    const bool inFooter = w.footerRows >= 1 && formRow > w.formHeight - w.footerRows;
    if (inHeader || inFooter) {
        // Header and footer rows do not scroll. A footer row is counted from the window's end:
        // form row 50 of 50 falls on row 20 of a window 20 rows high.
        f.screenRow = inHeader ? i16(formRow) : i16(w.height + formRow - w.formHeight);
        f.screenColumn = i16(formColumn);
        // In a window too low for both, a footer row that would land on a header row is hidden, so
        // the header wins.
        if (printed || f.screenRow < 1 || f.screenRow > w.height || formColumn > w.width ||
            formColumn + length - 1 < 1 || (inFooter && f.screenRow <= w.headerRows)) {
            hide();
        } else {
            cut();
        }
    } else {
        // Body rows scroll with firstRow: form row 12 with a first row of 5 falls on window row 8.
        // A printed form leaves the header out, so its rows move up by headerRows.
        f.screenRow = i16(formRow - w.firstRow + 1 - (printed ? w.headerRows : 0));
        f.screenColumn = i16(formColumn - w.firstColumn + 1);
        const std::int32_t firstBody = printed ? 1 : w.headerRows + 1;
        const std::int32_t lastBody = printed ? w.height : w.height - w.footerRows;
        if (f.screenRow < firstBody || f.screenRow > lastBody || f.screenColumn > w.width ||
            f.screenColumn + length - 1 < 1) {
            hide();
        } else {
            cut();
        }
    }
    f.position = ScreenPos{1, 1, f.screenColumn, f.screenRow};
    return f;
}

bool f62collides(const FormWindow& w, std::int32_t r, ScreenSize screen, TermLines term)
{
    const std::int32_t s = screen.rows;
    const std::int32_t messageRow = w.messagePos.row;
    // Well above the bottom only a message area inside the form can be hit, on the message row
    // itself or on the key lines that f62formpaint puts above it.
    if (r + 1 < s) {
        if (w.messageMode != 1) return false;
        return r == messageRow || (r == messageRow - w.keyLines && !term.ownKeyLine);
    }
    if (term.ownMessageLine && term.ownKeyLine) return false;
    if (r == s) {
        // The last screen row holds the messages, or the key line once the terminal has a message
        // line of its own; f62formpaint places area 5 the same way.
        return (w.messageMode != 1 && !term.ownMessageLine) || (w.keyLines > 0 && term.ownMessageLine);
    }
    return r == messageRow - 1 && w.keyLines > 0 && !term.ownMessageLine;
}

// --- keys of the form -------------------------------------------------------------

namespace {

constexpr std::uint8_t kKeyMenu = 48;  // the action bar's key
constexpr std::uint8_t kKeyCodes = 50; // program key codes 0..49
constexpr std::uint8_t kFrameElement = 6;
constexpr std::uint8_t kTitleElement = 12;

using Label = std::array<char, 8>;

bool blank(const Label& l)
{
    // Zero bytes count as blank too, so a label that was never filled does not pass for a text.
    return std::all_of(l.begin(), l.end(), [](char c) { return c == ' ' || c == '\0'; });
}

Label label(std::string_view text)
{
    Label l;
    l.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), l.size()), l.begin());
    return l;
}

void addKey(KeyCodeSet& set, std::int32_t code) { i52addset(set, code); }
bool hasKey(const KeyCodeSet& set, std::int32_t code) { return i52inset(set, code); }

KeyCodeSet unite(KeyCodeSet a, const KeyCodeSet& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(a[i] | b[i]);
    return a;
}

// True when none of the function keys first..last carries a label.
bool noLabels(std::int32_t first, std::int32_t last)
{
    const auto& labels = screenState().keyBlock.labels;
    for (std::int32_t k = first; k <= last; ++k) {
        if (!blank(labels[static_cast<std::size_t>(k)])) return false;
    }
    return true;
}

void offer(RunContext& rc, const KeyCodeSet& keys, std::string_view text)
{
    FunctionKeyBlock& block = screenState().keyBlock;
    const FormOptions& o = rc.formOptions;
    const Label l = label(text);
    for (std::int32_t k = 0; k < kKeyCodes; ++k) {
        if (!hasKey(keys, k)) continue;
        // Keys the form defines itself keep their meaning: they neither scroll nor receive a
        // scroll label.
        if (o.has(FormOption::ownKeys) && hasKey(o.formKeys, k)) continue;
        addKey(rc.formScreen.input.scrollKeys, k);
        addKey(block.active, k);
        // An empty text activates a key without naming it, and a label already present is kept.
        // Setting a label also withdraws noKeyLabels, which f62formkeysetup may have set.
        if (!text.empty() && k < kFunctionKeys && blank(block.labels[static_cast<std::size_t>(k)])) {
            block.labels[static_cast<std::size_t>(k)] = l;
            rc.formScreen.window.noKeyLabels = 0;
        }
    }
}

} // namespace

bool f62cancelonly(const RunContext& rc)
{
    const FormOptions& o = rc.formOptions;
    if (!o.has(FormOption::ownKeys)) return false;
    // Works on a copy, so the form keeps its CANCEL keys. An empty set of own keys also counts as
    // cancel-only.
    KeyCodeSet rest = o.formKeys;
    i52removeset(rest, kKeyCancel);
    i52removeset(rest, kKeyCancel2);
    return std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
}

void f62formkeysetup(RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    FormWindow& w = rc.formScreen.window;
    FunctionKeyBlock& block = screenState().keyBlock;
    const bool own = o.has(FormOption::ownKeys);
    if (w.menuMode != 0) {
        if (!own) {
            block.active = {};
            addKey(block.active, kKeyCancel);
            addKey(block.active, kKeyCancel2);
            addKey(block.active, kKeyMenu);
            block.active = unite(block.active, w.menuKeys);
        } else if (!f62cancelonly(rc)) {
            // The menu keys are added to the form's own set, not only to the active keys. offer
            // then skips them, so F12, by default also a down key, does not scroll such a form.
            addKey(o.formKeys, kKeyMenu);
            o.formKeys = unite(o.formKeys, w.menuKeys);
            block.active = o.formKeys;
        }
    } else {
        if (!own) {
            block.active = {};
            addKey(block.active, kKeyEnter);
            addKey(block.active, kKeyCancel);
            addKey(block.active, kKeyCancel2);
        } else {
            block.active = o.formKeys;
        }
        // Labels come from the form options only outside menu mode; offer may add scroll labels to
        // the blank ones later.
        for (std::size_t k = 0; k < block.labels.size(); ++k) block.labels[k] = o.labels[k];
    }
    bool labelled = false;
    for (std::int32_t k = 0; k <= 11; ++k) {
        // A label counts only when its key is active, so text on a disabled function key does not
        // ask for a key line.
        labelled = labelled || (hasKey(block.active, k) && !blank(block.labels[static_cast<std::size_t>(k)]));
    }
    w.noKeyLabels = labelled ? 0 : 1;
}

void f62offerscrollkeys(RunContext& rc)
{
    FormWindow& w = rc.formScreen.window;
    // Needs the final window size, because it compares height and width with the form, and must
    // run before the key lines are placed, because offer may add labels. f62formpaint calls it
    // between those steps.
    rc.formScreen.input.scrollKeys = {};
    // A printed form has no one to scroll it, so automatic scrolling is switched off before the
    // test that follows.
    if (rc.formOptions.has(FormOption::printForm)) rc.formScreen.autoScroll = 0;
    if (rc.formScreen.autoScroll == 0 || f62cancelonly(rc)) return;
    if (w.height < w.formHeight) {
        offer(rc, w.upKeys, "UP");
        offer(rc, w.downKeys, "DOWN");
    }
    if (w.width < w.formWidth) {
        offer(rc, w.rightKeys, "");
        offer(rc, w.leftKeys, "");
    }
    if (w.formWidth < 2 * w.width - 2) {
        if (w.firstColumn > 1) {
            offer(rc, w.leftKeys, "LEFT");
        } else {
            offer(rc, w.rightKeys, "RIGHT");
        }
    } else {
        offer(rc, w.rightKeys, "RIGHT");
        offer(rc, w.leftKeys, "LEFT");
    }
}

// --- the frame ------------------------------------------------------------------------

void f62formpaint(ExecContext& ec, RunContext& rc)
{
    // Paints in a fixed order: the outer size, the message area, the rows reserved at the bottom,
    // the scroll keys, the popup and at last the key lines. Each step uses sizes settled by those
    // before it.
    FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    const ScreenSize s = f62screensize();
    const TermLines term = f62termlines();
    const bool isPrinted = o.has(FormOption::printForm);
    const bool framed = o.has(FormOption::frame);
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
    if (w.clearScreen != 0) i50clearscreen(0);

    // 1. The outer size.
    if (!isPrinted) {
        w.outerWidth = w.width;
        w.outerHeight = w.height;
        if (framed) {
            w.outerWidth = i16(std::min(w.width + 4, s.columns - 1));
            w.outerHeight = i16(std::min(w.height + 2, static_cast<int>(s.rows)));
            // The frame is limited to the space right of the window's position: with 80 columns, a
            // width of 40 at column 50 first gives 44 and then 31 outside, which leaves 27 inside.
            w.outerWidth = i16(std::min(w.outerWidth, i16(s.columns - w.position.column + 1)));
            w.outerHeight = i16(std::min(w.outerHeight, i16(s.rows - w.position.row + 1)));
            // An outer width below 5 leaves no room between the borders, so the inner width is 0
            // and not negative.
            w.width = w.outerWidth < 5 ? std::int16_t{0} : i16(w.outerWidth - 4);
            w.height = w.outerHeight < 3 ? std::int16_t{0} : i16(w.outerHeight - 2);
        }
    }

    // 2. A message area inside the form.
    if (w.messageMode == 1) {
        bool visible = true;
        FieldFit last;
        for (std::int32_t r = w.messagePos.row; r <= w.messagePos.row + w.messageHeight - 1; ++r) {
            const FieldFit fit = f62fitfield(w, r, w.messagePos.column, w.messageWidth, isPrinted);
            // One hidden row is enough to give up the place inside the form; the messages then
            // move to the bottom of the screen in mode 2.
            if (fit.visibility == 1) {
                visible = false;
                break;
            }
            last = fit;
        }
        if (!visible || (framed && last.screenRow + 2 > s.rows)) {
            w.messageMode = 2;
        } else {
            // From here on messagePos holds the last message row in window coordinates. The
            // key-line step subtracts the message height from it to find the top row.
            w.messagePos.row = last.screenRow;
            w.messagePos.column = last.screenColumn;
            w.messageWidth = last.shownLength;
        }
    }

    // 3. The bottom rows.
    if (!isPrinted) {
        // Automatic scrolling counts as well, since its labels are offered only after the rows
        // have been reserved.
        const bool needed = w.noKeyLabels == 0 || rc.formScreen.autoScroll != 0;
        const std::int32_t r = w.position.row;
        if (framed) {
            const std::int32_t e = (w.messageMode == 2 && !term.ownMessageLine && needed) ? 1 : 0;
            if (w.messageMode == 2 && r + w.outerHeight + e >= s.rows + 1) {
                // Rows are given up for the message and key lines: a framed window 24 rows high at
                // row 1 of 24 shrinks to 22 outside and 20 inside, with the keys on row 23 and the
                // message on row 24.
                w.outerHeight = i16(s.rows - r + 1 - (term.ownMessageLine ? 0 : 1) - (needed ? 1 : 0));
            }
            w.height = w.outerHeight < 3 ? std::int16_t{0} : i16(w.outerHeight - 2);
        } else {
            std::int32_t limit = s.rows;
            if (r + w.height > s.rows && w.messageMode == 2 && !term.ownMessageLine && w.height > 0) {
                // The unframed window gives up its rows one at a time: 24 rows become 23 for the
                // message line and, with the limit lowered to 23, 22 for the key line.
                w.height = i16(w.height - 1);
                limit -= 1;
            }
            if (needed && w.height > 0 && r + w.height > limit) w.height = i16(w.height - 1);
            w.outerWidth = w.width;
            w.outerHeight = w.height;
        }
    }

    // 4. The scroll keys.
    f62offerscrollkeys(rc);

    // 5. The window as a popup over window 1, with its title.
    if (!isPrinted && !screenBatch()) {
        // Areas left by an earlier form are emptied before the popup opens.
        for (std::int32_t k = 2; k <= 5; ++k) emptyArea(k);
        if (term.ownMessageLine) {
            i50cleararea(1, 6, 0);
        } else {
            emptyArea(6);
        }
        ScreenState& st = screenState();
        // Frame, colours and anchor travel in the shared screen state, as PopupSpec carries only
        // position and size; they are therefore set before the popup is opened.
        st.drawFrames = framed ? 1 : 0;
        st.frameAttr = ScreenAttr{kFrameElement, 0};
        st.surroundAttr = ScreenAttr{0, 0};
        st.popupAnchor = static_cast<std::uint8_t>(AreaKind::none);
        std::uint8_t ok = 0;
        i51openpopup(1, PopupSpec{w.position, w.outerHeight, w.outerWidth}, ok);
    }
    if (framed && o.titleLength > 0) {
        const std::int32_t width = w.outerWidth;
        std::int32_t column = w.position.column + 2;
        // A title wider than the frame allows is shortened in the form options themselves and
        // starts at the left. Otherwise it is centred: width 40 and length 10 put it 15 columns
        // after the window's first column, and an odd remainder adds one column on the left.
        if (o.titleLength > width - 4) {
            o.titleLength = i16(std::max(0, width - 4));
        } else {
            column += (width - o.titleLength - 4) / 2 + ((width - o.titleLength) % 2 != 0 ? 1 : 0);
        }
        if (!isPrinted && o.titleLength > 0) {
            std::array<char, 141> text{};
            std::copy_n(o.title.begin(), o.titleLength, text.begin());
            const ScreenPos at{1, 0, i16(column), w.position.row};
            i50puttext(text, at, o.titleLength);
            i50setattr(at, o.titleLength, ScreenAttr{kTitleElement, 0});
        }
    }

    // 6. The key lines and the message area.
    if (noLabels(0, 10) && noLabels(12, 12)) w.keyLines = 0;
    if (w.messageMode == 2) {
        if (!term.ownMessageLine) f62setmsgarea(w, 0, i16(s.rows - w.messageHeight + 1), 1, s.columns);
    } else {
        // Turns the last message row into the first: a height of 2 ending on row 20 starts at row
        // 19.
        f62setmsgarea(w, 1, i16(w.messagePos.row - w.messageHeight + 1), w.messagePos.column, w.messageWidth);
    }
    // keyLines is 0 by now if neither F1..F11 nor HELPKEY has a label; a label on F12 alone does
    // not keep the key lines.
    if (w.keyLines > 0) {
        if (term.ownKeyLine) {
            emptyArea(5);
        } else if (w.messageMode == 2 && term.ownMessageLine) {
            // The terminal shows messages on its own line, so the last screen row is free for the
            // keys.
            i51setarea(5, ScreenPos{1, 0, 1, s.rows}, 1, s.columns);
        } else if (w.messagePos.row <= 1) {
            // Key lines go above the message area, and a message on row 1 leaves no row for them,
            // which is a runtime error.
            d72rterror(msg::kKeyLinesNoRoom, ec, rc);
        } else {
            const ScreenPos at{1, w.messagePos.area, w.messagePos.column, i16(w.messagePos.row - w.keyLines)};
            i51setarea(5, at, w.keyLines, w.messageWidth);
        }
    }
    if (w.clearScreen == 0 && !isPrinted) {
        for (std::uint8_t k = 1; k <= screenState().windowCount; ++k) i50cleararea(k, 1, 0);
    }
}

// --- group 24 ------------------------------------------------------------------------

namespace {

std::int16_t popInt(ExecContext& ec, RunContext& rc, std::int16_t otherwise)
{
    // A value that cannot be converted yields the caller's default, and a large one is clamped to
    // 16 bits.
    std::int32_t v = 0;
    return d72popintconv(ec, rc, v) ? i16(v) : otherwise;
}

// Sub-ops 1 and 14: open the form window.
void openWindow(ExecContext& ec, RunContext& rc, bool nearField)
{
    // Starts from the form options, pops height and then width, and fits the window. If either
    // value fails to convert, fitting is skipped but the window is still painted with the sizes
    // from the options.
    FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    FormScreenState& f = rc.formScreen;
    const ScreenSize s = f62screensize();
    w.position = o.windowPos;
    w.width = o.windowWidth;
    w.height = o.windowHeight;
    w.firstRow = o.startRow;
    w.firstColumn = o.startColumn;
    w.clearScreen = o.has(FormOption::clearScreen) ? 1 : 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    const bool heightOk = d72popintconv(ec, rc, height);
    const bool widthOk = d72popintconv(ec, rc, width);
    const bool kind7 = rc.currentModule.kind == kKindHelpForm;
    if (heightOk && widthOk) {
        if (o.has(FormOption::printForm) && w.printImage != nullptr)
            std::fill_n(w.printImage, kPrintImageSize, ' ');
        f62fitwindow(w, i16(height), i16(width),
                     WindowFitOptions{o.options, o.windowWidth, o.windowHeight, kind7}, s);
    }
    const bool framed = o.has(FormOption::frame);
    // Placement near the field applies only if the form names no position. The result is written
    // back as if the form had named it, so a later opening with the same options keeps the place.
    if (nearField && !o.has(FormOption::windowPos)) {
        std::int32_t row = 0;
        std::int32_t column = 0;
        f63optionfieldpos(rc, row, column);
        w.position = f62placenear(w, row, column, framed, s);
        o.windowPos = w.position;
        o.set(FormOption::windowPos);
    }
    f.nestedForm = (o.has(FormOption::nested) || kind7) ? 1 : 0;
    // nestedDepth counts from 1, and 0 means there is no caller entry to save for.
    if (f.nestedForm != 0 && f.nestedDepth >= 1 && f.nestedDepth <= kNestedWindowEntries) {
        NestedWindow& entry = f.nestedWindows[static_cast<std::size_t>(f.nestedDepth - 1)];
        ScreenSaveStack& stack = f.saveStack;
        // The saved flag limits this to one save per entry; a repeated save would record the
        // form's own cells in place of what lay beneath.
        if (entry.saved == 0 && stack.saveDepth <= kSaveWindowLevels) {
            // The levels are read before and after the pushes, so the entry knows its range on the
            // stack. With no parts to save, endLevel stays one below startLevel and the range is
            // empty.
            entry.startLevel = static_cast<std::uint8_t>(stack.saveDepth + 1);
            const CellRects parts = f62nestedparts(w, framed, entry, s);
            for (std::int32_t k = 0; k < parts.count; ++k) {
                const AreaRect& r = parts.rects[static_cast<std::size_t>(k)];
                f67savepush(stack, r.top, r.left, r.bottom - r.top + 1, r.right - r.left + 1);
            }
            entry.saved = 1;
            entry.endLevel =
                static_cast<std::uint8_t>(std::min<std::int32_t>(stack.saveDepth, kSaveWindowLevels));
        }
    }
    // Painting comes after the save because it overwrites the covered cells.
    f62formpaint(ec, rc);
}

// The end of sub-op 14: the rows of the action bar.
void barRows(RunContext& rc)
{
    FormWindow& w = rc.formScreen.window;
    const bool isPrinted = rc.formOptions.has(FormOption::printForm);
    if (w.barSpread != 0) {
        // The footer grows to reach from the bar row to the form's end, so the bar does not
        // scroll: a bar on row 28 of 30 makes the footer 3 rows.
        if (w.footerRows + w.barRow <= w.formHeight && !isPrinted)
            w.footerRows = i16(w.formHeight - w.barRow + 1);
        // Converts the bar row from form to window rows: height 20, form height 30 and bar row 28
        // give 18. A row that would fall above the window becomes 1.
        w.barRow =
            w.formHeight > w.height + w.barRow ? std::int16_t{1} : i16(w.height + w.barRow - w.formHeight);
    } else if (w.menuMode != 0 && !isPrinted) {
        // A bar at the top is kept in view by extending the header down to it.
        w.headerRows = std::max(w.headerRows, w.barRow);
    }
}

// Sub-op 10: the field once, or once per element of its range.
void storeFields(ExecContext& ec, RunContext& rc)
{
    FormField& f = rc.formField;
    if (f.layoutFlags & kLayoutFormat) {
        // The operands come off the stack as kind, argument and, for a mask only, the value.
        // Popping a value for another kind would take an operand that belongs to a later step.
        const auto kind = static_cast<std::uint8_t>(popInt(ec, rc, kFormatNone));
        const auto arg = static_cast<std::uint8_t>(popInt(ec, rc, kFormatArgNone));
        Handle value = kNullHandle;
        if (kind == kFormatMask) value = d72popvalue(rc);
        f.formatKind = kind;
        f.formatArg = arg;
        f.formatValue = value;
        f.formatWord = 0;
        f71refregister(ec, rc, FieldFormat{value, 0, kind, arg});
        if (ec.errorFlag != 0) return;
    }
    if (f.lastIndex < 1) {
        f.index = f.firstIndex;
        f62storefield(ec, rc);
        return;
    }
    // The loop works on rc.formField itself, so each element starts from this untouched copy;
    // otherwise changes made while storing one element would carry over to the next.
    const FormField base = f;
    for (std::int32_t e = base.firstIndex; e <= base.lastIndex && ec.errorFlag == 0; ++e) {
        f = base;
        f.index = i16(e);
        // Each element takes the next row: with a first index of 3 on row 10, element 5 lands on
        // row 12.
        f.formRow = i16(base.formRow + (e - base.firstIndex));
        f62storefield(ec, rc);
    }
}

void setKeys(ExecContext& ec, RunContext& rc, KeyCodeSet& set)
{
    set = {};
    // The count is on top of the stack, followed by that many key numbers. A count of 0 or less
    // leaves the set empty, which removes the default keys.
    const std::int32_t n = popInt(ec, rc, 0);
    for (std::int32_t k = 0; k < n; ++k) addKey(set, f62keynumber(popInt(ec, rc, 0)));
}

} // namespace

void f62opdisplay(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    FormWindow& w = rc.formScreen.window;
    FormOptions& o = rc.formOptions;
    const ScreenSize s = f62screensize();
    switch (subop) {
    case 1: openWindow(ec, rc, true); break;
    case 2:
        w.displayOnly =
            (o.has(FormOption::noInput) || o.has(FormOption::printForm) || f62cancelonly(rc)) ? 1 : 0;
        rc.formScreen.skipRebuild = 0;
        break;
    case 3:
        // Stores the current code position as an offset counted from 1, and then clears the field
        // table for the layout that follows.
        rc.formScreen.layoutBlock = rc.ip - rc.codeBase + 1;
        f71tableclear(rc);
        rc.formScreen.skipRebuild = 0;
        break;
    case 5: f62inputround(ec, rc); break;
    case 7: {
        Handle text = kNullHandle;
        std::int32_t length = 0;
        const bool ok = d72popstring(ec, rc, text, length);
        // The operand is popped before this test even if a fixed fill character wins, which keeps
        // the stack balanced, and its handle is released either way.
        if (o.has(FormOption::fixedFill)) {
            w.fillChar = o.fixedFill;
        } else if (ok && length > 0) {
            w.fillChar = d70valueaddr(rc, text)[0];
        }
        d70release(rc, text);
        break;
    }
    case 8:
    case 21: f62paintfield(ec, rc, false); break;
    case 9:
    case 22: f62paintfield(ec, rc, true); break;
    case 10: storeFields(ec, rc); break;
    case 11: f62formdisplay(ec, rc); break;
    case 13:
        // The defaults must come first, since they would overwrite the popped values. Likewise
        // menuMode must be stored before f62formkeysetup reads it.
        f62windowdefaults(w);
        w.messageMode = static_cast<std::uint8_t>(popInt(ec, rc, 2));
        if (w.messageMode == 1) {
            w.messageHeight = popInt(ec, rc, 1);
            w.messagePos.row = popInt(ec, rc, 0);
            w.messagePos.column = popInt(ec, rc, 0);
            w.messageWidth = popInt(ec, rc, 0);
        }
        w.menuMode = static_cast<std::uint8_t>(popInt(ec, rc, 0));
        f62formkeysetup(rc);
        break;
    case 14:
        openWindow(ec, rc, false);
        barRows(rc);
        break;
    case 15: w.markRepeated = 1; break;
    case 16:
    case 17:
    case 18:
    case 23: {
        // Sub-ops 16, 17, 18 and 23 fill entries 0 to 3, which f62winattr reads as slots 1 to 4.
        const std::size_t slot = subop == 23 ? 3 : static_cast<std::size_t>(subop - 16);
        w.elementOverride[slot] = popInt(ec, rc, -1);
        if (subop == 23) {
            const std::int32_t last = popInt(ec, rc, 0);
            const std::int32_t first = popInt(ec, rc, 0);
            // A start column outside the window falls back to 1.
            w.barPos.column = (first >= 1 && first <= w.width) ? i16(first) : std::int16_t{1};
            const std::int32_t top = std::min<std::int32_t>(s.columns, w.width + 1);
            // An end column outside the permitted range becomes width + 1 and is then held to
            // columns - 1: on 80 columns with width 79, an end of 60 stays and 90 becomes 79.
            std::int32_t end = (last >= 2 && last <= top) ? last : w.width + 1;
            w.barEnd = i16(std::min<std::int32_t>(end, s.columns - 1));
        }
        break;
    }
    case 19: w.headerRows = popInt(ec, rc, 0); break;
    case 20: w.footerRows = popInt(ec, rc, 0); break;
    case 24:
        w.tagPos.column = popInt(ec, rc, 0);
        w.tagPos.row = popInt(ec, rc, 0);
        // Defining the tag's place resets its element and text, so sub-ops 25 and 26 take effect
        // only when they follow this one.
        w.modeTagElement = 4;
        w.modeTag.fill(' ');
        break;
    case 25: {
        Handle text = kNullHandle;
        std::int32_t length = 0;
        // Blanking first pads a shorter text and leaves an empty tag if the operand is no string.
        w.modeTag.fill(' ');
        if (d72popstring(ec, rc, text, length)) {
            const auto bytes = d70valueaddr(rc, text);
            std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), w.modeTag.size()),
                        w.modeTag.begin());
        }
        d70release(rc, text);
        break;
    }
    case 26: w.modeTagElement = popInt(ec, rc, 0); break;
    case 27: setKeys(ec, rc, w.keysA); break;
    case 28: setKeys(ec, rc, w.menuKeys); break;
    case 29: setKeys(ec, rc, w.upKeys); break;
    case 30: setKeys(ec, rc, w.downKeys); break;
    case 31: setKeys(ec, rc, w.leftKeys); break;
    case 32: setKeys(ec, rc, w.rightKeys); break;
    default: f79opbad(24, subop, ec, rc); break;
    }
}
