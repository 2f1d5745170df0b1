// The screen save stack. Saved rows are copied straight out of and back into
// the screen manager's arrays; a pop marks the rows it restored changed so
// that the next terminal call shows them.
#include "vfc67_savestack.h"

#include <algorithm>

#include "vin53_cells.h"

namespace {

// Level n (1-based) of the stack.
SavedRect& level(ScreenSaveStack& stack, std::int32_t n)
{
    return stack.levels[static_cast<std::size_t>(n - 1)];
}

} // namespace

void f67savepush(ScreenSaveStack& stack, std::int32_t row, std::int32_t column, std::int32_t height,
                 std::int32_t width)
{
    // Raised even if nothing gets stored, so that each push can be matched by one pop.
    stack.saveDepth = static_cast<std::int16_t>(stack.saveDepth + 1);
    if (stack.saveDepth < 1 || stack.saveDepth > kSaveLevels) return;
    SavedRect& rect = level(stack, stack.saveDepth);
    // The length starts at 0 and stays so when there is no grid or the rectangle starts outside
    // it; the matching pop then restores nothing.
    rect = SavedRect{static_cast<std::int16_t>(row),
                     static_cast<std::int16_t>(column),
                     static_cast<std::int16_t>(width),
                     static_cast<std::int16_t>(height),
                     stack.nextSave,
                     0};
    const ScreenGrid g = i53grid();
    std::int32_t stored = 0;
    if (g.chars != nullptr && row >= 1 && column >= 1 && column <= g.columns && width > 0) {
        // With 80 columns, a width of 20 at column 71 is cut to 10.
        const std::int32_t cut = std::min(width, g.columns - column + 1);
        for (std::int32_t r = row; r < row + height && r <= g.rows; ++r) {
            const std::int32_t at = stack.nextSave + stored; // 1-based buffer position
            // Only whole rows are stored; the first one that would pass saveCapacity ends the
            // copy.
            if (at + cut - 1 > stack.saveCapacity) break;
            const auto cell = static_cast<std::size_t>(i53celloffset(r, column, g.columns) - 1);
            std::copy_n(g.chars + cell, cut, stack.chars.begin() + (at - 1));
            std::copy_n(g.attrs + cell, cut, stack.attrs.begin() + (at - 1));
            stored += cut;
        }
    }
    rect.length = static_cast<std::int16_t>(stored);
    // The next rectangle starts right behind this one. After f67savemenu, 3 rows of 20 cells start
    // at 15,121, and nextSave moves on to 15,181.
    stack.nextSave = static_cast<std::int16_t>(rect.start + stored);
}

void f67savepop(ScreenSaveStack& stack)
{
    if (stack.saveDepth >= 1 && stack.saveDepth <= kSaveLevels) {
        const SavedRect& rect = level(stack, stack.saveDepth);
        const ScreenGrid g = i53grid();
        if (g.chars != nullptr && rect.length > 0 && rect.column >= 1 && rect.column <= g.columns) {
            // Must equal the cut made by the push, since done advances by it through the stored
            // rows. This holds as long as the grid keeps its number of columns.
            const std::int32_t cut = std::min<std::int32_t>(rect.width, g.columns - rect.column + 1);
            std::int32_t done = 0;
            // The stored length ends the loop, not the height, so rows the push left out stay as
            // they are on the screen.
            for (std::int32_t r = rect.row; done < rect.length && r <= g.rows; ++r) {
                const auto cell = static_cast<std::size_t>(i53celloffset(r, rect.column, g.columns) - 1);
                const auto from = static_cast<std::size_t>(rect.start - 1 + done);
                std::copy_n(stack.chars.begin() + from, cut, g.chars + cell);
                std::copy_n(stack.attrs.begin() + from, cut, g.attrs + cell);
                i53markchanged(r);
                done += cut;
            }
        }
        // Frees the buffer part by moving back to its start, which is why rectangles must be
        // popped in the reverse order of their pushes.
        stack.nextSave = rect.start;
    }
    if (stack.saveDepth > 0) stack.saveDepth = static_cast<std::int16_t>(stack.saveDepth - 1);
}

void f67savereset(ScreenSaveStack& stack)
{
    stack.saveDepth = 0;
    stack.nextSave = 1;
    stack.saveCapacity = kSaveWindowCapacity;
    // Only the window levels are cleared here; f67savemenu clears the rest.
    std::fill_n(stack.levels.begin(), kSaveWindowLevels, SavedRect{});
}

void f67savemenu(ScreenSaveStack& stack)
{
    // With this depth the next push takes the first menu level, and the windows' levels and their
    // part of the buffer stay untouched.
    stack.saveDepth = kSaveWindowLevels;
    stack.nextSave = kSaveWindowCapacity + 1;
    stack.saveCapacity = kSaveBufferSize;
    std::fill(stack.levels.begin() + kSaveWindowLevels, stack.levels.end(), SavedRect{});
}
