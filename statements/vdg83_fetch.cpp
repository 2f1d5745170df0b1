// vdg83 (array fetch): sub-ops 31 and 6.
#include "vdg83_fetch.h"

#include <algorithm>
#include <string_view>

#include "korval_wire.h"
#include "message_numbers.h"
#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg83_sql.h"
#include "vdg85_sessions.h"
#include "vdg90_exchange.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vsp41_tonumber.h"

namespace {

// Each retry loop counts to this limit for itself. The parse loop in d83fetchprepare runs inside a
// round of d83arrayfetch, so its count starts again in every round.
constexpr int kRounds = 5;
constexpr std::int16_t kRcBadName = -3014; // a result table name that is no identifier
// Bit 3, value 8, of rc.sqlWarnings. d85fetchwarning sets it when the result had fewer columns
// than the call named targets.
constexpr std::uint16_t kWarnFewerColumns = 1u << 3;

using Info = std::array<std::uint8_t, 8>;

// The numbers as the instruction pushes them. They differ from the session layer's numbers, so a
// code must pass through sessionDirection before it goes into a request: First is 2 here but 0
// there.
enum class Direction : std::int32_t { Next = 1, First = 2, Last = 3, Prev = 4, Pos = 5 };

// The session layer's direction numbers: 0 FIRST, 1 LAST, 2 NEXT, 3 PREV, 5 POS.
int sessionDirection(std::int32_t code)
{
    switch (static_cast<Direction>(code)) {
    case Direction::Next: return 2;
    case Direction::First: return 0;
    case Direction::Last: return 1;
    case Direction::Prev: return 3;
    case Direction::Pos: return 5;
    }
    // Not met for a checked operand: both sub-ops test the code with validDirection before they
    // use it.
    return -1;
}

bool validDirection(std::int32_t code) { return code >= 1 && code <= 5; }

// A target reference: its variable and lowest index; the size of its range.
void takeTarget(HostVarEntry& e, std::int16_t var, std::int16_t first, std::int16_t last, std::int32_t& size)
{
    // An index below 1 counts as not given: the lower one becomes 1 and the upper one becomes
    // equal to the lower. So -1, -1 gives index 1 and size 1, and 4, -1 gives index 4 and size 1.
    std::int32_t f = first < 1 ? 1 : first;
    std::int32_t l = last < 1 ? f : last;
    // A range written backwards is taken as the same elements in rising order: 5 to 2 gives index
    // 2 and size 4.
    if (l < f) std::swap(f, l);
    e.var = var;
    e.index = static_cast<std::int16_t>(f);
    e.iomode = kIoModeOut;
    size = l - f + 1;
}

void readNames(ExecContext& ec, RunContext& rc, FetchState& fs)
{
    d72valuetoname(rc, rc.specialSlots[specialSlotIndex(3)], fs.resultName);
    d72valuetoname(rc, rc.specialSlots[specialSlotIndex(4)], fs.sessionName);
    // Slot 6 is read only for POS; for the other directions it may hold anything and is left as it
    // is.
    if (fs.direction == static_cast<std::int32_t>(Direction::Pos)) {
        Handle& slot = rc.specialSlots[specialSlotIndex(6)];
        HeapStatus status = HeapStatus::ok;
        d72convertinplace(ec.commonState, rc, slot, BlockType::integer, status);
        const std::int32_t v = d70intvalue(slot);
        // A slot that yields no integer counts as position 1.
        fs.position = v == kNotAnInteger ? 1 : v;
    }
}

// An identifier, as the session layer takes result table names.
bool isIdentifier(const Name18& name)
{
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '$' || c == '@';
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The underscore and digits are accepted from the second character on, never as the first. An
    // all-blank name fails here too.
    if (!letter(name[0])) return false;
    std::size_t i = 1;
    while (i < name.size() && (letter(name[i]) || digit(name[i]) || name[i] == '_')) ++i;
    while (i < name.size() && name[i] == ' ') ++i;
    // Only trailing blanks may follow the name. For "A B" the scan takes A, skips the blank and
    // stops at B, before the end of the name, so the result is false.
    return i == name.size();
}

Info infoAt(std::span<const std::uint8_t> bytes, std::size_t slot)
{
    // The slot counts from 0 here, while descrSlot counts from 1. The caller must have fetched
    // enough bytes to cover 8 * slot + 8.
    Info info{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(8 * slot), 8, info.begin());
    return info;
}

// The fetch with DESCRIBE's own switch: statuses 1 and 2 give return codes
// with their texts, 9 and the others runtime errors.
bool describeSession(ExecContext& ec, RunContext& rc, const FetchState& fs, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    SessionStatus status = SessionStatus::Ok;
    i21switchsession(cs, fs.sessionName, status);
    if (status == SessionStatus::Ok) return true;
    // The switch failed, so the main session is made current again before the status is turned
    // into a code or an error; callers need not do this after a false result.
    i21mainsession(cs);
    switch (status) {
    case SessionStatus::NotStarted: code = kRcSessionDown; break;
    case SessionStatus::TooManyUsers: code = -1021; break;
    case SessionStatus::UnknownName: d72rterror(msg::kUnknownSession, ec, rc); return false;
    default: d72rterror(msg::kNoDatabase, ec, rc); return false;
    }
    // Reached only for the two statuses with a return code. The others have left above with code
    // unchanged, so a caller must look at ec.errorFlag as well as at code.
    rc.sqlText = d85messagetext(cs, code);
    return false;
}

} // namespace

// Gives a view into the cached code itself, not a copy: what callers write through it stays there
// for the next run of the same instruction. Positions count bytes from 1 within the module.
std::span<std::uint8_t> d83codebytes(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t pos,
                                     std::int32_t length)
{
    if (cache.area != nullptr && cache.slotsUsed > 0 && length >= 0) {
        const CodeSlot slot = d61slot(cache, cache.slotCapacity);
        // Computed in 64 bits so that a large position cannot wrap round and pass the test. The
        // end is inclusive: position 9 with length 8 ends at 16.
        const std::int64_t end = static_cast<std::int64_t>(pos) + length - 1;
        // Both the module's position in the area and pos count from 1, hence two subtractions. A
        // module at 101 with pos 9 starts at offset 108.
        const std::int64_t at = static_cast<std::int64_t>(slot.codePosition) - 1 + pos - 1;
        // The range must lie within the module's code as well as within the whole area; the first
        // test alone would trust the slot's own numbers.
        if (pos >= 1 && end <= slot.codeLength && at + length <= cache.areaSize) {
            auto* base = reinterpret_cast<std::uint8_t*>(cache.area);
            return {base + at, static_cast<std::size_t>(length)};
        }
    }
    // Callers recognise the failure by the empty span, and the runtime error is already raised by
    // then.
    d72rterror(msg::kBadCode, ec, rc);
    return {};
}

std::int32_t d83rowsfit(const ExecContext& ec, std::int32_t rowLength)
{
    // The rows follow the result count and the row count of the reply.
    (void)ec;
    return kw::FetchRowsFit(rowLength);
}

void d83putrowcount(ExecContext& ec, std::int32_t rows)
{
    CommonState& cs = *ec.commonState;
    std::array<std::uint8_t, 2> count{};
    kw::PutI16(count, 0, static_cast<std::int16_t>(rows));
    const std::int32_t textLength = kw::GetI16(cs.current().all(), kw::kOffTextLength);
    // The count becomes the start of the data part, directly behind the command text. The text
    // length must therefore be final in the packet before this is called.
    std::copy(count.begin(), count.end(), cs.current().body().begin() + textLength);
    // Sets the data length rather than adding to it, so other data, such as the position for POS,
    // has to be put in after the row count.
    kw::PutI16(cs.current().all(), kw::kOffDataLength, 2);
}

// --- sub-op 31 ---------------------------------------------------------------------------

bool d83fetchoperands(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list)
{
    // The operands come off the stack in this order, with the target references beneath them. A
    // rejected call leaves those references unpopped.
    fs.direction = d72popint(rc);
    const std::int32_t n = d72popint(rc);
    fs.descrSlot = d72popint(rc);
    fs.parseIdPos = d72popint(rc);
    if (!validDirection(fs.direction) || n < 1 || n > kw::kMaxParamInfos) {
        d60unknownop(17, 31, ec, rc);
        return false;
    }
    fs.targets = n;
    readNames(ec, rc, fs);
    // Sizes the list for n entries, so it has to come before the loop fills them.
    d83resethostvars(list, kNullHandle, static_cast<std::int16_t>(n));
    // The smallest target range limits the rows, since every row puts one element into each
    // target: ranges of 10 and 5 elements give 5 rows. kFetchMaxRows is the upper limit.
    fs.wanted = kFetchMaxRows;
    for (std::int32_t j = 1; j <= n; ++j) {
        std::int16_t var = 0, first = -1, last = -1;
        // The first reference popped becomes entry 1 and thus receives the first column.
        d72popref(rc, var, first, last);
        std::int32_t size = 0;
        takeTarget(list.entry(j), var, first, last, size);
        fs.wanted = std::min(fs.wanted, size);
    }
    return true;
}

bool d83cachedescrs(ExecContext& ec, RunContext& rc, CodeCache& cache, FetchState& fs)
{
    CommonState& cs = *ec.commonState;
    std::int16_t count = 0;
    i21columncount(cs, count);
    const bool pos = fs.direction == static_cast<std::int32_t>(Direction::Pos);
    // For POS the first description belongs to the position parameter and is no column of the
    // result.
    const std::int32_t columns = std::max<std::int32_t>(count - (pos ? 1 : 0), 0);
    // Room for one description per target, the summary and the position. With descrSlot 3 and 2
    // targets this is 32 bytes from byte 17.
    auto area = d83codebytes(ec, rc, cache, (fs.descrSlot - 1) * 8 + 1, 8 * (fs.targets + 2));
    if (area.empty()) return false;
    std::fill(area.begin(), area.end(), ' ');
    std::int32_t rowLength = 0;
    Info posInfo{};
    std::int32_t stored = 0;
    for (std::int32_t k = 1; k <= count; ++k) {
        Info info{};
        bool ok = false;
        i21getparaminfo(cs, k, info, ok);
        if (!ok) break;
        if (pos && k == 1) {
            posInfo = info;
            continue;
        }
        // Columns beyond the targets count too, because they still take up space in each row of
        // the reply. The extra byte is the one in front of each value: lengths 4 and 10 give a row
        // of 16.
        rowLength += d85paramlength(info) + 1;
        if (stored < fs.targets) {
            std::copy(info.begin(), info.end(), area.begin() + 8 * stored);
            ++stored;
        }
    }
    // The summary keeps the row length in bytes 4 and 5 and the column count in bytes 6 and 7. The
    // count may exceed the number of stored descriptions.
    Info summary{};
    kw::PutI16(summary, 4, static_cast<std::int16_t>(rowLength));
    kw::PutI16(summary, 6, static_cast<std::int16_t>(columns));
    std::copy(summary.begin(), summary.end(), area.begin() + 8 * fs.targets);
    if (pos) {
        // The data part begins with the row count, so the position value moves back by the size of
        // that count.
        kw::PutI16(posInfo, kw::kParamDataPos,
                   static_cast<std::int16_t>(kw::GetI16(posInfo, kw::kParamDataPos) + kw::kFetchRowsSize));
        std::copy(posInfo.begin(), posInfo.end(), area.begin() + 8 * (fs.targets + 1));
    }
    return true;
}

void d83fetchprepare(ExecContext& ec, RunContext& rc, CodeCache& cache, FetchState& fs, HostVarList& list,
                     std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    // A blank session name keeps the current session. On failure the code is already set and
    // nothing has been built.
    if (fs.sessionName != blankName18() && !d85selectsession(ec, rc, fs.sessionName, code)) return;
    auto idBytes = d83codebytes(ec, rc, cache, fs.parseIdPos, kParseIdSize);
    if (idBytes.empty()) {
        code = msg::kBadCode;
        return;
    }
    std::copy(idBytes.begin(), idBytes.end(), fs.parseId.begin());
    // With a valid id the parse is skipped and the descriptions cached by an earlier run are used.
    if (!i21parseidvalid(cs, fs.parseId)) {
        for (int tries = 0; tries < kRounds; ++tries) {
            code = 0;
            if (!i21mfetchinto(cs, sessionDirection(fs.direction), 0, fs.resultName)) {
                code = kRcBadName; // nothing was built or sent
                return;
            }
            d85sqlexecstmt(ec, rc, code);
            if (code != kRcRetry) break;
        }
        if (code != 0) return;
        if (!i21getparseid(cs, fs.parseId)) {
            code = kw::kRcTransport;
            return;
        }
        i21setsessionid(cs, fs.parseId);
        if (!d83cachedescrs(ec, rc, cache, fs)) {
            code = msg::kBadCode;
            return;
        }
        // Stored only after the descriptions are in place, so a valid id in the code means that
        // its descriptions are there as well. Written earlier, it would let a failed
        // d83cachedescrs leave an id with unusable descriptions.
        std::copy(fs.parseId.begin(), fs.parseId.end(), idBytes.begin());
    }
    // The description cache: slots 1 to n the descriptions (those of
    // columns the result lacks stay blank), n + 1 the summary, for POS n + 2
    // the position's description.
    const std::int32_t n = fs.targets;
    auto head = d83codebytes(ec, rc, cache, (fs.descrSlot - 1) * 8 + 1, 8 * (n + 2));
    if (head.empty()) {
        code = msg::kBadCode;
        return;
    }
    const Info summary = infoAt(head, static_cast<std::size_t>(n));
    const std::int32_t columns = std::max<std::int32_t>(kw::GetI16(summary, 6), 0);
    fs.rowLength = kw::GetI16(summary, 4);
    if (fs.direction == static_cast<std::int32_t>(Direction::Pos))
        fs.posInfo = infoAt(head, static_cast<std::size_t>(n + 1));
    std::vector<Info> infos;
    for (std::int32_t k = 0; k < std::min(columns, n); ++k)
        infos.push_back(infoAt(head, static_cast<std::size_t>(k)));
    infos.resize(static_cast<std::size_t>(std::min(columns, n)));
    // Targets without a column drop out for this round. d83arrayfetch later compares this count
    // with the original one to decide on the warning.
    if (columns < n) fs.targets = columns;
    list.count = static_cast<std::int16_t>(fs.targets);
    d83usecachedinfos(ec, rc, list, infos, fs.parseId);
    // Set again after the cached descriptions are applied, so that every target counts as output
    // whatever they contain.
    for (std::int32_t j = 1; j <= list.count; ++j) list.entry(j).iomode = kIoModeOut;
    d83putrowcount(ec, fs.wanted);
    fs.longColumns = 0;
    for (std::int32_t j = 1; j <= list.count; ++j)
        fs.longColumns += d85islongtype(list.entry(j).type) ? 1 : 0;
}

void d83fetchfirst(ExecContext& ec, RunContext& rc, FetchState& fs, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    if (fs.direction == static_cast<std::int32_t>(Direction::Pos)) {
        std::array<std::uint8_t, kw::kCountNumberBytes> number{};
        NumResult result{};
        s41int4tonum(number, 1, kw::kCountDigits, 0, fs.position, result);
        // This data position was already moved behind the row count when d83cachedescrs stored it.
        const std::int32_t p = kw::GetI16(fs.posInfo, kw::kParamDataPos);
        if (p < 1 || !i21datafits(cs, 0)) {
            code = msg::kBadCode;
            return;
        }
        i21putdata(cs, number, p, kw::kCountNumberBytes, false);
    }
    // Set before the request goes out, so it stands even when the statement fails.
    ec.workdone = 1;
    d85sqlexecstmt(ec, rc, code);
}

void d83fetchnext(ExecContext& ec, RunContext& rc, FetchState& fs, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    // NEXT can execute the parsed request again, with the remaining row count. The other
    // directions need a new statement, since repeating FIRST, LAST or POS would fetch the same
    // rows again.
    if (fs.direction == static_cast<std::int32_t>(Direction::Next)) {
        i21initpacket(cs, PacketKind::Execute);
        i21putparseid(cs, fs.parseId);
        d83putrowcount(ec, fs.wanted);
    } else {
        // PREV goes on backwards; FIRST, LAST and POS go on with NEXT from where the first block
        // ended.
        const int dir = fs.direction == static_cast<std::int32_t>(Direction::Prev) ? 3 : 2;
        if (!i21mfetch(cs, PacketKind::Statement, static_cast<std::int16_t>(fs.wanted), dir, fs.resultName)) {
            code = kRcBadName;
            return;
        }
    }
    d85sqlexecstmt(ec, rc, code);
    // This function runs only after a block has delivered rows, so running out of rows now is a
    // normal end and must not hide them.
    if (code == 100) code = 0;
}

void d83putcell(ExecContext& ec, RunContext& rc, HostVarList& list, std::int32_t offset, std::int32_t row,
                std::int32_t column, std::int32_t rowsDone, std::int16_t& code)
{
    const CommonState& cs = *ec.commonState;
    HostVarEntry& e = list.entry(column);
    // The entry holds the column's position in the first row, and offset moves it to the current
    // one: position 5 in the third row of length 16 gives 5 + 32 = 37.
    const std::int32_t p = e.position + offset;
    const long at = static_cast<long>(kw::GetI16(cs.current().all(), kw::kOffTextLength)) + p - 1;
    if (p < 1 || at < 0 || at >= kSqlBodySize) {
        code = msg::kTypeRefused;
        return;
    }
    const std::uint8_t defined = cs.current().body()[static_cast<std::size_t>(at)];
    Handle value = kNullHandle;
    if (defined != kw::kDefNull) {
        // Old LONG types always arrive in pieces, new ones only when the marker says so; otherwise
        // the value stands in the row and is converted like any other.
        if (d85isoldlongtype(e.type) || (d85isnewlongtype(e.type) && defined == kw::kMarkerLong)) {
            d85keepcell(ec, rc, list.longs, e.digits, row, p, code);
            return; // stored when its pieces are in
        }
        value = d85convertout(ec, rc, e.type, e.length, p, code);
        if (code != 0) {
            // The value is not handed on to a variable on this path, so its handle has to be
            // released here.
            d70release(rc, value);
            return;
        }
    }
    // A null column arrives here with the null handle and overwrites the old element. rowsDone
    // counts over all blocks, so a later block continues behind the earlier ones.
    d85storevar(ec, rc, e.var, e.index + rowsDone, value);
}

void d83takerows(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    std::int16_t r = 0;
    i21fetchcount(cs, r);
    if (r <= 0) {
        // Zero wanted rows is the signal on which both calling loops stop.
        fs.wanted = 0;
        return;
    }
    // A block that is not full means the result is exhausted. If 20 rows fit, a reply of 12 is the
    // last one, while 20 out of 50 wanted leaves 30 to fetch.
    const bool last = r < d83rowsfit(ec, fs.rowLength);
    const std::int32_t rows = std::min<std::int32_t>(r, fs.wanted);
    // LONG columns: their numbers in the LONG list, room for rows x columns.
    list.longs.outcount = 0;
    for (std::int32_t j = 1; j <= list.count; ++j) {
        HostVarEntry& e = list.entry(j);
        if (!d85islongtype(e.type)) continue;
        list.longs.entrynums[static_cast<std::size_t>(list.longs.outcount)] = static_cast<std::int16_t>(j);
        ++list.longs.outcount;
        // For a LONG column, digits holds its number in the LONG list, which d83putcell passes to
        // d85keepcell. With LONG columns 2 and 5, entrynums holds 2 and 5, and entry 5 gets digits
        // 2.
        e.digits = static_cast<std::uint8_t>(list.longs.outcount);
    }
    if (list.longs.outcount > 0) d85allocrows(rc, list.longs, rows, code);
    // The element offset of this block, kept because rowsDone moves on while the rows are stored.
    const std::int32_t before = fs.rowsDone;
    for (std::int32_t i = 1; i <= rows && code == 0 && ec.errorFlag == 0; ++i) {
        for (std::int32_t j = 1; j <= list.count && code == 0 && ec.errorFlag == 0; ++j)
            d83putcell(ec, rc, list, (i - 1) * fs.rowLength, i, j, fs.rowsDone, code);
        ++fs.rowsDone;
        ++rc.rowCount;
    }
    if (list.longs.outcount > 0 && code == 0) {
        // The LONG values of the block go to the elements of its rows.
        std::vector<std::int16_t> kept;
        for (std::int32_t j = 1; j <= list.count; ++j) {
            kept.push_back(list.entry(j).index);
            // The indexes are moved by the rows of earlier blocks for the call below: after 30
            // rows, index 1 becomes 31. They are put back afterwards, because d83putcell adds
            // rowsDone itself and would otherwise count those rows twice.
            list.entry(j).index = static_cast<std::int16_t>(list.entry(j).index + before);
        }
        d85readlongs(ec, rc, list, code);
        for (std::int32_t j = 1; j <= list.count; ++j)
            list.entry(j).index = kept[static_cast<std::size_t>(j - 1)];
    }
    fs.wanted = last ? 0 : fs.wanted - rows;
}

void d83tracerows(ExecContext& ec, RunContext& rc, const HostVarList& list, std::int32_t targets,
                  std::int32_t rows)
{
    if (!d56tracing(rc)) return;
    for (std::int32_t i = 1; i <= rows; ++i) {
        d56tracerow(rc, i);
        for (std::int32_t j = 1; j <= std::min<std::int32_t>(targets, list.count); ++j) {
            const HostVarEntry& e = list.entry(j);
            // The values are read back from the variables, so the trace shows what was stored, not
            // what the reply contained.
            Handle value = d73varget(ec, rc, e.var, e.index + i - 1);
            d56tracevalue0(ec, rc, "OUT : ", value);
            d70release(rc, value);
        }
    }
}

void d85fetchwarning(RunContext& rc, std::int32_t before, std::int32_t after)
{
    // A condition that is already pending takes precedence, and the warning bits stay as they are.
    if (rc.pendingWhenever != 0) return;
    auto set = static_cast<std::uint16_t>(rc.sqlWarnings);
    if (before != after)
        set = static_cast<std::uint16_t>(set | kWarnFewerColumns);
    else
        set = static_cast<std::uint16_t>(set & ~kWarnFewerColumns);
    rc.sqlWarnings = static_cast<std::int16_t>(set);
    // Other warning bits are kept above, so they raise SQLWARNING even when the column counts
    // agree.
    if (set != 0) rc.pendingWhenever = 3; // SQLWARNING
}

void d83arrayfetch(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    CommonState& cs = *ec.commonState;
    rc.rowCount = -1;
    FetchState fs;
    HostVarList list;
    if (!d83fetchoperands(ec, rc, fs, list)) return;
    // d83fetchprepare and d83takerows reduce these counts as they work, so the original values are
    // kept to start every round afresh.
    const std::int32_t targetsBefore = fs.targets;
    const std::int32_t wanted = fs.wanted;
    std::int16_t code = 0;
    bool retry = false;
    for (int round = 1; round <= kRounds && ec.errorFlag == 0; ++round) {
        d85freelongs(rc, list.longs);
        code = 0;
        fs.targets = targetsBefore;
        fs.wanted = wanted;
        fs.rowsDone = 0;
        list.count = static_cast<std::int16_t>(targetsBefore);
        d83fetchprepare(ec, rc, cache, fs, list, code);
        if (code == 0) {
            // The count stays -1 until the request has been prepared; from here on it counts rows.
            rc.rowCount = 0;
            d83fetchfirst(ec, rc, fs, code);
        }
        while (code == 0 && ec.errorFlag == 0) {
            d83takerows(ec, rc, fs, list, code);
            if (fs.wanted <= 0 || code != 0) break;
            d83fetchnext(ec, rc, fs, code);
        }
        if (code == 0) d83tracerows(ec, rc, list, fs.targets, rc.rowCount);
        if (code == kRcTimeout || code == kRcReparse) {
            // Blanking the id in the code makes the next round, or the next run of the
            // instruction, parse again and store new descriptions.
            if (auto id = d83codebytes(ec, rc, cache, fs.parseIdPos, kParseIdSize); !id.empty())
                std::fill(id.begin(), id.end(), ' ');
        }
        retry = d85mustretry(code);
        if (!retry) break;
    }
    // Success without a single row is reported as 100, row not found.
    if (code == 0 && rc.rowCount == 0) code = 100;
    d85freelongs(rc, list.longs);
    d83setsqlresult(ec, rc, code, retry);
    // Must be cleared before d85fetchwarning, which does nothing while a condition is pending.
    rc.pendingWhenever = 0;
    if (rc.sqlCode != 0)
        d85setsqlexcept(rc, rc.sqlCode);
    else
        d85fetchwarning(rc, targetsBefore, fs.targets);
    i21mainsession(cs);
}

// --- sub-op 6 ---------------------------------------------------------------------------------

void d83describe(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    const std::int32_t n = fs.targets;
    std::int32_t popped = 0;
    // The target references are still on the stack. Each early exit has to drop those not yet
    // popped, or later instructions would find them in place of their own operands.
    auto discardRest = [&] {
        d72popdiscard(rc, n - popped);
        popped = n;
    };
    if (!isIdentifier(fs.resultName)) {
        code = kRcBadName; // not sent
        discardRest();
        return;
    }
    if (!describeSession(ec, rc, fs, code)) {
        discardRest();
        return;
    }
    constexpr std::string_view kDescribe = "DESCRIBE  "; // 10 characters
    std::int16_t errorPosition = 0;
    for (int tries = 0; tries < kRounds; ++tries) {
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, kDescribe, 10);
        i21putname18(cs, fs.resultName);
        d56tracesqlcmd(rc);
        code = 0;
        // A false result asks for another try; true ends the loop with the outcome in code,
        // whether good or bad.
        if (d90sqlexecctx(ec, code, errorPosition)) break;
    }
    d56tracerc(rc, code, errorPosition);
    i21mainsession(cs);
    if (code != 0) {
        discardRest();
        return;
    }
    d83resethostvars(list, kNullHandle, static_cast<std::int16_t>(n));
    fs.rowLength = 0;
    std::int32_t described = 0;
    // The loop runs through all described columns, even beyond the last target, because the row
    // length must cover the whole row.
    for (std::int32_t k = 1;; ++k) {
        std::array<std::uint8_t, 24> col{};
        bool ok = false;
        i21getcolinfo(cs, k, col, ok);
        if (!ok) break;
        Info info{};
        std::copy_n(col.begin() + 16, 8, info.begin());
        HostVarEntry probe;
        d83convparaminfo(info, probe);
        fs.rowLength += std::max<std::int32_t>(probe.length, 0) + 1;
        ++described;
        if (k > n) continue;
        HostVarEntry& e = list.entry(k);
        // The copy has to come before takeTarget, which puts the variable, index and mode into the
        // same entry; afterwards it would wipe them out.
        e = probe;
        std::int16_t var = 0, first = -1, last = -1;
        d72popref(rc, var, first, last);
        ++popped;
        std::int32_t size = 0;
        takeTarget(e, var, first, last, size);
        fs.wanted = std::min(fs.wanted, size);
    }
    // Fewer columns than targets: the surplus references leave the stack and their variables stay
    // untouched.
    if (described < n) {
        discardRest();
        fs.targets = described;
        list.count = static_cast<std::int16_t>(described);
    }
}

void d83describefetch(ExecContext& ec, RunContext& rc)
{
    CommonState& cs = *ec.commonState;
    rc.rowCount = -1;
    FetchState fs;
    fs.direction = d72popint(rc);
    fs.targets = d72popint(rc);
    // Unlike sub-op 31, this one accepts a call with no targets.
    if (!validDirection(fs.direction) || fs.targets < 0 || fs.targets > kw::kMaxParamInfos) {
        d60unknownop(17, 6, ec, rc);
        return;
    }
    readNames(ec, rc, fs);
    HostVarList list;
    std::int16_t code = 0;
    d83describe(ec, rc, fs, list, code);
    if (ec.errorFlag != 0) return;
    if (code != 0) {
        rc.sqlCode = code;
        rc.rowCount = 0;
        d85setsqlexcept(rc, code);
        return;
    }
    rc.rowCount = 0;
    bool first = true;
    while (fs.wanted > 0 && code == 0 && ec.errorFlag == 0) {
        // Each block selects the session anew, because the main session is made current again
        // after every request.
        if (!describeSession(ec, rc, fs, code)) break;
        bool built = false;
        // The position applies to the first block only; the later ones continue with NEXT.
        if (fs.direction == static_cast<std::int32_t>(Direction::Pos) && first)
            built = i21mfetchpos(cs, PacketKind::Statement, static_cast<std::int16_t>(fs.wanted), fs.position,
                                 fs.resultName);
        else
            built = i21mfetch(cs, PacketKind::Statement, static_cast<std::int16_t>(fs.wanted),
                              sessionDirection(fs.direction), fs.resultName);
        if (!built) {
            code = kRcBadName;
            i21mainsession(cs);
            break;
        }
        std::int16_t errorPosition = 0;
        for (int tries = 0; tries < kRounds; ++tries) {
            d56tracesqlcmd(rc);
            code = 0;
            if (d90sqlexecctx(ec, code, errorPosition)) break;
        }
        d56tracerc(rc, code, errorPosition);
        i21mainsession(cs);
        if (fs.direction != static_cast<std::int32_t>(Direction::Prev))
            fs.direction = static_cast<std::int32_t>(Direction::Next);
        first = false;
        // Running out of rows after some have arrived is a normal end; only an empty result keeps
        // the 100.
        if (code == 100 && rc.rowCount > 0) code = 0;
        if (code != 0) break;
        const std::int32_t before = rc.rowCount;
        d83takerows(ec, rc, fs, list, code);
        // A block that brought no row ends the loop, so it cannot go on asking for ever.
        if (rc.rowCount == before) break;
    }
    // Runs after a failure as well and then shows the rows counted up to that point.
    d83tracerows(ec, rc, list, fs.targets, rc.rowCount);
    d85freelongs(rc, list.longs);
    rc.sqlCode = code;
    if (code != 0) d85setsqlexcept(rc, code);
}
