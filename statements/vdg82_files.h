// vdg82: the file statements over the run's file table and the file system
// call. The instruction handler follows the contract of statements/vdg80_builtins.h.
#pragma once

#include <bitset>
#include <cstdint>

#include "exec_context.h"
#include "rt.h"
#include "run_context.h"

std::int32_t d82linkcheck();

// Group 12: the file statements; errors 16080 to 16087.
void d82stmtfile(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// The run defaults of the 8-entry file table.
void d82initfiles(RunContext& rc);

// The open entry of the identifier (the highest-numbered one); free entries
// and a blank identifier match nothing.
FileEntry* d82findfile(RunContext& rc, const Name18& identifier);

// The open entries as a set of entry numbers (bit k for entry k + 1).
std::bitset<kFileEntries> d82openentries(const RunContext& rc);

// Closes an open entry and frees it; a free entry is left alone (true).
// False with the runtime library's result when the close failed.
bool d82closeentry(ExecContext& ec, FileEntry& entry, HostFileResult& result, std::array<char, 40>& text);

// Closes every open entry whose number is not in the set.
void d82closeallbut(ExecContext& ec, RunContext& rc, const std::bitset<kFileEntries>& keep);

// The end of a run: closes every file of the file table and every file that
// system-call group 20 opened, so that what they buffered is written.
void d82closerunfiles(ExecContext& ec, RunContext& rc);

// A message line of the 40-character text, a colon and the 18-character name.
MessageLine d82textline(const std::array<char, 40>& text, const Name18& name);

// System-call group 20: files, over the argument array. Sub-function 1 opens
// argument 4 (a host-file name of at most 64 characters) for writing in
// stream format, 2 writes arguments 4 onwards as records, 3 closes; the
// file number travels in argument 1, the result code in 2 and its text in
// 3. Only file numbers that group 20 opened in this run are written or
// closed; others, and missing names, give 16502.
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
