// SQLSTATE of return codes and warning words.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "vsp11_sqlstate.h"

namespace {

// The output starts as five question marks, so a position that s11sqlstate leaves unwritten shows
// up in the comparison.
std::string sqlState(std::int16_t rc, std::uint16_t warnings = 0)
{
    std::array<char, 5> out{'?', '?', '?', '?', '?'};
    s11sqlstate(rc, warnings, out);
    return std::string(out.begin(), out.end());
}

TEST(SqlState, SuccessAndWarnings)
{
    struct Case {
        std::uint16_t warnings;
        const char* state;
    };
    // With return code 0 the warning word decides. 0x4000 outranks 0x2000: 0xA000 gives 01003, but
    // 0xE000, which holds both bits, gives 01004. Without the leading 0x8000 bit, 0x2000 gives
    // 01004 instead of 01003.
    for (const Case c :
         {Case{0x0000, "00000"}, Case{0x8000, "00000"}, Case{0xC000, "01004"}, Case{0xA000, "01003"},
          Case{0xE000, "01004"}, Case{0x2000, "01004"}, Case{0x0001, "01004"}, Case{0x9000, "00000"}}) {
        EXPECT_EQ(sqlState(0, c.warnings), c.state) << std::hex << c.warnings;
    }
}

TEST(SqlState, ReturnCodes)
{
    struct Case {
        std::int16_t rc;
        const char* state;
    };
    // Codes with no state of their own become a letter and the last four decimal digits, the sign
    // dropped: 17 gives I0017 and -32768 gives I2768. From -9001 to -9799 the letter is S, from
    // -9800 on it is I. The magnitude of -32768 does not fit in 16 bits.
    const Case cases[] = {
        {100, "02000"},    {-885, "01004"},  {-892, "01004"},  {-861, "07008"},  {-8888, "08001"},
        {-752, "08002"},   {-8001, "08003"}, {-707, "08004"},  {-8022, "08004"}, {-9000, "0A000"},
        {-7015, "21000"},  {-2010, "22001"}, {-884, "22002"},  {-3019, "22003"}, {-817, "22005"},
        {-3024, "22012"},  {-3061, "22019"}, {-802, "22023"},  {-767, "22024"},  {-3060, "22025"},
        {-20, "23000"},    {-35, "23000"},   {-7026, "24000"}, {-880, "26000"},  {-50, "40001"},
        {-70, "40003"},    {-1006, "42000"}, {-8028, "42000"}, {-5004, "42000"}, {-32, "44000"},
        {-9001, "S9001"},  {-9799, "S9799"}, {-9500, "S9500"}, {-9800, "I9800"}, {-9999, "I9999"},
        {-32768, "I2768"}, {17, "I0017"},    {1, "I0001"},     {-1, "I0001"},    {32767, "I2767"},
        {-5005, "I5005"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlState(c.rc), c.state) << c.rc;
    }
    // A return code other than 0 wins over the warning word, which alone would give 01004.
    EXPECT_EQ(sqlState(100, 0xC000), "02000");
}

} // namespace

TEST(SqlState, FixedListOfServerCodes)
{
    struct Case {
        std::int16_t code;
        bool listed;
    };
    // Listed codes are paired with close neighbours that are not, so a range test in place of the
    // list would fail.
    const Case cases[] = {
        {-9999, true},  {-9998, false}, {-9000, true},  {-8032, true},   {-8031, true},
        {-8030, true},  {-8029, false}, {-7040, true},  {-7037, true},   {-7034, true},
        {-7033, false}, {-5014, true},  {-5005, false}, {-1002, true},   {-1001, false},
        {-1003, false}, {0, false},     {100, false},   {-32768, false},
    };
    for (const auto& c : cases) EXPECT_EQ(s11rclisted(c.code), c.listed) << c.code;
}
