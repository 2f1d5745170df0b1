// Test-side model of DbNumbers, written apart from the number modules: a
// decimal value as sign, digit string and exponent, with its own encoder and
// decoder of the stored bytes, so that tests state values as decimal texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbnumber.h"

namespace dbtest {

// The value 0.digits times 10^exp; digits without leading or trailing zeros;
// zero has no digits.
struct Dec {
    bool neg = false;
    std::string digits;
    int exp = 0;
    friend bool operator==(const Dec&, const Dec&) = default;
};

// "-123.45", "0.05", "1E18", "9.5E-64".
inline Dec parse(std::string_view s)
{
    Dec d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.neg = s[i++] == '-';
    std::string all;
    int pointAt = -1;
    for (; i < s.size() && s[i] != 'E' && s[i] != 'e'; ++i) {
        if (s[i] == '.')
            pointAt = static_cast<int>(all.size());
        else
            all += s[i];
    }
    int e10 = 0;
    if (i < s.size()) e10 = std::stoi(std::string(s.substr(i + 1)));
    if (pointAt < 0) pointAt = static_cast<int>(all.size());
    std::size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) return Dec{};
    const std::size_t last = all.find_last_not_of('0');
    d.digits = all.substr(lead, last - lead + 1);
    d.exp = pointAt - static_cast<int>(lead) + e10;
    return d;
}

inline std::string str(const Dec& d)
{
    if (d.digits.empty()) return "0";
    std::string out = d.neg ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    if (d.exp > 24 || d.exp < -24) {
        out += d.digits.substr(0, 1);
        if (n > 1) out += "." + d.digits.substr(1);
        return out + "E" + std::to_string(d.exp - 1);
    }
    if (d.exp <= 0) return out + "0." + std::string(static_cast<std::size_t>(-d.exp), '0') + d.digits;
    if (n <= d.exp) return out + d.digits + std::string(static_cast<std::size_t>(d.exp - n), '0');
    return out + d.digits.substr(0, static_cast<std::size_t>(d.exp)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.exp));
}

// Stored bytes of a value in a capacity of `digits` digits.
inline std::vector<std::uint8_t> encode(const Dec& d, int digits = 18)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(dbNumberBytes(digits)), 0);
    if (d.digits.empty()) {
        bytes[0] = 0x80;
        return bytes;
    }
    std::vector<int> v(2 * (bytes.size() - 1), 0);
    for (std::size_t i = 0; i < d.digits.size() && i < v.size(); ++i) v[i] = d.digits[i] - '0';
    if (d.neg) {
        std::size_t last = v.size();
        while (last > 0 && v[last - 1] == 0) --last;
        for (std::size_t i = 0; i + 1 < last; ++i) v[i] = 9 - v[i];
        v[last - 1] = 10 - v[last - 1];
    }
    bytes[0] = static_cast<std::uint8_t>(d.neg ? 0x40 - d.exp : 0xC0 + d.exp);
    for (std::size_t i = 0; i < v.size(); i += 2)
        bytes[1 + i / 2] = static_cast<std::uint8_t>(v[i] << 4 | v[i + 1]);
    return bytes;
}

inline std::vector<std::uint8_t> num(std::string_view s, int digits = 18) { return encode(parse(s), digits); }

// The value of stored bytes; "invalid" for characteristic 0. Leading zero
// digits are kept, so that an unnormalised result shows.
inline std::string decode(const std::vector<std::uint8_t>& b, std::size_t len = 0)
{
    if (len == 0) len = b.size();
    if (b[0] == 0) return "invalid";
    if (b[0] == 0x80) return "0";
    Dec d;
    d.neg = b[0] < 0x80;
    d.exp = d.neg ? 0x40 - b[0] : b[0] - 0xC0;
    std::vector<int> v;
    for (std::size_t i = 1; i < len; ++i) {
        v.push_back(b[i] >> 4);
        v.push_back(b[i] & 15);
    }
    std::size_t last = v.size();
    while (last > 0 && v[last - 1] == 0) --last;
    if (last == 0) return "no digits";
    if (d.neg) {
        for (std::size_t i = 0; i + 1 < last; ++i) v[i] = 9 - v[i];
        v[last - 1] = 10 - v[last - 1];
    }
    for (std::size_t i = 0; i < last; ++i) d.digits += static_cast<char>('0' + v[i]);
    if (d.digits[0] == '0') return "unnormalised " + d.digits;
    return str(d);
}

inline std::string hex(const std::vector<std::uint8_t>& b)
{
    static const char* h = "0123456789ABCDEF";
    std::string s;
    for (const auto x : b) {
        if (!s.empty()) s += ' ';
        s += h[x >> 4];
        s += h[x & 15];
    }
    return s;
}

// A value text of the program-run harness (testkit/harness.h) with a number
// shown as its decimal value: "num:C13141..." becomes "num:3.5".
inline std::string shown(const std::string& v)
{
    if (!v.starts_with("num:")) return v;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 4; i + 1 < v.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(v.substr(i, 2), nullptr, 16)));
    }
    return "num:" + decode(bytes);
}

struct Outcome {
    std::string value; // decoded destination
    NumResult result;
    int length;
    std::vector<std::uint8_t> bytes;
};

constexpr std::uint8_t kGuard = 0xEE;

// Runs an operation into position 2 of a guarded area and checks that no
// byte outside the destination's capacity was touched.
template <typename Call> Outcome intoGuarded(int digits, Call call)
{
    std::vector<std::uint8_t> area(14, kGuard);
    int length = -7;
    NumResult r = NumResult::invalid;
    call(std::span<std::uint8_t>(area), length, r);
    const auto bytes = static_cast<std::size_t>(dbNumberBytes(digits));
    EXPECT_EQ(area[0], kGuard);
    for (std::size_t i = 1 + bytes; i < area.size(); ++i) EXPECT_EQ(area[i], kGuard) << "byte " << i;
    std::vector<std::uint8_t> dest(area.begin() + 1, area.begin() + 1 + static_cast<std::ptrdiff_t>(bytes));
    const bool untouched = std::all_of(dest.begin(), dest.end(), [](auto b) { return b == kGuard; });
    return {untouched ? "untouched" : decode(dest), r, length, dest};
}

} // namespace dbtest
