// vin21: the database session on the CommonState: session slots and the
// packet switch, request building, reply reading, statement kinds, and
// connect, send, receive, reconnect and release with the named sessions.
//
// Positions are 1-based: body positions count from the start of the body,
// data positions from the end of the command text. Text and data that would
// not fit the body stop the program with the checked move's ABEND line
// (callers that may overflow test i21textfits or i21datafits first). Readers
// never read outside the body: a reply whose counts or positions do not fit
// gives NULL, blanks, not-ok or an error flag as each reader documents.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "common_state.h"
#include "vsp10_moves.h"

std::int32_t i21linkcheck();

// ---- session slots and the packet switch --------------------------------

// Session 1 open, sessions 2..8 closed with blank session names.
void i21resetsessions(CommonState& state);
// Makes session 1 current (inline: every statement ends with it).
inline void i21mainsession(CommonState& state) { state.currentSession = kMainSession; }
// True when the current session's status is Ok (inline: every exchange asks).
inline bool i21sessionok(const CommonState& state)
{
    return state.sessionStatus[state.currentSession] == SessionStatus::Ok;
}
// Sets the current session's status to MarkedDown: nothing is sent until a
// reconnect.
void i21marksessiondown(CommonState& state);
// Direction 0: go over to the other packet; 1: come back. Going over twice or
// coming back when not over (or any other direction) stops the program.
void i21swappacket(CommonState& state, int direction);

// ---- starting a request ---------------------------------------------------

// Starts a request of message kind `kind` in the current packet, unless its
// state is Sent (then nothing happens and the builders append nothing).
void i21initpacket(CommonState& state, PacketKind kind);
// applicationId := "61112" + the first 3 characters of `code` (blank-padded).
void i21setappid(CommonState& state, std::span<const char> code);

// ---- text builders (only while the packet is Building) --------------------

// Appends the first n characters of `text`.
void i21puttext4k(CommonState& state, std::span<const char> text, std::int32_t n);
inline void i21puttext20(CommonState& s, std::span<const char> t, std::int32_t n) { i21puttext4k(s, t, n); }
inline void i21puttext40(CommonState& s, std::span<const char> t, std::int32_t n) { i21puttext4k(s, t, n); }
inline void i21puttext70(CommonState& s, std::span<const char> t, std::int32_t n) { i21puttext4k(s, t, n); }
inline void i21puttext4kb(CommonState& s, std::span<const char> t, std::int32_t n) { i21puttext4k(s, t, n); }
inline void i21puttext4kc(CommonState& s, std::span<const char> t, std::int32_t n) { i21puttext4k(s, t, n); }
// Appends all characters of the piece, blanks included, as i21puttext4k
// appends them. The piece is no part of the packet: its copy is of a fixed
// size, a few moves instead of a library call.
void i21puttext30(CommonState& state, std::span<const char, 30> piece);
inline void i21putname18(CommonState& s, std::span<const char, 18> name) { i21puttext4k(s, name, 18); }
// Appends a quoted literal and a comma: ', the first n characters with every
// single quote doubled, ', and ",".
void i21putquoted(CommonState& state, std::span<const char> text, std::int32_t n);
inline void i21putquoted40(CommonState& s, std::span<const char> t, std::int32_t n) { i21putquoted(s, t, n); }
inline void i21putquoted20(CommonState& s, std::span<const char> t, std::int32_t n) { i21putquoted(s, t, n); }
void i21putchar(CommonState& state, char c);
void i21putparseid(CommonState& state, const ParseId& id);
// Copies a parse id to body position p of the current packet, with the
// checks of the checked move (outside the body it stops the program). The
// id is an object of its own, never part of the packet, and its copy of a
// fixed size is a few moves in the caller's line, not a library call.
inline void i21copyparseid(CommonState& state, const ParseId& id, std::int32_t p)
{
    const std::span<std::uint8_t, kSqlBodySize> body = state.current().body();
    if (p < 1 || p - 1 + kParseIdSize > kSqlBodySize) s10mv(id, 1, body, p, kParseIdSize, MoveName::s10mv14);
    std::memcpy(body.data() + (p - 1), id.data(), kParseIdSize);
}

// ---- data builders (only while the packet is Building) --------------------

// Appends an item: defined byte (Null or Number), then n bytes of `value`.
void i21adddata(CommonState& state, ConstByteArea value, std::int32_t n, bool isNull);
inline void i21adddata2(CommonState& s, ConstByteArea v, std::int32_t n, bool isNull)
{
    i21adddata(s, v, n, isNull);
}
// Appends defined byte Number and the first 8 bytes of `value`.
inline void i21adddata8(CommonState& s, ConstByteArea value) { i21adddata(s, value, 8, false); }
// Appends the byte 0xFF and the 24-byte scrambled password.
void i21addscrambled(CommonState& state, const ScrambledPassword& value);
// Writes an item at data position p: defined byte (Null or Number), then n
// bytes of the source from sourceStart. The data length grows to cover the
// item (p + n) and never shrinks.
void i21putdataat(CommonState& state, std::int32_t p, ConstByteArea source, std::int32_t sourceStart,
                  std::int32_t n, bool isNull);
inline void i21putdata(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putdataat(s, p, v, 1, n, isNull);
}
inline void i21putdatalong(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putdataat(s, p, v, 1, n, isNull);
}
inline void i21putdata2(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putdataat(s, p, v, 1, n, isNull);
}
// i21putdata for character values: defined byte Char unless NULL.
void i21putchardata(CommonState& state, ConstByteArea value, std::int32_t p, std::int32_t n, bool isNull);
inline void i21putchardata2(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putchardata(s, v, p, n, isNull);
}
inline void i21putchardata3(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putchardata(s, v, p, n, isNull);
}
inline void i21putchardata4(CommonState& s, ConstByteArea v, std::int32_t p, std::int32_t n, bool isNull)
{
    i21putchardata(s, v, p, n, isNull);
}
// Marks the item of n value bytes at data position p as NULL.
void i21setnull(CommonState& state, std::int32_t p, std::int32_t n);

bool i21textfits(const CommonState& state, std::int32_t n);
bool i21datafits(const CommonState& state, std::int32_t n);

// ---- parse identifiers ----------------------------------------------------

// Not blank, and bytes 1..4 equal the current session's server session id.
bool i21parseidvalid(const CommonState& state, const ParseId& id);
// The current session's server session id := bytes 1..4 of the identifier.
void i21setsessionid(CommonState& state, const ParseId& id);

// ---- reply reading ---------------------------------------------------------
// The header's text-length field is the read position (0-based into the
// body) and its data-length field the count of unread bytes.

// The 12 bytes at the read position; the position does not move. Refused
// (false, id blank) when they do not lie inside the body.
bool i21getparseid(const CommonState& state, ParseId& id);
// The n-th 8-byte parameter description (1-based); ok false when n is not in
// 1..count or the count exceeds 1,028.
void i21getparaminfo(const CommonState& state, std::int32_t n, std::array<std::uint8_t, 8>& info, bool& ok);
// The parameter descriptions of the reply in one area, 8 bytes each: the
// descriptions 1, 2, ... that i21getparaminfo gives, and no others.
std::span<const std::uint8_t> i21paraminfoarea(const CommonState& state);
// The n-th 24-byte column description; count limit 342.
void i21getcolinfo(const CommonState& state, std::int32_t n, std::array<std::uint8_t, 24>& info, bool& ok);
// The 2-byte description count at body bytes 1-2.
void i21columncount(const CommonState& state, std::int16_t& count);
// The largest data position + item length - 1 over the column descriptions.
void i21rowlength(const CommonState& state, std::int32_t& length);

// The result-count item at the read position (the byte 1, then an 18-digit
// DbNumber): present when at least 12 bytes are unread and the tag is there;
// known when the count converts and is not -1. The position does not move.
void i21resultcount(const CommonState& state, bool& known, bool& present, std::int32_t& count);
// Passes over a result-count item at the read position.
void i21skipresultcount(CommonState& state);
// i21resultcount of the item that ends at the read position.
void i21resultcount2(const CommonState& state, bool& known, bool& present, std::int32_t& count);

// The n value bytes of the item at data position p into the target from
// targetStart; isNull := the defined byte is Null (the bytes are copied all
// the same). An item outside the body or a target range too small gives
// isNull true and copies nothing.
void i21getvalueat(const CommonState& state, std::int32_t n, std::int32_t p, ByteArea target,
                   std::int32_t targetStart, bool& isNull);
inline void i21getvalue(const CommonState& s, std::int32_t n, std::int32_t p, ByteArea t, bool& isNull)
{
    i21getvalueat(s, n, p, t, 1, isNull);
}
inline void i21getvaluelong(const CommonState& s, std::int32_t n, std::int32_t p, ByteArea t, bool& isNull)
{
    i21getvalueat(s, n, p, t, 1, isNull);
}
inline void i21getvalue2(const CommonState& s, std::int32_t n, std::int32_t p, ByteArea t, bool& isNull)
{
    i21getvalueat(s, n, p, t, 1, isNull);
}
// error := the item passes the body, the n bytes do not fit the target from
// targetStart, or the value is NULL; otherwise the value is copied.
void i21getvaluepart(const CommonState& state, std::int32_t p, ByteArea target, std::int32_t targetStart,
                     std::int32_t n, bool& error);
// A character value of n bytes at data position p into the first m
// characters of the target: min(n, m) characters, the rest blank; m blanks
// when the item passes the body.
void i21getcharvalue(const CommonState& state, std::int32_t m, std::int32_t p, std::int32_t n,
                     ByteArea target);
// The 8 bytes behind the defined byte at the read position; refused (false,
// zeros) outside the body.
bool i21getdata8(const CommonState& state, std::span<std::uint8_t, 8> value);

// The item of n value bytes at the read position into the target; the
// position moves n + 1 on. Outside the body (or a target too small): isNull
// true and the position stays.
void i21nextvalue(CommonState& state, std::int32_t n, ByteArea target, bool& isNull);
// The 2-byte row count at the read position; position + 2, unread - 2.
// Refused (count 0, nothing moves) outside the body.
void i21fetchcount(CommonState& state, std::int16_t& count);

// A message line for the reply: blank when the return code is 0; otherwise
// the code right-aligned in columns 1-6 (minus sign in front when negative)
// and the first 70 characters of the reply text from column 8.
void i21errortext(const CommonState& state, std::array<char, 141>& line);
// The SQLSTATE of the return code and warning word in columns 1-5 and the
// reply text from column 7.
void i21sqlstatetext(const CommonState& state, std::array<char, 141>& line);

// ---- fetch statements -----------------------------------------------------
// A result-table name must be blank or an identifier (letters, digits, _,
// #, $, @, starting with a letter or #, $, @, then blanks only); any other
// name builds nothing, leaves the packet Idle (so that nothing is sent) and
// gives false.

// MFETCH in a direction: 0 FIRST, 1 LAST, 2 NEXT, 3 PREV, 4 REST.
bool i21mfetch(CommonState& state, PacketKind kind, std::int16_t rows, int direction,
               std::span<const char, 18> name);
bool i21mfetchpos(CommonState& state, PacketKind kind, std::int16_t rows, std::int32_t position,
                  std::span<const char, 18> name);
bool i21rfetchpos(CommonState& state, PacketKind kind, std::int16_t rows, std::int32_t position,
                  std::span<const char, 20> name);
void i21fetchrest(CommonState& state);
// A parse request MFETCH <direction> <name> [INTO ? ,? ...]; directions 0..4
// as i21mfetch, 5 POS ( ? ).
bool i21mfetchinto(CommonState& state, int direction, std::int32_t columns, std::span<const char, 18> name);

// ---- statement kinds -------------------------------------------------------

enum class StatementKind : std::uint8_t {
    Other = 0,
    Commit = 1,
    Connect = 2,
    Crosstab = 3,
    Dbproc = 4,
    Delete = 5,
    Explain = 6,
    Fetch = 7,
    Mfetch = 8,
    Release = 9, // COMMIT or ROLLBACK ... RELEASE
    Rollback = 10,
    Select = 11,
    SelectDirect = 12,
    SelectFirst = 13,
    SelectLast = 14,
    SelectNext = 15,
    SelectPrev = 16,
    SetFormat = 17,
    SetLanguage = 18,
    Set = 19,
    Show = 20,
    Update = 21,
    UpdateStatistics = 22,
};

// Classifies the command text of the current packet by its first words.
void i21statementkind(const CommonState& state, StatementKind& kind);

// ---- connect, send, receive, release --------------------------------------

// Opens the current session: RtConnect, CONNECT with the scrambled password,
// the reply. `termCharSet` is the terminal character set name (18).
void i21connect(CommonState& state, std::span<const char> termCharSet, SessionStatus& status);
void i21opensession(CommonState& state, std::span<const char> termCharSet, SessionStatus& status);
// Builds the CONNECT request of the current session in the current packet.
void i21buildconnect(CommonState& state, std::span<const char> termCharSet);
// Transport code to session status.
SessionStatus i21mapstatus(const CommonState& state, std::uint8_t code);
// Sends the current packet when it is Building and the session is Ok.
void i21sendrequest(CommonState& state, SessionStatus& status);
// Receives the reply of the request sent; without one: status Ok, return
// code -8888, error position 1.
void i21receivereply(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                     std::int16_t& errorPosition);
// i21sendrequest and, when the send left the status Ok, i21receivereply, in
// one exchange of the transport (no copy of the packet there and back).
void i21exchange(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                 std::int16_t& errorPosition);
// Writes a transport failure into the current packet as its reply: return
// code -32768, the 40-character text as reply text.
void i21localerror(CommonState& state, std::span<const char> text);
// Connects the current session again, its old connection released first;
// the packet's bytes survive, its state is Idle afterwards.
void i21reconnect(CommonState& state, SessionStatus& status);
// Ends the current session with COMMIT WORK RELEASE and closes it; with
// rollback (a run that was interrupted) with ROLLBACK WORK RELEASE, so that
// a half-done unit of work is not committed.
void i21release(CommonState& state, bool rollback = false);

// ---- named sessions 2..8 ----------------------------------------------------

// Releases every session 2..8 of that name; session 1 is current afterwards.
void i21releasenamed(CommonState& state, std::span<const char, 18> name);
// Opens a named session in a free slot 2..8. A slot of that name is used as
// it is when user, database, node and scrambled password all match; with any
// difference the sessions of that name are released and a new one opened.
// NoFreeSlot when all slots are taken. Session 1 is current afterwards.
void i21connectnamed(CommonState& state, std::span<const char, 18> name, std::span<const char, 18> serverDb,
                     std::span<const char, 64> serverNode, std::span<const char, 18> user,
                     const ScrambledPassword& password, bool utility, bool noLog, SessionStatus& status);
// Makes the named session current (blank: session 1), connecting it when it
// is not open; UnknownName when no slot has that name.
void i21switchsession(CommonState& state, std::span<const char, 18> name, SessionStatus& status);
// Releases every named session 2..8; session 1 is current afterwards.
void i21releaseall(CommonState& state);
