// vfc62 (window): the window of the current form: its defaults, the message
// area, the window element overrides, fitting the window to the form and
// the screen, placing it near the calling field, the screen parts a nested
// window covers, laying out and painting its frame, the key lines and the
// message area, and the scroll keys it offers. The geometry steps are plain
// functions of numbers so that they can be checked alone.
#pragma once

#include <array>
#include <cstdint>

#include "form_window.h"
#include "run_context.h"

struct ScreenSize {
    std::int16_t rows = 24;
    std::int16_t columns = 80;
};

// The size of the screen the forms lay out on (the terminal's, 24 x 80
// without one).
ScreenSize f62screensize();

// Up to five rectangles (absolute, 1-based, inclusive) of a nested window's
// save.
struct CellRects {
    std::array<AreaRect, 5> rects{};
    std::int32_t count = 0;
};

// The defaults of the window, with area 1 of window 1 the whole screen,
// areas 2..5 empty, area 6 empty or cleared and the message area on the
// last screen rows.
void f62windowdefaults(FormWindow& window);

// Keeps the message area's position and width and makes area 6 of window 1
// that rectangle, messageHeight rows high.
void f62setmsgarea(FormWindow& window, std::uint8_t areaKind, std::int16_t row, std::int16_t column,
                   std::int16_t width);

// The element override of slot 1..4 replaces the attribute's element unless
// the current element's presentation is invisible; true when the window
// defines an override for the slot.
bool f62winattr(const RunContext& rc, WindowSlot slot, ScreenAttr& attr);

// A ScreenPos of window 1 from an area kind, row and column.
ScreenPos f62makepos(std::uint8_t areaKind, std::int16_t row, std::int16_t column);

// What the window fitting reads of the form options.
struct WindowFitOptions {
    std::uint16_t options = 0; // the option set (bit 0 printed, 5 position, 6 size, 8 frame)
    std::int16_t width = 0;    // the options' window size
    std::int16_t height = 0;
    bool nestedKind = false; // the routine is of kind 7
};

// Fits the window to a form of formHeight x formWidth: header and footer
// rows kept inside the form, a printed form's page body, the size of a
// nested, placed or framed form, and the screen's edges.
void f62fitwindow(FormWindow& window, std::int16_t formHeight, std::int16_t formWidth,
                  const WindowFitOptions& fit, ScreenSize screen);

// The position of the window placed near a field shown at screen row R and
// column K: below it, above it, or where it fits best.
ScreenPos f62placenear(const FormWindow& window, std::int32_t fieldRow, std::int32_t fieldColumn, bool framed,
                       ScreenSize screen);

// The parts of the new window's rectangle that lie outside the calling
// window's, in the order they are saved.
CellRects f62nestedparts(const FormWindow& window, bool framed, const NestedWindow& caller,
                         ScreenSize screen);

// One field fitted into the window.
struct FieldFit {
    std::int16_t screenRow = 0;
    std::int16_t screenColumn = 0;
    std::uint8_t visibility = 0; // 0 whole, 1 not visible, 2 cut
    std::int16_t hiddenLeft = 0;
    std::int16_t shownLength = 0;
    ScreenPos position{};
};

// Fits a field of `length` columns at form row and column into the window.
FieldFit f62fitfield(const FormWindow& window, std::int32_t formRow, std::int32_t formColumn,
                     std::int32_t length, bool printed);

// What the collision test reads of the terminal.
struct TermLines {
    bool ownMessageLine = false; // the terminal shows the message line itself
    bool ownKeyLine = false;     // the terminal draws its key line itself
};
TermLines f62termlines();

// True when a field on screen row R collides with the message area or the
// key lines.
bool f62collides(const FormWindow& window, std::int32_t row, ScreenSize screen, TermLines term);

// --- keys of the form -------------------------------------------------------------

// True when the form defines its own keys and they are CANCEL alone.
bool f62cancelonly(const RunContext& rc);
// The active keys and labels of a form at the start of its window.
void f62formkeysetup(RunContext& rc);
// Offers the window's scroll keys that apply (autoScroll).
void f62offerscrollkeys(RunContext& rc);

// --- group 24 ------------------------------------------------------------------------

// Lays out and paints the frame, the key lines and the message area.
void f62formpaint(ExecContext& ec, RunContext& rc);
// Group 24: the window, display and input round.
void f62opdisplay(ExecContext& ec, RunContext& rc, std::uint8_t subop);
