// vin21: the database session on the CommonState.
#include "vin21_session.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "korval_wire.h"
#include "rt.h"
#include "rt_db.h"
#include "vin09_settingstable.h"
#include "vsp11_sqlstate.h"
#include "vsp40_numconvert.h"

namespace {

using Body = std::span<std::uint8_t, kSqlBodySize>;
using ConstBody = std::span<const std::uint8_t, kSqlBodySize>;

// The body size as a signed int, so that it can be compared with lengths from the header, which
// may be negative.
constexpr int kBody = kSqlBodySize;
constexpr std::int32_t kPlainSession = 0;
constexpr std::int32_t kUtilityService = 2;

// ---- header fields of the current packet ----

std::int16_t headerField(const CommonState& s, std::size_t offset)
{
    // The field is a signed 16-bit number, so a length from a reply can come back negative.
    // Callers clamp it or check the resulting range before they index the body with it.
    return kw::GetI16(s.current().all(), offset);
}

void setHeaderField(CommonState& s, std::size_t offset, int value)
{
    // The cast keeps 16 bits, so a length has to stay within the int16 range to be read back
    // unchanged.
    kw::PutI16(s.current().all(), offset, static_cast<std::int16_t>(value));
}

// While a request is built this is the end of its text. While a reply is read it doubles as the
// read position: i21nextvalue, i21fetchcount and i21skipresultcount raise it to step over what
// they have consumed, so the original text length is gone after them.
int textLength(const CommonState& s) { return headerField(s, kw::kOffTextLength); }
int dataLength(const CommonState& s) { return headerField(s, kw::kOffDataLength); }
void setTextLength(CommonState& s, int v) { setHeaderField(s, kw::kOffTextLength, v); }
void setDataLength(CommonState& s, int v) { setHeaderField(s, kw::kOffDataLength, v); }

// The gate of the builders: in any other packet state they return without writing, so a request
// that is already sent and waits for its reply is not changed under way.
bool building(const CommonState& s) { return s.currentState() == PacketState::Building; }

// True when the 0-based body range [offset, offset + length) lies inside the body.
bool inBody(long offset, long length) { return offset >= 0 && length >= 0 && offset + length <= kBody; }

// The data part as an area of its own: data position p is its p-th byte.
std::span<std::uint8_t> dataArea(CommonState& s)
{
    // The data begins where the text ends, so the text has to be complete before the first item is
    // put. With a text length of 100, data position 1 is body byte 100 counted from 0; one more
    // text character would land on that byte.
    const int tl = std::clamp(textLength(s), 0, kBody);
    return s.current().body().subspan(static_cast<std::size_t>(tl));
}

bool isBlank(std::span<const char> text)
{
    // An empty span counts as blank too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

template <class A, class B> bool sameBytes(const A& a, const B& b)
{
    // Both ends are passed, so ranges of different length compare unequal instead of being read
    // past the shorter one.
    return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
}

// A blank-padded name that may stand as a bare identifier in a statement.
bool isIdentifierOrBlank(std::span<const char> name)
{
    // Drops the trailing blanks of the fixed-width name. A blank further inside stays within the
    // checked part and makes the name fail: "AB  " passes, "A B " does not.
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == ' ') --end;
    if (end == 0) return true;
    auto letter = [](unsigned char c) {
        // Codes from 192 on are letters in ISO 8859-1 except 215 and 247, the multiplication and
        // division signs. Digits and the underscore are accepted from the second character on, so
        // "A_1" passes and "_A1" does not.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c != 215 && c != 247) ||
               c == '#' || c == '$' || c == '@';
    };
    if (!letter(static_cast<unsigned char>(name[0]))) return false;
    for (std::size_t i = 1; i < end; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

// A character set name for the TERMCHAR SET clause: a letter, then letters,
// digits and '_' only, then blanks.
bool isCharSetName(std::span<const char> name)
{
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == ' ') --end;
    // A blank name is refused here, unlike in isIdentifierOrBlank; i21buildconnect then leaves the
    // whole TERMCHAR SET clause out.
    if (end == 0) return false;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(static_cast<unsigned char>(name[0]))) return false;
    for (std::size_t i = 1; i < end; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

void putText(CommonState& s, std::string_view text)
{
    i21puttext4k(s, std::span<const char>(text.data(), text.size()), static_cast<std::int32_t>(text.size()));
}

// Appends `text` padded with blanks to `width` characters.
void putPadded(CommonState& s, std::string_view text, std::size_t width)
{
    putText(s, text);
    // A text longer than the width is neither cut nor an error: the loop just adds nothing.
    for (std::size_t i = text.size(); i < width; ++i) i21putchar(s, ' ');
}

void putNumber(CommonState& s, std::int32_t value)
{
    // The longest int32 is -2147483648 with 11 characters, so 12 are enough and the conversion
    // cannot run out of room.
    std::array<char, 12> digits{};
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    putText(s, std::string_view(digits.data(), static_cast<std::size_t>(r.ptr - digits.data())));
}

// Writes a data item at data position p with the given defined byte.
void putItem(CommonState& s, std::int32_t p, std::uint8_t defined, ConstByteArea source,
             std::int32_t sourceStart, std::int32_t n, bool writeValue)
{
    if (!building(s)) return;
    const std::span<std::uint8_t> area = dataArea(s);
    const std::array<std::uint8_t, 1> def{defined};
    // An item takes n + 1 bytes: the defined byte at p and the value at p + 1 to p + n. With p = 1
    // and n = 4 it fills positions 1 to 5, and the next appended item starts at 6.
    s10mv(def, 1, area, p, 1, MoveName::s10mv9);
    // Without a value the n bytes behind the defined byte keep what they held. Their range is
    // still checked, because the data length set below counts them in.
    if (writeValue) {
        s10mv(source, sourceStart, area, p + 1, n, MoveName::s10mv9);
    } else if (n < 0 || static_cast<std::size_t>(p) + static_cast<std::size_t>(n) > area.size()) {
        s10mv(def, 1, area, p + 1, n, MoveName::s10mv9); // reports the range and stops
    }
    // The larger of the two is kept, so rewriting an item in the middle does not cut off the items
    // behind it.
    setDataLength(s, std::max(dataLength(s), p + n));
}

// Appends a data item at the end of the data part.
void appendItem(CommonState& s, std::uint8_t defined, ConstByteArea value, std::int32_t n)
{
    if (!building(s)) return;
    // The data length is the position of the last byte in use, so the new item's defined byte goes
    // one behind it.
    putItem(s, dataLength(s) + 1, defined, value, 1, n, true);
}

// Reads the 2-byte integer at body offset `offset`, when it lies inside.
bool bodyI16(const CommonState& s, long offset, std::int16_t& value)
{
    if (!inBody(offset, 2)) return false;
    value = kw::GetI16(s.current().body(), static_cast<std::size_t>(offset));
    return true;
}

void readCount(const CommonState& s, std::size_t offset, bool& known, bool& present, std::int32_t& count,
               long unread)
{
    const ConstBody body = s.current().body();
    known = false;
    present = false;
    count = 0;
    // Without the tag byte there is no count item here, and all three results stay at false, false
    // and 0.
    if (!inBody(static_cast<long>(offset), 1) || body[offset] != kw::kResultCountTag) return;
    present = unread >= 12;
    if (!inBody(static_cast<long>(offset), kw::kResultCountItemSize)) return;
    // The count of one row, that of every single-row statement and fetch,
    // is known by its bytes: exponent 1, the digit 1, zero bytes.
    static constexpr std::array<std::uint8_t, kw::kCountNumberBytes> kOneRow{0xC1, 0x10};
    // Compares the number bytes behind the tag with the ready pattern and spares the conversion
    // for the commonest count.
    if (std::equal(kOneRow.begin(), kOneRow.end(), body.begin() + static_cast<std::ptrdiff_t>(offset) + 1)) {
        count = 1;
        known = true;
        return;
    }
    NumResult result = NumResult::exact;
    std::int32_t value = 0;
    // The conversion takes a position counted from 1, while offset counts from 0. The number
    // starts one byte behind the tag, which is offset + 1 from 0 and so offset + 2 from 1.
    s40numtoint4(body, static_cast<int>(offset) + 2, kw::kCountDigits, value, result);
    count = value;
    // A count of -1 is taken as unknown, as is one that does not convert exactly. count still
    // holds the converted value then, so callers have to look at known before they use it.
    known = result == NumResult::exact && value != -1;
}

// The descriptions of N bytes that a reply holds: its count when that is
// 1 to `limit`, without those that would pass the end of the body.
template <std::size_t N> std::int32_t descriptionCount(const CommonState& s, int limit)
{
    std::int16_t count = 0;
    bodyI16(s, kw::kOffDescrCount, count);
    // A count above the limit gives no descriptions at all, not the first `limit` of them.
    if (count <= 0 || count > limit) return 0;
    constexpr auto inside = static_cast<std::int32_t>((kBody - kw::kOffFirstDescr) / N);
    return std::min<std::int32_t>(count, inside);
}

// Descriptor reader shared by i21getparaminfo and i21getcolinfo.
template <std::size_t N>
void readDescription(const CommonState& s, std::int32_t n, int limit, std::array<std::uint8_t, N>& info,
                     bool& ok)
{
    // n counts from 1. When it is out of range, info keeps what the caller had in it.
    ok = n >= 1 && n <= descriptionCount<N>(s, limit);
    if (!ok) return;
    const ConstBody body = s.current().body();
    // The descriptions lie one behind the other: with N = 8, number 3 starts 16 bytes behind the
    // first.
    std::copy_n(body.begin() + kw::kOffFirstDescr + static_cast<long>(N) * (n - 1), N, info.begin());
}

// ---- statement kinds ----

struct FirstWord {
    std::string_view word;
    StatementKind kind;
};

// A first word that is missing here gives StatementKind::Other. Words are compared in upper case,
// so new entries must be written that way and be no longer than the 10 characters that WordReader
// collects.
constexpr std::array<FirstWord, 13> kFirstWords{{
    {"COMMIT", StatementKind::Commit},
    {"CONNECT", StatementKind::Connect},
    {"CROSSTAB", StatementKind::Crosstab},
    {"DBPROC", StatementKind::Dbproc},
    {"DELETE", StatementKind::Delete},
    {"EXPLAIN", StatementKind::Explain},
    {"FETCH", StatementKind::Fetch},
    {"MFETCH", StatementKind::Mfetch},
    {"ROLLBACK", StatementKind::Rollback},
    {"SELECT", StatementKind::Select},
    {"SET", StatementKind::Set},
    {"SHOW", StatementKind::Show},
    {"UPDATE", StatementKind::Update},
}};

// Walks once through the statement text and hands out words. A returned word is a view into word_,
// which the next call overwrites, so it has to be compared or copied before another word is read.
// At the end of the text the words are empty.
class WordReader {
public:
    explicit WordReader(std::span<const std::uint8_t> text)
        : text_(text)
    {
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    void skipParentheses()
    {
        while (pos_ < text_.size() && text_[pos_] == '(') ++pos_;
    }
    // Up to 10 characters up to a blank (and for the first word an asterisk),
    // upper-cased.
    std::string_view word(bool stopAtAsterisk)
    {
        length_ = 0;
        // Stops after 10 characters even within a word; what is left of a longer word is where the
        // next read goes on. STATISTICS, the longest word compared, fills the 10 exactly.
        while (pos_ < text_.size() && length_ < word_.size()) {
            const auto c = static_cast<char>(text_[pos_]);
            // Ending the first word at an asterisk makes "SELECT*" read as SELECT. The asterisk
            // itself is not consumed.
            if (c == ' ' || (stopAtAsterisk && c == '*')) break;
            word_[length_++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            ++pos_;
        }
        return {word_.data(), length_};
    }
    std::string_view nextWord()
    {
        skipBlanks();
        return word(false);
    }

private:
    std::span<const std::uint8_t> text_;
    std::size_t pos_ = 0;
    std::array<char, 10> word_{};
    std::size_t length_ = 0;
};

// ---- transport helpers ----

std::array<char, 40> blankText()
{
    std::array<char, 40> t;
    t.fill(' ');
    return t;
}

void localFailure(CommonState& s, std::string_view reason)
{
    // The reason is cut or blank-padded to 40 characters before i21localerror makes it the
    // packet's reply.
    std::array<char, 40> text = blankText();
    std::copy_n(reason.begin(), std::min(reason.size(), text.size()), text.begin());
    i21localerror(s, text);
}

} // namespace

std::int32_t i21linkcheck() { return 219020609; }

// ---- session slots and the packet switch ----

void i21resetsessions(CommonState& state)
{
    // Marks the main session open without connecting anything. For the other slots the blank name
    // is what counts: i21connectnamed takes a slot with a blank name as free.
    state.sessionOpen[kMainSession] = 1;
    for (int n = 2; n <= kMaxSessions; ++n) {
        state.sessionOpen[n] = 0;
        state.sessionName[n].fill(' ');
    }
}

void i21marksessiondown(CommonState& state)
{
    // From here on i21sendrequest and i21receivereply return this status without touching the
    // connection, until the status is set to Ok again, as i21reconnect does before it connects.
    state.sessionStatus[state.currentSession] = SessionStatus::MarkedDown;
}

void i21swappacket(CommonState& state, int direction)
{
    // The switch works like a single-level bracket: 0 goes over, 1 comes back, and packetSwapped
    // remembers which is due. Two calls with 0 in a row, or a 1 without a 0 before it, end in the
    // abort below.
    const bool over = direction == 0 && state.packetSwapped == 0;
    const bool back = direction == 1 && state.packetSwapped == 1;
    if (!over && !back) {
        RtDiagLine("i21swappacket: packet switch out of order\n");
        RtAbort();
    }
    state.packetSwapped = over ? 1 : 0;
    // Toggles between packets 1 and 2. The packet left behind keeps its content and its state, so
    // a request begun there can be continued after the switch back.
    state.currentPacket = state.currentPacket == 1 ? 2 : 1;
}

// ---- starting a request ----

void i21initpacket(CommonState& state, PacketKind kind)
{
    // Any other number would select no packet, so packet 1 is taken as the start value.
    if (state.currentPacket != 1 && state.currentPacket != 2) state.currentPacket = 1;
    // Taken once: writing the header does not switch the packet.
    PacketState& packetState = state.currentState();
    // A sent request still waits for its reply in this packet, so its header must stay. The
    // builders called next see a state other than Building and write nothing either.
    if (packetState == PacketState::Sent) return;
    if (state.byteOrderKind < 1 || state.byteOrderKind > 3) s10caseerror("vin21", __LINE__);
    kw::Header h;
    h.codeType = state.codeType;
    h.byteOrderKind = state.byteOrderKind;
    h.kind = static_cast<std::int16_t>(kind);
    h.appId = state.applicationId;
    kw::WriteHeader(state.current().all(), h);
    // Set last, when the header is in place: this state is what lets the text and data builders
    // write.
    packetState = PacketState::Building;
}

void i21setappid(CommonState& state, std::span<const char> code)
{
    std::array<char, 8> id{'6', '1', '1', '1', '2', ' ', ' ', ' '};
    // Up to three characters go behind the fixed five: "ABC" gives "61112ABC", and a shorter code
    // leaves blanks at the end. The id reaches the server with the next i21initpacket, which
    // copies it into the header.
    std::copy_n(code.begin(), std::min<std::size_t>(code.size(), 3), id.begin() + 5);
    state.applicationId = id;
}

// ---- text builders ----

void i21puttext4k(CommonState& state, std::span<const char> text, std::int32_t n)
{
    if (!building(state)) return;
    // The packet taken once: the move cannot switch it.
    SqlPacket& packet = state.current();
    const int tl = kw::GetI16(packet.all(), kw::kOffTextLength);
    // Positions count from 1, so the text goes on at tl + 1: behind the 8 characters of "CONNECT "
    // the next one lands at position 9. The length in the header is raised after the checked move,
    // not before.
    s10mv(text, 1, packet.body(), tl + 1, n, MoveName::s10mv14);
    kw::PutI16(packet.all(), kw::kOffTextLength, static_cast<std::int16_t>(tl + n));
}

void i21puttext30(CommonState& state, std::span<const char, 30> piece)
{
    if (!building(state)) return;
    SqlPacket& packet = state.current();
    const int tl = kw::GetI16(packet.all(), kw::kOffTextLength);
    const std::span<std::uint8_t, kBody> body = packet.body();
    // The length comes from the span's type and is 30 at compile time, which lets a plain memcpy
    // of fixed size stand in for the checked move once the range is known to be good.
    constexpr int n = static_cast<int>(decltype(piece)::extent);
    // Outside the body the checked move reports the range and stops.
    if (tl < 0 || tl + n > kBody) s10mv(piece, 1, body, tl + 1, n, MoveName::s10mv14);
    std::memcpy(body.data() + tl, piece.data(), piece.size());
    kw::PutI16(packet.all(), kw::kOffTextLength, static_cast<std::int16_t>(tl + n));
}

void i21putquoted(CommonState& state, std::span<const char> text, std::int32_t n)
{
    if (!building(state)) return;
    // An n beyond the text goes to the checked move, which reports the range and stops, so the
    // loop below does not read past the end of the text.
    if (n < 0 || static_cast<std::size_t>(n) > text.size()) {
        s10mv(text, 1, state.current().body(), textLength(state) + 1, n, MoveName::s10mv14);
    }
    i21putchar(state, '\'');
    // A quote inside the value is doubled so that it cannot end the literal. The value O'N with n
    // = 3 becomes 'O''N', with its comma, 7 characters in place of 3. Trailing blanks within n are
    // sent as part of the value.
    for (std::int32_t i = 0; i < n; ++i) {
        i21putchar(state, text[i]);
        if (text[i] == '\'') i21putchar(state, '\'');
    }
    i21putchar(state, '\'');
    // Each literal brings its own comma, so a list can be built value by value; the caller takes
    // the last one back with i09dropcomma.
    i21putchar(state, ',');
}

void i21putchar(CommonState& state, char c)
{
    const std::array<char, 1> one{c};
    i21puttext4k(state, one, 1);
}

void i21putparseid(CommonState& state, const ParseId& id)
{
    if (!building(state)) return;
    const int tl = textLength(state);
    i21copyparseid(state, id, tl + 1);
    // The id is counted as text, not as data, so data items that follow start behind it.
    setTextLength(state, tl + kParseIdSize);
}

// ---- data builders ----

void i21adddata(CommonState& state, ConstByteArea value, std::int32_t n, bool isNull)
{
    // The value bytes are copied for a null as well, so value needs n bytes in both cases; only
    // the defined byte differs.
    appendItem(state, isNull ? kw::kDefNull : kw::kDefNumber, value, n);
}

void i21addscrambled(CommonState& state, const ScrambledPassword& value)
{
    // The defined byte is kDefNull although a real value follows it, so here it does not mean that
    // the value is missing.
    appendItem(state, kw::kDefNull, value, static_cast<std::int32_t>(value.size()));
}

void i21putdataat(CommonState& state, std::int32_t p, ConstByteArea source, std::int32_t sourceStart,
                  std::int32_t n, bool isNull)
{
    // sourceStart counts from 1 and picks a piece out of a larger record, while p is the item's
    // place in the data part. The call can come in any order of p, as the data length only grows.
    putItem(state, p, isNull ? kw::kDefNull : kw::kDefNumber, source, sourceStart, n, true);
}

void i21putchardata(CommonState& state, ConstByteArea value, std::int32_t p, std::int32_t n, bool isNull)
{
    // Differs from i21putdataat in the defined byte of a present value, which is kDefChar here
    // instead of kDefNumber.
    putItem(state, p, isNull ? kw::kDefNull : kw::kDefChar, value, 1, n, true);
}

void i21setnull(CommonState& state, std::int32_t p, std::int32_t n)
{
    // The source may be empty because no value is copied; the n bytes are reserved all the same.
    putItem(state, p, kw::kDefNull, {}, 1, n, false);
}

// Leaves the data part out of account, so it answers for a request that has text alone.
bool i21textfits(const CommonState& state, std::int32_t n) { return kBody - textLength(state) >= n; }

bool i21datafits(const CommonState& state, std::int32_t n)
{
    // n has to include the defined byte: an item with a value of 8 bytes needs i21datafits with 9.
    return kBody - textLength(state) - dataLength(state) >= n;
}

// ---- parse identifiers ----

bool i21parseidvalid(const CommonState& state, const ParseId& id)
{
    if (id == kBlankParseId) return false;
    const auto& sid = state.serverSessionId[state.currentSession];
    // A parse id begins with the id of the server session that issued it. After a new connect the
    // stored session id is blank, so ids from the old connection no longer match and their
    // statements have to be parsed again.
    return std::equal(sid.begin(), sid.end(), id.begin());
}

void i21setsessionid(CommonState& state, const ParseId& id)
{
    // Has to be called with an id from the current connection before i21parseidvalid can accept
    // that connection's ids, because i21opensession has blanked the stored one.
    std::copy_n(id.begin(), 4, state.serverSessionId[state.currentSession].begin());
}

// ---- reply reading ----

bool i21getparseid(const CommonState& state, ParseId& id)
{
    // Reads at the current position without moving it, so repeated calls return the same id.
    const long rp = textLength(state);
    if (!inBody(rp, kParseIdSize)) {
        id = kBlankParseId;
        return false;
    }
    // A copy of a fixed size, a few moves.
    std::memcpy(id.data(), state.current().body().data() + rp, kParseIdSize);
    return true;
}

void i21getparaminfo(const CommonState& state, std::int32_t n, std::array<std::uint8_t, 8>& info, bool& ok)
{
    readDescription(state, n, kw::kMaxParamInfos, info, ok);
}

std::span<const std::uint8_t> i21paraminfoarea(const CommonState& state)
{
    constexpr std::size_t kSize = kw::kParamInfoSize;
    const auto count = static_cast<std::size_t>(descriptionCount<kSize>(state, kw::kMaxParamInfos));
    // The result is a view into the current packet, not a copy. It shows other bytes as soon as
    // the next request is built or another reply arrives there. Without descriptions it is empty.
    return state.current().body().subspan(kw::kOffFirstDescr, kSize * count);
}

void i21getcolinfo(const CommonState& state, std::int32_t n, std::array<std::uint8_t, 24>& info, bool& ok)
{
    readDescription(state, n, kw::kMaxColInfos, info, ok);
}

void i21columncount(const CommonState& state, std::int16_t& count)
{
    // Passes on the raw number from the reply, which may be negative or above the limit; 0 stands
    // when it cannot be read.
    count = 0;
    bodyI16(state, kw::kOffDescrCount, count);
}

void i21rowlength(const CommonState& state, std::int32_t& length)
{
    std::int16_t count = 0;
    i21columncount(state, count);
    length = 0;
    std::array<std::uint8_t, kw::kColInfoSize> info{};
    for (std::int32_t n = 1; n <= count; ++n) {
        bool ok = false;
        i21getcolinfo(state, n, info, ok);
        // Ends at the first description that cannot be read. When the count is above the limit
        // that is already the first one, and the length stays 0.
        if (!ok) break;
        // The last byte of a column is its position plus its length less 1: position 6 with length
        // 5 ends at 10. The largest end is kept, so the columns need not be described in the order
        // of their positions.
        const std::int32_t end = kw::GetI16(info, kw::kColDataPos) + info[kw::kColItemLength] - 1;
        length = std::max(length, end);
    }
}

void i21resultcount(const CommonState& state, bool& known, bool& present, std::int32_t& count)
{
    const long rp = textLength(state);
    if (rp < 0) {
        known = present = false;
        count = 0;
        return;
    }
    // The data length is what is still unread behind the read position; readCount derives present
    // from it.
    readCount(state, static_cast<std::size_t>(rp), known, present, count, dataLength(state));
}

void i21skipresultcount(CommonState& state)
{
    const long rp = textLength(state);
    const int unread = dataLength(state);
    // Moves only over an item that is there in full and carries the tag. On a reply without a
    // count it changes nothing, so it may be called before reading a row without asking first.
    if (unread >= kw::kResultCountItemSize && inBody(rp, kw::kResultCountItemSize) &&
        state.current().body()[static_cast<std::size_t>(rp)] == kw::kResultCountTag) {
        // Position and unread length change by the same amount, so their sum, the end of the
        // reply, stays where it was.
        setTextLength(state, static_cast<int>(rp) + kw::kResultCountItemSize);
        setDataLength(state, unread - kw::kResultCountItemSize);
    }
}

void i21resultcount2(const CommonState& state, bool& known, bool& present, std::int32_t& count)
{
    const long rp = textLength(state);
    if (rp < kw::kResultCountItemSize) {
        known = present = false;
        count = 0;
        return;
    }
    // The counterpart of i21resultcount for the time after i21skipresultcount: it looks one item
    // back and adds the item's size to the unread length again, so present comes out as it would
    // have before the skip.
    readCount(state, static_cast<std::size_t>(rp - kw::kResultCountItemSize), known, present, count,
              dataLength(state) + kw::kResultCountItemSize);
}

void i21getvalueat(const CommonState& state, std::int32_t n, std::int32_t p, ByteArea target,
                   std::int32_t targetStart, bool& isNull)
{
    // p counts from 1 and from the read position. With a text length of 20 and p = 3 the defined
    // byte is body byte 22 counted from 0, and the value starts at 23.
    const long offset = static_cast<long>(textLength(state)) + p - 1;
    const bool fitsTarget = n >= 0 && targetStart >= 1 &&
                            static_cast<long>(targetStart) + n - 1 <= static_cast<long>(target.size());
    // A value that does not lie inside the body or does not fit the target is reported as null,
    // and the target keeps its old bytes. A real null, in contrast, has its n bytes copied below.
    if (p < 1 || !inBody(offset, static_cast<long>(n) + 1) || !fitsTarget) {
        isNull = true;
        return;
    }
    const ConstBody body = state.current().body();
    isNull = body[static_cast<std::size_t>(offset)] == kw::kDefNull;
    std::copy_n(body.begin() + offset + 1, n, target.begin() + (targetStart - 1));
}

void i21getvaluepart(const CommonState& state, std::int32_t p, ByteArea target, std::int32_t targetStart,
                     std::int32_t n, bool& error)
{
    const long offset = static_cast<long>(textLength(state)) + p - 1;
    const bool fitsTarget = n >= 0 && targetStart >= 1 &&
                            static_cast<long>(targetStart) + n - 1 <= static_cast<long>(target.size());
    // Here a null is an error like a bad range, and the target stays untouched in both cases. The
    // range is tested first, which keeps the defined byte from being read outside the body.
    error = p < 1 || !inBody(offset, static_cast<long>(n) + 1) || !fitsTarget ||
            state.current().body()[static_cast<std::size_t>(offset)] == kw::kDefNull;
    if (error) return;
    std::copy_n(state.current().body().begin() + offset + 1, n, target.begin() + (targetStart - 1));
}

void i21getcharvalue(const CommonState& state, std::int32_t m, std::int32_t p, std::int32_t n,
                     ByteArea target)
{
    // The blanks go in first, so a failed read leaves a blank field and a short value is padded: n
    // = 10 into m = 18 leaves 8 blanks behind the value.
    s10fillchecked(target, 1, m, ' ');
    const long offset = static_cast<long>(textLength(state)) + p - 1;
    if (p < 1 || n < 0 || !inBody(offset, static_cast<long>(n) + 1)) return;
    // Copies the shorter of the two lengths, which cuts a long value to the field. The defined
    // byte is skipped without a look, so a null's bytes arrive like any others.
    std::copy_n(state.current().body().begin() + offset + 1, std::min(n, m), target.begin());
}

bool i21getdata8(const CommonState& state, std::span<std::uint8_t, 8> value)
{
    const long rp = textLength(state);
    // Nine bytes are needed: the defined byte, which is skipped, and the eight of the value. On
    // failure the value is zeroed, and the read position stays in either case.
    if (!inBody(rp, 9)) {
        std::fill(value.begin(), value.end(), 0);
        return false;
    }
    std::copy_n(state.current().body().begin() + rp + 1, 8, value.begin());
    return true;
}

void i21nextvalue(CommonState& state, std::int32_t n, ByteArea target, bool& isNull)
{
    const long rp = textLength(state);
    // On failure the read position does not move and isNull is true. A caller that needs to tell
    // this from a real null cannot do so by isNull.
    if (n < 0 || !inBody(rp, static_cast<long>(n) + 1) || static_cast<std::size_t>(n) > target.size()) {
        isNull = true;
        return;
    }
    const ConstBody body = state.current().body();
    isNull = body[static_cast<std::size_t>(rp)] == kw::kDefNull;
    std::copy_n(body.begin() + rp + 1, n, target.begin());
    // Steps over the defined byte and the value: from position 100 a value of 4 bytes leads to
    // 105. Columns must therefore be read in order and with their exact lengths, or all later ones
    // are shifted. The data length is left as it is.
    setTextLength(state, static_cast<int>(rp) + n + 1);
}

void i21fetchcount(CommonState& state, std::int16_t& count)
{
    count = 0;
    const long rp = textLength(state);
    // When the number does not lie inside the body, count is 0 and the position stays.
    if (!bodyI16(state, rp, count)) return;
    setTextLength(state, static_cast<int>(rp) + kw::kRowCountSize);
    setDataLength(state, dataLength(state) - kw::kRowCountSize);
}

void i21errortext(const CommonState& state, std::array<char, 141>& line)
{
    line.fill(' ');
    const int rc = headerField(state, kw::kOffReturnCode);
    // With return code 0 there is no error to show and the line stays blank.
    if (rc == 0) return;
    // Held as an int, so that turning -32768 around does not overflow.
    int magnitude = rc < 0 ? -rc : rc;
    int col = 5; // 0-based column of the last digit (column 6)
    // Writes the digits from right to left, and five are enough for any 16-bit code. For -123 the
    // digits stand in columns 4 to 6 and the sign goes to column 3, where the loop left off.
    for (int digits = 0; digits < 5 && (magnitude > 0 || digits == 0); ++digits) {
        line[static_cast<std::size_t>(col--)] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (rc < 0) line[static_cast<std::size_t>(col)] = '-';
    const int n = std::clamp(textLength(state), 0, 70);
    const ConstBody body = state.current().body();
    // The message text starts in column 8, behind a blank, and takes 70 characters at most.
    std::copy_n(body.begin(), n, line.begin() + 7);
}

void i21sqlstatetext(const CommonState& state, std::array<char, 141>& line)
{
    line.fill(' ');
    const std::int16_t rc = headerField(state, kw::kOffReturnCode);
    // The field that otherwise gives the error position is read here as an unsigned set of warning
    // bits.
    const auto warnings = static_cast<std::uint16_t>(headerField(state, kw::kOffErrorPos));
    s11sqlstate(rc, warnings, std::span<char, 5>(line.data(), 5));
    // Five characters of state and one blank come first, which leaves 135 of the 141 for the text.
    const int n = std::clamp(textLength(state), 0, static_cast<int>(line.size()) - 6);
    std::copy_n(state.current().body().begin(), n, line.begin() + 6);
}

// ---- fetch statements ----

namespace {

bool refuseName(CommonState& s, std::span<const char> name)
{
    if (isIdentifierOrBlank(name)) return false;
    // A half-built request is dropped, so a send after the refusal sends nothing and the receive
    // answers with kRcNotSent. A sent packet keeps its state, because its reply is still to come.
    if (s.currentState() != PacketState::Sent) s.currentState() = PacketState::Idle;
    return true;
}

void putRows(CommonState& s, std::int16_t rows)
{
    if (!building(s)) return;
    std::array<std::uint8_t, kw::kFetchRowsSize> bytes{};
    kw::PutI16(bytes, 0, rows);
    const std::span<std::uint8_t> area = dataArea(s);
    const int dl = dataLength(s);
    // The number of rows is appended without a call to putItem, so no separate defined byte is put
    // in front of it.
    s10mv(bytes, 1, area, dl + 1, kw::kFetchRowsSize, MoveName::s10mv9);
    setDataLength(s, dl + kw::kFetchRowsSize);
}

// "xxxx  POS (" padded to 20, the position right-aligned in 18 characters, " )".
void putPosition(CommonState& s, std::string_view verb, std::int32_t position)
{
    putPadded(s, verb, 20);
    std::array<char, 20> piece;
    piece.fill(' ');
    // A position below 1 is left blank rather than written.
    if (position >= 1) {
        std::array<char, 12> digits{};
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), position);
        const auto len = static_cast<std::size_t>(r.ptr - digits.data());
        // Right-aligns the number in the first 18 characters: 250 has 3 digits and fills indexes
        // 15 to 17. Index 18 stays blank and the parenthesis follows at 19, so the name begins
        // behind 40 characters whatever the position is.
        std::copy_n(digits.begin(), len, piece.begin() + (18 - len));
    }
    piece[19] = ')';
    i21puttext20(s, piece, 20);
}

} // namespace

bool i21mfetch(CommonState& state, PacketKind kind, std::int16_t rows, int direction,
               std::span<const char, 18> name)
{
    // All five entries are 7 characters long, so the name starts at the same column for each
    // direction. The index is the caller's direction, which makes the order part of the interface.
    static constexpr std::array<std::string_view, 5> kDirections{" FIRST ", " LAST  ", " NEXT  ", " PREV  ",
                                                                 " REST  "};
    if (direction < 0 || direction >= static_cast<int>(kDirections.size())) {
        s10caseerror("vin21", __LINE__);
    }
    // The name goes into the statement unquoted, so it has to pass the identifier check before
    // anything is built. False means that no request was made.
    if (refuseName(state, name)) return false;
    // A request already under way is left alone and the call counts as done; the caller then goes
    // on to receive its reply.
    if (state.currentState() == PacketState::Sent) return true;
    i21initpacket(state, kind);
    putText(state, "MFETCH ");
    putText(state, kDirections[static_cast<std::size_t>(direction)]);
    i21putname18(state, name);
    // Comes after the name because the data starts where the text ends.
    putRows(state, rows);
    return true;
}

bool i21mfetchpos(CommonState& state, PacketKind kind, std::int16_t rows, std::int32_t position,
                  std::span<const char, 18> name)
{
    if (refuseName(state, name)) return false;
    if (state.currentState() == PacketState::Sent) return true;
    i21initpacket(state, kind);
    putPosition(state, "MFETCH  POS (", position);
    i21putname18(state, name);
    putRows(state, rows);
    return true;
}

bool i21rfetchpos(CommonState& state, PacketKind kind, std::int16_t rows, std::int32_t position,
                  std::span<const char, 20> name)
{
    if (refuseName(state, name)) return false;
    if (state.currentState() == PacketState::Sent) return true;
    i21initpacket(state, kind);
    putPosition(state, "RFETCH  POS (", position);
    // The name field is 20 characters wide here, where the MFETCH variants take 18.
    i21puttext20(state, name, 20);
    putRows(state, rows);
    return true;
}

void i21fetchrest(CommonState& state)
{
    if (state.currentState() == PacketState::Sent) return;
    i21initpacket(state, PacketKind::Statement);
    putText(state, "FETCH REST ");
}

bool i21mfetchinto(CommonState& state, int direction, std::int32_t columns, std::span<const char, 18> name)
{
    // Has one entry more than the list in i21mfetch: direction 5 takes its position from a
    // parameter marker.
    static constexpr std::array<std::string_view, 6> kDirections{" FIRST", " LAST", " NEXT",
                                                                 " PREV",  " REST", " POS ( ? )"};
    if (direction < 0 || direction >= static_cast<int>(kDirections.size())) {
        s10caseerror("vin21", __LINE__);
    }
    if (refuseName(state, name)) return false;
    if (state.currentState() == PacketState::Sent) return true;
    // Built as a Parse request, so the values are left as markers and no row count is put into the
    // data.
    i21initpacket(state, PacketKind::Parse);
    putPadded(state, "MFETCH", 11);
    putPadded(state, kDirections[static_cast<std::size_t>(direction)], 11);
    i21putname18(state, name);
    // One marker per column: with 3 columns the text goes on with " INTO ?", a blank and twice "
    // ,?". With none the INTO clause is left out.
    if (columns >= 1) {
        putPadded(state, " INTO ?", 8);
        for (std::int32_t c = 2; c <= columns; ++c) putText(state, " ,?");
    }
    return true;
}

// ---- statement kinds ----

void i21statementkind(const CommonState& state, StatementKind& kind)
{
    const int tl = std::clamp(textLength(state), 0, kBody);
    // The reader sees the text part alone, so bytes of data items cannot be taken for words.
    WordReader reader(state.current().body().first(static_cast<std::size_t>(tl)));
    reader.skipBlanks();
    reader.skipParentheses();
    const std::string_view first = reader.word(true);
    kind = StatementKind::Other;
    for (const FirstWord& w : kFirstWords) {
        if (w.word == first) kind = w.kind;
    }
    switch (kind) {
    case StatementKind::Commit:
    case StatementKind::Rollback:
        // The right side runs when the first word was something else, and reads the word after it.
        // So both COMMIT RELEASE and COMMIT WORK RELEASE count as Release, while COMMIT WORK stays
        // Commit.
        if (reader.nextWord() == "RELEASE" || reader.nextWord() == "RELEASE") {
            kind = StatementKind::Release;
        }
        break;
    case StatementKind::Select: {
        // Any other second word, such as a column name, leaves the kind at Select.
        const std::string_view w = reader.nextWord();
        if (w == "DIRECT")
            kind = StatementKind::SelectDirect;
        else if (w == "FIRST")
            kind = StatementKind::SelectFirst;
        else if (w == "LAST")
            kind = StatementKind::SelectLast;
        else if (w == "NEXT")
            kind = StatementKind::SelectNext;
        else if (w == "PREV")
            kind = StatementKind::SelectPrev;
        break;
    }
    case StatementKind::Set: {
        const std::string_view w = reader.nextWord();
        if (w == "FORMAT")
            kind = StatementKind::SetFormat;
        else if (w == "LANGUAGE")
            kind = StatementKind::SetLanguage;
        break;
    }
    case StatementKind::Update:
        if (reader.nextWord() == "STATISTICS") kind = StatementKind::UpdateStatistics;
        break;
    default: break;
    }
}

// ---- connect, send, receive, release ----

SessionStatus i21mapstatus(const CommonState&, std::uint8_t code)
{
    switch (code) {
    case kw::kTcOk: return SessionStatus::Ok;
    case kw::kTcTooManyUsers: return SessionStatus::TooManyUsers;
    case kw::kTcBroken:
    // A timeout is treated as a broken connection, so the senders and receivers release the
    // connection for it too.
    case kw::kTcTimeout: return SessionStatus::Broken;
    // Codes not named above end here, so an unexpected one is a failure and not taken for Ok.
    default: return SessionStatus::NotStarted;
    }
}

void i21localerror(CommonState& state, std::span<const char> text)
{
    const Body body = state.current().body();
    const std::size_t n = std::min<std::size_t>(text.size(), kw::kTransportTextSize);
    // The text takes the place of whatever the packet held, which includes the request that
    // failed. With the return code and length set below, i21errortext shows it like a message from
    // the server.
    std::copy_n(text.begin(), n, body.begin());
    std::fill(body.begin() + static_cast<long>(n), body.begin() + kw::kLocalErrorBlankEnd, ' ');
    setHeaderField(state, kw::kOffReturnCode, kw::kRcTransport);
    setTextLength(state, kw::kTransportTextSize);
    setDataLength(state, 0);
}

void i21buildconnect(CommonState& state, std::span<const char> termCharSet)
{
    const int cs = state.currentSession;
    const bool utility = state.utilitySession[cs] != 0;
    const bool noLog = state.noLog[cs] != 0;
    // Has to come before i21initpacket, which copies the code type into the header. It stays 0
    // afterwards; i21reconnect puts the old value back.
    state.codeType = 0;
    i21initpacket(state, utility ? PacketKind::Utility : PacketKind::Statement);
    putText(state, "CONNECT ");
    i21putchar(state, '"');
    // All characters of the name go between the double quotes, trailing blanks too, and a double
    // quote inside it is doubled so that it does not end the name.
    for (char c : state.connectUserName[cs]) {
        i21putchar(state, c);
        if (c == '"') i21putchar(state, '"');
    }
    i21putchar(state, '"');
    putPadded(state, " IDENTIFIED BY :PW", 20);
    // A utility session sends nothing but the user and the password; the clauses below belong to
    // plain sessions.
    if (!utility) {
        if (!noLog) {
            putText(state, " ISOLATION LEVEL ");
            putNumber(state, state.isolationLevel[cs]);
        }
        // Zero and negative values leave the clause out; i21connectnamed uses -1 for this. With
        // isolation level 1 and a timeout of 30 the text goes on with " ISOLATION LEVEL 1 TIMEOUT
        // 30".
        if (state.timeout[cs] > 0) {
            putText(state, " TIMEOUT ");
            putNumber(state, state.timeout[cs]);
        }
        if (state.cacheLimit[cs] > 0) {
            putText(state, " CACHELIMIT ");
            putNumber(state, state.cacheLimit[cs]);
        }
        if (noLog) putPadded(state, " NOLOG", 8);
        if (isCharSetName(termCharSet)) {
            putText(state, " TERMCHAR SET ");
            i21puttext4k(state, termCharSet, static_cast<std::int32_t>(termCharSet.size()));
        }
    }
    std::array<char, 18> clientId{};
    RtGetClientId(clientId);
    // The text names the password only as :PW; the scrambled bytes travel as the first data item
    // and the client id as the second. Both wait until the text is complete, since more text would
    // overwrite them.
    i21adddata(state, state.scrambledPassword[cs], kw::kScrambledSize, false);
    i21adddata(state, clientId, kw::kClientIdSize, false);
}

namespace {

// The request's length on the wire: header, text and data.
std::int32_t requestLength(const SqlPacket& packet)
{
    const auto all = packet.all();
    return kw::PacketLength(std::clamp<int>(kw::GetI16(all, kw::kOffTextLength), 0, kBody),
                            std::clamp<int>(kw::GetI16(all, kw::kOffDataLength), 0, kBody));
}

// The outcome of a send with transport code `code`: a failure is the
// packet's reply, a broken connection is released, anything else leaves the
// packet Sent.
void sendDone(CommonState& state, std::uint8_t code, std::span<const char> text, SessionStatus& status)
{
    const int cs = state.currentSession;
    if (code != kw::kTcOk) i21localerror(state, text);
    status = i21mapstatus(state, code);
    if (status == SessionStatus::Broken) {
        RtRelease(state.connectionRef[cs]);
    } else {
        state.currentState() = PacketState::Sent;
    }
    // The status is kept per session: once it is not Ok, later sends on this session return it
    // without sending.
    state.sessionStatus[cs] = status;
}

// Reads the header of a reply of `replyLength` bytes in the current packet
// (`packet`, whose state is `packetState`) that arrived with status
// `status`: one whose parts do not fit what arrived is not read. Inline:
// the exchange of every statement ends in it. The header is read into
// locals and the results written last, so that it is read once.
inline void replyDone(CommonState& state, SqlPacket& packet, PacketState& packetState,
                      std::int32_t replyLength, SessionStatus& status, std::int16_t& returnCode,
                      std::int16_t& errorPosition)
{
    SessionStatus outcome = status;
    if (outcome == SessionStatus::Ok) {
        const auto all = packet.all();
        const int tl = kw::GetI16(all, kw::kOffTextLength);
        const int dl = kw::GetI16(all, kw::kOffDataLength);
        // Checks the lengths from the header against the bytes that arrived before any reader
        // relies on them. Otherwise old bytes in the packet behind a short reply could be read as
        // its data.
        if (!kw::LengthsFit(tl, dl) || kw::PacketLength(tl, dl) > replyLength) {
            localFailure(state, "reply does not fit the packet");
            outcome = SessionStatus::NotStarted;
        } else {
            const std::int16_t rc = kw::GetI16(all, kw::kOffReturnCode);
            const std::int16_t position = kw::GetI16(all, kw::kOffErrorPos);
            // These two codes turn into session states. Any other return code leaves the status
            // Ok, since a statement that failed does not end the session.
            if (rc == kw::kRcMustRestart) outcome = SessionStatus::MustRestart;
            if (rc == kw::kRcReconnect) outcome = SessionStatus::ReconnectNeeded;
            // Written only for a reply that was accepted, so callers must look at status before
            // they use either value.
            returnCode = rc;
            errorPosition = position;
        }
    }
    // Done on failure as well, so that the next i21initpacket can start a request in this packet.
    packetState = PacketState::Idle;
    state.sessionStatus[state.currentSession] = outcome;
    status = outcome;
}

} // namespace

void i21sendrequest(CommonState& state, SessionStatus& status)
{
    const int cs = state.currentSession;
    // Status can come back Ok although nothing was sent, when the packet is not being built. The
    // receive that follows then reports kRcNotSent as its return code.
    if (state.currentState() != PacketState::Building || state.sessionStatus[cs] != SessionStatus::Ok) {
        status = state.sessionStatus[cs];
        return;
    }
    std::array<char, 40> text = blankText();
    // Preset to a failure, so a call that left the code unset would not pass for a success.
    std::uint8_t code = kw::kTcTimeout;
    RtSendRequest(state.connectionRef[cs], state.current(), requestLength(state.current()), text, code);
    sendDone(state, code, text, status);
}

void i21receivereply(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                     std::int16_t& errorPosition)
{
    const int cs = state.currentSession;
    if (state.sessionStatus[cs] != SessionStatus::Ok) {
        status = state.sessionStatus[cs];
        return;
    }
    // No reply is due, so the receive does not wait for one. The session is still good, which is
    // why the status is Ok and the return code carries the message.
    if (state.currentState() != PacketState::Sent) {
        status = SessionStatus::Ok;
        returnCode = kw::kRcNotSent;
        errorPosition = 1;
        return;
    }
    std::array<char, 40> text = blankText();
    std::uint8_t code = kw::kTcTimeout;
    std::int32_t replyLength = 0;
    RtReceiveReply(state.connectionRef[cs], state.current(), replyLength, text, code);
    if (code != kw::kTcOk) i21localerror(state, text);
    status = i21mapstatus(state, code);
    // The release comes before replyDone, which records the broken status for the session and sets
    // the packet to Idle.
    if (status == SessionStatus::Broken) RtRelease(state.connectionRef[cs]);
    replyDone(state, state.current(), state.currentState(), replyLength, status, returnCode, errorPosition);
}

void i21exchange(CommonState& state, SessionStatus& status, std::int16_t& returnCode,
                 std::int16_t& errorPosition)
{
    // Does the work of i21sendrequest and i21receivereply in one call to the transport, with the
    // same rules for status and packet state.
    const int cs = state.currentSession;
    // The transport sees the packet alone: the current packet stays the same.
    SqlPacket& packet = state.current();
    PacketState& packetState = state.currentState();
    if (packetState != PacketState::Building || state.sessionStatus[cs] != SessionStatus::Ok) {
        // Nothing to send: the receive alone, as after a send that sent nothing.
        status = state.sessionStatus[cs];
        // A packet that is already Sent gets its reply here, so a caller may send first and
        // exchange later.
        if (status == SessionStatus::Ok) i21receivereply(state, status, returnCode, errorPosition);
        return;
    }
    std::array<char, 40> text; // the transport writes all of it
    std::uint8_t code = kw::kTcTimeout;
    std::int32_t replyLength = 0;
    RtExchange(state.connectionRef[cs], packet, requestLength(packet), replyLength, text, code);
    if (code != kw::kTcOk) {
        // The send failed: no reply to receive.
        sendDone(state, code, text, status);
        return;
    }
    // Sent and received as one: the receive of a sent request finds its reply.
    SessionStatus received = SessionStatus::Ok;
    replyDone(state, packet, packetState, replyLength, received, returnCode, errorPosition);
    status = received;
}

void i21opensession(CommonState& state, std::span<const char> termCharSet, SessionStatus& status)
{
    const int cs = state.currentSession;
    // A session that failed before is not connected again by itself; the caller has to set its
    // status to Ok first, as i21reconnect and i21connectnamed do.
    if (state.sessionStatus[cs] != SessionStatus::Ok) {
        status = state.sessionStatus[cs];
        return;
    }
    std::int32_t processId = 0;
    RtGetProcessId(processId);
    std::array<char, 40> text = blankText();
    state.serviceKind[cs] = state.utilitySession[cs] != 0 ? kUtilityService : kPlainSession;
    std::uint8_t code = kw::kTcOther;
    RtConnect(processId, state.serverNode[cs], state.serverDb[cs], state.serviceKind[cs],
              state.connectionRef[cs], text, code);
    const bool connected = code == kw::kTcOk;
    if (!connected) i21localerror(state, text);
    status = i21mapstatus(state, code);
    if (status == SessionStatus::Ok) {
        // Blanked because parse ids of an earlier connection mean nothing to the new one;
        // i21parseidvalid rejects them from now on.
        state.serverSessionId[cs] = {' ', ' ', ' ', ' '};
        // The session's own status must be Ok for the exchange.
        state.sessionStatus[cs] = SessionStatus::Ok;
        i21buildconnect(state, termCharSet);
        i21sendrequest(state, status);
        if (status == SessionStatus::Ok) {
            std::int16_t rc = 0;
            std::int16_t errorPosition = 0;
            i21receivereply(state, status, rc, errorPosition);
            // A nonzero return code means that the server was reached but did not accept the
            // CONNECT. The status is then no longer Ok, and the connection is given back below.
            if (status == SessionStatus::Ok && rc != 0) status = SessionStatus::ConnectRefused;
        }
    }
    state.sessionOpen[cs] = status == SessionStatus::Ok ? 1 : 0;
    // Releases a connection that was made but is not going to be used. A broken one is left out
    // because the send or the receive has released it already.
    if (connected && status != SessionStatus::Ok && status != SessionStatus::Broken) {
        RtRelease(state.connectionRef[cs]);
    }
    // Written once more at the end, since ConnectRefused was decided after the receive had stored
    // its own status.
    state.sessionStatus[cs] = status;
}

void i21connect(CommonState& state, std::span<const char> termCharSet, SessionStatus& status)
{
    i21opensession(state, termCharSet, status);
}

void i21reconnect(CommonState& state, SessionStatus& status)
{
    const int cs = state.currentSession;
    // A copy of the whole packet, because the CONNECT and the session settings are built in the
    // same one and would destroy its content.
    const SqlPacket saved = state.current();
    const std::uint8_t savedCodeType = state.codeType;
    // The prepared message query belongs to the old connection.
    state.messageCache.msgParseId = kBlankParseId;
    std::array<char, 18> termCharSet{};
    RtGetTermCharSet(termCharSet);
    // The old connection goes first; a closed one is unknown and ignored.
    RtRelease(state.connectionRef[cs]);
    state.sessionOpen[cs] = 0;
    // i21opensession returns at once for a session whose status is not Ok, so the old failure has
    // to be cleared first.
    state.sessionStatus[cs] = SessionStatus::Ok;
    i21connect(state, termCharSet, status);
    // The new server session follows the settings as the old one did.
    if (status == SessionStatus::Ok) i09sendsessionsettings(state);
    // Restored last, after the connect and the settings statements have used both. The settings
    // are sent without a reconnect of their own, which keeps this method from being entered again
    // from within.
    state.codeType = savedCodeType;
    state.current() = saved;
}

void i21release(CommonState& state, bool rollback)
{
    const int cs = state.currentSession;
    // A closed session has no work to end and no connection to give back, so a second release does
    // nothing.
    if (state.sessionOpen[cs] == 0) return;
    i21initpacket(state, state.utilitySession[cs] != 0 ? PacketKind::Utility : PacketKind::Statement);
    putText(state, rollback ? "ROLLBACK WORK RELEASE " : "COMMIT WORK RELEASE ");
    SessionStatus status = SessionStatus::Ok;
    i21sendrequest(state, status);
    // The result of the statement is not passed on: the connection is released and the session
    // closed whether or not the commit or rollback went through.
    if (status == SessionStatus::Ok) {
        std::int16_t rc = 0;
        std::int16_t errorPosition = 0;
        i21receivereply(state, status, rc, errorPosition);
    }
    RtRelease(state.connectionRef[cs]);
    state.currentState() = PacketState::Idle;
    state.sessionOpen[cs] = 0;
}

// ---- named sessions ----

void i21releasenamed(CommonState& state, std::span<const char, 18> name)
{
    for (int n = 2; n <= kMaxSessions; ++n) {
        if (!sameBytes(state.sessionName[n], name)) continue;
        // i21release works on the current session, so the slot is made current first; the main
        // session is set again after the loop.
        state.currentSession = n;
        i21release(state);
        state.sessionName[n].fill(' ');
        // The flags are cleared after the release, which still needs the utility flag to choose
        // the kind of its packet.
        state.utilitySession[n] = 0;
        state.noLog[n] = 0;
    }
    i21mainsession(state);
}

void i21connectnamed(CommonState& state, std::span<const char, 18> name, std::span<const char, 18> serverDb,
                     std::span<const char, 64> serverNode, std::span<const char, 18> user,
                     const ScrambledPassword& password, bool utility, bool noLog, SessionStatus& status)
{
    for (int n = 2; n <= kMaxSessions; ++n) {
        if (sameBytes(state.sessionName[n], name)) {
            // A session of the same name, user, database, node and password is kept and counts as
            // connected, with no request sent. If one of them differs, the old session is released
            // and its slot is used for the new one.
            if (sameBytes(state.connectUserName[n], user) && sameBytes(state.serverDb[n], serverDb) &&
                sameBytes(state.serverNode[n], serverNode) && state.scrambledPassword[n] == password) {
                status = SessionStatus::Ok;
                i21mainsession(state);
                return;
            }
            i21releasenamed(state, name);
            state.sessionName[n].fill(' ');
        }
        if (!isBlank(state.sessionName[n])) continue;
        std::copy(name.begin(), name.end(), state.sessionName[n].begin());
        std::copy(serverDb.begin(), serverDb.end(), state.serverDb[n].begin());
        std::copy(serverNode.begin(), serverNode.end(), state.serverNode[n].begin());
        std::copy(user.begin(), user.end(), state.connectUserName[n].begin());
        state.scrambledPassword[n] = password;
        // A named session starts with isolation level 1 and without limits; the two values of -1
        // keep the TIMEOUT and CACHELIMIT clauses out of the CONNECT.
        state.isolationLevel[n] = 1;
        state.timeout[n] = -1;
        state.cacheLimit[n] = -1;
        state.utilitySession[n] = utility ? 1 : 0;
        state.noLog[n] = noLog ? 1 : 0;
        state.currentSession = n;
        state.sessionStatus[n] = SessionStatus::Ok;
        std::array<char, 18> termCharSet{};
        RtGetTermCharSet(termCharSet);
        i21opensession(state, termCharSet, status);
        if (status != SessionStatus::Ok) {
            // A failed connect frees the slot again and clears its status so that it can be tried
            // anew. The failure itself reaches the caller in status.
            state.sessionName[n].fill(' ');
            state.sessionStatus[n] = SessionStatus::Ok;
            state.utilitySession[n] = 0;
            state.noLog[n] = 0;
        }
        // The new session is not left current: statements go to the main session until
        // i21switchsession selects the other by name.
        i21mainsession(state);
        return;
    }
    status = SessionStatus::NoFreeSlot;
    i21mainsession(state);
}

void i21switchsession(CommonState& state, std::span<const char, 18> name, SessionStatus& status)
{
    status = SessionStatus::Ok;
    if (isBlank(name)) {
        i21mainsession(state);
        return;
    }
    for (int n = 1; n <= kMaxSessions; ++n) {
        if (!sameBytes(state.sessionName[n], name)) continue;
        state.currentSession = n;
        // A slot that has its name but is closed is connected on the way, so status can also be a
        // connect failure. The slot is current in that case too.
        if (state.sessionOpen[n] == 0) {
            std::array<char, 18> termCharSet{};
            RtGetTermCharSet(termCharSet);
            i21connect(state, termCharSet, status);
        }
        return;
    }
    // The current session has not been changed when the name is not found.
    status = SessionStatus::UnknownName;
}

void i21releaseall(CommonState& state)
{
    // Starts at 2, so the main session stays open and is current at the end. The utility and log
    // flags may stay set, as i21connectnamed writes both when it takes a slot.
    for (int n = 2; n <= kMaxSessions; ++n) {
        if (isBlank(state.sessionName[n])) continue;
        state.currentSession = n;
        i21release(state);
        state.sessionName[n].fill(' ');
    }
    i21mainsession(state);
}
