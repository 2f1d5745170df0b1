// vin03: the message operations on the global CommonState (gCommonState),
// used by callers in every subsystem. Each forwards to vin04; see vin04_messagetexts.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "message_cache.h"

std::int32_t i03linkcheck();

// Message n with its placeholders filled from the parameters.
void i03getmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                   MessageStatus& status);
// The text of the current session's status.
void i03statustext(std::array<char, 141>& line);
// Message handling from the start: table reads on, an empty cache.
void i03initmessages();
// Message n with every "&" (and the character after it) replaced by the
// 20-character field of `value`; not found: the substitute line.
void i03msgwithnumber(std::int16_t number, std::int16_t value, std::array<char, 141>& line,
                      MessageStatus& status);
void i03literallabels(std::span<const char, 18> owner, std::span<const char, 18> literalName,
                      LiteralLabels& labels);
void i03preloadmessages(const MessageNumberList& list);
// Empties a list.
void i03clearmsglist(MessageNumberList& list);
void i03addmsgrange(std::int16_t first, std::int16_t last, MessageNumberList& list);
void i03addmsgnumber(std::int16_t number, MessageNumberList& list);
void i03languageexists(std::span<const char, 3> language, bool& ok);

// Thin names over vin04 for the record behind the global pointer.
void i03rawmessage(std::int16_t number, std::array<char, 141>& line, MessageStatus& status);
void i03rawmessage1(std::int16_t number, std::array<char, 141>& line, MessageStatus& status);
void i03cachestore(std::int16_t number, std::span<const char> text);
void i03substparams(const MessageParams& params, std::array<char, 141>& line);
// Message number + 30000 in the language DB2, without parameters; the
// LANGUAGE setting is DB2 for the read and restored afterwards. A number
// whose message number would pass 32767 is not available.
void i03db2message(std::int16_t number, std::array<char, 141>& line, MessageStatus& status);
// Message n with its parameters; a found text gets n (i03numberedmessage) or
// -n (i03negnumberedmessage) and a blank in front, cut at column 141.
void i03numberedmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                        MessageStatus& status);
void i03negnumberedmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                           MessageStatus& status);
