// vin02: the CommonState's allocation and initialisation.
#include "vin02_commonstate.h"

#include <memory>
#include <new>

#include "rt.h"
#include "vin01_statusreset.h"
#include "vin21_session.h"
#include "vin04_messagetexts.h"
#include "vin07_settings.h"

CommonState* gCommonState = nullptr;

namespace {

// The one live record; it stays until i02freestate or the process ends.
std::unique_ptr<CommonState>& stateOwner()
{
    static std::unique_ptr<CommonState> owner;
    return owner;
}

// Called right after allocation; there is nothing to prepare.
void allocatedHook() { }

} // namespace

std::int32_t i02linkcheck() { return 219020526; }

void i02allocstate(CommonState*& state)
{
    std::unique_ptr<CommonState> fresh;
    try {
        fresh = std::make_unique<CommonState>();
    } catch (const std::bad_alloc&) {
        RtDiagLine("Ran out of memory\n");
        RtAbort();
    }
    stateOwner() = std::move(fresh);
    state = stateOwner().get();
}

void i02freestate(CommonState*& state)
{
    if (state != nullptr && state == stateOwner().get()) {
        stateOwner().reset();
    }
    state = nullptr;
}

std::uint8_t i02byteorder() { return 2; }

void i02initstate(CommonState*& state)
{
    i02allocstate(state);
    allocatedHook();
    CommonState& s = *state;

    for (int n = 1; n <= kMaxSessions; ++n) {
        s.sessionStatus[n] = SessionStatus::Ok;
        s.utilitySession[n] = 0;
        s.noLog[n] = 0;
    }
    s.currentPacket = 1;
    s.packetSwapped = 0;
    s.packetPtr = {&s.packet[0], &s.packet[1]};
    s.currentSession = kMainSession;
    s.packetState = {PacketState::Idle, PacketState::Idle};
    s.sessionName[kMainSession] = s.serverDb[kMainSession];
    i21resetsessions(s);
    for (int n = 2; n <= kMaxSessions; ++n) {
        s.serverDb[n].fill(' ');
        s.serviceKind[n] = 0;
    }
    for (int n = 1; n <= kMaxSessions; ++n) {
        s.sessionOpen[n] = 0;
    }
    s.serviceKind[s.currentSession] = 0;
    s.byteOrderKind = i02byteorder();
    s.codeType = 0;
    i04initmessages(s);
    i07defaults(s.settings);
    // The help position, the print state and the command history are
    // initialised here by their own modules.
    i01resetstatus();
}
