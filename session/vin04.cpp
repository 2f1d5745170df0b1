// vin04: message texts on the CommonState, and send-and-receive with reconnect.
#include "vin04.h"

#include "vin21.h"

namespace {

// Sends the current request and takes its reply, answering a lost connection at either step with
// one reconnect. A loss while receiving starts over with the send. Callers look at status first,
// because the return code and error position are filled only when a receive was reached.
bool lost(SessionStatus s)
{
    return s == SessionStatus::Broken || s == SessionStatus::ReconnectNeeded;
}

} // namespace

void i04sendreceive(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                    std::int16_t& errorPosition)
{
    i21sendrequest(state, status);
    if (lost(status)) {
        i21reconnect(state, status);
        if (status != SessionStatus::Ok) return;
        i21sendrequest(state, status);
    }
    if (status != SessionStatus::Ok) return;
    i21receivereply(state, status, returnCode, errorPosition);
    if (lost(status)) {
        i21reconnect(state, status);
        if (status != SessionStatus::Ok) return;
        i21sendrequest(state, status);
        if (status == SessionStatus::Ok) i21receivereply(state, status, returnCode, errorPosition);
    }
}
