// vdg65 (argument access): the elements of a system call's argument array.
#include "vdg65_args.h"

#include <algorithm>

#include "vdg70_heap.h"
#include "vdg71_tonumber.h"
#include "vdg72_values.h"
#include "vsp40_numconvert.h"

namespace {

// The type held in the heap for a handle; the length that d70info delivers with it is dropped.
BlockType typeOf(const WorkHeap& heap, Handle h)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(heap, h, length, type);
    return type;
}

// Ownership of value passes in here whatever happens: the array holds it on success, and it is
// released when the store fails. Callers therefore never release it after the call, and ok is set
// on both paths.
void putArg(WorkHeap& heap, Handle args, std::int32_t i, Handle value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    d70putelement(heap, args, i, value, status);
    ok = status == HeapStatus::ok;
    if (!ok) d70release(heap, value);
}

// For a value just created, with the status of its creation. When that failed, the element is not
// touched and keeps its old value.
void putArgChecked(WorkHeap& heap, Handle args, std::int32_t i, Handle value, HeapStatus status, bool& ok)
{
    if (status != HeapStatus::ok) {
        d70release(heap, value);
        ok = false;
        return;
    }
    putArg(heap, args, i, value, ok);
}

} // namespace

void d65getargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<char> buffer, std::int32_t& used)
{
    // Set before any check, so the early return reports 0. An empty string also gives 0, but it
    // blanks the buffer.
    used = 0;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok || typeOf(heap, h) != BlockType::string) return;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    const std::size_t n = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    // With an 8-byte buffer, "abc" gives n = 3, five blanks and used 3; with a 2-byte buffer it
    // gives "ab" and used 2, the cut not being reported.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), ' ');
    used = static_cast<std::int32_t>(n);
}

// The caller's value is written only together with ok true, so a default put there beforehand
// survives a failure.
void d65getargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t& value, bool& ok)
{
    ok = false;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok) return;
    switch (typeOf(heap, h)) {
    case BlockType::integer:
        value = d70intvalue(h);
        ok = true;
        return;
    case BlockType::string: {
        Handle converted = d72convert(nullptr, heap, h, BlockType::integer, status);
        if (status == HeapStatus::ok && converted < 0) {
            value = d70intvalue(converted);
            ok = true;
        }
        return;
    }
    case BlockType::number: {
        const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
        // The conversion reads a whole number, so a shorter block is refused first.
        if (bytes.size() < static_cast<std::size_t>(kDbNumberBytes)) return;
        std::int32_t v = 0;
        NumResult result = NumResult::invalid;
        s40numtoint4(bytes, 1, kDbNumberMaxDigits, v, result);
        // Digits lost in the conversion are accepted; with any other result v is discarded.
        if (result == NumResult::exact || result == NumResult::cut) {
            value = v;
            ok = true;
        }
        return;
    }
    default: return;
    }
}

// No type is checked: ok tells only that the element could be fetched. The handle stays the
// array's, so a caller that stores it elsewhere needs a reference of its own.
void d65getargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle& value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    value = d70getelement(heap, args, i, status);
    ok = status == HeapStatus::ok;
}

// An integer is not widened: a small value stored by d65setargint is refused here and has to be
// read with d65getargint.
void d65getargnumber(WorkHeap& heap, Handle args, std::int32_t i, DbNumber& number, bool& ok)
{
    ok = false;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok || typeOf(heap, h) != BlockType::number) return;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    if (bytes.size() < number.bytes.size()) return;
    std::copy_n(bytes.begin(), number.bytes.size(), number.bytes.begin());
    ok = true;
}

void d65setargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<const char> text, bool& ok)
{
    // The minimum is taken in size_t before narrowing, so a very long text cannot overflow the
    // 32-bit length.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), kTypedValueData));
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70newvalue(heap, text, n, BlockType::string, status);
    putArgChecked(heap, args, i, h, status, ok);
}

void d65setargnumber(WorkHeap& heap, Handle args, std::int32_t i, const DbNumber& number, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70newvalue(heap, number.bytes, kDbNumberBytes, BlockType::number, status);
    putArgChecked(heap, args, i, h, status, ok);
}

void d65setargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    // Both bounds belong to the immediate range; a value one beyond either is stored as a number,
    // which d65getargint also reads.
    if (value >= kImmediateMin && value <= kImmediateMax) {
        putArg(heap, args, i, d70makeint(value, status), ok);
        return;
    }
    DbNumber number{};
    bool converted = false;
    d71inttonumber(value, number, converted);
    if (!converted) {
        // The argument becomes null, and ok then tells only whether that null was stored.
        putArg(heap, args, i, kNullHandle, ok);
        return;
    }
    d65setargnumber(heap, args, i, number, ok);
}

void d65setargmsgtext(WorkHeap& heap, Handle args, std::int32_t i, const CommonState* cs,
                      std::int32_t message, bool& ok)
{
    MessageLine line{};
    bool found = false;
    d72lookupmessage(cs, message, {}, line, found);
    std::size_t n = line.size();
    while (n > 0 && line[n - 1] == ' ') --n;
    // A line of blanks alone is stored as null, not as an empty string; the text decides this, not
    // found.
    if (n == 0) {
        putArg(heap, args, i, kNullHandle, ok);
        return;
    }
    d65setargstring(heap, args, i, std::span<const char>(line).first(n), ok);
}

// The handle is given up even when ok comes back false, as putArg has then released it.
void d65setargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle value, bool& ok)
{
    putArg(heap, args, i, value, ok);
}

void d65setargflag(WorkHeap& heap, Handle args, std::int32_t i, bool flag, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    // d70makeint works without the heap, so neither form creates a block and the plain putArg is
    // enough.
    putArg(heap, args, i, flag ? d70makeint(1, status) : kNullHandle, ok);
}
