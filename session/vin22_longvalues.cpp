// vin22: LONG value descriptors.
#include "vin22_longvalues.h"

#include <algorithm>

#include "korval_wire.h"
#include "vin21_session.h"

namespace {

// Builds and reads the descriptors and data pieces through which LONG values travel in the current
// packet. The start calls open a request whose data part begins with a descriptor count; the
// builders then place a marker byte, a descriptor and as much of the value as the body still
// holds. A caller-held position carries a long value from one packet to the next, and a full flag
// says when to send. On a reply, descriptors are located by number, by position or behind the
// previous piece, and their data is copied out. The builders change the packet only while it is
// Building, and the readers check offsets against the body before touching it.
constexpr int kBody = kSqlBodySize;

int textLength(const CommonState& s) { return kw::GetI16(s.current().all(), kw::kOffTextLength); }
int dataLength(const CommonState& s) { return kw::GetI16(s.current().all(), kw::kOffDataLength); }
void setDataLength(CommonState& s, int v)
{
    // The header field is a signed 16-bit number, so v must stay within that range.
    kw::PutI16(s.current().all(), kw::kOffDataLength, static_cast<std::int16_t>(v));
}
bool building(const CommonState& s) { return s.currentState() == PacketState::Building; }

int descrSize(DescriptorForm f)
{
    return f == DescriptorForm::Long ? kw::kDescrLongSize : kw::kDescrShortSize;
}
std::uint8_t marker(DescriptorForm f)
{
    return f == DescriptorForm::Long ? kw::kMarkerLong : kw::kMarkerShort;
}
// Marker and descriptor: the room one more descriptor needs.
int reserve(DescriptorForm f) { return 1 + descrSize(f); }

// The span points into h, so the holder must outlive it.
std::span<const std::uint8_t> used(const DescriptorHolder& h)
{
    return std::span<const std::uint8_t>(h.bytes).first(static_cast<std::size_t>(descrSize(h.form)));
}

// Offsets are 0-based; a zero length exactly at the end of the body still counts as inside.
bool inBody(long offset, long length) { return offset >= 0 && length >= 0 && offset + length <= kBody; }

// Appends bytes to the end of the data part.
void appendBytes(CommonState& s, ConstByteArea bytes)
{
    // Text and data lie back to back, so their lengths add up to the 0-based end, and the move's
    // 1-based target is one more.
    const int end = textLength(s) + dataLength(s);
    const auto n = static_cast<std::int32_t>(bytes.size());
    s10mv(bytes, 1, s.current().body(), end + 1, n, MoveName::s10mv10);
    setDataLength(s, dataLength(s) + n);
}

void startLong(CommonState& s, PacketKind kind, std::int16_t count)
{
    i21initpacket(s, kind);
    // A packet in state Sent is left alone by i21initpacket, so the count must not be written into
    // it.
    if (!building(s)) return;
    std::array<std::uint8_t, kw::kDescrCountSize> bytes{};
    kw::PutI16(bytes, 0, count);
    appendBytes(s, bytes);
}

// Sizes the piece of a value of length valueLength whose next byte is at
// position q, to follow the data part at once; sets the descriptor's data
// position, length and state. Returns the piece length (0 when none).
int sizePiece(const CommonState& s, DescriptorHolder& h, std::int32_t q, std::int32_t valueLength)
{
    // With valueLength 10 and q 4, 7 bytes remain. If 5 are free, n is 5 and the state is
    // kLongMore; if 7 or more are free, n is 7 and the state is kLongLast, because the value did
    // not start in this piece.
    const std::int32_t rest = valueLength - q + 1;
    const int room = kBody - textLength(s) - dataLength(s);
    const int n = std::max(0, std::min(rest, room));
    kw::PutI16(h.bytes, kw::kDescrOffDataLen, static_cast<std::int16_t>(n));
    // The position counts from the start of the body, not of the data part. The data length must
    // therefore already cover the descriptor itself, or the piece would land on top of it.
    kw::PutI16(h.bytes, kw::kDescrOffDataPos, static_cast<std::int16_t>(textLength(s) + dataLength(s) + 1));
    std::uint8_t state = kw::kLongLast;
    if (n < rest) {
        state = kw::kLongMore;
    } else if (q == 1) {
        // An empty value starting at position 1 also ends up here, with a piece length of 0.
        state = kw::kLongWhole;
    }
    h.bytes[kw::kDescrOffState] = state;
    return n;
}

// Reads a descriptor of the given form whose bytes start at body offset `offset`.
bool readAt(const CommonState& s, DescriptorHolder& h, DescriptorForm form, long offset)
{
    const int size = descrSize(form);
    // Tested before the holder is touched, so a refused read leaves h as it was.
    if (!inBody(offset, size)) return false;
    h.form = form;
    // Clears the bytes that a short descriptor does not fill.
    h.bytes.fill(0);
    const auto body = s.current().body();
    std::copy_n(body.begin() + offset, size, h.bytes.begin());
    return true;
}

DescriptorForm formOfMarker(std::uint8_t m)
{
    return m == kw::kMarkerLong ? DescriptorForm::Long : DescriptorForm::Short;
}

} // namespace

std::int32_t i22linkcheck() { return 229020609; }

void i22startgetlong(CommonState& state, std::int16_t n) { startLong(state, PacketKind::GetLong, n); }

// The count starts at 0 because i22adddata raises it by one for each descriptor it appends.
void i22startputlong(CommonState& state) { startLong(state, PacketKind::PutLong, 0); }

void i22putdescr(CommonState& state, const DescriptorHolder& holder, std::int16_t length)
{
    if (!building(state)) return;
    // Works on a copy, so the length set here does not reach the caller's holder. The count at the
    // start of the data part is not changed; i22startgetlong has already written it.
    DescriptorHolder h = holder;
    kw::PutI16(h.bytes, kw::kDescrOffDataLen, length);
    const std::array<std::uint8_t, 1> m{marker(h.form)};
    appendBytes(state, m);
    appendBytes(state, used(h));
}

void i22adddata(CommonState& state, DescriptorHolder& holder, ConstByteArea value, std::int32_t& position,
                std::int32_t valueLength, bool& full)
{
    const int room = reserve(holder.form);
    // Demands one byte more than marker and descriptor take, so that a descriptor is not added
    // without room for any data. Nothing is changed on this path, and the caller can repeat the
    // call in the next packet.
    if (!building(state) || kBody - textLength(state) - dataLength(state) <= room) {
        full = true;
        return;
    }
    const auto body = state.current().body();
    const auto countAt = static_cast<std::size_t>(textLength(state));
    kw::PutI16(body, countAt, static_cast<std::int16_t>(kw::GetI16(body, countAt) + 1));
    const int markerAt = textLength(state) + dataLength(state); // 0-based
    // Reserves marker and descriptor before sizePiece runs, since that derives the data position
    // from the data length. With text length 100 and data length 2, the marker goes to offset 102,
    // the descriptor to 103, and the piece follows it.
    setDataLength(state, dataLength(state) + room);
    const int n = sizePiece(state, holder, position, valueLength);
    body[static_cast<std::size_t>(markerAt)] = marker(holder.form);
    // Copied only now, because sizePiece has just set the length, position and state in the
    // holder.
    std::copy(used(holder).begin(), used(holder).end(), body.begin() + markerAt + 1);
    if (n > 0) {
        s10mv(value, position, body, textLength(state) + dataLength(state) + 1, n, MoveName::s10mv10);
        setDataLength(state, dataLength(state) + n);
        position += n;
    }
    // Full here means that another descriptor with at least one data byte would not fit.
    full = kBody - textLength(state) - dataLength(state) <= room;
}

void i22putlongparam(CommonState& state, std::int32_t p, std::int16_t length, bool isNull, bool longForm)
{
    if (!building(state)) return;
    DescriptorHolder h;
    h.form = longForm ? DescriptorForm::Long : DescriptorForm::Short;
    h.bytes[kw::kDescrOffState] = kw::kLongNew;
    kw::PutI16(h.bytes, kw::kDescrOffDataLen, length);
    // A NULL parameter still gets its descriptor written behind the defined byte, so the item
    // keeps its width.
    const std::uint8_t defined = isNull ? kw::kDefNull : marker(h.form);
    const auto area =
        state.current().body().subspan(static_cast<std::size_t>(std::clamp(textLength(state), 0, kBody)));
    const std::array<std::uint8_t, 1> def{defined};
    s10mv(def, 1, area, p, 1, MoveName::s10mv10);
    s10mv(used(h), 1, area, p + 1, descrSize(h.form), MoveName::s10mv10);
    // The item covers data positions p to p + descriptor size. Taking the maximum lets parameters
    // be written in any order without shrinking the data part.
    setDataLength(state, std::max(dataLength(state), p + descrSize(h.form)));
}

void i22putlongdata(CommonState& state, std::int32_t p, ConstByteArea value, std::int32_t& position,
                    std::int32_t valueLength, std::uint8_t fill, bool& full)
{
    if (!building(state)) {
        full = true;
        return;
    }
    const auto area =
        state.current().body().subspan(static_cast<std::size_t>(std::clamp(textLength(state), 0, kBody)));
    // An item that would lie outside the packet (a malformed description)
    // takes nothing.
    auto outside = [&](std::int32_t bytes) {
        // An item of a leading byte and `bytes` more ends at p + bytes. In an area of 100, p 90
        // with 10 bytes just fits and p 91 does not.
        return p < 1 || static_cast<std::size_t>(p) + bytes > area.size();
    };
    if (outside(0)) {
        full = true;
        return;
    }
    std::array<std::uint8_t, 1> first{};
    s10mv(area, p, first, 1, 1, MoveName::s10mv10);
    // The marker that i22putlongparam left at p decides the form, so that call has to come first.
    const bool longForm = first[0] == kw::kMarkerLong;
    // A short enough value in long form takes the place of its descriptor instead of being
    // appended as a piece.
    const bool inlined = longForm && valueLength <= kw::kMaxInlineLong;
    if (outside(inlined ? kw::kMaxInlineLong : longForm ? kw::kDescrLongSize : kw::kDescrShortSize)) {
        full = true;
        return;
    }
    if (inlined) {
        const int placed = std::max(0, valueLength - position + 1);
        std::array<std::uint8_t, 1 + kw::kMaxInlineLong> inlineItem;
        // The fill byte serves both as the item's leading byte and as padding. A value of 5 bytes
        // from position 1 takes item bytes 2 to 6, and position becomes 6.
        inlineItem.fill(fill);
        if (placed > 0) s10mv(value, position, inlineItem, 2, placed, MoveName::s10mv10);
        s10mv(inlineItem, 1, area, p, static_cast<std::int32_t>(inlineItem.size()), MoveName::s10mv10);
        position += placed;
        setDataLength(state, std::max(dataLength(state), p + kw::kMaxInlineLong));
        full = textLength(state) + dataLength(state) >= kBody;
        return;
    }
    DescriptorHolder h;
    h.form = longForm ? DescriptorForm::Long : DescriptorForm::Short;
    const auto size = descrSize(h.form);
    // The descriptor is read back from the packet so that the fields sizePiece does not set
    // survive. Its slot must already be covered by the data length, because the piece is appended
    // at the end of the data.
    s10mv(area, p + 1, h.bytes, 1, size, MoveName::s10mv10);
    const int n = sizePiece(state, h, position, valueLength);
    s10mv(used(h), 1, area, p + 1, size, MoveName::s10mv10);
    if (n > 0) {
        s10mv(value, position, state.current().body(), textLength(state) + dataLength(state) + 1, n,
              MoveName::s10mv10);
        setDataLength(state, dataLength(state) + n);
        position += n;
    }
    // The descriptor already has its place, so one free byte is enough to go on, unlike in
    // i22adddata.
    full = textLength(state) + dataLength(state) >= kBody;
}

void i22adddatalen2(CommonState& state)
{
    if (!building(state)) return;
    // Only the length grows; the bytes it now covers keep what the body held there.
    setDataLength(state, dataLength(state) + kw::kDescrCountSize);
}

std::int16_t i22descrcount(const CommonState& state)
{
    const int rp = textLength(state);
    // A count that cannot be read gives 0, the same as a reply without descriptors.
    if (dataLength(state) < kw::kDescrCountSize || !inBody(rp, kw::kDescrCountSize)) return 0;
    return kw::GetI16(state.current().body(), static_cast<std::size_t>(rp));
}

bool i22readdescrat(const CommonState& state, DescriptorHolder& holder, std::int32_t& p)
{
    // Here p is a 1-based body position; zero or less means the first descriptor, right behind the
    // count.
    const std::int32_t at = p <= 0 ? textLength(state) + kw::kDescrCountSize + 1 : p;
    if (!inBody(at - 1L, 1)) return false;
    const DescriptorForm form = formOfMarker(state.current().body()[static_cast<std::size_t>(at - 1)]);
    // The 1-based marker position equals the 0-based offset of the byte behind it: a marker at
    // position 50 has its descriptor at offset 50.
    if (!readAt(state, holder, form, at)) return false;
    // Moves on to the byte behind the descriptor, and only after a successful read.
    p = at + reserve(form);
    return true;
}

bool i22descrafter(const CommonState& state, DescriptorHolder& holder)
{
    const std::int32_t piece = kw::GetI16(holder.bytes, kw::kDescrOffDataPos);
    const std::int32_t length = kw::GetI16(holder.bytes, kw::kDescrOffDataLen);
    if (piece < 1 || length < 0) return false;
    // The next marker directly follows this piece: 10 bytes at position 40 end at 49, so it is at
    // 50. The check above keeps p at 1 or more, so i22readdescrat does not fall back to the first
    // descriptor.
    std::int32_t p = piece + length;
    DescriptorHolder next;
    if (!i22readdescrat(state, next, p)) return false;
    holder = next;
    return true;
}

bool i22nextdescr(const CommonState& state, DescriptorHolder& holder, std::int32_t p, bool& end)
{
    // Also stays true on failure, so the result must be tested first: true with end set means the
    // end marker was found, false means no usable descriptor. Here p is a data position, not a
    // body position.
    end = true;
    const long at = static_cast<long>(textLength(state)) + p - 1; // the marker, 0-based
    if (p < 1 || !inBody(at, 1)) return false;
    const std::uint8_t m = state.current().body()[static_cast<std::size_t>(at)];
    if (m == kw::kMarkerEnd) return true;
    if (m != kw::kMarkerShort && m != kw::kMarkerLong) return false;
    DescriptorHolder next;
    if (!readAt(state, next, formOfMarker(m), at + 1)) return false;
    holder = next;
    end = false;
    return true;
}

bool i22getdescr(const CommonState& state, DescriptorHolder& holder, std::int32_t n)
{
    if (n <= 0) return i22descrafter(state, holder);
    // Assumes descriptors packed without data between them and all of the form already set in the
    // holder. The extra 1 skips the marker, so n = 3 passes the count, two whole entries and one
    // marker.
    const long offset = static_cast<long>(textLength(state)) + kw::kDescrCountSize + 1 +
                        static_cast<long>(reserve(holder.form)) * (n - 1);
    DescriptorHolder next;
    if (!readAt(state, next, holder.form, offset)) return false;
    holder = next;
    return true;
}

bool i22copydata(const CommonState& state, DescriptorHolder& holder, ByteArea buffer, std::int32_t& position)
{
    const std::uint8_t st = holder.bytes[kw::kDescrOffState];
    // The other states carry no data to copy, which counts as success and leaves position alone.
    if (st != kw::kLongMore && st != kw::kLongWhole && st != kw::kLongLast && st != kw::kLongComplete) {
        return true;
    }
    const std::int32_t piece = kw::GetI16(holder.bytes, kw::kDescrOffDataPos);
    const std::int32_t length = kw::GetI16(holder.bytes, kw::kDescrOffDataLen);
    if (piece < 1 || !inBody(piece - 1L, length) || position < 1) return false;
    const long room = static_cast<long>(buffer.size()) - position + 1;
    const long k = std::max(0L, std::min<long>(room, length));
    if (k > 0) {
        std::copy_n(state.current().body().begin() + (piece - 1), k, buffer.begin() + (position - 1));
    }
    // The buffer is exhausted, so the holder is marked as last whatever state the descriptor
    // arrived with.
    if (k < length) holder.bytes[kw::kDescrOffState] = kw::kLongLast;
    // Advances by the full piece even when it was cut. With a buffer of 10, position 8 and a piece
    // of 5, three bytes are copied and position becomes 13, which shows the caller that the value
    // was longer.
    position += length;
    return true;
}

std::uint8_t i22descrcolumn(const DescriptorHolder& holder) { return holder.bytes[kw::kDescrOffColumn]; }

std::int16_t i22descrlength(const DescriptorHolder& holder)
{
    return kw::GetI16(holder.bytes, kw::kDescrOffDataLen);
}

std::uint8_t i22descrstate(const DescriptorHolder& holder) { return holder.bytes[kw::kDescrOffState]; }

// Changes the holder only. i22putdescr sends this state as it stands, while i22adddata replaces it
// with the one sizePiece works out.
void i22setdescrstate(DescriptorHolder& holder, std::uint8_t state)
{
    holder.bytes[kw::kDescrOffState] = state;
}
