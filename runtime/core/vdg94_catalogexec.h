// vdg94: the executors of the catalog statements of module loading: FREAD
// COLUMN of a module's OBJ column, READ COLUMN of its further pieces, SHOW
// SYSDBA (the catalog owner of a user) and SELECT FIRST PRIVILEGE of
// SYSKELTCALL. Each executor repeats its statement after a request for a new
// parse (-8), a transient failure (500) and a reconnect (700), at
// most five times, and ends with the status of the last pass.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exec_context.h"
#include "korval_wire.h"
#include "vdg57_debughooks.h"
#include "vdg90_exchange.h"

std::int32_t d94linkcheck();

inline constexpr int kCatalogTries = 5;          // passes of a catalog statement
inline constexpr std::int32_t kReadPiece = 7829; // bytes asked for by READ COLUMN
// A lost connection reconnected without automatic commit (d90sqlexecute):
// the statement is sent again.
inline constexpr std::int16_t kStatusReconnectFailed = 700;

using ColumnHandle = std::array<std::uint8_t, 8>;

// A name as a quoted identifier: its 18 characters between double quotes,
// each double quote inside doubled.
std::string d94quotedname(const Name18& name);

// FREAD COLUMN of the OBJ column of the object of `key` (object kind C
// compiled code, S source, D program, L library) in the version. True with
// the column handle when the status is 0; the reply then holds the first
// piece's length and bytes at the positions of parse-id slot 7.
bool d94freadobject(const ModuleKey& key, ExecContext& ec, const Name18& catalogOwner, ColumnHandle& handle,
                    char objectKind, const std::array<char, 4>& version, std::int16_t& status);

// READ COLUMN of the piece of 7,829 bytes that starts at the 1-based
// position; the reply holds its length and bytes at the positions of slot 5.
void d94readchunk(ExecContext& ec, const ColumnHandle& handle, std::int32_t position, std::int16_t& status);

// SHOW SYSDBA OF the user, then FETCH: status 0 with the user's catalog
// owner, else the FETCH's return code.
void d94showsysdba(ExecContext& ec, const Name18& userName, Name18& catalogOwner, std::int16_t& status);

// SELECT FIRST PRIVILEGE from the catalog owner's SYSKELTCALL for the owner
// and program: 0 when a row exists, 100 when none.
void d94selcallpriv(ExecContext& ec, const Name18& owner, const Name18& program, const Name18& catalogOwner,
                    std::int16_t& status);

// Writes a character value, or an integer as an 18-digit number, at the
// data-part position of parameter n of the slot.
void d94putchars(CommonState& cs, const ParseIdSlot& slot, int n, std::span<const char> value);
void d94putnumber(CommonState& cs, const ParseIdSlot& slot, int n, std::int32_t value);

// A statement without parameters, sent as it stands, repeated after a
// failed reconnect.
void d94direct(ExecContext& ec, std::string_view text, std::int16_t& status);

// The execution loop of an executor, the one bounded loop of the statement:
// prepare (which parses when needed, once a pass), write the values and
// execute, until done with a status other than 700, a status below -8, or the
// last pass. A pass after a transient failure sends the statement again.
template <class Prepare, class Write>
void d94executeloop(ExecContext& ec, std::int16_t& status, Prepare prepare, Write write)
{
    status = 0;
    for (int pass = 0; pass < kCatalogTries; ++pass) {
        if (status != kw::kRcParseIdUnknown) status = 0; // -8 asks the preparer to parse again
        prepare(status);
        bool done = false;
        if (status == 0) {
            write(*ec.commonState);
            d57hookbegin();
            done = d90sqlexecute(ec, status);
            d57hooklibsql();
        }
        if ((done && status != kStatusReconnectFailed) || status < kw::kRcParseIdUnknown) return;
    }
}
