// vdg65 (argument access): the routines through which the system-call
// handlers of every layer (statements/vdg88_syscalls.h and the others that
// the system call of group 100, runtime/interp/vdg65_calls.h, dispatches
// to) read and set the elements of the system call's argument array. They
// live below the statements so that the handlers need nothing of the
// interpreter.
#pragma once

#include <cstdint>
#include <span>

#include "common_state.h"
#include "dbnumber.h"
#include "run_context.h"

// --- argument access (1-based argument numbers) ------------------------------------
// Setting an element releases its old value; ok is false when a heap
// operation fails (the new value is then released) or the argument does
// not exist.

// A string argument: min(buffer size, its length) bytes into the buffer, the
// rest blank-filled, used := bytes copied; any other value: used 0 and the
// buffer unchanged.
void d65getargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<char> buffer, std::int32_t& used);
// A string converted to an integer; a number's integer value (digits cut
// allowed); an integer as it is; other values: ok false.
void d65getargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t& value, bool& ok);
// The element itself, without a new reference.
void d65getargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle& value, bool& ok);
// A number argument's 10 bytes; ok false for any other value.
void d65getargnumber(WorkHeap& heap, Handle args, std::int32_t i, DbNumber& number, bool& ok);

// A new string of the bytes (at most 24,552 are used).
void d65setargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<const char> text, bool& ok);
void d65setargnumber(WorkHeap& heap, Handle args, std::int32_t i, const DbNumber& number, bool& ok);
// The immediate integer, or outside the immediate range a number of the same
// value.
void d65setargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t value, bool& ok);
// The text of the message (no parameters), trailing blanks cut.
void d65setargmsgtext(WorkHeap& heap, Handle args, std::int32_t i, const CommonState* cs,
                      std::int32_t message, bool& ok);
// The handle (or null); the argument array takes it over.
void d65setargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle value, bool& ok);
// The integer 1 for true, null for false.
void d65setargflag(WorkHeap& heap, Handle args, std::int32_t i, bool flag, bool& ok);

// The string transfers under the names their callers use for other buffer
// types: a span serves every buffer, so each is the same operation.
inline constexpr auto& d65getargstring1 = d65getargstring;
inline constexpr auto& d65getargstring2 = d65getargstring;
inline constexpr auto& d65getargstring3 = d65getargstring;
inline constexpr auto& d65getargstring4 = d65getargstring;
inline constexpr auto& d65getargstring5 = d65getargstring;
inline constexpr auto& d65getargstring6 = d65getargstring;
inline constexpr auto& d65getargstring7 = d65getargstring;
inline constexpr auto& d65setargstring1 = d65setargstring;
inline constexpr auto& d65setargstring2 = d65setargstring;
inline constexpr auto& d65setargstring3 = d65setargstring;
inline constexpr auto& d65setargstring4 = d65setargstring;
inline constexpr auto& d65setargstring5 = d65setargstring;
