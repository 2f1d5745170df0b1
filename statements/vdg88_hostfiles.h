// vdg88: the host-file and tape layer of the save and restore calls. Every
// runtime-library call goes through here and is traced while statement
// tracing is on; one process-wide record, d88_fbi, keeps the one file that
// is read in blocks of 4,096-byte pages (the restore file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rt.h"
#include "run_context.h"
#include "vdg56_trace.h"

inline constexpr std::int32_t kPageSize = 4096;
inline constexpr std::int32_t kLabelTextLength = 500;
inline constexpr std::int32_t kDummyPages = 256;

using Page = std::array<char, kPageSize>;
using HostFileName = std::array<char, 64>;
using ReturnText = std::array<char, 40>;
using KernelErrorLine = std::array<char, kTraceLineLength>;

// The label of a save medium: its length (0..500) and its text.
struct LabelRecord {
    std::int32_t length = 0;
    std::array<char, kLabelTextLength> text{};
};

// The blocked file.
struct FileBlockInfo {
    HostFileName filename{};
    std::int32_t hostfileno = 0;
    std::int16_t poolsize = 0;
    std::int16_t blocksize = 0;
    std::byte* blockptr = nullptr;
    std::int16_t pageindex = 0;
    HostFileResult fb_error = HostFileResult::ok;
    bool empty = true;
    ReturnText returntext{};
    std::int32_t blockbytes = 0; // bytes that the last block read gave
};

extern FileBlockInfo d88_fbi;

void d88initfbi();
std::int16_t d88poolsize();
// A trace dump of d88_fbi: the label line and one line per field.
void d88dumpfbi(RunContext& rc);

// --- the runtime-library calls ---------------------------------------------------

// Opens through RtFileOpen; message 16083 (reading) or 16082 (writing) on
// failure, with the return text in the first 40 characters of sqltext.
void d88hostfileopen(RunContext& rc, std::span<const char, 64> name, HostFileMode mode,
                     std::uint8_t blockMode, std::int32_t& handle, HostFileFormat& format,
                     std::int32_t& recordLength, std::int32_t poolRef, std::int32_t blockSize,
                     std::byte*& blockPtr, HostFileResult& result, ReturnText& text, std::int16_t& messageNo);
void d88hostfileread(RunContext& rc, std::int32_t handle, std::span<char> buffer, std::int32_t& length,
                     HostFileResult& result, ReturnText& text);
void d88hostfilewrite(RunContext& rc, std::int32_t handle, std::span<const char> buffer,
                      HostFileResult& result, ReturnText& text);
// The blocked file's close hands over its own block buffer, which is then
// forgotten; every other close passes the caller's values.
void d88hostfileclose(RunContext& rc, std::int32_t handle, std::int32_t option, std::int32_t poolRef,
                      std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result, ReturnText& text);
void d88hostfilenexttape(RunContext& rc, std::int32_t handle, std::int32_t option, std::int32_t poolRef,
                         std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result,
                         HostFileResult& nextTape, ReturnText& text);
void d88nexttape(RunContext& rc, std::int32_t handle, HostFileResult& result, HostFileResult& nextTape,
                 ReturnText& text);

// --- pages of the blocked file -----------------------------------------------------

// The next page: false with fb_error 1 for another handle or a file without
// a block buffer, 2 past the end of the data read.
bool d88nextpage(RunContext& rc, std::int32_t handle, FileBlockInfo& fbi);
bool d88readpage(RunContext& rc, std::int32_t handle, FileBlockInfo& fbi, Page& page);
bool d88unreadpage(RunContext& rc, FileBlockInfo& fbi);

// --- labels and dummy pages ------------------------------------------------------------

void d88putlabel(Page& page, const LabelRecord& label);
// The label of bytes 1025-1528; a length outside 0..500 is kept within it.
void d88getlabel(RunContext& rc, const Page& page, LabelRecord& label);
void d88writelabelpage(RunContext& rc, std::int32_t handle, const Page& page, HostFileResult& result,
                       ReturnText& text);
bool d88readlabelpage(RunContext& rc, std::int32_t handle, Page& page);
void d88writelabel(RunContext& rc, std::int32_t handle, const LabelRecord& label, std::int16_t& messageNo);
void d88readlabel(RunContext& rc, std::int32_t handle, LabelRecord& label, HostFileResult& result,
                  ReturnText& text, std::int16_t& messageNo);

void d88makedummypage(std::int32_t number, Page& page);
bool d88isdummypage(const Page& page);
void d88writedummy(RunContext& rc, std::int32_t handle, HostFileResult& result, ReturnText& text);
void d88readdummy(RunContext& rc, std::int32_t handle, HostFileResult& result, ReturnText& text);

// --- kernel error lines and trace names --------------------------------------------

// "*** ERROR" or "*** SYSTEM ERROR" (codes -9000 and below), the code, and the
// table's text after a colon when the code has a row.
void d88kernelerrorline(std::int16_t code, KernelErrorLine& line);
// Appends ": " and the text of the first row of the 6-character key after
// position `last` (1-based, the last character written); last moves on.
void d88kernelerrortext(std::span<const char, 6> key, std::int32_t& last, KernelErrorLine& line);
// The 195 rows of the table: a 6-character key, then the text.
std::span<const char* const> d88kernelerrortable();

void d88tracefilemode(TraceLine& line, HostFileMode mode);
void d88tracefileformat(TraceLine& line, HostFileFormat format);
void d88tracefileresult(TraceLine& line, HostFileResult result);
