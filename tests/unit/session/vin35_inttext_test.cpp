// Integers to and from 10-character decimal texts.
#include "vin35_inttext.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string str(const std::array<char, 10>& t) { return std::string(t.begin(), t.end()); }

TEST(Vin35IntText, LeftAlignedWithLength)
{
    struct Case {
        std::int32_t value;
        const char* text;
        int length;
    };
    // A negative value has no text form here: it gives ten stars and length 10. Filling with 'x'
    // beforehand shows that the blanks behind a short number are written too.
    for (const Case c :
         {Case{0, "0         ", 1}, Case{7, "7         ", 1}, Case{1000000000, "1000000000", 10},
          Case{INT32_MAX, "2147483647", 10}, Case{-1, "**********", 10}, Case{INT32_MIN, "**********", 10}}) {
        std::array<char, 10> t{};
        t.fill('x');
        std::int32_t length = 0;
        i35inttotext(c.value, t, length);
        EXPECT_EQ(str(t), c.text) << c.value;
        EXPECT_EQ(length, c.length) << c.value;
    }
}

TEST(Vin35IntText, RightAligned)
{
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // The right-aligned form returns no length, so an unprintable value is visible only by its ten
    // stars.
    for (const Case c : {Case{0, "         0"}, Case{42, "        42"}, Case{INT32_MAX, "2147483647"},
                         Case{-42, "**********"}}) {
        std::array<char, 10> t{};
        t.fill('x');
        i35inttextright(c.value, t);
        EXPECT_EQ(str(t), c.text) << c.value;
    }
}

TEST(Vin35IntText, TextToIntBoundsAndOverflow)
{
    struct Case {
        std::string_view text;
        std::int32_t length;
        std::int32_t value;
        bool overflow;
    };
    // "2147483648" fails on its last digit, since 214748364 * 10 + 8 is one above the maximum,
    // while "2147483650" is already too large after nine digits. A length of 0 or less gives 0,
    // and no more than ten characters are read, so the eleventh digit of "12345678901" is ignored.
    for (const Case c : {Case{"2147483647", 10, INT32_MAX, false}, Case{"2147483648", 10, INT32_MAX, true},
                         Case{"3000000001", 10, INT32_MAX, true}, Case{"2147483650", 10, INT32_MAX, true},
                         Case{"0", 1, 0, false}, Case{"123", 0, 0, false}, Case{"123", -5, 0, false},
                         Case{"12345678901", 11, 1234567890, false}, Case{"0000000042", 10, 42, false},
                         Case{"42", 1, 4, false}}) {
        // The flag starts as the opposite of the expected value, so the function has to set it in
        // both directions.
        bool overflow = !c.overflow;
        EXPECT_EQ(i35texttoint(c.text, c.length, overflow), c.value) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
}

TEST(Vin35IntText, BytesThatAreNotDigitsNeverWrap)
{
    // Bytes are read as their code minus '0' without a check; the value must
    // still stay a defined 32-bit result.
    bool overflow = false;
    // The byte 0xFF counts as 255 - 48 = 207, so 2147483630 + 207 passes the maximum and is held
    // there.
    EXPECT_EQ(i35texttoint("214748363\xff", 10, overflow), INT32_MAX);
    EXPECT_TRUE(overflow);
    // A blank counts as 32 - 48 = -16 in each of the ten places, which sums to -17777777776 and is
    // held at the minimum.
    EXPECT_EQ(i35texttoint("          ", 10, overflow), INT32_MIN);
    EXPECT_TRUE(overflow);
}

TEST(Vin35IntText, RoundTripOfPowersOfTen)
{
    // The counter needs 64 bits: after 1000000000 it becomes 10000000000, which ends the loop but
    // would overflow 32 bits. The neighbours of each power test the change in digit count, such as
    // 999 and 1000.
    for (std::int64_t v = 1; v <= INT32_MAX; v *= 10) {
        for (const std::int64_t x : {v - 1, v, v + 1}) {
            if (x > INT32_MAX) continue;
            std::array<char, 10> t{};
            std::int32_t length = 0;
            i35inttotext(static_cast<std::int32_t>(x), t, length);
            bool overflow = true;
            // Only the first `length` characters are read back; the blanks behind them would count
            // as -16 each.
            EXPECT_EQ(i35texttoint(t, length, overflow), x);
            EXPECT_FALSE(overflow);
        }
    }
}

// ---- byte buffers --------------------------------------------------------------

using Buf = std::vector<std::uint8_t>;

// A buffer of '.' with the given bytes from position 2 on, to see that
// nothing outside the item is written.
Buf buf(std::initializer_list<std::uint8_t> bytes)
{
    // Buffer positions count from 1, so begin() + 1 is position 2. Callers pass at most seven
    // bytes.
    Buf b(8, '.');
    std::copy(bytes.begin(), bytes.end(), b.begin() + 1);
    return b;
}

TEST(Vin35Buffers, SignedIntegersOfOneTwoAndFourBytes)
{
    struct Case {
        std::int32_t value;
        int width;
        Buf stored; // overflow when all '*'
    };
    // Values are stored in two's complement with the low byte first. One step outside the signed
    // range of the width, such as 128 in one byte, fills the item with stars instead of cutting
    // the value.
    for (const Case& c : {
             Case{-128, 1, buf({0x80})},
             Case{127, 1, buf({0x7F})},
             Case{128, 1, buf({'*'})},
             Case{-129, 1, buf({'*'})},
             Case{-2, 2, buf({0xFE, 0xFF})},
             Case{0x1234, 2, buf({0x34, 0x12})},
             Case{32768, 2, buf({'*', '*'})},
             Case{-32769, 2, buf({'*', '*'})},
             Case{0x12345678, 4, buf({0x78, 0x56, 0x34, 0x12})},
             Case{INT32_MIN, 4, buf({0, 0, 0, 0x80})},
         }) {
        Buf b(8, '.');
        bool overflow = false;
        // The item is given by its first and last position, both included, so the width is last -
        // first + 1 and the last position here is 1 + width.
        i35putintn(c.value, b, 2, 1 + c.width, overflow);
        EXPECT_EQ(b, c.stored) << c.value << " in " << c.width;
        const bool starred = c.stored[1] == '*';
        EXPECT_EQ(overflow, starred) << c.value;
        if (!starred) {
            EXPECT_EQ(i35getintn(b, 2, 1 + c.width), c.value);
        }
    }
}

TEST(Vin35BuffersDeathTest, OtherWidthsStop)
{
    Buf b(8, 0);
    bool overflow = false;
    // Positions 1 to 3 make a width of 3 and 1 to 8 a width of 8, neither of which is supported,
    // and 4 is no known order kind. Positions 8 to 9 are a valid width of 2, so that call passes
    // the width check and stops at the buffer bound.
    EXPECT_DEATH(i35putintn(1, b, 1, 3, overflow), "CASE ERROR");
    EXPECT_DEATH(i35getintn(b, 1, 8), "CASE ERROR");
    EXPECT_DEATH(i35reorder4(b, 1, 1, 4), "CASE ERROR");
    EXPECT_DEATH(i35getintn(b, 8, 9), "ABEND"); // beyond the buffer
}

TEST(Vin35Buffers, TwoByteItemsByKind)
{
    Buf b(8, '.');
    bool overflow = true;
    // Kind 1 stores the high byte first, kinds 2 and 3 the low byte first. Reading with a
    // different kind therefore exchanges the bytes, as 0xCDAB below shows.
    i35putuint16(0xABCD, 1, b, 2, overflow);
    EXPECT_EQ(b, buf({0xAB, 0xCD}));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(i35getuint16(b, 2, 1), 0xABCD);
    EXPECT_EQ(i35getuint16(b, 2, 2), 0xCDAB);
    i35putuint16(0xABCD, 3, b, 2, overflow);
    EXPECT_EQ(b, buf({0xCD, 0xAB}));
    // These items are unsigned, so the range is 0 to 65535 and -1 is refused like 65536. Both
    // bytes become stars.
    for (const std::int32_t v : {65536, -1}) {
        i35putuint16(v, 2, b, 2, overflow);
        EXPECT_EQ(b, buf({'*', '*'})) << v;
        EXPECT_TRUE(overflow) << v;
    }

    // Between kinds: high byte first when exactly one of them is 1.
    struct Pair {
        std::uint8_t from;
        std::uint8_t to;
        bool highFirst;
    };
    for (const Pair& p :
         {Pair{1, 1, false}, Pair{2, 3, false}, Pair{3, 3, false}, Pair{1, 2, true}, Pair{3, 1, true}}) {
        Buf x(8, '.');
        // -2 is 0xFFFE, so its two bytes differ and their order is visible. Equal kinds never
        // exchange bytes, not even 1 with 1; reading with the same pair of kinds undoes the
        // exchange.
        i35putint16x(-2, p.from, p.to, x, 2);
        EXPECT_EQ(x, p.highFirst ? buf({0xFF, 0xFE}) : buf({0xFE, 0xFF})) << int(p.from) << int(p.to);
        EXPECT_EQ(i35getint16x(x, 2, p.from, p.to), -2);
        std::int16_t item = 0x0102;
        i35swap2(item, p.from, p.to);
        EXPECT_EQ(item, p.highFirst ? 0x0201 : 0x0102);
        Buf y = buf({1, 2});
        i35swap2at(y, 2, p.from, p.to);
        EXPECT_EQ(y, p.highFirst ? buf({2, 1}) : buf({1, 2}));
    }
}

TEST(Vin35Buffers, FourByteOrders)
{
    struct Case {
        std::uint8_t from;
        std::uint8_t to;
        Buf result;
    };
    // Between 1 and 2 all four bytes are reversed, between 1 and 3 the bytes within each half
    // change places, and between 2 and 3 the halves change places. Each of these is its own
    // inverse, so from and to can be swapped freely.
    for (const Case& c : {
             Case{1, 2, buf({4, 3, 2, 1})},
             Case{2, 1, buf({4, 3, 2, 1})},
             Case{1, 3, buf({2, 1, 4, 3})},
             Case{3, 1, buf({2, 1, 4, 3})},
             Case{2, 3, buf({3, 4, 1, 2})},
             Case{3, 2, buf({3, 4, 1, 2})},
             Case{2, 2, buf({1, 2, 3, 4})},
         }) {
        Buf b = buf({1, 2, 3, 4});
        i35reorder4(b, 2, c.from, c.to);
        EXPECT_EQ(b, c.result) << int(c.from) << " to " << int(c.to);
    }
    const Buf b = buf({1, 2, 3, 4});
    // Equal kinds leave the bytes 1, 2, 3, 4 in place and they are read low byte first. From kind
    // 1 to 2 they are reversed before that reading.
    EXPECT_EQ(i35getint4x(b, 2, 2, 2), 0x04030201);
    EXPECT_EQ(i35getint4x(b, 2, 1, 2), 0x01020304);
}

TEST(Vin35Buffers, MachineOrderIntegersAndReals)
{
    Buf b(12, '.');
    i35putint4(-2, b, 2);
    EXPECT_EQ(Buf(b.begin() + 1, b.begin() + 5), (Buf{0xFE, 0xFF, 0xFF, 0xFF}));
    // The real starts one byte after the integer and overwrites its last three bytes, so only the
    // integer's first byte at position 2 stays. -1.5 has an exact binary form, which makes the
    // comparison for equality valid.
    i35putreal8(-1.5, b, 3);
    EXPECT_EQ(i35getreal8(b, 3), -1.5);
    EXPECT_EQ(b[1], 0xFE); // position 2 kept, positions 3 to 10 written
    EXPECT_EQ(b[10], '.');
    const Buf one{0x00, 0x00, 0x80, 0x3F}; // 1.0 as a 4-byte real
    EXPECT_EQ(i35getreal4(one, 1), 1.0F);
}

} // namespace
