// vin61: print output. One print job at a time (the PrintJobState of the
// CommonState, include/print_job.h): a destination opened through the
// runtime library, pages with up to three header and three footer lines, a
// page number, and lines fitted to the page by the current print-parameter
// set. Every printed line begins with the left margin; a line holds at most
// 256 characters. Errors come back as the runtime library's ok flag and
// 40-character text.
//
// Page geometry of the current set: left margin L within 0..255, usable
// width W = page width - left - right within 1..256 - L, and a usable
// height of at least 1, whatever the set holds.
//
// Page-line text: a text that does not begin with '$' is one plain part;
// "$left$centre$right$" places up to three parts left, centred and right in
// the usable width (the text's last character ends the last part and is not
// printed). "%P", "%D" and "%T" in a prepared line become the page number,
// today's date (the DAT setting) and the time (TIM) when the line is printed.
//
// Line spacing: 0 no advance, 1..3 that many lines, 4 a new page.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using PrintErrorText = std::array<char, 40>;
using PrintDestination = std::span<const char, 64>;

std::int32_t i61linkcheck();

// No destination, page number 1, no page, all header and footer lines cleared.
void i61resetprint();

// Opens a destination (64 characters). Nothing when it is the open one; a
// different open destination is closed first (its footer printed).
void i61openprinter(PrintDestination destination, PrintErrorText& text, std::uint8_t& ok);

// The print state (PrintStatus) when `destination` is the open one, else 0.
std::uint8_t i61isprinteropen(PrintDestination destination);

// Prints the footer of a page in progress, closes the destination (the option
// is passed on) and resets. ok 1 when nothing failed (also with nothing open).
void i61closeprinter(std::int32_t option, PrintErrorText& text, std::uint8_t& ok);

// Prepares header (kind 0) or footer (kind 1) line 1..3 with spacing 1..3
// from the first `length` characters of a page-line text; anything else, or
// a length below 1, changes nothing.
void i61setpageline(std::span<const char> text, std::int16_t length, std::int16_t lineNo,
                    std::int16_t spacing, std::int16_t kind);

// The standard frame: the title left and the date right above a line of
// '-', a line of '-' and the page number right below.
void i61defaultframe(std::span<const char, 12> title);

// Clears all header and footer lines and the three field records.
void i61clearpagelines();

// Prints a text (at most 256 characters) as one line cut at the usable width,
// with the line spacing 0..4 and the page handling: top margin and header at
// the start of a page, footer and a new page when the line does not fit or
// the spacing is 4. ok 0 when no destination is open or the spacing is not
// 0..4.
void i61printtext(std::span<const char> text, std::int16_t length, std::int32_t spacing,
                  PrintErrorText& text40, std::uint8_t& ok);

// How i61printwrap fits a text to the usable width.
enum class PrintWrap : std::int32_t {
    cut = 0,     // the first W characters
    wrap = 1,    // W characters a line, as many lines as the text needs
    cutRoom = 2, // the first W characters, room kept for the whole text
};

// i61printtext with a wrap mode 0..2 (any other refused with ok 0).
void i61printwrap(std::span<const char> text, std::int16_t length, std::int32_t spacing, std::int32_t mode,
                  PrintErrorText& text40, std::uint8_t& ok);

// Sends one line as it is with the carriage control 0..4: no margin, header
// or counting. ok 0 when no destination is open.
void i61printline(std::span<const char> text, std::int16_t length, std::int32_t control,
                  PrintErrorText& text40, std::uint8_t& ok);

// Prints the footer lines of the current page; with `clear`, then clears all
// header and footer lines.
void i61printfooter(std::uint8_t clear);

// Lines used on the current page below the top margin and the header; 0 when
// no page is in progress.
std::int32_t i61bodylines();

// Lines left on the page for text: with no page in progress the usable height
// less header and footer; never below 0.
std::int32_t i61linesleft();

// --- members that no caller reaches yet ---

// Prints `count` blank lines with spacing 1 and the page handling.
void i61blanklines(std::int32_t count, PrintErrorText& text, std::uint8_t& ok);

// Keeps `count` lines together: a new page first when they do not fit in
// what is left of the page in progress but do fit on an empty page.
void i61keeptogether(std::int32_t count, PrintErrorText& text, std::uint8_t& ok);

// Sets the page number (kept within 1..32767).
void i61setpagenumber(std::int32_t number);

// Stores page length and width and the four margins into the current set.
void i61storegeometry(std::int32_t pageLength, std::int32_t pageWidth, std::int32_t topMargin,
                      std::int32_t bottomMargin, std::int32_t leftMargin, std::int32_t rightMargin);

// The current print-parameter set's printer name.
void i61printername(std::array<char, 64>& name);

// Turns the state "lines printed" into "page ended".
void i61markpageended();

// A test that always answers false.
bool i61nopending();
