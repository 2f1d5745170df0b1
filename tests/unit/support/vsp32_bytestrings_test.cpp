// Byte strings: lengths and scans, comparisons, translation, letters and the
// command prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "vsp20_translate.h"
#include "vsp32_bytestrings.h"
#include "vsp51_cmdprefix.h"
#include "vsp60_bytes.h"

namespace {

// The death tests expect an orderly exit with this status; ExitedWithCode does not match a process
// that is ended by a signal.
constexpr int kAbortStatus = 134;

// Fills with blanks up to n. A text longer than n is cut, because resize works in both directions.
std::string padded(std::string s, std::size_t n = 18)
{
    s.resize(n, ' ');
    return s;
}

TEST(ByteStrings, LengthsAndScans)
{
    const std::string blanks = padded("");
    const std::string abc = padded("ABC");
    const std::string aB = padded("A B");
    const std::string letters = "ABCDEFGHIJKLMNOPQR";

    EXPECT_EQ(s32trimmedlen(blanks, ' ', 18), 0);
    EXPECT_EQ(s32trimmedlen(abc, ' ', 18), 3);
    EXPECT_EQ(s32trimmedlen(abc, ' ', 0), 0);
    // Positions count from 1 and the result counts from the given position: from position 2 only
    // "BC" remains, which makes 2. From position 4 there are only blanks, which makes 0.
    EXPECT_EQ(s32trimmedlenat(abc, ' ', 2, 17), 2);
    EXPECT_EQ(s32trimmedlenat(abc, ' ', 4, 15), 0);
    EXPECT_EQ(s32lenbefore(abc, ' ', 18), 3);
    EXPECT_EQ(s32lenbefore(letters, ' ', 18), 18);
    // The scan stops at the first blank after "B" and so returns 1. When no blank turns up within
    // the length, as in the next call, the whole length comes back.
    EXPECT_EQ(s32lenbeforeat(aB, ' ', 3, 16), 1);
    EXPECT_EQ(s32lenbeforeat(letters, ' ', 3, 5), 5);
    // The order of the two bounds sets the direction. Upwards from 1 the scan ends before the
    // blank at position 2 and gives 1; downwards from 18 it ends at the last non-blank and gives
    // 3.
    EXPECT_EQ(s60lenscan(1, 18, aB, ' '), 1);
    EXPECT_EQ(s60lenscan(18, 1, aB, ' '), 3);
    // A length that reaches beyond the area is taken as far as the area goes.
    EXPECT_EQ(s32trimmedlen(std::string("AB"), ' ', 100), 2);
}

TEST(ByteStrings, EqualAt)
{
    // NAME fills positions 8 to 11, the end of the text, so a length of 5 would need position 12.
    const std::string text = "SELECT NAME";
    EXPECT_TRUE(s32equalat(std::string("NAME"), text, 8, 4));
    EXPECT_FALSE(s32equalat(std::string("NAMES"), text, 8, 5)); // would leave the text
    EXPECT_FALSE(s32equalat(std::string("name"), text, 8, 4));
    // A length of 0 compares no bytes and so counts as equal, although X and S differ.
    EXPECT_TRUE(s32equalat(std::string("X"), text, 1, 0));
}

TEST(ByteStrings, Compare)
{
    using R = CompareResult;
    // Each pair is compared by two functions that treat a longer operand differently.
    // s32bytescompare ignores surplus zero bytes, so 41 42 equals 41 42 00 00, while a surplus 01
    // still decides. s32bytescomparelex ranks the shorter operand lower as soon as the common part
    // is equal. The pair 0x80 and 0x7F proves that bytes compare as unsigned.
    struct Case {
        std::vector<unsigned char> a, b;
        R zerosIgnored, lexical;
    };
    const Case cases[] = {
        {{0x41, 0x42}, {0x41, 0x42, 0x00, 0x00}, R::equal, R::less},
        {{0x41, 0x42}, {0x41, 0x42, 0x00, 0x01}, R::less, R::less},
        {{0x41, 0x42, 0x00, 0x01}, {0x41, 0x42}, R::greater, R::greater},
        {{0x80}, {0x7F}, R::greater, R::greater},
        {{0x41, 0x42}, {0x41, 0x43}, R::less, R::less},
        {{0x41, 0x42}, {0x41, 0x42}, R::equal, R::equal},
        {{}, {}, R::equal, R::equal},
    };
    for (const Case& c : cases) {
        const auto la = static_cast<std::int32_t>(c.a.size());
        const auto lb = static_cast<std::int32_t>(c.b.size());
        EXPECT_EQ(s32bytescompare(c.a, 1, la, c.b, 1, lb), c.zerosIgnored);
        EXPECT_EQ(s32bytescomparelex(c.a, 1, la, c.b, 1, lb), c.lexical);
    }
    // Positions select the pieces compared.
    const std::string s = "xxABCyy";
    EXPECT_EQ(s32bytescompare(s, 3, 3, std::string("ABC"), 1, 3), R::equal);
}

TEST(ByteStrings, ValueCompare)
{
    using R = CompareResult;
    // A 0xFF define byte or an empty operand makes the pair not comparable, on either side. " A "
    // is less than " A\x05" because its last blank is dropped and only "A" is left. In " A X" the
    // blank is followed by text, so it stays and beats 0x05. The 0xFF literals are split because a
    // following A would be read as a further hex digit of the escape.
    struct Case {
        std::string a, b;
        R expected;
    };
    // Each value is led by its define byte; the first one's is the fill byte.
    const Case cases[] = {
        {" ABC", " ABD", R::less},
        {" ABC", " ABC", R::equal},
        {" AB", " AB  ", R::equal}, // trailing fill bytes are not significant
        {" AB", " ABC", R::less},
        {" AB  ", " AB", R::equal},
        {" A ", " A\x05", R::less},      // a fill byte ends the text
        {" A X", " A\x05X", R::greater}, // unless more follows it
        {"\xFF"
         "A",
         " A", R::notComparable},
        {" A",
         "\xFF"
         "A",
         R::notComparable},
        {"", " A", R::notComparable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s32valuecompare(c.a, 1, static_cast<std::int32_t>(c.a.size()), c.b, 1,
                                  static_cast<std::int32_t>(c.b.size())),
                  c.expected)
            << '"' << c.a << "\" against \"" << c.b << '"';
    }
}

TEST(ByteStrings, LinkCheckValue) { EXPECT_EQ(s32linkcheck(), 917990621); }

TEST(ByteStrings, TranslateInPlace)
{
    // The table maps each byte to itself except a and b, so a change to another byte would come
    // from the function and not from the table.
    std::array<unsigned char, 256> table;
    std::iota(table.begin(), table.end(), 0);
    table['a'] = 'A';
    table['b'] = 'B';
    std::string s = "xabab";
    // Source and destination are the same three bytes from position 2, which covers "aba"; the
    // last b lies outside and stays small. A length of 0, as in the second call, changes nothing.
    s20translate(table, s, 2, s, 2, 3);
    EXPECT_EQ(s, "xABAb");
    s20translate(table, s, 1, s, 1, 0);
    EXPECT_EQ(s, "xABAb");
}

TEST(ByteStrings, Letters)
{
    EXPECT_TRUE(s60islower('a'));
    EXPECT_TRUE(s60islower('z'));
    EXPECT_FALSE(s60islower('A'));
    EXPECT_FALSE(s60islower(0xE9));
    EXPECT_EQ(s60toupper('j'), 'J');
    EXPECT_EQ(s60toupper('5'), '5');
    EXPECT_EQ(s60toupper(0xE9), 0xE9); // bytes above 127 stay

    std::string s = "abc\xe9xyz";
    // Both bounds are inclusive and count from 1, so a at position 1 and z at position 7 stay. The
    // byte 0xE9 at position 4 lies inside the range but is no ASCII letter. With from greater than
    // to, the range is empty.
    s60upperrange(2, 6, s);
    EXPECT_EQ(s, "aBC\xe9XYz");
    s60upperrange(3, 2, s);
    EXPECT_EQ(s, "aBC\xe9XYz");

    EXPECT_TRUE(s60alldigits(std::string("20240131"), 8));
    EXPECT_FALSE(s60alldigits(std::string("2024013x"), 8));
    EXPECT_FALSE(s60alldigits(std::string("2024"), 8)); // shorter than asked
}

TEST(CommandPrefix, ReadsThePrefix)
{
    struct Case {
        std::string command;
        bool wait, hostCommand;
        std::string rest;
    };
    // Leading blanks are skipped, then "!" or "exec" in either case marks a host command, and "&"
    // or "async" after it turns waiting off. No word end is needed after exec, so "execute x"
    // leaves "ute x". Without exec or "!" the word async is ordinary text. Blanks after "!" are
    // dropped, but the one after "&" is kept.
    const Case cases[] = {
        {"  !& dir", false, true, " dir"},
        {"! ls -l", true, true, "ls -l"},
        {"exec async dir", false, true, "dir"},
        {"EXECASYNCdir", false, true, "dir"},
        {"Exec  dir", true, true, "dir"},
        {"dir", true, false, "dir"},
        {"execute x", true, true, "ute x"},
        {"async dir", true, false, "async dir"},
        {"   ", true, false, ""},
        {"!", true, true, ""},
    };
    for (const Case& c : cases) {
        std::array<char, 512> out;
        // The fill with x proves that the function itself pads the rest with blanks up to 512.
        out.fill('x');
        const CommandPrefix p = s51cmdprefix(c.command, static_cast<std::int16_t>(c.command.size()), out);
        EXPECT_EQ(p.wait, c.wait) << c.command;
        EXPECT_EQ(p.hostCommand, c.hostCommand) << c.command;
        EXPECT_EQ(std::string(out.begin(), out.end()), padded(c.rest, 512)) << c.command;
        // The length that callers check before the copy.
        EXPECT_EQ(s51cmdrestlength(c.command, static_cast<std::int16_t>(c.command.size())),
                  static_cast<std::int32_t>(c.rest.size()))
            << c.command;
    }
    // The length function only measures: it skips the prefix and two blanks and returns 600,
    // though that is more than the 512 bytes the copy can take.
    EXPECT_EQ(s51cmdrestlength(std::string("!  ") + std::string(600, 'a'), 603), 600);
}

TEST(CommandPrefixDeathTest, RestLongerThanTheOutputStops)
{
    const std::string command(600, 'a');
    std::array<char, 512> out;
    // The two numbers in the message are the destination position and the length of the refused
    // move: 600 bytes to position 1 of a 512-byte output.
    EXPECT_EXIT(s51cmdprefix(command, 600, out), testing::ExitedWithCode(kAbortStatus),
                testing::EndsWith(" 1 600 s10mv1 ABEND\n"));
}

TEST(ByteStrings, ConcatenateAndExtract)
{
    const std::string first = "xxHELLOxx";
    const std::string second = ", WORLD";
    std::vector<char> packet(8280, '.');
    // The pieces HELLO and ", WORLD" have 5 and 7 bytes, and their sum is returned. Comparing 13
    // characters also checks that the byte after the result is untouched.
    EXPECT_EQ(s32concat(first, 3, 5, second, 1, 7, packet), 12);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 13), "HELLO, WORLD.");

    const std::string line = padded("NAME=VALUE", 20);
    std::array<char, 12> out;
    out.fill('.');
    // The arguments after the text are the end position, the start and the length. VALUE occupies
    // positions 6 to 10, so three bytes give VAL. A length of -1 takes 10 - 6 + 1 = 5 bytes, and
    // an end before the start takes none.
    EXPECT_EQ(s32extract(line, 10, 6, 3, out, 1), 3);
    EXPECT_EQ(std::string(out.begin(), out.end()), "VAL.........");
    EXPECT_EQ(s32extract(line, 10, 6, -1, out, 2), 5); // the rest up to position 10
    EXPECT_EQ(std::string(out.begin(), out.end()), "VVALUE......");
    EXPECT_EQ(s32extract(line, 4, 6, -1, out, 1), 0); // end before the position
}

TEST(ByteStringsDeathTest, ConcatenationBeyondThePacketStops)
{
    const std::vector<char> piece(5000, 'a');
    std::vector<char> packet(9000);
    // The pieces add up to 8281 bytes, which would fit the 9000-byte vector, so the stop comes
    // from a limit below the area's size. The message names the second move, 3281 bytes to
    // position 5001.
    EXPECT_EXIT(s32concat(piece, 1, 5000, piece, 1, 3281, packet), testing::ExitedWithCode(kAbortStatus),
                testing::EndsWith(" 5001 3281 s10mv1 ABEND\n"));
}

TEST(ByteStrings, ShortNameEqualsWord)
{
    struct Case {
        std::string name;
        std::string text;
        std::int32_t position, length;
        bool equal;
    };
    // The name is a field of 12 characters padded with blanks, and the word must match it up to
    // that padding. A range that leaves the text is unequal. So is a word of length 0 against a
    // blank name, unlike in s32equalat, where a length of 0 is equal.
    const Case cases[] = {
        {padded("SELECT", 12), "x SELECT *", 3, 6, true},
        {padded("SELECTED", 12), "x SELECT *", 3, 6, false}, // the name goes on
        {padded("SELECT", 12), "x SELECX *", 3, 6, false},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL", 1, 12, true},   // fills all 12
        {"ABCDEFGHIJKL", "ABCDEFGHIJKLM", 1, 13, false}, // longer than 12
        {padded("AB", 12), "AB", 2, 2, false},           // beyond the text
        {padded("", 12), "AB", 1, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s32nameequals(c.name, c.text, c.position, c.length), c.equal)
            << '"' << c.name << "\" at " << c.position << " of \"" << c.text << '"';
    }
}

TEST(ByteStrings, SkipPositionsXor)
{
    const std::string text = "A   B  ";
    // The search starts behind the given position, so 0 starts at the first byte. When only blanks
    // follow, the result is the given length plus 1, even if that length exceeds the area: 99
    // gives 100.
    EXPECT_EQ(s32skipbyte(text, 7, 1, ' '), 5); // after position 1
    EXPECT_EQ(s32skipbyte(text, 7, 0, ' '), 1);
    EXPECT_EQ(s32skipbyte(text, 7, 5, ' '), 8);    // none: length + 1
    EXPECT_EQ(s32skipbyte(text, 99, 5, ' '), 100); // read no further than the area
    // The last position is start + length - 1, so 5 and 3 give 7. A length of 0 gives 4, the
    // position before the start.
    EXPECT_EQ(s32lastpos(5, 3), 7);
    EXPECT_EQ(s32lastpos(5, 0), 4);
    EXPECT_EQ(s32xor4(0x0F0F00FF, 0x00FF0F0F), 0x0FF00FF0);
    // -1 has all bits set, so the exclusive or inverts the other operand.
    EXPECT_EQ(s32xor4(-1, 0x12345678), ~0x12345678);
}

TEST(Letters, LowerCaseAndCasedCopies)
{
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        // Only the 26 ASCII letters count as upper case; the loop checks this for all 256 byte
        // values, including those above 127.
        const bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(s60isupper(c), upper) << b;
        EXPECT_EQ(s60tolower(c), upper ? c + 32 : c) << b;
    }
    std::string text = "ABC def 123 \xC4X";
    // The range runs to the last byte, position 14, where X is lowered. Position 13 holds 0xC4,
    // which must stay.
    s60lowerrange(2, 14, text);
    EXPECT_EQ(text, "Abc def 123 \xC4x");
    s60lowerrange(5, 4, text); // from > to: nothing
    EXPECT_EQ(text, "Abc def 123 \xC4x");

    const std::string source = "mixed Case";
    std::string dest = "##########";
    // Source and destination have their own positions: five bytes from source position 1 go to
    // positions 2 to 6, and the # signs around them stay.
    s60copyupper(source, 1, dest, 2, 5);
    EXPECT_EQ(dest, "#MIXED####");
    s60copylower(source, 7, dest, 7, 4);
    EXPECT_EQ(dest, "#MIXEDcase");
    s60copylower(source, 7, dest, 1, 0);
    EXPECT_EQ(dest, "#MIXEDcase");
}

TEST(CommandText, CmsKeyword)
{
    struct Case {
        std::string text;
        std::int32_t position;
        bool found;
        std::int32_t after;
    };
    // On a match the position moves past the keyword and the blanks after it: from 1 over CMS and
    // two blanks to 6. It may end up one past the text, as in "x cms". Without a match it is left
    // as it was.
    const Case cases[] = {
        {"CMS  list", 1, true, 6}, {"x cms", 3, true, 6}, {"CmSx", 1, true, 4}, // needs no blank after it
        {"CM", 1, false, 1},       {"CMD", 1, false, 1},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.position;
        EXPECT_EQ(s51cmskeyword(c.text, static_cast<std::int32_t>(c.text.size()), position), c.found)
            << c.text;
        EXPECT_EQ(position, c.after) << c.text;
    }
}

} // namespace
