// Version line and final message of a run.
#include "vin92.h"

#include <algorithm>
#include <string_view>

#include "version.h"

namespace {

constexpr std::string_view kTemplate = "<modn>     Version 12.00.00      Date 2000-12-18";
constexpr std::int32_t kVexorKind = 5;

// Writes text blank-padded to `width` characters at 1-based position `pos`.
void putField(FinalMessage& line, int pos, int width, std::string_view text)
{
    auto out = line.begin() + (pos - 1);
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), width));
    std::fill(std::copy_n(text.begin(), n, out), out + width, ' ');
}

} // namespace

std::int32_t i92linkcheck() { return 220920727; }

void i92versionrecord(std::int32_t componentKind, FinalMessage& line)
{
    line.fill(' ');
    std::copy(kTemplate.begin(), kTemplate.end(), line.begin());
    putField(line, 20, 10, versionstr(VersionField::release));
    putField(line, 39, 10, versionstr(VersionField::date));
    putField(line, 1, 8, componentKind == kVexorKind ? "VEXOR" : "Talma");
}
