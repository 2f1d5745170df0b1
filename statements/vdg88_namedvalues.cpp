// vdg88: system-call group 23, named values.
#include "vdg88_namedvalues.h"

#include <algorithm>
#include <limits>
#include <span>

#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg88_syscalls.h"

namespace {

// Serves the named-value calls of a running program: each takes its inputs from numbered argument
// slots, calls the runtime library's store and writes the outcome back into slots of the same
// list. d88sysnamedhandles picks the routine by sub-function, and that routine works through Call
// and ends in Call::finish, which sets the result code and the text. A store has to be opened
// first, because the handle that open returns in argument 2 is what the other calls expect in
// argument 1. NamedValue lies between the heap and the store: d88buildnamedvalue encodes an
// argument into it and d88returnnamedvalue decodes it again.
enum class NamedOp : std::int16_t { open = 1, put = 2, get = 3, getWithName = 4, remove = 5, close = 6 };

// Result 3: a bad argument, as the library's own refusals.
constexpr std::int32_t kBadArgument = static_cast<std::int32_t>(RtValuesResult::badArgument);
// The type a put gives a new item when the call names none.
constexpr std::uint8_t kTypeInteger = 1;
// The type of a new item whose value is not an integer block. Its entry in kNamedValueWidths is
// 64, so a longer text is cut there.
constexpr std::uint8_t kTypeText64 = 6;
constexpr std::size_t kNameWidth = 18;

// Carries the heap and the argument list of one call. The setters drop the ok flag of the argument
// routines, so a slot that cannot be set does not change the course of the call.
struct Call {
    WorkHeap& heap;
    Handle args;

    void setInt(std::int32_t i, std::int32_t value) const
    {
        bool ok = false;
        d65setargint(heap, args, i, value, ok);
    }
    void setNull(std::int32_t i) const
    {
        bool ok = false;
        d65setargvalue(heap, args, i, kNullHandle, ok);
    }
    void setText(std::int32_t i, std::span<const char> text) const
    {
        bool ok = false;
        d65setargstring(heap, args, i, text, ok);
    }
    // The result code into argument `result`, and into `text` the library's
    // text when the code is not 0 (NULL when it is, or when there is none).
    void finish(std::int32_t result, std::int32_t text, std::int32_t code,
                const std::array<char, 40>* libraryText) const
    {
        setInt(result, code);
        // The text slot is written in both branches, so a text left in it by an earlier call is
        // not taken for a message of this one.
        if (code != 0 && libraryText != nullptr) {
            setText(text, *libraryText);
        } else {
            setNull(text);
        }
    }
    // Reads the store handle from argument 1. The block type is tested before the value is taken,
    // so a text or a non-integer number is refused and h stays as it was.
    bool handle(std::int32_t& h) const
    {
        bool ok = false;
        Handle value = kNullHandle;
        d65getargvalue(heap, args, 1, value, ok);
        if (!ok || d70type(heap, value) != BlockType::integer) return false;
        h = d70intvalue(value);
        return true;
    }
    // Argument i as an 18-character name; false when it is no text.
    bool name(std::int32_t i, std::array<char, kNameWidth>& out) const
    {
        // Blanks first, so a short name is padded. get and remove ignore the false result and pass
        // a missing name to the library as 18 blanks.
        out.fill(' ');
        std::int32_t used = 0;
        d65getargstring(heap, args, i, out, used);
        return used > 0;
    }
    // A slot that cannot be read looks like a null one, so put treats an unreadable type argument
    // as one that was not given.
    Handle value(std::int32_t i) const
    {
        bool ok = false;
        Handle v = kNullHandle;
        d65getargvalue(heap, args, i, v, ok);
        return ok ? v : kNullHandle;
    }
};

// Shifts instead of copying memory, so the stored form does not depend on the byte order of the
// machine: 258 in two bytes becomes 02 01.
void putLittleEndian(std::span<char> area, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t k = 0; k < bytes; ++k) area[k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::uint32_t getLittleEndian(std::span<const char> area, std::size_t bytes)
{
    std::uint32_t value = 0;
    // The step through unsigned char keeps a byte such as FF from being sign-extended, which would
    // set all higher bits of the result.
    for (std::size_t k = 0; k < bytes; ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(area[k])) << (8 * k);
    return value;
}

void open(const Call& c)
{
    std::array<char, kNameWidth> store{};
    if (!c.name(1, store)) return c.finish(4, 3, kBadArgument, nullptr);
    std::int32_t handle = 0;
    bool ok = false;
    std::array<char, 40> text{};
    RtValuesOpen(store, handle, ok, text);
    // On a failure argument 2 keeps what the program passed; the result in argument 4 tells
    // whether it holds a new handle.
    if (ok) c.setInt(2, handle);
    c.finish(4, 3, ok ? 0 : kBadArgument, &text);
}

void put(const Call& c, const CommonState* cs)
{
    std::int32_t handle = 0;
    std::array<char, kNameWidth> item{};
    if (!c.handle(handle) || !c.name(2, item)) return c.finish(7, 6, kBadArgument, nullptr);
    const Handle value = c.value(3);
    std::array<char, 40> text{};
    NamedValue record;
    std::uint8_t type = 0;
    std::int16_t attribute = 0;
    const Handle given = c.value(5);
    if (given == kNullHandle) {
        // The item keeps its type and attribute; a new one is typed by the value.
        RtValuesResult found = RtValuesResult::ok;
        // Only the type and the attribute of this record are used; d88buildnamedvalue replaces it
        // below. An existing item of type 2 therefore stays 8 characters wide, and a longer new
        // text is cut to fit.
        RtValuesGet(handle, item, record, found, text);
        if (found == RtValuesResult::ok) {
            type = record.type;
            attribute = record.attribute;
        } else {
            // A failed lookup is not reported by itself; the program gets the code of the put. A
            // number that is no integer block is typed as text and stored in its converted form.
            type = d70type(c.heap, value) == BlockType::integer ? kTypeInteger : kTypeText64;
        }
    } else {
        if (d70type(c.heap, given) != BlockType::integer) return c.finish(7, 6, kBadArgument, nullptr);
        const std::int32_t code = d70intvalue(given);
        // Tested before the narrowing to 8 bits: 256 would wrap to 0 and pass as a 16-bit integer
        // type.
        if (code < 0 || code >= kNamedValueTypes) return c.finish(7, 6, kBadArgument, nullptr);
        type = static_cast<std::uint8_t>(code);
    }
    if (!d88buildnamedvalue(cs, c.heap, c.args, 3, type, attribute, record)) {
        return c.finish(7, 6, kBadArgument, nullptr);
    }
    RtValuesResult result = RtValuesResult::ok;
    RtValuesPut(handle, item, record, result, text);
    c.finish(7, 6, static_cast<std::int32_t>(result), &text);
}

void get(const Call& c, bool withName)
{
    // Arguments: the value first (3, or 4 behind the returned name).
    const std::int32_t first = withName ? 4 : 3;
    // Both reads share one layout behind the value. Without the name: 3 value, 4 attribute, 5
    // type, 6 text, 7 result. With it: 3 name, 4 value, 5 attribute, 6 type, 7 text, 8 result.
    const std::int32_t result = first + 4;
    const std::int32_t textArg = first + 3;
    std::int32_t handle = 0;
    if (!c.handle(handle)) {
        for (std::int32_t i = withName ? 3 : first; i < textArg; ++i) c.setNull(i);
        return c.finish(result, textArg, kBadArgument, nullptr);
    }
    std::array<char, kNameWidth> item{};
    c.name(2, item);
    std::array<char, kNameWidth> found{};
    NamedValue record;
    RtValuesResult code = RtValuesResult::ok;
    std::array<char, 40> text{};
    if (withName) {
        RtValuesGetWithName(handle, item, found, record, code, text);
    } else {
        RtValuesGet(handle, item, record, code, text);
    }
    if (code == RtValuesResult::ok) {
        if (withName) c.setText(3, found);
        bool ok = false;
        d88returnnamedvalue(c.heap, c.args, first, record, ok);
        c.setInt(first + 1, record.attribute);
        c.setInt(first + 2, record.type);
    } else {
        // Clears the outputs up to the text slot, so a failed read leaves no values that could
        // pass for found ones.
        for (std::int32_t i = withName ? 3 : first; i < textArg; ++i) c.setNull(i);
    }
    c.finish(result, textArg, static_cast<std::int32_t>(code), &text);
}

void remove(const Call& c)
{
    std::int32_t handle = 0;
    if (!c.handle(handle)) return c.finish(4, 3, kBadArgument, nullptr);
    std::array<char, kNameWidth> item{};
    c.name(2, item);
    RtValuesResult code = RtValuesResult::ok;
    std::array<char, 40> text{};
    RtValuesRemove(handle, item, code, text);
    c.finish(4, 3, static_cast<std::int32_t>(code), &text);
}

void close(const Call& c)
{
    std::int32_t handle = 0;
    if (!c.handle(handle)) return c.finish(3, 2, kBadArgument, nullptr);
    bool ok = false;
    std::array<char, 40> text{};
    RtValuesClose(handle, ok, text);
    c.finish(3, 2, ok ? 0 : kBadArgument, &text);
}

} // namespace

bool d88buildnamedvalue(const CommonState* cs, WorkHeap& heap, Handle args, std::int32_t i, std::uint8_t type,
                        std::int16_t attribute, NamedValue& record)
{
    if (type >= kNamedValueTypes) return false;
    // Built aside and assigned at the end, so a refusal leaves the caller's record untouched.
    NamedValue built;
    built.attribute = attribute;
    built.type = type;
    built.value.fill(' ');
    const std::size_t width = kNamedValueWidths[type];
    bool ok = false;
    Handle value = kNullHandle;
    d65getargvalue(heap, args, i, value, ok);
    const BlockType kind = ok ? d70type(heap, value) : BlockType::null;
    if (type <= kTypeInteger) {
        std::int32_t n = 0;
        d65getargint(heap, args, i, n, ok);
        // A number that is no 32-bit integer is never stored cut.
        if (!ok && kind == BlockType::number) return false;
        if (!ok) n = 0;
        constexpr std::int32_t kLow = std::numeric_limits<std::int16_t>::min();
        constexpr std::int32_t kHigh = std::numeric_limits<std::int16_t>::max();
        // Type 0 holds -32768 to 32767. 40000 is refused, because its low 16 bits would read back
        // as -25536.
        if (type == 0 && (n < kLow || n > kHigh)) return false;
        putLittleEndian(built.value, static_cast<std::uint32_t>(n), width);
    } else if (kind == BlockType::string) {
        std::int32_t used = 0;
        d65getargstring(heap, args, i, std::span<char>(built.value).first(width), used);
    } else if (kind == BlockType::integer || kind == BlockType::number) {
        HeapStatus status = HeapStatus::ok;
        Handle text = d72convert(cs, heap, value, BlockType::string, status);
        if (status == HeapStatus::ok && d70type(heap, text) == BlockType::string) {
            const std::int32_t n =
                std::min<std::int32_t>(d70length(heap, text), static_cast<std::int32_t>(width));
            d70getbytes(heap, text, 1, built.value, 1, n);
        }
        // The conversion's result is released here whether or not it was usable, since nothing
        // refers to it after the bytes are copied.
        d70release(heap, text);
    }
    record = built;
    return true;
}

void d88returnnamedvalue(WorkHeap& heap, Handle args, std::int32_t i, const NamedValue& record, bool& ok)
{
    ok = false;
    if (record.type >= kNamedValueTypes) return;
    const std::size_t width = kNamedValueWidths[record.type];
    if (record.type == 0) {
        // The cast restores the sign: the bytes FF FF are put together as 65535 and become -1.
        const auto n = static_cast<std::int16_t>(getLittleEndian(record.value, width));
        d65setargint(heap, args, i, n, ok);
    } else if (record.type == kTypeInteger) {
        const auto n = static_cast<std::int32_t>(getLittleEndian(record.value, width));
        d65setargint(heap, args, i, n, ok);
    } else {
        d65setargstring(heap, args, i, std::span<const char>(record.value).first(width), ok);
    }
}

void d88sysnamedhandles(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t)
{
    const Call c{rc, args};
    switch (static_cast<NamedOp>(subfunction)) {
    case NamedOp::open: open(c); break;
    // Only put needs the common state, for turning a number into text when the item's type is a
    // text.
    case NamedOp::put: put(c, ec.commonState); break;
    case NamedOp::get: get(c, false); break;
    case NamedOp::getWithName: get(c, true); break;
    case NamedOp::remove: remove(c); break;
    case NamedOp::close: close(c); break;
    default: break; // other sub-functions do nothing
    }
}
