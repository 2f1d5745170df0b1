// vin04: message texts on the CommonState, and the send-and-receive with
// reconnect that their catalog reads use.
#pragma once

#include <cstdint>

#include "common_state.h"

// Sends the current packet and receives its reply; a lost connection (status
// Broken or ReconnectNeeded) is reconnected once at either step. After a
// successful reconnect the packet is idle, so the repeated exchange reports
// return code -8888 (not sent) on a session that is usable again.
void i04sendreceive(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                    std::int16_t& errorPosition);
