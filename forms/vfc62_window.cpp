// The form window: defaults, message area, element overrides and the
// geometry of fitting, placing and saving a window.
#include "vfc62_window.h"

#include <algorithm>

#include "screen_access.h"
#include "vin06_sets.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin54_areas.h"

ScreenSize f62screensize()
{
    const TermInfo& t = screenState().termInfo;
    if (t.rows < 1 || t.columns < 2) return ScreenSize{};
    return ScreenSize{t.rows, t.columns};
}

TermLines f62termlines()
{
    std::uint8_t kind = 0;
    i54terminalkind(kind);
    return TermLines{screenState().termInfo.ownMessageLine != 0, kind != 0};
}

ScreenPos f62makepos(std::uint8_t areaKind, std::int16_t row, std::int16_t column)
{
    return ScreenPos{1, areaKind, column, row};
}

namespace {

void emptyArea(std::int32_t kind)
{
    if (!screenBatch()) areaRect(1, kind) = AreaRect{};
}

std::int16_t i16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

} // namespace

void f62windowdefaults(FormWindow& window)
{
    const ScreenSize s = f62screensize();
    std::uint8_t* const printImage = window.printImage;
    window = FormWindow{};
    window.printImage = printImage;
    window.width = i16(s.columns - 1);
    window.height = s.rows;
    window.outerWidth = window.width;
    window.outerHeight = window.height;
    window.messageWidth = s.columns;
    i51setarea(1, ScreenPos{1, 0, 1, 1}, s.rows, s.columns);
    for (std::int32_t k = 2; k <= 5; ++k) emptyArea(k);
    const bool ownMessageLine = f62termlines().ownMessageLine;
    if (ownMessageLine) {
        i50cleararea(1, 6, 0);
    } else {
        emptyArea(6);
    }
    screenState().screenCleared = 0;
    if (!ownMessageLine) {
        f62setmsgarea(window, 0, i16(s.rows - window.messageHeight + 1), 1, s.columns);
    }
}

void f62setmsgarea(FormWindow& window, std::uint8_t areaKind, std::int16_t row, std::int16_t column,
                   std::int16_t width)
{
    window.messagePos = f62makepos(areaKind, row, column);
    window.messageWidth = width;
    i51setarea(6, window.messagePos, window.messageHeight, width);
}

bool f62winattr(const RunContext& rc, WindowSlot slot, ScreenAttr& attr)
{
    const std::int16_t e = rc.formScreen.window.elementOverride[static_cast<std::size_t>(slot) - 1];
    if (e < 0 || e > 15) return false;
    std::uint8_t attributes = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    i06elementattr(attr.element, attributes, foreground, background);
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
    if (w.headerRows > formHeight) w.headerRows = formHeight;
    if (w.headerRows + w.footerRows > formHeight) w.footerRows = i16(formHeight - w.headerRows);
    if (fit.options & kPrinted) {
        w.width = 256;
        w.height = 10;
        w.formHeight = i16(w.formHeight - w.headerRows - w.footerRows);
        const std::int16_t width = (fit.options & kSize) ? fit.width : formWidth;
        const std::int16_t height = (fit.options & kSize) ? fit.height : w.formHeight;
        if (width < 256) w.width = width;
        if (height < 10) w.height = height;
        if (w.formHeight < w.firstRow) {
            w.height = 0;
        } else if (w.firstRow > 1) {
            w.height = i16(std::min<std::int32_t>(w.height, w.formHeight - w.firstRow + 1));
        }
        return;
    }
    if ((fit.nestedKind || (fit.options & (kPosition | kFrame))) && !(fit.options & kSize)) {
        w.height = (w.formHeight >= 1 && w.formHeight <= w.height) ? w.formHeight : s.rows;
        w.width = (w.formWidth >= 1 && w.formWidth <= w.width) ? w.formWidth : i16(s.columns - 1);
    }
    if (w.position.row + w.height > s.rows + 1) w.height = i16(std::max(0, s.rows + 1 - w.position.row));
    if (w.position.column + w.width > s.columns + 1)
        w.width = i16(std::max(0, s.columns + 1 - w.position.column));
}

ScreenPos f62placenear(const FormWindow& w, std::int32_t r, std::int32_t k, bool framed, ScreenSize s)
{
    const std::int32_t ho = framed ? w.height + 2 : w.height;
    const std::int32_t wo = framed ? w.width + 4 : w.width;
    const std::int32_t last = w.messageMode == 2 ? s.rows - 2 : s.rows;
    if (w.position.row < r) r = r - w.position.row + 1;
    bool rowFit = true;
    std::int32_t row = 0;
    if (ho <= last - r) {
        row = r + 1;
    } else if (ho <= r - 1) {
        row = r - ho;
    } else {
        row = last - ho + 1;
        rowFit = false;
    }
    row = std::max(row, 1);
    bool columnFit = true;
    std::int32_t column = 0;
    if (rowFit) {
        column = (s.columns - wo - 2) / 2 + 1;
        if (w.position.column < k) k = k - w.position.column + 2;
        if (k < column) column = k;
        if (column < 1 || column + wo > s.columns + 1) {
            column = 1;
            columnFit = false;
        }
    } else if (wo + 1 < k) {
        column = k - wo;
    } else if (wo + k + 2 < s.columns) {
        column = s.columns - wo;
    } else {
        column = 1;
        columnFit = false;
    }
    if (!rowFit && !columnFit) row = 1;
    return ScreenPos{w.position.window, 0, i16(column), i16(row)};
}

CellRects f62nestedparts(const FormWindow& w, bool framed, const NestedWindow& caller, ScreenSize s)
{
    AreaRect n{w.position.row, w.position.row + w.height - 1, w.position.column,
               w.position.column + w.width - 1};
    if (w.position.column > 1) {
        n.left -= 1;
        n.right += 2;
    }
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
    if ((caller.outerWidth == 0 && caller.outerHeight == 0) || !overlap) {
        add(n);
        return out;
    }
    const bool manyRows = n.bottom > n.top;
    if (n.left < p.left && p.left < n.right && manyRows) add({n.top, n.bottom, n.left, p.left});
    if (n.left < p.right && p.right < n.right && manyRows) add({n.top, n.bottom, p.right, n.right});
    const std::int32_t left = std::max(n.left, p.left);
    const std::int32_t right = std::min(n.right, p.right);
    if (right <= left) return out;
    if (n.top < p.top && p.top < n.bottom) add({n.top, p.top, left, right});
    if (n.top < p.bottom && p.bottom < n.bottom) add({p.bottom, n.bottom, left, right});
    return out;
}

FieldFit f62fitfield(const FormWindow& w, std::int32_t formRow, std::int32_t formColumn, std::int32_t length,
                     bool printed)
{
    FieldFit f;
    auto hide = [&f, length]() {
        f.visibility = 1;
        f.hiddenLeft = i16(length);
        f.shownLength = 0;
    };
    auto cut = [&f, &w, length]() {
        const std::int32_t end = f.screenColumn + length - 1;
        if (f.screenColumn >= 1 && end <= w.width + 1) {
            f.visibility = 0;
            f.shownLength = i16(length);
            f.hiddenLeft = 0;
            return;
        }
        f.visibility = 2;
        std::int32_t start = f.screenColumn;
        std::int32_t hidden = 0;
        if (start < 1) {
            hidden = 1 - start;
            start = 1;
        }
        std::int32_t shown = std::max(0, length - hidden);
        shown = std::min(shown, std::max(0, w.width + 1 - start + 1));
        f.screenColumn = i16(start);
        f.hiddenLeft = i16(hidden);
        f.shownLength = i16(shown);
    };
    const bool inHeader = w.headerRows > 0 && formRow <= w.headerRows;
    const bool inFooter = w.footerRows >= 1 && formRow > w.formHeight - w.footerRows;
    if (inHeader || inFooter) {
        f.screenRow = inHeader ? i16(formRow) : i16(w.height + formRow - w.formHeight);
        f.screenColumn = i16(formColumn);
        if (printed || f.screenRow < 1 || f.screenRow > w.height || formColumn > w.width ||
            formColumn + length - 1 < 1 || (inFooter && f.screenRow <= w.headerRows)) {
            hide();
        } else {
            cut();
        }
    } else {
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
    if (r + 1 < s) {
        if (w.messageMode != 1) return false;
        return r == messageRow || (r == messageRow - w.keyLines && !term.ownKeyLine);
    }
    if (term.ownMessageLine && term.ownKeyLine) return false;
    if (r == s) {
        return (w.messageMode != 1 && !term.ownMessageLine) || (w.keyLines > 0 && term.ownMessageLine);
    }
    return r == messageRow - 1 && w.keyLines > 0 && !term.ownMessageLine;
}
