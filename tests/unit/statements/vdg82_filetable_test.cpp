// The file table's own operations (lookup, the open set, closing all but a
// set, the run's end, the text line) and the text conversion of group 27.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "rt.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"

namespace {

Name18 name18(std::string_view text)
{
    Name18 n = blankName18();
    std::copy(text.begin(), text.end(), n.begin());
    return n;
}

class FileTableTest : public ExprTest {
protected:
    void SetUp() override
    {
        ExprTest::SetUp();
        d82initfiles(rc);
        dir = ::testing::TempDir();
    }

    // Opens a host file for writing into entry k (1-based) under the identifier.
    void openEntry(int k, std::string_view identifier, const std::string& file)
    {
        std::array<char, 64> name{};
        name.fill(' ');
        std::copy(file.begin(), file.end(), name.begin());
        HostFileFormat format = HostFileFormat::plaintext;
        std::int32_t recordLength = 4096;
        std::int32_t fileNo = 0;
        std::byte* block = nullptr;
        HostFileResult result = HostFileResult::ok;
        std::array<char, 40> text{};
        RtFileOpen(name, HostFileMode::voverwrite, 0, fileNo, format, recordLength, 0, 0, block, result,
                   text);
        ASSERT_EQ(result, HostFileResult::ok);
        rc.files.entries[static_cast<std::size_t>(k - 1)] = FileEntry{name18(identifier), 2, fileNo, 0, 0};
    }

    std::string dir;
};

TEST_F(FileTableTest, LookupSkipsFreeEntriesAndBlankIdentifiers)
{
    // A free entry keeps stale fields: it must not be found by them.
    rc.files.entries[0] = FileEntry{name18("A"), 2, 77, 1, 0};
    EXPECT_EQ(d82findfile(rc, name18("A")), nullptr);
    EXPECT_EQ(d82findfile(rc, blankName18()), nullptr);
    openEntry(2, "A", dir + "ft_a.txt");
    openEntry(5, "A", dir + "ft_b.txt");
    EXPECT_EQ(d82findfile(rc, name18("A")), &rc.files.entries[4]) << "the highest-numbered entry wins";
    EXPECT_EQ(d82findfile(rc, blankName18()), nullptr);
    d82closerunfiles(ec, rc);
}

TEST_F(FileTableTest, ClosesAllButASetAndEverythingAtTheRunsEnd)
{
    openEntry(1, "ONE", dir + "ft_1.txt");
    openEntry(3, "THREE", dir + "ft_3.txt");
    openEntry(4, "FOUR", dir + "ft_4.txt");
    EXPECT_EQ(d82openentries(rc).to_string(), "00001101");
    std::bitset<kFileEntries> keep;
    keep[2] = true;
    d82closeallbut(ec, rc, keep);
    EXPECT_EQ(d82openentries(rc).to_string(), "00000100");
    EXPECT_TRUE(rc.files.entries[0].identifier == blankName18());

    // The run's end closes the rest, and what the file buffered is written.
    const std::int32_t fileNo = rc.files.entries[2].fileNo;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileWrite(fileNo, std::string_view("kept"), result, text);
    d82closerunfiles(ec, rc);
    EXPECT_EQ(d82openentries(rc).none(), true);
    std::ifstream in(dir + "ft_3.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "kept");
    RtFileWrite(fileNo, std::string_view("late"), result, text);
    EXPECT_EQ(result, HostFileResult::notok) << "the file number is closed";
}

TEST(FileTextLine, FortyCharactersAColonAndTheName)
{
    std::array<char, 40> text{};
    text.fill(' ');
    std::copy_n("No such file", 12, text.begin());
    const MessageLine line = d82textline(text, name18("DATA"));
    const std::string s(line.begin(), line.end());
    EXPECT_EQ(s.substr(0, 41), std::string("No such file") + std::string(28, ' ') + ":");
    EXPECT_EQ(s.substr(41, 18), "DATA              ");
    EXPECT_EQ(s.find_first_not_of(' ', 59), std::string::npos);
}

// --- group 27 ---------------------------------------------------------------------

class EditTextTest : public ExprTest {
protected:
    // Runs sub-function 1 on the bytes and returns argument 1 afterwards.
    std::string convert(const std::string& bytes, std::int16_t subfunction = 1)
    {
        HeapStatus status = HeapStatus::ok;
        Handle args = d70alloc(rc, 1, BlockType::array, status);
        Handle value = bytes.empty() ? kNullHandle
                                     : d70newvalue(rc, bytes, static_cast<std::int32_t>(bytes.size()),
                                                   BlockType::string, status);
        d70setelement(rc, args, 1, value);
        d81sysedittext(ec, rc, args, subfunction, 1);
        const std::string out = describe(d70element(rc, args, 1));
        d70release(rc, args);
        return out;
    }
};

TEST_F(EditTextTest, StoredLinesGetDigitHeaders)
{
    using namespace std::string_literals;
    // "abc" indented by 2, then "de": entry length (header and text), indent, text.
    const std::string stored = "\x05\x02"s + "abc" + "\x04\x00"s + "de";
    EXPECT_EQ(convert(stored), "s:009002abc008000de");
    EXPECT_EQ(convert("009002abc008000de"), "s:009002abc008000de") << "already in digit form";
    EXPECT_EQ(convert(stored, 2), "s:" + stored) << "other sub-functions do nothing";
    EXPECT_EQ(convert("\x09\x00"s + "ab"), "null") << "a damaged buffer becomes empty";
    EXPECT_EQ(ec.errorFlag, 0);
}

TEST_F(EditTextTest, AResultLongerThanAStringIsARuntimeError)
{
    using namespace std::string_literals;
    // 8,184 one-character lines are 24,552 bytes; with six-byte headers they
    // would be 57,288.
    std::string stored;
    for (int i = 0; i < 8184; ++i) stored += "\x03\x00x"s;
    convert(stored);
    EXPECT_EQ(ec.messageNumber, 16021);
}

} // namespace
