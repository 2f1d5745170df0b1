// 4-byte integers in the three byte orders, and the password scrambler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vsp60_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Checks how 4-byte integers are laid out in a byte buffer and how an 18-byte password becomes six
// integers. The scrambler tests depend on the integer tests, because scrambled reads its output
// back with s60getint4. Its results are compared with reference, a second calculation of the same
// steps, for both sets of constants. The four bytes of kValue differ, so a misplaced byte shows in
// the comparison.
constexpr std::int32_t kValue = 0x01020304;

TEST(ByteOrder, MachineOrderAtAPosition)
{
    Bytes buf(10, 0xEE);
    // Positions count from 1, so position 5 fills the indexes 4 to 7. The expected bytes have the
    // lowest first, which ties this test to a machine of that order.
    s60putint4(kValue, buf, 5);
    EXPECT_EQ(buf, (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE}));
    EXPECT_EQ(s60getint4(buf, 5), kValue);
    // Position 7 is the last that fits: the integer ends with the tenth byte.
    s60putint4(-2, buf, 7);
    EXPECT_EQ(s60getint4(buf, 7), -2);
}

TEST(ByteOrder, KindsAndConversions)
{
    const auto k1 = SwapKind::highFirst;
    const auto k2 = SwapKind::lowFirst;
    const auto k3 = SwapKind::highHalfFirst;
    struct Case {
        SwapKind target;
        Bytes stored;
    };
    // highHalfFirst keeps the high half in front but stores the low byte first within a half:
    // 0x0102 and 0x0304 become 02 01 04 03. The source kind of the put and the target kind of the
    // get are the machine's order, so the get must return kValue.
    for (const Case& c : {Case{k2, {0x04, 0x03, 0x02, 0x01}}, Case{k1, {0x01, 0x02, 0x03, 0x04}},
                          Case{k3, {0x02, 0x01, 0x04, 0x03}}}) {
        Bytes buf(4);
        s60putint4swap(kValue, k2, buf, 1, c.target);
        EXPECT_EQ(buf, c.stored) << static_cast<int>(c.target);
        EXPECT_EQ(s60getint4swap(buf, 1, c.target, k2), kValue);
    }
    // The table applies both ways between any two kinds.
    const Bytes inKind1{0x01, 0x02, 0x03, 0x04};
    // The result is in the order of the second kind, not of the machine. The value 0x01020304 is
    // laid out as 02 01 04 03 for k3, and those bytes read lowest first are 0x03040102.
    EXPECT_EQ(s60getint4swap(inKind1, 1, k1, k3), 0x03040102);
    EXPECT_EQ(s60getint4swap(Bytes{0x02, 0x01, 0x04, 0x03}, 1, k3, k1), 0x04030201);
    // A kind outside the table gives -1.
    Bytes buf(4);
    // The bytes of -1 are equal, so this expectation holds whatever order they are stored in. The
    // unknown kind is the target here and the source in the get below.
    s60putint4swap(kValue, k2, buf, 1, static_cast<SwapKind>(0));
    EXPECT_EQ(buf, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(s60getint4swap(inKind1, 1, static_cast<SwapKind>(4), k2), -1);
}

TEST(ByteOrderDeathTest, PositionOutsideTheBufferStops)
{
    Bytes buf(6);
    // Four bytes from position 4 would end at position 7 of a 6-byte buffer.
    EXPECT_EXIT(s60putint4(kValue, buf, 4), testing::ExitedWithCode(134),
                testing::EndsWith(" 4 4 s10mv : ABEND\n"));
}

TEST(SmallIntegers, CutAndMinMax)
{
    // The low 16 bits are kept and read as signed: 65537 is 0x10001 and gives 1, 32768 is 0x8000
    // and gives -32768.
    EXPECT_EQ(s60toint2(65537), 1);
    EXPECT_EQ(s60toint2(32768), -32768);
    EXPECT_EQ(s60toint2(-1), -1);
    EXPECT_EQ(s60min(-3, 2), -3);
    EXPECT_EQ(s60max(-3, 2), 2);
}

// ---- password scrambling ----

using Password = std::array<unsigned char, 18>;
using Values = std::array<std::int32_t, 6>;

// Shorter text is padded with blanks to 18 bytes and longer text is cut, so the copy stays inside
// both the string and the array.
Password password(const std::string& s)
{
    Password p;
    p.fill(' ');
    std::copy_n(s.begin(), std::min<std::size_t>(s.size(), 18), p.begin());
    return p;
}

// The six integers lie one after the other in the 24 bytes, at positions 1, 5, 9, 13, 17 and 21.
Values scrambled(const Password& p, bool alt = false)
{
    std::array<unsigned char, 24> out{};
    alt ? s60pwscramblealt(p, out) : s60pwscramble(p, out);
    Values v{};
    for (std::size_t k = 0; k < 6; ++k) {
        v[k] = s60getint4(out, static_cast<std::int32_t>(4 * k + 1));
    }
    return v;
}

// The scrambler's steps in 64-bit arithmetic, cut to 32 bits after each step;
// `beforeSign` receives the values ahead of the sign step.
Values reference(const PwScrambleConstants& c, const Password& t, Values& beforeSign)
{
    // Going through unsigned types keeps the low 32 bits, so a sum beyond the range wraps as in
    // 32-bit arithmetic.
    const auto cut = [](std::int64_t x) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
    };
    // The C++ remainder takes the sign of the dividend. Adding the modulus and reducing again
    // gives 0 to modulus - 1: with a modulus of 10, -3 would become 7.
    const auto rem = [&](std::int64_t x) { return ((x % c.modulus) + c.modulus) % c.modulus; };
    std::array<std::int64_t, 6> v{};
    for (int k = 0; k < 6; ++k) {
        // Three password bytes form one value. They are unsigned, so 0xE9 counts as 233 and not as
        // a negative number.
        v[k] = cut(std::int64_t{t[3 * k]} * c.charMul1 + std::int64_t{t[3 * k + 1]} * c.charMul2 +
                   std::int64_t{t[3 * k + 2]} * c.charMul3);
    }
    // The order matters: an element uses its left neighbour after that one has been changed.
    // Element 0 has no neighbour and starts from charMul1.
    for (int k = 0; k < 6; ++k) {
        v[k] = cut(v[k] + rem(k == 0 ? c.charMul1 : v[k - 1]) * c.forwardMul);
    }
    // Here the elements depend on the changed right neighbour, from the end down. Elements 5 and 4
    // both start from charMul2, so element 4 does not use element 5 in this pass.
    for (int k = 5; k >= 0; --k) {
        v[k] = cut(v[k] + rem(k >= 4 ? c.charMul2 : v[k + 1]) * c.backwardMul);
    }
    Values out{};
    for (int k = 0; k < 6; ++k) {
        // Odd values change their sign and even ones stay. The smallest 32-bit integer is even, so
        // the negation of an odd value fits.
        beforeSign[k] = static_cast<std::int32_t>(v[k]);
        out[k] = (v[k] & 1) ? cut(-v[k]) : beforeSign[k];
    }
    return out;
}

TEST(PasswordScramble, FollowsTheStepsWithWraparound)
{
    const std::vector<Password> inputs = {
        password("SECRET"),
        password("secret"),
        password(""),
        password("\xE9t\xE9\xFF\xFF\xFF"),
        password("ABCDEFGHIJKLMNOPQR"),
        password("\x80\x7F\x01"),
    };
    // These flags prove that the chosen inputs reach the sign step in both directions. If the
    // inputs are changed, they must still contain both cases.
    bool oddNegativeTurnedPositive = false;
    bool oddPositiveTurnedNegative = false;
    for (const bool alt : {false, true}) {
        for (const Password& p : inputs) {
            Values beforeSign{};
            const Values out = scrambled(p, alt);
            EXPECT_EQ(out, reference(alt ? kPwScrambleAlt : kPwScramble, p, beforeSign))
                << std::string(p.begin(), p.end()) << (alt ? " (alt)" : "");
            for (std::size_t k = 0; k < 6; ++k) {
                oddNegativeTurnedPositive |= (beforeSign[k] & 1) && beforeSign[k] < 0 && out[k] > 0;
                oddPositiveTurnedNegative |= (beforeSign[k] & 1) && beforeSign[k] > 0 && out[k] < 0;
            }
        }
    }
    EXPECT_TRUE(oddNegativeTurnedPositive);
    EXPECT_TRUE(oddPositiveTurnedNegative);
}

TEST(PasswordScramble, DependsOnTheExactBytes)
{
    EXPECT_NE(scrambled(password("SECRET")), scrambled(password("secret")));
    EXPECT_NE(scrambled(password("SECRET")), scrambled(password("SECRET"), true));
    // 18 blanks are scrambled like any text.
    EXPECT_NE(scrambled(password("")), Values{});
}

TEST(PasswordScrambleDeathTest, ShortAreasFailTheMoveCheck)
{
    const std::array<char, 10> shortPassword{};
    std::array<unsigned char, 24> out{};
    // The message ends with the position and length of the refused move. Here the 10-byte password
    // is too short for 18 bytes and the output area is large enough, so the cause is certain;
    // below, it is the other way round.
    EXPECT_EXIT(s60pwscramble(shortPassword, out), testing::ExitedWithCode(134),
                testing::EndsWith(" 1 18 s10mv1 ABEND\n"));
    const Password p = password("X");
    std::array<unsigned char, 20> shortOut{};
    EXPECT_EXIT(s60pwscramble(p, shortOut), testing::ExitedWithCode(134),
                testing::EndsWith(" 1 24 s10mv1 ABEND\n"));
}

} // namespace
