// vsp11: the SQLSTATE of a server return code and warning word.
#include "vsp11_sqlstate.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "vsp70_sets.h"

namespace {

struct SqlStateEntry {
    std::int16_t code;
    std::string_view state;
};

// SqlStateTable: the return codes with a fixed SQLSTATE, by code.
constexpr auto kSqlStateTable = std::to_array<SqlStateEntry>({
    {-9000, "0A000"}, {-8888, "08001"}, {-8028, "42000"}, {-8022, "08004"}, {-8017, "42000"},
    {-8004, "22001"}, {-8002, "08004"}, {-8001, "08003"}, {-8000, "08004"}, {-7026, "24000"},
    {-7018, "42000"}, {-7016, "42000"}, {-7015, "21000"}, {-7006, "42000"}, {-6003, "24000"},
    {-5010, "42000"}, {-5009, "42000"}, {-5008, "42000"}, {-5007, "42000"}, {-5006, "42000"},
    {-5004, "42000"}, {-5001, "42000"}, {-4008, "08004"}, {-4005, "42000"}, {-4004, "42000"},
    {-4000, "24000"}, {-3061, "22019"}, {-3060, "22025"}, {-3024, "22012"}, {-3019, "22003"},
    {-3017, "42000"}, {-3014, "42000"}, {-3009, "42000"}, {-3008, "42000"}, {-3005, "42000"},
    {-3002, "42000"}, {-2014, "42000"}, {-2010, "22001"}, {-2004, "42000"}, {-1201, "42000"},
    {-1200, "42000"}, {-1015, "42000"}, {-1006, "42000"}, {-892, "01004"},  {-885, "01004"},
    {-884, "22002"},  {-882, "08004"},  {-880, "26000"},  {-861, "07008"},  {-817, "22005"},
    {-811, "22003"},  {-809, "22002"},  {-802, "22023"},  {-768, "22019"},  {-767, "22024"},
    {-752, "08002"},  {-751, "22003"},  {-743, "22001"},  {-715, "08004"},  {-711, "08004"},
    {-709, "08003"},  {-708, "08003"},  {-707, "08004"},  {-70, "40003"},   {-60, "40001"},
    {-50, "40001"},   {-35, "23000"},   {-32, "44000"},   {-30, "23000"},   {-25, "23000"},
    {-20, "23000"},   {100, "02000"},
});

constexpr bool codeLess(const SqlStateEntry& a, const SqlStateEntry& b) { return a.code < b.code; }
static_assert(std::is_sorted(kSqlStateTable.begin(), kSqlStateTable.end(), codeLess));

constexpr std::int16_t kSystemErrorFirst = -9799;
constexpr std::int16_t kSystemErrorLast = -9001;

void put(std::string_view state, std::span<char, 5> result)
{
    std::copy_n(state.begin(), result.size(), result.begin());
}

} // namespace

void s11rcdigits(std::int16_t returnCode, std::span<char, 5> result)
{
    int rest = returnCode < 0 ? -static_cast<int>(returnCode) : returnCode;
    for (std::size_t i = 4; i >= 1; --i) {
        result[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
}

void s11sqlstate(std::int16_t returnCode, std::uint16_t warnings, std::span<char, 5> result)
{
    if (returnCode == 0) {
        put("00000", result);
        if (warnings != 0) {
            const WarningSet set = s70int2toset(warnings);
            if (set.test(1)) {
                put("01004", result);
            } else if (set.test(2)) {
                put("01003", result);
            }
        }
        return;
    }
    const auto it = std::lower_bound(kSqlStateTable.begin(), kSqlStateTable.end(),
                                     SqlStateEntry{returnCode, {}}, codeLess);
    if (it != kSqlStateTable.end() && it->code == returnCode) {
        put(it->state, result);
        return;
    }
    const bool system = returnCode >= kSystemErrorFirst && returnCode <= kSystemErrorLast;
    result[0] = system ? 'S' : 'I';
    s11rcdigits(returnCode, result);
}
