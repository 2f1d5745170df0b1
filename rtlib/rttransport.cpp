// Database transport: connections to the server that the program set with
// RtSetDbServer (talma sets the stand-in server of server/), one request and
// its reply at a time per connection.
//
// The server answers a request at once, so RtSendRequest hands the request
// to it and keeps the reply in the connection's own buffer; RtReceiveReply
// copies that reply into the caller's packet. Between the two calls the
// caller's packet still holds the request exactly as it was sent. Only the
// bytes in use are copied: the request's length one way, the reply's the
// other; the server reads nothing of the request beyond its length.
//
// RtExchange does both in one call and in the caller's packet itself: the
// server answers into the packet it reads the request from, as it does into
// the connection's buffer, and the copies there and back are left out. The
// packet ends as after a send and a receive, since the server writes nothing
// beyond its reply and nothing at all when it fails.
#include "rt_db.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "rtinternal.h"

namespace {

constexpr std::uint8_t kCodeOk = 0;
constexpr std::uint8_t kCodeNotStarted = 1;
constexpr std::uint8_t kCodeBroken = 3;
constexpr std::uint8_t kCodeOther = 5;
constexpr std::int32_t kHeaderSize = 40;

struct Connection {
    std::int32_t serverRef = 0;
    bool replyPending = false;
    std::int32_t replyLength = 0;
    std::array<std::uint8_t, kSqlPacketSize> buffer{};
};

RtDbServer& currentServer()
{
    // None until the program (or a test) sets one: rtlib knows no server.
    static RtDbServer server;
    return server;
}

// Open connections by the reference this library issued. References are
// never reused, so releasing a stale one cannot close another connection.
// A program holds a few connections at most and uses one for each exchange:
// a linear search of a flat table finds it with fewer steps than a tree.
struct OpenConnection {
    std::int32_t ref = 0;
    std::unique_ptr<Connection> connection;
};

std::vector<OpenConnection>& connections()
{
    static std::vector<OpenConnection> open;
    return open;
}

std::int32_t nextReference()
{
    static std::int32_t last = 0;
    return ++last;
}

std::vector<OpenConnection>::iterator position(std::int32_t ref)
{
    auto& open = connections();
    return std::find_if(open.begin(), open.end(), [ref](const OpenConnection& o) { return o.ref == ref; });
}

// The connection that the last lookup found. A program makes nearly all
// its exchanges on one connection, so the table is searched only when the
// reference changes. A connection is not moved while it is open (the table
// holds it by pointer); releasing it forgets it here first.
struct LastFound {
    std::int32_t ref = 0;
    Connection* connection = nullptr;
};

LastFound& lastFound()
{
    static LastFound last;
    return last;
}

Connection* find(std::int32_t ref)
{
    LastFound& last = lastFound();
    if (last.connection != nullptr && last.ref == ref) return last.connection;
    const auto it = position(ref);
    if (it == connections().end()) return nullptr;
    last = LastFound{ref, it->connection.get()};
    return last.connection;
}

void fail(std::uint8_t& code, std::uint8_t value, std::array<char, 40>& errorText, std::string_view reason)
{
    code = value;
    rtPutText(errorText, reason);
}

} // namespace

void RtConnect(std::int32_t /*processId*/, std::span<const char> serverNode, std::span<const char> serverDb,
               std::uint8_t service, std::int32_t& connectionRef, std::array<char, 40>& errorText,
               std::uint8_t& code)
{
    rtPutText(errorText, "");
    if (currentServer().open == nullptr) {
        fail(code, kCodeNotStarted, errorText, "no database server");
        return;
    }
    auto connection = std::make_unique<Connection>();
    if (currentServer().watchInterrupt != nullptr) currentServer().watchInterrupt(rtInterruptByte());
    code = currentServer().open(serverNode, serverDb, service, connection->serverRef, errorText);
    if (code != kCodeOk) {
        return;
    }
    rtPutText(errorText, "");
    connectionRef = nextReference();
    connections().push_back(OpenConnection{connectionRef, std::move(connection)});
}

namespace {

// The open connection of a request of `length` bytes, its earlier reply
// dropped; null (code and text say why) for an unknown reference or a
// length out of range.
Connection* requestTo(std::int32_t connectionRef, std::int32_t length, std::array<char, 40>& errorText,
                      std::uint8_t& code)
{
    rtPutText(errorText, "");
    Connection* c = find(connectionRef);
    if (c == nullptr) {
        fail(code, kCodeBroken, errorText, "connection is not open");
        return nullptr;
    }
    if (length < kHeaderSize || length > kSqlPacketSize) {
        fail(code, kCodeOther, errorText, "request length out of range");
        return nullptr;
    }
    c->replyPending = false;
    return c;
}

// The server's reply to the request in `area`, written into it; false when
// the exchange failed or the reply's length is out of range.
bool serve(const Connection& c, std::span<std::uint8_t> area, std::int32_t length, std::int32_t& replyLength,
           std::array<char, 40>& errorText, std::uint8_t& code)
{
    code = currentServer().exchange(c.serverRef, area, length, replyLength, errorText);
    if (code != kCodeOk) return false;
    if (replyLength < kHeaderSize || replyLength > kSqlPacketSize) {
        fail(code, kCodeOther, errorText, "reply length out of range");
        return false;
    }
    rtPutText(errorText, "");
    return true;
}

} // namespace

void RtSendRequest(std::int32_t connectionRef, SqlPacket& packet, std::int32_t length,
                   std::array<char, 40>& errorText, std::uint8_t& code)
{
    Connection* c = requestTo(connectionRef, length, errorText, code);
    if (c == nullptr) return;
    std::copy_n(packet.bytes.begin(), length, c->buffer.begin());
    std::int32_t replyLength = 0;
    if (!serve(*c, c->buffer, length, replyLength, errorText, code)) return;
    c->replyPending = true;
    c->replyLength = replyLength;
}

void RtExchange(std::int32_t connectionRef, SqlPacket& packet, std::int32_t length, std::int32_t& replyLength,
                std::array<char, 40>& errorText, std::uint8_t& code)
{
    const Connection* c = requestTo(connectionRef, length, errorText, code);
    if (c != nullptr) serve(*c, packet.bytes, length, replyLength, errorText, code);
}

void RtReceiveReply(std::int32_t connectionRef, SqlPacket& packet, std::int32_t& replyLength,
                    std::array<char, 40>& errorText, std::uint8_t& code)
{
    rtPutText(errorText, "");
    Connection* c = find(connectionRef);
    if (c == nullptr) {
        fail(code, kCodeBroken, errorText, "connection is not open");
        return;
    }
    if (!c->replyPending) {
        fail(code, kCodeOther, errorText, "no request outstanding");
        return;
    }
    std::copy_n(c->buffer.begin(), c->replyLength, packet.bytes.begin());
    replyLength = c->replyLength;
    c->replyPending = false;
    code = kCodeOk;
}

void RtRelease(std::int32_t connectionRef)
{
    const auto it = position(connectionRef);
    if (it == connections().end()) {
        return;
    }
    const std::int32_t serverRef = it->connection->serverRef;
    if (lastFound().ref == connectionRef) lastFound() = LastFound{};
    connections().erase(it);
    if (currentServer().close != nullptr) currentServer().close(serverRef);
}

RtDbServer RtSetDbServer(RtDbServer server)
{
    const RtDbServer previous = currentServer();
    const bool whole = server.open != nullptr && server.exchange != nullptr && server.close != nullptr;
    currentServer() = whole ? server : RtDbServer{};
    return previous;
}
