// vfc61 (form options): the clauses of a form statement (group 22) recorded
// in the run's FormOptions (include/form_options.h), their defaults, the
// window position and size pops, and the lists of the options: attributes,
// input and output lists, the protected-variable list.
#pragma once

#include <array>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f61linkcheck();

// Group 22, sub-op at ip. The window's action-bar flag `menuMode` is read
// (sub-op 6); `noKeyLabels` of the window is cleared when sub-op 1 sets or
// drops a key label. Sub-op 18 (a print-parameter set) is form printing's
// (f64printset); 4 and unknown sub-ops are runtime error 2200 + sub-op.
void f61opoption(ExecContext& ec, RunContext& rc, std::uint8_t subop, std::uint8_t menuMode,
                 std::uint8_t& noKeyLabels);

// The defaults: every option off, window position (area 0, row 1, column 2)
// and size (screen columns - 1, screen rows) from the screen, no start
// field, attribute list or lists, blank labels, the form keys CANCEL. The
// protected list, the title and the option field are left as they are.
void f61optiondefaults(RunContext& rc);

// Pops the column, then the row of a window position. The column must lie
// in 2..screen columns - 1, the row in 1..screen rows, 2 less with a frame
// (option bit 8) and 1 less more when the terminal does not show its own
// message line; a value out of range keeps the old one.
void f61popwinpos(ExecContext& ec, RunContext& rc, ScreenPos& pos, bool& columnOk, bool& rowOk);
// Pops the width (1..screen columns - 1, else screen columns - 1) and the
// height (1..screen rows, else screen rows).
void f61popwinsize(ExecContext& ec, RunContext& rc, std::int16_t& width, std::int16_t& height, bool& widthOk,
                   bool& heightOk);

// Option bit 3 with the start field given by table position.
void f61startfieldbypos(RunContext& rc, std::int32_t position);
// Option bit 6 with the window size; option bit 7 with the start row and column.
void f61setwindowsize(RunContext& rc, std::int16_t width, std::int16_t height);
void f61setstartpos(RunContext& rc, std::int16_t row, std::int16_t column);
// Option bit 9 with a whole key set and its labels.
void f61setkeys(RunContext& rc, const KeyCodeSet& keys, const std::array<KeyLabel, kFormLabels>& labels);
// Option bit 10 with a fixed fill character.
void f61setfixedfill(RunContext& rc, std::uint8_t fill);

// The screen element of the first attribute entry of the variable element.
bool f61attrlookup(const RunContext& rc, std::int32_t variable, std::int32_t index, std::uint8_t& element);
// The variable element is in the input or output list (an entry with a last
// index above 0 covers first..last, else its first index alone; an element
// of -1 counts as 0).
bool f61inlist(const RunContext& rc, std::int32_t variable, std::int32_t index);
// By the filter mode: 0 true, 1 in the list, 2 not in the list.
bool f61filtertest(const RunContext& rc, std::int32_t variable, std::int32_t index);
// Position p (0..255) is in a 256-bit set.
bool f61bitsettest(const std::array<std::uint8_t, 32>& set, std::int32_t position);
// The first protected entry of the variable decides: an element of 0 or
// below counts as 0, then first <= element <= last.
bool f61isprotected(const RunContext& rc, std::int32_t variable, std::int32_t index);
// Adds a protected entry (bounds below 1 as 0); a variable already listed is
// not added again; false when 20 are in use.
bool f61addprotected(RunContext& rc, std::int32_t variable, std::int32_t first, std::int32_t last);
// Removes the variable's protected entry; the later entries move up.
void f61removeprotected(RunContext& rc, std::int32_t variable);

// The input list (output false) or the output list (output true) built from
// a field: pops a
// reference; when the exact search finds an input or protected field for
// it the reference is taken, else the value it designates.
void f61listfromfield(ExecContext& ec, RunContext& rc, bool output);

// Internal faults that stop the program.
[[noreturn]] void f61abort();
[[noreturn]] void f61abortcase();
