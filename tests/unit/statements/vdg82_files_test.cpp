// Strings stored inline in the code and the mark sets of code words.
#include <gtest/gtest.h>

#include <vector>

#include "run_context.h"
#include "vdg82_files.h"

namespace {

// The cache keeps a bare pointer into area, so the object must outlive every read through it, and
// a copy's cache would still point at the original's bytes.
struct CodeArea {
    explicit CodeArea(std::vector<unsigned char> bytes)
        : area(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(area.data()));
        cache.area = area.data();
        cache.areaSize = static_cast<std::int32_t>(area.size());
    }
    std::vector<std::byte> area;
    CodeCache cache{};
};

std::string text(const TypedValue& v) { return {v.data.begin(), v.data.begin() + v.length}; }

TEST(PoolString, ReadsTheLengthLowByteFirst)
{
    // Positions count from 1: 'x' is byte 1, so the string at 2 starts with its length bytes 3 and
    // 0.
    CodeArea code({'x', 3, 0, 'a', 'b', 'c', 'y'});
    TypedValue v;
    d82poolgetstring(code.cache, 2, v);
    EXPECT_EQ(v.type, 1);
    EXPECT_EQ(text(v), "abc");
}

TEST(PoolString, NeverReadsOutsideTheCodeArea)
{
    // 2 + 1 * 256 = 258, with only two bytes behind the length.
    CodeArea code({2, 1, 'a', 'b'}); // claims 258 bytes
    TypedValue v;
    d82poolgetstring(code.cache, 1, v);
    EXPECT_EQ(text(v), "ab");
    d82poolgetstring(code.cache, 4, v); // the length itself is cut
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.type, 0);
    // Position 0 lies before the first byte.
    d82poolgetstring(code.cache, 0, v);
    EXPECT_EQ(v.length, 0);
}

TEST(PoolString, TakesAtMost4096Bytes)
{
    std::vector<unsigned char> bytes{0x10, 0x27}; // 10000
    bytes.resize(2 + 10000, 'z');
    CodeArea code(bytes);
    TypedValue v;
    d82poolgetstring(code.cache, 1, v);
    EXPECT_EQ(v.length, 4096);
}

TEST(Marks, WordAndSetConvertBothWays)
{
    // Only the low byte counts: 0x13 sets bits 0, 1 and 4, and 0xFF is dropped, so the way back
    // gives 0x13.
    const MarkSet marks = d82wordtomarks(0xFF13);
    EXPECT_TRUE(marks.test(0));
    EXPECT_TRUE(marks.test(1));
    EXPECT_TRUE(marks.test(4));
    EXPECT_EQ(marks.count(), 3u);
    EXPECT_EQ(d82markstoword(marks), 0x13);
}

} // namespace
