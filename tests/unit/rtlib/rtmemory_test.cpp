#include "rt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

struct CapGuard {
    explicit CapGuard(const char* cap) { ::setenv("TALMA_ALLOC_CAP", cap, 1); }
    ~CapGuard() { ::unsetenv("TALMA_ALLOC_CAP"); }
};

// Small areas and large ones (mapped from the system) alike, also when an
// area takes the memory of one written and returned before.
TEST(RtMemory, AreasAreZeroFilled)
{
    for (const std::int64_t size : {100, 65535, 65536, 128000}) {
        for (int round = 0; round < 2; ++round) {
            std::byte* area = nullptr;
            bool ok = false;
            RtAlloc(size, area, ok);
            ASSERT_TRUE(ok);
            ASSERT_NE(area, nullptr);
            std::span<std::byte> bytes(area, static_cast<std::size_t>(size));
            EXPECT_TRUE(
                std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; }))
                << size << " round " << round;
            std::fill(bytes.begin(), bytes.end(), std::byte{1}); // the whole size is usable
            RtFree(area);
        }
    }
    RtFree(nullptr);
}

TEST(RtMemory, CapRefusesWhatWouldPassIt)
{
    const CapGuard cap("8192");
    std::byte* first = nullptr;
    std::byte* second = nullptr;
    bool ok = false;
    RtAlloc(4096, first, ok);
    ASSERT_TRUE(ok);

    RtAlloc(8192, second, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(second, nullptr);

    RtAlloc(4096, second, ok); // exactly up to the cap
    EXPECT_TRUE(ok);
    RtFree(second);

    RtFree(first); // returned areas count no more
    RtAlloc(8192, second, ok);
    EXPECT_TRUE(ok);
    RtFree(second);
}

// The call counted by TALMA_ALLOC_FAIL_AT is refused, the others served: the
// count is that of the whole process, so the test finds the refused call
// first and then names the one after next.
TEST(RtMemory, FailAtRefusesThatCallAlone)
{
    struct FailAtGuard {
        ~FailAtGuard() { ::unsetenv("TALMA_ALLOC_FAIL_AT"); }
    } guard;
    const auto allocate = [] {
        std::byte* area = nullptr;
        bool ok = false;
        RtAlloc(16, area, ok);
        EXPECT_EQ(ok, area != nullptr);
        RtFree(area);
        return ok;
    };
    const auto failAt = [](std::int64_t call) {
        ::setenv("TALMA_ALLOC_FAIL_AT", std::to_string(call).c_str(), 1);
    };
    // Calls may have come before this test in the process: guessing the
    // number of the next call with a guess that grows faster than the count
    // finds it, at the first refused call.
    std::int64_t next = 1;
    while (true) {
        failAt(next);
        if (!allocate()) break;
        next += 2;
    }
    ++next; // the number of the call after the refused one

    failAt(next + 999);
    int refused = 0;
    for (int i = 0; i < 1000; ++i) refused += allocate() ? 0 : 1;
    ASSERT_EQ(refused, 1) << "one call of the next thousand is the thousandth";
    next += 1000;

    failAt(next + 1); // the call after the next
    EXPECT_TRUE(allocate());
    EXPECT_FALSE(allocate());
    EXPECT_TRUE(allocate());

    ::setenv("TALMA_ALLOC_FAIL_AT", "soon", 1); // ignored, with a diagnostic line
    EXPECT_TRUE(allocate());
}

TEST(RtMemory, SizesBelowOneAreRefused)
{
    for (std::int64_t size : {0, -4096}) {
        std::byte* area = reinterpret_cast<std::byte*>(&size);
        bool ok = true;
        RtAlloc(size, area, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(area, nullptr);
    }
}

} // namespace
