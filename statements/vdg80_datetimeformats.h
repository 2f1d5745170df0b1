// vdg80 (date and time formats): the conversions between external texts and
// the internal forms YYYYMMDD and HHHHMMSS for the DATE and TIME conversions
// of group 7, the valid-date and valid-time tests of group 11 and system-call
// group 26 (declared with the other vdg80 handlers in vdg80_builtins.h).
//
// A mask operand is a string of at most 48 characters (the text of a
// DateTimeFormat); a longer one is refused, so its conversion gives null and
// its test false. A mask that is no string stands for the user's format.
#pragma once

#include <cstdint>
#include <span>

#include "common_state.h"
#include "datetime_format.h"
#include "exec_context.h"
#include "run_context.h"
#include "vin41_datetime.h"

inline constexpr std::int32_t kDateMaskMax = 48;  // characters of a mask operand
inline constexpr std::int32_t kDateValueMax = 50; // characters of a value operand read

// The user's DAT (Date), TIM (Time) or TIMSTMP (Stamp) format, not compiled.
// The one place where these statements read the user settings.
DateTimeFormat d80userformat(const CommonState* cs, DatePart part);

// A free mask (kind Free) of the text, for the fallbacks "YYYYMMDD" and
// "HHMMSS"; the text is cut to the record.
DateTimeFormat d80freemask(std::span<const char> text);

// The internal forms: a date of 8 digits with year 1..9999, month 1..12 and a
// day of that month; a time of 8 digits with minutes and seconds at most 59.
bool d80validinternaldate(std::span<const char, 8> date);
bool d80validinternaltime(std::span<const char, 8> time);

// Group 7 sub-ops 6 (Date) and 1 (Time): pops the input mask, the output
// mask and the value; pushes the value read through the input format and
// written through the output format, or null. Without a value, the current
// date (YYYYMMDD) or time (HHMMSS) is read through the fallback mask.
void d80opconvertdatetime(ExecContext& ec, RunContext& rc, DatePart part);

// Group 11 sub-ops 7 (Date) and 6 (Time): pops the mask and the value; true
// when the value (at most 50 characters, trailing blanks dropped) reads
// through the mask. No value gives false.
bool d80validdatetime(ExecContext& ec, RunContext& rc, DatePart part);
