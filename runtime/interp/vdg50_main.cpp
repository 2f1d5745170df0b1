// Main program body and the runtime core's link-check collector.
#include "vdg50_main.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "message_numbers.h"
#include "rt.h"
#include "vdg52_group16.h"
#include "vdg56_trace.h"
#include "vdg57_debughooks.h"
#include "vdg60_programrun.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg71_operands.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg75_heapstrings.h"
#include "vdg80_builtins.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vdg83_sql.h"
#include "vdg84_settings.h"
#include "vdg85_binding.h"
#include "vdg86_arith.h"
#include "vdg88_syscalls.h"
#include "vdg90_exchange.h"
#include "vdg91_loader.h"
#include "vdg92_catalogstmts.h"
#include "vdg93_writer.h"
#include "vdg94_catalogexec.h"
#include "vfc30_hooks.h"
#include "vfc50_fieldinput.h"
#include "vfc60_dispatch.h"
#include "vfc61_options.h"
#include "vfc62_keys.h"
#include "vfc64_print.h"
#include "vfc71_fields.h"
#include "vfc72_cursor.h"
#include "vfc73_keymap.h"
#include "vfc74_convert.h"
#include "vfc79_attributes.h"
#include "vin02_commonstate.h"
#include "vin04_messagetexts.h"
#include "vin07_settings.h"
#include "vin08_assign.h"
#include "vin20_sessionops.h"
#include "vin21_session.h"
#include "vin25_logon.h"
#include "vin26_logo.h"
#include "vin27_connect.h"
#include "vin42_calendar.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"
#include "vin61_print.h"
#include "vin92_versionline.h"
#include "version.h"
#include "vsp60_bytes.h"

namespace {

// The interrupt byte: set by the runtime library when the user interrupts,
// read by the interpreter after every instruction.
volatile std::uint8_t interruptByte = 0;

// Tag, expected interface version, link-check function. A null function is a
// module that this build does not hold yet.
constexpr std::array<LinkCheckEntry, 44> kModules{{
    {"IN92", 2209, i92linkcheck}, {"IN42", 2190, i42linkcheck}, {"DG94", 2190, d94linkcheck},
    {"DG93", 2044, d93linkcheck}, {"DG92", 2190, d92linkcheck}, {"DG88", 2190, d88linkcheck},
    {"DG91", 2044, d91linkcheck}, {"DG90", 2190, d90linkcheck}, {"DG86", 2190, d86linkcheck},
    {"DG84", 2190, d84linkcheck}, {"DG83", 2190, d83linkcheck}, {"DG80", 2190, d80linkcheck},
    {"DG75", 2191, d75linkcheck}, {"DG73", 2190, d73linkcheck}, {"DG72", 2190, d72linkcheck},
    {"DG71", 2190, d71linkcheck}, {"DG70", 2190, d70linkcheck}, {"DG65", 2190, d65linkcheck},
    {"DG64", 2190, nullptr},      {"DG62", 2190, nullptr},      {"DG61", 2190, d61linkcheck},
    {"DG60", 2190, d60linkcheck}, {"FC79", 2190, f79linkcheck}, {"FC74", 2190, f74linkcheck},
    {"FC73", 2190, f73linkcheck}, {"FC72", 2190, f72linkcheck}, {"FC71", 2190, f71linkcheck},
    {"FC67", 2190, nullptr},      {"FC66", 2190, f66linkcheck}, {"FC65", 2190, f65linkcheck},
    {"FC64", 2190, f64linkcheck}, {"FC63", 2190, nullptr},      {"FC62", 2190, f62linkcheck},
    {"FC61", 2190, f61linkcheck}, {"FC60", 2190, f60linkcheck}, {"FC50", 2190, f50linkcheck},
    {"FC30", 2190, f30linkcheck}, {"DG82", 2190, d82linkcheck}, {"DG81", 2190, d81linkcheck},
    {"DG57", 2190, d57linkcheck}, {"DG56", 2190, d56linkcheck}, {"DG52", 2190, d52linkcheck},
    {"DG51", 2209, nullptr},      {"DG50", 2044, d50linkcheck},
}};

// Four-character environment codes. Host code files run under PROD; a catalog program takes its
// code from the settings, where WORK is swapped for TEST.
constexpr std::array<char, 4> kProd{'P', 'R', 'O', 'D'};
constexpr std::array<char, 4> kTest{'T', 'E', 'S', 'T'};
constexpr std::array<char, 4> kWork{'W', 'O', 'R', 'K'};

// Dereferences gCommonState unchecked, so it may be called only after d50runtimemain has run
// i02initstate.
CommonState& state() { return *gCommonState; }

// Blanks the whole line first, so nothing of a longer earlier message stays behind a short text;
// text beyond the line's size is cut.
void setMessage(FinalMessage& message, std::string_view text)
{
    message.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), message.size()), message.begin());
}

// Any language code other than ENG selects the German text in d50runtimemain.
bool english()
{
    const std::array<char, 3> language = i04language(state());
    return std::string_view(language.data(), language.size()) == "ENG";
}

Name18 upper(Name18 name)
{
    // The cast to unsigned char keeps characters above 127 from reaching s60toupper as negative
    // values where char is signed.
    for (char& c : name) c = static_cast<char>(s60toupper(static_cast<unsigned char>(c)));
    return name;
}

// NUL counts as blank, so a zero-filled field is treated as not given, just like a blank-padded
// one; an empty span is blank too.
bool blank(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// The CallRecord's parameter text: " (" and the start parameters without
// their trailing blanks, blank-padded; empty when there are none.
void putParameters(CallRecord& call, const StartRecord& start)
{
    call.parameterText = blankMessageLine();
    call.parameterLength = 0;
    // Only the end is trimmed, of blanks and NULs alike; blanks between parameters stay.
    std::size_t n = start.parameterText.size();
    while (n > 0 && (start.parameterText[n - 1] == ' ' || start.parameterText[n - 1] == '\0')) --n;
    if (n == 0) return;
    // Keeps two places free for the leading " (", so prefix and text together never exceed
    // kMessageLineLength.
    n = std::min<std::size_t>(n, kMessageLineLength - 2);
    call.parameterText[0] = ' ';
    call.parameterText[1] = '(';
    std::copy_n(start.parameterText.begin(), n, call.parameterText.begin() + 2);
    // The length includes the prefix: the parameters "A B" have n = 3 and give " (A B" with length
    // 5.
    call.parameterLength = static_cast<std::int16_t>(n + 2);
}

// Common starting state of a run, used for catalog programs and host code files alike; only the
// environment differs between the two callers.
CallRecord newCall(const StartRecord& start, const std::array<char, 4>& environment)
{
    CallRecord call;
    putParameters(call, start);
    // d50setexitcode reads resultCode and stopFlag after the run; if both are still 0, the run
    // ends with exit code 0 and a blank message.
    call.resultCode = 0;
    call.stopFlag = 0;
    call.commitFlag = 1;
    call.debugFlag = 0;
    call.countFlag = 0;
    call.keepFrameFlag = 0;
    call.endHookFlag = 0;
    call.noPrivilegeCheck = 0;
    call.sessionUsable = 1;
    call.message = blankMessageLine();
    call.environment = environment;
    return call;
}

// Set when the run ended by the user's interrupt (16801).
bool runInterrupted = false;

} // namespace

// This module is also an entry (DG50) of its own collector's list, so its link value is checked
// along with the others.
std::int32_t d50linkcheck() { return 204420708; }

// The span refers to a constant static array and stays valid for the whole process. Some entries
// hold a null function, so a caller must test it before calling.
std::span<const LinkCheckEntry> d50linklist() { return kModules; }

// main calls this between s60linkstart and s60linkend, before the main program body starts.
void d50linkcheckall() { s60linkcheckall(kModules); }

std::int32_t d50exitcodeofrc(std::int32_t code)
{
    // Widened to 64 bits before negating, because the negative of the smallest 32-bit integer does
    // not fit in 32 bits. Examples: -8 gives 8, 300 gives 127, and -2147483648 also gives 127.
    const std::int64_t magnitude = code < 0 ? -std::int64_t{code} : std::int64_t{code};
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, 127));
}

void d50setexitcode(CallRecord& call, FinalMessage& message)
{
    const std::int32_t r = call.resultCode;
    // Noted before the branches, so it holds for a STOP and an error alike. Nothing sets it back;
    // d50runtimemain passes it to i27endsession at the end.
    if (r == msg::kInterrupted) runInterrupted = true;
    // The stop flag is tested before the code, so a STOP with code 0 still gets its message, with
    // exit code 0. A STOP with -3 exits with 3, while an error -3 without STOP exits with 8.
    if (call.stopFlag != 0) {
        i92runresultmsg(message, call, r);
        RtSetExitCode(d50exitcodeofrc(r));
    } else if (r != 0) {
        i92runresultmsg(message, call, r);
        RtSetExitCode(8);
    } else {
        message.fill(' ');
        RtSetExitCode(0);
    }
}

bool d50startrefused(const StartRecord& start)
{
    // The current session indexes userClass, so the test makes sense only after the logon;
    // d50runtimemain calls it there. A user class other than 0 may start in any mode.
    const std::uint8_t mode = start.startMode;
    const bool allowed = mode == 1 || mode == 2 || mode == 5 || mode == 6 || mode == 7;
    return state().userClass[static_cast<std::size_t>(state().currentSession)] == 0 && !allowed;
}

bool d50buildprogcall(const StartRecord& start, ModuleKey& key)
{
    // On refusal the key is left untouched and the exit code is already recorded, so the caller
    // just returns.
    if (start.startMode != kStartProgram && start.startMode != kStartProgramBatch) {
        RtSetExitCode(5);
        return false;
    }
    if (start.startMode == kStartProgramBatch) state().batchMode = 1;
    // Starts from a fresh key, so nothing the caller left in it carries over into the parts not
    // assigned below.
    key = ModuleKey{};
    key.program = upper(start.program);
    // The default name is START padded with 13 blanks to the 18 characters of a Name18.
    key.module = blank(start.module) ? Name18{'S', 'T', 'A', 'R', 'T', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}
                                     : upper(start.module);
    // A given owner is taken exactly as written, without the upper-casing that program and module
    // names get; a blank one becomes the user of the current session.
    key.owner =
        blank(start.owner) ? state().userName[static_cast<std::size_t>(state().currentSession)] : start.owner;
    return true;
}

void d50startprogram(FinalMessage& message, const StartRecord& start)
{
    ModuleKey key;
    // Returning here leaves the message as the caller passed it; only the exit code 5 tells of the
    // refused mode.
    if (!d50buildprogcall(start, key)) return;
    std::array<char, 4> environment = state().settings.kelVersion;
    // Changes the local copy only; the setting itself stays WORK.
    if (environment == kWork) environment = kTest;
    CallRecord call = newCall(start, environment);
    d60runprogram(key, call);
    // Puts the screen back in order after the program: cleared, an open popup closed, key codes
    // set up again. The popup's former state is of no interest here.
    i50clearscreen(1);
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
    i50initkeycodes();
    d50setexitcode(call, message);
}

void d50startfile(const StartRecord& start, FinalMessage& message)
{
    CallRecord call = newCall(start, kProd);
    // Replaces the application id VXR that d50runtimemain set before the logon.
    i20setappid(std::array<char, 3>{'C', 'O', 'N'});
    d60runfile(start.codeFile, call);
    // Must be caught before d50setexitcode, which would turn this result into a general run error
    // with exit code 8 and its own message.
    if (call.resultCode == msg::kFileUnusable) {
        RtSetExitCode(5);
        setMessage(message, "Invalid command");
        return;
    }
    d50setexitcode(call, message);
}

void d50startdispatch(const StartRecord& start, FinalMessage& message)
{
    // Mode 3 with the flag set runs nothing and touches neither exit code nor message. With the
    // flag at 0 it goes on to d50startprogram, which ends it with exit code 5.
    if (start.startMode == 3 && start.flag != 0) return;
    // Host code files are tested first and so run without asking whether the session is usable;
    // only catalog programs need one.
    if (start.startMode == kStartFile || start.startMode == kStartFileBatch) {
        d50startfile(start, message);
    } else if (i21sessionok(state())) {
        d50startprogram(message, start);
    } else {
        RtSetExitCode(1);
    }
}

// Gives the logon its screen, keyboard and release text as a set of functions; the lambdas only
// adapt signatures or fix arguments. It must be installed before i25startlogon runs.
LogonHooks d50logonhooks()
{
    LogonHooks h;
    h.openScreen = i50openscreen;
    h.releaseText = [](std::span<char> text) { versioncopy(VersionField::release, text); };
    h.layoutScreen = [] { i51setlayout(1, 0, 1); };
    h.clearScreen = i50clearscreen;
    h.showLogo = i26showlogo;
    h.writeText = i50writetext;
    h.putRaw = i50puttext;
    h.drawKeyLine = i56refreshkeyline;
    h.showMessage = i56showmessage;
    h.readKey = i57readkey;
    h.scanFields = i50scanfields;
    // The caller's text is overwritten only when a field was found; otherwise it keeps its former
    // content.
    h.readField = [](std::array<char, 141>& text, std::uint8_t& found) {
        InputField field;
        i50readfield(field, found);
        if (found) text = field.text;
    };
    return h;
}

void d50runtimemain()
{
    std::array<char, 64> component;
    component.fill(' ');
    constexpr std::string_view kName = "Talma";
    std::copy(kName.begin(), kName.end(), component.begin());
    // Cleared before its address is handed out, so no interrupt is pending at the start. The
    // runtime library and the CommonState both get the address of this same byte.
    interruptByte = 0;
    RtInit(component, &interruptByte);

    // Sets up gCommonState; every use of state() from here on relies on it.
    i02initstate(gCommonState);
    i52setproductname(versionstr(VersionField::prodname));
    CommonState& cs = state();
    cs.interruptFlag = &interruptByte;
    d88initfbi();
    bool filesOk = false;
    RtFilesInit(16, cs.hostFilePool, filesOk);

    cs.componentKind = 4;
    cs.componentName.fill(' ');
    constexpr std::string_view kVexor = "VEXOR";
    std::copy(kVexor.begin(), kVexor.end(), cs.componentName.begin());
    StartRecord start;
    start.componentType = 5;
    i20setappid(std::array<char, 3>{'V', 'X', 'R'});

    // The logon reaches the screen manager and the release text through
    // its hooks (session/vin25_logon.h).
    i25setlogonhooks(d50logonhooks());
    // The setting assignment reads the SET screen's fields.
    i08setfieldreader(i50readfield);
    // Type test 1 reads the field flags of the forms runtime; its layout
    // texts read the string literals of the operand instructions.
    d80setfieldflagtest(f71varflagtest);
    // Values fetched by SQL statements appear in the fields of an active form.
    d85setfieldshow(f50showvarfields);
    // The last of the hooks, all of which are in place before the logon and the dispatch can run
    // code that needs them.
    f71setcodestringreader(d71codestring);

    FinalMessage message;
    i92versionrecord(5, message);
    // A failed logon skips dispatch, printer and session end, and goes straight to the final
    // message.
    if (i25startlogon(start, message)) {
        // A refused start records exit code 6 but still passes through the printer and session
        // steps below, since the logon has already succeeded.
        if (d50startrefused(start)) {
            RtSetExitCode(6);
            message.fill(' ');
            setMessage(message, english() ? "RESSOURCE Privilege required to execute Talma Workbench"
                                          : "RESSOURCE Privileg zum Start der Talma Werkbank noetig");
        } else {
            d50startdispatch(start, message);
        }
        std::array<char, 40> text{};
        std::uint8_t printOk = 0;
        // The printer is closed while the session is still there; its status text and result are
        // not used further.
        i61closeprinter(1, text, printOk);
        // An interrupted run ends its session without committing its work.
        i27endsession(runInterrupted);
    }
    // Outside the logon branch, so the reason for a failed logon or a refused start is shown as
    // well as the result of a run.
    i50finalmessage(message);
    // Does not return: the process ends here with the exit code last recorded by RtSetExitCode.
    RtFinish(1);
}
