// The instruction loop: group 19 inline, the dispatch, the interrupt test,
// the pending WHENEVER step, unknown operations and code that cannot run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "message_numbers.h"
#include "testkit/harness.h"
#include "vdg60_loop.h"

namespace {

using interp::Machine;
using interp::moduleSource;

TEST(Loop, JumpsAndLiteralPushes)
{
    Machine m(moduleSource(R"(
        jump.int -1
        jump.int 0
        jump.null
        jump.int2 7 -32768
        jump.go over
        jump.int 99          ; jumped over
over:   jump.int 0
        jump.iftrue yes      ; integer 0 is true
        jump.int 98
yes:    jump.null
        jump.iftrue no       ; null is false: falls through past the operand
        jump.int 1
        jump.null
        jump.iffalse f1      ; null: jumps
        jump.int 97
f1:     jump.int 0
        jump.iffalse no      ; true: no jump
        jump.int 2
        control.endblock
no:     jump.int 96
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "int:-1 int:0 null int:7 int:-32768 int:1 int:2");
}

TEST(Loop, JumpToTheFirstModuleWordRunsItNext)
{
    // Variable 601 counts the passes; the second pass ends the block.
    Machine m(moduleSource(R"(
start:  load.var 601
        jump.iftrue done
        jump.int 0
        store.var 601
        jump.go start
done:   control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:0");
    EXPECT_EQ(m.stack(), "");
}

TEST(Loop, UnknownOperationEndsTheRunWithItsLine)
{
    struct Case {
        const char* code;
        const char* line;
    };
    const Case cases[] = {
        {"stmt.7", "UNKNOWN OP   1807 IN  KORVAL.TEST.MAIN"},
        {"control.3", "UNKNOWN OP   803  IN  KORVAL.TEST.MAIN"},
        {"syscall.99 1 0", "UNKNOWN OP   10099IN  KORVAL.TEST.MAIN"},
        {"jump.9 1", "UNKNOWN OP   1909 IN  KORVAL.TEST.MAIN"},
        {"slot.5", "UNKNOWN OP   105  IN  KORVAL.TEST.MAIN"},
        {"store.12", "UNKNOWN OP   912  IN  KORVAL.TEST.MAIN"},
    };
    for (const Case& c : cases) {
        Machine m(moduleSource(std::string(c.code) + "\njump.int 5\ncontrol.endblock"));
        m.run();
        EXPECT_TRUE(m.failed()) << c.code;
        EXPECT_TRUE(m.stopped()) << c.code;
        EXPECT_EQ(m.messageNumber(), msg::kUnknownOp) << c.code;
        EXPECT_EQ(m.message(), c.line) << c.code;
        EXPECT_EQ(m.stack(), "") << c.code << ": the run ended at the unknown operation";
    }
    // A group that no dispatcher serves reaches the forms runtime, whose
    // runtime error is group x 100 + sub-op.
    Machine m(moduleSource("13.1\njump.int 5\ncontrol.endblock"));
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), 1301);
    EXPECT_EQ(m.stack(), "");
}

TEST(Loop, Group16ReleasesValuesAndIgnoresOtherSubOps)
{
    Machine m(moduleSource(R"(
        jump.int 1
        jump.int 2
        jump.int 3
        jump.int 4
        release.drop1
        release.3
        release.drop2
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "int:1");
}

TEST(Loop, Group18TraceOpenIsATruthValue)
{
    Machine m(moduleSource("stmt.traceopen\ncontrol.endblock"));
    m.run();
    EXPECT_EQ(m.stack(), "null");
}

// Code that cannot be executed ends the run with a runtime error and reads
// nothing outside the code: a computed jump outside the module or below its
// first word, running off its end (into the zero padding, an unknown
// operation), a missing string literal, a slot number out of range.
TEST(Loop, CodeOutsideTheModuleIsRefused)
{
    const char* const programs[] = {
        "jump.int 30000\ncontrol.jumppopped",
        "jump.int -5\ncontrol.jumppopped",
        "load.int 0\nload.int 1000\ncontrol.iftruepopped",
        "jump.int 1",                      // runs off the end
        "load.string 1\ncontrol.endblock", // no string table
        "load.slot 7\ncontrol.endblock",
    };
    for (const char* code : programs) {
        Machine m(moduleSource(code));
        m.run();
        EXPECT_TRUE(m.failed()) << code;
        const std::int32_t n = m.messageNumber();
        EXPECT_TRUE(n == msg::kBadCode || n == msg::kBadIndex || n == msg::kUnknownOp) << code << ": " << n;
        EXPECT_TRUE(m.heapSound()) << code;
    }
}

// Popping more than the program pushed takes the frame's own slots: the
// variables are gone, and the next access to one is a runtime error.
TEST(Loop, StackUnderflowEndsTheRunCleanly)
{
    for (const char* code :
         {"store.drop\nstore.drop\nstore.drop\nstore.drop\nstore.drop\nstore.drop\nstore.drop\n"
          "load.var 601",
          "load.int 100\nstore.dropn\nload.int 1\nstore.var 602",
          "load.int 100\nstore.dropn\nload.int 1\nstore.var 2\ncontrol.return",
          "load.int 100\nstore.dropn\nstore.deref"}) {
        Machine m(moduleSource(std::string(code) + "\ncontrol.endblock"));
        m.run();
        EXPECT_TRUE(m.failed()) << code;
        EXPECT_TRUE(m.heapSound()) << code;
    }
}

// Eight bytes of code and no padding: the fetch after the last word is
// outside the module.
TEST(Loop, RunningOffTheEndOfTheCodeIs16501)
{
    Machine m(moduleSource("jump.int 1\njump.int 2"));
    m.run();
    EXPECT_EQ(m.messageNumber(), msg::kBadCode);
    EXPECT_EQ(m.stack(), "int:1 int:2");
}

TEST(Loop, InterruptStopsALoopWith16801)
{
    Machine m(moduleSource("loop: jump.go loop"));
    std::atomic<bool> done = false;
    std::thread interrupter([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m.interruptByte = 1;
        }
    });
    m.run();
    done = true;
    interrupter.join();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    EXPECT_FALSE(m.stopped());
}

TEST(Loop, EveryLoopStartClearsTheInterruptByte)
{
    Machine m(moduleSource("jump.int 1\ncontrol.endblock"));
    m.interruptByte = 1;
    m.run();
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.interruptByte, 0);
    EXPECT_EQ(m.stack(), "int:1");
}

TEST(Loop, IgnoredInterruptOnlyClearsTheByte)
{
    Machine m(moduleSource("control.endblock"));
    m.ec.ignoreInterrupt = 1;
    m.interruptByte = 1;
    d60cancel(m.ec);
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.interruptByte, 0);
    m.ec.ignoreInterrupt = 0;
    m.interruptByte = 1;
    d60cancel(m.ec);
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    EXPECT_EQ(m.interruptByte, 0);
}

TEST(Loop, PendingWheneverKinds)
{
    // A fatal SQL code ends the run whatever the kind, also outside the set.
    for (std::uint8_t kind : {1, 3, 7}) {
        Machine m(moduleSource("control.endblock"));
        m.rc.wheneverKinds = 0;
        m.rc.sqlCode = -8000;
        m.rc.pendingWhenever = kind;
        d60raisewhenever(m.ec, m.rc, m.rc.codeCache);
        EXPECT_TRUE(m.failed());
        EXPECT_EQ(m.messageNumber(), -8000);
        EXPECT_EQ(m.ec.sessionUsable, 0);
        EXPECT_EQ(m.rc.pendingWhenever, 0);
    }
    // A kind outside the set calls no handler.
    Machine m(moduleSource("control.endblock"));
    m.rc.wheneverKinds = 0x3E & ~0x04;
    m.rc.sqlCode = 100;
    m.rc.pendingWhenever = 2;
    const std::int32_t top = m.rc.valueStack.top;
    d60raisewhenever(m.ec, m.rc, m.rc.codeCache);
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.rc.valueStack.top, top);
    EXPECT_EQ(m.rc.pendingWhenever, 0);
}

} // namespace
