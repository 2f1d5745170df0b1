// vin60: the fixed names of host files, by operating-system kind.
#include "vin60_hostnames.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "rt.h"
#include "vsp10_moves.h"

namespace {

// Turns a host file kind and an operating-system kind into a fixed, blank-padded name by looking
// it up in constant tables. The file kind picks the row and the system kind the column. A caller
// that names no system gets the one i60oskind fetches from the runtime library, and a kind outside
// the tables ends in s10caseerror before a table is read.
constexpr int kFileKinds = 8;

// Columns: Unix, VMS (logical names), the PC systems (WINDOWS, WIN32, OS/2).
constexpr std::array<std::array<std::string_view, 3>, kFileKinds> kNames = {{
    {"zelk.prot", "RVX_UTIL_DN", "ZELK.PRT"},
    {"load.prot", "RVX_LOAD_DN", "LOAD.PRT"},
    {"talma.prot", "RVX_TALMA_DN", "TALMA.PRT"},
    {"query.prot", "RVX_QUERY_DN", "QUERY.PRT"},
    {".TRESK", "RVX_USER_DN", "TRESK.DAT"},
    {".MORBEN", "RVX_PARAM_DN", "MORBEN.DAT"},
    {"test.prot", "RVX_TEST_DN", "TEST.PRT"},
    {"install.prot", "RVX_INSTALL_DN", "INSTALL.PRT"},
}};

// Indexed by the number of OsKind, so the order here must follow that enum.
constexpr std::array<std::string_view, 5> kOsNames = {"Unix", "VMS", "WINDOWS", "WIN32", "OS/2"};

// The text must fit the field, since the copy has no bound: the longest table names take 14 of 64
// and 7 of 12 characters.
void putBlankPadded(std::string_view text, std::span<char> out)
{
    std::fill(out.begin(), out.end(), ' ');
    std::copy(text.begin(), text.end(), out.begin());
}

} // namespace

std::int32_t i60linkcheck() { return 219020629; }

OsKind i60oskind()
{
    std::uint8_t kind = 0;
    RtGetOsKind(kind);
    // The number is cast unchecked; the two name routines reject one above 4.
    return static_cast<OsKind>(kind);
}

void i60hostfilename(HostFileKind file, std::span<char, 64> name, OsKind os)
{
    std::fill(name.begin(), name.end(), ' ');
    int column = 0;
    switch (os) {
    case OsKind::Unix: column = 0; break;
    case OsKind::Vms: column = 1; break;
    case OsKind::Windows:
    case OsKind::Win32:
    case OsKind::Os2: column = 2; break;
    default: s10caseerror("vin60", __LINE__);
    }
    const auto row = static_cast<std::size_t>(file);
    if (row >= kNames.size()) s10caseerror("vin60", __LINE__);
    putBlankPadded(kNames[row][column], name);
}

void i60oskindname(std::span<char, 12> name, OsKind os)
{
    const auto kind = static_cast<std::size_t>(os);
    if (kind >= kOsNames.size()) s10caseerror("vin60", __LINE__);
    putBlankPadded(kOsNames[kind], name);
}
