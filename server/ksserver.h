// Interface of the stand-in Korval database server (server/): the transport
// entry points that rtlib's database transport calls, and the fault injection
// that tests use to shape the next reply.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rt_db.h"

// --- transport ------------------------------------------------------------

// Opens a connection to server database `db` (trimmed name). Returns transport
// code 0 and sets ref, or a non-zero code with a 40-char blank-padded text.
// A non-blank node is refused ("not started", code 1).
uint8_t KsOpen(std::string_view node, std::string_view db, uint8_t service, int32_t& ref,
               std::array<char, 40>& errtext);

// Handles one request: `packet` holds `length` bytes of request (header + text
// + data); the reply overwrites the packet; returns the reply length, or sets a
// non-zero transport code and text.
uint8_t KsExchange(int32_t ref, std::span<uint8_t> packet, int32_t length, int32_t& replylen,
                   std::array<char, 40>& errtext);

// Ends the connection: its session's open work is rolled back and its result
// tables and parse ids are dropped. An unknown ref is ignored.
void KsClose(int32_t ref);

// The three entry points in the form of rtlib's database transport (blank-
// padded node and database names cut before KsOpen). talma's main, and the
// tests that talk to this server, hand it to rtlib: RtSetDbServer(KsDbServer()).
RtDbServer KsDbServer();

// The client's interrupt byte: while it is not 0, a running statement stops
// with return code -102. Null (the default) watches nothing.
void KsSetInterruptByte(const volatile uint8_t* byte);

// --- fault injection (tests) ----------------------------------------------
// Each fault applies once, to the next reply of any connection, and is then
// cleared. KsClearFaults drops every fault not yet used.

// The next reply carries this return code (and error position 1 with `text`
// as its error text when the code is not 0) instead of the real result; the
// request is not run.
void KsInjectReturnCode(int16_t code, std::string_view text = {});

// The next reply with return code 0 carries this warning word (the header's
// error-position field) beside its real result.
void KsInjectWarning(uint16_t warnings);

// The next KsExchange fails in the transport with this non-zero code and text;
// the request is not run.
void KsInjectTransportFailure(uint8_t code, std::string_view text = "connection broken");

// The next parse id that the server hands out carries this disposition byte
// (byte 11 of the parse id, offset 10) instead of the one the statement would
// get: 0 prepared, 1 done, 2 send it again as a direct statement, 10 or 43
// refused. A parse id that is not 0 is not kept by the server.
void KsInjectParseDisposition(uint8_t disposition);

void KsClearFaults();
