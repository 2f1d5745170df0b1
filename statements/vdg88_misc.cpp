// vdg88: system-call groups 41 and 21.
#include "vdg88_misc.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "message_numbers.h"
#include "rt.h"
#include "vdg56_trace.h"
#include "vdg61_codecache.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg88_syscalls.h"
#include "vdg91_loader.h"
#include "vin32_codetables.h"
#include "vsp60_bytes.h"

namespace {

// Sub-function numbers of group 41. misc casts the caller's number straight to this type, so the
// values are part of the call interface and can't be renumbered; a number without an enumerator
// falls through to the default case.
enum class MiscOp : std::int16_t {
    loadCodeFile = 1,
    wait = 2,
    scrambleAlt = 3,
    userKey = 4,
    scramble = 5,
    clientId = 6,
    getEnv = 7,
    ignoreCtrlC = 8,
    useCtrlC = 9,
    nothing = 10,
    closeTrace = 11,
    sqlat = 12,
};

// Group 21 counts its sub-functions separately: its 1 and 2 are numbers 3 and 4 of MiscOp, and
// d88sysgroup21 translates between them.
enum class Group21Op : std::int16_t { scrambleAlt = 1, userKey = 2 };

// Upper bound of one wait: a request for 100000 sleeps 32767.
constexpr std::int32_t kLongestWait = 32767;
constexpr std::size_t kPasswordWidth = 18;
constexpr std::size_t kFileNameWidth = 64;
// A minimum width for the command buffer, not a limit: shorter commands are padded with blanks to
// 512, longer ones keep their full length.
constexpr std::size_t kCommandWidth = 512;
constexpr std::size_t kTracePiece = 70;
// Both tags, "Returncode:" and "Returntext:", have 11 characters, so padding to 14 leaves three
// blanks and lines up the values.
constexpr std::size_t kTraceTag = 14;

// The three setters drop the ok flag, so an argument that can't be set goes unreported to the
// caller.
void setNull(WorkHeap& heap, Handle args, std::int32_t i)
{
    bool ok = false;
    d65setargvalue(heap, args, i, kNullHandle, ok);
}

void setInt(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t value)
{
    bool ok = false;
    d65setargint(heap, args, i, value, ok);
}

void setText(WorkHeap& heap, Handle args, std::int32_t i, std::string_view text)
{
    bool ok = false;
    d65setargstring(heap, args, i, text, ok);
}

// The result is a view into the caller's buffer and must not outlive it. Text of blanks alone
// gives an empty view.
std::string_view trimmed(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return {text.data(), n};
}

// Pads the text with blanks to the ten-character field that the trace label takes; the labels used
// below are ten characters long.
void label(RunContext& rc, std::string_view text)
{
    std::array<char, 10> field{};
    field.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    d56tracelabel(rc, field, static_cast<std::int32_t>(text.size()));
}

void traceLine(RunContext& rc, std::string_view text)
{
    TraceLine line;
    d56lineadd(line, text);
    d56tracewriteifon(rc, line);
}

// Loads the modules of a code file into the run's code cache, replacing
// cached copies, and makes the running module current again at its place.
void loadCodeFile(ExecContext& ec, RunContext& rc, Handle args)
{
    std::array<char, kFileNameWidth> name{};
    name.fill(' ');
    std::int32_t used = 0;
    d65getargstring(rc, args, 1, name, used);
    // A blank name is answered with the message number for an unreadable file before any open is
    // tried.
    if (trimmed(name).empty()) return setInt(rc, args, 2, msg::kFileNotForReading);
    const std::int32_t poolRef = ec.commonState != nullptr ? ec.commonState->hostFilePool : 0;
    CodeFileHeader header;
    std::int32_t fileNo = 0;
    int opened = 0;
    d91opencodefile(header, fileNo, name, poolRef, opened);
    // Argument 2 carries the outcome in every path: the open error here, otherwise the result
    // worked out at the end.
    if (opened != 0) return setInt(rc, args, 2, opened);
    // The key and the relative position must be taken before the load, because replacing cached
    // copies can move the running module's code. With ip 1040 and codeBase 1000 the offset is 40;
    // if the module comes back at 5000, execution goes on at 5040.
    const ModuleKey running = rc.currentModule;
    const std::int32_t offset = rc.ip - rc.codeBase;
    std::int16_t loaded = 0;
    d61loadfromfile(ec, rc, rc.codeCache, fileNo, header.moduleCount, true, loaded);
    // The file is closed before the load result is looked at, so a failed load leaves no file
    // open.
    d91closecodefile(fileNo, poolRef);
    std::int32_t params = 0;
    std::int32_t frame = 0;
    std::int16_t status = 0;
    d61locateorload(running, ec, rc, rc.codeCache, params, frame, status);
    // codeBase is used for the new position only once the module has been located again.
    if (status == 0) rc.ip = rc.codeBase + offset;
    // A skipped load counts as success and yields 0; any other nonzero load result takes
    // precedence over the status of locating the running module.
    setInt(rc, args, 2, loaded == kLoadSkipped ? 0 : loaded != 0 ? loaded : status);
}

void wait(ExecContext& ec, RunContext& rc, Handle args)
{
    std::int32_t seconds = 0;
    bool ok = false;
    d65getargint(rc, args, 1, seconds, ok);
    // Volatile because the flag can change outside this thread of control, so the test below must
    // read memory afresh.
    const volatile std::uint8_t* interrupt =
        ec.commonState != nullptr ? ec.commonState->interruptFlag : nullptr;
    // An unreadable or non-positive time returns at once, as does an interrupt already pending.
    // The flag is tested only here, before the sleep starts.
    if (!ok || seconds < 1 || (interrupt != nullptr && *interrupt != 0)) return;
    RtSleep(std::min(seconds, kLongestWait));
}

// Argument 2 := argument 1 upper-cased and scrambled into 24 bytes; the
// clear text is wiped.
void scramble(ExecContext& ec, RunContext& rc, Handle args, std::int16_t count, bool alternative)
{
    if (count < 2) return;
    std::array<char, kPasswordWidth> clear{};
    // Blank padding makes the scrambled value depend on all 18 positions, so "ABC" is scrambled as
    // ABC followed by 15 blanks.
    clear.fill(' ');
    std::int32_t used = 0;
    d65getargstring(rc, args, 1, clear, used);
    std::array<unsigned char, kPasswordWidth> upper{};
    const auto bytes = std::as_bytes(std::span<const char>(clear));
    const std::span<const unsigned char> source(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                bytes.size());
    if (ec.commonState != nullptr) {
        i32uppertext(ec.commonState->codeType, ec.commonState->codeTables, source, 1, upper, 1,
                     static_cast<std::int32_t>(kPasswordWidth));
    } else {
        // Without the common state there are no code tables, so each byte is upper-cased by
        // itself.
        std::transform(source.begin(), source.end(), upper.begin(), s60toupper);
    }
    ScrambledPassword scrambled{};
    if (alternative) {
        s60pwscramblealt(upper, scrambled);
    } else {
        s60pwscramble(upper, scrambled);
    }
    clear.fill(' ');
    upper.fill(0);
    const auto out = std::as_bytes(std::span<const std::uint8_t>(scrambled));
    // The length is passed explicitly because the scrambled bytes are binary and may include
    // zeros.
    setText(rc, args, 2, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    // Must stay after setText, whose text is a view of this array.
    scrambled.fill(0);
}

void userKey(RunContext& rc, Handle args, std::int16_t count)
{
    if (count < 2) return;
    ConnectParams params;
    params.userKey.fill(' ');
    std::int32_t used = 0;
    // Only the first 18 characters of the key field are filled from the argument; the rest stays
    // blank from the fill above.
    d65getargstring(rc, args, 1, std::span<char>(params.userKey).first(kPasswordWidth), used);
    std::array<char, 40> text{};
    bool found = false;
    RtGetUserKey(params, text, found);
    if (found) {
        // The three results are passed at full field width, without trimming trailing blanks.
        setText(rc, args, 2, std::string_view(params.userName.data(), params.userName.size()));
        setText(rc, args, 3, std::string_view(params.serverNode.data(), params.serverNode.size()));
        setText(rc, args, 4, std::string_view(params.serverDb.data(), params.serverDb.size()));
    } else {
        // An unknown key sets all three results to NULL, so no values from an earlier call remain
        // in them.
        for (std::int32_t i = 2; i <= 4; ++i) setNull(rc, args, i);
    }
    // The password of the looked-up entry is not among the results and is cleared whether or not
    // the key was found.
    params.scrambledPassword.fill(0);
}

// Switches between ignoring and honouring Ctrl-C for the run; the setting stays in ec after the
// call returns.
void interruptUse(ExecContext& ec, RunContext& rc, bool use)
{
    label(rc, use ? "USE CTRL/C" : "IGN CTRL/C");
    ec.ignoreInterrupt = use ? 0 : 1;
    // A Ctrl-C that came while it was ignored does not stop the run later.
    if (use && ec.commonState != nullptr && ec.commonState->interruptFlag != nullptr) {
        *ec.commonState->interruptFlag = 0;
    }
}

// Shared by both groups. The argument count matters only to scramble and userKey, which return
// without touching any argument when it is below 2.
void misc(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count)
{
    switch (static_cast<MiscOp>(subfunction)) {
    case MiscOp::loadCodeFile: loadCodeFile(ec, rc, args); break;
    case MiscOp::wait: wait(ec, rc, args); break;
    case MiscOp::scrambleAlt: scramble(ec, rc, args, count, true); break;
    case MiscOp::userKey: userKey(rc, args, count); break;
    case MiscOp::scramble: scramble(ec, rc, args, count, false); break;
    case MiscOp::clientId: d88clientid(rc, args); break;
    case MiscOp::getEnv: d88getenv(rc, args); break;
    case MiscOp::ignoreCtrlC: interruptUse(ec, rc, false); break;
    case MiscOp::useCtrlC: interruptUse(ec, rc, true); break;
    case MiscOp::closeTrace:
        // The label has to be written while the trace is still open.
        label(rc, "CLOSETRACE");
        d56traceclose(rc);
        break;
    case MiscOp::sqlat: d88sqlatcommand(rc, args); break;
    case MiscOp::nothing:
    default: break; // sub-function 10 and the unknown ones do nothing
    }
}

} // namespace

void d88clientid(WorkHeap& heap, Handle args)
{
    std::array<char, 18> id{};
    RtGetClientId(id);
    setText(heap, args, 1, trimmed(id));
}

void d88getenv(WorkHeap& heap, Handle args)
{
    std::array<char, kFileNameWidth> name{};
    name.fill(' ');
    std::int32_t used = 0;
    d65getargstring(heap, args, 1, name, used);
    // Room for the longest string a value holds.
    std::vector<char> value(static_cast<std::size_t>(kTypedValueData), ' ');
    bool found = false;
    RtGetEnv(name, value, found);
    const std::string_view text = trimmed(value);
    // An unset variable and one holding only blanks both give NULL, so the caller can't tell them
    // apart.
    if (found && !text.empty()) {
        setText(heap, args, 2, text);
    } else {
        setNull(heap, args, 2);
    }
}

void d88sqlatcommand(RunContext& rc, Handle args)
{
    // -1 stands for an hour or minute that can't be read as an integer; it is traced and handed to
    // the scheduler like any other value.
    std::int32_t hour = -1;
    std::int32_t minute = -1;
    bool ok = false;
    d65getargint(rc, args, 1, hour, ok);
    if (!ok) hour = -1;
    d65getargint(rc, args, 2, minute, ok);
    if (!ok) minute = -1;
    Handle flag = kNullHandle;
    d65getargvalue(rc, args, 3, flag, ok);
    // Only the integer 1 means now; another number, another type or a failed fetch gives false.
    // Testing ok first keeps d70type from looking at a handle that was not fetched.
    const bool now = ok && d70type(rc, flag) == BlockType::integer && d70intvalue(flag) == 1;
    Handle value = kNullHandle;
    d65getargvalue(rc, args, 4, value, ok);
    // The whole text: one longer than a command may be is refused by the
    // library, never cut into another command.
    std::string command(kCommandWidth, ' ');
    // A command argument that is not a string leaves the buffer at 512 blanks, and the scheduler
    // is still called.
    if (ok && d70type(rc, value) == BlockType::string) {
        const auto n = static_cast<std::size_t>(d70length(rc, value));
        command.assign(std::max(n, kCommandWidth), ' ');
        d70getbytes(rc, value, 1, command, 1, static_cast<std::int32_t>(n));
    }

    if (d56tracing(rc)) {
        traceLine(rc, " ");
        traceLine(rc, "SQLAT");
        traceLine(rc, "    " + std::to_string(hour) + ":" + std::to_string(minute) + "     ");
        traceLine(rc, now ? "    NOW=TRUE" : "    NOW=FALSE");
        std::string shown(trimmed(command));
        // Masking works on a copy, so the trace shows the masked text while the scheduler gets the
        // command unchanged.
        d56maskcommand(shown);
        std::size_t at = 0;
        // Cuts the command into trace lines: 150 characters give pieces of 70, 70 and 10, with the
        // opening quote on the first and the closing quote on the last. Testing at the end lets an
        // empty command still write one line, CMD:''.
        do {
            const std::size_t n = std::min(kTracePiece, shown.size() - at);
            std::string piece = at == 0 ? "    CMD:'" : "    ";
            piece.append(shown, at, n);
            at += n;
            if (at >= shown.size()) piece += '\'';
            traceLine(rc, piece);
        } while (at < shown.size());
    }

    RtCommandCode code = RtCommandCode::ok;
    std::array<char, 40> text{};
    RtScheduleCommand(hour, minute, now, command, code, text);
    const auto number = static_cast<std::int32_t>(code);
    setInt(rc, args, 5, number);
    // The return text is passed on only with a nonzero code; on success argument 6 becomes NULL,
    // replacing any earlier text.
    if (number != 0) {
        setText(rc, args, 6, std::string_view(text.data(), text.size()));
    } else {
        setNull(rc, args, 6);
    }

    if (d56tracing(rc)) {
        std::string tag = "Returncode:";
        tag.resize(kTraceTag, ' ');
        traceLine(rc, "    " + tag + std::to_string(number));
        if (number != 0) {
            tag = "Returntext:";
            tag.resize(kTraceTag, ' ');
            traceLine(rc, "    " + tag + std::string(text.data(), text.size()));
        }
    }
}

void d88sysmisc(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count)
{
    misc(ec, rc, args, subfunction, count);
}

// Translates the group's own numbers into those of misc, so both groups run the same code and the
// argument count checks apply here too.
void d88sysgroup21(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count)
{
    switch (static_cast<Group21Op>(subfunction)) {
    case Group21Op::scrambleAlt:
        misc(ec, rc, args, static_cast<std::int16_t>(MiscOp::scrambleAlt), count);
        break;
    case Group21Op::userKey: misc(ec, rc, args, static_cast<std::int16_t>(MiscOp::userKey), count); break;
    default: break; // other numbers do nothing
    }
}
