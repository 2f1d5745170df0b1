// The request/reply packet that carries every exchange with the database
// server, and the small types that travel in it. The byte layout of the
// header and of the items is in korval_wire.h; this file holds the record
// and the enumerations.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int kSqlHeaderSize = 40;                            // header bytes in front of the body
inline constexpr int kSqlBodySize = 8240;                            // command text, then the data part
inline constexpr int kSqlPacketSize = kSqlHeaderSize + kSqlBodySize; // 8,280

// One request/reply buffer: the 40-byte header, then the 8,240-byte body.
// It is an external format, so it is kept as bytes and read and written only
// through the codec of korval_wire.h.
struct SqlPacket {
    std::array<uint8_t, kSqlPacketSize> bytes{};

    std::span<uint8_t, kSqlPacketSize> all() { return bytes; }
    std::span<const uint8_t, kSqlPacketSize> all() const { return bytes; }
    std::span<uint8_t, kSqlBodySize> body()
    {
        return std::span<uint8_t, kSqlPacketSize>(bytes).subspan<kSqlHeaderSize>();
    }
    std::span<const uint8_t, kSqlBodySize> body() const
    {
        return std::span<const uint8_t, kSqlPacketSize>(bytes).subspan<kSqlHeaderSize>();
    }
};

// Message kind of a request (int16 in the header). The session layer passes
// the value through unchanged, so kinds without a name here (the save/restore
// and query-tool kinds 5, 7, 15, 500..504, ...) are written as
// static_cast<PacketKind>(n).
enum class PacketKind : int16_t {
    Statement = 0,     // statement text without parameters; CONNECT and RELEASE of a user session
    Parse = 1,         // statement with ? parameters; the reply brings a ParseId and descriptions
    Execute = 2,       // command text = ParseId; data = input values at their positions
    SettingsRead = 3,  // catalog reads of the user settings and the parameter sets
    ProcedureText = 3, // a database procedure call sent as its text (call kind 3)
    Utility = 4,       // CONNECT and RELEASE of a utility session; a save/restore request
    Service = 9,       // code-table load and query-tool requests
    CurrentUser = 15,  // CURRENT USER: the session's user changes
    PutLong = 28,      // write LONG values in pieces
    GetLong = 29,      // read LONG values in pieces
};

// State of one packet: Idle -> Building (initpacket) -> Sent (sendrequest)
// -> Idle (receivereply).
enum class PacketState : uint8_t {
    Idle = 0,     // a new request may be started
    Building = 1, // text and data may be appended; the request may be sent
    Sent = 2,     // the reply may be received
};

// The byte in front of every value item in the data part.
enum class DefineByte : uint8_t {
    Number = 0x00, // numbers, parse identifiers, binary values: anything not a character value
    Char = 0x20,   // a character value
    Null = 0xFF,   // NULL: the value's bytes are still present
};

constexpr uint8_t DefineValue(DefineByte b) { return static_cast<uint8_t>(b); }

// 12-byte identifier of a prepared statement. Bytes 1..4 are the server
// session id of the connection that prepared it; all blanks means "nothing
// prepared".
inline constexpr int kParseIdSize = 12;
using ParseId = std::array<uint8_t, kParseIdSize>;

inline constexpr ParseId kBlankParseId = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
