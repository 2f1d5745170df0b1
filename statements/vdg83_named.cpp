// vdg83 (named statements): PREPARE, EXECUTE and the parameter descriptions.
#include "vdg83_named.h"

#include <algorithm>
#include <string_view>

#include "korval_wire.h"
#include "message_numbers.h"
#include "vdg56_trace.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg75_heapstrings.h"
#include "vdg83_sql.h"
#include "vdg90_exchange.h"
#include "vin21_session.h"

namespace {

// Bound on the rounds of d83stmtexecute and d83stmtdescparams. A round whose code d85mustretry
// accepts is repeated with a new parse if the kept id was cleared; after the fifth the loop ends
// with retry still true, which d83setsqlresult evaluates.
constexpr int kRounds = 5;
// The pieces add up to at most 6 + 10 + 13 + 13 + 9 = 51 characters, so the cut in d83paramtext
// only bites if a piece grows or is added.
constexpr std::size_t kTextMax = 64;

using Info = std::array<std::uint8_t, 8>;

// The entry under the name, with a reference for the caller; null when the
// name is unknown or does not convert to a string.
Handle lookUp(ExecContext& ec, RunContext& rc, Handle name)
{
    // The table is made by the first PREPARE, so until then no name is known.
    if (rc.namedStatements == kNullHandle) return kNullHandle;
    const Handle entry = d75dictget(ec.commonState, rc, rc.namedStatements, name);
    // Callers index the five elements without a further check, so a value of another type counts
    // as an unknown name. The reference d75dictget gave must be returned here, since the caller
    // gets null.
    if (entry != kNullHandle && d70type(rc, entry) != BlockType::statementEntry) {
        Handle drop = entry;
        d70release(rc, drop);
        return kNullHandle;
    }
    return entry;
}

// The old element is released.
void setElement(RunContext& rc, Handle entry, std::int32_t i, Handle value)
{
    d70setelement(rc, entry, i, value);
}

// False leaves id as the caller set it. The length test guards the copy of kParseIdSize bytes, and
// a null element means that the statement must be parsed first. The element stays owned by the
// entry and is not released.
bool keptParseId(const RunContext& rc, Handle entry, ParseId& id)
{
    const Handle h = d70element(rc, entry, kStmtParseId);
    if (h == kNullHandle || d70length(rc, h) != kParseIdSize) return false;
    const auto bytes = d70valueaddr(rc, h);
    std::copy_n(bytes.begin(), kParseIdSize, id.begin());
    return true;
}

// Takes the smaller of the kept count and the whole descriptions in the string: a count of 3 with
// a string of 16 bytes gives 2. No string, as for a statement without parameters, gives an empty
// vector.
std::vector<Info> keptInfos(const RunContext& rc, Handle entry)
{
    std::vector<Info> infos;
    const Handle h = d70element(rc, entry, kStmtInfos);
    // A negative count would become a huge size_t below, so it is raised to 0 first.
    const std::int32_t count = std::max(d70intvalue(d70element(rc, entry, kStmtInfoCount)), 0);
    if (h == kNullHandle || d70type(rc, h) != BlockType::string) return infos;
    const auto bytes = d70valueaddr(rc, h);
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size() / 8);
    infos.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, infos[i].begin());
    return infos;
}

// Brings the piece to exactly width columns: IN with width 6 gets four blanks, and a piece longer
// than the width would be cut.
void pad(std::string& text, std::size_t width, std::string_view piece)
{
    std::string p(piece);
    p.resize(width, ' ');
    text += p;
}

} // namespace

// --- PREPARE -----------------------------------------------------------------------------

void d83stmtprepare(ExecContext& ec, RunContext& rc)
{
    // The operands come off the stack in the order first operand, name, text. The references to
    // the first operand and the text pass to d83keepstmt, which stores or releases them; the name
    // stays ours and is released after the call.
    Handle first = kNullHandle;
    std::int32_t length = 0;
    d72popstring(ec, rc, first, length);
    Handle name = d72popvalue(rc);
    Handle text = kNullHandle;
    d72popstring(ec, rc, text, length);
    HeapStatus status = HeapStatus::ok;
    d83keepstmt(ec, rc, first, name, text, status);
    d70release(rc, name);
    if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
}

// The new entry is allocated before the old one is touched, so running out of heap at that point
// leaves the earlier statement of this name usable. Only then is the old parse id dropped and the
// name pointed at the new entry.
Handle d83keepstmt(ExecContext& ec, RunContext& rc, Handle firstOperand, Handle name, Handle text,
                   HeapStatus& status)
{
    status = HeapStatus::ok;
    if (rc.namedStatements == kNullHandle) rc.namedStatements = d75dictnew(rc, status);
    Handle entry =
        status == HeapStatus::ok ? d70alloc(rc, 5, BlockType::statementEntry, status) : kNullHandle;
    // Nothing has been stored yet, so the two operands this function took over are released here.
    if (status != HeapStatus::ok) {
        d70release(rc, firstOperand);
        d70release(rc, text);
        return kNullHandle;
    }
    // From here the entry owns both operands. The parse id element is not set: keptParseId relies
    // on it reading as null, which makes the first use parse the text.
    d70setelement(rc, entry, kStmtFirstOperand, firstOperand);
    d70setelement(rc, entry, kStmtText, text);
    // A replaced statement's parse id would stay on the server for good.
    if (Handle old = lookUp(ec, rc, name); old != kNullHandle) {
        ParseId id = kBlankParseId;
        if (keptParseId(rc, old, id)) {
            d85dropparseid(ec, id);
            // The old entry can outlive its place in the table, because lookUp hands out
            // references of its own. With the element cleared, such a holder parses again instead
            // of executing an id that was just dropped.
            setElement(rc, old, kStmtParseId, kNullHandle);
        }
        d70release(rc, old);
    }
    // The run's own reference to the dictionary is the one released when a
    // growth replaces it, so a dictionary held nowhere else moves its pairs.
    const Handle before = rc.namedStatements;
    constexpr std::int32_t kRunsReference = 1;
    d75dictput(ec.commonState, rc, rc.namedStatements, name, entry, status, kRunsReference);
    // A changed handle means the dictionary was replaced while growing; the reference held on the
    // former one is then still open and is given back here.
    if (rc.namedStatements != before) {
        Handle grown = before;
        d70release(rc, grown);
    }
    return entry;
}

// --- prepare or reuse ----------------------------------------------------------------------

void d83prepnamed(ExecContext& ec, RunContext& rc, Handle entry, ParseId& parseId, std::int16_t& code,
                  bool& done)
{
    // With a kept id no parse is sent and code is not written, so callers must set code to 0
    // first. Both ways meet at the end, where the execute request is started.
    CommonState& cs = *ec.commonState;
    done = false;
    if (!keptParseId(rc, entry, parseId)) {
        bool prepared = false;
        d83parsestmt(ec, rc, d70element(rc, entry, kStmtText), PacketKind::Parse, parseId, code, done,
                     prepared);
        // Code 0 without prepared means that the statement already ran during the parse. Nothing
        // is kept then, and the next use parses the text again.
        if (code == 0 && prepared) {
            std::int16_t count = 0;
            i21columncount(cs, count);
            std::vector<std::uint8_t> bytes;
            for (std::int32_t n = 1; n <= count; ++n) {
                Info info{};
                bool ok = false;
                i21getparaminfo(cs, n, info, ok);
                // Reading stops at the first description that cannot be had, so the count stored
                // below is taken from the bytes collected and not from the announced count.
                if (!ok) break;
                bytes.insert(bytes.end(), info.begin(), info.end());
            }
            // Both values are created before the entry changes, so a heap failure never leaves an
            // id without its descriptions.
            HeapStatus status = HeapStatus::ok;
            Handle infos = bytes.empty() ? kNullHandle
                                         : d70newvalue(rc, bytes, static_cast<std::int32_t>(bytes.size()),
                                                       BlockType::string, status);
            Handle id = status == HeapStatus::ok
                            ? d70newvalue(rc, parseId, kParseIdSize, BlockType::string, status)
                            : kNullHandle;
            if (status != HeapStatus::ok) {
                d70release(rc, infos);
                // The server already holds this id but the entry will not remember it, so it has
                // to be dropped now.
                d85dropparseid(ec, parseId);
                d72heaperror(ec, rc, status);
                code = static_cast<std::int16_t>(d72heapmessage(status));
                return;
            }
            setElement(rc, entry, kStmtParseId, id);
            setElement(rc, entry, kStmtInfos, infos);
            HeapStatus ignored = HeapStatus::ok;
            setElement(rc, entry, kStmtInfoCount,
                       d70makeint(static_cast<std::int32_t>(bytes.size() / 8), ignored));
        }
    }
    // The request is only started here. EXECUTE starts it again in d83usecachedinfos, right before
    // the inputs are bound; the description path does not send it.
    if (code == 0 && !done) {
        i21initpacket(cs, PacketKind::Execute);
        i21putparseid(cs, parseId);
    }
}

void d83namedparams(ExecContext& ec, RunContext& rc, HostVarList& list, Handle entry, const ParseId& parseId,
                    std::int16_t& code)
{
    const std::vector<Info> infos = keptInfos(rc, entry);
    const auto c = static_cast<std::int32_t>(infos.size());
    // Two host variables and three descriptions fail here; two host variables and one description
    // shrink the list to one, and the second variable is ignored.
    if (c > list.count) {
        code = kRcTooManyParams;
        return;
    }
    list.count = static_cast<std::int16_t>(c);
    d83usecachedinfos(ec, rc, list, infos, parseId);
}

// --- EXECUTE ------------------------------------------------------------------------------

void d83stmtexecute(ExecContext& ec, RunContext& rc)
{
    CommonState& cs = *ec.commonState;
    rc.rowCount = -1;
    Handle name = d72popvalue(rc);
    const std::int32_t count = d72popint(rc);
    // The range is checked before the count is narrowed to 16 bits for the list.
    if (count < 0 || count > kw::kMaxParamInfos) {
        d70release(rc, name);
        d72rterror(msg::kInvalidObject, ec, rc);
        return;
    }
    Handle entry = lookUp(ec, rc, name);
    d70release(rc, name);
    if (entry == kNullHandle) {
        // The host variables still lie on the stack below the name and the count; they are
        // discarded so that the stack ends as after a normal EXECUTE.
        d72popdiscard(rc, count);
        d72rterror(msg::kUnknownStatement, ec, rc);
        return;
    }
    HostVarList list;
    d83resethostvars(list, entry, static_cast<std::int16_t>(count));
    // The operands can be popped only once, so this stands before the loop and the rounds share
    // the list until d83freehostvars.
    d83pophostvars(ec, rc, list);

    std::int16_t code = 0;
    bool retry = false;
    MessageLine line = blankMessageLine();
    auto note = [&] {
        if (code != 0) i21errortext(cs, line);
    };
    for (int round = 1; round <= kRounds; ++round) {
        code = 0;
        // d83namedparams may have shrunk the count in the round before. Given three host
        // variables, a first round with two descriptions must not make a reparse with three fail.
        list.count = static_cast<std::int16_t>(count);
        ParseId id = kBlankParseId;
        bool done = false;
        d83prepnamed(ec, rc, entry, id, code, done);
        note();
        if (code == 0 && !done) {
            d83namedparams(ec, rc, list, entry, id, code);
            // Called even when d83namedparams failed: it does nothing when code is already set.
            d83bindexecute(ec, rc, list, code, true, line);
        }
        // After these codes the kept id is not used again. Clearing it makes the next round, or
        // the next EXECUTE if the rounds are used up, parse the text anew.
        if (code == kRcTimeout || code == kRcReparse) setElement(rc, entry, kStmtParseId, kNullHandle);
        retry = d85mustretry(code);
        if (!retry) break;
    }
    if (code == 0) d83traceparams(ec, rc, list, true);
    d83setsqlresult(ec, rc, code, retry, line);
    d83freehostvars(rc, list);
    // The list carries this handle in stmtentry without a reference of its own, so the entry is
    // released after the list.
    d70release(rc, entry);
    i21mainsession(cs);
}

// --- parameter descriptions -------------------------------------------------------------------

void d83stmtdescparams(ExecContext& ec, RunContext& rc)
{
    CommonState& cs = *ec.commonState;
    Handle name = d72popvalue(rc);
    std::int16_t var = 0;
    std::int16_t first = -1;
    std::int16_t last = -1;
    d72popref(rc, var, first, last);
    Handle entry = lookUp(ec, rc, name);
    d70release(rc, name);
    if (entry == kNullHandle) {
        d72rterror(msg::kUnknownStatement, ec, rc);
        return;
    }
    std::int16_t code = 0;
    bool retry = false;
    for (int round = 1; round <= kRounds; ++round) {
        code = 0;
        ParseId id = kBlankParseId;
        bool done = false;
        d83prepnamed(ec, rc, entry, id, code, done);
        // A statement that finished during its parse has no kept descriptions, and the target
        // variable is left as it was.
        if (code == 0 && !done) d83descparams(ec, rc, entry, var, first, last);
        if (code == kRcTimeout || code == kRcReparse) setElement(rc, entry, kStmtParseId, kNullHandle);
        retry = d85mustretry(code);
        if (!retry) break;
    }
    d83setsqlresult(ec, rc, code, retry);
    d70release(rc, entry);
    i21mainsession(cs);
}

void d83descparams(ExecContext& ec, RunContext& rc, Handle entry, std::int16_t var, std::int16_t first,
                   std::int16_t last)
{
    const std::vector<Info> infos = keptInfos(rc, entry);
    // The row count reports how many parameters the statement has, not how many texts are stored:
    // five parameters with range 1..2 give 5.
    rc.rowCount = static_cast<std::int32_t>(infos.size());
    // First 4 and last 2 become 2..4; first and last both -1 become the single element 1.
    std::int32_t f = first < 1 ? 1 : first;
    std::int32_t l = last < 1 ? f : last;
    if (l < f) std::swap(f, l);
    // The texts start with parameter 1 wherever the range starts. Range 2..4 with two parameters
    // fills elements 2 and 3 and sets element 4 to null, so no text of an earlier call remains.
    const auto k = std::min<std::int32_t>(static_cast<std::int32_t>(infos.size()), l - f + 1);
    for (std::int32_t i = 0; i < k && ec.errorFlag == 0; ++i) {
        bool ok = false;
        const Handle text = d83paramtext(ec, rc, infos[static_cast<std::size_t>(i)], ok);
        if (!ok) return;
        d85storevar(ec, rc, var, f + i, text);
    }
    for (std::int32_t i = f + k; i <= l && ec.errorFlag == 0; ++i) d85storevar(ec, rc, var, i, kNullHandle);
}

// --- description text ------------------------------------------------------------------------

bool d83textiomode(std::string& text, std::uint8_t io)
{
    constexpr std::array<std::string_view, 3> kModes{"IN", "OUT", "INOUT"};
    if (io >= kModes.size()) return false;
    pad(text, 6, kModes[io]);
    return true;
}

bool d83texttype(std::string& text, std::uint8_t type)
{
    // Indexed by the data type code. Codes 2 and 3 are both CHAR and are told apart by
    // d83textattr; code 18 has no name and is refused like a code past the end.
    constexpr std::array<std::string_view, 23> kNames{
        "FIXED",     "FLOAT",   "CHAR",  "CHAR",    "DATE",    "TIME",    "STRING",  "FLOAT",
        "TIMESTAMP", "DBYTE",   "DBYTE", "OLDLONG", "OLDLONG", "OLDLONG", "OLDLONG", "SMALLINT",
        "INT",       "VARCHAR", "",      "LONG",    "LONG",    "LONG",    "LONG"};
    if (type >= kNames.size() || kNames[type].empty()) return false;
    pad(text, 10, kNames[type]);
    return true;
}

void d83textlength(std::string& text, const Info& info)
{
    const std::uint8_t type = info[kw::kParamDataType];
    if (type == static_cast<std::uint8_t>(SqlDataType::String) || d85isoldlongtype(type)) return;
    // Fixed columns: the length ends in column 5 and the fraction in column 9, counted from 0. A
    // FIXED of 10 digits with fraction 2 reads "(   10,  2 )" and a CHAR of 12 reads "(   12 )",
    // each followed by blanks up to 13.
    std::string piece(13, ' ');
    piece[0] = '(';
    // Four places for the length: a longer one keeps its last four digits.
    std::string digits = std::to_string(std::max(d85paramlength(info), 0));
    if (digits.size() > 4) digits = digits.substr(digits.size() - 4);
    piece.replace(6 - digits.size(), digits.size(), digits);
    if (type == static_cast<std::uint8_t>(SqlDataType::Fixed)) {
        // Without digits the description gives its length as a two-byte word and d83convparaminfo
        // takes no fraction, so 0 is shown here too.
        const int fraction = info[kw::kParamDigits] != 0 ? info[kw::kParamFraction] : 0;
        piece[6] = ',';
        const std::string f = std::to_string(fraction % 100);
        piece.replace(10 - f.size(), f.size(), f);
        piece[11] = ')';
    } else {
        piece[7] = ')';
    }
    text += piece;
}

void d83textattr(std::string& text, std::uint8_t type)
{
    std::string_view attr;
    switch (type) {
    case 3:
    case 12:
    case 20: attr = "BYTE"; break;
    case 9: attr = "ASCII"; break;
    case 10: attr = "EBCDIC"; break;
    case 13:
    case 21: attr = "DBYTE ASCII"; break;
    case 14:
    case 22: attr = "DBYTE EBCDIC"; break;
    // Other types append nothing, not even blanks, so a following NOT NULL moves 13 columns to the
    // left.
    default: return;
    }
    pad(text, 13, attr);
}

void d83textnotnull(std::string& text, const Info& info)
{
    if (info[kw::kParamNullAllowed] == 0) text += "NOT NULL ";
}

Handle d83paramtext(ExecContext& ec, RunContext& rc, const Info& info, bool& ok)
{
    std::string text;
    // The order of the calls is the order of the columns; a refused io mode also skips the type.
    ok = d83textiomode(text, info[kw::kParamIoMode]) && d83texttype(text, info[kw::kParamDataType]);
    if (!ok) {
        // A description the server should not send: refused, not taken apart.
        d72rterror(msg::kInternalDbError, ec, rc);
        return kNullHandle;
    }
    d83textlength(text, info);
    d83textattr(text, info[kw::kParamDataType]);
    d83textnotnull(text, info);
    if (text.size() > kTextMax) text.resize(kTextMax);
    HeapStatus status = HeapStatus::ok;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    Handle h = d70newvalue(rc, bytes, static_cast<std::int32_t>(text.size()), BlockType::string, status);
    if (status != HeapStatus::ok) {
        ok = false;
        d72heaperror(ec, rc, status);
        return kNullHandle;
    }
    // The new reference belongs to the caller; d83descparams hands it on to d85storevar.
    return h;
}
