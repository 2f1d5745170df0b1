// A program run in miniature for the runtime core's tests: a work heap in a
// RunContext with the run defaults, an ExecContext, and helpers that open a
// frame, make values and read them back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "vdg60_programrun.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"

namespace runtest {

inline Name18 name18(std::string_view text)
{
    Name18 name = blankName18();
    std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
    return name;
}

class RunFixture : public ::testing::Test {
public:
    ExecContext ec{};
    RunContext rc{};

    void SetUp() override
    {
        d60initexeccontext(ec);
        CallRecord call{};
        call.commitFlag = 1;
        d60initrun(ec, rc, call, blankName18());
        HeapStatus status = HeapStatus::ok;
        d70create(rc, nullptr, 16384, status);
        ASSERT_EQ(status, HeapStatus::ok);
    }

    void TearDown() override { d70destroy(rc); }

    // The start frame of a program: argument count 0, the program-variable
    // array in slot 1, then frameSize null variables (601 ..).
    void openStartFrame(std::int32_t frameSize)
    {
        HeapStatus status = HeapStatus::ok;
        const std::int32_t base = rc.valueStack.top + 1;
        d70push(rc, d70makeint(0, status), rc.valueStack, status);
        d70push(rc, d70makeint(base, status), rc.frameStack, status);
        d70push(rc, kNullHandle, rc.frameStack, status);
        d70push(rc, d70alloc(rc, kProgramVariables, BlockType::array, status), rc.valueStack, status);
        std::int32_t params = 0;
        d70frameenter(rc, frameSize, params, status);
        ASSERT_EQ(status, HeapStatus::ok);
    }

    Handle str(std::string_view text)
    {
        HeapStatus status = HeapStatus::ok;
        const Handle h =
            d70newvalue(rc, text, static_cast<std::int32_t>(text.size()), BlockType::string, status);
        EXPECT_EQ(status, HeapStatus::ok);
        return h;
    }

    Handle integer(std::int64_t v)
    {
        HeapStatus status = HeapStatus::ok;
        return d70makeint(v, status);
    }

    std::string text(Handle h) const
    {
        const std::span<const unsigned char> bytes = d70valueaddr(rc, h);
        return {bytes.begin(), bytes.end()};
    }

    BlockType type(Handle h) const
    {
        std::int32_t length = 0;
        BlockType t = BlockType::null;
        d70info(rc, h, length, t);
        return t;
    }

    // The blocks in use besides the two stacks.
    std::int32_t blocksInUse() const
    {
        const HeapCheck check = d70checkheap(rc);
        EXPECT_TRUE(check.ok);
        return check.usedBlocks - 2;
    }
};

} // namespace runtest
