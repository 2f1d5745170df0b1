// vdg88: the system calls of groups 21, 22, 23, 24, 40 and 41 and the
// host-file block of the save/restore calls. Each handler reads and sets its
// arguments only through the argument-access routines of runtime/core/vdg65_args.h;
// by-reference arguments changed in the array are written back by the system
// call after the handler returns. An unknown subfunction does nothing or
// reports its own error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exec_context.h"
#include "run_context.h"
#include "user_settings.h"

std::int32_t d88linkcheck();

// The host-file block of the save/restore calls: blank name, handle 0, pool
// size 8, empty. Called once at start-up, before the logon.
void d88initfbi();

void d88sysgroup21(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                   std::int16_t count);
void d88syssaverestore(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                       std::int16_t count);
void d88sysnamedhandles(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                        std::int16_t count);
void d88syssettings(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                    std::int16_t count);
// Group 24's parsers and the print-set definition. Results: 0 done, 2 a
// missing text or a malformed presentation, 3 no free set, 4 an unknown
// attribute or colour word, 5 a print-set number that is no integer.
// An attribute list "(" words ")" and the character after it; pos moves past
// them.
std::int32_t d88parseattributes(std::string_view text, std::size_t& pos, std::uint8_t& attributes);
// A colour word up to the next ";" (empty: 0); pos moves past the ";".
std::int32_t d88parsecolour(std::string_view text, std::size_t& pos, std::uint8_t& colour);
// The 16 element entries of a presentation text.
std::int32_t d88parsepresentation(std::string_view text, std::array<ElementAttr, kScreenElements>& elements);
// Arguments 3 to 10 into the set of the name; a refused set is not stored
// and takes no slot.
std::int32_t d88defineprintset(WorkHeap& heap, Handle args, const std::array<char, 18>& name,
                               UserSettings& settings);
void d88sysrequest500(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction);
// Subfunctions 8 and 9 set and clear the ignore-interrupt byte of the
// execution context; subfunction 1 loads a code file into the running
// program's code cache in replace mode.
void d88sysmisc(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count);
