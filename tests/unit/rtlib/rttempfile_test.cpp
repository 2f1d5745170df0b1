/*
 * Checks that the runtime creates temporary files under TMPDIR with private permissions and a
 * random name, and that it explains its refusals. The fixture swaps TMPDIR for a fresh folder, and
 * make() runs one creation and leaves the path in name_ and the error text in text_. Both fields
 * are overwritten by the next call, so a test copies a path before it makes another file.
 */
#include "rt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::span<const char> text)
{
    std::string s(text.begin(), text.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// At most N characters are copied, and the rest of the field stays blank.
template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> field;
    field.fill(' ');
    text.copy(field.data(), N);
    return field;
}

// Each test points TMPDIR at a fresh folder and puts the old value back.
class RtTempFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because setenv below may invalidate the pointer. The optional
        // separates a variable that was not set from an empty one, so TearDown can remove it or
        // restore it.
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        // temp_directory_path reads TMPDIR itself, so this must come before the variable is
        // changed.
        std::string pattern = (fs::temp_directory_path() / "rttemp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        fs::remove_all(dir_);
    }

    bool make(std::string_view prefix)
    {
        bool ok = false;
        RtTempFile(padded<8>(prefix), name_, text_, ok);
        return ok;
    }

    fs::path dir_;
    std::optional<std::string> saved_;
    std::array<char, 64> name_{};
    std::array<char, 40> text_{};
};

TEST_F(RtTempFileTest, MakesAnEmptyPrivateFileInTmpdirUnderAnUnguessableName)
{
    const mode_t oldMask = ::umask(0); // even a permissive umask gives 0600
    ASSERT_TRUE(make("ed.")) << trimmed(text_);
    const std::string first = trimmed(name_);
    ASSERT_TRUE(make("ed.")) << trimmed(text_);
    const std::string second = trimmed(name_);
    ::umask(oldMask);

    // A successful call leaves the text blank, with no remains of an earlier error.
    EXPECT_EQ(trimmed(text_), "");
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(fs::path(path).parent_path(), dir_);
        const std::string file = fs::path(path).filename().string();
        EXPECT_EQ(file.substr(0, 3), "ed.");
        EXPECT_EQ(file.size(), 3u + 6u) << "six random characters behind the prefix";
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // Masks out the file type, leaving the nine permission bits: read and write for the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_uid, ::getuid());
    }
}

TEST_F(RtTempFileTest, WithoutTmpdirTheFileGoesToSlashTmp)
{
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(make("rttest.")) << trimmed(text_);
    const std::string path = trimmed(name_);
    EXPECT_EQ(fs::path(path).parent_path(), "/tmp");
    // This file lies outside the fixture's folder, so TearDown would not remove it.
    fs::remove(path);
}

TEST_F(RtTempFileTest, RefusesAPrefixWithAFolderAndANameLongerThan64)
{
    // A slash in the prefix could lead the file out of the temporary folder, so it is refused and
    // the name stays blank.
    EXPECT_FALSE(make("../ed."));
    EXPECT_EQ(trimmed(text_), "invalid temporary file prefix");
    EXPECT_EQ(trimmed(name_), "");

    // The folder name alone takes 60 characters; with a slash, the prefix and six random
    // characters that is 70, past the 64 of the name field whatever dir_ adds.
    const fs::path deep = dir_ / std::string(60, 'd');
    fs::create_directory(deep);
    ::setenv("TMPDIR", deep.c_str(), 1);
    EXPECT_FALSE(make("ed."));
    EXPECT_EQ(trimmed(text_), "temporary file name too long");
    // The refusal must not leave a file behind whose name the caller was never told.
    EXPECT_TRUE(fs::is_empty(deep));
}

TEST_F(RtTempFileTest, AFolderThatCannotBeWrittenGivesTheSystemsText)
{
    ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    // A TMPDIR that does not exist is an error; the call does not fall back to /tmp as it does
    // when the variable is unset.
    EXPECT_FALSE(make("ed."));
    EXPECT_EQ(trimmed(text_), "No such file or directory");
}

} // namespace
