// The assembler: what it writes for each byte order, the host code file's
// text header, and the lines it refuses with their line numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm.h"
#include "vdg91_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The word values 0x0203, 0x0304 and 0x102 each have two different bytes, so a swapped pair shows
// up in the image. The source also mixes a literal, quoted characters, a byte pair lo:hi and
// labels on both a literal and an instruction, since these follow different rules. The five
// instructions take 2 + 2 + 4 + 2 + 2 = 12 words.
constexpr std::string_view kSource = R"(
.module OWN PROG MOD
.kind function
.params 3
.frame 0x102
l:      .literal "ab"
top:    jump.go 0x0203
        load.chars 'XY'
        layout.text 0x0304 5 6:7
        jump.iftrue top
        load.lit l
.strings ENG
        "t"
)";

// The jump to word 0x0203 needs a code part that long: 520 fillers.
std::string source()
{
    std::string s(kSource);
    std::string filler;
    for (int i = 0; i < 520; ++i) filler += "        load.null\n";
    // The fillers must go in before .strings, because the assembler refuses an instruction after a
    // string table. The literals fill words 1 to 4 and the written instructions words 5 to 16, so
    // the fillers are words 17 to 536. Word 0x0203 = 515 is then the start of a one-word
    // load.null.
    s.insert(s.find(".strings"), filler);
    return s;
}

// Assembles the long source and returns the first module's image, or an empty vector when no
// module came out. It uses EXPECT because a gtest ASSERT can only stand in a function that returns
// void.
Bytes image(std::uint8_t order, bool ebcdic = false)
{
    tasm::Result r = tasm::assemble(source(), tasm::Options{order, ebcdic});
    EXPECT_TRUE(r.errors.empty());
    return r.modules.empty() ? Bytes{} : r.modules[0].image;
}

TEST(Assembler, WritesHeaderAndOperandsInTheRequestedOrder)
{
    // Orders 2 and 3 both put the low byte of a word first, so the byte checks below differ only
    // between order 1 and the other two.
    for (std::uint8_t order : {1, 2, 3}) {
        tasm::Result r = tasm::assemble(source(), tasm::Options{order, false});
        // This has to be an ASSERT, since the next line reads modules[0]. The message is built
        // only on failure, when errors[0] exists.
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].line << r.errors[0].reason;
        const Bytes& b = r.modules[0].image;
        SCOPED_TRACE(order);
        // The 8 bytes are the literals, then come the words of each instruction in source order: 8
        // + 2 * 532 = 1072.
        const std::int32_t codeLength = 8 + 2 * (2 + 2 + 4 + 2 + 2 + 520);
        EXPECT_EQ(d91getint4(b, 0, order), codeLength);
        EXPECT_EQ(b[4], 5);
        EXPECT_EQ(b[5], 3);
        EXPECT_EQ(d91getint2(b, 6, order), 0x102);
        // The literal "ab" needs 2 bytes of length and 2 characters, which are padded to one full
        // unit of 8.
        EXPECT_EQ(d91getint4(b, 12, order), 1); // one 8-byte unit of literals
        // This field counts the words in front of the first instruction, 8 / 2 = 4, while labels
        // count words from 1. That is why label top below is 5 and not 4.
        EXPECT_EQ(d91getint4(b, 16, order), 4); // first instruction: word 5
        EXPECT_EQ(b[20], ' ');
        EXPECT_EQ(b[21], order);
        EXPECT_EQ(b[24], 1);
        EXPECT_EQ(b[25], kKindFunction);
        // Counted from 1 like label l below, 1073 is the first byte past the code part.
        EXPECT_EQ(d91getint4(b, 32, order), codeLength + 1);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 39), "ENG");
        // The 32-byte header is followed by 8 bytes for the one language, its number at 32 and its
        // code at 36. A module without .strings lacks these 8 bytes, so its body starts at 32.
        const std::size_t body = 40;
        EXPECT_EQ(d91getint2(b, body, order), 2); // literal length
        EXPECT_EQ(b[body + 2], 'a');
        // An instruction code is two single bytes, group 19 and then sub-operation 1, so the byte
        // order has no say in it.
        EXPECT_EQ(b[body + 8], 19); // jump.go: never swapped
        EXPECT_EQ(b[body + 9], 1);
        // Word 0x0203 is stored as 02 03 in order 1 and as 03 02 in the other two.
        EXPECT_EQ(b[body + 10], order == 1 ? 0x02 : 0x03); // its target
        EXPECT_EQ(b[body + 14], 'X');                      // characters as they stand
        EXPECT_EQ(b[body + 15], 'Y');
        EXPECT_EQ(d91getint2(b, body + 18, order), 0x0304);
        EXPECT_EQ(b[body + 22], 6); // byte pair lo:hi, never swapped
        EXPECT_EQ(b[body + 23], 7);
        // A label on an instruction turns into a word number, a label on a literal into a byte
        // position. Both count from 1 at the start of the body.
        EXPECT_EQ(d91getint2(b, body + 26, order), 5); // label top: word 5
        EXPECT_EQ(d91getint2(b, body + 30, order), 1); // label l: byte 1
    }
}

TEST(Assembler, EbcdicTurnsEveryTextButTheNumbers)
{
    // The layout is that of order 2 in the test above, so the body still starts at 40, and 42 and
    // 54 are the places of 'a' and 'X'.
    const Bytes b = image(2, true);
    EXPECT_NE(b[20], ' ');
    EXPECT_EQ(b[36], 0xC5); // "ENG"
    EXPECT_EQ(b[42], 0x81); // "ab"
    // The length in front of the literal is a number, so it stays 2 while the characters after it
    // are translated.
    EXPECT_EQ(b[40], 2);
    EXPECT_EQ(b[54], 0xE7); // 'X'
}

TEST(Assembler, CodeFileTextHeaderAndRecords)
{
    // There is no .start line, so the header is expected to name the first module, A B C. The
    // source gives the data size before the code size to show that the header keeps its own order.
    tasm::Result r = tasm::assemble(R"(
.flag *
.datasize 5000
.codesize 777
.module A B C
        control.return
.module D E F
        control.return
)",
                                    {});
    ASSERT_TRUE(r.errors.empty());
    const Bytes file = tasm::codeFile(r);
    const std::string text(file.begin(), file.begin() + 79);
    // The fields are the flag (1 character), the code size (10 digits), the data size (10 digits)
    // and the number of modules (4 digits). With three names of 18 characters the header is 25 +
    // 54 = 79 bytes.
    EXPECT_EQ(text.substr(0, 25), "*000000077700000050000002");
    EXPECT_EQ(text.substr(25, 18), "A                 ");
    EXPECT_EQ(text.substr(43, 18), "B                 ");
    EXPECT_EQ(text.substr(61, 18), "C                 ");
    const std::string record(file.begin() + 79, file.begin() + 79 + 64);
    EXPECT_EQ(record.substr(0, 54), std::string("A") + std::string(17, ' ') + "B" + std::string(17, ' ') +
                                        "C" + std::string(17, ' '));
    EXPECT_EQ(record.substr(54), "0000000034"); // header 32 + one word
    // Each module adds a 64-byte record and its 34-byte image, so the file has 79 + 2 * 98 = 275
    // bytes.
    EXPECT_EQ(file.size(), 79u + 2 * (64 + 34));
}

// One refused source. The line counts from 1, and 0 stands for a fault of the source as a whole.
// The reason is only a part of the message, held as a view, so it must point at text that outlives
// the case, such as a string literal.
struct BadLine {
    std::string source;
    int line;
    std::string_view reason;
};

TEST(Assembler, RefusesWhatItCannotEncodeWithLineAndReason)
{
    const std::string m = ".module O P M\n";
    const std::string ret = "control.return\n";
    std::string tenLanguages = m + ret;
    for (const char* lang : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III", "JJJ"})
        tenLanguages += std::string(".strings ") + lang + "\n\"x\"\n";
    const std::vector<BadLine> cases{
        {m + "foo.bar\n" + ret, 2, "unknown instruction group 'foo'"},
        {m + "load.nosuch\n" + ret, 2, "unknown sub-operation 'nosuch' of group 0"},
        {m + "300.1\n" + ret, 2, "unknown instruction group '300'"},
        {m + "loadint 5\n" + ret, 2, "an instruction is GROUP.SUBOP"},
        {m + "load.int\n" + ret, 2, "takes 1 operand, not 0"},
        {m + "load.int 1 2\n" + ret, 2, "takes 1 operand, not 2"},
        {m + "control.return 1\n", 2, "takes 0 operands, not 1"},
        {m + "load.int 70000\n" + ret, 2, "an integer word is a number from -32768 to 65535"},
        {m + "load.int 'ab'\n" + ret, 2, "an integer word"},
        {m + "jump.go nowhere\n" + ret, 2, "undefined label 'nowhere'"},
        {m + "x: load.null\nx: " + ret, 3, "label 'x' defined twice"},
        {m + ret + "dangling:\n", 3, "label 'dangling' names no item"},
        {m + "load.15 1\n" + ret, 2, "the loader cannot place this instruction"},
        {m + "load.20 1\n" + ret, 2, "the loader cannot place this instruction"},
        {m + "layout.5\n" + ret, 2, "the loader cannot place this instruction"},
        {m + "typetest.15\n" + ret, 2, "no such type test"},
        {m + "typetest.0\n" + ret, 2, "no such type test"},
        {m + "load.chars 'A'\n" + ret, 2, "a quoted text of 2 characters"},
        {m + "load.number 1.2.3\n" + ret, 2, "not a number of at most 18 digits"},
        {m + "load.number 1234567890123456789\n" + ret, 2, "not a number of at most 18 digits"},
        {m + "load.number #C1\n" + ret, 2, "# and 20 hexadecimal digits"},
        {m + "layout.field 0x04:1 1:1 1:1\n" + ret, 2, "needs its fourth word"},
        {m + "layout.field 0x01:1 1:1 1:1 5\n" + ret, 2, "takes no fourth word"},
        {m + "layout.field 300:1 1:1 1:1\n" + ret, 2, "a byte pair is lo:hi with bytes from 0 to 255"},
        {m + "fieldop.26 3 1 2\n" + ret, 2, "with count 3 takes 4 operands, not 3"},
        {m + ret + ".literal \"x\"\n", 3, ".literal after the instructions"},
        {m + ret + ".strings ENG\n\"a\"\n" + ret, 5, "an instruction after the string tables"},
        {m + ret + ".strings ENGL\n", 3, "a language code has 3 characters"},
        {m + ret + ".strings ENG\n\"a\"\n.strings ENG\n\"b\"\n", 5, "language ENG given twice"},
        {tenLanguages, 21, "a module holds at most 9 languages"},
        {m + ret + ".strings ENG\n", 3, "a string table needs at least one string"},
        {m + ret + ".strings ENG\n.block\n", 4, "a block needs at least one string"},
        {m + "\"text\"\n" + ret, 2, "a text outside a .strings section"},
        {m + ret + ".strings ENG\n\"a\" b\n", 4, "a .strings line holds quoted texts only"},
        {m + ret + ".strings ENG\n\"unterminated\n", 4, "text without its closing quote"},
        {m + ret + ".strings ENG\n\"\\q\"\n", 4, "unknown escape \\q"},
        {m + ret + ".strings ENG\n\"\xE2\x82\xAC\"\n", 4, "character outside ISO 8859-1"},
        {".module A B\n" + ret, 1, ".module takes 3 operands, not 2"},
        {".module O P NAME_OF_NINETEEN_CHR\n" + ret, 1, "a name has 1 to 18 characters"},
        {m + ret + m + ret, 3, "module O.P.M given twice"},
        {"control.return\n", 1, "no .module before this line"},
        {m + ".kind 300\n" + ret, 2, "the routine kind must be a number from 0 to 255"},
        {m + ".params -1\n" + ret, 2, "the parameter count must be a number from 0 to 255"},
        {m + ".bogus\n" + ret, 2, "unknown directive .bogus"},
        {m + ".literal x\n" + ret, 2, ".literal takes a quoted text"},
        {m + "l: .desc 0 1 2\n" + ret, 2, "a label cannot name a descriptor"},
        {m + ".desc 0 1\n" + ret, 2, ".desc takes a flag, two values"},
        {m + ".word\n" + ret, 2, ".word takes at least one word"},
        {m + ".kind form\n", 1, "module has no instructions"},
        {".start X Y Z\n" + m + ret, 1, "the start module is not one of the file's modules"},
        {m + "menu.items 1\n.word 1 1 1 0\nload.null\n", 2, "menu block without its end"},
        {m + "jump.go 9\n" + ret, 2, "jump target outside the module's instructions"},
        {m + "load.lit 99\n" + ret, 2, "literal position outside the code part"},
        {m + "control.return\n.strings ENG\n\"x\"\n.flag ab\n", 5, ".flag takes one character"},
        {"", 0, "the source holds no module"},
    };
    for (const auto& c : cases) {
        tasm::Result r = tasm::assemble(c.source, {});
        // A single bad line holds back the whole result, including modules that would assemble by
        // themselves.
        EXPECT_TRUE(r.modules.empty()) << c.source;
        // Other errors may stand beside the wanted one. The case passes when one entry has both
        // the line and the reason.
        bool found = std::any_of(r.errors.begin(), r.errors.end(), [&](const tasm::Error& e) {
            return e.line == c.line && e.reason.find(c.reason) != std::string::npos;
        });
        std::string got;
        for (const auto& e : r.errors) got += std::to_string(e.line) + ": " + e.reason + "\n";
        EXPECT_TRUE(found) << "source:\n"
                           << c.source << "wanted line " << c.line << ": " << c.reason << "\ngot:\n"
                           << got;
    }
}

TEST(Assembler, ReportsEveryBadLineNotOnlyTheFirst)
{
    tasm::Result r =
        tasm::assemble(".module O P M\nload.int\nfoo.bar\ncontrol.return\njump.go nowhere\n", {});
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 3);
    EXPECT_EQ(r.errors[2].line, 5);
}

TEST(Assembler, NamesAndNumbersMeanTheSameInstruction)
{
    // The numbers behind the names are load.int = 0.5, jump.iftrue = 19.2, syscall.dict = 100.25
    // and control.return = 8.19.
    const std::string named =
        ".module O P M\nx: load.int 5\njump.iftrue x\nsyscall.dict 1 1\ncontrol.return\n";
    const std::string numbered = ".module O P M\nx: 0.5 5\n19.2 x\n100.25 1 1\n8.19\n";
    // Either half of GROUP.SUBOP may be a name or a number, and upper-case names count as well.
    const std::string mixed = ".module O P M\nx: LOAD.5 5\njump.2 x\n100.DICT 1 1\ncontrol.19\n";
    auto a = tasm::assemble(named, {}), b = tasm::assemble(numbered, {}), c = tasm::assemble(mixed, {});
    ASSERT_TRUE(a.errors.empty() && b.errors.empty() && c.errors.empty());
    EXPECT_EQ(a.modules[0].image, b.modules[0].image);
    EXPECT_EQ(a.modules[0].image, c.modules[0].image);
}

TEST(Assembler, Latin1TextsFromUtf8AndEscapes)
{
    // The assembler sees two UTF-8 pairs, C3 BC and C3 9F, and its own escapes \x41, \t and \".
    // Each becomes one byte, so with G and r the text has 7 characters.
    tasm::Result r =
        tasm::assemble(".module O P M\nl: .literal \"Gr\xC3\xBC\xC3\x9F\\x41\\t\\\"\"\nload.lit l\n"
                       "control.return\n",
                       {});
    ASSERT_TRUE(r.errors.empty());
    const Bytes& b = r.modules[0].image;
    // Without a language the body starts at 32. A 7 in the first byte of the length word means
    // that the default options put the low byte first.
    EXPECT_EQ(b[32], 7);
    // The expected text is split in two because \xDF followed directly by A would be read as one
    // longer hexadecimal escape.
    EXPECT_EQ(std::string(b.begin() + 34, b.begin() + 41), "Gr\xFC\xDF"
                                                           "A\t\"");
}

} // namespace
