// vdg83 (named statements): PREPARE (group 17 sub-op 27), EXECUTE (28) and
// the description of a statement's parameters into an array (29). The run's
// table of named statements is a Dictionary keyed by the name; each value is
// a statement entry of five handles: the first operand of the PREPARE, the
// text, the parse id (null until parsed), the parameter descriptions (8
// bytes each) and their count. A statement is parsed once while the server
// knows its parse id.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "exec_context.h"
#include "run_context.h"
#include "vdg70_heap.h"
#include "vdg85_binding.h"

// Elements of a statement entry.
inline constexpr std::int32_t kStmtFirstOperand = 1;
inline constexpr std::int32_t kStmtText = 2;
inline constexpr std::int32_t kStmtParseId = 3;
inline constexpr std::int32_t kStmtInfos = 4;
inline constexpr std::int32_t kStmtInfoCount = 5;

void d83stmtprepare(ExecContext& ec, RunContext& rc);
void d83stmtexecute(ExecContext& ec, RunContext& rc);
void d83stmtdescparams(ExecContext& ec, RunContext& rc);

// Stores a new entry under the name (the table is made when needed); a
// replaced entry's parse id is dropped on the server. The entry (without a
// reference for the caller); null after a heap failure (reported).
Handle d83keepstmt(ExecContext& ec, RunContext& rc, Handle firstOperand, Handle name, Handle text,
                   HeapStatus& status);
// The kept parse id, or a parse of the text whose id and descriptions are
// kept; then an execute request with the id is started.
void d83prepnamed(ExecContext& ec, RunContext& rc, Handle entry, ParseId& parseId, std::int16_t& code,
                  bool& done);
// The host-variable entries from the kept descriptions: fewer descriptions
// shrink the list, more give -1002.
void d83namedparams(ExecContext& ec, RunContext& rc, HostVarList& list, Handle entry, const ParseId& parseId,
                    std::int16_t& code);
// The description texts into elements first..last of the variable (a
// reversed range is taken low to high; last -1 stands for one element).
void d83descparams(ExecContext& ec, RunContext& rc, Handle entry, std::int16_t var, std::int16_t first,
                   std::int16_t last);

// The text of a parameter description (at most 64 characters): io mode,
// type name, length, code attribute, NOT NULL. An io mode or type that has
// no text is runtime error 16505 (ok false, no value).
Handle d83paramtext(ExecContext& ec, RunContext& rc, const std::array<std::uint8_t, 8>& info, bool& ok);
// Its pieces, each appended to the text.
bool d83textiomode(std::string& text, std::uint8_t io);
bool d83texttype(std::string& text, std::uint8_t type);
void d83textlength(std::string& text, const std::array<std::uint8_t, 8>& info);
void d83textattr(std::string& text, std::uint8_t type);
void d83textnotnull(std::string& text, const std::array<std::uint8_t, 8>& info);
