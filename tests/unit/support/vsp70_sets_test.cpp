// Small sets and their bytes and words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vsp70_sets.h"

namespace {

// Converts small sets and enumeration values to bytes or 16-bit words and back. Display modes use
// the lowest bit for element 0, warning sets the highest, and words or bytes outside the valid
// form become the full set. An enumeration byte outside its range ends the program instead.
TEST(Sets, DisplayModesAndBytes)
{
    struct Case {
        const char* set; // elements 5 down to 0
        std::uint8_t byte;
    };
    // Elements 5, 2 and 0 give 32 + 4 + 1 = 37.
    for (const Case c : {Case{"100101", 37}, Case{"000000", 0}, Case{"111111", 63}}) {
        EXPECT_EQ(s70settobyte(DisplayModeSet(c.set)), c.byte);
        EXPECT_EQ(s70bytetoset(c.byte), DisplayModeSet(c.set));
    }
    // Six elements reach 63 at most; 64 and 255 do not keep their low bits but give the full set.
    EXPECT_EQ(s70bytetoset(64), DisplayModeSet("111111"));
    EXPECT_EQ(s70bytetoset(255), DisplayModeSet("111111"));
}

TEST(Sets, Enumerations)
{
    for (std::uint8_t v = 0; v <= 8; ++v) {
        EXPECT_EQ(s70bytetoenum(s70enumtobyte(v)), v);
    }
}

TEST(SetsDeathTest, EnumerationByteAboveEightIsACaseError)
{
    EXPECT_EXIT(s70bytetoenum(9), testing::ExitedWithCode(134),
                testing::Eq("CASE ERROR module vsp70 line 2004\n"));
}

TEST(Sets, WarningWords)
{
    struct Case {
        std::uint16_t word;
        const char* set; // elements 15 down to 0
    };
    // Element 0 is the highest bit: 0xA001 has the bits 15, 13 and 0 and so gives the elements 0,
    // 2 and 15. Without the highest bit, as in 0x4000 and 0x0000, the result is the full set.
    for (const Case c : {Case{0x8000, "0000000000000001"}, Case{0xC000, "0000000000000011"},
                         Case{0xA001, "1000000000000101"}, Case{0xFFFF, "1111111111111111"},
                         Case{0x4000, "1111111111111111"}, Case{0x0000, "1111111111111111"},
                         Case{0x8001, "1000000000000001"}}) {
        EXPECT_EQ(s70int2toset(c.word), WarningSet(c.set)) << std::hex << c.word;
    }
}

TEST(Sets, WarningSetToWord)
{
    struct Case {
        const char* set; // elements 15 down to 0
        std::uint16_t word;
    };
    for (const Case c : {Case{"0000000000000000", 0x8000}, Case{"0000000000000001", 0x8000},
                         Case{"0000000000000011", 0xC000}, Case{"1000000000000101", 0xA001},
                         Case{"1111111111111111", 0xFFFF}}) {
        EXPECT_EQ(s70settoint2(WarningSet(c.set)), c.word) << c.set;
        // The empty set is stored as 0x8000, the same word as the set of element 0, so the way
        // back cannot tell them apart. Element 0 is therefore added on both sides before
        // comparing.
        EXPECT_EQ(s70int2toset(c.word) | WarningSet(1), WarningSet(c.set) | WarningSet(1)) << c.set;
    }
}

} // namespace
