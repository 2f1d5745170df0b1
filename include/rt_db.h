// Database transport of the runtime library: one connection per session, one
// request packet out and its reply back in the same packet. Implemented in
// rtlib/rttransport.cpp over the server that the program sets with
// RtSetDbServer (talma's main: the stand-in server, KsDbServer() of
// server/ksserver.h); without one RtConnect gives code 1.
//
// Transport codes: 0 ok, 1 not started, 2 too many users, 3 connection
// broken, 4 timed out, 5 and above other failures. With a non-zero code the
// 40-character text says why (blank-padded); with code 0 it is blanks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sql_packet.h"

// Opens a connection to server database `serverDb` (18 characters) on
// `serverNode` (64 characters, blank for this host) with service kind 0
// (user) or 2 (utility). Code 0: `connectionRef` names the connection.
void RtConnect(std::int32_t processId, std::span<const char> serverNode, std::span<const char> serverDb,
               std::uint8_t service, std::int32_t& connectionRef, std::array<char, 40>& errorText,
               std::uint8_t& code);

// Sends the first `length` bytes of the packet (40 + text + data). Code 0:
// the request is on its way; its reply is collected by RtReceiveReply.
// A length outside 40 .. 8,280 is refused (code 5) and nothing is sent.
void RtSendRequest(std::int32_t connectionRef, SqlPacket& packet, std::int32_t length,
                   std::array<char, 40>& errorText, std::uint8_t& code);

// Receives the reply to the last request sent on the connection into the
// packet, header included. Code 0: `replyLength` bytes are the reply. A
// receive with no request outstanding gives code 5.
void RtReceiveReply(std::int32_t connectionRef, SqlPacket& packet, std::int32_t& replyLength,
                    std::array<char, 40>& errorText, std::uint8_t& code);

// RtSendRequest and RtReceiveReply in one call, in the packet itself: the
// same codes, texts and reply, with no request left outstanding. The server
// hook answers into the packet it is given and writes nothing of it beyond
// the reply's length, nor anything when it fails, so that the packet ends as
// after the two calls.
void RtExchange(std::int32_t connectionRef, SqlPacket& packet, std::int32_t length, std::int32_t& replyLength,
                std::array<char, 40>& errorText, std::uint8_t& code);

// Closes the connection; a reply not yet received is dropped. An unknown
// reference is ignored.
void RtRelease(std::int32_t connectionRef);

// --- the server hook ---------------------------------------------------------
// The server behind the transport, set once at start-up: rtlib, the lowest
// layer, includes nothing of the server. Tests set the stand-in the same way
// or a scripted server; RtSetDbServer returns the one that was in place, and
// a default-constructed (or incomplete) RtDbServer leaves none.
struct RtDbServer {
    std::uint8_t (*open)(std::span<const char> node, std::span<const char> db, std::uint8_t service,
                         std::int32_t& ref, std::array<char, 40>& errorText) = nullptr;
    // Answers the request of `length` bytes into the same packet: its reply
    // of `replyLength` bytes, and nothing of the packet beyond it; a failure
    // leaves the packet as it was.
    std::uint8_t (*exchange)(std::int32_t ref, std::span<std::uint8_t> packet, std::int32_t length,
                             std::int32_t& replyLength, std::array<char, 40>& errorText) = nullptr;
    void (*close)(std::int32_t ref) = nullptr;
    // Given the interrupt byte before each open, so that SIGINT also stops a
    // statement the server is running; may be null.
    void (*watchInterrupt)(const volatile std::uint8_t* byte) = nullptr;
};
RtDbServer RtSetDbServer(RtDbServer server);
