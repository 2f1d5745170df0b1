// Stand-ins for the editor's command line and prefix area until they are
// built: every command line is stored in the history and handed back to the
// caller as not accepted; host files and the system editor report failure;
// the prefix area keeps no commands.
#include "vin10_editor.h"
#include "vin10_prefix.h"
#include "vin13_commands.h"
#include "vin16_history.h"

std::int32_t i13linkcheck() { return 220961216; }

void i13execcommand(LineArea, LineBuffer&, EditorState&, EditorDisplay& display, CommandLine& command,
                    std::uint8_t&, std::uint8_t)
{
    i16historystore(command);
    display.commandAccepted = 0;
}

void i13parsecommand(const CommandLine&, std::int16_t&, EditorCommand& code) { code = EditorCommand::none; }

std::array<char, 8> i13commandname(std::int16_t, char)
{
    std::array<char, 8> name{};
    name.fill(' ');
    return name;
}

void i13writefile(LineArea, LineBuffer&, EditorState&, EditorDisplay&, const HostFileName&, std::int16_t,
                  std::int16_t, std::uint8_t, std::uint8_t& ok)
{
    ok = 0;
}

void i13readfile(LineArea, LineBuffer&, EditorState&, EditorDisplay&, const HostFileName&, std::int32_t,
                 std::int32_t, std::int16_t, std::uint8_t& ok)
{
    ok = 0;
}

void i13systemedit(LineArea, LineBuffer&, EditorState&, EditorDisplay&, CommandLine&, std::uint8_t& ok)
{
    ok = 0;
}

void i13printbuffer(LineArea, LineBuffer&, const std::array<char, 40>&, std::uint8_t, std::uint8_t& ok,
                    std::array<char, 40>& libraryText)
{
    ok = 0;
    libraryText.fill(' ');
}

void i10sysedit(LineArea, LineBuffer&, EditorState&, CommandLine&, std::uint8_t& ok) { ok = 0; }

void i10readprefix(LineArea, LineBuffer&, EditorState&, EditorDisplay&) { }
void i10parseprefix(LineArea, LineBuffer&, EditorState&, EditorDisplay&) { }
void i11runlinecmds(LineArea, LineBuffer&, EditorState&, EditorDisplay&) { }
