// vin14: the line buffer. Lines of at most 141 characters are kept packed in
// a byte area of the owner's (positions 1 .. capacity) described by a
// LineBuffer: each entry is its length byte (header and stored text), its
// indent byte, the rest of the header, then the text without its leading
// blanks. For storage in a program variable a buffer with header length 6
// converts to and from a text form in which each header is six decimal
// digits: the entry length and the indent, three digits each.
//
// The operations report failure only through `err`. Every entry they touch
// is checked against the header length, the 141-character limit and the
// bytes in use, so a damaged buffer makes an operation fail; it never makes
// one read or write outside the area. The capacity in use is the smaller of
// the descriptor's capacity and the area's size.
#pragma once

#include <cstdint>
#include <span>

#include "line_buffer.h"

using LineArea = std::span<unsigned char>;
using LineText = std::span<char, kLineTextLength>;
using ConstLineText = std::span<const char, kLineTextLength>;

std::int32_t i14linkcheck();

// Empty buffer with header length 2; the capacity is left as it is.
void i14initbuffer(LineBuffer& buffer);

// Makes line n current; err when it does not exist.
void i14seekline(LineArea area, LineBuffer& buffer, std::int16_t n, bool& err);

// Copies line n (indent blanks, then its text) into text; err and length 0
// when it does not exist. Positions after length are left as they were.
void i14getline(LineArea area, LineBuffer& buffer, LineText text, std::int16_t n, std::int16_t& length,
                bool& err);

// Second entry point of i14getline.
inline void i14getline2(LineArea area, LineBuffer& buffer, LineText text, std::int16_t n,
                        std::int16_t& length, bool& err)
{
    i14getline(area, buffer, text, n, length, err);
}

// Stores text[1..length] as line n, replacing it, or appending it (with
// empty lines in between) when n lies beyond the last line. A text longer
// than 141 characters is cut and err set; a store that does not fit sets err
// and changes nothing; an empty or all-blank text appended stores nothing.
void i14putline(LineArea area, LineBuffer& buffer, ConstLineText text, std::int16_t n, std::int16_t length,
                bool& err);

// Second entry point of i14putline.
inline void i14putline2(LineArea area, LineBuffer& buffer, ConstLineText text, std::int16_t n,
                        std::int16_t length, bool& err)
{
    i14putline(area, buffer, text, n, length, err);
}

// Inserts k empty lines before line n (nothing when line n does not exist).
void i14insertlines(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t k, bool& err);
// Deletes k lines from line n.
void i14deletelines(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t k);
// Copies of line a (k times), or with the block flag of lines a .. a+k-1
// (once), inserted behind the copied line or lines.
void i14duplicatelines(LineArea area, LineBuffer& buffer, std::int16_t a, std::int16_t k, bool block,
                       bool& err);
// Copies k lines from line `from` to before line `to`.
void i14copylines(LineArea area, LineBuffer& buffer, std::int16_t from, std::int16_t k, std::int16_t to,
                  bool& err);
// Moves k lines from line `from` to before line `to`.
void i14movelines(LineArea area, LineBuffer& buffer, std::int16_t from, std::int16_t to, std::int16_t k,
                  bool& err);
// Changes the indent of k lines by amount (right or left); a line shifted
// right ends at the latest at the maximum width.
void i14shiftlines(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t k, std::int16_t amount,
                   bool right, std::int16_t maxWidth, bool& err);
// Inserts b - a blank columns at column a of lines first .. last.
void i14insertcolumns(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t last,
                      std::int16_t a, std::int16_t b, std::int16_t maxWidth, bool& err);
// Deletes columns a .. b - 1 of lines first .. last.
void i14deletecolumns(LineArea area, LineBuffer& buffer, std::int16_t first, std::int16_t last,
                      std::int16_t a, std::int16_t b);
// Splits the line at the column or joins the next line onto it.
void i14splitjoin(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column, bool splitOnly,
                  bool joinOnly, std::int16_t width, bool& err);
inline void i14splitorjoin(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column,
                           std::int16_t width, bool& err)
{
    i14splitjoin(area, buffer, line, column, false, false, width, err);
}

// The two halves of i14splitjoin; nothing (err 0) when the line does not
// exist. Split: the line keeps columns 1 .. column - 1, a new line behind it
// gets the rest with the split line's indent; err when the new entry does
// not fit. Join: the next line without its leading blanks is copied to the
// column as far as the width allows (the line padded with blanks up to the
// width); what does not fit stays as the next line.
void i14splitline(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column, bool& err);
void i14joinlines(LineArea area, LineBuffer& buffer, std::int16_t line, std::int16_t column,
                  std::int16_t width, bool& err);

// Displayed width of line n (indent plus stored text); 0 when it does not exist.
std::int16_t i14linewidth(LineArea area, LineBuffer& buffer, std::int16_t n);
// Indent and stored length of line n; both 0 when it does not exist.
void i14linesizes(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t& indent,
                  std::int16_t& stored);
// The first line wider than width.
bool i14findwider(LineArea area, LineBuffer& buffer, std::int16_t& line, std::int16_t width);
// Cuts every line wider than width; true when no store failed.
bool i14cutwidth(LineArea area, LineBuffer& buffer, std::int16_t width);
// err when the bytes that copying lines a .. (k lines, or line a k times)
// needs do not fit.
void i14spaceneeded(LineArea area, LineBuffer& buffer, std::int16_t a, std::int16_t k, bool block, bool& err);

// Validates and recounts a buffer whose bytes and used count came from
// outside: a damaged buffer is emptied, trailing empty lines are dropped,
// and the current line and its offset are set consistent.
void i14checkbuffer(LineArea area, LineBuffer& buffer);

// i14checkbuffer for the entries that lie wholly within the first `limit`
// bytes (the rest is dropped), after which one empty line ends the buffer
// when it fits.
void i14checklimited(LineArea area, LineBuffer& buffer, std::int16_t limit);

// Fixed-width records without headers, and back. The record area is the
// caller's own, apart from the buffer's area. i14fromrecords appends each
// w-character record as a line (leading blanks become the indent; all-blank
// records at the end add nothing); err when a line does not fit or w is
// outside 1 to 141. i14padrecord writes line n as a w-character record, its
// indent as blanks, padded with blanks and cut at w; err when the line does
// not exist. i14torecords writes every line as record n at positions
// (n - 1) * w + 1 .. n * w, from the last line to the first; err when the
// records do not fit the record area.
void i14fromrecords(std::span<const char> records, std::int16_t width, LineArea area, LineBuffer& buffer,
                    bool& err);
void i14padrecord(LineArea area, LineBuffer& buffer, std::int16_t n, std::int16_t width,
                  std::span<char> record, bool& err);
void i14torecords(LineArea area, LineBuffer& buffer, std::int16_t width, std::span<char> records, bool& err);

// Binary form to text form in place (header length 6). False when an entry
// is damaged; the buffer then ends in front of it.
bool i14headerstodigits(LineArea area, LineBuffer& buffer);
// Text form to binary form in place (header length 6). False when a header
// is not a valid text-form header or its entry does not fit; the buffer then
// ends in front of it.
bool i14digitstoheaders(LineArea area, LineBuffer& buffer);
// True when the six characters are a valid text-form header: two 3-digit
// numbers, the first at most header length + 141, the second at most 141.
bool i14checkheader(const LineBuffer& buffer, std::span<const char, 6> header);

// Low-level moves: open or close k bytes at a position of the area (used
// changes by k), close k characters at a position of a 141-character text,
// and count the leading blanks of text[1..length] (length reduced by them).
void i14opengap(LineArea area, LineBuffer& buffer, std::int32_t position, std::int32_t k);
void i14closegap(LineArea area, LineBuffer& buffer, std::int32_t position, std::int32_t k);
void i14closegaptext(LineText text, std::int16_t& length, std::int32_t position, std::int32_t k);
std::int16_t i14leadingblanks(ConstLineText text, std::int16_t& length);
