// vdg88: system-call group 23, named values over the runtime library's
// stores (rt_values.h). Integers travel in the value area's first bytes in
// little-endian order; texts fill the type's width, blank-padded.
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"
#include "rt_values.h"
#include "run_context.h"

// The width of the value that each type code carries: a 16-bit and a 32-bit
// integer, then texts of 8, 18, 24, 40, 64 and 24 characters.
inline constexpr std::array<std::uint8_t, kNamedValueTypes> kNamedValueWidths = {2, 4, 8, 18, 24, 40, 64, 24};

// Builds the record of argument i for the type code (below 8). Types 0 and 1
// take the value as an integer (0 when it is no number); types 2 to 7 as
// text, blank-padded or cut to their width. False, with nothing built, for
// an integer outside the 16 bits of type 0 or a number that is no 32-bit
// integer.
bool d88buildnamedvalue(const CommonState* cs, WorkHeap& heap, Handle args, std::int32_t i, std::uint8_t type,
                        std::int16_t attribute, NamedValue& record);
// The record's value into argument i: types 0 and 1 as an integer, the
// others as a text of the type's full width.
void d88returnnamedvalue(WorkHeap& heap, Handle args, std::int32_t i, const NamedValue& record, bool& ok);
