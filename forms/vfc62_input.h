// vfc62 (input round): the moment at which a form waits for the user. The
// round builds the terminal's input options from the form's keys, puts the
// cursor on its first field, runs the key loop until a permitted key ends
// the input and stores the ending key for the program; taking over the
// input copies what the user typed into the program's variables.
//
// The key vocabulary and the key labels (f62keylabelsreset,
// f62dropunlabelled) are in vfc62_keys.h; the form's key set-up and the
// cancel-only test (f62formkeysetup, f62cancelonly) in vfc62_window.h.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "vfc62_keys.h"
#include "vfc62_window.h"

// Group 24 sub-op 5: one input round of the current form.
void f62inputround(ExecContext& ec, RunContext& rc);

// One read of the key loop with the form's rules: the mode tag, the batch
// refusal (16040), swallowed mouse releases, the re-read of a field with
// slot flags and the action-bar keys. `cursor` is the start position in and
// the final position out.
void f62readkeys(ExecContext& ec, RunContext& rc, ScreenPos& cursor, std::uint8_t& code,
                 std::uint8_t& subcode, std::uint8_t& modified);

// Stores the ending key: its name (lastKeyName, "LOCAL" for an unknown key
// in form mode), code and sub-code; clears keyFromMenu.
void f62setlastkey(RunContext& rc, std::uint8_t code, std::uint8_t subcode);

// The terminal's input options for a round of the current form, built into
// the VtOptions of the common state; returns the input mode (1 read keys,
// 0 show the screen once).
std::uint8_t f62inputoptions(RunContext& rc);

// Takes over the input of the whole form: the automatic commit (unless the
// form is display-only), the scan of the window body for modified fields,
// then every input field of the table taken over into its variable.
void f62takeinput(ExecContext& ec, RunContext& rc);

// Takes over the input field held in rc.formField: its text read from the
// screen and, when it was modified (or has slot flag bit 1 and state bit 0),
// merged into its variable's element. True when the variable was stored.
bool f62takefield(ExecContext& ec, RunContext& rc);

// An input round of a form without input fields in the given input mode;
// the ending key is stored for a mode other than 0.
void f62roundnofields(ExecContext& ec, RunContext& rc, std::uint8_t mode);
