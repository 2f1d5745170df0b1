// vin35: 32-bit integers to and from 10-character decimal texts.
#include "vin35_inttext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "vsp60_bytes.h"

namespace {

// Writes 32-bit integers as decimal text and reads them back, and moves integers and reals between
// variables and byte buffers in a chosen byte order. The text writers collect digits from the
// units upward and then reverse them. The buffer functions mostly fetch and store small arrays
// through bytesAt and putBytes, whose moves check the range, and they compose 2-byte values by
// shifting, so the machine's own order plays no part there. Four-byte integers go through
// s60getint4 and s60putint4 instead.
constexpr int kWidth = 10;

// The digits of a non-negative value from the units upward; returns their
// count.
int unitsFirst(std::int32_t value, std::array<char, kWidth>& digits)
{
    int n = 0;
    // The body runs before the test so that 0 yields one digit. The value 472 is stored as '2',
    // '7', '4'.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < kWidth);
    return n;
}

// N bytes at a 1-based position, and back; the moves check the range.
template <std::size_t N> std::array<std::uint8_t, N> bytesAt(ConstByteArea buffer, std::int32_t position)
{
    std::array<std::uint8_t, N> b{};
    s10mv(buffer, position, b, 1, N, MoveName::s10mv6);
    return b;
}

template <std::size_t N>
void putBytes(const std::array<std::uint8_t, N>& b, ByteArea buffer, std::int32_t position)
{
    s10mv(b, 1, buffer, position, N, MoveName::s10mv6);
}

constexpr std::uint8_t kHighFirst = 1;

// Two bytes of v, high byte first or low byte first.
std::array<std::uint8_t, 2> bytes2(std::uint32_t v, bool highFirst)
{
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    const auto hi = static_cast<std::uint8_t>(v >> 8 & 0xFF);
    // For 0x1234 this gives 12 34 with the high byte first and 34 12 otherwise; value2 is the
    // inverse.
    return highFirst ? std::array{hi, lo} : std::array{lo, hi};
}

std::uint32_t value2(const std::array<std::uint8_t, 2>& b, bool highFirst)
{
    return highFirst ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
}

// Between two kinds a 2-byte item is high byte first when exactly one is 1.
bool exactlyOneHighFirst(std::uint8_t from, std::uint8_t to)
{
    // Kinds 2 and 3 both keep a 16-bit item low byte first, so no swap is needed between them,
    // only between kind 1 and either of the others.
    return (from == kHighFirst) != (to == kHighFirst);
}

} // namespace

std::int32_t i35linkcheck() { return 219020325; }

void i35inttotext(std::int32_t value, std::span<char, 10> text, std::int32_t& length)
{
    // Handled before unitsFirst, whose remainders would be negative here and give characters below
    // '0'.
    if (value < 0) {
        std::fill(text.begin(), text.end(), '*');
        length = kWidth;
        return;
    }
    std::array<char, kWidth> digits{};
    const int n = unitsFirst(value, digits);
    std::fill(text.begin(), text.end(), ' ');
    std::reverse_copy(digits.begin(), digits.begin() + n, text.begin());
    length = n;
}

void i35inttextright(std::int32_t value, std::span<char, 10> text)
{
    if (value < 0) {
        std::fill(text.begin(), text.end(), '*');
        return;
    }
    std::array<char, kWidth> digits{};
    const int n = unitsFirst(value, digits);
    std::fill(text.begin(), text.end(), ' ');
    // Starting n before the end puts the units digit in the last position.
    std::reverse_copy(digits.begin(), digits.begin() + n, text.end() - n);
}

std::int32_t i35texttoint(std::span<const char> text, std::int32_t length, bool& overflow)
{
    overflow = false;
    // A negative length makes n negative, so the loop does not run and the result is 0.
    const auto n = static_cast<std::int32_t>(
        std::min<std::int64_t>({length, kWidth, static_cast<std::int64_t>(text.size())}));
    // Kept in 64 bits: bytes that are not digits must not wrap the value.
    std::int64_t value = 0;
    for (std::int32_t i = 0; i < n && !overflow; ++i) {
        // Other bytes count too: a blank is 32 - 48 = -16, so a blank followed by '5' reads as -16
        // * 10 + 5 = -155.
        const int digit = static_cast<unsigned char>(text[i]) - 48;
        // 214748364 is INT32_MAX / 10, which leaves room for a last digit of up to 7. The third
        // test catches bytes above '9': 214748363 followed by 'B', which counts 18, would make
        // 2147483648.
        if (value > 214748364 || (value == 214748364 && digit > 7) || value * 10 + digit > INT32_MAX) {
            overflow = true;
            value = INT32_MAX;
        } else if (value * 10 + digit < INT32_MIN) {
            overflow = true;
            value = INT32_MIN;
        } else {
            value = value * 10 + digit;
        }
    }
    return static_cast<std::int32_t>(value);
}

void i35putintn(std::int32_t value, ByteArea buffer, std::int32_t first, std::int32_t last, bool& overflow)
{
    overflow = false;
    const std::int32_t width = last - first + 1;
    // On a value out of range this marks the whole field and returns false, so the caller skips
    // the store.
    auto fits = [&](std::int32_t low, std::int32_t high) {
        if (value >= low && value <= high) return true;
        overflow = true;
        s10fillchecked(buffer, first, width, '*');
        return false;
    };
    switch (width) {
    case 1:
        if (fits(INT8_MIN, INT8_MAX)) putBytes(std::array{static_cast<std::uint8_t>(value)}, buffer, first);
        break;
    case 2:
        if (fits(INT16_MIN, INT16_MAX))
            putBytes(bytes2(static_cast<std::uint32_t>(value), false), buffer, first);
        break;
    // Needs no range test, because each 32-bit value fits four bytes.
    case 4: s60putint4(value, buffer, first); break;
    default: s10caseerror("vin35", __LINE__);
    }
}

std::int32_t i35getintn(ConstByteArea buffer, std::int32_t first, std::int32_t last)
{
    switch (last - first + 1) {
    // The cast to the signed type restores the sign: a stored byte of 255 reads as -1.
    case 1: return static_cast<std::int8_t>(bytesAt<1>(buffer, first)[0]);
    case 2: return static_cast<std::int16_t>(value2(bytesAt<2>(buffer, first), false));
    case 4: return s60getint4(buffer, first);
    default: s10caseerror("vin35", __LINE__);
    }
}

void i35putuint16(std::int32_t value, std::uint8_t kind, ByteArea buffer, std::int32_t position,
                  bool& overflow)
{
    overflow = value < 0 || value > UINT16_MAX;
    if (overflow) {
        s10fillchecked(buffer, position, 2, '*');
        return;
    }
    putBytes(bytes2(static_cast<std::uint32_t>(value), kind == kHighFirst), buffer, position);
}

std::int32_t i35getuint16(ConstByteArea buffer, std::int32_t position, std::uint8_t kind)
{
    // No signed cast here, so the bytes FF FF read as 65535, where i35getintn gives -1.
    return static_cast<std::int32_t>(value2(bytesAt<2>(buffer, position), kind == kHighFirst));
}

void i35putint16x(std::int16_t value, std::uint8_t from, std::uint8_t to, ByteArea buffer,
                  std::int32_t position)
{
    putBytes(bytes2(static_cast<std::uint16_t>(value), exactlyOneHighFirst(from, to)), buffer, position);
}

std::int16_t i35getint16x(ConstByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to)
{
    return static_cast<std::int16_t>(value2(bytesAt<2>(buffer, position), exactlyOneHighFirst(from, to)));
}

std::int32_t i35getint4x(ConstByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to)
{
    std::array<std::uint8_t, 4> b = bytesAt<4>(buffer, position);
    if (from != to) std::reverse(b.begin(), b.end());
    return s60getint4(b, 1);
}

void i35swap2(std::int16_t& item, std::uint8_t from, std::uint8_t to)
{
    if (!exactlyOneHighFirst(from, to)) return;
    const auto v = static_cast<std::uint16_t>(item);
    // Laying the bytes out one way and reading them the other way exchanges them: 0x1234 becomes
    // 0x3412.
    item = static_cast<std::int16_t>(value2(bytes2(v, true), false));
}

void i35swap2at(ByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to)
{
    // Read before the kinds are compared, so a position outside the buffer fails the move check
    // even when no swap is due.
    std::array<std::uint8_t, 2> b = bytesAt<2>(buffer, position);
    if (!exactlyOneHighFirst(from, to)) return;
    std::swap(b[0], b[1]);
    putBytes(b, buffer, position);
}

void i35reorder4(ByteArea buffer, std::int32_t position, std::uint8_t from, std::uint8_t to)
{
    // Source index of each result byte, by the pair of kinds (symmetric).
    constexpr std::array<std::uint8_t, 4> kReverse{3, 2, 1, 0};  // 1 and 2
    constexpr std::array<std::uint8_t, 4> kHalves{1, 0, 3, 2};   // 1 and 3
    constexpr std::array<std::uint8_t, 4> kExchange{2, 3, 0, 1}; // 2 and 3
    // The kinds must be checked before they are added: 0 and 3 would also make 3 and pass for the
    // pair 1 and 2.
    if (from < 1 || from > 3 || to < 1 || to > 3) s10caseerror("vin35", __LINE__);
    const std::array<std::uint8_t, 4> b = bytesAt<4>(buffer, position);
    if (from == to) return;
    const int pair = from + to; // 3: 1 and 2, 4: 1 and 3, 5: 2 and 3
    const std::array<std::uint8_t, 4>& order = pair == 3 ? kReverse : pair == 4 ? kHalves : kExchange;
    std::array<std::uint8_t, 4> r{};
    // Built in a second array so that no source byte is overwritten too early. With kHalves, 11 22
    // 33 44 becomes 22 11 44 33. Each order is its own inverse, so one table serves both
    // directions.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[order[i]];
    putBytes(r, buffer, position);
}

float i35getreal4(ConstByteArea buffer, std::int32_t position)
{
    // Takes the bit pattern as it stands, with no numeric conversion, so the bytes must already be
    // in machine order.
    return std::bit_cast<float>(bytesAt<4>(buffer, position));
}

double i35getreal8(ConstByteArea buffer, std::int32_t position)
{
    return std::bit_cast<double>(bytesAt<8>(buffer, position));
}

void i35putint4(std::int32_t value, ByteArea buffer, std::int32_t position)
{
    s60putint4(value, buffer, position);
}

void i35putreal8(double value, ByteArea buffer, std::int32_t position)
{
    putBytes(std::bit_cast<std::array<std::uint8_t, 8>>(value), buffer, position);
}
