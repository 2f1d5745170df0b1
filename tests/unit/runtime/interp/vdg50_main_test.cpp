// Start-up: the link-check collectors, the start refusal, the exit codes and
// the final message lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "korval_wire.h"
#include "vdg50_main.h"
#include "vin02_commonstate.h"
#include "vin04_messagetexts.h"
#include "vin91_linkcheck.h"
#include "vin92_versionline.h"
#include "vin95_linkcheck.h"
#include "vsp60_bytes.h"

namespace {

std::string trimmed(std::span<const char> line)
{
    std::string s(line.begin(), line.end());
    // On an all-blank line find_last_not_of returns npos, and adding 1 wraps to 0, so erase
    // empties the string. A blank message thus compares equal to "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(LinkChecks, TheCollectorsCheck115ModulesAndTheirOwnValuesPass)
{
    const std::span<const LinkCheckEntry> lists[] = {i91linklist(), d50linklist(), i95linklist()};
    EXPECT_EQ(lists[0].size(), 36u);
    EXPECT_EQ(lists[1].size(), 44u);
    EXPECT_EQ(lists[2].size(), 35u);
    for (const auto& list : lists) {
        for (const LinkCheckEntry& entry : list) {
            // Entries without a check function count towards the list sizes above (36 + 44 + 35 =
            // 115) but have nothing to call.
            if (entry.check == nullptr) continue;
            // The division drops the last five decimal digits of the check value; only what stands
            // before them is compared.
            EXPECT_EQ(entry.check() / 100000, entry.expected) << entry.tag;
        }
    }
}

TEST(LinkChecks, AMismatchStopsBeforeTheMainBody)
{
    // The list is copied so that one expected value can be altered; the other two lists stay as
    // they are.
    std::vector<LinkCheckEntry> changed(d50linklist().begin(), d50linklist().end());
    for (LinkCheckEntry& entry : changed) {
        if (entry.tag == "DG50") entry.expected = 2045;
    }
    // EXPECT_EXIT runs the block in a process of its own and matches the pattern against its
    // standard error, which is why standard output is redirected there. If the mismatch went
    // unnoticed, the block would end with exit code 0 and the test would fail.
    EXPECT_EXIT(
        {
            ::dup2(2, 1); // the console line to where the test reads
            s60linkstart();
            s60linkcheckall(i91linklist());
            s60linkcheckall(changed);
            s60linkcheckall(i95linklist());
            s60linkend();
            std::exit(0);
        },
        ::testing::ExitedWithCode(134), "VDG50.*differs from .2045");
}

TEST(ExitCodes, OfAResultCode)
{
    // Results from 0 to 127 pass through unchanged. Larger ones and negative ones become 127, so
    // that a value such as 200 or -300 still ends as a failure.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {5, 5}, {42, 42}, {127, 127}, {200, 127}, {-300, 127}, {16507, 127}, {-32768, 127}};
    for (auto [code, exit] : cases) EXPECT_EQ(d50exitcodeofrc(code), exit) << code;
}

class FinalMessages : public ::testing::Test {
public:
    void SetUp() override { i02initstate(gCommonState); }
    void TearDown() override { i02freestate(gCommonState); }

    CallRecord call(std::string_view message, std::uint8_t stop = 0, std::uint8_t usable = 1)
    {
        CallRecord c;
        // The line starts blank and the text is copied over its beginning, so the message must not
        // be longer than the line.
        c.message = blankMessageLine();
        std::copy(message.begin(), message.end(), c.message.begin());
        c.stopFlag = stop;
        c.sessionUsable = usable;
        return c;
    }

    std::string result(CallRecord c, std::int32_t r)
    {
        FinalMessage line;
        // The flag is read before the call because the call clears it. The clearing is checked
        // only for a usable session, the case in which the STOP text is shown.
        const bool stop = c.stopFlag != 0 && c.sessionUsable != 0;
        i92runresultmsg(line, c, r);
        if (stop) {
            EXPECT_EQ(c.stopFlag, 0) << "the STOP flag is cleared";
        }
        return trimmed(line);
    }
};

TEST_F(FinalMessages, ByTheFirstRuleThatApplies)
{
    // The STOP text wins over the result code, so 0 and 42 give the same line. Without STOP, a
    // result of 0 gives a blank line even though the record holds a message.
    EXPECT_EQ(result(call("the STOP text", 1), 0), "the STOP text");
    EXPECT_EQ(result(call("the STOP text", 1), 42), "the STOP text");
    EXPECT_EQ(result(call("ignored"), 0), "");
    EXPECT_EQ(result(call("ignored"), 16700), "Database not accessible - quit session");
    EXPECT_EQ(result(call("16514 the error"), 16514), "16514 the error");
    // A fatal SQL code ended the run: the internal database error.
    EXPECT_EQ(result(call("ignored", 1, 0), -8000), "16505 Internal Database error : -8000");
    EXPECT_EQ(result(call("ignored", 0, 0), -902), "16505 Internal Database error : -902");
    EXPECT_EQ(result(call("ignored", 0, 0), -32768), "16505 Internal Database error : -32768");

    // Below 0 otherwise: the SQL error line of the session's reply.
    SqlPacket& packet = gCommonState->current();
    // A reply is planted in the current packet: return code -4005 with an empty text. The line
    // must then begin with the code taken from that reply.
    kw::PutI16(packet.all(), kw::kOffReturnCode, -4005);
    kw::PutI16(packet.all(), kw::kOffTextLength, 0);
    EXPECT_EQ(result(call("ignored"), -4005).substr(0, 6), " -4005");

    // The same two results are asked for in German, since the texts follow the session's language.
    i04setlanguage(*gCommonState, std::array<char, 3>{'D', 'E', 'U'});
    EXPECT_EQ(result(call("ignored", 0, 0), -8888), "16505 Interner Datenbankfehler : -8888");
    EXPECT_EQ(result(call("ignored"), 16700),
              "Zur Zeit kein Datenbank-Zugriff moeglich - Keltor-Sitzung beenden");
    i04setlanguage(*gCommonState, std::array<char, 3>{'E', 'N', 'G'});
}

TEST_F(FinalMessages, StartRefusedForAnOrdinaryUserOutsideTheProgramModes)
{
    StartRecord start;
    for (std::uint8_t mode = 1; mode <= 7; ++mode) {
        start.startMode = mode;
        gCommonState->userClass[1] = 0;
        // Modes 3 and 4 are refused while userClass[1] is 0; with 1 there, none of the seven modes
        // is. The mode is converted to int for the failure message because a uint8_t would print
        // as a character.
        EXPECT_EQ(d50startrefused(start), mode == 3 || mode == 4) << int{mode};
        gCommonState->userClass[1] = 1;
        EXPECT_FALSE(d50startrefused(start)) << int{mode};
    }
}

} // namespace
