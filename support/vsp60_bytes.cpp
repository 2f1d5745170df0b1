// vsp60: byte orders, letters and digits, length scans, link checks and the
// password scrambler.
#include "vsp60_bytes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "rt.h"
#include "vsp32_bytestrings.h"
#include "vsp42_linkline.h"

namespace {

using Int4Bytes = std::array<unsigned char, 4>;

// The shifts work on an unsigned copy, so the result doesn't depend on the host's byte order and
// negative values give their two's complement bytes: -2 becomes FE FF FF FF.
Int4Bytes lowFirstBytes(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    return {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
            static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
}

// Inverse of lowFirstBytes. Each byte is widened to unsigned before its shift, because a plain int
// would overflow when b[3] is 128 or more.
std::int32_t fromLowFirst(const Int4Bytes& b)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

bool isKind(SwapKind k, SwapKind a, SwapKind b) { return k == a || k == b; }

// Rearranges the stored bytes of one kind into another; false for a pair
// outside the kind table.
bool rearrange(Int4Bytes& b, SwapKind from, SwapKind to)
{
    // A SwapKind can hold any byte value, so both kinds are tested before the equality shortcut;
    // otherwise two equal unknown kinds would count as a success.
    const auto known = [](SwapKind k) {
        return k == SwapKind::highFirst || k == SwapKind::lowFirst || k == SwapKind::highHalfFirst;
    };
    if (!known(from) || !known(to)) {
        return false;
    }
    if (from == to) {
        return true;
    }
    // True for the pair in either direction, since from and to differ by now. One branch serves
    // both directions because each rearrangement undoes itself.
    const auto pairIs = [&](SwapKind x, SwapKind y) { return isKind(from, x, y) && isKind(to, x, y); };
    if (pairIs(SwapKind::highFirst, SwapKind::lowFirst)) {
        std::reverse(b.begin(), b.end());
    } else if (pairIs(SwapKind::highFirst, SwapKind::highHalfFirst)) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    } else {
        // Only lowFirst and highHalfFirst remain here: b0 b1 b2 b3 becomes b2 b3 b0 b1, or back.
        std::swap(b[0], b[2]);
        std::swap(b[1], b[3]);
    }
    return true;
}

// ---- link checks ----

bool linkChecksPassed = true;

constexpr int kConsoleLineLength = 132;
constexpr int kLinkLineLength = 64;

// ---- password scrambling ----

constexpr int kGroups = 6;

// Signed overflow is undefined in C++, so the sum is taken unsigned, where it wraps modulo 2^32.
// The scrambler's sums and products rely on that wrapping.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The % operator takes the sign of the dividend, so a negative remainder is lifted into 0 ..
// modulus - 1: -5 with modulus 97 gives 92. The modulus must be positive.
std::int32_t nonNegativeMod(std::int32_t value, std::int32_t modulus)
{
    const std::int32_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Turns six groups of three characters into six integers, mixes them in a forward and a backward
// pass, and writes to the output only at the end. The order of the passes is part of the result.
void scramble(const PwScrambleConstants& c, ConstByteArea password, ByteArea scrambled)
{
    std::array<unsigned char, kPasswordLength> text;
    s10mv(password, 1, text, 1, kPasswordLength, MoveName::s10mv1);

    std::array<std::int32_t, kGroups> v{};
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::int32_t first = wrapMul(text[3 * k], c.charMul1);
        const std::int32_t second = wrapMul(text[3 * k + 1], c.charMul2);
        const std::int32_t third = wrapMul(text[3 * k + 2], c.charMul3);
        v[k] = wrapAdd(wrapAdd(first, second), third);
    }
    // Forward pass: each group takes in the remainder of its predecessor, which this pass has
    // already changed; group 0 has none and uses charMul1. Undoing it from the last group down
    // finds each predecessor still in that state.
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::int32_t p = k == 0 ? c.charMul1 : v[k - 1];
        v[k] = wrapAdd(v[k], wrapMul(nonNegativeMod(p, c.modulus), c.forwardMul));
    }
    // Backward pass, k from 5 down to 0. Groups 5 and 4 both use the fixed charMul2; from k = 3
    // down, each takes the already updated group above it, so group 3 depends on group 4.
    for (std::size_t k = v.size(); k-- > 0;) {
        const std::int32_t q = k >= v.size() - 2 ? c.charMul2 : v[k + 1];
        v[k] = wrapAdd(v[k], wrapMul(nonNegativeMod(q, c.modulus), c.backwardMul));
    }

    std::array<unsigned char, kScrambledPasswordLength> out;
    for (std::size_t k = 0; k < v.size(); ++k) {
        // Negation keeps a number odd, so the low bit of the stored value still shows which groups
        // were negated: 5 becomes -5, stored as FB FF FF FF.
        if ((v[k] & 1) != 0) {
            v[k] = wrapMul(v[k], -1);
        }
        const Int4Bytes b = lowFirstBytes(v[k]);
        std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(4 * k));
    }
    s10mv(out, 1, scrambled, 1, kScrambledPasswordLength, MoveName::s10mv1);
}

} // namespace

// ---- byte orders ----

void s60putint4(std::int32_t value, ByteArea buffer, std::int32_t position)
{
    s10mv(lowFirstBytes(value), 1, buffer, position, 4);
}

std::int32_t s60getint4(ConstByteArea buffer, std::int32_t position)
{
    Int4Bytes b;
    s10mv(buffer, position, b, 1, 4);
    return fromLowFirst(b);
}

void s60putint4swap(std::int32_t value, SwapKind machineKind, ByteArea buffer, std::int32_t position,
                    SwapKind targetKind)
{
    // The bytes start least significant first whatever machineKind says; that argument only
    // selects the rearrangement. From lowFirst to highFirst, 0x01020304 goes from 04 03 02 01 to
    // 01 02 03 04.
    Int4Bytes b = lowFirstBytes(value);
    if (!rearrange(b, machineKind, targetKind)) {
        b = lowFirstBytes(-1);
    }
    s10mv(b, 1, buffer, position, 4);
}

std::int32_t s60getint4swap(ConstByteArea buffer, std::int32_t position, SwapKind storedKind,
                            SwapKind machineKind)
{
    Int4Bytes b;
    s10mv(buffer, position, b, 1, 4);
    // A stored -1 gives the same result as an unknown pair, so the return value alone doesn't tell
    // them apart.
    return rearrange(b, storedKind, machineKind) ? fromLowFirst(b) : -1;
}

std::int16_t s60toint2(std::int32_t value)
{
    // Keeps the value modulo 65536: 65535 gives -1 and 65536 gives 0.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

std::int32_t s60min(std::int32_t a, std::int32_t b) { return std::min(a, b); }

std::int32_t s60max(std::int32_t a, std::int32_t b) { return std::max(a, b); }

// ---- letters, digits and length scans ----

bool s60islower(unsigned char byte)
{
    // The three runs adjoin in ASCII and together cover a to z; they are the runs in which EBCDIC
    // groups its letters.
    return (byte >= 'a' && byte <= 'i') || (byte >= 'j' && byte <= 'r') || (byte >= 's' && byte <= 'z');
}

unsigned char s60toupper(unsigned char byte)
{
    return s60islower(byte) ? static_cast<unsigned char>(byte - 32) : byte;
}

namespace {

// Applies the one-byte case change to positions from .. to (inside the area).
void caseRange(std::int32_t from, std::int32_t to, ByteArea text, unsigned char (*change)(unsigned char))
{
    // Both ends are clamped to the area, so outside positions are skipped silently. The 64-bit
    // counter can step past the largest 32-bit `to` without overflowing.
    const std::int64_t last = std::min<std::int64_t>(to, static_cast<std::int64_t>(text.size()));
    for (std::int64_t p = std::max(from, 1); p <= last; ++p) {
        auto& b = text[static_cast<std::size_t>(p - 1)];
        b = change(b);
    }
}

void copyCased(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
               std::int32_t count, unsigned char (*change)(unsigned char))
{
    if (count < 1) return;
    // The move comes first because it checks the positions, whereas caseRange would merely clamp
    // them. The case change then touches only the copied bytes in the destination.
    s10mv(source, sourcePos, dest, destPos, count);
    caseRange(destPos, destPos + count - 1, dest, change);
}

} // namespace

void s60upperrange(std::int32_t from, std::int32_t to, ByteArea text)
{
    caseRange(from, to, text, s60toupper);
}

bool s60isupper(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'I') || (byte >= 'J' && byte <= 'R') || (byte >= 'S' && byte <= 'Z');
}

unsigned char s60tolower(unsigned char byte)
{
    return s60isupper(byte) ? static_cast<unsigned char>(byte + 32) : byte;
}

void s60lowerrange(std::int32_t from, std::int32_t to, ByteArea text)
{
    caseRange(from, to, text, s60tolower);
}

void s60copyupper(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                  std::int32_t count)
{
    copyCased(source, sourcePos, dest, destPos, count, s60toupper);
}

void s60copylower(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                  std::int32_t count)
{
    copyCased(source, sourcePos, dest, destPos, count, s60tolower);
}

bool s60alldigits(ConstByteArea text, std::int16_t length)
{
    // Tested first because taking more bytes than the area holds is undefined. A zero or negative
    // length leaves an empty part, for which the result is true.
    if (length > static_cast<std::int64_t>(text.size())) {
        return false;
    }
    const auto part = text.first(static_cast<std::size_t>(std::max<std::int16_t>(length, 0)));
    return std::all_of(part.begin(), part.end(), [](unsigned char b) { return b >= '0' && b <= '9'; });
}

std::int32_t s60lenscan(std::int32_t from, std::int32_t to, ConstByteArea text, unsigned char byte)
{
    // The order of the bounds selects the scan: 1, 5 looks forward through five bytes, while 5, 1
    // trims the same five from the end. Equal bounds take the trimming branch with one byte.
    if (from < to) {
        return s32lenbeforeat(text, byte, from, to - from + 1);
    }
    return s32trimmedlenat(text, byte, to, from - to + 1);
}

// ---- link checks ----

void s60linkstart() { linkChecksPassed = true; }

void s60linkcompare(std::int32_t value, std::int32_t expected, std::string_view tag)
{
    // Integer division drops the last five digits, so 1234567 matches an expected 12.
    if (value / 100000 == expected) {
        return;
    }
    std::array<char, kConsoleLineLength> line;
    line.fill(' ');
    s42linkmessage(std::span(line).first<kLinkLineLength>(), value, expected, tag);
    RtConsoleLine(line);
    // Only the flag is set here, so later modules are still compared and reported before
    // s60linkend ends the program. It stays false until the next s60linkstart.
    linkChecksPassed = false;
}

void s60linkcheckall(std::span<const LinkCheckEntry> list)
{
    for (const LinkCheckEntry& entry : list) {
        if (entry.check != nullptr) {
            s60linkcompare(entry.check(), entry.expected, entry.tag);
        }
    }
}

void s60linkend()
{
    if (!linkChecksPassed) {
        RtAbort();
    }
}

// ---- password scrambling ----

void s60pwscramble(ConstByteArea password, ByteArea scrambled) { scramble(kPwScramble, password, scrambled); }

void s60pwscramblealt(ConstByteArea password, ByteArea scrambled)
{
    scramble(kPwScrambleAlt, password, scrambled);
}
