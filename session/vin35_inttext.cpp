// vin35: 32-bit integers to and from 10-character decimal texts.
#include "vin35_inttext.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int kWidth = 10;

// The digits of a non-negative value from the units upward; returns their
// count.
int unitsFirst(std::int32_t value, std::array<char, kWidth>& digits)
{
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < kWidth);
    return n;
}

} // namespace

std::int32_t i35linkcheck() { return 219020325; }

void i35inttotext(std::int32_t value, std::span<char, 10> text, std::int32_t& length)
{
    if (value < 0) {
        std::fill(text.begin(), text.end(), '*');
        length = kWidth;
        return;
    }
    std::array<char, kWidth> digits{};
    const int n = unitsFirst(value, digits);
    std::fill(text.begin(), text.end(), ' ');
    std::reverse_copy(digits.begin(), digits.begin() + n, text.begin());
    length = n;
}

void i35inttextright(std::int32_t value, std::span<char, 10> text)
{
    if (value < 0) {
        std::fill(text.begin(), text.end(), '*');
        return;
    }
    std::array<char, kWidth> digits{};
    const int n = unitsFirst(value, digits);
    std::fill(text.begin(), text.end(), ' ');
    std::reverse_copy(digits.begin(), digits.begin() + n, text.end() - n);
}

std::int32_t i35texttoint(std::span<const char> text, std::int32_t length, bool& overflow)
{
    overflow = false;
    const auto n = static_cast<std::int32_t>(
        std::min<std::int64_t>({length, kWidth, static_cast<std::int64_t>(text.size())}));
    // Kept in 64 bits: bytes that are not digits must not wrap the value.
    std::int64_t value = 0;
    for (std::int32_t i = 0; i < n && !overflow; ++i) {
        const int digit = static_cast<unsigned char>(text[i]) - 48;
        if (value > 214748364 || (value == 214748364 && digit > 7) || value * 10 + digit > INT32_MAX) {
            overflow = true;
            value = INT32_MAX;
        } else if (value * 10 + digit < INT32_MIN) {
            overflow = true;
            value = INT32_MIN;
        } else {
            value = value * 10 + digit;
        }
    }
    return static_cast<std::int32_t>(value);
}
