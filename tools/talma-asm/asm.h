// talma-asm: assembles the module assembly language (tools/README.md) into
// compiled module images and host code files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tasm {

struct Options {
    std::uint8_t byteOrder = 2; // 1, 2 or 3
    bool ebcdic = false;        // texts of the modules in EBCDIC (code page 037)
};

// A line that could not be assembled; line 0 names the source as a whole.
struct Error {
    int line = 0;
    std::string reason;
};

struct Module {
    std::array<char, 18> owner{};
    std::array<char, 18> program{};
    std::array<char, 18> module{};
    std::vector<std::uint8_t> image; // header, language table, body
    std::int64_t largestPlaced = 0;  // code area it needs for its longest section
};

struct Result {
    std::vector<Error> errors; // empty when the source assembled
    std::vector<Module> modules;
    std::array<char, 18> startOwner{};
    std::array<char, 18> startProgram{};
    std::array<char, 18> startModule{};
    std::int64_t codeSize = -1; // -1: the sum of the modules' largest placements
    std::int64_t dataSize = 128000;
    char flag = ' ';
};

// Assembles a whole source text.
Result assemble(std::string_view source, const Options& options);

// The host code file of an assembled source: the 79-byte text header, then
// per module its 64-byte record and its image. Header and records are ASCII.
std::vector<std::uint8_t> codeFile(const Result& result);

} // namespace tasm
