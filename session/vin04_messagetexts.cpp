// vin04: message texts on the CommonState, and send-and-receive with reconnect.
#include "vin04_messagetexts.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include "korval_wire.h"
#include "vin21_session.h"
#include "vin32_codetables.h"
#include "vsp10_moves.h"
#include "vsp40_numconvert.h"
#include "vsp41_tonumber.h"

namespace {

using Line = std::array<char, 141>;
// Finds message texts by number, first in a cache inside the CommonState and then in the table
// SYSDBA.SYSMESSAGES, and shapes them into 141-character lines with their placeholders filled. The
// cache has two parts that must change together: a ring of entries in order of use, and a packed
// text area whose line numbers the entries hold. Table reads run on the other request packet
// through SparePacket, and a reply that the table is missing switches further reads off until
// i04initmessages runs. Lookups compare the cache's language with the setting first and reload
// when they differ. The same request helpers also serve the language test and the literal labels.
constexpr int kLineLength = 141;
constexpr int kEntryHeader = 2;           // length byte and indent byte of a text line
// An empty text still occupies one byte of the text area, and this value in it tells getLine to
// leave the line blank.
constexpr std::uint8_t kEmptyText = 0xFF; // the stored form of an empty text
constexpr int kMaxLabelTries = 5;         // label query rounds while the server answers -1
constexpr std::int16_t kRcLabelRetry = -1;

bool lost(SessionStatus s) { return s == SessionStatus::Broken || s == SessionStatus::ReconnectNeeded; }

// ---- the record's message part ------------------------------------------------

// Every entry free and linked in order, the ring and the text area empty.
void resetCache(MessageCache& mc)
{
    mc.textBuffer = LineBuffer{};
    mc.textBuffer.capacity = kMessageTextAreaSize;
    // Entries count from 1. A free entry uses only `next`, and the last one ends the free list
    // with kCacheNoEntry.
    for (std::int16_t k = 1; k <= kMessageCacheEntries; ++k) {
        MessageCacheEntry& x = mc.cacheEntry[static_cast<std::size_t>(k)];
        x.next = k < kMessageCacheEntries ? static_cast<std::int16_t>(k + 1) : kCacheNoEntry;
        x.prev = kCacheNoEntry;
        x.messageNumber = kCacheUnused;
        x.line = 0;
    }
    mc.freeHead = 1;
    mc.lruHead = mc.lruTail = kCacheNoEntry;
}

// The terminal's double-byte mode; the screen state does not carry one yet.
bool doubleByteTerminal(const CommonState&) { return false; }

// ---- small texts ---------------------------------------------------------------

bool blankId(const ParseId& id)
{
    return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == ' '; });
}

int trimmedLength(std::span<const char> text)
{
    int n = static_cast<int>(text.size());
    while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    return n;
}

// A 16-bit number as a 20-character field: left-aligned, a minus sign in
// front of negative numbers.
std::array<char, 20> numberField(std::int32_t number)
{
    std::array<char, 20> field;
    field.fill(' ');
    // A 32-bit number needs at most 11 characters with its sign, so 20 always suffice and the
    // result needs no check.
    std::to_chars(field.data(), field.data() + field.size(), number);
    return field;
}

// Writes text from 0-based column `col` on, cut at the end of the line.
void putAt(Line& line, int col, std::string_view text)
{
    for (char c : text) {
        if (col >= kLineLength) break;
        line[static_cast<std::size_t>(col++)] = c;
    }
}

void upperLine(const CommonState& state, Line& line)
{
    // Source and target are the same line, so the conversion is done in place; columns count from
    // 1 here.
    i32uppertext(state.codeType, state.codeTables, line, 1, line, 1, kLineLength);
}

bool sessionOpen(const CommonState& state)
{
    const int cs = state.currentSession;
    // The range test must stand before the array access: a session number outside 1 to
    // kMaxSessions counts as closed.
    return cs >= 1 && cs <= kMaxSessions && state.sessionOpen[cs] != 0;
}

SessionStatus sessionStatus(const CommonState& state)
{
    const int cs = state.currentSession;
    return cs >= 1 && cs <= kMaxSessions ? state.sessionStatus[cs] : SessionStatus::NotStarted;
}

// ---- request pieces -----------------------------------------------------------

// Appends the text blank-padded (or cut) to `width` characters.
void putPiece(CommonState& state, std::string_view text, int width)
{
    // The piece is 64 characters long, so `width` must not exceed 64. The padding separates words
    // of the statement, so a text without its own trailing blank needs a width larger than its
    // length.
    std::array<char, 64> piece;
    piece.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), piece.size()), piece.begin());
    i21puttext4k(state, piece, width);
}

void putText(CommonState& state, std::string_view text)
{
    i21puttext4k(state, text, static_cast<std::int32_t>(text.size()));
}

// Appends a 3-character value as an SQL string literal, its quotes doubled.
void putLiteral3(CommonState& state, std::span<const char, 3> value)
{
    // Three quotes are the longest case: 6 characters once doubled, plus the 2 enclosing quotes,
    // fill the 8 bytes exactly. The value D'E becomes 'D''E'.
    std::array<char, 8> literal{};
    std::size_t n = 0;
    literal[n++] = '\'';
    for (char c : value) {
        literal[n++] = c;
        if (c == '\'') literal[n++] = '\'';
    }
    literal[n++] = '\'';
    i21puttext4k(state, literal, static_cast<std::int32_t>(n));
}

// The data position of parameter n of a parse reply; 0 when the reply has
// no usable description for it.
std::int16_t paramPosition(const CommonState& state, std::int32_t n)
{
    std::array<std::uint8_t, 8> info{};
    bool ok = false;
    i21getparaminfo(state, n, info, ok);
    if (!ok) return 0;
    const std::int16_t p = kw::GetI16(info, kw::kParamDataPos);
    // Room for the parse id and an 80-byte item behind the position.
    constexpr int kLastUsable = kSqlBodySize - kParseIdSize - kMessageTableTextLength - 1;
    // Data positions count from 1, which leaves 0 free to mean unusable. The upper bound keeps a
    // later parameter write inside the packet's body.
    return p >= 1 && p <= kLastUsable ? p : 0;
}

// Sends the parse request built in the packet. The parse id is blank until
// the parse succeeded and the first N parameters have usable positions; a
// missing table clears `tableReadable`.
template <std::size_t N>
bool sendParse(CommonState& state, ParseId& parseId, std::array<std::int16_t, N>& positions,
               std::uint8_t& tableReadable)
{
    SessionStatus st = SessionStatus::Ok;
    // With this start value, an exchange that ends without a reply is not taken for return code 0.
    std::int16_t rc = kw::kRcNotSent;
    std::int16_t errorPosition = 0;
    i04sendreceive(state, st, rc, errorPosition);
    // Blanked before the tests, so that each early return leaves an id that makes the caller
    // prepare again.
    parseId = kBlankParseId;
    if (st != SessionStatus::Ok) return false;
    if (rc == kw::kRcNoTable) tableReadable = 0;
    if (rc != 0) return false;
    // The id stays local until the positions are checked. A failure in the loop may leave some
    // positions changed, but the blank parse id keeps them from being used.
    ParseId id{};
    if (!i21getparseid(state, id)) return false;
    for (std::size_t n = 1; n <= N; ++n) {
        const std::int16_t p = paramPosition(state, static_cast<std::int32_t>(n));
        if (p == 0) return false;
        // Parameters count from 1 and the array from 0: parameter 5 of the label query, the owner,
        // lands in positions[4].
        positions[n - 1] = p;
    }
    parseId = id;
    return true;
}

// True while a nested request holds the other packet: both packets are then
// in use, and a lookup answers from the cache alone.
bool nestedRequest(const CommonState& state) { return state.packetSwapped != 0; }

// Makes a nested request on the other packet for its lifetime.
class SparePacket {
public:
    explicit SparePacket(CommonState& state)
        : state_(state)
    {
        i21swappacket(state_, 0);
    }
    // Swapping back in the destructor covers the early returns of the functions that hold a
    // SparePacket.
    ~SparePacket() { i21swappacket(state_, 1); }
    // A copy would swap the packets back a second time.
    SparePacket(const SparePacket&) = delete;
    SparePacket& operator=(const SparePacket&) = delete;

private:
    CommonState& state_;
};

// ---- the text area: one line per cached text -----------------------------------
// Entries as in a line buffer of header length 2: entry length, indent (the
// leading blanks, not stored), the stored text.

// 0-based offset of line n's entry; -1 when there is none.
int lineOffset(const MessageCache& mc, int n)
{
    if (n < 1 || n > mc.textBuffer.count) return -1;
    int offset = 0;
    for (int k = 1; k < n; ++k) offset += mc.textArea[static_cast<std::size_t>(offset)];
    return offset;
}

// Appends the text as a new last line; false when it does not fit.
bool appendLine(MessageCache& mc, std::span<const char> text, std::int16_t& lineNumber)
{
    int indent = 0;
    while (indent < static_cast<int>(text.size()) && text[static_cast<std::size_t>(indent)] == ' ') {
        ++indent;
    }
    const auto stored = text.subspan(static_cast<std::size_t>(indent));
    // A text of blanks alone has nothing left to store and takes one byte for the kEmptyText mark.
    const int storedLength = stored.empty() ? 1 : static_cast<int>(stored.size());
    // Two blanks and "ABC" need 5 bytes: length 5, indent 2 and the three letters. A 141-character
    // text needs 143, which still fits the length byte.
    const int need = kEntryHeader + storedLength;
    LineBuffer& b = mc.textBuffer;
    // Nothing has been changed at this point, so i04cachestore can evict an entry and try the same
    // text again.
    if (b.used + need > b.capacity) return false;
    const auto at = static_cast<std::size_t>(b.used);
    mc.textArea[at] = static_cast<std::uint8_t>(need);
    mc.textArea[at + 1] = static_cast<std::uint8_t>(stored.empty() ? 0 : indent);
    if (stored.empty()) {
        mc.textArea[at + 2] = kEmptyText;
    } else {
        // s10mv counts positions from 1, hence the extra 1 on the 0-based offset.
        s10mv(stored, 1, mc.textArea, b.used + kEntryHeader + 1, storedLength);
    }
    b.used = static_cast<std::int16_t>(b.used + need);
    ++b.count;
    lineNumber = b.count;
    return true;
}

// Line n into the line, blank from the text's end on.
void getLine(const MessageCache& mc, int n, Line& line)
{
    line.fill(' ');
    const int offset = lineOffset(mc, n);
    if (offset < 0) return;
    const int storedLength = mc.textArea[static_cast<std::size_t>(offset)] - kEntryHeader;
    const int indent = mc.textArea[static_cast<std::size_t>(offset) + 1];
    // Without this test the mark itself would appear as a character of the message.
    if (storedLength == 1 && mc.textArea[static_cast<std::size_t>(offset) + 2] == kEmptyText) return;
    // Indent and text together may not pass column 141.
    const int length = std::min(storedLength, kLineLength - indent);
    if (length > 0) s10mv(mc.textArea, offset + kEntryHeader + 1, line, indent + 1, length);
}

void deleteLine(MessageCache& mc, int n)
{
    const int offset = lineOffset(mc, n);
    if (offset < 0) return;
    LineBuffer& b = mc.textBuffer;
    const int length = mc.textArea[static_cast<std::size_t>(offset)];
    const int behind = b.used - offset - length;
    if (behind > 0) s10mv(mc.textArea, offset + length + 1, mc.textArea, offset + 1, behind);
    b.used = static_cast<std::int16_t>(b.used - length);
    --b.count;
}

// ---- the ring of used entries ------------------------------------------------------

bool validEntry(std::int16_t e) { return e >= 1 && e <= kMessageCacheEntries; }

MessageCacheEntry& entryOf(MessageCache& mc, std::int16_t e)
{
    return mc.cacheEntry[static_cast<std::size_t>(e)];
}

void unlink(MessageCache& mc, std::int16_t e)
{
    MessageCacheEntry& x = entryOf(mc, e);
    // A single entry is its own neighbour, so there is nothing to relink and the ring becomes
    // empty. The entry must be in the ring when this is called, because the other branch follows
    // both its links.
    if (mc.lruHead == e && mc.lruTail == e) {
        mc.lruHead = mc.lruTail = kCacheNoEntry;
    } else {
        entryOf(mc, x.prev).next = x.next;
        entryOf(mc, x.next).prev = x.prev;
        // Head and tail move on only if they named the removed entry; in the middle of the ring
        // they stay.
        if (mc.lruHead == e) mc.lruHead = x.next;
        if (mc.lruTail == e) mc.lruTail = x.prev;
    }
    x.next = x.prev = kCacheNoEntry;
}

void pushFront(MessageCache& mc, std::int16_t e)
{
    MessageCacheEntry& x = entryOf(mc, e);
    if (mc.lruHead == kCacheNoEntry) {
        // A lone entry points to itself both ways, which keeps the ring closed for the next
        // insertion.
        x.next = x.prev = e;
        mc.lruHead = mc.lruTail = e;
        return;
    }
    x.next = mc.lruHead;
    x.prev = mc.lruTail;
    // Both old ends must be linked to the new entry before lruHead changes; afterwards the former
    // head could no longer be reached through it.
    entryOf(mc, mc.lruHead).prev = e;
    entryOf(mc, mc.lruTail).next = e;
    mc.lruHead = e;
}

// Drops the least recently used entry and its line.
void evictOldest(MessageCache& mc)
{
    // The ring must not be empty; i04cachestore tests the tail before it calls this.
    const std::int16_t e = mc.lruTail;
    MessageCacheEntry& x = entryOf(mc, e);
    const std::int16_t gone = x.line;
    deleteLine(mc, gone);
    for (std::int16_t k = 1; k <= kMessageCacheEntries; ++k) {
        MessageCacheEntry& y = entryOf(mc, k);
        if (y.messageNumber != kCacheUnused && y.line > gone) --y.line;
    }
    // The entry has to leave the ring before its `next` is reused for the free list, because
    // unlink reads that link.
    unlink(mc, e);
    x.messageNumber = kCacheUnused;
    x.line = 0;
    x.next = mc.freeHead;
    mc.freeHead = e;
}

// The entry holding the number, or kCacheNoEntry.
std::int16_t findEntry(MessageCache& mc, std::int16_t number)
{
    std::int16_t e = mc.lruHead;
    // The step limit ends the walk even if the links never lead back to the head. The search
    // leaves the order alone; i04cachelookup moves a hit to the front.
    for (int steps = 0; validEntry(e) && steps < kMessageCacheEntries; ++steps) {
        const MessageCacheEntry& x = entryOf(mc, e);
        if (x.messageNumber == kCacheUnused) break;
        if (x.messageNumber == number) return e;
        e = x.next;
        if (e == mc.lruHead) break;
    }
    return kCacheNoEntry;
}

// The cached numbers from the newest to the oldest, as a preload list.
MessageNumberList cachedNumbers(MessageCache& mc)
{
    MessageNumberList list;
    std::int16_t e = mc.lruHead;
    for (int steps = 0; validEntry(e) && steps < kMessageCacheEntries; ++steps) {
        const MessageCacheEntry& x = entryOf(mc, e);
        if (x.messageNumber == kCacheUnused) break;
        // i04listadd joins numbers only when they rise by one, so 3 followed by 4 becomes a run
        // while 4 followed by 3 stays two single numbers.
        i04listadd(x.messageNumber, list);
        e = x.next;
        if (e == mc.lruHead) break;
    }
    return list;
}

// When the cached texts are not in the setting's language: reload the cached
// numbers in the setting's language.
void checkLanguage(CommonState& state)
{
    MessageCache& mc = i04cache(state);
    const std::array<char, 3> language = i04language(state);
    if (mc.cacheLanguage == language) return;
    // The numbers must be collected before the reset, which marks each entry unused.
    const MessageNumberList list = cachedNumbers(mc);
    i04resetcache(state);
    // Set before the reload, so a reload that brings nothing is not repeated at each lookup;
    // missing messages are then read one at a time.
    mc.cacheLanguage = language;
    i04preloadmessages(state, list);
}

void lookup(CommonState& state, std::int16_t number, Line& line, MessageStatus& status)
{
    i04cachelookup(state, number, line, status);
    // On a miss, i04readmessage fills the line and sets the status again, with either the text or
    // the substitute line.
    if (status != MessageStatus::Found) i04readmessage(state, number, line, status);
}

// ---- the single-message query ------------------------------------------------------

bool prepareMessageQuery(CommonState& state, MessageCache& mc)
{
    i21initpacket(state, PacketKind::Parse);
    // Parameters are numbered as they appear: :MSG_TEXT, :L and :MSG_NR take positions 0, 1 and 2
    // of msgParamPos. executeMessageQuery relies on this order when it places the language and the
    // number.
    putPiece(state, "SELECT DIRECT MSGTEXT  INTO :MSG_TEXT   ", 40);
    putPiece(state, "FROM ", 5);
    putPiece(state, " SYSDBA.SYSMESSAGES", 40);
    putPiece(state, "KEY LANGUAGE = :L  ,  MSGNO = :MSG_NR   ", 40);
    // The positions change only with a successful parse.
    std::array<std::int16_t, 3> positions{};
    if (!sendParse(state, mc.msgParseId, positions, mc.textsReadable)) return false;
    mc.msgParamPos = positions;
    return true;
}

void executeMessageQuery(CommonState& state, const MessageCache& mc, std::int16_t number, SessionStatus& st,
                         std::int16_t& rc)
{
    i21initpacket(state, PacketKind::Execute);
    i21putparseid(state, mc.msgParseId);
    const std::array<char, 3> language = i04language(state);
    i21putchardata(state, language, mc.msgParamPos[1], 3, false);
    std::array<std::uint8_t, kDbNumberBytes> value{};
    NumResult result = NumResult::exact;
    s41int2tonum(value, 1, kDbNumberMaxDigits, 0, number, result);
    i21putdata(state, value, mc.msgParamPos[2], 5, false);
    st = SessionStatus::Ok;
    rc = kw::kRcNotSent;
    // The plain send is used instead of i04sendreceive because a reconnect calls for a new parse
    // id and a rebuilt packet, not a resend of this one; queryMessage takes care of that.
    i21sendrequest(state, st);
    if (st != SessionStatus::Ok) return;
    std::int16_t errorPosition = 0;
    i21receivereply(state, st, rc, errorPosition);
}

// Reads message `number` from the table into `text`; false when it is not
// there or cannot be read. One reconnect and one new prepare at most.
bool queryMessage(CommonState& state, MessageCache& mc, std::int16_t number,
                  std::array<char, kMessageTableTextLength>& text)
{
    // Each flag lets its own retry happen once, so the loop runs the query at most three times.
    bool reconnected = false;
    bool preparedAgain = false;
    for (;;) {
        // A parse id left from an earlier lookup is used again; the statement is parsed only when
        // the id is blank.
        if (blankId(mc.msgParseId) && !prepareMessageQuery(state, mc)) return false;
        SessionStatus st = SessionStatus::Ok;
        std::int16_t rc = 0;
        executeMessageQuery(state, mc, number, st, rc);
        if (lost(st)) {
            // Cleared even when this call gives up, so that the next lookup prepares the statement
            // on the connection it finds.
            mc.msgParseId = kBlankParseId;
            if (reconnected) return false;
            reconnected = true;
            i21reconnect(state, st);
            if (st != SessionStatus::Ok) return false;
            continue;
        }
        if (st != SessionStatus::Ok) return false;
        if (rc == 0) {
            // The result count precedes the column value in the reply and must be passed over
            // first.
            i21skipresultcount(state);
            bool isNull = false;
            i21nextvalue(state, kMessageTableTextLength, text, isNull);
            // A null text still counts as found and is shown as a blank message.
            if (isNull) text.fill(' ');
            return true;
        }
        if (rc == kw::kRcNoTable) {
            mc.textsReadable = 0;
            return false;
        }
        // The server does not know the statement, so it is parsed once more. A second such answer
        // falls through to the failure below.
        if (rc == kw::kRcParseIdUnknown && !preparedAgain) {
            preparedAgain = true;
            mc.msgParseId = kBlankParseId;
            continue;
        }
        return false;
    }
}

// ---- preloading ------------------------------------------------------------------------

struct NumberRun {
    std::int16_t first;
    std::int16_t last;
};

// Calls f(first, last) for each run and f(n, n) for each single number, in
// list order; `isRun` tells them apart.
template <class F> void forEachItem(const MessageNumberList& list, F f)
{
    // The count is brought into the range of the slots, so a damaged list cannot lead to reads
    // outside the array.
    const int count = std::clamp<int>(list.count, 0, kMessageListSlots);
    for (int i = 0; i < count;) {
        const auto at = [&](int k) { return list.numbers[static_cast<std::size_t>(k)]; };
        // A mark and the two numbers behind it form a run: mark, 3, 7, 12 gives the run 3 to 7 and
        // then the single number 12. A mark without two numbers behind it is skipped, and a number
        // that follows it counts as single.
        if (at(i) == kMessageRunMark && i + 2 < count) {
            f(NumberRun{at(i + 1), at(i + 2)}, true);
            i += 3;
        } else {
            if (at(i) != kMessageRunMark) f(NumberRun{at(i), at(i)}, false);
            ++i;
        }
    }
}

// The listed numbers that are not cached.
MessageNumberList uncachedNumbers(MessageCache& mc, const MessageNumberList& list)
{
    std::array<std::int16_t, kMessageCacheEntries> cached{};
    std::size_t n = 0;
    for (std::int16_t k = 1; k <= kMessageCacheEntries; ++k) {
        const std::int16_t number = entryOf(mc, k).messageNumber;
        if (number != kCacheUnused) cached[n++] = number;
    }
    const auto known = std::span(cached).first(n);
    // binary_search below needs the numbers in order, while the entries hold them in no particular
    // one.
    std::sort(known.begin(), known.end());
    MessageNumberList out;
    forEachItem(list, [&](NumberRun r, bool) {
        // The counter has 32 bits so that a run ending at 32767 can pass its end and stop.
        for (std::int32_t a = r.first; a <= r.last; ++a) {
            const auto number = static_cast<std::int16_t>(a);
            // Adding one by one forms the runs anew: the run 3 to 7 with 5 already cached becomes
            // the runs 3 to 4 and 6 to 7.
            if (!std::binary_search(known.begin(), known.end(), number)) i04listadd(number, out);
        }
    });
    return out;
}

void putNumber(CommonState& state, std::int16_t number)
{
    const std::array<char, 20> field = numberField(number);
    // Ten characters are enough, since a 16-bit number takes at most 6 with its sign.
    i21puttext4k(state, field, 10);
}

// The statement that makes SYSMESSAGES_RESULT of the listed numbers.
void buildPreload(CommonState& state, const MessageNumberList& list)
{
    // The list must hold at least one item, or the parentheses of the condition would stay empty;
    // i04preloadmessages checks this first.
    i21initpacket(state, PacketKind::Statement);
    putPiece(state, "SELECT ", 7);
    // This is the result name that i04preloadmessages later fetches from; the two must agree.
    putPiece(state, "SYSMESSAGES_RESULT", 18);
    putPiece(state, " (MSGNO, MSGTEXT) FROM", 25);
    putPiece(state, " SYSDBA.SYSMESSAGES", 40);
    putPiece(state, " WHERE LANGUAGE =", 40);
    putLiteral3(state, i04language(state));
    // The parentheses keep the language condition in force for each of the alternatives joined by
    // OR.
    putPiece(state, " AND (", 7);
    bool runs = false;
    // The list is walked twice, runs first, so that the single numbers can share one IN list. A
    // run 3 to 7 with 12 and 15 gives MSGNO BETWEEN 3 AND 7 OR MSGNO IN (12,15), apart from the
    // padding.
    forEachItem(list, [&](NumberRun r, bool isRun) {
        if (!isRun) return;
        if (runs) putPiece(state, " OR", 5);
        putPiece(state, " MSGNO BETWEEN", 20);
        putNumber(state, r.first);
        putPiece(state, " AND", 5);
        putNumber(state, r.last);
        runs = true;
    });
    bool singles = false;
    forEachItem(list, [&](NumberRun r, bool isRun) {
        if (isRun) return;
        if (!singles) {
            if (runs) putPiece(state, " OR", 5);
            putPiece(state, " MSGNO IN (", 12);
        } else {
            putText(state, ",");
        }
        putNumber(state, r.first);
        singles = true;
    });
    if (singles) putText(state, ")");
    putText(state, ")");
}

// Takes the rows of the mass-fetch reply into the cache.
void storeFetchedRows(CommonState& state)
{
    constexpr int kNumberBytes = 4; // a 5-digit number
    // Each value has one byte in front of it, so a row with an 80-character text takes 1 + 4 + 1 +
    // 80 = 86 bytes.
    constexpr int kRowBytes = 1 + kNumberBytes + 1 + kMessageTableTextLength;
    i21skipresultcount(state);
    std::int16_t count = 0;
    i21fetchcount(state, count);
    const int unread = kw::GetI16(state.current().all(), kw::kOffDataLength);
    // Takes the smallest of the reported row count, the whole rows the data length has room for
    // and the number of cache entries, so that a short reply is not read past its end.
    const int rows = std::min({static_cast<int>(count), unread / kRowBytes, kMessageCacheEntries});
    MessageCache& mc = i04cache(state);
    for (int row = 0; row < rows; ++row) {
        std::array<std::uint8_t, kNumberBytes> numberBytes{};
        std::array<char, kMessageTableTextLength> text{};
        bool numberNull = false;
        bool textNull = false;
        i21nextvalue(state, kNumberBytes, numberBytes, numberNull);
        i21nextvalue(state, kMessageTableTextLength, text, textNull);
        // Skipped only after both values were read, so that the next row starts at its own number.
        if (numberNull) continue;
        std::int16_t number = 0;
        NumResult result = NumResult::exact;
        s40numtoint2(numberBytes, 1, 5, number, result);
        // A number that does not convert exactly to 16 bits cannot be a message number, and its
        // row is left out.
        if (result != NumResult::exact) continue;
        if (textNull) text.fill(' ');
        // i04cachestore does not look for duplicates, so a number that is already cached must be
        // held back here.
        if (findEntry(mc, number) == kCacheNoEntry) i04cachestore(state, number, text);
    }
}

// ---- literal labels ----------------------------------------------------------------------

bool prepareLabelQuery(CommonState& state, LiteralLabels& labels)
{
    i21initpacket(state, PacketKind::Parse);
    putPiece(state, "SELECT S_LABEL, M_LABEL,", 25);
    putPiece(state, "L_LABEL, XL_LABEL", 20);
    // The four labels are parameters 1 to 4, followed by owner, name and language as 5 to 7.
    // runLabelQuery addresses them as paramPos[0] to paramPos[6], so the order of the statement
    // must not change alone.
    putPiece(state, "INTO  :s, :m, :l, :x", 21);
    putPiece(state, "FROM \"VARDEN\".LITERALS", 28);
    putPiece(state, "WHERE OWNER = :auth", 25);
    putPiece(state, "AND LITERALNAME = :name", 25);
    putPiece(state, "AND LANGUAGE = :lang", 20);
    // If the table is missing, sendParse clears lookupEnabled, and later calls with the same
    // `labels` return blank labels without a request.
    return sendParse(state, labels.parseId, labels.paramPos, labels.lookupEnabled);
}

template <std::size_t N>
void readLabel(const CommonState& state, std::int16_t position, std::array<char, N>& label)
{
    bool isNull = false;
    i21getvalue(state, static_cast<std::int32_t>(N), position, label, isNull);
    // A null label reads as blanks, the same as a label that was not found.
    if (isNull) label.fill(' ');
}

// Done means only that no further round is needed. It also covers failures, after which the labels
// are still blank.
enum class LabelOutcome : std::uint8_t { Done, PrepareAgain };

LabelOutcome runLabelQuery(CommonState& state, LiteralLabels& labels, std::span<const char, 18> owner,
                           std::span<const char, 18> literalName)
{
    Name18 language;
    // The language parameter is sent with 18 characters, so the 3-character setting is padded to
    // that length.
    language.fill(' ');
    const std::array<char, 3> setting = i04language(state);
    std::copy(setting.begin(), setting.end(), language.begin());
    Name18 publicOwner;
    publicOwner.fill(' ');
    constexpr std::string_view kPublic = "PUBLIC";
    std::copy(kPublic.begin(), kPublic.end(), publicOwner.begin());

    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first attempt asks for the given owner's label and the second for the one under
        // PUBLIC, so an owner's own label takes precedence.
        const std::span<const char, 18> who = attempt == 0 ? owner : std::span<const char, 18>(publicOwner);
        i21initpacket(state, PacketKind::Execute);
        i21putparseid(state, labels.parseId);
        i21putchardata(state, who, labels.paramPos[4], 18, false);
        i21putchardata(state, literalName, labels.paramPos[5], 18, false);
        i21putchardata(state, language, labels.paramPos[6], 18, false);
        SessionStatus st = SessionStatus::Ok;
        std::int16_t rc = kw::kRcNotSent;
        std::int16_t errorPosition = 0;
        i04sendreceive(state, st, rc, errorPosition);
        if (st != SessionStatus::Ok) return LabelOutcome::Done;
        if (rc == 0) {
            i21skipresultcount(state);
            readLabel(state, labels.paramPos[0], labels.sLabel);
            readLabel(state, labels.paramPos[1], labels.mLabel);
            readLabel(state, labels.paramPos[2], labels.lLabel);
            readLabel(state, labels.paramPos[3], labels.xlLabel);
            return LabelOutcome::Done;
        }
        // Moves on to PUBLIC; after the second attempt the loop ends and the labels stay blank.
        if (rc == kw::kRcNotFound) continue;
        // A statement the server no longer knows (-1; -8 after a reconnect)
        // is prepared again.
        if (rc == kRcLabelRetry || rc == kw::kRcParseIdUnknown) return LabelOutcome::PrepareAgain;
        return LabelOutcome::Done;
    }
    return LabelOutcome::Done;
}

} // namespace

std::int32_t i04linkcheck() { return 219020708; }

void i04exchange(CommonState& state, bool resend, SessionStatus& status, std::int16_t& returnCode,
                 std::int16_t& errorPosition, bool& reconnected)
{
    reconnected = false;
    // A failed send or receive overwrites the packet with the failure text:
    // the request is kept so that it can be sent again on a new connection.
    const SqlPacket request = state.current();
    const PacketState requestState = state.currentState();
    for (int attempt = 1;; ++attempt) {
        i21exchange(state, status, returnCode, errorPosition);
        // Failures other than a lost connection go back to the caller at once, as success does.
        if (!lost(status)) return;
        i21reconnect(state, status);
        // The session could not be restored; status says so, and the return code is not set here.
        if (status != SessionStatus::Ok) return;
        reconnected = true;
        if (!resend || attempt >= kMaxExchangeTries) {
            // The request was not carried out on the new connection.
            returnCode = kw::kRcNotSent;
            errorPosition = 1;
            return;
        }
        // Packet and packet state belong together: both go back to what they were before the first
        // try, or the next exchange would send the failure text.
        state.current() = request;
        state.currentState() = requestState;
    }
}

void i04sendreceive(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                    std::int16_t& errorPosition)
{
    bool reconnected = false;
    i04exchange(state, true, status, returnCode, errorPosition, reconnected);
}

// ---- the record's parts ---------------------------------------------------------------

MessageCache& i04cache(CommonState& state) { return state.messageCache; }

std::array<char, 3> i04language(const CommonState& state) { return state.settings.language; }

void i04setlanguage(CommonState& state, std::span<const char, 3> language)
{
    // Only the setting changes. The cached texts stay until the next lookup or preload compares
    // languages and drops them.
    std::copy(language.begin(), language.end(), state.settings.language.begin());
}

// ---- cache -------------------------------------------------------------------------------

void i04initmessages(CommonState& state)
{
    MessageCache& mc = i04cache(state);
    mc.textsReadable = 1;
    mc.msgParseId = kBlankParseId;
    // A blank language differs from a real setting, so the first lookup records the setting's
    // language for the cache.
    mc.cacheLanguage.fill(' ');
    i04resetcache(state);
}

// The parse id, the textsReadable switch and the cache language stay as they are; i04initmessages
// resets those as well.
void i04resetcache(CommonState& state) { resetCache(i04cache(state)); }

void i04cachelookup(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                    MessageStatus& status)
{
    MessageCache& mc = i04cache(state);
    line.fill(' ');
    // Line and status describe a miss until an entry is found, so the early return needs no
    // further work.
    status = MessageStatus::NotAvailable;
    const std::int16_t e = findEntry(mc, number);
    if (e == kCacheNoEntry) return;
    getLine(mc, entryOf(mc, e).line, line);
    // Taking the entry out and putting it in front makes it the newest, which keeps texts in
    // frequent use away from evictOldest.
    unlink(mc, e);
    pushFront(mc, e);
    status = MessageStatus::Found;
}

void i04cachestore(CommonState& state, std::int16_t number, std::span<const char> text)
{
    MessageCache& mc = i04cache(state);
    // One language stands for the whole cache, so the text passed in must be in the setting's
    // language. Storing a number again adds a second entry, which is found first because it goes
    // to the front.
    mc.cacheLanguage = i04language(state);
    if (number == kCacheUnused) return; // the mark of an unused entry
    // Trailing blanks are not stored, since getLine blanks the line before it fills it. A text of
    // blanks has length 0 and is kept as the empty mark.
    const auto stored = text.first(static_cast<std::size_t>(std::min(trimmedLength(text), kLineLength)));
    // A text needs a free entry and room in the text area. Each failed round evicts one entry, so
    // one round more than there are entries is enough to try with an empty cache.
    for (int tries = 0; tries <= kMessageCacheEntries; ++tries) {
        if (validEntry(mc.freeHead)) {
            const std::int16_t e = mc.freeHead;
            std::int16_t lineNumber = 0;
            if (appendLine(mc, stored, lineNumber)) {
                MessageCacheEntry& x = entryOf(mc, e);
                // The next free entry must be taken from `next` before pushFront overwrites it
                // with the ring's link.
                mc.freeHead = x.next;
                x.messageNumber = number;
                x.line = lineNumber;
                pushFront(mc, e);
                return;
            }
        }
        // The ring is empty and the text still has no place, so it stays uncached; the caller
        // keeps its own copy.
        if (!validEntry(mc.lruTail)) return;
        evictOldest(mc);
    }
}

void i04nomessage(std::int16_t number, std::array<char, 141>& line, MessageStatus status)
{
    line.fill(' ');
    const std::array<char, 20> field = numberField(number);
    // The number occupies the first columns and the text starts in column 10. A 16-bit number has
    // at most 6 characters, so blanks remain between them.
    std::copy_n(field.begin(), 10, line.begin());
    putAt(line, 9,
          status == MessageStatus::NoAccess ? "database access not available" : "message not available");
}

void i04nomessage(CommonState& state, std::int16_t number, std::array<char, 141>& line, MessageStatus status)
{
    i04nomessage(number, line, status);
    if (doubleByteTerminal(state)) upperLine(state, line);
}

void i04readmessage(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                    MessageStatus& status)
{
    MessageCache& mc = i04cache(state);
    std::array<char, kMessageTableTextLength> text;
    text.fill(' ');
    bool found = false;
    if (!nestedRequest(state)) {
        // The spare packet lasts to the end of this block, so the caller's packet is back before
        // the result is turned into a line.
        SparePacket spare(state);
        // All three must hold before a request is made: a session in order, a table not known to
        // be missing and an open session.
        if (sessionStatus(state) == SessionStatus::Ok && mc.textsReadable == 1 && sessionOpen(state)) {
            found = queryMessage(state, mc, number, text);
        }
        if (found) i04cachestore(state, number, text);
    }
    if (found) {
        line.fill(' ');
        // The table text fills the front of the line and the rest stays blank.
        std::copy(text.begin(), text.end(), line.begin());
        status = MessageStatus::Found;
        return;
    }
    const bool tableReachable = sessionOpen(state) && mc.textsReadable != 0;
    // The status is read again after the query, which may have lost the session. NoAccess means
    // that the session is open and the table not known to be missing, but the session is in
    // trouble; other misses are NotAvailable.
    status = tableReachable && sessionStatus(state) != SessionStatus::Ok ? MessageStatus::NoAccess
                                                                         : MessageStatus::NotAvailable;
    i04nomessage(state, number, line, status);
}

// ---- lookups -------------------------------------------------------------------------------

void i04getmessage(CommonState& state, std::int16_t number, const MessageParams& params,
                   std::array<char, 141>& line, MessageStatus& status)
{
    // This must come before the lookup, because i04cachelookup searches by number alone and would
    // return a text in the old language.
    checkLanguage(state);
    lookup(state, number, line, status);
    // Without parameters the placeholders stay visible in the line.
    if (params.usedLength < 1 || status == MessageStatus::NoAccess) return;
    if (status == MessageStatus::Found) {
        i04substparams(params, line);
        return;
    }
    // Not available: the parameter texts behind the substitute line, each
    // item's length byte shown as a blank.
    int col = trimmedLength(line);
    const int used = std::min<int>(params.usedLength, kMessageParamBytes);
    for (int i = 0; i < used && col < kLineLength;) {
        line[static_cast<std::size_t>(col++)] = ' ';
        const int length = static_cast<unsigned char>(params.items[static_cast<std::size_t>(i)]);
        // The items 2, A, B, 1, C with a used length of 5 add " AB C". An item whose length byte
        // reaches past the used bytes is cut there.
        for (int k = 1; k <= length && i + k < used && col < kLineLength; ++k) {
            line[static_cast<std::size_t>(col++)] = params.items[static_cast<std::size_t>(i + k)];
        }
        i += 1 + length;
    }
}

void i04rawmessage(CommonState& state, std::int16_t number, std::array<char, 141>& line,
                   MessageStatus& status)
{
    checkLanguage(state);
    // The text comes back with its "&" placeholders in place, for callers that fill them in
    // themselves.
    lookup(state, number, line, status);
}

// ---- placeholders ----------------------------------------------------------------------------

void i04substparams(const MessageParams& params, std::array<char, 141>& line)
{
    // Built in a separate line, because an item longer than its two-character placeholder would
    // otherwise overwrite text not yet read.
    Line out;
    out.fill(' ');
    const int used = std::clamp<int>(params.usedLength, 0, kMessageParamBytes);
    int item = 0; // position of the next item's length byte
    int in = 0;
    int o = 0;
    while (in < kLineLength && o < kLineLength) {
        if (line[static_cast<std::size_t>(in)] != '&') {
            out[static_cast<std::size_t>(o++)] = line[static_cast<std::size_t>(in++)];
            continue;
        }
        in += 2;
        // Items are used in the order of the placeholders. The character after "&" is skipped and
        // not read, so "&2" in front of "&1" receives the first item.
        if (item < used) {
            const int length = static_cast<unsigned char>(params.items[static_cast<std::size_t>(item)]);
            for (int k = 1; k <= length && item + k < used && o < kLineLength; ++k) {
                out[static_cast<std::size_t>(o++)] = params.items[static_cast<std::size_t>(item + k)];
            }
            item += 1 + length;
        } else {
            // With no item left, the placeholder becomes two blanks and the text behind it keeps
            // its distance.
            for (int k = 0; k < 2 && o < kLineLength; ++k) out[static_cast<std::size_t>(o++)] = ' ';
        }
    }
    std::copy_n(out.begin(), o, line.begin());
}

void i04substnumber(std::int16_t number, std::array<char, 141>& line)
{
    // Only the first 80 columns are read, and what stands behind them is dropped. Each placeholder
    // grows from 2 to 20 characters, so four of them can turn 80 columns into 152, which are cut
    // at 141.
    constexpr int kWalked = 80;
    const std::array<char, 20> field = numberField(number);
    Line out;
    out.fill(' ');
    int in = 0;
    int o = 0;
    while (in < kWalked && o < kLineLength) {
        if (line[static_cast<std::size_t>(in)] != '&') {
            out[static_cast<std::size_t>(o++)] = line[static_cast<std::size_t>(in++)];
            continue;
        }
        in += 2;
        // The whole field goes in, with its trailing blanks: the value 7 in "No &1!" leaves 19
        // blanks between the 7 and the "!".
        for (char c : field) {
            if (o >= kLineLength) break;
            out[static_cast<std::size_t>(o++)] = c;
        }
    }
    line = out;
}

// ---- status texts --------------------------------------------------------------------------

void i04statustext(CommonState& state, SessionStatus status, std::array<char, 141>& line)
{
    line.fill(' ');
    const int s = static_cast<int>(status);
    // Status 0 has no text, and the line stays blank.
    if (s == 0) return;
    std::array<char, 40> text;
    text.fill(' ');
    auto setText = [&](std::string_view t) {
        std::copy_n(t.begin(), std::min(t.size(), text.size()), text.begin());
    };
    MessageParams params;
    std::int16_t number = 0;
    switch (status) {
    case SessionStatus::NotStarted:
    case SessionStatus::MustRestart: {
        setText(status == SessionStatus::NotStarted ? "Database &1 not started"
                                                    : "Database &1 must be restarted");
        const int cs = state.currentSession;
        const Name18 db = cs >= 1 && cs <= kMaxSessions ? state.serverDb[cs] : Name18{};
        const auto end = std::find(db.begin(), db.end(), ' ');
        auto length = static_cast<int>(end - db.begin());
        // The name becomes a single parameter item: DB1 gives the bytes 3, D, B, 1 and a used
        // length of 4. A blank name is passed as one blank.
        params.items[0] = static_cast<char>(length == 0 ? 1 : length);
        if (length == 0) params.items[1] = ' ';
        std::copy(db.begin(), end, params.items.begin() + 1);
        params.usedLength = static_cast<std::int16_t>(1 + (length == 0 ? 1 : length));
        break;
    }
    case SessionStatus::TooManyUsers: setText("Too many database users active"); break;
    case SessionStatus::MarkedDown: setText("Database system crashed"); break;
    case SessionStatus::Broken: setText("Request timeout"); break;
    case SessionStatus::ReconnectNeeded:
    case SessionStatus::ConnectRefused: {
        Line reply;
        i21errortext(state, reply);
        // The server's own error text is preferred; it counts as present when one of its first 6
        // characters is not blank.
        const bool shown = std::any_of(reply.begin(), reply.begin() + 6, [](char c) { return c != ' '; });
        if (shown) {
            // Only the first 40 characters of the reply fit the text.
            std::copy_n(reply.begin(), text.size(), text.begin());
        } else {
            setText("Username/password illegal");
        }
        break;
    }
    default:
        setText("System error, ord (status) = &1");
        // An unlisted status is shown by its number, which i04substnumber puts in place of "&1".
        number = static_cast<std::int16_t>(s);
        break;
    }
    std::copy(text.begin(), text.end(), line.begin());
    // Only the texts with a database name carry a parameter item. The others take the number
    // route, which leaves a text without "&" unchanged.
    if (params.usedLength > 0) {
        i04substparams(params, line);
    } else {
        i04substnumber(number, line);
    }
    const bool replyShown =
        status == SessionStatus::ReconnectNeeded || status == SessionStatus::ConnectRefused;
    // For the two excluded statuses the server's text was already considered above, so it is not
    // appended a second time.
    if (!replyShown && kw::GetI16(state.current().all(), kw::kOffReturnCode) != 0) {
        constexpr int kAppendLimit = 80;
        Line reply;
        i21errortext(state, reply);
        int col = trimmedLength(line);
        const std::string_view separator = " : ";
        for (char c : separator) {
            // Separator and reply share the first 80 columns with the status text, and what does
            // not fit is cut.
            if (col < kAppendLimit) line[static_cast<std::size_t>(col++)] = c;
        }
        const int replyLength = trimmedLength(reply);
        for (int k = 0; k < replyLength && col < kAppendLimit; ++k) {
            line[static_cast<std::size_t>(col++)] = reply[static_cast<std::size_t>(k)];
        }
    }
    if (doubleByteTerminal(state)) upperLine(state, line);
}

// ---- preloading --------------------------------------------------------------------------------

void i04preloadmessages(CommonState& state, const MessageNumberList& list)
{
    MessageCache& mc = i04cache(state);
    const std::array<char, 3> language = i04language(state);
    if (mc.cacheLanguage != language) {
        i04resetcache(state);
        mc.cacheLanguage = language;
    }
    // With an empty cache there is nothing to filter out, and the list is used as given.
    const MessageNumberList wanted = mc.lruHead == kCacheNoEntry ? list : uncachedNumbers(mc, list);
    bool any = false;
    forEachItem(wanted, [&](NumberRun, bool) { any = true; });
    // An empty selection would produce a statement without a condition in its parentheses. Numbers
    // not loaded here are no loss, since a later lookup reads them singly.
    if (!any || nestedRequest(state)) return;

    SparePacket spare(state);
    if (!sessionOpen(state) || mc.textsReadable != 1) return;
    buildPreload(state, wanted);
    SessionStatus st = SessionStatus::Ok;
    std::int16_t rc = kw::kRcNotSent;
    std::int16_t errorPosition = 0;
    // The first exchange only makes the named result on the server; the rows arrive with the fetch
    // further down.
    i04sendreceive(state, st, rc, errorPosition);
    if (st != SessionStatus::Ok) return;
    if (rc == kw::kRcNoTable) mc.textsReadable = 0;
    if (rc != 0) return;
    std::array<char, 18> result;
    result.fill(' ');
    constexpr std::string_view kResult = "SYSMESSAGES_RESULT";
    std::copy(kResult.begin(), kResult.end(), result.begin());
    if (!i21mfetch(state, PacketKind::Statement, kMessageCacheEntries, 0, result)) return;
    // The first exchange left 0 here, which must not pass for the outcome of the fetch.
    rc = kw::kRcNotSent;
    i04sendreceive(state, st, rc, errorPosition);
    if (st != SessionStatus::Ok || rc != 0) return;
    // This has to happen while the spare packet is still current, because the rows are read from
    // its reply.
    storeFetchedRows(state);
}

void i04listadd(std::int16_t number, MessageNumberList& list)
{
    const int count = list.count;
    // The run mark itself cannot be listed as a number, since a reader of the list would take it
    // for the start of a run.
    if (count < 0 || count > kMessageListSlots || number == kMessageRunMark) return;
    auto slot = [&](int k) -> std::int16_t& { return list.numbers[static_cast<std::size_t>(k)]; };
    if (count > 0 && static_cast<std::int32_t>(slot(count - 1)) == static_cast<std::int32_t>(number) - 1) {
        // The last three slots already form a run, so only its end moves: mark, 3, 4 becomes mark,
        // 3, 5 when 5 is added.
        if (count >= 3 && slot(count - 3) == kMessageRunMark) {
            slot(count - 1) = number;
        } else if (count + 2 <= kMessageListSlots) {
            const std::int16_t previous = slot(count - 1);
            slot(count - 1) = kMessageRunMark;
            slot(count) = previous;
            slot(count + 1) = number;
            list.count = static_cast<std::int16_t>(count + 2);
        } else {
            slot(count - 1) = number;
        }
        return;
    }
    // A full list takes no further slot, and the number is left out without notice.
    if (count < kMessageListSlots) {
        slot(count) = number;
        list.count = static_cast<std::int16_t>(count + 1);
    }
}

void i04addmsgrange(std::int16_t first, std::int16_t last, MessageNumberList& list)
{
    // The 32-bit counter lets a range that ends at 32767 finish; a range with `first` above `last`
    // adds nothing.
    for (std::int32_t n = first; n <= last; ++n) i04listadd(static_cast<std::int16_t>(n), list);
}

// ---- language test and labels ---------------------------------------------------------------------

void i04languageexists(CommonState& state, std::span<const char, 3> language, bool& ok)
{
    // The request is built in the current packet without a SparePacket, so this must not be called
    // while that packet holds a request still needed.
    i21initpacket(state, PacketKind::Statement);
    putText(state, "SELECT FIRST (LANGUAGE) FROM");
    putText(state, " SYSDBA.SYSMESSAGES");
    putText(state, " WHERE LANGUAGE =");
    putLiteral3(state, language);
    SessionStatus st = SessionStatus::Ok;
    std::int16_t rc = kw::kRcNotSent;
    std::int16_t errorPosition = 0;
    i04sendreceive(state, st, rc, errorPosition);
    // A failed exchange also gives false, so the answer does not tell a missing language from an
    // unreachable table.
    ok = st == SessionStatus::Ok && rc == 0;
}

void i04literallabels(CommonState& state, std::span<const char, 18> owner,
                      std::span<const char, 18> literalName, LiteralLabels& labels)
{
    // The labels are blanked first, so that each way out without a result leaves blanks and not
    // the labels of an earlier call.
    labels.sLabel.fill(' ');
    labels.mLabel.fill(' ');
    labels.lLabel.fill(' ');
    labels.xlLabel.fill(' ');
    if (labels.lookupEnabled == 0 || nestedRequest(state)) return;
    SparePacket spare(state);
    for (int round = 0; round < kMaxLabelTries; ++round) {
        // The parse id lives in `labels`, so a caller that keeps the record saves the parse on its
        // next lookup.
        if (blankId(labels.parseId) && !prepareLabelQuery(state, labels)) return;
        if (runLabelQuery(state, labels, owner, literalName) == LabelOutcome::Done) return;
        // The blank id makes the next round prepare the statement again; after kMaxLabelTries
        // rounds the labels stay blank.
        labels.parseId = kBlankParseId;
    }
}
