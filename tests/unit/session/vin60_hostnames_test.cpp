// Fixed host-file names by operating-system kind.
#include "vin60_hostnames.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// These tests pin down the fixed names that i60hostfilename writes into a blank-padded area of 64
// characters, for eight file kinds on five systems. One test compares the whole padded area, while
// the others strip the padding through a helper and compare plain literals. The remaining cases
// cover the system used when none is passed, and kinds or systems outside the handled range, which
// must end the process.
std::string trimmed(const std::array<char, 64>& name)
{
    std::string s(name.begin(), name.end());
    // An all-blank name finds nothing, and npos + 1 wraps to 0, so the result is an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Vin60HostNames, ProtocolFileOnWin32IsBlankPaddedTo64)
{
    std::array<char, 64> name{};
    i60hostfilename(HostFileKind::TalmaProtocol, name, OsKind::Win32);
    EXPECT_EQ(std::string(name.begin(), name.end()), "TALMA.PRT" + std::string(55, ' '));
}

TEST(Vin60HostNames, EveryKindOnEverySystem)
{
    const std::array<std::array<const char*, 3>, 8> expected = {{
        {"zelk.prot", "RVX_UTIL_DN", "ZELK.PRT"},
        {"load.prot", "RVX_LOAD_DN", "LOAD.PRT"},
        {"talma.prot", "RVX_TALMA_DN", "TALMA.PRT"},
        {"query.prot", "RVX_QUERY_DN", "QUERY.PRT"},
        {".TRESK", "RVX_USER_DN", "TRESK.DAT"},
        {".MORBEN", "RVX_PARAM_DN", "MORBEN.DAT"},
        {"test.prot", "RVX_TEST_DN", "TEST.PRT"},
        {"install.prot", "RVX_INSTALL_DN", "INSTALL.PRT"},
    }};
    // The second member picks the column in the table above; the last three systems share column
    // 2.
    const std::array<std::pair<OsKind, int>, 5> systems = {
        {{OsKind::Unix, 0}, {OsKind::Vms, 1}, {OsKind::Windows, 2}, {OsKind::Win32, 2}, {OsKind::Os2, 2}}};
    for (int kind = 0; kind < 8; ++kind) {
        for (const auto& [os, column] : systems) {
            std::array<char, 64> name{};
            // Leftovers of the fill would survive trimming, so a match proves that the whole area
            // was overwritten.
            name.fill('x');
            i60hostfilename(static_cast<HostFileKind>(kind), name, os);
            EXPECT_EQ(trimmed(name), expected[kind][column]) << kind << " " << static_cast<int>(os);
            if (os == OsKind::Vms) {
                EXPECT_TRUE(trimmed(name).ends_with("_DN"));
            }
        }
    }
}

TEST(Vin60HostNames, DefaultIsTheReportedSystem)
{
    // The runtime library reports Unix.
    std::array<char, 64> name{};
    i60hostfilename(HostFileKind::UserKey, name);
    EXPECT_EQ(trimmed(name), ".TRESK");
    std::array<char, 12> os{};
    i60oskindname(os);
    EXPECT_EQ(std::string(os.begin(), os.end()), "Unix        ");
    i60oskindname(os, OsKind::Os2);
    EXPECT_EQ(std::string(os.begin(), os.end()), "OS/2        ");
}

TEST(Vin60HostNamesDeathTest, UnknownKindsStop)
{
    std::array<char, 64> name{};
    // Kinds 0 to 7 pass in the table test, so 8 is the first value past them.
    EXPECT_DEATH(i60hostfilename(static_cast<HostFileKind>(8), name, OsKind::Unix), "CASE ERROR");
    EXPECT_DEATH(i60hostfilename(HostFileKind::TalmaProtocol, name, static_cast<OsKind>(5)), "CASE ERROR");
}

} // namespace
