// vdg85 (sessions): CONNECT, the session switch, RELEASE, CURRENT USER and
// the statement with a password.
#include "vdg85_sessions.h"

#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "vdg56_trace.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg83_sql.h"
#include "vdg85_binding.h"
#include "vdg90_exchange.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vin32_codetables.h"
#include "vsp60_bytes.h"

namespace {

// Bounds the repeat loops of CURRENT USER and of the statement with a password. When the last
// round still asks for a repeat, its code becomes the result.
constexpr int kRounds = 5;
constexpr std::int16_t kRcNotStarted = -8888;
constexpr std::int16_t kRcTooManyUsers = -1021;
constexpr std::int16_t kRcUtilityBusy = -8026;
constexpr std::int16_t kRcMustRestart = -8000;
constexpr std::int16_t kRcNoPrivilege = -5001;

// Padded with blanks to the full 18 characters, because the user name of a session is compared
// with it as a whole array.
constexpr Name18 kVarden = [] {
    Name18 n = blankName18();
    constexpr std::string_view v = "VARDEN";
    std::copy(v.begin(), v.end(), n.begin());
    return n;
}();

MessageLine fixedText(std::string_view text)
{
    MessageLine line = blankMessageLine();
    std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
    return line;
}

// Takes the text from the common state as it stands at the call, so callers fetch it right after
// the failed exchange, before another request is set up or the session changes.
MessageLine replyLine(const CommonState& cs)
{
    MessageLine line = blankMessageLine();
    i21errortext(cs, line);
    return line;
}

// Code and text are set together, so that the text of an earlier statement does not stay beside a
// new code.
void setResult(RunContext& rc, std::int16_t code, const MessageLine& text)
{
    rc.sqlCode = code;
    rc.sqlText = text;
}

// A popped string in double quotes loses them (only when there are two).
template <std::size_t N> void popQuoted(ExecContext& ec, RunContext& rc, std::array<char, N>& out)
{
    // Blanked before the pop, so a failed pop leaves the caller a blank name; the reference is
    // released only on the path that got one.
    out.fill(' ');
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, h, length)) return;
    const auto bytes = d70valueaddr(rc, h);
    std::size_t from = 0;
    auto n = static_cast<std::size_t>(std::max(length, 0));
    // The length test keeps a lone quote from counting as both ends. For "AB" in quotes n is 4, so
    // copying starts at 1 and takes 2 characters.
    if (n >= 2 && bytes[0] == '"' && bytes[n - 1] == '"') {
        from = 1;
        n -= 2;
    }
    // Cut to the target after the quotes are gone: a quoted 18-character name pops with length 20
    // and still fits a Name18 whole.
    n = std::min(n, N);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n, out.begin());
    d70release(rc, h);
}

} // namespace

void d85wipe(std::span<char> bytes)
{
    // Written through a volatile pointer, so the compiler must keep the stores even though nothing
    // reads the bytes afterwards.
    volatile char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = ' ';
}

// The password is an in-out argument: a non-blank one is blank on return, so a second call with
// the same variable would give 24 zero bytes. The scrambled form is made from the uppercase copy,
// and both clear copies are wiped once it exists.
void d85scramble(ExecContext& ec, Name18& password, ScrambledPassword& scrambled)
{
    const CommonState& cs = *ec.commonState;
    scrambled.fill(0);
    if (password == blankName18()) return; // no password: 24 zero bytes
    Name18 upper = blankName18();
    i32uppertext(cs.codeType, cs.codeTables, password, 1, upper, 1, 18);
    s60pwscramble(upper, scrambled);
    d85wipe(upper);
    d85wipe(password);
}

void d85popserverdb(ExecContext& ec, RunContext& rc, Name18& name) { popQuoted(ec, rc, name); }
void d85popservernode(ExecContext& ec, RunContext& rc, Node64& node) { popQuoted(ec, rc, node); }

// --- CONNECT ---------------------------------------------------------------------------

void d85connect(ExecContext& ec, RunContext& rc)
{
    Name18 session{};
    Name18 user{};
    Name18 password{};
    // The pops fix the operand order: session, user, password, server database, server node. The
    // password is scrambled before the last two are popped, so its clear form is gone by then.
    d72popname(ec, rc, session);
    d72popname(ec, rc, user);
    d72popname(ec, rc, password);
    ScrambledPassword scrambled{};
    d85scramble(ec, password, scrambled);
    Name18 serverDb{};
    Node64 serverNode{};
    d85popserverdb(ec, rc, serverDb);
    d85popservernode(ec, rc, serverNode);
    d85connectsession(ec, rc, session, user, scrambled, serverDb, serverNode, false, false);
    scrambled.fill(0);
}

// Maps the session status to the statement's result. Most failures become an SQL code with text
// for the program to test; no free slot and an unlisted status raise a runtime error instead. The
// code left in the run context is both traced and returned.
std::int16_t d85connectsession(ExecContext& ec, RunContext& rc, const Name18& session, const Name18& user,
                               const ScrambledPassword& password, const Name18& serverDb,
                               const Node64& serverNode, bool utility, bool noLog)
{
    CommonState& cs = *ec.commonState;
    d56traceconnect(rc, session, user, serverDb);
    SessionStatus status = SessionStatus::Ok;
    i21connectnamed(cs, session, serverDb, serverNode, user, password, utility, noLog, status);
    switch (status) {
    case SessionStatus::Ok: setResult(rc, 0, blankMessageLine()); break;
    case SessionStatus::NotStarted: setResult(rc, kRcNotStarted, d85messagetext(cs, kRcNotStarted)); break;
    case SessionStatus::TooManyUsers:
        // The same status has two meanings for the caller: a utility connect gets -8026 with a
        // fixed text, an ordinary one -1021 with the text from the message lookup.
        if (utility)
            setResult(rc, kRcUtilityBusy, fixedText("FUNCTION PRESENTLY NOT EXECUTABLE"));
        else
            setResult(rc, kRcTooManyUsers, d85messagetext(cs, kRcTooManyUsers));
        break;
    case SessionStatus::MustRestart: setResult(rc, kRcMustRestart, d85messagetext(cs, kRcMustRestart)); break;
    case SessionStatus::ConnectRefused: {
        std::int16_t code = kw::GetI16(cs.current().all(), kw::kOffReturnCode);
        // A refused connect whose reply carries return code 0 would look like success, so -8888
        // takes its place; the text still comes from the reply.
        if (code == 0) code = kRcNotStarted;
        setResult(rc, code, replyLine(cs));
        break;
    }
    case SessionStatus::NoFreeSlot: d72rterror(msg::kNoFreeSession, ec, rc); break;
    default: d72rterror(msg::kNoDatabase, ec, rc); break;
    }
    d56tracerc(rc, rc.sqlCode, 0);
    return rc.sqlCode;
}

// --- switch -------------------------------------------------------------------------------

void d85switchsession(ExecContext& ec, RunContext& rc)
{
    Name18 name{};
    d72popname(ec, rc, name);
    std::int16_t code = 0;
    d85selectsessioncore(ec, rc, name, code);
}

bool d85selectsession(ExecContext& ec, RunContext& rc, const Name18& name, std::int16_t& code)
{
    return d85selectsessioncore(ec, rc, name, code);
}

// True means the named session is now current. Every other outcome goes back through
// i21mainsession and returns false: not started and too many users set an SQL result, while an
// unknown name and the remaining statuses raise a runtime error.
bool d85selectsessioncore(ExecContext& ec, RunContext& rc, const Name18& name, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    SessionStatus status = SessionStatus::Ok;
    i21switchsession(cs, name, status);
    switch (status) {
    case SessionStatus::Ok:
        code = 0;
        setResult(rc, 0, blankMessageLine());
        return true;
    case SessionStatus::NotStarted: code = kRcNotStarted; break;
    case SessionStatus::TooManyUsers: code = kRcTooManyUsers; break;
    case SessionStatus::UnknownName:
        i21mainsession(cs);
        code = msg::kUnknownSession;
        rc.sqlCode = code;
        d72rterror(msg::kUnknownSession, ec, rc);
        return false;
    default:
        i21mainsession(cs);
        code = msg::kNoDatabase;
        rc.sqlCode = code;
        d72rterror(msg::kNoDatabase, ec, rc);
        return false;
    }
    i21mainsession(cs);
    setResult(rc, code, d85messagetext(cs, code));
    return false;
}

// --- RELEASE ------------------------------------------------------------------------------

void d85release(ExecContext& ec, RunContext& rc)
{
    Name18 name{};
    d72popname(ec, rc, name);
    d85releasesession(ec, rc, name);
}

void d85releasesession(ExecContext& ec, RunContext& rc, const Name18& name)
{
    CommonState& cs = *ec.commonState;
    d56tracerelease(rc, name);
    // The released sessions' work is committed by their release: their
    // pending marks go, the current session keeps its own.
    for (int n = 2; n <= kMaxSessions; ++n) {
        // Session n owns bit n - 1: for session 3 the mask removes the bit of value 4. The loop
        // starts at 2, so the bit of session 1 is left alone.
        if (cs.sessionName[static_cast<std::size_t>(n)] == name)
            rc.pendingSessions = static_cast<std::uint8_t>(rc.pendingSessions & ~(1u << (n - 1)));
    }
    // With a blank name no release is requested, but the return to the main session and the trace
    // lines still happen.
    if (name != blankName18()) i21releasenamed(cs, name);
    i21mainsession(cs);
    d56tracerc(rc, 0, 0);
}

// --- CURRENT USER ----------------------------------------------------------------------------

void d85currentuser(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    CommonState& cs = *ec.commonState;
    if (cs.connectUserName[static_cast<std::size_t>(cs.currentSession)] != kVarden) {
        // The user name operand is discarded unread, so the stack ends at the same level as on the
        // path that pops it.
        d72popdiscard(rc, 1);
        d72rterror(kRcNoPrivilege, ec, rc);
        return;
    }
    Name18 user{};
    d72popname(ec, rc, user);
    // The 12 characters of the keywords are filled up with 18 blanks, and the length passed below
    // is the same 30.
    constexpr std::string_view kText = "CURRENT USER                  "; // 30 characters
    static_assert(kText.size() == 30);
    std::int16_t code = 0;
    for (int tries = 0; tries < kRounds; ++tries) {
        // The request is built anew in each round, since the exchange before it used the same
        // packet.
        i21initpacket(cs, PacketKind::CurrentUser);
        i21puttext4k(cs, kText, 30);
        i21putname18(cs, user);
        code = 0;
        if (d90sqlexecplain(cs, code)) break;
    }
    rc.sqlCode = code;
    if (code != 0) {
        rc.sqlText = replyLine(cs);
        return;
    }
    rc.sqlText = blankMessageLine();
    // Every module is loaded anew for the new user; the running one at once,
    // since its code goes with the cache, and the instruction pointer keeps
    // its place in it.
    const std::int32_t offset = rc.ip - rc.codeBase;
    // The offset has to be taken before this call, while the old code base is valid. With ip 1040
    // and base 1000 it is 40; if the reload puts the code at 5000, execution goes on at 5040.
    d61clearcache(cache);
    std::int32_t params = 0;
    std::int32_t frame = 0;
    std::int16_t status = 0;
    d61locateorload(rc.currentModule, ec, rc, cache, params, frame, status);
    // Execution resumes only in a module that was really loaded. Otherwise status 100 reports a
    // module missing from the catalog and the rest an invalid object, unless the load has already
    // raised an error of its own, which then stands.
    if (status == 0 && params >= 0)
        rc.ip = rc.codeBase + offset;
    else if (ec.errorFlag == 0)
        d72rterror(status == 100 ? msg::kModuleNotInCatalog : msg::kInvalidObject, ec, rc);
}

// --- statement with a password --------------------------------------------------------------

void d85pwstatement(ExecContext& ec, RunContext& rc)
{
    CommonState& cs = *ec.commonState;
    Handle text = d72popvalue(rc);
    Name18 password{};
    d72popname(ec, rc, password);
    ScrambledPassword scrambled{};
    d85scramble(ec, password, scrambled);
    // Checked after both operands are popped, so the early return leaves the stack as the normal
    // path does. The failure is an SQL result, not a runtime error.
    if (d70type(rc, text) != BlockType::string) {
        d70release(rc, text);
        setResult(rc, msg::kNotAString, d85messagetext(cs, msg::kNotAString));
        return;
    }
    std::int16_t code = 0;
    MessageLine line = blankMessageLine();
    for (int round = 1; round <= kRounds; ++round) {
        code = 0;
        i21initpacket(cs, PacketKind::Statement);
        const std::int32_t length = d70length(rc, text);
        // Room is asked for the text and 25 bytes more, because the 24-byte scrambled password
        // follows it: a text of 100 needs 125. If it does not fit, nothing is sent.
        if (!i21textfits(cs, length + 25)) {
            code = msg::kValueTooLong;
            line = d85messagetext(cs, code);
            break;
        }
        const auto bytes = d70valueaddr(rc, text);
        i21puttext4kb(cs, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      length);
        i21addscrambled(cs, scrambled);
        d85sqlexecstmt(ec, rc, code);
        // The reply text is read here, before the next round's packet setup can replace the reply.
        line = code != 0 ? replyLine(cs) : blankMessageLine();
        // Codes -8 and 500 repeat the statement; success and other errors end the loop at once.
        if (!d85mustretry(code)) break;
    }
    scrambled.fill(0);
    d70release(rc, text);
    setResult(rc, code, line);
    i21mainsession(cs);
}

// The lookup status is not passed on: the caller gets a line in either case, and it starts out
// blank.
MessageLine d85messagetext(CommonState& cs, std::int16_t number)
{
    MessageLine line = blankMessageLine();
    MessageStatus status = MessageStatus::Found;
    i04rawmessage1(cs, number, line, status);
    return line;
}
