// Readable, stable names for the cases of parameterized suites: GoogleTest's
// default name prints the bytes of the parameter, pointers included, so the
// names change from one build to the next.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// "c<index>_" then the parts, each run of characters other than ASCII letters
// and digits as one '_', at most 48 characters of text. The index keeps two
// cases that read alike apart.
inline std::string CaseName(std::size_t index, const std::vector<std::string>& parts)
{
    constexpr std::size_t kMaxText = 48;
    std::string name = "c" + std::to_string(index);
    bool gap = true;
    for (std::string_view part : parts) {
        name += '_';
        gap = true;
        for (char ch : part) {
            if (name.size() >= kMaxText) break;
            const bool plain =
                (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
            if (plain) {
                name += ch;
                gap = false;
            } else if (!gap) {
                name += '_';
                gap = true;
            }
        }
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

// The parts of a case that applies operation number op to operands: the
// prefix with the number ("f5"), then each operand.
template <typename Operands>
std::vector<std::string> OperationParts(std::string_view prefix, int op, const Operands& operands)
{
    std::vector<std::string> parts{std::string(prefix) + std::to_string(op)};
    parts.insert(parts.end(), std::begin(operands), std::end(operands));
    return parts;
}

// A name generator for INSTANTIATE_TEST_SUITE_P from a function that gives
// the parts of a case as a std::vector<std::string>.
template <typename Parts> auto CaseNames(Parts parts)
{
    return [parts](const auto& info) { return CaseName(info.index, parts(info.param)); };
}

} // namespace testkit
