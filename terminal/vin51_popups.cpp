// vin51: windows, areas and popups. A popup re-shapes area a of window 1 and
// saves the layout on the layout stack; closing it restores the layout.
#include "vin51_popups.h"

#include <algorithm>
#include <array>

#include "screen_access.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"
#include "vin54_areas.h"

namespace {

// Row counts that must survive a change of layout; 0 means that the window has no such area.
struct LineHeights {
    std::int32_t keys = 0;
    std::int32_t command = 0;
    std::int32_t message = 0;
};

// Reads the last window because the layout gives key rows to that window alone. Callers take the
// heights before they change windowCount or any rectangle, since both decide what is read here.
LineHeights lastWindowHeights()
{
    const std::int32_t w = screenState().windowCount;
    return {i51areaheight(areaRect(w, 5)), i51areaheight(areaRect(w, 4)), i51areaheight(areaRect(w, 6))};
}

// Covers the part of the anchor outside the popup with four strips: above, below, left and right.
// With an anchor of rows 1 to 24 and columns 1 to 80 and a popup of rows 5 to 10 and columns 20 to
// 60, these are rows 1 to 4, rows 11 to 24, and in rows 5 to 10 the columns 1 to 19 and 61 to 80.
void recolourSurroundings(const AreaRect& anchorIn, const AreaRect& popup, bool previousFramed)
{
    const ScreenState& s = screenState();
    const ScreenAttr attr{s.surroundAttr.element, 0};
    AreaRect a = anchorIn;
    // A framed popup stores its area two columns inside the frame. One more column on each side
    // takes in the blank column next to the text but leaves the frame line itself alone.
    if (previousFramed) {
        a.left -= 1;
        a.right += 1;
    }
    const ScreenGrid g = i53grid();
    i53recolourrect(a.top, popup.top - 1, a.left, a.right, attr, g);
    i53recolourrect(popup.bottom + 1, a.bottom, a.left, a.right, attr, g);
    // The side strips cover just the rows that anchor and popup share.
    const std::int32_t top = std::max(a.top, popup.top);
    const std::int32_t bottom = std::min(a.bottom, popup.bottom);
    i53recolourrect(top, bottom, a.left, popup.left - 1, attr, g);
    i53recolourrect(top, bottom, popup.right + 1, a.right, attr, g);
}

void drawFrame(const AreaRect& r)
{
    const ScreenGrid g = i53grid();
    const ScreenAttr attr = screenState().frameAttr;
    const std::int32_t width = r.right - r.left + 1;
    // The two corners need a cell each.
    if (width < 2) return;
    std::array<char, 8280> line{};
    const auto n = static_cast<std::size_t>(std::min<std::int32_t>(width, 8280));
    // Rewrites all n characters on each call, so one buffer serves the top row and then the bottom
    // row.
    auto rowOf = [&](std::uint8_t leftCode, std::uint8_t rightCode) {
        std::fill_n(line.begin(), n, static_cast<char>(kLineHorizontal));
        line[0] = static_cast<char>(leftCode);
        line[n - 1] = static_cast<char>(rightCode);
    };
    rowOf(kCornerTopLeft, kCornerTopRight);
    i53puttext1(line, static_cast<std::int32_t>(n), r.top, r.left, attr, g);
    rowOf(kCornerBottomLeft, kCornerBottomRight);
    i53puttext1(line, static_cast<std::int32_t>(n), r.bottom, r.left, attr, g);
    const std::array<char, 1> bar{static_cast<char>(kLineVertical)};
    // The corner rows are already drawn, so the bars run strictly between them; a frame two rows
    // high gets none.
    for (std::int32_t row = r.top + 1; row < r.bottom; ++row) {
        i53puttext1(bar, 1, row, r.left, attr, g);
        i53puttext1(bar, 1, row, r.right, attr, g);
    }
}

} // namespace

// Top 0 marks an absent area. Both edges count, so rows 3 to 5 give 3.
std::int32_t i51areaheight(const AreaRect& rect) { return rect.top > 0 ? rect.bottom - rect.top + 1 : 0; }

// Any count is brought into 1..2. Two windows both cover the whole screen at first; a later layout
// run separates them. Areas 2 to 6 keep their old rectangles until then.
void i51initwindows(std::int32_t count)
{
    ScreenState& s = screenState();
    s.windowCount = static_cast<std::uint8_t>(std::clamp(count, 1, 2));
    for (std::int32_t w = 1; w <= s.windowCount; ++w)
        areaRect(w, 1) = {1, s.termInfo.rows, 2, s.termInfo.columns};
}

void i51setlayout(std::int32_t keyRows, std::int32_t commandRows, std::int32_t messageRows)
{
    if (screenBatch()) return;
    const ScreenState& s = screenState();
    std::int32_t split = -1;
    if (s.windowCount == 2) {
        // The split is not stored but read back from the bodies: heights 5 and 10 give split 5,
        // while equal heights leave -1, which asks for equal halves again.
        const std::int32_t body1 = i51areaheight(areaRect(1, 3));
        if (body1 != i51areaheight(areaRect(2, 3))) split = body1;
    }
    i52layoutwindows(split, keyRows, commandRows, messageRows);
}

void i51setwindows(std::int32_t count, std::int32_t split, std::int32_t)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    if (count != 1 && count != 2) return;
    // With an unchanged count nothing is laid out, even when a split is given.
    if (count == s.windowCount) return;
    // Must come before windowCount changes, because that count selects the window whose heights
    // are read.
    const LineHeights h = lastWindowHeights();
    s.windowCount = static_cast<std::uint8_t>(count);
    if (count == 2) {
        // Window 2 starts as a copy of window 1; the layout call below then moves the bottom of
        // window 1 and the top of window 2.
        areaRect(2, 1) = areaRect(1, 1);
        areaRect(2, 1).bottom = areaRect(1, 1).bottom;
    } else {
        // Window 1 grows down to the end of window 2, so this bottom has to be read before window
        // 2 is cleared.
        areaRect(1, 1).bottom = areaRect(2, 1).bottom;
        s.areaRects[1] = WindowAreas{};
    }
    i52layoutwindows(split > 0 ? split : -1, h.keys, h.command, h.message);
}

void i51setwindows1(std::int32_t count) { i51setwindows(count, 0, 0); }

void i51setarea(std::int32_t area, ScreenPos pos, std::int32_t height, std::int32_t width)
{
    if (screenBatch() || area < 1 || area > 6) return;
    AreaRect rect;
    std::uint8_t ok = 0;
    // The result goes to a local rectangle first, so the area keeps its old one when the position
    // is refused.
    i54rectatpos(pos, height, width, rect, ok);
    if (ok) areaRect(1, area) = rect;
}

void i51winareasize(std::uint8_t window, std::uint8_t kind, std::int16_t& rows, std::int16_t& columns)
{
    const ScreenState& s = screenState();
    const TermInfo& t = s.termInfo;
    // Kind 0 asks for the terminal itself and ignores the window.
    if (kind == 0) {
        rows = t.rows;
        columns = t.columns;
        return;
    }
    std::int32_t r = 0;
    std::int32_t c = 0;
    if (kind <= 6 && (window == 1 || window == 2)) {
        const AreaRect& a = areaRect(window, kind);
        if (a.top > 0) {
            r = a.bottom - a.top + 1;
            c = a.right - a.left + 1;
            // A one-row area on the last screen row that reaches the right edge gives up the last
            // screen cell: columns 2 to 80 count as 78, not 79.
            if (a.top == t.rows && a.bottom == t.rows && a.right == t.columns) c -= 1;
        }
        // The layout takes the terminal's own message line out of the last window's message
        // rectangle, so that row is added back here. An absent rectangle therefore still reports
        // one row.
        if (kind == 6 && t.ownMessageLine == 1) {
            if (a.top > 0) {
                r += 1;
            } else {
                r = 1;
                c = t.columns - 2;
            }
        }
    }
    rows = static_cast<std::int16_t>(std::max(r, 0));
    columns = static_cast<std::int16_t>(std::max(c, 0));
}

void i51areasize(std::uint8_t kind, std::int16_t& rows, std::int16_t& columns)
{
    i51winareasize(screenState().windowCount, kind, rows, columns);
}

// Saves one entry per window, window 1 first, each with the popup level and frame flag. Room for
// all entries is tested beforehand, so a refused push leaves the stack unchanged.
void i51pushlayout(std::uint8_t& ok)
{
    ScreenState& s = screenState();
    if (s.layoutDepth + s.windowCount > kLayoutStackSize) {
        ok = 0;
        return;
    }
    for (std::uint8_t w = 1; w <= s.windowCount; ++w) {
        s.layoutStack[s.layoutDepth++] = LayoutEntry{w, s.areaRects[w - 1], s.popupLevel, s.popupFramed};
    }
    ok = 1;
}

void i51poplayout()
{
    ScreenState& s = screenState();
    if (s.layoutDepth == 0) return;
    // Entries were pushed in window order, so the window number on top is also the number of
    // entries to take: 2 on top means windows 2 and 1.
    const std::uint8_t count = std::clamp<std::uint8_t>(s.layoutStack[s.layoutDepth - 1].window, 1, 2);
    s.windowCount = count;
    for (std::uint8_t i = 0; i < count && s.layoutDepth > 0; ++i) {
        const LayoutEntry& e = s.layoutStack[--s.layoutDepth];
        if (e.window == 1 || e.window == 2) s.areaRects[e.window - 1] = e.areas;
        s.popupLevel = e.popupLevel;
        s.popupFramed = e.popupFramed;
    }
}

// Saves the layout first and changes the areas afterwards, so each later failure can undo
// everything with i51poplayout. In batch mode ok keeps the caller's value.
void i51openpopup(std::int32_t area, const PopupSpec& spec, std::uint8_t& ok)
{
    if (screenBatch()) return;
    ScreenState& s = screenState();
    if (area < 1 || area > 6) {
        ok = 0;
        return;
    }
    AreaRect anchor{};
    // Anchor 7 means that nothing around the popup is recoloured; 0 takes the whole screen and 1
    // to 6 an area of window 1. The rectangle is copied now because the popup may overwrite that
    // same area.
    const bool anchored = s.popupAnchor != 7;
    if (s.popupAnchor == 0) {
        anchor = {1, s.termInfo.rows, 1, s.termInfo.columns};
    } else if (s.popupAnchor <= 6) {
        anchor = areaRect(1, s.popupAnchor);
    }
    const bool hadBody = areaRect(1, 3).top > 0;
    const LineHeights h = hadBody ? lastWindowHeights() : LineHeights{};
    i51pushlayout(ok);
    if (!ok) return;
    s.popupLevel = static_cast<std::uint8_t>(area);
    // Read before the flag is replaced, since it describes the popup underneath.
    const bool previousFramed = s.popupFramed != 0;
    s.popupFramed = s.drawFrames;
    AreaRect rect;
    i54rectatpos(spec.pos, spec.height, spec.width, rect, ok);
    if (!ok) {
        i51poplayout();
        return;
    }
    AreaRect inner = rect;
    // The frame takes one row and two columns on each side: rows 5 to 12 and columns 10 to 50
    // leave rows 6 to 11 and columns 12 to 48.
    if (s.drawFrames == 1) inner = {rect.top + 1, rect.bottom - 1, rect.left + 2, rect.right - 2};
    areaRect(1, area) = inner;
    // Area 1 holds the other areas, so they must be laid out again inside it. Without a body
    // beforehand there is no layout to carry over.
    if (area == 1 && hadBody) {
        const AreaRect& last = areaRect(s.windowCount, 1);
        const std::int32_t width = last.right - last.left + 1;
        // The 4 extra rows are the title, a free row, one body row and another free row. With one
        // key, one command and one message row the window needs 7 rows.
        if (width <= 21 || i51areaheight(last) < h.keys + h.command + h.message + 4) {
            i51poplayout();
            ok = 0;
            return;
        }
        i51setlayout(h.keys, h.command, h.message);
    }
    // Passes the outer rectangle, so the cells of the frame stay out of the recolouring.
    if (anchored) recolourSurroundings(anchor, rect, previousFramed);
    if (s.drawFrames == 1) drawFrame(rect);
}

void i51closepopup(std::uint8_t& wasOpen)
{
    if (screenBatch()) return;
    // Taken before the pop, which lowers the depth. Only the stored layout is restored here;
    // nothing is drawn.
    wasOpen = screenState().layoutDepth > 0 ? 1 : 0;
    if (wasOpen) i51poplayout();
}
