// Transport entry points of the stand-in server: the connections of the
// process, each a session over its own SQLite connection, and the faults
// that tests inject into the next reply.
#include "ksserver.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <sqlite3.h>

#include "kscatalog.h"
#include "kscopy.h"
#include "kssession.h"
#include "korval_wire.h"

namespace {

struct Faults {
    std::optional<int16_t> returnCode;
    std::string returnText;
    std::optional<uint16_t> warning;
    std::optional<uint8_t> transport;
    std::string transportText;
    std::optional<uint8_t> disposition;
};

// The registry's lock, taken for every exchange and nearly always by the
// program's one thread: an uncontended take and release is a flag set and
// cleared, without the bookkeeping of a mutex; another thread that finds it
// taken sleeps until it is released (C++20 atomic wait), and only then does
// the release wake anyone. A waiter counts itself before it looks at the
// flag again, and the release clears the flag before it looks at the count
// (both in one order): either the waiter finds the flag clear or the release
// finds the waiter.
class RegistryLock {
public:
    void lock() noexcept
    {
        if (!taken_.test_and_set(std::memory_order_acquire)) return;
        waiters_.fetch_add(1);
        while (taken_.test_and_set(std::memory_order_seq_cst)) taken_.wait(true);
        waiters_.fetch_sub(1);
    }
    void unlock() noexcept
    {
        taken_.clear(std::memory_order_seq_cst);
        if (waiters_.load() != 0) taken_.notify_one();
    }

private:
    std::atomic_flag taken_;
    std::atomic<int> waiters_{0};
};

struct Registry {
    RegistryLock mutex;
    std::map<int32_t, std::unique_ptr<ks::Session>> sessions;
    // The session of the last exchange: a program makes nearly all of its
    // exchanges on one connection, found here without the map. Forgotten
    // when that connection closes.
    int32_t lastRef = 0;
    ks::Session* lastSession = nullptr;
    int32_t nextRef = 1;
    uint32_t nextSession = 1;
    Faults faults;
};

Registry& registry()
{
    static Registry r;
    return r;
}

void SetText(std::array<char, 40>& out, std::string_view text)
{
    out.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
}

std::string Trimmed(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

} // namespace

namespace ks {

std::optional<uint8_t> TakeInjectedDisposition()
{
    // Called with the registry locked (inside KsExchange).
    auto& f = registry().faults;
    auto d = f.disposition;
    f.disposition.reset();
    return d;
}

int ConnectionsTo(const std::string& path)
{
    // Called with the registry locked (inside KsExchange).
    int n = 0;
    for (const auto& entry : registry().sessions) {
        if (entry.second->Released()) continue;
        const char* file = sqlite3_db_filename(entry.second->database().handle(), "main");
        if (file != nullptr && path == file) ++n;
    }
    return n;
}

} // namespace ks

uint8_t KsOpen(std::string_view node, std::string_view db, uint8_t service, int32_t& ref,
               std::array<char, 40>& errtext)
{
    SetText(errtext, "");
    const std::string name = Trimmed(db);
    if (!Trimmed(node).empty()) {
        SetText(errtext, "Database " + name + " not started");
        return kw::kTcNotStarted;
    }
    const std::string path = ks::DatabasePath(name);
    if (path.empty()) {
        SetText(errtext, "Database " + name + " not started");
        return kw::kTcNotStarted;
    }
    std::string error;
    auto database = ks::Db::Open(path, false, error);
    if (!database) {
        SetText(errtext, name + ": " + error); // what failed: lock, permission, disk full, ...
        return kw::kTcNotStarted;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    ref = r.nextRef++;
    r.sessions[ref] = std::make_unique<ks::Session>(std::move(database), r.nextSession++, service);
    return kw::kTcOk;
}

void KsSetInterruptByte(const volatile uint8_t* byte) { ks::SetInterruptByte(byte); }

uint8_t KsExchange(int32_t ref, std::span<uint8_t> packet, int32_t length, int32_t& replylen,
                   std::array<char, 40>& errtext)
{
    SetText(errtext, "");
    replylen = 0;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.faults.transport) {
        const uint8_t code = *r.faults.transport;
        SetText(errtext, r.faults.transportText);
        r.faults.transport.reset();
        return code;
    }
    ks::Session* session = r.lastSession;
    if (session == nullptr || r.lastRef != ref) {
        auto it = r.sessions.find(ref);
        session = it == r.sessions.end() ? nullptr : it->second.get();
        r.lastRef = ref;
        r.lastSession = session;
    }
    if (session == nullptr || session->Released()) {
        SetText(errtext, "Connection broken");
        return kw::kTcBroken;
    }
    if (packet.size() < kw::kPacketSize) {
        SetText(errtext, "Request packet too small");
        return kw::kTcOther;
    }
    if (r.faults.returnCode) {
        replylen = ks::Session::ErrorReply(packet, ks::Err(*r.faults.returnCode, 1, r.faults.returnText));
        r.faults.returnCode.reset();
        return kw::kTcOk;
    }
    replylen = session->Handle(packet, length);
    if (r.faults.warning) {
        if (kw::GetI16(packet, kw::kOffReturnCode) == 0)
            kw::PutI16(packet, kw::kOffErrorPos, static_cast<int16_t>(*r.faults.warning));
        r.faults.warning.reset();
    }
    return kw::kTcOk;
}

void KsClose(int32_t ref)
{
    auto& r = registry();
    std::unique_ptr<ks::Session> gone;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.sessions.find(ref);
        if (it == r.sessions.end()) return;
        gone = std::move(it->second);
        r.sessions.erase(it);
        if (r.lastRef == ref) {
            r.lastRef = 0;
            r.lastSession = nullptr;
        }
    }
}

void KsInjectReturnCode(int16_t code, std::string_view text)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.faults.returnCode = code;
    r.faults.returnText = std::string(text);
}

void KsInjectWarning(uint16_t warnings)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.faults.warning = warnings;
}

void KsInjectTransportFailure(uint8_t code, std::string_view text)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.faults.transport = code == 0 ? uint8_t{kw::kTcBroken} : code;
    r.faults.transportText = std::string(text);
}

void KsInjectParseDisposition(uint8_t disposition)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.faults.disposition = disposition;
}

void KsClearFaults()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.faults = Faults{};
}

namespace {

std::string_view trimmed(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return {text.data(), n};
}

uint8_t transportOpen(std::span<const char> node, std::span<const char> db, uint8_t service, int32_t& ref,
                      std::array<char, 40>& errtext)
{
    return KsOpen(trimmed(node), trimmed(db), service, ref, errtext);
}

} // namespace

RtDbServer KsDbServer() { return {transportOpen, KsExchange, KsClose, KsSetInterruptByte}; }
