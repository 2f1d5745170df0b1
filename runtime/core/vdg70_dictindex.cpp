// vdg70 (dictionary index): the hash indexes beside dictionary blocks.
#include "vdg70_dictindex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "vdg70_heap.h"

namespace {

constexpr std::size_t kMostIndexes = 8;

using Bytes = std::span<const unsigned char>;

// Strings compare as if the shorter were padded with blanks: two keys are
// equal exactly when they are equal without their trailing blanks.
Bytes trimmed(Bytes key)
{
    std::size_t n = key.size();
    while (n > 0 && key[n - 1] == ' ') --n;
    return key.first(n);
}

std::uint32_t hashOf(Bytes key)
{
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : key) h = (h ^ c) * 16777619u;
    return h;
}

bool sameKey(Bytes a, Bytes b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The trimmed string of key element k; false when it is not a string.
bool keyAt(const WorkHeap& heap, Handle dictionary, std::int32_t k, Bytes& key)
{
    const Handle stored = d70element(heap, dictionary, k);
    if (d70type(heap, stored) != BlockType::string) return false;
    key = trimmed(d70valueaddr(heap, stored));
    return true;
}

// What a look-up searches for: a key that is the digits of an integer (as
// the conversion of an integer to a string writes them) by its value, any
// other by its trimmed bytes.
struct Probe {
    Bytes bytes;
    std::uint32_t hash = 0;
    bool integer = false;
};

Probe integerProbe(std::int32_t value)
{
    return Probe{.bytes = {}, .hash = d70inthash(value), .integer = true};
}

Probe probeOf(Bytes key)
{
    const Bytes wanted = trimmed(key);
    std::int32_t value = 0;
    if (d70integertext(wanted, value)) return integerProbe(value);
    return Probe{.bytes = wanted, .hash = hashOf(wanted), .integer = false};
}

} // namespace

struct DictIndex {
    Handle block = kNullHandle;
    std::int32_t elements = 0; // the block's element count when indexed
    std::int32_t free = 0;     // first null key element, 0 when none
    std::uint64_t lastUse = 0;
    std::int32_t used = 0;
    using Cell = DictIndexCell;
    std::vector<Cell> cells;

    std::size_t mask() const { return cells.size() - 1; }

    // The cell of the key: its pair's, or the empty cell where it belongs.
    std::size_t cellOf(const WorkHeap& heap, const Probe& probe, std::int32_t& found) const
    {
        found = 0;
        const std::size_t m = mask();
        for (std::size_t i = probe.hash & m;; i = (i + 1) & m) {
            const Cell& c = cells[i];
            if (c.position == 0) return i;
            if (c.hash != probe.hash) continue;
            if (probe.integer) {
                if (c.position > 0) continue;
                found = -c.position;
                return i;
            }
            Bytes stored;
            if (c.position > 0 && keyAt(heap, block, c.position, stored) && sameKey(stored, probe.bytes)) {
                found = c.position;
                return i;
            }
        }
    }

    void grow()
    {
        std::vector<Cell> old(cells.size() * 2);
        old.swap(cells);
        for (const Cell& c : old) {
            if (c.position == 0) continue;
            std::size_t i = c.hash & mask();
            while (cells[i].position != 0) i = (i + 1) & mask();
            cells[i] = c;
        }
    }

    // Key element k joins the index unless an earlier pair has its key.
    void add(const WorkHeap& heap, std::int32_t k)
    {
        Bytes key;
        if (keyAt(heap, block, k, key)) addProbe(heap, k, probeOf(key));
    }

    // The same for key element k whose key is `probe`'s.
    void addProbe(const WorkHeap& heap, std::int32_t k, const Probe& probe)
    {
        if (2 * static_cast<std::size_t>(used + 1) > cells.size()) grow();
        std::int32_t found = 0;
        const std::size_t cell = cellOf(heap, probe, found);
        if (found != 0) return;
        cells[cell] = Cell{probe.integer ? -k : k, probe.hash};
        ++used;
    }

    // The keys from element k on, up to the first null key.
    void addFrom(const WorkHeap& heap, std::int32_t k)
    {
        free = 0;
        for (; k < elements; k += 2) {
            if (d70element(heap, block, k) == kNullHandle) {
                free = k;
                return;
            }
            add(heap, k);
        }
    }

    void build(const WorkHeap& heap)
    {
        elements = d70count(heap, block);
        used = 0;
        cells.assign(64, Cell{});
        addFrom(heap, 1);
    }
};

DictIndex* DictIndexes::find(Handle h)
{
    for (DictIndex& index : indexes) {
        if (index.block == h) return &index;
    }
    return nullptr;
}

template <typename Pred> void DictIndexes::dropIf(Pred pred)
{
    front = {};
    for (std::size_t i = 0; i < indexes.size();) {
        if (pred(indexes[i].block)) {
            indexes.erase(indexes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

namespace {

DictIndexFront frontOf(DictIndex& index)
{
    return DictIndexFront{.block = index.block,
                          .elements = index.elements,
                          .table = d70dictinttable(index),
                          .lastUse = &index.lastUse,
                          .index = &index};
}

// indexFor's work where the dictionary has no index in step with it: one
// made (the least recently used giving way) or rebuilt; null when there is
// no memory for it. Out of line, so that a look-up that finds its index
// takes none of the registers this needs.
[[gnu::noinline]] DictIndex* newIndex(const WorkHeap& heap, Handle dictionary)
{
    try {
        if (!heap.dictIndexes) heap.dictIndexes = std::make_shared<DictIndexes>();
        DictIndexes& all = *heap.dictIndexes;
        all.front = {};
        DictIndex* index = all.find(dictionary);
        if (index == nullptr) {
            if (all.indexes.size() >= kMostIndexes) {
                // The least recently used index gives way.
                all.indexes.erase(std::min_element(
                    all.indexes.begin(), all.indexes.end(),
                    [](const DictIndex& a, const DictIndex& b) { return a.lastUse < b.lastUse; }));
            }
            index = &all.indexes.emplace_back();
            index->block = dictionary;
        }
        index->build(heap);
        index->lastUse = ++all.clock;
        all.front = frontOf(*index);
        return index;
    } catch (const std::bad_alloc&) {
        heap.dictIndexes.reset();
        return nullptr;
    }
}

// The index that serves the dictionary, made or rebuilt as needed; null when
// none can (too small, or no memory for one).
DictIndex* indexFor(const WorkHeap& heap, Handle dictionary)
{
    const std::int32_t elements = d70count(heap, dictionary);
    if (elements < kDictIndexMinElements) return nullptr;
    if (DictIndexes* const all = heap.dictIndexes.get(); all != nullptr) {
        if (all->front.block == dictionary && all->front.elements == elements) {
            *all->front.lastUse = ++all->clock;
            return all->front.index;
        }
        if (DictIndex* const index = all->find(dictionary); index != nullptr && index->elements == elements) {
            index->lastUse = ++all->clock;
            all->front = frontOf(*index);
            return index;
        }
    }
    return newIndex(heap, dictionary);
}

bool locate(const WorkHeap& heap, Handle dictionary, const Probe& probe, DictSlot& slot)
{
    const DictIndex* const index = indexFor(heap, dictionary);
    if (index == nullptr) return false;
    index->cellOf(heap, probe, slot.found);
    slot.free = index->free;
    return true;
}

} // namespace

bool d70integertext(std::span<const unsigned char> text, std::int32_t& value)
{
    // Up to "-2147483648": a sign, then digits with no leading zero.
    if (text.empty() || text.size() > 11) return false;
    const bool negative = text[0] == '-';
    const Bytes digits = text.subspan(negative ? 1 : 0);
    if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || negative))) return false;
    std::int64_t v = 0;
    for (const unsigned char c : digits) {
        if (c < '0' || c > '9') return false;
        v = 10 * v + (c - '0');
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool d70dictlocate(const WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key,
                   DictSlot& slot)
{
    if (d70count(heap, dictionary) < kDictIndexMinElements) return false;
    return locate(heap, dictionary, probeOf(key), slot);
}

bool d70dictlocateint(const WorkHeap& heap, Handle dictionary, std::int32_t key, DictSlot& slot)
{
    return locate(heap, dictionary, integerProbe(key), slot);
}

const DictIndex* d70dictindex(const WorkHeap& heap, Handle dictionary) { return indexFor(heap, dictionary); }

void d70dictlocateintat(const WorkHeap&, const DictIndex& index, std::int32_t key, DictSlot& slot)
{
    slot.found = d70dictfindint(d70dictinttable(index), key);
    slot.free = index.free;
}

bool d70dictfindintslow(const WorkHeap& heap, Handle dictionary, std::int32_t key, std::int32_t& found)
{
    const DictIndex* const index = indexFor(heap, dictionary);
    if (index == nullptr) return false;
    found = d70dictfindint(d70dictinttable(*index), key);
    return true;
}

DictIntTable d70dictinttable(const DictIndex& index)
{
    return DictIntTable{.cells = index.cells, .mask = static_cast<std::uint32_t>(index.mask())};
}

namespace {

// d70dictadded, the key of element k taken by `add` (a probe of its own, or
// none to read the key).
void addedKey(const WorkHeap& heap, Handle dictionary, std::int32_t k, const Probe* probe)
{
    if (!heap.dictIndexes) return;
    DictIndexes& all = *heap.dictIndexes;
    DictIndex* index = all.find(dictionary);
    if (index == nullptr) return;
    if (index->elements != d70count(heap, dictionary) || index->free != k) {
        d70dictdrop(heap, dictionary);
        return;
    }
    // A table that grows moves: the front no longer shows it.
    const DictIndexCell* const table = index->cells.data();
    try {
        if (probe != nullptr) {
            index->addProbe(heap, k, *probe);
        } else {
            index->add(heap, k);
        }
        index->addFrom(heap, k + 2);
        if (index->cells.data() != table) all.front = {};
    } catch (const std::bad_alloc&) {
        d70dictdrop(heap, dictionary);
    }
}

} // namespace

void d70dictadded(const WorkHeap& heap, Handle dictionary, std::int32_t k)
{
    addedKey(heap, dictionary, k, nullptr);
}

void d70dictaddedint(const WorkHeap& heap, Handle dictionary, std::int32_t k, std::int32_t key)
{
    const Probe probe = integerProbe(key);
    addedKey(heap, dictionary, k, &probe);
}

void d70dictmoved(const WorkHeap& heap, Handle from, Handle to, std::int32_t free)
{
    if (!heap.dictIndexes) return;
    heap.dictIndexes->front = {};
    d70dictdrop(heap, to);
    DictIndex* index = heap.dictIndexes->find(from);
    if (index == nullptr) return;
    // Only a block large enough to be indexed takes the index, so that a
    // block freed below that size never needs a search of the indexes.
    if (index->elements != d70count(heap, from) || index->free != 0 ||
        d70count(heap, to) < kDictIndexMinElements) {
        d70dictdrop(heap, from);
        return;
    }
    index->block = to;
    index->elements = d70count(heap, to);
    index->free = free;
}

void d70dictdrop(const WorkHeap& heap, Handle h)
{
    if (heap.dictIndexes) heap.dictIndexes->dropIf([h](Handle block) { return block == h; });
}

void d70dictdropfreed(const WorkHeap& heap, std::int32_t first, std::int32_t words)
{
    if (!heap.dictIndexes) return;
    heap.dictIndexes->dropIf([=](Handle block) { return block >= first && block < first + words; });
}

std::int32_t d70dictindexed(const WorkHeap& heap)
{
    return heap.dictIndexes ? static_cast<std::int32_t>(heap.dictIndexes->indexes.size()) : 0;
}
