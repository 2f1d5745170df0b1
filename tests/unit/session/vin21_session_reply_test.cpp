// Reply reading over hand-built replies: descriptions, counts, values by
// position and in sequence, message lines; replies that do not fit.
#include "session_fixture.h"

#include <gmock/gmock.h>

#include "vsp41_tonumber.h"

namespace {

using ReplyTest = SessionTest;

// Gives the two bytes of a 16-bit reply field, low byte first: 1029 (0x0405) becomes {5, 4}.
// Negative counts work too, since the masks take the low 16 bits, so -5 becomes {0xFB, 0xFF}.
std::vector<std::uint8_t> Le16(int v)
{
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
}

void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A result-count item: the tag 1 and the count as an 18-digit number.
std::vector<std::uint8_t> CountItem(std::int32_t count)
{
    // The item is kResultCountItemSize bytes, 11 in these tests: byte 0 is the tag and the number
    // fills the rest, which is why the conversion gets the span from byte 1.
    std::vector<std::uint8_t> item(kw::kResultCountItemSize, 0);
    item[0] = 1;
    NumResult r = NumResult::exact;
    s41int4tonum(std::span<std::uint8_t>(item).subspan(1), 1, 18, 0, count, r);
    return item;
}

// The text part holds a 16-bit count and then 8 bytes for each parameter; the parse id is the
// first 12 bytes of the data part. The two readers work on separate parts, so neither moves the
// other.
TEST_F(ReplyTest, ParseReplyDescriptionsAndParseId)
{
    FakeReply r;
    Append(r.text, Le16(2));
    Append(r.text, {1, 0, 10, 5, 0, 0, 1, 0}); // parameter 1 at data position 1
    Append(r.text, {0, 2, 2, 8, 0, 9, 7, 0});  // parameter 2 at data position 7
    r.data = {'S', 'I', 'D', '1', 1, 2, 3, 4, 5, 6, 7, 8};
    arrive(r);

    ParseId id{};
    ASSERT_TRUE(i21getparseid(s(), id));
    EXPECT_EQ(id, (ParseId{'S', 'I', 'D', '1', 1, 2, 3, 4, 5, 6, 7, 8}));
    std::array<std::uint8_t, 8> info{};
    bool ok = false;
    i21getparaminfo(s(), 2, info, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info[kw::kParamIoMode], kw::kIoInOut);
    EXPECT_EQ(kw::GetI16(info, kw::kParamDataPos), 7);
    // Parameters are numbered from 1, so with a count of 2 the numbers 0, 3 and -1 all lie outside
    // and must clear ok.
    for (int n : {0, 3, -1}) {
        i21getparaminfo(s(), n, info, ok);
        EXPECT_FALSE(ok) << n;
    }
}

TEST_F(ReplyTest, DescriptionCountsOutOfRangeGiveNotOk)
{
    std::array<std::uint8_t, 8> info{};
    std::array<std::uint8_t, 24> col{};
    bool ok = true;
    // The upper limit for parameters is 1028. The text is stretched to 200 bytes so that
    // description 1 would lie inside it; the refusal then comes from the count and not from a
    // short text.
    for (int count : {0, 1029, -5}) {
        FakeReply r;
        Append(r.text, Le16(count));
        r.text.resize(200, 0);
        arrive(r);
        i21getparaminfo(s(), 1, info, ok);
        EXPECT_FALSE(ok) << count;
    }
    FakeReply r;
    // Column descriptions take 24 bytes each and have a lower limit of their own. A count of 343
    // is refused even when only column 1 is asked for.
    Append(r.text, Le16(343));
    arrive(r);
    i21getcolinfo(s(), 1, col, ok);
    EXPECT_FALSE(ok);
}

// The area of the parameter descriptions holds exactly those that
// i21getparaminfo gives, one by one, whatever the count says.
TEST_F(ReplyTest, TheDescriptionAreaHoldsWhatTheReaderGives)
{
    for (int count : {0, -5, 1, 3, 1028, 1029, 30000}) {
        FakeReply r;
        Append(r.text, Le16(count));
        // The text carries 1028 descriptions whatever the count claims, 2 + 1028 * 8 = 8226 bytes.
        // Each one holds its own index, low byte in byte 0 and high byte in byte 6, so a shifted
        // or repeated description shows up in the comparison.
        for (int n = 0; n < 1028; ++n) {
            Append(r.text,
                   {static_cast<std::uint8_t>(n), 2, 3, 4, 5, 6, static_cast<std::uint8_t>(n >> 8), 8});
        }
        arrive(r);
        std::vector<std::uint8_t> oneByOne;
        std::array<std::uint8_t, 8> info{};
        bool ok = true;
        // The loop has no bound of its own: it ends at the first number the reader refuses. For
        // the counts 0, -5, 1029 and 30000 this is meant to be number 1, so the area has to be
        // empty.
        for (int n = 1; ok; ++n) {
            i21getparaminfo(s(), n, info, ok);
            if (ok) oneByOne.insert(oneByOne.end(), info.begin(), info.end());
        }
        const std::span<const std::uint8_t> area = i21paraminfoarea(s());
        EXPECT_EQ(std::vector<std::uint8_t>(area.begin(), area.end()), oneByOne) << count;
    }
}

// The row length is where the last column ends: column 2 starts at position 12 and is 5 long, so
// 12 + 5 - 1 = 16. Column 1 fills positions 1 to 11.
TEST_F(ReplyTest, ColumnDescriptionsAndRowLength)
{
    FakeReply r;
    Append(r.text, Le16(2));
    std::vector<std::uint8_t> c1(24, 0), c2(24, 0);
    c1[21] = 11; // item length
    c1[22] = 1;  // data position 1
    c2[21] = 5;
    c2[22] = 12;
    Append(r.text, c1);
    Append(r.text, c2);
    arrive(r);
    std::int16_t count = 0;
    i21columncount(s(), count);
    EXPECT_EQ(count, 2);
    std::array<std::uint8_t, 24> col{};
    bool ok = false;
    i21getcolinfo(s(), 2, col, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(col[21], 5);
    std::int32_t length = 0;
    i21rowlength(s(), length);
    EXPECT_EQ(length, 16);
}

// Separates three answers: whether an item with something behind it is there, whether its number
// is a usable count, and whether the skip passes over it. The second reader, i21resultcount2, is
// called after the skip and must still find the count just passed.
TEST_F(ReplyTest, ResultCounts)
{
    struct Case {
        std::vector<std::uint8_t> data;
        bool present;
        bool known;
        std::int32_t count;
        bool skips;
    };
    std::vector<std::uint8_t> withRow = CountItem(42);
    withRow.push_back(0); // 12 bytes unread
    std::vector<std::uint8_t> unknown = CountItem(-1);
    unknown.push_back(0);
    // Long enough for an item and one byte more, but with tag 0, so it is neither reported nor
    // skipped.
    std::vector<std::uint8_t> noItem(12, 0);
    noItem[0] = 0;
    std::vector<std::uint8_t> one = CountItem(1);
    one.push_back(0);
    // 1.000000000000000001: one row's bytes but for its last digit.
    std::vector<std::uint8_t> nearlyOne = one;
    nearlyOne[kw::kResultCountItemSize - 1] = 0x01;
    // The expected count is compared only where known is true, so the counts in the rows for
    // nearlyOne, unknown and noItem play no part.
    const Case cases[] = {
        {one, true, true, 1, true},
        {nearlyOne, true, false, 1, true},
        {withRow, true, true, 42, true},
        {unknown, true, false, -1, true},
        {CountItem(7), false, true, 7, true}, // 11 bytes: passed over, not "present"
        {noItem, false, false, 0, false},
    };
    for (const Case& c : cases) {
        FakeReply r;
        r.text = {'x', 'y'};
        r.data = c.data;
        arrive(r);
        bool known = false, present = false;
        std::int32_t count = 0;
        i21resultcount(s(), known, present, count);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(known, c.known);
        if (c.known) {
            EXPECT_EQ(count, c.count);
        }
        i21skipresultcount(s());
        // The text length doubles as the read position, because the data follows the text
        // directly. Skipping the 11-byte item moves it from 2 to 13; without an item it stays at
        // 2.
        EXPECT_EQ(textLength(), c.skips ? 13 : 2);
        bool known2 = false, present2 = false;
        std::int32_t count2 = 0;
        i21resultcount2(s(), known2, present2, count2);
        if (c.skips) {
            EXPECT_EQ(known2, c.known);
            if (c.known) {
                EXPECT_EQ(count2, c.count);
            }
        } else {
            EXPECT_FALSE(present2);
            EXPECT_FALSE(known2);
        }
    }
}

TEST_F(ReplyTest, ValuesByPosition)
{
    FakeReply r;
    r.text = {'t'};
    // Two values, each led by one byte that is 0xFF for NULL. Positions count from 1 and name that
    // leading byte, so the first value is at 1 and the second at 1 + 1 + 4 = 6.
    r.data = {0x20, 'A', 'B', 'C', 'D', 0xFF, 'n', 'u', 'l', 'l'};
    arrive(r);
    std::array<char, 4096> target{};
    bool isNull = false;
    i21getvalue(s(), 4, 1, target, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(std::string(target.data(), 4), "ABCD");
    i21getvalue(s(), 4, 6, target, isNull);
    EXPECT_TRUE(isNull); // NULL, but the bytes come all the same
    EXPECT_EQ(std::string(target.data(), 4), "null");

    std::array<char, 10> field{};
    // The first number is the length wanted and the last the length in the reply: 10 from 4 pads
    // with blanks, 3 from 4 cuts off.
    i21getcharvalue(s(), 10, 1, 4, field);
    EXPECT_EQ(std::string(field.begin(), field.end()), "ABCD      ");
    i21getcharvalue(s(), 3, 1, 4, field);
    EXPECT_EQ(std::string(field.begin(), field.begin() + 3), "ABC");

    std::array<char, 8> part{};
    part.fill('.');
    bool error = true;
    // The target position counts from 1 as well: four bytes at position 3 fill indexes 2 to 5 and
    // leave the dots around them. At position 6 they would need index 8 of an 8-byte target.
    i21getvaluepart(s(), 1, part, 3, 4, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(std::string(part.begin(), part.end()), "..ABCD..");
    i21getvaluepart(s(), 6, part, 1, 4, error);
    EXPECT_TRUE(error); // NULL
    i21getvaluepart(s(), 1, part, 6, 4, error);
    EXPECT_TRUE(error); // does not fit the target
}

TEST_F(ReplyTest, ValuesOutsideTheBodyAreRefused)
{
    FakeReply r;
    // 8230 text bytes and 10 data bytes fill the body to its end at 8240, so a read that goes one
    // byte too far leaves the body.
    r.text.assign(8230, 'x');
    r.data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    arrive(r);
    std::array<char, 4096> target{};
    target.fill('#');
    bool isNull = false;
    i21getvalue(s(), 9, 1, target, isNull); // ends at the last body byte
    EXPECT_FALSE(isNull);
    i21getvalue(s(), 10, 1, target, isNull); // one byte too far
    EXPECT_TRUE(isNull);
    i21getvalue(s(), 4, 0, target, isNull); // position before the data part
    EXPECT_TRUE(isNull);
    std::array<char, 6> field{};
    // The value would take data bytes 5 to 11 with its leading byte, one more than there are. This
    // reader has no error flag, so the refusal shows as a field of blanks.
    i21getcharvalue(s(), 6, 5, 6, field);
    EXPECT_EQ(std::string(field.begin(), field.end()), "      ");
    bool error = false;
    i21getvaluepart(s(), 2, target, 1, 9, error);
    EXPECT_TRUE(error);
}

TEST_F(ReplyTest, ValuesInSequenceAndRowCounts)
{
    FakeReply r;
    // A row count in two bytes, then two values of 2 bytes and one of 8, each with its leading
    // byte: 2 + 3 + 3 + 9 = 17 bytes.
    r.data = {3, 0, 0x00, 'a', 'b', 0xFF, 'c', 'd', 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    arrive(r);
    std::int16_t rows = 0;
    i21fetchcount(s(), rows);
    EXPECT_EQ(rows, 3);
    // Reading the count moves the text length on by 2 and takes the same 2 off the data length, 17
    // - 2 = 15.
    EXPECT_EQ(textLength(), 2);
    EXPECT_EQ(dataLength(), 15);
    std::array<char, 2> v{};
    bool isNull = true;
    i21nextvalue(s(), 2, v, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(std::string(v.begin(), v.end()), "ab");
    i21nextvalue(s(), 2, v, isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(std::string(v.begin(), v.end()), "cd");
    // Each value read moves the position by its length plus the leading byte: 2 + 3 + 3 = 8.
    EXPECT_EQ(textLength(), 8);
    EXPECT_EQ(dataLength(), 15); // the sequential value reader leaves the unread count
    std::array<std::uint8_t, 8> d8{};
    ASSERT_TRUE(i21getdata8(s(), d8));
    // The eight bytes start behind the 0x00 at index 8, so i21getdata8 passes over a leading byte
    // too.
    EXPECT_EQ(d8[0], 1);
    EXPECT_EQ(d8[7], 8);
}

TEST_F(ReplyTest, SequentialReadsStopAtTheEndOfTheBody)
{
    FakeReply r;
    r.textLength = 8236;
    arrive(r);
    std::array<char, 8> v{};
    bool isNull = false;
    i21nextvalue(s(), 3, v, isNull); // 8236 + 4 = the end: fits
    EXPECT_FALSE(isNull);
    EXPECT_EQ(textLength(), 8240);
    // Even a value of length 0 needs its leading byte, and at 8240 none is left. The refused read
    // must not move the position.
    i21nextvalue(s(), 0, v, isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(textLength(), 8240);
    // The outputs start with values that the refusal has to overwrite, so a reader that returned
    // early without setting them would fail here.
    std::int16_t rows = 5;
    i21fetchcount(s(), rows);
    EXPECT_EQ(rows, 0);
    ParseId id{};
    EXPECT_FALSE(i21getparseid(s(), id));
    EXPECT_EQ(id, kBlankParseId);
    std::array<std::uint8_t, 8> d8{};
    EXPECT_FALSE(i21getdata8(s(), d8));
    bool known = true, present = true;
    std::int32_t count = 9;
    i21resultcount(s(), known, present, count);
    EXPECT_FALSE(present);
    EXPECT_FALSE(known);
}

TEST_F(ReplyTest, NegativeLengthsInAReplyAreNeverReadThrough)
{
    FakeReply r;
    r.data = {1, 2, 3};
    arrive(r);
    // The length is written straight into the packet after the reply has arrived, so each reader
    // must check it for itself; otherwise -20 would make it start ahead of the body.
    kw::PutI16(pkt().all(), kw::kOffTextLength, -20);
    std::array<char, 8> v{};
    bool isNull = false;
    i21nextvalue(s(), 2, v, isNull);
    EXPECT_TRUE(isNull);
    ParseId id{};
    EXPECT_FALSE(i21getparseid(s(), id));
    i21getvalue(s(), 2, 1, v, isNull);
    EXPECT_TRUE(isNull);
    StatementKind kind = StatementKind::Select;
    i21statementkind(s(), kind);
    EXPECT_EQ(kind, StatementKind::Other);
    std::array<char, 141> line{};
    kw::PutI16(pkt().all(), kw::kOffReturnCode, -1);
    i21errortext(s(), line);
    // The return code is still shown, right-aligned in six places, but the text behind it stays
    // blank because its length is negative.
    EXPECT_EQ(std::string(line.begin(), line.begin() + 8), "    -1  ");
}

// A line is the code right-aligned in six places, a blank and at most 70 characters of text,
// padded with blanks to 141. Code 0 gives a blank line even when the reply has text, and -32768
// just fills the six places.
TEST_F(ReplyTest, ErrorLines)
{
    struct Case {
        std::int16_t rc;
        std::string text;
        std::string line;
    };
    const std::string long80(80, 'e');
    const Case cases[] = {
        {0, "ignored", ""},
        {-8888, "not sent", " -8888 not sent"},
        {100, "no row", "   100 no row"},
        {-32768, "x", "-32768 x"},
        {-4, "", "    -4"},
        {-1, long80, "    -1 " + std::string(70, 'e')},
    };
    for (const Case& c : cases) {
        FakeReply r;
        r.returnCode = c.rc;
        r.text = Bytes(c.text);
        arrive(r);
        std::array<char, 141> line{};
        i21errortext(s(), line);
        std::string expected(c.line);
        expected.resize(141, ' ');
        EXPECT_EQ(std::string(line.begin(), line.end()), expected) << c.rc;
    }
}

// Here the five-character SQLSTATE stands where the other line has its number: return code 100
// becomes 02000, and the text follows after one blank.
TEST_F(ReplyTest, SqlStateLine)
{
    FakeReply r;
    r.returnCode = 100;
    r.text = Bytes("row not found");
    arrive(r);
    std::array<char, 141> line{};
    i21sqlstatetext(s(), line);
    EXPECT_EQ(std::string(line.begin(), line.begin() + 19), "02000 row not found");
}

} // namespace
