// vdg83 (array fetch): rows of a result table into array variables, one
// array per column and one element per row: the array fetch (group 17
// sub-op 31), whose parsed MFETCH and column descriptions are kept in the
// running module's code area, and the fetch with DESCRIBE (sub-op 6). Both
// take the result table name from result slot 3, the session name from slot
// 4 and, for POS, the position from slot 6; they fetch blocks of rows until
// the wanted number is in (at most 255, at most the smallest target range)
// or the result is exhausted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "exec_context.h"
#include "run_context.h"
#include "vdg85_binding.h"

// The state of one fetch.
struct FetchState {
    Name18 resultName{};
    Name18 sessionName{};
    ParseId parseId = kBlankParseId;
    std::int32_t parseIdPos = 0; // byte position of the parse-id cache (sub-op 31)
    std::int32_t descrSlot = 0;  // first 8-byte slot of the description cache
    std::int32_t targets = 0;    // n
    std::int32_t direction = 0;  // 1 NEXT, 2 FIRST, 3 LAST, 4 PREV, 5 POS
    std::int32_t position = 1;   // POS
    std::array<std::uint8_t, 8> posInfo{};
    std::int32_t rowLength = 0;
    std::int32_t longColumns = 0;
    std::int32_t wanted = 255;
    std::int32_t rowsDone = 0;
};

inline constexpr std::int32_t kFetchMaxRows = 255;

void d83arrayfetch(ExecContext& ec, RunContext& rc, CodeCache& cache);
void d83describefetch(ExecContext& ec, RunContext& rc);

// Pops the operands of sub-op 31 and reads the names and the position.
// False after a runtime error.
bool d83fetchoperands(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list);
// Session, the kept or a new parse, the first execute request.
void d83fetchprepare(ExecContext& ec, RunContext& rc, CodeCache& cache, FetchState& fs, HostVarList& list,
                     std::int16_t& code);
// The descriptions of the MFETCH parse reply into the description cache.
bool d83cachedescrs(ExecContext& ec, RunContext& rc, CodeCache& cache, FetchState& fs);
// The data part becomes the 2-byte row count, least significant byte first.
void d83putrowcount(ExecContext& ec, std::int32_t rows);
void d83fetchfirst(ExecContext& ec, RunContext& rc, FetchState& fs, std::int16_t& code);
void d83fetchnext(ExecContext& ec, RunContext& rc, FetchState& fs, std::int16_t& code);
// Takes the block of rows of the reply into the targets.
void d83takerows(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list, std::int16_t& code);
// The rows of a row length that fit one reply (the same number the server uses).
std::int32_t d83rowsfit(const ExecContext& ec, std::int32_t rowLength);
// DESCRIBE of the result table and the targets of sub-op 6.
void d83describe(ExecContext& ec, RunContext& rc, FetchState& fs, HostVarList& list, std::int16_t& code);
// One cell of row `row` (offset `offset` in the block) into its target.
void d83putcell(ExecContext& ec, RunContext& rc, HostVarList& list, std::int32_t offset, std::int32_t row,
                std::int32_t column, std::int32_t rowsDone, std::int16_t& code);
// The ROW lines and the OUT lines of the fetched rows.
void d83tracerows(ExecContext& ec, RunContext& rc, const HostVarList& list, std::int32_t targets,
                  std::int32_t rows);
// SQLWARN 3 when the result had fewer columns than targets.
void d85fetchwarning(RunContext& rc, std::int32_t before, std::int32_t after);

// The bytes at 1-based module positions pos .. pos + length - 1 of the
// running module; empty, and runtime error 16501, when they are not all
// inside its code.
std::span<std::uint8_t> d83codebytes(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t pos,
                                     std::int32_t length);
