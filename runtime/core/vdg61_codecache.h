// vdg61: the code cache. The code of every module a run has used is packed
// from the bottom of one code area; one 88-byte slot per module is kept at
// the top of the area, the top slot being the current module and the others
// below it in the order in which they were last current. A module is found
// newest first, loaded through the catalog loader when it is missing, and
// made current by moving its slot to the top and setting the code base and
// instruction pointer of the run from it. A call or a return, which makes
// the module below the top current, exchanges the two top slots by noting
// it, the bytes staying where they are until slots are moved otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "vdg91_getcode.h"
#include "exec_context.h"
#include "run_context.h"

std::int32_t d61linkcheck();

inline constexpr std::uint8_t kSlotHasStringTable = 0x01;

// One module of the cache.
struct CodeSlot {
    Name18 owner{};
    Name18 program{};
    Name18 module{};
    std::int32_t codePosition = 0; // 1-based byte position of the module in the area
    std::int32_t codeLength = 0;   // bytes of the module in the area
    std::int32_t entryWord = 0;    // 1-based word of the first instruction within the module
    std::int16_t paramCount = 0;
    std::int16_t frameSize = 0;
    std::int16_t literalUnits = 0;
    std::uint8_t routineKind = 0;
    std::uint8_t flags = 0;             // kSlotHasStringTable
    std::int32_t stringTableOffset = 0; // from the module's first byte; 0 when none
};

// The catalog loader that a miss calls; d91getcode, or a stand-in of a test.
using CatalogLoader = void (*)(const ModuleKey&, const Name18&, ExecContext&, CodeCache&,
                               const std::array<char, 4>&, ModuleHeader&, std::int32_t&, std::int32_t&,
                               std::int16_t&);
extern CatalogLoader d61catalogloader;

// The directory over a code area of size bytes (rounded down to a multiple
// of 88), or, when area is null, over a new area from RtAlloc. False when no
// area can be had.
bool d61initcache(CodeCache& cache, std::byte* area, std::int32_t size);

// Slot k (1-based); the current module is slot slotCapacity.
CodeSlot d61slot(const CodeCache& cache, std::int32_t k);

// Where slot k stands in the area, counted as slots from 1: k itself, or,
// while the two top slots are exchanged (a call or a return made the other
// one current without moving bytes), the other one of the two.
constexpr std::int32_t d61slotplace(const CodeCache& cache, std::int32_t k)
{
    const std::int32_t top = cache.slotCapacity;
    return cache.topPairExchanged && k >= top - 1 ? 2 * top - 1 - k : k;
}

// The 88 bytes of slot k as they stand in the area.
std::span<const std::byte, kCodeSlotSize> d61slotbytes(const CodeCache& cache, std::int32_t k);

// The first byte of the top slot where it stands (the cache holds a slot).
inline const std::byte* d61topslot(const CodeCache& cache)
{
    const std::int32_t place = cache.slotCapacity - (cache.topPairExchanged ? 1 : 0);
    return cache.area + static_cast<std::size_t>(place - 1) * kCodeSlotSize;
}

// Makes the module of the key current, loading it from the catalog when it
// is not cached. Status 0, 100 when it is not cached and catalog loading is
// switched off, or the loader's status; a negative status is reported as a
// runtime error, a module without code as 16041 (counts -1). Returns the
// session-reset flag, which also makes exception 5 pending.
bool d61locateorload(const ModuleKey& key, ExecContext& ec, RunContext& rc, CodeCache& cache,
                     std::int32_t& paramCount, std::int32_t& frameSize, std::int16_t& status);

// The code position of the current module (0 with an empty cache): within
// one generation it tells the module apart from every other. Inline: every
// call asks for it.
inline std::int32_t d61currentposition(const CodeCache& cache)
{
    if (cache.slotsUsed < 1) return 0;
    std::int32_t position = 0;
    std::memcpy(&position, d61topslot(cache) + offsetof(CodeSlot, codePosition), sizeof position);
    return position;
}

// The first byte of the slot below the top one where it stands (the cache
// holds two slots): a call's callee or caller while the other one is current.
inline const std::byte* d61secondslot(const CodeCache& cache)
{
    const std::int32_t place = cache.slotCapacity - 1 + (cache.topPairExchanged ? 1 : 0);
    return cache.area + static_cast<std::size_t>(place - 1) * kCodeSlotSize;
}

// Sets the run's string base, code base and instruction pointer from the
// slot whose bytes start at `slot`, reading only the fields the run takes,
// and gives the slot's parameter count and frame size.
[[gnu::always_inline]] inline void d61takeslot(const std::byte* slot, RunContext& rc,
                                               std::int32_t& paramCount, std::int32_t& frameSize)
{
    std::int32_t codePosition = 0;
    std::int32_t entryWord = 0;
    std::int16_t params = 0;
    std::int16_t frame = 0;
    std::memcpy(&codePosition, slot + offsetof(CodeSlot, codePosition), sizeof codePosition);
    std::memcpy(&entryWord, slot + offsetof(CodeSlot, entryWord), sizeof entryWord);
    std::memcpy(&params, slot + offsetof(CodeSlot, paramCount), sizeof params);
    std::memcpy(&frame, slot + offsetof(CodeSlot, frameSize), sizeof frame);
    paramCount = params;
    frameSize = frame;
    rc.stringBase = codePosition - 1;
    rc.codeBase = codePosition / 2;
    rc.ip = entryWord + rc.codeBase;
}

// Counts a module found in the cache as d61locateorload counts it: a look-up
// and a hit, and exception 5 pending after a session reset.
inline void d61countfound(ExecContext& ec, RunContext& rc)
{
    ++ec.cacheLookups;
    ++ec.cacheHits;
    if (ec.sessionResetSeen != 0) rc.pendingWhenever = 5;
}

// d61makecurrentat for a module below the two top slots, which stand where
// they are: made current and counted. False, changing nothing, when no slot
// there holds code at codePosition.
bool d61makedeepercurrent(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t codePosition,
                          std::int32_t& paramCount, std::int32_t& frameSize);

// Makes current the module whose code starts at codePosition, found by that
// position alone, as d61locateorload does with its key: valid while the
// cache's generation is still `generation`. False, changing nothing, when it
// changed or no such module is cached. A call's callee and, after its
// return, its caller stand in one of the two top slots (the top one itself
// for a routine calling itself): those are looked at first, where they
// stand, here inline, since every call and return asks.
[[gnu::always_inline]] inline bool d61makecurrentat(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                                    std::uint32_t generation, std::int32_t codePosition,
                                                    std::int32_t& paramCount, std::int32_t& frameSize)
{
    if (cache.generation != generation || codePosition < 1) return false;
    const std::int32_t top = cache.slotCapacity;
    const std::int32_t exchanged = cache.topPairExchanged ? 1 : 0;
    const auto slotAt = [&](std::int32_t place) {
        return cache.area + static_cast<std::size_t>(place - 1) * kCodeSlotSize;
    };
    const auto positionAt = [&](std::int32_t place) {
        std::int32_t position = 0;
        std::memcpy(&position, slotAt(place) + offsetof(CodeSlot, codePosition), sizeof position);
        return position;
    };
    const std::int32_t topPlace = top - exchanged;
    const std::int32_t belowPlace = top - 1 + exchanged;
    if (cache.slotsUsed >= 1 && positionAt(topPlace) == codePosition) {
        d61takeslot(slotAt(topPlace), rc, paramCount, frameSize);
    } else if (cache.slotsUsed >= 2 && positionAt(belowPlace) == codePosition) {
        d61takeslot(slotAt(belowPlace), rc, paramCount, frameSize);
        cache.topPairExchanged = exchanged == 0;
    } else {
        return d61makedeepercurrent(ec, rc, cache, codePosition, paramCount, frameSize);
    }
    d61countfound(ec, rc);
    return true;
}

// The slot of the code at codePosition, below the two top ones, moved to
// the place below the top one, the slots between one down, the others as
// they stand: the order a call of that code and the return from it leave,
// the callee made current and then its caller. Nothing is counted. False,
// changing nothing, when the generation is no longer `generation` or no
// slot there holds that code.
bool d61makesecondat(CodeCache& cache, std::uint32_t generation, std::int32_t codePosition);

// Searches the used slots newest first for owner, program and module.
bool d61findslot(ExecContext& ec, const ModuleKey& key, const CodeCache& cache, std::int32_t& index);

// Moves slot index to the top and sets the string base, code base and
// instruction pointer of the run from it.
void d61makecurrent(const ModuleKey& key, std::int32_t index, RunContext& rc, std::int32_t& paramCount,
                    std::int32_t& frameSize, CodeCache& cache);

// Writes slot index (just below the used slots) for a module placed at
// codePosition and counts its code and the slot. The loader hands the code
// over already converted to this machine's byte order and character code.
void d61fillslot(CodeCache& cache, ExecContext& ec, RunContext& rc, const ModuleKey& key,
                 const ModuleHeader& header, std::int32_t codePosition, std::int32_t index,
                 std::int32_t codeLength);

// Makes room for a module of length bytes and gives the position for its
// code: by growing the area, or, when the area cannot grow, by clearing the
// cache; status 16026 (position -1) when the module fits neither way.
void d61reserve(ExecContext& ec, std::int32_t length, CodeCache& cache, std::int32_t& codePosition,
                std::int16_t& status);

// Removes slot index and its code; counts the removal when count is set.
void d61removeslot(ExecContext& ec, CodeCache& cache, std::int32_t index, bool count);
void d61removebykey(ExecContext& ec, CodeCache& cache, const ModuleKey& key);
void d61clearcache(CodeCache& cache);

// After a change of the user's language: drops the modules with string
// tables and makes the current module current again (reloading it), the
// instruction pointer keeping its distance from the code base.
void d61reloadcurrent(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t& status);

// The message of a module that is not of the expected routine kind:
// expected 1 16052, 7 16053, 8 16051, 13 16054, any other 16050.
std::int16_t d61wrongkind(std::uint8_t expected);

// 0 when the current module has the expected routine kind, else the message
// of d61wrongkind. Inline: every call checks it.
inline std::int16_t d61checkkind(const CodeCache& cache, std::uint8_t expected)
{
    if (cache.slotsUsed > 0) {
        std::uint8_t kind = 0;
        std::memcpy(&kind, d61topslot(cache) + offsetof(CodeSlot, routineKind), sizeof kind);
        if (kind == expected) return 0;
    }
    return d61wrongkind(expected);
}

// The call privilege of a module of the callee's program, before it is run
// (start set: the run's first module) or called. No query when the callee's
// owner is the session's server user (the catalog owner then becomes the
// session's), or, for a call, the caller's owner; otherwise SHOW SYSDBA of
// the callee's owner gives the catalog owner, in whose SYSKELTCALL a row for
// the callee's owner and program permits the call. Status 0 permitted, 100
// not permitted or an unknown owner, or an SQL return code. Returns the
// session-reset flag, which also makes exception 5 pending.
bool d61checkcallpriv(const ModuleKey& caller, const ModuleKey& callee, ExecContext& ec, RunContext& rc,
                      Name18& catalogOwner, std::int16_t& status, bool start);
