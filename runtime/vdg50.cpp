// Main program body and the runtime core's link-check collector.
#include "vdg50.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "rt.h"
#include "vin92.h"
#include "vin42.h"
#include "vsp60.h"

namespace {

// The interrupt byte: set by the runtime library when the user interrupts,
// read by the interpreter after every instruction.
volatile std::uint8_t interruptByte = 0;

// Tag, expected interface version, link-check function. A null function is a
// module that this build does not hold yet.
constexpr std::array<LinkCheckEntry, 44> kModules{{
    {"IN92", 2209, i92linkcheck},
    {"IN42", 2190, i42linkcheck},
    {"DG94", 2190, nullptr},
    {"DG93", 2044, nullptr},
    {"DG92", 2190, nullptr},
    {"DG88", 2190, nullptr},
    {"DG91", 2044, nullptr},
    {"DG90", 2190, nullptr},
    {"DG86", 2190, nullptr},
    {"DG84", 2190, nullptr},
    {"DG83", 2190, nullptr},
    {"DG80", 2190, nullptr},
    {"DG75", 2191, nullptr},
    {"DG73", 2190, nullptr},
    {"DG72", 2190, nullptr},
    {"DG71", 2190, nullptr},
    {"DG70", 2190, nullptr},
    {"DG65", 2190, nullptr},
    {"DG64", 2190, nullptr},
    {"DG62", 2190, nullptr},
    {"DG61", 2190, nullptr},
    {"DG60", 2190, nullptr},
    {"FC79", 2190, nullptr},
    {"FC74", 2190, nullptr},
    {"FC73", 2190, nullptr},
    {"FC72", 2190, nullptr},
    {"FC71", 2190, nullptr},
    {"FC67", 2190, nullptr},
    {"FC66", 2190, nullptr},
    {"FC65", 2190, nullptr},
    {"FC64", 2190, nullptr},
    {"FC63", 2190, nullptr},
    {"FC62", 2190, nullptr},
    {"FC61", 2190, nullptr},
    {"FC60", 2190, nullptr},
    {"FC50", 2190, nullptr},
    {"FC30", 2190, nullptr},
    {"DG82", 2190, nullptr},
    {"DG81", 2190, nullptr},
    {"DG57", 2190, nullptr},
    {"DG56", 2190, nullptr},
    {"DG52", 2190, nullptr},
    {"DG51", 2209, nullptr},
    {"DG50", 2044, d50linkcheck},
}};

} // namespace

std::int32_t d50linkcheck() { return 204420708; }

void d50linkcheckall()
{
    s60linkcheckall(kModules);
}

void d50runtimemain()
{
    std::array<char, 64> component;
    component.fill(' ');
    constexpr std::string_view kName = "Talma";
    std::copy(kName.begin(), kName.end(), component.begin());
    interruptByte = 0;
    RtInit(component, &interruptByte);

    FinalMessage line;
    i92versionrecord(5, line);
    std::array<char, 132> console;
    console.fill(' ');
    std::copy_n(line.begin(), console.size(), console.begin());
    RtConsoleLine(console);
    RtSetExitCode(0);
    RtFinish(1);
}
