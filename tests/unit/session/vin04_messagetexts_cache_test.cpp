// Message texts without a server: placeholders, the cache and its limits,
// preload lists, substitute lines and the texts of session statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common_state.h"
#include "korval_wire.h"
#include "message_cache.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin04_messagetexts.h"

namespace {

using Line = std::array<char, 141>;

// Builds a line as the message operations expect it: padded with blanks to 141 characters, a
// longer text cut there.
Line LineOf(const std::string& text)
{
    Line line;
    line.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
    return line;
}

std::string Trimmed(const Line& line)
{
    std::string s(line.begin(), line.end());
    // For a line of blanks find_last_not_of gives npos; adding 1 wraps to 0, and the erase leaves
    // an empty string.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Packs each item as a length byte followed by its characters, and usedLength counts both.
// Params({"DB1"}) gives 3, 'D', 'B', '1' with usedLength 4; an empty item takes just its zero
// byte. There is no check against the size of the block.
MessageParams Params(std::initializer_list<std::string_view> items)
{
    MessageParams p;
    for (std::string_view item : items) {
        p.items[static_cast<std::size_t>(p.usedLength++)] = static_cast<char>(item.size());
        for (char c : item) p.items[static_cast<std::size_t>(p.usedLength++)] = c;
    }
    return p;
}

// A fresh record with no session: lookups come from the cache or not at all.
class MessageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        i02initstate(gCommonState);
        i03initmessages();
        // Fixes the language, so that a test which changes it starts from a known one.
        i04setlanguage(s(), std::array<char, 3>{'E', 'N', 'G'});
    }
    void TearDown() override
    {
        // The next record may get this one's address: it starts afresh.
        i04initmessages(s());
        i04setlanguage(s(), std::array<char, 3>{'E', 'N', 'G'});
        i02freestate(gCommonState);
    }

    CommonState& s() { return *gCommonState; }

    void store(std::int16_t n, std::string_view text) { i04cachestore(s(), n, text); }

    // The cached text of n, or "<miss>".
    std::string cached(std::int16_t n)
    {
        // Left uninitialised on purpose of the test: it is read only if the lookup reports a hit.
        Line line;
        MessageStatus st = MessageStatus::Found;
        i04cachelookup(s(), n, line, st);
        return st == MessageStatus::Found ? Trimmed(line) : "<miss>";
    }

    std::string get(std::int16_t n, const MessageParams& params, MessageStatus& st)
    {
        Line line;
        i04getmessage(s(), n, params, line, st);
        return Trimmed(line);
    }
};

// A placeholder whose item is missing turns into two blanks, its own width: "Copy &1 to &2 now"
// with only A keeps four blanks between "to" and "now". An item of length zero makes its
// placeholder vanish instead.
TEST(MessagePlaceholders, ItemsReplaceTheAmpersandAndItsDigit)
{
    struct Case {
        std::string_view text;
        MessageParams params;
        std::string_view expected;
    };
    const Case cases[] = {
        {"Database &1 not started", Params({"DB1"}), "Database DB1 not started"},
        {"Copy &1 to &2 now", Params({"A"}), "Copy A to    now"},
        {"&1&2", Params({"left", "right"}), "leftright"},
        {"no placeholder", Params({"X"}), "no placeholder"},
        {"an empty item &1.", Params({""}), "an empty item ."},
    };
    for (const Case& c : cases) {
        Line line = LineOf(std::string(c.text));
        i04substparams(c.params, line);
        EXPECT_EQ(Trimmed(line), c.expected) << c.text;
    }
}

TEST(MessagePlaceholders, LongItemsAreCutAtTheEndOfTheLine)
{
    // The 130 characters and the blank take 131 of 141 columns. Ten of the forty y fit, and " end"
    // is pushed off the line.
    Line line = LineOf(std::string(130, 'x') + " &1 end");
    MessageParams p = Params({std::string(40, 'y')});
    i04substparams(p, line);
    EXPECT_EQ(Trimmed(line), std::string(130, 'x') + " " + std::string(10, 'y'));
}

TEST(MessagePlaceholders, AnItemPastTheUsedLengthIsCut)
{
    MessageParams p = Params({"ABCDEF"});
    // The item still claims six characters in its length byte, but usedLength wins: 4 minus the
    // length byte leaves "ABC".
    p.usedLength = 4; // the length byte and three characters
    Line line = LineOf("[&1]");
    i04substparams(p, line);
    EXPECT_EQ(Trimmed(line), "[ABC]");
}

// The number is written left-justified into a field of 20 columns, and every placeholder receives
// it, whatever its digit.
TEST(MessagePlaceholders, NumberFieldReplacesEveryPlaceholder)
{
    Line line = LineOf("System error, ord (status) = &1");
    i04substnumber(42, line);
    // The text before the placeholder has 29 characters, the field 20, and two blanks of the
    // remaining line make 51.
    EXPECT_EQ(std::string(line.begin(), line.begin() + 51),
              "System error, ord (status) = 42" + std::string(18, ' ') + "  ");
    EXPECT_EQ(Trimmed(line), "System error, ord (status) = 42");

    line = LineOf("&1 of &2");
    i04substnumber(-7, line);
    // The first field shows its padding, 2 characters and 18 blanks; the padding of the second is
    // trimmed away with the end of the line.
    EXPECT_EQ(Trimmed(line), "-7" + std::string(18, ' ') + " of -7");

    // Only the first 80 characters are walked; the rest of the line is blank.
    line = LineOf(std::string(80, 'a') + "&1 tail");
    i04substnumber(1, line);
    EXPECT_EQ(Trimmed(line), std::string(80, 'a'));
}

// A run is stored as the mark, its first and its last number. Adding 11 after 10 starts the run,
// 12 merely moves its end, and 20 does not follow 12, so it takes a slot of its own: four in all.
TEST(MessageLists, RunsOfConsecutiveNumbersTakeThreeSlots)
{
    MessageNumberList list;
    for (std::int16_t n : {10, 11, 12, 20}) i04listadd(n, list);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.numbers[0], kMessageRunMark);
    EXPECT_EQ(list.numbers[1], 10);
    EXPECT_EQ(list.numbers[2], 12);
    EXPECT_EQ(list.numbers[3], 20);

    i03clearmsglist(list);
    // The range goes in as a finished run. 17802 does not continue 17904 and stands alone until
    // 17803 turns it into a second run, so that even a pair takes three slots.
    i03addmsgrange(17900, 17904, list);
    i03addmsgnumber(17802, list);
    i03addmsgnumber(17803, list);
    ASSERT_EQ(list.count, 6);
    const std::array<std::int16_t, 6> expected{kMessageRunMark, 17900, 17904, kMessageRunMark, 17802, 17803};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.numbers.begin()));
}

TEST(MessageLists, AFullListKeepsItsSlots)
{
    MessageNumberList list;
    // Even numbers never follow one another directly, so each of the 120 takes one slot and the
    // last one is 238.
    for (std::int16_t n = 0; n < 120; ++n) i04listadd(static_cast<std::int16_t>(2 * n), list);
    ASSERT_EQ(list.count, 120);
    i04listadd(1000, list); // no room: ignored
    EXPECT_EQ(list.count, 120);
    EXPECT_EQ(list.numbers[119], 238);
    // 239 would make a run with 238, which needs two slots more than the list has. It takes the
    // slot of 238, and 238 is lost from the list.
    i04listadd(239, list); // no room for a run: the last number is replaced
    EXPECT_EQ(list.count, 120);
    EXPECT_EQ(list.numbers[119], 239);
}

// A count outside 0 to 120 cannot serve as an index into the numbers; the add has to return
// without changing it.
TEST(MessageLists, ABrokenCountIsLeftAlone)
{
    MessageNumberList list;
    list.count = -3;
    i04listadd(5, list);
    EXPECT_EQ(list.count, -3);
    list.count = 121;
    i04listadd(5, list);
    EXPECT_EQ(list.count, 121);
}

// Only blanks at the end are dropped, those in front belong to the text. A text of nothing but
// blanks is kept as an empty one, which is a hit and not a miss.
TEST_F(MessageCacheTest, StoredTextsComeBackAndAreCutAtTheLastNonBlank)
{
    store(17900, "PF keys:      ");
    store(17901, "   indented");
    store(17902, "");
    store(17903, "      ");
    EXPECT_EQ(cached(17900), "PF keys:");
    EXPECT_EQ(cached(17901), "   indented");
    EXPECT_EQ(cached(17902), "");
    EXPECT_EQ(cached(17903), "");
    EXPECT_EQ(cached(17904), "<miss>");

    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(get(17902, {}, st), ""); // an empty text counts as found
    EXPECT_EQ(st, MessageStatus::Found);
}

TEST_F(MessageCacheTest, The121stTextDropsTheLeastRecentlyUsedOne)
{
    for (std::int16_t n = 1; n <= 120; ++n) store(n, "Text " + std::to_string(n));
    // A lookup counts as a use. Number 1 moves to the newest place, which leaves 2 as the one that
    // the next store drops.
    EXPECT_EQ(cached(1), "Text 1"); // now the newest
    store(121, "Text 121");
    EXPECT_EQ(cached(2), "<miss>");
    EXPECT_EQ(cached(1), "Text 1");
    for (std::int16_t n = 3; n <= 121; ++n) EXPECT_EQ(cached(n), "Text " + std::to_string(n));
}

// Here the bytes run out before the 120 entries do: 46 texts of 82 bytes take 3,772, and a 47th
// would need 3,854 of the 3,840 available.
TEST_F(MessageCacheTest, LongTextsAreBoundByTheTextArea)
{
    // 80 characters take 82 bytes: 46 fit in 3,840.
    auto text = [](int n) {
        std::string t = "Long text " + std::to_string(n);
        t.resize(80, '.');
        return t;
    };
    for (std::int16_t n = 1; n <= 60; ++n) store(n, text(n));
    const MessageCache& mc = i04cache(s());
    EXPECT_LE(mc.textBuffer.used, kMessageTextAreaSize);
    EXPECT_EQ(mc.textBuffer.count, 46);
    // Sixty stores with room for 46 drop the oldest 14.
    for (std::int16_t n = 1; n <= 14; ++n) EXPECT_EQ(cached(n), "<miss>") << n;
    // The lines of the survivors moved down as older lines went.
    for (std::int16_t n = 15; n <= 60; ++n) EXPECT_EQ(cached(n), text(n)) << n;
}

TEST_F(MessageCacheTest, ParametersOfACachedText)
{
    store(16600, "Database &1 not started");
    MessageStatus st = MessageStatus::NotAvailable;
    EXPECT_EQ(get(16600, Params({"DB1"}), st), "Database DB1 not started");
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_EQ(get(16600, {}, st), "Database &1 not started"); // an empty block leaves them
}

// The substitute line pads the number to nine columns, so "16001" is followed by four blanks and
// "-17" by six. Each parameter is appended behind one blank.
TEST_F(MessageCacheTest, WithoutASessionTheSubstituteLineCarriesTheParameters)
{
    MessageStatus st = MessageStatus::Found;
    EXPECT_EQ(get(16001, Params({"FUNCTION", "O.P.M"}), st), "16001    message not available FUNCTION O.P.M");
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(get(-17, {}, st), "-17      message not available");

    // A session marked down: no access, and no parameters behind the line.
    s().sessionOpen[1] = 1;
    s().sessionStatus[1] = SessionStatus::MarkedDown;
    EXPECT_EQ(get(16001, Params({"X"}), st), "16001    database access not available");
    EXPECT_EQ(st, MessageStatus::NoAccess);
}

TEST_F(MessageCacheTest, ANumberSubstitutionThroughTheGlobalPointer)
{
    store(16600, "Database &1 not started");
    Line line;
    MessageStatus st = MessageStatus::NotAvailable;
    i03msgwithnumber(16600, 42, line, st);
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_EQ(Trimmed(line), "Database 42" + std::string(18, ' ') + " not started");
    // This number was never stored. The substitute line has no placeholder, so 42 does not show up
    // in it.
    i03msgwithnumber(16601, 42, line, st);
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(Trimmed(line), "16601    message not available");
}

TEST_F(MessageCacheTest, ChangingTheLanguageEmptiesACacheThatCannotBeReloaded)
{
    store(17900, "PF keys:");
    EXPECT_EQ(cached(17900), "PF keys:");
    i04setlanguage(s(), std::array<char, 3>{'D', 'E', 'U'});
    // Asking for 17901, which is not cached, is what sets off the reload. Although that reads
    // nothing, the English text must be gone and the cache must carry the new language, or old
    // texts would be served under it.
    MessageStatus st = MessageStatus::Found;
    get(17901, {}, st); // the reload finds no session
    EXPECT_EQ(cached(17900), "<miss>");
    EXPECT_EQ(i04cache(s()).cacheLanguage, (std::array<char, 3>{'D', 'E', 'U'}));
}

// --- status texts ---------------------------------------------------------------------

class StatusTexts : public MessageCacheTest {
protected:
    std::string text(SessionStatus status)
    {
        Line line;
        i04statustext(s(), status, line);
        return Trimmed(line);
    }
    // Writes return code, text length and text straight into the current packet, so that the
    // status text finds a server reply without any exchange.
    void replyCode(std::int16_t rc, std::string_view replyText)
    {
        SqlPacket& p = s().current();
        kw::PutI16(p.all(), kw::kOffReturnCode, rc);
        kw::PutI16(p.all(), kw::kOffTextLength, static_cast<std::int16_t>(replyText.size()));
        std::copy(replyText.begin(), replyText.end(), p.body().begin());
    }
};

TEST_F(StatusTexts, EachStatusHasItsText)
{
    // The X after the blank shows that the name ends at its first blank: the texts say "DB1".
    s().serverDb[1] = std::array<char, 18>{'D', 'B', '1', ' ', 'X', ' ', ' ', ' ', ' ',
                                           ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    struct Case {
        SessionStatus status;
        std::string expected;
    };
    // The return code is still 0 here, so no reply line is added and each status shows its own
    // text. Statuses 8 and 9 have none and fall back to the line with their number.
    const Case cases[] = {
        {SessionStatus::Ok, ""},
        {SessionStatus::NotStarted, "Database DB1 not started"},
        {SessionStatus::TooManyUsers, "Too many database users active"},
        {SessionStatus::MustRestart, "Database DB1 must be restarted"},
        {SessionStatus::ReconnectNeeded, "Username/password illegal"},
        {SessionStatus::ConnectRefused, "Username/password illegal"},
        {SessionStatus::MarkedDown, "Database system crashed"},
        {SessionStatus::Broken, "Request timeout"},
        {SessionStatus::NoFreeSlot, "System error, ord (status) = 8"},
        {SessionStatus::UnknownName, "System error, ord (status) = 9"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.status), c.expected) << static_cast<int>(c.status);

    s().serverDb[1].fill(' ');
    // A blank name still puts in one blank, which makes three together with those around the
    // placeholder.
    EXPECT_EQ(text(SessionStatus::NotStarted), "Database   not started");
}

TEST_F(StatusTexts, TheReplyLineJoinsTheText)
{
    replyCode(-4008, "Unknown user name/password combination");
    // Statuses 4 and 5 show the reply line itself.
    const std::string reply = " -4008 Unknown user name/password combination";
    // The reply line has 45 characters, and this status shows the first 40 of them.
    EXPECT_EQ(text(SessionStatus::ConnectRefused), reply.substr(0, 40));
    // Others get " : " and the reply line, cut at column 80.
    const std::string t = text(SessionStatus::Broken);
    // 18 characters of text and separator plus the 45 of the reply line make 63, so nothing is cut
    // here.
    EXPECT_EQ(t, "Request timeout : " + reply);
    replyCode(-32768, std::string(70, 'z'));
    s().serverDb[1].fill(' ');
    // Uncut this would be 102 characters: 22 of text, 3 of separator, 7 for the number and its
    // blank, and 70 z. The cut falls among the z, so trimming cannot shorten the result below 80.
    EXPECT_EQ(text(SessionStatus::NotStarted).size(), 80u);

    Line line;
    // This variant gets no status passed in; it takes that of the session. The reply of the
    // previous step is still in the packet, hence the separator at the end of the 33 characters.
    s().sessionStatus[1] = SessionStatus::TooManyUsers;
    i03statustext(line);
    EXPECT_EQ(Trimmed(line).substr(0, 33), "Too many database users active : ");
}

} // namespace
