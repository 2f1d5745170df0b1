// vin01: session status reset.
#include "vin01_statusreset.h"

#include "common_state.h"

std::int32_t i01linkcheck() { return 219020120; }

void i01resetstatus()
{
    // Without a global record the call does nothing.
    if (gCommonState == nullptr) {
        return;
    }
    // Sessions count from 1; element 0 stays untouched.
    for (int n = 1; n <= kMaxSessions; ++n) {
        gCommonState->sessionStatus[n] = SessionStatus::Ok;
    }
}
