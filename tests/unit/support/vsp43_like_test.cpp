// LIKE patterns as the 4GL uses them: compiled in ASCII with a blank fill,
// shortened by trailing blanks, then matched from the value's first byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vsp32_bytestrings.h"
#include "vsp43_like.h"

namespace {

// A pattern that does not compile is kept apart from one that does not match, since matching is
// not attempted then.
enum class Outcome { match, noMatch, invalid };

struct LikeCase {
    std::string value;
    std::string pattern;
    Outcome expected;
};

// Takes the pattern by value because compiling rewrites it in place. The blanks are trimmed after
// compiling, so those that fill up a shortened pattern go together with the ones the caller wrote.
// Compiling counts positions from 1, whereas matching takes offsets from 0 and lengths.
Outcome like(const std::string& value, std::string pattern, int mode, bool escapeOn = true,
             LikeCharCode code = LikeCharCode::ascii)
{
    const auto len = static_cast<std::int32_t>(pattern.size());
    if (!s43likecompile(pattern, code, 1, len, '\\', ' ', escapeOn, false, mode)) {
        return Outcome::invalid;
    }
    const std::int32_t used = s32trimmedlen(pattern, ' ', len);
    return s43likematch(value, 0, static_cast<std::int32_t>(value.size()), pattern, 0, used, ' ', false)
               ? Outcome::match
               : Outcome::noMatch;
}

// Names mode and escape setting on failure, because the same table is run under several of them.
void expectAll(const std::vector<LikeCase>& cases, int mode, bool escapeOn = true)
{
    for (const LikeCase& c : cases) {
        EXPECT_EQ(like(c.value, c.pattern, mode, escapeOn), c.expected)
            << '"' << c.value << "\" LIKE \"" << c.pattern << "\" mode " << mode
            << (escapeOn ? "" : " without escapes");
    }
}

constexpr Outcome Y = Outcome::match;
constexpr Outcome N = Outcome::noMatch;
constexpr Outcome X = Outcome::invalid;

TEST(Like, WildcardsOfBothKinds)
{
    // Only percent and underscore occur here, so both modes must agree. For XABCABD and %AB_ the
    // first AB leaves ABD over, and the matcher has to go back and try the second AB. An empty
    // value matches a single underscore, yet AB does not match A__.
    const std::vector<LikeCase> cases = {
        {"ABC", "A%", Y},    {"ABC", "%C", Y},       {"ABC", "%B%", Y},
        {"ABC", "A_C", Y},   {"ABC", "A__", Y},      {"ABC", "A%%C", Y},
        {"AB", "A__", N},    {"ABC", "AB", N},       {"AB", "ABC", N},
        {"", "%", Y},        {"", "_", Y},           {"A", "_", Y},
        {"AB", "_", N},      {"XABCABD", "%AB_", Y}, {"XABCABD", "%ABC", N},
        {"aaab", "%a%b", Y}, {"abc", "ABC", N},      {"", "", Y},
        {"A", "", N},
    };
    expectAll(cases, kLikeModeSql);
    expectAll(cases, kLikeModeExtended);
    expectAll({{"ABC", "A*", Y}, {"ABC", "A?C", Y}, {"AXXC", "A*C", Y}, {"AC", "A?C", N}}, kLikeModeExtended);
}

TEST(Like, Classes)
{
    // Brackets list the characters allowed at one place, and ~ or the byte AC in front turns the
    // list round. A range may run either way. A minus at either end stands for itself, as does one
    // right after a range: A-C-E allows A to C, the minus and E, but not D. The literal with AC is
    // split because the hex escape would swallow the letters A and B.
    expectAll(
        {
            {"ABC", "(AB)BC", Y},
            {"BBC", "(AB)BC", Y},
            {"CBC", "(AB)BC", N},
            {"CBC", "(~AB)BC", Y},
            {"ABC", "(~AB)BC", N},
            {"CBC",
             "(\xAC"
             "AB)BC",
             Y},
            {"BBC", "(A-C)BC", Y},
            {"BBC", "(C-A)BC", Y},
            {"DBC", "(A-C)BC", N},
            {"A%C", "A(%)C", Y},
            {"AXC", "A(%)C", N},
            {"A*C", "A(*)C", Y},
            {"-", "(-A)", Y},
            {"-", "(A-)", Y},
            {"B", "(A-)", N},
            {"E", "(A-C-E)", Y},
            {"-", "(A-C-E)", Y},
            {"D", "(A-C-E)", N},
            {"\xE9", "(\xE0-\xEF)", Y}, // unsigned bytes
            {"A()C", "A\\(\\)C", Y},
            {"x", "A()C", X},
            {"x", "A(~)C", X},
            {"x", "A(BC", X},
        },
        kLikeModeExtended);
}

TEST(Like, Escapes)
{
    // The modes differ on a stray escape character. The extended kind takes one at the end as
    // plain text; the SQL kind refuses it there and in front of an ordinary character such as x.
    expectAll({{"A%C", "A\\%C", Y}, {"AXC", "A\\%C", N}, {"A\\", "A\\", Y}, {"A_C", "A\\_C", Y}},
              kLikeModeExtended);
    expectAll({{"A%C", "A\\%C", Y}, {"A\\C", "A\\\\C", Y}, {"x", "A\\xC", X}, {"x", "A\\", X}}, kLikeModeSql);
    // In the SQL kind the extended characters are plain text.
    expectAll({{"A*C", "A*C", Y},
               {"ABC", "A*C", N},
               {"A?C", "A?C", Y},
               {"(AB)BC", "(AB)BC", Y},
               {"ABC", "(AB)BC", N}},
              kLikeModeSql);
    // Without escape processing the escape character is an ordinary one.
    expectAll({{"A\\BC", "A\\%", Y}, {"A%C", "A\\%C", N}}, kLikeModeExtended, false);
    expectAll({{"A\\xC", "A\\xC", Y}}, kLikeModeSql, false);
}

TEST(Like, TrailingBlanks)
{
    // Only the pattern loses its trailing blanks. A blank at the end of the value counts, so it
    // needs a wildcard to cover it.
    expectAll({{"A", "A   ", Y}, {"A", "A %", Y}, {"A ", "A", N}, {"A  ", "A%", Y}}, kLikeModeExtended);
}

TEST(Like, CompileClosesUpAndFills)
{
    // The escape character and the brackets around the single B are dropped, and three blanks fill
    // the freed places to keep the length of 10. The escaped percent stays a percent sign, which
    // is why wildcards need codes of their own: 1F for percent and 1E for underscore. Both
    // brackets of a real class become 1D.
    std::string p = "A\\%(B)(CD)";
    ASSERT_TRUE(s43likecompile(p, LikeCharCode::ascii, 1, 10, '\\', ' ', true, false, 3));
    EXPECT_EQ(p, std::string("A%B\x1D"
                             "CD\x1D   "));

    // EBCDIC pattern characters: percent 0x6C, underscore 0x6D, brackets 0x4D/0x5D.
    std::string e = "\xC1\x6C\x4D\xC2\xC3\x5D\x6D";
    // The compiled codes are the same as for ASCII, so s43likematch needs no character code.
    // Nothing is freed here and the fill 40 does not appear.
    ASSERT_TRUE(s43likecompile(e, LikeCharCode::ebcdic, 1, 7, 0, 0x40, false, false, 3));
    EXPECT_EQ(e, std::string("\xC1\x1F\x1D\xC2\xC3\x1D\x1E"));

    // Only first .. last is compiled.
    std::string r = "%%_%%";
    ASSERT_TRUE(s43likecompile(r, LikeCharCode::ascii, 2, 3, '\\', ' ', true, false, 0));
    EXPECT_EQ(r, std::string("%\x1F\x1E%%"));
}

TEST(Like, CompileWithTheFillInFrontOfThePattern)
{
    std::string p = "*A(B)%";
    // The fill is the byte just before the first compiled position, here the star. A(B)% shrinks
    // from five bytes to three, which leaves two to fill.
    ASSERT_TRUE(s43likecompilefill(p, LikeCharCode::ascii, 2, 6, '\\', true, false, 3));
    EXPECT_EQ(p, std::string("*AB\x1F**")); // the freed positions get the byte at 1

    std::string k = "*A\\%";
    ASSERT_TRUE(s43likecompilefill(k, LikeCharCode::ascii, 2, 4, '\\', true, true, 3));
    EXPECT_EQ(k, "*A%%"); // keep: the freed position stays as it was

    std::string none = "A(B)";
    // With 1 as the first position there is no byte to fill with. The call fails before it changes
    // the pattern.
    EXPECT_FALSE(s43likecompilefill(none, LikeCharCode::ascii, 1, 4, '\\', true, false, 3));
    EXPECT_EQ(none, "A(B)"); // no byte in front of it
}

TEST(Like, MultiByteCharacters)
{
    const std::string value = "A\xC3\xA9"
                              "B"; // the middle character takes two bytes
    std::string p = "A_B";
    ASSERT_TRUE(s43likecompile(p, LikeCharCode::ascii, 1, 3, '\\', ' ', true, false, 3));
    // The last argument makes an underscore take a whole character, here the bytes C3 A9. Without
    // it the underscore takes C3 alone, and A9 is then compared with B.
    EXPECT_TRUE(s43likematch(value, 0, 4, p, 0, 3, ' ', true));
    EXPECT_FALSE(s43likematch(value, 0, 4, p, 0, 3, ' ', false));
    std::string one = "_";
    ASSERT_TRUE(s43likecompile(one, LikeCharCode::ascii, 1, 1, '\\', ' ', true, false, 3));
    // The same on a part of the value: offset 1 and length 2 cover just the two-byte character.
    EXPECT_TRUE(s43likematch(value, 1, 2, one, 0, 1, ' ', true));
    EXPECT_FALSE(s43likematch(value, 1, 2, one, 0, 1, ' ', false));
}

} // namespace
