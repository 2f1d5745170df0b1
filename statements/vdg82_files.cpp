// vdg82: the file statements (group 12) over the run's file table, the
// file system call (group 20), and the code helpers of the statements:
// strings stored inline in the code, and the mark sets of code words.
#include "vdg82_files.h"

#include <algorithm>
#include <string_view>

#include "common_state.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "rt.h"
#include "vdg60_codeaccess.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vin32_codetables.h"

namespace {

constexpr std::int32_t kPoolStringMax = 4096;

} // namespace

void d82poolgetstring(const CodeCache& cache, std::int32_t bytePosition, TypedValue& value)
{
    value.type = 0;
    value.length = 0;
    const std::int64_t size = cache.area == nullptr ? 0 : cache.areaSize;
    if (bytePosition < 1 || bytePosition + 1 > size) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cache.area);
    const std::size_t at = static_cast<std::size_t>(bytePosition) - 1;
    const std::int64_t stored = bytes[at] | bytes[at + 1] << 8;
    const std::int64_t room = size - (bytePosition + 1);
    const auto n = static_cast<std::int32_t>(std::min({stored, room, std::int64_t{kPoolStringMax}}));
    std::copy_n(bytes + at + 2, n, value.data.begin());
    value.length = static_cast<std::int16_t>(n);
    value.type = n > 0 ? 1 : 0;
}

MarkSet d82wordtomarks(std::uint16_t word) { return MarkSet(word & 0x3F); }

std::uint16_t d82markstoword(const MarkSet& marks) { return static_cast<std::uint16_t>(marks.to_ulong()); }

// --- the file statements ----------------------------------------------------------

namespace {

constexpr std::int32_t kRecordSize = 4096;
constexpr std::size_t kHostNameLength = 64;

using HostName = std::array<char, kHostNameLength>;

// NULLVALUE of the user settings: the text shown in place of a null value
// (its trailing blanks dropped); "?" without a state.
std::string_view nullValueText(const ExecContext& ec)
{
    if (ec.commonState == nullptr) return "?";
    const auto& text = ec.commonState->settings.nullValue;
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return {text.data(), n};
}

std::string_view trimmed(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return {text.data(), n};
}

void clearFileError(RunContext& rc)
{
    rc.lastStatementError = 0;
    rc.lastStatementText = blankMessageLine();
}

// The statement error n with its parameter: the error code is -n and the
// message text that of n in the user's language.
void fileError(ExecContext& ec, RunContext& rc, std::int16_t n, std::string_view item)
{
    rc.lastStatementError = static_cast<std::int16_t>(-n);
    bool found = false;
    d72lookupmessage(ec.commonState, n, item, rc.lastStatementText, found);
}

// A read or write failure of the runtime library: its code, no text.
void libraryError(RunContext& rc, HostFileResult result)
{
    rc.lastStatementError = static_cast<std::int16_t>(result);
    rc.lastStatementText = blankMessageLine();
}

std::int32_t poolOf(const ExecContext& ec)
{
    return ec.commonState != nullptr ? ec.commonState->hostFilePool : 0;
}

// Opens a plain host file (no block mode) with the library's result.
std::int32_t openPlain(ExecContext& ec, std::span<const char> name, HostFileMode mode, HostFileFormat format,
                       HostFileResult& result, std::array<char, 40>& text)
{
    std::int32_t recordLength = kRecordSize;
    std::int32_t fileNo = 0;
    std::byte* block = nullptr;
    RtFileOpen(name, mode, 0, fileNo, format, recordLength, poolOf(ec), 0, block, result, text);
    return fileNo;
}

bool isBlank(const Name18& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// How a host-file name came off the stack.
enum class NameState : std::uint8_t { ok, missing, tooLong };

// Pops a host-file name. A name longer than 64 characters is refused rather
// than cut: a cut name is another path.
NameState popHostName(ExecContext& ec, RunContext& rc, HostName& name, std::string_view& shown)
{
    name.fill(' ');
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, h, length) || length == 0) {
        d70release(rc, h);
        return NameState::missing;
    }
    const auto n = std::min<std::int32_t>(length, kHostNameLength);
    d70getbytes(rc, h, 1, name, 1, n);
    d70release(rc, h);
    shown = std::string_view(name.data(), static_cast<std::size_t>(n));
    return length > static_cast<std::int32_t>(kHostNameLength) ? NameState::tooLong : NameState::ok;
}

} // namespace

FileEntry* d82findfile(RunContext& rc, const Name18& identifier)
{
    if (isBlank(identifier)) return nullptr;
    for (auto it = rc.files.entries.rbegin(); it != rc.files.entries.rend(); ++it) {
        if (it->free == 0 && it->identifier == identifier) return &*it;
    }
    return nullptr;
}

void d82initfiles(RunContext& rc) { rc.files = FileTable{}; }

std::bitset<kFileEntries> d82openentries(const RunContext& rc)
{
    std::bitset<kFileEntries> open;
    for (std::size_t i = 0; i < rc.files.entries.size(); ++i) open[i] = rc.files.entries[i].free == 0;
    return open;
}

bool d82closeentry(ExecContext& ec, FileEntry& entry, HostFileResult& result, std::array<char, 40>& text)
{
    result = HostFileResult::ok;
    text.fill(' ');
    if (entry.free != 0) return true;
    std::byte* noBlock = nullptr;
    RtFileClose(entry.fileNo, 0, poolOf(ec), 0, noBlock, result, text);
    entry = FileEntry{};
    return result == HostFileResult::ok;
}

void d82closeallbut(ExecContext& ec, RunContext& rc, const std::bitset<kFileEntries>& keep)
{
    for (std::size_t i = 0; i < rc.files.entries.size(); ++i) {
        if (keep[i]) continue;
        HostFileResult result = HostFileResult::ok;
        std::array<char, 40> text{};
        d82closeentry(ec, rc.files.entries[i], result, text);
    }
}

void d82closerunfiles(ExecContext& ec, RunContext& rc)
{
    d82closeallbut(ec, rc, {});
    for (std::int32_t& fileNo : rc.files.sysFiles) {
        if (fileNo == 0) continue;
        HostFileResult result = HostFileResult::ok;
        std::array<char, 40> text{};
        RtFileClose(fileNo, 0, poolOf(ec), 0, nullptr, result, text);
        fileNo = 0;
    }
}

MessageLine d82textline(const std::array<char, 40>& text, const Name18& name)
{
    MessageLine line = blankMessageLine();
    std::copy(text.begin(), text.end(), line.begin());
    line[text.size()] = ':';
    std::copy(name.begin(), name.end(), line.begin() + static_cast<std::ptrdiff_t>(text.size()) + 1);
    return line;
}

namespace {

void stmtOpen(ExecContext& ec, RunContext& rc)
{
    std::int32_t mode = 0;
    const bool modeOk = d72popintconv(ec, rc, mode);
    Name18 identifier{};
    d72popname(ec, rc, identifier);
    HostName name{};
    std::string_view shown;
    const NameState state = popHostName(ec, rc, name, shown);
    if (state == NameState::missing) {
        fileError(ec, rc, msg::kFileUnusable, nullValueText(ec));
        return;
    }
    // A name that does not fit, a mode other than read, write and append, and
    // a blank identifier (which no statement could name afterwards) open
    // nothing.
    if (state == NameState::tooLong || !modeOk || mode < 1 || mode > 3 || isBlank(identifier)) {
        fileError(ec, rc, msg::kFileUnusable, shown);
        return;
    }
    if (d82findfile(rc, identifier) != nullptr) {
        fileError(ec, rc, msg::kFileAlreadyOpen, shown);
        return;
    }
    auto& entries = rc.files.entries;
    const auto freeEntry =
        std::find_if(entries.begin(), entries.end(), [](const FileEntry& e) { return e.free != 0; });
    if (freeEntry == entries.end()) {
        fileError(ec, rc, msg::kFileTableFull, shown);
        return;
    }
    static constexpr std::array<HostFileMode, 3> kModes{HostFileMode::vread, HostFileMode::voverwrite,
                                                        HostFileMode::vappend};
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    const std::int32_t fileNo = openPlain(ec, name, kModes[static_cast<std::size_t>(mode - 1)],
                                          HostFileFormat::plaintext, result, text);
    if (result != HostFileResult::ok) {
        fileError(ec, rc, result == HostFileResult::eof ? msg::kEndOfFile : msg::kFileUnusable, shown);
        return;
    }
    *freeEntry = FileEntry{identifier, static_cast<std::int16_t>(mode), fileNo, 0, 0};
}

void stmtWrite(ExecContext& ec, RunContext& rc)
{
    Name18 identifier{};
    d72popname(ec, rc, identifier);
    const std::int32_t n = d72popnonneg(ec, rc);
    const FileEntry* entry = d82findfile(rc, identifier);
    if (entry == nullptr || (entry->mode != 2 && entry->mode != 3)) {
        fileError(ec, rc, entry == nullptr ? msg::kFileNotOpen : msg::kFileNotForWriting,
                  trimmed(identifier));
        d72popdiscard(rc, 2 * n);
        return;
    }
    std::array<char, kRecordSize> record{};
    std::int32_t used = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        Handle value = kNullHandle;
        std::int32_t length = 0;
        const bool isString = d72popstring(ec, rc, value, length) && length > 0;
        std::int32_t width = 0;
        const bool widthOk = d72popintconv(ec, rc, width);
        width = widthOk ? std::clamp(width, 0, kRecordSize) : length;
        if (isString) {
            width = std::min(width, kRecordSize - used);
            const std::int32_t taken = std::min(width, length);
            d70getbytes(rc, value, 1, record, used + 1, taken);
            std::fill_n(record.begin() + used + taken, width - taken, ' ');
            used += width;
        }
        d70release(rc, value);
    }
    if (used < 1) return;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileWrite(entry->fileNo, std::span<const char>(record).first(static_cast<std::size_t>(used)), result,
                text);
    if (result != HostFileResult::ok) libraryError(rc, result);
}

void stmtRead(ExecContext& ec, RunContext& rc)
{
    Name18 identifier{};
    d72popname(ec, rc, identifier);
    const std::int32_t n = d72popnonneg(ec, rc);
    FileEntry* entry = d82findfile(rc, identifier);
    if (entry == nullptr || entry->mode != 1) {
        fileError(ec, rc, entry == nullptr ? msg::kFileNotOpen : msg::kFileNotForReading,
                  trimmed(identifier));
        d72popdiscard(rc, 2 * n);
        return;
    }
    std::array<unsigned char, kRecordSize> record{};
    std::int32_t length = kRecordSize;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileRead(entry->fileNo, std::span<char>(reinterpret_cast<char*>(record.data()), record.size()), length,
               result, text);
    if (result == HostFileResult::eof) {
        entry->endOfFile = 1;
    } else if (result != HostFileResult::ok) {
        libraryError(rc, result);
    } else {
        const std::uint8_t codeType = ec.commonState != nullptr ? ec.commonState->codeType : 0;
        i32expandtabs(codeType, kRecordSize, record, length);
    }
    std::int32_t k = 0;
    if (result != HostFileResult::ok && result != HostFileResult::eof) {
        // The read failed: nothing is stored.
    } else {
        std::int32_t position = 1;
        for (; k < n && ec.errorFlag == 0 && rc.lastStatementError == 0; ++k) {
            std::int16_t variable = 0;
            std::int16_t index = -1;
            std::int16_t second = -1;
            const bool isRef = d72popref(rc, variable, index, second);
            std::int32_t width = 0;
            if (!d72popintconv(ec, rc, width) || width <= 0) width = kRecordSize;
            Handle value = kNullHandle;
            if (entry->endOfFile != 0) {
                fileError(ec, rc, msg::kEndOfFile, trimmed(identifier));
            } else if (position <= length) {
                const std::int32_t taken = std::min(width, length - position + 1);
                HeapStatus status = HeapStatus::ok;
                value =
                    d70newvalue(rc,
                                std::span<const unsigned char>(record).subspan(
                                    static_cast<std::size_t>(position - 1), static_cast<std::size_t>(taken)),
                                taken, BlockType::string, status);
                if (status != HeapStatus::ok) {
                    d72heaperror(ec, rc, status);
                    value = kNullHandle;
                }
                position += taken;
            }
            if (isRef) {
                d73varset(ec, rc, variable, index, value);
            } else {
                d70release(rc, value);
            }
        }
    }
    d72popdiscard(rc, 2 * (n - k));
}

void stmtEndOfFile(ExecContext& ec, RunContext& rc)
{
    Name18 identifier{};
    d72popname(ec, rc, identifier);
    const FileEntry* entry = d82findfile(rc, identifier);
    if (entry == nullptr) {
        fileError(ec, rc, msg::kFileNotOpen, trimmed(identifier));
        d72pushbool(ec, rc, true);
        return;
    }
    d72pushbool(ec, rc, entry->endOfFile != 0);
}

void stmtClose(ExecContext& ec, RunContext& rc)
{
    Name18 identifier{};
    d72popname(ec, rc, identifier);
    FileEntry* entry = d82findfile(rc, identifier);
    if (entry == nullptr) {
        fileError(ec, rc, msg::kFileNotOpen, trimmed(identifier));
        return;
    }
    // Closing writes out what is still buffered: its failure (a full disk)
    // is the statement's error.
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    if (!d82closeentry(ec, *entry, result, text)) libraryError(rc, result);
}

void stmtDelete(ExecContext& ec, RunContext& rc)
{
    HostName name{};
    std::string_view shown;
    const NameState state = popHostName(ec, rc, name, shown);
    if (state != NameState::ok) {
        fileError(ec, rc, msg::kFileDeleteFailed, state == NameState::missing ? nullValueText(ec) : shown);
        return;
    }
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileDelete(name, result, text);
    if (result != HostFileResult::ok) fileError(ec, rc, msg::kFileDeleteFailed, shown);
}

} // namespace

void d82stmtfile(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    clearFileError(rc);
    switch (subop) {
    case opSub(Op::FileWrite): stmtWrite(ec, rc); return;
    case opSub(Op::FileRead): stmtRead(ec, rc); return;
    case opSub(Op::FileEof): stmtEndOfFile(ec, rc); return;
    case opSub(Op::FileOpen): stmtOpen(ec, rc); return;
    case opSub(Op::FileClose): stmtClose(ec, rc); return;
    case opSub(Op::FileDelete): stmtDelete(ec, rc); return;
    default: d60unknownop(opGroup(OpGroup::File), subop, ec, rc); return;
    }
}

// --- system-call group 20 -----------------------------------------------------------

namespace {

constexpr std::int16_t kSysOpen = 1;
constexpr std::int16_t kSysWrite = 2;
constexpr std::int16_t kSysClose = 3;

std::int32_t* findSysFile(RunContext& rc, std::int32_t fileNo)
{
    if (fileNo == 0) return nullptr;
    auto& slots = rc.files.sysFiles;
    const auto it = std::find(slots.begin(), slots.end(), fileNo);
    return it == slots.end() ? nullptr : &*it;
}

// Argument 2 := the code, argument 3 := the text (null for code 0).
void setResult(RunContext& rc, Handle args, std::int32_t code, std::span<const char> text)
{
    bool ok = true;
    d65setargint(rc, args, 2, code, ok);
    const std::string_view shown = code == 0 ? std::string_view{} : trimmed(text);
    if (shown.empty()) {
        d65setargvalue(rc, args, 3, kNullHandle, ok);
    } else {
        d65setargstring(rc, args, 3, shown, ok);
    }
}

void sysOpen(ExecContext& ec, RunContext& rc, Handle args)
{
    std::array<char, kHostNameLength + 1> given{};
    std::int32_t used = 0;
    d65getargstring(rc, args, 4, given, used);
    if (used == 0 || used > static_cast<std::int32_t>(kHostNameLength)) {
        setResult(rc, args, msg::kSysCallArgument, {});
        return;
    }
    auto& slots = rc.files.sysFiles;
    const auto freeSlot = std::find(slots.begin(), slots.end(), 0);
    if (freeSlot == slots.end()) {
        setResult(rc, args, msg::kSysCallArgument, {});
        return;
    }
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    const std::int32_t fileNo = openPlain(ec, std::span<const char>(given).first(kHostNameLength),
                                          HostFileMode::voverwrite, HostFileFormat::stream, result, text);
    if (result != HostFileResult::ok) {
        setResult(rc, args, static_cast<std::int32_t>(result), text);
        return;
    }
    *freeSlot = fileNo;
    bool ok = true;
    d65setargint(rc, args, 1, fileNo, ok);
    setResult(rc, args, 0, {});
}

// The file number of argument 1 when group 20 opened it in this run.
std::int32_t* sysFileArg(RunContext& rc, Handle args)
{
    std::int32_t fileNo = 0;
    bool ok = false;
    d65getargint(rc, args, 1, fileNo, ok);
    return ok ? findSysFile(rc, fileNo) : nullptr;
}

void sysWrite(RunContext& rc, Handle args, std::int16_t count)
{
    const std::int32_t* slot = sysFileArg(rc, args);
    if (slot == nullptr) {
        setResult(rc, args, msg::kSysCallArgument, {});
        return;
    }
    std::array<char, kRecordSize> record{};
    for (std::int32_t i = 4; i <= count; ++i) {
        std::int32_t used = 0;
        d65getargstring(rc, args, i, record, used);
        HostFileResult result = HostFileResult::ok;
        std::array<char, 40> text{};
        RtFileWrite(*slot, std::span<const char>(record).first(static_cast<std::size_t>(used)), result, text);
        if (result != HostFileResult::ok) {
            // The first failure is reported; the records after it are not tried.
            setResult(rc, args, static_cast<std::int32_t>(result), text);
            return;
        }
    }
    setResult(rc, args, 0, {});
}

void sysClose(ExecContext& ec, RunContext& rc, Handle args)
{
    std::int32_t* slot = sysFileArg(rc, args);
    if (slot == nullptr) {
        setResult(rc, args, msg::kSysCallArgument, {});
        return;
    }
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileClose(*slot, 0, poolOf(ec), 0, nullptr, result, text);
    *slot = 0;
    setResult(rc, args, static_cast<std::int32_t>(result), text);
}

} // namespace

void d82sysfiles(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count)
{
    switch (subfunction) {
    case kSysOpen: sysOpen(ec, rc, args); return;
    case kSysWrite: sysWrite(rc, args, count); return;
    case kSysClose: sysClose(ec, rc, args); return;
    default: d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallFiles), ec, rc); return;
    }
}
