// vdg80: logic, comparisons, type tests, string built-ins, system values,
// the statement marker and the clearing of the result slots.
#include "vdg80_builtins.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "message_numbers.h"
#include "rt.h"
#include "vdg56_trace.h"
#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg75_heapstrings.h"
#include "vdg80_datetimeformats.h"
#include "vin40_numbermasks.h"
#include "vsp43_like.h"
#include "vsp44_numparse.h"

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::int16_t kMaskTextMax = 250; // characters of a mask text, and its buffer
constexpr std::int32_t kSplitMaxElements = 255;

BlockType typeOf(const WorkHeap& heap, Handle h) { return d70type(heap, h); }

// The count that the replacement and split built-ins leave for system
// value 39.
std::int16_t& countField(RunContext& rc) { return rc.statementWord5; }

// A string operand: the handle (owned) and its bytes; no string when the
// value was null, an array or did not convert.
struct StrOperand {
    Handle h = kNullHandle;
    std::int32_t length = 0;
    bool ok = false;
};

StrOperand popStr(ExecContext& ec, RunContext& rc)
{
    StrOperand s;
    s.ok = d72popstring(ec, rc, s.h, s.length);
    return s;
}

// Pops an integer (converted); nullopt when it does not convert.
std::optional<std::int32_t> popInt(ExecContext& ec, RunContext& rc)
{
    std::int32_t v = 0;
    if (!d72popintconv(ec, rc, v)) return std::nullopt;
    return v;
}

// The first character of a string operand; nullopt when it is no string.
std::optional<unsigned char> popFirstChar(ExecContext& ec, RunContext& rc)
{
    StrOperand s = popStr(ec, rc);
    std::optional<unsigned char> c;
    if (s.ok) c = d70valueaddr(rc, s.h)[0];
    d70release(rc, s.h);
    return c;
}

// Pushes a new string of the bytes (null for none), cut at the longest string.
void pushBytes(ExecContext& ec, RunContext& rc, Bytes bytes)
{
    HeapStatus status = HeapStatus::ok;
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), kMaxStringLength));
    Handle h = d70newvalue(rc, bytes, n, BlockType::string, status);
    if (!d72pushchecked(ec, rc, h, status)) d70release(rc, h);
}

// Pushes a handle the handler made; released when the push fails.
void pushMade(ExecContext& ec, RunContext& rc, Handle h, HeapStatus status)
{
    if (!d72pushchecked(ec, rc, h, status)) d70release(rc, h);
}

std::vector<unsigned char> bytesOf(const WorkHeap& heap, Handle h)
{
    const Bytes b = d70valueaddr(heap, h);
    return {b.begin(), b.end()};
}

// A name field pushed without its trailing blanks (an all-blank name as null).
void pushName(ExecContext& ec, RunContext& rc, std::span<const char> name)
{
    std::size_t n = name.size();
    while (n > 0 && name[n - 1] == ' ') --n;
    d72pushfield(ec, rc, name, static_cast<std::int32_t>(n));
}

// The truth of comparison subop (= to <=) for a comparison's result.
bool compareTruth(std::uint8_t subop, CompareResult c)
{
    switch (subop) {
    case opSub(Op::CompareEq): return c == CompareResult::equal;
    case opSub(Op::CompareNe): return c != CompareResult::equal;
    case opSub(Op::CompareGt): return c == CompareResult::greater;
    case opSub(Op::CompareGe): return c == CompareResult::greater || c == CompareResult::equal;
    case opSub(Op::CompareLt): return c == CompareResult::less;
    case opSub(Op::CompareLe): return c == CompareResult::less || c == CompareResult::equal;
    default: return false;
    }
}

} // namespace

// --- comparisons ---------------------------------------------------------------------

CompareResult d80comparevalues(ExecContext& ec, RunContext& rc, Handle& left, Handle& right)
{
    if (left == right) return left == kNullHandle ? CompareResult::notComparable : CompareResult::equal;
    BlockType type = typeOf(rc, left);
    if (type != typeOf(rc, right)) type = d72unifytypes(ec, rc, left, right);
    if (typeOf(rc, left) != typeOf(rc, right)) return CompareResult::notComparable;
    switch (type) {
    case BlockType::string: return d80comparestrings(rc, left, right);
    case BlockType::number: {
        // The DbNumber layout is order-preserving over its stored bytes.
        std::array<unsigned char, kDbNumberBytes> a{};
        std::array<unsigned char, kDbNumberBytes> b{};
        const Bytes l = d70valueaddr(rc, left);
        const Bytes r = d70valueaddr(rc, right);
        std::copy_n(l.begin(), std::min<std::size_t>(l.size(), a.size()), a.begin());
        std::copy_n(r.begin(), std::min<std::size_t>(r.size(), b.size()), b.begin());
        return a < b ? CompareResult::less : (a == b ? CompareResult::equal : CompareResult::greater);
    }
    case BlockType::integer: {
        const std::int32_t a = d70intvalue(left);
        const std::int32_t b = d70intvalue(right);
        return a < b ? CompareResult::less : (a == b ? CompareResult::equal : CompareResult::greater);
    }
    default: return CompareResult::notComparable;
    }
}

namespace {

// --- type tests ----------------------------------------------------------------------

bool allBytes(Bytes bytes, bool (*accept)(unsigned char))
{
    return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), accept);
}

bool isLetterOrBlank(unsigned char c) { return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isBlank(unsigned char c) { return c == ' '; }

// x fits FIXED(p, s): the operands p (top), s, x.
bool fitsFixed(ExecContext& ec, RunContext& rc)
{
    const std::optional<std::int32_t> p = popInt(ec, rc);
    const std::optional<std::int32_t> s = popInt(ec, rc);
    DbNumber x;
    const bool haveX = d72popnumber(ec, rc, x);
    if (!p || !s || !haveX) return false;
    int digits = 0;
    int fraction = 0;
    int bytes = 0;
    s44numprecision(x.bytes, 1, kDbNumberBytes, digits, fraction, bytes);
    if (fraction < 0) return false;
    return digits - fraction <= *p - *s && fraction <= *s;
}

// A double-byte segment: the terminal's shift characters around byte pairs.
// The terminal description does not offer double-byte text yet, so no
// string is one.
bool isDoubleByteSegment(RunContext& rc)
{
    Handle h = d72popvalue(rc);
    d70release(rc, h);
    return false;
}

FieldFlagTest& fieldFlagTest()
{
    static FieldFlagTest test = nullptr;
    return test;
}

bool typeTest(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::TypeTestFieldFlag): {
        // The forms runtime's field table answers for the kept reference.
        const FieldFlagTest test = fieldFlagTest();
        const auto [variable, index] = rc.referenceRegister;
        return test != nullptr && variable != 0 && test(rc, variable, index);
    }
    case opSub(Op::TypeTestAlpha):
    case opSub(Op::TypeTestBlank): {
        StrOperand s = popStr(ec, rc);
        const bool r = s.ok && allBytes(d70valueaddr(rc, s.h),
                                        subop == opSub(Op::TypeTestAlpha) ? isLetterOrBlank : isBlank);
        d70release(rc, s.h);
        return r;
    }
    case opSub(Op::TypeTestNumeric): {
        Handle h = d72popvalue(rc);
        HeapStatus status = HeapStatus::ok;
        d72convertinplace(ec.commonState, rc, h, BlockType::number, status);
        if (status != HeapStatus::ok && status != HeapStatus::conversion) d72heaperror(ec, rc, status);
        const bool r = h != kNullHandle;
        d70release(rc, h);
        return r;
    }
    case opSub(Op::TypeTestNull): {
        Handle h = d72popvalue(rc);
        const bool r = h == kNullHandle;
        d70release(rc, h);
        return r;
    }
    case opSub(Op::TypeTestValidTime): return d80validdatetime(ec, rc, DatePart::Time);
    case opSub(Op::TypeTestValidDate): return d80validdatetime(ec, rc, DatePart::Date);
    case opSub(Op::TypeTestFixed): return fitsFixed(ec, rc);
    case opSub(Op::TypeTestDbcs): return isDoubleByteSegment(rc);
    default: return false; // 10 to 14 test nothing this system keeps
    }
}

// --- string built-ins -------------------------------------------------------------------

// The top n entries of the value stack, the lowest first; empty when the
// stack holds fewer. Valid until the next operation that may allocate.
std::span<Handle> topEntries(RunContext& rc, std::int32_t n)
{
    HeapStack& stack = rc.valueStack;
    if (stack.top + 1 < n) return {};
    return {&d70entryword(rc, stack, stack.top - n + 1), static_cast<std::size_t>(n)};
}

bool isStringBlock(const WorkHeap& heap, Handle h) { return h > 0 && d70type(heap, h) == BlockType::string; }

// Replaces the top n entries, whose references the caller has taken over,
// by one value. Found again here: what the caller did may have moved the area.
void replaceEntries(RunContext& rc, std::int32_t n, Handle value)
{
    const std::span<Handle> e = topEntries(rc, n);
    e[0] = value;
    std::fill(e.begin() + 1, e.end(), kNullHandle);
    rc.valueStack.top -= n - 1;
}

// SUBSTR(s, start, length) when s is a string and start and length are
// integers, taken where they lie: the general path's steps without the
// conversions, which these operands do not need. False, having changed
// nothing, for other operands or when the result's block cannot be had.
bool substringQuick(RunContext& rc)
{
    const std::span<Handle> e = topEntries(rc, 3);
    if (e.empty() || e[1] >= 0 || e[2] >= 0 || !isStringBlock(rc, e[0])) return false;
    Handle s = e[0];
    if (!d75trycut(rc, s, d70intvalue(e[1]), d70intvalue(e[2]))) return false;
    replaceEntries(rc, 3, s);
    return true;
}

// INDEX(text, pattern, start) when text and pattern are strings and start
// an integer: searched where they lie, the position (or null) replacing the
// operands. False, having changed nothing, for other operands.
bool indexQuick(RunContext& rc)
{
    const std::span<Handle> e = topEntries(rc, 3);
    if (e.empty() || e[2] >= 0 || !isStringBlock(rc, e[0]) || !isStringBlock(rc, e[1])) return false;
    const std::int32_t start = std::max(d70intvalue(e[2]), 1);
    Handle text = e[0];
    Handle pattern = e[1];
    const std::int32_t at = d75search(rc, text, pattern, start);
    d70release(rc, pattern);
    d70release(rc, text);
    // Positions lie far inside the immediate range.
    replaceEntries(rc, 3, at > 0 ? at - kImmediateOffset : kNullHandle);
    return true;
}

// LENGTH of a string or of null; false, having changed nothing, for other
// values, which may need a conversion.
bool lengthQuick(RunContext& rc)
{
    const std::span<Handle> e = topEntries(rc, 1);
    if (e.empty() || (e[0] != kNullHandle && !isStringBlock(rc, e[0]))) return false;
    Handle h = e[0];
    const std::int32_t n = d70length(rc, h);
    d70release(rc, h);
    replaceEntries(rc, 1, n - kImmediateOffset);
    return true;
}

// The string form of the immediate integer h, its decimal digits as its
// conversion makes them, into `digits`; their count.
using IntegerDigits = std::array<char, 12>;
[[gnu::always_inline]] inline std::int32_t integerDigits(Handle h, IntegerDigits& digits)
{
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), d70intvalue(h));
    return static_cast<std::int32_t>(r.ptr - digits.data());
}

// One operand of a concatenation: a string block, or the digits of an
// immediate integer, which need no block of their own.
struct ConcatPiece {
    StrOperand s;
    bool inDigits = false;
    IntegerDigits digits; // written only for an integer
};

void popConcatPiece(ExecContext& ec, RunContext& rc, ConcatPiece& piece)
{
    const HeapStack& stack = rc.valueStack;
    if (stack.top >= 0 && d70stackentry(rc, stack, stack.top) < 0) {
        piece.s.ok = true;
        piece.s.length = integerDigits(d72popvalue(rc), piece.digits);
        piece.inDigits = true;
        return;
    }
    piece.s = popStr(ec, rc);
}

// A concatenation's operand that needs no conversion: the bytes of a string
// block, or the digits of an immediate integer.
struct QuickPiece {
    IntegerDigits digits;
    std::int32_t length = 0;
    bool block = false;
};

bool quickPiece(const WorkHeap& heap, Handle h, QuickPiece& piece)
{
    if (h < 0) {
        piece.length = integerDigits(h, piece.digits);
        return true;
    }
    if (!isStringBlock(heap, h)) return false;
    piece.length = d70length(heap, h);
    piece.block = true;
    return true;
}

// The bytes of the piece of handle h: its block's, or its digits.
Bytes pieceBytes(const WorkHeap& heap, const QuickPiece& piece, Handle h)
{
    return piece.block
               ? d70valueaddr(heap, h)
               : Bytes(reinterpret_cast<const unsigned char*>(piece.digits.data()), piece.digits.size());
}

// Writes n bytes of the piece (of handle h) into r from position at.
void putPiece(WorkHeap& heap, const QuickPiece& piece, Handle h, Handle r, std::int32_t at, std::int32_t n)
{
    d70move(pieceBytes(heap, piece, h), 1, d70valueaddr(heap, r), at, n);
}

// 1 and 24: the values' string forms joined in popping order, cut at the
// longest string. The result is sized once; a first operand nobody else holds
// is extended where it lies instead of being copied.
void concatValues(ExecContext& ec, RunContext& rc, std::int32_t count)
{
    constexpr std::size_t kFew = 4;
    std::array<ConcatPiece, kFew> few;
    std::vector<ConcatPiece> many;
    std::span<ConcatPiece> operands;
    if (static_cast<std::size_t>(count) <= kFew) {
        operands = std::span(few).first(static_cast<std::size_t>(count));
    } else {
        many.resize(static_cast<std::size_t>(count));
        operands = many;
    }
    std::int32_t total = 0;
    for (ConcatPiece& piece : operands) {
        popConcatPiece(ec, rc, piece);
        if (piece.s.ok) total = std::min(total + piece.s.length, kMaxStringLength);
    }
    HeapStatus status = HeapStatus::ok;
    Handle r = kNullHandle;
    std::int32_t filled = 0;
    std::size_t next = 0;
    if (!operands.empty() && operands[0].s.ok && !operands[0].inDigits &&
        d70refcount(rc, operands[0].s.h) == 1) {
        r = std::exchange(operands[0].s.h, kNullHandle);
        filled = std::min(operands[0].s.length, total);
        d70resize(rc, r, total, status);
        next = 1;
    } else if (total > 0) {
        r = d70alloc(rc, total, BlockType::string, status);
    }
    for (std::size_t i = next; i < operands.size(); ++i) {
        ConcatPiece& piece = operands[i];
        StrOperand& s = piece.s;
        if (s.ok && r != kNullHandle && status == HeapStatus::ok && filled < total) {
            const std::int32_t n = std::min(s.length, total - filled);
            if (piece.inDigits) {
                d70putbytes(rc, piece.digits, 1, r, filled + 1, n);
            } else {
                d70copybytes(rc, s.h, 1, r, filled + 1, n);
            }
            filled += n;
        }
        d70release(rc, s.h);
    }
    pushMade(ec, rc, r, status);
}

void length(ExecContext& ec, RunContext& rc)
{
    if (lengthQuick(rc)) return;
    Handle h = d72popvalue(rc);
    std::int32_t n = 0;
    switch (typeOf(rc, h)) {
    case BlockType::null: break;
    case BlockType::string: n = d70length(rc, h); break;
    case BlockType::number:
    case BlockType::integer: {
        HeapStatus status = HeapStatus::ok;
        Handle s = d72convert(ec.commonState, rc, h, BlockType::string, status);
        if (status != HeapStatus::ok && status != HeapStatus::conversion) d72heaperror(ec, rc, status);
        n = d70length(rc, s);
        d70release(rc, s);
        break;
    }
    case BlockType::slice: n = d73slicelength(rc, h); break;
    default: n = d70count(rc, h); break;
    }
    d70release(rc, h);
    d72pushint(ec, rc, n);
}

void changeCase(ExecContext& ec, RunContext& rc, std::int32_t mode)
{
    StrOperand s = popStr(ec, rc);
    if (!s.ok) {
        d72pushnull(ec, rc);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    Handle h = d70unshare(rc, s.h, status);
    if (status == HeapStatus::ok) d75changecase(ec.commonState, rc, h, mode);
    pushMade(ec, rc, h, status);
}

void substring(ExecContext& ec, RunContext& rc)
{
    if (substringQuick(rc)) return;
    const std::int32_t length = popInt(ec, rc).value_or(kMaxStringLength);
    const std::int32_t start = popInt(ec, rc).value_or(1);
    StrOperand s = popStr(ec, rc);
    HeapStatus status = HeapStatus::ok;
    // The popped string is ours: a temporary is cut where it lies.
    if (s.ok) d75cutstring(rc, s.h, start, length, status);
    pushMade(ec, rc, s.h, status);
}

void replace(ExecContext& ec, RunContext& rc)
{
    StrOperand source = popStr(ec, rc);
    StrOperand search = popStr(ec, rc);
    StrOperand replacement = popStr(ec, rc);
    std::int32_t count = 0;
    HeapStatus status = HeapStatus::ok;
    Handle r = kNullHandle;
    if (source.ok && search.ok) {
        r = d75replaceall(rc, source.h, search.h, replacement.h, replacement.length, count, status);
    }
    countField(rc) = static_cast<std::int16_t>(std::min<std::int32_t>(count, 32767));
    d70release(rc, source.h);
    d70release(rc, search.h);
    d70release(rc, replacement.h);
    pushMade(ec, rc, r, status);
}

void index(ExecContext& ec, RunContext& rc)
{
    if (indexQuick(rc)) return;
    std::int32_t start = popInt(ec, rc).value_or(1);
    if (start < 1) start = 1;
    StrOperand pattern = popStr(ec, rc);
    StrOperand text = popStr(ec, rc);
    const std::int32_t at = pattern.ok && text.ok ? d75search(rc, text.h, pattern.h, start) : 0;
    d70release(rc, pattern.h);
    d70release(rc, text.h);
    if (at > 0)
        d72pushint(ec, rc, at);
    else
        d72pushnull(ec, rc);
}

void hex(ExecContext& ec, RunContext& rc)
{
    StrOperand s = popStr(ec, rc);
    std::vector<unsigned char> out;
    if (s.ok) {
        // Only the bytes whose two digits fit the longest string are shown.
        const Bytes b = d70valueaddr(rc, s.h).first(std::min<std::size_t>(s.length, kMaxStringLength / 2));
        constexpr std::string_view kDigits = "0123456789ABCDEF";
        out.reserve(2 * b.size());
        for (unsigned char c : b) {
            out.push_back(static_cast<unsigned char>(kDigits[c >> 4]));
            out.push_back(static_cast<unsigned char>(kDigits[c & 0x0F]));
        }
    }
    d70release(rc, s.h);
    pushBytes(ec, rc, out);
}

// Formats x through a NumberEditProgram; null when it cannot.
void pushFormatted(ExecContext& ec, RunContext& rc, Bytes program, bool haveNumber, const DbNumber& x)
{
    if (!haveNumber || program.size() <= static_cast<std::size_t>(kEditHeaderBytes) ||
        program.size() > static_cast<std::size_t>(kMaxStringLength)) {
        d72pushnull(ec, rc);
        return;
    }
    std::vector<unsigned char> out(program.size() + 2);
    std::int16_t outLength = static_cast<std::int16_t>(out.size());
    FormatError error = FormatError::BadInput;
    i40formatnumber(program, static_cast<std::int16_t>(program.size()), x.bytes, kDbNumberBytes, out,
                    outLength, error);
    if (error != FormatError::None || outLength < 0) {
        d72pushnull(ec, rc);
        return;
    }
    out.resize(std::min<std::size_t>(static_cast<std::size_t>(outLength), out.size()));
    pushBytes(ec, rc, out);
}

void formatNumber(ExecContext& ec, RunContext& rc, bool compileFirst)
{
    StrOperand mask = popStr(ec, rc);
    DbNumber x;
    const bool haveNumber = d72popnumber(ec, rc, x);
    std::vector<unsigned char> program = bytesOf(rc, mask.h);
    d70release(rc, mask.h);
    if (!mask.ok) {
        d72pushnull(ec, rc);
        return;
    }
    if (compileFirst) {
        if (mask.length > kMaskTextMax) {
            d72pushnull(ec, rc);
            return;
        }
        // The program replaces the text in the built-in's buffer of 250.
        program.resize(kMaskTextMax, ' ');
        std::int16_t length = static_cast<std::int16_t>(mask.length);
        MaskError error = MaskError::None;
        std::int16_t errorPos = 0;
        i40compilemask(program, kMaskTextMax, length, error, errorPos);
        if (error != MaskError::None) {
            d72pushnull(ec, rc);
            return;
        }
        program.resize(static_cast<std::size_t>(length));
    }
    pushFormatted(ec, rc, program, haveNumber, x);
}

// TRIM: mode 1 leading, 2 trailing, 3 both copies of the character.
void trim(ExecContext& ec, RunContext& rc, bool withMode)
{
    std::int32_t mode = 3;
    if (withMode) mode = popInt(ec, rc).value_or(0);
    const std::optional<unsigned char> c = popFirstChar(ec, rc);
    const unsigned char ch = c.value_or(' ');
    StrOperand s = popStr(ec, rc);
    if (!s.ok) {
        d72pushnull(ec, rc);
        return;
    }
    const std::int32_t first = mode == 1 || mode == 3 ? d75leadpos(rc, s.h, ch) : 1;
    const std::int32_t last = mode == 2 || mode == 3 ? d75trimmedlen(rc, s.h, ch) : s.length;
    if (first == 1 && last == s.length) {
        pushMade(ec, rc, s.h, HeapStatus::ok);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    const Handle r = d75substring(rc, s.h, first, last - first + 1, status);
    d70release(rc, s.h);
    pushMade(ec, rc, r, status);
}

void fill(ExecContext& ec, RunContext& rc)
{
    const unsigned char c = popFirstChar(ec, rc).value_or(0);
    const std::optional<std::int32_t> n = popInt(ec, rc);
    if (n && (*n < 0 || *n > kMaxStringLength)) {
        d72rterror(msg::kFillCount, ec, rc);
        d72pushnull(ec, rc);
        return;
    }
    const std::vector<unsigned char> out(static_cast<std::size_t>(n.value_or(0)), c);
    pushBytes(ec, rc, out);
}

void ord(ExecContext& ec, RunContext& rc)
{
    StrOperand s = popStr(ec, rc);
    const std::int32_t code = s.ok ? d70valueaddr(rc, s.h)[0] : 0;
    d70release(rc, s.h);
    d72pushint(ec, rc, code);
}

void chr(ExecContext& ec, RunContext& rc)
{
    const std::optional<std::int32_t> n = popInt(ec, rc);
    if (!n || *n < 0 || *n > 255) {
        d72pushnull(ec, rc);
        return;
    }
    d72pushchar(ec, rc, static_cast<char>(*n));
}

void like(ExecContext& ec, RunContext& rc, bool withEscape)
{
    unsigned char escape = 0;
    bool escapeOn = false;
    if (withEscape) {
        const std::optional<unsigned char> c = popFirstChar(ec, rc);
        escape = c.value_or(0);
        escapeOn = c.has_value();
    }
    StrOperand pattern = popStr(ec, rc);
    StrOperand value = popStr(ec, rc);
    // The pattern value itself stays as it is: it is converted in a copy.
    std::vector<unsigned char> compiled = bytesOf(rc, pattern.h);
    const std::vector<unsigned char> text = bytesOf(rc, value.h);
    const bool haveBoth = pattern.ok && value.ok;
    d70release(rc, pattern.h);
    d70release(rc, value.h);
    if (!haveBoth) {
        d72pushbool(ec, rc, false);
        return;
    }
    if (!s43likecompile(compiled, LikeCharCode::ascii, 1, static_cast<std::int32_t>(compiled.size()), escape,
                        ' ', escapeOn, false, kLikeModeExtended)) {
        d72rterror(msg::kBadLikePattern, ec, rc);
        d72pushbool(ec, rc, false);
        return;
    }
    const std::int32_t patternLength =
        s32trimmedlen(compiled, ' ', static_cast<std::int32_t>(compiled.size()));
    d72pushbool(ec, rc,
                s43likematch(text, 0, static_cast<std::int32_t>(text.size()), compiled, 0, patternLength, ' ',
                             false));
}

// The characters of a set operand; the blank alone when it is no string.
CharSet popSet(ExecContext& ec, RunContext& rc)
{
    CharSet set;
    StrOperand s = popStr(ec, rc);
    if (!s.ok) set.set(' ');
    for (unsigned char c : d70valueaddr(rc, s.h)) set.set(c);
    d70release(rc, s.h);
    return set;
}

void spanOrBreak(ExecContext& ec, RunContext& rc, bool isBreak)
{
    const std::int32_t start = std::max(popInt(ec, rc).value_or(1), 1);
    CharSet set = popSet(ec, rc);
    if (isBreak) set.flip();
    StrOperand text = popStr(ec, rc);
    if (!text.ok) {
        d72pushnull(ec, rc);
        return;
    }
    const std::int32_t at = d75spanset(rc, text.h, set, start);
    d70release(rc, text.h);
    d72pushint(ec, rc, at);
}

// Split into words (18), or with a null element for each empty field (21).
void split(ExecContext& ec, RunContext& rc, bool keepEmpty)
{
    const CharSet separators = popSet(ec, rc);
    StrOperand text = popStr(ec, rc);
    const std::vector<unsigned char> t = bytesOf(rc, text.h);
    d70release(rc, text.h);
    // Each element: a byte range of the text, or none for a null element.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> parts;
    const std::size_t length = t.size();
    auto isSep = [&](std::size_t i) { return separators.test(t[i]); };
    // After the 254th element the rest of the text, from the character after
    // the separator that ends it, is the last element.
    auto full = [&](std::size_t after) {
        if (parts.size() != static_cast<std::size_t>(kSplitMaxElements - 1)) return false;
        if (after < length) parts.emplace_back(std::pair{after, length});
        return true;
    };
    std::size_t p = 0;
    bool done = false;
    while (!done && p < length) {
        std::size_t q = p;
        while (q < length && isSep(q)) ++q;
        if (keepEmpty) {
            for (std::size_t i = p + 1; i < q && !done; ++i) {
                parts.emplace_back(std::nullopt);
                done = full(i + 1);
            }
        }
        if (done || q >= length) break;
        std::size_t e = q;
        while (e < length && !isSep(e)) ++e;
        parts.emplace_back(std::pair{q, e});
        done = full(e + 1);
        p = e;
    }
    countField(rc) = static_cast<std::int16_t>(parts.size());
    if (parts.empty()) {
        d72pushnull(ec, rc);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    Handle array = d70alloc(rc, static_cast<std::int32_t>(parts.size()), BlockType::array, status);
    for (std::size_t i = 0; i < parts.size() && status == HeapStatus::ok; ++i) {
        if (!parts[i]) continue;
        const auto [from, to] = *parts[i];
        const Bytes word =
            std::span(t).subspan(from, std::min(to - from, static_cast<std::size_t>(kMaxStringLength)));
        const Handle element =
            d70newvalue(rc, word, static_cast<std::int32_t>(word.size()), BlockType::string, status);
        d70setelement(rc, array, static_cast<std::int32_t>(i + 1), element);
    }
    pushMade(ec, rc, array, status);
}

void justify(ExecContext& ec, RunContext& rc)
{
    const std::optional<std::int32_t> mode = popInt(ec, rc);
    const std::optional<std::int32_t> width = popInt(ec, rc);
    StrOperand s = popStr(ec, rc);
    if (!s.ok) {
        d72pushnull(ec, rc);
        return;
    }
    const std::int32_t w = width ? std::min(*width, kMaxStringLength) : 0;
    if (!mode || !width || s.length >= w || *mode < 1 || *mode > 3) {
        pushMade(ec, rc, s.h, HeapStatus::ok);
        return;
    }
    std::int32_t start = 1;
    if (*mode == 1)
        start = w - s.length + 1;
    else if (*mode == 3)
        start = (w - s.length) / 2 + 1;
    std::vector<unsigned char> out(static_cast<std::size_t>(w), ' ');
    const Bytes b = d70valueaddr(rc, s.h);
    std::copy(b.begin(), b.end(), out.begin() + (start - 1));
    d70release(rc, s.h);
    pushBytes(ec, rc, out);
}

// 23: appends the string to the variable or element the reference names.
void append(ExecContext& ec, RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = -1;
    std::int16_t second = -1;
    const bool isRef = d72popref(rc, variable, index, second);
    StrOperand s = popStr(ec, rc);
    if (!isRef || !s.ok) {
        d70release(rc, s.h);
        return;
    }
    // A string that only the variable holds grows where it lies when the
    // free block behind it has room: the variable keeps its handle.
    HeapStatus located = HeapStatus::ok;
    const Handle held = d73resolve(rc, variable, index, located);
    if (located == HeapStatus::ok && d70type(rc, held) == BlockType::string && d70refcount(rc, held) == 1) {
        const std::int32_t old = d70length(rc, held);
        const std::int32_t add = std::min(s.length, kMaxStringLength - std::min(old, kMaxStringLength));
        if (add <= 0 || d70growinplace(rc, held, old + add)) {
            if (add > 0) d70copybytes(rc, s.h, 1, held, old + 1, add);
            d70release(rc, s.h);
            return;
        }
    }
    // Otherwise the variable lets go of its value for the moment, so that
    // the value is not shared by the variable itself.
    Handle current = d73varget(ec, rc, variable, index);
    if (ec.errorFlag != 0) {
        d70release(rc, current);
        d70release(rc, s.h);
        return;
    }
    d73varset(ec, rc, variable, index, kNullHandle);
    if (current == kNullHandle) {
        d73varset(ec, rc, variable, index, s.h);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    if (typeOf(rc, current) != BlockType::string) {
        Handle converted = d72convert(ec.commonState, rc, current, BlockType::string, status);
        if (status != HeapStatus::ok) {
            // The value stays as it was.
            if (status != HeapStatus::conversion) d72heaperror(ec, rc, status);
            d73varset(ec, rc, variable, index, current);
            d70release(rc, s.h);
            return;
        }
        d70assign(rc, current, converted);
    }
    const std::int32_t old = d70length(rc, current);
    const std::int32_t add = std::min(s.length, kMaxStringLength - std::min(old, kMaxStringLength));
    if (add > 0) {
        if (d70refcount(rc, current) == 1) {
            d70resize(rc, current, old + add, status);
            if (status == HeapStatus::ok) d70copybytes(rc, s.h, 1, current, old + 1, add);
        } else {
            const Handle joined = d75concat(rc, current, s.h, status);
            if (status == HeapStatus::ok) d70assign(rc, current, joined);
        }
        d72heaperror(ec, rc, status);
    }
    d70release(rc, s.h);
    d73varset(ec, rc, variable, index, current);
}

std::int32_t session(const CommonState* cs)
{
    const std::int32_t s = cs != nullptr ? cs->currentSession : kMainSession;
    return s >= 1 && s <= kMaxSessions ? s : kMainSession;
}

// Reads the 16-bit word n (1-based) of the code area; false beyond it.
bool codeWord(const CodeCache& cache, std::int32_t n, std::uint16_t& word)
{
    if (cache.area == nullptr || n < 1 || static_cast<std::int64_t>(n) * 2 > cache.areaSize) return false;
    std::memcpy(&word, cache.area + 2 * (static_cast<std::ptrdiff_t>(n) - 1), sizeof word);
    return true;
}

} // namespace

std::int32_t d80linkcheck() { return 219020706; }

void d80setfieldflagtest(FieldFlagTest test) { fieldFlagTest() = test; }

// --- comparison ----------------------------------------------------------------------------

CompareResult d80comparebytes(std::span<const unsigned char> left, std::span<const unsigned char> right)
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? CompareResult::less : CompareResult::greater;
    }
    // The longer string's tail against blanks: a byte below the blank makes
    // it the smaller, above the blank the greater.
    const bool leftLonger = left.size() > right.size();
    const Bytes tail = (leftLonger ? left : right).subspan(common);
    for (unsigned char c : tail) {
        if (c == ' ') continue;
        const bool longerIsLess = c < ' ';
        return longerIsLess == leftLonger ? CompareResult::less : CompareResult::greater;
    }
    return CompareResult::equal;
}

CompareResult d80comparestrings(const WorkHeap& heap, Handle left, Handle right)
{
    return d80comparebytes(d70valueaddr(heap, left), d70valueaddr(heap, right));
}

void d80oplogic(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::LogicNot): d72pushbool(ec, rc, !d72popbool(rc)); return;
    case opSub(Op::LogicAnd):
    case opSub(Op::LogicOr): {
        const bool right = d72popbool(rc);
        const bool left = d72popbool(rc);
        d72pushbool(ec, rc, subop == opSub(Op::LogicAnd) ? left && right : left || right);
        return;
    }
    default: d60unknownop(opGroup(OpGroup::Logic), subop, ec, rc); return;
    }
}

void d80opcompare(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    if (subop < opSub(Op::CompareEq) || subop > opSub(Op::CompareLe)) {
        d60unknownop(opGroup(OpGroup::Compare), subop, ec, rc);
        return;
    }
    HeapStack& stack = rc.valueStack;
    if (stack.top >= 1) {
        // Two integers: compared as they lie, the truth value replacing the left one.
        Handle& top = d70entryword(rc, stack, stack.top);
        Handle& below = d70entryword(rc, stack, stack.top - 1);
        if (top < 0 && below < 0) {
            // Handles of immediate integers are ordered as the integers.
            const Handle a = below;
            const Handle b = top;
            bool truth = false;
            switch (subop) {
            case opSub(Op::CompareEq): truth = a == b; break;
            case opSub(Op::CompareNe): truth = a != b; break;
            case opSub(Op::CompareGt): truth = a > b; break;
            case opSub(Op::CompareGe): truth = a >= b; break;
            case opSub(Op::CompareLt): truth = a < b; break;
            default: truth = a <= b; break;
            }
            top = kNullHandle;
            below = truth ? -kImmediateOffset : kNullHandle;
            --stack.top;
            return;
        }
    }
    Handle right = d72popvalue(rc);
    Handle left = d72popvalue(rc);
    const CompareResult c = d80comparevalues(ec, rc, left, right);
    d70release(rc, left);
    d70release(rc, right);
    d72pushbool(ec, rc, compareTruth(subop, c));
}

namespace {

// The bytes of a string block, its handle tested once; false for any other
// handle.
[[gnu::always_inline]] inline bool stringBytes(const WorkHeap& heap, Handle h, Bytes& bytes)
{
    if (!d70isblock(heap, h) || d70word(heap, h + 1) != static_cast<std::int32_t>(BlockType::string))
        return false;
    bytes = Bytes(reinterpret_cast<const unsigned char*>(heap.area) + 4 * static_cast<std::size_t>(h + 2),
                  static_cast<std::size_t>(d70word(heap, h)));
    return true;
}

} // namespace

bool d80comparestringblocks(const WorkHeap& heap, Handle left, Handle right, std::uint8_t subop, bool& truth)
{
    Bytes a;
    Bytes b;
    if (!stringBytes(heap, left, a) || !stringBytes(heap, right, b)) return false;
    // The same block is equal to itself, as the general comparison finds.
    truth = compareTruth(subop, left == right ? CompareResult::equal : d80comparebytes(a, b));
    return true;
}

bool d80comparequick(RunContext& rc, std::uint8_t subop)
{
    const std::span<Handle> e = topEntries(rc, 2);
    bool truth = false;
    if (e.empty() || !d80comparestringblocks(rc, e[0], e[1], subop, truth)) return false;
    Handle left = e[0];
    Handle right = e[1];
    d70release(rc, left);
    d70release(rc, right);
    // True is the integer 0, false null.
    replaceEntries(rc, 2, truth ? -kImmediateOffset : kNullHandle);
    return true;
}

void d80optypetest(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    // The sub-operation comes from module code: an unknown one ends the run.
    if (subop < kFirstTypeTest || subop > kLastTypeTest)
        return d60unknownop(opGroup(OpGroup::TypeTest), subop, ec, rc);
    d72pushbool(ec, rc, typeTest(ec, rc, subop));
}

std::int32_t d80concatinto(const WorkHeap& heap, Handle left, Handle right, std::span<unsigned char> out)
{
    QuickPiece a;
    QuickPiece b;
    if (!quickPiece(heap, left, a) || !quickPiece(heap, right, b)) return -1;
    const std::int32_t total = std::min(a.length + b.length, kMaxStringLength);
    if (static_cast<std::size_t>(total) > out.size()) return -1;
    d70move(pieceBytes(heap, a, left), 1, out, 1, a.length);
    d70move(pieceBytes(heap, b, right), 1, out, a.length + 1, total - a.length);
    return total;
}

ConcatQuick d80concatquick(RunContext& rc, Handle* target)
{
    const std::span<Handle> e = topEntries(rc, 2);
    if (e.empty()) return ConcatQuick::no;
    // The top is the left part: the operands are joined in popping order.
    const Handle left = e[1];
    const Handle right = e[0];
    QuickPiece a;
    QuickPiece b;
    if (!quickPiece(rc, left, a) || !quickPiece(rc, right, b)) return ConcatQuick::no;
    const std::int32_t total = std::min(a.length + b.length, kMaxStringLength);
    const std::int32_t tail = total - a.length;
    if (a.block) {
        std::int32_t& references = d70word(rc, left + 2);
        if (target != nullptr && *target == left && references == 2) {
            // x := x || y: the stack's reference is the one the store would
            // give up, so the block grows where it lies and the variable
            // keeps it.
            references = 1;
            if (d70growinplace(rc, left, total)) {
                putPiece(rc, b, right, left, a.length + 1, tail);
                const std::span<Handle> top = topEntries(rc, 2);
                d70release(rc, top[0]);
                top[1] = kNullHandle;
                rc.valueStack.top -= 2;
                return ConcatQuick::stored;
            }
            references = 2;
        }
        if (references == 1 && d70growinplace(rc, left, total)) {
            putPiece(rc, b, right, left, a.length + 1, tail);
            Handle lower = right;
            d70release(rc, lower);
            replaceEntries(rc, 2, left);
            return ConcatQuick::done;
        }
    }
    HeapStatus status = HeapStatus::ok;
    const Handle r = d70alloc(rc, total, BlockType::string, status);
    if (status != HeapStatus::ok || r == kNullHandle) return ConcatQuick::no;
    // The block may have moved the area: the operands are found again.
    putPiece(rc, a, left, r, 1, a.length);
    putPiece(rc, b, right, r, a.length + 1, tail);
    Handle first = left;
    Handle second = right;
    d70release(rc, first);
    d70release(rc, second);
    replaceEntries(rc, 2, r);
    return ConcatQuick::done;
}

ConcatQuick d80substrquick(RunContext& rc, Handle* target)
{
    const std::span<Handle> e = topEntries(rc, 3);
    if (target != nullptr && !e.empty() && e[1] < 0 && e[2] < 0 &&
        d75cutinto(rc, e[0], d70intvalue(e[1]), d70intvalue(e[2]), *target)) {
        Handle s = e[0];
        d70release(rc, s);
        std::fill(e.begin(), e.end(), kNullHandle);
        rc.valueStack.top -= 3;
        return ConcatQuick::stored;
    }
    return substringQuick(rc) ? ConcatQuick::done : ConcatQuick::no;
}

bool d80strfuncquick(RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::StrFuncSubstr): return substringQuick(rc);
    case opSub(Op::StrFuncIndex): return indexQuick(rc);
    case opSub(Op::StrFuncLength): return lengthQuick(rc);
    default: return false;
    }
}

void d80opstrfunc(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::StrFuncConcat): concatValues(ec, rc, 2); return;
    case opSub(Op::StrFuncLength): length(ec, rc); return;
    case opSub(Op::StrFuncLower): changeCase(ec, rc, 1); return;
    case opSub(Op::StrFuncUpper): changeCase(ec, rc, 0); return;
    case opSub(Op::StrFuncSubstr): substring(ec, rc); return;
    case opSub(Op::StrFuncReplace): replace(ec, rc); return;
    case opSub(Op::StrFuncIndex): index(ec, rc); return;
    case opSub(Op::StrFuncHex): hex(ec, rc); return;
    case opSub(Op::StrFuncMaskProg): formatNumber(ec, rc, false); return;
    case opSub(Op::StrFuncTrim): trim(ec, rc, false); return;
    case opSub(Op::StrFuncFill): fill(ec, rc); return;
    case opSub(Op::StrFuncOrd): ord(ec, rc); return;
    case opSub(Op::StrFuncChr): chr(ec, rc); return;
    case opSub(Op::StrFuncLike): like(ec, rc, false); return;
    case opSub(Op::StrFuncLikeEsc): like(ec, rc, true); return;
    case opSub(Op::StrFuncSpan): spanOrBreak(ec, rc, false); return;
    case opSub(Op::StrFuncBreak): spanOrBreak(ec, rc, true); return;
    case opSub(Op::StrFuncSplit): split(ec, rc, false); return;
    case opSub(Op::StrFuncJustify): justify(ec, rc); return;
    case opSub(Op::StrFuncTrimMode): trim(ec, rc, true); return;
    case opSub(Op::StrFuncSplitAll): split(ec, rc, true); return;
    case opSub(Op::StrFuncMaskText): formatNumber(ec, rc, true); return;
    case opSub(Op::StrFuncAppend): append(ec, rc); return;
    case opSub(Op::StrFuncConcatN): {
        const std::int32_t n = d72popint(rc);
        concatValues(ec, rc, n == kNotAnInteger || n < 0 ? 0 : std::min(n, d72stacktop(rc) + 1));
        return;
    }
    default: d60unknownop(opGroup(OpGroup::StrFunc), subop, ec, rc); return;
    }
}

// --- result slots and the statement marker ------------------------------------------------

std::int32_t d80clearresults(ExecContext&, RunContext& rc)
{
    for (Handle& slot : rc.specialSlots) d70release(rc, slot);
    rc.referenceRegister = {0, 0};
    return 0;
}

void d80stmtmarker(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip)
{
    std::uint16_t operand = 0;
    if (!codeWord(cache, ip + 1, operand)) s10caseerror("vdg80", __LINE__);
    const std::uint8_t marks = operand & 0x3F;
    constexpr std::uint8_t kTraceMarks = 0x13; // marks 0, 1 and 4
    if ((marks & kTraceMarks) != 0 || (rc.traceFlags & kTraceMarks) != 0) {
        d56traceopen(rc, marks & kTraceMarks);
    }
    if ((rc.traceFlags & 0x02) != 0) d56tracecall(ec, rc, rc.currentModule, 1);
    ip += 1;
}

// --- system values ----------------------------------------------------------------------------

void d80pushusername(ExecContext& ec, RunContext& rc)
{
    if (ec.commonState == nullptr)
        d72pushnull(ec, rc);
    else
        pushName(ec, rc, ec.commonState->userName[static_cast<std::size_t>(session(ec.commonState))]);
}

void d80pushserveruser(ExecContext& ec, RunContext& rc)
{
    if (ec.commonState == nullptr)
        d72pushnull(ec, rc);
    else
        pushName(ec, rc, ec.commonState->serverUserName[static_cast<std::size_t>(session(ec.commonState))]);
}

void d80pushserverdb(ExecContext& ec, RunContext& rc)
{
    if (ec.commonState == nullptr)
        d72pushnull(ec, rc);
    else
        pushName(ec, rc, ec.commonState->serverDb[static_cast<std::size_t>(session(ec.commonState))]);
}

void d80pushuserkind(ExecContext& ec, RunContext& rc)
{
    constexpr std::array<std::string_view, 3> kKinds{"STANDARD", "RESOURCE", "DBA"};
    const std::uint8_t userClass =
        ec.commonState != nullptr
            ? ec.commonState->userClass[static_cast<std::size_t>(session(ec.commonState))]
            : 0;
    const std::string_view kind = kKinds[std::min<std::size_t>(userClass, kKinds.size() - 1)];
    d72pushfield(ec, rc, kind, static_cast<std::int32_t>(kind.size()));
}

void d80pushrtname(ExecContext& ec, RunContext& rc)
{
    Name18 id = blankName18();
    RtGetLocalId(id);
    pushName(ec, rc, id);
}

void d80pushosname(ExecContext& ec, RunContext& rc)
{
    std::uint8_t kind = 0;
    RtGetOsKind(kind);
    const std::string_view name = d80osname(kind);
    d72pushfield(ec, rc, name, static_cast<std::int32_t>(name.size()));
}

std::string_view d80osname(std::uint8_t kind)
{
    constexpr std::array<std::string_view, 5> kNames{"UNIX", "VMS", "WINDOWS", "WIN32", "OS2"};
    return kind < kNames.size() ? kNames[kind] : "C64";
}
