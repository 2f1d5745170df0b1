// vin25: the logon at start-up.
#include "vin25_logon.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "vin04_messagetexts.h"
#include "vin07_settings.h"
#include "vin27_connect.h"
#include "vin32_codetables.h"
#include "vsp60_bytes.h"

namespace {

// The screen manager and the product's release live in the layers above the
// session; the start-up hands them over (i25setlogonhooks).
LogonHooks& hooks()
{
    // Created on first use with null pointers, and handed out by reference, so what
    // i25setlogonhooks assigns is what the other functions here see from then on.
    static LogonHooks set;
    return set;
}

// With component types 4 and 5, modes 1 and 2 start without a connect; mode 7 ends the start-up
// early for any type. See i25startlogon.
constexpr std::uint8_t kModeFile = 1;
constexpr std::uint8_t kModeFileBatch = 2;
constexpr std::uint8_t kModeNoDatabase = 7;

// gCommonState must point to the state before any function that uses it here runs.
CommonState& state() { return *gCommonState; }

int current() { return state().currentSession; }

// Zero bytes count as blank, so a zero-initialised name is treated as not given; an empty span is
// blank too.
bool blank(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Puts a text at the start of the message line, the rest blank.
void setMessage(LogonLine& message, std::string_view text)
{
    // Cleared first so that a shorter text leaves nothing of an earlier message; a text longer
    // than the line is cut.
    message.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), message.size()), message.begin());
}

// The given level counts only where the type allows it. A given 5 becomes 0 for type 3 and 1 for
// types 4 and 5, but stays 5 for a type not listed; types 2 and 6 ignore it.
std::int16_t isolationFor(std::uint8_t componentType, std::int16_t given)
{
    switch (componentType) {
    case 2: return 1;
    case 3: return given >= 0 && given <= 3 ? given : 0;
    case 4:
    case 5: return given >= 0 && given <= 3 ? given : 1;
    case 6: return 3;
    default: return given >= 0 ? given : 1;
    }
}

// All 8 characters are compared, so the name must be padded with blanks: "ansi    " gives Ansi.
// Any name not listed falls back to Korval instead of being refused.
SqlMode sqlModeOf(const std::array<char, 8>& name)
{
    std::array<char, 8> upper = name;
    for (char& c : upper) c = static_cast<char>(s60toupper(static_cast<unsigned char>(c)));
    const std::string_view mode(upper.data(), upper.size());
    if (mode == "ANSI    ") return SqlMode::Ansi;
    if (mode == "DB2     ") return SqlMode::Db2;
    if (mode == "ORACLE  " || mode == "ORACOMP ") return SqlMode::Oracle;
    return SqlMode::Korval;
}

// The logon status of a session status.
std::uint8_t logonStatus(SessionStatus status)
{
    // Several session statuses share one number, and i25startlogon uses the result as the process
    // exit code. A status without its own case passes on its enum value.
    switch (status) {
    case SessionStatus::Ok: return 0;
    case SessionStatus::NotStarted: return 1;
    case SessionStatus::TooManyUsers: return 3;
    case SessionStatus::MustRestart: return 2;
    case SessionStatus::ReconnectNeeded:
    case SessionStatus::ConnectRefused: return 4;
    case SessionStatus::MarkedDown:
    case SessionStatus::Broken: return 3;
    default: return static_cast<std::uint8_t>(status);
    }
}

// The server node is not needed for a direct connect. A scrambled password of zeros means none was
// given, which is what readLogonFields stores for a blank field.
bool complete()
{
    const CommonState& s = state();
    const int cs = current();
    return !blank(s.userName[cs]) && !blank(s.serverDb[cs]) &&
           std::any_of(s.scrambledPassword[cs].begin(), s.scrambledPassword[cs].end(),
                       [](std::uint8_t b) { return b != 0; });
}

// Scrambles the clear password into the current session and wipes it.
void takePassword(std::array<char, 18>& password)
{
    // A blank password leaves the scrambled one already in the session, which i25storeconnect took
    // from the connect parameters.
    if (!blank(password)) {
        s60pwscramble(password, state().scrambledPassword[current()]);
    }
    password.fill(' ');
}

// --- the logon screen ----------------------------------------------------------

// Program key codes of the logon screen's keys.
constexpr std::uint8_t kCodeF9 = 8;
// The key loop does not test for this code: every key that does not leave the screen submits the
// fields.
constexpr std::uint8_t kCodeEnter = 15;
constexpr std::uint8_t kCodeCancel = 16;
constexpr std::uint8_t kCodeLeaveAll = 38;
constexpr std::uint8_t kCodeEndKey = 49;
constexpr std::string_view kEndLabel = "END";

constexpr std::uint8_t kClearWholeScreen = 1;
constexpr std::uint8_t kLogonSlot = 1;
constexpr std::uint8_t kHiddenSlot = 11;  // invisible until the first presentation is applied
constexpr std::uint8_t kInputFlag = 0x01; // display flag 0 of a ScreenAttr
// Labels are 14 characters long, so one starting at 2 ends at 15 and its field starts at 17 after
// one blank; likewise 40 and 55.
constexpr std::int32_t kLabelColumn = 2;
constexpr std::int32_t kFieldColumn = 17;
constexpr std::int32_t kPasswordLabelColumn = 40;
constexpr std::int32_t kPasswordColumn = 55;
constexpr std::int32_t kFirstRow = 20;
// Two cells more than kNameLength, so that a name of 18 characters still fits with quotes around
// it.
constexpr std::int32_t kNameField = 20; // user name and password fields
constexpr std::size_t kNameLength = 18;

// Positions of the logon screen: rows and columns from the logo's origin,
// in area 1 of window 1.
struct LogonLayout {
    std::int32_t row;
    std::int32_t column;
    ScreenPos pos(std::int32_t line, std::int32_t offset) const
    {
        return ScreenPos{1, 1, static_cast<std::int16_t>(column + offset),
                         static_cast<std::int16_t>(row + kFirstRow + line)};
    }
};

void writeAt(const LogonLayout& at, std::int32_t line, std::int32_t offset, std::string_view text,
             std::uint8_t slot, std::uint8_t flags)
{
    // Without the hook nothing is drawn and no error is reported, so the callers need no test of
    // their own.
    if (hooks().writeText == nullptr) return;
    hooks().writeText(std::span<const char>(text.data(), text.size()), static_cast<std::int32_t>(text.size()),
                      at.pos(line, offset), ScreenAttr{slot, flags});
}

void drawLabels(const LogonLayout& at)
{
    writeAt(at, 0, kLabelColumn, "USERNAME   ==>", kLogonSlot, 0);
    writeAt(at, 0, kPasswordLabelColumn, "PASSWORD   ==>", kLogonSlot, 0);
    writeAt(at, 1, kLabelColumn, "SERVERDB   ==>", kLogonSlot, 0);
    writeAt(at, 2, kLabelColumn, "SERVERNODE ==>", kLogonSlot, 0);
}

// The four fields with the current session's data; the password field is
// always blank.
void drawFields(const LogonLayout& at)
{
    const CommonState& s = state();
    const int cs = current();
    std::string name(s.userName[cs].begin(), s.userName[cs].end());
    // Padding to the full field width overwrites the last two cells too, where a closing quote
    // typed earlier may still stand.
    name.resize(kNameField, ' ');
    writeAt(at, 0, kFieldColumn, name, kLogonSlot, kInputFlag);
    // A stored password is never shown. It has to be typed again on each round, since a blank
    // field clears it in readLogonFields.
    writeAt(at, 0, kPasswordColumn, std::string(kNameField, ' '), kHiddenSlot, kInputFlag);
    writeAt(at, 1, kFieldColumn, std::string_view(s.serverDb[cs].data(), s.serverDb[cs].size()), kLogonSlot,
            kInputFlag);
    writeAt(at, 2, kFieldColumn, std::string_view(s.serverNode[cs].data(), s.serverNode[cs].size()),
            kLogonSlot, kInputFlag);
}

void showLogonMessage(const LogonLine& message)
{
    if (hooks().showMessage == nullptr) return;
    // Counts down past trailing blanks, so a blank line is passed on with length 0.
    std::int16_t n = static_cast<std::int16_t>(message.size());
    while (n > 0 && message[static_cast<std::size_t>(n - 1)] == ' ') --n;
    hooks().showMessage(1, message, n);
}

// A user name or password as typed: between quotes as it stands (without
// them), else its first 18 characters with a to z upper-cased.
std::array<char, 18> typedName(const std::array<char, 141>& field)
{
    std::array<char, 18> out;
    out.fill(' ');
    std::size_t n = field.size();
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
    if (n > 0 && (field[0] == '"' || field[0] == '\'')) {
        // The first and last characters are dropped and case is kept: "Miller" with its quotes has
        // n = 8 and yields 6 characters. The test for n >= 2 keeps the unsigned subtraction from
        // wrapping on a lone quote, which gives a blank name.
        const std::size_t inner = n >= 2 ? std::min(n - 2, kNameLength) : 0;
        std::copy_n(field.begin() + 1, inner, out.begin());
        return out;
    }
    // Only a to z are changed, whatever the locale, so miller1 becomes MILLER1 and other
    // characters stay as typed.
    for (std::size_t i = 0; i < std::min(n, kNameLength); ++i) {
        const char c = field[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Reads the four fields in screen order into the current session; the
// password is scrambled, and its cells and every copy are wiped.
void readLogonFields(const LogonLayout& at)
{
    const LogonHooks& h = hooks();
    CommonState& s = state();
    const int cs = current();
    std::array<std::array<char, 141>, 4> fields{};
    for (auto& f : fields) f.fill(' ');
    if (h.scanFields != nullptr) {
        std::uint8_t modified = 0;
        // The scan covers the three lines that hold the fields and comes before the reads, because
        // readField hands out the fields of that scan one by one.
        h.scanFields(at.pos(0, 1), 3, 999, modified);
    }
    for (auto& f : fields) {
        std::uint8_t found = 0;
        // Called without a null test: i25logonscreen has already refused to start without this
        // hook.
        h.readField(f, found);
        // A field that was not found counts as blank, whatever the hook left in the buffer.
        if (!found) f.fill(' ');
    }
    s.userName[cs] = typedName(fields[0]);
    std::array<char, 18> password = typedName(fields[1]);
    if (blank(password)) {
        // Zeros mark the password as not given, as complete() expects, and remove the one from an
        // earlier attempt.
        s.scrambledPassword[cs].fill(0);
    } else {
        s60pwscramble(password, s.scrambledPassword[cs]);
    }
    password.fill(' ');
    // Must come before putRaw, which writes these same blanks over the password cells on the
    // screen.
    fields[1].fill(' ');
    if (h.putRaw != nullptr) h.putRaw(fields[1], at.pos(0, kPasswordColumn), kNameField);
    // Server database and node are taken as typed, without the quote and upper-case handling of
    // typedName, and cut to the size of their session fields.
    std::copy_n(fields[2].begin(), s.serverDb[cs].size(), s.serverDb[cs].begin());
    std::copy_n(fields[3].begin(), s.serverNode[cs].size(), s.serverNode[cs].begin());
}

} // namespace

std::int32_t i25linkcheck() { return 219120709; }

void i25storeconnect(std::uint8_t componentType, const ConnectParams& params)
{
    CommonState& s = state();
    const int cs = current();
    s.userName[cs] = params.userName;
    s.scrambledPassword[cs] = params.scrambledPassword;
    s.serverNode[cs] = params.serverNode;
    s.serverDb[cs] = params.serverDb;
    s.isolationLevel[cs] = isolationFor(componentType, params.isolationLevel);
    s.timeout[cs] = params.timeout;
    s.cacheLimit[cs] = params.cacheLimit;
    s.sqlMode[cs] = sqlModeOf(params.sqlMode);
}

void i25connectbykey(std::uint8_t componentType, ConnectParams& params, std::array<char, 40>& text, bool& ok)
{
    RtGetUserKey(params, text, ok);
    // When the key lookup fails, the session keeps its connect data.
    if (ok) i25storeconnect(componentType, params);
}

void i25setbatch(const StartRecord& start)
{
    const std::uint8_t type = start.componentType;
    const std::uint8_t mode = start.startMode;
    // Mode 2 or 6 means batch for any type; mode 3 or 4 does so for type 4 but not for type 5. The
    // flag has to be set before i25checkterminal and i25logon, which both act on it.
    const bool batch = ((type >= 2 && type <= 4) && (mode == 3 || mode == 4)) || mode == 2 || mode == 6;
    state().batchMode = batch ? 1 : 0;
}

void i25checkterminal(LogonLine& message, bool& screenOk)
{
    // Stays 0 when no hook is set, which then counts as a terminal that cannot be opened.
    std::uint8_t ok = 0;
    if (hooks().openScreen != nullptr) hooks().openScreen(ok);
    screenOk = ok != 0;
    // Batch runs need no usable screen: screenOk may be false here with no message set, and
    // i25startlogon goes on regardless.
    if (state().batchMode != 0) return;
    const ScreenState& screen = state().screen;
    const TermInfo& info = screen.termInfo;
    bool allKeys = true;
    // Key k is bit k % 8 of byte k / 8, so key 10 is bit 2 of byte 1. One missing key between 2
    // and 14 is enough to refuse the terminal.
    for (int k = 2; k <= 14; ++k) {
        allKeys = allKeys && ((info.terminalKeys[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1) != 0;
    }
    if (!screenOk) {
        setMessage(message, "The terminal screen is not accessible");
    } else if (!allKeys) {
        setMessage(message, "No function keys defined, command canceled");
        // At most 142 columns and 7560 cells pass: 57 rows of 132 columns are 7524 cells and fit,
        // 58 rows are 7656 and do not.
        screenOk = false;
    } else if (info.columns >= 143 || info.rows * info.columns > 7560) {
        setMessage(message, "The window size is too large");
        screenOk = false;
    } else {
        if (hooks().layoutScreen != nullptr) hooks().layoutScreen();
        // Set after the layout hook has run, so that the hook cannot overwrite it.
        state().screen.areaRects[0][5].left = 2;
    }
}

void i25tryconnect(std::uint8_t componentType, LogonLine& message, std::uint8_t& status)
{
    CommonState& s = state();
    const int cs = current();
    // Copied before the connect, because i27readconnreply may replace userName with SUPERDBA.
    s.connectUserName[cs] = s.userName[cs];
    s.sessionName[cs] = s.serverDb[cs];
    s.sessionStatus[cs] = SessionStatus::Ok;
    std::array<char, 18> charset{};
    RtGetTermCharSet(charset);
    SessionStatus session = SessionStatus::Ok;
    i27connect(componentType, charset, session);
    status = logonStatus(session);
    // Takes the session status, not the logon status, since the latter folds several causes into
    // one number. It is called after a success as well, so message changes either way.
    i04statustext(s, session, message);
}

void i25logonscreen(std::uint8_t componentType, const std::array<char, 20>& title, std::int32_t rowOrigin,
                    std::int32_t columnOrigin, LogonLine& message, bool& left, std::uint8_t& status)
{
    left = false;
    const LogonHooks& h = hooks();
    // These three hooks are the minimum for a logon screen; the remaining ones are tested before
    // use and may be missing.
    if (h.showLogo == nullptr || h.readKey == nullptr || h.readField == nullptr) {
        // Without a screen manager there is no screen to log on with.
        left = true;
        status = kLogonLeft;
        return;
    }
    CommonState& s = state();
    if (h.clearScreen != nullptr) h.clearScreen(kClearWholeScreen);
    h.showLogo(title, rowOrigin, columnOrigin);
    // Built after showLogo, which takes the origin by reference and may move it; labels and fields
    // must follow the logo.
    const LogonLayout at{rowOrigin, columnOrigin};
    drawLabels(at);
    drawFields(at);

    FunctionKeyBlock& keys = s.screen.keyBlock;
    for (auto& label : keys.labels) label.fill(' ');
    std::copy(kEndLabel.begin(), kEndLabel.end(), keys.labels[kCodeF9].begin());
    keys.active = {};
    for (std::uint8_t code : {kCodeF9, kCodeEnter, kCodeEndKey, kCodeLeaveAll}) {
        // Each code sets bit code % 8 of byte code / 8: Enter, 15, is bit 7 of byte 1, and code 38
        // is bit 6 of byte 4.
        keys.active[code / 8] = static_cast<std::uint8_t>(keys.active[code / 8] | (1u << (code % 8)));
    }
    if (h.drawKeyLine != nullptr) h.drawKeyLine(kCodeCancel, 0);
    // A text is present here when i25logon comes from a failed direct attempt, so the user sees
    // why the screen appeared.
    if (!blank(message)) showLogonMessage(message);

    for (;;) {
        ScreenPos cursor = at.pos(0, kFieldColumn);
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        h.readKey(cursor, key, modified);
        // A screen that is no longer available is treated like a leave key; otherwise the loop
        // would go on with no one able to answer.
        if (key == kCodeF9 || key == kCodeLeaveAll || key == kCodeEndKey || s.screen.screenAvailable == 0) {
            status = kLogonLeft;
            left = true;
            break;
        }
        readLogonFields(at);
        i25tryconnect(componentType, message, status);
        if (status == kLogonConnected) break;
        // The typed values are already in the session, so a failed attempt shows them again for
        // correction, with the password blank.
        drawFields(at);
        showLogonMessage(message);
    }
    // Cleared on both ways out, so the text of a failed attempt does not outlive the screen;
    // callers must go by status and left.
    message.fill(' ');
}

void i25logon(std::uint8_t componentType, std::int16_t logonOptions, const std::array<char, 20>& title,
              LogonLine& message, bool& left, std::uint8_t& status)
{
    left = false;
    status = kLogonConnected;
    const bool batch = state().batchMode != 0;
    if (complete() && (logonOptions & kLogonForceScreen) == 0) {
        i25tryconnect(componentType, message, status);
        // In batch mode a failed attempt is final: status and message go back to the caller
        // without a screen.
        if (status != kLogonConnected && !batch) {
            i25logonscreen(componentType, title, 1, 1, message, left, status);
        }
        return;
    }
    if (batch) {
        // Batch mode tries even with incomplete data or with the screen option set, as there is no
        // one to ask.
        i25tryconnect(componentType, message, status);
    } else {
        // No attempt failed yet: the screen shows no message.
        message.fill(' ');
        // The origin 1, 1 is only a starting value that showLogo may change.
        i25logonscreen(componentType, title, 1, 1, message, left, status);
    }
}

void i25titleline(const StartRecord&, std::array<char, 20>& title)
{
    std::array<char, 8> release{};
    i25versiontext(release);
    std::string text = "Talma ";
    const auto end = std::find(release.begin(), release.end(), ' ');
    text.append(release.begin(), end);
    title.fill(' ');
    const std::size_t n = std::min(text.size(), title.size());
    // An odd blank goes to the right: a text of 9 characters gets 5 blanks before it and 6 behind.
    std::copy_n(text.begin(), n, title.begin() + static_cast<std::ptrdiff_t>((title.size() - n) / 2));
}

void i25versiontext(std::array<char, 8>& text)
{
    text.fill(' ');
    if (hooks().releaseText != nullptr) hooks().releaseText(text);
}

// Replaces the whole set, so a hook left null in the new set is gone even if it was set before.
void i25setlogonhooks(const LogonHooks& set) { hooks() = set; }

bool i25startlogon(StartRecord& start, LogonLine& message)
{
    std::array<char, 18> password;
    password.fill(' ');
    ConnectParams params;
    std::int16_t options = 0;
    std::array<char, 40> text{};
    bool ok = false;
    RtGetStartParams(params, password, start, options, text, ok);
    if (!ok) {
        setMessage(message, std::string_view(text.data(), text.size()));
        // A start that cannot go on is not a success.
        RtSetExitCode(1);
        return false;
    }
    // Must come before takePassword: it copies the scrambled password of the parameters, which
    // would otherwise overwrite the one made from the clear password.
    i25storeconnect(start.componentType, params);
    takePassword(password);

    // Ends before the terminal is opened and leaves the exit code alone, although the result is
    // false.
    if (start.startMode == kModeNoDatabase) {
        state().batchMode = 1;
        return false;
    }
    i25setbatch(start);
    bool screenOk = false;
    i25checkterminal(message, screenOk);
    if (!screenOk && state().batchMode == 0) {
        RtSetExitCode(1);
        return false;
    }
    if ((start.componentType == 4 || start.componentType == 5) &&
        (start.startMode == kModeFile || start.startMode == kModeFileBatch)) {
        // No connect happens on this path, so the settings and case tables that i27connect would
        // bring are filled from defaults here. The session is marked down, and true then does not
        // mean that a session is open.
        i07batchdefaults(state().componentKind);
        i32casetables(state().codeTables);
        state().sessionStatus[current()] = SessionStatus::MarkedDown;
        return true;
    }
    std::array<char, 20> title{};
    i25titleline(start, title);
    bool left = false;
    std::uint8_t status = kLogonConnected;
    i25logon(start.componentType, options, title, message, left, status);
    if (status != kLogonConnected) {
        // The logon status becomes the exit code, for example 99 when the user left the screen.
        RtSetExitCode(status);
        return false;
    }
    state().sessionName[current()] = state().serverDb[current()];
    return true;
}
