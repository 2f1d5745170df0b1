// Temporary host files: a new private file under a name nobody can guess.
#include "rt.h"
#include "rtinternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kDefaultFolder = "/tmp";
constexpr std::string_view kRandomPart = "XXXXXX"; // mkstemp fills it in
constexpr std::string_view kBadPrefix = "invalid temporary file prefix";
constexpr std::string_view kTooLong = "temporary file name too long";

} // namespace

void RtTempFile(std::span<const char> prefix, std::array<char, 64>& name, std::array<char, 40>& text,
                bool& ok)
{
    ok = false;
    name.fill(' ');
    const std::string_view stem = rtTrimmed(prefix);
    // The prefix names a file, never a folder: no path separator, no zero byte.
    if (stem.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        rtPutText(text, kBadPrefix);
        return;
    }
    std::string folder(kDefaultFolder);
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
        folder = tmpdir;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string path = folder;
    if (path != "/") path += '/';
    path.append(stem).append(kRandomPart);
    if (path.size() > name.size()) {
        rtPutText(text, kTooLong);
        return;
    }
    // mkstemp creates the file exclusively with mode 0600 whatever the umask.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        rtPutText(text, std::strerror(errno));
        return;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    rtPutText(name, path);
    rtPutText(text, "");
    ok = true;
}
