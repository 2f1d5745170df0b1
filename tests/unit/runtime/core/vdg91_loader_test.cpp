// The module loader on images and host code files written by the assembler:
// every byte order and EBCDIC loads to the same code and texts, and damaged
// images are refused with a status, never read past their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "asm.h"
#include "message_numbers.h"
#include "rt.h"
#include "vdg91_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every operand layout, a descriptor table, literals, a menu definition and
// string tables in three languages.
constexpr std::string_view kFullSource = R"(
.module KORVAL DEMO MAIN
.kind form
.params 2
.frame 7
greeting: .literal "Hello, world"
odd:      .literal "abc"
.desc 0 7 9
.desc 1 0x0102 5 1 2 3
start:  load.lit greeting
        load.lit odd
        load.int -5
        load.int2 1 -2
        load.chars 'AB'
        load.number -3.14159
        load.string 2
        jump.iftrue done
        jump.go start
        control.try done
        syscall.misc 9 0
        fieldop.26 2 10 20
        layout.text 4 2 3:7
        layout.field 0x05:3 10:20 1:0 300
        layout.field 0x01:3 10:20 1:0
        layout.pooltext 7 0x0201
        menu.def 1
        control.iffalse done
        menu.items 2
        .word 1 0 3 1 0
        load.string 1
        control.endblock
        .word 0 0
        load.true
        control.endblock
        .word 1
        .word 0
        block.sub start
done:   control.return
.strings ENG
        "Hello" "World"
.block
        "Second"
.strings DEU
        "Hallo" "Welt"
.block
        "Zweite"
.strings FRA
        "Bonjour" "Monde"
)";

// Gives only the first module's image. Assembler errors are reported as test failures without
// stopping, and a source that yields no module gives an empty image, which the caller's load then
// has to refuse. The defaults, order 2 and ASCII, are the form the other images are compared with.
Bytes assembleImage(std::string_view source, std::uint8_t order = 2, bool ebcdic = false)
{
    tasm::Result r = tasm::assemble(source, tasm::Options{order, ebcdic});
    for (const auto& e : r.errors) ADD_FAILURE() << "line " << e.line << ": " << e.reason;
    return r.modules.empty() ? Bytes{} : r.modules[0].image;
}

// Everything one load gives back; bytes is the memory the loader asked for and filled, so its size
// is the length it requested.
struct Loaded {
    int status = -1;
    ModuleHeader header;
    ModulePlacement placement;
    CodeFault fault;
    Bytes bytes;
};

// The returned function keeps a reference to room, so room must outlive the load. Filling with
// 0xEE makes each byte the loader fails to write visible; with zeros, missing padding would go
// unnoticed.
CodeReserve into(Bytes& room)
{
    return [&room](std::int32_t length, std::span<std::uint8_t>& span) {
        room.assign(static_cast<std::size_t>(length), 0xEE);
        span = room;
        return kLoadOk;
    };
}

// The reserve function refers to l.bytes only during the call, so returning l afterwards leaves no
// reference in use.
Loaded loadImage(const Bytes& image, std::string_view language = "ENG")
{
    Loaded l;
    l.status = d91loadimage(image, language, d91ebcdictoascii(nullptr), into(l.bytes), l.header, l.placement,
                            l.fault);
    return l;
}

bool contains(const Bytes& bytes, std::string_view text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(ModuleLoader, EveryByteOrderAndEbcdicLoadTheSameCodeAndTexts)
{
    const Bytes native = assembleImage(kFullSource);
    // DEU is the second table, so a loader that just took the first one would fail here.
    const Loaded reference = loadImage(native, "DEU");
    ASSERT_EQ(reference.status, kLoadOk) << reference.fault.reason;
    for (std::uint8_t order : {1, 2, 3}) {
        for (bool ebcdic : {false, true}) {
            SCOPED_TRACE("order " + std::to_string(order) + (ebcdic ? " EBCDIC" : " ASCII"));
            const Bytes image = assembleImage(kFullSource, order, ebcdic);
            // Shows that the images really differ before loading; otherwise equal loaded bytes
            // would prove nothing about the conversion.
            if (order != 2 || ebcdic) {
                EXPECT_NE(image, native);
            }
            const Loaded l = loadImage(image, "DEU");
            ASSERT_EQ(l.status, kLoadOk) << l.fault.reason;
            EXPECT_EQ(l.bytes, reference.bytes);
            EXPECT_EQ(l.header.codeLength, reference.header.codeLength);
            EXPECT_EQ(l.header.frameSize, 7);
            EXPECT_EQ(l.header.paramCount, 2);
            EXPECT_EQ(l.header.routineKind, kKindForm);
            EXPECT_EQ(l.header.entryOffset, reference.header.entryOffset);
            EXPECT_EQ(l.header.literalUnits, reference.header.literalUnits);
            // The loaded header describes the converted code, not the image it came from, so order
            // and character code are the machine's in all six combinations.
            EXPECT_EQ(l.header.byteOrder, kMachineByteOrder);
            EXPECT_EQ(l.header.charCode, kAsciiCharCode);
            EXPECT_EQ(l.placement.section, 2);
        }
    }
    // The loaded form is this machine's: texts in ASCII, the DEU table behind
    // the code, integer operands least significant byte first, the number's
    // bytes and the instruction words as they were written.
    const Bytes& b = reference.bytes;
    EXPECT_TRUE(contains(b, "Hello, world"));
    // The strings of a table stand next to each other without separators, so two neighbours can be
    // searched for as one text.
    EXPECT_TRUE(contains(b, "HalloWelt"));
    // Only the chosen language's table is placed; the ENG texts must not come along.
    EXPECT_FALSE(contains(b, "HelloWorld"));
    // The entry offset counts two-byte words from the start of the code, hence the factor 2 for a
    // byte index.
    const std::size_t entry = static_cast<std::size_t>(reference.header.entryOffset) * 2;
    EXPECT_EQ(b[entry], 0);     // load.lit: group 0 ...
    EXPECT_EQ(b[entry + 1], 4); // ... sub-op 4
    // Literal positions count bytes from 1, so operand 1 means b[0], where the length of the
    // greeting begins.
    EXPECT_EQ(b[entry + 2], 1); // the greeting's length stands at module byte 1
    EXPECT_EQ(b[entry + 3], 0);
    EXPECT_EQ(b[0], 12);                                              // its length, converted
    const std::array<std::uint8_t, 4> number{0x3F, 0x68, 0x58, 0x41}; // -3.14159
    EXPECT_NE(std::search(b.begin(), b.end(), number.begin(), number.end()), b.end());
}

TEST(ModuleLoader, ChoosesTheSectionOfTheLanguageElseTheFirst)
{
    // Order 1 makes the loader convert the language table's numbers before it can find a section.
    const Bytes image = assembleImage(kFullSource, 1);
    struct Case {
        std::string_view language;
        int section;
        std::string_view text;
    };
    // ITA has no table in the module and falls back to section 1, the same result as ENG.
    for (Case c : {Case{"ENG", 1, "HelloWorld"}, Case{"DEU", 2, "HalloWelt"}, Case{"FRA", 3, "BonjourMonde"},
                   Case{"ITA", 1, "HelloWorld"}}) {
        const Loaded l = loadImage(image, c.language);
        ASSERT_EQ(l.status, kLoadOk) << c.language;
        EXPECT_EQ(l.placement.section, c.section) << c.language;
        EXPECT_TRUE(contains(l.bytes, c.text)) << c.language;
        EXPECT_EQ(l.placement.placedLength % 8, 0);
        // Code part, then the section, then zero bytes up to a multiple of 8.
        const std::size_t used = static_cast<std::size_t>(l.placement.codeLength + l.placement.sectionLength);
        // The reserved room was filled with 0xEE, so zeros here were written by the loader.
        EXPECT_TRUE(std::all_of(l.bytes.begin() + static_cast<std::ptrdiff_t>(used), l.bytes.end(),
                                [](std::uint8_t v) { return v == 0; }));
    }
}

TEST(ModuleLoader, ModuleWithoutLanguageTableTakesItsPaddingIntoTheCodePart)
{
    // 499 one-word instructions and a RETURN: a code part of 1,000 bytes.
    std::string source = ".module O P M\n";
    // Each load.null takes one word, so 499 of them and the return make 500 words or 1,000 bytes,
    // already a multiple of 8: nothing is added.
    for (int i = 0; i < 499; ++i) source += "load.null\n";
    source += "control.return\n";
    Bytes image = assembleImage(source);
    Loaded l = loadImage(image);
    ASSERT_EQ(l.status, kLoadOk);
    EXPECT_EQ(l.placement.placedLength, 1000);
    EXPECT_EQ(l.header.codeLength, 1000);
    // Section 0 stands for no string table; real sections count from 1.
    EXPECT_EQ(l.placement.section, 0);

    // One word more, the header claiming 1,001 code bytes: 1,008 bytes.
    image = assembleImage(source + "load.null\n");
    // The code length is the header's first field. The image holds 501 words or 1,002 bytes, so a
    // claim of 1,001 is still covered by the data, and rounding it up to a multiple of 8 gives
    // 1,008. Without a section behind the code, the header's code length grows with the padding.
    d91putint4(image, 0, 2, 1001);
    l = loadImage(image);
    ASSERT_EQ(l.status, kLoadOk) << l.fault.reason;
    EXPECT_EQ(l.placement.placedLength, 1008);
    EXPECT_EQ(l.header.codeLength, 1008);
}

// A small module whose bytes the cases below damage:
//   header (32), language table (8), body: literal area "xy" (8 bytes),
//   word 5 jump.go to word 9, word 7 load.lit 1, word 9 RETURN,
//   then the ENG string table.
constexpr std::string_view kSmallSource = R"(
.module O P M
xy:     .literal "xy"
        jump.go last
        load.lit xy
last:   control.return
.strings ENG
        "a" "bc"
)";
// Header and language table come first: 32 + 8 = 40.
constexpr std::size_t kBody = 40;
// Words count from 1, so word n starts at kBody + 2 * (n - 1). The jump is word 5 and its operand
// word 6, which gives kBody + 10; the other positions follow in the same way.
constexpr std::size_t kJumpOperand = kBody + 10;
constexpr std::size_t kLitOperand = kBody + 14;
constexpr std::size_t kReturnWord = kBody + 16;
constexpr std::size_t kSection = kBody + 18;

// Guards the offsets above. If the assembler's layout changed, the damage cases would hit other
// fields and could still be refused, for the wrong reason; this test fails first.
TEST(ModuleLoader, SmallModuleLayoutIsAsTheCasesAssume)
{
    const Bytes image = assembleImage(kSmallSource);
    ASSERT_EQ(image.size(), kSection + 14);
    // The operand holds the target's word number, and the label last stands at word 9.
    EXPECT_EQ(image[kJumpOperand], 9);
    EXPECT_EQ(image[kLitOperand], 1);
    EXPECT_EQ(image[kReturnWord], 8);
    EXPECT_EQ(image[kReturnWord + 1], 19);
    // The undamaged image must load, or the refusals below would say nothing about the damage.
    EXPECT_EQ(loadImage(image).status, kLoadOk);
}

// One way to spoil the small module, with the status the loader must answer; damage changes the
// image it is given in place.
struct BadCase {
    std::string_view name;
    std::function<void(Bytes&)> damage;
    int status;
};

TEST(ModuleLoader, DamagedImagesAreRefused)
{
    const Bytes good = assembleImage(kSmallSource);
    // Both helpers write in order 2, the order of the image, so the loader reads back exactly the
    // value given.
    auto put2 = [](Bytes& b, std::size_t at, int v) { d91putint2(b, at, 2, static_cast<std::int16_t>(v)); };
    auto put4 = [](Bytes& b, std::size_t at, int v) { d91putint4(b, at, 2, v); };
    // Many values sit just past a limit. The literal area has 8 bytes, 2 for the length and 6 for
    // text, so length 7 is one too many; the code has nine words, so a jump to word 10 is the
    // first one outside. A wrong format byte and a missing code part give kInvalidObject, the
    // other cases kBadCode. The functions capture put2 and put4 by reference, so the table must
    // not outlive this test.
    const std::vector<BadCase> cases{
        {"file shorter than the header", [](Bytes& b) { b.resize(20); }, msg::kBadCode},
        {"cut inside the language table", [](Bytes& b) { b.resize(36); }, msg::kBadCode},
        {"cut inside the code", [](Bytes& b) { b.resize(kBody + 12); }, msg::kBadCode},
        {"cut inside the string table", [](Bytes& b) { b.resize(b.size() - 5); }, msg::kBadCode},
        {"format byte not 5", [](Bytes& b) { b[4] = 4; }, msg::kInvalidObject},
        {"byte order 7", [](Bytes& b) { b[21] = 7; }, msg::kBadCode},
        {"ten language entries", [](Bytes& b) { b[24] = 10; }, msg::kBadCode},
        {"three entries where one fits", [](Bytes& b) { b[24] = 3; }, msg::kBadCode},
        {"section start past the end", [&](Bytes& b) { put4(b, 32, static_cast<int>(b.size())); },
         msg::kBadCode},
        {"no code part", [&](Bytes& b) { put4(b, 32, 1); }, msg::kInvalidObject},
        {"entry past the code", [&](Bytes& b) { put4(b, 16, 40); }, msg::kBadCode},
        {"negative entry", [&](Bytes& b) { put4(b, 16, -1); }, msg::kBadCode},
        {"literal longer than its area", [&](Bytes& b) { put2(b, kBody, 7); }, msg::kBadCode},
        {"jump to word 0", [&](Bytes& b) { put2(b, kJumpOperand, 0); }, msg::kBadCode},
        {"jump into the literal area", [&](Bytes& b) { put2(b, kJumpOperand, 2); }, msg::kBadCode},
        {"jump past the code", [&](Bytes& b) { put2(b, kJumpOperand, 10); }, msg::kBadCode},
        {"negative jump", [&](Bytes& b) { put2(b, kJumpOperand, -3); }, msg::kBadCode},
        {"literal position past the code", [&](Bytes& b) { put2(b, kLitOperand, 17); }, msg::kBadCode},
        {"unknown instruction",
         [](Bytes& b) {
             // Group 0 has no sub-op 15, so the loader cannot tell how many operand words would
             // follow.
             b[kReturnWord] = 0;
             b[kReturnWord + 1] = 15;
         },
         msg::kBadCode},
        {"operand past the code",
         [](Bytes& b) {
             // This instruction needs an operand, but it now stands in word 9, the last one, so
             // the operand would lie in word 10.
             b[kReturnWord] = 0;
             b[kReturnWord + 1] = 5;
         },
         msg::kBadCode},
        {"string count past the section", [&](Bytes& b) { put2(b, kSection, 40); }, msg::kBadCode},
        {"string offset past the section", [&](Bytes& b) { put2(b, kSection + 6, 90); }, msg::kBadCode},
        {"string offsets out of order", [&](Bytes& b) { put2(b, kSection + 4, 13); }, msg::kBadCode},
        {"string offset inside the offsets", [&](Bytes& b) { put2(b, kSection + 2, 3); }, msg::kBadCode},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy, so damage never adds up across cases.
        Bytes image = good;
        c.damage(image);
        const Loaded l = loadImage(image);
        EXPECT_EQ(l.status, c.status) << c.name;
    }
}

TEST(ModuleLoader, MenuBlockWithoutItsEndIsRefused)
{
    constexpr std::string_view source = R"(
.module O P M
        menu.items 1
        .word 1 1 1 0
        load.string 1
        control.return
        .word 1 1
)";
    // The assembler refuses it with the line of the menu ...
    tasm::Result r = tasm::assemble(source, {});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 3);
    EXPECT_NE(r.errors[0].reason.find("menu block without its end"), std::string::npos);
    // ... and the loader with 16501, naming the menu's word.
    r = tasm::assemble(std::string(source).replace(source.find("control.return"), 14, "control.endblock"),
                       {});
    ASSERT_TRUE(r.errors.empty());
    Bytes image = r.modules[0].image;
    // This module has no language table, so its code starts right behind the 32-byte header and
    // word 9 lies at 32 + 16 = 48. The two checks make sure the end of the block is really there
    // before it is overwritten.
    ASSERT_EQ(image[48], 8);
    ASSERT_EQ(image[49], 18);
    image[49] = 19; // the end of the block (word 9) becomes RETURN
    const Loaded l = loadImage(image);
    EXPECT_EQ(l.status, msg::kBadCode);
    // The fault names the word where the menu begins, not the place where the search for its end
    // gave up.
    EXPECT_EQ(l.fault.word, 1);
}

// --- host code files --------------------------------------------------------

constexpr std::string_view kFileSource = R"(
.start KORVAL DEMO SECOND
.datasize 64000
.module KORVAL DEMO MAIN
        load.string 1
        control.return
.strings ENG
        "main"
.module KORVAL DEMO SECOND
.kind function
.params 1
        load.int 7
        control.return
.module OTHER LIB THIRD
.frame 2
t:      .literal "third"
        load.lit t
        control.return
)";

struct FileModule {
    CodeFileRecord record;
    Loaded loaded;
};

// Reads front to back through one reader: the file header, then a record and its module in turn.
// No step may be skipped or repeated, since each read starts where the last one ended. The first
// bad status ends the loop.
std::vector<FileModule> loadAll(const CodeFileReader& read, int& status)
{
    std::array<std::uint8_t, kCodeFileHeaderBytes> head{};
    CodeFileHeader header;
    status = read(head) ? d91readfileheader(head, header) : msg::kFileUnusable;
    std::vector<FileModule> out;
    for (int i = 0; status == kLoadOk && i < header.moduleCount; ++i) {
        std::array<std::uint8_t, kCodeFileRecordBytes> rec{};
        FileModule m;
        // The header counted a module whose record is not there; no entry is added for it.
        if (!read(rec)) {
            status = msg::kBadCode;
            break;
        }
        d91readrecord(rec, m.record);
        m.loaded.status =
            d91loadmodule(read, m.record.length, "ENG", d91ebcdictoascii(nullptr), into(m.loaded.bytes),
                          m.loaded.header, m.loaded.placement, m.loaded.fault);
        status = m.loaded.status;
        // A module that failed is added too, so the list can end with a bad entry and its size is
        // not the number of good loads.
        out.push_back(std::move(m));
    }
    return out;
}

// For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
// is empty.
std::string trimmed(const std::array<char, 18>& name)
{
    std::string s(name.begin(), name.end());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(CodeFile, HeaderRecordsAndEveryModuleLoad)
{
    for (std::uint8_t order : {1, 2, 3}) {
        // Order 3 is also the EBCDIC run, while 1 and 2 are ASCII; the file header must read the
        // same in all three.
        tasm::Result r = tasm::assemble(kFileSource, tasm::Options{order, order == 3});
        ASSERT_TRUE(r.errors.empty());
        const Bytes file = tasm::codeFile(r);
        CodeFileHeader header;
        ASSERT_EQ(d91readfileheader(file, header), kLoadOk);
        EXPECT_FALSE(header.flag);
        EXPECT_EQ(header.moduleCount, 3);
        EXPECT_EQ(header.dataSize, 64000);
        // The header names the module from .start, which here is the second in the file, not the
        // first.
        EXPECT_EQ(trimmed(header.module), "SECOND");
        EXPECT_EQ(trimmed(header.program), "DEMO");

        int status = -1;
        auto modules = loadAll(d91memoryreader(file), status);
        ASSERT_EQ(status, kLoadOk);
        ASSERT_EQ(modules.size(), 3u);
        std::int64_t placed = 0;
        for (const auto& m : modules) placed += m.loaded.placement.placedLength;
        // The header's code size is the sum of the placed lengths, padding to multiples of 8
        // included, not the sum of the record lengths.
        EXPECT_EQ(header.codeSize, placed);
        EXPECT_EQ(trimmed(modules[0].record.module), "MAIN");
        EXPECT_TRUE(contains(modules[0].loaded.bytes, "main"));
        EXPECT_EQ(modules[1].loaded.header.routineKind, kKindFunction);
        EXPECT_EQ(modules[1].loaded.header.paramCount, 1);
        EXPECT_EQ(trimmed(modules[2].record.owner), "OTHER");
        EXPECT_EQ(modules[2].loaded.header.frameSize, 2);
        EXPECT_TRUE(contains(modules[2].loaded.bytes, "third"));
    }
}

TEST(CodeFile, CutFileLoadsTheModulesBeforeTheCut)
{
    tasm::Result r = tasm::assemble(kFileSource, {});
    Bytes file = tasm::codeFile(r);
    // Three bytes fewer hit only the last module. It is still listed with its bad status, hence
    // three entries, and the two before it stay loaded.
    file.resize(file.size() - 3);
    int status = -1;
    auto modules = loadAll(d91memoryreader(file), status);
    EXPECT_EQ(status, msg::kBadCode);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].loaded.status, kLoadOk);
    EXPECT_EQ(modules[1].loaded.status, kLoadOk);

    // A record that claims more bytes than the module has.
    file = tasm::codeFile(r);
    // The length digits follow three names of 18 characters each: 3 * 18 = 54.
    const std::size_t record = kCodeFileHeaderBytes + 54; // first record's length digits
    // The claim is far more than the file holds and also more than a signed 32-bit number can, and
    // must end in a status either way.
    std::copy_n("9999999999", 10, file.begin() + static_cast<std::ptrdiff_t>(record));
    modules = loadAll(d91memoryreader(file), status);
    EXPECT_EQ(status, msg::kBadCode);
}

TEST(CodeFile, DigitFieldsSkipWhatIsNotADigit)
{
    std::string text(79, ' ');
    // After the flag character come two fields of ten characters and one of four. Blanks and the x
    // are passed over and the digits joined: " 1 024    " gives 1024, "00x64000  " gives 64000 and
    // " 0 3" gives 3.
    text.replace(0, 25, "* 1 024    00x64000   0 3");
    CodeFileHeader header;
    ASSERT_EQ(
        d91readfileheader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), header),
        kLoadOk);
    EXPECT_TRUE(header.flag);
    EXPECT_EQ(header.codeSize, 1024);
    EXPECT_EQ(header.dataSize, 64000);
    EXPECT_EQ(header.moduleCount, 3);
    // One byte less than the 79 of a full header is refused.
    EXPECT_EQ(d91readfileheader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 78), header),
              msg::kFileUnusable);
}

// Runs the loader on a real file through the runtime's file functions, with a pool of eight
// places. The process id in the path keeps test runs at the same time from sharing a file.
class HostCodeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        bool ok = false;
        RtFilesInit(8, pool_, ok);
        ASSERT_TRUE(ok);
        path_ = ::testing::TempDir() + "asm_loader_" + std::to_string(::getpid()) + ".tkc";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Replaces the whole file; the stream is closed at the end of the function, so the bytes are
    // on file before a test opens it.
    void write(const Bytes& bytes)
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::int32_t pool_ = 0;
    std::string path_;
};

TEST_F(HostCodeFile, OpensReadsAndLoadsThroughTheRuntimeLibrary)
{
    tasm::Result r = tasm::assemble(kFileSource, tasm::Options{1, true});
    write(tasm::codeFile(r));
    CodeFileHeader header;
    std::int32_t fileNo = 0;
    int status = -1;
    d91opencodefile(header, fileNo, path_, pool_, status);
    ASSERT_EQ(status, kLoadOk);
    EXPECT_EQ(header.moduleCount, 3);
    // Opening has already consumed the file header, so the first read gives the first module's
    // record.
    CodeFileReader read = d91filereader(fileNo);
    int moduleStatus = -1;
    for (int i = 0; i < header.moduleCount; ++i) {
        std::array<std::uint8_t, kCodeFileRecordBytes> rec{};
        // This holds only if the load before took exactly the bytes its record claimed; one byte
        // more or less would shift all later records.
        ASSERT_TRUE(read(rec));
        CodeFileRecord record;
        d91readrecord(rec, record);
        Loaded l;
        moduleStatus = d91loadmodule(read, record.length, "ENG", d91ebcdictoascii(nullptr), into(l.bytes),
                                     l.header, l.placement, l.fault);
        ASSERT_EQ(moduleStatus, kLoadOk) << i;
        if (i == 2) {
            // The file is in EBCDIC, so finding the ASCII text shows that the conversion also
            // works on data read from a file.
            EXPECT_TRUE(contains(l.bytes, "third"));
        }
    }
    // A request for a single byte must fail, which shows that the three modules used up the file.
    std::array<std::uint8_t, 1> more{};
    EXPECT_FALSE(read(more)); // nothing behind the last module
    d91closecodefile(fileNo, pool_);
}

TEST_F(HostCodeFile, MissingFileOrShortHeaderGive16086)
{
    CodeFileHeader header;
    std::int32_t fileNo = 0;
    int status = -1;
    d91opencodefile(header, fileNo, path_ + ".missing", pool_, status);
    EXPECT_EQ(status, msg::kFileUnusable);

    // Fifty bytes are fewer than a header needs: the file opens, but reading its header fails.
    write(Bytes(50, '0'));
    d91opencodefile(header, fileNo, path_, pool_, status);
    EXPECT_EQ(status, msg::kFileUnusable);
    // The file was closed again: all eight places of the pool are free.
    write(tasm::codeFile(tasm::assemble(kFileSource, {})));
    // The files stay open until the loop ends, so each takes a place of its own. Had one of the
    // failed opens above kept its place, the eighth open would fail.
    std::vector<std::int32_t> open;
    for (int i = 0; i < 8; ++i) {
        d91opencodefile(header, fileNo, path_, pool_, status);
        EXPECT_EQ(status, kLoadOk) << i;
        // Only files that were really opened are noted, so that after a failure the others are
        // still closed and no stale number is closed twice.
        if (status == kLoadOk) open.push_back(fileNo);
    }
    for (std::int32_t f : open) d91closecodefile(f, pool_);
}

} // namespace
