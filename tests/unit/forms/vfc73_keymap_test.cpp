// The function-key code map.
#include <gtest/gtest.h>

#include <vector>

#include "vfc73_keymap.h"
#include "vin52_layoutkeys.h"

namespace {

// Runs f73fkeymapinit on an empty key block and returns the filled map; the map's first entry on
// input chooses between two numberings, and the offered keys can fill the last three entries.
std::vector<int> mapOf(std::uint8_t first, std::initializer_list<int> terminalKeys)
{
    FunctionKeyBlock keys{};
    keys.keyCodeMap[0] = first;
    RtKeySet offered{};
    for (int k : terminalKeys) i52addset(offered, k);
    f73fkeymapinit(keys, offered);
    return {keys.keyCodeMap.begin(), keys.keyCodeMap.end()};
}

// A first entry from 3 to 14, both included, keeps the short numbers. Keys 26 to 28 are entered
// one by one, with 0 for one not offered.
TEST(KeyMap, ShortKeyNumbersWithTheKeysTheTerminalOffers)
{
    EXPECT_EQ(mapOf(7, {26, 28}), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 26, 0, 28}));
    EXPECT_EQ(mapOf(3, {26, 27, 28}),
              (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 26, 27, 28}));
    EXPECT_EQ(mapOf(14, {}), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0}));
}

TEST(KeyMap, LongKeyNumbersOutsideThreeToFourteen)
{
    const std::vector<int> expected{17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 0, 0, 0};
    EXPECT_EQ(mapOf(0, {26, 27, 28}), expected);
    EXPECT_EQ(mapOf(2, {26}), expected);
    EXPECT_EQ(mapOf(15, {}), expected);
    EXPECT_EQ(mapOf(17, {28}), expected);
}

} // namespace
