// Stand-ins for the forms runtime until its modules are part of the system.
// The instruction dispatcher ends the run as an unknown operation for every
// forms group; with no form ever active, the hook after a call has nothing
// to redisplay. The start and end hooks are empty by design, and the key
// names and attribute sets are complete here; they leave this file with
// their modules.
#include <algorithm>
#include <string_view>

#include "vdg60_codeaccess.h"
#include "vfc30_hooks.h"
#include "vfc60_dispatch.h"
#include "vfc62_keys.h"
#include "vfc79_attributes.h"

std::int32_t f30linkcheck() { return 219020401; }
std::int32_t f60linkcheck() { return 219020602; }
std::int32_t f62linkcheck() { return 219020525; }
std::int32_t f79linkcheck() { return 219020522; }

void f60opform(ExecContext& ec, CodeCache& cache, RunContext& rc)
{
    // The instruction word at ip: group in its low byte, sub-op in its high.
    std::int16_t word = 0;
    if (!d60operand(ec, rc, cache, 0, word)) return;
    const auto w = static_cast<std::uint16_t>(word);
    d60unknownop(w & 0xFF, w >> 8, ec, rc);
}

void f60aftercall(ExecContext&, RunContext&, CodeCache&) { }

// The run-start initialiser leaves the run context as the run defaults set it.
void f60formsinit(RunContext&) { }

void f30starthook(ExecContext&, RunContext&, CodeCache&, const ModuleKey&, CallRecord&, std::int32_t) { }

void f30endhook(ExecContext&, RunContext&, CodeCache&, CallRecord&, std::uint8_t) { }

std::array<char, 8> f62keyname(std::uint8_t code, std::uint8_t subcode)
{
    static constexpr std::array<std::string_view, 12> kFunctionKeys{"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                                    "F7", "F8", "F9", "F10", "F11", "F12"};
    std::string_view name = "UNKNOWN";
    if (code <= 11) {
        name = kFunctionKeys[code];
    } else {
        switch (code) {
        case 12: name = "HELPKEY"; break;
        case 13: name = "UPKEY"; break;
        case 14: name = "DOWNKEY"; break;
        case 15:
        case 45: name = "ENTER"; break;
        case 16:
        case 33: name = "CANCEL"; break;
        case 17: name = "LEFTKEY"; break;
        case 18: name = "RIGHTKEY"; break;
        case 35: name = "CMDKEY"; break;
        case 49: name = "ENDKEY"; break;
        case 46:
        case 47: name = "MOUSE"; break;
        case 42:
            switch (subcode) {
            case 53: name = "CRSUP"; break;
            case 54: name = "CRSDOWN"; break;
            case 55: name = "CRSRIGHT"; break;
            case 56: name = "CRSLEFT"; break;
            case 59: name = "NEXTFLD"; break;
            case 60: name = "PREVFLD"; break;
            default: break;
            }
            break;
        default: break;
        }
    }
    std::array<char, 8> result{};
    result.fill(' ');
    std::copy(name.begin(), name.end(), result.begin());
    return result;
}

std::uint8_t f79attrtoset(std::uint8_t attribute)
{
    std::uint8_t set = 0;
    int rest = attribute;
    for (int k = 6; k >= 0; --k) {
        if (rest >= (1 << k)) {
            set = static_cast<std::uint8_t>(set | (1u << k));
            rest -= 1 << k;
        }
    }
    return set;
}
