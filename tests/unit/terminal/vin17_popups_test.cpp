// The info box, the selection popup, the start logo and the editor's prompt
// on the scripted terminal (TALMA_KEYS): what they draw, the marks typed,
// the keys that end them and a lost terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "message_numbers.h"
#include "rt.h"
#include "screen_access.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin09_messagebox.h"
#include "vin10_editor.h"
#include "vin17_selectpopup.h"
#include "vin26_logo.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"

namespace {

template <std::size_t N> std::array<char, N> padded(std::string_view text)
{
    std::array<char, N> out;
    out.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), N), out.begin());
    return out;
}

class Popups : public ::testing::Test {
public:
    std::filesystem::path dir;
    volatile std::uint8_t interrupt = 0;

    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("talma-popups-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        RtInit(std::span<const char>(), &interrupt);
        i02initstate(gCommonState);
        i52setproductname("Korval");
        // The popup's texts as the message table gives them.
        i03cachestore(msg::kSelectWaiting, padded<141>("Mark with X"));
        i03cachestore(msg::kSelectBadMark, padded<141>("X or blank only"));
        i03cachestore(msg::kSelectOneOnly, padded<141>("One entry only"));
        i03cachestore(msg::kSelectKeyLabels, padded<141>("Ok      End"));
    }
    void TearDown() override
    {
        i02freestate(gCommonState);
        ::unsetenv("TALMA_KEYS");
        std::filesystem::remove_all(dir);
    }
    bool open(const std::string& script)
    {
        std::ofstream(dir / "keys") << script;
        ::setenv("TALMA_KEYS", (dir / "keys").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        return ok == 1;
    }
    static std::string row(int r)
    {
        const ScreenState& s = screenState();
        std::string out;
        for (int c = 1; c <= s.termInfo.columns; ++c) {
            const std::uint8_t ch = s.termInfo.charBuffer[(r - 1) * s.termInfo.columns + c - 1];
            out += ch <= 2 ? ' ' : static_cast<char>(ch);
        }
        return out;
    }
    static std::uint8_t attrAt(int r, int c)
    {
        const ScreenState& s = screenState();
        return s.termInfo.attrBuffer[(r - 1) * s.termInfo.columns + c - 1];
    }
    static std::uint8_t charAt(int r, int c)
    {
        const ScreenState& s = screenState();
        return s.termInfo.charBuffer[(r - 1) * s.termInfo.columns + c - 1];
    }
};

// --- info box ------------------------------------------------------------------

TEST_F(Popups, InfoBoxIsAFramedCentredBoxThatWaitsForOneKey)
{
    ASSERT_TRUE(open("key ENTER\n"));
    i51setlayout(1, 0, 1);
    i17infobox(padded<141>("Saved."), 1);
    // 3 rows and 6 + 4 columns at column (80 - 10) div 2 and row (24 - 3) div 2.
    EXPECT_EQ(charAt(10, 35), kCornerTopLeft);
    EXPECT_EQ(charAt(12, 44), kCornerBottomRight);
    EXPECT_EQ(row(11).substr(36, 6), "Saved.");
    EXPECT_EQ(attrAt(11, 37) & kCellElement, 4);
    EXPECT_EQ(attrAt(10, 36) & kCellElement, 6) << "the frame in slot 6";
    // The areas the box made absent stay so; the popup is closed.
    EXPECT_EQ(areaRect(1, 3).top, 0);
    EXPECT_EQ(screenState().layoutDepth, 0);
    EXPECT_EQ(screenState().vtOptions.inputMode, 1);
}

TEST_F(Popups, InfoBoxOfBlanksIsFourColumnsWide)
{
    ASSERT_TRUE(open("key ENTER\n"));
    i17infobox(padded<141>(""), 1);
    EXPECT_EQ(charAt(10, 38), kCornerTopLeft);
    EXPECT_EQ(charAt(10, 41), kCornerTopRight);
}

TEST_F(Popups, InfoBoxOnANarrowScreenStaysOnIt)
{
    // A text wider than the screen: the box is clipped, never written
    // outside the arrays.
    ASSERT_TRUE(open("@size 10 20\nkey ENTER\n"));
    i17infobox(padded<141>(std::string(60, 'w')), 1);
    EXPECT_EQ(screenState().layoutDepth, 0);
    EXPECT_EQ(row(4).substr(3, 14), std::string(14, 'w'));
    EXPECT_EQ(charAt(3, 2), kCornerTopLeft);
}

// --- selection popup ---------------------------------------------------------------

class Selection : public Popups {
public:
    std::array<unsigned char, 1024> data{};
    LineBuffer entries;
    SelectionState state;
    std::uint8_t changed = 9;
    // The popup of 6 x 30 centred on 24 x 80: its inside starts at row 9,
    // column 26, so the mark of entry i is at row 8 + i, column 28.
    static constexpr int kMarkColumn = 28;
    static int markRow(int i) { return 8 + i; }

    void fill(std::initializer_list<std::string_view> lines)
    {
        entries.capacity = static_cast<std::int16_t>(data.size());
        i14initbuffer(entries);
        std::int16_t n = 0;
        for (std::string_view l : lines) {
            bool err = false;
            i14putline(data, entries, padded<kLineTextLength>(l), ++n, static_cast<std::int16_t>(l.size()),
                       err);
        }
        state.count = n;
    }
    void run(std::uint8_t centre = 1, std::int16_t row = 0, std::int16_t column = 0)
    {
        i51setlayout(1, 0, 1);
        i17selectpopup(6, 30, row, column, centre, padded<20>("Colours"), data, entries, state, changed);
    }
    std::string type(int entry, std::string_view text)
    {
        return "type " + std::to_string(markRow(entry)) + " " + std::to_string(kMarkColumn) + " " +
               std::string(text) + "\n";
    }
};

TEST_F(Selection, ALowerCaseXMarksAnEntry)
{
    ASSERT_TRUE(open(type(2, "x") + "key ENTER\n"));
    fill({"red", "green", "blue"});
    run();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(state.selected[0], 0);
    EXPECT_EQ(state.selected[1], 1);
    EXPECT_EQ(screenState().layoutDepth, 0);
}

TEST_F(Selection, WrongMarksRestoreThePreviousMarks)
{
    struct Case {
        std::string name;
        std::uint8_t single;
        std::string typed; // a script of the marks, then the key
        std::string message;
    };
    const std::vector<Case> cases{
        {"a letter other than X", 0, type(1, "a") + type(2, "x") + "key PF5\n", "X or blank only"},
        {"two marks in single choice", 1, type(1, "X") + type(3, "X") + "key ENTER\n", "One entry only"},
    };
    for (const Case& c : cases) {
        // The wrong marks, then Enter without typing leaves with the old ones.
        ASSERT_TRUE(open(c.typed + "key ENTER\n")) << c.name;
        fill({"red", "green", "blue"});
        state.selected = {};
        state.selected[2] = 1;
        state.singleChoice = c.single;
        const SelectionState before = state;
        run();
        EXPECT_EQ(state, before) << c.name;
        EXPECT_EQ(changed, 0) << c.name;
    }
}

TEST_F(Selection, TheErrorMessageStandsUntilTheNextKey)
{
    ::setenv("TALMA_SCREEN_LOG", (dir / "screen.log").c_str(), 1);
    ASSERT_TRUE(open(type(1, "q") + "key ENTER\nkey ENTER\n"));
    fill({"red", "green"});
    run();
    ::unsetenv("TALMA_SCREEN_LOG");
    std::ifstream in(dir / "screen.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto second = log.find("screen 2:");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.substr(0, second).find("X or blank only"), std::string::npos);
    EXPECT_NE(log.find("X or blank only", second), std::string::npos);
    EXPECT_NE(log.find("Colours"), std::string::npos) << "the title on the frame";
    EXPECT_NE(log.find("5=Ok"), std::string::npos) << "F1's label from message 17230";
}

TEST_F(Selection, LeavingKeysKeepTheMarks)
{
    for (const std::string key : {"ESC", "PF3", "ENDKEY"}) {
        ASSERT_TRUE(open(type(1, "X") + "key " + key + "\n")) << key;
        fill({"red", "green"});
        state.selected = {};
        run();
        EXPECT_EQ(changed, 0) << key;
        EXPECT_EQ(state.selected[0], 0) << key;
    }
    // F1 (on PF5 in the default map) takes the marks like ENTER.
    ASSERT_TRUE(open(type(1, "X") + "key PF5\n"));
    fill({"red", "green"});
    run();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(state.selected[0], 1);
}

TEST_F(Selection, EntriesAreCutAndBoxesAreInputCells)
{
    ASSERT_TRUE(open("key ESC\n"));
    i51setlayout(1, 0, 1);
    i17drawcheckbox(ScreenPos{1, 3, 1, 1}, 1);
    const int r = areaRect(1, 3).top;
    const int c = areaRect(1, 3).left;
    EXPECT_EQ(charAt(r, c), '(');
    EXPECT_EQ(charAt(r, c + 2), 'X');
    EXPECT_EQ(charAt(r, c + 4), ')');
    EXPECT_EQ(attrAt(r, c + 2), kCellFlag0 | 1) << "the mark accepts input, in slot 1";
    EXPECT_EQ(attrAt(r, c) & kCellFlag0, 0);
    EXPECT_LE(charAt(r, c + 1), kMarkInput) << "markers between the parts";

    // An entry longer than width - 7 characters is cut (the popup's
    // characters stay in the arrays after it closes).
    fill({"a very long entry that does not fit"});
    run();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(row(markRow(1)).substr(kMarkColumn + 3, 23), "a very long entry that ");
    EXPECT_EQ(row(markRow(1)).find("does"), std::string::npos);
}

TEST_F(Selection, EnterWithoutTypingAndCode38KeepTheMarks)
{
    for (const std::string script : {"key ENTER\n", "type 9 28 X\nkey 49\n"}) {
        ASSERT_TRUE(open(script));
        fill({"red", "green"});
        state.selected = {};
        state.selected[1] = 1;
        const SelectionState before = state;
        run();
        EXPECT_EQ(changed, 0) << script;
        EXPECT_EQ(state, before) << script;
    }
}

TEST_F(Selection, AClippedPopupCountsAMissingBoxAsAnError)
{
    // Eight entries in a popup of 6 rows: the last boxes are not on the
    // screen, so the marks cannot be read and nothing changes.
    ASSERT_TRUE(open(type(1, "X") + "key ENTER\nkey ESC\n"));
    fill({"1", "2", "3", "4", "5", "6", "7", "8"});
    run();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(state.selected[0], 0);
}

TEST_F(Selection, ALostTerminalEndsThePopup)
{
    ASSERT_TRUE(open(type(1, "X") + "lose\n"));
    fill({"red"});
    run();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(screenState().screenAvailable, 0);
    EXPECT_EQ(interrupt, 1);
}

// --- logo --------------------------------------------------------------------------

TEST_F(Popups, TheLogoIsCentredInAreaOne)
{
    struct Case {
        int rows, columns;
        std::int32_t top, left;
        int firstRow; // absolute row of logo line 1
    };
    const std::vector<Case> cases{
        {24, 80, 0, 0, 3},  {20, 80, -2, 0, 1}, {24, 101, 0, 10, 3}, // area 1 of 100 columns
        {12, 80, -2, 0, 1},                                          // lines below the area are not drawn
        {30, 80, 3, 0, 6},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(open("@size " + std::to_string(c.rows) + " " + std::to_string(c.columns) + "\n"));
        std::int32_t top = 99;
        std::int32_t left = 99;
        i26showlogo(padded<20>("   Talma 13.01.00   "), top, left);
        EXPECT_EQ(top, c.top) << c.rows << "x" << c.columns;
        EXPECT_EQ(left, c.left) << c.rows << "x" << c.columns;
        const int col = 2 + c.left; // column 1 of area 1 is screen column 2
        // The block letters in slot 1, the left part in slot 0.
        EXPECT_EQ(row(c.firstRow + 3).substr(col - 1 + 19, 2), "##") << c.rows << "x" << c.columns;
        EXPECT_EQ(attrAt(c.firstRow + 3, col + 19) & kCellElement, 1);
        EXPECT_EQ(attrAt(c.firstRow + 3, col + 3) & kCellElement, 0);
        EXPECT_EQ(charAt(c.firstRow, col - 1), kMarkOutput);
        const int titleRow = c.firstRow + 13;
        if (titleRow <= c.rows) {
            EXPECT_EQ(row(titleRow).substr(col - 1 + 36, 20), "   Talma 13.01.00   ");
        }
    }
}

TEST_F(Popups, TheLogoNamesTheProduct)
{
    for (const auto& [product, letters] :
         std::vector<std::pair<std::string, std::string>>{{"Korval", "##    ##"}, {"Perlan", "####### "}}) {
        i52setproductname(product);
        LogoTable table;
        i26logotable(table);
        // K and P differ in the first letter's top row (line 3, from column 20).
        EXPECT_EQ(std::string(table.lines[2].left.begin() + 19, table.lines[2].left.begin() + 27), letters)
            << product;
        // The left part is the first 18 characters of lines 1..12.
        EXPECT_EQ(std::string(table.leftParts[0].begin(), table.leftParts[0].begin() + 18),
                  std::string(table.lines[0].left.begin(), table.lines[0].left.begin() + 18));
        // Line 14 is free for the title, and no line shows a character 80.
        EXPECT_EQ(std::string(table.lines[13].left.begin() + 36, table.lines[13].left.end()),
                  std::string(4, ' '));
        EXPECT_EQ(std::string(table.lines[13].right.begin(), table.lines[13].right.begin() + 16),
                  std::string(16, ' '));
        for (const auto& line : table.lines) EXPECT_EQ(line.right[39], ' ');
    }
}

TEST_F(Popups, ThePlainLogoIsAllBright)
{
    ASSERT_TRUE(open(""));
    i26showlogoplain(padded<20>("title"));
    EXPECT_EQ(attrAt(6, 5) & kCellElement, 1);
    EXPECT_EQ(row(16).substr(37, 5), "title");
}

// --- the editor's prompt -----------------------------------------------------------------

TEST_F(Popups, PromptKeyWaitsForAnyKeyOrTheCallersKeys)
{
    struct Case {
        std::uint8_t restrict;
        std::string script;
        std::uint8_t code;
    };
    const std::vector<Case> cases{
        // Without the restrict flag the first key ends the wait, ESC too.
        {0, "key PF11\n", 4}, // program F5
        {0, "key ESC\n", kKeyCancel},
        {0, "key 17\n", kKeyEnter}, // a key without a code of its own counts as ENTER
        // With it only ENTER and the caller's keys (here F2 on PF9).
        {1, "key PF11\nkey PF9\n", 1},
        {1, "key PF11\nkey ENTER\n", kKeyEnter},
        // A lost terminal ends the wait.
        {1, "lose\n", kKeyLeaveAll},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.script));
        i51setlayout(1, 0, 1);
        auto& keys = screenState().keyBlock;
        keys.active = {};
        i52addset(keys.active, 1);
        keys.labels[1] = padded<8>("Next");
        const KeyCodeSet active = keys.active;
        EXPECT_EQ(i10promptkey(padded<12>("Choose"), padded<141>("Press a key"), c.restrict), c.code)
            << c.script;
        EXPECT_EQ(keys.active, active) << "the key block is restored";
        if (screenState().screenAvailable == 0) continue;
        EXPECT_EQ(row(1).substr(18, 6), "Choose");
        EXPECT_NE(row(24).find("Press a key"), std::string::npos);
    }
}

TEST_F(Popups, MessageBoxShowsTheMessageUnderTheExecuteLabel)
{
    i03cachestore(msg::setting::kExecuteLabel, padded<141>("EXECUTE      and more"));
    i03cachestore(msg::setting::kLoading, padded<141>("New parameter will be loaded"));
    i03cachestore(msg::setting::kDuplicateSet, padded<141>("Two sets of one name"));
    // Shown without waiting: the key of the script stays for the next call.
    ASSERT_TRUE(open("key ESC\n"));
    i51setlayout(1, 0, 1);
    EXPECT_EQ(i09messagebox(*gCommonState, msg::setting::kLoading), kKeyEnter);
    EXPECT_EQ(row(1).substr(18, 12), "EXECUTE     ");
    EXPECT_NE(row(24).find("New parameter will be loaded"), std::string::npos);
    EXPECT_EQ(screenState().vtOptions.inputMode, 1) << "the options are reset";
    EXPECT_EQ(i10promptkey(padded<12>(""), padded<141>(""), 0), kKeyCancel);
    // 17805 is shown as a blank line.
    ASSERT_TRUE(open(""));
    i51setlayout(1, 0, 1);
    EXPECT_EQ(i09messagebox(*gCommonState, msg::setting::kDuplicateSet), kKeyEnter);
    EXPECT_EQ(row(24).find("Two sets"), std::string::npos);
    EXPECT_EQ(screenState().screenAvailable, 1) << "no step was taken";
}

TEST_F(Popups, TheSampleEntriesShowTheirTexts)
{
    ::setenv("TALMA_SCREEN_LOG", (dir / "screen.log").c_str(), 1);
    ASSERT_TRUE(open("key ENTER\nkey ENTER\n"));
    i51setlayout(1, 0, 1);
    i17sampleinfobox();
    i51setlayout(1, 0, 1);
    i17samplepopup();
    ::unsetenv("TALMA_SCREEN_LOG");
    std::ifstream in(dir / "screen.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto second = log.find("screen 2:");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(log.substr(0, second).find("This is a sample text in an info box."), std::string::npos);
    EXPECT_NE(log.find("- popup -", second), std::string::npos);
    EXPECT_NE(log.find("(   ) entry 9", second), std::string::npos);
}

TEST_F(Popups, InfoBoxWithInputModeZeroOnlyShowsTheScreen)
{
    ASSERT_TRUE(open("fail\n"));
    i17infobox(padded<141>("Working"), 0);
    // One terminal call that returned at once; the box is closed again.
    EXPECT_EQ(screenState().layoutDepth, 0);
    EXPECT_EQ(row(11).substr(35, 7), "Working");
}

} // namespace
