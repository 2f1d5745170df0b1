// vfc64 (form printing): a form printed instead of shown. The display step
// writes the form's texts and values into the print image
// (include/form_print.h) and prints the image on the printer of the current
// print-parameter set; group 25 opens the printer before the form, moves on
// to the next ten rows of a long form and ends the print.
//
// A printer that cannot be opened, or a line that cannot be printed, marks
// the form's print as failed (print option bit 7): no further line of the
// form is sent, and the end of print reports 16070 in the run's result
// message. The keep-together rule asks for a new page for this print only;
// it leaves the print set's page-feed flag as it is.
#pragma once

#include <cstdint>
#include <span>

#include "exec_context.h"
#include "form_print.h"
#include "run_context.h"

std::int32_t f64linkcheck();

// Group 25: 1 next print page, 2 end of print, 3 start of print; any other
// sub-op is runtime error 2500 + sub-op.
void f64opprint(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// The print image of the running form: the form call buffer of its call, or
// the module's own image for a form called without one. The window's
// printImage is set to it.
PrintImage f64image(RunContext& rc);

// Blanks the whole image.
void f64clearimage(PrintImage image);

// The character a code of the form prints as: the line-drawing codes 8, 18,
// 19 as '|', 11, 12, 16, 17 as '*', 20, 28, 29 as '-', 30 as '+'; any other
// as it is.
std::uint8_t f64linegraphics(std::uint8_t c);

// The first n characters of the text, mapped by f64linegraphics, into the
// image at row 1..10 and column 1..256; what lies outside the image is left
// out.
void f64puttext(PrintImage image, std::span<const char> text, std::int32_t n, std::int32_t row,
                std::int32_t column);

// Line 1..10 of the image; any other line is blank.
void f64imageline(ConstPrintImage image, std::int32_t line, PrintImageLine& out);

// Prints the blank lines and image lines of the request through the print
// output, keeping the page line counter: lines that would pass the page
// length begin a new page. False when a line could not be printed (the
// lines after it are not sent).
bool f64printlines(ConstPrintImage image, const PrintLinesRequest& request, std::int16_t& counter);

// The display step of a printed form: the image printed with the form's
// print options and the current print set; printWord1 is reset to 0.
void f64printimage(ExecContext& ec, RunContext& rc);

// Sub-op 3: opens the printer of the current print set for a printed form
// that did not choose its own set.
void f64openprinter(RunContext& rc);

// Sub-op 1: pushes true and sets the start row of the next ten rows while
// more of a printed form remains, else false.
void f64nextpage(ExecContext& ec, RunContext& rc);

// Sub-op 2: the result message cleared; for a printed form the print set
// before the form's own made current again, the printer closed when the
// form asks for it, 16070 in the result message when the print failed, and
// the form routine ended.
void f64formprint(ExecContext& ec, RunContext& rc);

// Group 22 sub-op 18: the current print set kept in printSetSave (print
// option bit 5), the popped set made current and its printer opened.
void f64printset(ExecContext& ec, RunContext& rc);

// An empty operation.
void f64unused();
