// vdg83: embedded SQL statements and the statement cycle.
#include "vdg83_sql.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "korval_wire.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg83_dbproc.h"
#include "vdg83_fetch.h"
#include "vdg83_named.h"
#include "vdg85_sessions.h"
#include "vdg90_exchange.h"
#include "vin21_session.h"

namespace {

// Bound on the rounds of d83execstatic and execInto, and on the tries for each session in
// d83commitpending.
constexpr int kRounds = 5;
constexpr std::int32_t kMaxText = 4096;     // characters of a statement text
constexpr std::int32_t kMaxHostVars = 1028; // the most descriptions a parse reply holds
constexpr std::int32_t kFirstValues = 16;   // input values before the array grows
constexpr std::int16_t kRcRefused = -3005;  // parse id dispositions 10 and 43

// Parse-id dispositions (byte 11 of a parse id).
constexpr std::uint8_t kDispDone = 1;
constexpr std::uint8_t kDispDirect = 2;
constexpr std::uint8_t kDispRefused = 10;
constexpr std::uint8_t kDispRefused2 = 43;

CommonState& stateOf(ExecContext& ec) { return *ec.commonState; }

MessageLine errorLine(const CommonState& cs)
{
    MessageLine line{};
    i21errortext(cs, line);
    return line;
}

// Appends the statement text to the request being built; false (code
// msg::kValueTooLong) for a text that no request can carry.
bool putText(CommonState& cs, const RunContext& rc, Handle text, std::int16_t& code)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, text, length, type);
    // A text that is not a string appends nothing and still counts as success, so the request goes
    // out without a text. The code is written only on failure; otherwise the caller's value stays.
    if (type != BlockType::string) return true;
    if (length > kMaxText) {
        code = msg::kValueTooLong;
        return false;
    }
    const auto bytes = d70valueaddr(rc, text);
    const std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    i21puttext4kb(cs, chars, length);
    return true;
}

// Built at compile time: the reason fills 36 of the 40 places and the rest stay blank. A reason of
// more than 40 characters would not compile.
constexpr std::array<char, 40> kBadReplyText = [] {
    std::array<char, 40> t{};
    t.fill(' ');
    constexpr std::string_view reason = "invalid reply: parameter description";
    for (std::size_t i = 0; i < reason.size(); ++i) t[i] = reason[i];
    return t;
}();

// The reply byte at data position p; 0 outside the body.
std::uint8_t replyByte(const CommonState& cs, std::int32_t p)
{
    // Data positions count from 1 behind the text part, so with a text length of 20 position 1 is
    // body index 20. A negative length from the reply is caught by the test on the index.
    const long at = static_cast<long>(kw::GetI16(cs.current().all(), kw::kOffTextLength)) + p - 1;
    if (p < 1 || at < 0 || at >= kSqlBodySize) return 0;
    return cs.current().body()[static_cast<std::size_t>(at)];
}

} // namespace

std::int32_t d83linkcheck() { return 219020611; }

// --- dispatch ----------------------------------------------------------------------

void d83opsql(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    // The operands are still on the value stack here; the handlers pop their own. A number without
    // a case is a runtime error, while 11 is accepted and does nothing.
    switch (subop) {
    case 5: d83execstatic(ec, rc); break;
    case 8: d85connect(ec, rc); break;
    case 9: d85switchsession(ec, rc); break;
    case 10: d85release(ec, rc); break;
    case 11: break;
    case 14: d83sqlwarnbit(ec, rc); break;
    // From now on d83commitpending returns at once, and work stays pending until something else
    // ends it.
    case 15: ec.autocommitOff = 1; break;
    case 21: d83fetchbytes8(ec, rc); break;
    case 24: d85currentuser(ec, rc, cache); break;
    case kSqlExecInto: d83execinto(ec, rc); break;
    case 27: d83stmtprepare(ec, rc); break;
    case 28: d83stmtexecute(ec, rc); break;
    case 29: d83stmtdescparams(ec, rc); break;
    case 30: d85pwstatement(ec, rc); break;
    case 6: d83describefetch(ec, rc); break;
    case 31: d83arrayfetch(ec, rc, cache); break;
    case 25:
    case 32: d83dbproccall(ec, rc, cache, subop); break;
    default: d72rterror(msg::kInvalidObject, ec, rc); break;
    }
}

// --- the statements ---------------------------------------------------------------------

void d83execstatic(ExecContext& ec, RunContext& rc)
{
    rc.rowCount = -1;
    Handle text = d72popvalue(rc);
    HostVarList list;
    d83resethostvars(list, kNullHandle, 0);
    std::int16_t code = 0;
    bool retry = false;
    for (int round = 1; round <= kRounds; ++round) {
        code = 0;
        ParseId id = kBlankParseId;
        bool done = false;
        bool prepared = false;
        // Sent as a Statement the text is run in this one exchange, so done comes back true and
        // there is no parse id to keep or drop.
        d83parsestmt(ec, rc, text, PacketKind::Statement, id, code, done, prepared);
        retry = d85mustretry(code);
        if (!retry) break;
    }
    // Both calls read the reply of the last exchange, so they must come before any further
    // request.
    d83setrowcount(ec, rc, code);
    d83setsqlresult(ec, rc, code, retry);
    d70release(rc, text);
    i21mainsession(stateOf(ec));
}

namespace {

// What the parameter descriptions tell the passes that follow them: whether
// an entry is an input with an item (else the input pass has nothing to do)
// and whether one is a LONG output (else the output pass lists none).
struct ParamKinds {
    bool inputs = false;
    bool longOutputs = false;
};
ParamKinds readParamInfos(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
void bindOutputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code, bool longOutputs);

// Sub-op 26 once its host variables are in the list: the statement text
// (whose reference it releases) parsed, bound, executed and its outputs
// stored.
void execInto(ExecContext& ec, RunContext& rc, Handle text, HostVarList& list)
{
    // Each round parses, reads the descriptions, binds, executes, stores the outputs and drops the
    // parse id again. Unlike a named statement nothing is kept between runs, so a retry needs only
    // the text and the host variables in the list.
    CommonState& cs = stateOf(ec);
    std::int16_t code = 0;
    bool retry = false;
    // The message line of the exchange that ended the round, taken before
    // DROP PARSEID replaces the reply; blank until an exchange fails (it is
    // read only for a statement that ends with an error).
    MessageLine line;
    bool noted = false;
    auto note = [&] {
        if (code == 0) return;
        line = errorLine(cs);
        noted = true;
    };
    for (int round = 1; round <= kRounds; ++round) {
        code = 0;
        ParseId id = kBlankParseId;
        bool done = false;
        bool prepared = false;
        d83parsestmt(ec, rc, text, PacketKind::Parse, id, code, done, prepared);
        note();
        if (code == 0 && !done) {
            const ParamKinds kinds = readParamInfos(ec, rc, list, code);
            if (code == 0) {
                // The flag outlives the round, so a retried statement does not trace its inputs
                // twice.
                if (list.intraced == 0 && d56tracing(rc)) {
                    d83traceparams(ec, rc, list, false);
                    list.intraced = 1;
                }
                // The descriptions belong to the parse reply, so this request is started only
                // after readParamInfos has taken them.
                i21initpacket(cs, PacketKind::Execute);
                i21putparseid(cs, id);
                // Without inputs the pass would only find no LONG to send.
                if (kinds.inputs) {
                    d83bindinputs(ec, rc, list, code);
                } else {
                    // A value left over from an earlier round would make the step after the
                    // execute send LONG data that this round does not have.
                    list.longs.remaining = 0;
                }
            }
            if (code == 0) {
                d83execute(ec, rc, list, code);
                if (code == kRcReparse) {
                    list.parseid = kBlankParseId;
                } else if (code == 0 && list.longs.remaining > 0) {
                    d85putlongrest(ec, rc, list, code);
                }
                // The row count stands in this reply; later requests replace it.
                d83setrowcount(ec, rc, code);
                note();
            }
            if (code == 0) {
                bindOutputs(ec, rc, list, code, kinds.longOutputs);
                note();
            }
        }
        // Every round that got an id gives it back, failed or not, because the next round asks for
        // a new one. It stands after the outputs because this exchange replaces the reply they are
        // read from.
        if (prepared) d85dropparseid(ec, id);
        retry = d85mustretry(code);
        if (!retry) break;
    }
    if (code == 0) d83traceparams(ec, rc, list, true);
    // A code set while the inputs were bound comes from no exchange, so the text of an older reply
    // must not be shown with it.
    if (code != 0 && !noted) line = blankMessageLine();
    d83setsqlresult(ec, rc, code, retry, line);
    d83freehostvars(rc, list);
    d70release(rc, text);
    i21mainsession(cs);
}

// The instruction word at word i of the code.
std::uint16_t wordAt(const unsigned char* code, std::int32_t i)
{
    return static_cast<std::uint16_t>(d60codeword(code, i));
}

} // namespace

// The pops mirror the pushes: the text is on top, the count below it, then the host variables, the
// last one first.
void d83execinto(ExecContext& ec, RunContext& rc)
{
    rc.rowCount = -1;
    Handle text = d72popvalue(rc);
    const std::int32_t count = d72popint(rc);
    // Checked before the count is narrowed to 16 bits and before entries are made for it.
    if (count < 0 || count > kMaxHostVars) {
        d70release(rc, text);
        d72rterror(msg::kInvalidObject, ec, rc);
        return;
    }
    HostVarList list(static_cast<std::int16_t>(count));
    d83pophostvars(ec, rc, list);
    execInto(ec, rc, text, list);
}

// Looks ahead in the code without running anything. Two host variables read: LoadRef, LoadVar,
// LoadInt 2, LoadLit, then the SQL instruction, at ip, ip + 2, ip + 4, ip + 6 and ip + 8. On false
// the vars are only partly filled and must not be used.
bool d83matchpushedhostvars(const unsigned char* code, std::int32_t last, std::int32_t ip,
                            PushedHostVars& vars)
{
    using Kind = PushedHostVars::Kind;
    // Each load is two words: the instruction, its operand. The count is the
    // integer right before the text, which the statement follows.
    vars.count = 0;
    vars.references = 0;
    for (std::int32_t at = std::max(ip, 1); at + 1 <= last; at += 2) {
        const std::uint16_t word = wordAt(code, at);
        Kind kind = Kind::reference;
        if (word == opWord(Op::LoadRef)) {
            ++vars.references;
        } else if (word == opWord(Op::LoadVar)) {
            kind = Kind::variable;
        } else if (word == opWord(Op::LoadInt) || word == opWord(Op::LoadInt10)) {
            kind = Kind::integer;
            // An integer load may be a host value or the count. It is the count only if a text
            // load and then the SQL instruction follow; otherwise it joins the items.
            const std::uint16_t text = at + 4 <= last ? wordAt(code, at + 2) : 0;
            if ((text == opWord(Op::LoadLit) || text == opWord(Op::LoadString) ||
                 text == opWord(Op::LoadVar)) &&
                wordAt(code, at + 4) == opWord(OpGroup::Sql, kSqlExecInto)) {
                vars.textIp = at + 2;
                vars.textInVariable = text == opWord(Op::LoadVar);
                vars.textVariable = d60codeword(code, at + 3);
                vars.sqlIp = at + 4;
                // The count must equal the loads seen. A count of 3 after two loads means the
                // first one lies before ip, and this shortcut cannot take the statement.
                return d60codeword(code, at + 1) == vars.count;
            }
        } else {
            return false;
        }
        // The items hold only kFewEntries; longer lists go through the value stack.
        if (vars.count == static_cast<std::int16_t>(HostVarList::kFewEntries)) return false;
        vars.items[static_cast<std::size_t>(vars.count++)] = {d60codeword(code, at + 1), kind};
    }
    return false;
}

// Does the work of the matched loads and the SQL instruction without the value stack. Whatever can
// say no is tested before rc and the reference counts of the values change, so after false the
// caller can still run the loads one by one.
bool d83execpushedhostvars(ExecContext& ec, RunContext& rc, const PushedHostVars& vars, Handle literal)
{
    using Kind = PushedHostVars::Kind;
    // Keeps d83addinputvalue within fewValues. That matters for the early returns below: no block
    // has been allocated, and the values are not yet counted, so there is nothing to release.
    static_assert(HostVarList::kFewEntries <= static_cast<std::size_t>(HostVarList::kFewValues),
                  "the input values of the pushed host variables need no block");
    // The loads push the host variables, the count and the text.
    if (rc.valueStack.top + vars.count + 2 >= rc.valueStack.capacity) return false;
    if (vars.references > 0 &&
        !d70fitinfreeblocks(rc, kReferenceBlockParts, BlockType::reference, vars.references)) {
        return false;
    }
    // The entries as d83pophostvars fills them, from the last host variable
    // to the first; the input values, as the loads would push them, take
    // their references once every load is known to run.
    HostVarList list(vars.count);
    for (std::int32_t n = vars.count; n >= 1; --n) {
        const PushedHostVars::Item& item = vars.items[static_cast<std::size_t>(n - 1)];
        HostVarEntry& e = list.entry(n);
        if (item.kind == Kind::reference) {
            e.var = item.operand;
            e.index = kWholeVariable;
            continue;
        }
        HeapStatus status = HeapStatus::ok;
        Handle value = kNullHandle;
        if (item.kind == Kind::variable) {
            value = d73resolve(rc, item.operand, kWholeVariable, status);
            // A reference a variable holds is taken as a host variable by reference.
            if (status == HeapStatus::ok && d70type(rc, value) == BlockType::reference) return false;
        } else {
            value = d70makeint(item.operand, status);
        }
        if (status != HeapStatus::ok) return false;
        // Variable 0 marks an input value, and index is then its number in the list, counted from
        // 1.
        e.var = 0;
        e.index = static_cast<std::int16_t>(d83addinputvalue(rc, list, value));
    }
    Handle text = literal;
    if (vars.textInVariable) {
        HeapStatus status = HeapStatus::ok;
        text = d73resolve(rc, vars.textVariable, kWholeVariable, status);
        if (status != HeapStatus::ok) return false;
    }
    // d83freehostvars gives back one reference for each value, while the handles gathered above
    // were only looked up. Taking the references after the last early return keeps the counts
    // even.
    for (std::int32_t i = 0; i < list.valuecount; ++i)
        d70addref(rc, list.fewValues[static_cast<std::size_t>(i)]);
    // Moves past the loads to the SQL instruction itself, where the ordinary path would stand when
    // it executes.
    rc.ip = vars.sqlIp;
    rc.rowCount = -1;
    // execInto releases one reference to the text, so one is added for it; the literal or the
    // variable keeps its own.
    execInto(ec, rc, d70addref(rc, text), list);
    return true;
}

void d83sqlwarnbit(ExecContext& ec, RunContext& rc)
{
    std::int32_t n = 0;
    const bool ok = d72popintconv(ec, rc, n);
    // With sqlWarnings 8, n = 3 gives true and n = 2 false. The cast keeps bit 15 from acting as a
    // sign, and a number outside 0..15 or one that does not convert gives false, so a result is
    // pushed in each case.
    const bool set = ok && n >= 0 && n <= 15 && ((static_cast<std::uint16_t>(rc.sqlWarnings) >> n) & 1u) != 0;
    d72pushbool(ec, rc, set);
}

void d83fetchbytes8(ExecContext& ec, RunContext& rc)
{
    std::int16_t var = 0;
    std::int16_t index = -1;
    std::int16_t second = -1;
    if (!d72popref(rc, var, index, second)) return;
    std::array<std::uint8_t, 8> bytes{};
    i21getdata8(stateOf(ec), bytes);
    HeapStatus status = HeapStatus::ok;
    const Handle value = d70newvalue(rc, bytes, 8, BlockType::string, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    // The new value is handed over to d85storevar and not released here.
    d85storevar(ec, rc, var, index, value);
}

void d83commitpending(ExecContext& ec, RunContext& rc)
{
    // When the commit is not ours to send, the pending marks stay as they are for a later call.
    if (ec.autocommitOff != 0 || d83workpending(rc) == 0 || ec.commitMode == 2) return;
    CommonState& cs = stateOf(ec);
    // The loop changes currentSession, so it is saved here and put back after it. The two
    // i21swappacket calls form a pair around the loop; a new early exit in between would have to
    // undo both.
    const std::int32_t before = cs.currentSession;
    i21swappacket(cs, 0);
    constexpr std::string_view kCommit = "COMMIT WORK   "; // 14 characters
    for (int s = 1; s <= kMaxSessions; ++s) {
        // Session s has bit s - 1, so session 3 is the mask 4. Sessions that are closed or did no
        // work are passed over.
        if (cs.sessionOpen[static_cast<std::size_t>(s)] == 0 || (rc.pendingSessions & (1u << (s - 1))) == 0) {
            continue;
        }
        cs.currentSession = s;
        // The request is built anew for each try, since the previous try has used the packet. A
        // true result ends the tries for this session.
        for (int tries = 0; tries < kRounds; ++tries) {
            i21initpacket(cs, PacketKind::Statement);
            i21puttext4k(cs, kCommit, static_cast<std::int32_t>(kCommit.size()));
            std::int16_t code = 0;
            if (d90sqlexecute(ec, code)) break;
        }
    }
    i21swappacket(cs, 1);
    cs.currentSession = before;
    // The session mask and the pending mark describe the same work, so they are cleared together.
    rc.pendingSessions = 0;
    d83workpending(rc) = 0;
}

// --- the statement cycle -----------------------------------------------------------------

void d83parsestmt(ExecContext& ec, RunContext& rc, Handle text, PacketKind kind, ParseId& parseId,
                  std::int16_t& code, bool& done, bool& prepared)
{
    // Three outcomes: done, with nothing left for the caller to run; prepared, with an id the
    // caller must keep or drop; or neither, with a code other than 0. Callers go on to an execute
    // only with code 0 and done false, and they must pass code in as 0, since putText writes it
    // only on failure.
    CommonState& cs = stateOf(ec);
    done = false;
    prepared = false;
    parseId = kBlankParseId;
    i21initpacket(cs, kind);
    if (!putText(cs, rc, text, code)) {
        done = true;
        return;
    }
    d85sqlexecstmt(ec, rc, code);
    // Any other kind of request runs the text in the exchange just made and returns no parse id.
    if (kind != PacketKind::Parse) {
        done = true;
        return;
    }
    if (code != 0) return;
    i21getparseid(cs, parseId);
    switch (parseId[10]) {
    case kDispDone: done = true; break;
    case kDispDirect:
        // The text is sent a second time, now as a plain statement, and the code of that exchange
        // is the result. Prepared stays false, so no caller tries to keep or drop the id.
        i21initpacket(cs, PacketKind::Statement);
        if (putText(cs, rc, text, code)) d85sqlexecstmt(ec, rc, code);
        done = true;
        break;
    case kDispRefused:
    case kDispRefused2:
        // The exchange itself succeeded, so the refusal has to be made into an error here, both in
        // rc and in code.
        d85setsqlexcept(rc, kRcRefused);
        code = kRcRefused;
        break;
    default:
        i21setsessionid(cs, parseId);
        prepared = true;
        break;
    }
}

void d83setrowcount(ExecContext& ec, RunContext& rc, std::int16_t code)
{
    // Code 100 means no row was found, so the count is 0 whatever the reply says.
    if (code == 100) {
        rc.rowCount = 0;
        return;
    }
    bool known = false;
    bool rowFollows = false;
    std::int32_t count = 0;
    i21resultcount2(stateOf(ec), known, rowFollows, count);
    rc.rowCount = known ? count : -1;
    // A row carried in the reply outranks the count: a known count of 7 with a row following still
    // gives 1. Without either, -1 stands for unknown.
    if (rowFollows) rc.rowCount = 1;
}

void d83setsqlresult(ExecContext& ec, RunContext& rc, std::int16_t code, bool retry)
{
    // Takes the message from the current reply, so use it only while that reply is still the
    // failing one; callers that send more requests keep their own line and use the other form.
    d83setsqlresult(ec, rc, code, retry, errorLine(stateOf(ec)));
}

void d83setsqlresult(ExecContext&, RunContext& rc, std::int16_t code, bool retry, const MessageLine& line)
{
    // Retry is still true only when all rounds were used up. A reparse code has no meaning for the
    // program by then, so it is reported as a lost session.
    if (retry && code == kRcReparse) {
        rc.sqlCode = kRcSessionDown;
        return;
    }
    if (code != 0) {
        rc.sqlText = line;
    } else {
        rc.sqlText.fill(' ');
    }
    rc.sqlCode = code;
    if (code == 100) rc.rowCount = 0;
}

namespace {

// A LONG list as new, but for its entry numbers: those are written before
// they are read (below `incount` or `outcount`), and clearing all of them
// for every statement would cost more than the statement's own binding.
void resetLongs(LongValueList& longs)
{
    longs.kept = kNullHandle;
    longs.incount = 0;
    longs.outcount = 0;
    longs.count = 0;
    longs.column = 1;
    longs.row = 1;
    longs.piecepos = 1;
    longs.value = kNullHandle;
    longs.remaining = 0;
}

} // namespace

void d83resethostvars(HostVarList& list, Handle stmtEntry, std::int16_t count)
{
    // The fields are overwritten without releasing anything, so the list must own nothing at this
    // point. The old contents of fewValues may stay, since a valuecount of 0 puts them out of
    // reach, and stmtEntry is stored without a reference of its own.
    list.isproc = 0;
    list.procwords = {};
    list.wantcount = 0;
    list.parseid = kBlankParseId;
    list.intraced = 0;
    resetLongs(list.longs);
    list.values = kNullHandle;
    list.valuecount = 0;
    list.stmtentry = stmtEntry;
    list.count = count;
    list.resetEntries(static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
}

void HostVarList::resetEntries(std::size_t n)
{
    // Up to kFewEntries entries need no allocation, and only the first n are blanked to keep short
    // statements cheap.
    if (n <= kFewEntries) {
        moreEntries.clear();
        std::fill_n(fewEntries.begin(), n, HostVarEntry{});
    } else {
        moreEntries.assign(n, HostVarEntry{});
    }
}

void d83pophostvars(ExecContext&, RunContext& rc, HostVarList& list)
{
    // The last host variable is on top of the stack, so entries are filled from the end. Input
    // values are therefore numbered in pop order: of three plain values, entry 3 gets index 1 and
    // entry 1 gets index 3.
    for (std::int32_t n = list.count; n >= 1; --n) {
        HostVarEntry& e = list.entry(n);
        std::int16_t second = -1;
        Handle value = kNullHandle;
        // Anything that is not a reference comes back in value and is owned from here on; it goes
        // to the list, and var 0 records that there is no variable to store into.
        if (!d72poprefor(rc, e.var, e.index, second, value)) {
            e.var = 0;
            e.index = static_cast<std::int16_t>(d83addinputvalue(rc, list, value));
        }
    }
}

// Takes over the reference to the value. The result is its number from 1, or 0 if there was no
// room, in which case the value is released.
std::int32_t d83addinputvalue(RunContext& rc, HostVarList& list, Handle value)
{
    if (list.valuecount < HostVarList::kFewValues) {
        list.fewValues[static_cast<std::size_t>(list.valuecount)] = value;
        return ++list.valuecount;
    }
    // Beyond the few: element k of the handle block.
    const std::int32_t k = list.valuecount - HostVarList::kFewValues + 1;
    HeapStatus status = HeapStatus::ok;
    if (list.values == kNullHandle) {
        list.values = d70alloc(rc, kFirstValues, BlockType::array, status);
    } else if (k > d70count(rc, list.values)) {
        d70resize(rc, list.values, 2 * d70count(rc, list.values), status);
    }
    if (status != HeapStatus::ok || list.values == kNullHandle) {
        d70release(rc, value);
        return 0;
    }
    // Counted only once there is room, so that valuecount never covers a value that was not
    // stored.
    ++list.valuecount;
    d70setelement(rc, list.values, k, value);
    return list.valuecount;
}

void d83freehostvars(RunContext& rc, HostVarList& list)
{
    // The fixed values are released one by one; those beyond them go with the block that holds
    // them. Setting valuecount to 0 keeps a second call from releasing the same values again.
    const std::int32_t few = std::min(list.valuecount, HostVarList::kFewValues);
    for (std::int32_t i = 0; i < few; ++i) d70release(rc, list.fewValues[static_cast<std::size_t>(i)]);
    d70release(rc, list.values);
    list.valuecount = 0;
    // Nothing kept or being assembled, as after most statements: the LONG
    // list has nothing to release.
    if (list.longs.kept == kNullHandle && list.longs.value == kNullHandle) {
        list.longs.remaining = 0;
    } else {
        d85freelongs(rc, list.longs);
    }
}

namespace {

// The entry fields of the 8-byte parameter description at `info`.
[[gnu::always_inline]] inline void convParamInfo(const std::uint8_t* info, HostVarEntry& e)
{
    const std::uint8_t type = info[kw::kParamDataType];
    const std::uint8_t digits = info[kw::kParamDigits];
    const std::uint8_t classes = kSqlTypeClasses[type];
    std::int16_t length = 0;
    std::uint8_t fraction = 0;
    // The lengths in the description include one leading byte, hence the - 1. Without digits the
    // length is a word, low byte first: bytes 11 and 0 give length 10. With digits, a LONG takes
    // them as its length, and other types use the short length byte and have a fraction.
    if (digits == 0) {
        const auto word = static_cast<std::int16_t>(info[kw::kParamLength] | info[kw::kParamLength + 1] << 8);
        length = static_cast<std::int16_t>(word - 1);
    } else if ((classes & static_cast<std::uint8_t>(SqlTypeClass::longValue)) != 0) {
        length = digits;
    } else {
        length = static_cast<std::int16_t>(info[kw::kParamShortLength] - 1);
        fraction = info[kw::kParamFraction];
    }
    // 127 marks a floating number and replaces whatever fraction was read above.
    if ((classes & static_cast<std::uint8_t>(SqlTypeClass::floating)) != 0) fraction = 127;
    e.length = length;
    e.fraction = fraction;
    // Only numbers keep their digits; for LONG inputs listLongInput uses the field for another
    // purpose.
    e.digits = (classes & static_cast<std::uint8_t>(SqlTypeClass::number)) != 0 ? digits : 0;
    e.position = static_cast<std::int16_t>(info[kw::kParamDataPos] | info[kw::kParamDataPos + 1] << 8);
    e.type = type;
    e.iomode = info[kw::kParamIoMode];
}

} // namespace

void d83convparaminfo(const std::array<std::uint8_t, 8>& info, HostVarEntry& e)
{
    convParamInfo(info.data(), e);
}

namespace {

void listLongInput(HostVarList& list, std::int32_t n, HostVarEntry& e)
{
    if (!d85islongtype(e.type) || !d85isinput(e.iomode)) return;
    LongValueList& longs = list.longs;
    // LONG inputs beyond the limit are not listed, which keeps the write to entrynums inside the
    // array.
    if (longs.incount >= kMaxLongParams) return;
    longs.entrynums[static_cast<std::size_t>(longs.incount)] = static_cast<std::int16_t>(n);
    ++longs.incount;
    // The digits field of a LONG input holds its number among the LONG inputs. If entry 5 is the
    // second one, entrynums[1] is 5 and digits is 2.
    e.digits = static_cast<std::uint8_t>(std::min<int>(longs.incount, 255));
}

[[gnu::always_inline]] inline bool paramInfoFits(const HostVarEntry& e)
{
    if (e.position == 0) return true; // no item
    const bool text = e.type == static_cast<std::uint8_t>(SqlDataType::String);
    // A length word of 0 becomes -1, which is accepted for a String only; the item is then counted
    // with its leading byte alone.
    if (e.position < 0 || (e.length < 0 && !text)) return false;
    std::int32_t item = 1 + std::max<std::int32_t>(e.length, 0);
    // A LONG is represented in the packet by a descriptor, so its item takes at least the
    // descriptor size even if the stated length is smaller.
    if (d85typeis(e.type, SqlTypeClass::longValue))
        item = 1 + std::max<std::int32_t>(e.length, d85typeis(e.type, SqlTypeClass::newLong)
                                                        ? kw::kDescrLongSize
                                                        : kw::kDescrShortSize);
    // Positions count from 1: an item at position 11 with length 10 occupies 11 bytes after the
    // first 10, so the body must have at least 21.
    return e.position - 1 + item <= kSqlBodySize;
}

} // namespace

bool d83paraminfofits(const HostVarEntry& e) { return paramInfoFits(e); }

void d83readparaminfos(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    readParamInfos(ec, rc, list, code);
}

namespace {

ParamKinds readParamInfos(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    // Converts the descriptions of the parse reply into the list entries and checks each before
    // anything uses its position. The kinds gathered on the way let execInto leave out whole
    // passes over the entries.
    ParamKinds kinds;
    CommonState& cs = stateOf(ec);
    // A retry lists the LONG inputs again from the new reply, so the former numbers must not
    // remain.
    list.longs.incount = 0;
    // The descriptions in one area; those past the host variables are counted only.
    constexpr std::size_t kSize = kw::kParamInfoSize;
    const std::span<const std::uint8_t> area = i21paraminfoarea(cs);
    const auto described = static_cast<std::int32_t>(area.size() / kSize);
    const std::span<HostVarEntry> entries = list.entries();
    const std::int32_t read = std::min<std::int32_t>(described, static_cast<std::int32_t>(entries.size()));
    const std::uint8_t* info = area.data();
    for (std::int32_t n = 1; n <= read; ++n, info += kSize) {
        HostVarEntry& e = entries[static_cast<std::size_t>(n - 1)];
        convParamInfo(info, e);
        if (!paramInfoFits(e)) {
            // A description whose item lies outside any packet: the reply is malformed.
            list.longs.incount = 0;
            i21localerror(cs, kBadReplyText);
            code = kw::kRcTransport;
            return kinds;
        }
        if (d85isinput(e.iomode) && e.position != 0) kinds.inputs = true;
        if (d85typeis(e.type, SqlTypeClass::longValue)) {
            listLongInput(list, n, e);
            if (d85isoutput(e.iomode)) kinds.longOutputs = true;
        }
    }
    // Five host variables and three descriptions leave a list of three; the last two are neither
    // bound nor stored. The opposite case is an error, because some parameters would have no
    // value.
    if (described < list.count) {
        list.count = static_cast<std::int16_t>(described);
    } else if (list.count < described) {
        code = kRcTooManyParams;
    }
    // A statement without LONG inputs, as most are, has nothing to make room for.
    if (list.longs.incount == 0 && d85nolongs(list.longs)) return kinds;
    std::int16_t heap = 0;
    d85allocinputs(rc, list.longs, heap);
    // An error found earlier is kept in preference to the heap failure.
    if (heap != 0 && code == 0) code = heap;
    return kinds;
}

} // namespace

// The counterpart of readParamInfos for descriptions kept from an earlier parse. It also starts
// the execute request, so the next step must be the binding of the inputs.
void d83usecachedinfos(ExecContext& ec, RunContext& rc, HostVarList& list,
                       std::span<const std::array<std::uint8_t, 8>> infos, const ParseId& parseId)
{
    CommonState& cs = stateOf(ec);
    list.longs.incount = 0;
    const auto n = std::min<std::int32_t>(list.count, static_cast<std::int32_t>(infos.size()));
    for (std::int32_t i = 1; i <= n; ++i) {
        HostVarEntry& e = list.entry(i);
        d83convparaminfo(infos[static_cast<std::size_t>(i - 1)], e);
        // Position 0 means no item, so the input and output passes skip this entry instead of
        // touching bytes outside the packet.
        if (!d83paraminfofits(e)) e.position = 0; // not bound, not read
        listLongInput(list, i, e);
    }
    std::int16_t ignored = 0;
    d85allocinputs(rc, list.longs, ignored);
    i21initpacket(cs, PacketKind::Execute);
    i21putparseid(cs, parseId);
}

void d83bindinputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    std::int32_t longInputs = 0;
    const std::span<const HostVarEntry> entries = list.entries();
    // Stops at the first input that cannot be bound and leaves its number, counted from 1, in
    // rc.sqlErrorPosition.
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(entries.size()) && code == 0; ++i) {
        const HostVarEntry& e = entries[static_cast<std::size_t>(i - 1)];
        if (!d85isinput(e.iomode) || e.position == 0) continue;
        Handle value = d85hostvarvalue(ec, rc, list, i);
        // A null LONG has no contents to send, so it does not count.
        if (d85islongtype(e.type) && value != kNullHandle) ++longInputs;
        d85bindhostvar(rc, ec, value, {}, e, code);
        d70release(rc, value);
        if (code != 0) rc.sqlErrorPosition = static_cast<std::int16_t>(i);
    }
    // The callers test remaining after the execute to decide whether more LONG data must be sent,
    // so it has to be cleared when there is none.
    if (longInputs == 0) {
        list.longs.remaining = 0;
    } else if (code == 0) {
        // The LONG contents are put only after all entries have been bound without error.
        d85putlonginputs(ec, rc, list, code);
    }
}

void d83bindoutputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    const std::span<const HostVarEntry> entries = std::as_const(list).entries();
    const bool longOutputs = std::any_of(entries.begin(), entries.end(), [](const HostVarEntry& e) {
        return d85isoutput(e.iomode) && d85typeis(e.type, SqlTypeClass::longValue);
    });
    bindOutputs(ec, rc, list, code, longOutputs);
}

namespace {

void bindOutputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code, bool longOutputs)
{
    const CommonState& cs = stateOf(ec);
    // Listing the LONG outputs changes no count and no room: the range stays.
    const std::span<const HostVarEntry> entries = std::as_const(list).entries();
    d85listlongs(rc, list, longOutputs, code);
    // LONG outputs are only noted in the loop and read after it, when the other outputs have been
    // taken from the reply.
    bool keptAny = false;
    // Asked again after a value kept or stored the general way, which may report an error.
    bool inPlace = d85inplaceallowed(ec, rc);
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(entries.size()) && code == 0; ++i) {
        const HostVarEntry& e = entries[static_cast<std::size_t>(i - 1)];
        if (!d85isoutput(e.iomode) || e.position == 0) continue;
        const std::uint8_t classes = kSqlTypeClasses[e.type];
        if ((classes & static_cast<std::uint8_t>(SqlTypeClass::number)) != 0) {
            // A number that cannot be stored in place falls through to the general conversion
            // below; it needs none of the LONG tests.
            if (inPlace && d85storenumberinplace(rc, cs.current(), e)) continue;
        } else if (d85isoldlongtype(e.type) ||
                   ((classes & static_cast<std::uint8_t>(SqlTypeClass::newLong)) != 0 &&
                    replyByte(cs, e.position) == kw::kMarkerLong)) {
            d85keeplongout(ec, rc, list, i, code);
            keptAny = true;
            if (code != 0) rc.sqlErrorPosition = static_cast<std::int16_t>(i);
            inPlace = d85inplaceallowed(ec, rc);
            continue;
        } else if (inPlace && d85storeoutinplace(ec, rc, e)) {
            continue;
        }
        Handle value = d85convertout(ec, rc, e.type, e.length, e.position, code);
        if (code != 0) {
            rc.sqlErrorPosition = static_cast<std::int16_t>(i);
            // The converted value is owned here: it is released after an error or when the entry
            // has no variable, and otherwise handed to d85storevar.
            d70release(rc, value);
        } else if (e.var != 0) {
            d85storevar(ec, rc, e.var, e.index, value);
        } else {
            d70release(rc, value);
        }
        inPlace = d85inplaceallowed(ec, rc);
    }
    if (keptAny && code == 0) d85readlongs(ec, rc, list, code);
}

} // namespace

void d83bindexecute(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code, bool rowCount,
                    MessageLine& line)
{
    // Does nothing if code is already set on entry. The message line is filled only after an
    // exchange, so a failure while binding inputs leaves the caller's line as it was.
    const CommonState& cs = stateOf(ec);
    auto note = [&] {
        if (code != 0) i21errortext(cs, line);
    };
    if (code == 0) {
        if (list.intraced == 0 && d56tracing(rc)) {
            d83traceparams(ec, rc, list, false);
            list.intraced = 1;
        }
        d83bindinputs(ec, rc, list, code);
    }
    if (code == 0) {
        d83execute(ec, rc, list, code);
        if (code == 0 && list.longs.remaining > 0) d85putlongrest(ec, rc, list, code);
        // Taken before the outputs are stored, because reading LONG values may need further
        // requests that replace this reply. Callers that manage rc.rowCount themselves pass false.
        if (rowCount) d83setrowcount(ec, rc, code);
        note();
    }
    if (code == 0) {
        d83bindoutputs(ec, rc, list, code);
        note();
    }
}

void d83execute(ExecContext& ec, RunContext& rc, HostVarList&, std::int16_t& code)
{
    // Set before the exchange, so it holds even if the exchange fails.
    ec.workdone = 1;
    d85sqlexecstmt(ec, rc, code);
}

void d83traceparams(ExecContext& ec, RunContext& rc, const HostVarList& list, bool outputs)
{
    // Leaves before any value is fetched, so an untraced run does not pay for the loop.
    if (!d56tracing(rc)) return;
    for (std::int32_t i = 1; i <= list.count; ++i) {
        const HostVarEntry& e = list.entry(i);
        if (outputs ? !d85isoutput(e.iomode) : !d85isinput(e.iomode)) continue;
        Handle value = d85hostvarvalue(ec, rc, list, i);
        d56tracevalue0(ec, rc, outputs ? "OUT : " : "IN  : ", value);
        d70release(rc, value);
    }
}
