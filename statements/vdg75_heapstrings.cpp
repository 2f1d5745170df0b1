// vdg75: heap string operations and the Dictionary.
#include "vdg75_heapstrings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "vdg72_values.h"
#include "vdg80_builtins.h"
#include "vin32_codetables.h"

namespace {

using Bytes = std::span<const unsigned char>;

// True when the m bytes at a equal those at b; a loop, since the patterns
// searched are mostly a few bytes long, where a call to memcmp costs more.
bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The 8 bytes at p as one word, the byte at p in the low bits.
std::uint64_t eightBytes(const unsigned char* p)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

constexpr std::uint64_t kEveryByteLow7 = 0x7F7F7F7F7F7F7F7F;

// The high bit of every byte of x that is 0, and no other bit.
constexpr std::uint64_t zeroBytes(std::uint64_t x)
{
    return ~(((x & kEveryByteLow7) + kEveryByteLow7) | x | kEveryByteLow7);
}

// 0-based offset of the first occurrence of pattern in text at or after
// offset `from`; -1 when there is none. Eight start offsets are tested at
// once: the text's bytes at them and those m - 1 further on are compared
// with the pattern's first and last byte in two words; an offset where both
// agree is a candidate, whose bytes between are then compared. The offsets
// after the last full eight are tested by eight that overlap those before,
// with the candidates already passed masked out.
std::int64_t findBytes(Bytes text, Bytes pattern, std::size_t from)
{
    const std::size_t m = pattern.size();
    if (m == 0 || text.size() < m || from > text.size() - m) return -1;
    const unsigned char* const t = text.data();
    const unsigned char* const pat = pattern.data();
    const std::size_t starts = text.size() - m + 1; // the offsets a match can start at: 0 .. starts - 1
    if (starts - from < 8) {
        for (std::size_t g = from; g < starts; ++g) {
            if (t[g] == pat[0] && sameBytes(t + g + 1, pat + 1, m - 1)) return static_cast<std::int64_t>(g);
        }
        return -1;
    }
    constexpr std::uint64_t kEveryByteOne = 0x0101010101010101;
    const std::uint64_t firsts = kEveryByteOne * pat[0];
    const std::uint64_t lasts = kEveryByteOne * pat[m - 1];
    // The candidates among offsets g .. g + 7, from the k-th on.
    const auto candidates = [&](std::size_t g, std::size_t k) {
        const std::uint64_t x = (eightBytes(t + g) ^ firsts) | (eightBytes(t + g + m - 1) ^ lasts);
        return zeroBytes(x) & (~std::uint64_t{0} << (8 * k));
    };
    const auto firstMatch = [&](std::size_t g, std::uint64_t found) -> std::int64_t {
        for (; found != 0; found &= found - 1) {
            const std::size_t p = g + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            if (m <= 2 || sameBytes(t + p + 1, pat + 1, m - 2)) return static_cast<std::int64_t>(p);
        }
        return -1;
    };
    std::size_t g = from;
    for (; g + 8 <= starts; g += 8) {
        const std::int64_t p = firstMatch(g, candidates(g, 0));
        if (p >= 0) return p;
    }
    if (g == starts) return -1;
    const std::size_t overlap = starts - 8;
    return firstMatch(overlap, candidates(overlap, g - overlap));
}

// A new string of the bytes; null for no bytes.
Handle newString(WorkHeap& heap, Bytes bytes, HeapStatus& status)
{
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), kMaxStringLength));
    return d70newvalue(heap, bytes, n, BlockType::string, status);
}

BlockType typeOf(const WorkHeap& heap, Handle h) { return d70type(heap, h); }

// The key converted to a string; null when it does not convert (status then
// holds the reason, conversion for a plain failure).
Handle keyString(const CommonState* cs, WorkHeap& heap, Handle key, HeapStatus& status)
{
    return d72convert(cs, heap, key, BlockType::string, status);
}

// A key whose string form needs no conversion: a string (its own bytes) or
// an integer (its value; its digits, as the conversion to a string writes
// them, are written only where they are needed). The bytes of a string lie
// in the heap area and hold until the next allocation.
struct DirectKey {
    std::array<unsigned char, 12> digits{};
    Bytes bytes;
    std::int32_t value = 0;
    bool isString = false;
};

bool directKey(const WorkHeap& heap, Handle key, DirectKey& out)
{
    const BlockType type = typeOf(heap, key);
    if (type == BlockType::string) {
        out.bytes = d70valueaddr(heap, key);
        out.isString = true;
        return true;
    }
    if (type != BlockType::integer) return false;
    out.value = d70intvalue(key);
    return true;
}

// The key's string form: a string's bytes, an integer's digits.
Bytes keyBytes(DirectKey& key)
{
    if (key.isString || !key.bytes.empty()) return key.bytes;
    char* const first = reinterpret_cast<char*>(key.digits.data());
    const auto r = std::to_chars(first, first + key.digits.size(), key.value);
    key.bytes = Bytes(key.digits.data(), static_cast<std::size_t>(r.ptr - first));
    return key.bytes;
}

// The search pair by pair: the element of the first pair whose key equals
// `wanted`, 0 when absent; `where.free` is also set when the pairs end
// before the key is found.
void scanPairs(const WorkHeap& heap, Handle dictionary, Bytes wanted, DictSlot& where)
{
    where = DictSlot{};
    const std::int32_t n = d70count(heap, dictionary);
    for (std::int32_t k = 1; k < n; k += 2) {
        const Handle stored = d70element(heap, dictionary, k);
        if (stored == kNullHandle) {
            where.free = k;
            return;
        }
        if (typeOf(heap, stored) == BlockType::string &&
            d80comparebytes(d70valueaddr(heap, stored), wanted) == CompareResult::equal) {
            where.found = k;
            return;
        }
    }
}

// The pair search through the dictionary's index where one serves it.
void findPair(const WorkHeap& heap, Handle dictionary, Bytes wanted, DictSlot& where)
{
    if (!d70dictlocate(heap, dictionary, wanted, where)) scanPairs(heap, dictionary, wanted, where);
}

// The same for a key that needs no conversion; an integer key's digits are
// written only for a dictionary searched pair by pair.
void findDirect(const WorkHeap& heap, Handle dictionary, DirectKey& key, DictSlot& where)
{
    if (key.isString) {
        findPair(heap, dictionary, key.bytes, where);
    } else if (!d70dictlocateint(heap, dictionary, key.value, where)) {
        scanPairs(heap, dictionary, keyBytes(key), where);
    }
}

// Element i of a dictionary set by the dictionary operations themselves,
// which keep its index in step (every other store drops the index).
void setPairElement(WorkHeap& heap, Handle dictionary, std::int32_t i, Handle v)
{
    d70assign(heap, d70word(heap, dictionary + 2 + i), v);
}

} // namespace

std::int32_t d75linkcheck() { return 219120709; }

// --- strings ----------------------------------------------------------------------------------

void d75changecase(const CommonState* cs, WorkHeap& heap, Handle s, std::int32_t mode)
{
    static const CodeTables defaultTables{};
    const std::uint8_t codeType = cs != nullptr ? cs->codeType : kCodeAscii;
    const CodeTables& tables = cs != nullptr ? cs->codeTables : defaultTables;
    const std::span<unsigned char> bytes = d70valueaddr(heap, s);
    const auto n = static_cast<std::int32_t>(bytes.size());
    if (mode == 0) {
        if (n > 0) i32uppertext(codeType, tables, bytes, 1, bytes, 1, n);
    } else if (mode == 1) {
        if (n > 0) i32lowertext(codeType, tables, bytes, 1, bytes, 1, n);
    } else {
        s10caseerror("vdg75", __LINE__);
    }
}

namespace {

// The bytes first .. first + count - 1 (1-based) that SUBSTR(start, length)
// takes of a string of `size` bytes; count 0 when it takes none.
struct ByteRange {
    std::int32_t first = 1;
    std::int32_t count = 0;
};

ByteRange substringRange(std::int64_t size, std::int32_t start, std::int32_t length)
{
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    const std::int64_t last =
        std::min({static_cast<std::int64_t>(start) + length - 1, size, first + kMaxStringLength - 1});
    if (first > last) return {};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last - first + 1)};
}

// A new string of the range's bytes of s.
Handle copyRange(WorkHeap& heap, Handle s, ByteRange range, HeapStatus& status)
{
    // The block is made first and filled from the source afterwards: making
    // it may move the area.
    const Handle result = d70alloc(heap, range.count, BlockType::string, status);
    if (result == kNullHandle) return kNullHandle;
    d70copybytes(heap, s, range.first, result, 1, range.count);
    return result;
}

} // namespace

Handle d75substring(WorkHeap& heap, Handle s, std::int32_t start, std::int32_t length, HeapStatus& status)
{
    const ByteRange range =
        substringRange(static_cast<std::int64_t>(d70valueaddr(heap, s).size()), start, length);
    if (range.count == 0) return kNullHandle;
    return copyRange(heap, s, range, status);
}

namespace {

// A cut of s (`size` bytes) to the range that keeps s's block: a string the
// caller holds alone, shrunk by 0 or at least 8 bytes, which happens where
// the block lies, so nothing can fail.
bool cutsInPlace(const WorkHeap& heap, Handle s, std::int32_t size, ByteRange range)
{
    const auto round4 = [](std::int64_t n) { return (n + 3) / 4 * 4; };
    return range.count > 0 && d70type(heap, s) == BlockType::string && d70refcount(heap, s) == 1 &&
           round4(size) - round4(range.count) != 4;
}

// d75cutstring's steps; with keepOnFailure, a result block that cannot be
// made leaves s as it was and gives false.
bool cutString(WorkHeap& heap, Handle& s, std::int32_t start, std::int32_t length, HeapStatus& status,
               bool keepOnFailure)
{
    const std::int32_t size = d70length(heap, s);
    const ByteRange range = substringRange(size, start, length);
    if (cutsInPlace(heap, s, size, range)) {
        if (range.first > 1) d70copybytes(heap, s, range.first, s, 1, range.count);
        d70resize(heap, s, range.count, status);
        return true;
    }
    const Handle result = range.count > 0 ? copyRange(heap, s, range, status) : kNullHandle;
    if (keepOnFailure && status != HeapStatus::ok) return false;
    d70release(heap, s);
    s = result;
    return true;
}

} // namespace

void d75cutstring(WorkHeap& heap, Handle& s, std::int32_t start, std::int32_t length, HeapStatus& status)
{
    cutString(heap, s, start, length, status, false);
}

bool d75trycut(WorkHeap& heap, Handle& s, std::int32_t start, std::int32_t length)
{
    HeapStatus status = HeapStatus::ok;
    return cutString(heap, s, start, length, status, true);
}

bool d75cutinto(WorkHeap& heap, Handle s, std::int32_t start, std::int32_t length, Handle target)
{
    // Each handle tested once; the header words are read as they lie.
    if (target == s || !d70isblock(heap, target) || !d70isblock(heap, s)) return false;
    constexpr auto kString = static_cast<std::int32_t>(BlockType::string);
    if (d70word(heap, target + 1) != kString || d70word(heap, target + 2) != 1 ||
        d70word(heap, s + 1) != kString)
        return false;
    const ByteRange range = substringRange(d70word(heap, s), start, length);
    const auto round4 = [](std::int32_t n) { return (n + 3) / 4 * 4; };
    if (range.count == 0 || round4(range.count) != round4(d70word(heap, target))) return false;
    // The length first: the copy writes only inside the block's bytes.
    d70dictchanged(heap, target);
    d70word(heap, target) = range.count;
    d70copybytes(heap, s, range.first, target, 1, range.count);
    return true;
}

Handle d75concat(WorkHeap& heap, Handle first, Handle second, HeapStatus& status)
{
    const std::int32_t a = static_cast<std::int32_t>(d70valueaddr(heap, first).size());
    const std::int32_t b = std::min(static_cast<std::int32_t>(d70valueaddr(heap, second).size()),
                                    kMaxStringLength - std::min(a, kMaxStringLength));
    const std::int32_t n = std::min(a, kMaxStringLength) + b;
    if (n <= 0) return kNullHandle;
    const Handle result = d70alloc(heap, n, BlockType::string, status);
    if (result == kNullHandle) return kNullHandle;
    const std::int32_t fromFirst = std::min(a, kMaxStringLength);
    if (fromFirst > 0) d70copybytes(heap, first, 1, result, 1, fromFirst);
    if (b > 0) d70copybytes(heap, second, 1, result, fromFirst + 1, b);
    return result;
}

std::int32_t d75leadpos(const WorkHeap& heap, Handle s, unsigned char byte)
{
    const Bytes bytes = d70valueaddr(heap, s);
    const auto it = std::find_if(bytes.begin(), bytes.end(), [byte](unsigned char c) { return c != byte; });
    return static_cast<std::int32_t>(it - bytes.begin()) + 1;
}

std::int32_t d75trimmedlen(const WorkHeap& heap, Handle s, unsigned char byte)
{
    const Bytes bytes = d70valueaddr(heap, s);
    std::size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == byte) --n;
    return static_cast<std::int32_t>(n);
}

std::int32_t d75search(const WorkHeap& heap, Handle text, Handle pattern, std::int32_t start)
{
    const Bytes t = d70valueaddr(heap, text);
    const Bytes p = d70valueaddr(heap, pattern);
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= t.size()) return 0;
    const std::int64_t found = findBytes(t, p, from);
    return found < 0 ? 0 : static_cast<std::int32_t>(found + 1);
}

Handle d75replaceall(WorkHeap& heap, Handle source, Handle search, Handle replacement,
                     std::int32_t replacementLength, std::int32_t& count, HeapStatus& status)
{
    count = 0;
    // The heap area may move when the result is allocated, so the pieces are
    // gathered first and the block is made once at the end.
    const Bytes src = d70valueaddr(heap, source);
    const Bytes pat = d70valueaddr(heap, search);
    if (pat.empty() || src.empty()) return d70addref(heap, source);
    const Bytes rep =
        d70valueaddr(heap, replacement)
            .first(static_cast<std::size_t>(std::clamp<std::int64_t>(
                replacementLength, 0, static_cast<std::int64_t>(d70valueaddr(heap, replacement).size()))));
    // Bytes past the longest string can never be part of the result, so
    // appending stops there; the count still covers every match.
    std::vector<unsigned char> out;
    out.reserve(src.size() + (rep.size() > pat.size() ? 10 * (rep.size() - pat.size()) : 0));
    auto append = [&out](Bytes piece) {
        const std::size_t room =
            static_cast<std::size_t>(kMaxStringLength) - std::min<std::size_t>(out.size(), kMaxStringLength);
        const std::size_t n = std::min(room, piece.size());
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::size_t f = 0;
    for (;;) {
        const std::int64_t h = findBytes(src, pat, f);
        if (h < 0) break;
        const auto hit = static_cast<std::size_t>(h);
        append(src.subspan(f, hit - f));
        append(rep);
        ++count;
        f = hit + pat.size();
    }
    append(src.subspan(std::min(f, src.size())));
    return newString(heap, out, status);
}

std::int32_t d75spanset(const WorkHeap& heap, Handle text, const CharSet& set, std::int32_t start)
{
    const Bytes t = d70valueaddr(heap, text);
    const std::int32_t from = std::max(start, 1);
    const auto length = static_cast<std::int32_t>(t.size());
    if (from > length) return start;
    for (std::int32_t p = from; p <= length; ++p) {
        if (!set.test(t[static_cast<std::size_t>(p - 1)])) return p;
    }
    return length + 1;
}

// --- Dictionary ------------------------------------------------------------------------

Handle d75dictnew(WorkHeap& heap, HeapStatus& status)
{
    return d70alloc(heap, kDictionaryStep, BlockType::dictionary, status);
}

std::int32_t d75dictfind(const WorkHeap& heap, Handle dictionary, Handle key)
{
    if (!d75isdict(heap, dictionary)) return 0;
    DictSlot where;
    findPair(heap, dictionary, d70valueaddr(heap, key), where);
    return where.found;
}

namespace {

// The value of the pair found, with a reference added; null when none was.
Handle foundValue(WorkHeap& heap, Handle dictionary, const DictSlot& where)
{
    return where.found == 0 ? kNullHandle : d70addref(heap, d70element(heap, dictionary, where.found + 1));
}

} // namespace

Handle d75dictscanint(WorkHeap& heap, Handle dictionary, std::int32_t key)
{
    DictSlot where;
    DirectKey direct{.digits = {}, .bytes = {}, .value = key, .isString = false};
    scanPairs(heap, dictionary, keyBytes(direct), where);
    return foundValue(heap, dictionary, where);
}

Handle d75dictget(const CommonState* cs, WorkHeap& heap, Handle dictionary, Handle key)
{
    if (key < 0) return d75dictgetint(heap, dictionary, d70intvalue(key));
    if (!d75isdict(heap, dictionary)) return kNullHandle;
    DictSlot where;
    if (DirectKey direct; directKey(heap, key, direct)) {
        findDirect(heap, dictionary, direct, where);
    } else {
        HeapStatus status = HeapStatus::ok;
        Handle k = keyString(cs, heap, key, status);
        if (k == kNullHandle) return kNullHandle;
        findPair(heap, dictionary, d70valueaddr(heap, k), where);
        d70release(heap, k);
    }
    return foundValue(heap, dictionary, where);
}

Handle d75dictgetbytes(WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key)
{
    if (!d75isdict(heap, dictionary)) return kNullHandle;
    DictSlot where;
    findPair(heap, dictionary, key, where);
    return foundValue(heap, dictionary, where);
}

namespace {

// The new pair of key string k (whose reference passes to the dictionary)
// and value at key element `slot`, the first null key; k holds the digits of
// key.value unless key is a string.
void addPair(WorkHeap& heap, Handle dictionary, std::int32_t slot, Handle k, Handle value,
             const DirectKey& key)
{
    setPairElement(heap, dictionary, slot, k);
    setPairElement(heap, dictionary, slot + 1, value);
    if (key.isString) {
        d70dictadded(heap, dictionary, slot);
    } else {
        d70dictaddedint(heap, dictionary, slot, key.value);
    }
}

} // namespace

DictSlot d75dictslotint(const WorkHeap& heap, Handle dictionary, std::int32_t key)
{
    DictSlot where;
    DirectKey direct{.digits = {}, .bytes = {}, .value = key, .isString = false};
    findDirect(heap, dictionary, direct, where);
    return where;
}

DictSlot d75dictslotbytes(const WorkHeap& heap, Handle dictionary, std::span<const unsigned char> key)
{
    DictSlot where;
    findPair(heap, dictionary, key, where);
    return where;
}

void d75dictsetfound(WorkHeap& heap, Handle dictionary, const DictSlot& where, Handle value)
{
    TALMA_ASSERT(where.found != 0);
    setPairElement(heap, dictionary, where.found + 1, value); // releases the old value
}

void d75dictputint(WorkHeap& heap, Handle dictionary, std::int32_t key, const DictSlot& where, Handle value,
                   HeapStatus& status)
{
    TALMA_ASSERT(where.found != 0 || where.free != 0);
    status = HeapStatus::ok;
    if (where.found != 0) {
        d75dictsetfound(heap, dictionary, where, value);
        return;
    }
    DirectKey direct{.digits = {}, .bytes = {}, .value = key, .isString = false};
    const Handle k = newString(heap, keyBytes(direct), status);
    if (k == kNullHandle) {
        d70release(heap, value);
        return;
    }
    addPair(heap, dictionary, where.free, k, value, direct);
}

void d75dictput(const CommonState* cs, WorkHeap& heap, Handle& dictionary, Handle key, Handle value,
                HeapStatus& status, std::int32_t droppedRefs)
{
    status = HeapStatus::ok;
    if (!d75isdict(heap, dictionary)) {
        status = HeapStatus::notBlock;
        d70release(heap, value);
        return;
    }
    // The key's string: made only when a new pair needs it, unless the key
    // has to be converted to be compared at all.
    DirectKey direct;
    Handle k = kNullHandle;
    DictSlot where;
    const bool converted = !directKey(heap, key, direct);
    if (!converted) {
        findDirect(heap, dictionary, direct, where);
    } else {
        k = keyString(cs, heap, key, status);
        if (k == kNullHandle) {
            // A key without a string form stores nothing; only a heap failure
            // is worth a status.
            if (status == HeapStatus::conversion) status = HeapStatus::ok;
            d70release(heap, value);
            return;
        }
        findPair(heap, dictionary, d70valueaddr(heap, k), where);
    }
    if (where.found != 0) {
        setPairElement(heap, dictionary, where.found + 1, value); // releases the old value
        d70release(heap, k);
        return;
    }
    if (k == kNullHandle) {
        k = direct.isString ? d70addref(heap, key) : newString(heap, keyBytes(direct), status);
        if (k == kNullHandle) {
            d70release(heap, value);
            return;
        }
    }
    const std::int32_t n = d70count(heap, dictionary);
    std::int32_t slot = where.free;
    if (slot == 0) {
        // Full: a copy 12 pairs larger. The copy is new, so its elements are
        // written directly; only those behind the pairs start null.
        const Handle grown = d70allocwritten(heap, n + kDictionaryStep, n, BlockType::array, status);
        if (grown == kNullHandle) {
            d70release(heap, k);
            d70release(heap, value);
            return;
        }
        slot = (n % 2 == 0 ? n : n - 1) + 1;
        d70dictmoved(heap, dictionary, grown, slot);
        if (d70refcount(heap, dictionary) == droppedRefs) {
            // The old block goes once the caller drops its references: the
            // copy takes over its elements instead of a reference to each,
            // and the old block is freed without them, which leaves every
            // count as adding and then dropping those references would.
            d70moveelements(heap, dictionary, grown);
        } else {
            for (std::int32_t i = 1; i <= n; ++i) {
                d70word(heap, grown + 2 + i) = d70addref(heap, d70element(heap, dictionary, i));
            }
        }
        dictionary = grown;
    }
    // A converted key's string (a number's, say) is read back by the index.
    if (converted) direct = DirectKey{.digits = {}, .bytes = {}, .value = 0, .isString = true};
    addPair(heap, dictionary, slot, k, value, direct);
}
