// The command history: room made by dropping the oldest lines, recall
// newest first and round again, and a line that cannot be stored whole.
#include <gtest/gtest.h>

#include <string>

#include "vin02_commonstate.h"
#include "vin16_history.h"

namespace {

CommandLine commandOf(const std::string& text)
{
    CommandLine c;
    std::copy(text.begin(), text.end(), c.text.begin());
    c.length = static_cast<std::int16_t>(text.size());
    return c;
}

std::string recall()
{
    CommandLine c = commandOf("unchanged");
    bool found = false;
    i16historyprev(c, found);
    return found ? std::string(c.text.data(), static_cast<std::size_t>(c.length)) : "<not found>";
}

class History : public ::testing::Test {
public:
    void SetUp() override { i02initstate(gCommonState); }
    void TearDown() override { i02freestate(gCommonState); }
};

TEST_F(History, RecallsNewestFirstAndRoundAgain)
{
    EXPECT_EQ(recall(), "<not found>");
    for (const char* c : {"A", "B", "C"}) i16historystore(commandOf(c));
    EXPECT_EQ(recall(), "C");
    EXPECT_EQ(recall(), "B");
    EXPECT_EQ(recall(), "A");
    EXPECT_EQ(recall(), "C");
}

TEST_F(History, TheOldestLineMakesRoom)
{
    // Two lines of 100 characters cost 2 x 102 bytes; a third does not fit.
    for (char c : {'a', 'b', 'c'}) i16historystore(commandOf(std::string(100, c)));
    const CommandHistory& h = gCommonState->history;
    EXPECT_EQ(h.lines.count, 2);
    EXPECT_EQ(h.index, 3);
    EXPECT_EQ(recall(), std::string(100, 'c'));
    EXPECT_EQ(recall(), std::string(100, 'b'));
}

TEST_F(History, BlankLinesAreNotStoredAndLeadingBlanksAreTheIndent)
{
    i16historystore(commandOf("     "));
    EXPECT_EQ(gCommonState->history.lines.count, 0);
    i16historystore(commandOf("   top"));
    EXPECT_EQ(gCommonState->history.lines.used, 5);
    EXPECT_EQ(recall(), "   top");
}

TEST_F(History, ALineLongerThanABufferLineIsCutAndTheStoreEnds)
{
    i16historystore(commandOf("first"));
    CommandLine c = commandOf(std::string(141, 'x'));
    c.length = 150; // a length no command line holds
    i16historystore(c);
    const CommandHistory& h = gCommonState->history;
    EXPECT_EQ(h.lines.count, 2);
    EXPECT_EQ(recall(), std::string(141, 'x'));
}

} // namespace
