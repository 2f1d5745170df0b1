// vin25: the logon at start-up.
#include "vin25_logon.h"

#include <algorithm>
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
    static LogonHooks set;
    return set;
}

constexpr std::uint8_t kModeFile = 1;
constexpr std::uint8_t kModeFileBatch = 2;
constexpr std::uint8_t kModeNoDatabase = 7;

CommonState& state() { return *gCommonState; }

int current() { return state().currentSession; }

bool blank(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Puts a text at the start of the message line, the rest blank.
void setMessage(LogonLine& message, std::string_view text)
{
    message.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), message.size()), message.begin());
}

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
    if (!blank(password)) {
        s60pwscramble(password, state().scrambledPassword[current()]);
    }
    password.fill(' ');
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
    if (ok) i25storeconnect(componentType, params);
}

void i25setbatch(const StartRecord& start)
{
    const std::uint8_t type = start.componentType;
    const std::uint8_t mode = start.startMode;
    const bool batch = ((type >= 2 && type <= 4) && (mode == 3 || mode == 4)) || mode == 2 || mode == 6;
    state().batchMode = batch ? 1 : 0;
}

void i25checkterminal(LogonLine& message, bool& screenOk)
{
    std::uint8_t ok = 0;
    if (hooks().openScreen != nullptr) hooks().openScreen(ok);
    screenOk = ok != 0;
    if (state().batchMode != 0) return;
    const ScreenState& screen = state().screen;
    const TermInfo& info = screen.termInfo;
    bool allKeys = true;
    for (int k = 2; k <= 14; ++k) {
        allKeys = allKeys && ((info.terminalKeys[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1) != 0;
    }
    if (!screenOk) {
        setMessage(message, "The terminal screen is not accessible");
    } else if (!allKeys) {
        setMessage(message, "No function keys defined, command canceled");
        screenOk = false;
    } else if (info.columns >= 143 || info.rows * info.columns > 7560) {
        setMessage(message, "The window size is too large");
        screenOk = false;
    } else {
        if (hooks().layoutScreen != nullptr) hooks().layoutScreen();
        state().screen.areaRects[0][5].left = 2;
    }
}

void i25tryconnect(std::uint8_t componentType, LogonLine& message, std::uint8_t& status)
{
    CommonState& s = state();
    const int cs = current();
    s.connectUserName[cs] = s.userName[cs];
    s.sessionName[cs] = s.serverDb[cs];
    s.sessionStatus[cs] = SessionStatus::Ok;
    std::array<char, 18> charset{};
    RtGetTermCharSet(charset);
    SessionStatus session = SessionStatus::Ok;
    i27connect(componentType, charset, session);
    status = logonStatus(session);
    i04statustext(s, session, message);
}

void i25logonscreen(std::uint8_t, const std::array<char, 20>&, std::int32_t, std::int32_t, LogonLine&,
                    bool& left, std::uint8_t& status)
{
    // The logon screen is drawn by the screen manager; while the system has
    // none, a start that would need the screen counts as left.
    left = true;
    status = kLogonLeft;
}

void i25logon(std::uint8_t componentType, std::int16_t logonOptions, const std::array<char, 20>& title,
              LogonLine& message, bool& left, std::uint8_t& status)
{
    left = false;
    status = kLogonConnected;
    const bool batch = state().batchMode != 0;
    if (complete() && (logonOptions & kLogonForceScreen) == 0) {
        i25tryconnect(componentType, message, status);
        if (status != kLogonConnected && !batch) {
            i25logonscreen(componentType, title, 1, 1, message, left, status);
        }
        return;
    }
    if (batch) {
        i25tryconnect(componentType, message, status);
    } else {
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
    std::copy_n(text.begin(), n, title.begin() + static_cast<std::ptrdiff_t>((title.size() - n) / 2));
}

void i25versiontext(std::array<char, 8>& text)
{
    text.fill(' ');
    if (hooks().releaseText != nullptr) hooks().releaseText(text);
}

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
    i25storeconnect(start.componentType, params);
    takePassword(password);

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
        RtSetExitCode(status);
        return false;
    }
    state().sessionName[current()] = state().serverDb[current()];
    return true;
}
