/*
 * Checks the runtime's host-file calls against real files in a temporary folder: what ends up on
 * disk, what is read back, and which result and text each refusal gives. The fixture first sets up
 * a pool of open files, and that pool number goes into every open and close. Small helpers carry
 * the usual path of open, write or read until end of file, and close, while tests of records,
 * blocks and tapes make the calls directly. The calls share one text field, so a text has to be
 * checked before the next call overwrites it.
 */
#include "rt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

// A fresh folder for each test, removed afterwards.
class RtFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "rtfiles-XXXXXX").string();
        // mkdtemp writes the real name over the six X characters, so the folder's path can be
        // taken only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        bool ok = false;
        // The pool has to exist before the first open. Its number is kept for the helpers, and 16
        // is more than any test has open at once.
        RtFilesInit(16, pool_, ok);
        ASSERT_TRUE(ok);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds the blank-padded field of 64 characters that the calls take as a name. An empty path
    // gives a field of blanks, which is how the case without a file name is made. A longer path
    // fails the test here, since it would be cut and name another file.
    static std::array<char, 64> name(const fs::path& path)
    {
        std::array<char, 64> field;
        field.fill(' ');
        const std::string text = path.string();
        EXPECT_LE(text.size(), field.size()) << "temporary path too long for a host-file name";
        text.copy(field.data(), field.size());
        return field;
    }

    // The number comes back through fileNo, while the format is this helper's own copy, so a
    // change to it by the call does not reach the test. The record length passed is 0, so
    // fixed-record formats cannot be opened this way.
    HostFileResult open(const fs::path& path, HostFileMode mode, HostFileFormat format, std::int32_t& fileNo)
    {
        std::int32_t recordLength = 0;
        std::byte* block = nullptr;
        HostFileResult result = HostFileResult::noseek;
        RtFileOpen(name(path), mode, 0, fileNo, format, recordLength, pool_, 0, block, result, text_);
        // No block was asked for, so the pointer has to stay null.
        EXPECT_EQ(block, nullptr);
        return result;
    }

    void close(std::int32_t fileNo)
    {
        HostFileResult result = HostFileResult::noseek;
        RtFileClose(fileNo, 0, pool_, 0, nullptr, result, text_);
        EXPECT_EQ(result, HostFileResult::ok);
    }

    // Each record goes out in a call of its own. A failed ASSERT leaves only this helper, so the
    // calling test carries on and the file stays open.
    void write(const fs::path& path, HostFileMode mode, HostFileFormat format, const Records& records)
    {
        std::int32_t fileNo = 0;
        ASSERT_EQ(open(path, mode, format, fileNo), HostFileResult::ok) << text();
        for (const std::string& record : records) {
            HostFileResult result = HostFileResult::noseek;
            RtFileWrite(fileNo, record, result, text_);
            ASSERT_EQ(result, HostFileResult::ok) << text();
        }
        close(fileNo);
    }

    // Every record up to end of file, read with `wanted` bytes at a time.
    Records read(const fs::path& path, HostFileFormat format, std::int32_t wanted = 4096)
    {
        std::int32_t fileNo = 0;
        EXPECT_EQ(open(path, HostFileMode::vread, format, fileNo), HostFileResult::ok) << text();
        Records records;
        std::array<char, 4096> buffer{};
        for (;;) {
            // The length is both input and output: the room wanted before the call, the bytes
            // received after it. It has to be set again each time, or one short piece would limit
            // the next read.
            std::int32_t length = wanted;
            HostFileResult result = HostFileResult::noseek;
            RtFileRead(fileNo, buffer, length, result, text_);
            // End of file is a result of its own with length 0. An empty line also has length 0
            // but comes with ok, so only the result may end the loop.
            if (result == HostFileResult::eof) {
                EXPECT_EQ(length, 0);
                EXPECT_EQ(text(), "end of file");
                break;
            }
            EXPECT_EQ(result, HostFileResult::ok) << text();
            // EXPECT does not stop the test, so without this break a lasting error would loop
            // forever.
            if (result != HostFileResult::ok) {
                break;
            }
            // Built from pointer and length, so a record may hold zero bytes and nothing left over
            // from an earlier read gets in.
            records.emplace_back(buffer.data(), static_cast<std::size_t>(length));
        }
        close(fileNo);
        return records;
    }

    static std::string content(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces whatever the file held. The temporary stream closes at the end of the statement, so
    // the bytes are there when the next call opens the file.
    static void put(const fs::path& path, std::string_view bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string text() const
    {
        std::string t(text_.data(), text_.size());
        // For a field of blanks the search gives npos, and npos + 1 wraps to 0, so the text is
        // empty.
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }

    fs::path dir_;
    std::int32_t pool_ = 0;
    std::array<char, 40> text_{};
};

TEST_F(RtFiles, RoundTripsForEveryModeAndFormat)
{
    using enum HostFileMode;
    using enum HostFileFormat;
    struct Case {
        const char* file;
        HostFileMode mode;
        HostFileFormat format;
        const char* before; // nullptr: no file yet
        Records written;
        std::string after;
        Records readBack;
    };
    // The length is given because a string made from the literal alone would end at the zero byte.
    const std::string binary("c\0d", 3);
    // In plaintext each record gets a newline, so an empty record is an empty line, and trailing
    // blanks are kept. A stream adds nothing: "ab" and the three bytes of binary become five
    // bytes, which read back as one record since their border is not stored. Overwriting leaves no
    // rest of a longer old file.
    const Case cases[] = {
        {"new.txt", vwrite, plaintext, nullptr, {"abc", "", "x y "}, "abc\n\nx y \n", {"abc", "", "x y "}},
        {"app.txt", vappend, plaintext, "old\n", {"new"}, "old\nnew\n", {"old", "new"}},
        {"app-new.txt", vappend, plaintext, nullptr, {"first"}, "first\n", {"first"}},
        {"over.txt", voverwrite, plaintext, "old stuff\nmore\n", {"new"}, "new\n", {"new"}},
        {"over-new.txt", voverwrite, plaintext, nullptr, {"only"}, "only\n", {"only"}},
        {"new.bin",
         vwrite,
         stream,
         nullptr,
         {"ab", binary},
         "abc" + std::string(1, '\0') + "d",
         {"abc" + std::string(1, '\0') + "d"}},
        {"app.bin", vappend, stream, "12", {"34"}, "1234", {"1234"}},
        {"over.bin", voverwrite, stream, "old bytes", {"xy"}, "xy", {"xy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir_ / c.file;
        // The vwrite cases start without a file, because that mode refuses one that exists.
        if (c.before != nullptr) {
            put(path, c.before);
        }
        write(path, c.mode, c.format, c.written);
        EXPECT_EQ(content(path), c.after);
        EXPECT_EQ(read(path, c.format), c.readBack);
    }
}

TEST_F(RtFiles, RecordsComeInPiecesOfTheLengthAsked)
{
    // With 4 bytes at a time "abcdefg" gives "abcd" and "efg". "abcd" fits exactly and no empty
    // piece follows it, so the "" in the result is the real empty line. The last line of 21
    // characters gives five full pieces and "d", though no newline ends it.
    put(dir_ / "lines.txt", "abcdefg\nabcd\n\nlast line without end");
    EXPECT_EQ(read(dir_ / "lines.txt", HostFileFormat::plaintext, 4),
              (Records{"abcd", "efg", "abcd", "", "last", " lin", "e wi", "thou", "t en", "d"}));
    // A stream has no lines, so its 85 bytes are cut by count alone: 79 and then the remaining 6.
    put(dir_ / "code.bin", std::string(79, 'h') + "module");
    EXPECT_EQ(read(dir_ / "code.bin", HostFileFormat::stream, 79), (Records{std::string(79, 'h'), "module"}));
    // The first read already reports end of file, so an empty file has no records rather than one
    // empty record.
    put(dir_ / "empty.txt", "");
    EXPECT_EQ(read(dir_ / "empty.txt", HostFileFormat::plaintext), Records{});
}

TEST_F(RtFiles, OpenFailuresReportATextAndNoFile)
{
    const fs::path existing = dir_ / "existing.txt";
    put(existing, "keep me\n");
    struct Case {
        fs::path path;
        HostFileMode mode;
        HostFileFormat format;
        std::string text;
    };
    // The directory is refused at the open, although Linux itself lets one be opened for reading.
    // The record format fails on its length because the open helper passes 0.
    const Case cases[] = {
        {dir_ / "missing.txt", HostFileMode::vread, HostFileFormat::plaintext, "No such file or directory"},
        {existing, HostFileMode::vwrite, HostFileFormat::plaintext, "File exists"},
        {dir_, HostFileMode::vread, HostFileFormat::stream, "Is a directory"},
        {dir_ / "no-dir" / "x.txt", HostFileMode::voverwrite, HostFileFormat::plaintext,
         "No such file or directory"},
        {"", HostFileMode::vread, HostFileFormat::plaintext, "no file name"},
        {existing, HostFileMode::vread_ora, HostFileFormat::plaintext, "open mode not supported"},
        {existing, static_cast<HostFileMode>(9), HostFileFormat::plaintext, "invalid open mode"},
        {existing, HostFileMode::vread, HostFileFormat::unknown, "file format not supported"},
        {existing, HostFileMode::vread, HostFileFormat::record, "invalid record length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " " + c.text);
        // Starts at a value other than 0, so the 0 expected below must have been set by the failed
        // open.
        std::int32_t fileNo = -1;
        EXPECT_EQ(open(c.path, c.mode, c.format, fileNo), HostFileResult::notok);
        EXPECT_EQ(fileNo, 0);
        EXPECT_EQ(text(), c.text);
    }
    // The refused vwrite has left the old text alone, and voverwrite creates a file but not the
    // folder it would be in.
    EXPECT_EQ(content(existing), "keep me\n");
    EXPECT_FALSE(fs::exists(dir_ / "no-dir"));
}

TEST_F(RtFiles, NamesAreLiteralPaths)
{
    // If the name went through a shell, the touch would leave a second file and the wildcards
    // could match others. Exactly one entry with this very name shows that neither happened.
    const std::string odd = "a b;$(touch pwned)*?~`x`.txt";
    write(dir_ / odd, HostFileMode::vwrite, HostFileFormat::plaintext, {"literal"});
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{odd});
    EXPECT_EQ(read(dir_ / odd, HostFileFormat::plaintext), Records{"literal"});

    HostFileResult result = HostFileResult::noseek;
    // The delete has to take the name just as literally, or the folder would not be empty
    // afterwards.
    RtFileDelete(name(dir_ / odd), result, text_);
    EXPECT_EQ(result, HostFileResult::ok);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// "*.*" is the file of the user's choice: TALMA_EDIT_FILE, else refused.
TEST_F(RtFiles, StarDotStarOpensTheFileThatTalmaEditFileNames)
{
    const fs::path chosen = dir_ / "chosen.txt";
    ::setenv("TALMA_EDIT_FILE", chosen.c_str(), 1);
    // The pattern itself is passed as the name, and the variable is read at the open, so both the
    // write and the read reach the chosen file.
    write("*.*", HostFileMode::voverwrite, HostFileFormat::plaintext, {"one", "two"});
    EXPECT_EQ(content(chosen), "one\ntwo\n");
    EXPECT_EQ(read("*.*", HostFileFormat::plaintext), (Records{"one", "two"}));

    ::unsetenv("TALMA_EDIT_FILE");
    std::int32_t fileNo = 7;
    EXPECT_EQ(open("*.*", HostFileMode::voverwrite, HostFileFormat::plaintext, fileNo), HostFileResult::notok);
    EXPECT_EQ(fileNo, 0);
    EXPECT_EQ(text(), "no file chosen (set TALMA_EDIT_FILE)");
    // A relative name would land in the working folder, so this checks that no file called "*.*"
    // was made there.
    EXPECT_FALSE(fs::exists("*.*"));
}

TEST_F(RtFiles, WrongUseOfAFileNumber)
{
    const fs::path path = dir_ / "f.txt";
    put(path, "line\n");
    std::int32_t reader = 0, writer = 0;
    ASSERT_EQ(open(path, HostFileMode::vread, HostFileFormat::plaintext, reader), HostFileResult::ok);
    ASSERT_EQ(open(dir_ / "g.txt", HostFileMode::vwrite, HostFileFormat::plaintext, writer),
              HostFileResult::ok);
    EXPECT_NE(reader, writer);

    // Starts as ok so that the refusal has to be written by the call. None of the refusals below
    // closes the file, as both closes further down still succeed.
    HostFileResult result = HostFileResult::ok;
    RtFileWrite(reader, std::string_view("x"), result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    EXPECT_EQ(text(), "file not open for writing");

    std::array<char, 16> buffer{};
    std::int32_t length = 16;
    RtFileRead(writer, buffer, length, result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    EXPECT_EQ(text(), "file not open for reading");

    // A length of 0 is refused even for a file open for reading. It could not be told apart from
    // an empty record.
    length = 0;
    RtFileRead(reader, buffer, length, result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    EXPECT_EQ(text(), "invalid buffer length");

    close(reader);
    close(writer);
    // A closed file's number finds nothing, also after other opens.
    std::int32_t again = 0;
    // This open may take the place that the closed reader had. If it also got the same number, the
    // read through the old number would reach this file instead of being refused.
    ASSERT_EQ(open(path, HostFileMode::vread, HostFileFormat::plaintext, again), HostFileResult::ok);
    length = 16;
    RtFileRead(reader, buffer, length, result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    EXPECT_EQ(text(), "file not open");
    // A second close is refused as well and must not close the file that is open now.
    RtFileClose(reader, 0, pool_, 0, nullptr, result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    close(again);
}

TEST_F(RtFiles, DeleteOfAMissingFileFails)
{
    HostFileResult result = HostFileResult::ok;
    RtFileDelete(name(dir_ / "missing.txt"), result, text_);
    EXPECT_EQ(result, HostFileResult::notok);
    EXPECT_EQ(text(), "No such file or directory");
}

TEST_F(RtFiles, ThePoolLimitsTheFilesOpenAtOnce)
{
    bool ok = false;
    // Replaces the pool of 16 from the set-up with one of two, so the third open is the first to
    // find no room.
    RtFilesInit(2, pool_, ok);
    ASSERT_TRUE(ok);
    std::int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(open(dir_ / "a", HostFileMode::vwrite, HostFileFormat::stream, a), HostFileResult::ok);
    EXPECT_EQ(open(dir_ / "b", HostFileMode::vwrite, HostFileFormat::stream, b), HostFileResult::ok);
    EXPECT_EQ(open(dir_ / "c", HostFileMode::vwrite, HostFileFormat::stream, c), HostFileResult::notok);
    EXPECT_EQ(text(), "too many open files");
    // The limit is checked before the file is created, so a refused open leaves nothing behind.
    EXPECT_FALSE(fs::exists(dir_ / "c"));
    // Both files are closed before the pool is set up anew.
    close(a);
    close(b);
    RtFilesInit(16, pool_, ok);
}

// Fixed records: each read gives one record of the record length, the last
// one short; 4k_block is records of 4,096 bytes whatever length is asked.
TEST_F(RtFiles, FixedRecordFormats)
{
    const fs::path path = dir_ / "records";
    // 12 bytes in records of 5 make two full ones and a last one of 2.
    put(path, std::string(5, 'a') + std::string(5, 'b') + "cc");
    std::int32_t fileNo = 0;
    std::int32_t recordLength = 5;
    std::byte* block = nullptr;
    HostFileFormat format = HostFileFormat::record;
    HostFileResult result = HostFileResult::noseek;
    RtFileOpen(name(path), HostFileMode::vread, 0, fileNo, format, recordLength, pool_, 0, block, result,
               text_);
    ASSERT_EQ(result, HostFileResult::ok) << text();
    std::array<char, 64> buffer{};
    Records records;
    for (;;) {
        // More is asked than a record holds, so it is the record length of 5 that ends each read.
        std::int32_t length = 64;
        RtFileRead(fileNo, buffer, length, result, text_);
        if (result != HostFileResult::ok) break;
        records.emplace_back(buffer.data(), static_cast<std::size_t>(length));
    }
    EXPECT_EQ(result, HostFileResult::eof);
    EXPECT_EQ(records, (Records{"aaaaa", "bbbbb", "cc"}));
    close(fileNo);

    // 7 goes in and 4096 has to come back: this format sets the length itself and hands it to the
    // caller.
    recordLength = 7;
    format = HostFileFormat::block4k;
    RtFileOpen(name(path), HostFileMode::vread, 0, fileNo, format, recordLength, pool_, 0, block, result,
               text_);
    ASSERT_EQ(result, HostFileResult::ok) << text();
    EXPECT_EQ(recordLength, 4096);
    close(fileNo);
}

// Block mode: the open gives a buffer of blockSize pages, each read fills it
// (a short last block says how much), and the close takes only that buffer.
TEST_F(RtFiles, BlockModeReadsWholeBlocksIntoItsBuffer)
{
    const fs::path path = dir_ / "blocks";
    // Three pages and 4 bytes, 12292 in all. Blocks of one page take four reads, the last of 4
    // bytes; blocks of two take 8192 and 4100; a block of eight takes everything in one short
    // read.
    put(path, std::string(4096 * 3, 'p') + "tail");
    for (std::int32_t blockSize : {1, 2, 8}) {
        SCOPED_TRACE(blockSize);
        std::int32_t fileNo = 0;
        std::int32_t recordLength = 4096;
        std::byte* block = nullptr;
        HostFileFormat format = HostFileFormat::record;
        HostFileResult result = HostFileResult::noseek;
        RtFileOpen(name(path), HostFileMode::vread, 1, fileNo, format, recordLength, pool_, blockSize, block,
                   result, text_);
        ASSERT_EQ(result, HostFileResult::ok) << text();
        ASSERT_NE(block, nullptr);
        // The span has to be exactly the buffer that the open handed out, since a read into any
        // other memory is refused. The buffer goes back with the close, so the span must not be
        // used after it.
        const std::span<char> buffer(reinterpret_cast<char*>(block),
                                     static_cast<std::size_t>(blockSize) * 4096);
        std::int64_t total = 0;
        std::int32_t length = 0;
        for (;;) {
            // In block mode the length is only an output, so 0 is accepted here, where a read of
            // records would refuse it.
            length = 0;
            RtFileRead(fileNo, buffer, length, result, text_);
            if (result != HostFileResult::ok) break;
            total += length;
            // A block may be short only if it is the last one, which is when the total has reached
            // the file's size.
            EXPECT_TRUE(length == blockSize * 4096 || total == 4096 * 3 + 4) << length;
        }
        EXPECT_EQ(result, HostFileResult::eof);
        EXPECT_EQ(total, 4096 * 3 + 4);

        std::array<char, 16> other{};
        length = 16;
        RtFileRead(fileNo, other, length, result, text_);
        EXPECT_EQ(text(), "not the block of this file");
        // A close with the wrong block leaves the file open, which is why the close with the right
        // one still succeeds.
        std::byte foreign{};
        RtFileClose(fileNo, 0, pool_, blockSize, &foreign, result, text_);
        EXPECT_EQ(text(), "not the block of this file");
        RtFileClose(fileNo, 0, pool_, blockSize, block, result, text_);
        EXPECT_EQ(result, HostFileResult::ok) << text();
    }
    std::int32_t fileNo = 0;
    std::int32_t recordLength = 4096;
    std::byte* block = nullptr;
    HostFileFormat format = HostFileFormat::record;
    HostFileResult result = HostFileResult::noseek;
    // Block mode is asked for with a block size of 0, which would be a buffer without pages, so
    // the open is refused.
    RtFileOpen(name(path), HostFileMode::vread, 1, fileNo, format, recordLength, pool_, 0, block, result,
               text_);
    EXPECT_EQ(text(), "invalid block size");
}

TEST_F(RtFiles, NoFileIsATape)
{
    std::int32_t fileNo = 0;
    ASSERT_EQ(open(dir_ / "plain", HostFileMode::vwrite, HostFileFormat::stream, fileNo), HostFileResult::ok);
    HostFileResult result = HostFileResult::noseek;
    HostFileResult nextTape = HostFileResult::noseek;
    // One call gives two results: the close itself works, while the step to a next tape is
    // refused. The text belongs to the refusal.
    RtFileCloseNextTape(fileNo, 0, pool_, 0, nullptr, result, nextTape, text_);
    EXPECT_EQ(result, HostFileResult::ok);
    EXPECT_EQ(nextTape, HostFileResult::notok);
    EXPECT_EQ(text(), "not a tape");
    // The number is no longer known, which proves that the refused tape step did not keep the file
    // open.
    RtFileClose(fileNo, 0, pool_, 0, nullptr, result, text_);
    EXPECT_EQ(text(), "file not open") << "the file was closed";
}

} // namespace
