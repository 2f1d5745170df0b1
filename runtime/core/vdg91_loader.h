// vdg91: loading compiled modules. Reads the module image (header, language
// table, code part and the string table of the chosen language) and the host
// code file that carries several images, places a module's code and string
// table into room that the code cache provides, and converts a module that
// was written in another byte order or in EBCDIC into this machine's form.
// Every offset, length and count of the input is checked against the bytes
// that are really there before it is used.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "exec_context.h"
#include "run_context.h"
#include "vdg94_catalogexec.h"

std::int32_t d91linkcheck();

inline constexpr int kModuleHeaderBytes = 32;
inline constexpr int kLanguageEntryBytes = 8;
inline constexpr int kMaxLanguageEntries = 9;
inline constexpr int kCodeFileHeaderBytes = 79;
inline constexpr int kCodeFileRecordBytes = 64;
inline constexpr int kCodeFileReadBytes = 4096; // the largest single read of a code file

inline constexpr std::uint8_t kModuleFormat = 5;     // format byte of an image that holds a module
inline constexpr std::uint8_t kMachineByteOrder = 2; // least significant byte first
inline constexpr char kAsciiCharCode = ' ';          // character-code byte of an ASCII module

// Statuses of a load.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadSkipped = 200; // replace mode: the running module was not replaced

// The 32-byte header of a module image, integers in this machine's form.
struct ModuleHeader {
    std::int32_t codeLength = 0; // bytes of the code part
    std::uint8_t format = 0;     // kModuleFormat for a module
    std::uint8_t paramCount = 0;
    std::int16_t frameSize = 0;     // frame slots
    std::int32_t reserved8 = 0;     // not interpreted
    std::int32_t literalUnits = 0;  // literal area size in 8-byte units (low 16 bits kept)
    std::int32_t entryOffset = 0;   // module word index of the first instruction, minus 1
    char charCode = kAsciiCharCode; // blank ASCII, anything else EBCDIC
    std::uint8_t byteOrder = 0;     // 1, 2 or 3; 0 the header stands as it is
    std::array<std::uint8_t, 2> reserved22{};
    std::uint8_t languageCount = 0; // entries of the language table, 0 = no string tables
    std::uint8_t routineKind = 0;   // kKindForm .. kKindMenu (exec_context.h)
    std::int16_t reserved26 = 0;    // not interpreted
    std::array<std::uint8_t, 4> reserved28{};
};

struct LanguageEntry {
    std::int32_t start = 0;         // 1-based start of the section within the body
    std::array<char, 3> language{}; // in ASCII
};

struct LanguageTable {
    int count = 0;
    std::array<LanguageEntry, kMaxLanguageEntries> entry{};
};

// Where a module's parts lie in its body and what it occupies once placed.
struct ModulePlacement {
    std::int32_t codeLength = 0;    // bytes of the code part as stored
    std::int32_t sectionStart = 0;  // 0-based offset in the body of the chosen string table
    std::int32_t sectionLength = 0; // 0 without string tables
    std::int32_t placedLength = 0;  // code part + section, rounded up to a multiple of 8
    int section = 0;                // 1-based language entry chosen, 0 when none
};

// Where the check of a module's code failed: the module word (0 when the
// fault lies in the literal area, descriptors or string table) and why.
struct CodeFault {
    std::int32_t word = 0;
    std::string_view reason;
};

// The text header of a host code file.
struct CodeFileHeader {
    bool flag = false; // position 1 not blank; nothing acts on it
    std::int64_t codeSize = 0;
    std::int64_t dataSize = 0;
    std::int32_t moduleCount = 0;
    std::array<char, 18> owner{}; // the start module of the run
    std::array<char, 18> program{};
    std::array<char, 18> module{};
};

// The record in front of each module of a host code file.
struct CodeFileRecord {
    std::array<char, 18> owner{};
    std::array<char, 18> program{};
    std::array<char, 18> module{};
    std::int64_t length = 0; // bytes of the image that follows
};

// Reads the next bytes of a code file or image into the whole span; false at
// the end of the input or on a read error.
using CodeFileReader = std::function<bool(std::span<std::uint8_t>)>;

// Makes room for a placed module of `length` bytes and gives the span to
// write it into; returns 0 or the status of the code area (16026).
using CodeReserve = std::function<int(std::int32_t length, std::span<std::uint8_t>& room)>;

// The session's EBCDIC-to-ASCII table (code table 4); without a state the
// default tables' (code page 037).
std::span<const std::uint8_t, 256> d91ebcdictoascii(const CommonState* state);

// 4-byte and 2-byte integers of a module in its byte order (kinds 1 to 3; 0
// stands for this machine's, 2), at a 0-based offset that the caller keeps in
// range. 4-byte values are rearranged by the byte-order table of s60getint4swap;
// 2-byte values are stored most significant byte first only in kind 1.
std::int32_t d91getint4(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint8_t order);
void d91putint4(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t order, std::int32_t value);
std::int16_t d91getint2(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint8_t order);
void d91putint2(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t order, std::int16_t value);

// The header from the first 32 bytes. 0; 16041 when the format byte is not
// 5; 16501 when the bytes are too few or the byte order is not 0 to 3.
int d91readheader(std::span<const std::uint8_t> bytes, ModuleHeader& header);

// The language table from the bytes after the header (EBCDIC codes turned
// into ASCII). 16501 when the header counts more than 9 entries or the bytes
// hold fewer than it counts.
int d91readlanguages(std::span<const std::uint8_t> bytes, const ModuleHeader& header,
                     std::span<const std::uint8_t, 256> ebcdicToAscii, LanguageTable& table);

// The section for the language (3 characters; entry 1 when no entry has it)
// and the module's layout in a body of bodyLength bytes. 16041 for a module
// without code, 16501 when a start lies outside the body or out of order.
int d91placemodule(const ModuleHeader& header, const LanguageTable& table, std::int64_t bodyLength,
                   std::span<const char> language, ModulePlacement& placement);

// Checks a placed module (code part, section, padding) and converts it in
// place into this machine's form when its byte order or character code
// differs: literal area, descriptor table, operand words, string table. The
// header is then marked as this machine's (order 2, ASCII), and without a
// language table the padding joins the code-part length, with one the
// code-part length is where the string table starts. 16501 (with the
// fault) for an instruction that cannot be placed, operands past the code,
// a jump outside the module's instructions, a literal or string table that
// runs past its area.
int d61convertcode(std::span<std::uint8_t> module, ModuleHeader& header, const ModulePlacement& placement,
                   std::span<const std::uint8_t, 256> ebcdicToAscii, CodeFault& fault);

// Loads one module image of moduleLength bytes from the reader: header,
// language table, code part and chosen section into the reserved room,
// the rest read past; then d61convertcode. The header comes back in this
// machine's form. 0, 16041, 16501 or the status of the reservation.
int d91loadmodule(const CodeFileReader& read, std::int64_t moduleLength, std::span<const char> language,
                  std::span<const std::uint8_t, 256> ebcdicToAscii, const CodeReserve& reserve,
                  ModuleHeader& header, ModulePlacement& placement, CodeFault& fault);

// The same for an image held in memory (a catalog column, a test).
int d91loadimage(std::span<const std::uint8_t> image, std::span<const char> language,
                 std::span<const std::uint8_t, 256> ebcdicToAscii, const CodeReserve& reserve,
                 ModuleHeader& header, ModulePlacement& placement, CodeFault& fault);

// Reads past a module image, or the rest of one, in reads of at most 4096
// bytes; false when the input ends first.
bool d91skip(const CodeFileReader& read, std::int64_t length);

// The 79-byte text header and the 64-byte module record of a host code
// file; every character of a digit field that is not a digit is skipped.
// 16086 when the bytes are too few.
int d91readfileheader(std::span<const std::uint8_t> bytes, CodeFileHeader& header);
int d91readrecord(std::span<const std::uint8_t> bytes, CodeFileRecord& record);

// A reader over bytes in memory.
CodeFileReader d91memoryreader(std::span<const std::uint8_t> bytes);
// A reader over a host file opened for reading as a stream.
CodeFileReader d91filereader(std::int32_t fileNo);

// Opens a host code file (64-character name) and reads its text header.
// status 0, or 16086 when the file cannot be opened or its header not read
// (the file is then closed again).
void d91opencodefile(CodeFileHeader& header, std::int32_t& fileNo, std::span<const char> fileName,
                     std::int32_t poolRef, int& status);
// Closes a host code file opened by d91opencodefile.
void d91closecodefile(std::int32_t fileNo, std::int32_t poolRef);

// --- the code cache's side of a host code file ---------------------------------

// The user's LANGUAGE, which chooses a module's string table.
std::array<char, 3> d91language(const ExecContext& ec);

// Loads the next module of an open code file (its 64-byte record and image)
// into room that the code cache reserves (d61reserve). The key comes in as
// the running module and goes out naming the record's module. In replace
// mode the running module is read past (status 200) and a cached copy of any
// other is removed first. header (this machine's form), code position and
// length (the bytes placed) describe the loaded module; status 0, 200,
// 16041, 16501 or the code area's 16026.
void d91loadcodefile(std::int32_t fileNo, ExecContext& ec, CodeCache& cache, bool replace, ModuleKey& key,
                     ModuleHeader& header, std::int32_t& codePosition, std::int32_t& length,
                     std::int16_t& status);
void d91loadcodefile(const CodeFileReader& read, ExecContext& ec, CodeCache& cache, bool replace,
                     ModuleKey& key, ModuleHeader& header, std::int32_t& codePosition, std::int32_t& length,
                     std::int16_t& status);

// Loads moduleCount modules of an open code file into the code cache, each
// into a new slot made current. 0; 200 when the running module was skipped
// (replace mode) and the rest loaded; otherwise the first failing status,
// which stops the loading and is reported as the run's runtime error.
void d61loadfromfile(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t fileNo,
                     std::int32_t moduleCount, bool replace, std::int16_t& status);
void d61loadfromfile(ExecContext& ec, RunContext& rc, CodeCache& cache, const CodeFileReader& read,
                     std::int32_t moduleCount, bool replace, std::int16_t& status);

// --- the catalog side ----------------------------------------------------------------

// Kinds of d91subtrans.
enum class SubtransKind : std::uint8_t { begin = 0, end = 1, rollback = 2 };

// SUBTRANS BEGIN, END or ROLLBACK on the second request packet, repeated
// while not done (at most five times).
void d91subtrans(ExecContext& ec, SubtransKind kind);

// The OBJ column of the catalog object of the kind (C compiled code, S
// source, D program, L library) on the second request packet: the first
// piece from FREAD COLUMN, the rest by READ COLUMN pieces of 7,829 bytes
// until one comes back short; for a TEST version the PROD one when TEST has
// none. Status 0, 100 (no row), -11 (NULL) or the return code of a failed
// statement.
// After FREAD COLUMN of a column on the parse-id slot (its first piece at
// the positions of parameters 9 and 11): that piece, then READ COLUMN
// pieces until one comes back short. Status as d91readobject.
std::int16_t d91readrest(ExecContext& ec, const ColumnHandle& handle, int freadSlot,
                         std::vector<std::uint8_t>& image);

std::int16_t d91readobject(const ModuleKey& key, const Name18& catalogOwner, ExecContext& ec, char kind,
                           const std::array<char, 4>& version, std::vector<std::uint8_t>& image);
