// Group 100: the argument array, the write-back of by-reference arguments
// in argument order, the dictionary calls of group 25, and the
// argument-access routines of the system-call handlers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "message_numbers.h"
#include "opcodes.h"
#include "testkit/harness.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg73_variables.h"

namespace {

using interp::Machine;
using interp::moduleSource;

constexpr const char* kLiterals = R"(
a:      .literal "a"
b:      .literal "b"
val:    .literal "value"
one:    .literal "1"
k:      .literal "K"
k7:     .literal "K7"
k7sp:   .literal "K7 "
sk:     .literal "7K"
none:   .literal ""
long:   .literal "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
)";

std::string program(std::string_view code)
{
    return moduleSource(std::string(kLiterals) + std::string(code) + "\ncontrol.endblock");
}

TEST(Syscall, GroupOneDoesNothingWithAnyArguments)
{
    for (const char* code :
         {"syscall.group1 5 0", "load.int 1\nload.ref 601\nload.lit a\nsyscall.group1 5 3"}) {
        Machine m(program(code));
        const std::int32_t blocks = m.blocksInUse();
        m.run();
        EXPECT_FALSE(m.failed()) << code << ": " << m.message();
        EXPECT_EQ(m.stack(), "") << code << ": the arguments are taken";
        EXPECT_EQ(m.variable(601), "null") << code;
        EXPECT_EQ(m.blocksInUse(), blocks + 1) << code << ": both arrays released";
    }
}

TEST(Syscall, ANewDictionaryReachesAByReferenceVariableOnly)
{
    Machine m(program(R"(
        load.ref 601
        syscall.dict 1 1
        load.var 602
        syscall.dict 1 1
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "");
    EXPECT_EQ(m.variable(601).rfind("block-5[", 0), 0u) << m.variable(601);
    EXPECT_EQ(m.variable(602), "null");
    EXPECT_TRUE(m.heapSound());
}

TEST(Syscall, DictionaryPutAndGet)
{
    Machine m(program(R"(
        load.ref 601
        syscall.dict 1 1
        load.ref 601
        load.lit a
        load.int 5
        syscall.dict 3 3
        load.ref 601
        load.lit b
        load.lit val
        syscall.dict 3 3
        load.var 601
        load.lit a
        load.ref 602
        syscall.dict 2 3
        load.var 601
        load.lit b
        load.ref 603
        syscall.dict 2 3
        load.var 601
        load.lit val
        load.ref 604
        syscall.dict 2 3
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(602), "int:5");
    EXPECT_EQ(m.variable(603), "str:value");
    EXPECT_EQ(m.variable(604), "null");
    EXPECT_EQ(m.stack(), "");
}

TEST(Syscall, AFullDictionaryIsEnlargedIntoTheVariable)
{
    // Thirteen keys 1 .. 13 (integers, kept as strings), each with a string
    // value; the thirteenth pair enlarges the dictionary.
    std::string code = "load.ref 601\nsyscall.dict 1 1\n";
    for (int k = 1; k <= 13; ++k) {
        // The concatenation puts the top value first: "value" and k.
        code += "load.ref 601\nload.int " + std::to_string(k) + "\nload.int " + std::to_string(k) +
                "\nload.lit val\nstrfunc.concat\nsyscall.dict 3 3\n";
    }
    code += "load.var 601\nload.int 13\nload.ref 602\nsyscall.dict 2 3\n";
    code += "load.var 601\nload.int 1\nload.ref 603\nsyscall.dict 2 3\n";
    code += "load.null\nstore.var 601\n"; // releases the dictionary and its pairs
    Machine m(program(code));
    const std::int32_t before = m.blocksInUse();
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(602), "str:value13");
    EXPECT_EQ(m.variable(603), "str:value1");
    EXPECT_TRUE(m.heapSound());
    // Left: the program-variable array and the two values read out.
    EXPECT_EQ(m.blocksInUse(), before + 3);
}

TEST(Syscall, ReferencesAreWrittenBackInArgumentOrder)
{
    // The dictionary and the value read out go back to the same variable:
    // the later argument is stored last.
    Machine m(program(R"(
        load.ref 602
        syscall.dict 1 1
        load.ref 602
        load.lit a
        load.int 5
        syscall.dict 3 3
        load.var 602
        store.var 601
        load.ref 601
        load.lit a
        load.ref 601
        syscall.dict 2 3
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:5");
    EXPECT_EQ(m.variable(602).rfind("block-5[", 0), 0u) << m.variable(602);
    EXPECT_EQ(m.stack(), "");
    EXPECT_TRUE(m.heapSound());
}

TEST(Syscall, ManyReferencesKeepTheirValuesAndAreReleased)
{
    // More by-reference arguments than a call usually passes, an element
    // among them.
    std::string code = "load.lit b\nload.int 2\nstore.elem 604\n";
    for (int v = 601; v <= 603; ++v)
        code += "load.int " + std::to_string(v) + "\nstore.var " + std::to_string(v) + "\n";
    std::string call;
    for (int v = 601; v <= 603; ++v) call += "load.ref " + std::to_string(v) + "\n";
    call += "load.int 2\nload.refelem 604\nload.ref 602\nload.int 9\nsyscall.group1 5 6\n";
    Machine m(program(code + call + call));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "");
    for (int v = 601; v <= 603; ++v) EXPECT_EQ(m.variable(v), "int:" + std::to_string(v));
    EXPECT_EQ(m.variable(604, 2), "str:b");
    EXPECT_TRUE(m.heapSound());
    Machine without(program(code));
    without.run();
    EXPECT_EQ(m.blocksInUse(), without.blocksInUse()) << "the references and arrays are released";
}

TEST(Syscall, TooFewArgumentsDoNothing)
{
    Machine m(program("load.ref 601\nload.lit a\nsyscall.dict 2 2\nsyscall.dict 1 0"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "null");
}

TEST(Syscall, ARangeArgumentIsRefusedAndTheArgumentsDropped)
{
    Machine m(program(R"(
        jump.int 7
        load.lit a
        load.int 1
        load.int 3
        load.refrange 601
        load.lit b
        syscall.group1 0 3
)"));
    const std::int32_t blocks = m.blocksInUse();
    m.run();
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), msg::kSharedBlock);
    EXPECT_EQ(m.stack(), "int:7");
    EXPECT_EQ(m.blocksInUse(), blocks + 1);
}

TEST(Syscall, UnknownGroupIsAnUnknownOperation)
{
    Machine m(program("load.ref 601\nsyscall.99 1 1"));
    m.run();
    EXPECT_EQ(m.messageNumber(), msg::kUnknownOp);
    EXPECT_EQ(m.message(), "UNKNOWN OP   10099IN  KORVAL.TEST.MAIN");
    EXPECT_EQ(m.stack(), "");
    EXPECT_TRUE(m.heapSound());
}

// A reference loaded right before a system call, or as the dictionary of a
// read whose key is computed from integers, reaches it without a reference
// block. The same programs with a jump after every reference load take the
// general path; both must leave the same variables, stack, heap (down to the
// blocks' places) and errors. The direct program starts with as many jumps,
// so that both modules have the same size.
std::string separated(std::string_view code);

std::string padded(std::string_view code)
{
    const std::string apart = separated(code);
    std::string out;
    for (std::size_t at = apart.find("jump.go apart"), k = 1; at != std::string::npos;
         at = apart.find("jump.go apart", at + 1), ++k) {
        const std::string label = "apart" + std::to_string(k);
        out += "jump.go " + label + "\n" + label + ": ";
    }
    return out + std::string(code);
}

std::string separated(std::string_view code)
{
    std::string out;
    std::size_t start = 0;
    bool afterRef = false;
    int labels = 0;
    while (start < code.size()) {
        const std::size_t end = std::min(code.find('\n', start), code.size());
        const std::string_view line = code.substr(start, end - start);
        if (afterRef) {
            const std::string label = "apart" + std::to_string(++labels);
            out += "jump.go " + label + "\n" + label + ": ";
        }
        afterRef = line.starts_with("load.ref ");
        out += std::string(line) + "\n";
        start = end + 1;
    }
    return out;
}

struct Outcome {
    bool failed = false;
    std::int32_t message = 0;
    std::string stack;
    std::vector<std::string> variables;
    std::int32_t blocks = 0;
    bool sound = false;
    std::vector<Handle> places;     // the variables' handles
    std::vector<std::int32_t> refs; // their blocks' reference counts
    std::int32_t freeHead = 0;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << (o.failed ? "failed " : "") << o.message << " [" << o.stack << "] blocks " << o.blocks
         << (o.sound ? "" : " unsound") << " free head " << o.freeHead << ":";
    for (std::size_t v = 0; v < o.variables.size(); ++v)
        *out << ' ' << o.variables[v] << '@' << o.places[v] << '*' << o.refs[v];
}

Outcome runProgram(const std::string& code)
{
    Machine m(program(code));
    EXPECT_EQ(m.loadError(), "") << code;
    m.run();
    Outcome o{m.failed(), m.messageNumber(), m.stack(), {}, m.blocksInUse(), m.heapSound(), {},
              {},         m.rc.freeHead};
    for (std::int32_t v = 601; v <= 604; ++v) {
        o.variables.push_back(m.variable(v));
        HeapStatus status = HeapStatus::ok;
        o.places.push_back(d73resolve(m.rc, v, kWholeVariable, status));
        o.refs.push_back(d70refcount(m.rc, o.places.back()));
    }
    return o;
}

TEST(Syscall, AReferenceRightBeforeTheCallActsAsItsBlockWould)
{
    struct Case {
        const char* name;
        std::string code;
        bool fails = false;
    };
    const std::string dict =
        "load.ref 601\nsyscall.dict 1 1\nload.ref 601\nload.lit a\nload.int 5\nsyscall.dict 3 3\n";
    const std::string intDict =
        "load.ref 601\nsyscall.dict 1 1\nload.ref 601\nload.int 7\nload.lit val\nsyscall.dict 3 3\n";
    // The read of key 7 (a variable times 1), twice in a loop, `change` run
    // after the first read.
    const auto twice = [&intDict](std::string_view change) {
        return intDict +
               "load.int 7\nstore.var 603\nload.int 0\nstore.var 604\n"
               "again: load.var 604\nload.int 1\narith.add\nstore.var 604\n"
               "load.ref 601\nload.var 603\nload.int 1\narith.mul\nload.ref 602\nsyscall.dict 2 3\n" +
               std::string(change) + "\nload.var 604\nload.int 2\ncompare.lt\njump.iftrue again";
    };
    const std::string madeAfter = "load.lit a\nload.lit b\nstrfunc.concat\nstore.var 604";
    // String keys "K7" (value) and "7K" (5); the read of a key that joins
    // two variables.
    const std::string strDict = "load.ref 601\nsyscall.dict 1 1\nload.ref 601\nload.lit k7\nload.lit val\n"
                                "syscall.dict 3 3\nload.ref 601\nload.lit sk\nload.int 5\nsyscall.dict 3 3\n";
    const auto joined = [](std::string_view first, std::string_view second) {
        return "load.ref 601\nload.var " + std::string(first) + "\nload.var " + std::string(second) +
               "\nstrfunc.concat\nload.ref 602\nsyscall.dict 2 3\n";
    };
    const std::string sixRefs = "load.lit b\nload.int 2\nstore.elem 604\nload.int 7\nstore.var 601\n"
                                "load.ref 601\nload.ref 602\nload.int 2\nload.refelem 604\nload.lit a\n"
                                "load.ref 603\nload.ref 602\nload.ref 601\nsyscall.group1 5 7\n";
    const std::vector<Case> cases = {
        {"new dictionary", "load.ref 601\nsyscall.dict 1 1"},
        {"get over a string",
         dict + "load.lit val\nstore.var 602\nload.var 601\nload.lit a\nload.ref 602\nsyscall.dict 2 3"},
        {"absent key",
         dict + "load.int 9\nstore.var 602\nload.var 601\nload.lit b\nload.ref 602\nsyscall.dict 2 3"},
        {"result into the dictionary's variable",
         dict + "load.ref 601\nload.lit a\nload.ref 601\nsyscall.dict 2 3"},
        {"the same variable twice",
         dict + "load.var 601\nload.lit a\nload.ref 602\nload.ref 602\nsyscall.group1 1 4"},
        {"variable outside the frame",
         dict + "load.int 3\nload.var 601\nload.lit a\nload.ref 650\nsyscall.dict 2 3", true},
        {"no arguments", "load.ref 601\nsyscall.dict 1 0"},
        {"range among the arguments",
         "jump.int 7\nload.int 1\nload.int 3\nload.refrange 601\nload.ref 602\nsyscall.group1 0 2", true},
        {"unknown group", "load.int 4\nstore.var 602\nload.ref 602\nsyscall.99 1 1", true},
        {"put into a string",
         "load.lit a\nstore.var 601\nload.ref 601\nload.lit a\nload.ref 602\nsyscall.dict 3 3", true},
        {"seven arguments, six by reference", sixRefs + sixRefs},
        {"element past the array's end", "load.lit b\nload.int 2\nstore.elem 604\nload.int 20\nload.refelem "
                                         "604\nload.ref 601\nsyscall.group1 5 2"},
        // Dictionary reads, which the call runs on the stack where it can.
        {"dictionary by reference", dict + "load.ref 601\nload.lit a\nload.ref 602\nsyscall.dict 2 3"},
        {"the same value read twice", dict + "load.ref 601\nload.lit a\nload.ref 602\nsyscall.dict 2 3\n"
                                             "load.var 601\nload.lit a\nload.ref 602\nsyscall.dict 2 3"},
        {"absent key into a null variable",
         dict + "load.var 601\nload.int 6\nload.ref 602\nsyscall.dict 2 3"},
        {"number key", "load.ref 601\nsyscall.dict 1 1\nload.ref 601\nload.int 7\nload.lit val\n"
                       "syscall.dict 3 3\nload.var 601\nload.number 7.0\nload.ref 602\nsyscall.dict 2 3"},
        {"null key", dict + "load.var 601\nload.null\nload.ref 602\nsyscall.dict 2 3"},
        {"key by reference", dict + "load.lit a\nstore.var 603\nload.var 601\nload.ref 603\nload.ref 602\n"
                                    "syscall.dict 2 3"},
        {"dictionary in an element", dict + "load.var 601\nload.int 2\nstore.elem 604\nload.int 2\n"
                                            "load.refelem 604\nload.lit a\nload.ref 602\nsyscall.dict 2 3"},
        {"null element as the dictionary", "load.lit b\nload.int 2\nstore.elem 604\nload.int 3\nload.refelem "
                                           "604\nload.lit a\nload.ref 602\nsyscall.dict 2 3"},
        {"null element past the end as the dictionary",
         "load.lit b\nload.int 2\nstore.elem 604\nload.int 20\nload.refelem 604\nload.lit a\nload.ref "
         "602\nsyscall.dict 2 3"},
        {"dictionary outside the frame", "load.ref 650\nload.lit a\nload.ref 602\nsyscall.dict 2 3", true},
        {"read from a string", "load.lit a\nstore.var 601\nload.var 601\nload.lit a\nload.ref 602\n"
                               "syscall.dict 2 3"},
        // Slots 6 and 7 of the frame of four variables are the dictionary
        // and the key, taken off the stack by the call.
        {"result naming an argument's place on the stack",
         dict + "load.var 601\nload.lit a\nload.ref 606\nsyscall.dict 2 3", true},
        {"result into the key's variable", dict + "load.lit a\nstore.var 602\nload.var 601\nload.var 602\n"
                                                  "load.ref 602\nsyscall.dict 2 3"},
        // Reads whose key the code computes from integers after the
        // dictionary's reference; a string made after the read shows where
        // the heap's next block goes.
        {"computed key", intDict +
                             "load.ref 601\nload.int 3\nload.int 4\narith.add\nload.ref 602\n"
                             "syscall.dict 2 3\n" +
                             madeAfter},
        {"key of a variable's integer", intDict + "load.int 17\nstore.var 603\nload.ref 601\nload.var 603\n"
                                                  "load.int10 10\narith.mod\nload.ref 602\nsyscall.dict 2 3"},
        {"absent computed key over a string", intDict +
                                                  "load.lit val\nstore.var 602\nload.ref 601\n"
                                                  "load.int 9\nload.ref 602\nsyscall.dict 2 3\n" +
                                                  madeAfter},
        {"computed key into the dictionary's variable",
         intDict + "load.ref 601\nload.int 7\nload.ref 601\nsyscall.dict 2 3\n" + madeAfter},
        {"computed key read from a string", "load.lit a\nstore.var 601\nload.ref 601\nload.int 7\n"
                                            "load.ref 602\nsyscall.dict 2 3"},
        {"key variable holding a string", intDict + "load.lit a\nstore.var 603\nload.ref 601\nload.var 603\n"
                                                    "load.ref 602\nsyscall.dict 2 3"},
        {"key variable holding null", intDict + "load.ref 601\nload.var 603\nload.ref 602\nsyscall.dict 2 3"},
        {"key beyond the integers", intDict + "load.ref 601\nload.int 30000\nload.int 30000\narith.mul\n"
                                              "load.int 30000\narith.mul\nload.ref 602\nsyscall.dict 2 3"},
        {"key divided by zero", intDict + "load.ref 601\nload.int 7\nload.int 0\narith.idiv\nload.ref 602\n"
                                          "syscall.dict 2 3"},
        {"variable times a literal beyond the integers",
         intDict + "load.int 30000\nload.int 30000\narith.mul\nstore.var 603\nload.ref 601\nload.var 603\n"
                   "load.int 2\narith.mul\nload.ref 602\nsyscall.dict 2 3"},
        {"variable's key divided by zero", intDict + "load.int 7\nstore.var 603\nload.ref 601\nload.var 603\n"
                                                     "load.int 0\narith.mod\nload.ref 602\nsyscall.dict 2 3"},
        {"key read from the reference's place on the stack",
         intDict + "load.ref 601\nload.var 605\nload.ref 602\nsyscall.dict 2 3"},
        {"computed key, result outside the frame",
         intDict + "load.ref 601\nload.int 7\nload.ref 650\nsyscall.dict 2 3", true},
        {"computed key, dictionary outside the frame",
         intDict + "load.ref 650\nload.int 7\nload.ref 602\nsyscall.dict 2 3", true},
        {"a reference left under the arguments",
         intDict + "load.ref 601\nload.int 1\nload.int 7\nload.ref 602\nsyscall.dict 2 3"},
        {"computed key of a put", intDict + "load.ref 601\nload.int 3\nload.int 5\narith.add\nload.lit b\n"
                                            "syscall.dict 3 3\nload.var 601\nload.int 8\nload.ref 602\n"
                                            "syscall.dict 2 3"},
        // Reads whose key is a string variable or two values joined: found
        // by the key's bytes, or by the handlers where the values are not
        // strings or integers, the key is empty or too long to join aside.
        {"a key joined from a string and an integer",
         strDict + "load.lit k\nstore.var 603\nload.int 7\nstore.var 604\n" + joined("603", "604") +
             madeAfter},
        {"a key joined from an integer and a string",
         strDict + "load.lit k\nstore.var 603\nload.int 7\nstore.var 604\n" + joined("604", "603") +
             madeAfter},
        {"an absent joined key", strDict + "load.lit k\nstore.var 603\nload.int 8\nstore.var 604\n" +
                                     joined("603", "604") + madeAfter},
        {"a joined key into the dictionary's variable",
         strDict +
             "load.lit k\nstore.var 603\nload.int 7\nstore.var 604\nload.ref 601\nload.var 603\n"
             "load.var 604\nstrfunc.concat\nload.ref 601\nsyscall.dict 2 3\n" +
             madeAfter},
        {"a key joined with a number",
         strDict + "load.lit k\nstore.var 603\nload.number 7.0\nstore.var 604\n" + joined("603", "604")},
        {"a key joined with null", strDict + "load.lit k\nstore.var 603\n" + joined("603", "604")},
        {"a key joined from two empty strings",
         strDict + "load.lit none\nstore.var 603\nload.lit none\nstore.var 604\n" + joined("603", "604")},
        {"a joined key too long to join aside",
         strDict + "load.lit long\nstore.var 603\nload.int 7\nstore.var 604\n" + joined("603", "604") +
             madeAfter},
        {"a key variable holding a long string",
         strDict +
             "load.lit long\nstore.var 603\nload.ref 601\nload.var 603\nload.ref 602\nsyscall.dict 2 3"},
        {"a key variable holding an empty string",
         strDict +
             "load.lit none\nstore.var 603\nload.ref 601\nload.var 603\nload.ref 602\nsyscall.dict 2 3"},
        {"a key variable with trailing blanks",
         strDict +
             "load.lit k7sp\nstore.var 603\nload.ref 601\nload.var 603\nload.ref 602\nsyscall.dict 2 3"},
        {"a joined key read from a string",
         "load.lit a\nstore.var 601\nload.lit k\nstore.var 603\nload.int 7\nstore.var 604\n" +
             joined("603", "604")},
        {"a string key added to", strDict + "load.lit k\nstore.var 603\nload.ref 601\nload.var 603\n"
                                            "load.int 1\narith.add\nload.ref 602\nsyscall.dict 2 3"},
        // Puts whose key and value the code computes from integers after the
        // dictionary's reference.
        {"integer put of a new key", intDict + "load.ref 601\nload.int 8\nload.int 9\nsyscall.dict 3 3\n" +
                                         madeAfter +
                                         "\nload.var 601\nload.int 8\nload.ref 602\nsyscall.dict 2 3"},
        {"integer put over a pair", intDict +
                                        "load.ref 601\nload.int 7\nload.int 3\nload.int 4\narith.mul\n"
                                        "syscall.dict 3 3\n" +
                                        madeAfter},
        {"integer put into a string",
         "load.lit a\nstore.var 601\nload.ref 601\nload.int 1\nload.int 2\nsyscall.dict 3 3", true},
        {"integer put into a null variable", "load.ref 601\nload.int 1\nload.int 2\nsyscall.dict 3 3", true},
        {"integer put, dictionary outside the frame",
         intDict + "load.ref 650\nload.int 1\nload.int 2\nsyscall.dict 3 3", true},
        {"integer put of a value beyond the integers",
         intDict + "load.ref 601\nload.int 1\nload.int 30000\nload.int 30000\narith.mul\nload.int 30000\n"
                   "arith.mul\nsyscall.dict 3 3"},
        {"integer put with the dictionary as its key",
         intDict + "load.int 5\nstore.var 603\nload.ref 603\nload.var 603\nload.int 2\nsyscall.dict 3 3",
         true},
        // Puts in a loop that fill the dictionary, grow it past the size of
        // its index and replace values, reads between them; a string made on
        // every pass.
        {"integer puts that grow a dictionary",
         intDict + "load.int 0\nstore.var 604\nagain: load.ref 601\nload.var 604\nload.int 17\narith.mod\n"
                   "load.var 604\nload.int 3\narith.mul\nsyscall.dict 3 3\nload.ref 601\nload.var 604\n"
                   "load.int 2\narith.idiv\nload.ref 602\nsyscall.dict 2 3\nload.lit a\nload.lit b\n"
                   "strfunc.concat\nstore.var 603\nload.var 604\nload.int 1\narith.add\nstore.var 604\n"
                   "load.var 604\nload.int 40\ncompare.lt\njump.iftrue again"},
        // The same read on a second pass, after the code between has
        // changed what the first pass found.
        {"key variable turned into a string", twice("load.lit a\nstore.var 603")},
        {"key variable turned into a number", twice("load.number 7.0\nstore.var 603")},
        {"key variable turned into an absent key", twice("load.int 30000\nstore.var 603")},
        {"dictionary turned into a string", twice("load.lit b\nstore.var 601")},
        {"result turned into the dictionary", twice("load.var 601\nstore.var 602")},
        // A read right after a put that its handler runs, on every pass: the
        // loop goes on at the read's reference.
        {"a read after a put on every pass",
         intDict + "load.int 7\nstore.var 603\nload.int 0\nstore.var 604\nagain: load.var 604\nload.int 1\n"
                   "arith.add\nstore.var 604\nload.ref 601\nload.var 604\nload.lit b\nsyscall.dict 3 3\n"
                   "load.ref 601\nload.var 604\nload.int 1\narith.sub\nload.ref 602\nsyscall.dict 2 3\n"
                   "load.var 604\nload.int 4\ncompare.lt\njump.iftrue again"},
    };
    for (const Case& c : cases) {
        const Outcome direct = runProgram(padded(c.code));
        const Outcome general = runProgram(separated(c.code));
        EXPECT_EQ(direct, general) << c.name;
        EXPECT_TRUE(direct.sound) << c.name;
        EXPECT_EQ(direct.failed, c.fails) << c.name;
        EXPECT_NE(separated(c.code), c.code + "\n") << c.name << ": the variant takes the general path";
    }
}

// A new dictionary in 601 filled by a loop over 604 from 0 below `pairs`:
// d[key] := value.
std::string filled(int pairs, std::string_view key, std::string_view value)
{
    return "load.ref 601\nsyscall.dict 1 1\nload.int 0\nstore.var 604\nfill: load.ref 601\n" +
           std::string(key) + std::string(value) +
           "syscall.dict 3 3\nload.var 604\nload.int 1\narith.add\nstore.var 604\n"
           "load.var 604\nload.int " +
           std::to_string(pairs) + "\ncompare.lt\njump.iftrue fill\n";
}

// Loops whose body reads d[k] with k computed from integers run as the
// loop's trace; the reads must give what the general path gives also where
// a pass finds a value, a result, a key or a dictionary the trace leaves to
// it. 601 is the dictionary (pairs k, 3 k for k below `pairs`), 602 the
// result, 603 a sum, 604 the counter.
TEST(Syscall, DictionaryReadsInALoopActAsTheGeneralPath)
{
    const auto fill = [](int pairs) {
        return filled(pairs, "load.var 604\n", "load.var 604\nload.int 3\narith.mul\n");
    };
    // `before` runs ahead of the loop, `key` computes the key, `body` runs
    // after each read.
    const auto reads = [](std::string_view before, std::string_view key, std::string_view body) {
        return std::string(before) + "\nload.int 0\nstore.var 604\nread: load.ref 601\n" + std::string(key) +
               "load.ref 602\nsyscall.dict 2 3\n" + std::string(body) +
               "\nload.var 604\nload.int 1\narith.add\nstore.var 604\nload.var 604\nload.int 60\n"
               "compare.lt\njump.iftrue read";
    };
    const std::string mod20 = "load.var 604\nload.int 20\narith.mod\n";
    const std::string sum = "load.var 602\nload.var 603\narith.add\nstore.var 603";
    const std::string zero = "load.int 0\nstore.var 603";
    struct Case {
        const char* name;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"a sum of the values read", fill(20) + reads(zero, mod20, sum)},
        {"a sum beyond the integers",
         fill(20) +
             reads("load.int 30000\nload.int 30000\narith.mul\nload.int 30000\narith.mul\nstore.var 603",
                   mod20, sum)},
        {"absent keys", fill(20) + reads(zero, "load.var 604\nload.int 25\narith.mod\n", "")},
        // The string's references show in 603 at the end.
        {"a string among the values",
         fill(20) + "load.ref 601\nload.int 5\nload.lit val\nsyscall.dict 3 3\n" + reads(zero, mod20, "") +
             "\nload.var 601\nload.int 5\nload.ref 603\nsyscall.dict 2 3"},
        {"a result holding a string at first", fill(20) + reads("load.lit a\nstore.var 602", mod20, sum)},
        {"the result as the next key", fill(20) + reads(zero, "load.var 602\nload.int 20\narith.mod\n", "")},
        {"a dictionary too small for an index",
         fill(5) + reads(zero, "load.var 604\nload.int 5\narith.mod\n", sum)},
        {"the dictionary turned into a string on a pass",
         fill(20) + reads(zero, mod20,
                          "load.var 604\nload.int 30\ncompare.eq\njump.iffalse on\nload.lit a\n"
                          "store.var 601\non: load.int 0\nstore.var 603")},
        {"a key beyond the integers on a pass",
         fill(20) + reads("load.int 1\nstore.var 603", "load.var 603\nload.var 604\narith.mul\n",
                          "load.var 603\nload.int 30000\narith.mul\nstore.var 603")},
        // Keys of one operand, and of a literal and a variable.
        {"a key that is the counter", fill(60) + reads(zero, "load.var 604\n", sum)},
        {"a key that is a literal", fill(20) + reads(zero, "load.int 7\n", sum)},
        {"negative keys of a literal minus the counter",
         fill(20) + reads(zero, "load.int 19\nload.var 604\narith.sub\n", "")},
        {"a key variable holding null", fill(20) + reads("load.null\nstore.var 603", "load.var 603\n", "")},
        {"a key variable turned into a string on a pass",
         fill(20) + reads("load.int 3\nstore.var 603", "load.var 603\n",
                          "load.var 604\nload.int 30\ncompare.eq\njump.iffalse on\nload.lit a\n"
                          "store.var 603\non: load.var 602\nstore.var 602")},
        {"the result as the key", fill(20) + reads("load.int 2\nstore.var 602", "load.var 602\n", "")},
        // String keys: a literal, a string variable, a literal joined with
        // an integer or a string; the integer keys' strings find their pairs.
        {"a key that is a string literal", fill(20) + reads(zero, "load.lit one\n", sum)},
        {"a key of a literal joined with the counter",
         fill(20) + reads(zero, "load.lit one\nload.var 604\nload.int 10\narith.mod\nstrfunc.concat\n", "")},
        {"a key of the counter joined with a literal",
         fill(20) + reads(zero, "load.var 604\nload.int 10\narith.mod\nload.lit one\nstrfunc.concat\n", "")},
        {"a key of a literal joined with a string variable",
         fill(20) + reads("load.lit one\nstore.var 603", "load.lit one\nload.var 603\nstrfunc.concat\n", "")},
        {"a key of a string variable", fill(20) + reads("load.lit one\nstore.var 603", "load.var 603\n", "")},
        // The string made anew after each read leaves the old one's hole in
        // front of the free blocks, too small for the reference block.
        {"a key of a string variable made anew on every pass",
         fill(20) +
             reads("load.lit one\nstore.var 603", "load.var 603\n",
                   "load.lit one\nload.var 604\nload.int 10\narith.mod\nstrfunc.concat\nstore.var 603")},
        {"a joined key behind a hole on every pass",
         fill(20) + reads("load.lit one\nstore.var 603",
                          "load.lit one\nload.var 604\nload.int 10\narith.mod\nstrfunc.concat\n",
                          "load.lit a\nload.var 604\nload.int 10\narith.mod\nstrfunc.concat\nstore.var 603")},
        {"a joined key with a string made after the read",
         fill(20) + reads(zero, "load.lit one\nload.var 604\nload.int 10\narith.mod\nstrfunc.concat\n",
                          "load.lit a\nload.lit b\nstrfunc.concat\nstore.var 603")},
        {"a string key variable turned into a number on a pass",
         fill(20) + reads("load.lit one\nstore.var 603", "load.lit one\nload.var 603\nstrfunc.concat\n",
                          "load.var 604\nload.int 30\ncompare.eq\njump.iffalse on\nload.number 7.0\n"
                          "store.var 603\non: load.var 602\nstore.var 602")},
        {"a joined key growing past the longest joined aside",
         fill(20) + reads("load.lit one\nstore.var 603", "load.lit one\nload.var 603\nstrfunc.concat\n",
                          "load.var 603\nload.lit a\nstrfunc.concat\nload.lit a\nstrfunc.concat\n"
                          "load.lit a\nstrfunc.concat\nload.lit a\nstrfunc.concat\nload.lit a\n"
                          "strfunc.concat\nstore.var 603")},
        // A sum pending under the read, added to its value.
        {"a read over a pending operand",
         fill(60) + zero +
             "\nload.int 0\nstore.var 604\nread: load.var 603\nload.ref 601\nload.var 604\nload.ref 602\n"
             "syscall.dict 2 3\nload.var 602\narith.add\nstore.var 603\nload.var 604\nload.int 1\n"
             "arith.add\nstore.var 604\nload.var 604\nload.int 60\ncompare.lt\njump.iftrue read"},
    };
    // The same loops with a step no trace takes (a value duplicated and
    // dropped by its handler), so that the fast run reads.
    const auto untraced = [](std::string code) {
        const std::size_t at = code.find("read: ");
        return code.insert(at + 6, "load.int 0\nstore.dup\nstore.drop\nstore.drop\n");
    };
    for (const Case& c : cases) {
        const std::pair<std::string, std::string> variants[] = {
            {c.code, c.name}, {untraced(c.code), c.name + std::string(", untraced")}};
        for (const auto& [code, name] : variants) {
            const Outcome direct = runProgram(padded(code));
            const Outcome general = runProgram(separated(code));
            EXPECT_EQ(direct, general) << name;
            EXPECT_TRUE(direct.sound) << name;
            EXPECT_FALSE(direct.failed) << name;
        }
    }
}

// A put d[k] := v in a loop whose key is a string (a literal, a string
// variable, a literal joined with an integer or a string) and whose value
// the loads and integer arithmetic compute: where the dictionary has the
// key's pair and its old value is no block, the value is replaced and
// nothing made. The heap, down to the blocks' places, ends as the general
// path leaves it, also where the pair is absent, the old value is a string
// or the value is no integer.
TEST(Syscall, DictionaryPutsOfStringKeysInALoopActAsTheGeneralPath)
{
    // d["K" || j] := j for j below `pairs`
    const auto fill = [](int pairs) {
        return filled(pairs, "load.lit k\nload.var 604\nstrfunc.concat\n", "load.var 604\n");
    };
    // `before` runs ahead of the loop; `key` and `value` compute each put's.
    const auto puts = [](std::string_view before, std::string_view key, std::string_view value) {
        // (the label apart from the load, which `separated` reads alone)
        return std::string(before) +
               "\nload.int 0\nstore.var 604\nput: load.null\nstore.drop\nload.ref 601\n" + std::string(key) +
               std::string(value) +
               "syscall.dict 3 3\nload.var 604\nload.int 1\narith.add\nstore.var 604\nload.var 604\n"
               "load.int 60\ncompare.lt\njump.iftrue put";
    };
    const auto joinedMod = [](int m) {
        return "load.lit k\nload.var 604\nload.int " + std::to_string(m) + "\narith.mod\nstrfunc.concat\n";
    };
    const std::string sum = "load.var 604\nload.var 603\narith.add\n";
    const std::string five = "load.int 5\nstore.var 603";
    const std::string k7 = "load.ref 601\nload.lit k7\nload.int 1\nsyscall.dict 3 3\n";
    struct Case {
        const char* name;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"a joined key found", fill(40) + puts(five, joinedMod(20), sum)},
        {"joined keys found and absent", fill(10) + puts(five, joinedMod(20), sum)},
        {"a dictionary too small for an index", fill(5) + puts(five, joinedMod(5), sum)},
        {"a literal key", fill(20) + k7 + puts(five, "load.lit k7\n", sum)},
        {"a literal key with a trailing blank", fill(20) + puts(five, "load.lit k7sp\n", sum)},
        {"a key of a string variable",
         fill(20) + puts(five + "\nload.lit k7\nstore.var 602", "load.var 602\n", sum)},
        {"a key of a literal joined with a string variable",
         fill(20) +
             puts(five + "\nload.lit b\nstore.var 602", "load.lit k\nload.var 602\nstrfunc.concat\n", sum)},
        // A word count: the key's string made anew on every pass, the old
        // one's hole in front of the free blocks too small for the
        // reference block; keys found and absent.
        {"a key of a string variable made anew on every pass",
         fill(10) + five + "\nload.int 0\nstore.var 604\nput: " + joinedMod(20) +
             "store.var 602\nload.null\nstore.drop\nload.ref 601\nload.var 602\n" + sum +
             "syscall.dict 3 3\nload.var 604\nload.int 1\narith.add\nstore.var 604\nload.var 604\n"
             "load.int 60\ncompare.lt\njump.iftrue put"},
        {"an old value that is a string",
         fill(20) + "load.ref 601\nload.lit k7\nload.lit a\nload.lit b\nstrfunc.concat\nsyscall.dict 3 3\n" +
             puts(five, "load.lit k7\n", sum)},
        {"a value beyond the integers",
         fill(20) + puts("load.int 30000\nload.int 30000\narith.mul\nstore.var 603", joinedMod(20), sum)},
        {"a value of a variable holding null",
         fill(20) + puts("load.null\nstore.var 603", joinedMod(20), "load.var 603\n")},
        {"a value that is a string", fill(20) + puts(five, joinedMod(20), "load.lit val\n")},
        {"a value of a variable holding a string",
         fill(20) +
             puts("load.lit a\nload.lit b\nstrfunc.concat\nstore.var 603", joinedMod(20), "load.var 603\n")},
    };
    for (const Case& c : cases) {
        const Outcome direct = runProgram(padded(c.code));
        const Outcome general = runProgram(separated(c.code));
        EXPECT_EQ(direct, general) << c.name;
        EXPECT_TRUE(direct.sound) << c.name;
        EXPECT_FALSE(direct.failed) << c.name;
    }
}

// The plan of the code after a dictionary's Load.Ref at word 1: a read d[k]
// or a put d[k] := v whose key and value integer loads and arithmetic
// compute, or no steps.
TEST(Syscall, TheKeyPlanOfADictionaryRead)
{
    constexpr std::int16_t kGet = 2;
    using Words = std::vector<std::uint16_t>;
    const std::uint16_t ref = opWord(Op::LoadRef);
    const std::uint16_t dict = opWord(Op::SysCallDict);
    const auto plan = [](const Words& words) {
        std::vector<unsigned char> code;
        for (const std::uint16_t w : words) {
            code.push_back(static_cast<unsigned char>(w & 0xFF));
            code.push_back(static_cast<unsigned char>(w >> 8));
        }
        CodeCache::LoopMemo::KeyPlan p;
        d65keyplan(code.data(), static_cast<std::int32_t>(words.size()), 1, p);
        EXPECT_EQ(p.ip, 1);
        return p;
    };
    const std::uint16_t add = opWord(Op::ArithAdd);
    const std::uint16_t lit = opWord(Op::LoadInt);
    const std::uint16_t var = opWord(Op::LoadVar);
    // d[(v + 3) + 4] into 602: the call at word 12.
    const Words read{ref, 601, var, 603, lit, 3, add, lit, 4, add, ref, 602, dict, kGet, 3};
    const CodeCache::LoopMemo::KeyPlan p = plan(read);
    EXPECT_EQ(p.steps, 5);
    EXPECT_EQ(p.depth, 2);
    EXPECT_EQ(p.result, 602);
    EXPECT_EQ(p.call, 13);
    EXPECT_EQ(p.values, 1);
    // d[v] := v * 2: the call at word 10.
    const CodeCache::LoopMemo::KeyPlan put =
        plan({ref, 601, var, 603, var, 603, lit, 2, opWord(Op::ArithMul), dict, 3, 3});
    EXPECT_EQ(put.steps, 4);
    EXPECT_EQ(put.values, 2);
    EXPECT_EQ(put.call, 10);
    // d["1" || v] into 602: a read's key of a string literal and a
    // concatenation.
    const std::uint16_t slit = opWord(Op::LoadLit);
    const std::uint16_t cat = opWord(Op::StrFuncConcat);
    const CodeCache::LoopMemo::KeyPlan text =
        plan({ref, 601, slit, 1, var, 603, cat, ref, 602, dict, kGet, 3});
    EXPECT_EQ(text.steps, 3);
    EXPECT_EQ(text.values, 1);
    EXPECT_EQ(text.call, 10);
    // d["1"] := 4 and d[v || w] := v + 1: puts of string keys.
    const CodeCache::LoopMemo::KeyPlan literalPut = plan({ref, 601, slit, 1, lit, 4, dict, 3, 3});
    EXPECT_EQ(literalPut.steps, 2);
    EXPECT_EQ(literalPut.values, 2);
    const CodeCache::LoopMemo::KeyPlan joinedPut =
        plan({ref, 601, var, 603, var, 604, cat, var, 603, lit, 1, add, dict, 3, 3});
    EXPECT_EQ(joinedPut.steps, 6);
    EXPECT_EQ(joinedPut.values, 2);
    EXPECT_EQ(joinedPut.call, 13);

    struct Case {
        const char* name;
        Words words;
    };
    const Case none[] = {
        {"a put after a reference", {ref, 601, lit, 3, ref, 602, dict, 3, 3}},
        {"a put of one value", {ref, 601, lit, 3, dict, 3, 3}},
        {"a put of three values", {ref, 601, lit, 3, lit, 4, lit, 5, dict, 3, 3}},
        {"a put of four arguments", {ref, 601, lit, 3, lit, 4, dict, 3, 4}},
        {"a read of two arguments", {ref, 601, lit, 3, ref, 602, dict, kGet, 2}},
        {"two values left", {ref, 601, lit, 3, lit, 4, ref, 602, dict, kGet, 3}},
        {"arithmetic on one value", {ref, 601, lit, 3, add, ref, 602, dict, kGet, 3}},
        {"five values stacked",
         {ref, 601, lit, 1, lit, 2, lit, 3, lit, 4, lit, 5, add, add, add, add, ref, 602, dict, kGet, 3}},
        {"a store between", {ref, 601, lit, 3, opWord(Op::StoreVar), 603, lit, 3, ref, 602, dict, kGet, 3}},
        {"a compare", {ref, 601, lit, 3, lit, 4, opWord(Op::CompareLt), ref, 602, dict, kGet, 3}},
        {"the call's count beyond the code", {ref, 601, lit, 3, ref, 602, dict, kGet}},
        {"no key", {ref, 601, ref, 602, dict, kGet, 3}},
        {"two concatenations", {ref, 601, slit, 1, var, 603, cat, var, 604, cat, ref, 602, dict, kGet, 3}},
        {"a concatenation of one value", {ref, 601, var, 603, cat, ref, 602, dict, kGet, 3}},
        {"a put of a string value", {ref, 601, lit, 4, slit, 1, dict, 3, 3}},
        {"a put of a joined value", {ref, 601, lit, 4, var, 603, var, 604, cat, dict, 3, 3}},
    };
    for (const Case& c : none) EXPECT_EQ(plan(c.words).steps, 0) << c.name;
}

// Where the value stack has no room left for the reference, the load pushes
// it (growing the stack) and the call takes it from there; a put's or a
// read's loads likewise.
TEST(Syscall, AReferenceAtTheEdgeOfTheValueStack)
{
    for (int pushes = 244; pushes <= 256; ++pushes) {
        std::string code;
        for (int k = 0; k < pushes; ++k) code += "load.int " + std::to_string(k) + "\n";
        code += "load.ref 601\nsyscall.dict 1 1\n";
        // A put of integers and a read with a computed key: the reference
        // and the two loads of each.
        code += "load.ref 601\nload.int 7\nload.int 5\nsyscall.dict 3 3\n";
        code += "load.ref 601\nload.int 3\nload.int 4\narith.add\nload.ref 603\nsyscall.dict 2 3\n";
        for (int k = 0; k < pushes; ++k) code += "store.var 602\n";
        const Outcome direct = runProgram(padded(code));
        EXPECT_EQ(direct, runProgram(separated(code))) << pushes;
        EXPECT_FALSE(direct.failed) << pushes;
        EXPECT_EQ(direct.variables[0].rfind("block-5[", 0), 0u) << pushes;
    }
}

// A by-reference argument is stored back even when the call left it as it
// was: an element past the array's end grows the array, an element of a
// variable without an array makes one.
TEST(Syscall, AnUnchangedElementIsStillStoredBack)
{
    Machine m(program("load.lit b\nload.int 2\nstore.elem 604\nload.int 20\nload.refelem 604\nload.int 3\n"
                      "load.refelem 603\nsyscall.group1 5 2"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(604, 2), "str:b");
    const auto elements = [&m](std::int32_t variable) {
        HeapStatus status = HeapStatus::ok;
        return d70count(m.rc, d73resolve(m.rc, variable, kWholeVariable, status));
    };
    EXPECT_EQ(elements(604), 32);
    EXPECT_EQ(elements(603), 16);
    EXPECT_TRUE(m.heapSound());
}

// The dictionary calls with arguments to spare take an argument array as
// every other group does; the routine itself serves any such array.
TEST(Syscall, DictionaryCallsGiveTheSameWithAnArgumentArray)
{
    const auto calls = [](std::int32_t spare) {
        std::string extra;
        for (std::int32_t k = 0; k < spare; ++k) extra += "load.int " + std::to_string(k) + "\n";
        const std::string n = std::to_string(3 + spare);
        return "load.ref 601\nsyscall.dict 1 1\nload.ref 601\nload.lit a\nload.lit val\n" + extra +
               "syscall.dict 3 " + n + "\nload.var 601\nload.lit a\nload.ref 602\n" + extra +
               "syscall.dict 2 " + n;
    };
    const Outcome local = runProgram(calls(0));
    EXPECT_EQ(local.variables[1], "str:value");
    EXPECT_EQ(runProgram(calls(6)), local);

    Machine m(program(""));
    HeapStatus status = HeapStatus::ok;
    Handle args = d70alloc(m.rc, 3, BlockType::array, status);
    d65sysdict(m.ec, m.rc, args, 1, 3);
    ASSERT_EQ(m.describe(d70element(m.rc, args, 1)).rfind("block-5[", 0), 0u);
    d70putelement(m.rc, args, 2, d70makeint(7, status), status);
    d70putelement(m.rc, args, 3, d70makeint(49, status), status);
    d65sysdict(m.ec, m.rc, args, 3, 3);
    d70putelement(m.rc, args, 3, kNullHandle, status);
    d65sysdict(m.ec, m.rc, args, 2, 3);
    EXPECT_EQ(m.describe(d70element(m.rc, args, 3)), "int:49");
    d70putelement(m.rc, args, 2, d70makeint(8, status), status);
    d65sysdict(m.ec, m.rc, args, 2, 2); // too few arguments: nothing is read or stored
    EXPECT_EQ(m.describe(d70element(m.rc, args, 3)), "int:49");
    EXPECT_FALSE(m.failed()) << m.message();
    d70release(m.rc, args);
    EXPECT_TRUE(m.heapSound());
}

// The access routines on an argument array made by hand.
class ArgumentAccess : public ::testing::Test {
protected:
    Machine m{moduleSource("control.endblock")};
    Handle args = kNullHandle;

    void SetUp() override
    {
        HeapStatus status = HeapStatus::ok;
        args = d70alloc(m.rc, 4, BlockType::array, status);
        ASSERT_EQ(status, HeapStatus::ok);
    }
    void TearDown() override { d70release(m.rc, args); }

    void putString(std::int32_t i, std::string_view text)
    {
        bool ok = false;
        d65setargstring(m.rc, args, i, text, ok);
        ASSERT_TRUE(ok);
    }
    std::string arg(std::int32_t i) { return m.describe(d70element(m.rc, args, i)); }
};

TEST_F(ArgumentAccess, StringsIntoBuffers)
{
    putString(1, "abcdefghijklmnopqrstuvwxyz0123");
    putString(2, "hello");
    std::array<char, 18> buffer{};
    buffer.fill('#');
    std::int32_t used = -1;
    d65getargstring(m.rc, args, 1, buffer, used);
    EXPECT_EQ(used, 18);
    EXPECT_EQ(std::string(buffer.data(), 18), "abcdefghijklmnopqr");
    d65getargstring(m.rc, args, 2, buffer, used);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(std::string(buffer.data(), 18), "hello             ");

    bool ok = false;
    d65setargint(m.rc, args, 3, 42, ok);
    buffer.fill('#');
    d65getargstring(m.rc, args, 3, buffer, used);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(std::string(buffer.data(), 18), std::string(18, '#'));
    d65getargstring(m.rc, args, 9, buffer, used);
    EXPECT_EQ(used, 0);
}

TEST_F(ArgumentAccess, Integers)
{
    bool ok = false;
    d65setargint(m.rc, args, 1, 1073741823, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(arg(1), "int:1073741823");
    d65setargint(m.rc, args, 2, 1073741824, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(arg(2).rfind("num:", 0), 0u) << arg(2);
    putString(3, " 42 ");
    putString(4, "4 2");

    std::int32_t value = 0;
    d65getargint(m.rc, args, 1, value, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 1073741823);
    d65getargint(m.rc, args, 2, value, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 1073741824);
    d65getargint(m.rc, args, 3, value, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 42);
    d65getargint(m.rc, args, 4, value, ok);
    EXPECT_FALSE(ok);
    d65getargint(m.rc, args, 5, value, ok);
    EXPECT_FALSE(ok) << "no fifth argument";

    d65setargflag(m.rc, args, 4, true, ok);
    EXPECT_EQ(arg(4), "int:1");
    d65setargflag(m.rc, args, 4, false, ok);
    EXPECT_EQ(arg(4), "null");
}

TEST_F(ArgumentAccess, ValuesAndNumbersReplaceTheElement)
{
    putString(1, "old");
    bool ok = false;
    HeapStatus status = HeapStatus::ok;
    const Handle text = d70newvalue(m.rc, std::string_view("new"), 3, BlockType::string, status);
    d65setargvalue(m.rc, args, 1, text, ok);
    EXPECT_TRUE(ok);
    Handle seen = kNullHandle;
    d65getargvalue(m.rc, args, 1, seen, ok);
    EXPECT_EQ(seen, text);
    EXPECT_EQ(d70refcount(m.rc, text), 1);

    DbNumber number{};
    number.bytes = {0xC1, 0x20};
    d65setargnumber(m.rc, args, 2, number, ok);
    DbNumber back{};
    d65getargnumber(m.rc, args, 2, back, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back, number);
    d65getargnumber(m.rc, args, 1, back, ok);
    EXPECT_FALSE(ok);
    d65setargstring(m.rc, args, 7, "x", ok);
    EXPECT_FALSE(ok) << "an argument the array does not hold";
    EXPECT_TRUE(m.heapSound());
}

} // namespace

// A full dictionary that another variable also holds grows into the
// variable the call names; the other keeps the old pairs, and both release
// every block they hold. Passed by value, the grown dictionary goes and the
// variable keeps its pairs.
TEST(Syscall, AGrowingDictionaryLeavesItsOtherHoldersTheirPairs)
{
    std::string fill = "load.ref 601\nsyscall.dict 1 1\n";
    for (int k = 1; k <= 12; ++k) {
        fill += "load.ref 601\nload.int " + std::to_string(k) + "\nload.int " + std::to_string(k) +
                "\nload.lit val\nstrfunc.concat\nsyscall.dict 3 3\n";
    }
    const std::string thirteenth =
        "load.int 13\nload.int 13\nload.lit val\nstrfunc.concat\nsyscall.dict 3 3\n";
    const std::string read = "load.var 602\nload.int 1\nload.ref 603\nsyscall.dict 2 3\n"
                             "load.var 601\nload.int 13\nload.ref 604\nsyscall.dict 2 3\n";
    struct Case {
        const char* name;
        std::string code;
        const char* first13; // key 13 in 601
    };
    const Case cases[] = {
        {"by reference, held twice", fill + "load.var 601\nstore.var 602\nload.ref 601\n" + thirteenth + read,
         "str:value13"},
        {"by value", fill + "load.var 601\nstore.var 602\nload.var 601\n" + thirteenth + read, "null"},
    };
    for (const Case& c : cases) {
        Machine m(program(c.code + "load.null\nstore.var 601\nload.null\nstore.var 602\n"));
        const std::int32_t before = m.blocksInUse();
        m.run();
        EXPECT_FALSE(m.failed()) << c.name << ": " << m.message();
        EXPECT_EQ(m.variable(603), "str:value1") << c.name;
        EXPECT_EQ(m.variable(604), c.first13) << c.name;
        EXPECT_TRUE(m.heapSound()) << c.name;
        // Left: the program-variable array and the values read out.
        EXPECT_EQ(m.blocksInUse(), before + 1 + (m.variable(604) == "null" ? 1 : 2)) << c.name;
    }
}
