// vsp32: lengths, searches and comparisons of byte strings.
#include "vsp32_bytestrings.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

using Bytes = std::span<const unsigned char>;

// Measures, searches, compares and joins byte strings, each given as an area with a 1-based
// position and a length. The measuring and comparing functions first cut their range to the area
// with piece and then work on the resulting span through a few shared helpers. s32concat and
// s32extract hand their ranges to s10mv instead. Nothing is kept between calls.
constexpr std::int32_t kLinkCheckValue = 917990621;
// A value led by this byte has no order, not even against another such value.
constexpr unsigned char kUndefined = 0xFF;

// The part of start .. start + length - 1 that lies inside the area.
Bytes piece(ConstByteArea area, std::int32_t start, std::int32_t length)
{
    // Testing start against the size first keeps the subtraction below from wrapping. Six bytes
    // from position 4 of an 8-byte area give the 5 that are left.
    if (length < 1 || start < 1 || static_cast<std::size_t>(start) > area.size()) {
        return {};
    }
    const std::size_t from = static_cast<std::size_t>(start - 1);
    return area.subspan(from, std::min<std::size_t>(static_cast<std::size_t>(length), area.size() - from));
}

std::int32_t trimmed(Bytes bytes, unsigned char fill)
{
    // Searches backward; the distance from the hit to rend is the length kept. AB with two
    // trailing blanks gives 2, and a text of nothing but fill gives 0.
    const auto last =
        std::find_if(bytes.rbegin(), bytes.rend(), [fill](unsigned char b) { return b != fill; });
    return static_cast<std::int32_t>(bytes.rend() - last);
}

std::int32_t before(Bytes bytes, unsigned char byte, std::int32_t notFound)
{
    const auto it = std::find(bytes.begin(), bytes.end(), byte);
    // The callers pass the length asked for, not the cut one: a failed search over 10 bytes of a
    // 4-byte text returns 10.
    return it == bytes.end() ? notFound : static_cast<std::int32_t>(it - bytes.begin());
}

bool allEqual(Bytes bytes, unsigned char value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](unsigned char b) { return b == value; });
}

// Compares the common part; less, equal or greater of its first difference.
CompareResult commonPart(Bytes a, Bytes b)
{
    const std::size_t n = std::min(a.size(), b.size());
    // memcmp orders by unsigned byte value; it is skipped for n = 0 because an empty span may hold
    // a null pointer.
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c < 0 ? CompareResult::less : c > 0 ? CompareResult::greater : CompareResult::equal;
}

} // namespace

std::int32_t s32linkcheck() { return kLinkCheckValue; }

std::int32_t s32trimmedlen(ConstByteArea text, unsigned char fill, std::int32_t length)
{
    return trimmed(piece(text, 1, length), fill);
}

std::int32_t s32trimmedlenat(ConstByteArea text, unsigned char fill, std::int32_t start, std::int32_t length)
{
    return trimmed(piece(text, start, length), fill);
}

std::int32_t s32lenbefore(ConstByteArea text, unsigned char byte, std::int32_t length)
{
    return before(piece(text, 1, length), byte, length);
}

std::int32_t s32lenbeforeat(ConstByteArea text, unsigned char byte, std::int32_t start, std::int32_t count)
{
    return before(piece(text, start, count), byte, count);
}

bool s32equalat(ConstByteArea pattern, ConstByteArea text, std::int32_t position, std::int32_t length)
{
    if (length < 1) {
        return true;
    }
    const Bytes p = piece(pattern, 1, length);
    const Bytes t = piece(text, position, length);
    // A range cut short by either area is a mismatch, even if the bytes that exist agree.
    return static_cast<std::int32_t>(p.size()) == length && p.size() == t.size() &&
           std::equal(p.begin(), p.end(), t.begin());
}

CompareResult s32bytescompare(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                              ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen)
{
    const Bytes a = piece(first, firstPos, firstLen);
    const Bytes b = piece(second, secondPos, secondLen);
    const CompareResult common = commonPart(a, b);
    if (common != CompareResult::equal || a.size() == b.size()) {
        return common;
    }
    if (a.size() > b.size()) {
        // Hex 41 00 00 against 41 is equal, but 41 00 01 against 41 is greater.
        return allEqual(a.subspan(b.size()), 0) ? CompareResult::equal : CompareResult::greater;
    }
    return allEqual(b.subspan(a.size()), 0) ? CompareResult::equal : CompareResult::less;
}

CompareResult s32bytescomparelex(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                                 ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen)
{
    const Bytes a = piece(first, firstPos, firstLen);
    const Bytes b = piece(second, secondPos, secondLen);
    const CompareResult common = commonPart(a, b);
    if (common != CompareResult::equal || a.size() == b.size()) {
        return common;
    }
    // Here a surplus zero byte does count: hex 41 00 is greater than 41.
    return a.size() < b.size() ? CompareResult::less : CompareResult::greater;
}

CompareResult s32valuecompare(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                              ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen)
{
    const Bytes a = piece(first, firstPos, firstLen);
    const Bytes b = piece(second, secondPos, secondLen);
    if (a.empty() || b.empty() || a[0] == kUndefined || b[0] == kUndefined) {
        return CompareResult::notComparable;
    }
    // Only the first value's define byte pads; the second's is tested for kUndefined and otherwise
    // ignored.
    const unsigned char fill = a[0];
    const Bytes x = a.subspan(1);
    const Bytes y = b.subspan(1);
    const std::size_t n = std::min(x.size(), y.size());
    const auto diff = std::mismatch(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
    if (diff.first != x.begin() + static_cast<std::ptrdiff_t>(n)) {
        const std::size_t i = static_cast<std::size_t>(diff.first - x.begin());
        const bool firstLarger = x[i] > y[i];
        const unsigned char larger = firstLarger ? x[i] : y[i];
        bool largerIsGreater = true;
        // With a blank as fill, A and two blanks against A and hex 09 differ at a blank, the
        // larger byte. Only blanks follow it, so the first text has ended there and is less. With
        // a B behind that blank it would be greater.
        if (larger == fill) {
            // A fill byte stands for the end of the text unless more follows.
            largerIsGreater = !allEqual((firstLarger ? x : y).subspan(i), fill);
        }
        return firstLarger == largerIsGreater ? CompareResult::greater : CompareResult::less;
    }
    if (x.size() == y.size()) {
        return CompareResult::equal;
    }
    if (x.size() > y.size()) {
        return allEqual(x.subspan(n), fill) ? CompareResult::equal : CompareResult::greater;
    }
    if (y.size() > x.size()) {
        return allEqual(y.subspan(n), fill) ? CompareResult::equal : CompareResult::less;
    }
    s10caseerror("vsp32", 2231);
}

std::int32_t s32concat(ConstByteArea first, std::int32_t firstPos, std::int32_t firstLen,
                       ConstByteArea second, std::int32_t secondPos, std::int32_t secondLen, ByteArea dest)
{
    // Even a larger destination is held to 8280 bytes, so the moves are checked against that
    // limit.
    const ByteArea area = dest.first(std::min(dest.size(), static_cast<std::size_t>(kConcatAreaSize)));
    s10mv(first, firstPos, area, 1, firstLen, MoveName::s10mv1);
    // With pieces of 3 and 4 bytes the second goes to position 4, and 7 is returned.
    s10mv(second, secondPos, area, firstLen + 1, secondLen, MoveName::s10mv1);
    return firstLen + secondLen;
}

std::int32_t s32extract(ConstByteArea text, std::int32_t end, std::int32_t position, std::int32_t length,
                        ByteArea dest, std::int32_t destPos)
{
    // Position 5 with end 9 gives 5 bytes; with end 3 the sum is -1 and is raised to 0.
    if (length < 0) length = std::max(end - position + 1, 0);
    s10mv(text, position, dest, destPos, length, MoveName::s10mv1);
    return length;
}

bool s32nameequals(ConstByteArea name, ConstByteArea text, std::int32_t position, std::int32_t wordLength)
{
    if (wordLength < 1 || wordLength > kShortNameLength || name.size() < kShortNameLength) return false;
    const Bytes word = piece(text, position, wordLength);
    if (static_cast<std::int32_t>(word.size()) != wordLength) return false;
    if (!std::equal(word.begin(), word.end(), name.begin())) return false;
    // Looks at the byte just behind the word, so TAB does not match the name TABLE. A word of 12
    // bytes has no such byte to look at.
    return wordLength == kShortNameLength || name[static_cast<std::size_t>(wordLength)] == ' ';
}

std::int32_t s32skipbyte(ConstByteArea text, std::int32_t length, std::int32_t start, unsigned char byte)
{
    const std::int64_t last = std::min<std::int64_t>(length, static_cast<std::int64_t>(text.size()));
    // The 64-bit position keeps start + 1 from overflowing, and a negative start begins at
    // position 1. If the text ends before length, the result on failure is still length + 1.
    for (std::int64_t p = std::max<std::int64_t>(std::int64_t{start} + 1, 1); p <= last; ++p) {
        if (text[static_cast<std::size_t>(p - 1)] != byte) return static_cast<std::int32_t>(p);
    }
    return length + 1;
}
