// Memory areas: zero-filled, owned by the library until returned.
#include "rt.h"
#include "rtinternal.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Caps the bytes held at once by all areas together (decimal digits).
constexpr const char* kCapVariable = "TALMA_ALLOC_CAP";

struct FreeArea {
    void operator()(std::byte* area) const noexcept { std::free(area); }
};

struct Area {
    std::unique_ptr<std::byte, FreeArea> memory;
    std::int64_t size = 0;
};

struct AreaTable {
    std::map<const std::byte*, Area> areas;
    std::int64_t granted = 0;
};

AreaTable& table()
{
    static AreaTable instance;
    return instance;
}

// The cap from the environment; -1 when there is none.
std::int64_t allocationCap()
{
    const char* text = std::getenv(kCapVariable);
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long long cap = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || cap < 0) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            RtDiagLine(std::string(kCapVariable) + " ignored: not a byte count: " + text + "\n");
        }
        return -1;
    }
    return cap;
}

} // namespace

void RtAlloc(std::int64_t size, std::byte*& address, bool& ok)
{
    address = nullptr;
    ok = false;
    AreaTable& areas = table();
    const std::int64_t cap = allocationCap();
    if (size < 1 || (cap >= 0 && size > cap - areas.granted)) {
        return;
    }
    std::unique_ptr<std::byte, FreeArea> memory(
        static_cast<std::byte*>(std::calloc(static_cast<std::size_t>(size), 1)));
    if (!memory) {
        return;
    }
    address = memory.get();
    areas.areas.emplace(address, Area{std::move(memory), size});
    areas.granted += size;
    ok = true;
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
