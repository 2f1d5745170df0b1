// A text, an EditorState and the EditorDisplay of view 1 for the tests of
// the editor's commands and prefix line commands, with a CommonState and no
// screen; the tests run in a fresh folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "editor_state.h"
#include "rt.h"
#include "vin02_commonstate.h"
#include "vin10_editor.h"
#include "vin14_linebuffer.h"

// Prepares the state that editor commands work on and offers helpers to fill the text, read it
// back and look at messages and files. SetUp builds the common state, the folder, the editor state
// and the line buffer in that order; TearDown leaves and deletes the folder and frees the common
// state. Lines are stored in area_ and described by text_, so the two belong together in calls to
// the line buffer. Line numbers start at 1.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The common state comes first because RtFilesInit takes its host file pool.
        i02initstate(gCommonState);
        bool ok = false;
        RtFilesInit(16, gCommonState->hostFilePool, ok);
        // mkdtemp replaces the six X in place, so it needs a writable string, and the name is
        // taken over into dir_ after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "editor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The old folder is remembered before the change, so that TearDown can return to it.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        i10initeditor(state_);
        // The capacity is the 2048 bytes of area_. It is set once here; setText initialises the
        // buffer again without setting it.
        text_.capacity = static_cast<std::int16_t>(area_.size());
        i14initbuffer(text_);
        display_.bodyRows = 10;
        display_.bodyColumns = 80;
        display_.visibleColumns = 80;
        display_.viewNumber = 1;
        display_.windowNumber = 1;
    }
    void TearDown() override
    {
        // The process leaves the folder before it is removed, so the next test does not start in a
        // folder that is gone.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        i02freestate(gCommonState);
    }

    void setText(const std::vector<std::string>& lines)
    {
        i14initbuffer(text_);
        // A failed assertion in put ends that call of put but not this loop.
        for (std::size_t i = 0; i < lines.size(); ++i) put(static_cast<std::int16_t>(i + 1), lines[i]);
    }
    void put(std::int16_t n, std::string_view s)
    {
        // The text is padded with blanks, while the length passed on is that of s. The text must
        // therefore not be longer than an EditorLine.
        EditorLine line{};
        line.fill(' ');
        s.copy(line.data(), line.size());
        bool err = false;
        i14putline(area(), text_, line, n, static_cast<std::int16_t>(s.size()), err);
        ASSERT_FALSE(err);
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (std::int16_t n = 1; n <= text_.count; ++n) out.push_back(line(n));
        return out;
    }
    std::string line(std::int16_t n)
    {
        EditorLine l{};
        std::int16_t length = 0;
        bool err = false;
        i14getline(area(), text_, l, n, length, err);
        // The result has the stored length, without the blanks that pad the rest of the line.
        return {l.data(), static_cast<std::size_t>(length)};
    }
    std::vector<std::string> numbered(int n, std::string_view stem = "line ")
    {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(std::string(stem) + std::to_string(i));
        return out;
    }

    // The text has to fit into the command line's array, because the length is taken from s and
    // not from what was copied.
    static CommandLine commandLine(std::string_view s)
    {
        CommandLine c;
        s.copy(c.text.data(), c.text.size());
        c.length = static_cast<std::int16_t>(s.size());
        return c;
    }
    static std::string commandText(const CommandLine& c)
    {
        // A negative length counts as 0; converted to size_t it would become a huge number.
        return {c.text.data(), static_cast<std::size_t>(std::max<std::int16_t>(c.length, 0))};
    }
    std::string message() const
    {
        std::string m(state_.views[0].message.begin(), state_.views[0].message.end());
        // For a message of blanks the search returns npos, and npos + 1 wraps to 0, which gives an
        // empty string.
        return m.substr(0, m.find_last_not_of(' ') + 1);
    }
    // The number that a message without a text in the catalog shows.
    bool shows(int number) const { return message().find(std::to_string(number)) != std::string::npos; }

    static std::string content(const std::filesystem::path& path)
    {
        // Binary mode keeps line ends as they are stored, so tests can compare exact bytes.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::filesystem::path& path, std::string_view bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    LineArea area() { return LineArea(area_); }

    std::filesystem::path dir_;
    std::filesystem::path old_;
    std::array<unsigned char, 2048> area_{};
    LineBuffer text_{};
    EditorState state_{};
    EditorDisplay display_{};
};
