/*
 * Pins how d84paramnumber turns statement numbers into parameters: some stay themselves, 45
 * becomes 44, and numbers without a parameter give 0.
 */
#include "vdg84_settings.h"

#include <gtest/gtest.h>

#include <utility>

TEST(Vdg84ParamNumber, MapsStatementNumbersToSettingParameters)
{
    const std::pair<int, int> cases[] = {
        {1, 1},  {2, 2},   {15, 15}, {16, 0}, {17, 17}, {43, 43},
        {44, 0}, {45, 44}, {46, 0},  {0, 0},  {-1, 0},  {100000, 0},
    };
    for (const auto& [statement, parameter] : cases) {
        EXPECT_EQ(d84paramnumber(statement), parameter) << "statement number " << statement;
    }
}
