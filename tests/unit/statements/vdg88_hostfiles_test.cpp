// The host-file and tape layer: kernel error lines, label pages, dummy
// pages, the block reader of the restore file and the close that hands its
// block buffer back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vdg88_hostfiles.h"

namespace {

namespace fs = std::filesystem;

// Runs the host-file routines on real files in a temporary directory and compares bytes, page
// counts and results. The blocked tests share one global, d88_fbi: the open puts the handle and
// block buffer into it, the page reader moves its index, and the close takes the buffer out again.
// Files are first written through a plain handle or a stream and closed, then opened in blocks and
// read. The kernel error lines and the initial state need no file and are checked directly.
std::string trimmed(std::span<const char> line)
{
    std::string s(line.begin(), line.end());
    // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is the empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(KernelErrorLine, CodesWithAndWithoutARow)
{
    struct Case {
        std::int16_t code;
        std::string line;
    };
    // The cases sit on both sides of the borders: -9000 is already a SYSTEM ERROR while -8999 is
    // not, and -10000 stays one though it has no text. Code 0 prints neither number nor text.
    const Case cases[] = {
        {0, "*** ERROR"},
        {-9000, "*** SYSTEM ERROR -9000: NOT YET IMPLEMENTED"},
        {-8999, "*** ERROR -8999"},
        {-9203, "*** SYSTEM ERROR -9203: KB SKIP UPDATE"},
        {-9404, "*** SYSTEM ERROR -9404: AK"},
        {100, "*** ERROR 100: ROW NOT FOUND"},
        {750, "*** ERROR 750: TOO MANY SQL STATEMENTS (WORK ROLLED BACK)"},
        {10000, "*** ERROR 10000"},
        {-10000, "*** SYSTEM ERROR -10000"},
    };
    for (const Case& c : cases) {
        // The line starts as zero bytes and trimmed strips blanks only, so the comparison also
        // requires d88kernelerrorline to blank the rest of the line.
        KernelErrorLine line{};
        d88kernelerrorline(c.code, line);
        EXPECT_EQ(trimmed(line), c.line) << c.code;
    }
    // An assertion that ends the test here, because front() on an empty table would be undefined.
    ASSERT_EQ(d88kernelerrortable().size(), 195u);
    EXPECT_EQ(std::string_view(d88kernelerrortable().front()), "-9406 DDL TRIGGER FAILED");
}

// Fixture that gives each test its own empty block info and a directory for its files. At most one
// file is open in blocks at a time, the one d88_fbi describes; plain files keep their handle in
// the test.
class BlockFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = fs::path(::testing::TempDir()) / ("d88-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        d88initfbi();
    }
    void TearDown() override
    {
        // A test that stopped early may still have its blocked file open. It must be closed before
        // d88initfbi, which sets blockptr to null and would lose the only trace of it.
        if (d88_fbi.blockptr != nullptr) close(d88_fbi.hostfileno);
        fs::remove_all(dir);
        d88initfbi();
    }

    static HostFileName name(const fs::path& path)
    {
        HostFileName n{};
        // Host file names are fixed-width and blank-padded, so the rest of the array must be
        // blanks and not the zero bytes of the initialiser.
        n.fill(' ');
        const std::string s = path.string();
        std::copy(s.begin(), s.end(), n.begin());
        return n;
    }

    // Opens the file for restore in blocks of the given pages, as d88_fbi's file.
    void openBlocked(const fs::path& path, std::int16_t pages)
    {
        // Starts from the initial state so that nothing of an earlier open, such as its page
        // index, carries over into the new file.
        d88initfbi();
        d88_fbi.filename = name(path);
        d88_fbi.blocksize = pages;
        HostFileFormat format = HostFileFormat::record;
        std::int32_t recordLength = kPageSize;
        HostFileResult result = HostFileResult::ok;
        std::int16_t messageNo = 0;
        // Handle, block pointer and return text are passed as fields of d88_fbi, so the open fills
        // in what d88nextpage and d88readpage look at later.
        d88hostfileopen(rc, d88_fbi.filename, HostFileMode::vread, 1, d88_fbi.hostfileno, format,
                        recordLength, 0, pages, d88_fbi.blockptr, result, d88_fbi.returntext, messageNo);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // run on.
        ASSERT_EQ(result, HostFileResult::ok);
    }
    std::int32_t openPlain(const fs::path& path, HostFileMode mode)
    {
        HostFileFormat format = HostFileFormat::record;
        std::int32_t recordLength = kPageSize;
        std::int32_t handle = 0;
        // The block pointer is a local and the block size passed is 0, so a plain open leaves
        // d88_fbi as it was.
        std::byte* block = nullptr;
        HostFileResult result = HostFileResult::ok;
        ReturnText text{};
        std::int16_t messageNo = 0;
        d88hostfileopen(rc, name(path), mode, 0, handle, format, recordLength, 0, 0, block, result, text,
                        messageNo);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns the handle.
        EXPECT_EQ(result, HostFileResult::ok);
        return handle;
    }
    HostFileResult close(std::int32_t handle)
    {
        HostFileResult result = HostFileResult::ok;
        ReturnText text{};
        // No buffer is passed in. The close has to tell from the handle alone whether the file is
        // the one in d88_fbi and then clear blockptr itself.
        d88hostfileclose(rc, handle, 0, 0, 0, nullptr, result, text);
        return result;
    }
    // Pages whose byte 5 is their number (so none is a dummy page).
    void writePages(const fs::path& path, int n, std::string_view tail = {})
    {
        std::ofstream out(path, std::ios::binary);
        for (int k = 1; k <= n; ++k) {
            Page page{};
            page.fill('.');
            // Byte 5 differs from the '.' around it for the small counts used here, so the first
            // eight bytes are not those at the end, as they are in a page from d88makedummypage.
            page[4] = static_cast<char>(k);
            out.write(page.data(), page.size());
        }
        out << tail;
    }

    fs::path dir;
    RunContext rc{};
};

TEST_F(BlockFile, BlockSizesOneAndEightReadTheSamePages)
{
    // Ten whole pages and five more bytes. In blocks of 8 the second block holds only 2 pages and
    // the cut one; in blocks of 1 the five bytes are a block of their own. Both must end after
    // page 10.
    writePages(dir / "save", 10, "short");
    for (std::int16_t pages : {1, 8}) {
        SCOPED_TRACE(pages);
        openBlocked(dir / "save", pages);
        // page[4] is a char, which std::to_string takes as an integer, so the string collects page
        // numbers and not control characters.
        std::string seen;
        Page page{};
        while (d88readpage(rc, d88_fbi.hostfileno, d88_fbi, page)) seen += std::to_string(page[4]) + " ";
        EXPECT_EQ(seen, "1 2 3 4 5 6 7 8 9 10 ") << "the cut page at the end is no page";
        EXPECT_EQ(d88_fbi.fb_error, HostFileResult::eof);
        EXPECT_EQ(close(d88_fbi.hostfileno), HostFileResult::ok);
        EXPECT_EQ(d88_fbi.blockptr, nullptr) << "the block buffer went back with its file";
    }
}

TEST_F(BlockFile, TheReaderRefusesOtherHandlesAndUnblockedFiles)
{
    writePages(dir / "save", 2);
    // d88_fbi is still in its initial state here, so the first refusal comes from the missing
    // block buffer and not from a handle that differs.
    const std::int32_t plain = openPlain(dir / "save", HostFileMode::vread);
    EXPECT_FALSE(d88nextpage(rc, plain, d88_fbi)) << "no block buffer";
    EXPECT_EQ(d88_fbi.fb_error, HostFileResult::notok);
    // The same file is opened a second time, so the refusal that follows can depend only on the
    // handle, not on the file behind it.
    openBlocked(dir / "save", 1);
    EXPECT_FALSE(d88nextpage(rc, plain, d88_fbi)) << "another handle";
    EXPECT_EQ(d88_fbi.fb_error, HostFileResult::notok);
    // Closing another file passes nothing of the blocked file.
    EXPECT_EQ(close(plain), HostFileResult::ok);
    EXPECT_NE(d88_fbi.blockptr, nullptr);
    EXPECT_TRUE(d88nextpage(rc, d88_fbi.hostfileno, d88_fbi));
    // One page has been read, so one can be given back; the second attempt finds nothing left and
    // must report false.
    EXPECT_TRUE(d88unreadpage(rc, d88_fbi));
    EXPECT_FALSE(d88unreadpage(rc, d88_fbi));
}

TEST_F(BlockFile, LabelsAreWrittenAndReadBack)
{
    const std::int32_t out = openPlain(dir / "label", HostFileMode::voverwrite);
    LabelRecord label;
    label.text.fill(' ');
    label.length = kLabelTextLength;
    std::fill(label.text.begin(), label.text.end(), 'L');
    // Starts at -1 so that the 0 expected below must have been written by the call.
    std::int16_t messageNo = -1;
    d88writelabel(rc, out, label, messageNo);
    EXPECT_EQ(messageNo, 0);
    ASSERT_EQ(close(out), HostFileResult::ok);
    // A label takes one whole page of 4096 bytes, however short its text is. The size is read
    // after the close, when the data has reached the file.
    EXPECT_EQ(fs::file_size(dir / "label"), 4096u);

    openBlocked(dir / "label", 1);
    LabelRecord back;
    HostFileResult result = HostFileResult::notok;
    ReturnText text{};
    d88readlabel(rc, d88_fbi.hostfileno, back, result, text, messageNo);
    EXPECT_EQ(messageNo, 0);
    EXPECT_EQ(back.length, 500);
    EXPECT_EQ(back.text, label.text);

    // Length fields from the medium outside 0..500 are kept within it.
    for (std::int32_t stored : {600, -5}) {
        Page page{};
        page.fill(' ');
        label.length = stored;
        d88putlabel(page, label);
        d88getlabel(rc, page, back);
        EXPECT_EQ(back.length, stored < 0 ? 0 : 500) << stored;
    }
}

TEST_F(BlockFile, DummyPagesAreWrittenAndSkipped)
{
    const std::int32_t out = openPlain(dir / "dummies", HostFileMode::voverwrite);
    HostFileResult result = HostFileResult::notok;
    ReturnText text{};
    d88writedummy(rc, out, result, text);
    d88writedummy(rc, out, result, text);
    EXPECT_EQ(result, HostFileResult::ok);
    ASSERT_EQ(close(out), HostFileResult::ok);
    // One call writes 1048576 bytes, which is 256 pages of 4096, so the file now holds 512 dummy
    // pages.
    EXPECT_EQ(fs::file_size(dir / "dummies"), 2u * 1048576u);
    {
        std::ofstream append(dir / "dummies", std::ios::binary | std::ios::app);
        Page page{};
        page.fill('x');
        append.write(page.data(), page.size());
    }
    // Blocks of 3 do not divide 256, so the stop falls inside a block and the index shows whether
    // the reader kept its place.
    openBlocked(dir / "dummies", 3);
    d88readdummy(rc, d88_fbi.hostfileno, result, text);
    EXPECT_EQ(result, HostFileResult::ok);
    // 85 blocks make 255 pages and the 256th is the first of block 86, which leaves the index at
    // 1.
    EXPECT_EQ(d88_fbi.pageindex, 256 % 3) << "stopped after 256 even though more follow";
    // The second call takes pages 257 to 512, so page 513, the one filled with 'x', must still be
    // unread.
    d88readdummy(rc, d88_fbi.hostfileno, result, text);
    Page page{};
    ASSERT_TRUE(d88readpage(rc, d88_fbi.hostfileno, d88_fbi, page));
    EXPECT_EQ(page[0], 'x') << "the first real page is the next page read";

    Page dummy{};
    d88makedummypage(7, dummy);
    EXPECT_TRUE(d88isdummypage(dummy));
    EXPECT_EQ(dummy[0], 7);
    // The last eight bytes of a dummy page repeat its first eight.
    EXPECT_TRUE(std::equal(dummy.begin(), dummy.begin() + 8, dummy.end() - 8));
}

TEST_F(BlockFile, NoMediumIsATape)
{
    const std::int32_t out = openPlain(dir / "tape", HostFileMode::voverwrite);
    // Both results start as the opposite of what is expected, so the call must set each of them.
    // The call itself succeeds; only next says that there is no further tape.
    HostFileResult result = HostFileResult::notok;
    HostFileResult next = HostFileResult::ok;
    ReturnText text{};
    d88nexttape(rc, out, result, next, text);
    EXPECT_EQ(result, HostFileResult::ok);
    EXPECT_EQ(next, HostFileResult::notok);
    EXPECT_EQ(trimmed(text), "not a tape");
}

TEST(FileBlockInfo, InitialState)
{
    // This test has no fixture, and d88_fbi is global, so it sets the initial state itself before
    // looking at it.
    d88initfbi();
    EXPECT_EQ(d88poolsize(), 8);
    EXPECT_TRUE(d88_fbi.empty);
    EXPECT_EQ(d88_fbi.blockptr, nullptr);
    EXPECT_EQ(trimmed(d88_fbi.filename), "");
}

} // namespace
