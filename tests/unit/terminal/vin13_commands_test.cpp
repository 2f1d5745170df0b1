/*
 * Runs editor commands through i13execcommand and checks text, view, clipboard, files and messages
 * afterwards. run() builds a new command line for each call, while text_, state_ and display_ live
 * on, so the steps of a test build on each other and their order matters. The command line that
 * comes back tells the outcome: empty after a command that was carried out, unchanged after one
 * that was refused or failed. The SYSEDIT tests replace the editor program by small shell scripts,
 * which shows what the program receives and how its result gets back into the text.
 */
#include "vin13_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "editor_fixture.h"
#include "vin16_history.h"

namespace {

namespace fs = std::filesystem;

// Adds run() to the editor fixture. It clears the error flag and the message before each command,
// so a check never sees those of an earlier one.
class EditorCommands : public EditorTest {
protected:
    // Executes a command line; the command line afterwards.
    std::string run(std::string_view line, std::uint8_t restricted = 0)
    {
        command_ = commandLine(line);
        display_.pendingError = 0;
        state_.views[0].message.fill(' ');
        std::uint8_t key = 15;
        i13execcommand(area(), text_, state_, display_, command_, key, restricted);
        return commandText(command_);
    }
    CommandLine command_{};
};

TEST_F(EditorCommands, UnacceptedCommandsGoBackToTheCallerUnchanged)
{
    setText({"a"});
    // VI, RAND and VED are known to the recognition table but are not carried out here, so they
    // return like unknown and ambiguous words. The caller tells them apart from finished commands
    // by commandAccepted.
    for (const std::string_view line : {"VI x", "RAND", "VED", "B", "RE", "HELP", "BOTTOMS"}) {
        EXPECT_EQ(run(line), line);
        EXPECT_EQ(display_.commandAccepted, 0) << line;
    }
    gCommonState->settings.prefix = PrefixKind::No;
    EXPECT_EQ(run("SWITCH"), "SWITCH");
    EXPECT_EQ(display_.commandAccepted, 0);
    // Restricted mode: viewing commands only.
    EXPECT_EQ(run("CHANGE /a/b/", 1), "CHANGE /a/b/");
    EXPECT_EQ(display_.commandAccepted, 0);
    // An accepted command sets the flag and empties the command line, in restricted mode too.
    EXPECT_EQ(run("TOP", 1), "");
    EXPECT_EQ(display_.commandAccepted, 1);
    EXPECT_EQ(line(1), "a");
}

TEST_F(EditorCommands, Scrolling)
{
    setText(numbered(50));
    EditorView& v = state_.views[0];
    run("+5");
    EXPECT_EQ(v.firstLine, 6);
    // Without a number a page less one line is scrolled: 6 + 9 = 15.
    run("+");
    EXPECT_EQ(v.firstLine, 15); // a page less one line (10 body rows)
    run("DOWN 3");
    EXPECT_EQ(v.firstLine, 18);
    run("-2");
    EXPECT_EQ(v.firstLine, 16);
    run("UP 20");
    EXPECT_EQ(v.firstLine, 1);
    EXPECT_TRUE(shows(17205));
    run("BOTTOM");
    EXPECT_EQ(v.firstLine, 41); // line 50 in the last body row
    run("DOWN 9999");
    EXPECT_EQ(v.firstLine, 10000);
    run("TOP");
    EXPECT_EQ(v.firstLine, 1);
    // With 80 columns visible, 62 is the last first column that still fills the window: 141 - 80 +
    // 1.
    v.width = 141;
    run("RIGHT");
    EXPECT_EQ(v.firstColumn, 62);
    run("LEFT");
    EXPECT_EQ(v.firstColumn, 1);
    EXPECT_EQ(run("UP 5x"), "UP 5x");
    EXPECT_TRUE(shows(17006));
}

TEST_F(EditorCommands, SearchForwardBackwardAndTheRememberedHit)
{
    setText({"one abc", "two", "abc three abc", "four"});
    EditorView& v = state_.views[0];
    EXPECT_EQ(run("/abc"), "");
    EXPECT_EQ(display_.foundLine, 1);
    EXPECT_EQ(display_.foundColumn, 5);
    EXPECT_EQ(v.markedLine, 1);
    run("/abc/");
    EXPECT_EQ(display_.foundLine, 3);
    EXPECT_EQ(display_.foundColumn, 1);
    run("/abc");
    EXPECT_EQ(display_.foundColumn, 11);
    run("-/abc");
    EXPECT_EQ(display_.foundLine, 3);
    EXPECT_EQ(display_.foundColumn, 1);
    run("-/abc");
    EXPECT_EQ(display_.foundLine, 1);
    // The remembered hit is on the page: shown again, with 17210.
    EXPECT_EQ(run("-/abc"), "");
    EXPECT_TRUE(shows(17210));
    EXPECT_EQ(display_.foundLine, 1);
    // Not in the text: 17210 and the command line kept for correction.
    EXPECT_EQ(run("/ABC"), "/ABC");
    EXPECT_TRUE(shows(17210));
    EXPECT_EQ(display_.pendingError, 1);
    EXPECT_EQ(display_.errorCursor, ErrorCursor::commandEnd);
}

TEST_F(EditorCommands, ChangeCountsAndItsErrors)
{
    setText({"banana", "xaxa", "abc"});
    // The two stars stand for all lines and all occurrences in each of them.
    EXPECT_EQ(run("CHANGE /a/b/ * *"), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"bbnbnb", "xbxb", "bbc"}));
    EXPECT_TRUE(shows(17212));
    EXPECT_EQ(state_.textChanged, 1);

    setText({"xaxa", "x"});
    // Without counts one occurrence in one line is changed; an empty new text deletes it.
    run("CHANGE /x//");
    EXPECT_EQ(lines(), (std::vector<std::string>{"axa", "x"})); // the first x of the first line
    run("CH /a/AA/ 2 1");
    EXPECT_EQ(lines(), (std::vector<std::string>{"AAxa", "x"}));
    run("REPLACE //> /");
    EXPECT_EQ(line(1), "> AAxa"); // an empty old inserts at column 1

    for (const std::string_view bad :
         {"CHANGE /x/", "CHANGE x/y/", "CHANGE ///", "CHANGE /q/r/", "CHANGE /a/b/ 0", "CHANGE /a/b/ 1 0"}) {
        EXPECT_EQ(run(bad), bad);
        EXPECT_TRUE(shows(17012)) << bad;
        EXPECT_EQ(display_.pendingError, 1) << bad;
    }

    // A change that would pass the view width is not made.
    state_.views[0].width = 30;
    // 28 + 1 characters become 28 + 3 = 31, one more than the view width of 30. The line stays
    // whole and is not cut.
    setText({std::string(28, 'a') + "x"});
    run("CHANGE /x/yyy/");
    EXPECT_TRUE(shows(17012));
    EXPECT_EQ(line(1), std::string(28, 'a') + "x");
}

TEST_F(EditorCommands, RecallWithAnEmptyAndAFullHistory)
{
    setText(numbered(30));
    // With nothing to recall both commands give an empty line and no failure.
    EXPECT_EQ(run("="), "");
    EXPECT_EQ(run("=="), "");
    run("+5");
    run("DOWN 2");
    // "=" only brings a line back without running it, and each further "=" goes one line back. As
    // run() starts with a new command line every time, the place in the history is kept outside
    // it.
    EXPECT_EQ(run("="), "DOWN 2");
    EXPECT_EQ(run("="), "+5");
    // Fill the history past its 255 bytes: the oldest lines go.
    for (int i = 0; i < 20; ++i) run("DOWN " + std::to_string(i % 3 + 1) + std::string(20, ' ') + "x");
    run("TOP");
    run("+4");
    EXPECT_EQ(state_.views[0].firstLine, 5);
    run("==");
    EXPECT_EQ(state_.views[0].firstLine, 9); // +4 again
    EXPECT_EQ(run("="), "+4");
}

TEST_F(EditorCommands, PutAndGetWithHostFiles)
{
    setText(numbered(20));
    // APP creates the file if there is none, and the second call adds to it.
    run("PUT 'my file.txt' APP");
    run("PUT 'my file.txt' APP");
    std::string all;
    for (const auto& l : numbered(20)) all += l + "\n";
    EXPECT_EQ(content("my file.txt"), all + all);
    EXPECT_TRUE(shows(17211));

    run("PUT part 3 2");
    EXPECT_EQ(content("part"), "line 3\nline 4\n");
    // A number in front of the name takes at most two digits, so 123 means 12 lines into a file
    // named "3".
    run("PUT 123");
    EXPECT_EQ(content("3"), all.substr(0, all.find("line 13")));
    // Here the digit is followed by a letter without a blank, so the whole word is the name and
    // all lines are written.
    run("PUT 1x");
    EXPECT_EQ(content("1x"), all);
    run("PUT 2 two");
    EXPECT_EQ(content("two"), "line 1\nline 2\n");
    EXPECT_EQ(run("PUT 'open"), "PUT 'open");
    EXPECT_TRUE(shows(17007));

    // An empty line is written as one blank.
    setText({"a", "", "b"});
    run("PUT blanks");
    EXPECT_EQ(content("blanks"), "a\n \nb\n");

    // GET: before the first line shown; first and count; tabs expanded; long
    // records split at the view width.
    setText({"top", "bottom"});
    write("in.txt", "r1\n\tr2\nr3\n" + std::string(70, 'w') + "\n");
    state_.views[0].firstLine = 2;
    run("GET in.txt 2 1");
    EXPECT_EQ(lines(), (std::vector<std::string>{"top", "        r2", "bottom"}));
    state_.views[0].width = 30;
    state_.views[0].firstLine = 1;
    // Without a count the records from the fourth to the end are read. 70 characters at a view
    // width of 30 give lines of 30, 30 and 10.
    run("GET in.txt 4");
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(30, 'w'), std::string(30, 'w'),
                                                 std::string(10, 'w'), "top", "        r2", "bottom"}));
    EXPECT_EQ(state_.textChanged, 1);

    // The file has 4 records, so starting at the ninth finds nothing.
    run("GET in.txt 9");
    EXPECT_TRUE(shows(17009));
    run("GET missing.txt");
    EXPECT_TRUE(shows(17008));
    EXPECT_NE(message().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(text_.count, 6);

    // A folder cannot be written: 17008 with the system's text, the cursor
    // at column 11 of the command line.
    fs::create_directory("folder");
    EXPECT_EQ(run("PUT folder"), "PUT folder");
    EXPECT_TRUE(shows(17008));
    EXPECT_NE(message().find("Is a directory"), std::string::npos);
    EXPECT_EQ(display_.errorColumn, 11);
}

TEST_F(EditorCommands, PutAndGetWithTheClipboard)
{
    setText(numbered(20));
    run("PUT 12");
    EXPECT_EQ(state_.clipboard.count, 12);
    // A second PUT replaces the clipboard: 10 lines are in it, not 22.
    run("PUT");
    EXPECT_EQ(state_.clipboard.count, 10); // the body rows
    state_.views[0].firstLine = 3;
    run("GET");
    EXPECT_EQ(text_.count, 30);
    EXPECT_EQ(line(3), "line 1");
    EXPECT_EQ(line(13), "line 3");
}

TEST_F(EditorCommands, PresentationCommands)
{
    UserSettings& s = gCommonState->settings;
    s.prefix = PrefixKind::Left;
    display_.visibleColumns = 75;
    display_.firstTextColumn = 6;
    // With the prefix on the right the text starts at column 1; on the left it starts at 6, behind
    // the prefix columns.
    run("SWITCH");
    EXPECT_EQ(s.prefix, PrefixKind::Right);
    EXPECT_EQ(display_.firstTextColumn, 1);
    EXPECT_EQ(s.changed, 1);
    run("SW");
    EXPECT_EQ(s.prefix, PrefixKind::Left);
    // Wrapping is refused while a prefix area is shown; RED removes the area and gives its 5
    // columns back to the text, 75 + 5 = 80.
    run("WRAP ON");
    EXPECT_TRUE(shows(17017));
    EXPECT_EQ(state_.wrapMode, 0);
    run("RED");
    EXPECT_EQ(s.prefix, PrefixKind::No);
    EXPECT_EQ(display_.visibleColumns, 80);
    run("wrap on");
    EXPECT_EQ(state_.wrapMode, 1);
    EXPECT_TRUE(shows(17217));
    // While lines are wrapped there is nothing to scroll sideways, so RIGHT only reports the wrap
    // state, as WRAP without an argument does.
    run("RIGHT");
    EXPECT_TRUE(shows(17217));
    run("WRAP");
    EXPECT_TRUE(shows(17217));
    // Bringing the prefix area back also ends wrapping, since the two exclude each other.
    run("XEDIT");
    EXPECT_EQ(s.prefix, PrefixKind::Left);
    EXPECT_EQ(display_.visibleColumns, 75);
    EXPECT_EQ(state_.wrapMode, 0);
    run("WRAP");
    EXPECT_TRUE(shows(17218));
    run("NUMBER");
    EXPECT_EQ(s.lineNumbers, 1);
    run("NU");
    EXPECT_EQ(s.lineNumbers, 0);
}

TEST_F(EditorCommands, ResetSplittAndJoin)
{
    setText({"hello world", "next"});
    display_.currentLine = 1;
    display_.currentColumn = 7;
    // Column 7 is the first character of the new line, so the blank in column 6 stays at the end
    // of the old one.
    run("SPLITT");
    EXPECT_EQ(lines(), (std::vector<std::string>{"hello ", "world", "next"}));
    display_.currentLine = 2;
    display_.currentColumn = 9;
    // The next line starts at the cursor column 9; "world" has 5 characters, so 3 blanks fill the
    // gap.
    run("JOIN");
    EXPECT_EQ(lines(), (std::vector<std::string>{"hello ", "world   next"}));
    display_.currentLine = 1;
    display_.currentColumn = 2;
    run("JOIN"); // a column inside the text: directly behind it
    EXPECT_EQ(lines(), (std::vector<std::string>{"hello world   next"}));
    display_.currentLine = 0;
    run("SPLITT");
    EXPECT_EQ(text_.count, 1);
    // Cleared first, because the earlier commands may have set it; the check below is about RESET
    // alone.
    state_.textChanged = 0;
    run("RESET");
    EXPECT_EQ(text_.count, 0);
    EXPECT_EQ(state_.textChanged, 1);
}

TEST_F(EditorCommands, PrintBufferFramesTheTextAndCloses)
{
    const fs::path queue = dir_ / "queue";
    fs::create_directory(queue);
    ::setenv("TALMA_PRINT_DIR", queue.c_str(), 1);
    setText({"first", "", "third"});
    std::array<char, 40> title{};
    title.fill(' ');
    std::string("My text").copy(title.data(), title.size());
    std::uint8_t ok = 0;
    std::array<char, 40> libraryText{};
    i13printbuffer(area(), text_, title, 0, ok, libraryText);
    EXPECT_EQ(ok, 1);
    i13printbuffer(area(), text_, title, 1, ok, libraryText);
    EXPECT_EQ(ok, 1);
    ::unsetenv("TALMA_PRINT_DIR");
    // ASSERT rather than EXPECT, because the next statement reads the first entry of the folder
    // and needs one to exist. Both calls end up in a single print file.
    ASSERT_EQ(std::distance(fs::directory_iterator(queue), fs::directory_iterator()), 1);
    const std::string printed = content(fs::directory_iterator(queue)->path());
    EXPECT_NE(printed.find("My text"), std::string::npos);
    // Unlike PUT, printing keeps an empty line empty.
    EXPECT_NE(printed.find("first\n\nthird"), std::string::npos) << printed;
    EXPECT_NE(printed.find("-----"), std::string::npos);
}

// ---- SYSEDIT ------------------------------------------------------------------------------

class SystemEditor : public EditorCommands {
protected:
    void SetUp() override
    {
        EditorCommands::SetUp();
        // The environment belongs to the whole process, so the old value is kept for TearDown. The
        // optional tells a variable that was not set from one that was empty.
        if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
        // A folder name that the shell would split or end a quote at.
        tmp_ = dir_ / "t m'p";
        fs::create_directory(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override
    {
        if (oldTmp_) {
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EditorCommands::TearDown();
    }
    // An editor script: records the file it got and its mode, then runs body.
    void editor(std::string_view body)
    {
        const fs::path script = dir_ / "ed.sh";
        write(script, "#!/bin/sh\necho \"$1\" > " + (dir_ / "seen").string() + "\nstat -c %a \"$1\" >> " +
                          (dir_ / "seen").string() + "\n" + std::string(body) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        setEditor(script.string());
    }
    // Blank-fills the setting and copies at most its size, so a longer path would be cut and name
    // another program.
    void setEditor(std::string_view word)
    {
        auto& setting = gCommonState->settings.sysEditor;
        setting.fill(' ');
        word.copy(setting.data(), setting.size());
    }
    // The file the editor got and its mode.
    std::pair<std::string, std::string> seen()
    {
        const std::string s = content(dir_ / "seen");
        const auto nl = s.find('\n');
        return {s.substr(0, nl), s.substr(nl + 1, s.find('\n', nl + 1) - nl - 1)};
    }
    bool tmpEmpty() { return fs::is_empty(tmp_); }

    fs::path tmp_;
    std::optional<std::string> oldTmp_;
};

TEST_F(SystemEditor, TheEditedFileReplacesTheText)
{
    setText({"alpha", "beta"});
    editor("printf 'one\\n\\ttwo\\n' > \"$1\"");
    std::uint8_t ok = 0;
    CommandLine c = commandLine("SYSEDIT");
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "        two"}));
    EXPECT_EQ(state_.textChanged, 1);
    const auto [file, mode] = seen();
    // The temporary file lies in TMPDIR even though that name holds a blank and a quote, and only
    // the owner may read or write it.
    EXPECT_EQ(fs::path(file).parent_path(), tmp_);
    EXPECT_EQ(fs::path(file).filename().string().substr(0, 3), "ed.");
    EXPECT_EQ(mode, "600");
    EXPECT_TRUE(tmpEmpty()) << "the temporary file is removed";

    // Through the command line, and with an empty text and an empty file.
    setText({});
    editor("printf 'new\\n' > \"$1\"");
    EXPECT_EQ(run("SYSEDIT"), "");
    EXPECT_EQ(lines(), std::vector<std::string>{"new"});
    // An empty file from an editor that ended normally is a valid result and empties the text.
    editor(": > \"$1\"");
    run("SY");
    EXPECT_EQ(text_.count, 0);
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(SystemEditor, AFailingEditorKeepsTheText)
{
    setText({"keep", "me"});
    std::uint8_t ok = 0;
    CommandLine c{};
    // The file is changed, but exit code 3 makes the result void: junk is not read back. ok stays
    // 1, since it tells only that the editor was started.
    editor("echo junk > \"$1\"; exit 3");
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_EQ(ok, 1); // it ran
    EXPECT_EQ(lines(), (std::vector<std::string>{"keep", "me"}));
    EXPECT_TRUE(shows(17208));
    EXPECT_TRUE(tmpEmpty());

    // The name passes the check for a plain program name, so the failure comes from starting it.
    setEditor("no-such-editor-here");
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_EQ(ok, 0); // the caller falls back to the full-screen editor
    EXPECT_TRUE(shows(17208));
    EXPECT_NE(message().find("command not found"), std::string::npos);
    EXPECT_EQ(lines(), (std::vector<std::string>{"keep", "me"}));
    EXPECT_TRUE(tmpEmpty());

    // A read-back that does not fit the text: the text stays whole.
    editor("i=0; while [ $i -lt 600 ]; do echo \"a longer line $i\"; i=$((i+1)); done > \"$1\"");
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_TRUE(shows(17004));
    EXPECT_EQ(lines(), (std::vector<std::string>{"keep", "me"}));
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(SystemEditor, AFileThatCannotBeWrittenKeepsTheTextAndRunsNothing)
{
    setText({"keep"});
    editor("echo ran > " + (dir_ / "ran").string());
    ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    // Starts at 1, so the 0 expected below has to come from the call.
    std::uint8_t ok = 1;
    CommandLine c{};
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(shows(17008));
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
    EXPECT_EQ(lines(), std::vector<std::string>{"keep"});
}

TEST_F(SystemEditor, OnlyAPlainProgramNameRuns)
{
    setText({"keep"});
    std::uint8_t ok = 1;
    CommandLine c{};
    // Each word but the empty one holds a blank or a character with a meaning to the shell. If one
    // were run as a command line, the file "pwned" would appear in the current folder.
    for (const std::string_view word :
         {"", "vi -x", "touch${IFS}pwned", "ed;touch pwned", "$(touch pwned)"}) {
        setEditor(word);
        i13systemedit(area(), text_, state_, display_, c, ok);
        EXPECT_EQ(ok, 0) << word;
        EXPECT_TRUE(shows(17208)) << word;
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(lines(), std::vector<std::string>{"keep"});
    // The default names no program here: the full-screen editor is used.
    setEditor("NOTEPAD");
    i13systemedit(area(), text_, state_, display_, c, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"keep"});
}

} // namespace
