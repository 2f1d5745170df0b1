// vdg90: the exchange of a request with the server that every SQL statement
// goes through (COMMIT suppression, retry and re-parse answers, reconnect),
// the execution of the catalog statements, the handling of fatal SQL codes,
// and the cache of parsed catalog statements (the parse-id slots).
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"
#include "exec_context.h"
#include "korval_wire.h"
#include "vin21_session.h"

std::int32_t d90linkcheck();

// Return codes of the exchange.
inline constexpr std::int16_t kRcReparse = -8;        // the server forgot the parse id
inline constexpr std::int16_t kRcRetry = 500;         // transient failure: send again
inline constexpr std::int16_t kRcTimeout = 700;       // connection lost without automatic commit
inline constexpr std::int16_t kRcSessionDown = -8888; // the session cannot take requests
inline constexpr std::int16_t kRcCancelled = -102;    // the server saw the interrupt

// One exchange of the current packet on the current session. True when
// done; not done after 500 or -8 from the server, and after a reconnect of
// a lost connection in automatic-commit mode (code -8: parse again). Without
// automatic commit a lost connection ends with 700. With `nocommit` a text
// beginning COM, COL, ROM or ROL (any case) is not sent and gives 0. A
// session that cannot take requests gives -8888. `reparse` is set when
// every parse id the server had is gone; `workdone` when the code is 0.
// Inline, as the exchange below: every statement goes through them, and a
// call of each would cost as much as its own steps.
inline bool d90sqlexeccore(CommonState& cs, bool autocommit, std::int16_t& code, std::int16_t& errorPosition,
                           bool nocommit, bool& reparse, std::uint8_t& workdone);

// The exchange with the context's flags; on a re-parse every cached parse id
// is blanked.
inline bool d90sqlexecctx(ExecContext& ec, std::int16_t& code, std::int16_t& errorPosition);
// The same for the catalog statements and DROP PARSEID. The caller repeats
// the request while the result is not done.
bool d90sqlexecute(ExecContext& ec, std::int16_t& code);
// The exchange without a context: automatic commit on, nothing suppressed,
// the cache left alone.
bool d90sqlexecplain(CommonState& cs, std::int16_t& code);

// True when the command text, after leading blanks, begins with C or R, then
// O, then L or M (either case).
bool d90iscommit(const CommonState& cs);

// Returns the code unchanged; -8888, -8001, -8000, -900, -901, -902 and any
// code below -8999 become the message number, set the error flag and clear
// the session-usable flag, so that the run stops at the end of the
// instruction. The location is not used.
std::int16_t d90checkfatal(ExecContext& ec, const std::array<char, 12>& location, std::int16_t code);

// reparse := 1; the message module's prepared query and every parse-id slot
// are forgotten.
void d90clearparseids(ExecContext& ec);

// When the names differ, stores the new catalog owner and drops the parse
// ids of parse-id slots 7, 9 and 12, whose statement texts embed the owner;
// equal names: nothing.
void d90setsysdbaname(ExecContext& ec, Name18& keptOwner, const Name18& newOwner);

// DROP PARSEID of a parse id that is not blank; the id is blank afterwards.
void d90dropparseid(ExecContext& ec, ParseId& id);
// The 12 bytes of the id as the whole data part of the current request.
void d90putparseid(CommonState& cs, const ParseId& id);

// --- the exchange, inline -----------------------------------------------------------

inline bool d90sqlexeccore(CommonState& cs, bool autocommit, std::int16_t& code, std::int16_t& errorPosition,
                           bool nocommit, bool& reparse, std::uint8_t& workdone)
{
    reparse = false;
    bool done = true;
    bool suppressed = false;
    if (nocommit) {
        code = 0;
        suppressed = d90iscommit(cs);
    }
    if (i21sessionok(cs) && !suppressed) {
        const std::int16_t kind = kw::GetI16(cs.current().all(), kw::kOffKind);
        SessionStatus status = SessionStatus::Ok;
        i21exchange(cs, status, code, errorPosition);
        if (status == SessionStatus::Ok) {
            done = code != kRcRetry && code != kRcReparse;
            reparse = code == kRcReparse;
            if (code == 0 && kind != static_cast<std::int16_t>(PacketKind::Parse) &&
                kind != static_cast<std::int16_t>(PacketKind::PutLong) &&
                kind != static_cast<std::int16_t>(PacketKind::GetLong)) {
                i21skipresultcount(cs);
            }
        } else if (status == SessionStatus::Broken) {
            SessionStatus again = SessionStatus::Ok;
            i21reconnect(cs, again);
            reparse = true;
            code = kRcReparse;
            if (again == SessionStatus::Ok) {
                done = !autocommit;
                if (!autocommit) code = kRcTimeout;
            }
        }
        if (!i21sessionok(cs)) done = true;
        if (code == 0) workdone = 1;
    }
    if (!i21sessionok(cs)) code = kRcSessionDown;
    if (code == kRcCancelled && cs.interruptFlag != nullptr) *cs.interruptFlag = 1;
    return done;
}

inline bool d90sqlexecctx(ExecContext& ec, std::int16_t& code, std::int16_t& errorPosition)
{
    bool reparse = false;
    errorPosition = 0;
    const bool done = d90sqlexeccore(*ec.commonState, ec.autocommitOff == 0, code, errorPosition,
                                     ec.noCommit != 0, reparse, ec.workdone);
    ec.reparse = reparse ? 1 : 0;
    if (reparse) d90clearparseids(ec);
    return done;
}
