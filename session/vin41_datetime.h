// vin41: date, time and timestamp formats. A format is one of the named
// kinds (ISO, USA, EUR, JIS, INTERNAL) or a free mask; compiling checks it
// and writes its compact description behind the mask text. Formatting turns
// an internal value into text through a compiled format; reading turns typed
// text back into the internal form and reports a message number when it does
// not fit.
//
// Compiled part of a free mask, behind the text (byte i at length + i):
//   date       1: year place * 16 + month place * 4 + day place (places 1..3,
//                 0 when absent); 2: year digits 2 or 4; 3: month 0 numeric,
//                 3..12 a name of that length
//   time       1: hour digits (2 or 4) * 16 + hour/minute/second fields;
//              2: AM/PM 0 none, 1 "AM"/"PM", 2 "am"/"pm"
//   timestamp  1, 2: position and length of the date part (0: none);
//              3..5: the date part's bytes; 6, 7: position and length of the
//              time part; 8, 9: its bytes; 10: position of the fraction;
//              11: fraction digits 6 or 0; 12..19 only without a date part:
//              the date (YYYYMMDD) of the day the mask was compiled
#pragma once

#include <cstdint>
#include <span>

#include "datetime_format.h"

// Link-check value of the module.
std::int32_t i41linkcheck();

// Which part a message number is for.
enum class DatePart : std::uint8_t { Date = 0, Time = 1, Stamp = 2 };

// Message texts: the month names are messages 17401 (the twelve 3-character
// abbreviations one after the other), 17402 (months 1 to 6) and 17403 (7 to
// 12), 12 characters a name. The lookup gives the 141-character line of a
// message in the user's language, false when it is not available (its line
// then reads as 141 '.'). Until a lookup is set, built-in English texts
// serve; a null lookup restores them.
using MessageLineLookup = bool (*)(std::int32_t number, std::span<char, 141> line);
void i41setmessagelookup(MessageLineLookup lookup);

// Recognises a name (ISO, USA, EUR, JIS, INTERNAL or a beginning of it from
// INT on; any case, leading blanks) and sets the kind; otherwise kind Free.
void i41formatkind(DateTimeFormat& format);

// The message number of an error code of a compile or a reading.
void i41maskerror(std::int32_t code, DatePart part, std::int32_t& message);

// Compile a format in place. message 0: compiled; otherwise the error's
// message number and errorPos the mask position where it was found, and the
// compiled part is untouched.
void i41compiledate(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos);
void i41compiletime(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos);
void i41compilestamp(DateTimeFormat& format, std::int32_t& message, std::int16_t& errorPos);

// Writes today's date (YYYYMMDD) behind the compiled part of a timestamp mask
// without a date part.
void i41appendtoday(DateTimeFormat& format);

// Formatting through a compiled format; the text has the length of the
// format's mask. The internal values must be valid.
void i41formatdate(const DateTimeFormat& format, std::span<const char, 8> date, DateTimeFormat& text);
void i41formattime(const DateTimeFormat& format, std::span<const char, 8> time, DateTimeFormat& text);
void i41formatstamp(const DateTimeFormat& format, std::span<const char, 20> stamp, DateTimeFormat& text);

// Reading typed text (at most 141 characters) into the internal form;
// message 0 when the text was read, else the error's message number.
void i41parsedate(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                  std::span<char, 8> date, std::int32_t& message);
void i41parsetime(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                  std::span<char, 8> time, std::int32_t& message);
void i41parsestamp(const DateTimeFormat& format, std::span<const char> text, std::int32_t length,
                   std::span<char, 20> stamp, std::int32_t& message);
