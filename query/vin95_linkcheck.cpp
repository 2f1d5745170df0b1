// vin95: link-check collector of the query tool and report generator.
#include "vin95_linkcheck.h"

#include <array>

namespace {

// Tag, expected interface version, link-check function. A null function is a
// module that this build does not hold yet.
constexpr std::array<LinkCheckEntry, 35> kModules{{
    {"QU61", 2191, nullptr}, {"QU93", 2190, nullptr}, {"QU90", 2190, nullptr},      {"QU80", 2190, nullptr},
    {"QU60", 2190, nullptr}, {"QU50", 2190, nullptr}, {"QU40", 2190, nullptr},      {"QU36", 2190, nullptr},
    {"QU35", 2190, nullptr}, {"QU34", 2190, nullptr}, {"QU33", 2190, nullptr},      {"QU32", 2190, nullptr},
    {"QU31", 2190, nullptr}, {"QU30", 2190, nullptr}, {"QU29", 2190, nullptr},      {"QU28", 2191, nullptr},
    {"QU27", 2190, nullptr}, {"QU26", 2190, nullptr}, {"QU25", 2190, nullptr},      {"QU24", 2190, nullptr},
    {"QU23", 2190, nullptr}, {"QU22", 2190, nullptr}, {"QU21", 2190, nullptr},      {"QU20", 2209, nullptr},
    {"QU19", 2190, nullptr}, {"QU18", 2190, nullptr}, {"QU17", 2190, nullptr},      {"QU15", 2190, nullptr},
    {"QU14", 2190, nullptr}, {"QU12", 2190, nullptr}, {"QU08", 2190, nullptr},      {"QU07", 2190, nullptr},
    {"QU06", 2190, nullptr}, {"QU05", 2190, nullptr}, {"IN95", 2209, i95linkcheck},
}};

} // namespace

std::int32_t i95linkcheck() { return 220920727; }

std::span<const LinkCheckEntry> i95linklist() { return kModules; }

void i95checklinks() { s60linkcheckall(kModules); }
