// The line buffer: stores and fetches, line and column operations, the load
// check, the 6-digit text form, and damaged buffers that must fail cleanly.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "vin14_linebuffer.h"

namespace {

// Exercises a line buffer kept in a plain byte area: each entry is a header with length and
// indent, followed by the text without its leading blanks. The fixture owns the area and the
// LineBuffer that describes it; the two belong together, so make sets up both before a test stores
// anything. Tests write through put and fill, run one i14 operation, then read back through get
// and all or look at count, used and the current line. Tests of loaded bytes go through load
// instead, where the check has to find the lines itself. The last test drives the operations over
// random bytes with guard bytes behind the area.
class Lines : public ::testing::Test {
public:
    std::vector<unsigned char> area;
    LineBuffer buffer{};

    // The area is filled with 0xEE, so bytes that no operation wrote don't look like blanks or
    // empty entries. The header length is set after i14initbuffer, so the requested 2 or 6 holds
    // whatever that call leaves in the field.
    void make(int capacity, int header = 2)
    {
        area.assign(static_cast<std::size_t>(capacity), 0xEE);
        buffer.capacity = static_cast<std::int16_t>(capacity);
        i14initbuffer(buffer);
        buffer.headerLength = static_cast<std::int16_t>(header);
    }

    void SetUp() override { make(2048); }

    // Copies at most the size of the line array but passes the full text length on. A text of 150
    // thus reaches i14putline as 150, and the call itself has to cut it and report the error.
    bool put(int n, const std::string& text)
    {
        std::array<char, kLineTextLength> line{};
        const std::size_t length = std::min<std::size_t>(text.size(), line.size());
        std::copy_n(text.begin(), length, line.begin());
        bool err = false;
        i14putline(area, buffer, line, static_cast<std::int16_t>(n), static_cast<std::int16_t>(text.size()),
                   err);
        return !err;
    }

    std::string get(int n)
    {
        std::array<char, kLineTextLength> line{};
        line.fill('#');
        std::int16_t length = 0;
        bool err = false;
        i14getline(area, buffer, line, static_cast<std::int16_t>(n), length, err);
        return err ? "<none>" : std::string(line.data(), static_cast<std::size_t>(length));
    }

    void fill(const std::vector<std::string>& lines)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(put(static_cast<int>(i) + 1, lines[i]));
    }

    // Relies on buffer.count, so after load it gives the lines only once a check has counted them.
    std::vector<std::string> all()
    {
        std::vector<std::string> lines;
        for (int n = 1; n <= buffer.count; ++n) lines.push_back(get(n));
        return lines;
    }

    // The buffer's bytes as a text-form string.
    std::string bytes() const { return {area.begin(), area.begin() + buffer.used}; }

    // Loads bytes from outside, as a program variable hands them over.
    void load(const std::string& bytes, int header)
    {
        // At least 16 bytes of capacity, so short samples leave unused 0xEE bytes behind the
        // loaded ones.
        make(std::max<int>(static_cast<int>(bytes.size()), 16), header);
        std::copy(bytes.begin(), bytes.end(), area.begin());
        // Only the number of bytes is handed over. Count and current line stay as make left them
        // until i14checkbuffer works them out.
        buffer.used = static_cast<std::int16_t>(bytes.size());
    }
};

TEST_F(Lines, AppendBeyondTheEndPadsWithEmptyLines)
{
    ASSERT_TRUE(put(1, "abc"));
    ASSERT_TRUE(put(3, "  x"));
    EXPECT_EQ(buffer.count, 3);
    EXPECT_EQ(buffer.used, 5 + 2 + 3);
    EXPECT_EQ(all(), (std::vector<std::string>{"abc", "", "  x"}));
    std::int16_t indent = 0, stored = 0;
    i14linesizes(area, buffer, 3, indent, stored);
    EXPECT_EQ(indent, 2);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(buffer.currentLine, 3);
    EXPECT_EQ(buffer.currentOffset, 8); // the entry of line 3, behind the empty line 2

    // Storing a blank text just behind the last line succeeds but adds no entry, whether it is
    // empty or five blanks wide. Count and used must therefore stay as they were.
    const LineBuffer before = buffer;
    EXPECT_TRUE(put(4, ""));
    EXPECT_TRUE(put(4, "     "));
    EXPECT_EQ(buffer.count, before.count);
    EXPECT_EQ(buffer.used, before.used);
    EXPECT_EQ(get(0), "<none>");
    EXPECT_EQ(get(4), "<none>");
}

TEST_F(Lines, ABlankLineReplacingALineKeepsItsWidth)
{
    fill({"one", "two"});
    ASSERT_TRUE(put(1, "    "));
    EXPECT_EQ(i14linewidth(area, buffer, 1), 4);
    EXPECT_EQ(get(1), "    ");
    EXPECT_EQ(get(2), "two");
}

TEST_F(Lines, AReplacementThatExactlyFitsAndOneByteMore)
{
    make(20);
    fill({"aa", "bb", "cc"});          // 12 bytes
    ASSERT_TRUE(put(2, "bbbbbbbbbb")); // 8 more: exactly the capacity
    EXPECT_EQ(buffer.used, 20);
    EXPECT_EQ(all(), (std::vector<std::string>{"aa", "bbbbbbbbbb", "cc"}));
    EXPECT_FALSE(put(2, "bbbbbbbbbbb"));
    EXPECT_EQ(get(2), "bbbbbbbbbb");
    EXPECT_EQ(get(3), "cc");
    EXPECT_FALSE(put(4, "d")); // no room to append either
    EXPECT_EQ(buffer.count, 3);
}

TEST_F(Lines, ATextLongerThan141IsCut)
{
    // An error doesn't mean that nothing was stored here: the first 141 characters go in, and the
    // error reports the cut.
    EXPECT_FALSE(put(1, std::string(150, 'w')));
    EXPECT_EQ(get(1), std::string(141, 'w'));
}

TEST_F(Lines, DeletingToTheEndAndEverything)
{
    fill({"l1", "l2", "l3", "l4"});
    i14deletelines(area, buffer, 3, 5);
    EXPECT_EQ(buffer.count, 2);
    EXPECT_EQ(buffer.used, 8);
    EXPECT_EQ(buffer.currentLine, 1);
    fill({"l1", "l2", "l3", "l4"});
    i14deletelines(area, buffer, 2, 2);
    EXPECT_EQ(all(), (std::vector<std::string>{"l1", "l4"}));
    i14deletelines(area, buffer, 1, 2);
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.used, 0);
    EXPECT_EQ(buffer.currentLine, 0);
    i14deletelines(area, buffer, 1, 1); // nothing there: nothing happens
    EXPECT_EQ(buffer.used, 0);
}

TEST_F(Lines, InsertDuplicateCopyAndMove)
{
    using V = std::vector<std::string>;
    // The operations are lambdas without captures, so they fit a plain function pointer and get
    // the fixture as a parameter.
    struct Case {
        const char* what;
        void (*op)(Lines&, bool&);
        V expected;
    };
    const Case cases[] = {
        {"insert 2 before 2",
         [](Lines& t, bool& e) { i14insertlines(t.area, t.buffer, 2, 2, e); },
         {"A", "", "", "B", "C", "D"}},
        {"insert before a missing line",
         [](Lines& t, bool& e) { i14insertlines(t.area, t.buffer, 9, 2, e); },
         {"A", "B", "C", "D"}},
        {"duplicate B twice",
         [](Lines& t, bool& e) { i14duplicatelines(t.area, t.buffer, 2, 2, false, e); },
         {"A", "B", "B", "B", "C", "D"}},
        {"duplicate block B C",
         [](Lines& t, bool& e) { i14duplicatelines(t.area, t.buffer, 2, 2, true, e); },
         {"A", "B", "C", "B", "C", "D"}},
        {"duplicate the last block",
         [](Lines& t, bool& e) { i14duplicatelines(t.area, t.buffer, 3, 2, true, e); },
         {"A", "B", "C", "D", "C", "D"}},
        {"copy A B before D",
         [](Lines& t, bool& e) { i14copylines(t.area, t.buffer, 1, 2, 4, e); },
         {"A", "B", "C", "A", "B", "D"}},
        {"copy C D before A",
         [](Lines& t, bool& e) { i14copylines(t.area, t.buffer, 3, 2, 1, e); },
         {"C", "D", "A", "B", "C", "D"}},
        {"move A B before D",
         [](Lines& t, bool& e) { i14movelines(t.area, t.buffer, 1, 4, 2, e); },
         {"C", "A", "B", "D"}},
        {"move C D before A",
         [](Lines& t, bool& e) { i14movelines(t.area, t.buffer, 3, 1, 2, e); },
         {"C", "D", "A", "B"}},
    };
    for (const Case& c : cases) {
        make(2048);
        fill({"A", "B", "C", "D"});
        bool err = true;
        c.op(*this, err);
        EXPECT_FALSE(err) << c.what;
        EXPECT_EQ(all(), c.expected) << c.what;
    }
    make(14);
    fill({"A", "B", "C", "D"}); // 12 of 14 bytes
    bool err = false;
    // Each copy of "A" needs 3 bytes and 2 are free, so the call fails and the four lines stay.
    i14duplicatelines(area, buffer, 1, 2, false, err);
    EXPECT_TRUE(err);
    EXPECT_EQ(buffer.count, 4);
}

TEST_F(Lines, ShiftingChangesOnlyTheIndent)
{
    fill({std::string(5, ' ') + std::string(130, 'x'), "  ab"});
    bool err = false;
    i14shiftlines(area, buffer, 1, 2, 10, true, 141, err);
    EXPECT_FALSE(err);
    std::int16_t indent = 0, stored = 0;
    i14linesizes(area, buffer, 1, indent, stored);
    EXPECT_EQ(indent, 11); // 135 wide: it ends at 141
    EXPECT_EQ(i14linewidth(area, buffer, 1), 141);
    i14linesizes(area, buffer, 2, indent, stored);
    EXPECT_EQ(indent, 12);
    // A shift to the left of 20 with an indent of 12 stops at 0 and loses no text.
    i14shiftlines(area, buffer, 2, 1, 20, false, 141, err);
    EXPECT_EQ(get(2), "ab");
    i14shiftlines(area, buffer, 7, 1, 1, true, 141, err);
    EXPECT_TRUE(err);
}

TEST_F(Lines, ColumnsAreInsertedAndDeleted)
{
    fill({"abcdef", "  xy", "z"});
    bool err = false;
    // The blanks go in from column 3 up to but not including column 5. "z" ends before column 3
    // and stays as it is; in "  xy" the blanks just widen the indent.
    i14insertcolumns(area, buffer, 1, 3, 3, 5, 141, err); // two blanks at column 3
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"ab  cdef", "    xy", "z"}));
    // Removes columns 2 to 4; column 5 is the first one kept. "ab  cdef" loses "b" and both
    // blanks, and "    xy" loses three blanks of its indent.
    i14deletecolumns(area, buffer, 1, 3, 2, 5);
    EXPECT_EQ(all(), (std::vector<std::string>{"acdef", " xy", "z"}));
    // 139 blanks before a text of 5 would make 144 columns. This is refused without touching the
    // line, whereas a shift stops at the width.
    i14insertcolumns(area, buffer, 1, 1, 1, 140, 141, err); // would pass the width
    EXPECT_TRUE(err);
    EXPECT_EQ(get(1), "acdef");
}

TEST_F(Lines, SplitAndJoin)
{
    fill({"  hello world", "next"});
    bool err = false;
    i14splitorjoin(area, buffer, 1, 9, 141, err); // column 9 is the "w"
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"  hello ", "  world", "next"}));

    make(2048);
    fill({"abc", "  defghij"});
    // With both flags false the column decides: 5 is behind "abc", so the next line is joined
    // there without its indent. Width 8 leaves room for "defg", and "hij" stays behind as a line
    // of its own.
    i14splitjoin(area, buffer, 1, 5, false, false, 8, err); // join at column 5, width 8
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"abc defg", "hij"}));
    i14splitjoin(area, buffer, 1, 2, false, true, 141, err); // join only: at the line's end
    EXPECT_EQ(all(), (std::vector<std::string>{"abc defghij"}));
    i14splitjoin(area, buffer, 1, 30, true, false, 141, err); // split only, beyond the text
    EXPECT_EQ(buffer.count, 1);
}

TEST_F(Lines, SplitAndJoinOnTheirOwn)
{
    fill({"  hello world", "next"});
    bool err = true;
    i14splitline(area, buffer, 1, 9, err);
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"  hello ", "  world", "next"}));
    i14joinlines(area, buffer, 2, 9, 10, err); // "next" at column 9, room for two
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"  hello ", "  world ne", "xt"}));
    i14splitline(area, buffer, 9, 1, err); // no such line: nothing
    EXPECT_FALSE(err);
    EXPECT_EQ(buffer.count, 3);

    make(12); // "ab" and "cd": 8 bytes, the new entry of 2 fits once
    // One entry of 6 bytes becomes two of 4, so the split needs 2 bytes more for the second
    // header: 8 of 12.
    fill({"abcd"});
    i14splitline(area, buffer, 1, 3, err);
    EXPECT_FALSE(err);
    // Replaces "ab" and "cd" from the split. Two entries of 6 fill the 12 bytes, so the split must
    // fail and leave both lines whole.
    fill({"abcd", "efgh"}); // 12 bytes: no room for a header more
    i14splitline(area, buffer, 1, 3, err);
    EXPECT_TRUE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"abcd", "efgh"}));
}

TEST_F(Lines, SecondEntryPointsStoreAndFetchAlike)
{
    std::array<char, kLineTextLength> text{};
    std::copy_n("  xy", 4, text.begin());
    bool err = true;
    i14putline2(area, buffer, text, 1, 4, err);
    EXPECT_FALSE(err);
    // Overwrites the input, so the two leading blanks in the result must come from i14getline2
    // expanding the indent.
    text.fill('#');
    std::int16_t length = 0;
    i14getline2(area, buffer, text, 1, length, err);
    EXPECT_EQ(std::string(text.data(), static_cast<std::size_t>(length)), "  xy");
}

TEST_F(Lines, RecordsToLinesAndBack)
{
    // Three records of 5: leading blanks become indents, a blank record an
    // empty line, trailing blank records nothing.
    const std::string records = "  abcxyz       q         ";
    bool err = true;
    // The 25 bytes make five records. The blank third becomes an empty line because "q" follows
    // it; the blank fifth is dropped, which leaves four lines.
    i14fromrecords(records, 5, area, buffer, err);
    EXPECT_FALSE(err);
    EXPECT_EQ(all(), (std::vector<std::string>{"  abc", "xyz  ", "", "q    "}));
    EXPECT_EQ(area[1], 2); // the indent of line 1

    std::string back(25, '#');
    // Four lines of 5 fill 20 bytes, with short lines padded by blanks. The last 5 bytes of the
    // target aren't touched and still show "#".
    i14torecords(area, buffer, 5, back, err);
    EXPECT_FALSE(err);
    EXPECT_EQ(back, "  abcxyz       q    #####");

    std::string record(8, '#');
    i14padrecord(area, buffer, 1, 3, record, err); // cut at the width
    EXPECT_EQ(record, "  a#####");
    i14padrecord(area, buffer, 7, 3, record, err);
    EXPECT_TRUE(err);

    std::string small(19, '#'); // four records of 5 do not fit
    i14torecords(area, buffer, 5, small, err);
    EXPECT_TRUE(err);
    // The room is checked before anything is written: 20 bytes are needed, 19 are there, and the
    // target stays as it was.
    EXPECT_EQ(small, std::string(19, '#'));

    // Widths just outside the range of 1 to 141 are refused before any line is stored.
    for (const int width : {0, 142}) {
        make(2048);
        i14fromrecords(records, static_cast<std::int16_t>(width), area, buffer, err);
        EXPECT_TRUE(err) << width;
        EXPECT_EQ(buffer.count, 0) << width;
    }
    make(8); // "  abc" needs 5 bytes, "xyz" 5 more
    i14fromrecords(records, 5, area, buffer, err);
    EXPECT_TRUE(err);
    // Running out of room here keeps the lines stored so far, unlike i14torecords, which writes
    // nothing when the target is too small.
    EXPECT_EQ(all(), (std::vector<std::string>{"  abc"}));
}

TEST_F(Lines, LimitedLoadCheckEndsWithOneEmptyLine)
{
    // "ab" (4 bytes), "c" with indent 1 (3), "def" (5).
    const std::string bytes("\x04\x00"
                            "ab"
                            "\x03\x01"
                            "c"
                            "\x05\x00"
                            "def",
                            12);
    // The limit is the number of loaded bytes that may be used; used is the expected size with the
    // added empty line.
    struct Case {
        int limit;
        std::vector<std::string> lines;
        int used;
    };
    // An entry counts only if it lies wholly within the limit. With 11, "def" would end at byte 12
    // and is dropped: 4 + 3 bytes remain, plus 2 for the empty line, giving 9. With 3 not even
    // "ab" fits, and the empty line stands alone.
    for (const Case& c : {Case{12, {"ab", " c", "def", ""}, 14}, Case{11, {"ab", " c", ""}, 9},
                          Case{4, {"ab", ""}, 6}, Case{3, {""}, 2}}) {
        make(16);
        std::copy(bytes.begin(), bytes.end(), area.begin());
        buffer.used = 12;
        i14checklimited(area, buffer, static_cast<std::int16_t>(c.limit));
        EXPECT_EQ(buffer.currentLine, 1) << c.limit;
        EXPECT_EQ(buffer.used, c.used) << c.limit;
        EXPECT_EQ(all(), c.lines) << c.limit;
    }
    // No room for the empty line: the checked lines alone.
    make(12);
    // All 12 bytes are taken by the three entries, so there is no space for a 2-byte header.
    std::copy(bytes.begin(), bytes.end(), area.begin());
    buffer.used = 12;
    i14checklimited(area, buffer, 12);
    EXPECT_EQ(buffer.count, 3);
    EXPECT_EQ(buffer.used, 12);
}

TEST_F(Lines, WidthsAreFoundAndCut)
{
    fill({"short", std::string(50, 'm'), std::string(90, 'l')});
    std::int16_t line = 0;
    // The line number is passed by reference and receives the line found: 2, as 50 is the first
    // width above 40.
    EXPECT_TRUE(i14findwider(area, buffer, line, 40));
    EXPECT_EQ(line, 2);
    // Wider means strictly wider: the longest line has exactly 90 columns and isn't reported for
    // 90.
    EXPECT_FALSE(i14findwider(area, buffer, line, 90));
    EXPECT_TRUE(i14cutwidth(area, buffer, 40));
    EXPECT_EQ(get(2), std::string(40, 'm'));
    EXPECT_EQ(get(3), std::string(40, 'l'));
    EXPECT_EQ(get(1), "short");
}

TEST_F(Lines, LoadCheckDropsTrailingEmptyLinesAndEmptiesDamage)
{
    // "ab", an empty line, "c", then three empty lines.
    load(std::string("\x04\x00"
                     "ab"
                     "\x02\x00"
                     "\x03\x01"
                     "c"
                     "\x02\x00\x02\x00\x02\x00",
                     15),
         2);
    // Walks the entries to find the count. The three empty lines at the end go, 15 - 6 = 9 bytes,
    // but the empty line between "ab" and "c" stays.
    i14checkbuffer(area, buffer);
    EXPECT_EQ(buffer.count, 3);
    EXPECT_EQ(buffer.used, 9);
    EXPECT_EQ(buffer.currentLine, 1);
    EXPECT_EQ(all(), (std::vector<std::string>{"ab", "", " c"}));

    // Each sample breaks one rule for a 2-byte header: length from 2 to 143, which is 141
    // characters plus the header, indent up to 141, and entries that end within the bytes in use.
    // 0x90 is 144 and 0x8E is 142, each just past its limit.
    const std::pair<const char*, std::string> damaged[] = {
        {"length 0", std::string("\x04\x00"
                                 "ab"
                                 "\x00\x00",
                                 6)},
        {"length beyond 143", std::string("\x04\x00"
                                          "ab"
                                          "\x90\x00",
                                          6)},
        {"indent beyond 141", std::string("\x04\x8E"
                                          "ab",
                                          4)},
        {"length below the header", std::string("\x01\x00"
                                                "ab",
                                                4)},
        {"entry past the bytes in use", std::string("\x09\x00"
                                                    "ab",
                                                    4)},
        {"a lone byte at the end", std::string("\x04\x00"
                                               "ab"
                                               "\x02",
                                               5)},
    };
    for (const auto& [what, bytes] : damaged) {
        load(bytes, 2);
        i14checkbuffer(area, buffer);
        // One bad entry empties the whole buffer, even where a sound "ab" stands in front of it.
        EXPECT_EQ(buffer.count, 0) << what;
        EXPECT_EQ(buffer.used, 0) << what;
        EXPECT_EQ(buffer.currentLine, 0) << what;
    }
    load(std::string("\x04\x00"
                     "ab",
                     4),
         2);
    buffer.used = 40; // more than the capacity
    i14checkbuffer(area, buffer);
    EXPECT_EQ(buffer.used, 0);
}

TEST_F(Lines, TheSixDigitFormRoundTrips)
{
    make(2048, 6);
    fill({"  abc", "", std::string(141, 'z'), "   " + std::string(138, 'q'), "x"});
    // Lines and size are noted before the conversion, since i14headerstodigits rewrites the
    // headers in place.
    const std::vector<std::string> lines = all();
    const std::int16_t used = buffer.used;
    ASSERT_TRUE(i14headerstodigits(area, buffer));
    const std::string text = bytes();
    // The length includes the 6 header bytes: 6 + 3 gives "009", then the indent "002". An empty
    // line is "006000", and 141 characters give 147, the largest length.
    EXPECT_EQ(text.substr(0, 9), "009002abc");
    EXPECT_EQ(text.substr(9, 6), "006000");
    EXPECT_EQ(text.substr(15, 6), "147000");

    // As a program variable hands it back: the bytes alone.
    load(text, 6);
    std::array<char, 6> first{};
    std::copy_n(text.begin(), 6, first.begin());
    ASSERT_TRUE(i14checkheader(buffer, first));
    // Must come before i14checkbuffer, which reads length and indent as binary bytes and would
    // take the digits for damage.
    ASSERT_TRUE(i14digitstoheaders(area, buffer));
    i14checkbuffer(area, buffer);
    EXPECT_EQ(buffer.used, used);
    EXPECT_EQ(all(), lines);
    EXPECT_EQ(area[2], '0'); // the rest of each header holds "0"
    EXPECT_EQ(area[5], '0');
}

TEST_F(Lines, DamagedTextFormHeadersStopTheConversion)
{
    // Each text starts with a sound 9-byte line, so the damage sits in the second header. The
    // limits are those of the 6-digit form: length 6 to 147, indent up to 141, and no entry longer
    // than the bytes left.
    const std::pair<const char*, std::string> cases[] = {
        {"a letter in a header", "009002abc0x6000"},  {"length above 147", "009002abc148000"},
        {"indent above 141", "009002abc007142z"},     {"length below the header", "009002abc003000"},
        {"entry past the end", "009002abc020000xyz"}, {"header cut short", "009002abc0060"},
    };
    for (const auto& [what, text] : cases) {
        load(text, 6);
        EXPECT_FALSE(i14digitstoheaders(area, buffer)) << what;
        // The conversion stops at the bad header, and the check afterwards still finds the line
        // converted before it. Damage in the 2-byte form above empties the buffer instead.
        i14checkbuffer(area, buffer);
        EXPECT_EQ(buffer.count, 1) << what; // the sound line in front is kept
        EXPECT_EQ(get(1), "  abc") << what;
    }
    std::array<char, 6> header{'1', '4', '8', '0', '0', '0'};
    LineBuffer six{};
    six.headerLength = 6;
    EXPECT_FALSE(i14checkheader(six, header));
    // Both numbers are at their limits, 147 and 141, and are still accepted.
    header = {'1', '4', '7', '1', '4', '1'};
    EXPECT_TRUE(i14checkheader(six, header));
    LineBuffer two{};
    EXPECT_FALSE(i14checkheader(two, header)); // 147 is too long with header length 2
}

// Every operation on bytes that were never checked stays inside the area.
TEST_F(Lines, OperationsOnUncheckedGarbageStayInsideTheArea)
{
    // A fixed seed gives the same rounds in each run, so the round number in a failure message is
    // enough to repeat it.
    std::mt19937 random(14);
    for (int round = 0; round < 600; ++round) {
        const int capacity = 8 + static_cast<int>(random() % 120);
        make(capacity, round % 2 == 0 ? 2 : 6);
        // 64 bytes of 0xAB follow the area. The view covers just the capacity, so a write past its
        // end lands in them and is found below.
        std::vector<unsigned char> guarded(static_cast<std::size_t>(capacity) + 64, 0xAB);
        const LineArea view(guarded.data(), static_cast<std::size_t>(capacity));
        if (round % 3 == 0) {
            // A sound buffer with a few bytes of it damaged.
            for (int n = 1; n <= 6; ++n) {
                std::array<char, kLineTextLength> line{};
                line.fill(static_cast<char>('a' + n));
                bool err = false;
                // Small areas may run out of room here; the error is ignored, as any mix of stored
                // lines will do as a start.
                i14putline(view, buffer, line, static_cast<std::int16_t>(n),
                           static_cast<std::int16_t>(random() % 20), err);
            }
            for (int k = 0; k < 2; ++k) {
                guarded[random() % static_cast<std::size_t>(capacity)] = static_cast<unsigned char>(random());
            }
        } else {
            for (int i = 0; i < capacity; ++i)
                guarded[static_cast<std::size_t>(i)] = static_cast<unsigned char>(random());
            // The bookkeeping is made wrong too: used may exceed the capacity by up to 9, and
            // count, current line and offset needn't match the bytes. Operations can't rely on
            // these fields being consistent.
            buffer.used = static_cast<std::int16_t>(random() % (capacity + 10));
            buffer.count = static_cast<std::int16_t>(random() % 12);
            buffer.currentLine = static_cast<std::int16_t>(random() % 5);
            buffer.currentOffset = static_cast<std::int16_t>(random() % (capacity + 5));
        }
        std::array<char, kLineTextLength> text{};
        text.fill('t');
        std::int16_t length = 0;
        bool err = false;
        for (int n = 0; n <= 4; ++n)
            i14getline(view, buffer, text, static_cast<std::int16_t>(n), length, err);
        i14putline(view, buffer, text, 2, 5, err);
        i14insertlines(view, buffer, 1, 1, err);
        i14movelines(view, buffer, 1, 3, 1, err);
        i14shiftlines(view, buffer, 1, 3, 2, true, 141, err);
        i14insertcolumns(view, buffer, 1, 3, 1, 2, 141, err);
        i14splitorjoin(view, buffer, 1, 2, 141, err);
        // Both conversions run whichever header length the round uses, and on entries the
        // operations before may have left damaged.
        i14headerstodigits(view, buffer);
        i14digitstoheaders(view, buffer);
        i14checkbuffer(view, buffer);
        // Checked after i14checkbuffer, which has to bring used back within the capacity.
        EXPECT_LE(buffer.used, capacity);
        for (std::size_t i = static_cast<std::size_t>(capacity); i < guarded.size(); ++i) {
            ASSERT_EQ(guarded[i], 0xAB) << "round " << round;
        }
    }
}

} // namespace
