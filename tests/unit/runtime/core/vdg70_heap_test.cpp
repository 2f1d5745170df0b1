// The work heap: handles, first-fit allocation with merging, growth, resize,
// deep copy, reference counts, the two stacks and call frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rt.h"
#include "run_fixture.h"
#include "vdg70_heap.h"

namespace {

using runtest::RunFixture;

constexpr std::int32_t kStackBytes = (255 * 4 + 12) + (40 * 4 + 12); // the two stack blocks

// A heap over an area of exactly the two stack blocks plus `freeBytes`.
class HeapOverArea : public ::testing::Test {
protected:
    WorkHeap heap{};

    void make(std::int32_t freeBytes)
    {
        std::byte* area = nullptr;
        bool ok = false;
        RtAlloc(kStackBytes + freeBytes, area, ok);
        ASSERT_TRUE(ok);
        HeapStatus status = HeapStatus::ok;
        d70create(heap, area, kStackBytes + freeBytes, status);
        ASSERT_EQ(status, HeapStatus::ok);
    }

    Handle string(std::int32_t length)
    {
        HeapStatus status = HeapStatus::ok;
        const Handle h = d70alloc(heap, length, BlockType::string, status);
        EXPECT_EQ(status, HeapStatus::ok);
        return h;
    }

    // make(freeBytes), then free blocks where strings of these lengths were,
    // a one-character string kept after each.
    void makeWithHoles(std::int32_t freeBytes, const std::vector<std::int32_t>& lengths)
    {
        make(freeBytes);
        std::vector<Handle> holes;
        for (const std::int32_t length : lengths) {
            holes.push_back(string(length));
            string(1);
        }
        for (Handle& h : holes) d70release(heap, h);
    }

    void TearDown() override { d70destroy(heap); }
};

TEST(HeapIntegers, ImmediateRangeAndItsEnds)
{
    struct Case {
        std::int64_t value;
        Handle handle;
        HeapStatus status;
    };
    const Case cases[] = {
        {1073741823, -1, HeapStatus::ok},       {-1073741824, INT32_MIN, HeapStatus::ok},
        {0, -1073741824, HeapStatus::ok},       {1073741824, 0, HeapStatus::intRange},
        {-1073741825, 0, HeapStatus::intRange},
    };
    for (const Case& c : cases) {
        HeapStatus status = HeapStatus::ok;
        EXPECT_EQ(d70makeint(c.value, status), c.handle) << c.value;
        EXPECT_EQ(status, c.status) << c.value;
        if (c.status == HeapStatus::ok) {
            EXPECT_EQ(d70intvalue(c.handle), c.value);
        }
    }
    EXPECT_EQ(d70intvalue(kNullHandle), kNotAnInteger);
    EXPECT_EQ(d70intvalue(12), kNotAnInteger);
}

TEST_F(HeapOverArea, ExactFitEmptiesTheFreeListAndReleaseRefillsIt)
{
    make(24);
    Handle h = string(12); // 12 payload bytes: a 24-byte block
    const Handle at = h;
    EXPECT_EQ(heap.freeHead, 0);
    EXPECT_EQ(heap.freeBytes, 0);
    d70release(heap, h);
    EXPECT_EQ(heap.freeHead, at);
    EXPECT_EQ(heap.freeBytes, 24);
    EXPECT_TRUE(d70checkheap(heap).ok);
}

// A freed block of the given size lies in front of the free tail; a request
// takes it only when it fits exactly or leaves at least 8 bytes.
TEST_F(HeapOverArea, FirstFitSkipsABlockFourBytesTooLarge)
{
    struct Case {
        std::int32_t freedLength; // payload of the block freed in front
        std::int32_t request;
        bool takesFreed;
    };
    const Case cases[] = {
        {16, 12, false}, // 28 bytes free, 24 wanted: 4 left, passed over
        {20, 12, true},  // 32 free: split, 8 left
        {12, 12, true},  // exact
        {12, 9, true},   // 9 rounds to 12: exact
    };
    make(8192);
    for (const Case& c : cases) {
        Handle front = string(c.freedLength);
        const Handle fence = string(4);
        const Handle at = front;
        d70release(heap, front);
        Handle taken = string(c.request);
        EXPECT_EQ(taken == at, c.takesFreed) << c.freedLength << " " << c.request;
        EXPECT_TRUE(d70checkheap(heap).ok);
        d70release(heap, taken);
        Handle f = fence;
        d70release(heap, f);
    }
    const HeapCheck check = d70checkheap(heap);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, 2);
    EXPECT_EQ(check.freeBlocks, 1);
}

// The first block of the free list that holds `bytes` exactly or with at
// least 8 to spare, 0 when none: what first fit must take.
std::int32_t firstFitByList(const WorkHeap& heap, std::int32_t bytes)
{
    for (std::int32_t f = heap.freeHead; f != 0; f = d70word(heap, f + 1)) {
        const std::int32_t size = d70word(heap, f);
        if (size == bytes || size >= bytes + 8) return f;
    }
    return 0;
}

// A heap cut into thousands of holes of every size by releases in a shuffled
// order: each request takes the very block a walk of the free list would, a
// release merges with its neighbours wherever it lies, and the area grows
// when no hole fits.
TEST_F(HeapOverArea, FirstFitOnAFragmentedHeapTakesTheFirstFittingHoleOfTheList)
{
    make(4096);
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    std::vector<Handle> live;
    for (int round = 0; round < 6000; ++round) {
        if (live.empty() || next(5) < 3) {
            const auto length = 1 + static_cast<std::int32_t>(next(round % 2 == 0 ? 40 : 400));
            const std::int32_t bytes = ((length + 3) & ~3) + 12;
            const std::int32_t expected = firstFitByList(heap, bytes);
            const Handle h = string(length);
            ASSERT_NE(h, kNullHandle);
            if (expected != 0) {
                ASSERT_EQ(h, expected) << "round " << round;
            }
            live.push_back(h);
        } else {
            const std::size_t k = next(static_cast<std::uint32_t>(live.size()));
            std::swap(live[k], live.back());
            d70release(heap, live.back());
            live.pop_back();
        }
        if (round % 97 == 0) {
            ASSERT_TRUE(d70checkheap(heap).ok) << "round " << round;
        }
    }
    EXPECT_GT(d70checkheap(heap).freeBlocks, 100);
    while (!live.empty()) {
        const std::size_t k = next(static_cast<std::uint32_t>(live.size()));
        std::swap(live[k], live.back());
        d70release(heap, live.back());
        live.pop_back();
    }
    const HeapCheck check = d70checkheap(heap);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, 2);
    EXPECT_EQ(check.freeBlocks, 1);
}

// Allocation and release sequences over a table of sizes and orders. Every
// block holds a pattern of its own; after each step first fit has taken the
// block a walk of the free list gives, the heap is whole, the free bytes add
// up, and every live block still holds its pattern.
class HeapSequences : public HeapOverArea {
protected:
    struct Live {
        Handle h;
        std::int32_t length;
        unsigned char fill;
    };
    std::vector<Live> live;
    unsigned char nextFill = 1;

    void allocate(std::int32_t length)
    {
        const std::int32_t expected = firstFitByList(heap, ((length + 3) & ~3) + 12);
        const Handle h = string(length);
        ASSERT_NE(h, kNullHandle);
        if (expected != 0) {
            ASSERT_EQ(h, expected) << length;
        }
        const auto bytes = d70valueaddr(heap, h);
        std::fill(bytes.begin(), bytes.end(), nextFill);
        live.push_back({h, length, nextFill++});
    }

    void release(std::size_t k)
    {
        ASSERT_LT(k, live.size());
        d70release(heap, live[k].h);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }

    void expectWhole()
    {
        const HeapCheck check = d70checkheap(heap);
        ASSERT_TRUE(check.ok);
        EXPECT_EQ(check.freeBytes, heap.areaSize - check.usedBytes);
        EXPECT_EQ(check.usedBlocks, static_cast<std::int32_t>(live.size()) + 2);
        for (const Live& l : live) {
            const auto bytes = d70valueaddr(heap, l.h);
            ASSERT_EQ(static_cast<std::int32_t>(bytes.size()), l.length);
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return b == l.fill; }))
                << "block " << l.h;
        }
    }
};

TEST_F(HeapSequences, FragmentingMergingAndGrowingKeepFirstFitAndTheContents)
{
    struct Case {
        const char* name;
        std::int32_t freeBytes;          // free space of the area at the start
        std::vector<std::int32_t> sizes; // payload lengths allocated in turn
        std::vector<std::size_t> freed;  // then released, by their index among the live blocks
        std::vector<std::int32_t> after; // then allocated
    };
    const Case cases[] = {
        // 8- and 12-byte remnants in front of the free tail: no request can
        // take them, and the allocations behind them still take first fit.
        {"remnants in front",
         4096,
         {20, 4, 16, 4, 12, 4, 24, 4},
         {6, 4, 2, 0},
         {12, 8, 4, 4, 8, 1, 20, 12, 9}},
        // Releases in reverse order merge everything back into the tail.
        {"reverse order", 4096, {1, 2, 3, 40, 41, 100, 7}, {6, 5, 4, 3, 2, 1, 0}, {200}},
        // Every other block freed: holes of each size between fences, then
        // requests 4 bytes too small for a hole, exactly its size, and
        // small enough to split it.
        {"alternate holes", 4096, {16, 4, 20, 4, 24, 4, 28, 4}, {6, 4, 2, 0}, {12, 20, 8, 24, 16}},
        // The area's end: the last block before the tail freed, requests
        // that fill the area exactly, and growth beyond it.
        {"area end", 64, {4, 8, 8}, {2}, {8, 12, 4000, 4}},
        // A freed neighbour on either side of the block freed last.
        {"merge both sides", 4096, {8, 8, 8, 8, 8}, {1, 2, 1}, {36, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.freeBytes);
        live.clear();
        for (const std::int32_t n : c.sizes) ASSERT_NO_FATAL_FAILURE(allocate(n));
        ASSERT_NO_FATAL_FAILURE(expectWhole());
        for (const std::size_t k : c.freed) {
            ASSERT_NO_FATAL_FAILURE(release(k));
            ASSERT_NO_FATAL_FAILURE(expectWhole());
        }
        for (const std::int32_t n : c.after) {
            ASSERT_NO_FATAL_FAILURE(allocate(n));
            ASSERT_NO_FATAL_FAILURE(expectWhole());
        }
        while (!live.empty()) ASSERT_NO_FATAL_FAILURE(release(live.size() / 2));
        const HeapCheck check = d70checkheap(heap);
        EXPECT_TRUE(check.ok);
        EXPECT_EQ(check.freeBlocks, 1);
        d70destroy(heap);
    }
}

// Allocations and releases in turn, as calls and look-ups make them: each
// step takes the block a walk of the free list gives and leaves the heap
// whole. An op above 0 allocates that many bytes, 0 releases the newest
// block, below 0 releases live block -op - 1.
TEST_F(HeapSequences, AllocationsAndReleasesInTurnTakeFirstFit)
{
    struct Case {
        const char* name;
        std::int32_t freeBytes;
        std::vector<std::int32_t> ops;
    };
    std::vector<std::int32_t> growingTurns; // every size from 4 to 400 bytes, crossing 64-word chunks
    for (std::int32_t n = 4; n <= 400; n += 12) {
        growingTurns.insert(growingTurns.end(), {n, 0, n + 1, 4, 0, 0});
    }
    const Case cases[] = {
        {"turns at the head across chunks", 4096, growingTurns},
        // The free head keeps a rest of 16, 12, 8 and 0 bytes, and grows.
        {"rests at the area end", 64, {36, 0, 40, 0, 44, 0, 52, 0, 36, 4, 20, 0, 0, 0}},
        // An 8-byte remnant in front of the first block that can hold one:
        // turns there take it behind the remnant and give it back.
        {"turns behind a remnant", 4096, {12, 4, -1, 4, 20, 0, 20, 0, 8, 16, 0, 0, 12, 0}},
        // A 12-byte remnant, then a turn that merges with it from behind.
        {"turn merging with a remnant", 4096, {16, 4, -1, 4, 28, -1, 40, 0, 4, 0}},
        // Releases out of turn leave holes; the next turns fill the first.
        {"holes between turns", 4096, {8, 8, 8, 8, -2, 4, 0, -1, 20, 0, 12, 0, 36, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.freeBytes);
        live.clear();
        for (std::size_t step = 0; step < c.ops.size(); ++step) {
            SCOPED_TRACE(step);
            const std::int32_t op = c.ops[step];
            if (op > 0) {
                ASSERT_NO_FATAL_FAILURE(allocate(op));
            } else {
                ASSERT_FALSE(live.empty());
                ASSERT_NO_FATAL_FAILURE(
                    release(op == 0 ? live.size() - 1 : static_cast<std::size_t>(-op - 1)));
            }
            ASSERT_NO_FATAL_FAILURE(expectWhole());
        }
        while (!live.empty()) ASSERT_NO_FATAL_FAILURE(release(0));
        EXPECT_EQ(d70checkheap(heap).freeBlocks, 1);
        d70destroy(heap);
    }
}

// The free list as (word, bytes) ranges.
std::vector<std::pair<std::int32_t, std::int32_t>> freeRanges(const WorkHeap& heap)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (std::int32_t f = heap.freeHead; f != 0; f = d70word(heap, f + 1)) {
        ranges.emplace_back(f, d70word(heap, f));
    }
    return ranges;
}

// What releasing the last reference of `root` must leave: the reference
// counts of every block it reaches, one reference dropped along each
// element of a block that goes, and the free list as the old one with the
// blocks that go merged in. The order of the frees does not matter to it.
struct ReleaseModel {
    std::map<Handle, std::int32_t> counts;                     // blocks reached, with their counts after
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges; // the free list after

    ReleaseModel(const WorkHeap& heap, Handle root)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> taken = freeRanges(heap);
        std::vector<Handle> dropping{root};
        const auto countOf = [&](Handle h) -> std::int32_t& {
            return counts.try_emplace(h, d70refcount(heap, h)).first->second;
        };
        while (!dropping.empty()) {
            const Handle h = dropping.back();
            dropping.pop_back();
            if (--countOf(h) > 0) continue;
            taken.emplace_back(h, ((d70length(heap, h) + 3) & ~3) + 12);
            for (std::int32_t i = 1; i <= d70count(heap, h); ++i) {
                if (const Handle e = d70element(heap, h, i); e > 0) dropping.push_back(e);
            }
        }
        std::sort(taken.begin(), taken.end());
        for (const auto& [w, bytes] : taken) {
            if (!ranges.empty() && ranges.back().first + ranges.back().second / 4 == w) {
                ranges.back().second += bytes;
            } else {
                ranges.emplace_back(w, bytes);
            }
        }
    }

    void expectAfterRelease(const WorkHeap& heap) const
    {
        ASSERT_TRUE(d70checkheap(heap).ok);
        EXPECT_EQ(freeRanges(heap), ranges);
        for (const auto& [h, count] : counts) {
            if (count > 0) {
                EXPECT_EQ(d70refcount(heap, h), count) << "block " << h;
            }
        }
    }
};

// Releasing trees of every shape: immediates and nulls only, byte elements
// that go or stay, shared elements, a handle element that goes before,
// between and after byte elements, more pending arrays than the walk keeps
// beside it, and nesting. Each leaves exactly the model's counts and free
// list, and later allocations take first fit.
TEST_F(HeapOverArea, ReleasingATreeLeavesTheModelsCountsAndFreeList)
{
    using Build = Handle (*)(WorkHeap&, std::vector<Handle>&);
    struct Case {
        const char* name;
        Build build; // the root, and blocks the test holds a reference to
    };
    static const auto newString = [](WorkHeap& t, std::int32_t length) {
        HeapStatus status = HeapStatus::ok;
        const Handle h = d70alloc(t, length, BlockType::string, status);
        EXPECT_EQ(status, HeapStatus::ok);
        return h;
    };
    static const auto array = [](WorkHeap& t, std::vector<Handle> elements) {
        HeapStatus status = HeapStatus::ok;
        const Handle a = d70alloc(t, static_cast<std::int32_t>(elements.size()), BlockType::array, status);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            d70setnewelement(t, a, static_cast<std::int32_t>(i + 1), elements[i], status);
        }
        EXPECT_EQ(status, HeapStatus::ok);
        return a;
    };
    static const auto shared = [](WorkHeap& t, Handle h, std::vector<Handle>& held) {
        held.push_back(d70addref(t, h));
        return h;
    };
    const Case cases[] = {
        {"a reference of immediates",
         [](WorkHeap& t, std::vector<Handle>&) {
             HeapStatus status = HeapStatus::ok;
             return array(t, {d70makeint(7, status), d70makeint(-1, status), kNullHandle});
         }},
        {"byte elements, one shared",
         [](WorkHeap& t, std::vector<Handle>& held) {
             return array(t, {newString(t, 5), shared(t, newString(t, 9), held), newString(t, 30)});
         }},
        {"a handle element between byte elements",
         [](WorkHeap& t, std::vector<Handle>&) {
             return array(t, {newString(t, 4), array(t, {newString(t, 8), newString(t, 3)}), newString(t, 12),
                              newString(t, 1)});
         }},
        {"a handle element first and last",
         [](WorkHeap& t, std::vector<Handle>&) {
             return array(
                 t, {array(t, {newString(t, 2)}), newString(t, 6), array(t, {newString(t, 7), kNullHandle})});
         }},
        {"a shared handle element keeps its elements",
         [](WorkHeap& t, std::vector<Handle>& held) {
             const Handle inner = shared(t, array(t, {newString(t, 4), newString(t, 4)}), held);
             return array(t, {inner, newString(t, 16)});
         }},
        {"more pending arrays than the walk keeps beside it",
         [](WorkHeap& t, std::vector<Handle>&) {
             std::vector<Handle> elements;
             for (int i = 0; i < 40; ++i)
                 elements.push_back(array(t, {newString(t, 1 + i % 5), newString(t, 3)}));
             return array(t, elements);
         }},
        {"nesting four deep with byte blocks at each level",
         [](WorkHeap& t, std::vector<Handle>&) {
             Handle h = newString(t, 4);
             for (int depth = 0; depth < 4; ++depth)
                 h = array(t, {newString(t, depth + 1), h, newString(t, 2)});
             return h;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(16384);
        // Fences between the first blocks, so that the tree lies in pieces.
        std::vector<Handle> held;
        for (int i = 0; i < 3; ++i) held.push_back(string(4 + 4 * i));
        d70release(heap, held[1]);
        Handle root = c.build(heap, held);
        const ReleaseModel model(heap, root);
        d70release(heap, root);
        ASSERT_NO_FATAL_FAILURE(model.expectAfterRelease(heap));
        for (const std::int32_t n : {4, 20, 9, 64}) {
            const std::int32_t expected = firstFitByList(heap, ((n + 3) & ~3) + 12);
            held.push_back(string(n));
            EXPECT_EQ(held.back(), expected) << n;
        }
        for (Handle& h : held) d70release(heap, h);
        EXPECT_EQ(d70checkheap(heap).freeBlocks, 1);
        d70destroy(heap);
    }
}

// A block that moves when it grows lands on memory that held other data: its
// kept payload is copied and only the new elements are null.
TEST_F(HeapOverArea, AnArrayThatMovesOntoUsedMemoryGetsNullNewElements)
{
    make(8192);
    HeapStatus status = HeapStatus::ok;
    Handle array = d70alloc(heap, 3, BlockType::array, status);
    for (int i = 1; i <= 3; ++i) d70putelement(heap, array, i, d70makeint(i * 10, status), status);
    Handle fence = string(4);
    Handle dirty = string(28); // a 40-byte block: the place of a 7-element array
    std::fill_n(d70valueaddr(heap, dirty).begin(), 28, 0xFF);
    Handle fence2 = string(4);
    d70release(heap, dirty);
    const Handle at = array;
    d70resize(heap, array, 7, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_NE(array, at);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(d70intvalue(d70element(heap, array, i)), i * 10) << i;
    for (int i = 4; i <= 7; ++i) EXPECT_EQ(d70element(heap, array, i), kNullHandle) << i;
    EXPECT_TRUE(d70checkheap(heap).ok);
    for (Handle* h : {&array, &fence, &fence2}) d70release(heap, *h);
    EXPECT_EQ(d70checkheap(heap).usedBlocks, 2);
}

// A block whose first elements its caller writes takes first fit's place
// like any other, over memory that held something else, and only the
// elements behind those start null.
TEST_F(HeapOverArea, ABlockWrittenByItsCallerNullsOnlyTheElementsBehind)
{
    make(8192);
    HeapStatus status = HeapStatus::ok;
    Handle fence = string(4);
    Handle dirty = string(36); // a 48-byte block: the place of a 9-element array
    std::fill_n(d70valueaddr(heap, dirty).begin(), 36, 0xFF);
    Handle fence2 = string(4);
    const Handle place = dirty;
    d70release(heap, dirty);
    Handle array = d70allocwritten(heap, 9, 4, BlockType::array, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(array, place);
    EXPECT_EQ(d70count(heap, array), 9);
    for (int i = 1; i <= 4; ++i) d70word(heap, array + 2 + i) = d70makeint(i, status);
    for (int i = 5; i <= 9; ++i) EXPECT_EQ(d70element(heap, array, i), kNullHandle) << i;
    EXPECT_TRUE(d70checkheap(heap).ok);
    // Every element written, none nulled; too many elements, none made.
    Handle full = d70allocwritten(heap, 2, 2, BlockType::array, status);
    EXPECT_EQ(d70count(heap, full), 2);
    EXPECT_EQ(d70allocwritten(heap, kMaxBlockElements + 1, 0, BlockType::array, status), kNullHandle);
    EXPECT_EQ(status, HeapStatus::limit);
    d70word(heap, full + 3) = kNullHandle;
    d70word(heap, full + 4) = kNullHandle;
    for (Handle* h : {&array, &full, &fence, &fence2}) d70release(heap, *h);
    EXPECT_EQ(d70checkheap(heap).usedBlocks, 2);
}

TEST_F(HeapOverArea, NeighboursMergeInEitherOrderAndAcrossAMiddleBlock)
{
    make(4096);
    const std::vector<std::vector<int>> orders = {{0, 1}, {1, 0}, {0, 2, 1}, {2, 0, 1}};
    for (const auto& order : orders) {
        std::vector<Handle> blocks;
        for (int i = 0; i < 3; ++i) blocks.push_back(string(20));
        Handle fence = string(4);
        for (int i : order) d70release(heap, blocks[static_cast<std::size_t>(i)]);
        const HeapCheck check = d70checkheap(heap);
        ASSERT_TRUE(check.ok);
        // The released range is one free block, apart from the tail.
        EXPECT_EQ(check.freeBlocks, 2);
        for (Handle& b : blocks) d70release(heap, b);
        d70release(heap, fence);
        EXPECT_EQ(d70checkheap(heap).freeBlocks, 1);
    }
}

// A block grows where it lies when the free block right behind it holds the
// growth exactly or with at least 8 bytes to spare (first fit's rule, so no
// 4-byte rest is left); otherwise it moves. Either way the heap stays whole.
TEST_F(HeapOverArea, AGrowingBlockStaysWhenTheFreeBlockBehindItHasRoom)
{
    struct Case {
        std::int32_t newLength; // of a 4-byte string with a 24-byte free block behind it
        bool stays;
    };
    const Case cases[] = {
        {28, true},  // 24 more bytes: the whole free block
        {24, false}, // 20 more: 4 would be left over
        {20, true},  // 16 more: an 8-byte free block is left
        {32, false}, // more than the free block holds
        {6, true},   // 4 more
    };
    make(8192);
    for (const Case& c : cases) {
        Handle block = string(4);
        d70putbytes(heap, std::string_view("abcd"), 1, block, 1, 4);
        Handle gap = string(12); // a 24-byte block
        Handle fence = string(4);
        d70release(heap, gap);
        const Handle at = block;
        const std::int32_t freeBefore = heap.freeBytes;
        HeapStatus status = HeapStatus::ok;
        d70resize(heap, block, c.newLength, status);
        EXPECT_EQ(status, HeapStatus::ok);
        EXPECT_EQ(block == at, c.stays) << c.newLength;
        EXPECT_EQ(d70length(heap, block), c.newLength);
        const auto bytes = d70valueaddr(heap, block);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "abcd");
        if (c.stays) {
            EXPECT_EQ(heap.freeBytes, freeBefore - ((c.newLength + 3) / 4 * 4 - 4)) << c.newLength;
        }
        EXPECT_TRUE(d70checkheap(heap).ok) << c.newLength;
        d70release(heap, block);
        d70release(heap, fence);
    }
    const HeapCheck check = d70checkheap(heap);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, 2);
    EXPECT_EQ(check.freeBlocks, 1);
}

TEST_F(HeapOverArea, AnArrayGrownInPlaceGetsNullElementsAndASharedOneNeverGrows)
{
    make(8192);
    HeapStatus status = HeapStatus::ok;
    const Handle element = string(3);
    Handle array = d70alloc(heap, 2, BlockType::array, status);
    d70putelement(heap, array, 1, d70makeint(5, status), status);
    d70putelement(heap, array, 2, element, status);
    Handle gap = string(12);
    Handle fence = string(4);
    d70release(heap, gap); // its words (size, link) now lie where elements 3 .. 5 will be

    const Handle at = array;
    d70resize(heap, array, 5, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(array, at);
    EXPECT_EQ(d70count(heap, array), 5);
    EXPECT_EQ(d70intvalue(d70element(heap, array, 1)), 5);
    EXPECT_EQ(d70length(heap, d70element(heap, array, 2)), 3);
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(d70element(heap, array, i), kNullHandle) << i;
    EXPECT_TRUE(d70checkheap(heap).ok);

    Handle other = d70addref(heap, array);
    const std::int32_t freeBefore = heap.freeBytes;
    EXPECT_FALSE(d70growinplace(heap, array, 6));
    d70resize(heap, array, 6, status);
    EXPECT_EQ(status, HeapStatus::shared);
    EXPECT_EQ(d70count(heap, array), 5);
    EXPECT_EQ(heap.freeBytes, freeBefore);
    d70release(heap, other);
    d70release(heap, array);
    d70release(heap, fence);
    const HeapCheck check = d70checkheap(heap);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, 2);
    EXPECT_EQ(check.freeBlocks, 1);
}

TEST_F(HeapOverArea, GrowthCoversTheRequestInWholePagesAndKeepsHandles)
{
    make(4096 - kStackBytes); // a 4096-byte area
    HeapStatus status = HeapStatus::ok;
    Handle kept = d70newvalue(heap, std::string_view("kept value"), 10, BlockType::string, status);
    Handle array = d70alloc(heap, 3, BlockType::array, status);
    d70putelement(heap, array, 2, d70makeint(77, status), status);
    ASSERT_EQ(heap.areaSize, 4096);

    Handle big = d70alloc(heap, 10000, BlockType::string, status); // a 10,012-byte block
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(heap.areaSize, 16384); // 4096 + 3 x 4096, the first multiple that covers it
    EXPECT_EQ(d70length(heap, big), 10000);
    const auto bytes = d70valueaddr(heap, kept);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "kept value");
    EXPECT_EQ(d70intvalue(d70element(heap, array, 2)), 77);
    EXPECT_TRUE(d70checkheap(heap).ok);
    d70release(heap, big);
    d70release(heap, kept);
    d70release(heap, array);
    EXPECT_EQ(d70checkheap(heap).usedBlocks, 2);
}

// A block fits at the front when the first free block takes it without a
// search or a growth; made and released at once it then leaves the heap as
// it was.
TEST_F(HeapOverArea, ABlockFitsAtTheFrontOnlyWhereFirstFitTakesItThere)
{
    struct Case {
        std::int32_t freeBytes;
        bool fits; // a reference of three elements: a 24-byte block
    };
    const Case cases[] = {{24, true}, {32, true}, {28, false}, {16, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        make(c.freeBytes);
        EXPECT_EQ(d70fitsatfront(heap, 3, BlockType::reference), c.fits);
        if (c.fits) {
            const std::int32_t head = heap.freeHead;
            const std::int32_t free = heap.freeBytes;
            const std::int32_t size = heap.areaSize;
            HeapStatus status = HeapStatus::ok;
            Handle h = d70alloc(heap, 3, BlockType::reference, status);
            EXPECT_EQ(h, head);
            EXPECT_EQ(heap.areaSize, size);
            d70release(heap, h);
            EXPECT_EQ(heap.freeHead, head);
            EXPECT_EQ(heap.freeBytes, free);
        }
        EXPECT_TRUE(d70checkheap(heap).ok);
        d70destroy(heap);
    }
    EXPECT_FALSE(d70fitsatfront(heap, 3, BlockType::reference)); // a heap without its free index
}

// The free blocks as positions and sizes, in the list's order.
std::vector<std::pair<std::int32_t, std::int32_t>> freeBlocks(const WorkHeap& heap)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
    for (std::int32_t f = heap.freeHead; f != 0; f = d70word(heap, f + 1))
        blocks.emplace_back(f, d70word(heap, f));
    return blocks;
}

// Several blocks fit in the free blocks when first fit takes each of them
// without a growth of the area: from the front of one free block behind the
// other, or from the next free blocks where one is too small; made in turn
// and released last first they leave the free blocks as they were, and the
// next blocks go where they would have gone.
TEST_F(HeapOverArea, SeveralBlocksFitInTheFreeBlocksOnlyWhereFirstFitTakesThemWithoutGrowing)
{
    struct Case {
        std::int32_t freeBytes;
        std::vector<std::int32_t> holes; // string lengths made and released first, a fence after each
        std::int32_t blocks;             // references of three elements: 24 bytes each
        bool fits;
    };
    // A string of length L takes L rounded up to 4, plus 12 bytes.
    const Case cases[] = {
        {48, {}, 2, true},        {56, {}, 2, true},        {52, {}, 2, false},
        {24, {}, 2, false},       {72, {}, 3, true},        {76, {}, 3, false},
        {24, {}, 0, false},       {200, {16}, 2, true},     {200, {16, 4}, 3, true},
        {200, {12, 12}, 4, true}, {140, {36, 36}, 4, true}, {140, {36, 36}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + " " + std::to_string(c.holes.size()) + " " +
                     std::to_string(c.blocks));
        makeWithHoles(c.freeBytes, c.holes);
        EXPECT_EQ(d70fitinfreeblocks(heap, 3, BlockType::reference, c.blocks), c.fits);
        if (c.fits) {
            const auto before = freeBlocks(heap);
            const std::int32_t free = heap.freeBytes;
            const std::int32_t size = heap.areaSize;
            std::vector<Handle> made;
            for (std::int32_t k = 0; k < c.blocks; ++k) {
                HeapStatus status = HeapStatus::ok;
                made.push_back(d70alloc(heap, 3, BlockType::reference, status));
            }
            EXPECT_EQ(heap.areaSize, size);
            while (!made.empty()) {
                d70release(heap, made.back());
                made.pop_back();
            }
            EXPECT_EQ(freeBlocks(heap), before);
            EXPECT_EQ(heap.freeBytes, free);
            const std::int32_t next = firstFitByList(heap, 16); // where the next block goes
            if (next != 0) {
                EXPECT_EQ(string(4), next);
            }
        }
        EXPECT_TRUE(d70checkheap(heap).ok);
        d70destroy(heap);
    }
    EXPECT_FALSE(d70fitinfreeblocks(heap, 3, BlockType::reference, 1)); // a heap without its free index
}

// A block fits without growing where first fit takes it from the first few
// free blocks, at the front of the first that can hold a block or behind a
// hole too small for it; made and released, it leaves the free blocks as
// they were wherever it was taken from.
TEST_F(HeapOverArea, ABlockFitsWithoutGrowingWhereFirstFitTakesItSoon)
{
    struct Case {
        std::int32_t freeBytes;
        std::vector<std::int32_t> holes; // as above: a 16-byte fence after each
        bool atFront;                    // a reference of three elements: 24 bytes
        bool withoutGrowth;
    };
    const std::vector<std::int32_t> tenSmall(10, 4); // ten 16-byte holes
    const Case cases[] = {
        {24, {}, true, true},          // the one free block, exactly
        {28, {}, false, false},        // a rest of 4 bytes: the area would grow
        {200, {16}, false, true},      // a 28-byte hole in front: the block after it
        {68, {16}, false, true},       // ... which holds it exactly
        {64, {16}, false, false},      // ... or not at all
        {200, {20}, true, true},       // a 32-byte hole: the front
        {400, tenSmall, false, false}, // its place lies beyond the walk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + " " + std::to_string(c.holes.size()));
        makeWithHoles(c.freeBytes, c.holes);
        EXPECT_EQ(d70fitsatfront(heap, 3, BlockType::reference), c.atFront);
        EXPECT_EQ(d70fitswithoutgrowth(heap, 3, BlockType::reference), c.withoutGrowth);
        if (c.withoutGrowth) {
            const auto before = freeBlocks(heap);
            const std::int32_t size = heap.areaSize;
            const std::int32_t place = firstFitByList(heap, 24);
            HeapStatus status = HeapStatus::ok;
            Handle h = d70alloc(heap, 3, BlockType::reference, status);
            EXPECT_EQ(h, place);
            EXPECT_EQ(heap.areaSize, size);
            d70release(heap, h);
            EXPECT_EQ(freeBlocks(heap), before);
        }
        EXPECT_TRUE(d70checkheap(heap).ok);
        d70destroy(heap);
    }
    EXPECT_FALSE(d70fitswithoutgrowth(heap, 3, BlockType::reference)); // a heap without its free index
}

// Two blocks of different sizes fit where first fit takes both without a
// growth within a short walk, the second with what the first leaves of its
// block; made and released they leave the free blocks as they were.
TEST_F(HeapOverArea, APairFitsWithoutGrowingWhereFirstFitTakesBothSoon)
{
    struct Case {
        std::int32_t freeBytes;
        std::vector<std::int32_t> holes; // as above
        std::int32_t second;             // the second block: a string of this length
        bool fits;                       // after a reference of three elements (24 bytes)
    };
    const std::vector<std::int32_t> tenSmall(10, 20);  // ten 32-byte holes
    const std::vector<std::int32_t> tenSmaller(10, 4); // ten 16-byte holes
    const Case cases[] = {
        {48, {}, 12, true},          // both in the one free block, exactly
        {40, {}, 12, false},         // the second would grow the area
        {200, {20}, 4, true},        // the hole's rest is too small: the block after it
        {200, {16}, 4, true},        // the reference behind a 28-byte hole, the second in it
        {68, {16}, 4, true},         // ... the reference taking the last free block whole
        {68, {16}, 12, false},       // ... where the second would have fitted before it
        {200, {20}, 0, false},       // no second block
        {400, tenSmall, 40, false},  // the second's place lies beyond the walk
        {400, {20, 20}, 40, true},   // ... or within it
        {400, tenSmaller, 4, false}, // the first's place lies beyond the walk
        {48, {}, 1 << 20, false},    // beyond the longest block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + " " + std::to_string(c.holes.size()) + " " +
                     std::to_string(c.second));
        makeWithHoles(c.freeBytes, c.holes);
        EXPECT_EQ(d70pairfitswithoutgrowth(heap, 3, BlockType::reference, c.second, BlockType::string),
                  c.fits);
        if (c.fits) {
            const auto before = freeBlocks(heap);
            const std::int32_t size = heap.areaSize;
            HeapStatus status = HeapStatus::ok;
            Handle first = d70alloc(heap, 3, BlockType::reference, status);
            Handle second = string(c.second);
            EXPECT_EQ(heap.areaSize, size);
            d70release(heap, second);
            d70release(heap, first);
            EXPECT_EQ(freeBlocks(heap), before);
        }
        EXPECT_TRUE(d70checkheap(heap).ok);
        d70destroy(heap);
    }
}

TEST_F(HeapOverArea, AnAreaThatCannotGrowGivesStatusOneAndStaysAsItWas)
{
    make(64);
    setenv("TALMA_ALLOC_CAP", "0", 1);
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70alloc(heap, 4000, BlockType::string, status);
    unsetenv("TALMA_ALLOC_CAP");
    EXPECT_EQ(h, kNullHandle);
    EXPECT_EQ(status, HeapStatus::noArea);
    EXPECT_EQ(heap.areaSize, kStackBytes + 64);
    EXPECT_TRUE(d70checkheap(heap).ok);
}

TEST_F(RunFixture, ResizeOfSharedShrunkAndMovedArrays)
{
    HeapStatus status = HeapStatus::ok;
    Handle array = d70alloc(rc, 8, BlockType::array, status);
    for (int i = 1; i <= 8; ++i) d70setelement(rc, array, i, str("element"));
    ASSERT_EQ(blocksInUse(), 9);

    Handle other = d70addref(rc, array);
    d70resize(rc, array, 4, status);
    EXPECT_EQ(status, HeapStatus::shared);
    EXPECT_EQ(d70count(rc, array), 8);
    d70release(rc, other);

    status = HeapStatus::ok;
    const Handle before = array;
    d70resize(rc, array, 6, status); // two fewer: the tail is freed in place
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(array, before);
    EXPECT_EQ(d70count(rc, array), 6);
    EXPECT_EQ(blocksInUse(), 7);

    d70resize(rc, array, 5, status); // one fewer: the array moves
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_NE(array, before);
    EXPECT_EQ(d70count(rc, array), 5);
    EXPECT_EQ(text(d70element(rc, array, 5)), "element");
    EXPECT_EQ(blocksInUse(), 6);

    d70resize(rc, array, 40, status); // growing moves and adds nulls
    EXPECT_EQ(d70count(rc, array), 40);
    EXPECT_EQ(d70element(rc, array, 40), kNullHandle);
    d70release(rc, array);
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(RunFixture, DeepCopySharesNoBlockAndUnshareKeepsASingleOwner)
{
    HeapStatus status = HeapStatus::ok;
    Handle outer = d70alloc(rc, 2, BlockType::array, status);
    Handle inner = d70alloc(rc, 2, BlockType::array, status);
    d70setelement(rc, inner, 1, str("deep"));
    d70setelement(rc, inner, 2, integer(5));
    d70setelement(rc, outer, 1, inner);
    d70setelement(rc, outer, 2, str("top"));

    Handle copy = d70copy(rc, outer, status);
    ASSERT_EQ(status, HeapStatus::ok);
    const Handle copiedInner = d70element(rc, copy, 1);
    EXPECT_NE(copy, outer);
    EXPECT_NE(copiedInner, inner);
    EXPECT_NE(d70element(rc, copiedInner, 1), d70element(rc, inner, 1));
    EXPECT_NE(d70element(rc, copy, 2), d70element(rc, outer, 2));
    EXPECT_EQ(text(d70element(rc, copiedInner, 1)), "deep");
    EXPECT_EQ(d70intvalue(d70element(rc, copiedInner, 2)), 5);

    EXPECT_EQ(d70unshare(rc, copy, status), copy);
    Handle second = d70addref(rc, outer);
    Handle own = d70unshare(rc, second, status);
    EXPECT_NE(own, outer);
    EXPECT_EQ(d70refcount(rc, outer), 1);
    EXPECT_EQ(d70refcount(rc, own), 1);

    for (Handle* h : {&outer, &copy, &own}) d70release(rc, *h);
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(RunFixture, ReleaseOfADeeplyNestedArrayNeedsNoRecursion)
{
    HeapStatus status = HeapStatus::ok;
    Handle chain = kNullHandle;
    for (int i = 0; i < 100000; ++i) {
        Handle link = d70alloc(rc, 1, BlockType::array, status);
        d70setnewelement(rc, link, 1, chain, status);
        chain = link;
    }
    ASSERT_EQ(status, HeapStatus::ok);
    Handle copy = d70copy(rc, chain, status);
    ASSERT_EQ(status, HeapStatus::ok);
    d70release(rc, chain);
    d70release(rc, copy);
    EXPECT_EQ(blocksInUse(), 0);
}

// A dictionary's index stays while other blocks come and go, and goes with
// the dictionary when it is freed inside another block or shrunk below the
// indexed size; a new dictionary at the same handle is indexed afresh.
TEST_F(RunFixture, ADictionaryIndexGoesOnlyWithItsDictionary)
{
    HeapStatus status = HeapStatus::ok;
    const auto makeDictionary = [&](const std::string& prefix) {
        Handle d = d70alloc(rc, kDictIndexMinElements, BlockType::dictionary, status);
        for (int k = 1; k < kDictIndexMinElements; k += 2) {
            d70setelement(rc, d, k, str(prefix + std::to_string(k)));
            d70setelement(rc, d, k + 1, integer(k));
        }
        return d;
    };
    const auto locate = [&](Handle d, const std::string& key) {
        DictSlot slot;
        const auto bytes = std::span(reinterpret_cast<const unsigned char*>(key.data()), key.size());
        EXPECT_TRUE(d70dictlocate(rc, d, bytes, slot));
        return slot.found;
    };
    Handle dict = makeDictionary("a");
    EXPECT_EQ(locate(dict, "a5"), 5);
    ASSERT_EQ(d70dictindexed(rc), 1);

    // Small blocks and a large array freed: the index stays.
    Handle big = d70alloc(rc, 2 * kDictIndexMinElements, BlockType::array, status);
    for (Handle h : {str("x"), d70alloc(rc, 3, BlockType::reference, status), big}) d70release(rc, h);
    EXPECT_EQ(d70dictindexed(rc), 1);
    EXPECT_EQ(locate(dict, "a7"), 7);

    // Freed as an element of an array: the index goes.
    Handle holder = d70alloc(rc, 1, BlockType::array, status);
    d70setelement(rc, holder, 1, dict);
    const Handle at = dict;
    d70release(rc, holder);
    EXPECT_EQ(d70dictindexed(rc), 0);

    Handle again = makeDictionary("b");
    EXPECT_EQ(again, at); // first fit gives the freed place back
    EXPECT_EQ(locate(again, "a5"), 0);
    EXPECT_EQ(locate(again, "b5"), 5);
    d70resize(rc, again, kDictIndexMinElements - 2, status); // shrunk below the indexed size
    EXPECT_EQ(d70dictindexed(rc), 0);
    d70release(rc, again);
    EXPECT_EQ(blocksInUse(), 0);
}

// Exactly the texts an integer of 32 bits converts to count as its digits.
TEST(DictionaryIndex, IntegerTextIsExactlyAnIntegersDigits)
{
    struct Case {
        const char* text;
        bool digits;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"-12", true, -12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"10000000000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"-0", false, 0},
        {"012", false, 0},
        {"+12", false, 0},
        {" 12", false, 0},
        {"12 ", false, 0},
        {"1e3", false, 0},
        {"12a", false, 0},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        std::int32_t value = -99;
        const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        EXPECT_EQ(d70integertext(bytes, value), c.digits) << '"' << text << '"';
        if (c.digits) {
            EXPECT_EQ(value, c.value) << text;
        }
    }
}

TEST_F(RunFixture, CheckedAccessorsRefuseWhatIsNotThere)
{
    HeapStatus status = HeapStatus::ok;
    Handle array = d70alloc(rc, 3, BlockType::array, status);
    Handle s = str("abc");
    struct Case {
        Handle h;
        std::int32_t index;
        HeapStatus status;
    };
    const Case cases[] = {
        {array, 0, HeapStatus::badIndex},
        {array, 4, HeapStatus::badIndex},
        {array, 3, HeapStatus::ok},
        {s, 1, HeapStatus::notBlock},
        {kNullHandle, 1, HeapStatus::notBlock},
        {integer(3), 1, HeapStatus::notBlock},
    };
    for (const Case& c : cases) {
        status = HeapStatus::ok;
        d70getelement(rc, c.h, c.index, status);
        EXPECT_EQ(status, c.status) << c.h << " " << c.index;
    }
    status = HeapStatus::ok;
    EXPECT_EQ(d70alloc(rc, 32768, BlockType::string, status), kNullHandle);
    EXPECT_EQ(status, HeapStatus::limit);
    status = HeapStatus::ok;
    d70getbyte(rc, integer(1), 1, status);
    EXPECT_EQ(status, HeapStatus::notBlock);
    status = HeapStatus::ok;
    d70getbyte(rc, s, 4, status);
    EXPECT_EQ(status, HeapStatus::badIndex);
    EXPECT_EQ(d70getbyte(rc, s, 3, status), 'c');
    d70release(rc, array);
    d70release(rc, s);
}

TEST_F(RunFixture, ThePayloadSeenAsCharactersBytesAndOctets)
{
    Handle h = str("abc");
    const std::span<char> chars = d70valueaddr1(rc, h);
    const std::span<std::byte> bytes = d70valueaddr2(rc, h);
    const std::span<std::uint8_t> octets = d70valueaddr3(rc, h);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(std::string(chars.begin(), chars.end()), "abc");
    EXPECT_EQ(static_cast<void*>(bytes.data()), static_cast<void*>(chars.data()));
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_EQ(octets[2], 'c');
    EXPECT_TRUE(d70valueaddr1(rc, integer(5)).empty()); // an immediate has no payload
    d70release(rc, h);
}

TEST_F(RunFixture, TheValueStackDoublesAndStopsAtItsSixteenBitLimit)
{
    HeapStatus status = HeapStatus::ok;
    for (int i = 0; i < 255; ++i) d70push(rc, integer(i), rc.valueStack, status);
    EXPECT_EQ(rc.valueStack.capacity, 255);
    d70push(rc, integer(255), rc.valueStack, status); // the 256th entry
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(rc.valueStack.capacity, 510);
    EXPECT_EQ(rc.valueStack.firstEntry, rc.valueStack.block + 3);
    for (int i = 0; i <= 255; ++i) {
        EXPECT_EQ(d70intvalue(d70stackentry(rc, rc.valueStack, i)), i);
    }
    while (status == HeapStatus::ok) d70push(rc, kNullHandle, rc.valueStack, status);
    EXPECT_EQ(status, HeapStatus::limit);
    EXPECT_EQ(rc.valueStack.capacity, kMaxBlockElements);
    EXPECT_EQ(rc.valueStack.top, kMaxBlockElements - 1);
    d70popn(rc, rc.valueStack.top + 1);
    EXPECT_EQ(rc.valueStack.top, -1);
    Handle popped = 99;
    d70pop(rc, popped, rc.valueStack); // an empty stack gives null
    EXPECT_EQ(popped, kNullHandle);
    EXPECT_EQ(rc.valueStack.top, -1);
}

TEST_F(RunFixture, FrameOfFiveForTwoParametersCalledWithThreeArguments)
{
    HeapStatus status = HeapStatus::ok;
    openStartFrame(0);
    const std::int32_t callerBase = rc.valueStack.frameBase;
    // Call preparation: argument count, height mark, write-back item, the
    // program variables, then three arguments.
    const std::int32_t base = rc.valueStack.top + 1;
    d70push(rc, integer(3), rc.valueStack, status);
    d70push(rc, integer(base), rc.frameStack, status);
    d70push(rc, kNullHandle, rc.frameStack, status);
    d70push(rc, d70addref(rc, d70getlocal(rc, 1, status)), rc.valueStack, status);
    for (const char* arg : {"a", "b", "c"}) d70push(rc, str(arg), rc.valueStack, status);
    ASSERT_EQ(blocksInUse(), 4);

    std::int32_t params = 2;
    d70frameenter(rc, 5, params, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(params, 2);
    EXPECT_EQ(rc.valueStack.frameBase, base);
    EXPECT_EQ(rc.valueStack.top - base, 6); // slots 0 to 6: count, variables, 601 to 605
    EXPECT_EQ(rc.valueStack.savedTop, rc.valueStack.top);
    EXPECT_EQ(d70intvalue(d70getlocal(rc, 0, status)), 3);
    EXPECT_EQ(text(d70getlocal(rc, 2, status)), "a");
    EXPECT_EQ(text(d70getlocal(rc, 3, status)), "b");
    for (int slot = 4; slot <= 6; ++slot) EXPECT_EQ(d70getlocal(rc, slot, status), kNullHandle);
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(blocksInUse(), 3); // "c" was released
    d70getlocal(rc, 7, status);
    EXPECT_EQ(status, HeapStatus::badIndex);

    // The routine returns a value: it lands in slot 0, the rest is released.
    status = HeapStatus::ok;
    d70push(rc, str("result"), rc.valueStack, status);
    d70frameleave(rc, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(rc.valueStack.frameBase, callerBase);
    EXPECT_EQ(rc.valueStack.top, base);
    EXPECT_EQ(text(d70stackentry(rc, rc.valueStack, base)), "result");
    Handle item = 5;
    d70pop(rc, item, rc.frameStack); // the caller's item is still there
    EXPECT_EQ(item, kNullHandle);
    d70popn(rc, 1);
    EXPECT_EQ(blocksInUse(), 1); // the program-variable array of the start frame
}

// The new slots are set to null in place while the stack has room for them,
// and pushed with growth once the frame reaches the stack's capacity: both
// leave the same frame, and the heap stays whole.
TEST_F(RunFixture, FrameSlotsUpToAndBeyondTheStackCapacityAreNull)
{
    for (const std::int32_t beyond : {-1, 0, 5}) {
        SCOPED_TRACE(beyond);
        HeapStatus status = HeapStatus::ok;
        const std::int32_t capacity = rc.valueStack.capacity;
        const std::int32_t base = rc.valueStack.top + 1;
        d70push(rc, integer(1), rc.valueStack, status);
        d70push(rc, integer(base), rc.frameStack, status);
        d70push(rc, kNullHandle, rc.frameStack, status);
        d70push(rc, kNullHandle, rc.valueStack, status);
        d70push(rc, str("arg"), rc.valueStack, status);
        // The frame's last slot lands at entry capacity + beyond.
        const std::int32_t frameSize = capacity + beyond - base - 1;
        std::int32_t params = 1;
        d70frameenter(rc, frameSize, params, status);
        ASSERT_EQ(status, HeapStatus::ok);
        EXPECT_EQ(params, 1);
        EXPECT_EQ(rc.valueStack.top, capacity + beyond);
        EXPECT_EQ(rc.valueStack.savedTop, rc.valueStack.top);
        EXPECT_EQ(rc.valueStack.capacity, beyond < 0 ? capacity : 2 * capacity);
        EXPECT_EQ(text(d70getlocal(rc, 2, status)), "arg");
        for (std::int32_t slot = 3; slot <= frameSize + 1; ++slot) {
            ASSERT_EQ(d70getlocal(rc, slot, status), kNullHandle);
        }
        EXPECT_TRUE(d70checkheap(rc).ok);
        d70frameleave(rc, status);
        ASSERT_EQ(status, HeapStatus::ok);
        EXPECT_EQ(rc.valueStack.top, base);
        d70popn(rc, 1);
        Handle item = kNullHandle;
        d70pop(rc, item, rc.frameStack);
    }
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(RunFixture, FrameEnterWithoutAPreparedCallChangesNothing)
{
    HeapStatus status = HeapStatus::ok;
    std::int32_t params = 1;
    d70frameenter(rc, 3, params, status);
    EXPECT_EQ(status, HeapStatus::badIndex);
    status = HeapStatus::ok;
    d70push(rc, integer(40), rc.frameStack, status); // a base beyond the stack
    d70push(rc, kNullHandle, rc.frameStack, status);
    d70frameenter(rc, 3, params, status);
    EXPECT_EQ(status, HeapStatus::badIndex);
    EXPECT_EQ(rc.valueStack.top, -1);
    status = HeapStatus::ok;
    d70frameleave(rc, status);
    EXPECT_EQ(status, HeapStatus::badIndex);
}

// Strings, arrays of arrays, copies and stack traffic, all released again:
// afterwards only the two stacks are left and the free list is one block.
TEST_F(RunFixture, EveryBlockIsAccountedForAfterAMixedWorkload)
{
    HeapStatus status = HeapStatus::ok;
    std::vector<Handle> kept;
    for (int round = 0; round < 200; ++round) {
        Handle array = d70alloc(rc, 1 + round % 7, BlockType::array, status);
        for (int i = 1; i <= d70count(rc, array); ++i) {
            Handle element = str(std::string(static_cast<std::size_t>(i * 3), 'x'));
            if (i % 2 == 1) {
                Handle inner = d70alloc(rc, 2, BlockType::array, status);
                d70setelement(rc, inner, 1, element);
                d70setelement(rc, inner, 2,
                              d70addref(rc, kept.empty() ? kNullHandle : d70element(rc, kept.back(), 1)));
                element = inner;
            }
            d70setelement(rc, array, i, element);
        }
        d70push(rc, d70copy(rc, array, status), rc.valueStack, status);
        if (round % 3 == 0) {
            Handle top = kNullHandle;
            d70pop(rc, top, rc.valueStack);
            d70resize(rc, top, 1 + round % 11, status);
            kept.push_back(top);
        }
        d70release(rc, array);
        if (round % 5 == 4 && !kept.empty()) {
            d70release(rc, kept.front());
            kept.erase(kept.begin());
        }
        ASSERT_EQ(status, HeapStatus::ok);
        ASSERT_TRUE(d70checkheap(rc).ok);
    }
    d70popn(rc, rc.valueStack.top + 1);
    for (Handle& h : kept) d70release(rc, h);
    const HeapCheck check = d70checkheap(rc);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, 2);
    EXPECT_EQ(check.freeBytes, rc.areaSize - check.usedBytes);
    EXPECT_EQ(check.freeBlocks, 1);
}

} // namespace

// The Debug and sanitizer builds check the heap's invariants (TALMA_ASSERT):
// a block released once more than it was referenced, a word outside the area
// and a stack entry beyond the stack's block stop the process with the
// broken condition, before the free list or a neighbour is damaged.
TEST_F(HeapOverArea, BrokenInvariantsStopTheProcess)
{
#if !defined(TALMA_ASSERTIONS)
    GTEST_SKIP() << "the invariant checks are compiled out of this build";
#else
    make(4096);
    const Handle h = string(16);
    EXPECT_DEATH(
        {
            Handle first = h;
            Handle second = h;
            d70release(heap, first);
            d70release(heap, second);
        },
        "invariant broken: word\\(heap, h \\+ 2\\) > 0");
    EXPECT_DEATH(d70word(heap, heap.areaSize / 4 + 1) = 0, "invariant broken: w >= 1");
    EXPECT_DEATH(d70entryword(heap, heap.valueStack, heap.valueStack.capacity) = 0,
                 "invariant broken: n >= 0 && n < stack.capacity");
#endif
}
