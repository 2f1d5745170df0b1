// Host files: a table of open files by file number, each owning its stream.
#include "rt.h"
#include "rtinternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one pool of this process; its reference is not checked by open and
// close, so that every caller shares the same table.
constexpr std::int32_t kPoolRef = 1;
constexpr std::int32_t kDefaultMaxOpenFiles = 16;

constexpr std::string_view kNoName = "no file name";
constexpr std::string_view kBadName = "invalid file name";
constexpr std::string_view kBadMode = "invalid open mode";
constexpr std::string_view kModeUnsupported = "open mode not supported";
constexpr std::string_view kFormatUnsupported = "file format not supported";
constexpr std::string_view kBlockUnsupported = "block mode not supported";
constexpr std::string_view kTooMany = "too many open files";
constexpr std::string_view kNotOpen = "file not open";
constexpr std::string_view kNotForReading = "file not open for reading";
constexpr std::string_view kNotForWriting = "file not open for writing";
constexpr std::string_view kBadLength = "invalid buffer length";
constexpr std::string_view kEndOfFile = "end of file";
constexpr std::string_view kChooseFile = "*.*";
constexpr std::string_view kNoFileChosen = "no file chosen (set TALMA_EDIT_FILE)";

struct CloseStream {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

constexpr std::int32_t kPageSize = 4096;
constexpr std::int32_t kMaxBlockPages = 64;
constexpr std::string_view kBadBlockSize = "invalid block size";
constexpr std::string_view kBadRecordLength = "invalid record length";
constexpr std::string_view kWrongBlock = "not the block of this file";
constexpr std::string_view kNotATape = "not a tape";

// The block buffer of a file opened in block mode, owned by the table.
struct FreeBlock {
    void operator()(std::byte* block) const noexcept { RtFree(block); }
};
using Block = std::unique_ptr<std::byte, FreeBlock>;

struct HostFile {
    Stream stream;
    HostFileMode mode = HostFileMode::vread;
    HostFileFormat format = HostFileFormat::plaintext;
    std::int32_t recordLength = 0; // record and 4k_block: the bytes of one record
    Block block;                   // block mode: blockBytes bytes
    std::int32_t blockBytes = 0;
};

struct FileTable {
    std::map<std::int32_t, HostFile> open;
    std::int32_t nextFileNo = 1; // file numbers are not reused, so a stale one finds nothing
    std::int32_t maxOpenFiles = kDefaultMaxOpenFiles;
};

FileTable& files()
{
    static FileTable table;
    return table;
}

void succeed(HostFileResult& result, std::array<char, 40>& text)
{
    result = HostFileResult::ok;
    rtPutText(text, "");
}

void fail(HostFileResult& result, std::array<char, 40>& text, std::string_view why,
          HostFileResult code = HostFileResult::notok)
{
    result = code;
    rtPutText(text, why);
}

void failErrno(HostFileResult& result, std::array<char, 40>& text, int error)
{
    fail(result, text, std::strerror(error));
}

// The literal path of a blank-padded name; false (with the result set) when
// there is none.
bool hostPath(std::span<const char> name, std::string& path, HostFileResult& result,
              std::array<char, 40>& text)
{
    const std::string_view trimmed = rtTrimmed(name);
    if (trimmed.empty()) {
        fail(result, text, kNoName);
        return false;
    }
    if (trimmed.find('\0') != std::string_view::npos) {
        fail(result, text, kBadName);
        return false;
    }
    path.assign(trimmed);
    return true;
}

// The name "*.*" asks for the file of the user's choice: the one that
// TALMA_EDIT_FILE names. A literal file of that name would be a trap for
// shell users, so without the variable the open is refused.
bool chosenFile(std::string& path, HostFileResult& result, std::array<char, 40>& text)
{
    if (path != kChooseFile) return true;
    const char* chosen = std::getenv("TALMA_EDIT_FILE");
    if (chosen == nullptr || *chosen == '\0') {
        fail(result, text, kNoFileChosen);
        return false;
    }
    path = chosen;
    return true;
}

struct OpenKind {
    int flags;
    const char* streamMode;
};

// Returns false for an open mode that this library does not offer.
bool openKind(HostFileMode mode, OpenKind& kind)
{
    switch (mode) {
    case HostFileMode::vread: kind = {O_RDONLY, "r"}; return true;
    case HostFileMode::vwrite: kind = {O_WRONLY | O_CREAT | O_EXCL, "w"}; return true;
    case HostFileMode::vappend: kind = {O_WRONLY | O_CREAT | O_APPEND, "a"}; return true;
    case HostFileMode::voverwrite: kind = {O_WRONLY | O_CREAT | O_TRUNC, "w"}; return true;
    case HostFileMode::vread_ora: break;
    }
    return false;
}

HostFile* findFile(std::int32_t fileNo)
{
    auto& table = files().open;
    const auto it = table.find(fileNo);
    return it == table.end() ? nullptr : &it->second;
}

// Reads one line without its "\n"; a line longer than the buffer comes back
// in pieces, one per read.
void readLine(std::FILE* stream, std::span<char> buffer, std::int32_t& length, HostFileResult& result,
              std::array<char, 40>& text)
{
    std::size_t n = 0;
    bool lineEnded = false;
    int c = 0;
    while (n < buffer.size()) {
        c = std::getc(stream);
        if (c == EOF) {
            break;
        }
        if (c == '\n') {
            lineEnded = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (n == buffer.size() && !lineEnded) {
        // A line exactly as long as the buffer: its "\n" belongs to it.
        c = std::getc(stream);
        if (c != '\n' && c != EOF) {
            std::ungetc(c, stream);
        }
    }
    if (std::ferror(stream)) {
        failErrno(result, text, errno);
        return;
    }
    length = static_cast<std::int32_t>(n);
    if (n == 0 && !lineEnded) {
        fail(result, text, kEndOfFile, HostFileResult::eof);
        return;
    }
    succeed(result, text);
}

void readBytes(std::FILE* stream, std::span<char> buffer, std::int32_t& length, HostFileResult& result,
               std::array<char, 40>& text)
{
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), stream);
    if (n == 0 && std::ferror(stream)) {
        failErrno(result, text, errno);
        return;
    }
    length = static_cast<std::int32_t>(n);
    if (n == 0) {
        fail(result, text, kEndOfFile, HostFileResult::eof);
        return;
    }
    succeed(result, text);
}

} // namespace

void rtFilesCloseAll() noexcept { files().open.clear(); }

void RtFilesInit(std::int32_t maxOpenFiles, std::int32_t& poolRef, bool& ok)
{
    if (maxOpenFiles < 1) {
        poolRef = 0;
        ok = false;
        return;
    }
    files().maxOpenFiles = maxOpenFiles;
    poolRef = kPoolRef;
    ok = true;
}

void RtFileOpen(std::span<const char> name, HostFileMode mode, std::uint8_t blockMode, std::int32_t& fileNo,
                HostFileFormat& format, std::int32_t& recordLength, std::int32_t /*poolRef*/,
                std::int32_t blockSize, std::byte*& blockPtr, HostFileResult& result,
                std::array<char, 40>& text)
{
    fileNo = 0;
    blockPtr = nullptr;
    OpenKind kind{};
    if (static_cast<std::uint8_t>(mode) > static_cast<std::uint8_t>(HostFileMode::vread_ora)) {
        fail(result, text, kBadMode);
        return;
    }
    if (!openKind(mode, kind)) {
        fail(result, text, kModeUnsupported);
        return;
    }
    if (format == HostFileFormat::unknown || static_cast<std::uint8_t>(format) > 4) {
        fail(result, text, kFormatUnsupported);
        return;
    }
    std::int32_t length = recordLength;
    if (format == HostFileFormat::block4k) length = kPageSize;
    if (format == HostFileFormat::record && (length < 1 || length > kMaxBlockPages * kPageSize)) {
        fail(result, text, kBadRecordLength);
        return;
    }
    if (blockMode > 1) {
        fail(result, text, kBlockUnsupported);
        return;
    }
    if (blockMode == 1 && (blockSize < 1 || blockSize > kMaxBlockPages)) {
        fail(result, text, kBadBlockSize);
        return;
    }
    std::string path;
    if (!hostPath(name, path, result, text) || !chosenFile(path, result, text)) {
        return;
    }
    FileTable& table = files();
    if (std::ssize(table.open) >= table.maxOpenFiles) {
        fail(result, text, kTooMany);
        return;
    }
    if (mode == HostFileMode::vread) {
        // What this process wrote to files it still holds open is read
        // complete: a reader may be reading one of them.
        for (auto& entry : table.open) {
            if (entry.second.mode != HostFileMode::vread) std::fflush(entry.second.stream.get());
        }
    }
    const int fd = ::open(path.c_str(), kind.flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        failErrno(result, text, errno);
        return;
    }
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        failErrno(result, text, EISDIR);
        return;
    }
    Stream stream(::fdopen(fd, kind.streamMode));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        failErrno(result, text, error);
        return;
    }
    HostFile file{std::move(stream), mode, format, 0, nullptr, 0};
    if (format == HostFileFormat::record || format == HostFileFormat::block4k) {
        file.recordLength = length;
        recordLength = length;
    }
    if (blockMode == 1) {
        std::byte* area = nullptr;
        bool ok = false;
        RtAlloc(std::int64_t{blockSize} * kPageSize, area, ok);
        if (!ok) {
            fail(result, text, std::strerror(ENOMEM));
            return;
        }
        file.block.reset(area);
        file.blockBytes = blockSize * kPageSize;
        blockPtr = area;
    }
    fileNo = table.nextFileNo++;
    table.open.emplace(fileNo, std::move(file));
    succeed(result, text);
}

void RtFileRead(std::int32_t fileNo, std::span<char> buffer, std::int32_t& length, HostFileResult& result,
                std::array<char, 40>& text)
{
    const std::int32_t wanted = length;
    length = 0;
    HostFile* file = findFile(fileNo);
    if (file == nullptr) {
        fail(result, text, kNotOpen);
        return;
    }
    if (file->mode != HostFileMode::vread) {
        fail(result, text, kNotForReading);
        return;
    }
    if (file->block) {
        // Block mode: the next block into the block buffer, whatever the
        // caller's buffer and length; a short last block gives the bytes read.
        const std::span<char> block(reinterpret_cast<char*>(file->block.get()),
                                    static_cast<std::size_t>(file->blockBytes));
        if (buffer.data() != block.data()) {
            fail(result, text, kWrongBlock);
            return;
        }
        readBytes(file->stream.get(), block, length, result, text);
        return;
    }
    if (wanted < 1 || buffer.empty()) {
        fail(result, text, kBadLength);
        return;
    }
    std::span<char> into = buffer.first(std::min(buffer.size(), static_cast<std::size_t>(wanted)));
    if (file->recordLength > 0) {
        // Fixed records: one record of the record length (the last may be short).
        into = into.first(std::min(into.size(), static_cast<std::size_t>(file->recordLength)));
    }
    if (file->format == HostFileFormat::plaintext) {
        readLine(file->stream.get(), into, length, result, text);
    } else {
        readBytes(file->stream.get(), into, length, result, text);
    }
}

void RtFileWrite(std::int32_t fileNo, std::span<const char> record, HostFileResult& result,
                 std::array<char, 40>& text)
{
    HostFile* file = findFile(fileNo);
    if (file == nullptr) {
        fail(result, text, kNotOpen);
        return;
    }
    if (file->mode == HostFileMode::vread) {
        fail(result, text, kNotForWriting);
        return;
    }
    std::FILE* stream = file->stream.get();
    bool written = std::fwrite(record.data(), 1, record.size(), stream) == record.size();
    if (written && file->format == HostFileFormat::plaintext) {
        written = std::fputc('\n', stream) != EOF;
    }
    if (!written) {
        failErrno(result, text, errno);
        return;
    }
    succeed(result, text);
}

void RtFileClose(std::int32_t fileNo, std::int32_t /*option*/, std::int32_t /*poolRef*/,
                 std::int32_t /*blockSize*/, std::byte* blockPtr, HostFileResult& result,
                 std::array<char, 40>& text)
{
    auto& table = files().open;
    const auto it = table.find(fileNo);
    if (it == table.end()) {
        fail(result, text, kNotOpen);
        return;
    }
    // The block buffer goes with its file: a pointer that is not this file's
    // block is refused and nothing is closed.
    if (blockPtr != nullptr && blockPtr != it->second.block.get()) {
        fail(result, text, kWrongBlock);
        return;
    }
    // Closing flushes what is still buffered; a failure there is reported.
    std::FILE* stream = it->second.stream.release();
    table.erase(it);
    if (std::fclose(stream) != 0) {
        failErrno(result, text, errno);
        return;
    }
    succeed(result, text);
}

void RtFileCloseNextTape(std::int32_t fileNo, std::int32_t option, std::int32_t poolRef,
                         std::int32_t blockSize, std::byte* blockPtr, HostFileResult& result,
                         HostFileResult& nextTape, std::array<char, 40>& text)
{
    // No medium of this library is a tape: the file is closed, and the next
    // tape is reported as not there.
    RtFileClose(fileNo, option, poolRef, blockSize, blockPtr, result, text);
    nextTape = HostFileResult::notok;
    if (result == HostFileResult::ok) rtPutText(text, kNotATape);
}

void RtFileDelete(std::span<const char> name, HostFileResult& result, std::array<char, 40>& text)
{
    std::string path;
    if (!hostPath(name, path, result, text)) {
        return;
    }
    if (::unlink(path.c_str()) != 0) {
        failErrno(result, text, errno);
        return;
    }
    succeed(result, text);
}
