// vin54: rectangles at positions, area bounds, defaults and the terminal kind.
#include "vin54_areas.h"

#include <algorithm>

#include "rt.h"
#include "screen_access.h"
#include "vin52_layoutkeys.h"

// Turns a position within an area into a screen rectangle clipped to that area, and looks after
// the stored area rectangles, the defaults and the terminal kind. i54rectatpos converts the
// position first, then asks i54areabounds for the limits. The limits come from the shared screen
// state, so the area rectangles must be set beforehand.
void i54rectatpos(ScreenPos pos, std::int32_t height, std::int32_t width, AreaRect& rect, std::uint8_t& ok)
{
    ok = 1;
    // Height 0 is a valid request for an empty rectangle, so ok stays 1.
    if (height == 0) {
        rect = AreaRect{};
        return;
    }
    std::int16_t row = 0;
    std::int16_t column = 0;
    i52areatoscreen(pos, row, column);
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    i54areabounds(pos.area, pos.window, bottom, right);
    // Here rect is left as the caller passed it.
    if (row > bottom || column > right) {
        ok = 0;
        return;
    }
    // Centred popups can compute positions left of or above the screen;
    // the rectangle never starts there.
    rect.top = std::max<std::int32_t>(row, 1);
    // Raising the left edge shifts the rectangle instead of narrowing it: column -3 and width 20
    // give 2..21 if the area reaches that far.
    rect.left = std::max<std::int32_t>(column, 2);
    rect.right = std::min(rect.left + width - 1, right);
    rect.bottom = std::min(rect.top + height - 1, bottom);
}

void i54areabounds(std::uint8_t kind, std::uint8_t window, std::int32_t& bottom, std::int32_t& right)
{
    const ScreenState& s = screenState();
    if (kind == 0) {
        bottom = s.termInfo.rows;
        right = s.termInfo.columns;
        return;
    }
    if (kind > 6 || window < 1 || window > 2) {
        // Zero bounds make i54rectatpos refuse a position with a positive row or column.
        bottom = 0;
        right = 0;
        return;
    }
    const AreaRect& a = s.areaRects[window - 1][kind - 1];
    bottom = a.bottom + (kind == 3 ? 1 : 0);
    right = a.right;
}

void i54cleararea(std::uint8_t window, std::uint8_t kind)
{
    if (window < 1 || window > 2 || kind < 1 || kind > 6) return;
    screenState().areaRects[window - 1][kind - 1] = AreaRect{};
}

// The order is window, area, column, row: the column comes before the row.
void i54defaultcursor(ScreenPos& pos) { pos = ScreenPos{1, 2, 9, 1}; }

void i54defaultattr(ScreenAttr& attr) { attr = ScreenAttr{}; }

void i54terminalkind(std::uint8_t& kind)
{
    const TermInfo& t = screenState().termInfo;
    auto all = [&](int first, int last) {
        for (int k = first; k <= last; ++k) {
            if (!i52inset(t.terminalKeys, k)) return false;
        }
        return true;
    };
    std::uint8_t os = 0;
    RtGetOsKind(os);
    // All of keys 17..25 must be present; if one is missing, the test of keys 3..14 below decides
    // between 0 and 4.
    if (os == 0 && t.terminalVariant != 0 && all(17, 25)) {
        kind = 1;
    } else if (os == 2) {
        kind = t.terminalVariant == 0 ? 2 : 3;
    } else {
        kind = all(3, 14) ? 0 : 4;
    }
}
