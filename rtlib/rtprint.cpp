// The printer: RtPrintOpen, RtPrintLine, RtPrintClose.
//
// One job at a time, written to a file. The default print queue is a folder
// (TALMA_PRINT_DIR) that gets a new file per job; any other destination is a
// literal path that the job is written behind. Carriage control becomes
// text: each advance ends the current line with "\n", a new page is "\f"
// at the start of a line, and a line printed over the current one follows
// a "\r". Trailing blanks of a line are not written.
#include "rt.h"
#include "rtinternal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view kQueueName = "prn";
constexpr const char* kQueueFolder = "TALMA_PRINT_DIR";
constexpr int kMaxQueueTries = 1000;
constexpr int kMaxLinesAdvance = 3;

constexpr std::string_view kNoQueue = "no print queue (set TALMA_PRINT_DIR)";
constexpr std::string_view kBadName = "invalid printer name";
constexpr std::string_view kAlreadyOpen = "a print job is already open";
constexpr std::string_view kNotOpen = "no print job open";
constexpr std::string_view kBadControl = "invalid carriage control";
constexpr std::string_view kBadLength = "invalid line length";
constexpr std::string_view kQueueFull = "no free name in the print queue";

struct CloseStream {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

struct PrintJob {
    Stream stream;
    bool lineOpen = false; // the current line holds text
    bool written = false;  // the job has written something
};

std::optional<PrintJob>& job()
{
    static std::optional<PrintJob> current;
    return current;
}

bool isQueue(std::string_view name)
{
    if (name.empty()) return true;
    if (name.size() != kQueueName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((name[i] | 0x20) != kQueueName[i]) return false;
    }
    return true;
}

// A new file in the queue folder, named by the time of the job, this
// process and a count, so that jobs sort in the order they were started.
int openQueueFile(const char* folder)
{
    static int jobs = 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
    for (int tries = 0; tries < kMaxQueueTries; ++tries) {
        const std::string path = std::string(folder) + "/talma-" + stamp.data() + "-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(++jobs) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void fail(std::array<char, 40>& text, bool& ok, std::string_view why)
{
    rtPutText(text, why);
    ok = false;
}

void succeed(std::array<char, 40>& text, bool& ok)
{
    text.fill(' ');
    ok = true;
}

bool put(std::FILE* stream, std::string_view bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

} // namespace

void RtPrintOpen(std::span<const char> destination, std::array<char, 40>& text, bool& ok)
{
    if (job()) return fail(text, ok, kAlreadyOpen);
    const std::string_view name = rtTrimmed(destination);
    if (name.find('\0') != std::string_view::npos) return fail(text, ok, kBadName);
    int fd = -1;
    if (isQueue(name)) {
        const char* folder = std::getenv(kQueueFolder);
        if (folder == nullptr || *folder == '\0') return fail(text, ok, kNoQueue);
        fd = openQueueFile(folder);
        if (fd < 0 && errno == EEXIST) return fail(text, ok, kQueueFull);
    } else {
        const std::string path(name);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd < 0) return fail(text, ok, std::strerror(errno));
    Stream stream(::fdopen(fd, "a"));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return fail(text, ok, std::strerror(error));
    }
    job() = PrintJob{std::move(stream)};
    succeed(text, ok);
}

void RtPrintLine(std::span<const char> line, std::int16_t length, std::int32_t control,
                 std::array<char, 40>& text, bool& ok)
{
    if (!job()) return fail(text, ok, kNotOpen);
    if (control < kRtPrintOverprint || control > kRtPrintNewPage) return fail(text, ok, kBadControl);
    if (length < 0) return fail(text, ok, kBadLength);
    PrintJob& j = *job();
    const std::string_view content =
        rtTrimmed(line.first(std::min(line.size(), static_cast<std::size_t>(length))));
    std::string bytes;
    if (control == kRtPrintOverprint) {
        if (j.lineOpen && !content.empty()) bytes = "\r";
    } else if (control == kRtPrintNewPage) {
        if (j.lineOpen) bytes = "\n";
        if (j.written) bytes += "\f";
        j.lineOpen = false;
    } else {
        bytes.assign(static_cast<std::size_t>(std::min(control, kMaxLinesAdvance)), '\n');
        j.lineOpen = false;
    }
    bytes += content;
    errno = 0;
    if (!put(j.stream.get(), bytes) || std::fflush(j.stream.get()) != 0) {
        return fail(text, ok, std::strerror(errno != 0 ? errno : EIO));
    }
    j.lineOpen = j.lineOpen || !content.empty();
    j.written = j.written || !bytes.empty();
    succeed(text, ok);
}

void RtPrintClose(std::int32_t /*option*/, std::array<char, 40>& text, bool& ok)
{
    if (!job()) return fail(text, ok, kNotOpen);
    PrintJob j = std::move(*job());
    job().reset();
    errno = 0;
    const bool ended = !j.lineOpen || put(j.stream.get(), "\n");
    const int closed = std::fclose(j.stream.release());
    if (!ended || closed != 0) return fail(text, ok, std::strerror(errno != 0 ? errno : EIO));
    succeed(text, ok);
}
