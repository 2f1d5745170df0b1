// vdg80: the logical, comparison, string and type-test instructions, the
// clearing of the result slots, the statement marker, the system values of
// the session, and the date/time mask system call.
//
// Every instruction handler follows one contract: it receives the execution
// context and the run context (which is also the run's work heap), pops its
// operands from and pushes its results onto the value stack, reports every
// failure only through d72rterror or d72heaperror, and sends an unknown
// sub-operation to d60unknownop (group, sub-op). A handler that reads
// operand words from the code advances ip past them (ip then points at its
// last operand word; the interpreter loop adds 1).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "exec_context.h"
#include "run_context.h"
#include "vsp32_bytestrings.h"

std::int32_t d80linkcheck();

// The blank-padded comparison of two strings: the common length byte by
// byte as unsigned bytes; with an equal common part, the longer string's
// remaining bytes are compared with the blank one by one (a byte below the
// blank makes it the smaller, above the blank the greater, a tail of blanks
// makes both equal). Gives less, equal or greater.
CompareResult d80comparebytes(std::span<const unsigned char> left, std::span<const unsigned char> right);
// The same over the bytes of two string blocks.
CompareResult d80comparestrings(const WorkHeap& heap, Handle left, Handle right);

// The comparison of group 5 over two owned operands (left, right): the same
// handle is equal (both null incomparable); different types are first
// brought to one type with d72unifytypes, which may replace either handle;
// then strings compare blank-padded, numbers by their stored bytes, integers
// by value; anything else is incomparable.
CompareResult d80comparevalues(ExecContext& ec, RunContext& rc, Handle& left, Handle& right);

// Group 4: 1 NOT, 2 AND, 3 OR over truth values (true = integer 0, false =
// null).
void d80oplogic(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Group 5: 1 =, 2 <>, 3 >, 4 >=, 5 <, 6 <=; operands of different types are
// first brought to one type with d72unifytypes.
void d80opcompare(ExecContext& ec, RunContext& rc, std::uint8_t subop);
// The case of group 5 that needs no conversion and reports nothing, for the
// interpreter loop to run without leaving its fast run: two strings. True
// when done, with the stack as d80opcompare leaves it; false, having changed
// nothing, for any other operands. It allocates nothing.
bool d80comparequick(RunContext& rc, std::uint8_t subop);
// Comparison subop (= to <=) of two string blocks as d80comparequick finds
// it, with the stack and the blocks' references left alone: true with its
// truth; false for anything but two string blocks.
bool d80comparestringblocks(const WorkHeap& heap, Handle left, Handle right, std::uint8_t subop, bool& truth);

// Group 6: the string built-ins.
void d80opstrfunc(ExecContext& ec, RunContext& rc, std::uint8_t subop);
// The cases of group 6 that need no conversion and can report nothing, for
// the interpreter loop to run without leaving its fast run: SUBSTR of a
// string by integers, INDEX of a string in a string from an integer, LENGTH
// of a string or null. True when done, with the stack as d80opstrfunc
// leaves it; false, having changed nothing, for every other case. It may
// allocate, and so move the area.
bool d80strfuncquick(RunContext& rc, std::uint8_t subop);

// Concatenation (group 6, sub-op 1) of two operands that need no
// conversion, for the interpreter loop to run without leaving its fast run:
// strings and integers. `target` is the variable slot that the instruction
// right after it stores into, or null. `stored` when the left operand's block
// (the top entry), held by the stack and by *target alone, has grown where
// it lies to the result: both entries are popped and the slot keeps the
// block, as the store would leave it. `done` with the result on the stack as
// d80opstrfunc leaves it; `no`, having changed nothing, for other operands
// or when the result's block cannot be had. It may allocate, and so move the
// area.
enum class ConcatQuick : std::uint8_t { no, done, stored };
// The bytes d80concatquick would give `left` || `right` (strings or
// integers), written into out: their length, cut at the longest string; -1,
// having written nothing that counts, for other operands or a result that
// out cannot hold.
std::int32_t d80concatinto(const WorkHeap& heap, Handle left, Handle right, std::span<unsigned char> out);
ConcatQuick d80concatquick(RunContext& rc, Handle* target);
// SUBSTR (group 6) of a string by integers as d80strfuncquick runs it, with
// `target` the variable slot that the instruction right after it stores
// into, or null: `stored` when the result went into the block that *target
// alone holds (d75cutinto), the three operands popped and their references
// given up, as the store would leave it; otherwise as d80strfuncquick.
ConcatQuick d80substrquick(RunContext& rc, Handle* target);

// Group 11: tests that push a truth value (sub-operations kFirstTypeTest to
// kLastTypeTest of opcodes.h; another is an unknown operation).
void d80optypetest(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Type test 1 asks the forms runtime whether the field of the kept
// reference (variable, index) has state bit 0; set at start-up by the layer
// that owns the field table. Unset, no field flag is set.
using FieldFlagTest = bool (*)(const RunContext& rc, std::int32_t variable, std::int32_t index);
void d80setfieldflagtest(FieldFlagTest test);

// Releases the six special value slots and sets the reference register to
// 0 and 0; result 0. Called at the end of a run and by group 1 sub-op 2.
std::int32_t d80clearresults(ExecContext& ec, RunContext& rc);

// Group 0 sub-op 14: reads the statement-marker operand word (its trace
// marks), opens or changes the execution trace when the marks ask for it,
// traces the call when the call-trace flag is on, and advances ip by one
// word (past the operand).
void d80stmtmarker(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip);

// System values: the user name entered for the current session (21), its
// server user name (22), its server database name (24), each without
// trailing blanks; "STANDARD", "RESOURCE" or "DBA" for the user class 0, 1
// or 2 (29); the 18-character name the runtime library reports (RtGetLocalId)
// without trailing blanks (32); the operating-system name for the runtime
// library's operating-system kind: "UNIX", "VMS", "WINDOWS", "WIN32", "OS2",
// any other kind "C64" (33).
void d80pushusername(ExecContext& ec, RunContext& rc);
void d80pushserveruser(ExecContext& ec, RunContext& rc);
void d80pushserverdb(ExecContext& ec, RunContext& rc);
void d80pushuserkind(ExecContext& ec, RunContext& rc);
void d80pushrtname(ExecContext& ec, RunContext& rc);
void d80pushosname(ExecContext& ec, RunContext& rc);
// The operating-system name of an RtGetOsKind kind.
std::string_view d80osname(std::uint8_t kind);

// System-call group 26: date and time masks. `args` is the system call's
// argument array (runtime/core/vdg65_args.h gives access to its elements).
void d80sysdatetimemask(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction);
