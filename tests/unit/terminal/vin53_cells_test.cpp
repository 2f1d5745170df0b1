// The screen buffer primitives: attribute coding, field markers around
// written texts and fills, the input-field scan, recolouring, and the bounds
// that keep every primitive inside its arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "vin53_cells.h"

namespace {

// A small grid inside guard bytes, so that a write outside the arrays shows.
class Cells : public ScreenTest {
public:
    // Guard bytes on each side of both arrays. A stray write is noticed only if it lands within
    // this distance of the grid and changes the byte.
    static constexpr int kGuard = 200;
    static constexpr std::uint8_t kCanary = 0xA5;
    int rows = 3;
    int columns = 10;
    std::vector<std::uint8_t> chars;
    std::vector<std::uint8_t> attrs;
    // Points into the two vectors, so it has to be rebuilt whenever they are reassigned.
    ScreenGrid g;

    void SetUp() override
    {
        ScreenTest::SetUp();
        make(3, 10);
    }
    // Fills everything with the canary, then clears only the grid, so the canary survives just in
    // the guards. Cell 1 sits at index kGuard.
    void make(int r, int c)
    {
        rows = r;
        columns = c;
        chars.assign(static_cast<std::size_t>(r * c + 2 * kGuard), kCanary);
        attrs.assign(chars.size(), kCanary);
        g = ScreenGrid{r, c, chars.data() + kGuard, attrs.data() + kGuard};
        i53clearbuffer(0, g);
    }
    bool guardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i) {
            const auto before = static_cast<std::size_t>(i);
            // The mirrored index from the end lets one loop check the front and rear guards
            // together.
            const auto after = chars.size() - 1 - before;
            if (chars[before] != kCanary || chars[after] != kCanary || attrs[before] != kCanary ||
                attrs[after] != kCanary) {
                return false;
            }
        }
        return true;
    }
    // Cells are numbered from 1, row by row, as i53celloffset counts them.
    std::uint8_t& ch(int cell) { return g.chars[cell - 1]; }
    std::uint8_t& at(int cell) { return g.attrs[cell - 1]; }
    std::string text(int r) const
    {
        std::string out;
        for (int c = 0; c < columns; ++c) {
            const std::uint8_t v = g.chars[(r - 1) * columns + c];
            // Field markers are made visible: '.' for 0, ':' for 1 and '[' for 2, the marker in
            // front of input fields.
            out += v == 0 ? '.' : v == 1 ? ':' : v == 2 ? '[' : static_cast<char>(v);
        }
        return out;
    }
    void put(const std::string& t, int r, int c, ScreenAttr a = {})
    {
        i53puttext(t, static_cast<std::int32_t>(t.size()), r, c, a, g);
    }
};

TEST_F(Cells, AttributeCodingRoundTripsWithoutTheModifiedBit)
{
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        // The modified bit records the state of a cell and is not part of an attribute, so
        // decoding drops it.
        EXPECT_EQ(i53encodeattr(i53decodeattr(b)), b & ~kCellModified) << byte;
    }
    // The element fills the low four bits and the input flag adds 0x80. The field flag leaves no
    // trace in the byte.
    EXPECT_EQ(i53encodeattr({5, kFlagInput0 | kFlagField3}), 0x85);
    EXPECT_EQ(i53encodeattr({3, kFlagPass1 | kFlagPerCell2}), 0x63);
}

TEST_F(Cells, CellNumbersAndPositions)
{
    EXPECT_EQ(i53celloffset(2, 3, 10), 13);
    struct Case {
        int cell, row, column;
    };
    // Cell 0 and negative cells also have defined results: cell 0 stays in row 1 but wraps to
    // column 10, and cell -9 is row 0, column 1.
    for (const Case c : {Case{1, 1, 1}, Case{10, 1, 10}, Case{11, 2, 1}, Case{0, 1, 10}, Case{-9, 0, 1}}) {
        std::int32_t r = 0;
        std::int32_t col = 0;
        i53cellposition(c.cell, 10, r, col);
        EXPECT_EQ(r, c.row) << c.cell;
        EXPECT_EQ(col, c.column) << c.cell;
    }
}

TEST_F(Cells, ClearedBufferHasMarkersInColumnOne)
{
    // Row 1 opens with a marker of 0, while row 2 is blank throughout. The attributes in column 1
    // are 0 in every row.
    EXPECT_EQ(text(1), ".         ");
    EXPECT_EQ(text(2), "          ");
    for (int r = 1; r <= rows; ++r) EXPECT_EQ(at((r - 1) * columns + 1), 0);
}

TEST_F(Cells, TextAtTheFirstCellLosesItsFirstCharacter)
{
    put("abc", 1, 1);
    // A field's marker goes into the cell before its text. Cell 1 has none before it, so the
    // marker replaces the "a".
    EXPECT_EQ(text(1), ":bc.      ");
}

TEST_F(Cells, TextOverAnInputFieldLeavesTheRestAnOutputField)
{
    put("xxxxxx", 1, 3, {1, kFlagInput0 | kFlagField3});
    EXPECT_EQ(text(1), ".[xxxxxx. ");
    put("ab", 1, 5);
    // The new text puts markers in columns 4 and 7, on top of two old characters. The leftover "x"
    // in column 8 now follows an output marker and no longer accepts input.
    EXPECT_EQ(text(1), ".[x:ab:x. ");
}

TEST_F(Cells, TextEndingOnTheSecondToLastCellEndsTheScreen)
{
    put("abc", 3, 7);
    EXPECT_EQ(text(3), "     :abc.");
    EXPECT_EQ(ch(30), 0);
}

TEST_F(Cells, WritersStayInsideTheArrays)
{
    // Positions left of and above the screen, and texts beyond its end, as
    // a centred popup on a narrow screen computes them.
    put("abcdefghijklmnopqrstuvwxyz", 1, -5);
    // This starts at cell 28 of 30, so 23 of its 26 characters have no cell.
    put("abcdefghijklmnopqrstuvwxyz", 3, 8);
    put("abc", 0, 3);
    put("abc", -4, 3);
    i53fillrect(-3, -3, 9, 40, {}, g);
    i53fillrect(1, 1, 1, 1, {}, g);
    i53setattrs(3, 9, 500, {2, 0}, g);
    i53recolourrect(-5, 50, -5, 50, {3, 0}, g);
    i53endfield(4, 1, g);
    i53clearflagrows(-2, 10, columns, std::span<std::uint8_t>(g.attrs, 30));
    EXPECT_TRUE(guardsIntact());
}

TEST_F(Cells, ReadsAndRawPutsStopAtTheLastCell)
{
    Text141 t;
    t.fill('z');
    i53putraw(3, 5, 141, t, g);
    Text141 back;
    back.fill('-');
    // Cells 25 to 30 are the last six, so six characters are copied and the seventh keeps its '-':
    // the reader does not pad the rest.
    i53readtext(3, 5, 141, back, g);
    EXPECT_EQ(std::string(back.data(), 7), "zzzzzz-");
    std::int32_t length = 141;
    i53readfieldtext(3, 8, length, back, g);
    // The length is passed in as a limit and comes back as the count available, columns 8 to 10.
    EXPECT_EQ(length, 3);
    EXPECT_TRUE(guardsIntact());
}

TEST_F(Cells, FillEndsWithTheMarkerInEffect)
{
    // The 16 characters run on into row 2, so the fill below cuts the field in its middle.
    put("0123456789012345", 1, 3, {0, kFlagInput0 | kFlagField3});
    i53fillrect(1, 5, 1, 7, {}, g);
    // The cleared cells hold 0, the last one continues the cut field as an
    // output field.
    EXPECT_EQ(text(1), ".[01..:567");
}

TEST_F(Cells, NextInputFieldSkipsOutputFieldsAndStopsBeforeTheLastCell)
{
    put("out", 1, 2);
    put("in", 1, 7, {0, kFlagInput0 | kFlagField3});
    put("tail", 3, 5, {0, kFlagInput0 | kFlagField3});
    at(i53celloffset(1, 7, columns)) |= kCellModified;
    // Row and column are both input and output: each call continues from the field found by the
    // one before.
    std::int32_t r = 1;
    std::int32_t c = 1;
    std::int32_t length = 0;
    std::uint8_t found = 0;
    std::uint8_t modified = 0;
    i53nextinputfield(r, c, length, found, modified, g);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(modified, 1);
    i53nextinputfield(r, c, length, found, modified, g);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(length, 4);
    // The modified bit was set on a cell of "in" only, so it must not carry over to "tail".
    EXPECT_EQ(modified, 0);
    i53nextinputfield(r, c, length, found, modified, g);
    EXPECT_EQ(found, 0);
}

TEST_F(Cells, AFieldWithPerCellFlagsIsInputWhenOneCellAccepts)
{
    put("abcd", 2, 2, {0, kFlagPerCell2});
    std::int32_t r = 1;
    std::int32_t c = 1;
    std::int32_t length = 0;
    std::uint8_t found = 0;
    std::uint8_t modified = 0;
    i53nextinputfield(r, c, length, found, modified, g);
    EXPECT_EQ(found, 0);
    // This is the third character of the field, yet the scan reports the field's first column, 2.
    at(i53celloffset(2, 4, columns)) |= kCellFlag0;
    r = 1;
    c = 1;
    i53nextinputfield(r, c, length, found, modified, g);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(c, 2);
}

TEST_F(Cells, ModifiedWithCountZeroTestsOneCell)
{
    at(5) = kCellModified;
    const std::span<const std::uint8_t> a(g.attrs, 30);
    EXPECT_TRUE(i53modified(a, 5, 0));
    EXPECT_FALSE(i53modified(a, 6, 0));
    // Four cells from column 2 reach cell 5, the modified one.
    EXPECT_TRUE(i53modifiedat(a, 1, 2, 4, columns));
    i53clearmodified(1, 5, 1, columns, std::span<std::uint8_t>(g.attrs, 30));
    EXPECT_FALSE(i53modified(a, 1, 30));
}

TEST_F(Cells, RecolouringKeepsElementElevenAndTakesTheFlags)
{
    at(12) = 11 | kCellModified;
    at(13) = 4 | kCellFlag0;
    s().recolourTakesElement = 1;
    i53recolourrect(2, 2, 2, 3, {7, kFlagPass1}, g);
    // Element 11 is kept, but the flags are replaced as a whole, which also drops the modified
    // bit.
    EXPECT_EQ(at(12), 11 | kCellFlag1);
    EXPECT_EQ(at(13), 7 | kCellFlag1);
    s().recolourTakesElement = 0;
    i53recolourrect(2, 2, 3, 3, {9, 0}, g);
    // With the switch off, element 9 is ignored and 7 stays; the flags are still replaced, here by
    // none.
    EXPECT_EQ(at(13), 7);
}

TEST_F(Cells, RecolourCopiesKeepingTheUpperBits)
{
    const std::vector<std::uint8_t> source{0x93, 0x11, 0xFF};
    std::vector<std::uint8_t> destination(3, 0);
    // The count of 5 is limited by the three-byte spans. The upper half of each byte comes from
    // the source and the lower half becomes 4: 0x93 gives 0x94.
    i53recolour(source, destination, 5, 4);
    EXPECT_EQ(destination, (std::vector<std::uint8_t>{0x94, 0x14, 0xF4}));
}

TEST_F(Cells, ClearFlagRowsClearsOnlyFlagZero)
{
    std::fill_n(g.attrs, 30, static_cast<std::uint8_t>(0xFF));
    // One row starting at row 2 means cells 11 to 20, so the neighbours at 10 and 21 must keep all
    // their bits.
    i53clearflagrows(2, 1, columns, std::span<std::uint8_t>(g.attrs, 30));
    EXPECT_EQ(at(10), 0xFF);
    EXPECT_EQ(at(11), 0x7F);
    EXPECT_EQ(at(20), 0x7F);
    EXPECT_EQ(at(21), 0xFF);
}

TEST_F(Cells, WritersMarkTheRowsTheyTouch)
{
    // A first row beyond the last one means nothing has changed; the first write then narrows both
    // to its own row, and later writes only widen the range.
    s().vtOptions.changedFirst = 4;
    s().vtOptions.changedLast = 0;
    put("x", 2, 4);
    EXPECT_EQ(s().vtOptions.changedFirst, 2);
    EXPECT_EQ(s().vtOptions.changedLast, 2);
    i53fillrect(1, 2, 3, 4, {}, g);
    EXPECT_EQ(s().vtOptions.changedFirst, 1);
    EXPECT_EQ(s().vtOptions.changedLast, 3);
}

TEST_F(Cells, NoArraysNoEffect)
{
    const ScreenGrid none{3, 10, nullptr, nullptr};
    i53puttext("abc", 3, 1, 2, {}, none);
    i53fillrect(1, 1, 3, 10, {}, none);
    std::int32_t r = 1;
    std::int32_t c = 1;
    std::int32_t length = 0;
    std::uint8_t found = 9;
    std::uint8_t modified = 0;
    i53nextinputfield(r, c, length, found, modified, none);
    EXPECT_EQ(found, 0);
    // A non-null value that is never dereferenced; it shows that the call overwrites the pointers.
    std::uint8_t* chars = reinterpret_cast<std::uint8_t*>(1);
    std::uint8_t* attrs = chars;
    std::int16_t rowsOut = 5;
    std::int16_t columnsOut = 5;
    i53getarrays(chars, attrs, rowsOut, columnsOut); // no screen open
    EXPECT_EQ(chars, nullptr);
    EXPECT_EQ(rowsOut, 0);
}

} // namespace
