// Key maps in both directions, code sets, the default key-code map with and
// without keys 26..28, the terminal kind, the key line and the standard texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"
#include "vin56_decoration.h"

namespace {

// Two number spaces meet in these tests: terminal keys, held in RtKeySet, and program codes, held
// in KeyCodeSet. The same number means different things in each; terminal key 42 is code 33, for
// instance.
class Keys : public ScreenTest {
public:
    // Changes the fake terminal's own set, so it is called ahead of open() for the default key map
    // to reflect the missing keys.
    void without(std::initializer_list<int> keys)
    {
        for (int k : keys) i52removeset(FakeTerminal::keys, k);
    }
    void label(std::uint8_t code, std::string_view text)
    {
        auto& l = s().keyBlock.labels[code];
        // The label is blanked first because shorter text would otherwise leave old characters
        // behind. The text must fit the label's array.
        l.fill(' ');
        std::copy(text.begin(), text.end(), l.begin());
        i52addset(s().keyBlock.active, code);
    }
    // Collects in ascending order, so expected vectors must be sorted too.
    static std::vector<int> members(const RtKeySet& set)
    {
        std::vector<int> out;
        for (int k = 0; k < 80; ++k) {
            if (i52inset(set, k)) out.push_back(k);
        }
        return out;
    }
    static KeyCodeSet codes(std::initializer_list<int> list)
    {
        KeyCodeSet set{};
        for (int c : list) i52addset(set, c);
        return set;
    }
};

TEST_F(Keys, FixedTerminalKeysToProgramCodes)
{
    ASSERT_TRUE(open());
    // Each pair is terminal key, then program code. The mapping is not one to one: keys 2 and 16
    // share code 15, and keys 1, 53, 67 and 74 share code 42.
    const std::vector<std::pair<int, int>> cases{
        {2, 15},  {16, 15}, {15, 16}, {29, 17}, {30, 18}, {31, 35}, {32, 19}, {41, 28}, {42, 33},
        {43, 34}, {44, 49}, {47, 36}, {52, 41}, {57, 29}, {58, 30}, {65, 47}, {66, 46}, {67, 42},
        {68, 45}, {69, 43}, {70, 44}, {71, 48}, {72, 31}, {73, 32}, {53, 42}, {74, 42}, {1, 42}};
    for (const auto& [key, code] : cases) {
        EXPECT_EQ(i52termkeytocode(static_cast<std::uint8_t>(key)), code) << key;
    }
}

TEST_F(Keys, DefaultMapWithoutKeys26To28LeavesKeyZeroCancel)
{
    without({26, 27, 28});
    ASSERT_TRUE(open());
    const auto& map = s().keyBlock.keyCodeMap;
    // The index is the code and the value its terminal key. Codes 12 to 14 take keys 3, 9 and 10
    // here, which leaves codes 9 to 11 with 0, meaning unassigned.
    EXPECT_EQ(std::vector<int>(map.begin(), map.end()),
              (std::vector<int>{7, 11, 14, 12, 13, 8, 4, 6, 5, 0, 0, 0, 3, 9, 10}));
    EXPECT_EQ(i52termkeytocode(0), 33); // an entry 0 is no key, not terminal key 0
    EXPECT_EQ(i52termkeytocode(3), 12);
    EXPECT_EQ(i52termkeytocode(9), 13);
    EXPECT_EQ(i52termkeytocode(10), 14);
    // Unassigned codes must add nothing; taking their 0 literally would put terminal key 0 into
    // the set.
    EXPECT_TRUE(members(i52codesettoterm(codes({9, 10, 11}))).empty());
    EXPECT_EQ(i52codetotermkey(9), 0);
}

TEST_F(Keys, DefaultMapWithKeys26To28FreesF10ToF12)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(i52termkeytocode(3), 9);
    EXPECT_EQ(i52termkeytocode(9), 10);
    EXPECT_EQ(i52termkeytocode(10), 11);
    EXPECT_EQ(i52termkeytocode(26), 12);
    EXPECT_EQ(i52termkeytocode(27), 13);
    EXPECT_EQ(i52termkeytocode(28), 14);
    EXPECT_EQ(i52mapentry(14), 28);
    // The map has entries for codes 0 to 14; a code past its end reads as 0.
    EXPECT_EQ(i52mapentry(15), 0);
}

TEST_F(Keys, CodesToKeysRoundTrip)
{
    ASSERT_TRUE(open());
    for (int c = 0; c < 50; ++c) {
        const std::uint8_t k = i52codetotermkey(static_cast<std::uint8_t>(c));
        // Code 42 stands for a group of keys, so no single terminal key can represent it.
        if (c == 42) {
            EXPECT_EQ(k, 0);
            continue;
        }
        EXPECT_EQ(i52termkeytocode(k), c) << c;
    }
    // Where several keys share a code, one is fixed as the answer: 2 rather than 16 for code 15,
    // and 42 rather than 0 for code 33.
    EXPECT_EQ(i52codetotermkey(15), 2);
    EXPECT_EQ(i52codetotermkey(33), 42);
}

TEST_F(Keys, CodeSetsToKeySets)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(members(i52codesettoterm(codes({33}))), (std::vector<int>{0, 42}));
    EXPECT_EQ(members(i52codesettoterm(codes({15}))), (std::vector<int>{2, 16}));
    std::vector<int> cursor{1};
    // The group is wider than the keys that translate to 42: keys 57 and 58, for example, have
    // codes 29 and 30 of their own but still belong to it.
    for (int k = 53; k <= 67; ++k) cursor.push_back(k);
    EXPECT_EQ(members(i52codesettoterm(codes({42}))), cursor);
    EXPECT_EQ(members(i52codesettoterm(codes({0, 19, 49}))), (std::vector<int>{7, 32, 44}));

    s().keyBlock.active = codes({16});
    s().vtOptions.returnKeys = {};
    i52addset(s().vtOptions.returnKeys, 70);
    RtKeySet keys{};
    i52activekeys(keys);
    // Return key 70 is left out until code 42 becomes active.
    EXPECT_EQ(members(keys), (std::vector<int>{15}));
    i52addset(s().keyBlock.active, 42);
    i52activekeys(keys);
    EXPECT_EQ(members(keys).size(), 18u); // 1, 15, 53..67 and the return key 70
    EXPECT_TRUE(i52inset(keys, 70));
}

TEST_F(Keys, TerminalKeysAndKind)
{
    FakeTerminal::keys = {};
    for (int k : {2, 7, 15}) i52addset(FakeTerminal::keys, k);
    FakeTerminal::properties = 0x5F;
    ASSERT_TRUE(open());
    std::uint8_t properties = 0;
    KeyCodeSet set{};
    i50terminalkeys(properties, set);
    EXPECT_EQ(properties, 0x5F);
    // Keys 2, 7 and 15 translate to codes 15, 0 and 16.
    EXPECT_EQ(set, codes({0, 15, 16}));
    std::uint8_t kind = 9;
    i54terminalkind(kind);
    EXPECT_EQ(kind, 4); // keys 3..14 missing
    // Adds to the session's copy of the key set, since the terminal has already been opened.
    for (int k = 3; k <= 25; ++k) i52addset(s().termInfo.terminalKeys, k);
    i54terminalkind(kind);
    EXPECT_EQ(kind, 0);
    s().termInfo.terminalVariant = 1;
    i54terminalkind(kind);
    EXPECT_EQ(kind, 1);
}

TEST_F(Keys, KeyLineShowsActiveLabelledKeysCapitalised)
{
    ASSERT_TRUE(open());
    i51setlayout(1, 0, 1);
    label(0, "help");
    label(2, ""); // blank: not shown though active
    label(8, "pg-DOWN");
    i52addset(s().keyBlock.highlighted, 0);
    i52drawkeyline(8, 0);
    const std::string line = row(23);
    // The entries "3=Pg-Down" and "5=Help" take 16 columns with the gap. Centred in the 79 columns
    // from column 2, they start at column 2 + 31 = 33, which is index 32.
    EXPECT_EQ(line.find("3=Pg-Down"), 32u) << line;
    EXPECT_EQ(line.find("5=Help"), 42u);
    EXPECT_EQ(line.find("12="), std::string::npos);
    EXPECT_EQ(attrAt(23, 43), 1); // highlighted in slot 1
    EXPECT_EQ(attrAt(23, 33), 0);
    // Screen column 33 is area column 32, because the area begins in column 2.
    EXPECT_EQ(s().cursorPos, (ScreenPos{1, 5, 32, 1})); // on the entry of the cursor key F9
    i56refreshkeyline(16, 0);
    EXPECT_EQ(s().keyBlock.highlighted, KeyCodeSet{});
}

TEST_F(Keys, KeyLineWithPrefixStartsBehindIt)
{
    ASSERT_TRUE(open(24, 30));
    i51setlayout(1, 0, 1);
    label(0, "Help");
    i52drawkeyline(16, 1);
    EXPECT_EQ(row(23).substr(0, 10), ":PF keys:.");
    EXPECT_NE(row(23).find("5=Help"), std::string::npos);
    EXPECT_GT(row(23).find("5=Help"), 9u);
}

TEST_F(Keys, LongLabelsAreShortenedLongestFirst)
{
    ASSERT_TRUE(open(24, 14));
    i51setlayout(1, 0, 1);
    label(0, "ABCDEFGH");
    label(8, "XYZ");
    i52drawkeyline(16, 0);
    // In full the entries need 5 + 1 + 10 = 16 columns, four too many. All four come off the
    // longer label, so "Xyz" stays whole.
    EXPECT_EQ(row(23), ":3=Xyz:5=Abcd."); // 12 columns for "3=Xyz 5=Abcd"
}

TEST_F(Keys, OneRowNeverWrapsAndGivesUpBelowTwoCharacters)
{
    ASSERT_TRUE(open(24, 30));
    i51setlayout(1, 0, 1);
    for (std::uint8_t c = 0; c <= 8; ++c) label(c, "ABCDEFGH");
    i52drawkeyline(16, 0);
    // Nine entries with two label characters each need at least 9 * 4 + 8 = 44 columns. That
    // cannot fit in 30, so the row stays empty instead of showing a part of the keys.
    EXPECT_EQ(row(23), " " + std::string(29, '.'));
    EXPECT_EQ(row(22).find('='), std::string::npos);
}

TEST_F(Keys, TwoKeyRowsLineUpTheirEqualsSigns)
{
    ASSERT_TRUE(open(24, 40));
    i51setlayout(2, 0, 1);
    for (std::uint8_t c = 0; c <= 8; ++c) label(c, "Abcdef");
    i52drawkeyline(16, 0);
    std::vector<std::size_t> upper;
    std::vector<std::size_t> lower;
    for (std::size_t i = 0; i < 40; ++i) {
        if (row(22)[i] == '=') upper.push_back(i);
        if (row(23)[i] == '=') lower.push_back(i);
    }
    ASSERT_EQ(upper.size(), 5u);
    ASSERT_EQ(lower.size(), 4u);
    // Nine keys split five and four, so only the first four columns have a partner to compare.
    for (std::size_t i = 0; i < lower.size(); ++i) EXPECT_EQ(upper[i], lower[i]) << i;
    EXPECT_NE(row(22).find(" 3="), std::string::npos); // a blank before a one-digit number
}

TEST_F(Keys, StandardTexts)
{
    ASSERT_TRUE(open());
    struct Case {
        int n;
        std::string_view text;
    };
    i52setproductname("Korval");
    for (const Case c :
         {Case{0, "PF keys:"}, Case{1, "key not defined"}, Case{2, "KORVAL"}, Case{3, "Select Function"},
          Case{5, ""}, Case{7, "End this session?"}, Case{99, ""}}) {
        // The array starts with zero bytes, so the blank found at the end proves that the text is
        // padded to its full 141 characters.
        std::array<char, 141> text{};
        std::int16_t length = -1;
        i52standardtext(c.n, text, length);
        EXPECT_EQ(std::string_view(text.data(), static_cast<std::size_t>(length)), c.text) << c.n;
        EXPECT_EQ(text[140], ' ');
    }
    i52setproductname("Other");
    std::array<char, 141> text{};
    std::int16_t length = 0;
    i52standardtext(2, text, length);
    // The second name is not shown as "OTHER", nor does the first one remain; the text is a fixed
    // name.
    EXPECT_EQ(std::string_view(text.data(), 6), "PERLAN");
}

} // namespace
