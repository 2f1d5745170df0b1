// Integers to and from 10-character decimal texts.
#include "vin35_inttext.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <string_view>

namespace {

std::string str(const std::array<char, 10>& t) { return std::string(t.begin(), t.end()); }

TEST(Vin35IntText, LeftAlignedWithLength)
{
    struct Case {
        std::int32_t value;
        const char* text;
        int length;
    };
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
    for (const Case c : {Case{"2147483647", 10, INT32_MAX, false}, Case{"2147483648", 10, INT32_MAX, true},
                         Case{"3000000001", 10, INT32_MAX, true}, Case{"2147483650", 10, INT32_MAX, true},
                         Case{"0", 1, 0, false}, Case{"123", 0, 0, false}, Case{"123", -5, 0, false},
                         Case{"12345678901", 11, 1234567890, false}, Case{"0000000042", 10, 42, false},
                         Case{"42", 1, 4, false}}) {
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
    EXPECT_EQ(i35texttoint("214748363\xff", 10, overflow), INT32_MAX);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(i35texttoint("          ", 10, overflow), INT32_MIN);
    EXPECT_TRUE(overflow);
}

TEST(Vin35IntText, RoundTripOfPowersOfTen)
{
    for (std::int64_t v = 1; v <= INT32_MAX; v *= 10) {
        for (const std::int64_t x : {v - 1, v, v + 1}) {
            if (x > INT32_MAX) continue;
            std::array<char, 10> t{};
            std::int32_t length = 0;
            i35inttotext(static_cast<std::int32_t>(x), t, length);
            bool overflow = true;
            EXPECT_EQ(i35texttoint(t, length, overflow), x);
            EXPECT_FALSE(overflow);
        }
    }
}

} // namespace
