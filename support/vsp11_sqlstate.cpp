// vsp11: the SQLSTATE of a server return code and warning word.
#include "vsp11_sqlstate.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "vsp70_sets.h"

namespace {

// Turns a server return code into five SQLSTATE characters. Code 0 is settled first, with the
// warning word deciding between success and a warning state; other codes are looked up in
// kSqlStateTable, and one without an entry gets a letter followed by the digits of s11rcdigits.
// s11rclisted answers a separate question from its own list of ranges. Both tables are searched by
// bisection, so they must stay ascending.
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
// The search in s11sqlstate relies on ascending codes, so an entry added out of order stops the
// build here.
static_assert(std::is_sorted(kSqlStateTable.begin(), kSqlStateTable.end(), codeLess));

// Codes from -9799 to -9001 get the letter S; -9000 lies just outside and has its own table entry.
constexpr std::int16_t kSystemErrorFirst = -9799;
constexpr std::int16_t kSystemErrorLast = -9001;

// The return codes of the fixed list, as ranges from .. to, ascending.
struct CodeRange {
    std::int16_t from;
    std::int16_t to;
};
// Independent of kSqlStateTable: -8040 is listed but has no fixed state, while -8004 has one and
// is not listed.
constexpr auto kListedCodes = std::to_array<CodeRange>(
    {{-9999, -9999}, {-9000, -9000}, {-8888, -8888}, {-8040, -8040}, {-8035, -8035}, {-8034, -8034},
     {-8032, -8030}, {-8028, -8028}, {-8025, -8025}, {-8023, -8023}, {-8021, -8021}, {-8017, -8015},
     {-8013, -8013}, {-8010, -8010}, {-8009, -8009}, {-8007, -8005}, {-7070, -7070}, {-7068, -7068},
     {-7066, -7066}, {-7064, -7064}, {-7063, -7063}, {-7061, -7061}, {-7058, -7056}, {-7054, -7054},
     {-7052, -7052}, {-7051, -7051}, {-7046, -7046}, {-7045, -7045}, {-7043, -7043}, {-7040, -7034},
     {-7032, -7032}, {-7031, -7031}, {-7029, -7029}, {-7023, -7021}, {-7019, -7019}, {-7018, -7018},
     {-7016, -7016}, {-7011, -7011}, {-7009, -7009}, {-7007, -7002}, {-6016, -6016}, {-6015, -6015},
     {-6009, -6009}, {-6007, -6007}, {-6002, -6002}, {-6001, -6001}, {-5014, -5006}, {-5004, -5004},
     {-5003, -5003}, {-3995, -3995}, {-3103, -3103}, {-3067, -3067}, {-3063, -3063}, {-3062, -3062},
     {-3059, -3059}, {-3052, -3052}, {-3051, -3051}, {-3046, -3046}, {-3044, -3044}, {-3022, -3020},
     {-3018, -3016}, {-3014, -3014}, {-3011, -3011}, {-3009, -3009}, {-3008, -3008}, {-3005, -3005},
     {-3003, -3003}, {-3002, -3002}, {-2014, -2012}, {-2009, -2009}, {-2004, -2000}, {-1755, -1755},
     {-1754, -1754}, {-1201, -1201}, {-1200, -1200}, {-1103, -1101}, {-1026, -1026}, {-1017, -1017},
     {-1014, -1011}, {-1006, -1004}, {-1002, -1002}});
static_assert(std::is_sorted(kListedCodes.begin(), kListedCodes.end(),
                             [](const CodeRange& a, const CodeRange& b) { return a.to < b.from; }));

void put(std::string_view state, std::span<char, 5> result)
{
    // Copies exactly five characters and no terminator, so a state must not be shorter than that.
    std::copy_n(state.begin(), result.size(), result.begin());
}

} // namespace

void s11rcdigits(std::int16_t returnCode, std::span<char, 5> result)
{
    // Widening to int before the negation keeps -32768 in range; its digits come out as 2768.
    int rest = returnCode < 0 ? -static_cast<int>(returnCode) : returnCode;
    // Fills from the right and stops at index 1, leaving result[0] to the caller's letter; -70
    // gives 0070.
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
            // Warning 1 is tested first, so a word with both 1 and 2 set yields 01004.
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
    // The search may stop at a neighbour, as -31 does at -30, so the code itself must be compared
    // too.
    if (it != kSqlStateTable.end() && it->code == returnCode) {
        put(it->state, result);
        return;
    }
    // For example -9407 becomes S9407, -1005 becomes I1005 and a positive 300 becomes I0300.
    const bool system = returnCode >= kSystemErrorFirst && returnCode <= kSystemErrorLast;
    result[0] = system ? 'S' : 'I';
    s11rcdigits(returnCode, result);
}

bool s11rclisted(std::int16_t returnCode)
{
    // Finds the first range whose end is not below the code, which leaves only its start to check.
    // -8031 and -8033 both land on -8032 .. -8030, and only -8031 is inside.
    const auto it = std::lower_bound(kListedCodes.begin(), kListedCodes.end(), returnCode,
                                     [](const CodeRange& r, std::int16_t code) { return r.to < code; });
    return it != kListedCodes.end() && it->from <= returnCode;
}
