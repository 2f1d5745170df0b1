// vin20: the session operations on the global CommonState (gCommonState).
// Each forwards to the vin21 operation of the same suffix; see vin21_session.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "vin21_session.h"
#include "vsp10_moves.h"

// Offers the session calls to code that works on the one global state and passes no CommonState. A
// request runs in a fixed order: i20initpacket, then the text, then the data items, then
// i20sendrequest and i20receivereply, and after that the reply readers. The data lies right behind
// the text in the packet, so text added after a data item would overwrite it. The inline variants
// differ in name or argument type alone and end in the same few operations.
std::int32_t i20linkcheck();

// ---- session slots and the packet switch ----
bool i20sessionok();
void i20marksessiondown();
// Direction 0 goes to the other packet and 1 comes back; the two must alternate, since a call out
// of turn aborts the program.
void i20swappacket(int direction);

// ---- request building ----
void i20initpacket(PacketKind kind);
void i20setappid(std::span<const char> code);
void i20puttext4k(std::span<const char> text, std::int32_t n);
// The number in the name is not a limit: n goes through unchanged.
inline void i20puttext20(std::span<const char> t, std::int32_t n) { i20puttext4k(t, n); }
inline void i20puttext40(std::span<const char> t, std::int32_t n) { i20puttext4k(t, n); }
inline void i20puttext70(std::span<const char> t, std::int32_t n) { i20puttext4k(t, n); }
inline void i20puttext4kb(std::span<const char> t, std::int32_t n) { i20puttext4k(t, n); }
inline void i20puttext30(std::span<const char, 30> piece) { i20puttext4k(piece, 30); }
inline void i20putname18(std::span<const char, 18> name) { i20puttext4k(name, 18); }
// Leaves a comma behind the literal, which has to be taken back after the last value of a list.
void i20putquoted(std::span<const char> text, std::int32_t n);
inline void i20putquoted40(std::span<const char> t, std::int32_t n) { i20putquoted(t, n); }
inline void i20putquoted20(std::span<const char> t, std::int32_t n) { i20putquoted(t, n); }
void i20putchar(char c);
void i20putparseid(const ParseId& id);
void i20adddata(ConstByteArea value, std::int32_t n, bool isNull);
inline void i20adddata2(ConstByteArea v, std::int32_t n, bool isNull) { i20adddata(v, n, isNull); }
inline void i20adddata8(ConstByteArea value) { i20adddata(value, 8, false); }
void i20putdata(ConstByteArea value, std::int32_t p, std::int32_t n, bool isNull);
inline void i20putdata2(ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i20putdata(v, p, n, isNull);
}

// ---- reply reading ----
bool i20getparseid(ParseId& id);
bool i20getdata8(std::span<std::uint8_t, 8> value);
void i20getparaminfo(std::int32_t n, std::array<std::uint8_t, 8>& info, bool& ok);
void i20resultcount(bool& known, bool& present, std::int32_t& count);
void i20resultcount2(bool& known, bool& present, std::int32_t& count);
void i20skipresultcount();
void i20fetchcount(std::int16_t& count);
void i20nextvalue(std::int32_t n, ByteArea target, bool& isNull);
inline void i20nextvalue2(std::int32_t n, ByteArea t, bool& isNull) { i20nextvalue(n, t, isNull); }
inline void i20nextvalue3(std::int32_t n, ByteArea t, bool& isNull) { i20nextvalue(n, t, isNull); }
void i20errortext(std::array<char, 141>& line);
bool i20mfetch(PacketKind kind, std::int16_t rows, int direction, std::span<const char, 18> name);
bool i20rfetchpos(PacketKind kind, std::int16_t rows, std::int32_t position, std::span<const char, 20> name);
void i20fetchrest();
void i20statementkind(StatementKind& kind);

// ---- connect, send, receive, release ----
void i20connect(std::span<const char> termCharSet, SessionStatus& status);
void i20reconnect(SessionStatus& status);
// The default commits the open work; pass true to roll it back.
void i20release(bool rollback = false);
void i20sendrequest(SessionStatus& status);
void i20receivereply(SessionStatus& status, std::int16_t& returnCode, std::int16_t& errorPosition);
