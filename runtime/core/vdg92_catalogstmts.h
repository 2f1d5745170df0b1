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
// The module writer's statements on SYSDBA.SYSKELTLIB.
inline constexpr int kSlotInsertObject = 1;
inline constexpr int kSlotUpdateObject = 2;
inline constexpr int kSlotOpenColumn = 4;
inline constexpr int kSlotWriteColumn = 6;
inline constexpr int kSlotFreadForUpdate = 8;
inline constexpr int kSlotCloseColumn = 10;

// Status out: 0, or the return code of a failed parse (handed to the fatal
// code check first); the execute request is started in every case.
void d92readcolmn(ExecContext& ec, std::int16_t& status);
void d92freadclmn(ExecContext& ec, const Name18& catalogOwner, int slot, std::int16_t& status);
void d92selcllprv(ExecContext& ec, const Name18& catalogOwner, std::int16_t& status);

// The module writer's statements. INSERT (parameters: the seven key values
// OBJTYPE, OWNER, APPLICATION, MODULE, PROGLANG, SUBTYPE, VERSION, then
// KIND, MODINDEX, CODETYPE, STRLENGTH); UPDATE (KIND, MODINDEX, CODETYPE,
// STRLENGTH, then the seven key values; the date and time of the update
// set by the server); OPEN COLUMN of OBJ in write mode (the key, then the
// column handle out); WRITE COLUMN (handle, position, length, bytes), with
// the TRUNC option parsed for its one use and not kept; FREAD COLUMN ...
// FOR UPDATE (as FREAD COLUMN of SYSKELTORLIBRARY); CLOSE COLUMN (handle).
void d92insobject(ExecContext& ec, std::int16_t& status);
void d92updobject(ExecContext& ec, std::int16_t& status);
void d92opencolmn(ExecContext& ec, std::int16_t& status);
void d92writeclmn(ExecContext& ec, bool trunc, std::int16_t& status);
void d92fufreadcl(ExecContext& ec, std::int16_t& status);
void d92closecolm(ExecContext& ec, std::int16_t& status);

// The parse-id slot (1-based) of the context.
ParseIdSlot& d92slot(ExecContext& ec, int slot);
