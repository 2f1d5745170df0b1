// vfc50 (field navigation): in form mode the cursor moves from input field
// to input field by the key that ended the last input round; the target's
// field routine and field-number routine become the pending jumps of the
// field input (forms/vfc50_fieldinput.h). Also the marking of the current
// field as the one open for input.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// The sub-codes of the ending key that move the cursor.
enum class NavigationKey : std::uint8_t {
    crsUp = 53,
    crsDown = 54,
    crsRight = 55,
    crsLeft = 56,
    forwardOnly = 57, // takes part in the forward search, never finds a target
    nextField = 59,
    prevField = 60,
    mouseClick = 65,
    mouseDouble = 68,
};

// The result of a move.
struct NavigationFlags {
    bool leftNumber = false; // the target carries another field number
    bool leftRange = false;  // the reference shows an array range and the target another variable
};

// Moves by the ending key (lastKeySub) unless a menu was chosen: the target
// becomes the pending field jump (its routine, -1 for none, and position)
// and, when it carries another field number, that number's routine the
// pending number jump. Without a target the pending jumps stay; a menu
// choice or another key clears the field target.
void f50navigate(ExecContext& ec, RunContext& rc, NavigationFlags& flags);

// The target search for sub-code `subcode` from table position `from`: the
// candidate input field and whether it is a target. The held FormField is
// the reference; a search from a field that is not single may replace it.
void f50nextfield(ExecContext& ec, RunContext& rc, std::uint8_t subcode, std::int32_t from,
                  FormField& candidate, bool& found);

// Unmarks the current field and makes the first single input field at or
// after the position current (held in the FormField); currentField is the
// position itself when there is none.
void f50makecurrent(ExecContext& ec, RunContext& rc, std::int32_t position);

// Removes the input marking (display flag 0) of a field on the screen, and
// of the further pieces of its variable element.
void f50unmarkfield(RunContext& rc, const FormField& field);

// Marks the held field as the current input field: currentField, the
// highlight bar, the input attribute with display flag 0 (also on the
// further pieces of its variable element) and the cursor request for it.
void f50markcurrent(RunContext& rc);
