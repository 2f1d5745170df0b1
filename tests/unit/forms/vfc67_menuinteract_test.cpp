// The action bar and its pull-downs on a fake terminal: building the bar,
// the keys of the bar and the pull-downs, mnemonic letters, the choice and
// the texts of the chosen path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../terminal/screen_fixture.h"
#include "message_numbers.h"
#include "rt.h"
#include "vin02_commonstate.h"
#include "testkit/harness.h"
#include "vdg72_values.h"
#include "vfc60_dispatch.h"
#include "vfc62_window.h"
#include "vfc67_menuinteract.h"
#include "vfc67_menus.h"

namespace {

// Terminal keys of the fake terminal's steps.
constexpr std::uint8_t kEsc = 15;
constexpr std::uint8_t kEnter = 2;
constexpr std::uint8_t kUp = 53;
constexpr std::uint8_t kDown = 54;
constexpr std::uint8_t kRight = 55;
constexpr std::uint8_t kLeft = 56;
// A step with this code also carries the typed character, as the 'f', 'v' and 'z' at the end of
// the letter steps below.
constexpr std::uint8_t kLetter = 1;

// One menu entry in short form for addDefs. A negative subMenu means the entry opens nothing, and
// key is the index of the key that choosing the entry stands for, with 0 for none.
struct Def {
    std::string text; // "-" a separator
    int subMenu = -1;
    int key = 0;
    bool enabled = true;
};

// A menu as the loader stores it ("&" marks a letter).
void addDefs(FormMenu& fm, int id, const std::vector<Def>& defs)
{
    // Takes the next free header, so the order of the addDefs calls is the order of the menus;
    // menus are told apart by menuId, not by their place.
    MenuHeader& h = fm.menus[static_cast<std::size_t>(fm.menuCount++)];
    h.menuId = static_cast<std::int16_t>(id);
    // nextEntry counts from 1. With the standard menus, menu 0 starts at entry 1 and takes four,
    // so menu 1 starts at entry 5 and menu 2 at entry 9.
    h.firstEntry = fm.nextEntry;
    h.entryCount = static_cast<std::int16_t>(defs.size());
    for (const Def& d : defs) {
        MenuEntry& e = fm.entries[static_cast<std::size_t>(fm.nextEntry++ - 1)];
        e = MenuEntry{};
        // A separator keeps the default values but still uses up an entry, so it counts in
        // entryCount and in the numbers of the entries after it.
        if (d.text == "-") continue;
        std::string t = d.text;
        if (const auto amp = t.find('&'); amp != std::string::npos) {
            // The mark goes away on the next line, so amp + 1 is the letter's position, from 1, in
            // the stored text: in "Sa&ve" amp is 2 and the v of "Save" is letter 3.
            e.mnemonic = static_cast<std::uint8_t>(amp + 1);
            t.erase(amp, 1);
        }
        // The full stops go on behind the letters, so the mnemonic position stays right, and they
        // count in textLength: "File" with a sub-menu is stored as 6 characters.
        if (d.subMenu >= 0) t += "..";
        e.textPos = fm.nextText;
        // Text positions count from 1 as well, hence the - 1 for the array index, while textPos
        // keeps the position counted from 1.
        std::copy(t.begin(), t.end(), fm.texts.begin() + (fm.nextText - 1));
        fm.nextText = static_cast<std::int16_t>(fm.nextText + t.size());
        e.textLength = static_cast<std::int16_t>(t.size());
        e.subMenu = static_cast<std::int16_t>(d.subMenu);
        e.entryKey = static_cast<std::int16_t>(d.key);
        e.enabled = d.enabled ? 1 : 0;
    }
}

// Fixture for the fake terminal: menus are written straight into the run's FormMenu and the keys
// are queued beforehand, so f67menuinteract runs to its end without waiting for input.
class MenuScreen : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        fresh();
    }
    void TearDown() override
    {
        // The machine goes before the base class takes down the screen it was working on.
        m.reset();
        ScreenTest::TearDown();
    }

    // A new run on the same screen.
    void fresh()
    {
        // The old machine is destroyed before the new one is built, and steps that an earlier
        // interaction left unread are dropped, so that they can't steer the next one.
        m.reset();
        FakeTerminal::steps.clear();
        // The module does nothing but end its block. Running it gives a ready run context, whose
        // window, menu and names are then set to their starting values by hand.
        m = std::make_unique<interp::Machine>(interp::moduleSource("control.endblock"));
        ASSERT_TRUE(m->run()) << m->loadError();
        f62windowdefaults(m->rc.formScreen.window);
        f67menuinit(m->rc.formMenu);
        // Blank names make an unset slot read as an empty string in name(), which the cases
        // without a choice rely on.
        m->rc.names.fill(blankName18());
    }

    void addMenu(int id, const std::vector<Def>& defs) { addDefs(m->rc.formMenu, id, defs); }

    // The bar requested as by its key (item n), then the steps.
    bool interact(std::vector<FakeStep> steps, int item = 1)
    {
        // All keys must be queued before the call, because the interaction reads them until the
        // menu is left or an entry is chosen.
        for (const FakeStep& s : steps) FakeTerminal::steps.push_back(s);
        FormInputState& in = m->rc.formScreen.input;
        // These three values together are the request for the bar; item is the number, from 1, of
        // the bar item to begin with.
        in.menuState = 1;
        in.menuNumber = static_cast<std::int16_t>(item);
        m->rc.formScreen.window.menuRequest = 1;
        const bool result = f67menuinteract(m->ec, m->rc);
        d72popdiscard(m->rc, 1);
        return result;
    }

    std::string name(MenuTextSlot slot) const
    {
        const Name18& n = m->rc.names[static_cast<std::size_t>(slot)];
        std::string s(n.begin(), n.end());
        // For a name of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
        // is an empty string and not an error.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::string lastKey() const
    {
        std::string s(m->rc.lastKeyName.begin(), m->rc.lastKeyName.end());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    // Menu 0 is the bar, menu 1 the pull-down of File and menu 2 the sub-menu of Recent. The key
    // indexes differ for most entries, so the ending key tells which one was chosen: 21 gives
    // CRSUP, 17 ENDKEY, 13 ENTER and 2 F2.
    void standardMenus()
    {
        addMenu(0, {{"&File", 1}, {"-"}, {"Edit", -1, 2, false}, {"Quit", -1, 17}});
        addMenu(1, {{"Open", -1, 21}, {"-"}, {"Sa&ve", -1, 13}, {"Recent", 2}});
        addMenu(2, {{"One", -1, 1}, {"Two", -1, 2}});
    }

    std::unique_ptr<interp::Machine> m;
};

TEST_F(MenuScreen, TheBarIsLaidOutWithGapsAndLetters)
{
    standardMenus();
    const MenuBar bar = f67buildbar(m->rc);
    ASSERT_TRUE(bar.exists);
    ASSERT_TRUE(bar.fits);
    // Four entries are defined, but the separator is no item of its own; it shows up only as extra
    // space.
    ASSERT_EQ(bar.count, 3);
    // From the window's column; a separator adds one column on this terminal.
    EXPECT_EQ(bar.items[0].itemPos.column, 2);
    // File starts at column 2 and is 6 wide as "File..", then come one column of gap and one for
    // the separator, which gives 10. Edit is 4 wide plus a gap, so Quit starts at 15.
    EXPECT_EQ(bar.items[1].itemPos.column, 2 + 6 + 1 + 1);
    EXPECT_EQ(bar.items[2].itemPos.column, 10 + 5);
    // The state holds the item's number, counted without separators, and is negative for a
    // disabled item: Edit is item 2 and gets -2.
    EXPECT_EQ(bar.items[0].itemState, 1);
    EXPECT_EQ(bar.items[1].itemState, -2);
    EXPECT_EQ(bar.items[2].itemState, 3);
    EXPECT_EQ(bar.items[0].letterPos, 1); // the marked F
    EXPECT_EQ(bar.items[1].letterPos, 1); // E
    EXPECT_EQ(bar.items[2].letterPos, 2); // Q is not allowed on the bar: U
    EXPECT_GE(m->rc.formScreen.window.headerRows, 1);
}

TEST_F(MenuScreen, ChoosingAnEntryEndsWithItsKeyAndThePathTexts)
{
    standardMenus();
    // ENTER opens File, the cursor moves past the separator, ENTER chooses Save.
    EXPECT_TRUE(interact({{kEnter}, {kDown}, {kEnter}}));
    EXPECT_EQ(lastKey(), "ENTER");
    // This 15 is the code that belongs to key index 13, ENTER. It is not a terminal key of the
    // fake steps, where 15 happens to be kEsc.
    EXPECT_EQ(m->rc.formScreen.input.lastKeyCode, 15);
    EXPECT_EQ(m->rc.formScreen.input.keyFromMenu, 1);
    // The names hold the texts as they were defined, with the mark and without the full stops,
    // although the menu stores "File.." and a separate letter position.
    EXPECT_EQ(name(MenuTextSlot::bar), "&File");
    EXPECT_EQ(name(MenuTextSlot::level2), "Sa&ve");
    // The chosen slot repeats the text of the deepest level reached, here level 2.
    EXPECT_EQ(name(MenuTextSlot::chosen), "Sa&ve");
    EXPECT_FALSE(m->failed()) << m->message();
    // The pull-down's screen came back and the save stack is as it was.
    EXPECT_EQ(m->rc.formScreen.saveStack.saveDepth, 0);
    EXPECT_EQ(row(3).find("Open"), std::string::npos);
}

TEST_F(MenuScreen, KeysOfTheBarAndThePullDowns)
{
    struct Case {
        const char* name;
        std::vector<FakeStep> steps;
        bool result;
        const char* key;    // the ending key's name
        const char* chosen; // system value 31
    };
    // In the second case the cursor goes up from Open to Recent, right opens menu 2, down moves to
    // Two and ENTER chooses it, key 2. In the last one, left moves from File round to Quit, which
    // has no pull-down and so is chosen at once without another ENTER.
    const std::vector<Case> cases = {
        {"CANCEL leaves without a choice", {{kEsc}}, false, "UNKNOWN", ""},
        {"ENTER, then CRSUP wraps to Recent's sub-menu",
         {{kEnter}, {kUp}, {kRight}, {kDown}, {kEnter}},
         true,
         "F2",
         "Two"},
        {"the first entry chosen: key 21", {{kEnter}, {kEnter}}, true, "CRSUP", "Open"},
        {"CRSRIGHT skips the disabled item and chooses Quit", {{kRight}, {kEnter}}, true, "ENDKEY", "Quit"},
        {"CRSRIGHT wraps around to File", {{kRight}, {kRight}, {kEnter}, {kEnter}}, true, "CRSUP", "Open"},
        {"CRSLEFT from File goes to Quit", {{kLeft}, {kEnter}}, true, "ENDKEY", "Quit"},
        {"letters choose on the bar and in the pull-down",
         {{kLetter, true, false, 0, -1, -1, 0, 'f'}, {kLetter, true, false, 0, -1, -1, 0, 'v'}},
         true,
         "ENTER",
         "Sa&ve"},
        {"a letter of no item is ignored",
         {{kLetter, true, false, 0, -1, -1, 0, 'z'}, {kEsc}},
         false,
         "UNKNOWN",
         ""},
        {"CANCEL in a pull-down leaves the menu", {{kEnter}, {kEsc}}, false, "UNKNOWN", ""},
        {"CRSLEFT in a pull-down opens the previous bar item", {{kEnter}, {kLeft}}, true, "ENDKEY", "Quit"},
    };
    for (const Case& c : cases) {
        // The cases share the screen, so each gets a new run; otherwise the names and the last key
        // of the case before could satisfy the checks.
        fresh();
        standardMenus();
        EXPECT_EQ(interact(c.steps), c.result) << c.name;
        EXPECT_EQ(lastKey(), c.key) << c.name;
        EXPECT_EQ(name(MenuTextSlot::chosen), c.chosen) << c.name;
        // An empty queue shows that the interaction read all the keys and didn't end before the
        // last one.
        EXPECT_TRUE(FakeTerminal::steps.empty()) << c.name;
        EXPECT_FALSE(m->failed()) << c.name << ": " << m->message();
    }
}

TEST_F(MenuScreen, TheMenuKeyAgainLeavesAndAnActiveKeyEndsTheInput)
{
    standardMenus();
    m->rc.fieldTable.inputCount = 1; // a form with input fields
    // Key codes count from 0, so code 11 is F12 and code 0 is F1. The conversion must give a key
    // other than 0, or the step would press nothing.
    const std::uint8_t f12 = i52codetotermkey(11);
    ASSERT_NE(f12, 0);
    EXPECT_FALSE(interact({{f12}}));
    // F1 is one of the form's keys: it leaves the menu and ends the input.
    i52addset(screenState().keyBlock.active, 0);
    // The same run is used again. The result is true although no entry was chosen, and keyFromMenu
    // 0 is what tells a key of the form from a key that came from the menu.
    EXPECT_TRUE(interact({{i52codetotermkey(0)}}));
    EXPECT_EQ(lastKey(), "F1");
    EXPECT_EQ(m->rc.formScreen.input.lastKeyCode, 0);
    EXPECT_EQ(m->rc.formScreen.input.keyFromMenu, 0);
    // The key block of the form is back.
    EXPECT_TRUE(i52inset(screenState().keyBlock.active, 0));
    // The test added code 0 to the active keys and never code 48, so the two checks would notice
    // both a key lost and a key left over from the interaction.
    EXPECT_FALSE(i52inset(screenState().keyBlock.active, 48));
}

TEST_F(MenuScreen, BarsAndPullDownsKeepTheirLimits)
{
    // Twelve bar items: the first eleven are shown; 25 entries: the first 20.
    std::vector<Def> bar;
    // The texts are "Ax", "Bx" up to "Lx", and the first item alone has a pull-down, which the
    // interaction below needs.
    for (int i = 0; i < 12; ++i)
        bar.push_back({std::string(1, static_cast<char>('A' + i)) + "x", i == 0 ? 1 : -1});
    addMenu(0, bar);
    std::vector<Def> pull;
    for (int i = 0; i < 25; ++i) pull.push_back({"E" + std::to_string(i), -1, 13});
    addMenu(1, pull);
    const MenuBar b = f67buildbar(m->rc);
    EXPECT_EQ(b.count, kBarItems);
    const PullDown p = f67buildpulldown(m->rc, 1, 2, 1, 24);
    EXPECT_EQ(p.count, kPullDownItems);
    // Going up from the first entry wraps to the 20th.
    EXPECT_TRUE(interact({{kEnter}, {kUp}, {kEnter}}));
    // The entries are named from E0, so the 20th shown is E19. Wrapping to the last one defined
    // would have given E24.
    EXPECT_EQ(name(MenuTextSlot::chosen), "E19");
}

TEST_F(MenuScreen, ASixthLevelIsNotOpened)
{
    // Bar -> 1 -> 2 -> 3 -> 4 -> 5: the entry of level 5 is chosen itself.
    addMenu(0, {{"Go", 1}});
    // Menu 1 holds L2, which opens menu 2, and so on up to menu 4 with L5. The five ENTERs take
    // Go, L2, L3, L4 and L5. Menu 5 does exist, yet L5 isn't opened but chosen, and its key 13
    // ends the input as ENTER.
    for (int id = 1; id <= 5; ++id) addMenu(id, {{"L" + std::to_string(id + 1), id + 1, 13}});
    EXPECT_TRUE(interact({{kEnter}, {kEnter}, {kEnter}, {kEnter}, {kEnter}}));
    EXPECT_EQ(name(MenuTextSlot::level2), "L2");
    EXPECT_EQ(name(MenuTextSlot::level5), "L5");
    EXPECT_EQ(name(MenuTextSlot::chosen), "L5");
    EXPECT_EQ(name(MenuTextSlot::bar), "Go");
    EXPECT_EQ(lastKey(), "ENTER");
    EXPECT_TRUE(FakeTerminal::steps.empty());
    EXPECT_EQ(m->rc.formScreen.saveStack.saveDepth, 0);
}

TEST_F(MenuScreen, MissingBarsAndBatchModeAreErrors)
{
    struct Case {
        const char* name;
        bool batch;
        std::int16_t barRow;
        bool withMenu;
        std::int32_t message;
    };
    const Case cases[] = {
        {"batch", true, 1, true, msg::kNeedsTerminal},
        {"no bar", false, 1, false, msg::kMenuBarEmpty},
        {"no item fits", false, 40, true, msg::kMenuBarNoFit},
    };
    for (const Case& c : cases) {
        fresh();
        if (c.withMenu) standardMenus();
        // Set after fresh(), which puts the window back to its defaults. Row 40 leaves no item a
        // place although the bar itself is defined.
        m->rc.formScreen.window.barRow = c.barRow;
        gCommonState->batchMode = c.batch ? 1 : 0;
        // No steps are queued, since the three errors are found without reading a key; the message
        // number in the execution context is what counts.
        interact({});
        EXPECT_EQ(m->ec.messageNumber, c.message) << c.name;
        // The common state is shared beyond this run, so batch mode must not stay on for the next
        // case or test.
        gCommonState->batchMode = 0;
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that can't be opened gives an empty string, so a golden file
// that isn't there shows up as a difference from the log.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The same interaction on the scripted terminal (TALMA_KEYS), its screen log
// compared with a golden file (TALMA_UPDATE_GOLDEN=1 writes it anew): the bar
// opened by its key, moved with the cursor keys, a pull-down opened and a
// sub-menu entry chosen by its letters.
class ScriptedMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs that go on at the same time out of each
        // other's key script and screen log.
        dir = fs::temp_directory_path() / ("talma-menu-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ::setenv("TALMA_SCREEN_LOG", (dir / "screen.log").c_str(), 1);
        RtInit(std::span<const char>(), &interrupt);
        i02initstate(gCommonState);
    }
    void TearDown() override
    {
        // The machine is destroyed while the common state still exists, and the directory goes
        // last because the script and the log lie in it.
        m.reset();
        i02freestate(gCommonState);
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        fs::remove_all(dir);
    }
    bool open(const std::string& script)
    {
        // The stream is a temporary that closes at the end of the statement, so the script is
        // completely written before i50openscreen runs.
        std::ofstream(dir / "keys") << script;
        ::setenv("TALMA_KEYS", (dir / "keys").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        if (ok != 1) return false;
        m = std::make_unique<interp::Machine>(interp::moduleSource("control.endblock"));
        if (!m->run()) return false;
        f62windowdefaults(m->rc.formScreen.window);
        f67menuinit(m->rc.formMenu);
        m->rc.names.fill(blankName18());
        return true;
    }
    fs::path dir;
    volatile std::uint8_t interrupt = 0;
    std::unique_ptr<interp::Machine> m;
};

TEST_F(ScriptedMenu, KeysAndLettersChooseFromTheBarOnTheScriptedTerminal)
{
    // RIGHT goes from File to Edit and LEFT back, DOWN opens menu 1, r takes Recent and opens menu
    // 2, and t takes Two.
    ASSERT_TRUE(open("@size 12 60\nkey RIGHT\nkey LEFT\nkey DOWN\nletter r\nletter t\n"));
    RunContext& rc = m->rc;
    // File (1), Edit, Help; menu 1 with Open, a separator and Recent (2);
    // menu 2 with One and Two.
    addDefs(rc.formMenu, 0, {{"File", 1, 13}, {"Edit", -1, 13}, {"Help", -1, 13}});
    addDefs(rc.formMenu, 1, {{"Open", -1, 13}, {"-"}, {"Recent", 2, 13}});
    addDefs(rc.formMenu, 2, {{"One", -1, 13}, {"Two", -1, 13}});
    rc.formScreen.input.menuState = 1;
    rc.formScreen.input.menuNumber = 1;
    rc.formScreen.window.menuRequest = 1;
    EXPECT_TRUE(f67menuinteract(m->ec, rc));
    EXPECT_FALSE(m->failed()) << m->message();
    auto text = [&rc](MenuTextSlot slot) {
        const Name18& n = rc.names[static_cast<std::size_t>(slot)];
        std::string s(n.begin(), n.end());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(MenuTextSlot::bar), "File");
    EXPECT_EQ(text(MenuTextSlot::level2), "Recent");
    EXPECT_EQ(text(MenuTextSlot::level3), "Two");
    EXPECT_EQ(text(MenuTextSlot::chosen), "Two");
    // Must be read here, since TearDown deletes the directory with the log.
    const std::string log = slurp(dir / "screen.log");
    // The path comes from the source file's name at build time, so the source tree has to be in
    // that place when the test runs.
    const fs::path golden = fs::path(__FILE__).parent_path() / "golden" / "menu_screen.log";
    const char* update = std::getenv("TALMA_UPDATE_GOLDEN");
    // An update run writes the log and returns without comparing; the checks of the chosen path
    // above have been made by then.
    if (update != nullptr && *update == '1') {
        std::ofstream(golden, std::ios::binary) << log;
        return;
    }
    EXPECT_EQ(log, slurp(golden));
}

} // namespace
