// Integers and reals into DbNumbers.
#include "vsp41_tonumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dbnumber_testing.h"

using dbtest::decode;
using dbtest::hex;

namespace {

struct Stored {
    std::vector<std::uint8_t> bytes; // the capacity's bytes
    NumResult result;
    bool guardsIntact;
};

constexpr std::uint8_t kGuard = 0xEE;

template <typename Value, typename Convert> Stored convert(Convert conv, Value v, int digits, int fraction)
{
    std::vector<std::uint8_t> area(14, kGuard);
    NumResult r = NumResult::invalid;
    conv(area, 2, digits, fraction, v, r);
    const auto n = static_cast<std::size_t>(dbNumberBytes(digits));
    bool guards = area[0] == kGuard;
    for (std::size_t i = 1 + n; i < area.size(); ++i) guards = guards && area[i] == kGuard;
    return {std::vector<std::uint8_t>(area.begin() + 1, area.begin() + 1 + static_cast<std::ptrdiff_t>(n)), r,
            guards};
}

bool untouched(const Stored& s)
{
    return std::all_of(s.bytes.begin(), s.bytes.end(), [](auto b) { return b == kGuard; });
}

} // namespace

TEST(DbNumberFromInteger, StoredBytes)
{
    struct Case {
        std::int32_t value;
        int digits, fraction;
        const char* bytes;
        NumResult result;
    };
    const Case cases[] = {
        {0, 18, -1, "80 00 00 00 00 00 00 00 00 00", NumResult::exact},
        {1, 18, -1, "C1 10 00 00 00 00 00 00 00 00", NumResult::exact},
        {10, 18, 0, "C2 10 00 00 00 00 00 00 00 00", NumResult::exact},
        {12345, 5, 0, "C5 12 34 50", NumResult::exact},
        {2147483647, 18, 0, "CA 21 47 48 36 47 00 00 00 00", NumResult::exact},
        {-2147483648, 18, 0, "36 78 52 51 63 52 00 00 00 00", NumResult::exact},
        {-1, 18, -1, "3F 90 00 00 00 00 00 00 00 00", NumResult::exact},
        {-10, 18, -1, "3E 90 00 00 00 00 00 00 00 00", NumResult::exact},
        {-123, 18, -1, "3D 87 70 00 00 00 00 00 00 00", NumResult::exact},
        {-99, 18, -1, "3E 01 00 00 00 00 00 00 00 00", NumResult::exact},
        {9, 2, 1, "C1 90", NumResult::exact},
        {789, 2, -1, "C3 78", NumResult::cut}, // later digits dropped, not rounded
        {-789, 2, -1, "3D 22", NumResult::cut},
        {7, 1, 0, "C1 70", NumResult::exact},
        {4330, 5, 0, "C4 43 30 00", NumResult::exact},
    };
    for (const auto& c : cases) {
        const Stored s = convert(s41int4tonum, c.value, c.digits, c.fraction);
        EXPECT_EQ(hex(s.bytes), c.bytes) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
}

TEST(DbNumberFromInteger, FixedOverflowLeavesDestination)
{
    for (const auto& [value, digits, fraction] :
         {std::tuple{100, 2, 0}, {99, 2, 1}, {-100, 2, 0}, {10, 1, 0}}) {
        const Stored s = convert(s41int4tonum, value, digits, fraction);
        EXPECT_EQ(s.result, NumResult::overflow) << value;
        EXPECT_TRUE(untouched(s)) << value;
    }
}

TEST(DbNumberFromInteger, TwoByteValuesWiden)
{
    EXPECT_EQ(hex(convert(s41int2tonum, std::int16_t{-32768}, 5, 0).bytes), "3B 67 23 20");
    EXPECT_EQ(hex(convert(s41int2tonum, std::int16_t{32767}, 5, 0).bytes), "C5 32 76 70");
}

TEST(DbNumberFromInteger, AreaTooSmallWritesNothing)
{
    std::array<std::uint8_t, 9> area{};
    NumResult r = NumResult::exact;
    s41int4tonum(area, 1, 18, -1, 5, r);
    EXPECT_EQ(r, NumResult::overflow);
    s41int4tonum(area, 0, 5, 0, 5, r);
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](auto b) { return b == 0; }));
}

TEST(DbNumberFromReal, Cases)
{
    struct Case {
        double value;
        int digits, fraction;
        const char* want; // decoded value, or "untouched"
        NumResult result;
    };
    const Case cases[] = {
        {0.0, 18, -1, "0", NumResult::exact},
        {1e-65, 18, -1, "0", NumResult::exact},
        {-1e-65, 18, -1, "0", NumResult::exact},
        {5e-64, 18, -1, "untouched", NumResult::overflow},
        {1e63, 18, -1, "untouched", NumResult::overflow},
        {-1e63, 18, -1, "untouched", NumResult::overflow},
        {1.5e-63, 18, -1, "1.5E-63", NumResult::exact},
        {1e-64, 18, -1, "0", NumResult::exact}, // the double lies just below 1E-64
        {1e62, 18, -1, "1E62", NumResult::exact},
        {9.99999999999999e62, 18, -1, "9.99999999999999E62", NumResult::exact},
        {0.6, 5, 0, "1", NumResult::cut},
        {0.4, 5, 0, "0", NumResult::cut},
        {2.57, 2, -1, "2.6", NumResult::cut},
        {2.5, 2, -1, "2.5", NumResult::exact},
        {-2.57, 2, -1, "-2.6", NumResult::cut},
        {-2.55, 2, -1, "-2.6", NumResult::cut},
        {12.375, 10, 2, "12.38", NumResult::cut},
        {0.95, 5, 0, "1", NumResult::cut},
        {-12.5, 10, 0, "-13", NumResult::cut},
        {123.0, 2, 0, "untouched", NumResult::overflow},
        {9.6, 1, 0, "untouched", NumResult::overflow}, // rounds to 10, which does not fit
        {0.1, 18, -1, "0.1", NumResult::exact},
        {-1234.5678, 18, -1, "-1234.5678", NumResult::exact},
        {0.001, 5, 2, "0", NumResult::cut},
        {123456789012345.0, 18, -1, "123456789012345", NumResult::exact},
        {1.0 / 3.0, 18, -1, "0.333333333333333", NumResult::exact}, // 15 digits from a real
        {std::numeric_limits<double>::infinity(), 18, -1, "untouched", NumResult::overflow},
        {std::nan(""), 18, -1, "untouched", NumResult::overflow},
    };
    for (const auto& c : cases) {
        const Stored s = convert(s41real8tonum, c.value, c.digits, c.fraction);
        EXPECT_EQ(untouched(s) ? "untouched" : decode(s.bytes), c.want) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
}
