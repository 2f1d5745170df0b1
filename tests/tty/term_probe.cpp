// talma-term-probe MODE: drives the screen manager on the real terminal for
// the tmux tests (e2e/tty.sh), as a program's input would, and ends the way
// a run ends: the final message line, the exit code, the terminal restored.
//
//   keys    every key ends the input; the screen shows "last key N code C"
//   popup   a selection popup with three entries and a frame
//   input   an input field of 20 cells with the " INSERT " mode tag; Enter
//           ends with the field as the final line
//   latin1  ISO 8859-1 letters on the screen
//   help    the help viewer at topic SHOP of the database TALMA_PROBE_DB,
//           logged on as TALMA_PROBE_USER with TALMA_PASSWORD
//   command a screen, then (after Enter) a waited command that prints a line
//           and reads one; the screen again with the command's result
//   presentation the presentation editor on the default presentation set;
//           the final line tells whether it stored
//   sysedit the full-screen editor on one line, the cursor on the command
//           line; SYSEDIT runs the system editor named by TALMA_PROBE_EDITOR;
//           F9 (physical F3) ends with the lines as the final line
//   editor  the full-screen editor on three lines; F9 (physical F3) ends it
//           with the lines as the final line, joined by "|"
//   menu    a form's action bar (File, Edit, Help; File opens Open, Save and
//           Recent, Recent opens One and Two) opened as by its key; the final
//           line holds the texts of the chosen path and the ending key
//
// A Ctrl-C ends the input with the interrupt byte set; the probe then stops
// with message 16801 and exit code 8, as the interpreter does after the
// instruction that waited.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ksserver.h"
#include "rt.h"
#include "rt_db.h"
#include "screen_access.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin05_help.h"
#include "vin06_seteditors.h"
#include "vin07_settings.h"
#include "vin10_editor.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "vin14_linebuffer.h"
#include "vin17_selectpopup.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"
#include "vsp60_bytes.h"
#include "vin71_command.h"
#include "testkit/harness.h"
#include "vfc62_window.h"
#include "vfc67_menuinteract.h"
#include "vfc67_menus.h"

namespace {

volatile std::uint8_t interrupted = 0;

template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> out;
    out.fill(' ');
    text = text.substr(0, N);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

[[noreturn]] void finish(std::string_view line, int code)
{
    i50finalmessage(padded<141>(line));
    RtSetExitCode(code);
    RtFinish(0);
    std::abort();
}

void stopIfInterrupted()
{
    if (interrupted != 0) finish("16801 User interrupt", 8);
    if (screenState().screenAvailable == 0) finish("terminal lost", 8);
}

void write(std::string_view text, std::int16_t row, std::int16_t column, std::uint8_t slot = 0,
           std::uint8_t flags = 0)
{
    i50writetext(std::span<const char>(text.data(), text.size()), static_cast<std::int32_t>(text.size()),
                 ScreenPos{1, 3, column, row}, ScreenAttr{slot, flags});
}

void keys()
{
    auto& block = screenState().keyBlock;
    for (int code = 0; code <= 49; ++code) i52addset(block.active, code);
    write("press keys; Ctrl-C ends", 1, 1);
    for (;;) {
        // Every key of the table ends the input.
        for (int k = 0; k <= 74; ++k) i52addset(screenState().vtOptions.returnKeys, k);
        ScreenPos cursor{1, 3, 1, 3};
        std::uint8_t code = 0;
        std::uint8_t modified = 0;
        i57readkey(cursor, code, modified);
        stopIfInterrupted();
        const std::string text = "last key " + std::to_string(screenState().lastKeyEvent[0]) + " code " +
                                 std::to_string(code) + "      ";
        write(text, 2, 1, 1);
    }
}

void popup()
{
    std::array<unsigned char, 512> data{};
    LineBuffer entries;
    entries.capacity = static_cast<std::int16_t>(data.size());
    i14initbuffer(entries);
    std::int16_t n = 0;
    for (std::string_view name : {"red", "green", "blue"}) {
        bool err = false;
        i14putline(data, entries, padded<kLineTextLength>(name), ++n, static_cast<std::int16_t>(name.size()),
                   err);
    }
    SelectionState state;
    state.count = n;
    std::uint8_t changed = 0;
    write("behind the popup", 1, 1);
    i17selectpopup(6, 30, 0, 0, 1, padded<20>("Colours"), data, entries, state, changed);
    stopIfInterrupted();
    std::string marks = "marks";
    for (int i = 0; i < n; ++i) marks += state.selected[static_cast<std::size_t>(i)] ? " X" : " -";
    finish(marks, 0);
}

void input()
{
    auto& block = screenState().keyBlock;
    i52addset(block.active, kKeyEnter);
    write("Name:", 2, 1);
    write(std::string(20, ' '), 2, 7, 1, kFlagInput0 | kFlagField3);
    i50showmodetag(padded<8>(" INSERT "), ScreenAttr{2, 0}, ScreenPos{1, 3, 1, 4});
    ScreenPos cursor{1, 3, 7, 2};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, code, modified);
    stopIfInterrupted();
    std::uint8_t any = 0;
    i50scanfields(ScreenPos{1, 3, 1, 1}, 999, 999, any);
    InputField field;
    std::uint8_t found = 0;
    i50readfield(field, found);
    finish("field: " + std::string(field.text.data(), static_cast<std::size_t>(field.length)), 0);
}

void latin1()
{
    auto& block = screenState().keyBlock;
    i52addset(block.active, kKeyEnter);
    // "Grüße, café" in ISO 8859-1 bytes.
    write("Gr\xFC\xDF"
          "e, caf\xE9",
          2, 1);
    ScreenPos cursor{1, 3, 1, 3};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, code, modified);
    stopIfInterrupted();
    finish("done", 0);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void help()
{
    CommonState& state = *gCommonState;
    RtSetDbServer(KsDbServer());
    i21setappid(state, padded<3>("VXR"));
    state.serverDb[1] = padded<18>(environment("TALMA_PROBE_DB"));
    state.serverNode[1] = padded<64>("");
    state.userName[1] = padded<18>(environment("TALMA_PROBE_USER"));
    state.connectUserName[1] = state.userName[1];
    state.isolationLevel[1] = 1;
    s60pwscramble(padded<18>(environment("TALMA_PASSWORD")), state.scrambledPassword[1]);
    SessionStatus status = SessionStatus::Ok;
    i27connect(4, padded<18>(""), status);
    if (status != SessionStatus::Ok) finish("no connection", 3);
    std::uint8_t connected = 0;
    i05showhelp(padded<12>("SHOP"), padded<12>("SHOP"), padded<8>("PROBE"), connected);
    stopIfInterrupted();
    finish(connected == 1 ? "help done" : "help lost the session", 0);
}

void command()
{
    auto& block = screenState().keyBlock;
    i52addset(block.active, kKeyEnter);
    write("the screen before the command", 2, 1);
    ScreenPos cursor{1, 3, 1, 3};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, code, modified);
    stopIfInterrupted();
    std::array<char, 512> line = padded<512>("echo shell-output; read answer; echo \"got $answer\"; exit 4");
    std::uint8_t rc = 9;
    std::array<char, 40> text{};
    std::int32_t result = -1;
    i71hostcommand(line, kRtCommandWait, rc, text, result);
    write("result " + std::to_string(result) + " code " + std::to_string(rc), 4, 1);
    i57readkey(cursor, code, modified);
    stopIfInterrupted();
    finish("done", 0);
}

void presentation()
{
    CommonState& state = *gCommonState;
    state.componentKind = 4;
    i07batchdefaults(4);
    // The label and sample of element 1, and the colour names.
    i03cachestore(17506, padded<141>("Element one                       Sample"));
    constexpr std::array<std::string_view, 8> kColours{"white",  "black", "red",  "green",
                                                       "yellow", "blue",  "pink", "light blue"};
    for (std::size_t c = 0; c < kColours.size(); ++c) {
        i03cachestore(static_cast<std::int16_t>(17950 + c), padded<141>(kColours[c]));
    }
    std::uint8_t stored = 0;
    std::uint8_t leftAll = 0;
    i06presentationscreen(padded<8>("PROBE"), state.settings, stored, leftAll);
    stopIfInterrupted();
    finish("presentation stored " + std::to_string(stored), 0);
}

// The lines of a text joined by "|".
std::string joinedLines(std::span<unsigned char> data, LineBuffer& text)
{
    std::string all;
    bool err = false;
    for (std::int16_t n = 1; n <= text.count; ++n) {
        std::array<char, 141> line{};
        std::int16_t length = 0;
        i14getline(data, text, line, n, length, err);
        all += (n > 1 ? "|" : "") + std::string(line.data(), static_cast<std::size_t>(length));
    }
    return all;
}

// The full-screen editor on one line with the cursor on the command line;
// SYSEDIT there runs the system editor of TALMA_PROBE_EDITOR.
void sysedit()
{
    i52addset(screenState().keyBlock.active, kKeyF9);
    std::array<unsigned char, 2048> data{};
    LineBuffer text{2048};
    bool err = false;
    i14putline(data, text, padded<141>("the text before SYSEDIT"), 1, 23, err);
    EditorState state{};
    i10initeditor(state);
    gCommonState->settings.sysEditor = padded<40>(environment("TALMA_PROBE_EDITOR"));
    state.cursor = ScreenPos{1, static_cast<std::uint8_t>(AreaKind::command), 6, 1};
    CommandLine command{};
    std::uint8_t key = 0;
    i10edit(data, text, state, command, key);
    stopIfInterrupted();
    finish("text: " + joinedLines(data, text), 0);
}

void editor()
{
    i52addset(screenState().keyBlock.active, kKeyF9);
    std::array<unsigned char, 2048> data{};
    LineBuffer text{2048};
    bool err = false;
    for (std::int16_t n = 1; n <= 3; ++n) {
        const std::string line = "line " + std::to_string(n);
        i14putline(data, text, padded<141>(line), n, static_cast<std::int16_t>(line.size()), err);
    }
    EditorState state{};
    i10initeditor(state);
    CommandLine command{};
    std::uint8_t key = 0;
    i10edit(data, text, state, command, key);
    stopIfInterrupted();
    finish("text: " + joinedLines(data, text) + " key " + std::to_string(key), 0);
}

// The action bar of a form on a run of the interpreter.
void menu()
{
    interp::Machine m(interp::moduleSource("control.endblock"));
    if (!m.run()) finish("the run did not start", 2);
    RunContext& rc = m.rc;
    f62windowdefaults(rc.formScreen.window);
    f67menuinit(rc.formMenu);
    rc.names.fill(blankName18());
    FormMenu& fm = rc.formMenu;
    auto add = [&fm](std::int16_t id,
                     std::initializer_list<std::pair<std::string_view, std::int16_t>> entries) {
        MenuHeader& h = fm.menus[static_cast<std::size_t>(fm.menuCount++)];
        h = MenuHeader{id, fm.nextEntry, static_cast<std::int16_t>(entries.size())};
        for (auto [text, sub] : entries) {
            MenuEntry& e = fm.entries[static_cast<std::size_t>(fm.nextEntry++ - 1)];
            std::string t(text);
            if (sub >= 0) t += "..";
            std::copy(t.begin(), t.end(), fm.texts.begin() + (fm.nextText - 1));
            e = MenuEntry{fm.nextText, static_cast<std::int16_t>(t.size()), 13, sub, 1, 0, 0, 0};
            fm.nextText = static_cast<std::int16_t>(fm.nextText + t.size());
        }
    };
    add(0, {{"File", 1}, {"Edit", -1}, {"Help", -1}});
    add(1, {{"Open", -1}, {"Save", -1}, {"Recent", 2}});
    add(2, {{"One", -1}, {"Two", -1}});
    rc.formScreen.input.menuState = 1;
    rc.formScreen.input.menuNumber = 1;
    rc.formScreen.window.menuRequest = 1;
    const bool chosen = f67menuinteract(m.ec, rc);
    stopIfInterrupted();
    auto text = [](const std::array<char, 18>& n) {
        const std::string s(n.begin(), n.end());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    const std::string key(rc.lastKeyName.begin(), rc.lastKeyName.end());
    finish(std::string("menu ") + (chosen ? "chosen " : "left ") + text(rc.names[0]) + "/" +
               text(rc.names[1]) + "/" + text(rc.names[2]) + "/" + text(rc.names[5]) + " key " +
               key.substr(0, key.find(' ')),
           0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "keys";
    RtInit(std::span<const char>(), &interrupted);
    i02initstate(gCommonState);
    i52setproductname("Korval");
    std::uint8_t ok = 0;
    i50openscreen(ok);
    if (!ok) {
        RtConsoleLine(padded<132>("The terminal screen is not accessible"));
        return 1;
    }
    i51setlayout(1, 0, 1);
    if (mode == "keys") keys();
    if (mode == "popup") popup();
    if (mode == "input") input();
    if (mode == "latin1") latin1();
    if (mode == "help") help();
    if (mode == "command") command();
    if (mode == "presentation") presentation();
    if (mode == "sysedit") sysedit();
    if (mode == "editor") editor();
    if (mode == "menu") menu();
    finish("unknown mode", 2);
}
