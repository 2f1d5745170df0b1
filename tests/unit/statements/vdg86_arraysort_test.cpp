// Group 10: search and sort of array ranges in programs. Arrays are program
// variables filled element by element; the results are read back from the
// variables and the value stack, and the heap must stay sound.
#include <string>
#include <vector>

#include "message_numbers.h"
#include "support/dbnumber_testing.h"
#include "testkit/harness.h"

namespace {

using interp::Machine;
using interp::moduleSource;

// Instructions storing the values (talma-asm operand texts such as
// "load.int 3", "load.null" or "load.lit a") into elements 1.. of variable v.
std::string fill(int v, const std::vector<std::string>& values)
{
    std::string out;
    // The value goes onto the stack before its index, so store.elem finds the 1-based index on
    // top. An empty list gives an empty string, and the variable is then left unset.
    for (std::size_t k = 0; k < values.size(); ++k)
        out += values[k] + "\nload.int " + std::to_string(k + 1) + "\nstore.elem " + std::to_string(v) + "\n";
    return out;
}

// Pushes last before first, so that first lies on top when load.refrange takes both. The order of
// the bounds is kept: range(1, 5, 1) stands for the elements from 5 down to 1, which a search
// walks backwards and a sort leaves alone.
std::string range(int v, int first, int last)
{
    return "load.int " + std::to_string(last) + "\nload.int " + std::to_string(first) + "\nload.refrange " +
           std::to_string(v) + "\n";
}

// Put in front of each program that run() builds, so that load.lit can name these labels. abpad
// and ab differ only in trailing blanks, and three is a string that can be compared with an
// integer.
constexpr std::string_view kLiterals = R"(a: .literal "a"
b: .literal "b"
c: .literal "c"
s10: .literal "10"
s9: .literal "9"
x: .literal "x"
abpad: .literal "ab  "
ab: .literal "ab"
three: .literal "3"
)";

class ArrayProgram : public ::testing::Test {
protected:
    // Builds a fresh machine from the code, so variables never carry over between two calls and
    // each program must fill its arrays itself. The closing control.endblock is added here.
    void run(const std::string& code)
    {
        // One machine at a time: a machine owns the process's common state.
        machine.reset();
        machine =
            std::make_unique<Machine>(moduleSource(std::string(kLiterals) + code + "control.endblock\n", 2));
        // A failed ASSERT leaves only run(), not the test that called it; the caller's own checks
        // still execute.
        ASSERT_TRUE(machine->run()) << machine->loadError();
        EXPECT_FALSE(machine->failed()) << machine->message();
        EXPECT_TRUE(machine->heapSound());
    }
    // Elements 1..n of variable v, joined by commas.
    std::string elements(int v, int n) const
    {
        std::string out;
        for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + dbtest::shown(machine->variable(v, i));
        return out;
    }
    // Kept after run() so that the tests can read the variables and the stack of the finished
    // program.
    std::unique_ptr<Machine> machine;
};

TEST_F(ArrayProgram, SearchWalksTheRangeInEitherDirection)
{
    // The wanted results are indexes in the array, not positions in the range: findne null over
    // 2..5 skips the null at 2 and gives 3. Backwards from 5, the search for 7 passes the 9 and
    // stops at 4, before it reaches the 7 at 1.
    const std::string data =
        fill(1, {"load.int 7", "load.null", "load.int 3", "load.int 7", "load.int 9", "load.lit abpad"});
    struct Case {
        std::string value, op, range, want;
    };
    const std::vector<Case> cases = {
        {"load.int 7", "findeq", range(1, 1, 5), "int:1"},
        {"load.int 7", "findeq", range(1, 5, 1), "int:4"}, // the highest index first
        {"load.int 7", "findne", range(1, 1, 5), "int:2"}, // null is not 7
        {"load.int 7", "findne", range(1, 4, 4), "null"},
        {"load.null", "findeq", range(1, 1, 5), "int:2"}, // null matches null
        {"load.null", "findne", range(1, 2, 5), "int:3"},
        {"load.lit three", "findeq", range(1, 1, 5), "int:3"}, // the string becomes an integer
        {"load.number 3.0", "findeq", range(1, 1, 5), "int:3"},
        {"load.lit ab", "findeq", range(1, 1, 6), "int:6"}, // trailing blanks are insignificant
        {"load.int 42", "findeq", range(1, 1, 6), "null"},
        {"load.int 9", "findeq", "load.int 5\nload.refelem 1\n", "int:5"}, // one element
        {"load.int 9", "findeq", range(1, 7, 9), "null"},                  // beyond the end: nulls
        {"load.int 9", "findeq", "load.int 9\n", "null"},                  // no reference at all
    };
    for (const Case& c : cases) {
        // The value searched for lies below the range reference, so it is pushed first.
        run(data + c.value + "\n" + c.range + "array." + c.op + "\n");
        EXPECT_EQ(machine->stack(), c.want) << c.value << " " << c.op << " " << c.range;
    }
}

TEST_F(ArrayProgram, SortOrdersNumbersStringsAndNulls)
{
    struct Case {
        std::vector<std::string> values;
        std::string op, want;
    };
    // Nulls come last ascending and first descending. Strings compare as numbers as long as all of
    // them convert: "10" follows "9", but adding "x" makes the order textual and puts "10" first.
    // The elements keep their types, so a string sorted as a number is still shown as str.
    const std::vector<Case> cases = {
        {{"load.int 3", "load.null", "load.int 1"}, "sortasc", "int:1,int:3,null"},
        {{"load.int 3", "load.null", "load.int 1"}, "sortdesc", "null,int:3,int:1"},
        {{"load.lit s10", "load.lit s9", "load.lit x"}, "sortasc", "str:10,str:9,str:x"}, // as strings
        {{"load.lit s10", "load.lit s9"}, "sortasc", "str:9,str:10"},                     // as numbers
        {{"load.lit s10", "load.int 9", "load.number 9.5"}, "sortdesc", "str:10,num:9.5,int:9"},
        {{"load.lit x", "load.null", "load.lit a", "load.null"}, "sortasc", "str:a,str:x,null,null"},
        {{"load.lit x", "load.null", "load.lit a", "load.null"}, "sortdesc", "null,null,str:x,str:a"},
        {{"load.int 5"}, "sortasc", "int:5"},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int>(c.values.size());
        // The companion count is on top of the sorted range; 0 means that no other array moves
        // along. The sort takes its operands and pushes no result, hence the empty stack.
        run(fill(1, c.values) + range(1, 1, n) + "load.int 0\narray." + c.op + "\n");
        EXPECT_EQ(machine->stack(), "") << c.op;
        EXPECT_EQ(elements(1, n), c.want) << c.op;
    }
}

TEST_F(ArrayProgram, EqualElementsKeepTheirOrderAscendingOnly)
{
    // The letters in variable 2 reveal which of two equal keys came first. Ascending, the keys
    // 2,1,2,1 give b,x,a,c, with equal keys in their old order; descending gives exactly the
    // reverse, c,a,x,b.
    const std::string data = fill(1, {"load.int 2", "load.int 1", "load.int 2", "load.int 1"}) +
                             fill(2, {"load.lit a", "load.lit b", "load.lit c", "load.lit x"});
    // Companion ranges are pushed before the sorted range and so lie below it. The bounds 9..9
    // have no effect here: elements 1 to 4 of variable 2 move with the keys.
    run(data + range(2, 9, 9) + range(1, 1, 4) + "load.int 1\narray.sortasc\n");
    EXPECT_EQ(elements(1, 4), "int:1,int:1,int:2,int:2");
    EXPECT_EQ(elements(2, 4), "str:b,str:x,str:a,str:c");
    run(data + range(2, 1, 4) + range(1, 1, 4) + "load.int 1\narray.sortdesc\n");
    EXPECT_EQ(elements(1, 4), "int:2,int:2,int:1,int:1");
    EXPECT_EQ(elements(2, 4), "str:c,str:a,str:x,str:b");
}

TEST_F(ArrayProgram, CompanionsFollowOverTheSamePositions)
{
    // Sort elements 2..4 of variable 1 with two companions; element 1 and
    // the companions' elements outside 2..4 stay where they are.
    const std::string data =
        fill(1, {"load.int 0", "load.int 3", "load.int 1", "load.int 2"}) +
        fill(2, {"load.lit x", "load.lit c", "load.lit a", "load.lit b"}) +
        fill(3, {"load.int 10", "load.int 13", "load.int 11", "load.int 12", "load.int 14"});
    // Only the bounds 2..4 of variable 1 count; the companions' own 1..1 and 7..8 are ignored. The
    // keys 3,1,2 come from positions 3,4,2 once sorted, so c,a,b becomes a,b,c and 13,11,12
    // becomes 11,12,13.
    run(data + range(3, 1, 1) + range(2, 7, 8) + range(1, 2, 4) + "load.int 2\narray.sortasc\n");
    EXPECT_EQ(machine->stack(), "");
    EXPECT_EQ(elements(1, 4), "int:0,int:1,int:2,int:3");
    EXPECT_EQ(elements(2, 4), "str:x,str:a,str:b,str:c");
    EXPECT_EQ(elements(3, 5), "int:10,int:11,int:12,int:13,int:14");
}

TEST_F(ArrayProgram, ADescendingRangeIsLeftAsItIs)
{
    const std::string data = fill(1, {"load.int 3", "load.int 1", "load.int 2"}) +
                             fill(2, {"load.lit c", "load.lit a", "load.lit b"});
    // Unlike a search, a sort does not walk a range backwards: with first above last neither array
    // changes, yet the operands are still taken from the stack.
    run(data + range(2, 1, 3) + range(1, 3, 1) + "load.int 1\narray.sortasc\n");
    EXPECT_EQ(machine->stack(), "");
    EXPECT_EQ(elements(1, 3), "int:3,int:1,int:2");
    EXPECT_EQ(elements(2, 3), "str:c,str:a,str:b");
}

TEST_F(ArrayProgram, TheSortIsSeenByEveryHolderOfTheArray)
{
    // Variable 2 receives the array before the sort, which names only variable 1. The sort
    // therefore has to work on the shared array itself; sorting a private copy would leave
    // variable 2 at 2,1.
    run(fill(1, {"load.int 2", "load.int 1"}) + "load.var 1\nstore.var 2\n" + range(1, 1, 2) +
        "load.int 0\narray.sortasc\n");
    EXPECT_EQ(elements(2, 2), "int:1,int:2");
}

TEST_F(ArrayProgram, ACompanionCountAboveTheOperandsTakesOnlyThese)
{
    // The count says 50; only the one companion above the frame is taken.
    run(fill(1, {"load.int 2", "load.int 1"}) + fill(2, {"load.lit b", "load.lit a"}) + range(2, 1, 2) +
        range(1, 1, 2) + "load.int 50\narray.sortasc\nload.int 7\n");
    EXPECT_EQ(machine->stack(), "int:7");
    EXPECT_EQ(elements(2, 2), "str:a,str:b");
}

TEST_F(ArrayProgram, TheRangeLengthIsTheWholeArray)
{
    // 255 elements in reverse order, sorted; the companion rides along.
    std::string code;
    // Element i gets the key 256 - i and the companion i. Once sorted, key 1 stands at position 1
    // with companion 255, its old position; at 128, the middle, both are 128.
    for (int i = 1; i <= 255; ++i) {
        code +=
            "load.int " + std::to_string(256 - i) + "\nload.int " + std::to_string(i) + "\nstore.elem 1\n";
        code += "load.int " + std::to_string(i) + "\nload.int " + std::to_string(i) + "\nstore.elem 2\n";
    }
    run(code + range(2, 1, 255) + range(1, 1, 255) + "load.int 1\narray.sortasc\n");
    for (int i : {1, 128, 255}) {
        EXPECT_EQ(machine->variable(1, i), "int:" + std::to_string(i));
        EXPECT_EQ(machine->variable(2, i), "int:" + std::to_string(256 - i));
    }
}

TEST(ArraySearchSort, UnknownSubOperationsStopTheRun)
{
    // The sub-operation is given by number in place of a name. run() still returns true, since the
    // program loads; the stop shows in the message, whose text contains 1000 plus the number, such
    // as 1005 for 5.
    for (int subop : {0, 5}) {
        Machine m(moduleSource("array." + std::to_string(subop) + "\ncontrol.endblock\n"));
        ASSERT_TRUE(m.run()) << m.loadError();
        EXPECT_EQ(m.messageNumber(), msg::kUnknownOp);
        EXPECT_NE(m.message().find(std::to_string(1000 + subop)), std::string::npos) << m.message();
    }
}

} // namespace
