// vin22: LONG value descriptors: read and write requests for LONG values in
// pieces, LONG parameters of execute requests, and descriptors and pieces
// read out of replies.
//
// A descriptor (32 bytes, or 48 in the long form) names the value, its
// column, the state of the transfer and the body position and length of the
// piece it describes; its layout is in korval_wire.h. Descriptors read from a
// reply are checked to lie inside the body; one that does not is refused
// (false) and the holder is left as it was.
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"
#include "vsp10_moves.h"

std::int32_t i22linkcheck();

enum class DescriptorForm : std::uint8_t { Short = 0, Long = 1 };

// One descriptor in memory: its form, then its bytes (32 or 48 used).
struct DescriptorHolder {
    DescriptorForm form = DescriptorForm::Short;
    std::array<std::uint8_t, 48> bytes{};
};

// ---- requests ----

// Starts a read request (kind 29) whose data part begins with the count n.
void i22startgetlong(CommonState& state, std::int16_t n);
// Starts a write request (kind 28) whose data part begins with the count 0.
void i22startputlong(CommonState& state);
// Appends the marker and the descriptor in its form, its data length set to
// `length`.
void i22putdescr(CommonState& state, const DescriptorHolder& holder, std::int16_t length);
// Appends to a write request a descriptor and the next piece of the value
// (length valueLength, next byte at position, 1-based); position advances by
// the piece. full: no room for a further descriptor.
void i22adddata(CommonState& state, DescriptorHolder& holder, ConstByteArea value, std::int32_t& position,
                std::int32_t valueLength, bool& full);
// Writes a new descriptor (state 3, the given data length, other bytes 0) as
// the item of the LONG parameter at data position p.
void i22putlongparam(CommonState& state, std::int32_t p, std::int16_t length, bool isNull, bool longForm);
// Puts (the next piece of) the value of the LONG parameter at data position p
// into an execute request: a long-form value of at most 254 bytes inline,
// otherwise a piece behind the data part described by the parameter's
// descriptor. full: the packet is full.
void i22putlongdata(CommonState& state, std::int32_t p, ConstByteArea value, std::int32_t& position,
                    std::int32_t valueLength, std::uint8_t fill, bool& full);
// Reserves 2 data bytes.
void i22adddatalen2(CommonState& state);

// ---- replies ----

// The descriptor count at the read position; 0 when fewer than 2 bytes are unread.
std::int16_t i22descrcount(const CommonState& state);
// The descriptor whose marker is at body position p (p <= 0: the first one);
// p moves behind it.
bool i22readdescrat(const CommonState& state, DescriptorHolder& holder, std::int32_t& p);
// The descriptor behind the given one's piece.
bool i22descrafter(const CommonState& state, DescriptorHolder& holder);
// The descriptor whose marker is at data position p; end when the marker is
// 255. A marker that is no marker is refused (false, end true).
bool i22nextdescr(const CommonState& state, DescriptorHolder& holder, std::int32_t p, bool& end);
// Descriptor n of a reply of descriptors without pieces, in the holder's
// form; n <= 0: the one behind the given descriptor's piece.
bool i22getdescr(const CommonState& state, DescriptorHolder& holder, std::int32_t n);
// Copies the descriptor's piece into the buffer at position (as far as it
// fits; state 2 when it was cut) and advances position by the piece length.
bool i22copydata(const CommonState& state, DescriptorHolder& holder, ByteArea buffer, std::int32_t& position);

// The entry points of one form: the holder's bytes are taken as a short
// (32) or long (48) descriptor.
inline DescriptorHolder i22inform(DescriptorHolder holder, DescriptorForm form)
{
    holder.form = form;
    return holder;
}
inline void i22putdescr32(CommonState& state, const DescriptorHolder& holder, std::int16_t length)
{
    i22putdescr(state, i22inform(holder, DescriptorForm::Short), length);
}
inline void i22putdescr48(CommonState& state, const DescriptorHolder& holder, std::int16_t length)
{
    i22putdescr(state, i22inform(holder, DescriptorForm::Long), length);
}
inline void i22adddata32(CommonState& state, DescriptorHolder& holder, ConstByteArea value,
                         std::int32_t& position, std::int32_t valueLength, bool& full)
{
    holder.form = DescriptorForm::Short;
    i22adddata(state, holder, value, position, valueLength, full);
}
inline void i22adddata48(CommonState& state, DescriptorHolder& holder, ConstByteArea value,
                         std::int32_t& position, std::int32_t valueLength, bool& full)
{
    holder.form = DescriptorForm::Long;
    i22adddata(state, holder, value, position, valueLength, full);
}
inline void i22putparam32(CommonState& state, std::int32_t p, std::int16_t length, bool isNull)
{
    i22putlongparam(state, p, length, isNull, false);
}
inline void i22putparam48(CommonState& state, std::int32_t p, std::int16_t length, bool isNull)
{
    i22putlongparam(state, p, length, isNull, true);
}
inline bool i22copydata32(const CommonState& state, DescriptorHolder& holder, ByteArea buffer,
                          std::int32_t& position)
{
    holder.form = DescriptorForm::Short;
    return i22copydata(state, holder, buffer, position);
}
inline bool i22copydata48(const CommonState& state, DescriptorHolder& holder, ByteArea buffer,
                          std::int32_t& position)
{
    holder.form = DescriptorForm::Long;
    return i22copydata(state, holder, buffer, position);
}

std::uint8_t i22descrcolumn(const DescriptorHolder& holder);
std::int16_t i22descrlength(const DescriptorHolder& holder);
std::uint8_t i22descrstate(const DescriptorHolder& holder);
void i22setdescrstate(DescriptorHolder& holder, std::uint8_t state);
