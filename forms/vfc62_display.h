// vfc62 (display): the field side of the form window: painting the held
// field, storing fields into the table, displaying the whole form with its
// message and key lines, the start-field check and the highlight bar of
// form mode.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// Paints the field held in rc.formField with the text of work value 1 (or
// its variable's value): fitted into the window, cut to its visible part and
// written. `shift` moves it by the window's columnShift and cuts it at the
// window width.
void f62paintfield(ExecContext& ec, RunContext& rc, bool shift);
// Paints the held field again, as it stands.
void f62showfield(ExecContext& ec, RunContext& rc);
// Stores the held field for its current index: fitted, given its kind, added
// to the table; texts, output-only values and every entry of a display-only
// form are painted at once.
void f62storefield(ExecContext& ec, RunContext& rc);
// Displays the whole form: order, input filter, every field, the message
// line and the key line.
void f62formdisplay(ExecContext& ec, RunContext& rc);
// The start-field option stays only when it names an input field of the
// table.
void f62checkstartfield(ExecContext& ec, RunContext& rc);
// Moves the highlight bar to the row of the held field.
void f62movebar(RunContext& rc);
// True when the entry after the held field in the order list shows the same
// variable and element, or is not an input field.
bool f62nextissame(const RunContext& rc);
