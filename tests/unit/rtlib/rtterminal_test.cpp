// The scripted terminal of the library: headers, steps, the events they give,
// script errors and the end of the script as a lost terminal, and the hook
// that replaces the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "rt.h"

namespace {

// Key sets are bit arrays, lowest bit first: key 44 is bit 4 of byte 5. The index is not checked,
// so k must lie within the set.
bool inSet(const RtKeySet& set, int k) { return (set[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1; }

// Holds what one terminal session passes from call to call. A test writes a script with open(),
// then each call() runs the script on until a step ends the call. The library sets the interrupt
// byte through the address registered in SetUp.
class Script : public ::testing::Test {
public:
    std::filesystem::path file;
    volatile std::uint8_t interrupt = 0;
    TermInfo info{};
    std::int32_t ref = 0;
    VtOptions options{};
    ScreenDescriptor descriptor{};

    void SetUp() override
    {
        // Named after the running test, so tests run in parallel processes do not overwrite each
        // other's script.
        file = std::filesystem::temp_directory_path() /
               ("talma-keys-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        RtInit(std::span<const char>(), &interrupt);
        ::unsetenv("TALMA_SCREEN_LOG");
        // Keys 2 to 44 end a terminal call. A script key outside this range is an error unless the
        // test adds its bit first.
        for (int k = 2; k <= 44; ++k) options.returnKeys[static_cast<std::size_t>(k / 8)] |= 1 << (k % 8);
    }
    void TearDown() override
    {
        ::unsetenv("TALMA_KEYS");
        std::filesystem::remove(file);
    }
    bool open(const std::string& script)
    {
        std::ofstream(file) << script;
        ::setenv("TALMA_KEYS", file.c_str(), 1);
        bool ok = false;
        // Clears what an earlier open left, so the values checked afterwards come from this
        // script.
        info = TermInfo{};
        RtTermOpen(0, ref, info, ok);
        return ok;
    }
    // One terminal call; the event's key, or -1 when it failed.
    int call(TermEvent& event, std::int16_t& row, std::int16_t& column)
    {
        bool ok = false;
        // The buffer pointers go in by reference: when the terminal is lost the call sets them to
        // null in info.
        RtTermIo(ref, info.charBuffer, info.attrBuffer, 0, row, column, descriptor, options, event, ok);
        return ok ? event.key[0] : -1;
    }
    int call()
    {
        TermEvent event{};
        std::int16_t row = 1;
        std::int16_t column = 1;
        return call(event, row, column);
    }
};

TEST_F(Script, WithoutAScriptThereIsNoTerminal)
{
    ::unsetenv("TALMA_KEYS");
    // Starts as true so that the refusal has to be written by the call.
    bool ok = true;
    RtTermOpen(0, ref, info, ok);
    EXPECT_FALSE(ok);
}

TEST_F(Script, HeadersDescribeTheTerminal)
{
    // The key list mixes a range, a name and a hexadecimal number: 2 to 14, ESC as 15 and 0x2c as
    // 44. Key 16 belongs to none of them and must stay out.
    ASSERT_TRUE(open("@size 30 100\n@keys 2-14 ESC 0x2c\n@properties 0x02\n@capabilities 8\n"
                     "@ownmessageline 1\n"));
    EXPECT_EQ(info.rows, 30);
    EXPECT_EQ(info.columns, 100);
    EXPECT_NE(info.charBuffer, nullptr);
    EXPECT_TRUE(inSet(info.terminalKeys, 2));
    EXPECT_TRUE(inSet(info.terminalKeys, 14));
    EXPECT_TRUE(inSet(info.terminalKeys, 15));
    EXPECT_TRUE(inSet(info.terminalKeys, 44));
    EXPECT_FALSE(inSet(info.terminalKeys, 16));
    EXPECT_EQ(info.properties, 0x02);
    EXPECT_EQ(info.capabilities, 8);
    EXPECT_EQ(info.ownMessageLine, 1);
}

TEST_F(Script, DefaultsAndBadHeaders)
{
    ASSERT_TRUE(open("key ENTER\n"));
    EXPECT_EQ(info.rows, 24);
    EXPECT_EQ(info.columns, 80);
    EXPECT_TRUE(inSet(info.terminalKeys, 0));
    EXPECT_TRUE(inSet(info.terminalKeys, 74));
    EXPECT_EQ(info.properties, 0x5F);
    // Covers a zero size, a missing column count, a size too large, a key number out of range, a
    // reversed range, an unknown header, a header after the first step and a flag other than 0 or
    // 1. Each must fail the open itself and name the script line on stderr.
    for (const char* bad : {"@size 0 80\n", "@size 24\n", "@size 2000 2000\n", "@keys 80\n", "@keys 9-3\n",
                            "@colour 3\n", "key ENTER\n@size 24 80\n", "@ownmessageline 2\n"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(open(bad)) << bad;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("TALMA_KEYS line"), std::string::npos) << bad;
    }
}

TEST_F(Script, KeysByNameOrNumberAndTheirData)
{
    ASSERT_TRUE(
        open("key PF1\nkey f12\nkey 44\nkey tab\nmouse 44 3 7\nvalue 43 -5\ncursor 4 9\nkey enter\n"));
    // Names are accepted in either case and with F or PF, and function key n has number n + 2: PF1
    // is 3 and f12 is 14.
    EXPECT_EQ(call(), 3);
    EXPECT_EQ(call(), 14);
    EXPECT_EQ(call(), 44);
    // Tab is key 59, outside the range set up, so its bit (byte 7, bit 3) is added before the call
    // that reaches this step.
    options.returnKeys[59 / 8] |= 1 << (59 % 8);
    EXPECT_EQ(call(), 59);
    TermEvent event{};
    std::int16_t row = 1;
    std::int16_t column = 1;
    EXPECT_EQ(call(event, row, column), 44);
    std::int16_t mouseColumn = 0;
    std::int16_t mouseRow = 0;
    // The mouse step names row then column, but the event data holds the column in bytes 0 and 1
    // and the row in bytes 2 and 3. memcpy reads them without any demand on alignment.
    std::memcpy(&mouseColumn, event.data.data(), 2);
    std::memcpy(&mouseRow, event.data.data() + 2, 2);
    EXPECT_EQ(mouseRow, 3);
    EXPECT_EQ(mouseColumn, 7);
    EXPECT_EQ(call(event, row, column), 43);
    std::int32_t value = 0;
    std::memcpy(&value, event.data.data(), 4);
    EXPECT_EQ(value, -5);
    // The cursor step does not end a call; it moves the position, and the ENTER after it returns
    // key 2 along with row 4 and column 9.
    EXPECT_EQ(call(event, row, column), 2);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 9);
}

TEST_F(Script, TypingGoesIntoInputCellsOnly)
{
    ASSERT_TRUE(open("@size 3 10\ntype 2 3 ab\nkey ENTER\ntype 1 1 x\nkey ENTER\n"));
    // With 10 columns, row 2 column 3 is cell (2 - 1) * 10 + (3 - 1) = 12. The two typed
    // characters need cells 12 and 13 as input cells; the 0x01 in the second shows that other
    // attribute bits survive typing.
    info.attrBuffer[12] = 0x80;
    info.attrBuffer[13] = 0x81;
    TermEvent event{};
    std::int16_t row = 1;
    std::int16_t column = 1;
    EXPECT_EQ(call(event, row, column), 2);
    EXPECT_EQ(event.changed, 1);
    EXPECT_EQ(info.charBuffer[12], 'a');
    // 0x81 with 0x10 added is 0x91.
    EXPECT_EQ(info.attrBuffer[13], 0x91); // the modified bit
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(), -1); // cell (1, 1) takes no input: the script cannot go on
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not an input cell"), std::string::npos);
    EXPECT_EQ(interrupt, 1);
    // After a script error the terminal stays unusable: later calls fail too and do not go on with
    // the next step.
    EXPECT_EQ(call(), -1);
}

TEST_F(Script, AKeyThatDoesNotEndTheCallIsAScriptError)
{
    // Key 60 is valid in a script but not among the return keys of this call. Reporting it keeps a
    // wrong script from waiting for an end that does not come.
    ASSERT_TRUE(open("key 60\n"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("does not end this terminal call"),
              std::string::npos);
}

TEST_F(Script, FailLoseInterruptAndTheEnd)
{
    ASSERT_TRUE(open("fail\ninterrupt\nlose\n"));
    // fail refuses just this one call: the interrupt byte stays 0 and the script goes on with its
    // next step.
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(interrupt, 0);
    EXPECT_EQ(call(), 44); // Ctrl-C: ENDKEY and the interrupt byte
    EXPECT_EQ(interrupt, 1);
    // Reset so that the check after the next call shows what that step did and not what the last
    // one left.
    interrupt = 0;
    // A lost terminal still returns a successful call, with key 0 and the buffers gone, so a
    // caller has to look at the key before it touches the buffers.
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(info.charBuffer, nullptr);
    EXPECT_EQ(interrupt, 1); // the terminal is gone
    interrupt = 0;
    // A new open works after the loss and provides buffers again.
    ASSERT_TRUE(open("key ENTER\n"));
    EXPECT_EQ(call(), 2);
    EXPECT_EQ(call(), -1); // the end of the script
    EXPECT_EQ(interrupt, 1);
}

// The reference 42 shows that this function, and not the library's own, answered the open.
void fakeOpen(std::int32_t, std::int32_t& ref, TermInfo&, bool& ok)
{
    ref = 42;
    ok = true;
}
// Has to match the signature of the hook exactly; the test installs it but makes no terminal call
// through it.
void fakeIo(std::int32_t, std::uint8_t*&, std::uint8_t*&, std::int32_t, std::int16_t&, std::int16_t&,
            const ScreenDescriptor&, VtOptions&, TermEvent&, bool& ok)
{
    ok = false;
}
void fakeMessage(std::int32_t, const std::uint8_t*, const std::uint8_t*, std::span<const char>) { }
void fakeAttribute(std::int32_t, std::uint8_t, std::int32_t, std::int32_t) { }

TEST_F(Script, TheHookReplacesTheTerminalAndPutsItBack)
{
    // Nothing is checked after these two calls; they just have to return although no terminal is
    // open.
    RtTermSetAttribute(3, 0x01, 1, 6); // records without an open terminal
    RtTermSetAttribute(99, 0x01, 1, 6);
    // Returns the functions in use until now, so a caller can keep them. The replacement holds for
    // the whole process, which is why the test must undo it before it ends.
    const RtTerminal own = RtSetTerminal({fakeOpen, fakeIo, fakeMessage, fakeAttribute});
    EXPECT_NE(own.open, nullptr);
    bool ok = false;
    RtTermOpen(0, ref, info, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ref, 42);
    // An empty set of functions brings the library's own terminal back, and the return value shows
    // that the fake was in place until here.
    const RtTerminal fake = RtSetTerminal(RtTerminal{});
    EXPECT_EQ(fake.open, fakeOpen);
    ::unsetenv("TALMA_KEYS");
    // Without a script the library's own terminal refuses to open, while the fake would have
    // succeeded, so this failure proves the switch back.
    RtTermOpen(0, ref, info, ok);
    EXPECT_FALSE(ok);
}

} // namespace
