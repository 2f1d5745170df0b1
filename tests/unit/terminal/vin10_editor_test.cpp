// The full-screen editor on the scripted terminal (TALMA_KEYS,
// TALMA_SCREEN_LOG): entry checks, paging, top and bottom, marks and blocks
// with the clipboard, the print toggle, two views, browse mode, the
// maximum-lines check and a lost terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message_numbers.h"
#include "rt.h"
#include "screen_access.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin10_editor.h"
#include "vin14_linebuffer.h"
#include "vin15_clipboard.h"
#include "vin16_history.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"

namespace {

// The whole file as one string, bytes unchanged. A file that cannot be opened gives an empty
// string, which the searches below treat as text not found.
std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A text of up to 2048 bytes in its own area.
struct Text {
    // The capacity is in bytes and goes to both parts: the storage, and the descriptor that does
    // the counting. They belong together and have to be replaced together.
    explicit Text(std::int16_t capacity = 2048)
        : data(static_cast<std::size_t>(capacity))
        , buffer{capacity}
    {
    }
    std::vector<unsigned char> data;
    LineBuffer buffer;
    // Made anew from the vector at each call, so it also fits after a test has assigned another
    // Text with a larger area.
    LineArea area() { return LineArea(data); }
    // Appends by writing to line number count + 1. The text is copied into an EditorLine without a
    // length check, so it must not be longer than that type.
    void add(const std::string& line)
    {
        EditorLine t{};
        t.fill(' ');
        std::copy(line.begin(), line.end(), t.begin());
        bool err = false;
        i14putline(area(), buffer, t, static_cast<std::int16_t>(buffer.count + 1),
                   static_cast<std::int16_t>(line.size()), err);
        if (line.empty() || err) {
            // An empty line in the middle: stored as one blank.
            t[0] = ' ';
            i14putline(area(), buffer, t, static_cast<std::int16_t>(buffer.count + 1), 1, err);
        }
    }
    std::string line(std::int16_t n)
    {
        EditorLine t{};
        t.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i14getline(area(), buffer, t, n, length, err);
        return err ? "<none>" : std::string(t.data(), static_cast<std::size_t>(length));
    }
};

// Gives each test a directory for its key script, screen log and print files, a fresh common state
// and an initialised editor. A test fills the text, calls open with the script and then edit, and
// looks at the text, the state and the logged screens.
class Editor : public ::testing::Test {
public:
    std::filesystem::path dir;
    // RtInit gets the address of this byte, so it has to live as long as the fixture.
    volatile std::uint8_t interrupt = 0;
    EditorState state{};
    CommandLine command{};
    Text text;

    void SetUp() override
    {
        // Process number and test name keep runs at the same time from sharing a key script or a
        // log.
        dir = std::filesystem::temp_directory_path() /
              ("talma-editor-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ::setenv("TALMA_SCREEN_LOG", (dir / "screen.log").c_str(), 1);
        ::setenv("TALMA_PRINT_DIR", dir.c_str(), 1);
        RtInit(std::span<const char>(), &interrupt);
        i02initstate(gCommonState);
        i52setproductname("Korval");
        // Without a prefix area the text begins in screen column 2; the columns in the scripts
        // below count on that.
        gCommonState->settings.prefix = PrefixKind::No;
        i10initeditor(state);
    }
    void TearDown() override
    {
        // Printed before the directory is removed, as the log of a failed test would otherwise be
        // lost.
        if (HasFailure()) std::cout << log();
        i02freestate(gCommonState);
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        ::unsetenv("TALMA_PRINT_DIR");
        std::filesystem::remove_all(dir);
    }
    // Opens the scripted screen; the editor's keys are there as with an open
    // session.
    void open(const std::string& script)
    {
        // The stream is a temporary and is closed at the end of this statement, so the script is
        // complete on disk before the screen is opened.
        std::ofstream(dir / "keys") << script;
        ::setenv("TALMA_KEYS", (dir / "keys").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        ASSERT_EQ(ok, 1);
        gCommonState->sessionOpen[1] = 1;
        // The caller's keys: F9 ends the editor.
        i52addset(screenState().keyBlock.active, kKeyF9);
        for (std::int16_t n :
             {msg::kEdAtTop, msg::kEdAtEnd, msg::kEdClipFilled, msg::kEdBlockCut, msg::kEdClipNotFilled,
              msg::kEdLinesCut, msg::kEdMaxLines, msg::kEdPrintedByKey, msg::kEdPrintClosed, msg::kEdNoBlock,
              msg::kEdClipEmpty, msg::kEdKeyLabels, msg::kEdWrapWithPrefix, msg::kEdNoRoom}) {
            // The texts are made from the numbers, so a test can look for MSG17205 whatever the
            // real wording is. The & in the text for the maximum is the place where the editor
            // puts the value.
            const std::string t = "MSG" + std::to_string(n) + (n == msg::kEdMaxLines ? " max &" : "");
            i03cachestore(n, std::span<const char>(t.data(), t.size()));
        }
    }
    std::uint8_t edit()
    {
        std::uint8_t key = 0;
        i10edit(text.area(), text.buffer, state, command, key);
        return key;
    }
    std::string log() { return slurp(dir / "screen.log"); }
    // Screen block n (1-based) of the log.
    std::string screen(int n)
    {
        const std::string all = log();
        // The colon belongs to the search: without it "screen 1" would also be found in "screen
        // 10".
        const std::string head = "screen " + std::to_string(n) + ":";
        const auto at = all.find(head);
        // An empty string stands for a screen that was never drawn, which one test uses to show
        // that the editor had ended.
        if (at == std::string::npos) return {};
        const auto next = all.find("screen " + std::to_string(n + 1) + ":", at);
        return all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
    void lines(int n)
    {
        for (int i = 1; i <= n; ++i) text.add("line " + std::to_string(i));
    }
};

// Screen rows: 1 title, 2 separator, 3..20 body, 22 message, 23 command.
// Body row r is screen row r + 2; text column c is screen column c + 1.
// The layer line of screen row r in a 24-row block.
std::string layerRow(const std::string& block, int r)
{
    std::istringstream in(block);
    std::string line;
    // The count is tested before the read, so the loop stops with the wanted line still in the
    // string.
    for (int i = 0; i <= 24 + r && std::getline(in, line);) ++i;
    return line;
}

bool shows(const std::string& block, const std::string& what)
{
    return block.find(what) != std::string::npos;
}

TEST_F(Editor, PagesDownAndUpAndGoesToBottomAndTop)
{
    // The body has 18 rows and a page moves 17 lines, so one line stays in view: the top goes 1,
    // 18, 35 and back. Screen n + 1 is the answer to key n of the script; keys 41 and 40 are
    // bottom and top.
    lines(50);
    open("key PGDN\nkey PGDN\nkey PGUP\nkey PGUP\nkey 41\nkey 40\nkey PF3\n");
    edit();
    EXPECT_TRUE(shows(screen(2), "\n line 18 "));
    EXPECT_TRUE(shows(screen(3), "\n line 35 "));
    EXPECT_TRUE(shows(screen(4), "\n line 18 "));
    // From line 18 of an 18-row body the view goes to line 1 with 17205.
    EXPECT_TRUE(shows(screen(5), "\n line 1 "));
    EXPECT_TRUE(shows(screen(5), "MSG17205"));
    EXPECT_TRUE(shows(screen(6), "\n line 50 "));
    EXPECT_TRUE(shows(screen(7), "\n line 1 "));
}

TEST_F(Editor, CutsWideLinesOnEntryInAPopupOfTheViewWidth)
{
    text.add(std::string(100, 'x'));
    // The width of the view sets the limit: 100 characters become 60. The popup about it is the
    // first screen logged, before any key is read.
    state.views[0].width = 60;
    open("key PF3\n");
    edit();
    EXPECT_EQ(text.line(1), std::string(60, 'x'));
    EXPECT_TRUE(shows(screen(1), "MSG17013"));
    EXPECT_EQ(state.textChanged, 1);
}

TEST_F(Editor, MaximumLinesKeepsTheEditorUntilTheTerminalIsGone)
{
    lines(12);
    state.views[0].maximumLines = 10;
    // Leaving twice: each time 17018 with the maximum in four positions;
    // the end of the script loses the terminal and the loop ends.
    open("key PF3\nkey PF3\n");
    // Twelve lines against a maximum of 10, so neither PF3 is accepted. Ending with kKeyLeaveAll
    // shows that the loop does not run on once the script is empty.
    EXPECT_EQ(edit(), kKeyLeaveAll);
    // 17018 with the maximum; line 11 in the middle of the body.
    EXPECT_TRUE(shows(screen(2), "MSG17018 max   10"));
    EXPECT_TRUE(shows(screen(2), "\n line 2 "));
    // Entry and two refusals make three screens; a fourth would mean that the editor went on
    // without a terminal.
    EXPECT_EQ(screen(4), "");
}

TEST_F(Editor, TypingReplacesTheVisibleColumnsAndTrimsTrailingBlanks)
{
    lines(3);
    open("type 3 2 hello\ntype 4 7  \ntype 6 2 new\nkey ENTER\nkey PF3\n");
    edit();
    EXPECT_EQ(text.line(1), "hello1");
    EXPECT_EQ(text.line(2), "line");
    EXPECT_EQ(text.line(4), "new");
    EXPECT_EQ(state.textChanged, 1);
}

TEST_F(Editor, MarkCopyAndPasteTwoCopies)
{
    lines(5);
    // Mark line 2, copy through line 3, paste twice before line 5.
    open("cursor 4 2\nkey 34\ncursor 5 2\nkey 32\ncursor 7 2\ntype 23 7 2\nkey 33\nkey PF3\n");
    edit();
    EXPECT_TRUE(shows(screen(3), "MSG17209"));
    const std::vector<std::string> want{"line 1", "line 2", "line 3", "line 4", "line 2",
                                        "line 3", "line 2", "line 3", "line 5"};
    ASSERT_EQ(text.buffer.count, static_cast<std::int16_t>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(text.line(static_cast<std::int16_t>(i + 1)), want[i]);
    EXPECT_EQ(state.clipboard.count, 2);
    // Width 0 stands for whole lines. Mark and copy were both given in the first text column; a
    // different column at the end makes a rectangle, as in the next test.
    EXPECT_EQ(state.clipboardWidth, 0);
}

TEST_F(Editor, CutAndPasteARectangle)
{
    for (int i = 0; i < 3; ++i) text.add("abcdefgh");
    // Mark line 1 column 3, cut to line 3 column 6: columns 3-5.
    open("cursor 3 4\nkey 34\ncursor 5 7\nkey 39\ncursor 3 2\nkey 33\nkey PF3\n");
    edit();
    EXPECT_TRUE(shows(screen(3), "MSG17200"));
    EXPECT_EQ(state.clipboardWidth, 3);
    for (std::int16_t n = 1; n <= 3; ++n) EXPECT_EQ(text.line(n), "cdeabfgh");
}

TEST_F(Editor, AFullClipboardLeavesTheCutBlockInPlace)
{
    // The usual 2048 bytes could not hold 20 lines of 120 characters, so the text needs a larger
    // area than the clipboard has.
    text = Text(4000);
    for (int i = 1; i <= 20; ++i) text.add(std::string(120, static_cast<char>('a' + i % 26)));
    // Mark line 1, cut through line 20: 20 x 122 bytes do not fit 2048.
    open("cursor 3 2\nkey 34\ncursor 22 2\nkey PGDN\ncursor 5 2\nkey 39\nkey PF3\n");
    edit();
    // 20 x 122 = 2440 bytes are needed. The cut deletes nothing unless the whole block went into
    // the clipboard, and a part already copied is dropped again.
    EXPECT_EQ(text.buffer.count, 20);
    EXPECT_EQ(state.clipboard.count, 0);
    EXPECT_TRUE(shows(screen(4), "MSG17010"));
}

TEST_F(Editor, PrintToggleThenClose)
{
    lines(3);
    open("key 50\nkey 50\nkey PF3\n");
    edit();
    EXPECT_TRUE(shows(screen(2), "MSG17213"));
    EXPECT_TRUE(shows(screen(3), "MSG17214"));
    std::string printed;
    // The name of the print file is not fixed here, so everything in the directory except the two
    // files of the fixture is taken as print output.
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        if (f.path().filename() != "keys" && f.path().filename() != "screen.log") printed += slurp(f.path());
    }
    EXPECT_NE(printed.find("line 3"), std::string::npos);
}

TEST_F(Editor, TwoViewsInTwoWindows)
{
    Text other;
    text.add("alpha");
    other.add("beta");
    CommandLine second{};
    open("key PF3\n");
    std::uint8_t key = 0;
    // Each view has its own text and command line, while the editor state with the clipboard is
    // shared.
    i10edittwo(text.area(), text.buffer, other.area(), other.buffer, state, command, second, key);
    // PF3 of the script arrives as kKeyF9, the key that open made active for the caller.
    EXPECT_EQ(key, kKeyF9);
    const std::string s = screen(1);
    EXPECT_TRUE(shows(s, " alpha"));
    EXPECT_TRUE(shows(s, " beta"));
    EXPECT_EQ(screenState().windowCount, 1); // one window again on exit
}

TEST_F(Editor, BrowseModePagesToTheEnd)
{
    lines(30);
    // The paste key changes nothing in the read-only browse.
    EditorLine one{};
    one.fill('p');
    bool err = false;
    // The clipboard is filled first. With an empty one the paste would add nothing in any case,
    // and the unchanged count would prove nothing.
    i15clipput(state, one, 1, 5, 1, err);
    open("key PGDN\nkey 33\nkey PF3\n");
    std::uint8_t key = 0;
    i10viewtext(text.area(), text.buffer, state, command, key, 1);
    EXPECT_EQ(text.buffer.count, 30);
    EXPECT_EQ(key, kKeyF9);
    // Browsing stops at the last full page: 30 - 18 + 1 = 13 is on top, where the plain step of 17
    // would have given 18.
    EXPECT_TRUE(shows(screen(2), "\n line 13 "));
    EXPECT_TRUE(shows(screen(2), "MSG17206"));
    // Read-only: no input cells in the body.
    EXPECT_EQ(layerRow(screen(2), 3).find('i'), std::string::npos);
    // The command line stays open for input while the body is closed.
    EXPECT_NE(layerRow(screen(2), 23).find('i'), std::string::npos);
}

TEST_F(Editor, DrawOnceMakesNoTerminalCall)
{
    lines(2);
    open("");
    std::uint8_t key = 7;
    // The last argument 0 draws without waiting for a key. The 7 put in before must survive, as no
    // key was read.
    i10viewtext(text.area(), text.buffer, state, command, key, 0);
    EXPECT_EQ(key, 7);
    EXPECT_EQ(screenState().screenAvailable, 1);
    EXPECT_EQ(log().find("screen 1:"), std::string::npos);
}

TEST_F(Editor, BatchModeReturnsAtOnce)
{
    gCommonState->batchMode = 1;
    std::uint8_t key = 7;
    // No screen was opened, so the editor has to return before it touches the terminal. The second
    // call repeats this with a preset key, since edit hides whether the key was written.
    edit();
    i10edit(text.area(), text.buffer, state, command, key);
    EXPECT_EQ(key, 7);
}

TEST_F(Editor, AnUnacceptedCommandEndsWithEnterAndIsInTheHistory)
{
    lines(2);
    open("type 23 7 VI x\nkey ENTER\n");
    // ENTER alone does not end the editor, as the typing test shows. Here a command the editor
    // does not carry out is on the line, so it is handed to the caller together with the key.
    EXPECT_EQ(edit(), kKeyEnter);
    EXPECT_EQ(std::string(command.text.data(), static_cast<std::size_t>(command.length)), "VI x");
    CommandLine recalled{};
    bool found = false;
    i16historyprev(recalled, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(recalled.text.data(), static_cast<std::size_t>(recalled.length)), "VI x");
}

TEST_F(Editor, WrapWithAPrefixAreaIsTurnedOff)
{
    lines(2);
    gCommonState->settings.prefix = PrefixKind::Left;
    state.wrapMode = 1;
    open("key PF3\n");
    edit();
    // The prefix area wins over wrapping. The editor settles this on entry, so the message and the
    // ==== area are both on the first screen.
    EXPECT_EQ(state.wrapMode, 0);
    EXPECT_TRUE(shows(screen(1), "MSG17017"));
    EXPECT_TRUE(shows(screen(1), "\n ==== line 1"));
}

TEST_F(Editor, ValueKeysScrollAndTheLineKeysMoveTheCursor)
{
    lines(30);
    open("value 70 5\nvalue 70 -10\ncursor 3 2\nkey 73\nkey 72\nkey PF3\n");
    // The caller lets the terminal send its value keys.
    i52addset(screenState().keyBlock.active, kKeyValue1);
    i52addset(screenState().keyBlock.active, kKeyValue2);
    edit();
    EXPECT_TRUE(shows(screen(2), "\n line 6 "));
    EXPECT_TRUE(shows(screen(3), "\n line 1 "));
    EXPECT_TRUE(shows(screen(3), "MSG17205"));
    // End of line: behind "line 1"; first column: back to column 1.
    EXPECT_TRUE(shows(screen(4), "cursor 3,8 "));
    EXPECT_TRUE(shows(screen(5), "cursor 3,2 "));
}

TEST_F(Editor, ReadsTheCommandLine)
{
    open("type 23 7 TOP\nkey ENTER\n");
    i51setlayout(1, 1, 1); // the caller's layout and keys
    i52addset(screenState().keyBlock.active, kKeyEnter);
    command = CommandLine{};
    std::uint8_t key = 0;
    i10readcmdline(state, command, key, 1, 1);
    EXPECT_EQ(key, kKeyEnter);
    // The text is only returned. TOP is a word for the caller here, as no editor is running to act
    // on it.
    EXPECT_EQ(std::string(command.text.data(), static_cast<std::size_t>(command.length)), "TOP");
}

TEST(EditorServices, PreloadsItsMessagesAndConvertsNothingBetweenEqualCodes)
{
    MessageNumberList list;
    i10loadmessages(list);
    EXPECT_GT(list.count, 0);
    EXPECT_NE(std::find(list.numbers.begin(), list.numbers.end(), msg::kEdKeyLabels), list.numbers.end());
    Text text;
    text.add("abc");
    // A copy of the whole area, so a changed byte outside the stored line would be noticed as
    // well.
    const auto before = text.data;
    CommonState* state = nullptr;
    i02initstate(state);
    i10convertcode(text.area(), text.buffer, 3, 3);
    EXPECT_EQ(text.data, before);
    i02freestate(state);
}

} // namespace
