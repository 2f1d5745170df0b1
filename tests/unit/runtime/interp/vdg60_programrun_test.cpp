// The program run: the start parameter text, the SWITCH count, the areas of
// a run and their failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "asm.h"
#include "message_numbers.h"
#include "rt.h"
#include "runtime/core/run_fixture.h"
#include "vdg60_programrun.h"
#include "vin02_commonstate.h"
#include "vin07_settings.h"

namespace {

using runtest::RunFixture;

// Exercises the way into a program run at three levels: splitting a start text into variables,
// counting SWITCH statements, and obtaining the code and data areas for a file or catalog program.
// The parameter and SWITCH tests call the routines directly on the fixture's contexts. The area
// tests go through d60runfile and d60runprogram, with TALMA_ALLOC_CAP limiting what RtAlloc
// grants. They set the cap as tightly as one byte, so they first measure what the process already
// holds.
class StartParameters : public RunFixture {
public:
    // The variables 601.. as texts after splitting `text` for `count` parameters.
    std::string split(std::string_view text, std::int32_t count)
    {
        openStartFrame(4);
        d60parsestartparams(ec, rc, text, count);
        std::string result;
        for (std::int32_t v = 601; v <= 604; ++v) {
            HeapStatus status = HeapStatus::ok;
            const Handle h = d73resolve(rc, v, -1, status);
            // A variable that resolves to no value adds nothing to the result, so the text shows
            // the items in order but not a gap between them.
            if (h == kNullHandle) continue;
            const auto bytes = d70valueaddr(rc, h);
            result += "[" + std::string(bytes.begin(), bytes.end()) + "]";
        }
        return result;
    }
};

TEST_F(StartParameters, Splitting)
{
    struct Case {
        const char* text;
        std::int32_t count;
        const char* items;
    };
    // Either kind of quote keeps blanks inside one item and is itself removed. A closing
    // parenthesis gets no special treatment: it stays in "(w))", and after a blank it becomes an
    // item of its own.
    const Case cases[] = {
        {" (a 'b c' d", 4, "[a][b c][d]"},
        {"a b c", 4, ""},         // no opening parenthesis
        {" (a b c", 2, "[a][b]"}, // more items than parameters
        {"(x \"y, z\" (w))", 4, "[x][y, z][(w))]"},
        {" (  one   two ", 4, "[one][two]"},
        {" (a )", 4, "[a][)]"},
        {" (", 4, ""},
    };
    for (const Case& c : cases) {
        // The fixture is built once per test, so it is rebuilt by hand for each row; otherwise
        // values of the previous row would still stand in 601 to 604.
        TearDown();
        SetUp();
        EXPECT_EQ(split(c.text, c.count), c.items) << c.text;
    }
}

TEST_F(StartParameters, SwitchCount)
{
    i02initstate(gCommonState);
    ec.commonState = gCommonState;
    rc.switchPending = 1;
    std::int32_t count = 1;
    // Nineteen calls take the count from 1 to 20, the highest value accepted without an error.
    for (int k = 2; k <= 20; ++k) d60switchlimit(ec, rc, count);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(ec.errorFlag, 0);
    // A pending reset makes the next call start over at 1 instead of adding, and that call clears
    // the flag.
    rc.switchCountReset = 1;
    d60switchlimit(ec, rc, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rc.switchCountReset, 0);
    // Twenty calls from 1 would reach 21, so the last one reports the limit.
    for (int k = 2; k <= 21; ++k) d60switchlimit(ec, rc, count);
    EXPECT_EQ(ec.messageNumber, msg::kLimitExceeded);
    i02freestate(gCommonState);
}

// The bytes of RtAlloc areas that the process holds, found by the largest
// area the cap still grants.
std::int64_t heldAreas()
{
    // The process must hold less than this cap of 16777216 bytes, or no probe succeeds and the
    // result is just the cap.
    constexpr std::int64_t kCap = 1 << 24;
    ::setenv("TALMA_ALLOC_CAP", std::to_string(kCap).c_str(), 1);
    std::int64_t low = 0;
    std::int64_t high = kCap;
    while (low < high) {
        // Rounding up matters: with high = low + 1, rounding down would give mid = low, and a
        // granted probe would leave the range unchanged forever.
        const std::int64_t mid = (low + high + 1) / 2;
        std::byte* area = nullptr;
        bool ok = false;
        RtAlloc(mid, area, ok);
        RtFree(area);
        if (ok) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    ::unsetenv("TALMA_ALLOC_CAP");
    return kCap - low;
}

class Areas : public ::testing::Test {
public:
    std::filesystem::path file;

    void SetUp() override
    {
        i02initstate(gCommonState);
        bool ok = false;
        RtFilesInit(16, gCommonState->hostFilePool, ok);
        // The process id in the name keeps test processes that run at the same time from sharing a
        // file.
        file =
            std::filesystem::temp_directory_path() / ("talma-areas-" + std::to_string(::getpid()) + ".tkc");
    }

    void TearDown() override
    {
        ::unsetenv("TALMA_ALLOC_CAP");
        std::filesystem::remove(file);
        i02freestate(gCommonState);
    }

    void write(std::int64_t codeSize)
    {
        // The program pushes the text "done" and the code 0, then stops, which gives the caller a
        // message and a result code to check. Its data size of 8192 is the other area counted in
        // the caps below.
        const tasm::Result r =
            tasm::assemble(".codesize " + std::to_string(codeSize) +
                               "\n.datasize 8192\n.module T P START\nt: .literal \"done\"\n"
                               "        load.lit t\n        load.int 0\n        control.stop\n",
                           tasm::Options{});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(r.errors.empty());
        const std::vector<std::uint8_t> bytes = tasm::codeFile(r);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The cap is in force only around the run itself, so that assembling and writing the file are
    // not limited by it. The name is a blank-padded field, and the path must fit in its 64
    // characters.
    CallRecord run(std::int64_t cap)
    {
        ::setenv("TALMA_ALLOC_CAP", std::to_string(cap).c_str(), 1);
        std::array<char, 64> name;
        name.fill(' ');
        const std::string path = file.string();
        std::copy(path.begin(), path.end(), name.begin());
        CallRecord call;
        call.commitFlag = 1;
        call.environment = {'P', 'R', 'O', 'D'};
        d60runfile(name, call);
        ::unsetenv("TALMA_ALLOC_CAP");
        return call;
    }
};

TEST_F(Areas, HostFileCodeAreaIsRoundedUpToTheNextKilobyte)
{
    // 1024 + 88 for the one module gives 2048; so does 936 + 88 = 1024,
    // which gains a kilobyte though it is a multiple already.
    for (std::int64_t codeSize : {1024, 936}) {
        write(codeSize);
        // Measured anew for each code size, right before the run, since the caps are exact to the
        // byte.
        const std::int64_t held = heldAreas();
        // The cap leaves room for exactly the data area of 8192 and the code area of 2048. One
        // byte less, as below, must fail, which proves that the code area is neither smaller nor
        // larger than 2048.
        CallRecord call = run(held + 8192 + 2048);
        EXPECT_EQ(call.resultCode, 0) << codeSize;
        EXPECT_EQ(call.stopFlag, 1);
        EXPECT_EQ(std::string(call.message.begin(), call.message.begin() + 4), "done");
        call = run(held + 8192 + 2047);
        EXPECT_EQ(call.resultCode, msg::kAreasNotObtained) << codeSize;
    }
}

TEST_F(Areas, CatalogRunWithoutAreasFallsBackTo32000)
{
    ::setenv("TALMA_ALLOC_CAP", "1000", 1);
    CallRecord call;
    call.commitFlag = 1;
    call.environment = {'T', 'E', 'S', 'T'};
    ModuleKey key;
    d60runprogram(key, call);
    ::unsetenv("TALMA_ALLOC_CAP");
    EXPECT_EQ(call.resultCode, msg::kAreasNotObtained);
    // The fallback sizes are written to the shared settings, so they are still there after the
    // failed call has returned, marked as changed.
    const UserSettings& settings = gCommonState->settings;
    EXPECT_EQ(settings.codeArea, 32000);
    EXPECT_EQ(settings.dataArea, 32000);
    EXPECT_EQ(settings.changed, 1);
}

} // namespace
