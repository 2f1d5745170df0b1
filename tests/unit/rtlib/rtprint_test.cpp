/*
 * Checks the runtime's print jobs by running open, line and close and comparing the bytes that end
 * up in the file. A fixture gives each test its own temporary folder with a queue inside, and its
 * helpers turn strings into the blank-padded fields the Rt calls take. Each call leaves its
 * outcome in a flag and a 40-character text, which the helpers keep in text_ for the checks. The
 * open job is state of the library, not of the fixture, so a job has to be closed before the next
 * one can be opened.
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

// Text longer than N is cut to N, and shorter text is followed by blanks; no terminating zero is
// added.
template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> field;
    field.fill(' ');
    text.substr(0, N).copy(field.data(), N);
    return field;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// the empty string.
std::string trimmed(const std::array<char, 40>& text)
{
    std::string s(text.data(), text.size());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A fresh folder as the print queue of each test.
class RtPrint : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // modifiable string.
        std::string pattern = (fs::temp_directory_path() / "rtprint-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("TALMA_PRINT_DIR", (dir_ / "queue").c_str(), 1);
        fs::create_directory(dir_ / "queue");
    }
    void TearDown() override
    {
        bool ok = false;
        // Comes before the folder is removed and matters for later tests too: a job still open
        // would make their RtPrintOpen fail with "a print job is already open".
        RtPrintClose(0, text_, ok); // a job a failed test left open
        ::unsetenv("TALMA_PRINT_DIR");
        fs::remove_all(dir_);
    }

    bool open(std::string_view destination)
    {
        bool ok = false;
        RtPrintOpen(padded<64>(destination), text_, ok);
        return ok;
    }
    // The length passed is that of the text before padding, so blanks at the end of the text
    // count: "a   " goes in as length 4 with a 256-character field.
    bool line(std::string_view text, std::int32_t control)
    {
        bool ok = false;
        const auto field = padded<256>(text);
        RtPrintLine(field, static_cast<std::int16_t>(text.size()), control, text_, ok);
        return ok;
    }
    bool close()
    {
        bool ok = false;
        RtPrintClose(1, text_, ok);
        return ok;
    }
    std::vector<fs::path> queued() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_ / "queue")) files.push_back(entry.path());
        // directory_iterator promises no order, so the paths are sorted to give a stable list.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path dir_;
    std::array<char, 40> text_{};
};

struct ControlCase {
    const char* name;
    std::vector<std::pair<std::string_view, std::int32_t>> lines; // text, carriage control
    std::string_view bytes;
};

// Carriage control becomes line feeds, form feeds and carriage returns.
TEST_F(RtPrint, CarriageControlAsBytes)
{
    // Controls 1 to 3 put that many line feeds before the text, 0 stays on the current line, 4
    // starts a page, and close ends the last line. For a/0, b/3, c/2 this gives a, three feeds, b,
    // two feeds, c and the closing feed. The carriage return of an overprint appears only when the
    // line already holds something.
    const std::vector<ControlCase> cases = {
        {"first line on line one", {{"a", 0}, {"b", 1}}, "a\nb\n"},
        {"advance before the line", {{"a", 0}, {"b", 3}, {"c", 2}}, "a\n\n\nb\n\nc\n"},
        {"a job that starts with an advance", {{"a", 1}}, "\na\n"},
        {"overprint the current line", {{"abc", 0}, {"__", 0}}, "abc\r__\n"},
        {"new page", {{"a", 0}, {"b", 4}, {"c", 1}}, "a\n\fb\nc\n"},
        {"a new page first in the job is the top of the form", {{"a", 4}}, "a\n"},
        {"trailing blanks are not written", {{"a   ", 0}, {"   ", 1}, {"b", 1}}, "a\n\nb\n"},
        {"a blank line over nothing writes nothing", {{" ", 0}, {"x", 0}}, "x\n"},
    };
    for (const ControlCase& c : cases) {
        const fs::path file = dir_ / "out.txt";
        // A job to a literal path appends, so the output of the previous case would otherwise
        // stand in front of this one.
        fs::remove(file);
        ASSERT_TRUE(open(file.string())) << c.name << ": " << trimmed(text_);
        for (const auto& [text, control] : c.lines) ASSERT_TRUE(line(text, control)) << c.name;
        ASSERT_TRUE(close()) << c.name;
        EXPECT_EQ(contents(file), c.bytes) << c.name;
    }
}

TEST_F(RtPrint, TheQueueGetsANewFilePerJob)
{
    for (std::string_view destination : {"prn", "", "PRN"}) {
        ASSERT_TRUE(open(destination)) << trimmed(text_);
        EXPECT_EQ(trimmed(text_), "");
        // The text written tells the three jobs apart afterwards, as the file names do not show
        // which destination was used.
        ASSERT_TRUE(line(destination.empty() ? "blank" : destination, 0));
        ASSERT_TRUE(close());
    }
    const std::vector<fs::path> files = queued();
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> texts;
    for (const fs::path& f : files) {
        EXPECT_EQ(f.extension(), ".txt");
        EXPECT_EQ(f.filename().string().rfind("talma-", 0), 0u) << f;
        texts.push_back(contents(f));
    }
    // The files come in name order, which need not be job order. Sorted by byte value, capitals
    // come first: PRN, blank, prn.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"PRN\n", "blank\n", "prn\n"}));
}

TEST_F(RtPrint, ALiteralPathIsWrittenBehindWhatItHolds)
{
    const fs::path file = dir_ / "report.lst";
    // The temporary stream is closed at the end of this statement, so the old content is in the
    // file before the job opens it.
    std::ofstream(file) << "old\n";
    ASSERT_TRUE(open(file.string()));
    ASSERT_TRUE(line("new", 1));
    ASSERT_TRUE(close());
    // Control 1 counts in the new job as well: its line feed follows the one that ends "old",
    // which leaves an empty line between the two texts.
    EXPECT_EQ(contents(file), "old\n\nnew\n");
    EXPECT_TRUE(queued().empty());
}

TEST_F(RtPrint, RefusalsAndTheirTexts)
{
    // Nothing open.
    EXPECT_FALSE(line("x", 1));
    EXPECT_EQ(trimmed(text_), "no print job open");
    EXPECT_FALSE(close());
    EXPECT_EQ(trimmed(text_), "no print job open");

    // No queue folder.
    ::unsetenv("TALMA_PRINT_DIR");
    EXPECT_FALSE(open("prn"));
    EXPECT_EQ(trimmed(text_), "no print queue (set TALMA_PRINT_DIR)");
    ::setenv("TALMA_PRINT_DIR", (dir_ / "missing").c_str(), 1);
    EXPECT_FALSE(open("prn"));
    EXPECT_EQ(trimmed(text_), "No such file or directory");

    // A folder is no file; a zero byte is no name.
    EXPECT_FALSE(open(dir_.string()));
    EXPECT_EQ(trimmed(text_), "Is a directory");
    // Built by hand as a, zero byte, b, then blanks. Read as a C string the name would end after
    // "a", so this checks that the whole field is looked at.
    std::array<char, 64> zero = padded<64>("a");
    zero[1] = '\0';
    zero[2] = 'b';
    // Starts as true, so the check below passes only if the call itself clears the flag.
    bool ok = true;
    RtPrintOpen(zero, text_, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(trimmed(text_), "invalid printer name");

    // One job at a time; a bad control or length is refused and writes nothing.
    const fs::path file = dir_ / "one.txt";
    ASSERT_TRUE(open(file.string()));
    EXPECT_FALSE(open((dir_ / "two.txt").string()));
    EXPECT_EQ(trimmed(text_), "a print job is already open");
    // 5 and -1 lie just outside the accepted controls 0 to 4.
    EXPECT_FALSE(line("x", 5));
    EXPECT_EQ(trimmed(text_), "invalid carriage control");
    EXPECT_FALSE(line("x", -1));
    const auto field = padded<256>("x");
    // Called directly because line() takes the length from its text and cannot pass a negative
    // one.
    RtPrintLine(field, -1, 1, text_, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(trimmed(text_), "invalid line length");
    ASSERT_TRUE(line("kept", 0));
    ASSERT_TRUE(close());
    // The job survives the refusals, and the file shows that none of the refused lines left a byte
    // in it.
    EXPECT_EQ(contents(file), "kept\n");
    EXPECT_FALSE(fs::exists(dir_ / "two.txt"));
}

// The length is limited to the size of the span: 300 for a field of three characters writes just
// "abc".
TEST_F(RtPrint, ALengthPastTheLineTakesTheLine)
{
    const fs::path file = dir_ / "long.txt";
    ASSERT_TRUE(open(file.string()));
    const std::array<char, 3> text{'a', 'b', 'c'};
    bool ok = false;
    RtPrintLine(text, 300, 0, text_, ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(close());
    EXPECT_EQ(contents(file), "abc\n");
}

TEST_F(RtPrint, AWriteErrorIsReported)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Opening this device works and writing to it fails with ENOSPC. The failure is expected from
    // the line call already, so the text has to reach the system there and not wait in a buffer
    // until close.
    ASSERT_TRUE(open("/dev/full"));
    EXPECT_FALSE(line("lost", 0));
    EXPECT_EQ(trimmed(text_), "No space left on device");
    close();
}

} // namespace
