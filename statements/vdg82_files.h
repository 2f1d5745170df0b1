// vdg82: the file statements over the run's file table and the file system
// call. The instruction handler follows the contract of statements/vdg80_builtins.h.
#pragma once

#include <bitset>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

std::int32_t d82linkcheck();

// Group 12: the file statements; errors 16080 to 16087.
void d82stmtfile(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// The run defaults of the 8-entry file table.
void d82initfiles(RunContext& rc);

// System-call group 20: files, over the argument array. It takes the exec
// context beside the run context (its heap) to report its errors.
void d82sysfiles(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count);

// --- code helpers -------------------------------------------------------------

// The marks 0 to 5 of a statement marker's code word (bit k is mark k).
using MarkSet = std::bitset<6>;

// Copies the string stored at the 1-based byte position of the code area (a
// 2-byte length, low byte first, then the text) into the work value as a
// string of at most 4,096 bytes; a string that reaches beyond the code area
// is cut at its end. Nothing readable there gives a null value (length 0).
void d82poolgetstring(const CodeCache& cache, std::int32_t bytePosition, TypedValue& value);

// The marks whose bit is set in the code word, and back (the sum of 2^k).
MarkSet d82wordtomarks(std::uint16_t word);
std::uint16_t d82markstoword(const MarkSet& marks);
