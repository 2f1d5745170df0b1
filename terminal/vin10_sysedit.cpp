// vin10: the text edited with the user's system editor, the EDIT
// statement's way to SYSEDIT: the editor's own screen is not shown.
#include "vin10_editor.h"
#include "vin13_commands.h"

void i10sysedit(LineArea area, LineBuffer& text, EditorState& state, CommandLine& command, std::uint8_t& ok)
{
    EditorDisplay display{};
    display.viewNumber = state.currentView == 2 ? 2 : 1;
    display.windowNumber = state.twoWindows != 0 ? display.viewNumber : std::uint8_t{1};
    i14checkbuffer(area, text);
    i13systemedit(area, text, state, display, command, ok);
    // The message of a failure stays in the view for the editor that the
    // caller falls back to; the command line is the caller's again.
    command = CommandLine{};
}
