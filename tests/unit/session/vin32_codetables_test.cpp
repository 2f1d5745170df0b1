// Character-code tables: case in the session's code, conversions, name start
// characters, double-byte repair and tab expansion.
#include "vin32_codetables.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A code type that is converted through kCodeToAscii and kAsciiToCode, unlike ASCII and EBCDIC,
// which have their own pair of tables.
constexpr std::uint8_t kServerCode = 7;

// A server code that differs from ASCII: every byte is rotated by 100, so
// server byte c stands for ASCII byte c - 100.
CodeTables rotatedServerTables()
{
    // Adding 156 modulo 256 is the same as subtracting 100 without going negative: server byte 197
    // gives 353 % 256 = 97, which is 'a'. The two tables are inverse to each other, and the case
    // and EBCDIC tables keep their defaults.
    CodeTables t;
    for (int i = 0; i < 256; ++i) {
        t.table[CodeTables::kCodeToAscii][i] = static_cast<std::uint8_t>((i + 156) % 256);
        t.table[CodeTables::kAsciiToCode][i] = static_cast<std::uint8_t>((i + 100) % 256);
    }
    return t;
}

// Gives the server byte for an ASCII character by the same formula as kAsciiToCode above; the two
// must stay in step. The cast to unsigned char keeps characters above 127 from turning negative
// before the addition.
std::uint8_t server(char ascii)
{
    return static_cast<std::uint8_t>((static_cast<unsigned char>(ascii) + 100) % 256);
}

TEST(Vin32Case, DefaultTablesChangeOnlyAsciiLetters)
{
    CodeTables t;
    // Zeroing both tables first proves that i32casetables writes all 256 entries and not just the
    // letters: a skipped entry would map its byte to 0 and fail the loop below.
    t.table[CodeTables::kToUpper].fill(0);
    t.table[CodeTables::kToLower].fill(0);
    i32casetables(t);
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(i32upperchar(kCodeAscii, t, b), lower ? c - 32 : c) << c;
        EXPECT_EQ(i32lowerchar(kCodeAscii, t, b), upper ? c + 32 : c) << c;
        EXPECT_EQ(i32islower(kCodeAscii, t, b), lower) << c;
        EXPECT_EQ(i32isupper(kCodeAscii, t, b), upper) << c;
    }
    EXPECT_EQ(i32upperchar(kCodeAscii, t, 228), 228); // a-umlaut stays
    EXPECT_EQ(i32lowerchar(kCodeAscii, t, 'Z'), 'z');
}

TEST(Vin32Case, ServerTablesDecideTheCaseOfBytesAbove127)
{
    // A server table that knows the Latin-1 letters: its upper-case table maps
    // the small letters 224..254 (not 247) to 192..222.
    CodeTables t;
    // The multiplication sign 215 and the division sign 247 lie 32 apart like a letter pair but
    // have no case. Skipping 247 leaves both entries at their default, where a byte maps to
    // itself.
    for (int c = 224; c <= 254; ++c) {
        if (c == 247) continue;
        t.table[CodeTables::kToUpper][c] = static_cast<std::uint8_t>(c - 32);
        t.table[CodeTables::kToLower][c - 32] = static_cast<std::uint8_t>(c);
    }
    EXPECT_EQ(i32upperchar(kCodeAscii, t, 228), 196);
    EXPECT_EQ(i32lowerchar(kCodeAscii, t, 196), 228);
    EXPECT_EQ(i32upperchar(kCodeAscii, t, 247), 247);
    // 255 lies outside the filled range and has no capital within Latin-1, so it maps to itself.
    EXPECT_EQ(i32upperchar(kCodeAscii, t, 255), 255);
    EXPECT_TRUE(i32islower(kCodeAscii, t, 254));
}

TEST(Vin32Case, ServerCodeGoesThroughAsciiAndBack)
{
    const CodeTables t = rotatedServerTables();
    // The byte is taken to ASCII, changed there and taken back: server 'a' is 197, becomes 97,
    // then 65 in upper case, and returns as 165, the server's 'A'. The case tables themselves are
    // indexed by ASCII bytes.
    EXPECT_EQ(i32upperchar(kServerCode, t, server('a')), server('A'));
    EXPECT_EQ(i32lowerchar(kServerCode, t, server('Q')), server('q'));
    EXPECT_EQ(i32upperchar(kServerCode, t, server('1')), server('1'));
    // The same bytes taken as ASCII are no letters.
    EXPECT_EQ(i32upperchar(kCodeAscii, t, server('a')), server('a'));
}

TEST(Vin32Case, UpperAndLowerTexts)
{
    const CodeTables t;
    const std::string src = "xxHello, World\xe4!";
    std::string dst(8, '.');
    // Positions count from 1. Five bytes from source position 3, "Hello", go to destination
    // positions 2 to 6, and the dots around them must survive.
    i32uppertext(kCodeAscii, t, src, 3, dst, 2, 5);
    EXPECT_EQ(dst, ".HELLO..");
    // Source positions 11 to 15 end with the byte 0xE4, which has no other case in the default
    // tables and is copied as it is. The write begins at position 4, so "HE" of the earlier result
    // remains.
    i32lowertext(kCodeAscii, t, src, 11, dst, 4, 5);
    EXPECT_EQ(dst, ".HEorld\xe4");

    // Source and destination may be the same text when the positions are equal, since a byte is
    // read before its own place is written.
    std::string inPlace = "MiXeD";
    i32lowertext(kCodeAscii, t, inPlace, 1, inPlace, 1, 5);
    EXPECT_EQ(inPlace, "mixed");
    i32uppertext(kCodeAscii, t, inPlace, 1, inPlace, 1, 0); // count 0 writes nothing
    EXPECT_EQ(inPlace, "mixed");

    const CodeTables s = rotatedServerTables();
    std::vector<std::uint8_t> text = {server('a'), server('B'), server('c'), server('-')};
    i32uppertext(kServerCode, s, text, 1, text, 1, 4);
    EXPECT_EQ(text, (std::vector<std::uint8_t>{server('A'), server('B'), server('C'), server('-')}));
}

TEST(Vin32CaseDeathTest, BadCountOrPositionStops)
{
    const CodeTables t;
    std::string s = "abc";
    // The four calls break one rule each: a negative count, a source position below 1, a
    // destination position below 1, and a range that passes the end, as positions 2 to 4 do in a
    // text of three bytes.
    EXPECT_DEATH(i32uppertext(kCodeAscii, t, s, 1, s, 1, -1), "");
    EXPECT_DEATH(i32uppertext(kCodeAscii, t, s, 0, s, 1, 1), "");
    EXPECT_DEATH(i32lowertext(kCodeAscii, t, s, 1, s, 0, 1), "");
    EXPECT_DEATH(i32lowertext(kCodeAscii, t, s, 2, s, 1, 3), "");
}

TEST(Vin32Tables, TableRowTakesOnlyCompleteTables)
{
    // The number of tables taken is the number of whole 256-byte blocks, limited to 4 for ASCII
    // and 6 for a server code. 600 bytes give 2, 5 * 256 + 255 bytes give 5, and 255 bytes give
    // none.
    struct Case {
        std::uint8_t codeType;
        int bytes;
        int taken;
    };
    for (const Case c :
         {Case{kCodeAscii, 600, 2}, Case{kCodeAscii, 6 * 256, 4}, Case{kServerCode, 6 * 256, 6},
          Case{kServerCode, 5 * 256 + 255, 5}, Case{kCodeAscii, 255, 0}}) {
        CodeTables t;
        const CodeTables before = t;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.bytes));
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 256 + 0xA0);
        i32taketables(c.codeType, t, row);
        // Tables past the limit are compared in full with the copy made beforehand, so even a
        // partly copied block would be noticed.
        for (int k = 0; k < CodeTables::kCount; ++k) {
            if (k < c.taken) {
                EXPECT_EQ(t.table[k][17], 0xA0 + k) << c.bytes << " table " << k;
            } else {
                EXPECT_EQ(t.table[k], before.table[k]) << c.bytes << " table " << k;
            }
        }
    }
}

TEST(Vin32Convert, PairsOfCodeTypes)
{
    const CodeTables t = rotatedServerTables();
    const std::string ascii = "Az09 ";
    // Converts the whole input from position 1 to output position 2. The output is one byte longer
    // at both ends and filled with 0xEE, so a write outside the target range shows up when
    // compared with a framed expectation.
    auto run = [&](std::uint8_t from, std::uint8_t to, const std::vector<std::uint8_t>& in,
                   std::int32_t& rc) {
        std::vector<std::uint8_t> out(in.size() + 2, 0xEE);
        rc = i32convertcode(t, from, to, in, 1, out, 2, static_cast<std::int32_t>(in.size()));
        return out;
    };
    const std::vector<std::uint8_t> a(ascii.begin(), ascii.end());
    // The EBCDIC bytes for "Az09 ", in the same order as the ASCII text.
    const std::vector<std::uint8_t> ebcdic = {0xC1, 0xA9, 0xF0, 0xF9, 0x40};
    std::vector<std::uint8_t> srv;
    for (char c : ascii) srv.push_back(server(c));
    auto framed = [](std::vector<std::uint8_t> v) {
        v.insert(v.begin(), 0xEE);
        v.push_back(0xEE);
        return v;
    };

    std::int32_t rc = 0;
    EXPECT_EQ(run(kCodeAscii, kCodeEbcdic, a, rc), framed(ebcdic));
    EXPECT_EQ(run(kCodeEbcdic, kCodeAscii, ebcdic, rc), framed(a));
    EXPECT_EQ(run(kServerCode, kCodeAscii, srv, rc), framed(a));
    EXPECT_EQ(run(kCodeAscii, kServerCode, a, rc), framed(srv));
    // Neither side is ASCII here, so two tables are chained: server 'A' is 165, gives ASCII 65 and
    // then EBCDIC 0xC1. The next line goes the opposite way.
    EXPECT_EQ(run(kServerCode, kCodeEbcdic, srv, rc), framed(ebcdic));
    EXPECT_EQ(run(kCodeEbcdic, kServerCode, ebcdic, rc), framed(srv));
    EXPECT_EQ(run(kCodeNoConversion, 5, a, rc), framed(a)); // plain copy
    EXPECT_EQ(run(kServerCode, kServerCode, srv, rc), framed(srv));
    EXPECT_EQ(rc, 0);

    // Two different codes with neither ASCII nor EBCDIC among them have no conversion path. The
    // result is -1 and the output keeps its filling.
    EXPECT_EQ(run(3, 4, a, rc), std::vector<std::uint8_t>(a.size() + 2, 0xEE));
    EXPECT_EQ(rc, -1);
}

TEST(Vin32Convert, TwinsConvertAlike)
{
    const CodeTables t;
    const std::string ascii = "Twin 42";
    std::vector<std::uint8_t> expected(ascii.begin(), ascii.end());
    // The reference result comes from the main function, converted in place, so the twins are
    // measured against it and not against fixed bytes.
    i32convertcode(t, kCodeAscii, kCodeEbcdic, expected, 1, expected, 1, 7);
    // The list deduces one pointer type, so it compiles only while all nine twins have the same
    // signature.
    for (auto* twin :
         {&i32convertcode1, &i32convertcode2, &i32convertcode3, &i32convertcode4, &i32convertcode5,
          &i32convertcode6, &i32convertcode7, &i32convertcode8, &i32convertcode9}) {
        std::vector<std::uint8_t> text(ascii.begin(), ascii.end());
        EXPECT_EQ(twin(t, kCodeAscii, kCodeEbcdic, text, 1, text, 1, 7), 0);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(twin(t, 3, 4, text, 1, text, 1, 7), -1);
    }
    std::string upper = "xxxx";
    std::string lower = "xxxx";
    i32uppertext1(kCodeAscii, t, std::string_view("aBc!"), 1, upper, 1, 4);
    i32lowertext1(kCodeAscii, t, std::string_view("aBc!"), 1, lower, 1, 4);
    EXPECT_EQ(upper, "ABC!");
    EXPECT_EQ(lower, "abc!");
}

TEST(Vin32Convert, DefaultEbcdicTablesAreInverse)
{
    const CodeTables t;
    std::array<std::uint8_t, 256> all{};
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    std::array<std::uint8_t, 256> copy = all;
    i32convertcode(t, kCodeAscii, kCodeEbcdic, copy, 1, copy, 1, 256);
    // Without this check two tables that change nothing would also pass the round trip. Getting
    // all 256 bytes back shows that no two ASCII bytes share an EBCDIC byte.
    EXPECT_NE(copy, all);
    i32convertcode(t, kCodeEbcdic, kCodeAscii, copy, 1, copy, 1, 256);
    EXPECT_EQ(copy, all);
}

TEST(Vin32Names, IdentifierStartCharacters)
{
    for (int c = 0; c < 256; ++c) {
        // A name may start with an ASCII capital, a Latin-1 capital or one of four special
        // characters. 215 and 223 fall out of the Latin-1 range because they are no capitals;
        // small letters and digits are refused.
        const bool expected = (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222) ||
                              c == '#' || c == '$' || c == '@' || c == '"';
        EXPECT_EQ(i32isidentchar(static_cast<std::uint8_t>(c), false, 0x0E), expected) << c;
    }
    // The shift-out byte starts a double-byte name, so it counts only while the double-byte flag
    // is on. The flag changes nothing for other bytes such as 'a'.
    EXPECT_TRUE(i32isidentchar(0x0E, true, 0x0E));
    EXPECT_FALSE(i32isidentchar(0x0E, false, 0x0E));
    EXPECT_FALSE(i32isidentchar('a', true, 0x0E));
}

TEST(Vin32DoubleByte, CutSectionsAreRepaired)
{
    // '<' is the shift-out, '>' the shift-in character; pairs are digits.
    struct Case {
        const char* in;
        const char* out;
    };
    // Repairs keep the length. A shift-in without a start gets a shift-out at position 1 if it
    // stands at an even position, or a blank and a shift-out at 1 and 2 if odd; at position 1 it
    // becomes a blank itself. At the end, an odd number of bytes after the shift-out lets the
    // shift-in replace the last one; an even number costs a whole pair, replaced by shift-in and
    // blank; with none, the shift-out becomes a blank.
    for (const Case c : {
             Case{"ab>cd", " <>cd"},             // first SI at 3: blank and SO
             Case{">abc", " abc"},               // SI at 1: blank
             Case{"a>bc", "<>bc"},               // SI at 2: SO
             Case{"123>x", "<23>x"},             // SI at 4: SO over half a pair
             Case{"1234>x", " <34>x"},           // SI at 5
             Case{"ab<", "ab "},                 // ends with SO
             Case{"ab<1", "ab<>"},               // one byte after SO: SI
             Case{"ab<12", "ab<> "},             // a pair that leaves no room for SI
             Case{"ab<123", "ab<12>"},           // half a pair after a whole one
             Case{"a<12>b<34>c", "a<12>b<34>c"}, // whole sections stay
             Case{"2>a<12>b<3", "<>a<12>b<>"},   // both ends cut
             Case{"plain", "plain"},
         }) {
        std::string s = c.in;
        i32fixshiftpairs(s, static_cast<std::int32_t>(s.size()), '<', '>');
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Vin32Tabs, ExpandsToMultiplesOfEight)
{
    struct Case {
        std::uint8_t codeType;
        std::string in;
        int maxLength;
        std::string out;
    };
    // A tab fills up to the next multiple of eight: after "a" it gives 7 blanks, after eight
    // characters a full 8. The tab byte is 9 in ASCII and 5 in EBCDIC, and code type 3 has none.
    // The literals with \x05 are split because a following 'b' would be read as part of the
    // hexadecimal escape.
    for (const Case& c : {
             Case{kCodeAscii, "a\tb", 100, "a       b"},
             Case{kCodeAscii, "\tx", 100, "        x"},
             Case{kCodeAscii, "abcdefgh\ty", 100, "abcdefgh        y"},
             Case{kCodeAscii, "abcdefg\t\ty", 100, "abcdefg         y"},
             Case{kCodeAscii, "a\tb", 5, "a    "},
             Case{kCodeAscii,
                  "a\x05"
                  "b",
                  100,
                  "a\x05"
                  "b"},
             Case{kCodeEbcdic,
                  "a\x05"
                  "b",
                  100, "a       b"},
             Case{kCodeEbcdic, "a\tb", 100, "a\tb"},
             Case{3, "a\tb", 100, "a\tb"},
             Case{kCodeAscii, "abc", 0, ""},
         }) {
        // The expansion happens in place, so the buffer must have room for the longer text. The
        // length goes in as the input size and comes back as the expanded size.
        std::vector<char> text(200, '#');
        std::copy(c.in.begin(), c.in.end(), text.begin());
        std::int32_t length = static_cast<std::int32_t>(c.in.size());
        i32expandtabs(c.codeType, c.maxLength, text, length);
        EXPECT_EQ(std::string(text.begin(), text.begin() + length), c.out) << c.in;
    }
}

TEST(Vin32Tabs, OutputStopsAt4096Bytes)
{
    // The result is capped at 4096 bytes even though the caller allows 5000. Index 4096 is the
    // first byte past the cap and must still hold its tab.
    std::vector<char> text(5000, '\t');
    std::int32_t length = 1000; // 8,000 blanks would be produced
    i32expandtabs(kCodeAscii, 5000, text, length);
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 4096), std::string(4096, ' '));
    EXPECT_EQ(text[4096], '\t');
}

TEST(Vin32Host, HostCodeIsAscii) { EXPECT_EQ(i32hostcodetype(), kCodeAscii); }

} // namespace
