// vdg70 (dictionary index): a hash index beside the key/value pairs of a
// dictionary block, so that finding a key does not compare it with every
// key before it. The block itself keeps its layout (key at odd element k,
// value at k + 1, the first null key ending the pairs); the index only
// remembers, for each key string (trailing blanks aside, as strings compare),
// the position of its first pair.
//
// The index answers exactly as the search over the pairs does. It is kept in
// step by the dictionary operations and dropped by every other change the
// heap makes to the block: an element stored, a resize, the block freed. A
// block whose element count differs from the one indexed is indexed again.
// Only a few blocks (the most recently used) have an index at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "run_context.h"

// Dictionaries with fewer elements than this are searched pair by pair.
inline constexpr std::int32_t kDictIndexMinElements = 32;

// What the pairs of a dictionary hold for one key.
struct DictSlot {
    std::int32_t found = 0; // element of the key's first pair, 0 when absent
    std::int32_t free = 0;  // element of the first null key, 0 when every key is set
};

// Looks the key (string bytes) up through the block's index, building the
// index when the block has none. False when no index serves the block (too
// small, or no memory for one): the caller searches the pairs itself.
bool d70dictlocate(const WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key,
                   DictSlot& slot);

// The same for a key that is an integer: it finds the key whose string is
// the integer's digits, with no digits made.
bool d70dictlocateint(const WorkHeap& heap, Handle dictionary, std::int32_t key, DictSlot& slot);

// The index that serves a dictionary, for many look-ups in a row: made or
// rebuilt as d70dictlocate would, null where none serves the block. It stays
// valid while the dictionary, its indexes and the heap's blocks stay as they
// are (nothing made, freed or stored in between).
struct DictIndex;
const DictIndex* d70dictindex(const WorkHeap& heap, Handle dictionary);
// d70dictlocateint through that index.
void d70dictlocateintat(const WorkHeap& heap, const DictIndex& index, std::int32_t key, DictSlot& slot);

// A cell of an index's open-addressed table: a key element and its key's
// hash; element 0 marks an empty cell. The element is stored negated for a
// key of integer digits, whose hash (d70inthash) then tells its value: such a
// cell matches without reading the key. The two lie side by side, so that a
// probe reads one place.
struct DictIndexCell {
    std::int32_t position = 0;
    std::uint32_t hash = 0;
};

// The hash of an integer key: one to one over its 32 bits, so that equal
// hashes of two integer keys mean equal keys. Its higher bits are folded
// into the lower ones: neighbouring keys take neighbouring cells, which a
// run of reads in order finds in order, and keys that differ only above the
// table's size still differ in the cells they start at.
constexpr std::uint32_t d70inthash(std::int32_t value)
{
    const auto h = static_cast<std::uint32_t>(value);
    return h ^ (h >> 10) ^ (h >> 20);
}

// The table of an index (its size a power of two, never full), for integer
// keys looked up in a row with no call: valid as long as the index is.
struct DictIntTable {
    std::span<const DictIndexCell> cells;
    std::uint32_t mask = 0;
};
DictIntTable d70dictinttable(const DictIndex& index);

// The key element of the pair whose key is the integer's digits, found
// through the table; 0 when absent (d70dictlocateintat's `found`).
inline std::int32_t d70dictfindint(const DictIntTable& table, std::int32_t key)
{
    const std::uint32_t hash = d70inthash(key);
    for (std::uint32_t i = hash & table.mask;; i = (i + 1) & table.mask) {
        const DictIndexCell c = table.cells[i];
        if (c.position == 0) return 0;
        if (c.hash == hash && c.position < 0) return -c.position;
    }
}

// The index found last (indexFor in vdg70_dictindex.cpp), so that a look-up
// of the same dictionary finds it with no search: the block it serves (null
// when none) and its element count then, its table, and the place in the
// order in which indexes give way that a look-up renews. Cleared by every
// change to the indexes.
struct DictIndexFront {
    Handle block = kNullHandle;
    std::int32_t elements = 0;
    DictIntTable table;
    std::uint64_t* lastUse = nullptr;
    DictIndex* index = nullptr;
};

// The indexes of a heap (WorkHeap::dictIndexes); at most a few, the least
// recently used giving way.
struct DictIndexes {
    std::vector<DictIndex> indexes;
    std::uint64_t clock = 0;
    DictIndexFront front;

    DictIndex* find(Handle h);
    template <typename Pred> void dropIf(Pred pred);
};

// d70dictlocateintat's `found` through the index that serves the
// dictionary, a block of `elements` elements, made or rebuilt as
// d70dictlocateint would: false where none serves it (the caller searches
// the pairs itself). The index found last answers inline.
bool d70dictfindintslow(const WorkHeap& heap, Handle dictionary, std::int32_t key, std::int32_t& found);
inline bool d70dictfindintof(const WorkHeap& heap, Handle dictionary, std::int32_t elements, std::int32_t key,
                             std::int32_t& found)
{
    if (DictIndexes* const all = heap.dictIndexes.get();
        all != nullptr && all->front.block == dictionary && all->front.elements == elements) [[likely]] {
        *all->front.lastUse = ++all->clock;
        found = d70dictfindint(all->front.table, key);
        return true;
    }
    return d70dictfindintslow(heap, dictionary, key, found);
}

// True when `text` is exactly the digits that converting an integer of 32
// bits to a string writes ("-12", "0"; not "+12", "012", "-0", " 12"), with
// that integer in `value`.
bool d70integertext(std::span<const unsigned char> text, std::int32_t& value);

// The dictionary operations have set key element k (found absent, stored at
// the first null key): the index takes it, and every key behind it up to the
// next null key, which the pairs' search now reaches.
void d70dictadded(const WorkHeap& heap, Handle dictionary, std::int32_t k);
// The same for key element k that holds the digits of the integer `key` (as
// the conversion of an integer to a string writes them): its key is not
// read back.
void d70dictaddedint(const WorkHeap& heap, Handle dictionary, std::int32_t k, std::int32_t key);

// A grown copy `to` of the full dictionary `from` (the same pairs at the
// same elements, null handles behind them) takes its place, its first free
// key element being `free`: the index of `from` now serves `to`.
void d70dictmoved(const WorkHeap& heap, Handle from, Handle to, std::int32_t free);

// The heap's hooks: block h was changed by another path, or the words
// first .. first + words - 1 were freed; their indexes are dropped. Only a
// handle block of at least kDictIndexMinElements elements ever has an index
// (d70dictchanged in vdg70_heap.h asks that first).
void d70dictdrop(const WorkHeap& heap, Handle h);
void d70dictdropfreed(const WorkHeap& heap, std::int32_t first, std::int32_t words);

// Blocks that have an index now (tests).
std::int32_t d70dictindexed(const WorkHeap& heap);
