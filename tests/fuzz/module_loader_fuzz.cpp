// libFuzzer target of the module loader: the input is taken as a host code
// file, as a module image, and as the image of a code file's first module.
// Every status is acceptable; reading outside the input or the placed room
// is not (the sanitizers report it).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "message_numbers.h"
#include "vdg91_loader.h"

namespace {

// More room than this no test input needs.
constexpr std::int32_t kMaxRoom = 1 << 20;

// Room as the code cache gives it, held in `room`; refuses more than kMaxRoom.
CodeReserve roomIn(std::vector<std::uint8_t>& room)
{
    return [&room](std::int32_t length, std::span<std::uint8_t>& span) {
        if (length > kMaxRoom) return int{msg::kCodeAreaFull};
        room.assign(static_cast<std::size_t>(length), 0);
        span = room;
        return kLoadOk;
    };
}

int loadImage(std::span<const std::uint8_t> image, std::span<const char> language)
{
    std::vector<std::uint8_t> room;
    const CodeReserve reserve = roomIn(room);
    ModuleHeader header;
    ModulePlacement placement;
    CodeFault fault;
    return d91loadimage(image, language, d91ebcdictoascii(nullptr), reserve, header, placement, fault);
}

void loadFile(std::span<const std::uint8_t> file)
{
    CodeFileReader read = d91memoryreader(file);
    std::array<std::uint8_t, kCodeFileHeaderBytes> head{};
    CodeFileHeader header;
    if (!read(head) || d91readfileheader(head, header) != kLoadOk) return;
    for (int i = 0; i < header.moduleCount; ++i) {
        std::array<std::uint8_t, kCodeFileRecordBytes> bytes{};
        CodeFileRecord record;
        if (!read(bytes) || d91readrecord(bytes, record) != kLoadOk) return;
        std::vector<std::uint8_t> room;
        const CodeReserve reserve = roomIn(room);
        ModuleHeader module;
        ModulePlacement placement;
        CodeFault fault;
        if (d91loadmodule(read, record.length, "DEU", d91ebcdictoascii(nullptr), reserve, module, placement,
                          fault) != kLoadOk)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    loadFile(input);
    loadImage(input, "ENG");
    constexpr std::size_t firstImage = kCodeFileHeaderBytes + kCodeFileRecordBytes;
    if (size > firstImage) loadImage(input.subspan(firstImage), "DEU");
    return 0;
}
