// Product identification and the version fields cut from it.
#include "version.h"

#include <algorithm>
#include <array>

namespace {

// "!Product-Ident:@(#)", product name (19), release (13), build (6),
// "Date ", build date (14).
constexpr std::string_view kIdent =
    "!Product-Ident:@(#)Korval             13.01.00     1472  Date 2004-05-26    ";
static_assert(kIdent.size() == versionlength);
static_assert(kIdent.substr(versionposdateword, 5) == "Date ");

constexpr std::size_t kMaxField = 18;

// Length of the run of digits (at most 18) at a position of the string.
constexpr std::size_t digitRun(std::size_t pos)
{
    std::size_t n = 0;
    while (pos + n < kIdent.size() && n < kMaxField && kIdent[pos + n] >= '0' && kIdent[pos + n] <= '9') {
        ++n;
    }
    return n;
}

struct DigitFields {
    // Start and length of major, minor, correction and fourth component.
    std::array<std::size_t, 4> start{};
    std::array<std::size_t, 4> length{};
};

// Each component follows the digits of the one before and a dot; when the
// character after a run is not a dot, the following components are empty.
constexpr DigitFields digitFields()
{
    DigitFields f;
    std::size_t pos = versionposrelease;
    bool present = true;
    for (std::size_t i = 0; i < 4; ++i) {
        f.start[i] = pos;
        f.length[i] = present ? digitRun(pos) : 0;
        pos += f.length[i];
        if (present && pos < kIdent.size() && kIdent[pos] == '.') {
            ++pos;
        } else {
            present = false;
        }
    }
    return f;
}
constexpr DigitFields kDigits = digitFields();

// Text up to the first blank of a column range, at most 18 characters.
constexpr std::string_view wordAt(std::size_t pos)
{
    std::string_view rest = kIdent.substr(pos);
    return rest.substr(0, std::min({rest.find(' '), rest.size(), kMaxField}));
}

// The release digits and dots up to and including component `last`.
constexpr std::string_view joined(std::size_t last)
{
    const std::size_t begin = kDigits.start[0];
    std::size_t end = kDigits.start[last] + kDigits.length[last];
    if (kDigits.length[last] == 0 && last > 0) {
        end = kDigits.start[last - 1] + kDigits.length[last - 1];
    }
    return kIdent.substr(begin, std::min(end - begin, kMaxField));
}

constexpr std::string_view component(std::size_t i)
{
    return kIdent.substr(kDigits.start[i], kDigits.length[i]);
}

} // namespace

std::string_view versionstr(VersionField field)
{
    switch (field) {
    case VersionField::ident: return kIdent;
    case VersionField::prodname: {
        std::string_view name = kIdent.substr(versionposname, versionposrelease - versionposname);
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }
    case VersionField::major: return component(0);
    case VersionField::minor: return component(1);
    case VersionField::correction: return component(2);
    case VersionField::fourth: return component(3);
    case VersionField::build: return kIdent.substr(versionposbuild, digitRun(versionposbuild));
    case VersionField::majminor: return joined(1);
    case VersionField::full: return joined(2);
    case VersionField::release: return wordAt(versionposrelease);
    case VersionField::date: return wordAt(versionposdate);
    }
    return {};
}

void versioncopy(VersionField field, std::span<char> buffer)
{
    std::string_view text = versionstr(field);
    const std::size_t n = std::min(text.size(), buffer.size());
    std::copy_n(text.begin(), n, buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), ' ');
}

std::int32_t versionnum(VersionField field)
{
    std::int32_t value = 0;
    for (char c : versionstr(field)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}
