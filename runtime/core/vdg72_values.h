// vdg72: the value stack as the instruction handlers use it (typed pushes
// and pops), conversions between strings, numbers and integers, TypedValue
// buffers, and the runtime-error routines. The first runtime error of a run
// wins: it clears running, sets the error flag and the message number and
// composes the message line; later errors change nothing until the error
// state is cleared.
//
// Pushes report a failing heap operation through d72heaperror and return
// false; the stack is then unchanged and a handle given to a push stays
// with the caller (the pushes that make their own value release it).
// Pops of an empty stack give null.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dbnumber.h"
#include "exec_context.h"
#include "message_numbers.h"
#include "run_context.h"
#include "vdg70_heap.h"

std::int32_t d72linkcheck();

// --- pushes ---------------------------------------------------------------------

void d72heaperror(ExecContext& ec, RunContext& rc, HeapStatus status);

// The handle's reference passes to the stack.
inline bool d72pushvalue(ExecContext& ec, RunContext& rc, Handle h)
{
    HeapStatus status = HeapStatus::ok;
    d70push(rc, h, rc.valueStack, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return true;
}
inline bool d72pushnull(ExecContext& ec, RunContext& rc) { return d72pushvalue(ec, rc, kNullHandle); }
// True is the integer 0, false is null.
inline bool d72pushbool(ExecContext& ec, RunContext& rc, bool flag)
{
    return d72pushvalue(ec, rc, flag ? -kImmediateOffset : kNullHandle);
}
// Out of the immediate range: message 16512.
inline bool d72pushint(ExecContext& ec, RunContext& rc, std::int64_t n)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70makeint(n, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return d72pushvalue(ec, rc, h);
}
// Pushes h when status is ok and sets h to null (the stack owns it now);
// otherwise reports the status and pushes nothing. A failing push is
// reported too.
inline bool d72pushchecked(ExecContext& ec, RunContext& rc, Handle& h, HeapStatus status)
{
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    if (!d72pushvalue(ec, rc, h)) {
        return false;
    }
    h = kNullHandle;
    return true;
}
bool d72pushtyped(ExecContext& ec, RunContext& rc, const TypedValue& value);
bool d72pushnumber(ExecContext& ec, RunContext& rc, const DbNumber& number);
bool d72pushchar(ExecContext& ec, RunContext& rc, char c);
// A two-character string: the low byte of the word, then its high byte.
bool d72pushstr2(ExecContext& ec, RunContext& rc, std::uint16_t word);
// A string of the first n characters of a field (n cut to the field).
bool d72pushfield(ExecContext& ec, RunContext& rc, std::span<const char> field, std::int32_t n);
inline bool d72pushstr12(ExecContext& ec, RunContext& rc, std::span<const char, 12> field, std::int32_t n)
{
    return d72pushfield(ec, rc, field, n);
}
inline bool d72pushstr32(ExecContext& ec, RunContext& rc, std::span<const char, 32> field, std::int32_t n)
{
    return d72pushfield(ec, rc, field, n);
}
// The handles of a reference block: variable, index, second index.
inline constexpr std::int32_t kReferenceBlockParts = 3;
// A new reference block (variable, index, second index; -1 = none).
// Allocation statuses are reported; a push at the stack's limit gives 16100;
// the push status is returned.
HeapStatus d72pushref(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                      std::int32_t second);
// The top value again, with one more reference.
bool d72dup(ExecContext& ec, RunContext& rc);
// A new number value, not pushed; null after a reported failure.
Handle d72newnumber(ExecContext& ec, RunContext& rc, const DbNumber& number);

// --- pops -----------------------------------------------------------------------

// The top value; the caller owns it.
inline Handle d72popvalue(RunContext& rc)
{
    Handle h = kNullHandle;
    d70pop(rc, h, rc.valueStack);
    return h;
}
void d72popdiscard(RunContext& rc, std::int32_t n);
// True when the popped value is not null.
inline bool d72popbool(RunContext& rc)
{
    Handle h = d72popvalue(rc);
    const bool set = h != kNullHandle;
    d70release(rc, h);
    return set;
}
// The integer of an immediate value without conversion; 2147483647 for any
// other value (which is released).
inline std::int32_t d72popint(RunContext& rc)
{
    Handle h = d72popvalue(rc);
    const std::int32_t value = d70intvalue(h);
    d70release(rc, h);
    return value;
}
// Converted to an integer; false when it does not convert (not reported).
bool d72popintconv(ExecContext& ec, RunContext& rc, std::int32_t& value);
// As d72popintconv; negative or not convertible gives 0.
std::int32_t d72popnonneg(ExecContext& ec, RunContext& rc);
// Converted to a number; a value that does not convert gives false without
// an error, other failures are reported.
bool d72popnumber(ExecContext& ec, RunContext& rc, DbNumber& number);
// Converted to a string: the handle (the caller releases it) and its length;
// false with null and length 0 when it does not convert.
bool d72popstring(ExecContext& ec, RunContext& rc, Handle& h, std::int32_t& length);
// Converted to a string and copied whole into a counted text (its length,
// then the text); false with length 0 when it does not convert or does not
// fit into `text`.
bool d72popcounted(ExecContext& ec, RunContext& rc, std::int16_t& length, std::span<char> text);
// A string blank-padded or cut to 18 characters; any other type gives blanks.
void d72popname(ExecContext& ec, RunContext& rc, Name18& name);
// The first character of the value converted to a string; 0 when it does
// not convert.
char d72popchar(ExecContext& ec, RunContext& rc);
// The first two bytes of a string or number value, blank where it has none;
// blanks for any other value.
void d72popcharpair(ExecContext& ec, RunContext& rc, std::array<char, 2>& pair);
// A reference's variable, index and second index; false (0, -1, -1) when the
// top value is not a reference.
bool d72popref(RunContext& rc, std::int16_t& variable, std::int16_t& index, std::int16_t& second);
// As d72popref, but a top value that is no reference is not released: it
// goes to `value` (owned by the caller), which is null after a reference.
bool d72poprefor(RunContext& rc, std::int16_t& variable, std::int16_t& index, std::int16_t& second,
                 Handle& value);

// --- stack inspection -------------------------------------------------------------

BlockType d72toptype(const RunContext& rc);
bool d72topisref(const RunContext& rc);
// Index of the top entry (0 the bottom entry, -1 when empty).
std::int32_t d72stacktop(const RunContext& rc);
// True when value-stack entry n is not null.
bool d72stackentryset(const RunContext& rc, std::int32_t n);

// --- typed values -----------------------------------------------------------------

// A new value from the buffer: length 0 or type 0 null, 1 a string, 2 a
// number, 3 an immediate integer. Any other type is an impossible case.
Handle d72typedtovalue(RunContext& rc, const TypedValue& value, HeapStatus& status);
// Strings (at most 24,552 bytes are taken), numbers and integers; any other
// value gives type 0 and length 0.
void d72valuetotyped(const RunContext& rc, Handle h, TypedValue& value);

// --- conversions --------------------------------------------------------------------

// The DECIMALREP separators: group separator (or 'N'), decimal character.
std::array<char, 2> d72decimalrep(const CommonState* cs);

// A new handle of the target type (1 string, 2 number, 3 integer); the same
// value with one more reference when it has that type already. Status
// conversion and null when it does not convert.
Handle d72convert(const CommonState* cs, WorkHeap& heap, Handle h, BlockType target, HeapStatus& status);
// d72convert replacing the handle; the old value is released (null on failure).
void d72convertinplace(const CommonState* cs, WorkHeap& heap, Handle& h, BlockType target,
                       HeapStatus& status);
// A string blank-padded or cut to 18 characters; blanks for any other value.
void d72valuetoname(const WorkHeap& heap, Handle h, Name18& name);
// Brings the two operands of a comparison to one type, the most specific
// (integer over number over string) that both reach, and returns it. Null
// and handle-block operands are left alone and their type returned.
BlockType d72unifytypes(ExecContext& ec, RunContext& rc, Handle& left, Handle& right);

// --- runtime errors -------------------------------------------------------------------

// The message of a heap status: 1 16102, 2 16100, 3..11 16511..16519, 12 and
// above 16503.
constexpr std::int32_t d72heapmessage(HeapStatus status)
{
    const auto s = static_cast<std::int32_t>(status);
    if (s == 1) return msg::kNoHeapSpace;
    if (s == 2) return msg::kStackLimit;
    if (s >= 3 && s <= 11) return msg::kHeapStatusBase + s;
    return msg::kHeapFault;
}

// Records the first runtime error of the run with message n (an SQL return
// code when negative) and composes its message line.
void d72rterror(std::int32_t n, ExecContext& ec, RunContext& rc);
// d72rterror with the message of the status (declared above); ok does nothing.
// The first error of a context without a run: no names, running untouched.
void d72rterrorplain(std::int32_t n, ExecContext& ec);
// Clears a run error 16700 or 16505 (a session that is not usable, an
// internal database error) so that the run continues and the program can
// react to the result it was given; any other error stays.
void d72clearsessionerror(ExecContext& ec, RunContext& rc);
// Sets running, clears the error flag, sets the message number, clears the
// code and the STOP flag.
void d72seterror(std::int32_t n, ExecContext& ec, RunContext& rc);

// The message text of number n with one parameter item (its text, without
// the length byte) into `line`; found tells whether the text exists.
void d72lookupmessage(const CommonState* cs, std::int32_t n, std::span<const char> item, MessageLine& line,
                      bool& found);

// Appends " (" and the item after the last non-blank character of the line,
// the item's final blank replaced by ")"; nothing is written past the line.
void d72appenddetails(MessageLine& line, std::span<const char> item);
