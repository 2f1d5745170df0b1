// vdg75: byte-level operations on string blocks of the work heap, and the
// Dictionary.
//
// The string operations never touch the value stack: they take handles and
// return new blocks with one reference, owned by the caller, leaving pushing
// and error reporting to it. Positions are 1-based. A string holds 1 to
// 24,552 bytes; a length of 0 cannot be allocated, so no operation here
// returns an empty string (it returns null).
//
// A Dictionary is a handle block of key/value pairs: pair k occupies
// elements 2k-1 (the key, a string) and 2k (the value). A new one is a block
// of type dictionary with 12 free pairs; a full one is copied into a block 12
// pairs larger, of type array, and the caller's handle is replaced. Pairs are
// filled from the front and never removed; keys are equal when the
// blank-padded comparison says so (trailing blanks do not count, case does).
#pragma once

#include <bitset>
#include <cstdint>

#include "common_state.h"
#include "run_context.h"
#include "vdg70_heap.h"

inline constexpr std::int32_t kMaxStringLength = 24552; // the longest string value
inline constexpr std::int32_t kDictionaryStep = 24;     // handles added per growth (12 pairs)

// One bit per byte value.
using CharSet = std::bitset<256>;

std::int32_t d75linkcheck();

// --- strings ------------------------------------------------------------------

// Converts the block in place, mode 0 to upper case, 1 to lower case, through
// the session's character-code tables (the default tables when cs is null).
// The caller makes sure the block is not shared. Any other mode is a state
// that cannot occur (fatal stop).
void d75changecase(const CommonState* cs, WorkHeap& heap, Handle s, std::int32_t mode);

// Bytes start .. start + length - 1 of s, cut at the end of s; null (status
// untouched) when start lies beyond the end or the resulting length is 0 or
// less. A start below 1 takes the bytes from 1 that the range covers.
Handle d75substring(WorkHeap& heap, Handle s, std::int32_t start, std::int32_t length, HeapStatus& status);

// d75substring taking over the caller's reference to s, which then holds the
// result. A string that the caller holds alone keeps its block: the bytes
// move to its front and the block is cut to their length where it lies
// (unless that would leave a 4-byte rest, when a new block is made); a
// shared string is left as it is for its other holders and the result is a
// new block. Null (s released) when nothing is left.
void d75cutstring(WorkHeap& heap, Handle& s, std::int32_t start, std::int32_t length, HeapStatus& status);
// d75cutstring when the result's block can be had; false, with s as it was
// and nothing reported, when it cannot.
bool d75trycut(WorkHeap& heap, Handle& s, std::int32_t start, std::int32_t length);
// SUBSTR(s, start, length) written into the block of `target`, a string
// other than s that only its holder holds, where the result takes as many
// words as that block: its bytes and length replaced where it lies, s left
// as it is. False, having changed nothing, otherwise (an empty result
// included).
bool d75cutinto(WorkHeap& heap, Handle s, std::int32_t start, std::int32_t length, Handle target);

// first followed by second; the second is cut so that the result has at most
// 24,552 bytes. A null operand contributes nothing (both null: null).
Handle d75concat(WorkHeap& heap, Handle first, Handle second, HeapStatus& status);

// Position of the first byte that differs from `byte`; length + 1 when all
// bytes equal it.
std::int32_t d75leadpos(const WorkHeap& heap, Handle s, unsigned char byte);

// Length without the trailing copies of `byte`; 0 when all bytes equal it.
std::int32_t d75trimmedlen(const WorkHeap& heap, Handle s, unsigned char byte);

// Position of the first occurrence of pattern in text at or after start (a
// start below 1 counts as 1); 0 when there is none or the pattern is empty.
std::int32_t d75search(const WorkHeap& heap, Handle text, Handle pattern, std::int32_t start);

// source with every occurrence of search (scanning from the left, matches
// not overlapping) replaced by the first replacementLength bytes of
// replacement (null or 0 bytes: the matches are deleted); count := the number
// of replacements. The result is cut at 24,552 bytes; it is null when nothing
// is left. An empty search replaces nothing and returns source with one more
// reference.
Handle d75replaceall(WorkHeap& heap, Handle source, Handle search, Handle replacement,
                     std::int32_t replacementLength, std::int32_t& count, HeapStatus& status);

// The first position at or after start whose byte is not in the set; length
// + 1 when all are in it; start itself when start is beyond the end. A start
// below 1 counts as 1.
std::int32_t d75spanset(const WorkHeap& heap, Handle text, const CharSet& set, std::int32_t start);

// --- Dictionary ---------------------------------------------------------------------

// A new, empty dictionary (24 null handles).
Handle d75dictnew(WorkHeap& heap, HeapStatus& status);

// True for a block that the dictionary operations accept: type dictionary,
// or array (a dictionary that has grown).
inline bool d75isdict(const WorkHeap& heap, Handle dictionary)
{
    const BlockType type = d70type(heap, dictionary);
    return type == BlockType::dictionary || type == BlockType::array;
}

// The value stored under key (converted to a string), with a reference added
// for the caller; null when the key is absent, cannot be converted, or the
// handle is not a dictionary.
Handle d75dictget(const CommonState* cs, WorkHeap& heap, Handle dictionary, Handle key);
// d75dictget for a string key given by its bytes (which must not lie in a
// block that the read could move: it makes nothing).
Handle d75dictgetbytes(WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key);
// The value under an integer key of a dictionary (d75isdict) found by the
// search pair by pair, comparing the key's digits, with a reference added;
// null when absent.
Handle d75dictscanint(WorkHeap& heap, Handle dictionary, std::int32_t key);

// The same for an integer key, given by its value: no digits made where the
// dictionary's index serves it. Inline, for the loop's fused read; a
// dictionary that no index serves is searched pair by pair out of line.
inline Handle d75dictgetint(WorkHeap& heap, Handle dictionary, std::int32_t key)
{
    if (!d75isdict(heap, dictionary)) return kNullHandle;
    std::int32_t found = 0;
    if (!d70dictfindintof(heap, dictionary, d70count(heap, dictionary), key, found))
        return d75dictscanint(heap, dictionary, key);
    return found == 0 ? kNullHandle : d70addref(heap, d70element(heap, dictionary, found + 1));
}

// Stores value under key (converted to a string). The caller's reference to
// value passes to the dictionary; when nothing is stored (a key that does not
// convert, a handle that is not a dictionary, a growth that fails) the value
// is released. A full dictionary is copied into a block 24 handles larger,
// whose handle replaces `dictionary`; the old block keeps its references and
// the caller releases it through its own variable handling. When the old
// block has exactly `droppedRefs` references (those the caller drops once the
// grown block replaces it, so that it is freed then), the grown block takes
// over its elements instead (d70moveelements), leaving the old block to be
// freed alone: the counts end as they would, no element touched. status:
// notBlock for a handle that is not a dictionary, the heap's status of a
// failed growth or key conversion, ok otherwise (also for a key that does
// not convert).
void d75dictput(const CommonState* cs, WorkHeap& heap, Handle& dictionary, Handle key, Handle value,
                HeapStatus& status, std::int32_t droppedRefs = 0);

// Where the pair of an integer key (its digits as the key string) lies in a
// dictionary (d75isdict): `found` when it has one, else `free`, the key
// element of the new pair (0 for a full dictionary, which has to grow).
DictSlot d75dictslotint(const WorkHeap& heap, Handle dictionary, std::int32_t key);

// d75dictput of an integer key at the place `where` that d75dictslotint gave,
// the dictionary unchanged since, for a put that needs no growth (`found` or
// `free` set): the value replaces the pair's, or a new pair takes the key's
// digits. The caller's reference to value passes to the dictionary; status
// is the heap's for a key string that cannot be made (the value is then
// released).
void d75dictputint(WorkHeap& heap, Handle dictionary, std::int32_t key, const DictSlot& where, Handle value,
                   HeapStatus& status);

// Where the pair of a string key given by its bytes lies in a dictionary
// (d75isdict), as d75dictslotint gives it for an integer key. The bytes must
// not lie in a block that the search could move: it makes nothing.
DictSlot d75dictslotbytes(const WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key);

// The value of the pair found at `where` (d75dictslotint, d75dictslotbytes;
// the dictionary unchanged since) replaced by value, as d75dictput replaces
// it: the caller's reference to value passes to the dictionary and the old
// value is released.
void d75dictsetfound(WorkHeap& heap, Handle dictionary, const DictSlot& where, Handle value);

// The element position (odd, 1-based) of the key that equals the key string,
// 0 when absent (or the handle is not a dictionary).
std::int32_t d75dictfind(const WorkHeap& heap, Handle dictionary, Handle key);
