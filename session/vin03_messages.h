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
