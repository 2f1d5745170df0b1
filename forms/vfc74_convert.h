// vfc74 (field value conversion): a variable element as the text of its
// field, the field formats, the piece of a value that a continuation field
// shows, input merged into a value, fill characters removed from input, and
// text with double-byte sections on terminals that mark them with shift
// characters. Most operations work on the run's work value 1.
#pragma once

#include <cstdint>
#include <span>

#include "exec_context.h"
#include "form_field.h"
#include "input_field.h"
#include "run_context.h"

std::int32_t f74linkcheck();

// Work value 1 := the variable element (index 0: the whole variable) as a
// string; empty when the run has an error.
void f74valuetext(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);

// Applies a field format to work value 1: kind 2 edits the text, read as a
// number, with the compiled mask that the caller pushed (always popped; it
// is kept as work value 2), kind 3 upper case, kind 4 lower case; argument 5
// removes leading blanks, 6 right-aligns to the field length. A text longer
// than the field is cut to it, less trailing blanks.
void f74fieldconvert(ExecContext& ec, RunContext& rc, const FieldFormat& format, std::int32_t fieldLength);

// The piece of the value that a continuation field shows: the text from
// |occurrences| on (empty when the value is shorter), double-byte sections
// of the shown part repaired on a mixed-mode terminal.
void f74piecetext(RunContext& rc, TypedValue& value, const FormField& field);

// Removes fill characters (and trailing blanks) from input text; an empty
// input with a non-blank fill character becomes one blank.
void f74stripfill(InputField& input, std::uint8_t fill);

// Puts input text into the value at `start` for `width` characters.
void f74mergeinput(std::int32_t start, std::int32_t width, const InputField& input, TypedValue& value);

// Double-byte sections (mixed mode 1: SO ... SI around pairs of bytes).
// True when the terminal is of mixed mode 1 and one of the characters
// 1..length (the first for a length below 1) is SO.
bool f74hasshiftout(std::span<const std::uint8_t> text, std::int32_t length);
// The sections of text[1..length] are closed; an empty text is balanced.
bool f74dbcsbalanced(std::span<const std::uint8_t> text, std::int32_t length);
// Closes or blanks the last section of an unbalanced text; kind 1 (SI
// last), 2 (SI and a blank), 6..8 (the SO and what follows blanked), 0 when
// there is no SO.
void f74dbcsrepair(std::span<std::uint8_t> text, std::int32_t length, std::int32_t& kind);
// f74dbcsrepair when the text has an SO and is not balanced.
void f74checkrepair(std::span<std::uint8_t> text, std::int32_t length, std::int32_t& kind);
// Joins two sections separated only by blanks (removes the SI, the blanks
// and the SO), then drops trailing blanks.
void f74joinsections(std::span<std::uint8_t> text, std::int32_t& length);
// Mixed mode 2 (every byte of 128 or more is the first of a pair): the text
// holds such a byte; it ends inside a pair.
bool f74hasdbcs2(std::span<const std::uint8_t> text, std::int32_t length);
bool f74endsinpair2(std::span<const std::uint8_t> text, std::int32_t length);

// Letters A..Z to a..z and back; other characters are kept.
void f74lowercase(std::span<std::uint8_t> text);
void f74uppercase(std::span<std::uint8_t> text);
