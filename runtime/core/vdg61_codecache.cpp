// vdg61: the code cache.
#include "vdg61_codecache.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "message_numbers.h"
#include "rt.h"
#include "vdg72_values.h"
#include "vdg90_exchange.h"
#include "vdg94_catalogexec.h"
#include "vsp10_moves.h"

static_assert(std::is_trivially_copyable_v<CodeSlot> && sizeof(CodeSlot) <= kCodeSlotSize);

CatalogLoader d61catalogloader = &d91getcode;

namespace {

constexpr std::int32_t kAreaStep = 4096;

std::span<unsigned char> areaBytes(CodeCache& cache)
{
    return {reinterpret_cast<unsigned char*>(cache.area), static_cast<std::size_t>(cache.areaSize)};
}

// 0-based byte offset of the k-th slot place of the area.
constexpr std::size_t slotOffset(std::int32_t k) { return static_cast<std::size_t>(k - 1) * kCodeSlotSize; }

// 0-based byte offset of where slot k stands.
constexpr std::size_t placeOffset(const CodeCache& cache, std::int32_t k)
{
    return slotOffset(d61slotplace(cache, k));
}

void writeSlot(CodeCache& cache, std::int32_t k, const CodeSlot& slot)
{
    std::byte* at = cache.area + placeOffset(cache, k);
    std::memset(at, 0, kCodeSlotSize);
    std::memcpy(at, &slot, sizeof slot);
}

// One field of the slot whose bytes start at `slot`.
template <typename T> T fieldAt(const std::byte* slot, std::size_t offset)
{
    T value{};
    std::memcpy(&value, slot + offset, sizeof value);
    return value;
}

std::int32_t lowestSlot(const CodeCache& cache) { return cache.slotCapacity - cache.slotsUsed + 1; }

void setDirectory(CodeCache& cache, std::byte* area, std::int32_t size)
{
    cache.area = area;
    cache.areaSize = size / kCodeSlotSize * kCodeSlotSize;
    cache.areaWords = cache.areaSize / 2;
    cache.slotCapacity = cache.areaSize / kCodeSlotSize;
}

} // namespace

std::int32_t d61linkcheck() { return 219020210; }

bool d61initcache(CodeCache& cache, std::byte* area, std::int32_t size)
{
    cache = CodeCache{};
    if (area == nullptr && size > 0) {
        bool ok = false;
        RtAlloc(size, area, ok);
        if (!ok) return false;
    }
    setDirectory(cache, area, area != nullptr ? std::max(size, 0) : 0);
    return area != nullptr;
}

CodeSlot d61slot(const CodeCache& cache, std::int32_t k)
{
    CodeSlot slot;
    if (k >= 1 && k <= cache.slotCapacity) {
        std::memcpy(&slot, cache.area + placeOffset(cache, k), sizeof slot);
    }
    return slot;
}

std::span<const std::byte, kCodeSlotSize> d61slotbytes(const CodeCache& cache, std::int32_t k)
{
    if (k < 1 || k > cache.slotCapacity) s10caseerror("vdg61", __LINE__);
    return std::span<const std::byte, kCodeSlotSize>(cache.area + placeOffset(cache, k), kCodeSlotSize);
}

bool d61findslot(ExecContext& ec, const ModuleKey& key, const CodeCache& cache, std::int32_t& index)
{
    ++ec.cacheLookups;
    // The names are compared where they stand in the slots, the module's
    // first: it differs most often.
    const auto sameName = [&](std::int32_t k, std::size_t offset, const Name18& name) {
        return std::memcmp(cache.area + placeOffset(cache, k) + offset, name.data(), name.size()) == 0;
    };
    for (std::int32_t k = cache.slotCapacity; k >= lowestSlot(cache); --k) {
        if (sameName(k, offsetof(CodeSlot, module), key.module) &&
            sameName(k, offsetof(CodeSlot, program), key.program) &&
            sameName(k, offsetof(CodeSlot, owner), key.owner)) {
            ++ec.cacheHits;
            index = k;
            return true;
        }
    }
    return false;
}

namespace {

// Exchanges the bytes of two distinct slots, a word at a time: each word of
// the one is read beside the same word of the other before both are written,
// so that no slot goes through a copy of its own.
void swapSlots(std::byte* a, std::byte* b)
{
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    static_assert(kCodeSlotSize % kWord == 0);
    for (std::size_t at = 0; at < kCodeSlotSize; at += kWord) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + at, kWord);
        std::memcpy(&y, b + at, kWord);
        std::memcpy(a + at, &y, kWord);
        std::memcpy(b + at, &x, kWord);
    }
}

// Puts the two top slots' bytes where the slots are, when they were
// exchanged by a note alone: before slots are moved, removed or copied.
void settleSlots(CodeCache& cache)
{
    if (!cache.topPairExchanged) return;
    const std::int32_t top = cache.slotCapacity;
    swapSlots(cache.area + slotOffset(top - 1), cache.area + slotOffset(top));
    cache.topPairExchanged = false;
}

// The bytes of slot `index`, below the two top ones, go to the top as they
// stand and the slots above it one down. Where the two top slots stand
// exchanged, the lower of them (at the top place) goes down to its own place
// below the other, which stays: the exchange is settled by the same move.
// Kept out of line: the calls and returns that exchange the two top slots
// need none of its stack.
[[gnu::noinline]] void rotateToTop(CodeCache& cache, std::int32_t index)
{
    const std::int32_t top = cache.slotCapacity;
    std::array<std::byte, kCodeSlotSize> raw;
    std::memcpy(raw.data(), cache.area + slotOffset(index), raw.size());
    if (cache.topPairExchanged) {
        std::memmove(cache.area + slotOffset(index), cache.area + slotOffset(index + 1),
                     static_cast<std::size_t>(top - 2 - index) * kCodeSlotSize);
        std::memcpy(cache.area + slotOffset(top - 2), cache.area + slotOffset(top), kCodeSlotSize);
        cache.topPairExchanged = false;
    } else {
        std::memmove(cache.area + slotOffset(index), cache.area + slotOffset(index + 1),
                     static_cast<std::size_t>(top - index) * kCodeSlotSize);
    }
    std::memcpy(cache.area + slotOffset(top), raw.data(), raw.size());
}

// Makes slot `index` (one of the used slots) current: the slot moves to the
// top, the others keeping their order, and the run takes it (d61takeslot). The
// fields are read where the slot stands before it moves: the move keeps its
// bytes as they are. Inlined into its callers: every call and return goes
// through it, and a call of its own would cost about as much as its work.
[[gnu::always_inline]] inline void makeSlotCurrent(std::int32_t index, RunContext& rc,
                                                   std::int32_t& paramCount, std::int32_t& frameSize,
                                                   CodeCache& cache)
{
    d61takeslot(cache.area + placeOffset(cache, index), rc, paramCount, frameSize);
    const std::int32_t top = cache.slotCapacity;
    if (index == top - 1) {
        // A call or a return: the two top slots change places, noted
        // instead of moving their bytes.
        cache.topPairExchanged = !cache.topPairExchanged;
    } else if (index != top) {
        rotateToTop(cache, index);
    }
}

} // namespace

bool d61makesecondat(CodeCache& cache, std::uint32_t generation, std::int32_t codePosition)
{
    if (cache.generation != generation || codePosition < 1) return false;
    const std::int32_t top = cache.slotCapacity;
    for (std::int32_t k = top - 2; k >= lowestSlot(cache); --k) {
        if (fieldAt<std::int32_t>(cache.area + slotOffset(k), offsetof(CodeSlot, codePosition)) !=
            codePosition)
            continue;
        // The slots from k + 1 to the one below the top go one down and k
        // takes that one's place; where the two top slots stand exchanged,
        // the one below the top stands at the top place and k goes there.
        std::array<std::byte, kCodeSlotSize> raw;
        std::memcpy(raw.data(), cache.area + slotOffset(k), raw.size());
        std::memmove(cache.area + slotOffset(k), cache.area + slotOffset(k + 1),
                     static_cast<std::size_t>(top - 2 - k) * kCodeSlotSize);
        const std::int32_t second = d61slotplace(cache, top - 1);
        std::memcpy(cache.area + slotOffset(top - 2), cache.area + slotOffset(second), kCodeSlotSize);
        std::memcpy(cache.area + slotOffset(second), raw.data(), raw.size());
        return true;
    }
    return false;
}

bool d61makedeepercurrent(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t codePosition,
                          std::int32_t& paramCount, std::int32_t& frameSize)
{
    for (std::int32_t k = cache.slotCapacity - 2; k >= lowestSlot(cache); --k) {
        if (fieldAt<std::int32_t>(cache.area + slotOffset(k), offsetof(CodeSlot, codePosition)) ==
            codePosition) {
            makeSlotCurrent(k, rc, paramCount, frameSize, cache);
            d61countfound(ec, rc);
            return true;
        }
    }
    return false;
}

void d61makecurrent(const ModuleKey&, std::int32_t index, RunContext& rc, std::int32_t& paramCount,
                    std::int32_t& frameSize, CodeCache& cache)
{
    if (index < lowestSlot(cache) || index > cache.slotCapacity) {
        s10caseerror("vdg61", __LINE__);
    }
    makeSlotCurrent(index, rc, paramCount, frameSize, cache);
}

void d61fillslot(CodeCache& cache, ExecContext&, RunContext&, const ModuleKey& key,
                 const ModuleHeader& header, std::int32_t codePosition, std::int32_t index,
                 std::int32_t codeLength)
{
    if (index != lowestSlot(cache) - 1 || index < 1) {
        s10caseerror("vdg61", __LINE__);
    }
    CodeSlot slot;
    slot.owner = key.owner;
    slot.program = key.program;
    slot.module = key.module;
    slot.codePosition = codePosition;
    slot.codeLength = codeLength;
    slot.entryWord = header.entryOffset + 1;
    slot.paramCount = header.paramCount;
    slot.frameSize = header.frameSize;
    slot.literalUnits = static_cast<std::int16_t>(header.literalUnits & 0xFFFF);
    slot.routineKind = header.routineKind;
    if (header.languageCount > 0) {
        slot.flags = kSlotHasStringTable;
        slot.stringTableOffset = header.codeLength;
    }
    writeSlot(cache, index, slot);
    cache.codeBytesUsed += codeLength;
    ++cache.slotsUsed;
    ++cache.generation;
}

void d61reserve(ExecContext&, std::int32_t length, CodeCache& cache, std::int32_t& codePosition,
                std::int16_t& status)
{
    status = 0;
    const std::int64_t shortfall = static_cast<std::int64_t>(cache.codeBytesUsed) +
                                   static_cast<std::int64_t>(kCodeSlotSize) * cache.slotsUsed + length +
                                   kCodeSlotSize - cache.areaSize;
    if (shortfall <= 0) {
        codePosition = cache.codeBytesUsed + 1;
        return;
    }
    std::int64_t step = std::max(cache.areaSize, kAreaStep);
    if (step < shortfall) {
        step += (shortfall - step + kAreaStep - 1) / kAreaStep * kAreaStep;
    }
    step = (step + kCodeSlotSize - 1) / kCodeSlotSize * kCodeSlotSize;
    const std::int64_t request = (cache.areaSize + step + kAreaStep - 1) / kAreaStep * kAreaStep;
    std::byte* address = nullptr;
    bool ok = false;
    if (request <= std::numeric_limits<std::int32_t>::max() - kAreaStep) {
        RtAlloc(request, address, ok);
    }
    if (ok) {
        settleSlots(cache);
        const std::int32_t oldSize = cache.areaSize;
        const std::int32_t slotBytes = kCodeSlotSize * cache.slotsUsed;
        std::span<unsigned char> fresh(reinterpret_cast<unsigned char*>(address),
                                       static_cast<std::size_t>(request));
        if (oldSize > 0) {
            s10mv(areaBytes(cache), 1, fresh, 1, oldSize);
        }
        RtFree(cache.area);
        const std::int32_t used = cache.slotsUsed;
        const std::int32_t code = cache.codeBytesUsed;
        ++cache.generation;
        setDirectory(cache, address, static_cast<std::int32_t>(request));
        cache.slotsUsed = used;
        cache.codeBytesUsed = code;
        if (slotBytes > 0) {
            s10mvr(fresh, oldSize - slotBytes + 1, fresh, cache.areaSize - slotBytes + 1, slotBytes);
        }
        codePosition = cache.codeBytesUsed + 1;
        return;
    }
    if (static_cast<std::int64_t>(length) + kCodeSlotSize <= cache.areaSize) {
        d61clearcache(cache);
        codePosition = 1;
        return;
    }
    status = msg::kCodeAreaFull;
    codePosition = -1;
}

void d61removeslot(ExecContext& ec, CodeCache& cache, std::int32_t index, bool count)
{
    const std::int32_t lowest = lowestSlot(cache);
    if (index < lowest || index > cache.slotCapacity) {
        return;
    }
    settleSlots(cache);
    const CodeSlot removed = d61slot(cache, index);
    const std::span<unsigned char> bytes = areaBytes(cache);
    const std::int32_t behind = removed.codePosition + removed.codeLength;
    s10mv(bytes, behind, bytes, removed.codePosition, cache.codeBytesUsed - behind + 1);
    cache.codeBytesUsed -= removed.codeLength;
    if (index > lowest) {
        s10mvr(bytes, static_cast<std::int32_t>(slotOffset(lowest)) + 1, bytes,
               static_cast<std::int32_t>(slotOffset(lowest + 1)) + 1, (index - lowest) * kCodeSlotSize);
    }
    --cache.slotsUsed;
    ++cache.generation;
    for (std::int32_t k = lowestSlot(cache); k <= cache.slotCapacity; ++k) {
        CodeSlot slot = d61slot(cache, k);
        if (slot.codePosition > removed.codePosition) {
            slot.codePosition -= removed.codeLength;
            writeSlot(cache, k, slot);
        }
    }
    if (count) ++ec.cacheRemovals;
}

void d61removebykey(ExecContext& ec, CodeCache& cache, const ModuleKey& key)
{
    std::int32_t index = 0;
    if (d61findslot(ec, key, cache, index)) {
        d61removeslot(ec, cache, index, true);
    }
}

void d61clearcache(CodeCache& cache)
{
    cache.slotsUsed = 0;
    cache.codeBytesUsed = 0;
    cache.topPairExchanged = false;
    ++cache.generation;
}

bool d61locateorload(const ModuleKey& key, ExecContext& ec, RunContext& rc, CodeCache& cache,
                     std::int32_t& paramCount, std::int32_t& frameSize, std::int16_t& status)
{
    status = 0;
    std::int32_t index = 0;
    if (d61findslot(ec, key, cache, index)) {
        d61makecurrent(key, index, rc, paramCount, frameSize, cache);
    } else if (ec.noCatalogLoad != 0) {
        status = 100;
    } else {
        ModuleHeader header;
        std::int32_t position = 0;
        std::int32_t length = 0;
        d61catalogloader(key, rc.catalogOwner, ec, cache, rc.environment, header, position, length, status);
        const bool empty = header.format != kModuleFormat || header.codeLength <= 0 || length <= 0;
        if (status != 0 || empty) {
            paramCount = -1;
            frameSize = -1;
            if (status == 0) d72rterror(msg::kInvalidObject, ec, rc);
        } else {
            index = lowestSlot(cache) - 1;
            d61fillslot(cache, ec, rc, key, header, position, index, length);
            d61makecurrent(key, index, rc, paramCount, frameSize, cache);
        }
    }
    if (status < 0) {
        d72rterror(status, ec, rc);
    }
    if (ec.sessionResetSeen != 0) {
        rc.pendingWhenever = 5;
    }
    return ec.sessionResetSeen != 0;
}

void d61reloadcurrent(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t& status)
{
    for (std::int32_t k = lowestSlot(cache); k <= cache.slotCapacity; ++k) {
        if ((d61slot(cache, k).flags & kSlotHasStringTable) != 0) {
            d61removeslot(ec, cache, k, true);
        }
    }
    const std::int32_t offset = rc.ip - rc.codeBase;
    std::int32_t paramCount = 0;
    std::int32_t frameSize = 0;
    d61locateorload(rc.currentModule, ec, rc, cache, paramCount, frameSize, status);
    if (status == 0 && paramCount >= 0) {
        rc.ip = rc.codeBase + offset;
    }
}

std::int16_t d61wrongkind(std::uint8_t expected)
{
    switch (expected) {
    case kKindForm: return msg::kNotAForm;
    case kKindHelpForm: return msg::kNotAHelpForm;
    case kKindFunction: return msg::kNotAFunction;
    case kKindMenu: return msg::kNotAMenu;
    default: return msg::kWrongKind;
    }
}

bool d61checkcallpriv(const ModuleKey& caller, const ModuleKey& callee, ExecContext& ec, RunContext& rc,
                      Name18& catalogOwner, std::int16_t& status, bool start)
{
    constexpr std::int16_t kUnknownResult = -4000;
    status = 0;
    CommonState& cs = *ec.commonState;
    const int session = cs.currentSession;
    const Name18& serverUser = cs.serverUserName[static_cast<std::size_t>(session)];
    const bool own = callee.owner == serverUser;
    if (own || (!start && callee.owner == caller.owner)) {
        if (own) d90setsysdbaname(ec, catalogOwner, cs.catalogOwner[static_cast<std::size_t>(session)]);
    } else {
        Name18 owner = blankName18();
        d94showsysdba(ec, callee.owner, owner, status);
        if (status == kUnknownResult) status = 100;
        if (status == 0) {
            catalogOwner = owner;
            d94selcallpriv(ec, callee.owner, callee.program, catalogOwner, status);
        }
    }
    if (ec.sessionResetSeen != 0) rc.pendingWhenever = 5;
    return ec.sessionResetSeen != 0;
}
