// vdg60 (code access): the services through which instruction handlers of
// every layer read the operand words of the current instruction, jump inside
// the current module, refuse an unknown operation and answer an interrupt.
// They live below the statements so that the handlers need nothing of the
// interpreter loop (runtime/interp/vdg60_loop.h), which uses them too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// Module word `index` (1-based) of the code at `code`, a signed 16-bit
// little-endian value; the caller has checked that the word lies inside it.
constexpr std::int16_t d60codeword(const unsigned char* code, std::int32_t index)
{
    const std::size_t at = 2 * static_cast<std::size_t>(index - 1);
    return static_cast<std::int16_t>(code[at] | (code[at + 1] << 8));
}

// Ends the run for an unknown operation: message 16507 with the line
// "UNKNOWN OP   <group*100+subop> IN  owner.program.module", STOP flag set.
void d60unknownop(std::int32_t group, std::int32_t subop, ExecContext& ec, RunContext& rc);

// The interrupt byte is set: unless interrupts are ignored, error 16801;
// the byte is cleared in every case.
void d60cancel(ExecContext& ec);

// Operand word k of the current instruction (word ip + k) as a signed
// 16-bit value. A word outside the code area ends the run with 16501 and
// gives false.
bool d60operand(ExecContext& ec, RunContext& rc, const CodeCache& cache, std::int32_t k, std::int16_t& value);

// A jump to module word `target`: ip := target + code base - 1, so that the
// loop's step reaches it. A target below 1 ends the run with 16501; one past
// the module's instructions is refused by the next fetch.
bool d60jumpto(ExecContext& ec, RunContext& rc, std::int32_t target);
