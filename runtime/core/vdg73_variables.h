// vdg73: variables and arrays. A compiled module names its variables by
// number: 1 to 512 are the program variables, the elements of the array in
// frame slot 1 that every routine of the program sees; numbers above 512 are
// variables of the current call, in frame slot number - 599 (601 the first
// parameter, in slot 2). An index of -1 names the whole variable, 1 and
// above an element of the array or slice it holds.
//
// A store replaces an element in place, so every holder of a shared array
// sees it; growing a shared array is refused (status shared, message 16519).
// A value that would come to contain itself is stored as a deep copy taken
// at the moment of the store, so no value ever reaches itself.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "vdg70_heap.h"

std::int32_t d73linkcheck();

inline constexpr std::int32_t kProgramVariables = 512;
inline constexpr std::int32_t kWholeVariable = -1;

// The frame slot of a call variable.
constexpr std::int32_t d73slotnumber(std::int32_t variable) { return variable - 599; }

// The handle in the variable (index -1) or its element, without a new
// reference. An element beyond the end of an array, or of a null variable,
// is null with status ok; an element of a value that is neither an array nor
// a slice gives notBlock; an index beyond a slice's length badIndex; a
// variable outside the program variables or the frame badIndex.
Handle d73resolveany(const WorkHeap& heap, std::int32_t variable, std::int32_t index, HeapStatus& status);
// d73resolveany; a whole call variable inside the frame, which most
// by-reference arguments name, is read from its slot in line.
inline Handle d73resolve(const WorkHeap& heap, std::int32_t variable, std::int32_t index, HeapStatus& status)
{
    if (variable > kProgramVariables && index == kWholeVariable) {
        HeapStatus slot = HeapStatus::ok;
        const Handle h = d70getlocal(heap, d73slotnumber(variable), slot);
        if (slot == HeapStatus::ok) return h;
    }
    return d73resolveany(heap, variable, index, status);
}

// The handle with a reference taken; a status becomes a runtime error and
// null is returned.
Handle d73varget(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);

// Stores v (the variable or element takes over the caller's reference; v is
// released when the store fails or is dropped). Arrays grow to 16 elements,
// or the smallest 16 x 2^k (at most 32767) that covers the index.
void d73store(WorkHeap& heap, std::int32_t variable, std::int32_t index, Handle v, HeapStatus& status);

// d73store; a status becomes a runtime error.
void d73varset(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index, Handle v);

// Stores a TypedValue as a new heap value; counts when the count flag is set.
void d73settyped(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                 const TypedValue& value);
// Copies the variable or element into a TypedValue (null after a reported
// status); counts when the count flag is set.
void d73gettyped(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                 TypedValue& value);

// A new slice of the variable from first to last (growing or creating the
// array it holds to cover last); a slice of a slice views the same array.
// Null with a status when it cannot be made.
Handle d73makeslice(WorkHeap& heap, std::int32_t variable, std::int32_t first, std::int32_t last,
                    HeapStatus& status);

// The number of elements a slice block views: 0 for the empty slice (0, 0).
std::int32_t d73slicelength(const WorkHeap& heap, Handle slice);

// The type of the variable or element: 0 null, 1 string, 2 number, 3
// integer; -1 for any other value or when it cannot be resolved.
std::int32_t d73vartype(const WorkHeap& heap, std::int32_t variable, std::int32_t index);

// A new array of n elements stored into the whole variable.
void d73newarray(WorkHeap& heap, std::int32_t variable, std::int32_t n, HeapStatus& status);
// True when the variable or element can be resolved.
bool d73exists(const WorkHeap& heap, std::int32_t variable, std::int32_t index);
// Length and type of the variable or element; -1 and -1 when it cannot be
// resolved. Counts when the count flag is set.
void d73varinfo(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                std::int32_t& length, std::int32_t& type);
// Stores null.
void d73clear(WorkHeap& heap, std::int32_t variable, std::int32_t index, HeapStatus& status);
