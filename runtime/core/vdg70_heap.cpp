// vdg70: the work heap.
#include "vdg70_heap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rt.h"

namespace {

constexpr std::int32_t kAreaStep = 4096;
// Free-list blocks walked before a search asks the free index.
constexpr std::int32_t kShortWalk = 8;
// The smallest block: a header and one payload word.
constexpr std::int32_t kSmallestBlock = kBlockHeaderBytes + 4;

constexpr std::int32_t round4(std::int32_t n) { return (n + 3) & ~3; }
// Words in a size of bytes (a multiple of 4, never negative).
constexpr std::int32_t wordsOf(std::int32_t bytes)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes) / 4u);
}

// Word w of the area, counted from 1.
inline std::int32_t& word(WorkHeap& heap, std::int32_t w) { return d70word(heap, w); }
inline std::int32_t word(const WorkHeap& heap, std::int32_t w) { return d70word(heap, w); }

inline std::int32_t areaWords(const WorkHeap& heap) { return heap.areaSize / 4; }

// A handle that names a block whose header lies inside the area.
inline bool isBlock(const WorkHeap& heap, Handle h) { return d70isblock(heap, h); }

inline bool isHandleBlock(const WorkHeap& heap, Handle h)
{
    return isBlock(heap, h) && word(heap, h + 1) < 0;
}

inline std::int32_t elementCount(const WorkHeap& heap, Handle h) { return word(heap, h) / 4; }

inline unsigned char* payload(WorkHeap& heap, Handle h)
{
    return reinterpret_cast<unsigned char*>(heap.area) + 4 * (h + 2);
}
inline const unsigned char* payload(const WorkHeap& heap, Handle h)
{
    return reinterpret_cast<const unsigned char*>(heap.area) + 4 * (h + 2);
}

std::span<unsigned char> areaBytes(WorkHeap& heap)
{
    return {reinterpret_cast<unsigned char*>(heap.area), static_cast<std::size_t>(heap.areaSize)};
}

} // namespace

// The free blocks' starts as bits, one per word of the area, with one bit per
// 64 of them that says whether any is set; and for each 64 words, and each
// 4096, a bound that no free block starting there exceeds in size. A bound
// only grows when a block is freed or merged; a search that finds it too
// high lowers it to the sizes it saw. The free list stays what it is: the
// index only tells where in it to look.
struct FreeIndex {
    std::vector<std::uint64_t> starts;  // bit w - 1: a free block at word w
    std::vector<std::uint64_t> summary; // bit i: starts[i] has a bit set
    std::vector<std::int32_t> chunkMax; // per starts word: bound of the sizes
    std::vector<std::int32_t> groupMax; // per 64 starts words
    // The first free block that can hold a block is the heap's fitHead.

    void resize(std::int32_t words)
    {
        const auto chunks = static_cast<std::size_t>((words + 63) / 64);
        const std::size_t groups = (chunks + 63) / 64;
        starts.resize(chunks, 0);
        chunkMax.resize(chunks, 0);
        summary.resize(groups, 0);
        groupMax.resize(groups, 0);
    }

    void mark(std::int32_t w, std::int32_t size)
    {
        const auto bit = static_cast<std::size_t>(w - 1);
        const std::size_t c = bit / 64;
        starts[c] |= 1ULL << (bit % 64);
        summary[c / 64] |= 1ULL << (c % 64);
        // A chunk without a start may keep a bound above its group's (a
        // search lowers a group's bound to those of the chunks that hold a
        // start), so both bounds are raised.
        chunkMax[c] = std::max(chunkMax[c], size);
        groupMax[c / 64] = std::max(groupMax[c / 64], size);
    }

    // The bounds of chunk c, which holds a start, admit a block of `size`
    // bytes. The group's bound is at least the chunk's while it holds one.
    void raise(std::size_t c, std::int32_t size)
    {
        if (chunkMax[c] < size) {
            chunkMax[c] = size;
            groupMax[c / 64] = std::max(groupMax[c / 64], size);
        }
    }

    // The free block at word `from` now starts at word `to` with `size`
    // bytes (a rest left in front, or a merge with the range before it).
    // Within one chunk only the two bits change: the chunk keeps a start,
    // so its summary bit stays.
    void move(std::int32_t from, std::int32_t to, std::int32_t size)
    {
        const auto bitFrom = static_cast<std::size_t>(from - 1);
        const auto bitTo = static_cast<std::size_t>(to - 1);
        const std::size_t c = bitFrom / 64;
        if (c == bitTo / 64) {
            starts[c] ^= (1ULL << (bitFrom % 64)) | (1ULL << (bitTo % 64));
            raise(c, size);
        } else {
            moveAcross(from, to, size);
        }
    }

    // A move between two chunks, kept out of the common path.
    [[gnu::noinline]] void moveAcross(std::int32_t from, std::int32_t to, std::int32_t size)
    {
        unmark(from);
        mark(to, size);
    }

    // The free block of size bytes at word w is marked and within its bounds.
    bool covers(std::int32_t w, std::int32_t size) const
    {
        const auto c = static_cast<std::size_t>(w - 1) / 64;
        return starting(w) && chunkMax[c] >= size && groupMax[c / 64] >= size &&
               ((summary[c / 64] >> (c % 64)) & 1) != 0;
    }

    // The marks of an area of `words` words, -1 when the index does not
    // match that size or a summary bit is wrong.
    std::int32_t marks(std::int32_t words) const
    {
        if (starts.size() != static_cast<std::size_t>((words + 63) / 64)) return -1;
        std::int32_t n = 0;
        for (std::size_t c = 0; c < starts.size(); ++c) {
            if ((starts[c] != 0) != (((summary[c / 64] >> (c % 64)) & 1) != 0)) return -1;
            n += std::popcount(starts[c]);
        }
        return n;
    }

    bool starting(std::int32_t w) const
    {
        const auto bit = static_cast<std::size_t>(w - 1);
        return ((starts[bit / 64] >> (bit % 64)) & 1) != 0;
    }

    void unmark(std::int32_t w)
    {
        const auto bit = static_cast<std::size_t>(w - 1);
        const std::size_t c = bit / 64;
        starts[c] &= ~(1ULL << (bit % 64));
        if (starts[c] == 0) summary[c / 64] &= ~(1ULL << (c % 64));
    }

    // The last free block before word w, 0 when none.
    std::int32_t before(std::int32_t w) const
    {
        const auto bit = static_cast<std::size_t>(w - 1);
        std::size_t c = bit / 64;
        const std::uint64_t own = starts[c] & ((1ULL << (bit % 64)) - 1);
        if (own != 0) return static_cast<std::int32_t>(c * 64 + 63 - std::countl_zero(own)) + 1;
        std::size_t g = c / 64;
        std::uint64_t groups = summary[g] & ((1ULL << (c % 64)) - 1);
        while (groups == 0) {
            if (g == 0) return 0;
            groups = summary[--g];
        }
        c = g * 64 + 63 - static_cast<std::size_t>(std::countl_zero(groups));
        return static_cast<std::int32_t>(c * 64 + 63 - std::countl_zero(starts[c])) + 1;
    }

    // The first free block that holds exactly s bytes or at least s + 8
    // (first fit), 0 when none. Only the 64-word chunks that hold a free
    // block are looked at, and only those whose bound admits s; a chunk or a
    // group of chunks looked at in full gets its bound lowered to what it holds.
    std::int32_t firstFit(const WorkHeap& heap, std::int32_t s)
    {
        // Nothing before the first block that can hold a block fits.
        for (auto g = static_cast<std::size_t>(heap.fitHead - 1) / 4096; g < summary.size(); ++g) {
            if (summary[g] == 0 || groupMax[g] < s) continue;
            std::int32_t seenInGroup = 0;
            for (std::uint64_t chunks = summary[g]; chunks != 0; chunks &= chunks - 1) {
                const std::size_t c = g * 64 + static_cast<std::size_t>(std::countr_zero(chunks));
                if (chunkMax[c] >= s) {
                    std::int32_t seen = 0;
                    for (std::uint64_t bits = starts[c]; bits != 0; bits &= bits - 1) {
                        const auto f = static_cast<std::int32_t>(c * 64) + std::countr_zero(bits) + 1;
                        const std::int32_t size = word(heap, f);
                        if (d70fits(size, s)) return f;
                        seen = std::max(seen, size);
                    }
                    chunkMax[c] = seen;
                }
                seenInGroup = std::max(seenInGroup, chunkMax[c]);
            }
            groupMax[g] = seenInGroup;
        }
        return 0;
    }
};

namespace {

// The free list's link into word f changed from `prev` on: prev is the block
// before f in the list, 0 when f is its head.
inline void linkFrom(WorkHeap& heap, std::int32_t prev, std::int32_t f)
{
    if (prev == 0) {
        heap.freeHead = f;
    } else {
        word(heap, prev + 1) = f;
    }
}

// The block before free block f in the free list, 0 when f is its head.
inline std::int32_t predecessorOf(const WorkHeap& heap, const FreeIndex& index, std::int32_t f)
{
    return f == heap.freeHead ? 0 : index.before(f);
}

// The free block f (after its merges) may now be the first that can hold a
// block.
inline void noteFreeBlock(WorkHeap& heap, const FreeIndex* index, std::int32_t f, std::int32_t size)
{
    if (index != nullptr && size >= kSmallestBlock && (heap.fitHead == 0 || f < heap.fitHead))
        heap.fitHead = f;
}

// freeRange for a range that lies behind the head of the free list: the
// block before it in the list comes from the index (or a walk without one).
[[gnu::noinline]] void freeRangeBehindHead(WorkHeap& heap, std::int32_t f, std::int32_t size)
{
    FreeIndex* const index = heap.freeIndex.get();
    std::int32_t p = heap.freeHead;
    if (index != nullptr) {
        p = index->before(f);
    } else {
        while (word(heap, p + 1) != 0 && word(heap, p + 1) < f) p = word(heap, p + 1);
    }
    const std::int32_t q = word(heap, p + 1);
    word(heap, p + 1) = f;
    word(heap, f + 1) = q;
    if (p + wordsOf(word(heap, p)) == f) {
        word(heap, p) += size;
        word(heap, p + 1) = q;
        f = p;
    }
    if (q != 0 && f + wordsOf(word(heap, f)) == q) {
        word(heap, f) += word(heap, q);
        word(heap, f + 1) = word(heap, q + 1);
        if (index != nullptr) index->unmark(q);
    }
    if (index != nullptr) index->mark(f, word(heap, f));
    noteFreeBlock(heap, index, f, word(heap, f));
}

// Returns size bytes from word f to the free list, keeping it in position
// order and merging the range with the free blocks it touches.
inline void freeRange(WorkHeap& heap, std::int32_t f, std::int32_t size)
{
    // A free block holds its size and its link, and lies inside the area.
    TALMA_ASSERT(size >= 8 && size % 4 == 0 && f >= 1 && f - 1 + size / 4 <= areaWords(heap));
    heap.freeBytes += size;
    TALMA_ASSERT(heap.freeBytes <= heap.areaSize);
    word(heap, f) = size;
    const std::int32_t head = heap.freeHead;
    if (head != 0 && f > head) {
        freeRangeBehindHead(heap, f, size);
        return;
    }
    // The range becomes the head, merged with the old head when it touches it.
    FreeIndex* const index = heap.freeIndex.get();
    if (head != 0 && f + wordsOf(size) == head) {
        word(heap, f) += word(heap, head);
        word(heap, f + 1) = word(heap, head + 1);
        if (index != nullptr) index->move(head, f, word(heap, f));
    } else {
        word(heap, f + 1) = head;
        if (index != nullptr) index->mark(f, size);
    }
    noteFreeBlock(heap, index, f, word(heap, f));
    heap.freeHead = f;
}

// The first free block from f on (in list order) that can hold a block.
[[gnu::noinline]] std::int32_t nextFitBlock(const WorkHeap& heap, std::int32_t f)
{
    while (f != 0 && word(heap, f) < kSmallestBlock) f = word(heap, f + 1);
    return f;
}

// Takes `need` bytes from the front of the free block f, which follows prev
// in the free list (0 when f is its head); the rest, if any, stays free.
inline void takeFront(WorkHeap& heap, std::int32_t prev, std::int32_t f, std::int32_t need)
{
    const std::int32_t size = word(heap, f);
    std::int32_t successor = word(heap, f + 1);
    FreeIndex* const index = heap.freeIndex.get();
    const std::int32_t rest = size - need;
    if (rest != 0) {
        const std::int32_t at = f + wordsOf(need);
        word(heap, at) = rest;
        word(heap, at + 1) = successor;
        if (index != nullptr) index->move(f, at, rest);
        successor = at;
    } else if (index != nullptr) {
        index->unmark(f);
    }
    // The first block that can hold a block moves on when it is this one.
    if (index != nullptr && heap.fitHead == f)
        heap.fitHead = rest >= kSmallestBlock ? successor : nextFitBlock(heap, successor);
    linkFrom(heap, prev, successor);
    heap.freeBytes -= need;
}

// Frees the block h (its reference count has dropped to 0; its elements are
// the caller's). A freed block's handle may come back for another block, so
// its dictionary index, if it has one, goes with it.
inline void freeBlock(WorkHeap& heap, Handle h)
{
    d70dictchanged(heap, h);
    freeRange(heap, h, d70blockbytes(word(heap, h)));
}

// Enlarges the area so that at least `needed` more bytes are free at its end.
bool growArea(WorkHeap& heap, std::int32_t needed)
{
    const std::int64_t unit = std::max<std::int64_t>(heap.areaSize, kAreaStep);
    std::int64_t step = unit;
    while (step < needed) {
        step += unit;
    }
    std::int64_t newSize = heap.areaSize + step;
    newSize = (newSize + kAreaStep - 1) / kAreaStep * kAreaStep;
    if (newSize > std::numeric_limits<std::int32_t>::max() - kAreaStep) {
        return false;
    }
    std::byte* address = nullptr;
    bool ok = false;
    RtAlloc(newSize, address, ok);
    if (!ok) {
        return false;
    }
    const std::int32_t oldSize = heap.areaSize;
    std::span<unsigned char> fresh(reinterpret_cast<unsigned char*>(address),
                                   static_cast<std::size_t>(newSize));
    if (oldSize > 0) {
        s10mv(areaBytes(heap), 1, fresh, 1, oldSize);
    }
    RtFree(heap.area);
    heap.area = address;
    heap.areaSize = static_cast<std::int32_t>(newSize);
    if (heap.freeIndex) heap.freeIndex->resize(areaWords(heap));
    freeRange(heap, oldSize / 4 + 1, heap.areaSize - oldSize);
    return true;
}

// First fit over the whole list, for a heap without the index: the block
// and the one before it in the list.
std::int32_t firstFitWalking(const WorkHeap& heap, std::int32_t s, std::int32_t& prev)
{
    prev = 0;
    for (std::int32_t f = heap.freeHead; f != 0; prev = f, f = word(heap, f + 1)) {
        if (d70fits(word(heap, f), s)) return f;
    }
    return 0;
}

// First fit with the index: the first few blocks from the first that can
// hold a block are looked at in turn; a longer search goes to the index,
// which finds the same block.
std::int32_t firstFitIndexed(const WorkHeap& heap, FreeIndex& index, std::int32_t s)
{
    std::int32_t f = heap.fitHead;
    for (std::int32_t steps = kShortWalk; f != 0 && steps > 0; f = word(heap, f + 1), --steps) {
        if (d70fits(word(heap, f), s)) return f;
    }
    return f == 0 ? 0 : index.firstFit(heap, s);
}

// Takes s bytes (a multiple of 4, at least 16) from the first free block that
// holds exactly s or at least s + 8 bytes, growing the area when none does.
// Returns the word of the taken range, 0 when the area cannot grow.
[[gnu::noinline]] std::int32_t takeBytesWalking(WorkHeap& heap, std::int32_t s)
{
    FreeIndex* const index = heap.freeIndex.get();
    for (;;) {
        std::int32_t prev = 0;
        const std::int32_t f =
            index != nullptr ? firstFitIndexed(heap, *index, s) : firstFitWalking(heap, s, prev);
        if (f != 0) {
            takeFront(heap, index != nullptr ? predecessorOf(heap, *index, f) : prev, f, s);
            return f;
        }
        // After a growth the last free block holds at least s bytes; when it
        // holds exactly s + 4 it is passed over, and one more growth makes it
        // large enough to split, so no 4-byte remnant is ever left behind.
        if (!growArea(heap, s)) {
            return 0;
        }
    }
}

// d70pairfitswithoutgrowth where the first block does not go to the front
// of the first free block that can hold a block: first fit takes it from a
// later one within the short walk, and the second from that first one on.
[[gnu::noinline]] bool pairFitsBehindFront(const WorkHeap& heap, std::int32_t s1, std::int32_t s2)
{
    std::int32_t taken = 0;
    std::int32_t steps = kShortWalk;
    for (std::int32_t f = heap.fitHead; f != 0 && steps > 0; f = word(heap, f + 1), --steps) {
        if (d70fits(word(heap, f), s1)) {
            taken = f;
            break;
        }
    }
    if (taken == 0) return false;
    steps = kShortWalk;
    for (std::int32_t f = heap.fitHead; f != 0 && steps > 0; f = word(heap, f + 1), --steps) {
        if (d70fits(word(heap, f) - (f == taken ? s1 : 0), s2)) return true;
    }
    return false;
}

// Takes `need` bytes (a multiple of 4) from the front of the free block that
// starts at word `at`, by the rule of first fit: the free block must hold
// exactly that many bytes or at least 8 more, so that no rest below 8 bytes
// is ever left. False, changing nothing, when no such free block starts there.
bool takeBytesAt(WorkHeap& heap, std::int32_t at, std::int32_t need)
{
    std::int32_t prev = 0;
    std::int32_t f = heap.freeHead;
    if (const FreeIndex* const index = heap.freeIndex.get(); index != nullptr) {
        if (at < 1 || at > areaWords(heap) || !index->starting(at)) return false;
        f = at;
        prev = predecessorOf(heap, *index, at);
    } else {
        while (f != 0 && f < at) {
            prev = f;
            f = word(heap, f + 1);
        }
    }
    if (f != at || !d70fits(word(heap, f), need)) {
        return false;
    }
    takeFront(heap, prev, f, need);
    return true;
}

// takeFront for the head of the free list when it is also the first block
// that can hold a block and keeps a rest that can hold one too: the rest
// becomes both heads, and the list needs no predecessor.
inline void takeFrontOfHead(WorkHeap& heap, FreeIndex& index, std::int32_t f, std::int32_t size,
                            std::int32_t need)
{
    const std::int32_t at = f + wordsOf(need);
    const std::int32_t rest = size - need;
    word(heap, at) = rest;
    word(heap, at + 1) = word(heap, f + 1);
    index.move(f, at, rest);
    heap.fitHead = at;
    heap.freeHead = at;
    heap.freeBytes -= need;
}

// takeBytes; the first block that can hold a block, which serves most
// requests, is taken here and the search is left to takeBytesWalking. A
// program that allocates and releases in turn takes its blocks from the
// front of the free list's head and gives them back there, which needs no
// predecessor in the list.
[[gnu::always_inline]] inline std::int32_t takeBytes(WorkHeap& heap, std::int32_t s)
{
    if (FreeIndex* const index = heap.freeIndex.get(); index != nullptr) {
        const std::int32_t f = heap.fitHead;
        if (f != 0) {
            const std::int32_t size = word(heap, f);
            if (f == heap.freeHead && size >= s + kSmallestBlock) {
                takeFrontOfHead(heap, *index, f, size, s);
                return f;
            }
            if (d70fits(size, s)) {
                takeFront(heap, predecessorOf(heap, *index, f), f, s);
                return f;
            }
        }
    }
    return takeBytesWalking(heap, s);
}

// Sets n words from word w on to null. The small blocks that most programs
// make (references, slices, short arrays) are cleared by stores in line; a
// call to the library's fill costs more than the words themselves.
inline void nullElements(WorkHeap& heap, std::int32_t w, std::int32_t n)
{
    constexpr std::int32_t kInlineWords = 4;
    std::int32_t* const first = &word(heap, w);
    if (n > kInlineWords) {
        std::fill_n(first, n, 0);
        return;
    }
    for (std::int32_t i = 0; i < kInlineWords; ++i) {
        if (i < n) first[i] = 0;
    }
}

// A new block with a length word of `length` bytes and its header written;
// the payload is left as it is, for a caller that writes all of it.
[[gnu::always_inline]] inline Handle takeBlock(WorkHeap& heap, std::int32_t length, std::int32_t type,
                                               HeapStatus& status)
{
    const std::int32_t h = takeBytes(heap, d70blockbytes(length));
    if (h == 0) {
        status = HeapStatus::noArea;
        return kNullHandle;
    }
    word(heap, h) = length;
    word(heap, h + 1) = type;
    word(heap, h + 2) = 1;
    return h;
}

// A new block with a length word of `length` bytes; the elements of a handle
// block are null.
[[gnu::always_inline]] inline Handle newBlock(WorkHeap& heap, std::int32_t length, std::int32_t type,
                                              HeapStatus& status)
{
    const Handle h = takeBlock(heap, length, type, status);
    if (h != kNullHandle && type < 0 && length > 0) {
        nullElements(heap, h + 3, length / 4);
    }
    return h;
}

// Drops one reference of element i of handle block h. A byte block that
// loses its last reference is freed; a handle block that does is returned
// (its elements still to be released), 0 otherwise.
inline Handle dropElement(WorkHeap& heap, Handle h, std::int32_t i)
{
    const Handle e = word(heap, h + 2 + i);
    if (e > 0 && --word(heap, e + 2) <= 0) {
        if (word(heap, e + 1) < 0) return e;
        freeBlock(heap, e);
    }
    return 0;
}

// releaseTree from the point where a handle element of the root, `first`
// (element i), lost its last reference: the root's remaining elements are
// dropped, the root is freed, and the pending handle blocks are released
// last in, first out, to any depth, without recursion.
[[gnu::noinline]] void releaseTreeFrom(WorkHeap& heap, Handle root, std::int32_t i, Handle first)
{
    // Most trees are shallow: their pending blocks stay in a local array, and
    // only a deeper one takes memory from the system.
    std::array<Handle, 32> local;
    std::size_t held = 0;
    std::vector<Handle> more;
    const auto push = [&](Handle e) {
        if (held < local.size()) {
            local[held++] = e;
        } else {
            more.push_back(e);
        }
    };
    push(first);
    Handle h = root;
    for (;;) {
        const std::int32_t n = elementCount(heap, h);
        for (++i; i <= n; ++i) {
            if (const Handle e = dropElement(heap, h, i); e != 0) push(e);
        }
        freeBlock(heap, h);
        if (!more.empty()) {
            h = more.back();
            more.pop_back();
        } else if (held > 0) {
            h = local[--held];
        } else {
            return;
        }
        i = 0;
    }
}

// Releases a handle block whose reference count has dropped to 0, and every
// element whose count drops to 0 with it. Its elements are dropped in
// order; a block whose elements are immediates, shared blocks or byte
// blocks, as most are, is freed here, and the first handle element that
// goes too hands the rest to releaseTreeFrom. Kept out of line: the release
// of a byte block needs none of its registers.
[[gnu::noinline]] void releaseTree(WorkHeap& heap, Handle root)
{
    const std::int32_t n = elementCount(heap, root);
    for (std::int32_t i = 1; i <= n; ++i) {
        if (const Handle e = dropElement(heap, root, i); e != 0) {
            releaseTreeFrom(heap, root, i, e);
            return;
        }
    }
    freeBlock(heap, root);
}

Handle copyByteBlock(WorkHeap& heap, Handle h, HeapStatus& status)
{
    const std::int32_t length = word(heap, h);
    const Handle c = newBlock(heap, length, word(heap, h + 1), status);
    if (c != kNullHandle) {
        std::copy_n(payload(heap, h), length, payload(heap, c));
    }
    return c;
}

std::span<unsigned char> payloadSpan(WorkHeap& heap, Handle h)
{
    return {payload(heap, h), static_cast<std::size_t>(word(heap, h))};
}

} // namespace

std::int32_t d70linkcheck() { return 219020616; }

// --- creation -------------------------------------------------------------------

void d70create(WorkHeap& heap, std::byte* area, std::int32_t size, HeapStatus& status)
{
    status = HeapStatus::ok;
    heap = WorkHeap{};
    if (area != nullptr) {
        size &= ~3;
        if (size < 8) {
            status = HeapStatus::noArea;
            return;
        }
    } else {
        if (size < 1) {
            size = kAreaStep;
        }
        const std::int64_t rounded =
            (static_cast<std::int64_t>(size) + kAreaStep - 1) / kAreaStep * kAreaStep;
        if (rounded > std::numeric_limits<std::int32_t>::max() - kAreaStep) {
            status = HeapStatus::noArea;
            return;
        }
        bool ok = false;
        RtAlloc(rounded, area, ok);
        if (!ok) {
            status = HeapStatus::noArea;
            return;
        }
        size = static_cast<std::int32_t>(rounded);
    }
    heap.area = area;
    heap.areaSize = size;
    heap.freeIndex = std::make_shared<FreeIndex>();
    heap.fitHead = 0;
    heap.freeIndex->resize(areaWords(heap));
    freeRange(heap, 1, size);

    for (HeapStack* stack : {&heap.valueStack, &heap.frameStack}) {
        const std::int32_t entries = stack == &heap.valueStack ? kValueStackEntries : kFrameStackEntries;
        stack->block = d70alloc(heap, entries, BlockType::array, status);
        if (status != HeapStatus::ok) {
            return;
        }
        stack->firstEntry = stack->block + 3;
        stack->capacity = entries;
        stack->top = -1;
        stack->frameBase = 0;
        stack->savedTop = 0;
    }
}

void d70destroy(WorkHeap& heap)
{
    // One walk of the whole heap at the end of its run.
    TALMA_ASSERT(heap.area == nullptr || d70checkheap(heap).ok);
    if (heap.area != nullptr) {
        for (HeapStack* stack : {&heap.valueStack, &heap.frameStack}) {
            d70release(heap, stack->block);
            *stack = HeapStack{};
        }
        RtFree(heap.area);
    }
    heap = WorkHeap{};
}

// --- blocks and references ----------------------------------------------------------

Handle d70alloc(WorkHeap& heap, std::int32_t n, BlockType type, HeapStatus& status)
{
    if (n <= 0) {
        return kNullHandle;
    }
    if (n > kMaxBlockElements) {
        status = HeapStatus::limit;
        return kNullHandle;
    }
    const std::int32_t length = d70ishandletype(type) ? 4 * n : n;
    return newBlock(heap, length, static_cast<std::int32_t>(type), status);
}

Handle d70allocwritten(WorkHeap& heap, std::int32_t n, std::int32_t written, BlockType type,
                       HeapStatus& status)
{
    TALMA_ASSERT(d70ishandletype(type) && written >= 0 && written <= n);
    if (n <= 0) {
        return kNullHandle;
    }
    if (n > kMaxBlockElements) {
        status = HeapStatus::limit;
        return kNullHandle;
    }
    const Handle h = takeBlock(heap, 4 * n, static_cast<std::int32_t>(type), status);
    if (h != kNullHandle && written < n) {
        nullElements(heap, h + 3 + written, n - written);
    }
    return h;
}

bool d70fitinfreeblocks(const WorkHeap& heap, std::int32_t n, BlockType type, std::int32_t blocks)
{
    if (!heap.freeIndex || n <= 0 || n > kMaxBlockElements || blocks < 1) return false;
    const std::int32_t s = d70blockbytes(d70ishandletype(type) ? 4 * n : n);
    // First fit in the free list's order from its first block that can hold
    // a block: the blocks before it are remnants, and a block passed over
    // stays too small for the next ones, so one walk finds every place.
    std::int32_t f = heap.fitHead;
    std::int32_t rest = f != 0 ? word(heap, f) : 0;
    for (std::int32_t steps = kShortWalk; f != 0;) {
        if (d70fits(rest, s)) {
            if (--blocks == 0) return true;
            rest -= s;
        } else if (--steps == 0) {
            return false;
        } else {
            f = word(heap, f + 1);
            rest = f != 0 ? word(heap, f) : 0;
        }
    }
    return false;
}

bool d70pairfitswithoutgrowth(const WorkHeap& heap, std::int32_t n1, BlockType type1, std::int32_t n2,
                              BlockType type2)
{
    if (!heap.freeIndex || n1 <= 0 || n1 > kMaxBlockElements || n2 <= 0 || n2 > kMaxBlockElements ||
        heap.fitHead == 0)
        return false;
    const std::int32_t s1 = d70blockbytes(d70ishandletype(type1) ? 4 * n1 : n1);
    const std::int32_t s2 = d70blockbytes(d70ishandletype(type2) ? 4 * n2 : n2);
    // Mostly the first goes to the front: what it leaves there, then the
    // blocks after it.
    std::int32_t f = heap.fitHead;
    if (d70fits(word(heap, f), s1)) {
        std::int32_t rest = word(heap, f) - s1;
        for (std::int32_t steps = kShortWalk; f != 0; --steps) {
            if (d70fits(rest, s2)) return true;
            if (steps == 1) return false;
            f = word(heap, f + 1);
            rest = f != 0 ? word(heap, f) : 0;
        }
        return false;
    }
    return pairFitsBehindFront(heap, s1, s2);
}

Handle d70newvalue(WorkHeap& heap, ConstByteArea source, std::int32_t n, BlockType type, HeapStatus& status)
{
    if (n <= 0) {
        return kNullHandle;
    }
    // A byte block's payload is all written here, so it is taken as it lies.
    const Handle h = d70ishandletype(type) || n > kMaxBlockElements
                         ? d70alloc(heap, n, type, status)
                         : takeBlock(heap, n, static_cast<std::int32_t>(type), status);
    if (h != kNullHandle) {
        if (source.size() < static_cast<std::size_t>(n)) {
            s10mv(source, 1, payloadSpan(heap, h), 1, n); // stops the process with its report
        }
        std::memcpy(payload(heap, h), source.data(), static_cast<std::size_t>(n));
    }
    return h;
}

Handle d70copy(WorkHeap& heap, Handle h, HeapStatus& status)
{
    if (!isBlock(heap, h)) {
        return h;
    }
    if (word(heap, h + 1) >= 0) {
        return copyByteBlock(heap, h, status);
    }
    Handle root = newBlock(heap, word(heap, h), word(heap, h + 1), status);
    if (root == kNullHandle) {
        return kNullHandle;
    }
    std::vector<std::pair<Handle, Handle>> work{{h, root}};
    while (!work.empty()) {
        const auto [source, dest] = work.back();
        work.pop_back();
        const std::int32_t n = elementCount(heap, source);
        for (std::int32_t i = 1; i <= n; ++i) {
            const Handle e = word(heap, source + 2 + i);
            if (e <= 0) {
                word(heap, dest + 2 + i) = e;
                continue;
            }
            Handle c = kNullHandle;
            if (word(heap, e + 1) >= 0) {
                c = copyByteBlock(heap, e, status);
            } else {
                c = newBlock(heap, word(heap, e), word(heap, e + 1), status);
                if (c != kNullHandle) {
                    work.emplace_back(e, c);
                }
            }
            if (c == kNullHandle) {
                d70release(heap, root);
                return kNullHandle;
            }
            word(heap, dest + 2 + i) = c;
        }
    }
    return root;
}

Handle d70unshare(WorkHeap& heap, Handle h, HeapStatus& status)
{
    if (!isBlock(heap, h) || word(heap, h + 2) == 1) {
        return h;
    }
    const Handle c = d70copy(heap, h, status);
    if (c == kNullHandle) {
        return h;
    }
    Handle old = h;
    d70release(heap, old);
    return c;
}

void d70releaseblock(WorkHeap& heap, Handle& variable, bool withElements)
{
    const Handle h = variable;
    variable = kNullHandle;
    if (!isBlock(heap, h)) {
        return;
    }
    // A block released more often than it was referenced is freed twice.
    TALMA_ASSERT(word(heap, h + 2) > 0);
    if (--word(heap, h + 2) > 0) {
        return;
    }
    if (withElements && word(heap, h + 1) < 0) {
        releaseTree(heap, h);
    } else {
        freeBlock(heap, h);
    }
}

void d70resize(WorkHeap& heap, Handle& variable, std::int32_t n, HeapStatus& status)
{
    const Handle h = variable;
    d70dictchanged(heap, h);
    if (!isBlock(heap, h)) {
        status = HeapStatus::notBlock;
        return;
    }
    if (word(heap, h + 2) > 1) {
        status = HeapStatus::shared;
        return;
    }
    if (n < 0) {
        status = HeapStatus::badIndex;
        return;
    }
    if (n > kMaxBlockElements) {
        status = HeapStatus::limit;
        return;
    }
    if (n == 0) {
        d70release(heap, variable);
        return;
    }
    const std::int32_t type = word(heap, h + 1);
    const bool handles = type < 0;
    const std::int32_t oldLength = word(heap, h);
    const std::int32_t newLength = handles ? 4 * n : n;
    const std::int32_t d = round4(oldLength) - round4(newLength);
    if (d == 0) {
        word(heap, h) = newLength;
        return;
    }
    if (d >= 8) {
        if (handles) {
            for (std::int32_t i = n + 1; i <= oldLength / 4; ++i) {
                d70release(heap, word(heap, h + 2 + i));
            }
        }
        word(heap, h) = newLength;
        freeRange(heap, h + d70blockbytes(newLength) / 4, d);
        return;
    }
    if (d < 0 && d70growinplace(heap, h, n)) {
        return;
    }
    // The kept payload is copied, and only the new elements behind it are
    // set to null.
    const Handle fresh = takeBlock(heap, newLength, type, status);
    if (fresh == kNullHandle) {
        return;
    }
    std::copy_n(payload(heap, h), std::min(oldLength, newLength), payload(heap, fresh));
    if (handles && newLength > oldLength) {
        nullElements(heap, fresh + 3 + oldLength / 4, (newLength - oldLength) / 4);
    }
    if (handles) {
        for (std::int32_t i = n + 1; i <= oldLength / 4; ++i) {
            d70release(heap, word(heap, h + 2 + i));
        }
    }
    Handle old = h;
    d70release(heap, old, false);
    variable = fresh;
}

bool d70growinplace(WorkHeap& heap, Handle h, std::int32_t n)
{
    d70dictchanged(heap, h);
    if (!isBlock(heap, h) || word(heap, h + 2) != 1 || n < 1 || n > kMaxBlockElements) {
        return false;
    }
    const bool handles = word(heap, h + 1) < 0;
    const std::int32_t oldLength = word(heap, h);
    const std::int32_t newLength = handles ? 4 * n : n;
    if (newLength < oldLength) {
        return false;
    }
    const std::int32_t need = round4(newLength) - round4(oldLength);
    if (need > 0 && !takeBytesAt(heap, h + d70blockbytes(oldLength) / 4, need)) {
        return false;
    }
    word(heap, h) = newLength;
    if (handles) {
        nullElements(heap, h + 3 + oldLength / 4, (newLength - oldLength) / 4);
    }
    return true;
}

bool d70rewritebytes(WorkHeap& heap, Handle h, ConstByteArea source, std::int32_t n)
{
    if (!isBlock(heap, h) || word(heap, h + 1) < 0 || word(heap, h + 2) != 1 || n < 1 ||
        n > kMaxBlockElements || round4(n) != round4(word(heap, h)) ||
        source.size() < static_cast<std::size_t>(n)) {
        return false;
    }
    word(heap, h) = n;
    std::memcpy(payload(heap, h), source.data(), static_cast<std::size_t>(n));
    return true;
}

bool d70reaches(const WorkHeap& heap, Handle h, Handle target)
{
    if (h == target) {
        return isBlock(heap, h);
    }
    if (!isHandleBlock(heap, h) || !isBlock(heap, target)) {
        return false;
    }
    std::vector<Handle> pending{h};
    std::unordered_set<Handle> seen{h};
    while (!pending.empty()) {
        const Handle b = pending.back();
        pending.pop_back();
        const std::int32_t n = elementCount(heap, b);
        for (std::int32_t i = 1; i <= n; ++i) {
            const Handle e = word(heap, b + 2 + i);
            if (e == target) {
                return true;
            }
            if (e > 0 && word(heap, e + 1) < 0 && seen.insert(e).second) {
                pending.push_back(e);
            }
        }
    }
    return false;
}

// --- elements of handle blocks -------------------------------------------------------

void d70putelement(WorkHeap& heap, Handle h, std::int32_t i, Handle v, HeapStatus& status)
{
    d70dictchanged(heap, h);
    if (!isHandleBlock(heap, h)) {
        status = HeapStatus::notBlock;
        return;
    }
    if (i < 1 || i > elementCount(heap, h)) {
        status = HeapStatus::badIndex;
        return;
    }
    d70assign(heap, word(heap, h + 2 + i), v);
}

void d70setnewelement(WorkHeap& heap, Handle h, std::int32_t i, Handle v, HeapStatus& status)
{
    d70dictchanged(heap, h);
    if (!isHandleBlock(heap, h)) {
        status = HeapStatus::notBlock;
        return;
    }
    if (i < 1 || i > elementCount(heap, h)) {
        status = HeapStatus::badIndex;
        return;
    }
    word(heap, h + 2 + i) = v;
}

// --- bytes of byte blocks ---------------------------------------------------------------

std::uint8_t d70getbyte(const WorkHeap& heap, Handle h, std::int32_t p, HeapStatus& status)
{
    if (!isBlock(heap, h)) {
        status = HeapStatus::notBlock;
        return 0;
    }
    if (p < 1 || p > word(heap, h)) {
        status = HeapStatus::badIndex;
        return 0;
    }
    return payload(heap, h)[p - 1];
}

void d70setbyte(WorkHeap& heap, Handle h, std::int32_t p, std::uint8_t byte, HeapStatus& status)
{
    if (!isBlock(heap, h)) {
        status = HeapStatus::notBlock;
        return;
    }
    if (p < 1 || p > word(heap, h)) {
        status = HeapStatus::badIndex;
        return;
    }
    payload(heap, h)[p - 1] = byte;
}

// --- heap stacks -----------------------------------------------------------------------

void d70pushgrow(WorkHeap& heap, Handle v, HeapStack& stack, HeapStatus& status)
{
    if (stack.top + 1 >= stack.capacity) {
        const std::int32_t wanted = std::min(2 * stack.capacity, kMaxBlockElements);
        if (wanted <= stack.capacity) {
            status = HeapStatus::limit;
            return;
        }
        HeapStatus resized = HeapStatus::ok;
        d70resize(heap, stack.block, wanted, resized);
        if (resized != HeapStatus::ok) {
            status = resized;
            return;
        }
        stack.firstEntry = stack.block + 3;
        stack.capacity = wanted;
    }
    ++stack.top;
    word(heap, stack.firstEntry + stack.top) = v;
}

void d70top(const WorkHeap& heap, Handle& variable, const HeapStack& stack)
{
    variable = stack.top < 0 ? kNullHandle : word(heap, stack.firstEntry + stack.top);
}

// --- call frames -------------------------------------------------------------------------

// The rest of d70frameenter for a frame that drops arguments or needs a
// larger value stack: the arguments beyond the declared count are released
// and the slots are pushed one by one, growing the stack.
void d70frameenterrest(WorkHeap& heap, std::int32_t newBase, std::int32_t declared, std::int32_t wantedTop,
                       std::int32_t& paramCount, HeapStatus& status)
{
    HeapStack& values = heap.valueStack;
    const std::int32_t given = values.top - newBase - 1;
    std::int32_t bound = given;
    if (declared < given) {
        d70popn(heap, given - declared);
        bound = declared;
    }
    while (values.top < wantedTop) {
        d70push(heap, kNullHandle, values, status);
        if (status != HeapStatus::ok) {
            break;
        }
    }
    values.savedTop = values.top;
    paramCount = bound;
}

void d70frameleave(WorkHeap& heap, HeapStatus& status)
{
    HeapStack& values = heap.valueStack;
    HeapStack& frames = heap.frameStack;
    const std::int32_t base = values.frameBase;
    Handle saved = d70stackentry(heap, frames, frames.top);
    if (base < 0 || values.top < base || frames.top < 0 || saved >= 0) {
        status = HeapStatus::badIndex;
        return;
    }
    if (values.top > base) {
        Handle result = kNullHandle;
        d70pop(heap, result, values);
        d70assign(heap, word(heap, values.firstEntry + base), result);
    }
    d70popn(heap, values.top - base);
    d70pop(heap, saved, frames);
    values.frameBase = d70intvalue(saved);
    // Slot 0 of the ended frame, the result, is the caller's top value.
    TALMA_ASSERT(values.top == base && values.frameBase <= base);
}

void d70frameresult(WorkHeap& heap, HeapStatus& status)
{
    HeapStack& values = heap.valueStack;
    const std::int32_t base = values.frameBase;
    if (base < 0 || values.top < base) {
        status = HeapStatus::badIndex;
        return;
    }
    if (values.top == base) {
        return; // the top entry is slot 0 itself
    }
    Handle result = kNullHandle;
    d70pop(heap, result, values);
    word(heap, values.firstEntry + base) = result;
}

// --- consistency check ----------------------------------------------------------------------

HeapCheck d70checkheap(const WorkHeap& heap)
{
    HeapCheck check;
    if (heap.area == nullptr) {
        return check;
    }
    const std::int32_t words = areaWords(heap);
    std::int32_t position = 1;
    std::int32_t nextFree = heap.freeHead;
    std::int32_t fitHead = 0; // the first free block that can hold a block
    while (position <= words) {
        std::int32_t size = 0;
        if (position == nextFree) {
            size = word(heap, position);
            if (size < 8 || size % 4 != 0 || position + size / 4 - 1 > words) {
                return check; // free wrong size
            }
            if (fitHead == 0 && size >= kSmallestBlock) fitHead = position;
            nextFree = word(heap, position + 1);
            if (nextFree != 0 && nextFree <= position + size / 4) {
                return check; // link broken, or two free blocks touch
            }
            if (heap.freeIndex && !heap.freeIndex->covers(position, size)) {
                return check; // the index misses the block or bounds it too low
            }
            ++check.freeBlocks;
            check.freeBytes += size;
        } else {
            if (nextFree != 0 && nextFree < position) {
                return check; // link broken
            }
            if (position + 2 > words) {
                return check;
            }
            const std::int32_t length = word(heap, position);
            const std::int32_t type = word(heap, position + 1);
            const bool known =
                type == 1 || type == 2 || type == -1 || type == -2 || type == -3 || type == -5 || type == -6;
            if (!known || length < 0 || length > 4 * kMaxBlockElements || (type < 0 && length % 4 != 0) ||
                word(heap, position + 2) < 1) {
                return check; // invalid type or header
            }
            size = d70blockbytes(length);
            if (position + size / 4 - 1 > words) {
                return check;
            }
            ++check.usedBlocks;
            check.usedBytes += size;
        }
        position += size / 4;
    }
    check.ok =
        position == words + 1 && nextFree == 0 && check.freeBytes == heap.freeBytes &&
        (!heap.freeIndex || (heap.freeIndex->marks(words) == check.freeBlocks && heap.fitHead == fitHead));
    return check;
}

// --- moving elements ------------------------------------------------------------------------

void d70moveelements(WorkHeap& heap, Handle from, Handle to)
{
    const std::int32_t n = elementCount(heap, from);
    TALMA_ASSERT(word(heap, from + 1) < 0 && word(heap, to + 1) < 0 && n <= elementCount(heap, to));
    d70dictchanged(heap, from);
    if (n > 0) {
        const std::span<const std::int32_t> source(&word(heap, from + 3), static_cast<std::size_t>(n));
        std::copy(source.begin(), source.end(), &word(heap, to + 3));
    }
    // A byte block of the same length takes the same words, and its release
    // frees them without reading them.
    word(heap, from + 1) = static_cast<std::int32_t>(BlockType::string);
}
