// vfc72 (cursor placement): where the cursor starts before an input round
// and what is recorded when the round ends. The request lives in the
// FormInputState (include/form_window.h): a placement kind with a table
// position or a variable element; a start field given in the form's options
// (option bit 3) takes precedence for one round.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "form_window.h"
#include "run_context.h"

std::int32_t f72linkcheck();

// Placement kinds of FormInputState::placementKind.
enum class CursorPlacement : std::uint8_t {
    firstField = 0,   // the first input field of the form
    position = 1,     // the input field at table position placementField
    element = 2,      // the input field of (placementField, placementColumn), else the element's value
                      // taken as a table position
    elementOnly = 3,  // as element, without the fallback; becomes element
    currentField = 4, // the table's current field, or the last mouse position inside it
    none = 5,         // no cursor
};

// The start position of the next round for a round in the given area kind.
// A field's position is window 1, area kind 1, at its screen row and column;
// no cursor is area kind 0, row 0, column 0. Option bit 3 is removed.
void f72cursorstart(ExecContext& ec, RunContext& rc, std::uint8_t area, ScreenPos& pos);

// Records where a round ended: kind 1 for the input field under the end
// position when it lies in area kind 1, else for position 0 (which falls
// back to the first input field); cursorField follows.
void f72inputresult(RunContext& rc, const ScreenPos& end);

// Sets and reads the placement kind.
void f72setkind(RunContext& rc, std::uint8_t kind);
std::uint8_t f72getkind(const RunContext& rc);

// The cursor request to its reset values (last cursor row 1, column 2, kind
// 0, by position, field 0, no saved cursor field); placementColumn keeps its
// value.
void f72requestreset(RunContext& rc);

// A form row in the footer rows (the last footerRows rows of the form) moved
// to the window's bottom rows; any other row unchanged.
std::int32_t f72footerrow(const FormWindow& window, std::int32_t formRow);
