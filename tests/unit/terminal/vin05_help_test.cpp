// The help viewer on the scripted terminal against the stand-in server:
// pages and links, the link limit, quoted topics, the bounded resend, and
// examples taken for the editor.
#include <gtest/gtest.h>

#include "help_fixture.h"
#include "message_numbers.h"
#include "vin05_help.h"
#include "vin14_linebuffer.h"

namespace {

using sessiontest::Text;

class Help : public HelpFixture {
public:
    // The start value 9 is neither 0 nor 1, so a later 1 must have been set by i05showhelp.
    std::uint8_t connected = 9;
    void show(const std::string& topic)
    {
        i05showhelp(Text<12>(topic), Text<12>(topic), Text<8>("QUERY"), connected);
    }
};

TEST_F(Help, LinksAreFollowedWithTheHelpKeyAndF7ComesBack)
{
    helpLine("T1", 1, "Intro text", "S ");
    helpLine("T1", 2, "See @0412 Editor for more", " I");
    helpLine("T1", 19, "Second page", "R ");
    helpLine("0412", 1, "Editor help", "R ");
    // HELPKEY on the link (the cursor starts there), F7 back, DOWNKEY, F9.
    ASSERT_TRUE(open("key HELP\nkey PF2\nkey PGDN\nkey PF3\n"));
    show("T1");
    EXPECT_EQ(connected, 1);
    const auto s = screens();
    // One screen is logged for a key read: the first page, the linked topic, the first page again
    // and the second page, which PF3 leaves.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_TRUE(shows(s[0], "Intro text"));
    EXPECT_TRUE(shows(s[0], "Editor"));
    EXPECT_FALSE(shows(s[0], "0412")) << "the target is not shown";
    EXPECT_TRUE(shows(s[1], "Editor help"));
    EXPECT_TRUE(shows(s[2], "Intro text")) << "F7 returns to the page of the link";
    EXPECT_TRUE(shows(s[3], "Second page")) << "line 19 is on the second page";
    EXPECT_FALSE(shows(s[3], "Intro text"));
}

TEST_F(Help, AnMLinkAppendsTwoDigitsAndALinkThatWouldNotFitIsIgnored)
{
    // With mode M the two digits are added to the current topic, so @04 in T1 leads to T104.
    helpLine("T1", 1, "@04 More", " M");
    helpLine("T104", 1, "Appended topic", "R ");
    helpLine("ABCDEFGHIJK", 1, "@04 More", " M");
    ASSERT_TRUE(open("key HELP\nkey PF3\n"));
    show("T1");
    auto s = screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(shows(s[1], "Appended topic"));
    // Eleven characters and two more do not fit the 12-character help id:
    // the help key does nothing there.
    ASSERT_TRUE(open("key HELP\nkey PF3\n"));
    show("ABCDEFGHIJK");
    s = screens();
    // The count is 2 again and not 4, because the log starts afresh when the screen is opened a
    // second time. The second screen is the same topic, as the link was ignored.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(shows(s[1], "More"));
}

TEST_F(Help, APageWithEightyLinksRecordsSeventyFive)
{
    // Eight lines with ten links make 80, five more than are recorded. The targets run from 10 to
    // 89, so they have two digits throughout.
    for (int line = 0; line < 8; ++line) {
        std::string text;
        for (int k = 0; k < 10; ++k)
            text += "@" + std::to_string(10 + line * 10 + k) + " L" + std::to_string(k) + " ";
        helpLine("MANY", line + 1, text, " I");
    }
    ASSERT_TRUE(open("key PF3\n"));
    show("MANY");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    int fields = 0;
    // The attribute rows are in the second half. An 'i' counts when the character before it is
    // something else, so a link of several characters is counted once.
    for (std::size_t r = s[0].size() / 2; r < s[0].size(); ++r) {
        for (std::size_t c = 1; c < s[0][r].size(); ++c)
            fields += s[0][r][c] == 'i' && s[0][r][c - 1] != 'i' ? 1 : 0;
    }
    EXPECT_EQ(fields, kHelpMaxLinks) << "links past 75 are plain text";
    EXPECT_TRUE(shows(s[0], "L9")) << "but they are drawn";
}

TEST_F(Help, ATopicWithAQuoteIsQuotedInTheStatement)
{
    std::string text;
    i05helpstatement(*gCommonState, Text<12>("O'NEIL"), text);
    // The topic is padded to 12 characters before the quote is doubled: O'NEIL has six and gets
    // six blanks. The owner is padded to 18 in the same way.
    EXPECT_NE(text.find("'O''NEIL      '"), std::string::npos) << text;
    EXPECT_NE(text.find("\"SYSOWN            \".SYSHELP"), std::string::npos) << text;
    helpLine("O'NEIL", 1, "Quoted topic", "R ");
    ASSERT_TRUE(open("key PF3\n"));
    show("O'NEIL");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(shows(s[0], "Quoted topic"));
}

TEST_F(Help, AMissingTopicShowsNothingAndPagingStopsAtTheLastPage)
{
    helpLine("ONE", 1, "Only page", "S ");
    // DOWNKEY is active (the line says more follows) but no page comes:
    // the screen stays.
    ASSERT_TRUE(open("key PGDN\nkey PF3\n"));
    show("ONE");
    const auto s = screens();
    // Two screens for two keys: after the page-down the old page is shown again, and PF3 ends the
    // viewer.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(shows(s[1], "Only page"));
    ASSERT_TRUE(open("key PF3\n"));
    show("NOSUCH");
    EXPECT_TRUE(screens().empty()) << "no key is read for a topic without lines";
}

// A server that answers 500 to the first `busy` requests.
struct BusyServer {
    // The counters are static because exchange is installed as a plain function pointer.
    static inline int busy = 0;
    static inline int requests = 0;
    static inline RtDbServer inner{};
    static std::uint8_t exchange(std::int32_t ref, std::span<std::uint8_t> packet, std::int32_t length,
                                 std::int32_t& replyLength, std::array<char, 40>& text)
    {
        ++requests;
        if (busy > 0) {
            --busy;
            // The code is injected before the request is passed on, so it applies to the reply of
            // this request.
            KsInjectReturnCode(500, "busy");
        }
        return inner.exchange(ref, packet, length, replyLength, text);
    }
};

TEST_F(Help, AReplyOf500IsResentAtMostFiveTimes)
{
    helpLine("BUSY", 1, "Busy line", "R ");
    BusyServer::inner = KsDbServer();
    // The copy keeps the other functions of the real server; exchange alone is replaced.
    RtDbServer wrapped = BusyServer::inner;
    wrapped.exchange = BusyServer::exchange;
    const RtDbServer previous = RtSetDbServer(wrapped);
    HelpViewState view;
    std::int32_t count = 0;
    std::int16_t rc = 0;
    // With six busy replies the reader gives up after the fifth request and reports 100. With
    // four, the fifth request is answered and one more follows, which makes six, and the line is
    // found.
    for (const auto& [busy, requests, found] : {std::tuple{6, 5, false}, std::tuple{4, 6, true}}) {
        BusyServer::busy = busy;
        BusyServer::requests = 0;
        i05readhelplines(view, Text<12>("BUSY"), 1, count, rc);
        EXPECT_EQ(BusyServer::requests, requests) << busy;
        EXPECT_EQ(rc, found ? 0 : 100) << busy;
    }
    // The previous server is put back before the test ends, as the replacement is global and would
    // count and disturb the requests of later tests.
    RtSetDbServer(previous);
    KsClearFaults();
}

TEST_F(Help, ALostConnectionIsReconnectedAndTheRequestSentAgain)
{
    helpLine("LOST", 1, "After the reconnect", "R ");
    HelpViewState view;
    std::int32_t count = 0;
    std::int16_t rc = 0;
    // The failure is injected after the session has been set up, so it strikes during the read
    // below. The caller sees rc 0 and the one line, not the interruption.
    KsInjectTransportFailure(3);
    i05readhelplines(view, Text<12>("LOST"), 1, count, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(count, 1);
    // Line numbers stay four digits: no page starts after 9982.
    i05readhelplines(view, Text<12>("LOST"), 9983, count, rc);
    // A page of 18 lines that starts at 9982 ends at 9999; starting at 9983 it would reach 10000.
    EXPECT_EQ(rc, 100);
}

TEST_F(Help, ExamplesMarkedEAndeAreOfferedAndTaken)
{
    // The indentations of the three example lines are 4, 6 and 4, so 4 is common to them and the
    // middle line keeps two blanks. Number 4 is left out on purpose to create a gap.
    helpLine("EX", 1, "How to assign", "R ");
    helpLine("EX", 2, "    a := 1", " E");
    helpLine("EX", 3, "      b := 2", " e");
    helpLine("EX", 5, "    c", " E");
    helpLine("EX", 6, "not an example", "  ");
    message(msg::kHelpExampleTaken, "Example taken");
    // F4 offers the example.
    ASSERT_TRUE(open("key PF10\nkey PF3\n"));
    show("EX");
    const HelpPosition& h = gCommonState->help;
    EXPECT_EQ(i05exampleavailable(), 1);
    EXPECT_EQ(h.exampleTopic, Text<12>("EX"));
    EXPECT_EQ(h.exampleFirst, 2);
    EXPECT_EQ(h.exampleLast, 5);
    EXPECT_TRUE(shows(screens().back(), "Example taken"));
    std::array<unsigned char, kExampleCapacity> data{};
    LineBuffer buffer;
    std::uint8_t ok = 0;
    i05takeexample(data, buffer, 1, ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(i05exampleavailable(), 0) << "the offer is withdrawn";
    std::vector<std::string> lines;
    for (std::int16_t n = 1; n <= buffer.count; ++n) {
        std::array<char, kLineTextLength> t;
        t.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i14getline(data, buffer, t, n, length, err);
        std::string l(t.data(), static_cast<std::size_t>(length));
        // For a line of blanks npos + 1 is 0, so the erase empties it. The gap therefore compares
        // equal to an empty string.
        l.erase(l.find_last_not_of(' ') + 1);
        lines.push_back(l);
    }
    // The common indentation of four is removed; line 4 is the gap.
    EXPECT_EQ(lines, (std::vector<std::string>{"a := 1", "  b := 2", "", "c"}));
    // Taking the example withdrew the offer, so a second call must report 0 even though the buffer
    // still holds the lines.
    i05takeexample(data, buffer, 1, ok);
    EXPECT_EQ(ok, 0) << "nothing is offered any more";
}

TEST_F(Help, ResetClearsThePosition)
{
    // The fields get values other than 0 first, so a reset that missed one would be noticed.
    gCommonState->help.topicRemembered = 1;
    gCommonState->help.exampleAvailable = 1;
    gCommonState->help.exampleLast = 7;
    i05resethelp(*gCommonState);
    EXPECT_EQ(gCommonState->help.topicRemembered, 0);
    EXPECT_EQ(gCommonState->help.exampleAvailable, 0);
    EXPECT_EQ(gCommonState->help.exampleLast, 0);
    EXPECT_EQ(gCommonState->help.rememberedTopic, Text<12>(""));
}

} // namespace
