// The Korval request/reply wire format, shared by the client (session/) and
// the stand-in server (server/): header offsets, item layouts, markers and
// explicit little-endian readers and writers. Nothing here casts a struct
// onto packet bytes. Offsets are 0-based; the 1-based "body positions" and
// "data positions" of the session layer are converted at its edge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sql_packet.h"

namespace kw {

// --- little-endian integers -----------------------------------------------
// The readers and writers check that the field lies inside the span: a
// reader outside it gives 0, a writer outside it writes nothing and returns
// false. Callers that must refuse bad input test Fits() first.

constexpr bool Fits(std::span<const uint8_t> b, std::size_t off, std::size_t n)
{
    return off <= b.size() && n <= b.size() - off;
}

constexpr int16_t GetI16(std::span<const uint8_t> b, std::size_t off)
{
    if (!Fits(b, off, 2)) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(b[off] | (b[off + 1] << 8)));
}
constexpr uint16_t GetU16(std::span<const uint8_t> b, std::size_t off)
{
    return static_cast<uint16_t>(GetI16(b, off));
}
constexpr int32_t GetI32(std::span<const uint8_t> b, std::size_t off)
{
    if (!Fits(b, off, 4)) return 0;
    uint32_t v = uint32_t{b[off]} | (uint32_t{b[off + 1]} << 8) | (uint32_t{b[off + 2]} << 16) |
                 (uint32_t{b[off + 3]} << 24);
    return static_cast<int32_t>(v);
}
constexpr bool PutI16(std::span<uint8_t> b, std::size_t off, int16_t v)
{
    if (!Fits(b, off, 2)) return false;
    auto u = static_cast<uint16_t>(v);
    b[off] = static_cast<uint8_t>(u & 0xFF);
    b[off + 1] = static_cast<uint8_t>(u >> 8);
    return true;
}
constexpr bool PutI32(std::span<uint8_t> b, std::size_t off, int32_t v)
{
    if (!Fits(b, off, 4)) return false;
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
    return true;
}

// --- header (offsets from the start of the packet) -------------------------

inline constexpr std::size_t kHeaderSize = kSqlHeaderSize; // 40
inline constexpr std::size_t kReservedSize = 20;           // bytes 0..19: never written by the client
inline constexpr std::size_t kOffCodeType = 20;            // uint8
inline constexpr std::size_t kOffByteOrder = 21;           // uint8: 1, 2 or 3; the client sends 2
inline constexpr std::size_t kOffKind = 22;                // int16 PacketKind
inline constexpr std::size_t kOffAppId = 24;               // 8 characters: "61112" + component code
inline constexpr std::size_t kAppIdSize = 8;
inline constexpr std::size_t kOffTextLength = 32;          // int16
inline constexpr std::size_t kOffDataLength = 34;          // int16
inline constexpr std::size_t kOffReturnCode = 36;          // int16, replies
inline constexpr std::size_t kOffErrorPos = 38;            // int16, replies
inline constexpr std::size_t kOffBody = kHeaderSize;       // body: text part, then data part
inline constexpr std::size_t kBodySize = kSqlBodySize;     // 8,240
inline constexpr std::size_t kPacketSize = kSqlPacketSize; // 8,280

inline constexpr uint8_t kByteOrderLsbFirst = 2; // the one this host writes
inline constexpr std::string_view kAppIdPrefix = "61112";

// The header fields as values.
struct Header {
    uint8_t codeType = 0;
    uint8_t byteOrderKind = kByteOrderLsbFirst;
    int16_t kind = 0;
    std::array<char, kAppIdSize> appId{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    int16_t textLength = 0;
    int16_t dataLength = 0;
    int16_t returnCode = 0;
    int16_t errorPosition = 0;
};

// Reads the header of a packet; the reserved bytes 0..19 are not read.
constexpr Header ReadHeader(std::span<const uint8_t, kPacketSize> p)
{
    Header h;
    h.codeType = p[kOffCodeType];
    h.byteOrderKind = p[kOffByteOrder];
    h.kind = GetI16(p, kOffKind);
    for (std::size_t i = 0; i < kAppIdSize; ++i) h.appId[i] = static_cast<char>(p[kOffAppId + i]);
    h.textLength = GetI16(p, kOffTextLength);
    h.dataLength = GetI16(p, kOffDataLength);
    h.returnCode = GetI16(p, kOffReturnCode);
    h.errorPosition = GetI16(p, kOffErrorPos);
    return h;
}

// Writes the header fields 20..39; the reserved bytes 0..19 are left as they are.
constexpr void WriteHeader(std::span<uint8_t, kPacketSize> p, const Header& h)
{
    p[kOffCodeType] = h.codeType;
    p[kOffByteOrder] = h.byteOrderKind;
    PutI16(p, kOffKind, h.kind);
    for (std::size_t i = 0; i < kAppIdSize; ++i) p[kOffAppId + i] = static_cast<uint8_t>(h.appId[i]);
    PutI16(p, kOffTextLength, h.textLength);
    PutI16(p, kOffDataLength, h.dataLength);
    PutI16(p, kOffReturnCode, h.returnCode);
    PutI16(p, kOffErrorPos, h.errorPosition);
}

// True when text and data lengths are not negative and fit the body together.
constexpr bool LengthsFit(int textLength, int dataLength)
{
    return textLength >= 0 && dataLength >= 0 && textLength + dataLength <= static_cast<int>(kBodySize);
}

// The length of a request or reply with these parts: header + text + data.
constexpr int32_t PacketLength(int textLength, int dataLength)
{
    return static_cast<int32_t>(kHeaderSize) + textLength + dataLength;
}

// Body offset of 1-based data position p (data part follows the text).
constexpr std::size_t DataOffset(int textLength, int p)
{
    return static_cast<std::size_t>(textLength + p - 1);
}

// --- return codes ------------------------------------------------------------

inline constexpr int16_t kRcOk = 0;
inline constexpr int16_t kRcNotFound = 100;
inline constexpr int16_t kRcParseIdUnknown = -8; // prepare again
inline constexpr int16_t kRcMustRestart = -8000; // session status 3
inline constexpr int16_t kRcReconnect = -8001;   // session status 4
inline constexpr int16_t kRcNotSent = -8888;     // receive without send (client only)
inline constexpr int16_t kRcNoTable = -4004;     // catalog table missing
inline constexpr int16_t kRcTransport = -32768;  // transport failure: text = 40-char reason

// Transport codes of the runtime library's connect/send/receive.
inline constexpr uint8_t kTcOk = 0;
inline constexpr uint8_t kTcNotStarted = 1;
inline constexpr uint8_t kTcTooManyUsers = 2;
inline constexpr uint8_t kTcBroken = 3;
inline constexpr uint8_t kTcTimeout = 4;
inline constexpr uint8_t kTcOther = 5;

inline constexpr std::size_t kTransportTextSize = 40;   // transport failure text
inline constexpr std::size_t kLocalErrorBlankEnd = 141; // body bytes 41..141 blanked behind it

// --- data items ----------------------------------------------------------------
// Every value in the data part is one defined byte (DefineByte) followed by
// the value's bytes; a NULL value's bytes are present all the same.

inline constexpr uint8_t kDefNumber = 0x00;
inline constexpr uint8_t kDefChar = 0x20;
inline constexpr uint8_t kDefNull = 0xFF;

// A DbNumber of n digits takes (n + 1) / 2 + 1 bytes; integers travel with 18.
constexpr int DbNumberBytes(int digits) { return (digits + 1) / 2 + 1; }
inline constexpr int kCountDigits = 18;
inline constexpr int kCountNumberBytes = DbNumberBytes(kCountDigits); // 10

// Result-count item: the byte 1, then a DbNumber of 18 digits. -1: unknown.
inline constexpr uint8_t kResultCountTag = 1;
inline constexpr int kResultCountItemSize = 1 + kCountNumberBytes; // 11

// Mass fetch reply: an int16 row count at the read position, then the rows.
inline constexpr int kRowCountSize = 2;
// The room for the rows of a mass fetch reply, and the rows of a length that
// fit it: client and server count the same, so that a full block is never
// taken for the last one.
inline constexpr int kFetchRowRoom =
    static_cast<int>(kBodySize) - kResultCountItemSize - kRowCountSize; // 8,227
constexpr int FetchRowsFit(int rowLength) { return rowLength > 0 ? kFetchRowRoom / rowLength : 0; }

// Fetch requests: the wanted row count is the whole data part, an int16.
inline constexpr int kFetchRowsSize = 2;

// --- parse and describe replies --------------------------------------------------
// Text part: an int16 description count at body offset 0, then the descriptions.
// Data part of a parse reply: the 12-byte ParseId first.

inline constexpr std::size_t kOffDescrCount = 0;
inline constexpr std::size_t kOffFirstDescr = 2;

// Parameter description (8 bytes).
inline constexpr int kParamInfoSize = 8;
inline constexpr int kMaxParamInfos = 1028;
inline constexpr std::size_t kParamNullAllowed = 0; // uint8: 1 when NULL is allowed
inline constexpr std::size_t kParamIoMode = 1;      // uint8: 0 IN, 1 OUT, 2 INOUT
inline constexpr std::size_t kParamDataType = 2;    // uint8 SQL data type
inline constexpr std::size_t kParamDigits = 3;      // uint8 digits or length
inline constexpr std::size_t kParamLength = 4;      // int16 length, or byte 4 fraction, byte 5 length
inline constexpr std::size_t kParamFraction = 4;
inline constexpr std::size_t kParamShortLength = 5;
inline constexpr std::size_t kParamDataPos = 6; // int16 1-based data position of the item
inline constexpr uint8_t kIoIn = 0;
inline constexpr uint8_t kIoOut = 1;
inline constexpr uint8_t kIoInOut = 2;

// Column description (24 bytes); the bytes 0..20 are read by their users.
inline constexpr int kColInfoSize = 24;
inline constexpr int kMaxColInfos = 342;
inline constexpr std::size_t kColItemLength = 21; // uint8 item length including the defined byte
inline constexpr std::size_t kColDataPos = 22;    // int16 1-based data position of the item

// --- CONNECT ---------------------------------------------------------------------
// Request data part: 0x00 + the 24-byte scrambled password (data positions
// 1..25), 0x00 + the 18-character client identifier (26..44).
inline constexpr int kScrambledSize = 24;
inline constexpr int kClientIdSize = 18;
inline constexpr int kConnectDataSize = 1 + kScrambledSize + 1 + kClientIdSize; // 44
inline constexpr int kConnectPasswordPos = 1;
inline constexpr int kConnectClientIdPos = 26;

// Reply text part, items in this order, each read only while it fits:
// owner of the local database (def + 18), catalog owner of the session
// (def + 18), user kind (def + 8), server user name (def + 18), code type
// (def 0 + 1 byte), then one byte passed over and the 256-byte code tables
// (6 when the code type is above 2, else 4).
inline constexpr int kConnNameItem = 1 + 18;
inline constexpr int kConnKindItem = 1 + 8;
inline constexpr int kConnCodeTypeItem = 2;
inline constexpr int kCodeTableSize = 256;

// --- LONG value descriptors --------------------------------------------------------

inline constexpr int kDescrShortSize = 32;
inline constexpr int kDescrLongSize = 48;
inline constexpr std::size_t kDescrOffId = 0; // 20 bytes, the server's
inline constexpr std::size_t kDescrIdSize = 20;
inline constexpr std::size_t kDescrOffValuePos = 20; // int32
inline constexpr std::size_t kDescrOffServer = 24;   // 2 bytes, the server's
inline constexpr std::size_t kDescrOffColumn = 26;   // uint8
inline constexpr std::size_t kDescrOffState = 27;    // uint8
inline constexpr std::size_t kDescrOffDataPos = 28;  // int16 1-based body position of the piece
inline constexpr std::size_t kDescrOffDataLen = 30;  // int16 piece length
inline constexpr std::size_t kDescrOffExtra = 32;    // long form: 16 bytes, the server's

inline constexpr uint8_t kMarkerShort = 0;
inline constexpr uint8_t kMarkerLong = 252;
inline constexpr uint8_t kMarkerEnd = 255;
inline constexpr int kMaxInlineLong = 254; // long-form parameter value placed inline

// Descriptor states.
inline constexpr uint8_t kLongMore = 0;
inline constexpr uint8_t kLongWhole = 1;
inline constexpr uint8_t kLongLast = 2;
inline constexpr uint8_t kLongNew = 3;
inline constexpr uint8_t kLongEndWrite = 5;
inline constexpr uint8_t kLongComplete = 6;
inline constexpr uint8_t kLongClose = 7;

// Read and write requests: empty text; the data part starts with an int16
// descriptor count; in replies the first marker is at data position 3.
inline constexpr int kDescrCountSize = 2;

} // namespace kw
