// Loading a host code file into the code cache: each module gets a slot and
// becomes current, replace mode keeps the running module, a bad module stops
// the loading with its status as the run's error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm.h"
#include "message_numbers.h"
#include "rt.h"
#include "run_context.h"
#include "vdg61_codecache.h"
#include "vdg91_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kSource = R"(
.module KORVAL DEMO MAIN
.params 1
.frame 4
        load.string 1
        control.return
.strings ENG
        "main"
.module KORVAL DEMO SECOND
.kind function
        load.int 7
        control.return
.module OTHER LIB THIRD
t:      .literal "third"
        load.lit t
        control.return
)";

Name18 name(std::string_view s)
{
    Name18 n = blankName18();
    std::copy(s.begin(), s.end(), n.begin());
    return n;
}

class LoadFromFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d61initcache(rc_.codeCache, nullptr, 176)); // room for two slots
        file_ = tasm::codeFile(tasm::assemble(kSource, tasm::Options{1, true}));
    }
    void TearDown() override { RtFree(rc_.codeCache.area); }

    // Reads the text header and loads the modules behind it.
    std::int16_t load(const Bytes& file, bool replace)
    {
        CodeFileReader read = d91memoryreader(file);
        std::array<std::uint8_t, kCodeFileHeaderBytes> head{};
        CodeFileHeader header;
        EXPECT_TRUE(read(head));
        EXPECT_EQ(d91readfileheader(head, header), kLoadOk);
        std::int16_t status = -1;
        d61loadfromfile(ec_, rc_, rc_.codeCache, read, header.moduleCount, replace, status);
        return status;
    }

    std::span<const std::uint8_t> code(const CodeSlot& slot) const
    {
        return {reinterpret_cast<const std::uint8_t*>(rc_.codeCache.area) + slot.codePosition - 1,
                static_cast<std::size_t>(slot.codeLength)};
    }

    ExecContext ec_{};
    RunContext rc_{};
    Bytes file_;
};

TEST_F(LoadFromFile, EveryModuleGetsASlotAndTheLastIsCurrent)
{
    ASSERT_EQ(load(file_, false), kLoadOk);
    CodeCache& cache = rc_.codeCache;
    EXPECT_EQ(cache.slotsUsed, 3);
    EXPECT_GT(cache.areaSize, 176); // the area grew for the modules

    const CodeSlot top = d61slot(cache, cache.slotCapacity);
    EXPECT_EQ(top.module, name("THIRD"));
    EXPECT_EQ(top.owner, name("OTHER"));
    EXPECT_EQ(rc_.codeBase, (top.codePosition - 1) / 2);
    EXPECT_EQ(rc_.ip, rc_.codeBase + top.entryWord);
    auto third = code(top);
    EXPECT_EQ(std::string(third.begin() + 2, third.begin() + 7), "third"); // EBCDIC turned into ASCII

    const CodeSlot main = d61slot(cache, cache.slotCapacity - 2);
    EXPECT_EQ(main.module, name("MAIN"));
    EXPECT_EQ(main.paramCount, 1);
    EXPECT_EQ(main.frameSize, 4);
    EXPECT_EQ(main.routineKind, kKindProcedure);
    EXPECT_EQ(main.flags & kSlotHasStringTable, kSlotHasStringTable);
    EXPECT_EQ(main.stringTableOffset, 6); // behind three code words
    EXPECT_EQ(main.codePosition % 8, 1);  // every module starts at a multiple of 8
    auto mainCode = code(main);
    EXPECT_EQ(mainCode[0], 0); // load.string 1, operand in this machine's order
    EXPECT_EQ(mainCode[1], 17);
    EXPECT_EQ(mainCode[2], 1);
    EXPECT_EQ(mainCode[3], 0);
    EXPECT_EQ(std::string(mainCode.begin() + 6 + 6, mainCode.begin() + 6 + 10), "main");

    const CodeSlot second = d61slot(cache, cache.slotCapacity - 1);
    EXPECT_EQ(second.routineKind, kKindFunction);
    EXPECT_EQ(second.flags & kSlotHasStringTable, 0);
    EXPECT_EQ(second.stringTableOffset, 0);
}

TEST_F(LoadFromFile, ReplaceModeSkipsTheRunningModuleAndReplacesTheOthers)
{
    ASSERT_EQ(load(file_, false), kLoadOk);
    rc_.currentModule.owner = name("KORVAL");
    rc_.currentModule.program = name("DEMO");
    rc_.currentModule.module = name("MAIN");
    const std::int32_t mainPosition = d61slot(rc_.codeCache, rc_.codeCache.slotCapacity - 2).codePosition;
    EXPECT_EQ(load(file_, true), kLoadSkipped);
    CodeCache& cache = rc_.codeCache;
    EXPECT_EQ(cache.slotsUsed, 3);
    // MAIN kept its code; SECOND and THIRD were removed and loaded again.
    const CodeSlot lowest = d61slot(cache, cache.slotCapacity - 2);
    EXPECT_EQ(lowest.module, name("MAIN"));
    EXPECT_EQ(lowest.codePosition, mainPosition);
    EXPECT_EQ(d61slot(cache, cache.slotCapacity).module, name("THIRD"));
    EXPECT_EQ(ec_.errorFlag, 0);
}

TEST_F(LoadFromFile, BadModuleStopsTheLoadingAsTheRunsError)
{
    Bytes file = file_;
    // The second module's entry offset (in its header, order 1) far past its code.
    const std::size_t second = kCodeFileHeaderBytes + kCodeFileRecordBytes +
                               std::stoul(std::string(file.begin() + 79 + 54, file.begin() + 79 + 64)) +
                               kCodeFileRecordBytes;
    d91putint4(file, second + 16, 1, 1000);
    EXPECT_EQ(load(file, false), msg::kBadCode);
    EXPECT_EQ(rc_.codeCache.slotsUsed, 1);
    EXPECT_EQ(ec_.errorFlag, 1);
    EXPECT_EQ(ec_.messageNumber, msg::kBadCode);
}

TEST_F(LoadFromFile, FileWithFewerModulesThanItsHeaderCounts)
{
    Bytes file = file_;
    std::memcpy(file.data() + 21, "0004", 4);
    EXPECT_EQ(load(file, false), msg::kBadCode);
    EXPECT_EQ(rc_.codeCache.slotsUsed, 3);
}

} // namespace
