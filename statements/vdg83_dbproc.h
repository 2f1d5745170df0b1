// vdg83 (database procedures): the call of a procedure stored in the
// database (group 17 sub-op 25; sub-op 32 stops the run on a non-zero SQL
// code) from a procedure text in the module's code, with its parse id and
// parameter descriptions kept in the code for later calls of the same
// instruction; and the parameter transfer of an SQL procedure block
// (routine kind 12), whose parameters take the SQL types that the routine
// declares in its descriptor table.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "vdg85_binding.h"

// Call kinds.
inline constexpr std::int16_t kProcDirect = 0;        // the text as a direct statement
inline constexpr std::int16_t kProcParsed = 2;        // the text parsed once, executed by parse id
inline constexpr std::int16_t kProcKind3 = 3;         // the text in a request of message kind 3
inline constexpr std::int16_t kProcDbproc = 20;       // DBPROCEDURE name ( ?, ... ), parsed once
inline constexpr std::int16_t kProcDbprocCommit = 21; // the same WITH COMMIT (unless nocommit)

// The operands of a call, in the list's procedure words.
struct ProcOperands {
    std::int16_t descrSlot = 0;
    std::int16_t parseIdPos = 0;
    std::int16_t kind = 0;
    std::int16_t textPos = 0;
};

void d83dbproccall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);
// Pops wantcount and the five integers; false for an unknown call kind or
// count (runtime error).
bool d83procoperands(ExecContext& ec, RunContext& rc, HostVarList& list, ProcOperands& ops,
                     std::uint8_t subop);
// The list's parse id from the cache (kinds 2, 20, 21), else blank.
void d83procparseid(ExecContext& ec, RunContext& rc, CodeCache& cache, HostVarList& list,
                    const ProcOperands& ops);
// The request of one round, up to the bound execute request.
void d83procstep(ExecContext& ec, RunContext& rc, CodeCache& cache, HostVarList& list, ProcOperands& ops,
                 std::int16_t& code);
// Appends the code text at the position to the command text; false when it
// lies outside the module (runtime error 16501).
bool d83proctext(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t position);
// "DBPROCEDURE name ( ? , ? ) [WITH COMMIT]".
bool d83dbproctext(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t position,
                   std::int32_t count, bool withCommit);
// Up to count descriptions of the parse reply into the cache; `read` the
// number taken.
bool d83readprocinfos(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t slot,
                      std::int32_t count, std::int32_t& read);
// One output value of the reply into variable `var`, with its OUT line.
void d83getoutparam(ExecContext& ec, RunContext& rc, const HostVarEntry& e, std::int32_t var,
                    std::int16_t& code);
// A parse request for the procedure text of every procedure call of kind
// 2, 20 or 21 between module words fromWord and toWord of the running
// module, its operands taken from the integer pushes before the call. The
// walk stops at an instruction whose length it cannot tell. Returns the
// number of parse requests sent.
std::int32_t d83parseprocs(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t fromWord,
                           std::int32_t toWord);
