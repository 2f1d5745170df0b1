// vin27: connecting the current session and reading the connect reply, on
// the global CommonState; reconnect and end of the session.
#pragma once

#include <cstdint>
#include <span>

#include "common_state.h"

std::int32_t i27linkcheck();

// Connects the current session and reads its connect reply (owners, user
// class, server user name, character code and tables). When the reply
// brought no tables they are loaded by query. Then the user settings of the
// component are loaded (i07loadsettings).
void i27connect(std::uint8_t componentType, std::span<const char> termCharSet, SessionStatus& status);
void i27reconnect(SessionStatus& status);
// End of a run: stores the user settings when they changed, then releases
// the current session.
void i27endsession(bool rollback = false);
// Reads the connect reply in the current packet into the current session.
void i27readconnreply();
// RESOURCE 1, DBA 2, SUPERDBA 2 and superUser; anything else 0. `userKind`
// holds the 8-character kind at its start, compared blank padded.
void i27userclass(std::span<const char> userKind, std::uint8_t& userClass, bool& superUser);
