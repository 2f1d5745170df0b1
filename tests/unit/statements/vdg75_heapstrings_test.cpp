// Heap string operations, the blank-padded comparison and the Dictionary.
#include <cstring>
#include <tuple>
#include <vector>

#include "expr_fixture.h"
#include "testkit/case_names.h"
#include "vdg70_dictindex.h"
#include "vdg75_heapstrings.h"
#include "vdg80_builtins.h"

namespace {

using Bytes = std::span<const unsigned char>;

Bytes bytes(std::string_view s) { return {reinterpret_cast<const unsigned char*>(s.data()), s.size()}; }

struct CompareCase {
    const char* left;
    const char* right;
    CompareResult expected;
};

class BlankPaddedCompare : public ::testing::TestWithParam<CompareCase> { };

TEST_P(BlankPaddedCompare, ComparesTheTailWithBlanks)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(d80comparebytes(bytes(c.left), bytes(c.right)), c.expected) << c.left << " vs " << c.right;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankPaddedCompare,
    ::testing::Values(
        CompareCase{"A", "A", CompareResult::equal}, CompareCase{"A", "A  ", CompareResult::equal},
        CompareCase{"A  ", "A", CompareResult::equal}, CompareCase{"A", "A!", CompareResult::less},
        CompareCase{"A!", "A", CompareResult::greater}, CompareCase{"A", "A\t", CompareResult::greater},
        CompareCase{"A\t", "A", CompareResult::less}, CompareCase{"A  x", "A", CompareResult::greater},
        CompareCase{"B", "ABC", CompareResult::greater}, CompareCase{"a", "B", CompareResult::greater},
        CompareCase{"\xE9", "z", CompareResult::greater}), // unsigned bytes
    testkit::CaseNames([](const CompareCase& c) {
        return std::vector<std::string>{c.left, "vs", c.right};
    }));

class HeapStringTest : public ExprTest {
protected:
    Handle str(const std::string& s) { return make("s:" + s); }
    std::string text(Handle h) { return std::string(d70valueaddr(rc, h).begin(), d70valueaddr(rc, h).end()); }
};

TEST_F(HeapStringTest, SubstringIsCutAtTheEnds)
{
    Handle s = str("abcde");
    HeapStatus status = HeapStatus::ok;
    struct Case {
        std::int32_t start, length;
        const char* expected;
    };
    for (const Case& c : {Case{4, 10, "de"}, Case{1, 5, "abcde"}, Case{2, 2, "bc"}, Case{0, 2, "a"},
                          Case{-5, 3, ""}, Case{6, 1, ""}, Case{3, 0, ""}, Case{3, -1, ""}}) {
        Handle r = d75substring(rc, s, c.start, c.length, status);
        EXPECT_EQ(describe(r), *c.expected ? "s:" + std::string(c.expected) : "null")
            << c.start << "," << c.length;
        d70release(rc, r);
    }
    EXPECT_EQ(status, HeapStatus::ok);
    d70release(rc, s);
}

// Cutting a string that the caller holds alone gives what d75substring
// gives, in the string's own block unless that would leave a 4-byte rest; a
// shared string stays as it is for its other holder.
TEST_F(HeapStringTest, CuttingAStringHeldAloneKeepsItsBlock)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    struct Case {
        std::int32_t start, length;
        bool keepsBlock;
    };
    const std::string letters = "abcdefghijklmnop"; // 16 bytes
    for (const Case& c : {Case{3, 6, true}, Case{1, 16, true}, Case{1, 20, true}, Case{9, 100, true},
                          Case{2, 12, false}, // 12 bytes: 4 left over, a new block
                          Case{0, 3, true}, Case{17, 1, false}, Case{4, 0, false}}) {
        Handle expected = str(letters);
        HeapStatus status = HeapStatus::ok;
        Handle want = d75substring(rc, expected, c.start, c.length, status);
        Handle s = str(letters);
        const Handle at = s;
        d75cutstring(rc, s, c.start, c.length, status);
        EXPECT_EQ(status, HeapStatus::ok);
        EXPECT_EQ(describe(s), describe(want)) << c.start << "," << c.length;
        EXPECT_EQ(s == at, c.keepsBlock) << c.start << "," << c.length;
        // d75trycut, which the heap allows here, gives the same.
        Handle t = str(letters);
        EXPECT_TRUE(d75trycut(rc, t, c.start, c.length));
        EXPECT_EQ(describe(t), describe(want)) << c.start << "," << c.length;
        d70release(rc, t);
        EXPECT_TRUE(d70checkheap(rc).ok);
        for (Handle* h : {&expected, &want, &s}) d70release(rc, *h);
    }

    // A block longer than the longest string (made by hand) is cut to it.
    HeapStatus made = HeapStatus::ok;
    Handle longer = d70alloc(rc, 30000, BlockType::string, made);
    d75cutstring(rc, longer, 1, 30000, made);
    EXPECT_EQ(d70length(rc, longer), kMaxStringLength);
    d70release(rc, longer);

    Handle s = str(letters);
    Handle other = d70addref(rc, s);
    HeapStatus status = HeapStatus::ok;
    d75cutstring(rc, s, 5, 3, status);
    EXPECT_NE(s, other);
    EXPECT_EQ(text(s), "efg");
    EXPECT_EQ(text(other), letters);
    EXPECT_EQ(d70refcount(rc, other), 1);
    d70release(rc, s);
    d70release(rc, other);
    EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks);
}

// A substring written into another string's block gives what d75substring
// gives, where that block is held by one holder alone and has as many words
// as the result; anything else leaves both strings as they were.
TEST_F(HeapStringTest, ASubstringGoesIntoAnUnsharedBlockOfItsWords)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    struct Case {
        const char* target;
        std::int32_t start, length;
        bool written;
    };
    const std::string letters = "abcdefghijklmnop";
    for (const Case& c : {Case{"wxyz", 3, 4, true}, Case{"w", 2, 3, true}, Case{"wxyz", 1, 1, true},
                          Case{"wxyz", 15, 9, true}, Case{"wxy", 1, 5, false}, Case{"wxyzw", 1, 4, false},
                          Case{"wxyz", 17, 1, false}, Case{"wxyz", 4, 0, false}}) {
        Handle s = str(letters);
        Handle target = str(c.target);
        HeapStatus status = HeapStatus::ok;
        Handle want = d75substring(rc, s, c.start, c.length, status);
        EXPECT_EQ(d75cutinto(rc, s, c.start, c.length, target), c.written) << c.target << " " << c.start;
        EXPECT_EQ(describe(target), c.written ? describe(want) : "s:" + std::string(c.target)) << c.target;
        EXPECT_EQ(text(s), letters);
        EXPECT_TRUE(d70checkheap(rc).ok);
        for (Handle* h : {&s, &target, &want}) d70release(rc, *h);
    }
    // A shared target, the source itself, and a target that is no string.
    Handle s = str(letters);
    Handle target = str("wxyz");
    Handle other = d70addref(rc, target);
    EXPECT_FALSE(d75cutinto(rc, s, 1, 4, target));
    EXPECT_EQ(text(other), "wxyz");
    EXPECT_FALSE(d75cutinto(rc, s, 1, 16, s));
    Handle number = make("n:5");
    EXPECT_FALSE(d75cutinto(rc, s, 1, 4, number));
    for (Handle* h : {&s, &target, &other, &number}) d70release(rc, *h);
    EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks);
}

// The result block is made before the bytes are copied, and making it may
// move the whole area: the bytes still come from the source string.
TEST_F(HeapStringTest, SubstringIsRightWhenMakingItMovesTheArea)
{
    std::string source(24000, ' ');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
    Handle s = str(source);
    std::vector<Handle> filler;
    while (rc.freeBytes >= 20000) filler.push_back(str(std::string(1000, 'x')));
    const std::byte* before = rc.area;
    HeapStatus status = HeapStatus::ok;
    Handle r = d75substring(rc, s, 2, 23990, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_NE(rc.area, before); // the area did move
    EXPECT_EQ(text(r), source.substr(1, 23990));
    for (Handle& h : filler) d70release(rc, h);
    d70release(rc, r);
    d70release(rc, s);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(HeapStringTest, ConcatenationIsCutAtTheLongestString)
{
    Handle a = str(std::string(24000, 'a'));
    Handle b = str(std::string(1000, 'b'));
    HeapStatus status = HeapStatus::ok;
    Handle r = d75concat(rc, a, b, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(text(r), std::string(24000, 'a') + std::string(552, 'b'));
    Handle n = d75concat(rc, kNullHandle, b, status);
    EXPECT_EQ(text(n), std::string(1000, 'b'));
    EXPECT_EQ(d75concat(rc, kNullHandle, kNullHandle, status), kNullHandle);
    for (Handle h : {a, b, r, n}) d70release(rc, h);
}

TEST_F(HeapStringTest, SearchFindsTheFirstOccurrenceFromTheStart)
{
    Handle t = str("abcabcab");
    struct Case {
        const char* pattern;
        std::int32_t start;
        std::int32_t expected;
    };
    for (const Case& c :
         {Case{"abc", 1, 1}, Case{"abc", 2, 4}, Case{"cab", 1, 3}, Case{"ab", 8, 0}, Case{"ab", 7, 7},
          Case{"abd", 1, 0}, Case{"abcabcabx", 1, 0}, Case{"b", 0, 2}, Case{"a", 20, 0}}) {
        Handle p = str(c.pattern);
        EXPECT_EQ(d75search(rc, t, p, c.start), c.expected) << c.pattern << " from " << c.start;
        d70release(rc, p);
    }
    EXPECT_EQ(d75search(rc, t, kNullHandle, 1), 0);
    d70release(rc, t);

    // Candidates whose first byte matches and whose rest does not, in short
    // and long texts; a pattern as long as the text.
    const std::string many = std::string(100, 'a') + "ab";
    for (const auto& [text, pattern, expected] :
         {std::tuple<std::string, std::string, std::int32_t>{"aaaab", "aab", 3},
          {"abxaby", "aby", 4},
          {"abxab", "abx", 1},
          {"abc", "abc", 1},
          {"abc", "abd", 0},
          {many, "ab", 101},
          {many, "aab", 100},
          {many, "ac", 0},
          {many, "b", 102}}) {
        Handle tt = str(text);
        Handle p = str(pattern);
        EXPECT_EQ(d75search(rc, tt, p, 1), expected) << pattern;
        d70release(rc, p);
        d70release(rc, tt);
    }
}

// The search tests eight offsets at a time: every offset, pattern length
// and start around those eights, with bytes whose differences from the
// pattern's are 0x01, 0x7F, 0x80 or 0xFF (the edges of the per-byte zero
// test), finds what a plain search finds.
TEST_F(HeapStringTest, SearchFindsWhatAPlainSearchFinds)
{
    const std::string alphabet = std::string("ab\x01\x80\xFF\x7F", 6) + '\0';
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 40u}) {
        std::string textBytes;
        for (std::size_t i = 0; i < length; ++i)
            textBytes += alphabet[next() % 3 == 0 ? next() % 7 : next() % 2];
        std::vector<std::string> patterns;
        for (std::size_t m : {1u, 2u, 3u, 5u, 9u}) {
            if (m > length) continue;
            patterns.push_back(textBytes.substr(next() % (length - m + 1), m)); // present
            patterns.push_back(textBytes.substr(length - m));                   // at the very end
            std::string absent(m, 'a');
            absent.back() = '\x81';
            patterns.push_back(absent);
        }
        Handle t = str(textBytes);
        for (const std::string& pattern : patterns) {
            Handle p = str(pattern);
            for (std::int32_t start = 0; start <= static_cast<std::int32_t>(length) + 1; ++start) {
                const std::size_t found =
                    textBytes.find(pattern, static_cast<std::size_t>(std::max(start, 1) - 1));
                const std::int32_t expected =
                    found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1);
                EXPECT_EQ(d75search(rc, t, p, start), expected)
                    << length << " " << pattern.size() << " " << start;
            }
            d70release(rc, p);
        }
        d70release(rc, t);
    }
}

TEST_F(HeapStringTest, ReplaceAllCountsEveryMatch)
{
    std::string source;
    for (int i = 0; i < 25; ++i) source += "ab-";
    struct Case {
        std::string src, search, rep, expected;
        std::int32_t count;
    };
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += "xyz-";
    for (const Case& c :
         {Case{source, "ab", "xyz", expected, 25}, Case{"aaa", "aa", "b", "ba", 1},
          Case{"a-b-c", "-", "", "abc", 2}, Case{"abc", "x", "y", "abc", 0}, Case{"aaaa", "a", "", "", 4}}) {
        Handle s = str(c.src);
        Handle p = str(c.search);
        Handle r = c.rep.empty() ? kNullHandle : str(c.rep);
        std::int32_t count = -1;
        HeapStatus status = HeapStatus::ok;
        Handle out = d75replaceall(rc, s, p, r, d70length(rc, r), count, status);
        EXPECT_EQ(status, HeapStatus::ok);
        EXPECT_EQ(describe(out), c.expected.empty() ? "null" : "s:" + c.expected) << c.src;
        EXPECT_EQ(count, c.count) << c.src;
        for (Handle h : {s, p, r, out}) d70release(rc, h);
    }
}

TEST_F(HeapStringTest, ReplaceAllStopsAtTheLongestString)
{
    Handle s = str(std::string(20000, 'a'));
    Handle p = str("a");
    Handle r = str("bb");
    std::int32_t count = 0;
    HeapStatus status = HeapStatus::ok;
    Handle out = d75replaceall(rc, s, p, r, 2, count, status);
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(d70length(rc, out), kMaxStringLength);
    for (Handle h : {s, p, r, out}) d70release(rc, h);
}

TEST_F(HeapStringTest, LeadTrimSpanAndCase)
{
    Handle s = str("xxaBcxx");
    EXPECT_EQ(d75leadpos(rc, s, 'x'), 3);
    EXPECT_EQ(d75trimmedlen(rc, s, 'x'), 5);
    Handle all = str("xxx");
    EXPECT_EQ(d75leadpos(rc, all, 'x'), 4);
    EXPECT_EQ(d75trimmedlen(rc, all, 'x'), 0);
    CharSet set;
    set.set('x');
    EXPECT_EQ(d75spanset(rc, s, set, 1), 3);
    EXPECT_EQ(d75spanset(rc, all, set, 2), 4);
    EXPECT_EQ(d75spanset(rc, s, set, 9), 9);
    d75changecase(cs.get(), rc, s, 0);
    EXPECT_EQ(text(s), "XXABCXX");
    d75changecase(cs.get(), rc, s, 1);
    EXPECT_EQ(text(s), "xxabcxx");
    d70release(rc, s);
    d70release(rc, all);
}

class DictionaryTest : public ExprTest {
protected:
    void SetUp() override
    {
        ExprTest::SetUp();
        HeapStatus status = HeapStatus::ok;
        dict = d75dictnew(rc, status);
        ASSERT_EQ(status, HeapStatus::ok);
    }
    void TearDown() override
    {
        d70release(rc, dict);
        ExprTest::TearDown();
    }
    void put(const char* key, const char* value)
    {
        Handle k = make(key);
        HeapStatus status = HeapStatus::ok;
        const Handle before = dict;
        d75dictput(cs.get(), rc, dict, k, make(value), status);
        EXPECT_EQ(status, HeapStatus::ok);
        if (dict != before) {
            Handle old = before; // the caller lets go of the old block
            d70release(rc, old);
        }
        d70release(rc, k);
    }
    std::string get(const char* key)
    {
        Handle k = make(key);
        Handle v = d75dictget(cs.get(), rc, dict, k);
        d70release(rc, k);
        std::string text = describe(v);
        d70release(rc, v);
        return text;
    }
    Handle dict = kNullHandle;
};

TEST_F(DictionaryTest, StartsWithTwelveFreePairs)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, dict, length, type);
    EXPECT_EQ(type, BlockType::dictionary);
    EXPECT_EQ(d70count(rc, dict), 24);
    EXPECT_EQ(get("s:K"), "null");
    EXPECT_EQ(get("null"), "null");
}

TEST_F(DictionaryTest, TrailingBlanksDoNotMakeANewKeyButCaseDoes)
{
    put("s:K", "i:1");
    put("s:K  ", "i:2");
    put("s:k", "i:3");
    EXPECT_EQ(get("s:K"), "i:2");
    EXPECT_EQ(get("s:k"), "i:3");
    Handle second = make("s:k");
    EXPECT_EQ(d75dictfind(rc, dict, second), 3); // two pairs in all
    d70release(rc, second);
}

TEST_F(DictionaryTest, ANumberKeyIsItsStringForm)
{
    put("i:12", "s:twelve");
    EXPECT_EQ(get("s:12"), "s:twelve");
    put("s:1.5", "s:x");
    EXPECT_EQ(get("n:1.5"), "s:x");
}

// Integer and string keys are compared without a converted copy; the key's
// string is made only for a new pair.
TEST_F(DictionaryTest, IntegerKeysAreTheirDigits)
{
    for (int i = -50; i < 50; ++i)
        put(("i:" + std::to_string(i)).c_str(), ("i:" + std::to_string(2 * i)).c_str());
    EXPECT_EQ(d70count(rc, dict), 216); // 100 pairs in 9 steps of 12
    EXPECT_EQ(get("i:-7"), "i:-14");
    EXPECT_EQ(get("s:-7"), "i:-14");
    EXPECT_EQ(get("s:42  "), "i:84");
    EXPECT_EQ(get("n:42"), "i:84");
    EXPECT_EQ(get("i:50"), "null");
    Handle stored = d70element(rc, dict, 1);
    EXPECT_EQ(describe(stored), "s:-50");
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    put("i:42", "i:0"); // replaced: no new key string
    put("s:-50", "i:1");
    EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks);
    EXPECT_EQ(get("s:42"), "i:0");
    EXPECT_EQ(get("i:-50"), "i:1");
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(DictionaryTest, TheThirteenthKeyGrowsTheTable)
{
    const Handle first = dict;
    for (int i = 1; i <= 12; ++i)
        put(("s:key" + std::to_string(i)).c_str(), ("i:" + std::to_string(i)).c_str());
    EXPECT_EQ(dict, first);
    put("s:key13", "i:13");
    EXPECT_NE(dict, first);
    EXPECT_EQ(d70count(rc, dict), 48);
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(get(("s:key" + std::to_string(i)).c_str()), "i:" + std::to_string(i));
    put("s:key1", "i:100"); // the grown table still replaces in place
    EXPECT_EQ(get("s:key1"), "i:100");
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// Growth adds 12 pairs at a time up to the largest block that such steps
// reach; one pair more is refused (limit), and every earlier pair is still
// found. An array used as a dictionary grows the same way from its own count.
TEST_F(DictionaryTest, GrowsUpToTheLargestBlockOfItsSteps)
{
    struct Start {
        std::int32_t elements;
        BlockType type;
        std::int32_t mostPairs; // (elements + 24 k) / 2 for the largest k within 32767
    };
    for (const Start start : {Start{24, BlockType::dictionary, 16380}, Start{10, BlockType::array, 16373}}) {
        HeapStatus status = HeapStatus::ok;
        Handle table = d70alloc(rc, start.elements, start.type, status);
        std::int32_t count = start.elements;
        const auto putInt = [&](std::int32_t key) {
            const Handle before = table;
            d75dictput(cs.get(), rc, table, d70makeint(key, status), d70makeint(-key, status), status);
            if (table != before) {
                const std::int32_t grown = d70count(rc, table);
                EXPECT_EQ(grown - count, kDictionaryStep) << grown;
                EXPECT_EQ(d70type(rc, table), BlockType::array);
                count = grown;
                Handle old = before;
                d70release(rc, old);
            }
        };
        for (std::int32_t key = 1; key <= start.mostPairs && status == HeapStatus::ok; ++key) putInt(key);
        ASSERT_EQ(status, HeapStatus::ok) << start.elements;
        EXPECT_EQ(count, 2 * start.mostPairs);
        putInt(start.mostPairs + 1);
        EXPECT_EQ(status, HeapStatus::limit);
        EXPECT_EQ(d70count(rc, table), 2 * start.mostPairs);
        putInt(7); // an existing key is still replaced
        EXPECT_EQ(status, HeapStatus::ok);
        for (const std::int32_t key : {1, 7, 4096, start.mostPairs}) {
            const Handle k = d70makeint(key, status);
            const Handle v = d75dictget(cs.get(), rc, table, k);
            EXPECT_EQ(d70intvalue(v), -key) << key;
        }
        EXPECT_EQ(d75dictget(cs.get(), rc, table, d70makeint(start.mostPairs + 1, status)), kNullHandle);
        d70release(rc, table);
        EXPECT_TRUE(d70checkheap(rc).ok);
    }
}

TEST_F(DictionaryTest, RefusesWhatItCannotStore)
{
    const std::int32_t blocksBefore = d70checkheap(rc).usedBlocks;
    HeapStatus status = HeapStatus::ok;
    Handle notDict = make("s:abc");
    Handle k = make("s:k");
    const Handle before = notDict;
    d75dictput(cs.get(), rc, notDict, k, make("s:value"), status);
    EXPECT_EQ(status, HeapStatus::notBlock);
    EXPECT_EQ(notDict, before);
    EXPECT_EQ(d75dictget(cs.get(), rc, notDict, k), kNullHandle);
    d75dictput(cs.get(), rc, dict, kNullHandle, make("s:value"), status); // a null key stores nothing
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(d70element(rc, dict, 1), kNullHandle);
    d70release(rc, k);
    d70release(rc, notDict);
    // The refused values were released.
    EXPECT_EQ(d70checkheap(rc).usedBlocks, blocksBefore);
}

} // namespace

// Large dictionaries are searched through a hash index: every answer must be
// the one the search pair by pair gives, whatever path changed the pairs.
class IndexedDictionaryTest : public DictionaryTest {
protected:
    static constexpr int kKeys = 200;

    Handle str(const std::string& s) { return make("s:" + s); }

    void SetUp() override
    {
        DictionaryTest::SetUp();
        for (int i = 0; i < kKeys; ++i)
            put(("s:key" + std::to_string(i)).c_str(), ("i:" + std::to_string(i)).c_str());
    }
    // The search pair by pair: the first string key equal to the key, up to
    // the first null key.
    std::int32_t reference(Handle key) const
    {
        const std::int32_t n = d70count(rc, dict);
        for (std::int32_t k = 1; k < n; k += 2) {
            const Handle stored = d70element(rc, dict, k);
            if (stored == kNullHandle) return 0;
            if (d70type(rc, stored) == BlockType::string &&
                d80comparebytes(d70valueaddr(rc, stored), d70valueaddr(rc, key)) == CompareResult::equal) {
                return k;
            }
        }
        return 0;
    }
    // Every key of the set, a few variants and absent keys agree with the
    // search pair by pair.
    void expectAgreement(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> keys = extra;
        for (int i = 0; i < kKeys + 5; ++i) keys.push_back("key" + std::to_string(i));
        keys.insert(keys.end(), {"key7   ", "KEY7", "", "new", "new  "});
        for (const std::string& key : keys) {
            Handle k = str(key);
            EXPECT_EQ(d75dictfind(rc, dict, k), reference(k)) << '"' << key << '"';
            d70release(rc, k);
        }
    }
};

TEST_F(IndexedDictionaryTest, FindsWhatThePairSearchFinds)
{
    expectAgreement();
    EXPECT_EQ(d70dictindexed(rc), 1);
    EXPECT_EQ(get("s:key150  "), "i:150");
    put("s:key150", "i:-1"); // replaced in place, the index unchanged
    EXPECT_EQ(get("s:key150"), "i:-1");
    put("s:new", "s:x");
    expectAgreement();
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(IndexedDictionaryTest, StoresByOtherPathsAreSeen)
{
    enum class Path { set, put, setNew, resize };
    for (const Path path : {Path::set, Path::put, Path::setNew, Path::resize}) {
        SCOPED_TRACE(static_cast<int>(path));
        expectAgreement(); // the index is built
        HeapStatus status = HeapStatus::ok;
        Handle fresh = str("new");
        switch (path) {
        case Path::set: d70setelement(rc, dict, 21, fresh); break; // key10 becomes "new"
        case Path::put: d70putelement(rc, dict, 21, fresh, status); break;
        case Path::setNew: {
            Handle old = d70element(rc, dict, 21);
            d70setnewelement(rc, dict, 21, fresh, status);
            d70release(rc, old);
            break;
        }
        case Path::resize: // the pairs from key100 on are cut off
            d70release(rc, fresh);
            d70resize(rc, dict, 200, status);
            break;
        }
        EXPECT_EQ(status, HeapStatus::ok);
        expectAgreement({"new"});
        if (path != Path::resize) {
            Handle back = str("key10");
            d70setelement(rc, dict, 21, back);
        }
    }
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(IndexedDictionaryTest, ANullOrNonStringKeyEndsOrSkipsAsThePairSearchDoes)
{
    expectAgreement();
    d70setelement(rc, dict, 41, kNullHandle); // key20 gone: the search stops there
    HeapStatus status = HeapStatus::ok;
    d70setelement(rc, dict, 61, d70makeint(30, status));
    expectAgreement();
    Handle k = str("key150");
    EXPECT_EQ(d75dictfind(rc, dict, k), 0);
    d70release(rc, k);
    put("s:late", "i:1"); // fills the null key: the keys behind it are found again
    EXPECT_EQ(d70type(rc, d70element(rc, dict, 41)), BlockType::string);
    expectAgreement({"late", "key30"});
    EXPECT_EQ(get("s:key150"), "i:150");
    EXPECT_EQ(get("s:key30"), "null"); // its key element is an integer now
}

// Keys that are an integer's digits are indexed by the integer: an integer
// key finds them without its digits, and every answer is still the pair
// search's, for keys that only look like digits too.
TEST_F(IndexedDictionaryTest, KeysOfDigitsAreFoundByTheirInteger)
{
    const std::vector<std::string> stored = {"12",          "012",        "-0",  "0",           " 7",
                                             "7  ",         "+5",         "5",   "-2147483648", "2147483648",
                                             "-1073741824", "1073741824", "4e1", "40"};
    for (std::size_t i = 0; i < stored.size(); ++i)
        put(("s:" + stored[i]).c_str(), ("i:" + std::to_string(1000 + i)).c_str());
    std::vector<std::string> probes = stored;
    probes.insert(probes.end(), {"7", "-7", "00", "13", "2147483647", "-1", "12  "});
    expectAgreement(probes);
    for (const std::int32_t value : {12, 0, 7, 5, 40, -1073741824, 1073741823, 13, -1}) {
        const std::string digits = std::to_string(value);
        Handle text = str(digits);
        DictSlot byValue;
        DictSlot byText;
        EXPECT_TRUE(d70dictlocateint(rc, dict, value, byValue));
        EXPECT_TRUE(d70dictlocate(rc, dict, d70valueaddr(rc, text), byText));
        EXPECT_EQ(byValue.found, reference(text)) << value;
        EXPECT_EQ(byValue.found, byText.found) << value;
        EXPECT_EQ(byValue.free, byText.free) << value;
        // The index kept for many look-ups answers the same.
        const DictIndex* const index = d70dictindex(rc, dict);
        ASSERT_NE(index, nullptr);
        DictSlot throughIndex;
        d70dictlocateintat(rc, *index, value, throughIndex);
        EXPECT_EQ(throughIndex.found, byValue.found) << value;
        EXPECT_EQ(throughIndex.free, byValue.free) << value;
        EXPECT_EQ(get(("i:" + digits).c_str()), get(("s:" + digits).c_str())) << value;
        Handle byInteger = d75dictgetint(rc, dict, value);
        EXPECT_EQ(describe(byInteger), get(("s:" + digits).c_str())) << value;
        // The search pair by pair finds what the index finds.
        Handle scanned = d75dictscanint(rc, dict, value);
        EXPECT_EQ(scanned, byInteger) << value;
        d70release(rc, scanned);
        d70release(rc, byInteger);
        d70release(rc, text);
    }
    EXPECT_EQ(get("i:7"), "i:1005");  // "7  ": the first pair of the key
    EXPECT_EQ(get("n:40"), "i:1013"); // a number key by its string
    EXPECT_EQ(get("i:-1073741824"), "i:1010");
    put("i:13", "s:new");
    put("i:12", "s:twelve");
    expectAgreement(probes);
    EXPECT_EQ(get("s:13"), "s:new");
    EXPECT_EQ(get("s:12"), "s:twelve");
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// Integer reads in a row find the index found last with no search: each
// still gives what the search pair by pair gives when new pairs (growing the
// index's table), a store by another path or a read of another dictionary
// come between two reads.
TEST_F(IndexedDictionaryTest, IntegerReadsInARowSeeTheChangesBetweenThem)
{
    const auto agree = [&](Handle d, std::int32_t key) {
        Handle byIndex = d75dictgetint(rc, d, key);
        Handle scanned = d75dictscanint(rc, d, key);
        EXPECT_EQ(byIndex, scanned) << key;
        d70release(rc, byIndex);
        d70release(rc, scanned);
    };
    for (std::int32_t k = 0; k < 100; ++k) {
        agree(dict, k);
        put(("i:" + std::to_string(k)).c_str(), ("i:" + std::to_string(-k)).c_str());
        agree(dict, k);
        agree(dict, k - 1);
    }
    EXPECT_EQ(describe(d75dictgetint(rc, dict, 99)), "i:-99");
    // Key 50 becomes a string that is no integer's digits.
    d70setelement(rc, dict, d75dictslotint(rc, dict, 50).found, str("x"));
    agree(dict, 50);
    EXPECT_EQ(d75dictgetint(rc, dict, 50), kNullHandle);
    HeapStatus status = HeapStatus::ok;
    Handle other = d75dictnew(rc, status);
    ASSERT_EQ(status, HeapStatus::ok);
    for (std::int32_t k = 0; k < 40; ++k) {
        Handle before = other;
        d75dictput(cs.get(), rc, other, k - kImmediateOffset, k + 1 - kImmediateOffset, status);
        if (other != before) d70release(rc, before);
    }
    for (std::int32_t k = 0; k < 40; ++k) {
        agree(dict, k);
        agree(other, k);
    }
    EXPECT_EQ(d70dictindexed(rc), 2);
    d70release(rc, other);
    agree(dict, 7);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// Integer keys in strides of powers of two, whose hashes share their low
// bits, and keys of both signs around zero: every one, and keys beside them
// that are absent, found as the search pair by pair finds them.
TEST_F(IndexedDictionaryTest, IntegerKeysInStridesAreFoundAsThePairSearchFindsThem)
{
    std::vector<std::int32_t> keys;
    for (std::int32_t k = 0; k < 300; ++k) {
        keys.push_back(k * 1024);
        keys.push_back(k * 1048576);
        keys.push_back(-1 - k);
    }
    for (const std::int32_t key : keys) {
        put(("i:" + std::to_string(key)).c_str(), ("i:" + std::to_string(key / 4)).c_str());
    }
    for (const std::int32_t key : keys) {
        for (const std::int32_t probe : {key, key + 1, key + 512}) {
            Handle byIndex = d75dictgetint(rc, dict, probe);
            Handle scanned = d75dictscanint(rc, dict, probe);
            EXPECT_EQ(byIndex, scanned) << probe;
            d70release(rc, byIndex);
            d70release(rc, scanned);
        }
    }
    EXPECT_EQ(get("i:313524224"), "i:78381056"); // 299 * 2^20
    EXPECT_EQ(get("i:314572800"), "null");       // 300 * 2^20
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// New pairs of integer keys join the index by their integer, their digits
// not read back: found by their digits and by their value as the search pair
// by pair finds them.
TEST_F(IndexedDictionaryTest, NewIntegerKeysJoinTheIndex)
{
    const std::vector<std::int32_t> values = {0, 7, -7, 123456, 1073741823, -1073741824};
    for (const std::int32_t v : values) put(("i:" + std::to_string(v)).c_str(), "s:x");
    std::vector<std::string> probes = {"07", " 7", "7 ", "-0", "8"};
    for (const std::int32_t v : values) {
        const std::string digits = std::to_string(v);
        probes.push_back(digits);
        Handle text = str(digits);
        DictSlot slot;
        EXPECT_TRUE(d70dictlocateint(rc, dict, v, slot));
        EXPECT_EQ(slot.found, reference(text)) << v;
        EXPECT_NE(slot.found, 0) << v;
        d70release(rc, text);
    }
    expectAgreement(probes);
}

// A dictionary too small for an index is searched pair by pair, integer keys
// by their digits.
TEST_F(DictionaryTest, SmallDictionariesHaveNoIndex)
{
    put("s:12", "i:1");
    DictSlot slot;
    EXPECT_FALSE(d70dictlocateint(rc, dict, 12, slot));
    EXPECT_EQ(d70dictindex(rc, dict), nullptr);
    EXPECT_EQ(get("i:12"), "i:1");
    EXPECT_EQ(describe(d75dictgetint(rc, dict, 12)), "i:1");
    EXPECT_EQ(d75dictgetint(rc, dict, 13), kNullHandle);
    Handle notDict = make("s:12");
    EXPECT_EQ(d75dictgetint(rc, notDict, 12), kNullHandle);
    d70release(rc, notDict);
    EXPECT_EQ(d70dictindexed(rc), 0);
}

// A put of an integer key at the place d75dictslotint gives stores what
// d75dictput stores: new pairs with the key's digits, values replaced in the
// pair of the key's first equal string (" 7" is no such string, "7  " is),
// pair by pair and, once the dictionary has grown, through its index.
TEST_F(DictionaryTest, AnIntegerPutAtItsPlaceStoresWhatThePutStores)
{
    HeapStatus status = HeapStatus::ok;
    Handle other = d75dictnew(rc, status);
    // d75dictput into `other`, as the fixture's put into dict.
    const auto putOther = [&](const std::string& key, const char* value) {
        Handle k = make(key);
        Handle before = other;
        d75dictput(cs.get(), rc, other, k, make(value), status);
        if (other != before) d70release(rc, before);
        d70release(rc, k);
    };
    const auto both = [&](std::int32_t key, const char* value) {
        const DictSlot where = d75dictslotint(rc, other, key);
        Handle digits = make("s:" + std::to_string(key));
        EXPECT_EQ(where.found, d75dictfind(rc, other, digits)) << key;
        d70release(rc, digits);
        const std::string k = "i:" + std::to_string(key);
        if (where.found == 0 && where.free == 0) {
            putOther(k, value); // a full dictionary: d75dictput grows it
        } else {
            d75dictputint(rc, other, key, where, make(value), status);
            EXPECT_EQ(status, HeapStatus::ok) << key;
        }
        put(k.c_str(), value);
    };
    const auto pairs = [&](Handle d) {
        std::string text;
        for (std::int32_t i = 1; i <= d70count(rc, d); ++i) text += describe(d70element(rc, d, i)) + " ";
        return text;
    };
    for (const char* key : {"s: 7", "s:7  "}) {
        put(key, "i:1");
        putOther(key, "i:1");
    }
    both(7, "s:seven");
    for (int k = 0; k < 40; ++k) both(k % 30 - 3, ("i:" + std::to_string(k)).c_str());
    EXPECT_EQ(d70count(rc, other), 72);
    EXPECT_EQ(pairs(other), pairs(dict));
    EXPECT_EQ(get("s:7"), "i:10"); // the pair of "7  ", stored again by the loop
    EXPECT_EQ(get("s: 7"), "i:1");
    d70release(rc, other);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// The place of a string key given by its bytes is that of the key's first
// equal string ("K7 " finds "K7"), and a value set there replaces the pair's
// as d75dictput replaces it, the old value released; an absent key has a
// free place. Pair by pair, and through the index once the dictionary has
// grown.
TEST_F(DictionaryTest, AStringKeyFoundByItsBytesHasItsValueReplaced)
{
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    for (const int pairs : {5, 40}) {
        for (int k = 0; k < pairs; ++k) put(("s:K" + std::to_string(k)).c_str(), "i:1");
        const DictSlot where = d75dictslotbytes(rc, dict, bytes("K3 "));
        Handle k3 = make("s:K3");
        EXPECT_EQ(where.found, d75dictfind(rc, dict, k3)) << pairs;
        d70release(rc, k3);
        ASSERT_NE(where.found, 0) << pairs;
        const std::int32_t blocks = d70checkheap(rc).usedBlocks;
        d75dictsetfound(rc, dict, where, make("s:three"));
        EXPECT_EQ(get("s:K3"), "s:three") << pairs;
        d75dictsetfound(rc, dict, where, make("i:4"));
        EXPECT_EQ(get("s:K3"), "i:4") << pairs;
        EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks) << pairs; // the string went
        const DictSlot absent = d75dictslotbytes(rc, dict, bytes("K"));
        EXPECT_EQ(absent.found, 0) << pairs;
        EXPECT_NE(absent.free, 0) << pairs;
    }
    EXPECT_EQ(d70dictindexed(rc), 1);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(IndexedDictionaryTest, AFreedBlockLosesItsIndex)
{
    // Its handle may come back for another block: the index goes with it.
    expectAgreement();
    d70release(rc, dict);
    EXPECT_EQ(d70dictindexed(rc), 0);
    HeapStatus status = HeapStatus::ok;
    dict = d75dictnew(rc, status);
    ASSERT_EQ(status, HeapStatus::ok);
    for (int i = 0; i < 30; ++i) put(("s:other" + std::to_string(i)).c_str(), "i:1");
    expectAgreement({"other3", "other29"});
    EXPECT_EQ(get("s:key3"), "null");
    EXPECT_EQ(get("s:other3"), "i:1");
}

// A growth whose old block goes with the caller's references moves its pairs
// into the grown block instead of copying them with a reference each: both
// ways leave the same heap, word for word (placement, counts, free list),
// and the same results. The old block here is released by the caller right
// after the put; a second holder of it (kept for the first growths) makes
// that growth copy.
TEST(DictionaryGrowth, MovingThePairsLeavesTheHeapAsCopyingThem)
{
    struct Case {
        const char* name;
        std::int32_t keys;
        bool stringKeys;
        bool valuesHeldOutside;   // a second reference to every value
        std::int32_t heldGrowths; // the first growths with another holder of the old block
    };
    const Case cases[] = {
        {"integer keys, values only in the dictionary", 100, false, false, 0},
        {"string keys, values held outside", 100, true, true, 0},
        {"a second holder at the first growths", 60, true, false, 2},
        {"up to the largest block", 16381, false, false, 0},
    };
    struct Run {
        WorkHeap heap{};
        std::vector<Handle> held; // old blocks and values with a reference of ours
        std::vector<HeapStatus> statuses;
        std::vector<std::int32_t> found;
    };
    const auto play = [](const Case& c, bool move, Run& run) {
        WorkHeap& heap = run.heap;
        HeapStatus status = HeapStatus::ok;
        d70create(heap, nullptr, 1 << 20, status);
        ASSERT_EQ(status, HeapStatus::ok);
        Handle dict = d75dictnew(heap, status);
        std::int32_t growths = 0;
        for (std::int32_t k = 1; k <= c.keys; ++k) {
            const std::string text = "v" + std::to_string(k);
            const std::string keyText = "k" + std::to_string(k);
            Handle key = c.stringKeys
                             ? d70newvalue(heap, bytes(keyText), static_cast<std::int32_t>(keyText.size()),
                                           BlockType::string, status)
                             : d70makeint(k, status);
            const Handle value = d70newvalue(heap, bytes(text), static_cast<std::int32_t>(text.size()),
                                             BlockType::string, status);
            if (c.valuesHeldOutside) run.held.push_back(d70addref(heap, value));
            const Handle before = dict;
            const bool second =
                growths < c.heldGrowths && d70element(heap, dict, d70count(heap, dict) - 1) != 0;
            if (second) run.held.push_back(d70addref(heap, dict));
            d75dictput(nullptr, heap, dict, key, value, status, move ? 1 : 0);
            run.statuses.push_back(status);
            if (dict != before) {
                ++growths;
                Handle old = before;
                d70release(heap, old);
            } else if (second) {
                d70release(heap, run.held.back());
                run.held.pop_back();
            }
            d70release(heap, key);
        }
        for (const std::int32_t k : {1, 13, 25, 16380}) {
            const std::string keyText = (c.stringKeys ? "k" : "") + std::to_string(k);
            Handle key = d70newvalue(heap, bytes(keyText), static_cast<std::int32_t>(keyText.size()),
                                     BlockType::string, status);
            run.found.push_back(d75dictfind(heap, dict, key));
            d70release(heap, key);
        }
        run.held.push_back(dict);
    };
    for (const Case& c : cases) {
        Run copied;
        Run moved;
        play(c, false, copied);
        play(c, true, moved);
        EXPECT_EQ(moved.statuses, copied.statuses) << c.name;
        EXPECT_EQ(moved.found, copied.found) << c.name;
        ASSERT_EQ(moved.heap.areaSize, copied.heap.areaSize) << c.name;
        EXPECT_EQ(
            std::memcmp(moved.heap.area, copied.heap.area, static_cast<std::size_t>(moved.heap.areaSize)), 0)
            << c.name;
        EXPECT_TRUE(d70checkheap(moved.heap).ok) << c.name;
        for (Run* run : {&copied, &moved}) {
            for (Handle& h : run->held) d70release(run->heap, h);
            EXPECT_EQ(d70checkheap(run->heap).usedBlocks, 2) << c.name << ": only the two stacks are left";
            d70destroy(run->heap);
        }
    }
}
