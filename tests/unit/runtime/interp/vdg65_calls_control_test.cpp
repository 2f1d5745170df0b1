// Group 8: TRY with its catch part, STOP, RETURN, block ends, jumps on
// popped and operand targets, counters.
#include <gtest/gtest.h>

#include <string>

#include "message_numbers.h"
#include "testkit/harness.h"

namespace {

using interp::Machine;
using interp::moduleSource;

// Runs short assembled programs through the test machine and checks what is left afterwards: the
// value stack, slot 0, the counters, and the failure state with its message. Most programs push
// distinct integers as markers, so the final stack text tells which instructions ran and in what
// order. An instruction that must be skipped pushes a number that the expected stack lacks. The
// struct holds one row of the jump table: a label for failures, the code and the expected stack.
struct Case {
    const char* name;
    const char* code;
    const char* stack;
};

// These labelled literals are put in front of a program's code, which then pushes them by label
// with load.lit.
constexpr const char* kLiterals = R"(
m:      .literal "M"
abc:    .literal "abc"
)";

// The 2 pushed in the body is dropped there, so 1 and 3 remain. The endblock before the catch
// label is what keeps the normal path from running on into the catch part and pushing 99.
TEST(Control, TryWithoutErrorContinuesAfterTryEnd)
{
    Machine m(moduleSource(R"(
        jump.int 1
        control.try catch
        jump.int 2
        store.drop
        control.tryend
        jump.int 3
        control.endblock
catch:  jump.int 99
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "int:1 int:3");
}

// When the error strikes, the stack holds 1 from before the TRY and 2 and 3 from its body. The
// body's values go, the message text and three codes are pushed, and then the catch part adds its
// 4: six values in all. Neither 98 nor 97 appears, as the rest of the body and the code after it
// are skipped.
TEST(Control, TryCatchesARuntimeErrorAndDropsTheBodysValues)
{
    Machine m(moduleSource(R"(
        jump.int 1
        control.try catch
        jump.int 2
        jump.int 3
        load.int 0
        load.elem 601        ; index 0: 16020
        jump.int 98
        control.tryend
        jump.int 97
        control.endblock
catch:  jump.int 4
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    const std::vector<std::string> values = m.stackValues();
    // The size is asserted, not just expected, because the lines below index up to element 5.
    ASSERT_EQ(values.size(), 6u) << m.stack();
    EXPECT_EQ(values[0], "int:1");
    // A search that may match only at position 0 serves as a prefix test; the rest of the message
    // is checked just for the place of the error.
    EXPECT_EQ(values[1].rfind("str:16020", 0), 0u) << values[1];
    EXPECT_NE(values[1].find("KORVAL.TEST.MAIN"), std::string::npos) << values[1];
    EXPECT_EQ(values[2], "int:16020");
    EXPECT_EQ(values[3], "int:16020");
    EXPECT_EQ(values[4], "int:16020");
    EXPECT_EQ(values[5], "int:4");
    // Catching the error also clears its number, so the run ends as one without an error.
    EXPECT_EQ(m.messageNumber(), 0);
    EXPECT_TRUE(m.heapSound());
}

// A caught STOP leaves the same layout as a caught error: its message, then its code three times,
// here "M" and 5, before the catch part pushes 6.
TEST(Control, StopInsideTryIsCaughtAndTheRunContinues)
{
    Machine m(moduleSource(std::string(kLiterals) + R"(
        control.try catch
        load.lit m
        load.int 5
        control.stop
        control.tryend
catch:  jump.int 6
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.stack(), "str:M int:5 int:5 int:5 int:6");
    EXPECT_EQ(m.code(), 0);
}

// STOP takes the code from the top of the stack and the message from below it, so 12 and then -3
// give the code -3 and the message "12". With nothing on the stack, both take their defaults.
TEST(Control, StopEndsTheRunWithItsCodeAndMessage)
{
    struct StopCase {
        const char* code;
        std::int32_t result;
        const char* message;
    };
    const StopCase cases[] = {
        {"load.lit m\nload.int 7\ncontrol.stop", 7, "M"},
        {"load.lit m\nload.lit abc\ncontrol.stop", 0, "M"},   // a code that is no number: 0
        {"load.int 12\nload.int -3\ncontrol.stop", -3, "12"}, // the message converted to a string
        {"control.stop", 0, ""},
    };
    for (const StopCase& c : cases) {
        Machine m(moduleSource(std::string(kLiterals) + c.code + "\njump.int 1\ncontrol.endblock"));
        m.run();
        // A stop counts as failed although its message number is 0, so only stopped() and the
        // number together tell it from an error.
        EXPECT_TRUE(m.failed()) << c.code;
        EXPECT_TRUE(m.stopped()) << c.code;
        EXPECT_EQ(m.messageNumber(), 0) << c.code;
        EXPECT_EQ(m.result(), c.result) << c.code;
        EXPECT_EQ(m.message(), c.message) << c.code;
        EXPECT_EQ(m.stack(), "") << c.code;
    }
}

// The catch part is no longer covered by its own TRY, so an error raised there ends the run
// instead of entering the catch part again. The four drops first remove what the caught error
// pushed.
TEST(Control, ASecondErrorAfterACaughtOneIsReported)
{
    Machine m(moduleSource(R"(
        control.try catch
        load.int 0
        load.elem 601
        control.tryend
catch:  store.drop           ; the three codes and the message
        store.drop
        store.drop
        store.drop
        load.int 256
        load.elem 601
        jump.int 1
        control.endblock
)"));
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kBadIndex);
    EXPECT_EQ(m.stack(), "");
}

// RETURN takes its value off the stack into slot 0 and ends the block, so the 1 after it is not
// pushed.
TEST(Control, ReturnStoresTheResultInSlotZero)
{
    Machine m(moduleSource(std::string(kLiterals) + R"(
        load.lit abc
        control.return
        jump.int 1
)"));
    m.run();
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.slot(0), "str:abc");
    EXPECT_EQ(m.stack(), "");

    // Inside a TRY body RETURN ends only the body.
    Machine t(moduleSource(R"(
        control.try catch
        jump.int 8
        control.return
        jump.int 2
        control.endblock
catch:  jump.int 99
        control.endblock
)"));
    t.run();
    EXPECT_FALSE(t.failed());
    EXPECT_EQ(t.slot(0), "int:8");
    // The code behind the RETURN went on and pushed 2, and the 99 of the catch part shows that it
    // was not entered by the absence of that value.
    EXPECT_EQ(t.stack(), "int:2");
}

// Truth here means not null: the integer 0 counts as true, so iffalsepopped does not jump on it.
// The popped forms take their target from the top of the stack, with the condition below it; the
// other forms carry the target in the code and must step over it when they do not jump. A stack of
// "int:1 int:2" means no jump, "int:2" alone a jump.
TEST(Control, Jumps)
{
    const Case cases[] = {
        {"iftruepopped on true", "load.true\nload.int t\ncontrol.iftruepopped\njump.int 1\nt: jump.int 2",
         "int:2"},
        {"iftruepopped on null", "load.null\nload.int t\ncontrol.iftruepopped\njump.int 1\nt: jump.int 2",
         "int:1 int:2"},
        {"iffalsepopped on null", "load.null\nload.int t\ncontrol.iffalsepopped\njump.int 1\nt: jump.int 2",
         "int:2"},
        {"iffalsepopped on true", "load.int 0\nload.int t\ncontrol.iffalsepopped\njump.int 1\nt: jump.int 2",
         "int:1 int:2"},
        {"jumppopped", "load.int t\ncontrol.jumppopped\njump.int 1\nt: jump.int 2", "int:2"},
        {"iftrue", "load.true\ncontrol.iftrue t\njump.int 1\nt: jump.int 2", "int:2"},
        {"iftrue steps over its operand", "load.null\ncontrol.iftrue t\njump.int 1\nt: jump.int 2",
         "int:1 int:2"},
        {"iffalse", "load.null\ncontrol.iffalse t\njump.int 1\nt: jump.int 2", "int:2"},
        {"iffalse steps over its operand", "load.true\ncontrol.iffalse t\njump.int 1\nt: jump.int 2",
         "int:1 int:2"},
        {"jump", "control.jump t\njump.int 1\nt: jump.int 2", "int:2"},
        {"endblock", "jump.int 1\ncontrol.endblock\njump.int 2", "int:1"},
    };
    for (const Case& c : cases) {
        Machine m(moduleSource(std::string(c.code) + "\ncontrol.endblock"));
        m.run();
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.message();
        EXPECT_EQ(m.stack(), c.stack) << c.name;
    }
}

TEST(Control, Counters)
{
    Machine m(moduleSource(R"(
        load.int 3
        control.counters     ; a table of three counters
        load.int 2
        control.counterstart
        load.int 3
        control.counterreset ; counter 3 := 2
        load.int 3
        control.countdown
        load.int 3
        control.countdown    ; 0 now
        load.int 1
        control.counterreset
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    // Counter 3 starts at 2 and is counted down twice to 0. Counter 1 is set to the start value 2
    // and left there. Counter 2 is never reset, so it stays null.
    EXPECT_EQ(m.describe(m.rc.counterTable), "array[int:2,null,int:0]");
    EXPECT_EQ(m.rc.counterStart, 2);

    // Counting a counter at 0 down reports 16024 and keeps it.
    Machine z(moduleSource(R"(
        load.int 1
        control.counters
        load.int 0
        control.counterstart
        load.int 1
        control.counterreset
        load.int 1
        control.countdown
        control.endblock
)"));
    z.run();
    EXPECT_EQ(z.messageNumber(), msg::kLimitExceeded);
    EXPECT_EQ(z.describe(z.rc.counterTable), "array[int:0]");

    // A counter outside the table is an index error of the heap.
    Machine o(moduleSource("load.int 1\ncontrol.counters\nload.int 2\ncontrol.countdown\ncontrol.endblock"));
    o.run();
    EXPECT_EQ(o.messageNumber(), msg::kIndexOutside);
}

TEST(Control, ExecOfNoTextIsRefusedAndTheRunGoesOn)
{
    // EXEC is a statement of its own; a value that is no command text is
    // the statement's refusal, not an error of the run.
    Machine m(moduleSource("load.null\ncontrol.exec\ncontrol.endblock"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    // The refusal is kept in the run context as the last statement's error, apart from the run's
    // own failure state.
    EXPECT_EQ(m.rc.lastStatementError, msg::kCommandRefused);
}

TEST(Control, TryDoesNotCatchAnUnknownOperation)
{
    // An operation this system does not provide ends the run; a TRY around
    // it neither catches it nor runs its catch part.
    Machine m(moduleSource(R"(
        control.try catch
        stmt.7
        control.tryend
        jump.int 1
        control.endblock
catch:  jump.int 2
        control.endblock
)"));
    // Neither 1 nor 2 reaches the stack, so the run went on neither behind the TRY nor in its
    // catch part.
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), 16507);
    EXPECT_EQ(m.message(), "UNKNOWN OP   1807 IN  KORVAL.TEST.MAIN");
    EXPECT_EQ(m.stack(), "");
}

} // namespace
