// Menu definitions loaded from a form's code into the FormMenu, group 31,
// the mnemonic letters and the operations nothing else calls.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common_state.h"
#include "message_numbers.h"
#include "testkit/harness.h"
#include "vfc67_menuinteract.h"
#include "vfc67_menus.h"

namespace {

using interp::Machine;

// A form that loads the menu chain at label `defs` and ends; `menus` holds
// the definitions (after the end of the code).
std::string menuModule(const std::string& literals, const std::string& menus, const std::string& before = "")
{
    // The definitions stand behind control.endblock, so they are never run as code; menu.load
    // reads them as data from the offset that load.int and menu.defoffset have set. `before` puts
    // extra instructions ahead of the load.
    return ".module KORVAL TEST MAIN\n.kind form\n.frame 4\n" + literals + before +
           "load.int defs\nmenu.defoffset\nmenu.load\ncontrol.endblock\n" + menus;
}

// The words of one entry with a text literal: the sub-menu id (-1 none),
// the key index (0 none), enabled (1, 0 false, -1 by a block that yields
// true) and a description literal (empty none).
std::string entry(const std::string& text, int subMenu = -1, int key = 0, int enabled = 1,
                  const std::string& desc = "")
{
    // The first word 1 tells an entry from a separator. In the optional parts that follow, 0 means
    // the part is there and 1 that it is left out: a sub-menu 2 is written as "0 2", no sub-menu
    // as "1".
    std::string s = ".word 1\n";
    s += subMenu >= 0 ? ".word 0 " + std::to_string(subMenu) + "\n" : ".word 1\n";
    s += key > 0 ? ".word 0 " + std::to_string(key) + "\n" : ".word 1\n";
    // The text is no plain value but a small block that loads a literal, and its control.endblock
    // hands control back to the loader.
    s += ".word 0\nload.lit " + text + "\ncontrol.endblock\n";
    // An enabled entry may simply leave this part out. The values 0 and -1 write a block instead,
    // whose result decides: load.null disables the entry and load.true enables it.
    if (enabled == 1) s += ".word 1\n";
    if (enabled == 0) s += ".word 0 0\nload.null\ncontrol.endblock\n";
    if (enabled == -1) s += ".word 0 0\nload.true\ncontrol.endblock\n";
    s += desc.empty() ? ".word 1\n" : ".word 0 0\nload.lit " + desc + "\ncontrol.endblock\n";
    return s;
}

// A separator is this one word and has none of the parts of an entry. The constant must stay above
// kMenus, which uses it while the file's globals are initialized in order.
const std::string kSeparator = ".word 0\n";

// A definition: its label, id, the label of the next one (empty: the last)
// and its entries.
std::string definition(const std::string& label, int id, const std::string& next,
                       const std::vector<std::string>& entries)
{
    // The definition begins with menu.def and its id. The link to the next one is written as a
    // control.iffalse whose target is the next label; without it the chain ends here.
    std::string s = label + ": menu.def " + std::to_string(id) + "\n";
    if (!next.empty()) s += "control.iffalse " + next + "\n";
    // The count includes separators and must match the entries that follow, as the loader has
    // nothing else that marks the end of the list.
    s += "menu.items " + std::to_string(entries.size()) + "\n";
    for (const std::string& e : entries) s += e;
    return s;
}

const std::string kLiterals = R"(file: .literal "&File"
edit: .literal "Ed&it"
open: .literal "Open"
desc: .literal "Change the text"
)";

// Bar: File (pull-down 1), a separator, Edit (key 13, disabled, with a
// description); pull-down 1: Open (key 21).
const std::string kMenus =
    definition("defs", 0, "pull", {entry("file", 1), kSeparator, entry("edit", -1, 13, 0, "desc")}) +
    definition("pull", 1, "", {entry("open", -1, 21, -1)});

// Fixture that runs a module from its source text and then looks at the menu tables of the run.
// What menu(), at() and text() look at belongs to the machine, so references don't outlive the
// next run().
class Menus : public ::testing::Test {
protected:
    void run(const std::string& source, std::uint8_t order = 2)
    {
        machine.reset();
        machine = std::make_unique<Machine>(source, interp::RunOptions{64 * 1024, 64 * 1024, order});
        // Set between building the machine and running it. With batch mode off, the menu
        // instructions end with the message about cursor keys, as a test below shows.
        gCommonState->batchMode = 1;
        // The assertion covers loading and starting alone. An error during the run is kept in the
        // machine, so the tests ask failed() or messageNumber() themselves.
        ASSERT_TRUE(machine->run()) << machine->loadError();
    }
    const FormMenu& menu() const { return machine->rc.formMenu; }
    // Positions count from 1. Call this for entries with a text: a separator has position 0, which
    // would begin before the table.
    std::string text(const MenuEntry& e) const
    {
        return std::string(menu().texts.begin() + (e.textPos - 1),
                           menu().texts.begin() + (e.textPos - 1 + e.textLength));
    }
    // Takes the entry number from 1, as firstEntry and nextEntry count, and not an array index.
    const MenuEntry& at(int n) const { return menu().entries[static_cast<std::size_t>(n - 1)]; }
    std::unique_ptr<Machine> machine;
};

TEST_F(Menus, TheChainLoadsMenusEntriesTextsAndDescriptions)
{
    run(menuModule(kLiterals, kMenus));
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormMenu& m = menu();
    EXPECT_EQ(m.menuCount, 2);
    EXPECT_EQ(m.menus[0].menuId, 0);
    EXPECT_EQ(m.menus[0].firstEntry, 1);
    // File, the separator and Edit make three, so the second menu's first entry is number 4 and
    // the next free one is 5.
    EXPECT_EQ(m.menus[0].entryCount, 3);
    EXPECT_EQ(m.menus[1].menuId, 1);
    EXPECT_EQ(m.menus[1].firstEntry, 4);
    EXPECT_EQ(m.menus[1].entryCount, 1);
    EXPECT_EQ(m.nextEntry, 5);
    // "&File" with a sub-menu: the mark leaves the text, two full stops join it.
    EXPECT_EQ(text(at(1)), "File..");
    EXPECT_EQ(at(1).mnemonic, 1);
    EXPECT_EQ(at(1).subMenu, 1);
    EXPECT_EQ(at(1).enabled, 1);
    EXPECT_EQ(at(2).textPos, 0);
    EXPECT_EQ(at(2).textLength, 0);
    EXPECT_EQ(text(at(3)), "Edit");
    // In "Ed&it" the mark stands before the i, which is letter 3 of the stored "Edit".
    EXPECT_EQ(at(3).mnemonic, 3);
    EXPECT_EQ(at(3).entryKey, 13);
    EXPECT_EQ(at(3).subMenu, -1);
    // This entry is disabled by its block with load.null, while Open further down is enabled by
    // one with load.true.
    EXPECT_EQ(at(3).enabled, 0);
    // Descriptions lie in the same table as the texts and are found in the same way, by a position
    // from 1 and a length.
    EXPECT_EQ(std::string(m.texts.begin() + (at(3).descPos - 1),
                          m.texts.begin() + (at(3).descPos - 1 + at(3).descLength)),
              "Change the text");
    EXPECT_EQ(at(4).entryKey, 21);
    EXPECT_EQ(at(4).enabled, 1);
    // The texts, descriptions and enabled conditions were worked out by blocks that load values,
    // so an empty stack shows that the loader took each of them off again.
    EXPECT_EQ(machine->stack(), "");
    EXPECT_TRUE(machine->heapSound());
    // The definitions are found by id in the chain, at their entry count.
    bool hasText = false;
    // The result is the menu's place counted from 1: id 1 is the second menu and gives 2. That
    // leaves 0 free for an id that isn't there, and hasText is set back to false then.
    EXPECT_EQ(f67findmenu(m, 1, hasText), 2);
    EXPECT_TRUE(hasText);
    EXPECT_EQ(f67findmenu(m, 7, hasText), 0);
    EXPECT_FALSE(hasText);
    ExecContext& ec = machine->ec;
    RunContext& rc = machine->rc;
    const std::int32_t bar = f67finddef(ec, rc, rc.codeCache, 0);
    EXPECT_EQ(bar, rc.menuDefOffset + 5); // past the id, the next offset and the items word
    EXPECT_GT(f67finddef(ec, rc, rc.codeCache, 1), bar);
    // Here the result is an offset into the code, so the sign for "not found" is -1, and looking
    // for an unknown id isn't an error of the run.
    EXPECT_EQ(f67finddef(ec, rc, rc.codeCache, 7), -1);
    EXPECT_FALSE(machine->failed());
}

TEST_F(Menus, TheSameModuleInEveryByteOrderLoadsTheSameMenu)
{
    run(menuModule(kLiterals, kMenus), 1);
    // Must be a copy. The next run() destroys the machine that menu() refers to, and the later
    // orders are compared with this first one.
    const FormMenu first = menu();
    for (std::uint8_t order : {2, 3}) {
        run(menuModule(kLiterals, kMenus), order);
        ASSERT_FALSE(machine->failed()) << machine->message();
        const FormMenu& m = menu();
        EXPECT_EQ(m.menuCount, first.menuCount) << int(order);
        EXPECT_EQ(m.nextEntry, first.nextEntry) << int(order);
        EXPECT_EQ(m.nextText, first.nextText) << int(order);
        EXPECT_EQ(m.texts, first.texts) << int(order);
        for (int k = 0; k < first.menuCount; ++k) {
            EXPECT_EQ(m.menus[k].menuId, first.menus[k].menuId) << int(order);
            EXPECT_EQ(m.menus[k].firstEntry, first.menus[k].firstEntry) << int(order);
            EXPECT_EQ(m.menus[k].entryCount, first.menus[k].entryCount) << int(order);
        }
        // Goes through the whole table and not just up to nextEntry, so a value written into an
        // unused entry in one byte order is noticed too.
        for (int e = 0; e < kMenuEntries; ++e) {
            const MenuEntry& a = m.entries[e];
            const MenuEntry& b = first.entries[e];
            EXPECT_TRUE(a.textPos == b.textPos && a.textLength == b.textLength && a.entryKey == b.entryKey &&
                        a.subMenu == b.subMenu && a.enabled == b.enabled && a.mnemonic == b.mnemonic &&
                        a.descPos == b.descPos && a.descLength == b.descLength)
                << "entry " << e + 1 << " order " << int(order);
        }
    }
}

TEST_F(Menus, EntryTextsAreCutMarkedAndFlaggedForSubMenus)
{
    struct Case {
        const char* text;
        int subMenu;
        const char* stored;
        int mnemonic;
    };
    // A stored text has at most 20 characters. "More" has room for the two stops, but 19 letters
    // and two stops would make 21, so the last two letters are replaced and the length stays 19.
    // In "A&B&C" the first mark stays as text and the C is letter 4.
    const Case cases[] = {
        {"&Open", -1, "Open", 1},
        {"Op&en", -1, "Open", 3},
        {"A&B&C", -1, "A&BC", 4}, // the last mark counts
        {"More", 2, "More..", 0},
        {"ABCDEFGHIJKLMNOPQRS", 2, "ABCDEFGHIJKLMNOPQ..", 0},       // 19: last two replaced
        {"ABCDEFGHIJKLMNOPQRST", 2, "ABCDEFGHIJKLMNOPQR..", 0},     // 20
        {"ABCDEFGHIJKLMNOPQRSTUVW", -1, "ABCDEFGHIJKLMNOPQRST", 0}, // cut to 20
    };
    for (const Case& c : cases) {
        const std::string lits = std::string("t: .literal \"") + c.text + "\"\n";
        run(menuModule(lits, definition("defs", 0, "", {entry("t", c.subMenu)})));
        ASSERT_FALSE(machine->failed()) << c.text << ": " << machine->message();
        EXPECT_EQ(text(at(1)), c.stored) << c.text;
        EXPECT_EQ(at(1).mnemonic, c.mnemonic) << c.text;
        // The definition's text comes back with its mark and without the full stops.
        const Name18 back = f67definitiontext(menu(), at(1));
        std::string expect = c.text;
        // A Name18 holds 18 characters, so a longer text can come back only in its first 18.
        expect = expect.substr(0, std::min<std::size_t>(expect.size(), 18));
        // Long texts with a sub-menu are left out, because the stops may have replaced letters
        // that can't be brought back: with 19 letters, the 18th and 19th are gone.
        if (c.subMenu < 0 || std::string(c.text).size() < 19) {
            EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(expect.size())),
                      expect)
                << c.text;
        }
    }
}

TEST_F(Menus, FullTablesStopTheLoadWithTheirErrors)
{
    const std::string lits = "t: .literal \"Entry\"\nlong: .literal \"" + std::string(141, 'x') + "\"\n";
    // 41 menus.
    std::string chain;
    // The ids run from 0 to 40 and each definition but the last names the label of the next. The
    // first 40 fill the table and the 41st stops the load.
    for (int k = 0; k < 41; ++k) {
        const std::string label = k == 0 ? "defs" : "d" + std::to_string(k);
        chain += definition(label, k, k < 40 ? "d" + std::to_string(k + 1) : "", {entry("t")});
    }
    run(menuModule(lits, chain));
    EXPECT_EQ(machine->messageNumber(), msg::kMenusFull);
    EXPECT_EQ(menu().menuCount, 40);

    // 159 entries load, the 160th is stored and stops the load.
    for (int n : {159, 160}) {
        // The same entry is repeated n times in a single menu, so the table of entries fills up
        // long before the limits for menus and texts come near.
        std::vector<std::string> entries(static_cast<std::size_t>(n), entry("t"));
        run(menuModule(lits, definition("defs", 0, "", entries)));
        if (n == 159) {
            EXPECT_FALSE(machine->failed()) << machine->message();
            EXPECT_EQ(menu().nextEntry, 160);
        } else {
            EXPECT_EQ(machine->messageNumber(), msg::kMenuEntriesFull);
            // nextEntry is 160 in both runs. The last entry is written, as its 5 letters of
            // "Entry" show, but the count doesn't go past the table, so the message alone tells
            // the two apart.
            EXPECT_EQ(menu().nextEntry, 160);
            EXPECT_EQ(at(160).textLength, 5);
        }
    }

    // Texts and descriptions past 9,999 characters.
    std::vector<std::string> entries(70, entry("t", -1, 0, 1, "long"));
    // With 5 characters of text and up to 141 of description, 70 entries come to as much as 10,220
    // characters. They are well below the limit for entries, so the text table is the one that
    // fills first.
    run(menuModule(lits, definition("defs", 0, "", entries)));
    EXPECT_EQ(machine->messageNumber(), msg::kMenuTextsFull);
    EXPECT_LE(menu().nextText, 9999);
}

TEST_F(Menus, AChainEndsAtAWordThatBeginsNoDefinition)
{
    // The next offset names an instruction that is no definition.
    run(menuModule(kLiterals, definition("defs", 0, "stop", {entry("open")}) + "stop: control.endblock\n"));
    // A link to something that isn't a menu.def simply ends the chain: the first menu stays loaded
    // and no error is set.
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(menu().menuCount, 1);
    // No offset: nothing is loaded.
    run(".module KORVAL TEST MAIN\n.kind form\n.frame 4\nmenu.load\ncontrol.endblock\n");
    // Without menu.defoffset before it, menu.load leaves empty tables, with the next entry at its
    // starting value 1.
    EXPECT_EQ(menu().menuCount, 0);
    EXPECT_EQ(menu().nextEntry, 1);
}

TEST_F(Menus, TheMenuSubOpsThatTakeValuesAndRunBlocks)
{
    // The values are loaded before the instruction that takes them, for menu.barpos the row first
    // and then the column. The block at sub stands behind the end of the main code, so it is
    // reached through menu.run alone, which gets its position from the stack.
    const std::string code = R"(
        load.int 3
        load.int 7
        menu.barpos
        load.true
        menu.spread
        menu.brackets
        menu.4
        menu.6
        load.int sub
        menu.run
        load.int 9
        control.endblock
sub:    load.int 5
        control.endblock
)";
    run(".module KORVAL TEST MAIN\n.kind form\n.frame 4\n" + code);
    ASSERT_FALSE(machine->failed()) << machine->message();
    const FormWindow& w = machine->rc.formScreen.window;
    EXPECT_EQ(w.barRow, 3);
    EXPECT_EQ(w.barColumn, 7);
    EXPECT_EQ(w.barSpread, 1);
    EXPECT_EQ(machine->rc.formMenu.barBrackets, 1);
    EXPECT_EQ(machine->rc.formScreen.input.menuWord, 17);
    // The 5 comes from the block at sub and the 9 from the code after menu.run, so the block ran
    // to its end and control came back. The values loaded earlier, 3, 7 and true, have all been
    // taken.
    EXPECT_EQ(machine->stack(), "int:5 int:9");

    run(".module KORVAL TEST MAIN\n.kind form\n.frame 4\nmenu.brackets\nload.true\nmenu.barcolumn\n"
        "menu.cleartexts\ncontrol.endblock\n");
    // Nothing was loaded before menu.brackets in this module, and the flag ends at 0; in the
    // module above, with load.true ahead, it ended at 1.
    EXPECT_EQ(machine->rc.formMenu.barBrackets, 0);
    EXPECT_EQ(machine->rc.formScreen.window.barColumnGiven, 1);
    for (const Name18& n : machine->rc.names) EXPECT_EQ(n, blankName18());
}

TEST_F(Menus, WithoutCursorKeysOnAScreenEveryMenuSubOpIsRefused)
{
    machine.reset();
    // The machine is built here and not through run(), because run() would switch batch mode on
    // and the refusal would not happen.
    machine = std::make_unique<Machine>(".module KORVAL TEST MAIN\n.kind form\n.frame 4\nmenu.brackets\n"
                                        "control.endblock\n");
    gCommonState->batchMode = 0;
    // run() still succeeds, since the refusal is an error message of the program and not a failure
    // to load it.
    ASSERT_TRUE(machine->run()) << machine->loadError();
    EXPECT_EQ(machine->messageNumber(), msg::kNoCursorKeys);
    EXPECT_EQ(machine->rc.formMenu.barBrackets, 0);
}

// The expected letters are positions in the text from 1, with 0 for an item that gets none. Upper
// and lower case count as the same letter, as in "Open" with its p marked, after which "Print" has
// to take its r.
TEST(MenuLetters, MarkedLettersFirstThenTheSearchWithBacktracking)
{
    struct Case {
        const char* name;
        bool bar;
        std::vector<std::pair<std::string, int>> items; // text and marked position
        std::vector<int> letters;
    };
    // In the backtracking case "AB" takes the A first, which leaves nothing for the item "A", so
    // "AB" moves on to its B and the result is 2, 1. If "AB" has the A as its mark and stands
    // before the unplaced item, it isn't moved and "A" gets 0.
    const std::vector<Case> cases = {
        {"C is not allowed on the bar", true, {{"Copy", 0}, {"Cut", 0}, {"Close", 0}}, {2, 2, 2}},
        {"marked letters", false, {{"Open", 2}, {"Print", 0}}, {2, 2}},
        {"a marked letter not allowed is searched", true, {{"Copy", 1}}, {2}},
        {"a taken mark is searched", false, {{"Abc", 1}, {"Axe", 1}}, {1, 2}},
        {"backtracking frees an earlier letter", false, {{"AB", 0}, {"A", 0}}, {2, 1}},
        {"a marked item after the first unplaced one gives up its mark",
         false,
         {{"X", 0}, {"AB", 1}, {"A", 0}},
         {1, 2, 1}},
        {"a marked item before it keeps its letter", false, {{"AB", 1}, {"A", 0}}, {1, 0}},
        {"blanks never count", false, {{"  x", 0}, {"X y", 0}}, {3, 3}},
        {"no letter left", false, {{"A", 0}, {"A", 0}}, {1, 0}},
        {"empty texts get none", false, {{"", 0}, {"Go", 0}}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<LetterItem> items;
        // Bound by reference on purpose: the spans in items point into these strings, and a copy
        // would be gone before the letters are assigned.
        for (const auto& [text, marked] : c.items)
            items.push_back(
                {std::span<const char>(text.data(), text.size()), static_cast<std::uint8_t>(marked), 0});
        f67assignletters(items, c.bar);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].letter, c.letters[i]) << c.name << " " << i;
    }
}

TEST(MenuLetters, TheSearchStopsWithTheBestAssignment)
{
    // 27 items over the same 26 letters: no full assignment exists, and the
    // bounded search keeps one that places 26 items, all letters distinct.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The items share one text, so a letter's position is the same in all of them and equal
    // positions mean equal letters.
    std::vector<LetterItem> items(27,
                                  LetterItem{std::span<const char>(alphabet.data(), alphabet.size()), 0, 0});
    f67assignletters(items, false);
    std::set<int> seen;
    int placed = 0;
    for (const LetterItem& it : items) {
        // Position 0 means no letter, which has to hold for exactly one of the 27 items here.
        if (it.letter == 0) continue;
        ++placed;
        EXPECT_TRUE(seen.insert(it.letter).second);
    }
    EXPECT_EQ(placed, 26);
}

TEST(MenuOperations, UnreachedOperations)
{
    // The column is set as well as the row: the bar goes to row 1, column 2, and the sign that a
    // column was given is taken back.
    FormWindow w;
    w.barRow = 5;
    w.barColumnGiven = 1;
    f67barhome(w);
    EXPECT_EQ(w.barRow, 1);
    EXPECT_EQ(w.barColumn, 2);
    EXPECT_EQ(w.barColumnGiven, 0);

    struct Rect {
        int row, column, height, width, cells;
    };
    // Counts the cells of a rectangle that lie on a screen of 24 by 80. From row 23 and column 75,
    // rows 23 and 24 and columns 75 to 80 remain, 2 times 6 or 12. A start at row or column 0, or
    // beyond the last row or column, gives 0.
    for (const Rect& r : {Rect{1, 1, 3, 10, 30}, Rect{23, 75, 5, 10, 12}, Rect{0, 5, 2, 4, 0},
                          Rect{5, 0, 2, 4, 0}, Rect{30, 1, 2, 4, 0}, Rect{1, 81, 1, 1, 0}})
        EXPECT_EQ(f67rectcells(r.row, r.column, r.height, r.width, 24, 80), r.cells)
            << r.row << "," << r.column;

    EXPECT_EQ(f67linkcheck(), 219020707);

    // Goes from index to name and back. This needs 24 different names of at most 8 characters,
    // filled up with blanks, since the lookup compares the padded form.
    for (int i = 1; i <= 24; ++i) {
        const EntryKey k = f67entrykey(i);
        std::array<char, 8> name{};
        name.fill(' ');
        std::copy(k.name.begin(), k.name.end(), name.begin());
        EXPECT_EQ(f67entrykeyindex(name), i) << k.name;
    }
    EXPECT_EQ(f67entrykey(13).name, "ENTER");
    EXPECT_EQ(f67entrykey(13).code, 15);
    EXPECT_EQ(f67entrykey(21).code, 42);
    EXPECT_EQ(f67entrykey(21).subcode, 53);
    // Index 0, the "no key" of a menu entry, has a name of its own, and that is the name the menu
    // interaction leaves when nothing was chosen. In the other direction, a name that isn't in the
    // table gives 0.
    EXPECT_EQ(f67entrykey(0).name, "UNKNOWN");
    EXPECT_FALSE(f67entrykey(25).known);
    const std::array<char, 8> other{'N', 'E', 'X', 'T', 'F', 'L', 'D', ' '};
    EXPECT_EQ(f67entrykeyindex(other), 0);

    // Four lines: item 1, a separator, item 2 disabled and item 3. As in the bar, itemState holds
    // the item's number, negative when disabled.
    PullDown p;
    p.count = 4;
    p.items[0].itemLength = 3;
    p.items[0].itemState = 1;
    p.separator[1] = true;
    p.items[2].itemLength = 2;
    p.items[2].itemState = -2;
    p.items[3].itemLength = 2;
    p.items[3].itemState = 3;
    EXPECT_EQ(f67pulldownitemnumber(p, 1), 1);
    EXPECT_EQ(f67pulldownitemnumber(p, 2), 0); // disabled
    EXPECT_EQ(f67pulldownitemnumber(p, 3), 4);
    EXPECT_EQ(f67pulldownitemnumber(p, 4), 0);
}

} // namespace
