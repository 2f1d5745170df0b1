// vin04: message texts on the CommonState: the message cache, lookups in the
// message table SYSDBA.SYSMESSAGES in the user's language, the "&"
// placeholders, the texts of session statuses, preloading lists of numbers,
// the language test, the labels of data-dictionary literals, and the
// send-and-receive with reconnect that their catalog reads use.
//
// The message and label reads run on the spare packet, so a request that the
// caller is building survives them; the language test runs on the current
// packet. Message lines are 141 characters, blank padded.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "message_cache.h"

std::int32_t i04linkcheck();

// Sends the current packet and receives its reply. A lost connection (status
// Broken or ReconnectNeeded) at either step is connected again; with resend
// the kept request is then sent again, at most kMaxExchangeTries times in
// all. Without resend (a unit of work that the lost connection rolled back,
// which the caller redoes) and after the last try, the exchange ends with
// return code -8888 (not sent) on the new connection; reconnected tells
// that a reconnect took place.
inline constexpr int kMaxExchangeTries = 5;
void i04exchange(CommonState& state, bool resend, SessionStatus& status, std::int16_t& returnCode,
                 std::int16_t& errorPosition, bool& reconnected);
// i04exchange with resend.
void i04sendreceive(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                    std::int16_t& errorPosition);

// ---- the parts of the record that the lookups use --------------------------

// The message cache of the record.
MessageCache& i04cache(CommonState& state);
// The user setting LANGUAGE (3 characters), and its assignment.
std::array<char, 3> i04language(const CommonState& state);
void i04setlanguage(CommonState& state, std::span<const char, 3> language);

// ---- lookups -----------------------------------------------------------------

// Message `number` with its placeholders filled from `params`. Found: the
// text with every "&" and the character after it replaced by the next item
// (two blanks when none is left). Not found: the substitute line, followed
// by the parameter texts when the status is NotAvailable. A cache in another
// language than the setting is reloaded first.
void i04getmessage(CommonState& state, std::int16_t number, const MessageParams& params,
                   std::array<char, 141>& line, MessageStatus& status);
// The same without parameters: the text as it stands.
void i04rawmessage(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                   MessageStatus& status);
inline void i04rawmessage1(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                           MessageStatus& status)
{
    i04rawmessage(state, number, line, status);
}

// The text of a session status (blank for Ok); the reply's return-code line
// is appended when the current packet holds a non-zero return code.
void i04statustext(CommonState& state, SessionStatus status, std::array<char, 141>& line);

// Table reads on, no prepared query, no cache language, an empty cache.
void i04initmessages(CommonState& state);
// Empties the cache: every entry free, the text area empty.
void i04resetcache(CommonState& state);
// From the cache only; a hit becomes the newest entry. A miss gives a blank
// line and NotAvailable.
void i04cachelookup(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                    MessageStatus& status);
// From the message table (then into the cache); not found gives the
// substitute line with NotAvailable, or NoAccess when the session is down.
void i04readmessage(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                    MessageStatus& status);
// Stores a text (cut at its last non-blank, at most 141 characters) as the
// newest entry; the oldest entries make room when needed.
void i04cachestore(CommonState& state, std::int16_t number, std::span<const char> text);
// The substitute line: the number from column 1, "message not available"
// (NotAvailable) or "database access not available" (NoAccess) from column
// 10; upper-cased on a double-byte terminal.
void i04nomessage(CommonState& state, std::int16_t number, std::array<char, 141>& line, MessageStatus status);
// The same without a record (never upper-cased).
void i04nomessage(std::int16_t number, std::array<char, 141>& line, MessageStatus status);

// ---- placeholders ----------------------------------------------------------

void i04substparams(const MessageParams& params, std::array<char, 141>& line);
// Every "&" of the first 80 characters and the character after it become the
// 20-character number field; the line is blank behind the result.
void i04substnumber(std::int16_t number, std::array<char, 141>& line);

// ---- preloading ------------------------------------------------------------

// Loads the listed messages that are not cached with one query.
void i04preloadmessages(CommonState& state, const MessageNumberList& list);
// Adds a number, extending a run of consecutive numbers where it can; a full
// list ignores it. A list whose count lies outside 0..120 is left alone.
void i04listadd(std::int16_t number, MessageNumberList& list);
inline void i04addmsgnumber(std::int16_t number, MessageNumberList& list) { i04listadd(number, list); }
// Adds the numbers first..last one by one.
void i04addmsgrange(std::int16_t first, std::int16_t last, MessageNumberList& list);

// ---- language test and literal labels --------------------------------------

// True when the message table holds texts in that language (current packet).
void i04languageexists(CommonState& state, std::span<const char, 3> language, bool& ok);
// The four labels of a literal in the user's language, for the owner or else
// for PUBLIC; blank when there are none or the lookup fails.
void i04literallabels(CommonState& state, std::span<const char, 18> owner,
                      std::span<const char, 18> literalName, LiteralLabels& labels);
