// The records of the message texts: the message cache (a sub-record of the
// CommonState), the parameter block and the preload list that callers build,
// the labels record of a data-dictionary literal reader, and the status of a
// lookup. The operations are module vin04 (session/vin04_messagetexts.h); vin03 holds
// their forms on the global pointer.
#pragma once

#include <array>
#include <cstdint>

#include "line_buffer.h"
#include "sql_packet.h"

inline constexpr int kMessageCacheEntries = 120;   // entries 1..120
inline constexpr int kMessageTextAreaSize = 3840;  // bytes of cached text lines
inline constexpr int kMessageTableTextLength = 80; // MSGTEXT of the message table
inline constexpr int kMessageParamBytes = 80;      // item bytes of a MessageParams
inline constexpr int kMessageListSlots = 120;      // slots of a MessageNumberList

inline constexpr std::int16_t kCacheNoEntry = 0x7FFF;      // end of a link, empty ring
inline constexpr std::int16_t kCacheUnused = INT16_MIN;    // 0x8000: entry not in use
inline constexpr std::int16_t kMessageRunMark = INT16_MIN; // 0x8000 in a list: a run follows

// Result of a lookup.
enum class MessageStatus : std::uint8_t {
    Found = 0,
    NotAvailable = 1, // the line holds the substitute "message not available"
    NoAccess = 2,     // the line holds the substitute "database access not available"
};

struct MessageCacheEntry {
    std::int16_t next = kCacheNoEntry; // ring (used) or free list
    std::int16_t prev = kCacheNoEntry; // ring only
    std::int16_t messageNumber = kCacheUnused;
    std::int16_t line = 0; // line of the text in the text area
};

struct MessageCache {
    std::array<char, 3> cacheLanguage{' ', ' ', ' '}; // language of the cached texts
    std::uint8_t textsReadable = 1;                   // 0 once the message table proved missing
    std::int16_t lruHead = kCacheNoEntry;             // newest entry of the ring
    std::int16_t lruTail = kCacheNoEntry;             // oldest entry of the ring
    std::int16_t freeHead = kCacheNoEntry;
    ParseId msgParseId = kBlankParseId;                                   // the prepared single-message query
    std::array<std::int16_t, 3> msgParamPos{};                            // text (output), language, number
    std::array<MessageCacheEntry, kMessageCacheEntries + 1> cacheEntry{}; // entry 0 unused
    LineBuffer textBuffer{};                                              // descriptor of the text area
    std::array<std::uint8_t, kMessageTextAreaSize> textArea{};
};

// Parameters of a message: items one after another, each a length byte and
// that many characters; the n-th "&" of a text takes the n-th item.
struct MessageParams {
    std::int16_t usedLength = 0; // 0..80
    std::array<char, kMessageParamBytes> items{};
};

// Message numbers to preload. A run of consecutive numbers takes three slots:
// kMessageRunMark, the first number, the last number.
struct MessageNumberList {
    std::int16_t count = 0; // 0..120
    std::array<std::int16_t, kMessageListSlots> numbers{};
};

// One literal reader's prepared label query and the labels it read last.
struct LiteralLabels {
    ParseId parseId = kBlankParseId;
    std::array<std::int16_t, 7> paramPos{}; // four labels, owner, literal name, language
    std::array<char, 8> sLabel{};
    std::array<char, 12> mLabel{};
    std::array<char, 18> lLabel{};
    std::array<char, 80> xlLabel{};
    std::uint8_t lookupEnabled = 1; // 0 once the literals table proved missing
};
