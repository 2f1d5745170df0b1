// The module writer: images composed from the parts the loader reads are the
// images the assembler wrote (every module of the test suite's and the
// demo's sources, in every byte order and in EBCDIC) and load to the same
// code; an object is its image and a 100-byte identification text, written
// in pieces of 7,829 and then 8,084 bytes; and the readers take program and
// library objects back from the catalog.
#include "catalog_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm.h"
#include "code_tables.h"
#include "message_numbers.h"
#include "vdg60_programrun.h"
#include "vdg91_loader.h"
#include "vdg93_writer.h"
#include "vsp60_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using cattest::name18;

std::vector<std::filesystem::path> suiteSources()
{
    const char* root = std::getenv("TALMA_SOURCE_DIR");
    std::vector<std::filesystem::path> sources;
    if (root == nullptr) return sources;
    for (const char* folder : {"tests/e2e/expr", "examples"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / folder)) {
            if (entry.path().extension() == ".tasm") sources.push_back(entry.path());
        }
    }
    return sources;
}

// The source text, a line holding only `show` expanded as the expression
// tests expand it (the append of the last result to variable 601).
std::string readSource(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t");
        const std::string word = first == std::string::npos ? "" : line.substr(first, 4);
        const auto rest = word == "show" ? line.find_first_not_of(" \t", first + 4) : 0;
        const bool show = word == "show" && (rest == std::string::npos || line[rest] == ';');
        text +=
            show ? "load.ref 601\nstrfunc.append\nload.lit bar\nload.ref 601\nstrfunc.append\n" : line + "\n";
    }
    return text;
}

// The module placed for a language as the loader places it.
Bytes placed(const Bytes& image, std::string_view language, int& status)
{
    Bytes room;
    const CodeReserve reserve = [&room](std::int32_t length, std::span<std::uint8_t>& span) {
        room.assign(static_cast<std::size_t>(length), 0);
        span = room;
        return kLoadOk;
    };
    ModuleHeader header;
    ModulePlacement placement;
    CodeFault fault;
    status = d91loadimage(image, language, d91ebcdictoascii(nullptr), reserve, header, placement, fault);
    return room;
}

TEST(ModuleWriter, ImagesOfTheSuitesModulesRoundTrip)
{
    const std::vector<std::filesystem::path> sources = suiteSources();
    ASSERT_FALSE(sources.empty()) << "TALMA_SOURCE_DIR names no sources";
    const CodeTables tables{};
    int modules = 0;
    for (const auto& path : sources) {
        const std::string source = readSource(path);
        for (const tasm::Options options :
             {tasm::Options{2, false}, tasm::Options{1, true}, tasm::Options{3, false}}) {
            const tasm::Result assembled = tasm::assemble(source, options);
            ASSERT_TRUE(assembled.errors.empty()) << path;
            for (const tasm::Module& m : assembled.modules) {
                const std::string where = path.filename().string() + " " + std::string(m.module.data(), 18) +
                                          " order " + std::to_string(options.byteOrder);
                ModuleHeader header;
                ASSERT_EQ(d91readheader(m.image, header), kLoadOk) << where;
                LanguageTable languages;
                const auto tableAt = std::span(m.image).subspan(kModuleHeaderBytes);
                ASSERT_EQ(d91readlanguages(tableAt, header, d91ebcdictoascii(nullptr), languages), kLoadOk)
                    << where;
                const auto body =
                    tableAt.subspan(static_cast<std::size_t>(header.languageCount) * kLanguageEntryBytes);

                Bytes written;
                ASSERT_EQ(
                    d93writeimage(header, languages, body, tables.table[CodeTables::kAsciiToEbcdic], written),
                    kLoadOk)
                    << where;
                EXPECT_EQ(written, m.image) << where;
                int before = -1;
                int after = -1;
                EXPECT_EQ(placed(written, "ENG", after), placed(m.image, "ENG", before)) << where;
                EXPECT_EQ(after, kLoadOk) << where;
                EXPECT_EQ(before, kLoadOk) << where;
                ++modules;
            }
        }
    }
    EXPECT_GT(modules, 10);
}

TEST(ModuleWriter, ALanguageTableThatDoesNotMatchTheHeaderIsRefused)
{
    ModuleHeader header;
    header.format = kModuleFormat;
    header.languageCount = 2;
    LanguageTable languages;
    languages.count = 1;
    Bytes image{1, 2, 3};
    const CodeTables tables{};
    EXPECT_EQ(d93writeimage(header, languages, {}, tables.table[CodeTables::kAsciiToEbcdic], image),
              msg::kBadCode);
    EXPECT_TRUE(image.empty());
}

TEST(ModuleWriter, ObjectsAndTheirPieces)
{
    ModuleKey key;
    key.owner = name18("ALICE");
    key.program = name18("SHOP");
    const std::array<char, kObjectIdentBytes> ident = d93objectident(key);
    const std::string text(ident.begin(), ident.end());
    EXPECT_EQ(text.substr(0, 45), "@(#) SHOP ALICE Korval 13.01.00 Build 1472 Da");
    EXPECT_EQ(text.find_last_not_of(' '), 57u); // "... Date 2004-05-26", then blanks

    const Bytes image{5, 6, 7};
    const Bytes object = d93objectbytes(image, key);
    ASSERT_EQ(object.size(), 103u);
    EXPECT_EQ(Bytes(object.begin(), object.begin() + 3), image);
    EXPECT_EQ(std::string(object.begin() + 3, object.end()), text);

    struct Case {
        std::int32_t length;
        std::vector<WritePiece> pieces;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {{1, 1}}},
        {7829, {{1, 7829}}},
        {7830, {{1, 7829}, {7830, 1}}},
        {7829 + 8084, {{1, 7829}, {7830, 8084}}},
        {7829 + 8084 + 2, {{1, 7829}, {7830, 8084}, {15914, 2}}},
    };
    for (const Case& c : cases) {
        const std::vector<WritePiece> pieces = d93writepieces(c.length);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.length;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k].position, c.pieces[k].position) << c.length << " piece " << k;
            EXPECT_EQ(pieces[k].length, c.pieces[k].length) << c.length << " piece " << k;
        }
    }
}

class ObjectReaders : public cattest::CatalogExecFixture {
public:
    void SetUp() override
    {
        CatalogExecFixture::SetUp();
        // The catalog tables are written by their owner alone: the writer
        // runs as the catalog owner SYSDBA.
        std::string error;
        auto db = ks::Db::Open(ks::DatabasePath(dbName), false, error);
        ASSERT_TRUE(db) << error;
        ASSERT_FALSE(ks::StoreUser(*db, {"SYSDBA", ks::UserKind::SuperDba, "SYSDBA", ""}, "SECRET"));
        db.reset();
        logon("SYSDBA");
    }

    // A program (D) or library (L) object as the catalog keeps it.
    void storeObject(char kind, const std::string& version, const Bytes& object)
    {
        adminRow("SYSDBA", "SYSKELTORLIBRARY",
                 {"OBJTYPE", "OWNER", "APPLICATION", "MODULE", "PROGLANG", "SUBTYPE", "VERSION", "OBJ"},
                 {"PROGRAM", "ALICE", "SHOP", "MAIN", "KELTOR", kind == 'L' ? "LIBRARY" : "", version,
                  std::string(object.begin(), object.end())});
    }
};

TEST_F(ObjectReaders, ProgramAndLibraryObjectsComeBackWithoutTheirIdentification)
{
    ModuleKey key;
    key.owner = name18("ALICE");
    key.program = name18("SHOP");
    key.module = name18("MAIN");
    Bytes large(20000);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    storeObject('D', "PROD", d93objectbytes(large, key));
    storeObject('L', "TEST", d93objectbytes(Bytes{1, 2, 3}, key));

    const std::array<char, 4> test{'T', 'E', 'S', 'T'};
    const std::array<char, 4> prod{'P', 'R', 'O', 'D'};
    Bytes image;
    std::int16_t status = -1;
    d93readobject(ec, key, name18("SYSDBA"), 'D', test, image, status); // TEST falls back to PROD
    EXPECT_EQ(status, 0);
    EXPECT_EQ(image, large);
    d93readobject(ec, key, name18("SYSDBA"), 'L', test, image, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(image, (Bytes{1, 2, 3}));
    d93readobject(ec, key, name18("SYSDBA"), 'L', prod, image, status);
    EXPECT_EQ(status, 100);
    EXPECT_TRUE(image.empty());
    d93readobject(ec, key, name18("SYSDBA"), 'C', prod, image, status);
    EXPECT_EQ(status, 16507); // compiled code is the loader's, not the object reader's
}

TEST_F(ObjectReaders, TheWriterStoresObjectsInPiecesAndReplacesThem)
{
    ModuleKey key;
    key.owner = name18("ALICE");
    key.program = name18("SHOP");
    key.module = name18("MAIN");
    const std::array<char, 4> test{'T', 'E', 'S', 'T'};
    Bytes large(7829 + 8084 + 500); // three pieces
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::int16_t status = -1;
    d93storeobject(ec, key, 'D', test, large, status);
    ASSERT_EQ(status, 0) << std::string(ec.message.begin(), ec.message.end());
    Bytes stored;
    d93readstored(ec, key, 'D', test, stored, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored, d93objectbytes(large, key));

    // A second store of the same key replaces the row and its whole column.
    const Bytes small{9, 8, 7};
    d93storeobject(ec, key, 'D', test, small, status);
    ASSERT_EQ(status, 0);
    d93readstored(ec, key, 'D', test, stored, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored, d93objectbytes(small, key));
    // A library object of the same names is an object of its own.
    d93readstored(ec, key, 'L', test, stored, status);
    EXPECT_EQ(status, 100);

    d93storeobject(ec, key, 'C', test, small, status);
    EXPECT_EQ(status, 16507); // compiled code is not the writer's
}

} // namespace
