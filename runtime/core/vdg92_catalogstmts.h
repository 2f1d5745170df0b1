// vdg92: the catalog statements of module loading, parsed once per
// execution context: READ COLUMN (parse-id slot 5), FREAD COLUMN of
// SYSKELTORLIBRARY (slot 7) and SELECT FIRST PRIVILEGE of SYSKELTCALL (slot
// 9). Each preparer parses its statement when the slot's parse id is blank,
// when the status on entry is -8 (the server asks for a new parse), or, for
// the statements that embed the catalog owner, when the owner changes; it
// then starts the execute request with the slot's parse id, into which the
// executor (vdg94) writes the values.
#pragma once

#include <cstdint>

#include "exec_context.h"

std::int32_t d92linkcheck();

// Parse-id slots (1-based) of the statements.
inline constexpr int kSlotReadColumn = 5;
inline constexpr int kSlotFreadColumn = 7;
inline constexpr int kSlotFreadSource = 13;
inline constexpr int kSlotCallPrivilege = 9;

// Status out: 0, or the return code of a failed parse (handed to the fatal
// code check first); the execute request is started in every case.
void d92readcolmn(ExecContext& ec, std::int16_t& status);
void d92freadclmn(ExecContext& ec, const Name18& catalogOwner, int slot, std::int16_t& status);
void d92selcllprv(ExecContext& ec, const Name18& catalogOwner, std::int16_t& status);

// The parse-id slot (1-based) of the context.
ParseIdSlot& d92slot(ExecContext& ec, int slot);
