// vin20: the session operations on the global CommonState.
#include "vin20_sessionops.h"

namespace {

// Looks gCommonState up again at each call and dereferences it without a null test. It therefore
// has to point to a live CommonState before any operation here except i20linkcheck, and pointing
// it elsewhere takes effect with the next call.
CommonState& state() { return *gCommonState; }

} // namespace

std::int32_t i20linkcheck() { return 219020612; }

bool i20sessionok() { return i21sessionok(state()); }
void i20marksessiondown() { i21marksessiondown(state()); }
void i20swappacket(int direction) { i21swappacket(state(), direction); }

void i20initpacket(PacketKind kind) { i21initpacket(state(), kind); }
void i20setappid(std::span<const char> code) { i21setappid(state(), code); }
void i20puttext4k(std::span<const char> text, std::int32_t n) { i21puttext4k(state(), text, n); }
void i20putquoted(std::span<const char> text, std::int32_t n) { i21putquoted(state(), text, n); }
void i20putchar(char c) { i21putchar(state(), c); }
void i20putparseid(const ParseId& id) { i21putparseid(state(), id); }
// A null item still copies n bytes of value behind its defined byte, so value must hold n bytes
// even when isNull is true.
void i20adddata(ConstByteArea value, std::int32_t n, bool isNull) { i21adddata(state(), value, n, isNull); }
void i20putdata(ConstByteArea value, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putdata(state(), value, p, n, isNull);
}

// A false result comes with the blank parse id in id, so an old id is not left standing there. The
// read position does not move, and a second call gives the same id.
bool i20getparseid(ParseId& id) { return i21getparseid(state(), id); }
bool i20getdata8(std::span<std::uint8_t, 8> value) { return i21getdata8(state(), value); }
void i20getparaminfo(std::int32_t n, std::array<std::uint8_t, 8>& info, bool& ok)
{
    i21getparaminfo(state(), n, info, ok);
}
void i20resultcount(bool& known, bool& present, std::int32_t& count)
{
    // Fits while the count item is still unread. Once i20skipresultcount has stepped over it,
    // i20resultcount2 looks one item further back and finds it again.
    i21resultcount(state(), known, present, count);
}
void i20resultcount2(bool& known, bool& present, std::int32_t& count)
{
    i21resultcount2(state(), known, present, count);
}
void i20skipresultcount() { i21skipresultcount(state()); }
void i20fetchcount(std::int16_t& count) { i21fetchcount(state(), count); }
void i20nextvalue(std::int32_t n, ByteArea target, bool& isNull) { i21nextvalue(state(), n, target, isNull); }
void i20errortext(std::array<char, 141>& line) { i21errortext(state(), line); }
bool i20mfetch(PacketKind kind, std::int16_t rows, int direction, std::span<const char, 18> name)
{
    return i21mfetch(state(), kind, rows, direction, name);
}
bool i20rfetchpos(PacketKind kind, std::int16_t rows, std::int32_t position, std::span<const char, 20> name)
{
    return i21rfetchpos(state(), kind, rows, position, name);
}
void i20fetchrest() { i21fetchrest(state()); }
void i20statementkind(StatementKind& kind) { i21statementkind(state(), kind); }

void i20connect(std::span<const char> termCharSet, SessionStatus& status)
{
    i21connect(state(), termCharSet, status);
}
void i20reconnect(SessionStatus& status) { i21reconnect(state(), status); }
void i20release(bool rollback) { i21release(state(), rollback); }
void i20sendrequest(SessionStatus& status) { i21sendrequest(state(), status); }
void i20receivereply(SessionStatus& status, std::int16_t& returnCode, std::int16_t& errorPosition)
{
    // returnCode and errorPosition can keep the caller's old values when status comes back other
    // than Ok, so status has to be tested first.
    i21receivereply(state(), status, returnCode, errorPosition);
}
