// vsp42: the link-check mismatch line and right-aligned integer digits.
#include "vsp42_linkline.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::int32_t kLineLength = 64;
constexpr std::int32_t kVersionFactor = 100000;
// Year digits from here on belong to the 1990s.
constexpr std::int32_t kLastYearDigitOf2000s = 5;

// Writes text at a 1-based position of the line.
void putText(ByteArea line, std::int32_t position, std::string_view text)
{
    s10mv(text, 1, line, position, static_cast<std::int32_t>(text.size()));
}

// The four-digit year of a date code's one year digit: 0 to 5 name 2000 to
// 2005, 6 to 9 name 1996 to 1999, the years of the modules' link values.
std::int32_t linkYear(std::int32_t yearDigit)
{
    return yearDigit <= kLastYearDigitOf2000s ? 2000 + yearDigit : 1990 + yearDigit;
}

// A two-digit field with a leading zero.
void putTwoDigits(ByteArea line, std::int32_t position, std::int32_t value)
{
    s42intdigits(value, 2, position, line);
    if (value < 10) {
        putText(line, position, "0");
    }
}

} // namespace

void s42intdigits(std::int32_t value, std::int32_t width, std::int32_t start, ByteArea line)
{
    if (width < 1) {
        return;
    }
    std::array<char, 16> field{};
    if (width > static_cast<std::int32_t>(field.size())) {
        // Wider fields are blanks in front of the widest one.
        s10fillchecked(line, start, width - static_cast<std::int32_t>(field.size()), ' ');
        s42intdigits(value, static_cast<std::int32_t>(field.size()),
                     start + width - static_cast<std::int32_t>(field.size()), line);
        return;
    }
    const auto n = static_cast<std::size_t>(width);
    std::int64_t rest = std::llabs(static_cast<long long>(value));
    std::size_t first = n; // index of the first digit written
    for (std::size_t i = n; i-- > 0;) {
        if (rest == 0 && i + 1 < n) {
            field[i] = ' ';
        } else {
            field[i] = static_cast<char>('0' + rest % 10);
            first = i;
        }
        rest /= 10;
    }
    if (rest != 0) {
        field[0] = '*';
    } else if (value < 0) {
        if (first > 0) {
            field[first - 1] = '-';
        } else {
            field[0] = '*';
        }
    }
    s10mv(std::string_view(field.data(), n), 1, line, start, width, MoveName::s10mv1);
}

void s42linkmessage(ByteArea line, std::int32_t value, std::int32_t expected, std::string_view tag)
{
    const std::int32_t found = value / kVersionFactor;
    if (found == expected) {
        return;
    }
    const std::int32_t date = std::abs(value % kVersionFactor);
    std::array<char, 4> tag4{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < tag4.size() && i < tag.size(); ++i) {
        tag4[i] = tag[i];
    }

    s10fillchecked(line, 1, kLineLength, '*');
    putText(line, 1, "linkcheck value ");
    putText(line, 17, "'");
    s42intdigits(found, 4, 18, line);
    putText(line, 22, "' in V");
    s10mv(tag4, 1, line, 28, 4);
    putText(line, 32, " (");
    s42intdigits(linkYear(date / 10000 % 10), 4, 34, line);
    putText(line, 38, "-");
    putTwoDigits(line, 39, date / 100 % 100);
    putText(line, 41, "-");
    putTwoDigits(line, 42, date % 100);
    putText(line, 44, ") differs from ");
    putText(line, 59, "'");
    s42intdigits(expected, 4, 60, line);
    putText(line, 64, "'");
}
