// vdg85: host-variable binding, LONG transfers and the execute step.
#include "vdg85_binding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "korval_wire.h"
#include "message_numbers.h"
#include "rt.h"
#include "vdg56_trace.h"
#include "vdg70_heap.h"
#include "vdg71_tonumber.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vin21_session.h"
#include "vin22_longvalues.h"
#include "vsp10_moves.h"
#include "vsp44_numparse.h"
#include "vsp49_numarith.h"

namespace {

constexpr std::int32_t kBody = kSqlBodySize;
constexpr std::uint8_t kFloating = 127;
constexpr int kMaxTries = 5;
// Descriptors of one read-LONG request.
constexpr int kMaxReadDescriptors = 257;
// A kept descriptor: its form byte, then its 48 bytes.
constexpr std::int32_t kKeptSize = 1 + kw::kDescrLongSize;

int textLength(const CommonState& cs) { return kw::GetI16(cs.current().all(), kw::kOffTextLength); }
int dataLength(const CommonState& cs) { return kw::GetI16(cs.current().all(), kw::kOffDataLength); }
void setDataLength(CommonState& cs, int n)
{
    kw::PutI16(cs.current().all(), kw::kOffDataLength, static_cast<std::int16_t>(n));
}

BlockType typeOf(const RunContext& rc, Handle h)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, h, length, type);
    return type;
}

std::span<const unsigned char> bytesOf(const RunContext& rc, Handle h) { return d70valueaddr(rc, h); }

// The runtime error of a failed conversion; the statement's code becomes
// its message number so that nothing is sent.
void conversionFailure(ExecContext& ec, RunContext& rc, HeapStatus status, std::int16_t& code)
{
    d72heaperror(ec, rc, status);
    if (ec.errorFlag != 0) code = ec.messageNumber;
}

// The count of decimal digits of an integer's magnitude; none for 0.
int integerDigits(std::int64_t v)
{
    return s49digitcount(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// Whether an integer value goes into a number parameter as it is: when its
// digits fit the parameter's integer places, rounding it to the parameter's
// fraction and capacity changes nothing, and its number is the rounded one.
// Capacities beyond a number's digits take the general way, which refuses them.
// `count` gets the integer's digits.
bool integerFitsAsIs(const RunContext& rc, Handle value, const HostVarEntry& e, int& count)
{
    if (typeOf(rc, value) != BlockType::integer || e.digits < 1 || e.digits > kDbNumberMaxDigits)
        return false;
    const int places = e.fraction == kFloating ? e.digits : e.digits - e.fraction;
    count = integerDigits(d70intvalue(value));
    return count <= places;
}

// The length of `value` without its trailing `fill` bytes. Fixed-length
// columns are mostly fill at the end: eight bytes are compared at a time
// while they are all fill; in the first word that is not, the fill bytes at
// its end are counted from the highest differing bit (on a little-endian
// host the last byte is the highest), the rest one by one.
std::size_t trimmedLength(std::span<const std::uint8_t> value, std::uint8_t fill)
{
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    const std::uint64_t allFill = 0x0101010101010101ULL * fill;
    std::size_t n = value.size();
    for (; n >= kWord; n -= kWord) {
        std::uint64_t word = 0;
        std::memcpy(&word, value.data() + (n - kWord), kWord);
        if (word == allFill) continue;
        if constexpr (std::endian::native == std::endian::little) {
            return n - static_cast<std::size_t>(std::countl_zero(word ^ allFill)) / 8;
        }
        break;
    }
    while (n > 0 && value[n - 1] == fill) --n;
    return n;
}

// A program value as a DbNumber of 18 digits; false when it does not convert.
bool valueToNumber(ExecContext& ec, RunContext& rc, Handle v, DbNumber& number, HeapStatus& status)
{
    status = HeapStatus::conversion;
    switch (typeOf(rc, v)) {
    case BlockType::string: {
        const auto bytes = bytesOf(rc, v);
        const std::string text(bytes.begin(), bytes.end());
        NumResult result = NumResult::invalid;
        s44texttonum(number.bytes, 1, kDbNumberMaxDigits, kDbNumberFloating, text, 1,
                     static_cast<int>(text.size()), d72decimalrep(ec.commonState), result);
        return result == NumResult::exact || result == NumResult::cut;
    }
    case BlockType::number: {
        const auto bytes = bytesOf(rc, v);
        number.bytes.fill(0);
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kDbNumberBytes), number.bytes.begin());
        return true;
    }
    case BlockType::integer: {
        bool ok = false;
        d71inttonumber(d70intvalue(v), number, ok);
        return ok;
    }
    default:
        // Arrays, references and the like are no numbers at all.
        status = HeapStatus::notBlock;
        return false;
    }
}

// --- the kept LONG descriptors ---------------------------------------------------

std::int32_t keptIndex(const LongValueList& longs, std::int32_t column, std::int32_t row)
{
    return (row - 1) * longs.count + column;
}

bool keptGet(const RunContext& rc, const LongValueList& longs, std::int32_t column, std::int32_t row,
             DescriptorHolder& holder)
{
    const std::int32_t i = keptIndex(longs, column, row);
    if (longs.kept == kNullHandle || i < 1 || i > d70count(rc, longs.kept)) return false;
    const Handle h = d70element(rc, longs.kept, i);
    const auto bytes = bytesOf(rc, h);
    if (bytes.size() != static_cast<std::size_t>(kKeptSize)) return false;
    holder.form = bytes[0] != 0 ? DescriptorForm::Long : DescriptorForm::Short;
    std::copy(bytes.begin() + 1, bytes.end(), holder.bytes.begin());
    return true;
}

bool keptPut(ExecContext& ec, RunContext& rc, LongValueList& longs, std::int32_t column, std::int32_t row,
             const DescriptorHolder& holder)
{
    const std::int32_t i = keptIndex(longs, column, row);
    if (longs.kept == kNullHandle || i < 1 || i > d70count(rc, longs.kept)) return false;
    std::array<std::uint8_t, kKeptSize> bytes{};
    bytes[0] = holder.form == DescriptorForm::Long ? 1 : 0;
    std::copy(holder.bytes.begin(), holder.bytes.end(), bytes.begin() + 1);
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70newvalue(rc, bytes, kKeptSize, BlockType::string, status);
    if (status == HeapStatus::ok) d70putelement(rc, longs.kept, i, h, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return true;
}

void allocKept(RunContext& rc, LongValueList& longs, std::int16_t n, std::int16_t& code)
{
    d70release(rc, longs.kept);
    longs.count = n;
    longs.column = 1;
    longs.row = 1;
    longs.piecepos = 1;
    d70release(rc, longs.value);
    longs.remaining = n;
    if (n <= 0) return;
    HeapStatus status = HeapStatus::ok;
    longs.kept = d70alloc(rc, n, BlockType::array, status);
    if (status != HeapStatus::ok || longs.kept == kNullHandle) {
        longs.remaining = 0;
        code = msg::kNoHeapSpace;
    }
}

const HostVarEntry& currentLong(const HostVarList& list)
{
    return list.entry(list.longs.entrynums[static_cast<std::size_t>(list.longs.column - 1)]);
}

// The LONG value of an input host variable as string bytes, in `text` (to
// be released by the caller); false after a reported conversion failure.
bool longInputValue(ExecContext& ec, RunContext& rc, const HostVarList& list, Handle& text,
                    std::int16_t& code)
{
    Handle v =
        d85hostvarvalue(ec, rc, list, list.longs.entrynums[static_cast<std::size_t>(list.longs.column - 1)]);
    text = kNullHandle;
    if (v == kNullHandle) return true;
    HeapStatus status = HeapStatus::ok;
    text = d72convert(ec.commonState, rc, v, BlockType::string, status);
    d70release(rc, v);
    if (status != HeapStatus::ok) {
        conversionFailure(ec, rc, status, code);
        return false;
    }
    return true;
}

// Stores the assembled LONG into its entry's variable (element index + row
// - 1) and goes on with the next LONG.
void completeLong(ExecContext& ec, RunContext& rc, HostVarList& list)
{
    LongValueList& longs = list.longs;
    const HostVarEntry& e = currentLong(list);
    Handle value = longs.value;
    longs.value = kNullHandle;
    if (e.var != 0) {
        const std::int32_t index = longs.row == 1 ? e.index : e.index + longs.row - 1;
        d85storevar(ec, rc, e.var, index, value);
    } else {
        d70release(rc, value);
    }
    d85nextlong(longs);
}

// LONG outputs whose value came inline have no kept descriptor: they were
// stored by the output pass already and are passed over.
void skipMissing(const RunContext& rc, LongValueList& longs)
{
    DescriptorHolder holder;
    while (longs.remaining > 0 && !keptGet(rc, longs, longs.column, longs.row, holder)) {
        d85nextlong(longs);
    }
}

// Copies the piece that the descriptor describes into the value being
// assembled (a new value for the first piece, a longer one for a later
// piece), up to the largest string. False after a heap failure.
bool takePiece(ExecContext& ec, RunContext& rc, LongValueList& longs, DescriptorHolder& holder,
               std::int16_t& code)
{
    const std::int32_t pieceLength = std::max<std::int32_t>(i22descrlength(holder), 0);
    const std::int32_t wanted = std::min(longs.piecepos - 1 + pieceLength, kMaxLongValue);
    HeapStatus status = HeapStatus::ok;
    if (longs.value == kNullHandle) {
        if (wanted > 0) longs.value = d70alloc(rc, wanted, BlockType::string, status);
    } else if (wanted > d70length(rc, longs.value)) {
        d70resize(rc, longs.value, wanted, status);
    }
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        code = msg::kNoHeapSpace;
        return false;
    }
    if (longs.value == kNullHandle) return true;
    if (!i22copydata(*ec.commonState, holder, d70valueaddr(rc, longs.value), longs.piecepos)) {
        code = msg::kTypeRefused;
        return false;
    }
    return true;
}

bool completes(std::uint8_t state)
{
    return state == kw::kLongWhole || state == kw::kLongLast || state == kw::kLongComplete;
}

// One exchange of a LONG request, tried again after a transient failure.
void exchangePlain(CommonState& cs, std::int16_t& code)
{
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (d90sqlexecplain(cs, code) || code != kRcRetry) return;
    }
}

// Keeps the descriptors of a reply (row 1, under their column numbers).
void keepReplyDescriptors(ExecContext& ec, RunContext& rc, LongValueList& longs)
{
    const std::int16_t n = i22descrcount(*ec.commonState);
    DescriptorHolder holder;
    std::int32_t p = 0;
    for (std::int16_t k = 0; k < n; ++k) {
        if (!i22readdescrat(*ec.commonState, holder, p)) return;
        keptPut(ec, rc, longs, i22descrcolumn(holder), 1, holder);
    }
}

// The read-LONG request for the kept descriptors from the current LONG on:
// at most 257 and as many as the packet holds; the first asks for the rest
// of the largest string, the others for all of it.
void d85buildlongrequest(CommonState& cs, const RunContext& rc, const LongValueList& longs)
{
    std::vector<DescriptorHolder> holders;
    LongValueList walk = longs;
    std::int32_t room = kBody - kw::kDescrCountSize;
    DescriptorHolder holder;
    while (walk.remaining > 0 && static_cast<int>(holders.size()) < kMaxReadDescriptors) {
        if (keptGet(rc, walk, walk.column, walk.row, holder)) {
            const std::int32_t size =
                1 + (holder.form == DescriptorForm::Long ? kw::kDescrLongSize : kw::kDescrShortSize);
            if (size > room) break;
            room -= size;
            holders.push_back(holder);
        }
        walk.value = kNullHandle;
        d85nextlong(walk);
    }
    i22startgetlong(cs, static_cast<std::int16_t>(holders.size()));
    for (std::size_t k = 0; k < holders.size(); ++k) {
        const std::int32_t want = k == 0 ? kMaxLongValue - (longs.piecepos - 1) : kMaxLongValue;
        i22putdescr(cs, holders[k], static_cast<std::int16_t>(std::max(want, 1)));
    }
}

// The first pass over the kept descriptors: pieces that came with the reply.
void d85takelongpieces(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    LongValueList& longs = list.longs;
    skipMissing(rc, longs);
    DescriptorHolder holder;
    while (longs.remaining > 0 && code == 0 && keptGet(rc, longs, longs.column, longs.row, holder)) {
        const std::uint8_t state = i22descrstate(holder);
        if (state <= kw::kLongLast && !takePiece(ec, rc, longs, holder, code)) return;
        if (!completes(i22descrstate(holder))) return;
        completeLong(ec, rc, list);
        skipMissing(rc, longs);
    }
}

} // namespace

std::int32_t d85linkcheck() { return 219020611; }

// --- parameter descriptions ------------------------------------------------------------

std::int32_t d85paramlength(const std::array<std::uint8_t, 8>& info)
{
    const std::uint8_t digits = info[kw::kParamDigits];
    if (digits != 0) {
        return d85islongtype(info[kw::kParamDataType]) ? digits : info[kw::kParamShortLength] - 1;
    }
    const std::int16_t length = kw::GetI16(info, kw::kParamLength);
    return length > 0 ? length - 1 : 1;
}

// --- binding ----------------------------------------------------------------------------

void d85bindhostvar(RunContext& rc, ExecContext& ec, Handle value, std::span<std::uint8_t> buffer,
                    const HostVarEntry& e, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    const bool toPacket = buffer.empty();
    if (e.position < 1) return;
    if (toPacket && cs.currentState() != PacketState::Building) return;
    const int tl = toPacket ? textLength(cs) : 0;
    const std::span<std::uint8_t> area = toPacket ? std::span<std::uint8_t>(cs.current().body()) : buffer;
    const std::size_t at = static_cast<std::size_t>(tl + e.position - 1);
    std::int32_t length = std::max<std::int32_t>(e.length, 0);

    auto fits = [&](std::int32_t n) { return n >= 0 && at + 1 + static_cast<std::size_t>(n) <= area.size(); };
    auto cover = [&](std::int32_t n) {
        if (toPacket) setDataLength(cs, std::max(dataLength(cs), std::min(e.position + n, kBody - tl)));
    };
    auto refuse = [&](std::int16_t rcode) {
        code = rcode;
        cover(0);
    };

    const std::uint8_t t = e.type;
    if (value == kNullHandle && t != static_cast<std::uint8_t>(SqlDataType::Boolean)) {
        const std::int32_t n = t == static_cast<std::uint8_t>(SqlDataType::String) ? 0 : length;
        if (!fits(n)) return refuse(msg::kValueTooLong);
        area[at] = kw::kDefNull;
        std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(at + 1), n, std::uint8_t{0});
        cover(n);
        return;
    }

    if (d85isnumbertype(t)) {
        DbNumber number;
        HeapStatus status = HeapStatus::ok;
        std::array<std::uint8_t, kDbNumberBytes> rounded{};
        // A positive integer that fits (a key, a count) is written straight.
        int count = 0;
        const bool fitsAsIs = integerFitsAsIs(rc, value, e, count);
        const bool direct = fitsAsIs && d70intvalue(value) > 0;
        bool ok = direct || valueToNumber(ec, rc, value, number, status);
        if (direct) {
            // The number of its digits as d71inttonumber writes it.
            s49numstore(false, static_cast<std::uint64_t>(d70intvalue(value)), count, rounded,
                        kDbNumberMaxDigits);
        } else if (ok && fitsAsIs) {
            rounded = number.bytes;
        } else if (ok) {
            int outLength = 0;
            NumResult result = NumResult::invalid;
            const int fraction = e.fraction == kFloating ? kDbNumberFloating : e.fraction;
            s49numroundfit(number.bytes, 1, kDbNumberBytes, rounded, 1, e.digits, fraction, outLength,
                           result);
            // A number that does not fit its parameter is not sent cut or
            // wrapped: it is a conversion failure like a text that is no number.
            ok = result == NumResult::exact || result == NumResult::cut;
        }
        if (!ok) {
            cover(length);
            return conversionFailure(ec, rc, status == HeapStatus::ok ? HeapStatus::conversion : status,
                                     code);
        }
        if (!fits(length)) return refuse(msg::kValueTooLong);
        area[at] = kw::kDefNumber;
        const std::int32_t n = std::min<std::int32_t>(length, kDbNumberBytes);
        std::copy_n(rounded.begin(), n, area.begin() + static_cast<std::ptrdiff_t>(at + 1));
        std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(at + 1 + n), length - n, std::uint8_t{0});
        cover(length);
        return;
    }

    if (d85islongtype(t)) {
        const bool longForm = d85isnewlongtype(t);
        const std::int32_t size = longForm ? kw::kDescrLongSize : kw::kDescrShortSize;
        const std::int32_t n = std::max(length, size);
        if (!fits(n)) return refuse(msg::kValueTooLong);
        area[at] = longForm ? kw::kMarkerLong : kw::kMarkerShort;
        const auto d = area.subspan(at + 1, static_cast<std::size_t>(n));
        std::fill(d.begin(), d.end(), std::uint8_t{0});
        d[kw::kDescrOffColumn] = e.digits;
        d[kw::kDescrOffState] = kw::kLongNew;
        cover(n);
        return;
    }

    if (t == static_cast<std::uint8_t>(SqlDataType::Boolean)) {
        const std::int32_t n = std::max(length, 1);
        if (!fits(n)) return refuse(msg::kValueTooLong);
        area[at] = kw::kDefNumber;
        area[at + 1] = value != kNullHandle ? 1 : 0;
        cover(n);
        return;
    }

    HeapStatus status = HeapStatus::ok;
    Handle text = d72convert(ec.commonState, rc, value, BlockType::string, status);
    if (status != HeapStatus::ok) {
        cover(length);
        return conversionFailure(ec, rc, status, code);
    }
    const auto bytes = bytesOf(rc, text);
    const auto valueLength = static_cast<std::int32_t>(bytes.size());
    const std::uint8_t fill = t == static_cast<std::uint8_t>(SqlDataType::CharByte) ? 0 : ' ';
    if (t == static_cast<std::uint8_t>(SqlDataType::String) && toPacket) {
        length = std::min(valueLength, kBody - tl - e.position);
    }
    // Characters that do not fit the parameter are refused, not cut; fill
    // characters at the end of the value may go.
    if (length < 0) {
        d70release(rc, text);
        return refuse(msg::kValueTooLong);
    }
    const bool cutsCharacters =
        valueLength > length &&
        std::any_of(bytes.begin() + length, bytes.end(), [fill](unsigned char c) { return c != fill; });
    if (cutsCharacters || !fits(length)) {
        d70release(rc, text);
        return refuse(msg::kValueTooLong);
    }
    area[at] = fill;
    const std::int32_t n = std::min(length, valueLength);
    std::copy_n(bytes.begin(), n, area.begin() + static_cast<std::ptrdiff_t>(at + 1));
    std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(at + 1 + n), length - n, fill);
    d70release(rc, text);
    cover(length);
}

namespace {

// A reply item: its defined byte and its value bytes.
struct ReplyItem {
    std::uint8_t defined = 0;
    std::span<const std::uint8_t> value;
};

// The item of an entry (type, length, data position) in the reply; false
// when it does not lie inside the body.
bool replyItem(const CommonState& cs, std::uint8_t t, std::int32_t length, std::int32_t position,
               ReplyItem& item)
{
    const int tl = textLength(cs);
    if (t == static_cast<std::uint8_t>(SqlDataType::String)) length = dataLength(cs) - position;
    length = std::max(length, 0);
    const long at = static_cast<long>(tl) + position - 1;
    if (position < 1 || at < 0 || at + 1 + length > kBody) return false;
    const auto body = cs.current().body();
    item.defined = body[static_cast<std::size_t>(at)];
    item.value = body.subspan(static_cast<std::size_t>(at + 1), static_cast<std::size_t>(length));
    return true;
}

// Types whose values the binding refuses.
bool refusedType(std::uint8_t t) { return (t >= 9 && t <= 14) || t > 23; }

// The value of a character item (every type but numbers and BOOLEAN) as a
// string holds it: byte types end in zero bytes, inline LONGs in their fill
// character (the defined byte), the others in blanks, and the fill goes; an
// empty value is one blank.
std::span<const std::uint8_t> characterValue(std::uint8_t t, const ReplyItem& item)
{
    static constexpr std::array<std::uint8_t, 1> kBlank{' '};
    std::size_t n = item.value.size();
    if (t != static_cast<std::uint8_t>(SqlDataType::String)) {
        std::uint8_t fill = ' ';
        if (t == static_cast<std::uint8_t>(SqlDataType::CharByte)) fill = 0;
        if (d85isnewlongtype(t)) fill = item.defined;
        n = trimmedLength(item.value, fill);
    }
    return n == 0 ? std::span<const std::uint8_t>(kBlank) : item.value.first(n);
}

// The number of a number item: its bytes, zeros after a short one.
DbNumber numberValue(const ReplyItem& item)
{
    DbNumber number;
    number.bytes.fill(0);
    std::copy_n(item.value.begin(), std::min<std::size_t>(item.value.size(), kDbNumberBytes),
                number.bytes.begin());
    return number;
}

} // namespace

Handle d85convertout(ExecContext& ec, RunContext& rc, std::uint8_t t, std::int32_t length,
                     std::int32_t position, std::int16_t& code)
{
    ReplyItem item;
    if (!replyItem(*ec.commonState, t, length, position, item) || item.defined == kw::kDefNull)
        return kNullHandle;
    if (refusedType(t)) {
        code = msg::kTypeRefused;
        return kNullHandle;
    }
    const auto value = item.value;
    Handle h = kNullHandle;
    if (d85isnumbertype(t)) {
        h = d72newnumber(ec, rc, numberValue(item));
    } else if (t == static_cast<std::uint8_t>(SqlDataType::Boolean)) {
        if (!value.empty() && value[0] != 0) {
            HeapStatus status = HeapStatus::ok;
            h = d70newvalue(rc, std::string_view("TRUE"), 4, BlockType::string, status);
            if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
        }
    } else {
        const auto chars = characterValue(t, item);
        HeapStatus status = HeapStatus::ok;
        h = d70newvalue(rc, chars, static_cast<std::int32_t>(chars.size()), BlockType::string, status);
        if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
    }
    if (ec.errorFlag != 0) code = ec.messageNumber;
    return h;
}

namespace {

FieldShow& fieldShow()
{
    static FieldShow show = nullptr;
    return show;
}

bool formActive(const RunContext& rc)
{
    return rc.formsActive != 0 &&
           (rc.currentModule.kind == kKindForm || rc.currentModule.kind == kKindHelpForm);
}

} // namespace

void d85setfieldshow(FieldShow show) { fieldShow() = show; }

void d85storevar(ExecContext& ec, RunContext& rc, std::int32_t var, std::int32_t index, Handle value)
{
    d73varset(ec, rc, var, index, value);
    if (const FieldShow show = fieldShow(); show != nullptr && ec.errorFlag == 0 && formActive(rc)) {
        show(ec, rc, var, index);
    }
}

bool d85inplaceallowed(const ExecContext& ec, const RunContext& rc)
{
    return ec.errorFlag == 0 && (fieldShow() == nullptr || !formActive(rc));
}

bool d85storeoutinplace(ExecContext& ec, RunContext& rc, const HostVarEntry& e)
{
    const std::uint8_t t = e.type;
    // A whole variable only: an element may lie in a dictionary, whose index
    // a change of its keys must drop.
    if (e.var == 0 || e.index != kWholeVariable || t == static_cast<std::uint8_t>(SqlDataType::Boolean) ||
        refusedType(t) || !d85inplaceallowed(ec, rc)) {
        return false;
    }
    if (d85isnumbertype(t)) return d85storenumberinplace(rc, ec.commonState->current(), e);
    ReplyItem item;
    if (!replyItem(*ec.commonState, t, e.length, e.position, item) || item.defined == kw::kDefNull)
        return false;
    HeapStatus status = HeapStatus::ok;
    const Handle held = d73resolve(rc, e.var, e.index, status);
    if (status != HeapStatus::ok) return false;
    if (d70type(rc, held) != BlockType::string) return false;
    const auto chars = characterValue(t, item);
    return d70rewritebytes(rc, held, chars, static_cast<std::int32_t>(chars.size()));
}

Handle d85hostvarvalue(ExecContext& ec, RunContext& rc, const HostVarList& list, std::int32_t n)
{
    const HostVarEntry& e = list.entry(n);
    if (e.var != 0) return d73varget(ec, rc, e.var, e.index);
    if (e.index < 1 || e.index > list.valuecount) return kNullHandle;
    if (e.index <= HostVarList::kFewValues)
        return d70addref(rc, list.fewValues[static_cast<std::size_t>(e.index - 1)]);
    if (list.values == kNullHandle) return kNullHandle;
    return d70addref(rc, d70element(rc, list.values, e.index - HostVarList::kFewValues));
}

// --- LONG values ------------------------------------------------------------------------------

void d85nextlong(LongValueList& longs)
{
    ++longs.column;
    if (longs.column > longs.count) {
        ++longs.row;
        longs.column = 1;
    }
    longs.piecepos = 1;
    longs.value = kNullHandle;
    --longs.remaining;
}

void d85allocinputs(RunContext& rc, LongValueList& longs, std::int16_t& code)
{
    allocKept(rc, longs, longs.incount, code);
}

void d85allocoutputs(RunContext& rc, LongValueList& longs, std::int16_t& code)
{
    allocKept(rc, longs, longs.outcount, code);
}

void d85listlongouts(RunContext& rc, HostVarList& list, std::int16_t& code)
{
    LongValueList& longs = list.longs;
    longs.outcount = 0;
    for (std::int32_t i = 1; i <= list.count; ++i) {
        HostVarEntry& e = list.entry(i);
        if (!d85isoutput(e.iomode) || !d85islongtype(e.type)) continue;
        if (longs.outcount >= kMaxLongParams) {
            code = msg::kNoHeapSpace;
            return;
        }
        longs.entrynums[static_cast<std::size_t>(longs.outcount)] = static_cast<std::int16_t>(i);
        ++longs.outcount;
        e.digits = static_cast<std::uint8_t>(std::min<int>(longs.outcount, 255));
    }
    if (longs.outcount == 0 && d85nolongs(longs)) return;
    d85allocoutputs(rc, longs, code);
}

void d85putlonginputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    LongValueList& longs = list.longs;
    i22adddatalen2(cs);
    bool full = false;
    while (longs.remaining > 0 && !full && code == 0) {
        const HostVarEntry& e = currentLong(list);
        Handle text = kNullHandle;
        if (!longInputValue(ec, rc, list, text, code)) return;
        if (text == kNullHandle) {
            // A NULL LONG went as a NULL item; nothing follows it.
            d85nextlong(longs);
            continue;
        }
        const auto bytes = bytesOf(rc, text);
        const auto n = static_cast<std::int32_t>(bytes.size());
        const std::uint8_t fill = e.type == static_cast<std::uint8_t>(SqlDataType::LongByte) ? 0 : ' ';
        i22putlongdata(cs, e.position, bytes, longs.piecepos, n, fill, full);
        if (longs.piecepos > n) d85nextlong(longs);
        d70release(rc, text);
    }
}

void d85putlongrest(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    LongValueList& longs = list.longs;
    if (longs.remaining <= 0 || code != 0) return;
    keepReplyDescriptors(ec, rc, longs);
    while (longs.remaining > 0 && code == 0) {
        i22startputlong(cs);
        bool full = false;
        bool progress = false;
        bool appended = false;
        DescriptorHolder last;
        while (longs.remaining > 0 && !full) {
            DescriptorHolder holder;
            if (!keptGet(rc, longs, longs.column, 1, holder)) {
                d85nextlong(longs); // not waited for: a NULL, or written whole
                progress = true;
                continue;
            }
            Handle text = kNullHandle;
            if (!longInputValue(ec, rc, list, text, code)) return;
            const auto bytes = bytesOf(rc, text);
            const auto n = static_cast<std::int32_t>(bytes.size());
            const std::int32_t before = longs.piecepos;
            i22adddata(cs, holder, bytes, longs.piecepos, n, full);
            d70release(rc, text);
            if (longs.piecepos != before || n == 0) progress = true;
            last = holder;
            appended = true;
            if (longs.piecepos > n) d85nextlong(longs);
        }
        if (!appended) return; // nothing the server waits for
        if (!progress) {
            code = msg::kTypeRefused; // no room for even one piece
            return;
        }
        if (longs.remaining <= 0) {
            i22setdescrstate(last, kw::kLongEndWrite);
            i22putdescr(cs, last, 0);
        }
        exchangePlain(cs, code);
        if (code != 0) return;
        if (longs.remaining > 0) keepReplyDescriptors(ec, rc, longs);
    }
    // The statement ran with the last piece: its reply begins with the result count.
    i21skipresultcount(cs);
}

void d85keeplongout(ExecContext& ec, RunContext& rc, HostVarList& list, std::int32_t n, std::int16_t& code)
{
    const HostVarEntry& e = list.entry(n);
    DescriptorHolder holder;
    bool end = true;
    if (!i22nextdescr(*ec.commonState, holder, e.position, end) || end) {
        code = msg::kTypeRefused;
        return;
    }
    keptPut(ec, rc, list.longs, e.digits, 1, holder);
}

void d85allocrows(RunContext& rc, LongValueList& longs, std::int32_t rows, std::int16_t& code)
{
    const std::int16_t perRow = longs.outcount;
    const std::int32_t cells = perRow * std::max(rows, 0);
    allocKept(rc, longs, static_cast<std::int16_t>(std::min<std::int32_t>(cells, kMaxBlockElements)), code);
    longs.count = perRow;
}

void d85keepcell(ExecContext& ec, RunContext& rc, LongValueList& longs, std::int32_t column, std::int32_t row,
                 std::int32_t p, std::int16_t& code)
{
    DescriptorHolder holder;
    bool end = true;
    if (!i22nextdescr(*ec.commonState, holder, p, end) || end) {
        code = msg::kTypeRefused;
        return;
    }
    if (!keptPut(ec, rc, longs, column, row, holder) && code == 0) code = msg::kNoHeapSpace;
}

void d85readlongs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    LongValueList& longs = list.longs;
    longs.column = 1;
    longs.row = 1;
    longs.piecepos = 1;
    d85takelongpieces(ec, rc, list, code);
    while (longs.remaining > 0 && code == 0) {
        if (cs.interruptFlag != nullptr && *cs.interruptFlag != 0) {
            code = msg::kInterrupted;
            return;
        }
        d85buildlongrequest(cs, rc, longs);
        exchangePlain(cs, code);
        if (code != 0) return;
        const std::int16_t n = i22descrcount(cs);
        if (n <= 0) {
            // The server sent nothing for values it still owes.
            code = msg::kTypeRefused;
            return;
        }
        const std::int32_t remainingBefore = longs.remaining;
        const std::int32_t piecesBefore = longs.piecepos;
        DescriptorHolder holder;
        std::int32_t p = 0;
        for (std::int16_t k = 0; k < n && longs.remaining > 0; ++k) {
            const bool ok = k == 0 ? i22readdescrat(cs, holder, p) : i22descrafter(cs, holder);
            if (!ok) {
                code = msg::kTypeRefused;
                return;
            }
            const std::uint8_t state = i22descrstate(holder);
            if ((state <= kw::kLongLast || state == kw::kLongComplete) &&
                !takePiece(ec, rc, longs, holder, code)) {
                return;
            }
            // A value at the largest string is complete, whatever follows.
            if (completes(i22descrstate(holder)) || longs.piecepos > kMaxLongValue) {
                completeLong(ec, rc, list);
                skipMissing(rc, longs);
                continue;
            }
            keptPut(ec, rc, longs, longs.column, longs.row, holder);
            break;
        }
        if (longs.remaining == remainingBefore && longs.piecepos == piecesBefore) {
            code = msg::kTypeRefused; // a reply that moves no value on
            return;
        }
    }
}

void d85freelongs(RunContext& rc, LongValueList& longs)
{
    d70release(rc, longs.kept);
    d70release(rc, longs.value);
    longs.remaining = 0;
}

// --- the execute step ---------------------------------------------------------------------------

void d85setsqlexcept(RunContext& rc, std::int16_t code)
{
    if (code < 0 && code != kRcReparse) {
        rc.pendingWhenever = 2; // SQLERROR
    } else if (code == 100) {
        rc.pendingWhenever = 1; // SQLNOTFOUND
    } else if (code >= 101 && code <= 699) {
        rc.pendingWhenever = 4; // SQLEXCEPTION
    } else if (code == kRcTimeout) {
        rc.pendingWhenever = 5; // SQLTIMEOUT
    }
}

void d85sqlexecstmt(ExecContext& ec, RunContext& rc, std::int16_t& code)
{
    CommonState& cs = *ec.commonState;
    if (d56tracing(rc)) d56tracesqlcmd(rc);
    const bool wasParse =
        kw::GetI16(cs.current().all(), kw::kOffKind) == static_cast<std::int16_t>(PacketKind::Parse);
    std::int16_t errorPosition = 0;
    int exchanges = 0;
    bool done = false;
    do {
        done = d90sqlexecctx(ec, code, errorPosition);
        if (++exchanges >= 6 && !done && !d85mustretry(code)) RtAbort();
    } while (!done && !d85mustretry(code));

    rc.sqlWarnings = 0;
    if (code == 0) {
        rc.sqlErrorPosition = 0;
        const auto word = static_cast<std::uint16_t>(errorPosition);
        if (word != 0) {
            std::uint16_t set = 1; // SQLWARN 0
            for (int n = 1; n <= 15; ++n) {
                if ((word >> (15 - n)) & 1u) set = static_cast<std::uint16_t>(set | (1u << n));
            }
            rc.sqlWarnings = static_cast<std::int16_t>(set);
            rc.pendingWhenever = 3; // SQLWARNING
        }
    } else {
        rc.sqlErrorPosition = errorPosition;
    }
    if (!i21sessionok(cs)) d72rterror(msg::kNoDatabase, ec, rc);
    if (d56tracing(rc)) {
        d56tracerc(rc, code, rc.sqlErrorPosition);
        if (wasParse && code == 0) d56tracepid(rc, 0);
    }
    if (code != 0) d85setsqlexcept(rc, code);
    rc.statementFlag = 1; // work pending
    rc.pendingSessions =
        static_cast<std::uint8_t>(rc.pendingSessions | (1u << std::clamp(cs.currentSession - 1, 0, 7)));
}
