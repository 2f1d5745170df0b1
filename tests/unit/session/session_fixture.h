// Test fixture of the session layer: a fresh CommonState and a scripted
// server behind the runtime library's transport.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common_state.h"
#include "korval_wire.h"
#include "rt_db.h"
#include "vin02_commonstate.h"
#include "vin21_session.h"
#include "server_db.h"

// A reply as the scripted server sends it.
struct FakeReply {
    // The defaults describe a reply of success without any parts, so a test sets just the fields
    // it cares about.
    std::int16_t returnCode = 0;
    std::int16_t errorPosition = 0;
    std::vector<std::uint8_t> text;
    std::vector<std::uint8_t> data;
    std::uint8_t transportCode = 0; // non-zero: the exchange fails with it
    std::string transportText = "line dropped";
    // Header lengths and reply length reported instead of the real ones.
    std::optional<std::int16_t> textLength;
    std::optional<std::int16_t> dataLength;
    // Replaces the reported length alone; the bytes written to the packet stay the same.
    std::optional<std::int32_t> replyLength;
};

// Stands in for the database behind RtSetDbServer. The functions handed over there are static, so
// they reach the instance through active(), which must be set before the first call. Tests script
// the answers beforehand and read opened, closed and requests afterwards.
struct FakeServer {
    std::uint8_t openCode = 0;
    std::string openText = "database not started";
    // The first open hands out 100, the next 101; a refused open uses up no number.
    std::int32_t nextRef = 100;
    std::vector<std::int32_t> opened;
    std::vector<std::int32_t> closed;
    std::vector<std::vector<std::uint8_t>> requests; // every request as it arrived
    std::deque<FakeReply> replies;                   // empty: rc 0, no parts

    // Returns a reference to the pointer, so that SetUp and TearDown can assign through it.
    static FakeServer*& active()
    {
        static FakeServer* server = nullptr;
        return server;
    }

    static std::uint8_t open(std::span<const char>, std::span<const char>, std::uint8_t, std::int32_t& ref,
                             std::array<char, 40>& text)
    {
        FakeServer& f = *active();
        if (f.openCode != 0) {
            put(text, f.openText);
            return f.openCode;
        }
        ref = f.nextRef++;
        f.opened.push_back(ref);
        return 0;
    }

    // Records the request, then answers in the same packet. A transport failure leaves packet and
    // replyLength untouched, but its request has been recorded and its scripted reply is used up.
    static std::uint8_t exchange(std::int32_t, std::span<std::uint8_t> packet, std::int32_t length,
                                 std::int32_t& replyLength, std::array<char, 40>& text)
    {
        FakeServer& f = *active();
        // The copy has to be taken before write() puts the reply over the request. Only the first
        // length bytes count as sent.
        f.requests.emplace_back(packet.begin(), packet.begin() + length);
        FakeReply r;
        if (!f.replies.empty()) {
            r = f.replies.front();
            f.replies.pop_front();
        }
        if (r.transportCode != 0) {
            put(text, r.transportText);
            return r.transportCode;
        }
        replyLength = write(packet, r);
        return 0;
    }

    static void close(std::int32_t ref) { active()->closed.push_back(ref); }

    // Writes the reply into a packet; returns its length.
    static std::int32_t write(std::span<std::uint8_t> packet, const FakeReply& r)
    {
        // The fixed extent is not checked here: the caller's packet must hold at least
        // kSqlPacketSize bytes.
        auto p = std::span<std::uint8_t, kSqlPacketSize>(packet.data(), kSqlPacketSize);
        // Starting from the header already in the packet keeps the fields that a FakeReply does
        // not set.
        kw::Header h = kw::ReadHeader(p);
        h.returnCode = r.returnCode;
        h.errorPosition = r.errorPosition;
        // An override changes the header only. With a text of 5 bytes and textLength 9 the header
        // says 9, while the data still starts 5 bytes into the body.
        h.textLength = r.textLength.value_or(static_cast<std::int16_t>(r.text.size()));
        h.dataLength = r.dataLength.value_or(static_cast<std::int16_t>(r.data.size()));
        kw::WriteHeader(p, h);
        std::copy(r.text.begin(), r.text.end(), p.begin() + kw::kOffBody);
        // The data follows the text without a gap. Nothing limits the sizes, so text and data
        // together must fit into the body.
        std::copy(r.data.begin(), r.data.end(), p.begin() + kw::kOffBody + r.text.size());
        const auto length = static_cast<std::int32_t>(kw::kHeaderSize + r.text.size() + r.data.size());
        return r.replyLength.value_or(length);
    }

    // Fills the field with blanks first; a text of more than 40 characters loses its end.
    static void put(std::array<char, 40>& field, std::string_view text)
    {
        field.fill(' ');
        std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    }
};

using sessiontest::Text;

inline std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The command text of a request as it arrived at the server.
inline std::string RequestText(const std::vector<std::uint8_t>& request)
{
    // The length comes from the request's own header, so a header that claims more than has
    // arrived would lead past the vector's end.
    const int tl = kw::GetI16(request, kw::kOffTextLength);
    return std::string(request.begin() + kw::kOffBody, request.begin() + kw::kOffBody + tl);
}

inline std::vector<std::uint8_t> RequestData(const std::vector<std::uint8_t>& request)
{
    const int tl = kw::GetI16(request, kw::kOffTextLength);
    const int dl = kw::GetI16(request, kw::kOffDataLength);
    const auto start = request.begin() + kw::kOffBody + tl;
    return {start, start + dl};
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static functions dereference active() without a check, so it is set before they are
        // installed and before anything can connect.
        FakeServer::active() = &server;
        previous = RtSetDbServer({FakeServer::open, FakeServer::exchange, FakeServer::close});
        i02initstate(gCommonState);
        sessiontest::SetUpScottSession(s(), "TESTDB");
    }

    void TearDown() override
    {
        // The earlier server goes back in before active() becomes null; afterwards no call may
        // reach the functions of FakeServer.
        RtSetDbServer(previous);
        i02freestate(gCommonState);
        FakeServer::active() = nullptr;
    }

    CommonState& s() { return *gCommonState; }
    SqlPacket& pkt() { return s().current(); }
    int textLength() { return kw::GetI16(pkt().all(), kw::kOffTextLength); }
    int dataLength() { return kw::GetI16(pkt().all(), kw::kOffDataLength); }
    std::string text() { return std::string(pkt().body().begin(), pkt().body().begin() + textLength()); }
    std::vector<std::uint8_t> data()
    {
        auto b = pkt().body().begin() + textLength();
        return {b, b + dataLength()};
    }

    // Puts a reply into the current packet as if it had just arrived.
    void arrive(const FakeReply& r)
    {
        FakeServer::write(pkt().all(), r);
        // write() changes bytes only, so the packet's state has to be set by hand.
        s().currentState() = PacketState::Idle;
    }

    SessionStatus open()
    {
        SessionStatus st = SessionStatus::Ok;
        i21connect(s(), Text<18>(""), st);
        return st;
    }

    FakeServer server;
    RtDbServer previous{};
};
