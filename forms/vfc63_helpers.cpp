// Helpers of the PICK/PUT module for the forms core.
#include "vfc63_helpers.h"

#include "vdg72_values.h"
#include "vfc62_window.h"
#include "vfc72_cursor.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"

// Returns the form's input state and option field to their starting values and works out where
// that field stands on the screen. f63inputreset builds on f63inputrecordreset, which treats one
// record alone. The option field carries its own copy of the window geometry, so its position can
// be computed without the current window.
void f63inputrecordreset(FormInputState& input)
{
    input = FormInputState{};
    i52addset(input.permittedKeys, kKeyEnter);
    i52addset(input.permittedKeys, kKeyCancel);
}

void f63inputreset(RunContext& rc)
{
    FormScreenState& f = rc.formScreen;
    const std::int16_t placementColumn = f.input.placementColumn; // not part of the cursor request's reset
    f63inputrecordreset(f.input);
    f.input.placementColumn = placementColumn;
    f72requestreset(rc);
    f.layoutBlock = 0;
    f.autoScroll = 0;
    rc.formMode = 0;
}

void f63pickclear(RunContext& rc) { rc.formScreen.pickFilled = 0; }

void f63optionfieldreset(RunContext& rc)
{
    const ScreenSize s = f62screensize();
    OptionField& o = rc.formOptions.optionField;
    o = OptionField{};
    o.slot = FieldSlot{};
    o.slot.occurrences = 1;
    o.windowPos = ScreenPos{1, 0, 2, 1};
    o.firstRow = 1;
    o.firstColumn = 1;
    o.width = s.columns;
    o.height = s.rows;
}

void f63optionfieldpos(const RunContext& rc, std::int32_t& row, std::int32_t& column)
{
    const OptionField& o = rc.formOptions.optionField;
    // With the window at row 10 and form row 3 as its first row, form row 5 lands on 10 + 5 - 3 =
    // 12; columns work alike.
    row = o.windowPos.row + o.slot.formRow - o.firstRow;
    column = o.windowPos.column + o.slot.formColumn - o.firstColumn;
}

void f63clearwindow(const RunContext& rc)
{
    if (rc.currentModule.kind != kKindHelpForm) return;
    const FormWindow& w = rc.formScreen.window;
    i50clearrect(w.position, w.height, w.width);
}

void f63setshown(RunContext& rc, bool shown) { rc.formShown = shown ? 1 : 0; }

bool f63pushshown(ExecContext& ec, RunContext& rc) { return d72pushbool(ec, rc, rc.formShown != 0); }
