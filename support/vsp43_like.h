// vsp43: LIKE patterns: compiling a pattern in place and matching a value.
#pragma once

#include <cstdint>

#include "vsp10_moves.h"

// Control bytes of a compiled pattern; every other byte stands for itself.
enum class LikeCode : std::uint8_t {
    anyString = 31,
    anyChar = 30,
    classBracket = 29, // opening and closing bracket of a class
    classRange = 28,   // between the two ends of a range inside a class
    classNot = 25,     // directly after an opening bracket
};

// Character code of the pattern characters.
enum class LikeCharCode : std::uint8_t {
    ebcdic = 0,
    ascii = 1,
};

// Pattern kinds: the SQL kind ("%", "_", escape) and the extended kind (also
// "*", "?" and classes in parentheses).
inline constexpr int kLikeModeSql = 0;
inline constexpr int kLikeModeExtended = 3;

// Compiles positions first .. last of the pattern in place. Removed
// characters close up; with keep false the freed positions at the end get
// the fill character. False for an invalid pattern (an empty or unclosed
// class; in the SQL kind an escape character that does not precede "%", "_"
// or itself).
bool s43likecompile(ByteArea pattern, LikeCharCode code, std::int32_t first, std::int32_t last,
                    unsigned char escape, unsigned char fill, bool escapeOn, bool keep, int mode);

// s43likecompile with the fill character taken from the pattern area: 0
// with keep set, otherwise the byte in front of the pattern (position
// first - 1). False, with nothing changed, when there is no such byte.
bool s43likecompilefill(ByteArea pattern, LikeCharCode code, std::int32_t first, std::int32_t last,
                        unsigned char escape, bool escapeOn, bool keep, int mode);

// Matches bytes valueStart .. valueStart + valueLength - 1 (0-based offsets)
// of the value against the compiled pattern's bytes patternStart ..
// patternStart + patternLength - 1. With multiByte and a blank fill, a byte
// 0xC0 to 0xDF starts a 2-byte character and 0xE0 upward a 3-byte one.
bool s43likematch(ConstByteArea value, std::int32_t valueStart, std::int32_t valueLength,
                  ConstByteArea pattern, std::int32_t patternStart, std::int32_t patternLength,
                  unsigned char fill, bool multiByte);

struct LikeClassResult {
    bool match;
    std::int32_t length; // of the class in the pattern, both brackets included
};

// Tests one value character against the class that opens at the 0-based
// offset `classStart` of the compiled pattern (which ends at `patternEnd`).
LikeClassResult s43likeclass(unsigned char c, ConstByteArea pattern, std::int32_t classStart,
                             std::int32_t patternEnd);
