// vdg88: the host-file and tape layer of the save and restore calls.
#include "vdg88_hostfiles.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "message_numbers.h"

// Puts host files and tapes behind calls that trace what they do and turn a failed open or label
// call into a message number and a text in rc.sqlText. On top of the raw reads, a blocked file is
// read a block at a time and handed out page by page; the label and dummy-page readers both draw
// on that. The state they share is d88_fbi, which holds the open blocked file, its buffer and the
// position in it, so one blocked file can be read at a time. The kernel error lines at the end
// stand apart and use just their table.
FileBlockInfo d88_fbi;

namespace {

constexpr std::size_t kLabelAt = 1024; // bytes 1025-1528 of a page
// For a page of 4096 bytes: 8 bytes of head, 1020 values of 4 bytes and 8 bytes of tail give 8 +
// 4080 + 8 = 4096, so the last value of d88makedummypage ends where the repeated head begins.
constexpr std::size_t kDummyValues = 1020;

// In this and the next two tables the position is the numeric value of the enumerator, so an entry
// must move together with its enumerator. No name may be longer than 10 characters, the width
// addName copies into; "voverwrite" fills it exactly.
constexpr std::array<std::string_view, 5> kModeNames{"vread", "vwrite", "vappend", "voverwrite", "vread_ora"};
constexpr std::array<std::string_view, 5> kFormatNames{"plaintext", "record", "stream", "unknown",
                                                       "4k_block"};
constexpr std::array<std::string_view, 4> kResultNames{"ok", "notok", "eof", "noseek"};

// The first six characters of a row are the search key: the code right-aligned in five places,
// then a blank, as the format "%5d " writes it. A code of three digits therefore needs its leading
// blanks, as in " -919 ". The search runs from the top and stops at the first match, so the rows
// need no sorting.
constexpr const char* kKernelErrors[] = {
    "-9406 DDL TRIGGER FAILED",
    "-9405 AK SYSTEM ERROR: NOT ALLOWED",
    "-9404 AK",
    "-9402 AK CACHE DIRECTORY FULL",
    "-9401 AK SYSTEM ERROR",
    "-9400 AK CACHE FULL",
    "-9224 KB SYSTEM ERROR: STACK OVERFLOW",
    "-9229 KB LOG FULL",
    "-9228 KB TABLE LOCKED",
    "-9227 KB STACK TYPE ILLEGAL",
    "-9222 KB CONVERSION ERROR",
    "-9221 KB NO MORE TEMP PAGES",
    "-9220 KB BAD INVERTED LIST",
    "-9219 KB BAD DATA PAGE",
    "-9218 KB STACK OPERATION ILLEGAL",
    "-9217 KB LOCK COLLISION",
    "-9215 KB INVALID KEY",
    "-9214 KB TOO MANY LOCKS",
    "-9212 KB COPY ERROR",
    "-9211 KB INVALID COPY STATE",
    "-9210 KB LOG TOO SMALL",
    "-9209 KB DEVSPACE FULL",
    "-9207 KB INVALID PAGE NUMBER",
    "-9206 KB BAD FILE",
    "-9205 KB FILE NOT FOUND",
    "-9204 KB DUPLICATE KEY",
    "-9203 KB SKIP UPDATE",
    "-9203 KB ENOUGH RESULTSETS",
    "-9201 KB MEDIUM FULL",
    "-9046 BD INVALID TREE POSITION",
    "-9044 BD ILLEGAL FILE NAME",
    "-9043 BD INVALID ROOT",
    "-9042 BD FILE LIMIT",
    "-9041 BD FILE NOT ACCESSIBLE",
    "-9040 BD INDEX NOT ACCESSIBLE",
    "-9035 BD INVALID ENTRY LENGTH",
    "-9034 BD KEY NOT FOUND",
    "-9033 BD DUPLICATE KEY",
    "-9032 BD TOO MANY FILES",
    "-9031 BD BAD PAGE",
    "-9030 BD WRONG PAGE TYPE",
    "-9029 BD NO FREE PAGE",
    "-9028 BD FILE NOT EMPTY",
    "-9027 BD INVALID FILE VERSION",
    "-9026 BD BAD INVERTED LIST",
    "-9025 BD BAD DATA PAGE",
    "-9024 BD BAD INDEX PAGE",
    "-9023 BD INVALID PAGE LENGTH",
    "-9021 BD NO MORE MEMORY",
    "-9020 BD NO MORE TEMP PAGES",
    "-9019 BD LOCK COLLISION",
    "-9018 BD INVALID KEY LENGTH",
    "-9016 BD FILE ALREADY EXISTS",
    "-9015 BD FILE NOT FOUND",
    "-9014 BD FILE READ ONLY",
    "-9013 BD BUFFER TOO SMALL",
    "-9012 BD INVALID BUFFER",
    "-9011 BD ILLEGAL OPERATION",
    "-9010 BD INVALID STATE",
    "-9009 BD DEVSPACE FULL",
    "-9008 BD SYSTEM ERROR: IO",
    "-9007 BD SYSTEM ERROR: READ",
    "-9006 BD SYSTEM ERROR: WRITE",
    "-9005 BD SYSTEM ERROR: CACHE",
    "-9004 BD SYSTEM ERROR: LOCK",
    "-9003 BD SYSTEM ERROR: TREE",
    "-9002 BD SYSTEM ERROR: PAGE",
    "-9001 BD SYSTEM ERROR",
    "-9000 NOT YET IMPLEMENTED",
    "-8888 SERVERDB NOT ACCESSIBLE",
    "-8042 BACKUP HISTORY INCOMPLETE",
    "-8041 DRAVLIN REQUIRED",
    "-8038 ALREADY CONNECTED",
    "-8033 SERVERDB MUST BE WARM",
    "-8029 SERVERDB MUST BE COLD",
    "-8022 DATA BACKUP REQUIRED",
    "-8006 SERVERDB NOT RESTARTED",
    "-8004 SERVERDB FULL",
    "-8003 LOG FULL",
    "-8002 SERVERDB MUST BE RESTARTED",
    "-8001 USER MUST BE CONNECTED",
    "-8000 SERVERDB MUST BE RESTARTED",
    "-7900 DEVSPACE NOT ACCESSIBLE",
    "-7044 LOG AND DATA INCOMPATIBLE",
    "-7017 CONFIGURATION ERROR",
    "-7006 RESERVED IDENTIFIER NOT ALLOWED",
    "-6014 DUPLICATE FILE NAME",
    "-6010 DEVICE NOT READY",
    "-6006 DUPLICATE NAME",
    "-5009 INSUFFICIENT PRIVILEGE",
    "-5008 PASSWORD REQUIRED",
    "-5007 USER NOT ALLOWED",
    "-5006 MISSING IDENTIFIER",
    "-5004 MISSING CONSTANT",
    "-5001 MISSING PRIVILEGE",
    "-4015 UNKNOWN DEVSPACE",
    "-4014 UNKNOWN NAME",
    "-4011 UNKNOWN COLUMN NAME",
    "-4010 UNKNOWN DOMAIN NAME",
    "-4008 UNKNOWN USER NAME AND PASSWORD",
    "-4005 UNKNOWN COLUMN NAME",
    "-4004 UNKNOWN TABLE NAME",
    "-4003 UNKNOWN USER",
    "-4000 UNKNOWN RESULT TABLE",
    "-3999 INVALID PARAMETER",
    "-3056 INVALID BLOCK SIZE",
    "-3055 INVALID LABEL LENGTH",
    "-3054 INVALID VOLUME NUMBER",
    "-3053 INVALID BACKUP TYPE",
    "-3052 INVALID MEDIUM",
    "-3049 INVALID PAGE COUNT",
    "-3048 INVALID DATE OR TIME",
    "-3038 INVALID NODE NAME",
    "-3037 INVALID SERVERDB NAME",
    "-3036 INVALID VERSION",
    "-3035 INVALID DEVSPACE NAME",
    "-3034 INVALID DEVSPACE SIZE",
    "-3032 LOG DEVSPACE NAME NOT IN MORBEN",
    "-3031 INVALID LOG MODE",
    "-3030 INVALID COPY COMMAND",
    "-3029 INVALID RESTORE COMMAND",
    "-3028 INVALID SAVE COMMAND",
    "-3027 INVALID FILE NAME",
    "-3025 INVALID TAPE NAME",
    "-3017 INVALID USER NAME",
    "-3016 INVALID NUMERIC PARAMETER",
    "-3014 INVALID END OF SQL STATEMENT",
    "-3011 INVALID DATATYPE",
    "-3010 INVALID KEYWORD",
    "-3009 INVALID TABLE NAME",
    "-3008 INVALID KEYWORD OR MISSING DELIMITER",
    "-3005 INVALID SQL STATEMENT",
    "-3004 INVALID HOST FILE SEQUENCE (TRY AGAIN)",
    "-3003 INVALID USER NAME",
    "-3002 INVALID NUMERIC CONSTANT",
    "-3001 INVALID PASSWORD",
    "-3000 INVALID IDENTIFIER",
    "-2026 INVALID LABEL",
    "-2025 INVALID NUMBER OF PAGES",
    "-2020 INVALID HOST FILE CONTENT",
    "-2014 INVALID BACKUP VERSION",
    "-2008 INVALID SERVERDB FOR RESTORE",
    "-2007 INVALID VOLUME SEQUENCE",
    "-1025 TOO MANY DEVSPACES",
    "-1024 TOO MANY CONNECTIONS",
    "-1022 TOO MANY FILES",
    "-1021 TOO MANY USERS CONNECTED",
    "-1015 TOO MANY MEDIA",
    "-1010 TOO MANY VALUES",
    "-1003 TOO MANY PAGES",
    "-1001 TOO MANY LOCKS",
    "-1000 TOO MANY LOCK REQUESTS",
    " -919 SAVE/RESTORE WRITE PROCESS CRASH",
    " -916 SAVE/RESTORE READ PROCESS CRASH (I/O)",
    " -917 SAVE/RESTORE PROCESS CRASH",
    " -912 TASK TIMEOUT",
    " -910 SERVERDB SHUTDOWN",
    " -909 SERVER PROCESS CRASH",
    " -907 HOST FILE I/O ERROR",
    " -906 HOST FILE NOT ACCESSIBLE",
    " -905 TAPE NOT ACCESSIBLE",
    " -904 SPACE FOR RESULT TABLES EXHAUSTED",
    " -903 HOST FILE FULL",
    " -902 I/O ERROR",
    " -901 DEVSPACE I/O ERROR",
    " -900 SYSTEM ERROR",
    " -122 SQL STATEMENT CANCELLED",
    " -121 TOO MANY SQL STATEMENTS",
    " -120 TRANSACTION CANCELLED",
    " -119 LOCK REQUEST TIMEOUT",
    " -118 ROW LOCKED BY ANOTHER USER",
    " -115 LOCK NOT GRANTED",
    " -111 TABLE IN USE",
    " -110 TABLE LOCKED BY ANOTHER USER",
    " -109 ROW NOT LOCKED",
    " -108 TABLE TOO LARGE",
    " -106 DEADLOCK",
    " -102 SQL STATEMENT TIMEOUT",
    " -101 CONNECTION TIMEOUT",
    "  100 ROW NOT FOUND",
    "  110 LOCK TIMEOUT",
    "  200 DUPLICATE KEY",
    "  250 DUPLICATE SECONDARY KEY",
    "  300 INTEGRITY VIOLATION",
    "  320 VIEW VIOLATION",
    "  350 REFERENTIAL INTEGRITY VIOLATED",
    "  360 FOREIGN KEY INTEGRITY VIOLATION",
    "  400 LOCK COLLISION",
    "  450 LOCK COLLISION CAUSED BY PENDING LOCKS",
    "  500 LOCK REQUEST TIMEOUT",
    "  550 COPY TIMEOUT",
    "  600 WORK ROLLED BACK",
    "  650 WORK ROLLED BACK",
    "  700 SESSION TIMEOUT (WORK ROLLED BACK)",
    "  750 TOO MANY SQL STATEMENTS (WORK ROLLED BACK)",
};
// Two neighbouring literals without a comma between them would silently join into one row. The
// fixed count makes that, or a lost row, stop the build; adding a row means raising the number.
static_assert(std::size(kKernelErrors) == 195);

// One trace line of pieces; written only while statement tracing is on.
class Line {
public:
    Line& add(std::string_view piece)
    {
        d56lineadd(line_, piece);
        return *this;
    }
    // The label followed by blanks up to n characters.
    Line& pad(std::string_view label, std::size_t n)
    {
        add(label);
        // A label of n or more characters is kept whole and gets no blanks, so a longer label
        // shifts the value behind it instead of being cut.
        for (std::size_t k = label.size(); k < n; ++k) d56lineaddchar(line_, ' ');
        return *this;
    }
    Line& num(std::int32_t value)
    {
        d56lineaddint(line_, value);
        return *this;
    }
    Line& text(std::span<const char> text)
    {
        d56lineaddtext(line_, text, 1, static_cast<std::int32_t>(text.size()));
        return *this;
    }
    // Lets the d88tracefile functions, which append to a plain TraceLine, add their name in the
    // middle of a line that is otherwise built here.
    TraceLine& raw() { return line_; }
    void write(RunContext& rc)
    {
        if (line_.len == 0) d56lineaddchar(line_, ' ');
        d56tracewriteifon(rc, line_);
    }

private:
    TraceLine line_{};
};

// A line of four blanks followed by the pieces.
Line indented()
{
    Line line;
    line.add("    ");
    return line;
}

// Callers cast an enumerator to std::size_t, so a negative value would arrive as a huge one and
// end in the same abort as one that is too large.
std::string_view nameOf(std::span<const std::string_view> names, std::size_t value)
{
    // Our own runtime library returns no other values.
    if (value >= names.size()) RtAbort();
    return names[value];
}

void addName(TraceLine& line, std::string_view name)
{
    // The name goes into a blank-filled field, so it takes 10 columns whatever its length. The
    // copy itself checks no length and relies on the name tables for that.
    std::array<char, 10> word{};
    word.fill(' ');
    std::copy(name.begin(), name.end(), word.begin());
    d56lineadd10(line, word, 10);
}

void traceResult(RunContext& rc, HostFileResult result, const ReturnText& text)
{
    Line code = indented();
    code.pad("Returncode:", 14);
    d88tracefileresult(code.raw(), result);
    code.write(rc);
    if (result != HostFileResult::ok) indented().pad("Returntext:", 14).text(text).write(rc);
}

void traceHandle(RunContext& rc, std::int32_t handle)
{
    indented().pad("Hostfileno:", 15).num(handle).write(rc);
}

// Stores the low byte first by shifting, so pages have the same layout whatever the byte order of
// the machine: 258 (hex 102) becomes the bytes 02 01 00 00. The span must have at least 4
// characters.
void putInt32(std::span<char> at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t k = 0; k < 4; ++k) at[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

std::int32_t getInt32(std::span<const char> at)
{
    std::uint32_t u = 0;
    // The step through unsigned char matters where char is signed: a byte of hex 80 would
    // otherwise widen to FFFFFF80, and the OR would set the bits of the bytes above it.
    for (std::size_t k = 0; k < 4; ++k)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[k])) << (8 * k);
    return static_cast<std::int32_t>(u);
}

// Overwrites just the front of sqlText, as far as the return text reaches. What stands behind it
// stays, which is why the label calls blank the whole line first.
void textToSqlText(RunContext& rc, const ReturnText& text)
{
    std::copy(text.begin(), text.end(), rc.sqlText.begin());
}

// The end of the dummy-page calls: the result, the count and the text.
void traceDummyEnd(RunContext& rc, HostFileResult result, std::int32_t count, const ReturnText& text,
                   bool always)
{
    Line().pad("    Rc:", 10).num(static_cast<std::int32_t>(result)).write(rc);
    Line().add("    Count:").num(count).write(rc);
    // The reader passes true for always and so traces the text after an ok as well; the writer
    // passes false and traces it after a failure.
    if (always || result != HostFileResult::ok) indented().pad("Returntext:", 14).text(text).write(rc);
}

// Without a common state there is no pool to name, and 0 is passed on instead.
std::int32_t poolRef() { return gCommonState != nullptr ? gCommonState->hostFilePool : 0; }

} // namespace

void d88tracefilemode(TraceLine& line, HostFileMode mode)
{
    addName(line, nameOf(kModeNames, static_cast<std::size_t>(mode)));
}
void d88tracefileformat(TraceLine& line, HostFileFormat format)
{
    addName(line, nameOf(kFormatNames, static_cast<std::size_t>(format)));
}
void d88tracefileresult(TraceLine& line, HostFileResult result)
{
    addName(line, nameOf(kResultNames, static_cast<std::size_t>(result)));
}

// --- the record ------------------------------------------------------------------

void d88initfbi()
{
    // The assignment replaces the whole record, the buffer pointer included, and gives nothing
    // back to the pool. A blocked file that is still open must go through d88hostfileclose before
    // this, since that call takes the buffer from this record. The two texts are then set to
    // blanks because they are traced and copied at full length.
    d88_fbi = FileBlockInfo{};
    d88_fbi.filename.fill(' ');
    d88_fbi.poolsize = 8;
    d88_fbi.returntext.fill(' ');
}

std::int16_t d88poolsize() { return d88_fbi.poolsize; }

void d88dumpfbi(RunContext& rc)
{
    const std::array<char, 10> label{'d', '8', '8', '_', 'f', 'b', 'i', ' ', ' ', ' '};
    d56tracelabel(rc, label, 7);
    // Returns the unfinished line by value, so that the caller can chain the value and the write
    // onto it. The empty label padded to 10 gives the indentation.
    auto field = [](std::string_view name) {
        Line line;
        line.pad("", 10).add(name);
        return line;
    };
    field("filename   ").text(d88_fbi.filename).write(rc);
    field("hostfileno ").num(d88_fbi.hostfileno).write(rc);
    field("poolsize   ").num(d88_fbi.poolsize).write(rc);
    field("blocksize  ").num(d88_fbi.blocksize).write(rc);
    field("blockptr   ").add(d88_fbi.blockptr == nullptr ? " = NIL" : " <>NIL").write(rc);
    field("pageindex  ").num(d88_fbi.pageindex).write(rc);
    Line error = field("fb_error   ");
    d88tracefileresult(error.raw(), d88_fbi.fb_error);
    error.write(rc);
    field("empty      ").add(d88_fbi.empty ? "EMPTY" : "NOT EMPTY").write(rc);
    field("returntext ").text(d88_fbi.returntext).write(rc);
}

// --- the runtime-library calls ---------------------------------------------------

void d88hostfileopen(RunContext& rc, std::span<const char, 64> name, HostFileMode mode,
                     std::uint8_t blockMode, std::int32_t& handle, HostFileFormat& format,
                     std::int32_t& recordLength, std::int32_t pool, std::int32_t blockSize,
                     std::byte*& blockPtr, HostFileResult& result, ReturnText& text, std::int16_t& messageNo)
{
    Line().add("    ").write(rc);
    Line().pad("OPEN FILE", 10).write(rc);
    indented().add("File Name:").text(name).write(rc);
    Line modeLine = indented();
    modeLine.add("Open Mode:");
    d88tracefilemode(modeLine.raw(), mode);
    modeLine.write(rc);
    Line formatLine = indented();
    formatLine.pad("Format:", 10);
    d88tracefileformat(formatLine.raw(), format);
    formatLine.write(rc);
    indented().add("Recordlen:").num(recordLength).write(rc);
    if (blockMode == 1) indented().pad("Blocksize:", 15).num(blockSize).write(rc);

    // Handle, format, record length and block pointer are passed by reference and may come back
    // changed; that is why format and record length are traced both before and after the call. The
    // results go to the caller's variables, and d88_fbi is not filled in here by name.
    RtFileOpen(name, mode, blockMode, handle, format, recordLength, pool, blockSize, blockPtr, result, text);
    messageNo = 0;
    if (result != HostFileResult::ok) {
        messageNo = mode == HostFileMode::vread ? msg::kFileNotForReading : msg::kFileNotForWriting;
        textToSqlText(rc, text);
    }
    indented().pad("Hostfileno:", 15).num(handle).write(rc);
    Line formatAfter = indented();
    formatAfter.pad("Format:", 10);
    d88tracefileformat(formatAfter.raw(), format);
    formatAfter.write(rc);
    indented().add("Recordlen:").num(recordLength).write(rc);
    traceResult(rc, result, text);
}

void d88hostfileread(RunContext& rc, std::int32_t handle, std::span<char> buffer, std::int32_t& length,
                     HostFileResult& result, ReturnText& text)
{
    // On entry length is what the caller allows, and on return what was read: d88nextpage passes
    // the size of its block and takes the result as the count of valid bytes. Success leaves no
    // trace, while the end of the file counts as a result other than ok and is traced.
    RtFileRead(handle, buffer, length, result, text);
    if (result != HostFileResult::ok) {
        traceHandle(rc, handle);
        traceResult(rc, result, text);
    }
}

void d88hostfilewrite(RunContext& rc, std::int32_t handle, std::span<const char> buffer,
                      HostFileResult& result, ReturnText& text)
{
    RtFileWrite(handle, buffer, result, text);
    if (result != HostFileResult::ok) {
        traceHandle(rc, handle);
        traceResult(rc, result, text);
    }
}

void d88hostfileclose(RunContext& rc, std::int32_t handle, std::int32_t /*option*/, std::int32_t pool,
                      std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result, ReturnText& text)
{
    Line().add("    ").write(rc);
    Line().add("CLOSE FILE").write(rc);
    traceHandle(rc, handle);
    // For the file that d88_fbi describes, the record's own block size and pointer are used and
    // the caller's are ignored. The test for the pointer comes first because hostfileno keeps its
    // old number after a close; a later file with the same number but no block then takes the
    // other branch.
    if (d88_fbi.blockptr != nullptr && handle == d88_fbi.hostfileno) {
        // The blocked file's own buffer goes back with it, once.
        indented().pad("Blocksize:", 15).num(d88_fbi.blocksize).write(rc);
        RtFileClose(handle, 0, pool, d88_fbi.blocksize, d88_fbi.blockptr, d88_fbi.fb_error,
                    d88_fbi.returntext);
        result = d88_fbi.fb_error;
        text = d88_fbi.returntext;
        // The pointer is cleared just after a successful close. After a failed one it stays, so
        // that a second close can pass the same buffer again. Once it is null, d88nextpage refuses
        // to read.
        if (result == HostFileResult::ok) {
            d88_fbi.blockptr = nullptr;
            d88_fbi.blockbytes = 0;
        }
    } else {
        RtFileClose(handle, 0, pool, blockSize, blockPtr, result, text);
    }
    traceResult(rc, result, text);
}

void d88hostfilenexttape(RunContext& rc, std::int32_t handle, std::int32_t option, std::int32_t pool,
                         std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result,
                         HostFileResult& nextTape, ReturnText& text)
{
    Line().add("    ").write(rc);
    Line().add("CLOSE FILE").write(rc);
    traceHandle(rc, handle);
    result = HostFileResult::ok;
    nextTape = HostFileResult::ok;
    text.fill(' ');
    // Two outcomes come back: result for the close and nextTape for the change of tape. Both are
    // preset to ok and the text to blanks, and the text is traced when either of them fails. The
    // position and buffer in d88_fbi are not touched by name, so a caller who reads on has to
    // reset them.
    RtFileCloseNextTape(handle, option, pool, blockSize, blockPtr, result, nextTape, text);
    Line closeLine = indented();
    closeLine.pad("Returncode:", 14);
    d88tracefileresult(closeLine.raw(), result);
    closeLine.write(rc);
    Line tapeLine = indented();
    tapeLine.pad("Nexttape Rc:", 14);
    d88tracefileresult(tapeLine.raw(), nextTape);
    tapeLine.write(rc);
    if (result != HostFileResult::ok || nextTape != HostFileResult::ok) {
        indented().pad("Returntext :", 14).text(text).write(rc);
    }
}

void d88nexttape(RunContext& rc, std::int32_t handle, HostFileResult& result, HostFileResult& nextTape,
                 ReturnText& text)
{
    // Option 0, block size 0 and a null pointer: no buffer is handed over with this call.
    d88hostfilenexttape(rc, handle, 0, poolRef(), 0, nullptr, result, nextTape, text);
}

// --- pages of the blocked file -----------------------------------------------------

bool d88nextpage(RunContext& rc, std::int32_t handle, FileBlockInfo& fbi)
{
    // The handle must be the one in the record, or pages of one file would be served to a reader
    // of another. A refusal changes nothing but fb_error; position and buffer stay as they were.
    if (handle != fbi.hostfileno || fbi.blockptr == nullptr || fbi.blocksize < 1) {
        // Another file, or one that was not opened in blocks: nothing to read into.
        fbi.fb_error = HostFileResult::notok;
        return false;
    }
    fbi.fb_error = HostFileResult::ok;
    // A new block is read when the pages of the old one are used up or when empty says that the
    // buffer holds nothing yet. Whoever opens a file must therefore set empty, or the old buffer
    // contents are served as its first pages. The blocksize counts pages, so the buffer has
    // blocksize * kPageSize bytes.
    if (fbi.pageindex >= fbi.blocksize || fbi.empty) {
        const std::span<char> block(reinterpret_cast<char*>(fbi.blockptr),
                                    static_cast<std::size_t>(fbi.blocksize) * kPageSize);
        std::int32_t length = static_cast<std::int32_t>(block.size());
        d88hostfileread(rc, handle, block, length, fbi.fb_error, fbi.returntext);
        // A failed read leaves 0 valid bytes, position 0 and empty false. The next call then skips
        // the read and reports eof through the test for a whole page below, until empty is set
        // again.
        fbi.blockbytes = fbi.fb_error == HostFileResult::ok ? length : 0;
        fbi.pageindex = 0;
        fbi.empty = false;
    }
    if (fbi.fb_error != HostFileResult::ok) return false;
    // With a blocksize of 8 and a last block of three pages, positions 0, 1 and 2 pass; at
    // position 3 the test compares four pages with three and gives eof. Bytes that do not fill a
    // page are dropped. The position stays put, so further calls give eof again.
    if ((fbi.pageindex + 1) * kPageSize > fbi.blockbytes) {
        // The last block was short: no whole page is left in it.
        fbi.fb_error = HostFileResult::eof;
        return false;
    }
    // From here on pageindex counts the pages handed out of this block, and the current page
    // starts at (pageindex - 1) * kPageSize.
    ++fbi.pageindex;
    return true;
}

bool d88readpage(RunContext& rc, std::int32_t handle, FileBlockInfo& fbi, Page& page)
{
    if (!d88nextpage(rc, handle, fbi)) return false;
    const auto* from = reinterpret_cast<const char*>(fbi.blockptr) +
                       static_cast<std::ptrdiff_t>(fbi.pageindex - 1) * kPageSize;
    // The page is copied out because the next block is read into the same buffer.
    std::copy_n(from, kPageSize, page.begin());
    return true;
}

bool d88unreadpage(RunContext& /*rc*/, FileBlockInfo& fbi)
{
    // Steps back within the block in memory. Directly after a successful d88nextpage this works
    // even at a block boundary: the first page of a new block has position 1, goes back to 0, and
    // the next call serves it again without reading. At position 0 the previous block is gone,
    // hence notok.
    if (fbi.pageindex > 0) {
        --fbi.pageindex;
        fbi.fb_error = HostFileResult::ok;
        return true;
    }
    fbi.fb_error = HostFileResult::notok;
    return false;
}

// --- labels -------------------------------------------------------------------------

void d88putlabel(Page& page, const LabelRecord& label)
{
    const std::span<char> at = std::span<char>(page).subspan(kLabelAt, 4 + kLabelTextLength);
    // The length is stored as given, without a check; d88getlabel limits it when reading. The rest
    // of the page keeps what the caller put there.
    putInt32(at, label.length);
    std::copy(label.text.begin(), label.text.end(), at.begin() + 4);
}

void d88getlabel(RunContext& rc, const Page& page, LabelRecord& label)
{
    const std::span<const char> at = std::span<const char>(page).subspan(kLabelAt, 4 + kLabelTextLength);
    // The length comes from the medium: it is kept within 0..500.
    label.length = std::clamp(getInt32(at), 0, kLabelTextLength);
    std::copy_n(at.begin() + 4, kLabelTextLength, label.text.begin());
    indented().add("Llen:").num(label.length).write(rc);
    // Shows the first 70 characters whatever the length says, so that a label whose length came
    // out as 0 can still be seen in the trace. The line after it shows the part within the length;
    // the clamp above keeps that part inside the text.
    indented().add("Labl:").text(std::span<const char>(label.text).first(70)).write(rc);
    indented()
        .add("Label:")
        .text(std::span<const char>(label.text).first(static_cast<std::size_t>(label.length)))
        .write(rc);
}

void d88writelabelpage(RunContext& rc, std::int32_t handle, const Page& page, HostFileResult& result,
                       ReturnText& text)
{
    d88hostfilewrite(rc, handle, page, result, text);
}

bool d88readlabelpage(RunContext& rc, std::int32_t handle, Page& page)
{
    return d88readpage(rc, handle, d88_fbi, page);
}

void d88writelabel(RunContext& rc, std::int32_t handle, const LabelRecord& label, std::int16_t& messageNo)
{
    rc.sqlText = blankMessageLine();
    Page page{};
    // Everything outside the label is blank. That also gives byte 4 of the page a value other than
    // 0, so d88isdummypage does not take a label page for a dummy page.
    page.fill(' ');
    d88putlabel(page, label);
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    d88writelabelpage(rc, handle, page, result, text);
    messageNo = 0;
    // The caller gets no result code: messageNo is 0 after success, and after a failure the reason
    // stands in rc.sqlText.
    if (result != HostFileResult::ok) {
        messageNo = msg::kFileNotForWriting;
        textToSqlText(rc, text);
    }
}

void d88readlabel(RunContext& rc, std::int32_t handle, LabelRecord& label, HostFileResult& result,
                  ReturnText& text, std::int16_t& messageNo)
{
    rc.sqlText = blankMessageLine();
    indented().pad("fhandle", 10).num(handle).write(rc);
    indented().pad("blocksize", 10).num(d88_fbi.blocksize).write(rc);
    indented().pad("lastindx", 10).num(d88_fbi.pageindex).write(rc);
    result = HostFileResult::ok;
    text.fill(' ');
    messageNo = 0;
    // Binds the record to this handle, as d88nextpage rejects a different one, and goes back to
    // the start of the block. The flag empty is left alone: when it is set, the label page is read
    // from the medium, otherwise it is the first page of the block already in memory.
    d88_fbi.hostfileno = handle;
    d88_fbi.pageindex = 0;
    Page page{};
    if (d88readlabelpage(rc, handle, page)) {
        d88getlabel(rc, page, label);
        Line code = indented();
        code.pad("Returncode:", 14);
        d88tracefileresult(code.raw(), d88_fbi.fb_error);
        code.write(rc);
        return;
    }
    // The label keeps its former contents on this path. An end of file lands here too and gives
    // the same message number as a read error; result tells them apart.
    result = d88_fbi.fb_error;
    text = d88_fbi.returntext;
    if (result != HostFileResult::ok) {
        traceHandle(rc, handle);
        traceResult(rc, result, text);
    }
    messageNo = msg::kFileNotForReading;
    textToSqlText(rc, text);
}

// --- dummy pages ----------------------------------------------------------------------

void d88makedummypage(std::int32_t number, Page& page)
{
    putInt32(page, number);
    // These four zero bytes are the mark of a dummy page, and d88isdummypage tests the first of
    // them.
    putInt32(std::span<char>(page).subspan(4), 0);
    for (std::size_t k = 0; k < kDummyValues; ++k) {
        // The values are whole numbers from 0 to 32767, which a float holds exactly. Their bit
        // patterns are stored low byte first: 1.0 is hex 3F800000 and becomes 00 00 80 3F.
        const auto value = static_cast<float>(std::rand() % 32768);
        putInt32(std::span<char>(page).subspan(8 + 4 * k),
                 static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
    }
    // The page number and the zero mark are repeated in the last 8 bytes, so this must come after
    // both are written.
    std::copy_n(page.begin(), 8, page.end() - 8);
}

bool d88isdummypage(const Page& page) { return page[4] == 0; }

void d88writedummy(RunContext& rc, std::int32_t handle, HostFileResult& result, ReturnText& text)
{
    const std::array<char, 10> label{'W', 'R', 'I', 'T', 'E', 'D', 'U', 'M', 'M', 'Y'};
    d56tracelabel(rc, label, 10);
    traceHandle(rc, handle);
    result = HostFileResult::ok;
    text.fill(' ');
    std::int32_t built = 0;
    Page page{};
    while (built < kDummyPages && result == HostFileResult::ok) {
        // Counting before building numbers the pages from 1. If a write fails, the page that
        // failed is included in the traced count.
        d88makedummypage(++built, page);
        d88hostfilewrite(rc, handle, page, result, text);
    }
    traceDummyEnd(rc, result, built, text, false);
}

void d88readdummy(RunContext& rc, std::int32_t handle, HostFileResult& result, ReturnText& text)
{
    const std::array<char, 10> label{'R', 'E', 'A', 'D', 'D', 'U', 'M', 'M', 'Y', ' '};
    d56tracelabel(rc, label, 9);
    traceHandle(rc, handle);
    result = HostFileResult::ok;
    text.fill(' ');
    std::int32_t count = 0;
    for (;;) {
        // The handle is not entered into the record here, so d88_fbi must already belong to this
        // file, as it does after d88readlabel; otherwise the first call ends the loop with notok.
        if (!d88nextpage(rc, handle, d88_fbi)) {
            result = d88_fbi.fb_error;
            text = d88_fbi.returntext;
            break;
        }
        Page page{};
        std::copy_n(reinterpret_cast<const char*>(d88_fbi.blockptr) +
                        static_cast<std::ptrdiff_t>(d88_fbi.pageindex - 1) * kPageSize,
                    kPageSize, page.begin());
        // The first page of another kind has been consumed by looking at it, so it is put back for
        // the next reader. The result stays ok, and the page is not counted.
        if (!d88isdummypage(page)) {
            d88unreadpage(rc, d88_fbi);
            break;
        }
        // Stops after the number of pages that d88writedummy writes, without looking at the page
        // behind them.
        if (++count >= kDummyPages) break;
    }
    traceDummyEnd(rc, result, count, text, true);
}

// --- kernel error lines ---------------------------------------------------------------

std::span<const char* const> d88kernelerrortable() { return kKernelErrors; }

// Appends at index last and moves last behind what was written, padding included. For "-8003 "
// that is ": LOG FULL" and 36 blanks, 46 characters in all. A key without a row leaves both line
// and last unchanged.
void d88kernelerrortext(std::span<const char, 6> key, std::int32_t& last, KernelErrorLine& line)
{
    const std::string_view wanted(key.data(), key.size());
    for (const char* row : kKernelErrors) {
        const std::string_view text(row);
        if (text.substr(0, 6) != wanted) continue;
        std::string piece = ": ";
        piece += text.substr(6);
        piece.resize(2 + 44, ' ');
        for (char c : piece) {
            // A line that is too short cuts the text off here instead of being overrun.
            if (last >= static_cast<std::int32_t>(line.size())) break;
            line[static_cast<std::size_t>(last++)] = c;
        }
        return;
    }
}

void d88kernelerrorline(std::int16_t code, KernelErrorLine& line)
{
    line.fill(' ');
    std::string head = "*** ";
    head += code <= -9000 ? "SYSTEM ERROR" : "ERROR";
    head += ' ';
    // For code 0 the number is left out, and since no row has the key "    0 ", the line is just
    // the head.
    if (code != 0) head += std::to_string(code);
    std::copy(head.begin(), head.end(), line.begin());
    auto last = static_cast<std::int32_t>(head.size());
    char key[16];
    // Builds the key in the form of the table rows: -919 gives " -919 " and 100 gives "  100 ".
    // For -919 the line starts with "*** ERROR -919", 14 characters, and the text follows from
    // index 14 as ": SAVE/RESTORE WRITE PROCESS CRASH".
    const int n = std::snprintf(key, sizeof key, "%5d ", static_cast<int>(code));
    // Codes from -10000 downwards need six places and make a key of seven characters. They match
    // no row format, so the line keeps its head without a text.
    if (n == 6) d88kernelerrortext(std::span<const char, 6>(key, 6), last, line);
}
