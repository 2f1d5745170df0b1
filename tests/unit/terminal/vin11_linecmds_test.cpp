/*
 * Runs prefix commands on a text without typing them on a screen: type() enters them in the
 * pending list, execute() parses the list and carries it out, and the tests compare the lines that
 * result. Parsing sets kind, block and count of an entry from its four characters, and the run
 * works from these. Both steps report through display_.pendingError and the message of the first
 * view. Excluded runs stay in the list as entries of their own, so later commands meet them again.
 */
#include "vin10_prefix.h"
#include "vin10_prefixparse.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"

namespace {

using enum PrefixCommand;

class PrefixCommands : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        setText(numbered(12));
    }
    // A prefix typed on a line (as the read of the prefix area enters it).
    void type(std::int16_t line, std::string_view typed)
    {
        PrefixEntry e;
        e.text.fill('=');
        // At most four characters are copied; a shorter command keeps "=" in the rest, just as a
        // prefix field does. The entry goes behind the last one in use, so the list needs a free
        // place.
        typed.copy(e.text.data(), e.text.size());
        e.line = line;
        PendingPrefixList& list = display_.pending;
        list.entries[static_cast<std::size_t>(list.count++)] = e;
        i10cleanprefixes(list);
    }
    void execute()
    {
        // Message and error flag are cleared first, so that what a test sees comes from this run
        // and not from the one before.
        state_.views[0].message.fill(' ');
        display_.pendingError = 0;
        i10parseprefix(area(), text_, state_, display_);
        i11runlinecmds(area(), text_, state_, display_);
    }
    std::vector<std::string> lineNumbers()
    {
        std::vector<std::string> out;
        // Drops "line " and leaves the number. substr throws for a line shorter than 5 characters,
        // so this works for texts made by numbered() only.
        for (const std::string& l : lines()) out.push_back(l.substr(5));
        return out;
    }
    static std::vector<std::string> list(std::initializer_list<int> numbers)
    {
        std::vector<std::string> out;
        for (const int n : numbers) out.push_back(std::to_string(n));
        return out;
    }
};

TEST_F(PrefixCommands, TheTextOfAnEntry)
{
    // Counts go from 1 to 999: D999 is taken, D0 is not. A delete block takes no count (DD3), but
    // a copy block does (CC3), as the number of copies. Blanks and stars are skipped, and digits
    // alone are no command, since they may be a line number.
    const struct {
        std::string_view typed;
        PrefixCommand kind;
        std::uint8_t block;
        std::int16_t count;
        bool ok;
    } cases[] = {
        {"D3", remove, 0, 3, true},      {"d 3", remove, 0, 3, true},    {"DD", remove, 1, 1, true},
        {"D999", remove, 0, 999, true},  {"D0", remove, 0, 1, false},    {"D12X", remove, 0, 1, false},
        {"DD3", remove, 1, 1, false},    {"CC3", copy, 1, 3, true},      {"C", copy, 0, 1, true},
        {">>5", shiftRight, 1, 5, true}, {"<4", shiftLeft, 0, 4, true},  {"\"\"2", duplicate, 1, 2, true},
        {"A", insert, 0, 1, true},       {"i5", insert, 0, 5, true},     {"AA", insert, 0, 1, false},
        {"F", following, 0, 1, true},    {"F2", following, 0, 1, false}, {"P", preceding, 0, 1, true},
        {"/", show, 0, 1, true},         {"//", show, 0, 1, false},      {"X5", excluded, 0, 5, true},
        {"XX", excluded, 1, 1, true},    {"MM", move, 1, 1, true},       {"M2", move, 0, 2, true},
        {"0012", none, 0, 1, true},      {"*D*", remove, 0, 1, true},    {"Q", invalid, 0, 1, false},
        {"S", invalid, 0, 1, false},     {"====", none, 0, 1, true},
    };
    for (const auto& c : cases) {
        PrefixEntry e;
        e.text.fill('=');
        c.typed.copy(e.text.data(), e.text.size());
        e.line = 4;
        EXPECT_EQ(i10parseentry(e), c.ok) << c.typed;
        // For a refused entry only the result is compared; kind, block and count in those rows of
        // the table have no effect.
        if (!c.ok) continue;
        EXPECT_EQ(e.kind, c.kind) << c.typed;
        EXPECT_EQ(e.block, c.block) << c.typed;
        EXPECT_EQ(e.count, c.count) << c.typed;
    }
}

TEST_F(PrefixCommands, DeleteALineCountAndABlock)
{
    type(5, "D3");
    execute();
    EXPECT_EQ(lineNumbers(), list({1, 2, 3, 4, 8, 9, 10, 11, 12}));
    EXPECT_EQ(state_.textChanged, 1);
    setText(numbered(12));
    // A block includes both marked lines: 5 to 9 are five lines, so 7 of 12 remain. The two marks
    // may differ in case.
    type(5, "DD");
    type(9, "dd");
    execute();
    EXPECT_EQ(lineNumbers(), list({1, 2, 3, 4, 10, 11, 12}));
    // A block mark without its partner is an error, and the 7 lines stay.
    type(2, "DD");
    execute();
    EXPECT_TRUE(shows(17002));
    EXPECT_EQ(display_.pendingError, 1);
    EXPECT_EQ(text_.count, 7);
}

TEST_F(PrefixCommands, CopyAndMoveToATarget)
{
    type(2, "C");
    type(10, "F");
    execute();
    EXPECT_EQ(lineNumbers(), list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 11, 12}));
    EXPECT_EQ(display_.pending.count, 0);

    setText(numbered(12));
    type(2, "CC3");
    type(4, "CC");
    type(10, "P");
    execute();
    EXPECT_EQ(lineNumbers(), list({1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 2, 3, 4, 2, 3, 4, 10, 11, 12}));

    setText(numbered(6));
    // The target may lie above the block it receives.
    type(1, "P");
    type(4, "MM");
    type(5, "MM");
    execute();
    EXPECT_EQ(lineNumbers(), list({4, 5, 1, 2, 3, 6}));

    setText(numbered(6));
    type(1, "M");
    type(3, "F");
    execute();
    EXPECT_EQ(lineNumbers(), list({2, 3, 1, 4, 5, 6}));

    type(2, "C");
    execute();
    EXPECT_TRUE(shows(17002));
    EXPECT_EQ(display_.pendingError, 1);
}

TEST_F(PrefixCommands, TargetErrors)
{
    type(3, "F");
    execute();
    EXPECT_TRUE(shows(17002)); // a target without a copy or move
    type(3, "F");
    // F and P together are two targets for one run, which has a message of its own.
    type(5, "P");
    execute();
    EXPECT_TRUE(shows(17003));
    EXPECT_EQ(text_.count, 12);
}

TEST_F(PrefixCommands, DuplicateShiftInsertAndShow)
{
    setText({"a", "b", "c"});
    // The count is the number of added copies, so "a" appears 1 + 2 times.
    type(1, "\"2");
    execute();
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "a", "a", "b", "c"}));
    type(4, "\"\"2");
    type(5, "\"\"");
    execute();
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "a", "a", "b", "c", "b", "c", "b", "c"}));

    setText({"a", "b", "c"});
    type(1, ">3");
    type(2, ">>2");
    type(3, ">>");
    execute();
    EXPECT_EQ(lines(), (std::vector<std::string>{"   a", "  b", "  c"}));
    // Shifting left takes blanks only: of the 9 columns asked for, the 3 blanks go and the "a"
    // stays.
    type(1, "<9");
    execute();
    EXPECT_EQ(line(1), "a");

    type(1, "A2");
    execute();
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "", "", "  b", "  c"}));
    EXPECT_EQ(display_.currentLine, 2);

    setText(numbered(60));
    type(40, "/");
    execute();
    EXPECT_EQ(state_.views[0].firstLine, 35); // line 40 in the middle of the 10 rows
}

TEST_F(PrefixCommands, ExcludedRunsAndShowingTheirParts)
{
    type(3, "X5");
    execute();
    ASSERT_EQ(display_.pending.count, 1);
    // A reference to the list entry itself, so it shows new values once the next execute() changes
    // the list.
    const PrefixEntry& run = display_.pending.entries[0];
    EXPECT_EQ(run.kind, excluded);
    EXPECT_EQ(run.line, 3);
    EXPECT_EQ(run.count, 5);
    // S2 typed on the run's row shows lines 3-4; lines 5-7 stay excluded.
    display_.pending.entries[0].text = {'S', '2', '=', '='};
    execute();
    ASSERT_EQ(display_.pending.count, 1);
    EXPECT_EQ(display_.pending.entries[0].line, 5);
    EXPECT_EQ(display_.pending.entries[0].count, 3);
    display_.pending.entries[0].text = {'S', '-', '1', '='};
    execute();
    EXPECT_EQ(display_.pending.entries[0].line, 5);
    EXPECT_EQ(display_.pending.entries[0].count, 2);
    // Runs that touch are merged; S alone shows the whole run.
    type(7, "XX");
    type(9, "XX");
    execute();
    ASSERT_EQ(display_.pending.count, 1);
    EXPECT_EQ(display_.pending.entries[0].line, 5);
    EXPECT_EQ(display_.pending.entries[0].count, 5);
    display_.pending.entries[0].text = {'S', '=', '=', '='};
    execute();
    EXPECT_EQ(display_.pending.count, 0);
    EXPECT_EQ(text_.count, 12);
    // A delete in front of a run moves it; another command on a run is an error.
    type(2, "X3");
    execute();
    type(1, "D");
    execute();
    EXPECT_EQ(display_.pending.entries[0].line, 1);
    display_.pending.entries[0].text = {'D', '=', '=', '='};
    execute();
    EXPECT_TRUE(shows(17001));
}

TEST_F(PrefixCommands, InvalidCommandsAndNoRoom)
{
    type(4, "D12X");
    type(6, "D");
    execute();
    EXPECT_TRUE(shows(17001));
    EXPECT_EQ(display_.pendingError, 1);
    EXPECT_EQ(text_.count, 12) << "nothing runs after an error";

    // Copies that do not fit the text: 17004 and the text unchanged.
    setText({std::string(100, 'x')});
    // Empties the list, so that the entries of the first part cannot stop the duplicate.
    display_.pending.count = 0;
    // 99 more copies of 100 characters would need 9900 characters. Not even the copies that would
    // fit are kept.
    type(1, "\"99");
    execute();
    EXPECT_TRUE(shows(17004));
    EXPECT_EQ(text_.count, 1);
}

} // namespace
