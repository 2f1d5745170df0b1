// The operand instructions: pushes of group 0, the special value slots and
// the reference register of group 1, the stack and store operations of
// group 9. Each case is a small program whose stack and variables are
// checked after it ran.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "message_numbers.h"
#include "testkit/harness.h"

namespace {

using interp::Machine;
using interp::moduleSource;

// The literals that the push cases name.
constexpr const char* kLiterals = R"(
hello:  .literal "Hello, world"
odd:    .literal "abc"
three:  .literal " 3 "
x:      .literal "x"
)";

// One row of a case table. `code` leaves out the closing control.endblock, and `stack` is the
// printed stack with the bottom value first, so "int:1 int:2" means that 2 is on top.
struct Case {
    const char* name;
    const char* code;
    const char* stack; // expected values above the frame
};

// Each case runs as the code of a module that has the literals above.
void runCases(std::span<const Case> cases, std::string_view extra = {})
{
    // Every case gets a Machine of its own, so nothing stored by one row reaches the next. The
    // line break before control.endblock is needed because the case code ends without one.
    for (const Case& c : cases) {
        Machine m(moduleSource(std::string(kLiterals) + c.code + "\ncontrol.endblock", 4, extra));
        m.run();
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.messageNumber() << " " << m.message();
        EXPECT_EQ(m.stack(), c.stack) << c.name;
        EXPECT_TRUE(m.heapSound()) << c.name;
    }
}

// Stores 10, 20, 30, 40, 50 into elements 1..5 of variable 602.
constexpr const char* kFiveElements = R"(
        load.int 10
        load.int 1
        store.elem 602
        load.int 20
        load.int 2
        store.elem 602
        load.int 30
        load.int 3
        store.elem 602
        load.int 40
        load.int 4
        store.elem 602
        load.int 50
        load.int 5
        store.elem 602
)";

TEST(Group0, Pushes)
{
    // A reference prints as ref(variable, first index, second index), where -1 means no index. The
    // index pushed last is popped first: 2 then 5 gives ref(601,5,2). The literal " 3 " shows that
    // a string with blanks around its digits is taken as index 3. Variables and elements not
    // stored yet push null, and string numbers count from 1, so load.string 2 gives World.
    const Case cases[] = {
        {"ref", "load.ref 601", "ref(601,-1,-1)"},
        {"refelem", "load.int 3\nload.refelem 601", "ref(601,3,-1)"},
        {"refelem converts", "load.lit three\nload.refelem 7", "ref(7,3,-1)"},
        {"refrange: first popped is first index", "load.int 2\nload.int 5\nload.refrange 601",
         "ref(601,5,2)"},
        {"lit", "load.lit hello\nload.lit odd", "str:Hello, world str:abc"},
        {"int", "load.int -7\nload.int 0\nload.int 32767", "int:-7 int:0 int:32767"},
        {"null", "load.null", "null"},
        {"number", "load.number 2\nload.number -3.5", "num:C1200000000000000000 num:3F650000000000000000"},
        {"chars", "load.chars 'AB'", "str:AB"},
        {"int10", "load.int10 -300", "int:-300"},
        {"int2", "load.int2 1 -2", "int:1 int:-2"},
        {"keyname", "load.keyname 1\nload.keyname 13\nload.keyname 24\nload.keyname 25\nload.keyname 0",
         "str:F1 str:ENTER str:CRSRIGHT str:ENDKEY str:ENDKEY"},
        {"marker steps over its operand", "load.marker 0\nload.int 1", "int:1"},
        {"true", "load.true", "int:0"},
        {"string table", "load.string 2\nload.string 1", "str:World str:Hello"},
        {"var", "load.int 5\nstore.var 601\nload.var 601\nload.var 602", "int:5 null"},
        {"elem",
         "load.int 9\nload.int 2\nstore.elem 601\nload.int 2\nload.elem 601\nload.int 3\nload.elem 601",
         "int:9 null"},
    };
    runCases(cases, R"(.strings ENG
        "Hello" "World"
)");
}

TEST(Group0, SystemValues)
{
    // The values stay on the stack in the order of these lines, so the expected string below can
    // be read side by side with them. The last operand 0x0128 is 296, and its low byte 0x28 is 40.
    Machine m(moduleSource(R"(
        load.sysvalue 1
        load.sysvalue 2
        load.sysvalue 7
        load.sysvalue 8
        load.sysvalue 9
        load.sysvalue 11
        load.sysvalue 12
        load.sysvalue 15
        load.sysvalue 16
        load.sysvalue 23
        load.sysvalue 30
        load.sysvalue 34
        load.sysvalue 35
        load.sysvalue 18
        load.sysvalue 0x0128     ; the low byte counts: 40, the process id
        control.endblock
)"));
    // These fields are filled before run() because the program reads them while it runs: value 7
    // gives this code, 9 the text, 35 the name and 18 the two characters of work1.
    m.rc.sqlCode = 100;
    const std::string_view text = "row not found";
    std::copy(text.begin(), text.end(), m.rc.sqlText.begin());
    // The blanks fill the whole field; the expected str:MENU shows that they are cut off when the
    // name is pushed.
    m.rc.names[1] =
        Name18{'M', 'E', 'N', 'U', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    m.work1.type = 3;
    m.work1.length = 2;
    m.work1.data[0] = 'o';
    m.work1.data[1] = 'k';
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "num:C1314159265358979323 int:24552 int:100 null str:row not found int:0 null null "
                         "str:UNKNOWN str:  null null str:MENU str:ok int:" +
                             std::to_string(getpid()));
}

TEST(Group0, IndexOutsideOneTo255StopsWith16020)
{
    // 256 and 0 lie just outside the range on either side, and 'ab' cannot be read as a number.
    // The range case has its bad index on top, where it is popped first. In the last case -1 is
    // the index and 1 the value to store.
    for (const char* code :
         {"load.int 256\nload.refelem 601", "load.int 0\nload.elem 601", "load.chars 'ab'\nload.refelem 601",
          "load.int 1\nload.int 300\nload.refrange 601", "load.int 1\nload.int -1\nstore.elem 601"}) {
        Machine m(moduleSource(std::string(code) + "\nload.int 1\ncontrol.endblock"));
        m.run();
        EXPECT_EQ(m.messageNumber(), msg::kBadIndex) << code;
        EXPECT_EQ(m.stack().find("ref"), std::string::npos) << code << ": no reference pushed";
        // store.elem has to check the index before it touches the variable: an array made first
        // would show here in place of null.
        EXPECT_EQ(m.variable(601), "null") << code;
    }
}

TEST(Group1, SpecialValueSlotsAndReferenceRegister)
{
    // slot.set pops the slot number first and then the value, so 42 and 3 put 42 into slot 3.
    // Pushing that slot twice shows that reading does not empty it. slot.clear takes no number
    // from the stack, and a cleared slot pushes null.
    const Case cases[] = {
        {"set and push", "load.int 42\nload.int 3\nslot.set\nload.slot 3\nload.slot 3", "int:42 int:42"},
        {"set replaces", "load.int 1\nload.int 6\nslot.set\nload.lit x\nload.int 6\nslot.set\nload.slot 6",
         "str:x"},
        {"a slot holding a reference pushes the variable's value",
         "load.int 8\nstore.var 602\nload.ref 602\nload.int 1\nslot.set\nload.slot 1", "int:8"},
        {"incr", "load.int 41\nload.int 2\nslot.set\nload.int 2\nslot.incr\nload.slot 2", "int:42"},
        {"clear", "load.int 41\nload.int 2\nslot.set\nslot.clear\nload.slot 2", "null"},
        {"refreg leaves a non-reference", "load.int 7\nslot.refreg", "int:7"},
    };
    runCases(cases);
}

TEST(Group1, ReferenceRegister)
{
    // A reference is taken off the stack: ref(603,4,-1) leaves 603 and 4 in the register and the
    // stack empty.
    Machine m(moduleSource("load.int 4\nload.refelem 603\nslot.refreg\ncontrol.endblock"));
    m.run();
    EXPECT_EQ(m.stack(), "");
    EXPECT_EQ(m.rc.referenceRegister[0], 603);
    EXPECT_EQ(m.rc.referenceRegister[1], 4);

    Machine n(moduleSource("load.null\nslot.refreg\ncontrol.endblock"));
    // Starting from 5 and 5 makes the zeros below a change that the test can see. Unlike a
    // reference, the null stays on the stack.
    n.rc.referenceRegister = {5, 5};
    n.run();
    EXPECT_EQ(n.stack(), "null");
    EXPECT_EQ(n.rc.referenceRegister[0], 0);
    EXPECT_EQ(n.rc.referenceRegister[1], 0);
}

TEST(Group1, CountingUpANonIntegerSlotIsAnError)
{
    Machine m(moduleSource("load.int 1\nslot.incr\ncontrol.endblock"));
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kNoConversion);
}

TEST(Group9, StackOperations)
{
    // Operands come off the top: store.dropn takes the count 2 and then removes 3 and 2, which
    // leaves 1. Storing one element into an unset variable makes an array of 16 elements, the
    // others null.
    const Case cases[] = {
        {"deref", "load.int 3\nstore.var 601\nload.ref 601\nstore.deref", "int:3"},
        {"deref element", "load.int 3\nload.int 2\nstore.elem 601\nload.int 2\nload.refelem 601\nstore.deref",
         "int:3"},
        {"dup", "load.int 1\nstore.dup", "int:1 int:1"},
        {"drop", "load.int 1\nload.int 2\nstore.drop", "int:1"},
        {"dup2", "load.int 1\nload.lit x\nstore.dup2", "int:1 str:x int:1 str:x"},
        {"ref: variable on top, then the index", "load.int 4\nload.int 601\nstore.ref", "ref(601,4,-1)"},
        {"dropn", "load.int 1\nload.int 2\nload.int 3\nload.int 2\nstore.dropn", "int:1"},
        {"var", "load.int 6\nstore.var 601\nload.var 601", "int:6"},
        {"elem", "load.int 6\nload.int 3\nstore.elem 601\nload.var 601",
         "array[null,null,int:6,null,null,"
         "null,null,null,null,null,null,null,"
         "null,null,null,null]"},
    };
    runCases(cases);
}

TEST(Group9, RangeStores)
{
    const std::string five = kFiveElements;
    // The target reference is pushed last, above the value or the source range. In the
    // shorter-range case the source is elements 1 to 4 and the target 1 to 2; the copy goes on to
    // element 4 and leaves 5 null. Backwards, 1 to 3 copied onto 3 to 1 puts 30 into element 1.
    // storearray into (3, 1) takes the first three of the five elements, with 10 going into
    // element 3.
    const Case cases[] = {
        {"storerange (v, 5, 3) fills 3, 4, 5",
         "load.lit x\nload.int 3\nload.int 5\nload.refrange 601\nstore.storerange\n"
         "load.int 2\nload.elem 601\nload.int 3\nload.elem 601\nload.int 5\nload.elem 601\nload.int "
         "6\nload.elem 601",
         "null str:x str:x null"},
        {"storerange without a second index stores one element",
         "load.lit x\nload.int 2\nload.refelem 601\nstore.storerange\nload.int 2\nload.elem 601", "str:x"},
        {"copyrange continues the shorter range",
         "load.int 4\nload.int 1\nload.refrange 602\nload.int 2\nload.int 1\nload.refrange 601\n"
         "store.copyrange\nload.int 1\nload.elem 601\nload.int 4\nload.elem 601\nload.int 5\nload.elem 601",
         "int:10 int:40 null"},
        {"copyrange backwards",
         "load.int 3\nload.int 1\nload.refrange 602\nload.int 1\nload.int 3\nload.refrange 601\n"
         "store.copyrange\nload.int 1\nload.elem 601\nload.int 3\nload.elem 601",
         "int:30 int:10"},
        {"storearray (v, 3, 1) with five elements",
         "load.var 602\nload.int 1\nload.int 3\nload.refrange 601\nstore.storearray\n"
         "load.int 1\nload.elem 601\nload.int 2\nload.elem 601\nload.int 3\nload.elem 601\nload.int "
         "4\nload.elem 601",
         "int:30 int:20 int:10 null"},
        {"storearray with a string clears the range",
         "load.var 602\nload.int 1\nload.int 3\nload.refrange 601\nstore.storearray\n"
         "load.lit x\nload.int 1\nload.int 3\nload.refrange 601\nstore.storearray\n"
         "load.int 1\nload.elem 601\nload.int 3\nload.elem 601",
         "null null"},
    };
    for (const Case& c : cases) {
        Machine m(moduleSource(kLiterals + five + c.code + "\ncontrol.endblock"));
        m.run();
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.message();
        EXPECT_EQ(m.stack(), c.stack) << c.name;
        EXPECT_TRUE(m.heapSound()) << c.name;
    }
}

TEST(Group9, DerefOfANonReferenceIsAnError)
{
    Machine m(moduleSource("load.int 1\nstore.deref\ncontrol.endblock"));
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kNotABlock);
}

TEST(Group9, ValuesAreReleasedWhenDropped)
{
    // The stack grows to one, two and then four texts; store.drop leaves three, and store.dropn
    // with the count 3 takes those away. Storing null over the text in 601 has to release it as
    // well.
    Machine m(moduleSource(R"(
x:      .literal "text"
        load.lit x
        store.dup
        store.dup2
        store.drop
        load.int 3
        store.dropn
        load.lit x
        store.var 601
        load.null
        store.var 601
        control.endblock
)"));
    // Counted after the Machine is built and before it runs, so blocks it already holds are on
    // both sides of the comparison.
    const std::int32_t before = m.blocksInUse();
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "");
    // Only the program-variable array remains of what the run made.
    EXPECT_EQ(m.blocksInUse(), before + 1);
}

} // namespace
