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

constexpr std::size_t kPrefix = versionposname; // the part versionsetident compares
constexpr std::size_t kMaxField = 18;

// The identification string of this process; versionsetident may replace
// its columns from 19 on.
std::array<char, versionlength>& identBuffer()
{
    static std::array<char, versionlength> ident = [] {
        std::array<char, versionlength> text{};
        std::copy(kIdent.begin(), kIdent.end(), text.begin());
        return text;
    }();
    return ident;
}

std::string_view ident()
{
    const auto& text = identBuffer();
    return {text.data(), text.size()};
}

// Length of the run of digits (at most 18) at a position of the string.
std::size_t digitRun(std::string_view id, std::size_t pos)
{
    std::size_t n = 0;
    while (pos + n < id.size() && n < kMaxField && id[pos + n] >= '0' && id[pos + n] <= '9') {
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
DigitFields digitFields(std::string_view id)
{
    DigitFields f;
    std::size_t pos = versionposrelease;
    bool present = true;
    for (std::size_t i = 0; i < 4; ++i) {
        f.start[i] = pos;
        f.length[i] = present ? digitRun(id, pos) : 0;
        pos += f.length[i];
        if (present && pos < id.size() && id[pos] == '.') {
            ++pos;
        } else {
            present = false;
        }
    }
    return f;
}

// Text up to the first blank of a column range, at most 18 characters.
std::string_view wordAt(std::string_view id, std::size_t pos)
{
    std::string_view rest = id.substr(pos);
    return rest.substr(0, std::min({rest.find(' '), rest.size(), kMaxField}));
}

// The release digits and dots up to and including component `last`.
std::string_view joined(std::string_view id, std::size_t last)
{
    const DigitFields f = digitFields(id);
    const std::size_t begin = f.start[0];
    std::size_t end = f.start[last] + f.length[last];
    if (f.length[last] == 0 && last > 0) {
        end = f.start[last - 1] + f.length[last - 1];
    }
    return id.substr(begin, std::min(end - begin, kMaxField));
}

std::string_view component(std::string_view id, std::size_t i)
{
    const DigitFields f = digitFields(id);
    return id.substr(f.start[i], f.length[i]);
}

} // namespace

std::string_view versionstr(VersionField field)
{
    const std::string_view id = ident();
    switch (field) {
    case VersionField::ident: return id;
    case VersionField::prodname: {
        std::string_view name = id.substr(versionposname, versionposrelease - versionposname);
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }
    case VersionField::major: return component(id, 0);
    case VersionField::minor: return component(id, 1);
    case VersionField::correction: return component(id, 2);
    case VersionField::fourth: return component(id, 3);
    case VersionField::build: return id.substr(versionposbuild, digitRun(id, versionposbuild));
    case VersionField::majminor: return joined(id, 1);
    case VersionField::full: return joined(id, 2);
    case VersionField::release: return wordAt(id, versionposrelease);
    case VersionField::date: return wordAt(id, versionposdate);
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

std::string_view versionidentprefix() { return ident().substr(0, kPrefix); }

std::int32_t versionsetident(std::string_view text)
{
    const std::string_view prefix = versionidentprefix();
    const std::int32_t compared = text.substr(0, kPrefix).compare(prefix);
    if (compared == 0) {
        // The columns after the prefix keep their fixed width: the rest of
        // the string is blank-padded.
        auto& id = identBuffer();
        const std::string_view rest = text.substr(kPrefix, id.size() - kPrefix);
        std::fill(std::copy(rest.begin(), rest.end(), id.begin() + kPrefix), id.end(), ' ');
    }
    return compared;
}
