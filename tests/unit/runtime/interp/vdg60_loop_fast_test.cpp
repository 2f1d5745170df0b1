// The loop executes the plain integer cases of loads, stores, add/subtract,
// compares and jumps itself, and the two idioms of counting loops as one
// step. Every program here runs twice: as written, and with a no-op pair
// (push null, drop it) after each instruction, which keeps every
// instruction on its handler. Both runs must leave the same values.
#include <gtest/gtest.h>

#include <string>

#include "asm.h"
#include "message_numbers.h"
#include "testkit/harness.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg91_loader.h"

namespace {

using interp::Machine;
using interp::moduleSource;

// The program with "jump.null / store.drop" after every instruction line.
std::string unfused(std::string_view code)
{
    std::string out;
    std::size_t start = 0;
    while (start <= code.size()) {
        std::size_t end = code.find('\n', start);
        if (end == std::string_view::npos) end = code.size();
        const std::string line(code.substr(start, end - start));
        out += line + "\n";
        const bool instruction = line.find('.') != std::string::npos &&
                                 line.find(".literal") == std::string::npos &&
                                 line.find_first_not_of(" \t") != std::string::npos;
        const bool ends =
            line.find("control.") != std::string::npos || line.find("jump.go") != std::string::npos;
        if (instruction && !ends) out += "        jump.null\n        store.drop\n";
        start = end + 1;
    }
    return out;
}

struct Outcome {
    std::string stack;
    std::string variables;
    std::int32_t message = 0;
};

Outcome run(const std::string& code)
{
    Machine m(moduleSource(code + "\ncontrol.endblock", 4));
    EXPECT_EQ(m.loadError(), "") << code;
    m.run();
    Outcome o;
    o.stack = m.stack();
    for (int v : {601, 602, 603, 604, 5}) o.variables += m.variable(v) + " ";
    o.message = m.messageNumber();
    EXPECT_TRUE(m.heapSound()) << code;
    return o;
}

// The program leaves the same values, variables and message run as written
// and run with every instruction on its handler.
void expectSameAsHandlers(const std::string& code)
{
    const Outcome fast = run(code);
    const Outcome slow = run(unfused(code));
    EXPECT_EQ(fast.stack, slow.stack) << code;
    EXPECT_EQ(fast.variables, slow.variables) << code;
    EXPECT_EQ(fast.message, slow.message) << code;
}

constexpr const char* kLiterals = "five: .literal \"5\"\nabc: .literal \"abc\"\n";

TEST(FastPath, SameResultsAsTheHandlers)
{
    const char* const programs[] = {
        // v := a + b at the edges of the immediate range
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.mul\nstore.var 601\n"
        "load.var 601\nload.int 32767\narith.add\nstore.var 602",
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.add\nload.int "
        "32767\narith.add\nstore.var 601\n"
        "load.var 601\nload.int 0\narith.add\nstore.var 602\nload.var 601\nload.int 1\narith.add\nstore.var "
        "603",
        "load.int 0\nload.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.add\nload.int "
        "32767\narith.add\narith.sub\nstore.var 601\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 602\nload.var 602\nload.int 1\narith.sub\nstore.var "
        "603\n"
        "load.var 603\nload.int 1\narith.sub\nstore.var 604",
        // operands that are not integers take the handlers
        "load.null\nstore.var 601\nload.var 601\nload.int 1\narith.add\nstore.var 602",
        "load.lit five\nstore.var 601\nload.var 601\nload.int 1\narith.add\nstore.var 602",
        "load.lit abc\nstore.var 601\nload.int 7\nstore.var 601\nload.var 601\nload.int "
        "1\narith.sub\nstore.var 601",
        // compares and jumps on integers, null and strings
        "load.int 3\nstore.var 601\nload.var 601\nload.int 3\ncompare.eq\njump.iftrue t\nload.int 1\nt: "
        "load.int 2",
        "load.int 3\nstore.var 601\nload.var 601\nload.int 4\ncompare.ge\njump.iftrue t\nload.int 1\nt: "
        "load.int 2",
        "load.int -3\nstore.var 601\nload.var 601\nload.int 4\ncompare.le\njump.iffalse t\nload.int 1\nt: "
        "load.int 2",
        "load.var 601\nload.int 4\ncompare.ne\njump.iftrue t\nload.int 1\nt: load.int 2",
        "load.lit five\nstore.var 601\nload.var 601\nload.int 5\ncompare.eq\njump.iftrue t\nload.int 1\nt: "
        "load.int 2",
        "load.int 9\nload.int 9\ncompare.gt\nload.int 9\nload.int 8\ncompare.gt\nload.int 1\nload.int "
        "2\ncompare.lt",
        // program variables
        "load.int 7\nstore.var 5\nload.var 5\nload.int 1\narith.add\nstore.var 5\nload.var 5",
        // a counting loop
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\n"
        "load.int 100\ncompare.lt\njump.iftrue l\nload.var 601",
        // string literals pushed inside a loop, cut and searched on every
        // pass; the last pass cuts nothing and searches for null
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 602\nl: load.lit abc\nload.lit abc\nload.var "
        "601\nload.int 1\narith.add\nload.int 2\nstrfunc.substr\nload.int 1\nstrfunc.index\nload.var "
        "602\narith.add\nstore.var 602\nload.var 601\nload.int 1\narith.add\nstore.var 601\nload.var "
        "601\nload.int 4\ncompare.lt\njump.iftrue l\nload.lit abc\nload.lit five\nstrfunc.concat",
        // a store over a string, loads of strings
        "load.lit abc\nstore.var 602\nload.int 1\nstore.var 602\nload.lit abc\nstore.var 603\nload.var "
        "603\nload.var 603",
        // loops of idioms only: counting down on a jump on false
        "load.int 10\nstore.var 601\nl: load.var 601\nload.int 1\narith.sub\nstore.var 601\n"
        "load.var 601\nload.int 0\ncompare.le\njump.iffalse l\nload.int 1\nload.var "
        "601\narith.sub\nstore.var 602",
        // a test at the top, a jump back at the end, a program variable
        "load.int 0\nstore.var 5\nl: load.var 5\nload.int 25\ncompare.ge\njump.iftrue out\n"
        "load.var 5\nload.int 2\narith.add\nstore.var 5\njump.go l\nout: load.var 5",
        // a jump inside the body; a sum of two variables
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 602\nload.int 0\nstore.var 603\n"
        "l: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int "
        "50\ncompare.gt\njump.iftrue big\n"
        "load.var 602\nload.var 601\narith.add\nstore.var 602\n"
        "big: load.var 601\nload.int 100\ncompare.lt\njump.iftrue l\nload.var 603\nload.var "
        "601\narith.sub\nstore.var 603",
        // a variable that is null until the first round has stored into it
        "load.int 0\nstore.var 601\nl: load.var 604\nload.var 601\narith.add\nstore.var 603\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 0\narith.add\nstore.var "
        "604\n"
        "load.var 601\nload.int 5\ncompare.lt\njump.iftrue l",
        // a loop over a variable holding a string
        "load.int 0\nstore.var 601\nload.lit five\nstore.var 602\nl: load.var 601\nload.int "
        "1\narith.add\nstore.var 601\n"
        "load.var 601\nload.var 602\ncompare.lt\njump.iftrue l",
        // a sum that leaves the immediate range inside the loop
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.add\nload.int 32767\narith.add\n"
        "load.int 3\narith.sub\nstore.var 601\nload.int 0\nstore.var 602\n"
        "l: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 602\nload.int "
        "1\narith.add\nstore.var 602\n"
        "load.var 602\nload.int 10\ncompare.lt\njump.iftrue l",
        // a number compared inside a loop that jumps back on a plain jump
        "load.int 0\nload.int 32767\nload.int 32767\narith.mul\nload.int "
        "32767\narith.mul\narith.sub\nstore.var 603\n"
        "load.int 0\nstore.var 601\nl: load.var 601\nload.var 603\ncompare.gt\njump.iffalse out\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int "
        "5\ncompare.ge\njump.iftrue out\n"
        "jump.go l\nout: load.var 601",
        // a number in a variable of the loop when it first jumps back
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.mul\nstore.var 603\nload.int "
        "0\nstore.var 601\n"
        "l: load.var 603\nload.int 1\narith.add\nstore.var 603\nload.var 601\nload.int "
        "1\narith.add\nstore.var 601\n"
        "load.var 601\nload.int 5\ncompare.lt\njump.iftrue l",
        // a number in a variable of the loop for many passes, then an integer again
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.mul\nstore.var 603\nload.int "
        "0\nstore.var 601\n"
        "l: load.var 603\nload.int 1\narith.add\nstore.var 603\nload.var 601\nload.int "
        "1\narith.add\nstore.var 601\n"
        "load.var 601\nload.int 3000\ncompare.ne\njump.iftrue on\nload.int 0\nload.int "
        "0\narith.add\nstore.var "
        "603\n"
        "on: load.var 601\nload.int 6000\ncompare.lt\njump.iftrue l",
        // number literals: compared with integers as integers, on either side
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 1\narith.add\nstore.var 601\n"
        "load.var 601\nload.number 300\ncompare.lt\njump.iftrue l\nload.var 601",
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 1\narith.add\nstore.var 601\n"
        "load.number 300\nload.var 601\ncompare.gt\njump.iftrue l\nload.var 601",
        "load.int -5\nstore.var 601\nload.var 601\nload.number -5\ncompare.eq\njump.iftrue t\nload.int 1\n"
        "t: load.number 1073741823\nload.var 601\ncompare.ge\njump.iffalse u\nload.int 2\n"
        "u: load.var 601\nload.number -1073741824\ncompare.le\njump.iftrue w\nload.int 3\nw: load.int 4",
        // ... not when not integral, outside the immediate range, or beside a non-integer
        "load.int 2\nstore.var 601\nload.var 601\nload.number 2.5\ncompare.lt\njump.iftrue t\nload.int 1\n"
        "t: load.var 601\nload.number 1073741824\ncompare.lt\njump.iftrue u\nload.int 2\n"
        "u: load.var 601\nload.number -1073741825\ncompare.gt\njump.iftrue w\nload.int 3\nw: load.int 4",
        "load.lit five\nstore.var 601\nload.var 601\nload.number 5\ncompare.eq\njump.iftrue t\nload.int 1\n"
        "t: load.var 602\nload.number 5\ncompare.ne\njump.iftrue u\nload.int 2\nu: load.int 4",
        "load.number 7\nload.number 7\ncompare.eq\njump.iftrue t\nload.int 1\nt: load.int 2",
        // ... and stay numbers in arithmetic: MOD takes the sign of the left operand
        "load.int -7\nstore.var 601\nload.var 601\nload.number 3\narith.mod\nstore.var 602\n"
        "load.var 601\nload.int 3\narith.mod\nstore.var 603\nload.var 601\nload.number 1\narith.add\n"
        "store.var 604\nload.var 604\nload.number 4\narith.mod",
        "load.number 7\nstore.var 601\nl: load.var 601\nload.int 1\narith.add\nstore.var 601\n"
        "load.var 601\nload.number 20\ncompare.lt\njump.iftrue l\nload.var 601\nload.int -3\narith.mod",
        // loops of any integer arithmetic, comparisons and stores: MOD of
        // negative operands, DIV, exact and inexact /, a product that leaves
        // the immediate range, a division by zero
        "load.int -20\nstore.var 601\nload.int 0\nstore.var 602\n"
        "l: load.var 601\nload.int 3\narith.mod\nload.int 0\ncompare.eq\njump.iffalse n\n"
        "load.var 602\nload.var 601\nload.int -7\narith.mod\narith.add\nstore.var 602\n"
        "n: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 20\ncompare.lt\n"
        "jump.iftrue l\nload.var 602",
        "load.int -9\nstore.var 601\nload.int 0\nstore.var 602\n"
        "l: load.var 601\nload.int 4\narith.idiv\nload.var 601\nload.int 3\narith.div\narith.sub\n"
        "store.var 603\nload.var 602\nload.var 603\narith.add\nstore.var 602\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 9\ncompare.le\n"
        "jump.iftrue l\nload.var 602\nload.var 603",
        "load.int 1\nstore.var 601\nl: load.var 601\nload.int 7\narith.mul\nstore.var 601\n"
        "load.var 601\nload.var 601\ncompare.eq\njump.iftrue l\nload.var 601",
        "load.int 5\nstore.var 601\nl: load.int 100\nload.var 601\narith.idiv\nstore.var 602\n"
        "load.var 601\nload.int 1\narith.sub\nstore.var 601\nload.var 601\nload.int -2\ncompare.gt\n"
        "jump.iftrue l\nload.var 602\nload.var 601",
        // a copy into a variable that holds a string, a null copied, a
        // comparison with a null, truth values stored
        "load.lit abc\nstore.var 604\nload.int 0\nstore.var 601\nl: load.var 601\nstore.var 604\n"
        "load.var 603\nstore.var 602\nload.var 601\nload.var 603\ncompare.lt\nstore.var 603\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 4\ncompare.lt\n"
        "jump.iftrue l\nload.var 602",
        // strings, numbers and arrays loaded and stored: a copy of a string
        // into itself and over an array, an array copied (by its handler)
        "load.int 7\nload.int 2\nstore.elem 603\nload.var 603\nstore.var 604\nload.lit abc\n"
        "store.var 602\nload.var 602\nstore.var 602\nload.var 602\nstore.var 603\nload.var 604\n"
        "store.var 601\nload.var 602\nstore.var 604\nload.var 603\nload.var 601",
        "load.number 1.5\nstore.var 601\nload.int 0\nstore.var 603\nl: load.var 601\nstore.var 602\n"
        "load.var 601\nload.number 0.25\narith.add\nstore.var 601\nload.var 603\nload.int 1\narith.add\n"
        "store.var 603\nload.var 603\nload.int 5\ncompare.lt\njump.iftrue l\nload.var 602\nload.var 601",
        // v := v OP x and v := x OP v on a number that v alone holds: each
        // operator, literals, another variable, v itself, a division by zero
        "load.number 2.5\nstore.var 601\nload.int 0\nstore.var 603\nl: load.var 601\nload.var 603\n"
        "arith.add\nstore.var 601\nload.var 601\nload.number -0.75\narith.sub\nstore.var 601\n"
        "load.var 601\nload.int 3\narith.mul\nstore.var 601\nload.var 601\nload.int 7\narith.div\n"
        "store.var 601\nload.var 603\nload.var 601\narith.add\nstore.var 601\nload.var 601\n"
        "load.var 601\narith.add\nstore.var 601\nload.var 603\nload.int 1\narith.add\nstore.var 603\n"
        "load.var 603\nload.int 6\ncompare.lt\njump.iftrue l\nload.var 601",
        "load.number -17.5\nstore.var 601\nload.var 601\nload.int 4\narith.mod\nstore.var 601\n"
        "load.number 9.25\nstore.var 602\nload.var 602\nload.int 0\narith.div\nstore.var 602\n"
        "load.number 3\nstore.var 604\nload.var 604\nload.int 2\narith.idiv\nstore.var 604\n"
        "load.var 601\nload.var 602\nload.var 604",
        // ... not on a number another variable holds too, nor with a string
        "load.number 1.5\nstore.var 601\nload.var 601\nstore.var 602\nload.var 601\nload.int 1\n"
        "arith.add\nstore.var 601\nload.lit five\nstore.var 603\nload.var 602\nload.var 603\n"
        "arith.add\nstore.var 602\nload.var 601\nload.var 602",
        // elements of arrays: summed in a loop past the last element, a
        // string element, the array in a program variable, indexes 0 and
        // 256, an element of a string
        "load.int 1\nstore.var 603\nf: load.var 603\nload.int 3\narith.mul\nload.var 603\nstore.elem 604\n"
        "load.var 603\nload.int 1\narith.add\nstore.var 603\nload.var 603\nload.int 10\ncompare.le\n"
        "jump.iftrue f\nload.int 0\nstore.var 601\nload.int 1\nstore.var 603\n"
        "s: load.var 603\nload.elem 604\nload.var 601\narith.add\nstore.var 601\nload.var 603\n"
        "load.int 1\narith.add\nstore.var 603\nload.var 603\nload.int 12\ncompare.le\njump.iftrue s\n"
        "load.var 601",
        "load.lit abc\nload.int 2\nstore.elem 5\nload.int 0\nstore.var 601\nl: load.int 2\nload.elem 5\n"
        "store.var 602\nload.int 1\nload.elem 5\nstore.var 603\nload.var 601\nload.int 1\narith.add\n"
        "store.var 601\nload.var 601\nload.int 3\ncompare.lt\njump.iftrue l\nload.var 602\nload.int 2\n"
        "load.elem 5",
        "load.int 7\nload.int 1\nstore.elem 604\nload.int 0\nload.elem 604",
        "load.int 7\nload.int 1\nstore.elem 604\nload.int 256\nload.elem 604",
        "load.lit abc\nstore.var 604\nload.int 1\nload.elem 604",
        // an operand fused with the arithmetic after it while values are
        // pending: a product that leaves the immediate range, then a number
        // as the operand
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 604\n"
        "l: load.var 601\nload.int 3\narith.mod\nload.var 604\narith.add\nstore.var 602\n"
        "load.var 601\nload.int 32767\narith.mul\nload.int 32767\narith.mul\nstore.var 604\n"
        "load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 5\ncompare.lt\n"
        "jump.iftrue l\nload.var 602",
        // a number literal pending when the trace meets a string or a null
        "load.lit five\nstore.var 602\nload.int 0\nstore.var 601\n"
        "l: load.number 12\nload.var 602\ncompare.gt\njump.iffalse n\nload.var 601\nload.int 1\n"
        "arith.add\nstore.var 603\nn: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\n"
        "load.int 6\ncompare.lt\njump.iftrue l\nload.var 603",
        "load.int 0\nstore.var 601\nl: load.var 601\nload.number 2\nload.var 604\narith.add\ncompare.lt\n"
        "store.var 603\nload.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 6\n"
        "compare.lt\njump.iftrue l\nload.var 603",
    };
    for (const char* program : programs) expectSameAsHandlers(std::string(kLiterals) + program);
}

// The instructions beside those the fast run executes go to their handlers:
// sub-operations just outside the ranges of arithmetic and compares, a
// string built-in that does not exist, the pushes of two integers.
TEST(FastPath, TheNeighboursOfThePlainCasesTakeTheirHandlers)
{
    const char* const programs[] = {
        "load.int 7\nload.int 2\narith.0",
        "load.int 7\nload.int 2\narith.7",
        "load.int 7\nload.int 2\ncompare.0",
        "load.int 7\nload.int 2\ncompare.7",
        "load.int 7\nload.int 2\nlogic.0",
        "load.int 7\nload.int 2\nlogic.4",
        "load.int -7\nnumfunc.0",
        "load.int -7\nload.int 0\nnumfunc.round\nload.null\ntypetest.blank",
        "load.int 7\nstore.var 601\nload.lit abc\nstrfunc.99",
        "load.int 7\nstore.var 601\nload.int2 3 4\njump.int2 5 6\nload.var 601\narith.add",
    };
    for (const char* program : programs) {
        const std::string code = std::string(kLiterals) + program;
        expectSameAsHandlers(code);
    }
    EXPECT_EQ(run(std::string(kLiterals) + programs[1]).message, msg::kUnknownOp);
}

// The largest immediate integer, 2^30 - 1, left on the stack.
constexpr const char* kLargest = "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.add\n"
                                 "load.int 32767\narith.add\n";

// A loop of `rounds` rounds over i (603) around `body`, at `label`.
std::string loop(const std::string& body, int rounds = 40, const std::string& label = "l")
{
    return "load.int 0\nstore.var 603\n" + label + ": " + body +
           "load.var 603\nload.int 1\narith.add\nstore.var 603\n" + "load.var 603\nload.int " +
           std::to_string(rounds) + "\ncompare.lt\njump.iftrue " + label + "\n";
}

// The program leaves the same values as with every instruction on its
// handler, and the heap as they leave it: the same blocks and free bytes,
// the next block made at the same place.
void expectSameHeapAsHandlers(const std::string& code)
{
    expectSameAsHandlers(code);
    const auto heap = [](const std::string& c) {
        Machine m(moduleSource(c + "\ncontrol.endblock", 4));
        m.run();
        const HeapCheck check = d70checkheap(m.rc);
        HeapStatus status = HeapStatus::ok;
        Handle h = d70alloc(m.rc, 5, BlockType::string, status);
        return std::to_string(check.usedBlocks) + " " + std::to_string(check.freeBlocks) + " " +
               std::to_string(check.freeBytes) + " " + std::to_string(h);
    };
    EXPECT_EQ(heap(code), heap(unfused(code))) << code;
}

// INDEX(text, SUBSTR(s, first, length), start) in a loop, its start pushed
// by Load.Int or Load.Var: the fast run gives what the
// handlers give, with the heap left as they leave it, also where the start
// or the string is no integer or string and where the string is held alone.
TEST(FastPath, ASubstringSearchedByIndexGivesWhatTheHandlersGive)
{
    const std::string literals = "words: .literal \"alpha beta  gamma delta \"\n"
                                 "text: .literal \"the delta of a gamma ray is beta and alpha\"\n";
    const auto search = [](const std::string& s, const std::string& start) {
        return "load.lit text\n" + s +
               "load.var 603\nload.int 4\narith.mod\nload.int 6\narith.mul\n"
               "load.int 1\narith.add\nload.int 5\nstrfunc.substr\n" +
               start + "strfunc.index\n";
    };
    const std::string sum = "load.var 601\narith.add\nstore.var 601\n";
    const std::string programs[] = {
        "load.int 0\nstore.var 601\n" + loop(search("load.lit words\n", "load.int 1\n") + sum),
        "load.int 0\nstore.var 601\nload.int 20\nstore.var 602\n" +
            loop(search("load.lit words\n", "load.var 602\n") + "store.var 604\n"),
        // a start that is null, a number, a string
        loop(search("load.lit words\n", "load.var 602\n") + "store.var 604\n", 4),
        "load.number 2\nstore.var 602\n" +
            loop(search("load.lit words\n", "load.var 602\n") + "store.var 604\n", 4),
        "load.lit words\nstore.var 602\n" +
            loop(search("load.lit words\n", "load.var 602\n") + "store.var 604\n", 4),
        // the string held alone (made by a concatenation), or not a string
        "load.int 0\nstore.var 601\n" +
            loop(search("load.lit words\nload.lit text\nstrfunc.concat\n", "load.int 1\n") + sum),
        loop(search("load.var 603\n", "load.int 1\n") + "store.var 604\n", 4),
        // the text not a string
        "load.int 0\nstore.var 601\n" +
            loop("load.var 603\nload.lit words\nload.int 1\nload.int 5\nstrfunc.substr\nload.int 1\n"
                 "strfunc.index\nstore.var 604\n",
                 4),
    };
    for (const std::string& program : programs) expectSameHeapAsHandlers(literals + program);
}

// x := SUBSTR(s, ...) in a loop: where x alone holds a string of as many
// words as the result, the fast run writes the result into x's block; the
// values are those of the handlers' new blocks, also where another variable
// shares x's block (which keeps its value), where the result's length
// changes its words, where x is the string cut, where the result is empty
// (null), where x holds no string, and for a program variable.
TEST(FastPath, ASubstringStoredOverAStringGivesWhatTheHandlersGive)
{
    const std::string literals = "words: .literal \"ABACEFGHIJ\"\n";
    const auto cut = [](const std::string& start, const std::string& length, int into) {
        return "load.lit words\n" + start + length + "strfunc.substr\nstore.var " + std::to_string(into) +
               "\n";
    };
    const std::string atI = "load.var 603\nload.int 5\narith.mod\nload.int 1\narith.add\n";
    const std::string programs[] = {
        loop(cut(atI, "load.int 1\n", 601)),
        loop(cut(atI, "load.int 3\n", 601)),
        // lengths of one and six bytes in turn
        loop(cut(atI, "load.var 603\nload.int 2\narith.mod\nload.int 5\narith.mul\nload.int 1\narith.add\n",
                 601)),
        // another variable holding x's block at every round
        loop("load.var 601\nstore.var 602\n" + cut(atI, "load.int 2\n", 601)),
        // x cut itself, after a first string
        cut("load.int 1\n", "load.int 8\n", 601) +
            loop("load.var 601\nload.int 2\nload.int 4\nstrfunc.substr\nstore.var 601\n", 6),
        // an empty result now and then
        loop(cut("load.var 603\n", "load.int 1\n", 601), 14),
        // x an integer, a number
        "load.int 7\nstore.var 601\n" + loop(cut(atI, "load.int 1\n", 601), 3),
        "load.number 7\nstore.var 601\n" + loop(cut(atI, "load.int 1\n", 601), 3),
        // a program variable
        loop(cut(atI, "load.int 1\n", 5)),
    };
    for (const std::string& program : programs) {
        expectSameAsHandlers(literals + program);
        Machine m(moduleSource(literals + program + "\ncontrol.endblock", 4));
        m.run();
        EXPECT_EQ(m.messageNumber(), 0) << program;
    }
}

// A search for strings among an array's strings, nested in a loop over the
// keys: neither body's trace gets past a string, so each is tried again only
// after a number of jumps back that doubles with each try. The two bodies
// keep their counts apart, the outer one's tries not starting the inner
// one's over; the results are the handlers'.
TEST(FastPath, NestedLoopsWhoseTracesLeaveKeepTheirTriesApart)
{
    // 601 the array of "a" || k for k = 1 to 8, 602 the key, 603 the key's
    // index, 604 the search's, 5 the sum of the places found.
    const std::string code = std::string("a: .literal \"a\"\n") + R"(
        load.int 1
        store.var 603
fill:   load.lit a
        load.var 603
        strfunc.concat
        load.var 603
        store.elem 601
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 8
        compare.le
        jump.iftrue fill
        load.int 0
        store.var 5
        load.int 0
        store.var 603
keys:   load.var 603
        load.int 8
        arith.mod
        load.int 1
        arith.add
        load.elem 601
        store.var 602
        load.int 1
        store.var 604
find:   load.var 604
        load.elem 601
        load.var 602
        compare.eq
        jump.iftrue found
        load.var 604
        load.int 1
        arith.add
        store.var 604
        jump.go find
found:  load.var 5
        load.var 604
        arith.add
        store.var 5
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 400
        compare.lt
        jump.iftrue keys)";
    expectSameAsHandlers(code);
    Machine m(moduleSource(code + "\ncontrol.endblock", 4));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    EXPECT_EQ(m.variable(5), "int:1800"); // 50 times 1 + 2 + ... + 8
    // Both bodies are waiting, each after several doubled waits.
    int waiting = 0;
    for (const CodeCache::LoopMemo& memo : m.rc.codeCache.loopMemos) {
        for (const CodeCache::LoopMemo::TraceDecision& d : memo.traces) {
            if (d.start != 0 && !d.untraced && d.nextSkips >= 16) ++waiting;
        }
    }
    EXPECT_EQ(waiting, 2);
}

// IF w = "apple" in a loop, w alternating between two words, and the other
// comparisons of strings held by variables and literals: the fast run gives
// what the handlers give, with the heap as they leave it, also where one side
// is no string (the handler converts it) or null, or both are one block.
TEST(FastPath, ComparedStringsGiveWhatTheHandlersGive)
{
    const std::string literals = "apple: .literal \"apple\"\npear: .literal \"pear\"\n"
                                 "padded: .literal \"apple  \"\nfive: .literal \"5\"\n";
    const std::string count = "load.var 601\nload.int 1\narith.add\nstore.var 601\n";
    const std::string pick =
        "load.var 603\nload.int 2\narith.mod\nload.int 0\ncompare.eq\njump.iffalse odd\n"
        "load.lit apple\nstore.var 602\njump.go test\nodd: load.lit pear\nstore.var 602\n";
    // The rounds in 40 where w (apple, pear in turn) compares true with
    // "apple", "apple  ", "pear" and w itself.
    struct Op {
        std::string name;
        int withApple, withPear, withItself;
    };
    std::vector<std::string> programs;
    for (const Op& op : {Op{"eq", 20, 20, 40}, Op{"ne", 20, 20, 0}, Op{"gt", 20, 0, 0}, Op{"ge", 40, 20, 40},
                         Op{"lt", 0, 20, 0}, Op{"le", 20, 40, 40}}) {
        for (const std::string right :
             {"load.lit apple\n", "load.lit padded\n", "load.lit pear\n", "load.var 602\n"}) {
            const std::string program =
                "load.int 0\nstore.var 601\n" + loop(pick + "test: load.var 602\n" + right + "compare." +
                                                     op.name + "\njump.iffalse next\n" + count + "next: ");
            Machine m(moduleSource(literals + program + "\ncontrol.endblock", 4));
            m.run();
            const int expected = right == "load.var 602\n"    ? op.withItself
                                 : right == "load.lit pear\n" ? op.withPear
                                                              : op.withApple;
            EXPECT_EQ(m.variable(601), "int:" + std::to_string(expected)) << op.name << " " << right;
            programs.push_back(program);
        }
    }
    // the left side no string (an integer, a number, null): the handler's conversion
    programs.push_back(loop("load.int 5\nload.lit five\ncompare.eq\nstore.var 604\n", 4));
    programs.push_back(loop("load.number 5\nload.lit five\ncompare.eq\nstore.var 604\n", 4));
    programs.push_back(loop("load.var 602\nload.lit five\ncompare.ne\nstore.var 604\n", 4));
    // a compare reached only from pass 30 on, and two variables' strings
    programs.push_back("load.int 0\nstore.var 601\nload.lit apple\nstore.var 602\n" +
                       loop("load.var 603\nload.int 30\ncompare.lt\njump.iftrue next\nload.var 602\n"
                            "load.lit padded\ncompare.eq\njump.iffalse next\n" +
                            count + "next: "));
    programs.push_back(
        "load.int 0\nstore.var 601\nload.lit pear\nstore.var 604\n" +
        loop(pick + "test: load.var 602\nload.var 604\ncompare.lt\njump.iffalse next\n" + count + "next: "));
    for (const std::string& program : programs) expectSameHeapAsHandlers(literals + program);
    EXPECT_EQ(run(literals + programs[programs.size() - 2]).variables.substr(0, 7), "int:10 ");
    EXPECT_EQ(run(literals + programs.back()).variables.substr(0, 7), "int:20 ");
}

// The two characters' strings of Load.Chars, made once by the loop: stored,
// compared (and jumped on) with a variable, blank-padded against a literal,
// and joined onto, which must leave the shared block as it is.
TEST(FastPath, TwoCharacterStringsGiveWhatTheHandlersGive)
{
    const std::string literals = "a: .literal \"A\"\n";
    const std::string count = "load.var 601\nload.int 1\narith.add\nstore.var 601\n";
    const std::string pick =
        "load.var 603\nload.int 2\narith.mod\nload.int 0\ncompare.eq\njump.iffalse odd\n"
        "load.chars \"AB\"\nstore.var 602\njump.go test\nodd: load.chars \"CD\"\nstore.var 602\n";
    const std::string matches =
        "load.int 0\nstore.var 601\n" +
        loop(pick + "test: load.var 602\nload.chars \"AB\"\ncompare.eq\njump.iffalse next\n" + count +
             "next: ");
    const std::string cases[] = {
        loop("load.chars \"AB\"\nstore.var 602\n"),
        matches,
        "load.chars \"A \"\nstore.var 602\n" + loop("load.var 602\nload.lit a\ncompare.eq\nstore.var 604\n"),
        "load.chars \"XY\"\nstore.var 602\n" +
            loop("load.chars \"XY\"\nstore.var 604\nload.var 602\nload.chars \"AB\"\nstrfunc.concat\n"
                 "store.var 602\n",
                 4),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(literals + code);
    EXPECT_EQ(run(literals + matches).variables.substr(0, 7), "int:20 ");
    // "A " made from the word's two bytes in their order equals "A".
    Machine m(moduleSource(literals + cases[2] + "\ncontrol.endblock", 4));
    m.run();
    EXPECT_EQ(m.variable(604), "int:0");
}

// v := a string literal in a loop trace: one more reference to the block
// the loop made, the old value's released; a literal on a path not taken
// yet, an old string held alone and literals the loop has not made.
TEST(FastPath, StringLiteralsStoredInALoopGiveWhatTheHandlersGive)
{
    const std::string odd = "load.var 603\nload.int 2\narith.mod\nload.int 1\ncompare.eq\njump.iffalse e\n";
    const std::string cases[] = {
        loop(odd + "load.chars \"AB\"\nstore.var 602\njump.go f\ne: load.lit abc\nstore.var 602\nf: "),
        // the other path only from pass 30 on
        loop("load.var 603\nload.int 30\ncompare.lt\njump.iffalse e\nload.chars \"AB\"\nstore.var 602\n"
             "jump.go f\ne: load.lit five\nstore.var 602\nload.lit five\nstore.var 604\nf: "),
        // over a string that only 602 holds, made again on every pass
        loop("load.lit abc\nload.lit abc\nstrfunc.concat\nstore.var 602\nload.chars \"AB\"\nstore.var 602\n"),
        // an empty literal, which the handler pushes
        "empty: .literal \"\"\n" + loop("load.lit empty\nstore.var 602\nload.chars \"AB\"\nstore.var 604\n"),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(std::string(kLiterals) + code);
}

// LENGTH of a variable in a loop trace: the string's bytes, 0 for null; a
// variable turning into an integer, a number or an array mid-loop takes
// the handler's conversion or count.
TEST(FastPath, LengthsInALoopGiveWhatTheHandlersGive)
{
    const std::string sum = "load.var 601\narith.add\nstore.var 601\n";
    const std::string turn = "load.var 603\nload.int 20\ncompare.eq\njump.iffalse k\n";
    const std::string cases[] = {
        "load.int 0\nstore.var 601\nload.lit abc\nstore.var 602\n" +
            loop("load.var 602\nstrfunc.length\n" + sum),
        "load.int 0\nstore.var 601\n" + loop("load.var 602\nstrfunc.length\n" + sum),
        // the string grows on each pass
        "load.int 0\nstore.var 601\nload.lit abc\nstore.var 602\n" +
            loop("load.var 602\nstrfunc.length\n" + sum +
                 "load.var 602\nload.lit five\nstrfunc.concat\n"
                 "store.var 602\n"),
        // turned into an integer, a number, an array on pass 20
        "load.int 0\nstore.var 601\nload.lit abc\nstore.var 602\n" +
            loop("load.var 602\nstrfunc.length\n" + sum + turn + "load.int 12345\nstore.var 602\nk: "),
        "load.int 0\nstore.var 601\nload.lit abc\nstore.var 602\n" +
            loop("load.var 602\nstrfunc.length\n" + sum + turn + "load.number 2.5\nstore.var 602\nk: "),
        "load.int 0\nstore.var 601\nload.lit abc\nstore.var 602\n" +
            loop("load.var 602\nstrfunc.length\n" + sum + turn +
                 "load.null\nstore.var 602\nload.int 1\nload.int 3\nstore.elem 602\nk: "),
        // a literal's length
        "load.int 0\nstore.var 601\n" + loop("load.int 123\nstrfunc.length\n" + sum),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(std::string(kLiterals) + code);
    EXPECT_EQ(run(std::string(kLiterals) + cases[0]).variables.substr(0, 8), "int:120 ");
}

// s := s || "xyz" and the other joins of strings and integers in a loop: the
// fast run gives what the handlers give, also where another variable shares
// s's block (which must keep its value), where s is the right part, where
// the result reaches the longest string, and where an operand is null or a
// number (the handler's conversion).
TEST(FastPath, JoinedStringsGiveWhatTheHandlersGive)
{
    const std::string literals = "xyz: .literal \"xyz\"\nk: .literal \"K\"\n";
    const std::string programs[] = {
        "load.lit xyz\nstore.var 601\n" + loop("load.lit xyz\nload.var 601\nstrfunc.concat\nstore.var 601\n"),
        "load.lit k\nstore.var 601\n" + loop("load.var 603\nload.var 601\nstrfunc.concat\nstore.var 601\n"),
        "load.lit k\nstore.var 601\n" + loop("load.var 601\nload.lit xyz\nstrfunc.concat\nstore.var 601\n"),
        // another variable holding s's block at every round, or now and then
        "load.lit xyz\nstore.var 601\n" +
            loop("load.var 601\nstore.var 602\nload.lit xyz\nload.var 601\nstrfunc.concat\nstore.var 601\n"),
        "load.lit xyz\nstore.var 601\n" + loop("load.var 603\nload.int 7\narith.mod\njump.iftrue j\n"
                                               "load.var 601\nstore.var 602\nj: load.var 603\nload.var 601\n"
                                               "strfunc.concat\nstore.var 601\n"),
        // stored elsewhere, or left on the stack for the next join
        "load.lit xyz\nstore.var 601\n" + loop("load.var 603\nload.var 601\nstrfunc.concat\nstore.var 602\n"),
        "load.lit xyz\nstore.var 601\n" +
            loop("load.lit k\nload.var 603\nload.var 601\nstrfunc.concat\nstrfunc.concat\nstore.var 601\n",
                 9),
        // up to the longest string and beyond
        "load.lit xyz\nstore.var 601\n" +
            loop("load.var 601\nload.var 601\nstrfunc.concat\nstore.var 601\n", 16),
        // null and a number
        loop("load.lit xyz\nload.var 601\nstrfunc.concat\nstore.var 602\n", 4),
        "load.number 2\nstore.var 601\n" +
            loop("load.lit xyz\nload.var 601\nstrfunc.concat\nstore.var 602\n", 4),
    };
    for (const std::string& program : programs) {
        expectSameAsHandlers(literals + program);
        Machine m(moduleSource(literals + program + "\ncontrol.endblock", 4));
        m.run();
        EXPECT_EQ(m.messageNumber(), 0) << program;
    }
}

// sum := sum + price * qty and price := price + 0.01 in a loop, and the
// other operators on numbers and integers: the fast run's arithmetic on
// numbers gives what the handlers give, also for results that are null and
// operands that are null or strings. (Where its blocks lie is the operator's
// test: v := v + x in place keeps v's block where the handlers make a new
// one.)
TEST(FastPath, ArithmeticOnNumbersGivesWhatTheHandlersGive)
{
    const std::string body = "load.var 603\nload.int 7\narith.mod\nload.int 1\narith.add\nstore.var 602\n"
                             "load.var 604\nload.var 602\narith.mul\nload.var 601\narith.add\nstore.var 601\n"
                             "load.var 604\nload.number 0.01\narith.add\nstore.var 604\n";
    const std::string programs[] = {
        "load.number 1.23\nstore.var 604\nload.number 0\nstore.var 601\n" + loop(body),
        "load.number 2.5\nstore.var 604\nload.int 3\nstore.var 601\n" +
            loop("load.var 604\nload.var 603\narith.div\nload.var 604\narith.sub\nstore.var 602\n"
                 "load.var 602\nload.number 0.5\narith.mod\nload.var 604\narith.mul\nstore.var 601\n",
                 6),
        // a null and a string operand, a division by zero, DIV
        "load.number 2.5\nstore.var 604\n" +
            loop("load.var 604\nload.var 601\narith.add\nstore.var 602\nload.lit five\nload.var 604\n"
                 "arith.mul\nstore.var 601\nload.var 604\nload.number 0\narith.div\nstore.var 602\n"
                 "load.var 604\nload.number 0.5\narith.idiv\nstore.var 602\n",
                 3),
        // the store after the arithmetic into a variable the frame does not have
        "load.number 1.5\nstore.var 604\nload.var 604\nload.int 2\narith.mul\nstore.var 650",
        "load.int 3\nstore.var 604\nload.var 604\nload.int 2\narith.mul\nstore.var 650",
    };
    for (const std::string& program : programs) expectSameAsHandlers(std::string(kLiterals) + program);
}

// An operand push followed by arithmetic or a compare on the stack's top.
TEST(FastPath, AnOperandTakenByTheInstructionAfterItGivesWhatTheHandlersGive)
{
    const char* const programs[] = {
        "load.int -7\nload.int 3\narith.mod\nload.int -7\nload.int 2\narith.idiv\nload.int 7\nload.int 2\n"
        "arith.div\nload.int 6\nload.int 3\narith.div",
        "load.int 7\nload.int 0\narith.mod",
        "load.int 7\nload.int 0\narith.idiv",
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.mul",
        "load.int 32767\nload.int 32767\narith.mul\nload.int 32767\narith.add\nload.int 32767\narith.add\n"
        "load.int 1\narith.add",
        "load.null\nload.int 1\narith.add\nload.null\nload.int 1\ncompare.ne\nload.int 3\nload.int "
        "3\ncompare.ge",
        "load.lit five\nload.int 1\narith.add\nload.lit five\nload.int 5\ncompare.eq",
        "load.int 3\nload.number 2\narith.add\nload.int 3\nload.number 2\ncompare.gt",
        "load.var 601\nload.var 602\narith.sub\nload.int 4\nstore.var 603\nload.int 9\nload.var "
        "603\narith.mul",
    };
    for (const char* program : programs) expectSameAsHandlers(std::string(kLiterals) + program);
}

// Loops whose variables hold numbers that nothing else holds: traced, the
// sums stay 64-bit values inside the trace and their blocks get the bytes of
// the last value whenever the trace leaves.
TEST(FastPath, WholeNumbersInLoopTracesGiveWhatTheHandlersGive)
{
    const std::string largest = kLargest;
    const std::string smallest = "load.int 0\n" + largest + "arith.sub\n";
    const std::string addI = "load.var 601\nload.var 603\narith.add\nstore.var 601\n";
    const std::string cases[] = {
        // out of the immediate range upwards and downwards
        largest + "load.int 20\narith.sub\nstore.var 601\n" + loop(addI),
        smallest + "load.int 20\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.var 603\narith.sub\nstore.var 601\n"),
        // a number back inside the immediate range stays a number
        largest + "load.int 10\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.int 1\narith.sub\nstore.var 601\n"),
        // 18 digits and then 19, positive and negative; a sum through zero
        "load.number 999999999999999980\nload.int 0\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.int 1\narith.add\nstore.var 601\n"),
        "load.number -999999999999999980\nload.int 0\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.int 1\narith.sub\nstore.var 601\n"),
        "load.number -20\nload.int 0\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.int 1\narith.add\nstore.var 601\n"),
        // the number on the right: x + v in place, x - v not
        largest + "load.int 1\narith.add\nstore.var 601\n" +
            loop("load.var 603\nload.var 601\narith.add\nstore.var 601\n"),
        largest + "load.int 1\narith.add\nstore.var 601\n" +
            loop("load.var 603\nload.var 601\narith.sub\nstore.var 601\n"),
        // a number shared by two variables, once and on every round
        largest + "load.int 5\narith.add\nstore.var 601\nload.var 601\nstore.var 602\n" + loop(addI),
        largest + "load.int 5\narith.add\nstore.var 601\n" + loop(addI + "load.var 601\nstore.var 602\n"),
        // null, a number that is no whole number, two numbers added
        loop(addI),
        "load.number 2.5\nload.int 0\narith.add\nstore.var 601\n" + loop(addI),
        largest + "load.int 5\narith.add\nstore.var 601\n" +
            loop("load.var 601\nload.var 601\narith.add\nstore.var 601\n", 5),
        // compares of numbers and integers, in the idiom and fused
        largest + "load.int 30\narith.add\nstore.var 602\n" + largest + "store.var 601\n" +
            "w: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.var 601\nload.var 602\n"
            "compare.lt\njump.iftrue w\n",
        largest + "load.int 20\narith.sub\nstore.var 601\n" +
            loop(addI + "load.var 603\nload.var 601\ncompare.lt\nstore.var 604\n"),
        // the trace left with a number pending, in the arithmetic and in a
        // branch taken once
        largest + "store.var 601\n" + loop(addI + "load.var 601\nload.int 7\narith.mod\nstore.var 604\n"),
        largest + "store.var 601\n" +
            loop(addI + "load.var 603\nload.int 25\ncompare.eq\njump.iffalse s\nload.var 601\n"
                        "store.var 602\ns: "),
        // loops that jump back on a compare with an operand, after two
        // pushes and their arithmetic, with a number literal compared
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 1\narith.add\nstore.var 601\nload.int 3\n"
        "load.var 601\nload.var 601\narith.mul\narith.sub\nload.int -90\ncompare.gt\njump.iftrue l\n",
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 2\narith.add\nstore.var 601\nload.var 601\n"
        "load.number 15\ncompare.le\njump.iftrue l\n",
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 2\narith.add\nstore.var 601\nload.number 15\n"
        "load.var 601\ncompare.ge\njump.iftrue l\n",
    };
    for (const std::string& code : cases) expectSameAsHandlers(code);
}

// Arithmetic of two operands compared with a third, its truth pushed or
// jumped on, NOT of compares, and AND and OR jumped on, inside loop traces:
// integers, a whole number or another number compared with, null, a sum
// that leaves the immediate range, a division by zero on one pass, a jump
// onto the compare: what the handlers give.
TEST(FastPath, ArithmeticComparedInLoopTracesGivesWhatTheHandlersGive)
{
    const std::string largest = kLargest;
    const std::string count = "load.var 604\nload.int 1\narith.add\nstore.var 604\ns: ";
    const auto jumpIf = [&](const std::string& a, const std::string& op, const std::string& b,
                            const std::string& compare, const std::string& c) {
        return "load.int 0\nstore.var 604\n" + loop(a + b + op + c + compare + "jump.iffalse s\n" + count);
    };
    const auto stored = [&](const std::string& a, const std::string& op, const std::string& b,
                            const std::string& compare, const std::string& c) {
        return loop(a + b + op + c + compare + "store.var 602\n");
    };
    // Counts in 604 the rounds on which NOT `compare` holds.
    const auto negated = [&](const std::string& compare) {
        return "load.int 0\nstore.var 604\n" + loop(compare + "logic.not\njump.iffalse s\n" + count);
    };
    const std::string i = "load.var 603\n";
    const std::string v1 = "load.var 601\n";
    const std::string v2 = "load.var 602\n";
    const std::string cases[] = {
        // integers, every compare, pushed and jumped on
        jumpIf(i, "arith.mod\n", "load.int 3\n", "compare.eq\n", "load.int 0\n"),
        jumpIf(i, "arith.mul\n", "load.int 3\n", "compare.gt\n", "load.int 50\n"),
        jumpIf(i, "arith.sub\n", "load.int 9\n", "compare.le\n", "load.int 4\n"),
        stored(i, "arith.add\n", "load.int 2\n", "compare.ne\n", "load.int 7\n"),
        stored(i, "arith.idiv\n", "load.int 4\n", "compare.ge\n", "load.int 5\n"),
        "load.int 6\nstore.var 601\n" + stored(i, "arith.mod\n", v1, "compare.lt\n", "load.int 3\n"),
        // compared with a whole number, and with a number that is none
        largest + "load.int 5\narith.add\nstore.var 602\n" + largest +
            "load.int 20\narith.sub\nstore.var 601\n" + jumpIf(v1, "arith.add\n", i, "compare.lt\n", v2),
        largest + "load.int 5\narith.add\nstore.var 601\n" + "load.int 9\nstore.var 602\n" +
            stored(i, "arith.add\n", v2, "compare.ge\n", v1),
        "load.number 12.5\nload.int 0\narith.add\nstore.var 601\n" +
            jumpIf(i, "arith.add\n", "load.int 1\n", "compare.gt\n", v1),
        // the sum leaves the immediate range half way
        largest + "load.int 20\narith.sub\nstore.var 601\n" +
            jumpIf(v1, "arith.add\n", i, "compare.gt\n", "load.int 0\n"),
        // a division by zero when i reaches 20
        "load.int 0\nstore.var 604\n" + loop("load.var 603\nload.int 20\narith.sub\nstore.var 601\nload.int "
                                             "100\nload.var 601\narith.idiv\n"
                                             "load.int 5\ncompare.eq\njump.iftrue s\n" +
                                             count),
        // null in an operand and in the operand compared with
        jumpIf("load.null\n", "arith.add\n", "load.int 1\n", "compare.eq\n", "load.int 1\n"),
        stored(i, "arith.add\n", "load.int 1\n", "compare.eq\n", "load.var 601\n"),
        // NOT of a compare of a variable and a whole number, and of null
        largest + "load.int 5\narith.add\nstore.var 602\n" +
            negated("load.var 603\nload.var 602\ncompare.lt\n"),
        largest + "load.int 5\narith.add\nstore.var 602\n" +
            negated("load.var 602\nload.var 603\ncompare.ge\n"),
        negated("load.var 601\nload.var 603\ncompare.ne\n"),
        // NOT NOT
        negated("load.var 603\nload.int 7\ncompare.lt\nlogic.not\n"),
        // a jump onto the compare, from a pass on which i is odd
        "load.int 0\nstore.var 604\n" +
            loop("load.var 603\nload.int 2\narith.mod\nk: load.int 0\ncompare.eq\njump.iftrue s\n"
                 "load.var 603\nload.int 3\ncompare.eq\njump.iftrue k\ns: "),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(code);
    // NOT of each compare, of two operands (i with 20, which it equals on
    // one round), of the top two (2 i with 20), of the top and an operand
    // (-i with -10) and of an arithmetic and an operand (i MOD 4 with 2).
    for (const char* compare : {"eq", "ne", "gt", "ge", "lt", "le"}) {
        const std::string c = std::string("compare.") + compare + "\n";
        expectSameHeapAsHandlers(negated("load.var 603\nload.int 20\n" + c));
        expectSameHeapAsHandlers("load.int 20\nstore.var 602\n" +
                                 negated("load.var 603\nload.int 2\narith.mul\nload.var 602\nload.int "
                                         "0\narith.add\n" +
                                         c));
        expectSameHeapAsHandlers(negated("load.var 603\nnumfunc.neg\nload.int -10\n" + c));
        expectSameHeapAsHandlers(negated("load.var 603\nload.int 4\narith.mod\nload.int 2\n" + c));
    }
    // AND and OR of compares, of integers (0 is true) and of null that
    // comes and goes, jumped on when true and when false; 601 is null on
    // the rounds where i MOD 4 = 1.
    const std::string maybeNull =
        "load.null\nstore.var 601\nload.var 603\nload.int 4\narith.mod\nload.int 1\n"
        "compare.eq\njump.iftrue m\nload.var 603\nstore.var 601\nm: ";
    for (const char* logic : {"logic.and\n", "logic.or\n"}) {
        for (const char* jump : {"jump.iffalse s\n", "jump.iftrue s\n"}) {
            const std::string tail = std::string(logic) + jump + count;
            expectSameHeapAsHandlers("load.int 0\nstore.var 604\n" +
                                     loop("load.var 603\nload.int 3\narith.mod\nload.int 0\ncompare.eq\n"
                                          "load.var 603\nload.int 20\ncompare.lt\n" +
                                          tail));
            expectSameHeapAsHandlers(
                "load.int 0\nstore.var 604\n" +
                loop(maybeNull + "load.var 601\nload.var 603\nload.int 2\narith.mod\n" + tail));
        }
    }
    // i MOD 3 = 0 holds for 14 of the 40 rounds.
    EXPECT_EQ(run(jumpIf(i, "arith.mod\n", "load.int 3\n", "compare.eq\n", "load.int 0\n")).variables,
              "null null int:40 int:14 null ");
}

// v := a of strings, dictionaries and numbers inside loop traces: the
// values, and the heap once the variables are set to integers after the
// loop (so that a reference counted wrong leaves a block or frees one
// early), are what the handlers give.
TEST(FastPath, BlocksMovedInLoopTracesGiveWhatTheHandlersGive)
{
    const std::string text = "load.lit t\nstore.var 601\n";
    // A string that only 602 holds, made by a concatenation.
    const std::string own = "load.lit t\nload.lit t\nstrfunc.concat\nstore.var 602\n";
    const std::string clear =
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 602\nload.int 0\nstore.var 604\n";
    const std::string move = "load.var 601\nstore.var 602\n";
    const std::string cases[] = {
        // shared on every pass; over a block only 602 held; onto itself
        text + loop(move),
        text + own + loop(move),
        text + loop("load.var 601\nstore.var 601\n"),
        // a block replaced by an integer and back on every pass
        text + loop(move + "load.int 5\nstore.var 602\n"),
        // null over a string, a string over null
        text + loop("load.var 604\nstore.var 602\n" + move),
        // a dictionary, whose store copies it
        text + "load.ref 604\nsyscall.dict 1 1\n" + loop("load.var 604\nstore.var 602\n"),
        // a number that only its variable holds, moved and moved onto
        std::string(kLargest) + "load.int 9\narith.add\nstore.var 601\n" +
            loop(move + "load.var 601\nload.int 1\narith.add\nstore.var 601\n"),
        std::string(kLargest) + "load.int 9\narith.add\nstore.var 602\n" + text + loop(move),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers("t: .literal \"text\"\n" + code + clear);
}

// NOT, AND and OR of compares, integers, null, strings and numbers, and
// compares whose truth is kept, in straight code and in loops that a trace
// takes (or gives up on for a number or string operand): the values and the
// heap are what the handlers give.
TEST(FastPath, TruthValuesCombinedGiveWhatTheHandlersGive)
{
    const std::string lessThan = "load.int 1\nload.int 2\ncompare.lt\n";
    const std::string notLess = "load.int 3\nload.int 2\ncompare.lt\n";
    const std::string both = "load.var 603\nload.int 3\narith.mod\nload.int 0\ncompare.eq\n"
                             "load.var 603\nload.int 5\narith.mod\nload.int 0\ncompare.eq\n";
    const std::string count = "load.var 601\nload.int 1\narith.add\nstore.var 601\ns: ";
    const std::string cases[] = {
        // compares, integers (0 is true) and null
        lessThan + notLess + "logic.and\nstore.var 601\n" + lessThan + notLess + "logic.or\nstore.var 602\n" +
            notLess + "logic.not\nstore.var 603\n",
        "load.int 0\nload.int 5\nlogic.and\nstore.var 601\nload.null\nlogic.not\nstore.var 602\n"
        "load.null\nload.int 7\nlogic.or\nstore.var 603\nload.null\nload.int 7\nlogic.and\nstore.var 604\n",
        // blocks: strings and a number, released by the handlers
        "load.lit abc\nload.int 1\nlogic.and\nstore.var 601\nload.lit abc\nlogic.not\nstore.var 602\n"
        "load.number 2.5\nload.null\nlogic.or\nstore.var 603\n",
        // too few values above the frame's slots
        "load.int 1\nstore.var 601\nlogic.and\nstore.var 602\n",
        // loops: AND jumped on, OR stored, NOT of an integer and of null
        "load.int 0\nstore.var 601\n" + loop(both + "logic.and\njump.iffalse s\n" + count),
        loop(both + "logic.or\nstore.var 602\n"),
        loop("load.var 603\nload.int 2\narith.mod\nlogic.not\nstore.var 602\nload.var 604\nlogic.not\n"
             "store.var 601\n"),
        // compares stored, of integers, of a number and an integer, with null
        loop("load.var 603\nload.int 7\ncompare.lt\nstore.var 602\n"),
        std::string(kLargest) + "load.int 5\narith.add\nstore.var 601\n" +
            loop("load.var 603\nload.var 601\ncompare.lt\nstore.var 602\nload.var 601\nload.var "
                 "603\ncompare.le\n"
                 "store.var 604\n"),
        loop("load.var 604\nload.var 603\ncompare.lt\nstore.var 602\n"),
        // a number literal and a variable that comes to hold a string
        loop("load.number 2.5\nload.var 603\nlogic.and\nstore.var 602\n"),
        loop("load.var 603\nload.int 20\ncompare.eq\njump.iffalse k\nload.lit abc\nstore.var 604\n"
             "k: load.var 604\nload.var 603\nlogic.or\nstore.var 602\n"),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(std::string(kLiterals) + code);
    // AND of the two compares holds for i = 0, 15 and 30 of the 40 rounds.
    EXPECT_EQ(run("load.int 0\nstore.var 601\n" + loop(both + "logic.and\njump.iffalse s\n" + count))
                  .variables.substr(0, 6),
              "int:3 ");
}

// TRUE and NULL, IS NULL, the negation, the copy of the top and the jumps of
// the control group, in straight code (each one against its handler) and in
// loops that a trace takes: the values and the heap are what the handlers
// give, also for blocks and numbers, which the handlers take.
TEST(FastPath, ConstantsNullTestsNegationsCopiesAndControlJumpsGiveWhatTheHandlersGive)
{
    const std::string largest = kLargest;
    const std::string smallest = "load.int 0\n" + largest + "arith.sub\nload.int 1\narith.sub\n";
    // A string that only 604 holds, and the end that sets the variables to
    // integers (so that a reference counted wrong leaves a block or frees
    // one early).
    const std::string alone = "load.lit abc\nload.lit abc\nstrfunc.concat\nstore.var 604\n";
    const std::string clear =
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 602\nload.int 0\nstore.var 603\nload.int 0\n"
        "store.var 604\n";
    const std::string cases[] = {
        "load.true\nstore.var 601\nload.null\nstore.var 602\nload.true\nload.int 0\ncompare.eq\nstore.var "
        "603\n",
        // IS NULL of null, an integer, a string held by a variable as well
        // and one held by the stack alone
        "load.null\ntypetest.null\nstore.var 601\nload.int 0\ntypetest.null\nstore.var 602\n" + alone +
            "load.var 604\ntypetest.null\nstore.var 603\n",
        alone + "load.var 604\nload.int 0\nstore.var 604\ntypetest.null\nstore.var 603\n",
        // negations: of integers at both ends of their range, null, numbers
        "load.int 5\nnumfunc.neg\nstore.var 601\nload.null\nnumfunc.neg\nstore.var 602\n" + largest +
            "numfunc.neg\nstore.var 603\n" + smallest + "numfunc.neg\nstore.var 604\n",
        // absolute values of the same
        "load.int -5\nnumfunc.abs\nstore.var 601\nload.null\nnumfunc.abs\nstore.var 602\n" + largest +
            "numfunc.abs\nstore.var 603\n" + smallest + "numfunc.abs\nstore.var 604\n",
        "load.int 5\nnumfunc.abs\nstore.var 601\nload.number -2.5\nnumfunc.abs\nstore.var 602\n" + smallest +
            "load.int 1\narith.add\nnumfunc.abs\nstore.var 603\n",
        "load.number 2.5\nnumfunc.neg\nstore.var 601\n" + largest +
            "load.int 1\narith.add\nnumfunc.neg\n"
            "store.var 602\n",
        // copies of an integer and of a string, stored twice, then cleared
        "load.int 7\nstore.dup\narith.add\nstore.var 601\n" + alone +
            "load.var 604\nstore.dup\nstore.var 602\nstore.var 603\n" + clear,
        // the control group's jumps, taken and not
        "load.int 1\nload.int 2\ncompare.lt\ncontrol.iffalse x\nload.int 5\nstore.var 601\n"
        "x: load.int 3\nload.int 2\ncompare.lt\ncontrol.iftrue y\nload.int 6\nstore.var 602\n"
        "y: control.jump z\nload.int 7\nstore.var 603\nz: load.int 8\nstore.var 604\n",
        // loops: constants stored, a null test jumped on, negations and
        // copies on the trace's stack summed, jumps of the control group
        loop("load.true\nstore.var 601\nload.null\nstore.var 602\nload.int 3\nstore.var 604\njump.null\n"
             "store.var 604\n"),
        "load.int 0\nstore.var 601\n" +
            loop("load.var 602\ntypetest.null\njump.iffalse s\nload.var 601\nload.int 1\narith.add\n"
                 "store.var 601\ns: load.var 603\nload.int 30\ncompare.eq\njump.iffalse t\nload.int 1\n"
                 "store.var 602\nt: "),
        "load.int 0\nstore.var 601\nload.int 0\nstore.var 602\n" +
            loop("load.var 603\nnumfunc.neg\nstore.dup\narith.mul\nload.var 601\narith.add\nstore.var 601\n"
                 "load.var 603\nnumfunc.neg\nload.var 602\narith.add\nstore.var 602\nload.var 604\n"
                 "numfunc.neg\nstore.var 604\n"),
        // absolute values of i - 20 summed on a trace's stack
        "load.int 0\nstore.var 601\n" + loop("load.var 603\nload.int 20\narith.sub\nnumfunc.abs\nload.var "
                                             "601\narith.add\nstore.var 601\n"),
        "load.int 0\nstore.var 601\nl: load.var 601\nload.int 3\narith.mod\nload.int 0\ncompare.eq\n"
        "control.iffalse s\nload.var 602\nload.int 1\narith.add\nstore.var 602\ns: load.var 601\n"
        "load.int 1\narith.add\nstore.var 601\nload.var 601\nload.int 40\ncompare.lt\ncontrol.iftrue l\n",
        // a string whose null test and negation the handlers take
        alone + loop("load.var 604\ntypetest.null\nstore.var 601\n") + clear,
        "load.lit five\nstore.var 604\n" + loop("load.var 604\nnumfunc.neg\nstore.var 601\n"),
        "load.lit five\nstore.var 604\n" + loop("load.var 604\nnumfunc.abs\nstore.var 601\n"),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(std::string(kLiterals) + code);
}

// a[k] := v in the fast run where the array has element k and v is no handle
// block: the elements, their reference counts and the heap as the handlers
// leave them, also where the handler grows, copies, converts or drops.
TEST(FastPath, ElementStoresGiveWhatTheHandlersGive)
{
    // 604 (a frame slot) and 5 (a program variable) hold arrays of 40, and
    // 602 shares 5's; the loops store into them, i (603) from 0 to 39.
    const std::string arrays = "load.int 0\nstore.var 601\n" +
                               loop("load.var 603\nload.var 603\nload.int 1\narith.add\nstore.elem 604\n"
                                    "load.var 603\nload.var 603\nload.int 1\narith.add\nstore.elem 5\n") +
                               "load.var 5\nstore.var 602\n";
    const std::string at = "load.var 603\nload.int 1\narith.add\n"; // the index i + 1
    const std::string alone = "load.lit abc\nload.lit abc\nstrfunc.concat\n";
    const std::string cases[] = {
        // integers, null, a shared literal, a string held alone, numbers
        arrays + loop("load.var 603\nload.int 3\narith.mul\n" + at + "store.elem 604\nload.null\n" + at +
                          "store.elem 5\n",
                      40, "m"),
        arrays + loop("load.lit abc\n" + at + "store.elem 604\n" + alone + at + "store.elem 5\n", 40, "m") +
            loop("load.var 603\n" + at + "store.elem 5\n", 40, "n"),
        arrays + loop("load.number 2.5\n" + at + "store.elem 604\n", 40, "m") + "load.int 0\nstore.var 604\n",
        arrays + loop("load.number 4\n" + at + "store.elem 604\n", 40, "m"),
        // the array itself and another array: the handler copies or stores
        arrays + "load.var 604\nload.int 3\nstore.elem 604\nload.var 5\nload.int 4\nstore.elem 604\n",
        // indexes the handler converts, refuses or grows the array for
        arrays + "load.int 7\nload.number 2.0\nstore.elem 604\n",
        arrays + "load.int 7\nload.int 0\nstore.elem 604\n",
        arrays + "load.int 7\nload.null\nstore.elem 604\n",
        arrays + "load.int 7\nload.int 256\nstore.elem 604\n",
        arrays + loop("load.var 603\nload.var 603\nload.int 41\narith.add\nstore.elem 604\n", 40, "m"),
        // loads up to one past the last element, which is null
        arrays + loop("load.var 603\nload.int 2\narith.add\nload.elem 604\nstore.var 601\n", 40, "m"),
        // (an array grows to 16 elements, then 32)
        "load.int 7\nload.int 1\nstore.elem 604\nload.int 17\nload.elem 604\nstore.var 601\n"
        "load.int 7\nload.int 20\nstore.elem 5\nload.int 33\nload.elem 5\nstore.var 602\n",
        // variables that hold no array
        "load.lit abc\nstore.var 604\n" + loop("load.var 603\n" + at + "store.elem 604\n"),
        loop("load.var 603\n" + at + "store.elem 601\n"),
    };
    for (const std::string& code : cases) expectSameHeapAsHandlers(std::string(kLiterals) + code);
}

// a[k] := a[k] op x in a loop: where the element holds a number that
// nothing else holds, the result goes into its block; the values are those
// of the handlers' new blocks, also where another variable shares the
// element or the array, where the store's index or array is another, and
// where the element or x is no number or the division fails.
TEST(FastPath, ElementAssignmentsGiveWhatTheHandlersGive)
{
    // 604 holds five numbers that it alone holds; 602 := i MOD 5 + 1.
    std::string numbers;
    for (int j = 1; j <= 5; ++j) {
        numbers += "load.number 2.5\nload.int " + std::to_string(j) + "\narith.add\nload.int " +
                   std::to_string(j) + "\nstore.elem 604\n";
    }
    // or five whole numbers past the integers
    std::string wholes;
    for (int j = 1; j <= 5; ++j) {
        wholes += "load.number 1073741824\nload.int " + std::to_string(j) + "\narith.add\nload.int " +
                  std::to_string(j) + "\nstore.elem 604\n";
    }
    const std::string k = "load.var 603\nload.int 5\narith.mod\nload.int 1\narith.add\nstore.var 602\n";
    const auto assign = [](const std::string& index, const std::string& x, const std::string& arith,
                           const std::string& again, const std::string& array = "604") {
        return index + "\nload.elem 604\n" + x + "\narith." + arith + "\n" + again + "\nstore.elem " + array +
               "\n";
    };
    const std::string cases[] = {
        // each arithmetic, x an integer, a number literal or a variable
        numbers + loop(k + assign("load.var 602", "load.var 603", "add", "load.var 602")),
        numbers + loop(k + assign("load.var 602", "load.number 0.01", "add", "load.var 602")),
        numbers + loop(k + assign("load.int 2", "load.int 3", "sub", "load.int 2")),
        numbers + loop(assign("load.int 4", "load.number -1.5", "mul", "load.int 4"), 12),
        numbers + loop(k + assign("load.var 602", "load.int 3", "div", "load.var 602"), 12),
        numbers + "load.number 0.75\nload.int 1\narith.add\nstore.var 601\n" +
            loop(k + assign("load.var 602", "load.var 601", "mod", "load.var 602")),
        // the element's value goes to 0 and past 18 digits
        numbers + loop(assign("load.int 1", "load.number 3.5", "sub", "load.int 1"), 3),
        numbers + loop(assign("load.int 5", "load.number 12345678901234", "mul", "load.int 5"), 3),
        // the same index from a variable and from a literal
        numbers + "load.int 2\nstore.var 601\n" +
            loop(assign("load.int 2", "load.int 7", "add", "load.var 601")),
        // another index or another array in the store
        numbers + loop(k + assign("load.var 602", "load.int 1", "add", "load.int 3")),
        numbers + loop(assign("load.int 2", "load.int 1", "add", "load.int 2", "5")),
        // another variable shares the element, or the array
        numbers + "load.int 3\nload.elem 604\nstore.var 601\n" +
            loop(assign("load.int 3", "load.int 1", "add", "load.int 3")),
        numbers + "load.var 604\nstore.var 5\n" +
            loop(k + assign("load.var 602", "load.int 1", "sub", "load.var 602")),
        // an element or x that is no number, a division by zero
        numbers + "load.lit abc\nload.int 2\nstore.elem 604\nload.null\nload.int 3\nstore.elem 604\n" +
            loop(k + assign("load.var 602", "load.int 1", "add", "load.var 602")),
        numbers + loop(k + assign("load.var 602", "load.lit five", "add", "load.var 602")),
        numbers + loop(k + assign("load.var 602", "load.var 604", "add", "load.var 602")),
        numbers + loop(k + assign("load.var 602", "load.int 0", "div", "load.var 602")),
        // elements that stay integers
        loop(k + assign("load.var 602", "load.var 603", "add", "load.var 602")),
        loop(k + assign("load.var 602", "load.var 603", "add", "load.var 602")) +
            loop(k + assign("load.var 602", "load.int 7", "mod", "load.var 602"), 12, "m") +
            loop(k + assign("load.var 602", "load.int 2", "idiv", "load.var 602"), 12, "n"),
        // whole numbers, which loop traces add integers to in place, up to a
        // sum of 0 and across the integers' end
        wholes + loop(k + assign("load.var 602", "load.var 603", "add", "load.var 602")),
        wholes + loop(assign("load.int 2", "load.int 3", "sub", "load.int 2")),
        wholes + loop(k + assign("load.var 602", "load.int 1", "add", "load.int 3")),
        loop(k + assign("load.var 602", "load.var 603", "add", "load.int 3")),
        wholes + "load.int 3\nload.elem 604\nstore.var 601\n" +
            loop("load.var 603\nload.int 2\ncompare.gt\njump.iffalse skip\n" +
                 assign("load.int 3", "load.int 1", "add", "load.int 3") + "skip: "),
        wholes + loop(assign("load.int 2", "load.int 3", "mul", "load.int 2"), 3),
        "load.number 20\nload.int 0\narith.add\nload.int 1\nstore.elem 604\n" +
            loop(assign("load.int 1", "load.int 1", "sub", "load.int 1")),
        std::string(kLargest) + "load.int 20\narith.sub\nload.int 1\nstore.elem 604\n" +
            loop(assign("load.int 1", "load.int 1", "add", "load.int 1")),
        // an array in a program variable
        "load.var 604\nload.int 1\nstore.elem 5\n" + wholes + "load.var 604\nstore.var 5\n" +
            loop(k + "load.var 602\nload.elem 5\nload.var 603\narith.add\nload.var 602\nstore.elem 5\n"),
    };
    for (const std::string& code : cases) expectSameAsHandlers(std::string(kLiterals) + code);
}

// A procedure's loop stores into the elements of a slice of the caller's
// array, passed by reference: the stores go into the array's elements.
TEST(FastPath, ElementStoresIntoASliceReachItsArray)
{
    Machine m(R"(
.module T P MAIN
.frame 1
        load.int 0
        load.int 8
        store.elem 601          ; 601: an array of at least 8 elements
        load.int 1
        call.begin
        load.int 6
        load.int 3
        load.refrange 601       ; its elements 3 to 6
        call.argref
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "FILL"
.module T P FILL
.params 1
.frame 2
        load.int 1
        store.var 602
l:      load.var 602            ; p[k] := k * 10
        load.int 10
        arith.mul
        load.var 602
        store.elem 601
        load.var 602
        load.int 1
        arith.add
        store.var 602
        load.var 602
        load.int 4
        compare.le
        jump.iftrue l
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    std::string elements;
    for (int i = 1; i <= 8; ++i) elements += m.variable(601, i) + " ";
    EXPECT_EQ(elements, "null null int:10 int:20 int:30 int:40 null int:0 ");
    EXPECT_TRUE(m.heapSound());
}

TEST(FastPath, AnAdditionLeavingTheImmediateRangeGivesANumber)
{
    Machine m(moduleSource(R"(
        load.int 32767
        load.int 32767
        arith.mul
        load.int 32767
        arith.add
        load.int 32767
        arith.add
        store.var 601       ; 1073741823, the largest immediate integer
        load.var 601
        load.int 1
        arith.add
        store.var 602
        control.endblock
)"));
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:1073741823");
    EXPECT_EQ(m.variable(602).rfind("num:", 0), 0u) << m.variable(602);
}

TEST(FastPath, StoresOverBlocksReleaseThem)
{
    Machine m(moduleSource(R"(
abc:    .literal "abc"
        load.lit abc
        store.var 601
        load.int 1
        store.var 601
        load.lit abc
        load.int 1
        store.var 602
        store.var 602
        load.int 0
        store.var 602
        control.endblock
)"));
    const std::int32_t before = m.blocksInUse();
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:1");
    EXPECT_EQ(m.variable(602), "int:0");
    EXPECT_EQ(m.blocksInUse(), before + 1); // the program-variable array
}

TEST(FastPath, ANumberLiteralIsMadeOnceAndKeepsItsValue)
{
    // x := 1.5 and x := x + 0.25 on every pass: the literal's block is
    // shared by its pushes, never changed by the arithmetic on it, and
    // released when the loop ends.
    Machine m(moduleSource(R"(
        load.int 0
        store.var 603
l:      load.number 1.5
        store.var 601
        load.var 601
        load.number 0.25
        arith.add
        store.var 602
        load.number 1.5
        load.number 0.25
        arith.add
        store.var 604
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 4
        compare.lt
        jump.iftrue l
        control.endblock
)"));
    Machine expected(moduleSource("load.number 1.5\nload.number 1.75\ncontrol.endblock"));
    expected.run();
    const std::vector<std::string> values = expected.stackValues();
    ASSERT_EQ(values.size(), 2u);
    const std::int32_t before = m.blocksInUse();
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), values[0]);
    EXPECT_EQ(m.variable(602), values[1]);
    EXPECT_EQ(m.variable(604), values[1]);
    // The program-variable array and the three numbers of the variables.
    EXPECT_EQ(m.blocksInUse(), before + 4);
}

TEST(FastPath, AStringLiteralIsMadeOnceAndNeverChangedThroughAPushedCopy)
{
    // On every pass x := "abc" and z := "abc", each then changed where it
    // lies by APPEND, and y := UPPER(x): the literal's block, shared by its
    // pushes, keeps its value.
    Machine m(moduleSource(R"(
abc:    .literal "abc"
xyz:    .literal "xyz"
        load.int 0
        store.var 603
l:      load.lit abc
        store.var 601
        load.lit xyz
        load.ref 601
        strfunc.append
        load.var 601
        strfunc.upper
        store.var 602
        load.lit abc
        store.var 604
        load.lit xyz
        load.ref 604
        strfunc.append
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 3
        compare.lt
        jump.iftrue l
        load.lit abc
        load.lit xyz
        control.endblock
)"));
    const std::int32_t before = m.blocksInUse();
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "str:abcxyz");
    EXPECT_EQ(m.variable(602), "str:ABCXYZ");
    EXPECT_EQ(m.variable(604), "str:abcxyz");
    const std::vector<std::string> values = m.stackValues();
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[values.size() - 2], "str:abc");
    EXPECT_EQ(values.back(), "str:xyz");
    // The program-variable array, three variables and the two pushed
    // literals: the loop's own references are gone.
    EXPECT_EQ(m.blocksInUse(), before + 6);
    EXPECT_TRUE(m.heapSound());
}

TEST(FastPath, ATooLongLoopIsInterruptedInsideTheIdioms)
{
    // Without an interrupt this loop runs for about 2^30 rounds.
    Machine m(moduleSource(R"(
        load.int 0
        store.var 601
l:      load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 32767
        load.int 32767
        arith.mul
        compare.lt
        jump.iftrue l
        control.endblock
)"));
    m.runInterrupted();
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
}

TEST(FastPath, NumbersBelowFrameSlotZeroAreNoVariables)
{
    // 599 is slot 0; below it lie the caller's values and the stack's own words.
    for (const char* code : {"load.var 597", "load.var 598", "load.int 1\nstore.var 597",
                             "load.var 597\nload.int 1\narith.add\nstore.var 601"}) {
        Machine m(moduleSource(std::string(code) + "\ncontrol.endblock"));
        m.run();
        EXPECT_EQ(m.messageNumber(), msg::kIndexOutside) << code;
    }
}

TEST(FastPath, ALoopOfIdiomsAloneIsInterrupted)
{
    // Without an interrupt this loop runs for about 2^30 rounds.
    Machine m(moduleSource(R"(
        load.int 32767
        load.int 32767
        arith.mul
        store.var 602
        load.int 0
        store.var 601
l:      load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.var 602
        compare.lt
        jump.iftrue l
        control.endblock
)"));
    m.runInterrupted();
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    EXPECT_NE(m.variable(601), "int:1073676289");
}

// The value of a positive whole number shown as num:<20 hexadecimal digits>.
std::int64_t positiveWhole(const std::string& shown)
{
    const std::string hex = shown.substr(4);
    const int digitsBeforePoint = std::stoi(hex.substr(0, 2), nullptr, 16) - 0xC0;
    return std::stoll(hex.substr(2, static_cast<std::size_t>(digitsBeforePoint)));
}

TEST(FastPath, AnInterruptedTraceLeavesItsNumbersWritten)
{
    // s counts on from 2^30 as a number beside i; without an interrupt this
    // loop runs for about 2^30 rounds.
    Machine m(moduleSource(std::string(kLargest) + R"(
        load.int 1
        arith.add
        store.var 601
        load.int 0
        store.var 603
l:      load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 32767
        load.int 32767
        arith.mul
        compare.lt
        jump.iftrue l
        control.endblock
)"));
    m.runInterrupted();
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    const std::string i = m.variable(603);
    ASSERT_EQ(i.rfind("int:", 0), 0u) << i;
    ASSERT_EQ(m.variable(601).rfind("num:", 0), 0u) << m.variable(601);
    EXPECT_EQ(positiveWhole(m.variable(601)), 1073741824 + std::stoll(i.substr(4)));
    EXPECT_TRUE(m.heapSound());
}

// Instructions that take their handlers (numbers that are not integers,
// strings, drops, pushes of null, logic) between plain cases run inside the
// fast run; they give what they give through the loop, and an error a
// handler raises ends the run right there.
TEST(FastPath, HandlersBetweenPlainCasesGiveTheirResults)
{
    struct Case {
        std::string code;
        const char* stack;
        const char* variables; // 601 602 603 604 5
        std::int32_t message;
    };
    const Case cases[] = {
        // a sum of a number literal in a counting loop
        {"load.number 0\nstore.var 602\nload.int 0\nstore.var 601\nl: load.var 602\nload.number "
         "0.25\narith.add\nstore.var 602\nload.var 601\nload.int 1\narith.add\nstore.var 601\nload.var "
         "601\nload.int 10\ncompare.lt\njump.iftrue l\nload.var 602",
         "num:C1250000000000000000", "int:10 num:C1250000000000000000 null null null ", 0},
        // strings cut, joined and compared between integer steps
        {std::string(kLiterals) + ("load.lit abc\nload.int 2\nload.int 1\nstrfunc.substr\nload.lit "
                                   "five\nstrfunc.concat\nstore.var 603\nload.var 603\nload.lit "
                                   "abc\ncompare.lt\njump.iffalse t\nload.int 1\nt: load.int 2"),
         "int:1 int:2", "null null str:5b null null ", 0},
        // drops, duplicates and pushes of null between plain cases
        {"load.int 4\nstore.dup\narith.add\njump.null\nstore.drop\nstore.var 601\nload.var 601\nload.int "
         "1\narith.sub\nstore.var 602",
         "", "int:8 int:7 null null null ", 0},
        // a string that holds no number gives null
        {std::string(kLiterals) + ("load.int 1\nstore.var 601\nload.lit abc\nload.int 1\narith.add\n"
                                   "store.var 602\nload.int 7\nstore.var 603"),
         "", "int:1 null int:7 null null ", 0},
        // an error in the middle: what follows it does not run
        {"load.int 1\nstore.var 601\nload.int 0\nload.elem 601\nstore.var 602\nload.int 7\nstore.var 603", "",
         "int:1 null null null null ", msg::kBadIndex},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.code);
        EXPECT_EQ(o.stack, c.stack) << c.code;
        EXPECT_EQ(o.variables, c.variables) << c.code;
        EXPECT_EQ(o.message, c.message) << c.code;
    }
}

// A WHENEVER left pending is raised after the first handler that runs, here
// one inside the fast run: a fatal SQL code ends the run right after it.
TEST(FastPath, AWheneverPendingIsRaisedRightAfterTheHandler)
{
    Machine m(moduleSource("load.int 1\nstore.var 601\nload.number 1.5\nstore.var 602\nload.int 3\nstore.var "
                           "603\ncontrol.endblock"));
    m.rc.wheneverKinds = 0;
    m.rc.sqlCode = -8000;
    m.rc.pendingWhenever = 2;
    m.run();
    EXPECT_EQ(m.messageNumber(), -8000);
    EXPECT_EQ(m.variable(601), "int:1");
    EXPECT_EQ(m.variable(602), "null");
    EXPECT_EQ(m.stack(), "num:C1150000000000000000");
    EXPECT_TRUE(m.heapSound());
}

// With SWITCH pending the loop executes one instruction through its handler.
TEST(FastPath, ASwitchPendingRunsOneHandledInstruction)
{
    Machine m(moduleSource("load.number 1.5\nload.number 2.5\narith.add\ncontrol.endblock"));
    m.rc.switchPending = 1;
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "num:C1150000000000000000");
}

TEST(FastPath, ALoopOfHandledInstructionsIsInterrupted)
{
    // Without an interrupt this loop does not end.
    Machine m(moduleSource(std::string(kLiterals) + R"(
        load.number 0
        store.var 601
l:      load.var 601
        load.number 0.5
        arith.add
        store.var 601
        load.lit abc
        load.lit five
        strfunc.concat
        store.var 602
        jump.go l
        control.endblock
)"));
    m.runInterrupted();
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    EXPECT_EQ(m.variable(602), "str:5abc");
    EXPECT_TRUE(m.heapSound());
}

TEST(FastPath, LoopsThatNoTraceTakesAreInterruptedAtTheirJumpBack)
{
    // Each body runs in the fast run alone (no trace takes a string
    // built-in), so only its jump back can see the interrupt; without one
    // neither loop ends. The first jumps back on a compare, the second on
    // its own, the third on a popped truth value.
    for (const char* jump :
         {"load.var 601\nload.int 0\ncompare.ge\njump.iftrue l", "jump.go l",
          "load.var 601\nload.int 0\ncompare.ge\nstore.var 603\nload.var 603\njump.iftrue l"}) {
        Machine m(moduleSource(std::string(kLiterals) +
                               "load.lit abc\nstrfunc.length\nstore.var 602\n"
                               "load.int 0\nstore.var 601\n"
                               "l: load.lit abc\nstrfunc.length\nstore.var 602\n" +
                               jump + "\ncontrol.endblock\n"));
        m.runInterrupted();
        EXPECT_EQ(m.messageNumber(), msg::kInterrupted) << jump;
        EXPECT_EQ(m.variable(602), "int:3") << jump;
        EXPECT_TRUE(m.heapSound()) << jump;
    }
}

// What follows an operand push is decoded on its first pass and read on the
// later ones. A handled instruction (store.dup, store.drop) in each body
// keeps the loops from being traced, so every pass goes through the fast
// run's decoded pushes: with their values changing between passes, with
// jumps landing in the middle of an idiom whose start was decoded already
// (and the other way round), and with idioms at the end of the code.
TEST(FastPath, DecodedPushesGiveWhatTheHandlersGiveOnEveryPass)
{
    const std::string handled = "store.dup\nstore.drop\n";
    const std::string cases[] = {
        // a sum whose operand leaves the immediate range after some passes
        std::string(kLargest) + "load.int 30\narith.sub\nstore.var 601\n" +
            loop(handled + "load.var 601\nload.int 1\narith.add\nstore.var 601\n"),
        // a variable compared that becomes null, then a string, then an integer
        loop(handled +
             "load.var 603\nload.int 10\ncompare.eq\njump.iffalse a\nload.null\nstore.var 602\njump.go n\n"
             "a: load.var 603\nload.int 20\ncompare.eq\njump.iffalse b\nload.lit abc\nstore.var 602\n"
             "jump.go n\nb: load.var 603\nstore.var 602\n"
             "n: load.var 602\nload.int 5\ncompare.gt\njump.iftrue m\nload.var 604\nload.int 1\narith.add\n"
             "store.var 604\nm: "),
        // a jump into the middle of v := a + b: the second push alone, then
        // the arithmetic on the top
        loop(handled +
                 "load.var 603\nload.int 2\narith.mod\nstore.var 602\nload.var 602\nload.int 0\n"
                 "compare.eq\njump.iftrue mid\nload.var 604\nmid: load.var 603\narith.add\nstore.var 604\n"
                 "load.var 604\nload.int 0\ncompare.ge\njump.iftrue over\nload.int 1\nover: ",
             12),
        // a jump into the middle of a compare-and-jump
        loop(handled +
                 "load.var 603\nload.int 3\narith.mod\nstore.var 602\nload.var 602\nload.int 1\n"
                 "compare.eq\njump.iftrue in\nload.var 602\nin: load.int 2\ncompare.lt\njump.iffalse no\n"
                 "load.var 601\nload.int 1\narith.add\nstore.var 601\nno: ",
             12),
        // the store of a sum over a block, then over an integer
        loop(handled + "load.var 603\nload.int 5\ncompare.eq\njump.iffalse s\nload.lit abc\nstore.var 602\n"
                       "s: load.var 603\nload.int 1\narith.sub\nstore.var 602\n",
             10),
        // a number literal compared with an integer, and summed
        loop(handled +
                 "load.var 603\nload.number 7\ncompare.lt\njump.iftrue lo\nload.var 603\nload.number "
                 "2\narith.add\nstore.var 602\nlo: load.var 603\nload.number 3\narith.sub\nstore.var 601\n",
             12),
        // v := x + v with v a number, after an integer pass
        loop(handled +
                 "load.var 603\nload.int 4\ncompare.eq\njump.iffalse p\nload.number 0.5\nstore.var 601\n"
                 "p: load.var 603\nload.var 601\narith.add\nstore.var 601\n",
             10),
        // an idiom cut short by the end of the code
        "load.int 1\nstore.var 601\nload.var 601\nload.int 2",
        "load.int 1\nstore.var 601\nload.var 601\nload.int 2\narith.add",
    };
    for (const std::string& c : cases) expectSameAsHandlers(std::string(kLiterals) + c);
}

// The steps the fast run decodes for a word once: a variable that holds an
// integer on the first passes, a number, null, a string or an integer at
// the top of the range on later ones, and integers again at the end, in
// each shape a step is decoded for (a push alone, a push taken by the
// arithmetic or compare after it with the store after that, the idioms,
// the arithmetic and compare of the two top entries, a conditional jump, a
// string built-in, a call's preparation and argument). Past the passes
// after which a step leaves its word to the plain case for good, and
// before them.
TEST(FastPath, StepsDecodedOnceGiveWhatTheHandlersGiveWhenTheirValuesChange)
{
    const std::string handled = "store.dup\nstore.drop\n";
    // v (602) := i, then 0.5 from pass 10, null from 20, "abc" from 25,
    // 2^30 - 1 from 30, i again from 35.
    const std::string value = "load.var 603\nstore.var 602\n"
                              "load.var 603\nload.int 10\ncompare.lt\njump.iftrue ok\n"
                              "load.var 603\nload.int 20\ncompare.ge\njump.iftrue nul\n"
                              "load.number 0.5\nstore.var 602\njump.go ok\n"
                              "nul: load.var 603\nload.int 25\ncompare.ge\njump.iftrue str\n"
                              "load.null\nstore.var 602\njump.go ok\n"
                              "str: load.var 603\nload.int 30\ncompare.ge\njump.iftrue big\n"
                              "load.lit abc\nstore.var 602\njump.go ok\n"
                              "big: load.var 603\nload.int 35\ncompare.ge\njump.iftrue ok\n" +
                              std::string(kLargest) + "store.var 602\nok: ";
    // Arithmetic on v only where it is no string, whose conversion fails.
    const std::string numeric = "load.var 602\ntypetest.null\njump.iftrue none\n"
                                "load.var 603\nload.int 25\ncompare.lt\njump.iftrue num\n"
                                "load.var 603\nload.int 30\ncompare.lt\njump.iftrue none\nnum: ";
    const std::string cases[] = {
        // x := v * 3 + 1, summed; 2 - v; IF v > 5 counted; v pushed alone
        // and stored, and compared with a literal after a push
        loop(handled + value +
                 "load.var 602\nstore.var 5\nload.var 602\nload.lit abc\ncompare.eq\nstore.var 601\n" +
                 numeric +
                 "load.var 604\nload.var 602\nload.int 3\narith.mul\nload.int 1\narith.add\narith.add\n"
                 "store.var 604\nload.int 2\nload.var 602\narith.sub\nstore.var 5\n"
                 "load.var 602\nload.int 5\ncompare.gt\njump.iffalse none\nload.var 601\nload.int 1\n"
                 "arith.add\nstore.var 601\nnone: ",
             40),
        // a number on the top taken with an integer variable and stored, and
        // integers compared on the two top entries and jumped on
        loop(handled + value + numeric +
                 "load.var 602\nload.var 603\narith.mul\nstore.var 604\n"
                 "load.var 602\nload.var 603\nload.int 2\narith.add\ncompare.lt\njump.iffalse none\n"
                 "load.var 601\nload.int 1\narith.add\nstore.var 601\nnone: ",
             40),
        // the length of v joined to a string, v a string from pass 25
        loop(handled + value +
                 "load.lit abc\nload.var 602\nstrfunc.concat\nstore.var 5\nload.var 5\nstrfunc.length\n"
                 "load.var 604\narith.add\nstore.var 604\n",
             40),
        // v compared with a string literal and with a string in another
        // variable, and jumped on
        loop(handled + value +
                 "load.lit abc\nstore.var 5\nload.var 602\nload.lit abc\ncompare.eq\njump.iffalse s1\n"
                 "load.var 601\nload.int 1\narith.add\nstore.var 601\n"
                 "s1: load.var 5\nload.var 602\ncompare.ne\njump.iftrue s2\nload.var 604\nload.int 1\n"
                 "arith.add\nstore.var 604\ns2: ",
             40),
        // a block on the top of a conditional jump
        loop(handled + value +
                 "load.var 602\njump.iffalse f\nload.var 601\nload.int 1\narith.add\n"
                 "store.var 601\nf: ",
             40),
    };
    // The counters start at 0.
    const std::string counters = "load.int 0\nstore.var 601\nload.int 0\nstore.var 604\n";
    for (const std::string& c : cases) expectSameHeapAsHandlers(std::string(kLiterals) + counters + c);
}

// A function called in a loop runs its decoded steps on every call, its
// argument an integer, then a number, then null, then an integer again:
// each call gives what its handlers give.
TEST(FastPath, StepsDecodedInACalledFunctionServeEveryCall)
{
    const auto program = [](bool handlersOnly) {
        const std::string body = "load.var 601\nload.int 3\narith.mul\nload.int 1\narith.add\n";
        return std::string(R"(
.module T P MAIN
.frame 4
        load.string 1
        call.uselib
        load.int 0
        store.var 601
        load.int 0
        store.var 602
l:      load.var 601
        store.var 603
        load.var 601
        load.int 12
        compare.lt
        jump.iftrue go
        load.number 0.25
        store.var 603
        load.var 601
        load.int 24
        compare.lt
        jump.iftrue go
        load.null
        store.var 603
        load.var 601
        load.int 30
        compare.lt
        jump.iftrue go
        load.var 601
        store.var 603
go:     load.int 1
        call.begin
        load.var 603
        call.argval
        load.string 2
        call.libfunc
        store.var 604
        load.var 604
        typetest.null
        jump.iftrue skip
        load.var 602
        load.var 604
        arith.add
        store.var 602
skip:   load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 40
        compare.lt
        jump.iftrue l
        control.endblock
.strings ENG
        "LIB" "F"
.module T LIB F
.kind function
.params 1
.frame 1
)") + (handlersOnly ? unfused(body) : body) +
               "        control.return\n";
    };
    const auto outcome = [&](bool handlersOnly) {
        Machine m(program(handlersOnly));
        EXPECT_EQ(m.loadError(), "");
        d65initlibraries(m.ec, m.rc);
        EXPECT_TRUE(m.run());
        EXPECT_FALSE(m.failed()) << m.message();
        EXPECT_TRUE(m.heapSound());
        std::string values;
        for (int v : {601, 602, 603, 604}) values += m.variable(v) + " ";
        d65freelibraries(m.rc);
        return values;
    };
    const std::string fast = outcome(false);
    EXPECT_EQ(fast, outcome(true));
    EXPECT_EQ(fast.substr(0, 7), "int:40 ");
}

// A module replaced by another at the same place in the code area: what was
// decoded of the first module's pushes is not used for the second's.
TEST(FastPath, AModuleReplacedAtTheSamePlaceIsDecodedAgain)
{
    const auto body = [](const char* compare, const char* step) {
        return std::string("load.int 0\nstore.var 601\nload.int 0\nstore.var 602\n"
                           "l: store.dup\nstore.drop\nload.var 602\nload.int ") +
               step +
               "\narith.add\nstore.var 602\nload.var 601\nload.int 1\narith.add\nstore.var 601\n"
               "load.var 601\nload.int 10\n" +
               compare + "\njump.iftrue l\nload.var 602\ncontrol.endblock";
    };
    Machine m(moduleSource(body("compare.lt", "1")));
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.stack(), "int:10");
    const std::uint32_t generation = m.rc.codeCache.generation;

    // The same key and length, other instructions and operands.
    d61clearcache(m.rc.codeCache);
    const tasm::Result other = tasm::assemble(moduleSource(body("compare.le", "3")), tasm::Options{2, false});
    ASSERT_TRUE(other.errors.empty());
    const std::vector<std::uint8_t> file = tasm::codeFile(other);
    std::int16_t loaded = 0;
    d61loadfromfile(m.ec, m.rc, m.rc.codeCache,
                    d91memoryreader(std::span(file).subspan(kCodeFileHeaderBytes)), 1, false, loaded);
    ASSERT_EQ(loaded, 0);
    EXPECT_NE(m.rc.codeCache.generation, generation);
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.stack(), "int:33");
    EXPECT_TRUE(m.heapSound());
}

// A call right after handled instructions changes the module under the run:
// the loop takes the callee's code, and the caller goes on after the return.
TEST(FastPath, ACallRightAfterHandledInstructions)
{
    Machine m(R"(
.module T P MAIN
.frame 2
        load.number 0
        store.var 5
        load.int 0
        store.var 601
l:      load.var 5
        load.number 0.25
        arith.add
        store.var 5
        load.int 0
        call.begin
        load.string 1
        call.proc
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 10
        compare.lt
        jump.iftrue l
        load.var 5
        control.endblock
.strings ENG
        "HALF"
.module T P HALF
.frame 1
        load.var 5
        load.number 0.5
        arith.add
        store.var 5
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:10");
    EXPECT_EQ(m.stack(), "num:C1750000000000000000");
    EXPECT_TRUE(m.heapSound());
}

} // namespace
