// vdg90: execution of the catalog statements and the handling of fatal SQL
// codes.
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"
#include "exec_context.h"

std::int32_t d90linkcheck();

// When the names differ, stores the new catalog owner and drops the parse
// ids of parse-id slots 7, 9 and 12, whose statement texts embed the owner
// (DROP PARSEID for each non-blank id, then blanked); equal names: nothing.
void d90setsysdbaname(ExecContext& ec, Name18& keptOwner, const Name18& newOwner);

// Returns the code unchanged; -8888, -8001, -8000, -900, -901, -902 and any
// code below -8999 become the message number, set the error flag and clear
// the session-usable flag, so that the run stops at the end of the
// instruction. The location is not used.
std::int16_t d90checkfatal(ExecContext& ec, const std::array<char, 12>& location,
                           std::int16_t code);

// Sends the current request packet and reads the reply; true when done.
// Not done when the reply asks for a re-parse (-8; every parse id of the
// context is then blanked) or for a retry (500). A lost connection is
// reconnected, giving -8 on success and 700 when the reconnect fails.
// COMMIT and ROLLBACK texts are suppressed while the no-commit flag is set.
bool d90sqlexecute(ExecContext& ec, std::int16_t& code);

// Executes the current request packet; true when done (false: retry after
// code 500 or -8).
bool d90sqlexecplain(CommonState& cs, std::int16_t& code);
