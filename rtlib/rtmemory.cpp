// Memory areas: zero-filled, owned by the library until returned.
#include "rt.h"
#include "rtinternal.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Caps the bytes held at once by all areas together (decimal digits).
constexpr const char* kCapVariable = "TALMA_ALLOC_CAP";
// Refuses the Nth call of RtAlloc in the process, counted from 1 (decimal
// digits); the calls before and after it are served as usual.
constexpr const char* kFailAtVariable = "TALMA_ALLOC_FAIL_AT";

// Areas of this size and more are mapped from the system, whose fresh pages
// are zeros already: the memory is touched only where the run uses it, not
// zero-filled at once (a data area of 128,000 bytes is one at every start).
// The address sanitizer checks the ends of allocated areas, not of mapped
// ones: its build keeps every area allocated.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMappedAreaMin = SIZE_MAX;
#else
constexpr std::size_t kMappedAreaMin = 64 * 1024;
#endif

// Frees an area: unmaps it when it was mapped (mappedBytes its length).
struct FreeArea {
    std::size_t mappedBytes = 0;
    void operator()(std::byte* area) const noexcept
    {
        if (mappedBytes != 0)
            munmap(area, mappedBytes);
        else
            std::free(area);
    }
};

// A zero-filled area of size bytes; empty when there is no memory.
std::unique_ptr<std::byte, FreeArea> zeroedArea(std::size_t size)
{
    if (size >= kMappedAreaMin) {
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return {nullptr, FreeArea{}};
        return {static_cast<std::byte*>(mapped), FreeArea{size}};
    }
    return {static_cast<std::byte*>(std::calloc(size, 1)), FreeArea{}};
}

struct Area {
    std::unique_ptr<std::byte, FreeArea> memory;
    std::int64_t size = 0;
};

struct AreaTable {
    std::map<const std::byte*, Area> areas;
    std::int64_t granted = 0;
    std::int64_t calls = 0; // of RtAlloc so far
};

AreaTable& table()
{
    static AreaTable instance;
    return instance;
}

// A count from the environment variable; -1 when it is unset, empty or not
// a decimal count (which one diagnostic line reports).
std::int64_t countSetting(const char* variable, bool& reported)
{
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0) {
        if (!reported) {
            reported = true;
            RtDiagLine(std::string(variable) + " ignored: not a count: " + text + "\n");
        }
        return -1;
    }
    return value;
}

// The cap from the environment; -1 when there is none.
std::int64_t allocationCap()
{
    static bool reported = false;
    return countSetting(kCapVariable, reported);
}

// The number of the call to refuse; -1 when there is none.
std::int64_t failingCall()
{
    static bool reported = false;
    return countSetting(kFailAtVariable, reported);
}

} // namespace

void RtAlloc(std::int64_t size, std::byte*& address, bool& ok)
{
    address = nullptr;
    ok = false;
    AreaTable& areas = table();
    const std::int64_t cap = allocationCap();
    if (++areas.calls == failingCall()) {
        return;
    }
    if (size < 1 || (cap >= 0 && size > cap - areas.granted)) {
        return;
    }
    std::unique_ptr<std::byte, FreeArea> memory = zeroedArea(static_cast<std::size_t>(size));
    if (!memory) {
        return;
    }
    address = memory.get();
    areas.areas.emplace(address, Area{std::move(memory), size});
    areas.granted += size;
    ok = true;
}

void rtMemoryEndCheck() noexcept
{
    if (failingCall() < 0) {
        return;
    }
    const std::size_t held = table().areas.size();
    if (held != 0) {
        RtDiagLine("RtFinish: " + std::to_string(held) + " areas of RtAlloc still held\n");
    }
}

void RtFree(std::byte* address)
{
    if (address == nullptr) {
        return;
    }
    AreaTable& areas = table();
    const auto it = areas.areas.find(address);
    if (it == areas.areas.end()) {
        RtDiagLine("RtFree: not an area of RtAlloc\n");
        return;
    }
    areas.granted -= it->second.size;
    areas.areas.erase(it);
}
