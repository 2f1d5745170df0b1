// vdg83 (database procedures): sub-ops 25 and 32 and the parameter
// transfer of SQL procedure blocks.
#include "vdg83_dbproc.h"

#include <algorithm>
#include <string_view>

#include "korval_wire.h"
#include "opcodes.h"
#include "message_numbers.h"
#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg83_fetch.h"
#include "vdg83_sql.h"
#include "vdg90_exchange.h"
#include "vin21_session.h"

namespace {

constexpr int kRounds = 5;
constexpr std::int32_t kMaxProcParams = 1028;
constexpr std::uint8_t kDispDone = 1;

using Info = std::array<std::uint8_t, 8>;

bool cachedKind(std::int16_t kind)
{
    return kind == kProcParsed || kind == kProcDbproc || kind == kProcDbprocCommit;
}

std::vector<Info> cachedInfos(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t slot,
                              std::int32_t count)
{
    std::vector<Info> infos;
    if (count <= 0) return infos;
    auto bytes = d83codebytes(ec, rc, cache, (slot - 1) * 8 + 1, 8 * count);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        Info info{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), 8, info.begin());
        infos.push_back(info);
    }
    return infos;
}

void writeParseId(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t pos, const ParseId& id)
{
    auto bytes = d83codebytes(ec, rc, cache, pos, kParseIdSize);
    if (!bytes.empty()) std::copy(id.begin(), id.end(), bytes.begin());
}

// The routine's parameter descriptions: its descriptor table, right after
// the literal area, one 8-byte description per declared parameter.
std::vector<Info> routineInfos(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    if (cache.slotsUsed <= 0) return {};
    const CodeSlot slot = d61slot(cache, cache.slotCapacity);
    return cachedInfos(ec, rc, cache, slot.literalUnits + 1, slot.paramCount);
}

constexpr std::int32_t kParamBase = 600; // variable 600 + i is parameter i

} // namespace

bool d83proctext(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t position)
{
    auto head = d83codebytes(ec, rc, cache, position, 2);
    if (head.empty()) return false;
    const std::int32_t length = head[0] | head[1] << 8;
    auto text = d83codebytes(ec, rc, cache, position + 2, length);
    if (text.empty() && length > 0) return false;
    CommonState& cs = *ec.commonState;
    if (!i21textfits(cs, length)) {
        d72rterror(msg::kBadCode, ec, rc);
        return false;
    }
    i21puttext4k(cs, std::span<const char>(reinterpret_cast<const char*>(text.data()), text.size()), length);
    return true;
}

bool d83dbproctext(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t position,
                   std::int32_t count, bool withCommit)
{
    CommonState& cs = *ec.commonState;
    constexpr std::string_view kHead = "DBPROCEDURE ";
    i21puttext4k(cs, kHead, static_cast<std::int32_t>(kHead.size()));
    if (!d83proctext(ec, rc, cache, position)) return false;
    auto put = [&](std::string_view piece) {
        if (i21textfits(cs, static_cast<std::int32_t>(piece.size())))
            i21puttext4k(cs, piece, static_cast<std::int32_t>(piece.size()));
    };
    if (count > 0) {
        put(" ( ");
        put(" ? ");
        for (std::int32_t i = 2; i <= count; ++i) put(", ?");
        put(" ) ");
    }
    if (withCommit) put(" WITH COMMIT");
    return true;
}

bool d83readprocinfos(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t slot,
                      std::int32_t count, std::int32_t& read)
{
    CommonState& cs = *ec.commonState;
    read = 0;
    std::vector<Info> infos;
    for (std::int32_t n = 1; n <= count; ++n) {
        Info info{};
        bool ok = false;
        i21getparaminfo(cs, n, info, ok);
        if (!ok) break;
        infos.push_back(info);
    }
    if (infos.empty()) return true;
    auto bytes = d83codebytes(ec, rc, cache, (slot - 1) * 8 + 1, 8 * static_cast<std::int32_t>(infos.size()));
    if (bytes.empty()) return false;
    for (std::size_t i = 0; i < infos.size(); ++i)
        std::copy(infos[i].begin(), infos[i].end(), bytes.begin() + static_cast<std::ptrdiff_t>(8 * i));
    read = static_cast<std::int32_t>(infos.size());
    return true;
}

bool d83procoperands(ExecContext& ec, RunContext& rc, HostVarList& list, ProcOperands& ops,
                     std::uint8_t subop)
{
    const bool wantcount = d72popbool(rc);
    const std::int32_t count = d72popint(rc);
    ops.descrSlot = static_cast<std::int16_t>(d72popint(rc));
    ops.parseIdPos = static_cast<std::int16_t>(d72popint(rc));
    ops.kind = static_cast<std::int16_t>(d72popint(rc));
    ops.textPos = static_cast<std::int16_t>(d72popint(rc));
    const bool known = ops.kind == kProcDirect || ops.kind == kProcParsed || ops.kind == kProcKind3 ||
                       ops.kind == kProcDbproc || ops.kind == kProcDbprocCommit;
    if (!known || count < 0 || count > kMaxProcParams) {
        // Operands of a compiled module this system cannot run: an unknown
        // operation, never a stop of the process.
        d60unknownop(opGroup(OpGroup::Sql), subop, ec, rc);
        return false;
    }
    d83resethostvars(list, kNullHandle, static_cast<std::int16_t>(count));
    list.isproc = 1;
    list.wantcount = wantcount ? 1 : 0;
    list.procwords = {ops.descrSlot, ops.parseIdPos, ops.kind, ops.textPos};
    return true;
}

void d83procparseid(ExecContext& ec, RunContext& rc, CodeCache& cache, HostVarList& list,
                    const ProcOperands& ops)
{
    list.parseid = kBlankParseId;
    if (!cachedKind(ops.kind)) return;
    auto bytes = d83codebytes(ec, rc, cache, ops.parseIdPos, kParseIdSize);
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), list.parseid.begin());
}

void d83procstep(ExecContext& ec, RunContext& rc, CodeCache& cache, HostVarList& list, ProcOperands& ops,
                 std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    rc.sqlCode = 0;
    if (!cachedKind(ops.kind)) {
        i21initpacket(cs, ops.kind == kProcKind3 ? PacketKind::ProcedureText : PacketKind::Statement);
        if (!d83proctext(ec, rc, cache, ops.textPos)) {
            code = msg::kBadCode;
            return;
        }
        d85sqlexecstmt(ec, rc, code);
        return;
    }
    if (!i21parseidvalid(cs, list.parseid)) {
        for (int tries = 0; tries < kRounds; ++tries) {
            code = 0;
            i21initpacket(cs, PacketKind::Parse);
            const bool built = ops.kind == kProcParsed
                                   ? d83proctext(ec, rc, cache, ops.textPos)
                                   : d83dbproctext(ec, rc, cache, ops.textPos, list.count,
                                                   ops.kind == kProcDbprocCommit && ec.noCommit == 0);
            if (!built) {
                code = msg::kBadCode;
                return;
            }
            d85sqlexecstmt(ec, rc, code);
            if (code != kRcRetry) break;
        }
        if (code != 0) {
            rc.sqlCode = code;
            return;
        }
        std::int32_t read = 0;
        ParseId id = kBlankParseId;
        i21getparseid(cs, id);
        if (!d83readprocinfos(ec, rc, cache, ops.descrSlot, list.count, read)) {
            code = msg::kBadCode;
            return;
        }
        if (read < list.count) {
            // The statement stays parsed on the server unless dropped.
            if (id[10] != kDispDone) d85dropparseid(ec, id);
            code = msg::kProcParamsMissing;
            rc.sqlText = blankMessageLine();
            return;
        }
        if (id[10] == kDispDone) {
            ops.kind = kProcDirect;
            list.parseid = kBlankParseId;
        } else {
            i21setsessionid(cs, id);
            list.parseid = id;
        }
        writeParseId(ec, rc, cache, ops.parseIdPos, list.parseid);
        if (ops.kind == kProcDirect) return; // already executed
    }
    d83usecachedinfos(ec, rc, list, cachedInfos(ec, rc, cache, ops.descrSlot, list.count), list.parseid);
}

void d83dbproccall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    CommonState& cs = *ec.commonState;
    rc.rowCount = -1;
    HostVarList list;
    ProcOperands ops;
    if (!d83procoperands(ec, rc, list, ops, subop)) return;
    d83pophostvars(ec, rc, list);
    d83procparseid(ec, rc, cache, list, ops);
    const std::int16_t count = list.count;
    std::int16_t code = 0;
    bool retry = false;
    MessageLine line = blankMessageLine();
    auto note = [&] {
        if (code != 0 && code != msg::kProcParamsMissing) i21errortext(cs, line);
    };
    for (int round = 1; round <= kRounds && ec.errorFlag == 0; ++round) {
        code = 0;
        list.count = count;
        const std::int16_t kind = ops.kind;
        d83procstep(ec, rc, cache, list, ops, code);
        note();
        if (cachedKind(kind) && ops.kind == kind && code == 0)
            d83bindexecute(ec, rc, list, code, list.wantcount != 0, line);
        if (code == kRcTimeout || code == kRcReparse) {
            list.parseid = kBlankParseId;
            if (cachedKind(ops.kind)) writeParseId(ec, rc, cache, ops.parseIdPos, kBlankParseId);
        }
        retry = d85mustretry(code);
        if (!retry) break;
    }
    if (code == 0) d83traceparams(ec, rc, list, true);
    d83setsqlresult(ec, rc, code, retry, line);
    i21mainsession(cs);
    d83freehostvars(rc, list);
    if (subop == 32 && rc.sqlCode != 0) d72rterror(rc.sqlCode, ec, rc);
}

std::int32_t d83parseprocs(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t fromWord,
                           std::int32_t toWord)
{
    CommonState& cs = *ec.commonState;
    std::vector<std::int32_t> pushes; // the values of the operand pushes seen
    std::int32_t parsed = 0;
    auto word = [&](std::int32_t w, std::int32_t& value) {
        auto b = d83codebytes(ec, rc, cache, 2 * (w - 1) + 1, 2);
        if (b.empty()) return false;
        value = static_cast<std::int16_t>(b[0] | b[1] << 8);
        return true;
    };
    // Words past the module's code end the walk.
    if (cache.slotsUsed > 0) toWord = std::min(toWord, d61slot(cache, cache.slotCapacity).codeLength / 2);
    for (std::int32_t w = fromWord; w <= toWord && ec.errorFlag == 0;) {
        std::int32_t head = 0;
        if (!word(w, head)) break;
        const int group = head & 0xFF;
        const int subop = (head >> 8) & 0xFF;
        const OperandLayout layout = opOperandLayout(group, subop);
        int operands = opFixedOperandCount(layout);
        if (layout == OperandLayout::countList) {
            std::int32_t n = 0;
            if (w + 1 > toWord || !word(w + 1, n) || n < 0) break;
            operands = n + 1;
        }
        if (operands < 0) break;
        if (w + operands > toWord) break;
        if (group == 0 && (subop == 5 || subop == 10)) {
            std::int32_t v = 0;
            if (!word(w + 1, v)) break;
            pushes.push_back(v);
        } else if (group == 0 && (subop == 6 || subop == 16)) {
            pushes.push_back(0); // wantcount as null or true
        } else if (group == 17 && (subop == 25 || subop == 32) && pushes.size() >= 6) {
            const auto at = pushes.end() - 6;
            const std::int32_t textPos = at[0];
            const auto kind = static_cast<std::int16_t>(at[1]);
            const std::int32_t count = at[4];
            if (cachedKind(kind)) {
                i21initpacket(cs, PacketKind::Parse);
                const bool built = kind == kProcParsed
                                       ? d83proctext(ec, rc, cache, textPos)
                                       : d83dbproctext(ec, rc, cache, textPos, count,
                                                       kind == kProcDbprocCommit && ec.noCommit == 0);
                if (built) {
                    std::int16_t code = 0;
                    std::int16_t errorPosition = 0;
                    for (int tries = 0; tries < kRounds && !d90sqlexecctx(ec, code, errorPosition); ++tries) {
                    }
                    ++parsed;
                }
            }
            pushes.clear();
        }
        w += 1 + operands;
    }
    return parsed;
}

// --- SQL procedure blocks ----------------------------------------------------------------

void d83procputparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase)
{
    const std::vector<Info> infos = routineInfos(ec, rc, cache);
    if (ec.errorFlag != 0 || infos.empty() || ec.commonState == nullptr) return;
    CommonState& cs = *ec.commonState;
    i21swappacket(cs, 0);
    i21initpacket(cs, PacketKind::Execute);
    i21putparseid(cs, kBlankParseId);
    for (std::size_t i = 0; i < infos.size() && ec.errorFlag == 0; ++i) {
        const std::uint8_t io = infos[i][kw::kParamIoMode];
        if (io != kIoModeInOut && io != phase) continue;
        HostVarEntry e;
        d83convparaminfo(infos[i], e);
        if (!d83paraminfofits(e)) continue;
        Handle value = d73varget(ec, rc, kParamBase + static_cast<std::int32_t>(i) + 1, -1);
        std::int16_t code = 0;
        d85bindhostvar(rc, ec, value, {}, e, code);
        d70release(rc, value);
    }
    i21swappacket(cs, 1);
}

void d83getoutparam(ExecContext& ec, RunContext& rc, const HostVarEntry& e, std::int32_t var,
                    std::int16_t& code)
{
    Handle value = d85convertout(ec, rc, e.type, e.length, e.position, code);
    if (code != 0) {
        d70release(rc, value);
        return;
    }
    d56tracevalue0(ec, rc, "OUT : ", value);
    d85storevar(ec, rc, var, -1, value);
}

void d83procgetparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase)
{
    const std::vector<Info> infos = routineInfos(ec, rc, cache);
    if (ec.errorFlag != 0 || infos.empty() || ec.commonState == nullptr) return;
    CommonState& cs = *ec.commonState;
    i21swappacket(cs, 0);
    for (std::size_t i = 0; i < infos.size() && ec.errorFlag == 0; ++i) {
        const std::uint8_t io = infos[i][kw::kParamIoMode];
        if ((io != kIoModeInOut && io != phase) || io == kIoModeIn) continue;
        HostVarEntry e;
        d83convparaminfo(infos[i], e);
        if (e.position < 1 || !d83paraminfofits(e)) continue;
        std::int16_t code = 0;
        d83getoutparam(ec, rc, e, kParamBase + static_cast<std::int32_t>(i) + 1, code);
    }
    i21swappacket(cs, 1);
}
