// vdg71: the operand instructions. Group 0 pushes operands (references,
// literals, variables, system values, key names), group 1 manages the six
// special value slots and the reference register, group 9 performs the
// stack and store operations. The services below serve other groups and the
// forms runtime for the same purposes.
//
// Element indices taken from the value stack must lie in 1..255 (message
// 16020 otherwise); index -1 in a reference names the whole variable.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dbnumber.h"
#include "exec_context.h"
#include "run_context.h"
#include "vdg70_heap.h"
#include "vdg71_tonumber.h"

std::int32_t d71linkcheck();

inline constexpr std::int32_t kMaxElementIndex = 255;
inline constexpr std::int32_t kSpecialSlots = 6;

// --- group handlers -------------------------------------------------------------

void d71opload(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop);
void d71opgroup1(ExecContext& ec, RunContext& rc, std::uint8_t subop);
void d71opstore(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop);

// --- services -----------------------------------------------------------------

// Pushes system value `kind` (group 0 sub-op 12).
void d71pushsysvalue(ExecContext& ec, RunContext& rc, std::int32_t kind);
// Pushes the name of key number `key` without trailing blanks.
void d71pushkeyname(ExecContext& ec, RunContext& rc, std::int32_t key);
// Pushes the value of the variable or element with a reference taken.
void d71pushvar(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);
// A reference block pushes the value of the variable and first index it
// names; anything else is pushed with a reference taken.
void d71pushderef(ExecContext& ec, RunContext& rc, Handle h);
// Pushes the text without its trailing blanks as a new string; an empty or
// blank text pushes null.
void d71pushtext(std::span<const char> text, std::int32_t length, ExecContext& ec, RunContext& rc);
// Pops the top value; conversion 0 keeps it, 1 to a number, 2 to a string,
// 3 to an integer; destination 0 pushes it back, 1 and 2 copy it into work
// value 1 or 2 (releasing the heap value).
void d71popconvert(ExecContext& ec, RunContext& rc, std::int32_t conversion, std::int32_t destination,
                   HeapStatus& status);
// Pops a reference; with index -1 or 1..255 pops a value and stores it into
// the variable or element, otherwise message 16020.
void d71storeelement(ExecContext& ec, RunContext& rc);
// String literal n of the current module's string table into the typed
// value (type 1). A literal the module does not hold ends the run with
// 16501 and leaves the typed value null.
void d71codestring(ExecContext& ec, RunContext& rc, const CodeCache& cache, TypedValue& value,
                   std::int32_t n);
// Where the string that Load.Lit n or Load.String n (subop) pushes lies in
// the code area: 0-based offset and length, inside the code the area holds;
// false when the current module holds no such string.
bool d71literalbytes(const CodeCache& cache, const RunContext& rc, std::uint8_t subop, std::int32_t n,
                     std::int64_t& offset, std::int64_t& length);
// String literal n of the current module's string table as a name, blank-
// padded or cut to 18 characters, as a pushed string would be popped as
// one; false, changing nothing, when the module does not hold it.
bool d71codename(const CodeCache& cache, const RunContext& rc, std::int32_t n, Name18& name);
// Blanks the 70 bytes after the text of a typed value.
void d71padvalue(TypedValue& value);
// True when converted and 1 <= index <= 255; otherwise reports 16020.
bool d71checkindex(ExecContext& ec, RunContext& rc, std::int32_t index, bool converted);

// The six special value slots and the reference register across a call.
// Moves the slots into the save area (clearing them) and the register.
void d71saveresults(RunContext& rc, std::array<Handle, kSpecialSlots>& area, CallSave& save);
// Puts the register back and assigns each saved handle to its slot.
void d71restoreresults(RunContext& rc, std::array<Handle, kSpecialSlots>& area, const CallSave& save);
void d71releasesaved(WorkHeap& heap, std::array<Handle, kSpecialSlots>& area);

// Operand words of an instruction, for code that steps over instructions
// without executing them.
std::int32_t d71operandcount(std::uint8_t group, std::uint8_t subop);

// Group 9 sub-ops 2, 3, 4, 6 and 11 as separate services.
void d71storerange(ExecContext& ec, RunContext& rc);
void d71copyrange(ExecContext& ec, RunContext& rc);
void d71storearray(ExecContext& ec, RunContext& rc);
void d71dup(ExecContext& ec, RunContext& rc);
void d71dup2(ExecContext& ec, RunContext& rc);
