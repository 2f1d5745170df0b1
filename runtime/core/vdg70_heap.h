// vdg70: the work heap. One area of 32-bit words holds every value of a run:
// byte blocks (strings, numbers) and handle blocks (arrays, references,
// slices, dictionaries, statement entries), each with a three-word header
// (length, type, reference count), allocated first fit from a free list kept
// in position order and merged on release. The area grows through RtAlloc
// and never shrinks; handles are word indices, so growth moves nothing that
// a handle names. The value stack and the frame stack are array blocks of
// the same heap; call frames live on the value stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "run_context.h"
#include "talma_assert.h"
#include "vdg70_dictindex.h"
#include "vsp10_moves.h"

// Status of the heap operations; 0 is success. The heap itself sets only
// the named values; the others come from callers and are mapped to
// messages by d72heaperror.
enum class HeapStatus : std::uint8_t {
    ok = 0,
    noArea = 1,     // the area could not be obtained or enlarged
    limit = 2,      // a stack or block would pass its 16-bit count
    intRange = 4,   // integer outside the immediate range
    badIndex = 6,   // index outside the array, slice or frame
    notBlock = 7,   // not a block, or not a handle block
    conversion = 9, // a value that does not convert
    shared = 11,    // a block with more than one reference cannot be resized
};

// Type word of a block; null and integer are what d70info reports for a
// handle that is not a block. Types below 0 are handle blocks.
enum class BlockType : std::int32_t {
    null = 0,
    string = 1,
    number = 2,
    integer = 3,
    array = -1,
    reference = -2,  // variable number, index, second index
    slice = -3,      // the array, first index, last index
    dictionary = -5, // key/value pairs
    statementEntry = -6,
};

constexpr bool d70ishandletype(BlockType type) { return static_cast<std::int32_t>(type) < 0; }

inline constexpr std::int32_t kImmediateOffset = 1073741824; // 2^30
inline constexpr std::int32_t kImmediateMin = -1073741824;
inline constexpr std::int32_t kImmediateMax = 1073741823;
inline constexpr std::int32_t kNotAnInteger = 2147483647; // d70intvalue of a non-integer
inline constexpr std::int32_t kMaxBlockElements = 32767;  // bytes or handles per block
inline constexpr std::int32_t kBlockHeaderBytes = 12;     // a block's length, type and references
inline constexpr std::int32_t kValueStackEntries = 255;
inline constexpr std::int32_t kFrameStackEntries = 40;

std::int32_t d70linkcheck();

// --- inline access to the area ---------------------------------------------------
// Every instruction handler reads types, lengths and reference counts; these
// reads are inline so that each costs a load, not a call.

// Word w of the area, counted from 1; the caller keeps w inside the area.
inline std::int32_t& d70word(WorkHeap& heap, std::int32_t w)
{
    TALMA_ASSERT(w >= 1 && w <= heap.areaSize / 4);
    return reinterpret_cast<std::int32_t*>(heap.area)[w - 1];
}
inline std::int32_t d70word(const WorkHeap& heap, std::int32_t w)
{
    TALMA_ASSERT(w >= 1 && w <= heap.areaSize / 4);
    return reinterpret_cast<const std::int32_t*>(heap.area)[w - 1];
}

// True for a handle that names a block whose header lies inside the area
// (without an area the size is 0, so no handle does).
inline bool d70isblock(const WorkHeap& heap, Handle h)
{
    return h > 0 && static_cast<std::uint32_t>(h) + 2u <= static_cast<std::uint32_t>(heap.areaSize) / 4u;
}

// --- creation ---------------------------------------------------------------

// Sets the heap up over `area` (size bytes, rounded down to a multiple of 4;
// the area must come from RtAlloc, since growth returns it with RtFree), or,
// when area is null, over a new area of size rounded up to 4096. Creates the
// value stack (255 entries) and the frame stack (40). Status noArea when no
// area can be had or a given one is smaller than 8 bytes.
void d70create(WorkHeap& heap, std::byte* area, std::int32_t size, HeapStatus& status);

// The end of a run: releases both stacks and returns the area with RtFree.
void d70destroy(WorkHeap& heap);

// --- integers ---------------------------------------------------------------

// The immediate handle of v, or null with status intRange outside
// -1073741824 .. 1073741823.
inline Handle d70makeint(std::int64_t v, HeapStatus& status)
{
    if (v < kImmediateMin || v > kImmediateMax) {
        status = HeapStatus::intRange;
        return kNullHandle;
    }
    return static_cast<Handle>(v - kImmediateOffset);
}

// The integer of an immediate handle; 2147483647 for any other handle.
constexpr std::int32_t d70intvalue(Handle h) { return h < 0 ? h + kImmediateOffset : kNotAnInteger; }

// --- blocks and references --------------------------------------------------

// A new block of n elements (handles for types below 0, all null; bytes
// otherwise, left as they are), reference count 1. n <= 0 gives null with
// status ok; more than 32767 elements gives null with status limit.
Handle d70alloc(WorkHeap& heap, std::int32_t n, BlockType type, HeapStatus& status);

// d70alloc of a handle block whose first `written` elements the caller
// writes itself before anything else uses the heap: only the elements behind
// them are set to null.
Handle d70allocwritten(WorkHeap& heap, std::int32_t n, std::int32_t written, BlockType type,
                       HeapStatus& status);

// The bytes a block of a payload of `length` bytes takes, its header
// included.
constexpr std::int32_t d70blockbytes(std::int32_t length) { return ((length + 3) & ~3) + kBlockHeaderBytes; }
// First fit's rule: a free block of `size` bytes serves a request of s bytes
// when it holds exactly s or at least s + 8, so that no rest below 8 bytes
// is ever left.
constexpr bool d70fits(std::int32_t size, std::int32_t s) { return size == s || size >= s + 8; }

// True when a new block of n elements would be taken from the front of the
// first free block that can hold a block, without a search or a growth of
// the area: a block made and released at once then leaves the heap as it was.
// Inline: the loop's dictionary reads ask it at every read.
inline bool d70fitsatfront(const WorkHeap& heap, std::int32_t n, BlockType type)
{
    if (!heap.freeIndex || n <= 0 || n > kMaxBlockElements || heap.fitHead == 0) return false;
    const std::int32_t length = d70ishandletype(type) ? 4 * n : n;
    return d70fits(d70word(heap, heap.fitHead), d70blockbytes(length));
}

// True when `blocks` new blocks of n elements, made one after the other,
// would each be taken by first fit from the front of a free block among the
// first few from the first that can hold a block, without a growth of the
// area: made so and released last first, they leave the free blocks, and so
// where every later block goes, as they were.
bool d70fitinfreeblocks(const WorkHeap& heap, std::int32_t n, BlockType type, std::int32_t blocks);

// True when a new block of n elements would be taken without a growth of
// the area, from the front of the first free block that can hold a block or
// by first fit among the next few (d70fitinfreeblocks): made and released
// at once, it leaves the free blocks, and so where every later block goes,
// as they were. (The free blocks are kept in position order and merged on
// release, so without a growth they are always the runs of words that no
// block holds, wherever first fit took the blocks made between.)
// Inline: the loop's dictionary reads ask it at every read.
inline bool d70fitswithoutgrowth(const WorkHeap& heap, std::int32_t n, BlockType type)
{
    if (!heap.freeIndex || n <= 0 || n > kMaxBlockElements || heap.fitHead == 0) return false;
    const std::int32_t length = d70ishandletype(type) ? 4 * n : n;
    return d70fits(d70word(heap, heap.fitHead), d70blockbytes(length)) ||
           d70fitinfreeblocks(heap, n, type, 1);
}

// True when two new blocks made one after the other (n1 elements of type1,
// then n2 of type2) would be taken by first fit among the first few free
// blocks from the first that can hold a block, without a growth of the
// area, the second with what the first leaves of its block: made so and
// released, they leave the free blocks as they were.
bool d70pairfitswithoutgrowth(const WorkHeap& heap, std::int32_t n1, BlockType type1, std::int32_t n2,
                              BlockType type2);

// A new byte block (string or number) holding the first n bytes of source.
Handle d70newvalue(WorkHeap& heap, ConstByteArea source, std::int32_t n, BlockType type, HeapStatus& status);

// Deep copy: null and immediates as they are; byte blocks copied; handle
// blocks copied element by element to every depth.
Handle d70copy(WorkHeap& heap, Handle h, HeapStatus& status);

// One more reference to a block; immediates and null unchanged. Returns h.
inline Handle d70addref(WorkHeap& heap, Handle h)
{
    if (d70isblock(heap, h)) {
        ++d70word(heap, h + 2);
    }
    return h;
}

// h itself when it has one reference, otherwise a deep copy (one reference
// of h released). Immediates and null unchanged.
Handle d70unshare(WorkHeap& heap, Handle h, HeapStatus& status);

// Releases the value held in `variable` (a block with its elements when
// withElements is set) and sets the variable to null. Dropping one of several
// references is done inline; the last one frees the block in d70releaseblock.
void d70releaseblock(WorkHeap& heap, Handle& variable, bool withElements);
inline void d70release(WorkHeap& heap, Handle& variable, bool withElements = true)
{
    const Handle h = variable;
    if (d70isblock(heap, h) && d70word(heap, h + 2) > 1) {
        --d70word(heap, h + 2);
        variable = kNullHandle;
    } else if (h > 0) {
        d70releaseblock(heap, variable, withElements);
    } else {
        variable = kNullHandle;
    }
}

// Releases the variable's value, then stores h in it.
inline void d70assign(WorkHeap& heap, Handle& variable, Handle h)
{
    d70release(heap, variable);
    variable = h;
}

// Sets a variable to null without releasing anything.
inline void d70setnull(Handle& variable) { variable = kNullHandle; }

// Length and type of any handle: a block's length word and type, 4 and
// integer for an immediate, 0 and null for null.
inline void d70info(const WorkHeap& heap, Handle h, std::int32_t& length, BlockType& type)
{
    if (h < 0) {
        length = 4;
        type = BlockType::integer;
    } else if (!d70isblock(heap, h)) {
        length = 0;
        type = BlockType::null;
    } else {
        length = d70word(heap, h);
        type = static_cast<BlockType>(d70word(heap, h + 1));
    }
}

// The type alone, as d70info reports it.
inline BlockType d70type(const WorkHeap& heap, Handle h)
{
    if (h < 0) return BlockType::integer;
    return d70isblock(heap, h) ? static_cast<BlockType>(d70word(heap, h + 1)) : BlockType::null;
}

// The length word of a block (payload bytes, or 4 x elements); 0 otherwise.
inline std::int32_t d70length(const WorkHeap& heap, Handle h)
{
    return d70isblock(heap, h) ? d70word(heap, h) : 0;
}

// The reference count of a block; 0 for null and immediates.
inline std::int32_t d70refcount(const WorkHeap& heap, Handle h)
{
    return d70isblock(heap, h) ? d70word(heap, h + 2) : 0;
}

// Number of elements of a handle block (length / 4); 0 for anything else.
inline std::int32_t d70count(const WorkHeap& heap, Handle h)
{
    return d70isblock(heap, h) && d70word(heap, h + 1) < 0 ? d70word(heap, h) / 4 : 0;
}

// Block h is about to change or to be freed by a path other than the
// dictionary operations: its dictionary index goes. Only a handle block of
// at least kDictIndexMinElements elements can have one, so every other block
// costs a test and no search.
inline void d70dictchanged(const WorkHeap& heap, Handle h)
{
    if (heap.dictIndexes) [[unlikely]] {
        if (d70count(heap, h) >= kDictIndexMinElements) d70dictdrop(heap, h);
    }
}

// Changes the number of elements of the block held in `variable`; the
// variable may receive a new handle. Status shared when the block has more
// than one reference, notBlock when the variable holds no block. A block
// that grows keeps its handle when the free block right behind it has room
// for the growth (the whole free block, or all but at least 8 bytes of it);
// otherwise it moves.
void d70resize(WorkHeap& heap, Handle& variable, std::int32_t n, HeapStatus& status);

// Grows the block h, which has one reference, to n elements without moving
// it: true when the free block right behind it has room (new handle
// elements are null, new bytes left as they are); false, changing nothing,
// otherwise.
bool d70growinplace(WorkHeap& heap, Handle h, std::int32_t n);

// Writes the n bytes of `source` over the byte block h, which has one
// reference, when they take the room it has (the same block size): its
// length becomes n, its type stays. False, changing nothing, otherwise.
bool d70rewritebytes(WorkHeap& heap, Handle h, ConstByteArea source, std::int32_t n);

// True when `target` is h itself or is reached from h through the elements
// of handle blocks: storing h into target would make a cycle.
bool d70reaches(const WorkHeap& heap, Handle h, Handle target);

// --- elements of handle blocks (1-based) -------------------------------------

// Unchecked: the caller guarantees a handle block and 1 <= i <= count.
inline Handle d70element(const WorkHeap& heap, Handle h, std::int32_t i) { return d70word(heap, h + 2 + i); }
// The elements of the handle block h, element i at [i - 1], for many reads
// in a row: valid while the area and the block stay as they are.
inline std::span<const Handle> d70elements(const WorkHeap& heap, Handle h)
{
    return {reinterpret_cast<const Handle*>(heap.area) + h + 2, static_cast<std::size_t>(d70count(heap, h))};
}
inline void d70setelement(WorkHeap& heap, Handle h, std::int32_t i, Handle v)
{
    if (heap.dictIndexes) [[unlikely]]
        d70dictchanged(heap, h);
    d70assign(heap, d70word(heap, h + 2 + i), v);
}

// Checked: status notBlock when h is not a handle block, badIndex when i is
// outside 1 .. count. d70putelement releases the old element,
// d70setnewelement does not.
// Inline: calls read their frames' arrays with it.
inline Handle d70getelement(const WorkHeap& heap, Handle h, std::int32_t i, HeapStatus& status)
{
    if (!d70isblock(heap, h) || d70word(heap, h + 1) >= 0) {
        status = HeapStatus::notBlock;
        return kNullHandle;
    }
    if (i < 1 || i > d70word(heap, h) / 4) {
        status = HeapStatus::badIndex;
        return kNullHandle;
    }
    return d70word(heap, h + 2 + i);
}
void d70putelement(WorkHeap& heap, Handle h, std::int32_t i, Handle v, HeapStatus& status);
void d70setnewelement(WorkHeap& heap, Handle h, std::int32_t i, Handle v, HeapStatus& status);

// --- bytes of byte blocks (1-based positions) --------------------------------
// Every byte copy is a checked move against the block's payload, so a range
// outside the payload stops the process instead of touching a neighbour.

// Status notBlock when h is not a block.
std::uint8_t d70getbyte(const WorkHeap& heap, Handle h, std::int32_t p, HeapStatus& status);
void d70setbyte(WorkHeap& heap, Handle h, std::int32_t p, std::uint8_t byte, HeapStatus& status);

// The payload of a block; valid only until the next operation that may
// allocate. Empty for null and immediates.
inline std::span<unsigned char> d70valueaddr(WorkHeap& heap, Handle h)
{
    if (!d70isblock(heap, h)) return {};
    return {reinterpret_cast<unsigned char*>(heap.area) + 4 * static_cast<std::size_t>(h + 2),
            static_cast<std::size_t>(d70word(heap, h))};
}
inline std::span<const unsigned char> d70valueaddr(const WorkHeap& heap, Handle h)
{
    if (!d70isblock(heap, h)) return {};
    return {reinterpret_cast<const unsigned char*>(heap.area) + 4 * static_cast<std::size_t>(h + 2),
            static_cast<std::size_t>(d70word(heap, h))};
}

// The checked move: n bytes from position fromPos (1-based) of one area to
// toPos of another (or the same). A range outside either area goes to
// s10mv, which stops the process with its report.
inline void d70move(std::span<const unsigned char> from, std::int32_t fromPos, std::span<unsigned char> to,
                    std::int32_t toPos, std::int32_t n)
{
    const auto inside = [n](std::size_t size, std::int32_t p) {
        return p >= 1 && n >= 0 && static_cast<std::int64_t>(p) + n - 1 <= static_cast<std::int64_t>(size);
    };
    if (!inside(from.size(), fromPos) || !inside(to.size(), toPos)) {
        s10mv(from, fromPos, to, toPos, n);
        return;
    }
    if (n > 0) {
        std::memmove(to.data() + (toPos - 1), from.data() + (fromPos - 1), static_cast<std::size_t>(n));
    }
}

// Payload bytes between blocks, or between a block and a buffer. A handle
// that is not a block has no payload: any byte of it fails the check.
inline void d70copybytes(WorkHeap& heap, Handle source, std::int32_t sourcePos, Handle dest,
                         std::int32_t destPos, std::int32_t n)
{
    d70move(d70valueaddr(std::as_const(heap), source), sourcePos, d70valueaddr(heap, dest), destPos, n);
}
inline void d70getbytes(const WorkHeap& heap, Handle h, std::int32_t p, ByteArea buffer,
                        std::int32_t bufferPos, std::int32_t n)
{
    d70move(d70valueaddr(heap, h), p, buffer, bufferPos, n);
}
inline void d70putbytes(WorkHeap& heap, ConstByteArea buffer, std::int32_t bufferPos, Handle h,
                        std::int32_t p, std::int32_t n)
{
    d70move(buffer, bufferPos, d70valueaddr(heap, h), p, n);
}

// The payload transfers under the names their callers use for other buffer
// and pointer types: a span serves every buffer, so each is the same
// operation.
inline constexpr auto& d70newvalue1 = d70newvalue;
inline constexpr auto& d70newvalue2 = d70newvalue;
inline constexpr auto& d70newvalue3 = d70newvalue;
inline constexpr auto& d70newvalue4 = d70newvalue;
inline constexpr auto& d70newvalue5 = d70newvalue;
inline constexpr auto& d70getbytes1 = d70getbytes;
inline constexpr auto& d70getbytes2 = d70getbytes;
inline constexpr auto& d70getbytes3 = d70getbytes;
inline constexpr auto& d70getbytes4 = d70getbytes;
inline constexpr auto& d70getbytes5 = d70getbytes;
// The payload as characters, as bytes, and as unsigned 8-bit values.
inline std::span<char> d70valueaddr1(WorkHeap& heap, Handle h)
{
    const std::span<unsigned char> bytes = d70valueaddr(heap, h);
    return {reinterpret_cast<char*>(bytes.data()), bytes.size()};
}
inline std::span<std::byte> d70valueaddr2(WorkHeap& heap, Handle h)
{
    const std::span<unsigned char> bytes = d70valueaddr(heap, h);
    return {reinterpret_cast<std::byte*>(bytes.data()), bytes.size()};
}
inline std::span<std::uint8_t> d70valueaddr3(WorkHeap& heap, Handle h) { return d70valueaddr(heap, h); }

// 1-based byte position of a block's first payload byte in the area.
constexpr std::int32_t d70bytepos(Handle h) { return 4 * (h + 3) - 3; }

// --- heap stacks ---------------------------------------------------------------

// The word of a stack entry; the entry must exist.
inline std::int32_t& d70entryword(WorkHeap& heap, const HeapStack& stack, std::int32_t n)
{
    // The entries lie inside the stack's own block.
    TALMA_ASSERT(n >= 0 && n < stack.capacity && stack.firstEntry == stack.block + 3);
    TALMA_ASSERT(stack.firstEntry + stack.capacity - 1 <= heap.areaSize / 4);
    return reinterpret_cast<std::int32_t*>(heap.area)[stack.firstEntry + n - 1];
}

// Stores v as the new top entry; a full stack doubles first (up to 32767
// entries; beyond that status limit). The stack is unchanged on failure.
void d70pushgrow(WorkHeap& heap, Handle v, HeapStack& stack, HeapStatus& status);
inline void d70push(WorkHeap& heap, Handle v, HeapStack& stack, HeapStatus& status)
{
    if (stack.top + 1 < stack.capacity) {
        ++stack.top;
        d70entryword(heap, stack, stack.top) = v;
    } else {
        d70pushgrow(heap, v, stack, status);
    }
}

// Moves the top entry into `variable` (the caller owns the reference).
// An empty stack gives null and changes nothing.
inline void d70pop(WorkHeap& heap, Handle& variable, HeapStack& stack)
{
    if (stack.top < 0) {
        variable = kNullHandle;
        return;
    }
    std::int32_t& entry = d70entryword(heap, stack, stack.top);
    variable = entry;
    entry = kNullHandle;
    --stack.top;
}

// The top entry without popping it and without a new reference; null when
// the stack is empty.
void d70top(const WorkHeap& heap, Handle& variable, const HeapStack& stack);

// Pops n entries of the value stack and releases each; n < 1 does nothing.
// Inline: every call's end pops its frame, mostly a few immediates.
inline void d70popn(WorkHeap& heap, std::int32_t n)
{
    for (; n > 0 && heap.valueStack.top >= 0; --n) {
        Handle h = kNullHandle;
        d70pop(heap, h, heap.valueStack);
        d70release(heap, h);
    }
}

// Entry n of a stack (0 = bottom) without a new reference; null outside.
// Inline: every call and its argument counts read frame entries.
inline Handle d70stackentry(const WorkHeap& heap, const HeapStack& stack, std::int32_t n)
{
    if (n < 0 || n > stack.top) return kNullHandle;
    return d70word(heap, stack.firstEntry + n);
}

// --- call frames on the value stack ---------------------------------------------
// Slot n of the current frame is entry frame base + n: slot 0 the argument
// count, slot 1 the program-variable array, slots 2 .. the parameters and
// local variables.

// Slot n exists in the current frame: 0 <= n <= top - frame base.
inline bool d70validslot(const WorkHeap& heap, std::int32_t n)
{
    const HeapStack& vs = heap.valueStack;
    return vs.frameBase >= 0 && n >= 0 && n <= vs.top - vs.frameBase;
}
// The handle in slot n without a new reference; status badIndex unless
// 0 <= n <= top - frame base.
inline Handle d70getlocal(const WorkHeap& heap, std::int32_t n, HeapStatus& status)
{
    if (!d70validslot(heap, n)) {
        status = HeapStatus::badIndex;
        return kNullHandle;
    }
    return d70word(heap, heap.valueStack.firstEntry + heap.valueStack.frameBase + n);
}
// Releases the handle in slot n and stores v (same check).
inline void d70setlocal(WorkHeap& heap, std::int32_t n, Handle v, HeapStatus& status)
{
    if (!d70validslot(heap, n)) {
        status = HeapStatus::badIndex;
        return;
    }
    d70assign(heap, d70word(heap, heap.valueStack.firstEntry + heap.valueStack.frameBase + n), v);
}
// Stores v into slot n without releasing the old handle (same check).
inline void d70setnewlocal(WorkHeap& heap, std::int32_t n, Handle v, HeapStatus& status)
{
    if (!d70validslot(heap, n)) {
        status = HeapStatus::badIndex;
        return;
    }
    d70word(heap, heap.valueStack.firstEntry + heap.valueStack.frameBase + n) = v;
}

// Opens the frame prepared by a call: the frame stack holds the new frame
// base (an integer) and, on top, the caller's item. frameSize counts the
// parameters and local variables (slots 2 ..). Arguments beyond the declared
// parameter count are released; on return paramCount is min(declared, given).
// Inline, its rare cases apart (d70frameenterrest): every call enters a frame.
void d70frameenterrest(WorkHeap& heap, std::int32_t newBase, std::int32_t declared, std::int32_t wantedTop,
                       std::int32_t& paramCount, HeapStatus& status);
inline void d70frameenter(WorkHeap& heap, std::int32_t frameSize, std::int32_t& paramCount,
                          HeapStatus& status)
{
    HeapStack& values = heap.valueStack;
    HeapStack& frames = heap.frameStack;
    if (frames.top < 1) {
        status = HeapStatus::badIndex;
        return;
    }
    std::int32_t& baseEntry = d70entryword(heap, frames, frames.top - 1);
    std::int32_t& itemEntry = d70entryword(heap, frames, frames.top);
    const Handle baseHandle = baseEntry;
    const std::int32_t newBase = d70intvalue(baseHandle);
    // The new frame needs its argument-count slot and its program-variable slot.
    if (baseHandle >= 0 || newBase < 0 || newBase + 1 > values.top) {
        status = HeapStatus::badIndex;
        return;
    }
    // Beneath the caller's item the new base gives way to the old one.
    HeapStatus made = HeapStatus::ok;
    baseEntry = itemEntry;
    itemEntry = d70makeint(values.frameBase, made);
    values.frameBase = newBase;

    const std::int32_t given = values.top - newBase - 1;
    const std::int32_t declared = std::max(paramCount, 0);
    const std::int32_t wantedTop = newBase + 1 + std::max(frameSize, 0);
    if (declared >= given && wantedTop < values.capacity && status == HeapStatus::ok) [[likely]] {
        // Every argument is kept and the stack has room for the new slots:
        // they are set to null in place, as pushes of null would.
        if (values.top < wantedTop) {
            std::fill_n(&d70entryword(heap, values, values.top + 1), wantedTop - values.top, kNullHandle);
            values.top = wantedTop;
        }
        values.savedTop = values.top;
        paramCount = given;
    } else {
        d70frameenterrest(heap, newBase, declared, wantedTop, paramCount, status);
    }
    // The frame holds at least its argument count and its program variables.
    TALMA_ASSERT(status != HeapStatus::ok || values.frameBase + 1 <= values.top);
}
// Ends the current frame: the top value (the result) goes into slot 0,
// every entry above slot 0 is released, the old frame base comes back from
// the frame stack.
void d70frameleave(WorkHeap& heap, HeapStatus& status);
// Pops the top value into slot 0 without releasing what slot 0 held.
void d70frameresult(WorkHeap& heap, HeapStatus& status);

// --- moving elements ---------------------------------------------------------------

// Moves every element of the handle block `from` into the same element of
// `to`, a new handle block at least as large whose elements are still null:
// `to` takes over their references, and no reference count changes. `from`
// is left as a byte block of the same length (its dictionary index dropped),
// so that its holders release it as before and its release frees its words
// without a look at them. For a caller whose own references are the last
// ones to `from`, about to be dropped.
void d70moveelements(WorkHeap& heap, Handle from, Handle to);

// --- consistency check ------------------------------------------------------------

// Walks the area block by block: every free block is on the free list in
// position order, no two free blocks touch, every used block has a known type
// and fits, and the free bytes add up.
struct HeapCheck {
    bool ok = false;
    std::int32_t usedBlocks = 0;
    std::int32_t freeBlocks = 0;
    std::int32_t usedBytes = 0;
    std::int32_t freeBytes = 0;
};
HeapCheck d70checkheap(const WorkHeap& heap);
