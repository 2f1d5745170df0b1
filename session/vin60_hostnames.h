// vin60: the fixed names of host files, by the operating-system kind that the
// runtime library reports.
#pragma once

#include <cstdint>
#include <span>

// Operating-system kind as RtGetOsKind reports it.
enum class OsKind : std::uint8_t { Unix = 0, Vms = 1, Windows = 2, Win32 = 3, Os2 = 4 };

// The host files that have fixed names.
enum class HostFileKind : std::uint8_t {
    UtilityProtocol = 0, // protocol file of the utility
    LoadProtocol = 1,    // default of LOADPROT
    TalmaProtocol = 2,   // default of TLPROT
    QueryProtocol = 3,   // default of QUERYPROT
    UserKey = 4,         // user-key file
    ServerParameters = 5,
    TestProtocol = 6,
    InstallProtocol = 7,
};

// Link-check value of the module.
std::int32_t i60linkcheck();

// The operating-system kind of the runtime library.
OsKind i60oskind();

// The file's name for the operating-system kind (by default the one the
// runtime library reports), blank-padded to 64 characters. A kind outside
// the tables stops the program (case error).
void i60hostfilename(HostFileKind file, std::span<char, 64> name, OsKind os = i60oskind());

// The name of the operating-system kind ("Unix", "VMS", "WINDOWS", "WIN32",
// "OS/2"), blank-padded to 12 characters.
void i60oskindname(std::span<char, 12> name, OsKind os = i60oskind());
