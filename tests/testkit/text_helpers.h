// Small text helpers that tests share: blank-padded fixed fields, fields
// without their trailing blanks, and a whole file read into a string.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace testkit {

template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> field;
    field.fill(' ');
    text.substr(0, N).copy(field.data(), N);
    return field;
}

inline std::string trimmed(std::span<const char> text)
{
    std::string s(text.begin(), text.end());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

inline std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testkit
