// vin02: the CommonState's allocation and initialisation.
#include "vin02_commonstate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

#include "rt.h"
#include "vin01_statusreset.h"
#include "vin21_session.h"
#include "vin04_messagetexts.h"
#include "vin07_settings.h"

CommonState* gCommonState = nullptr;

namespace {

// The record as it starts, every field at its declared default: a constant
// of the program's read-only data.
static_assert(std::is_aggregate_v<CommonState> && std::is_trivially_copyable_v<CommonState>,
              "the record is made in zeroed memory and given the defaults byte by byte");
constexpr CommonState kInitialState{};

struct FreeState {
    void operator()(CommonState* state) const noexcept { std::free(state); }
};
using StatePtr = std::unique_ptr<CommonState, FreeState>;

// The one live record; it stays until i02freestate or the process ends.
StatePtr& stateOwner()
{
    static StatePtr owner;
    return owner;
}

// True when every byte of `bytes` is zero: the first byte is zero and each
// byte equals the one after it (one memcmp, which the C library runs on
// whole vectors).
bool allZero(std::span<const std::byte> bytes)
{
    return bytes.empty() ||
           (bytes[0] == std::byte{0} && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// Copies `image` into `target`, zero bytes already, page by page of
// `target`, leaving out the pages where `image` holds only zeros: the result
// is `image` byte for byte whatever the page size, and the pages of `target`
// whose defaults are all zeros are never written.
void copyOntoNonZeroPages(std::span<const std::byte> image, std::span<std::byte> target)
{
    constexpr std::uintptr_t kPage = 4096;
    std::size_t at = 0;
    while (at < image.size()) {
        const auto address = reinterpret_cast<std::uintptr_t>(target.data() + at);
        const std::size_t length = std::min<std::size_t>(kPage - address % kPage, image.size() - at);
        const auto part = image.subspan(at, length);
        if (!allZero(part)) std::memcpy(target.data() + at, part.data(), length);
        at += length;
    }
}

// A record equal to kInitialState in memory from calloc. A request of this
// size is served by fresh pages from the system, zeros already; only the
// pages that hold a default other than zero are touched (the two packets,
// more than half of the record, are not). A constructed record would be
// zero-filled, and so faulted in, whole at every start. Empty when there is
// no memory.
StatePtr newState()
{
    constexpr std::size_t kMappedRequest = 128 * 1024; // the C library maps requests from here
    // calloc creates the record (an aggregate of trivially copyable fields)
    // with all bytes zero.
    StatePtr state(static_cast<CommonState*>(std::calloc(1, std::max(sizeof(CommonState), kMappedRequest))));
    if (state) {
        copyOntoNonZeroPages(std::as_bytes(std::span(&kInitialState, 1)),
                             std::as_writable_bytes(std::span(state.get(), 1)));
    }
    return state;
}

// Called right after allocation; there is nothing to prepare.
void allocatedHook() { }

} // namespace

std::int32_t i02linkcheck() { return 219020526; }

void i02allocstate(CommonState*& state)
{
    StatePtr fresh = newState();
    if (!fresh) {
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
