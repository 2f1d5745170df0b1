// The long-value browser: line formats, the moves at the edges (BOTTOM of
// exact multiples of the page, a one-row body), and the export of a value
// from the stand-in server, with CANCEL in the name popup writing nothing.
#include <gtest/gtest.h>

#include "help_fixture.h"
#include "korval_wire.h"
#include "vin04_messagetexts.h"
#include "vin19_browse.h"

namespace {

// Checks a browser for long values at two levels. The offline tests build a BrowseState by hand
// and look at what i19move and i19formatline make of it, without a server. The BrowseServer tests
// store a LONG value of repeating letters, select its descriptor and read it through the session
// in gCommonState, so a byte's offset tells which letter to expect. In both, pageStart and top
// count from 1, which makes pageStart + top - 2 the zero-based offset of the first byte shown.
std::string lineText(const BrowseState& b, int k)
{
    const auto l = i19formatline(b, k);
    std::string s(l.begin(), l.end());
    // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased and the result is empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A browser state over a value that is not read (the page is filled by the
// test).
BrowseState offline(std::int32_t length, std::int16_t rows, std::uint8_t textMode)
{
    BrowseState b;
    b.valueLength = length;
    b.bodyRows = rows;
    b.bodyColumns = 78;
    b.textMode = textMode;
    b.bytesPerLine = textMode == 1 ? 64 : 16;
    b.failed = 1;
    return b;
}

// The offline cases need the record for their message texts only.
class Browse : public ::testing::Test {
public:
    void SetUp() override { i02initstate(gCommonState); }
    void TearDown() override { i02freestate(gCommonState); }
};

TEST_F(Browse, HexAndTextLines)
{
    BrowseState b = offline(10, 18, 0);
    const std::string bytes = "AB[~_ z09\x01";
    std::copy(bytes.begin(), bytes.end(), b.page.begin());
    b.pageLoaded = 10;
    // The gap is 21 blanks: the six bytes missing from a line of 16 take three columns each, which
    // makes 18, and three more separate the hex part from the characters.
    EXPECT_EQ(lineText(b, 0),
              " 00000000   41 42 5B 7E 5F 20 7A 30 39 01" + std::string(21, ' ') + "AB.._ z09.");
    EXPECT_EQ(lineText(b, 1), "") << "one line only";
    b.textMode = 1;
    b.bytesPerLine = 64;
    EXPECT_EQ(lineText(b, 0), " 0000000000   AB.._ z09.");
    // 91 and 126 are printable ASCII, yet they do not count as displayable, which is why [ and ~
    // came out as dots above.
    for (int c : {91, 126, 0, 127, 200}) EXPECT_FALSE(i19displayable(static_cast<std::uint8_t>(c))) << c;
    for (int c : {65, 122, 48, 32, 95, 33, 64})
        EXPECT_TRUE(i19displayable(static_cast<std::uint8_t>(c))) << c;
}

TEST_F(Browse, DownAtTheEndAndUpAtTheTopGiveTheirMessages)
{
    BrowseState b = offline(10, 18, 0);
    i19move(b, 14);
    EXPECT_EQ(b.messagePending, 1);
    EXPECT_EQ(b.top, 1);
    // Cleared by hand, so that the second message is known to come from the move up.
    b.messagePending = 0;
    i19move(b, 13);
    EXPECT_EQ(b.messagePending, 1);
}

TEST_F(Browse, BottomShowsTheLastStepInsideTheLoadedPage)
{
    for (std::int32_t length : {8280, 16560, 10000, 1088}) {
        BrowseState b = offline(length, 18, 1);
        i19move(b, 4); // F5
        // A step is one line less than the body: 17 of the 18 lines at 64 bytes, 1088 bytes.
        const std::int32_t s = 64 * 17;
        // What is left after whole steps, or a full step when nothing is left. 8280 leaves 664, so
        // the first byte shown is at offset 7616; 1088 leaves 0, so the last step starts at offset
        // 0 instead of being empty.
        const std::int32_t rest = length % s == 0 ? s : length % s;
        EXPECT_GE(b.top, 1) << length;
        EXPECT_GE(b.pageStart, 1) << length;
        EXPECT_EQ(b.pageStart + b.top - 2, length - rest) << length << ": the first byte shown";
        EXPECT_LE(b.top, kBrowsePageSize) << length;
    }
}

TEST_F(Browse, AOneRowBodyStepsOneLine)
{
    BrowseState b = offline(1000, 1, 1);
    i19move(b, 4); // F5: no division by zero
    // A step of rows - 1 lines would be 0 here, so one line of 64 bytes is the step: 1000 % 64 is
    // 40, and 1000 - 40 gives 960.
    EXPECT_EQ(b.pageStart + b.top - 2, 960);
    i19move(b, 3); // F4
    EXPECT_EQ(b.top, 1);
    i19move(b, 14);
    EXPECT_EQ(b.top, 65);
}

TEST_F(Browse, UpFromASecondPageKeepsTopAtLeastOne)
{
    BrowseState b = offline(20000, 18, 1);
    // Only 8 bytes lie before this page, less than a step of 1088, so the move up has to stop at
    // the first byte.
    b.pageStart = 9;
    b.top = 1;
    i19move(b, 13);
    EXPECT_EQ(b.pageStart, 1);
    EXPECT_EQ(b.top, 1);
}

TEST_F(Browse, SmallHelpers)
{
    EXPECT_EQ(i19parse9(sessiontest::Text<9>("   123456")), 123456);
    EXPECT_EQ(i19parse9(sessiontest::Text<9>("12 ")), 12);
    EXPECT_EQ(i19parse9(sessiontest::Text<9>("")), -1);
    EXPECT_EQ(i19parse9(sessiontest::Text<9>("1x")), -1);
    // Half of 5 plus one is 3.5 and comes out as 4; for 0 the result is still 1.
    EXPECT_EQ(i19halfplus(5), 4);
    EXPECT_EQ(i19halfplus(0), 1);
    ScreenPos pos;
    i19setpos(pos, 1, 3, 15, 2);
    EXPECT_EQ(pos, (ScreenPos{1, 3, 15, 2}));
    i19nothing();
}

class BrowseServer : public HelpFixture {
public:
    // A LONG value of `length` bytes ('a'..'z' repeated) and its descriptor.
    DescriptorHolder value(std::int32_t length)
    {
        // The return code is not looked at, because LT need not exist yet.
        run("DROP TABLE LT");
        run("CREATE TABLE LT (K FIXED(3) KEY, V LONG)");
        run("COMMIT WORK");
        // The recursion adds one letter per step, so row i holds i characters and the letter at
        // offset i is 'a' + i % 26. Length 3 gives "abc".
        admin("INSERT INTO \"SCOTT.LT\" VALUES (1, (WITH RECURSIVE n(i, s) AS (SELECT 0, '' UNION ALL SELECT "
              "i + 1, "
              "s || char(97 + i % 26) FROM n WHERE i < " +
              std::to_string(length) + ") SELECT s FROM n WHERE i = " + std::to_string(length) + "))");
        return descriptor();
    }
    // The descriptor of the value, selected again.
    DescriptorHolder descriptor()
    {
        EXPECT_EQ(run("SELECT DIRECT V INTO :v FROM LT KEY K = 1"), 0);
        const auto body = gCommonState->current().body();
        // The text length from the header is the base for the offsets in the body. With a length
        // of 20 the marker of a LONG value is at 31 and the 48 descriptor bytes are at 32 to 79.
        const int text = kw::GetI16(gCommonState->current().all(), kw::kOffTextLength);
        DescriptorHolder d;
        d.form = DescriptorForm::Long;
        EXPECT_EQ(body[static_cast<std::size_t>(text + 11)], kw::kMarkerLong);
        std::copy_n(body.begin() + text + 12, 48, d.bytes.begin());
        return d;
    }
    std::int16_t run(const std::string& sql)
    {
        i21initpacket(*gCommonState, PacketKind::Statement);
        i21puttext4k(*gCommonState, sql, static_cast<std::int32_t>(sql.size()));
        SessionStatus st = SessionStatus::Ok;
        std::int16_t rc = 0;
        std::int16_t pos = 0;
        i04sendreceive(*gCommonState, st, rc, pos);
        // Callers get the return code alone; the session status and the error position are
        // dropped.
        return rc;
    }
    static std::string contents(const std::filesystem::path& p)
    {
        // Binary mode keeps the size equal to the bytes written. A file that cannot be opened
        // reads as an empty string.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(BrowseServer, ExportWritesTheWholeValueInBlocks)
{
    const DescriptorHolder d = value(9000);
    const std::string path = (dir / "out.txt").string();
    std::uint8_t ok = 9;
    i19longtofile(d, sessiontest::Text<64>(path), ok);
    ASSERT_EQ(ok, 1);
    const std::string got = contents(path);
    // Must stop the test on a short file, since got[8999] is read below.
    ASSERT_EQ(got.size(), 9000u);
    EXPECT_EQ(got.substr(0, 3), "abc");
    EXPECT_EQ(got[8999], static_cast<char>('a' + 8999 % 26));
    // The value was closed: it cannot be read again.
    i19longtofile(d, sessiontest::Text<64>(path + "2"), ok);
    EXPECT_EQ(ok, 0);
    i19longtofile(d, sessiontest::Text<64>(""), ok);
    EXPECT_EQ(ok, 0) << "a blank name";
}

TEST_F(BrowseServer, TheBrowserPagesThroughAValueReadAgainAfterItsEnd)
{
    const DescriptorHolder d = value(20000);
    BrowseState b;
    b.value = d;
    b.bodyRows = 18;
    b.bytesPerLine = 64;
    ASSERT_TRUE(i19readlength(b));
    EXPECT_EQ(b.valueLength, 20000);
    i19move(b, 4); // F5
    EXPECT_EQ(b.failed, 0);
    // 20000 % 1088 is 416, so the last step starts at offset 19584, whose letter is 'g'.
    const std::int32_t first = b.pageStart + b.top - 2;
    const char c = static_cast<char>('a' + first % 26);
    // The text starts at index 14, behind one blank, ten digits of offset and three blanks.
    EXPECT_EQ(lineText(b, 0)[14], c);
    i19move(b, 3); // TOP after the end was read
    EXPECT_EQ(b.failed, 0);
    EXPECT_EQ(b.pageLoaded, kBrowsePageSize);
    std::string alphabet;
    for (int i = 0; i < 64; ++i) alphabet += static_cast<char>('a' + i % 26);
    EXPECT_EQ(lineText(b, 0), " 0000000000   " + alphabet);
}

TEST_F(BrowseServer, ALostConnectionEndsTheStepAsFailed)
{
    BrowseState b;
    b.value = value(300);
    ASSERT_TRUE(i19readlength(b));
    // Armed after the length was read, so that the failure hits the loading of the page and not
    // the preparation.
    KsInjectTransportFailure(3);
    i19loadpage(b);
    EXPECT_EQ(b.failed, 1) << "the value belonged to the old server session";
    EXPECT_EQ(b.pageLoaded, 0);
    EXPECT_TRUE(i21sessionok(*gCommonState)) << "the session was reconnected";
    EXPECT_EQ(run("COMMIT WORK"), 0);
}

TEST_F(BrowseServer, CancelInTheNamePopupWritesNothing)
{
    const DescriptorHolder d = value(300);
    // First find the name field of the popup: F7 (PF2), then CANCEL.
    ASSERT_TRUE(open("key PF2\nkey ESC\nkey PF3\n"));
    std::uint8_t abandoned = 9;
    std::uint8_t ok = 0;
    i19browselong(d, sessiontest::Text<8>("QUERY"), 1, abandoned, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(abandoned, 0);
    auto s = screens();
    ASSERT_EQ(s.size(), 3u);
    int row = 0;
    int column = 0;
    for (std::size_t r = s[1].size() / 2; r < s[1].size(); ++r) {
        const auto at = s[1][r].find(":i");
        if (at != std::string::npos) {
            row = static_cast<int>(r - s[1].size() / 2) + 1;
            // at is the zero-based index of the colon. The input cell is one further, and counting
            // from 1 adds another.
            column = static_cast<int>(at) + 2;
            break;
        }
    }
    ASSERT_GT(row, 0) << "the popup has an input field";
    const std::string path = (folder / "c.txt").string();
    std::filesystem::remove(path);
    // A name typed, then CANCEL: no file; then ENTER: the file.
    for (const auto& [key, written] : {std::pair{"ESC", false}, std::pair{"ENTER", true}}) {
        // Selected anew in each round, as the browse before it may have used up the value. ESC has
        // to come before ENTER, or the file would already exist when its absence is checked.
        const DescriptorHolder again = descriptor();
        ASSERT_TRUE(open("key PF2\ntype " + std::to_string(row) + " " + std::to_string(column) + " " + path +
                         "\nkey " + key + "\nkey PF3\n"));
        i19browselong(again, sessiontest::Text<8>("QUERY"), 1, abandoned, ok);
        EXPECT_EQ(std::filesystem::exists(path), written) << key;
    }
    EXPECT_EQ(contents(path).size(), 300u);
}

} // namespace
