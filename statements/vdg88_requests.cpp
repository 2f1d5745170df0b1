// vdg88: the server requests 500 to 504 and system-call group 40.
#include "vdg88_requests.h"

#include <string>
#include <string_view>

#include "vdg65_args.h"
#include "vdg85_sessions.h"
#include "vdg88_syscalls.h"
#include "vdg90_exchange.h"
#include "vin21_session.h"

namespace {

// A request the exchange leaves undone (500, a re-parse) is sent again, but
// not without end.
constexpr int kTries = 5;
constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kShortWidth = 16;

enum class RequestOp : std::int16_t { r500 = 1, r501 = 2, r502 = 3, r503 = 4, r504 = 5 };

// The message kind of a sub-function's request.
constexpr std::int16_t kindOf(RequestOp op)
{
    return static_cast<std::int16_t>(kServerRequestFirst + static_cast<std::int16_t>(op) - 1);
}

// Argument i as a text of the width: blank-padded, cut when longer, blank
// when it is no text.
void appendText(std::string& text, WorkHeap& heap, Handle args, std::int32_t i, std::size_t width)
{
    std::string field(width, ' ');
    std::int32_t used = 0;
    d65getargstring(heap, args, i, field, used);
    text += field;
}

// Argument i as 2 bytes, high byte first (the low 16 bits of the value); 0
// when it is no number.
void appendNumber(std::string& text, WorkHeap& heap, Handle args, std::int32_t i)
{
    std::int32_t value = 0;
    bool ok = false;
    d65getargint(heap, args, i, value, ok);
    if (!ok) value = 0;
    const auto bits = static_cast<std::uint16_t>(value);
    text += static_cast<char>(bits >> 8);
    text += static_cast<char>(bits & 0xFF);
}

std::int16_t send(ExecContext& ec, std::int16_t kind, std::string_view text)
{
    CommonState& cs = *ec.commonState;
    std::int16_t code = 0;
    for (int tries = 0; tries < kTries; ++tries) {
        i21initpacket(cs, static_cast<PacketKind>(kind));
        i21puttext4k(cs, text, static_cast<std::int32_t>(text.size()));
        code = 0;
        if (d90sqlexecplain(cs, code)) break;
    }
    return code;
}

} // namespace

std::int16_t d88request500(ExecContext& ec, WorkHeap& heap, Handle args)
{
    std::string text;
    appendText(text, heap, args, 2, kNameWidth);
    appendText(text, heap, args, 3, kNameWidth);
    return send(ec, kindOf(RequestOp::r500), text);
}

std::int16_t d88request501(ExecContext& ec, WorkHeap& heap, Handle args)
{
    std::string text;
    appendText(text, heap, args, 2, kNameWidth);
    appendText(text, heap, args, 3, kNameWidth);
    appendText(text, heap, args, 4, kShortWidth);
    appendText(text, heap, args, 6, kShortWidth);
    appendNumber(text, heap, args, 5);
    return send(ec, kindOf(RequestOp::r501), text);
}

std::int16_t d88request502(ExecContext& ec, WorkHeap& heap, Handle args)
{
    std::string text;
    appendNumber(text, heap, args, 2);
    return send(ec, kindOf(RequestOp::r502), text);
}

std::int16_t d88requestplain(ExecContext& ec, std::int16_t kind) { return send(ec, kind, {}); }

void d88sysrequest500(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction)
{
    if (ec.commonState == nullptr) return;
    Name18 session = blankName18();
    std::int32_t used = 0;
    d65getargstring(rc, args, 1, session, used);
    std::int16_t code = 0;
    if (used == 0 || d85selectsession(ec, rc, session, code)) {
        // The request's return code is not the program's.
        switch (static_cast<RequestOp>(subfunction)) {
        case RequestOp::r500: d88request500(ec, rc, args); break;
        case RequestOp::r501: d88request501(ec, rc, args); break;
        case RequestOp::r502: d88request502(ec, rc, args); break;
        case RequestOp::r503: d88requestplain(ec, kindOf(RequestOp::r503)); break;
        case RequestOp::r504: d88requestplain(ec, kindOf(RequestOp::r504)); break;
        default: break; // other sub-functions send nothing
        }
    }
    i21mainsession(*ec.commonState);
}
