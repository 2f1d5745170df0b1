// Logic, comparisons, type tests, string built-ins, system values, the
// statement marker and the result slots.
#include <cstring>

#include "expr_fixture.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "testkit/case_names.h"
#include "vdg75_heapstrings.h"
#include "vdg80_builtins.h"
#include "vin40_numbermasks.h"

namespace {

// The value-stack entries above `base`, bottom first.
std::vector<Handle> entriesAbove(const RunContext& rc, std::int32_t base)
{
    std::vector<Handle> e;
    for (std::int32_t n = base + 1; n <= d72stacktop(rc); ++n)
        e.push_back(d70stackentry(rc, rc.valueStack, n));
    return e;
}

// --- comparisons and logic ---------------------------------------------------------------

struct CompareCase {
    const char* left;
    const char* right;
    std::uint8_t op; // 1 = 2 <> 3 > 4 >= 5 < 6 <=
    bool expected;
};

class CompareTest : public ExprTest, public ::testing::WithParamInterface<CompareCase> { };

TEST_P(CompareTest, PushesTheTruthValue)
{
    const CompareCase& c = GetParam();
    push(c.left);
    push(c.right);
    d80opcompare(ec, rc, c.op);
    EXPECT_EQ(result(), c.expected ? "i:0" : "null") << c.left << " op" << int(c.op) << " " << c.right;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    ::testing::Values(
        // Strings: trailing blanks do not count; the tail decides against the blank.
        CompareCase{"s:A", "s:A  ", 1, true}, CompareCase{"s:A", "s:A!", 5, true},
        CompareCase{"s:A!", "s:A", 3, true}, CompareCase{"s:A\t", "s:A", 5, true},
        CompareCase{"s:A", "s:A\t", 3, true}, CompareCase{"s:abc", "s:abd", 6, true},
        CompareCase{"s:b", "s:abc", 4, true}, CompareCase{"s:A", "s:a", 2, true},
        // Mixed types meet at the most specific type both reach.
        CompareCase{"s:12", "i:12", 1, true}, CompareCase{"s:12.5", "i:12", 3, true},
        CompareCase{"s:abc", "i:12", 3, true}, CompareCase{"s:100", "i:99", 3, true},
        CompareCase{"i:1", "n:1.0", 1, true}, CompareCase{"n:1.5", "i:1", 3, true},
        CompareCase{"n:-2", "n:1", 5, true}, CompareCase{"n:0.1", "n:0.2", 5, true},
        CompareCase{"n:-0.2", "n:-0.1", 5, true}, CompareCase{"i:-5", "i:3", 6, true},
        CompareCase{"i:3", "i:3", 4, true}, CompareCase{"i:3", "i:3", 2, false},
        // Null is comparable with nothing, not even itself.
        CompareCase{"null", "null", 1, false}, CompareCase{"null", "null", 2, true},
        CompareCase{"null", "i:1", 2, true}, CompareCase{"null", "i:1", 5, false},
        CompareCase{"s:x", "null", 4, false}, CompareCase{"null", "null", 6, false}),
    testkit::CaseNames([](const CompareCase& c) {
        static constexpr std::array<const char*, 7> kOps{"", "eq", "ne", "gt", "ge", "lt", "le"};
        return std::vector<std::string>{c.left, c.op < kOps.size() ? kOps[c.op] : "op", c.right};
    }));

TEST_F(ExprTest, ArraysAreNotComparable)
{
    setVar(1, 1, "i:1");
    for (std::uint8_t op : {1, 2}) {
        ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
        push("i:1");
        d80opcompare(ec, rc, op);
        EXPECT_EQ(result(), op == 2 ? "i:0" : "null");
    }
}

TEST_F(ExprTest, LogicEvaluatesBothOperands)
{
    struct Case {
        std::vector<const char*> operands;
        std::uint8_t op;
        const char* expected;
    };
    for (const Case& c : {Case{{"null"}, 1, "i:0"}, Case{{"i:0"}, 1, "null"}, Case{{"s:x"}, 1, "null"},
                          Case{{"i:0", "null"}, 2, "null"}, Case{{"i:0", "s:x"}, 2, "i:0"},
                          Case{{"null", "s:x"}, 3, "i:0"}, Case{{"null", "null"}, 3, "null"}}) {
        for (const char* o : c.operands) push(o);
        d80oplogic(ec, rc, c.op);
        EXPECT_EQ(result(), c.expected) << "op " << int(c.op);
    }
    for (std::uint8_t op : {0, 4}) {
        d80oplogic(ec, rc, op);
        EXPECT_EQ(ec.messageNumber, msg::kUnknownOp);
    }
}

// --- type tests -------------------------------------------------------------------------------

struct TypeCase {
    std::vector<const char*> operands; // pushed in order; the last is the top
    std::uint8_t op;
    bool expected;
};

class TypeTestTest : public ExprTest, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(TypeTestTest, PushesTheTruthValue)
{
    const TypeCase& c = GetParam();
    for (const char* o : c.operands) push(o);
    d80optypetest(ec, rc, c.op);
    EXPECT_EQ(result(), c.expected ? "i:0" : "null") << "test " << int(c.op);
    EXPECT_EQ(ec.errorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeTestTest,
    ::testing::Values(
        TypeCase{{}, 1, false}, TypeCase{{"s:Ab c"}, 2, true}, TypeCase{{"s:A1"}, 2, false},
        TypeCase{{"null"}, 2, false}, TypeCase{{"s:1.5"}, 3, true}, TypeCase{{"s: -12 "}, 3, true},
        TypeCase{{"s:x"}, 3, false}, TypeCase{{"i:3"}, 3, true}, TypeCase{{"null"}, 3, false},
        TypeCase{{"s:   "}, 4, true}, TypeCase{{"s: a"}, 4, false}, TypeCase{{"null"}, 4, false},
        TypeCase{{"null"}, 5, true}, TypeCase{{"s: "}, 5, false}, TypeCase{{"i:0"}, 5, false},
        // FIXED(p, s): x, s, p (p on top).
        TypeCase{{"n:123.45", "i:2", "i:5"}, 8, true}, TypeCase{{"n:123.45", "i:2", "i:4"}, 8, false},
        TypeCase{{"n:123.45", "i:1", "i:5"}, 8, false}, TypeCase{{"i:99", "i:0", "i:2"}, 8, true},
        TypeCase{{"s:1.5", "i:1", "i:2"}, 8, true}, TypeCase{{"null", "i:1", "i:2"}, 8, false},
        TypeCase{{"n:1.5", "null", "i:2"}, 8, false},
        // Valid dates and times: the value, then the mask on top.
        TypeCase{{"s:2024-02-29", "s:YYYY-MM-DD"}, 7, true},
        TypeCase{{"s:2023-02-29", "s:YYYY-MM-DD"}, 7, false}, TypeCase{{"null", "s:YYYY-MM-DD"}, 7, false},
        TypeCase{{"s:12:30:00", "s:HH:MM:SS"}, 6, true}, TypeCase{{"s:12:61:00", "s:HH:MM:SS"}, 6, false},
        TypeCase{{"s:x", "s:not a mask"}, 7, false}, TypeCase{{"s:AB"}, 9, false}, TypeCase{{}, 10, false},
        TypeCase{{}, 14, false}),
    testkit::CaseNames([](const TypeCase& c) { return testkit::OperationParts("t", c.op, c.operands); }));

TEST_F(ExprTest, AnUnknownTypeTestIsAnUnknownOperation)
{
    for (const std::uint8_t op : {0, 15, 255}) {
        ec.errorFlag = 0;
        ec.messageNumber = 0;
        d80optypetest(ec, rc, op);
        EXPECT_EQ(ec.messageNumber, 16507) << int(op);
        EXPECT_EQ(ec.errorFlag, 1);
    }
}

// --- string built-ins -------------------------------------------------------------------------

struct StrCase {
    std::vector<std::string> operands; // pushed in order; the last is the top
    std::uint8_t op;
    std::string expected;
};

class StrFuncTest : public ExprTest, public ::testing::WithParamInterface<StrCase> { };

TEST_P(StrFuncTest, GivesTypeAndValue)
{
    const StrCase& c = GetParam();
    for (const std::string& o : c.operands) push(o);
    d80opstrfunc(ec, rc, c.op);
    const std::string want = c.expected.starts_with("n:") ? num(c.expected.substr(2)) : c.expected;
    EXPECT_EQ(result(), want) << "built-in " << int(c.op);
    EXPECT_EQ(ec.errorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrFuncTest,
    ::testing::Values(
        // 1 concatenation: the top first.
        StrCase{{"s:world", "s:hello "}, 1, "s:hello world"}, StrCase{{"null", "s:a"}, 1, "s:a"},
        StrCase{{"s:b", "null"}, 1, "s:b"}, StrCase{{"null", "null"}, 1, "null"},
        StrCase{{"i:12", "n:1.5"}, 1, "s:1.512"},
        // 2 LENGTH
        StrCase{{"null"}, 2, "i:0"}, StrCase{{"s:abc"}, 2, "i:3"}, StrCase{{"n:12.5"}, 2, "i:4"},
        StrCase{{"i:-12"}, 2, "i:3"},
        // 3 LOWER, 4 UPPER
        StrCase{{"s:AbC"}, 3, "s:abc"}, StrCase{{"s:AbC"}, 4, "s:ABC"}, StrCase{{"null"}, 4, "null"},
        // 5 SUBSTR: s, start, length on top.
        StrCase{{"s:abcde", "i:4", "i:10"}, 5, "s:de"}, StrCase{{"s:abcde", "i:6", "i:1"}, 5, "null"},
        StrCase{{"s:abcde", "i:2", "i:0"}, 5, "null"}, StrCase{{"s:abcde", "i:2", "s:x"}, 5, "s:bcde"},
        StrCase{{"s:abcde", "i:0", "i:2"}, 5, "s:a"}, StrCase{{"null", "i:1", "i:2"}, 5, "null"},
        // 6 REPLACE: replacement, search, source on top.
        StrCase{{"s:b", "s:aa", "s:aaa"}, 6, "s:ba"}, StrCase{{"null", "s:-", "s:a-b-"}, 6, "s:ab"},
        StrCase{{"s:x", "null", "s:abc"}, 6, "null"}, StrCase{{"s:x", "s:b", "null"}, 6, "null"},
        StrCase{{"s:x", "s:q", "s:abc"}, 6, "s:abc"}, StrCase{{"null", "s:a", "s:aa"}, 6, "null"},
        // 7 INDEX: text, pattern, start on top.
        StrCase{{"s:abcb", "s:b", "i:3"}, 7, "i:4"}, StrCase{{"s:abcb", "s:b", "i:0"}, 7, "i:2"},
        StrCase{{"s:abcb", "s:b", "s:x"}, 7, "i:2"}, StrCase{{"s:abcb", "s:x", "i:1"}, 7, "null"},
        StrCase{{"null", "s:b", "i:1"}, 7, "null"},
        // 8 HEX
        StrCase{{"s:AB\xff"}, 8, "s:4142FF"}, StrCase{{"null"}, 8, "null"},
        // 10 TRIM: s, ch on top; 20 with the mode on top.
        StrCase{{"s:  ab  ", "null"}, 10, "s:ab"}, StrCase{{"s:xxabx", "s:x"}, 10, "s:ab"},
        StrCase{{"s:xxx", "s:xy"}, 10, "null"}, StrCase{{"s:ab", "s: "}, 10, "s:ab"},
        StrCase{{"s:xxabx", "s:x", "i:1"}, 20, "s:abx"}, StrCase{{"s:xxabx", "s:x", "i:2"}, 20, "s:xxab"},
        StrCase{{"s:xxabx", "s:x", "i:3"}, 20, "s:ab"},
        // 11 FILL: n, ch on top.
        StrCase{{"i:3", "s:ab"}, 11, "s:aaa"}, StrCase{{"i:0", "s:a"}, 11, "null"},
        StrCase{{"i:2", "null"}, 11, std::string("s:\0\0", 4)},
        // 12 ORD, 13 CHR
        StrCase{{"s:A"}, 12, "i:65"}, StrCase{{"null"}, 12, "i:0"}, StrCase{{"s:\xe9"}, 12, "i:233"},
        StrCase{{"i:65"}, 13, "s:A"}, StrCase{{"i:256"}, 13, "null"}, StrCase{{"i:-1"}, 13, "null"},
        // 14 LIKE: value, pattern on top; 15 with the escape on top.
        StrCase{{"s:abc", "s:a*"}, 14, "i:0"}, StrCase{{"s:abc", "s:a?c"}, 14, "i:0"},
        StrCase{{"s:abc", "s:b*"}, 14, "null"}, StrCase{{"s:abc", "s:a*  "}, 14, "i:0"},
        StrCase{{"s:abc ", "s:abc"}, 14, "null"}, StrCase{{"null", "s:*"}, 14, "null"},
        StrCase{{"s:a*c", "s:a\\*c", "s:\\"}, 15, "i:0"}, StrCase{{"s:abc", "s:a\\*c", "s:\\"}, 15, "null"},
        // 16 SPAN, 17 BREAK: text, set, start on top.
        StrCase{{"s:aab", "s:a", "i:1"}, 16, "i:3"}, StrCase{{"s:aaa", "s:a", "i:1"}, 16, "i:4"},
        StrCase{{"s:aaa", "s:a", "i:9"}, 16, "i:9"}, StrCase{{"s:  x", "null", "i:1"}, 16, "i:3"},
        StrCase{{"null", "s:a", "i:1"}, 16, "null"}, StrCase{{"s:abc,d", "s:,;", "i:1"}, 17, "i:4"},
        StrCase{{"s:abc", "s:,", "i:2"}, 17, "i:4"},
        // 18 and 21 split: text, set on top.
        StrCase{{"s:,,a,b", "s:,"}, 18, "a:2"}, StrCase{{"s:,,a,b", "s:,"}, 21, "a:3"},
        StrCase{{"s:a b  c", "null"}, 18, "a:3"}, StrCase{{"s:,,,", "s:,"}, 18, "null"},
        StrCase{{"null", "s:,"}, 18, "null"},
        // 19 JUSTIFY: s, width, mode on top.
        StrCase{{"s:ab", "i:5", "i:1"}, 19, "s:   ab"}, StrCase{{"s:ab", "i:5", "i:2"}, 19, "s:ab   "},
        StrCase{{"s:ab", "i:5", "i:3"}, 19, "s: ab  "}, StrCase{{"s:abc", "i:2", "i:1"}, 19, "s:abc"},
        StrCase{{"s:ab", "i:5", "i:4"}, 19, "s:ab"}, StrCase{{"s:ab", "s:x", "i:1"}, 19, "s:ab"},
        // 24 multi-concatenation: the values, then the count on top.
        StrCase{{"s:c", "null", "s:a", "i:3"}, 24, "s:ac"}, StrCase{{"null", "i:1"}, 24, "null"}),
    testkit::CaseNames([](const StrCase& c) { return testkit::OperationParts("f", c.op, c.operands); }));

TEST_F(ExprTest, LongStringsAreCutAtTheLongestString)
{
    pushString(std::string(20000, 'b'));
    pushString(std::string(20000, 'a'));
    d80opstrfunc(ec, rc, 1);
    EXPECT_EQ(result(), "s:" + std::string(20000, 'a') + std::string(4552, 'b'));
    pushString(std::string(13000, 'x'));
    d80opstrfunc(ec, rc, 8);
    EXPECT_EQ(result().size(), 2 + static_cast<std::size_t>(kMaxStringLength));
}

TEST_F(ExprTest, MultiConcatenationOfManyValues)
{
    // More operands than fit the handler's fixed room; numbers, nulls and a long string among them.
    for (const char* o : {"s:g", "i:7", "null", "s:e", "n:2.5", "s:c", "null", "s:a", "i:8"}) push(o);
    d80opstrfunc(ec, rc, 24);
    EXPECT_EQ(result(), "s:ac2.5e7g");
    pushString(std::string(kMaxStringLength - 1, 'y'));
    for (const char* o : {"s:b", "s:a", "null", "null", "i:5"}) push(o);
    d80opstrfunc(ec, rc, 24);
    EXPECT_EQ(result(), "s:ab" + std::string(kMaxStringLength - 2, 'y'));
}

TEST_F(ExprTest, SplitElementsAndTheCountField)
{
    push("s:,,a,b");
    push("s:,");
    d80opstrfunc(ec, rc, 21);
    ASSERT_EQ(d72stacktop(rc), base + 1);
    Handle a = d72popvalue(rc);
    EXPECT_EQ(describe(d70element(rc, a, 1)), "null");
    EXPECT_EQ(describe(d70element(rc, a, 2)), "s:a");
    EXPECT_EQ(describe(d70element(rc, a, 3)), "s:b");
    EXPECT_EQ(rc.statementWord5, 3);
    d70release(rc, a);
}

TEST_F(ExprTest, SplitKeepsTheRestAfterTheLastElementButOne)
{
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "w" + std::to_string(i) + ",";
    pushString(text);
    push("s:,");
    d80opstrfunc(ec, rc, 18);
    Handle a = d72popvalue(rc);
    ASSERT_EQ(d70count(rc, a), 255);
    EXPECT_EQ(describe(d70element(rc, a, 254)), "s:w254");
    EXPECT_EQ(describe(d70element(rc, a, 255)), "s:" + text.substr(text.find("w255")));
    d70release(rc, a);
}

TEST_F(ExprTest, ReplaceLeavesItsCount)
{
    push("s:b");
    push("s:a");
    push("s:banana");
    d80opstrfunc(ec, rc, 6);
    EXPECT_EQ(result(), "s:bbnbnb");
    EXPECT_EQ(rc.statementWord5, 3);
}

TEST_F(ExprTest, LengthOfArraysAndSlices)
{
    for (int i = 1; i <= 20; ++i) setVar(1, i, "i:1");
    ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
    d80opstrfunc(ec, rc, 2);
    EXPECT_EQ(result(), "i:32"); // the array's handles
    HeapStatus status = HeapStatus::ok;
    ASSERT_TRUE(d72pushvalue(ec, rc, d73makeslice(rc, 1, 3, 7, status)));
    d80opstrfunc(ec, rc, 2);
    EXPECT_EQ(result(), "i:5");
    // The empty slice (0, 0) has no elements: a slice of a slice that starts
    // past its end, and a slice of a string variable.
    d73store(rc, 2, -1, d73makeslice(rc, 1, 3, 7, status), status);
    setVar(3, -1, "s:text");
    for (auto [variable, first, last] : {std::array{2, 9, 12}, std::array{3, 1, 4}}) {
        ASSERT_TRUE(d72pushvalue(ec, rc, d73makeslice(rc, variable, first, last, status)));
        d80opstrfunc(ec, rc, 2);
        EXPECT_EQ(result(), "i:0") << "slice of variable " << variable;
    }
}

TEST_F(ExprTest, NumberMasks)
{
    // 22 compiles the mask text; 9 takes the compiled program itself.
    push("n:12.5");
    push("s:9999.99");
    d80opstrfunc(ec, rc, 22);
    const std::string formatted = result();
    EXPECT_TRUE(formatted.starts_with("s:")) << formatted;
    EXPECT_NE(formatted.find("12.50"), std::string::npos) << formatted;

    std::vector<unsigned char> program(600, ' ');
    std::memcpy(program.data(), "9999.99", 7);
    std::int16_t length = 7;
    MaskError error = MaskError::None;
    std::int16_t errorPos = 0;
    i40compilemask(program, static_cast<std::int16_t>(program.size()), length, error, errorPos);
    ASSERT_EQ(error, MaskError::None);
    push("n:12.5");
    ASSERT_TRUE(d72pushvalue(ec, rc, [&] {
        HeapStatus st = HeapStatus::ok;
        return d70newvalue(rc, program, length, BlockType::string, st);
    }()));
    d80opstrfunc(ec, rc, 9);
    EXPECT_EQ(result(), formatted);

    push("s:abc");
    push("s:9999.99");
    d80opstrfunc(ec, rc, 22);
    EXPECT_EQ(result(), "null"); // not a number
    push("n:1");
    push("s:\"");
    d80opstrfunc(ec, rc, 22);
    EXPECT_EQ(result(), "null"); // the mask does not compile
}

TEST_F(ExprTest, MaskTextFillsTheBuiltInsCapacityOf250)
{
    // The program replaces the text in a buffer of 250: a text of 248 or more
    // leaves no room for the three header bytes.
    for (const std::size_t length : {247U, 248U, 250U}) {
        const std::string mask = "9" + std::string(length - 1, 'x');
        push("n:5");
        pushString(mask);
        d80opstrfunc(ec, rc, 22);
        EXPECT_EQ(result(), length == 247 ? "s:5" + mask.substr(1) : "null") << length;
    }
}

TEST_F(ExprTest, AppendGrowsTheVariable)
{
    setVar(1, -1, "s:ab");
    push("s:cd");
    ASSERT_EQ(d72pushref(ec, rc, 1, -1, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(d72stacktop(rc), base); // nothing pushed
    EXPECT_EQ(getVar(1, -1), "s:abcd");

    // A shared value is not changed for its other holder.
    ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
    d73varset(ec, rc, 2, -1, d72popvalue(rc));
    push("s:!");
    ASSERT_EQ(d72pushref(ec, rc, 1, -1, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(getVar(1, -1), "s:abcd!");
    EXPECT_EQ(getVar(2, -1), "s:abcd");

    setVar(3, 2, "i:12"); // an element, converted to its string form
    push("s:x");
    ASSERT_EQ(d72pushref(ec, rc, 3, 2, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(getVar(3, 2), "s:12x");

    push("s:new"); // a null variable takes the string itself
    ASSERT_EQ(d72pushref(ec, rc, 4, -1, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(getVar(4, -1), "s:new");

    setVar(5, -1, "s:" + std::string(24550, 'a'));
    push("s:bcd");
    ASSERT_EQ(d72pushref(ec, rc, 5, -1, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(getVar(5, -1), "s:" + std::string(24550, 'a') + "bc");
    EXPECT_EQ(ec.errorFlag, 0);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

// A string that only the variable holds grows where it lies when the free
// block behind it has room; a string that others hold is never changed for
// them; an element grows inside its array, which every holder of the array
// sees. The heap ends with every block accounted for.
TEST_F(ExprTest, AppendGrowsAStringOnlyItsVariableHoldsWhereItLies)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    auto appendTo = [&](std::int32_t v, std::int32_t i, std::string_view s) {
        push("s:" + std::string(s));
        ASSERT_EQ(d72pushref(ec, rc, v, i, -1), HeapStatus::ok);
        d80opstrfunc(ec, rc, 23);
        EXPECT_EQ(d72stacktop(rc), base);
    };
    auto held = [&](std::int32_t v, std::int32_t i) {
        HeapStatus status = HeapStatus::ok;
        return d73resolve(rc, v, i, status);
    };

    push("s:cdefgh");
    setVar(1, -1, "s:ab"); // the free tail lies behind it
    const Handle at = held(1, -1);
    ASSERT_EQ(d72pushref(ec, rc, 1, -1, -1), HeapStatus::ok);
    d80opstrfunc(ec, rc, 23);
    EXPECT_EQ(held(1, -1), at);
    EXPECT_EQ(getVar(1, -1), "s:abcdefgh");

    // A block in use right behind it: the value moves.
    HeapStatus status = HeapStatus::ok;
    Handle behind = d70alloc(rc, 40, BlockType::string, status);
    appendTo(1, -1, "ijklmnop");
    EXPECT_NE(held(1, -1), at);
    EXPECT_EQ(getVar(1, -1), "s:abcdefghijklmnop");
    d70release(rc, behind);

    // Shared with variable 2: variable 1 gets a new string, variable 2 keeps its own.
    d73varset(ec, rc, 2, -1, d73varget(ec, rc, 1, -1));
    const Handle shared = held(1, -1);
    appendTo(1, -1, "!");
    EXPECT_EQ(getVar(1, -1), "s:abcdefghijklmnop!");
    EXPECT_EQ(getVar(2, -1), "s:abcdefghijklmnop");
    EXPECT_EQ(held(2, -1), shared);
    EXPECT_EQ(d70refcount(rc, shared), 1);

    // An element of an array that variables 3 and 4 share.
    setVar(3, 2, "s:x");
    d73varset(ec, rc, 4, -1, d73varget(ec, rc, 3, -1));
    appendTo(3, 2, "yz");
    EXPECT_EQ(getVar(3, 2), "s:xyz");
    EXPECT_EQ(getVar(4, 2), "s:xyz");

    // The cap holds on both ways: in place and moved.
    const std::string as(24545, 'a');
    setVar(5, -1, "s:" + as);
    const Handle at5 = held(5, -1);
    appendTo(5, -1, "bc");
    EXPECT_EQ(held(5, -1), at5);
    behind = d70alloc(rc, 2000, BlockType::string, status); // larger than any gap: right behind it
    appendTo(5, -1, "defghij");
    EXPECT_NE(held(5, -1), at5);
    EXPECT_EQ(getVar(5, -1), "s:" + as + "bcdefgh");
    appendTo(5, -1, "k"); // full: nothing changes
    EXPECT_EQ(getVar(5, -1), "s:" + as + "bcdefgh");
    d70release(rc, behind);

    EXPECT_EQ(ec.errorFlag, 0);
    for (std::int32_t v = 1; v <= 5; ++v) d73varset(ec, rc, v, -1, kNullHandle);
    const HeapCheck check = d70checkheap(rc);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, blocks);
}

TEST_F(ExprTest, StringBuiltInErrors)
{
    push("i:24553");
    push("s:a");
    d80opstrfunc(ec, rc, 11);
    EXPECT_EQ(result(), "null");
    EXPECT_EQ(ec.messageNumber, msg::kFillCount);

    ec.errorFlag = 0;
    ec.messageNumber = 0;
    push("s:abc");
    push("s:(ab"); // an unclosed class
    d80opstrfunc(ec, rc, 14);
    EXPECT_EQ(ec.messageNumber, msg::kBadLikePattern);
    d72popdiscard(rc, 1);

    ec.errorFlag = 0;
    ec.messageNumber = 0;
    d80opstrfunc(ec, rc, 25);
    EXPECT_EQ(ec.messageNumber, msg::kUnknownOp);
}

// SUBSTR and INDEX on a string with integer operands take them where they
// lie; the same operands as numbers go through the conversions. Both give
// the same result, whether the string is held by a variable too or not,
// and leave no block behind.
TEST_F(ExprTest, SubstrAndIndexGiveTheSameWithAndWithoutConversions)
{
    struct Case {
        std::string text;
        std::uint8_t op;
        std::string pattern; // INDEX only
        std::int32_t a;      // SUBSTR's start, INDEX's start
        std::int32_t b;      // SUBSTR's length
    };
    const std::string many = std::string(100, 'a') + "ab";
    constexpr std::int32_t kHuge = 1073741823; // the largest immediate
    const std::vector<Case> cases = {// SUBSTR past either end, zero and negative lengths, huge values
                                     {"abcdefgh", 5, "", 3, 4},
                                     {"abcdefgh", 5, "", 1, 8},
                                     {"abcdefgh", 5, "", 0, 3},
                                     {"abcdefgh", 5, "", -4, 6},
                                     {"abcdefgh", 5, "", 8, 5},
                                     {"abcdefgh", 5, "", 9, 1},
                                     {"abcdefgh", 5, "", 2, 0},
                                     {"abcdefgh", 5, "", 2, -3},
                                     {"abcdefgh", 5, "", kHuge, kHuge},
                                     {"abcdefgh", 5, "", 1, kHuge},
                                     {"abcdefgh", 5, "", -kHuge, kHuge},
                                     {"abcdefghijkl", 5, "", 2, 11},
                                     {"abcdefghijkl", 5, "", 1, 4},
                                     // INDEX from before, at and past either end; candidates that fail late
                                     {"abcabcab", 7, "ab", 1, 0},
                                     {"abcabcab", 7, "ab", 5, 0},
                                     {"abcabcab", 7, "ab", 7, 0},
                                     {"abcabcab", 7, "ab", 8, 0},
                                     {"abcabcab", 7, "ab", 0, 0},
                                     {"abcabcab", 7, "ab", -5, 0},
                                     {"abcabcab", 7, "ab", kHuge, 0},
                                     {"abc", 7, "abcd", 1, 0},
                                     {"abc", 7, "abc", 1, 0},
                                     {"aaaab", 7, "aab", 1, 0},
                                     {"abxaby", 7, "aby", 1, 0},
                                     {many, 7, "ab", 1, 0},
                                     {many, 7, "ac", 1, 0},
                                     {"abc", 7, "c", 3, 0}};
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    for (const Case& c : cases) {
        const auto run = [&](bool convert, bool shared) {
            const auto operand = [&](std::int32_t v) { return (convert ? "n:" : "i:") + std::to_string(v); };
            if (shared) {
                setVar(1, -1, "s:" + c.text);
                ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
            } else {
                pushString(c.text);
            }
            if (c.op == 7) pushString(c.pattern);
            push(operand(c.a));
            if (c.op == 5) push(operand(c.b));
            d80opstrfunc(ec, rc, c.op);
        };
        std::vector<std::string> results;
        for (const bool shared : {false, true}) {
            for (const bool convert : {false, true}) {
                run(convert, shared);
                results.push_back(result());
                if (shared) {
                    EXPECT_EQ(getVar(1, -1), "s:" + c.text);
                }
            }
        }
        const std::string label = c.text.substr(0, 12) + " f" + std::to_string(c.op) + " " + c.pattern + " " +
                                  std::to_string(c.a) + "," + std::to_string(c.b);
        for (const std::string& r : results) EXPECT_EQ(r, results.front()) << label;
        d73varset(ec, rc, 1, -1, kNullHandle);
        EXPECT_EQ(ec.errorFlag, 0) << label;
        EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks) << label;
    }
}

// The quick cases give what the handler gives; every other case is left
// to the handler with the stack untouched.
TEST_F(ExprTest, QuickStringBuiltInsTakeOnlyWhatNeedsNoConversion)
{
    struct Case {
        std::vector<std::string> operands; // pushed in order; the last is the top
        std::uint8_t op;
        bool quick;
    };
    for (const Case& c : std::vector<Case>{{{"s:abcde", "i:2", "i:3"}, 5, true},
                                           {{"s:abcde", "i:9", "i:3"}, 5, true},
                                           {{"s:abcde", "n:2", "i:3"}, 5, false},
                                           {{"s:abcde", "i:2", "null"}, 5, false},
                                           {{"n:12345", "i:2", "i:3"}, 5, false},
                                           {{"null", "i:2", "i:3"}, 5, false},
                                           {{"s:abcb", "s:b", "i:3"}, 7, true},
                                           {{"s:abcb", "s:x", "i:1"}, 7, true},
                                           {{"s:abcb", "null", "i:1"}, 7, false},
                                           {{"i:12", "s:2", "i:1"}, 7, false},
                                           {{"s:abcb", "s:b", "s:1"}, 7, false},
                                           {{"s:abc"}, 2, true},
                                           {{"null"}, 2, true},
                                           {{"i:-12"}, 2, false},
                                           {{"s:abc", "s:d"}, 1, false}}) {
        for (const std::string& o : c.operands) push(o);
        const auto entries = [&] { return entriesAbove(rc, base); };
        const std::vector<Handle> before = entries();
        EXPECT_EQ(d80strfuncquick(rc, c.op), c.quick) << int(c.op) << " " << c.operands.front();
        if (!c.quick) {
            // Nothing changed: the handler runs on the same stack.
            EXPECT_EQ(entries(), before);
            d80opstrfunc(ec, rc, c.op);
        }
        const std::string quick = result();
        for (const std::string& o : c.operands) push(o);
        d80opstrfunc(ec, rc, c.op);
        EXPECT_EQ(quick, result()) << int(c.op) << " " << c.operands.front();
    }
    EXPECT_EQ(ec.errorFlag, 0);
}

// Two strings compare on the quick path as the handler compares them, for
// every operator, blank-padded and with a tail below the blank; one block
// against itself is equal. Anything else is left to the handler, the stack
// untouched.
TEST_F(ExprTest, QuickComparisonsTakeTwoStringsOnly)
{
    struct Case {
        std::string left, right;
        bool quick;
    };
    const std::vector<Case> cases{
        {"s:apple", "s:apple", true}, {"s:apple", "s:pear", true}, {"s:ab", "s:ab  ", true},
        {"s:ab\t", "s:ab", true},     {"s:abc", "s:ab", true},     {"s: ", "s:a", true},
        {"s:5", "i:5", false},        {"i:5", "s:5", false},       {"s:5", "n:5", false},
        {"null", "s:a", false},       {"s:a", "null", false},      {"i:1", "i:2", false}};
    const auto entries = [&] { return entriesAbove(rc, base); };
    for (std::uint8_t op = 1; op <= 6; ++op) {
        const std::int32_t blocks = d70checkheap(rc).usedBlocks;
        for (const Case& c : cases) {
            const std::string label = c.left + " " + std::to_string(op) + " " + c.right;
            push(c.left);
            push(c.right);
            const std::vector<Handle> before = entries();
            EXPECT_EQ(d80comparequick(rc, op), c.quick) << label;
            if (!c.quick) {
                EXPECT_EQ(entries(), before) << label;
                d80opcompare(ec, rc, op);
            }
            const std::string quick = result();
            push(c.left);
            push(c.right);
            d80opcompare(ec, rc, op);
            EXPECT_EQ(quick, result()) << label;
            EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks) << label;
        }
        // The value of a variable pushed twice: the same block on both sides.
        setVar(1, -1, "s:same");
        ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
        ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
        EXPECT_TRUE(d80comparequick(rc, op));
        const bool equalIsTrue = op == 1 || op == 4 || op == 6;
        EXPECT_EQ(result(), equalIsTrue ? "i:0" : "null") << int(op);
        EXPECT_EQ(getVar(1, -1), "s:same");
    }
    EXPECT_EQ(ec.errorFlag, 0);
}

// Strings and integers join on the quick path as the handler joins them,
// cut at the longest string; a left part held by the stack alone grows
// where it lies. Null, numbers and values that need a conversion are left to
// the handler, the stack untouched.
TEST_F(ExprTest, QuickConcatenationTakesStringsAndIntegers)
{
    struct Case {
        std::string right, left; // pushed in this order: the left part is the top
        bool quick;
    };
    const std::string longest = "s:" + std::string(kMaxStringLength, 'q');
    const std::vector<Case> cases{{"s:xyz", "s:abc", true}, {"i:-42", "s:K", true},  {"s:K", "i:7", true},
                                  {"i:1", "i:23", true},    {"s:z", longest, true},  {"null", "s:a", false},
                                  {"s:a", "null", false},   {"n:1.5", "s:a", false}, {"s:a", "n:2", false}};
    const auto entries = [&] { return entriesAbove(rc, base); };
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    for (const Case& c : cases) {
        const std::string label = c.left + " || " + c.right.substr(0, 10);
        push(c.right);
        push(c.left);
        const std::vector<Handle> before = entries();
        const ConcatQuick done = d80concatquick(rc, nullptr);
        EXPECT_EQ(done, c.quick ? ConcatQuick::done : ConcatQuick::no) << label;
        if (!c.quick) {
            EXPECT_EQ(entries(), before) << label;
            d80opstrfunc(ec, rc, 1);
        }
        const std::string quick = result();
        push(c.right);
        push(c.left);
        d80opstrfunc(ec, rc, 1);
        EXPECT_EQ(quick, result()) << label;
        EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks) << label;
    }
    EXPECT_EQ(ec.errorFlag, 0);
}

// x := x || y, x's block held by the stack and the store's slot alone: the
// block grows where it lies and the slot keeps it; where a second holder
// shares it, or the slot holds another value, the result is a new block and
// the slot's value stays as it was.
TEST_F(ExprTest, QuickConcatenationIntoTheStoredVariable)
{
    // The right part first: the slot's block is the last one made, with
    // room behind it.
    const Handle right = make("s:xyz");
    Handle slot = make("s:abc");
    Handle other = kNullHandle;
    ASSERT_TRUE(d72pushvalue(ec, rc, right));
    ASSERT_TRUE(d72pushvalue(ec, rc, d70addref(rc, slot)));
    EXPECT_EQ(d80concatquick(rc, &slot), ConcatQuick::stored);
    EXPECT_EQ(d72stacktop(rc), base);
    EXPECT_EQ(describe(slot), "s:abcxyz");
    EXPECT_EQ(d70refcount(rc, slot), 1);

    // A second holder of the block, or a slot that holds another value: the
    // join makes a new block.
    for (const bool shared : {true, false}) {
        Handle elsewhere = make("s:abcxyz");
        if (shared) other = d70addref(rc, slot);
        ASSERT_TRUE(d72pushvalue(ec, rc, make("i:5")));
        ASSERT_TRUE(d72pushvalue(ec, rc, d70addref(rc, slot)));
        EXPECT_EQ(d80concatquick(rc, shared ? &slot : &elsewhere), ConcatQuick::done) << shared;
        EXPECT_EQ(describe(slot), "s:abcxyz") << shared;
        EXPECT_EQ(result(), "s:abcxyz5") << shared;
        EXPECT_EQ(d70refcount(rc, slot), shared ? 2 : 1);
        d70release(rc, elsewhere);
        d70release(rc, other);
    }
    d70release(rc, slot);
    EXPECT_TRUE(d70checkheap(rc).ok);
}

TEST_F(ExprTest, SharedOperandsStayAsTheyAre)
{
    // The top operand is also held by a variable: the handler leaves the variable's value alone.
    struct Case {
        std::string held;  // the variable's value, pushed on top
        std::string below; // the operand under it
        std::uint8_t op;
        std::string expected;
    };
    const std::string longest = "s:" + std::string(kMaxStringLength, 'q');
    for (const Case& c : {Case{"s:a*", "s:abc", 14, "i:0"}, Case{"s:abc", "s:def", 1, "s:abcdef"},
                          Case{longest, "s:z", 1, longest}}) {
        setVar(1, -1, c.held);
        push(c.below);
        ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
        d80opstrfunc(ec, rc, c.op);
        EXPECT_EQ(result(), c.expected) << "built-in " << int(c.op);
        EXPECT_EQ(getVar(1, -1), c.held);
    }
}

// --- system values, result slots, statement marker --------------------------------------------

void setName(Name18& field, std::string_view text)
{
    field.fill(' ');
    std::copy(text.begin(), text.end(), field.begin());
}

TEST_F(ExprTest, SessionSystemValues)
{
    cs->currentSession = 2;
    setName(cs->userName[2], "SCOTT");
    setName(cs->serverUserName[2], "");
    setName(cs->serverDb[2], "SALES DB");
    cs->userClass[2] = 1;
    d80pushusername(ec, rc);
    EXPECT_EQ(result(), "s:SCOTT");
    d80pushserveruser(ec, rc);
    EXPECT_EQ(result(), "null"); // an all-blank name
    d80pushserverdb(ec, rc);
    EXPECT_EQ(result(), "s:SALES DB");
    d80pushuserkind(ec, rc);
    EXPECT_EQ(result(), "s:RESOURCE");
    cs->userClass[2] = 2;
    d80pushuserkind(ec, rc);
    EXPECT_EQ(result(), "s:DBA");
    d80pushosname(ec, rc);
    EXPECT_EQ(result(), "s:UNIX");
    d80pushrtname(ec, rc);
    const std::string local = result();
    EXPECT_TRUE(local == "null" || (local.starts_with("s:") && local.back() != ' ')) << local;
}

TEST(OsName, NamesEveryKind)
{
    EXPECT_EQ(d80osname(0), "UNIX");
    EXPECT_EQ(d80osname(1), "VMS");
    EXPECT_EQ(d80osname(2), "WINDOWS");
    EXPECT_EQ(d80osname(3), "WIN32");
    EXPECT_EQ(d80osname(4), "OS2");
    EXPECT_EQ(d80osname(7), "C64");
}

TEST_F(ExprTest, ClearResultsReleasesTheSlots)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    for (Handle& slot : rc.specialSlots) slot = make("s:value");
    rc.referenceRegister = {4, 7};
    EXPECT_EQ(d80clearresults(ec, rc), 0);
    for (Handle slot : rc.specialSlots) EXPECT_EQ(slot, kNullHandle);
    EXPECT_EQ(rc.referenceRegister[0], 0);
    EXPECT_EQ(rc.referenceRegister[1], 0);
    EXPECT_EQ(d70checkheap(rc).usedBlocks, blocks);
}

TEST_F(ExprTest, AStatementMarkerWithoutMarksOnlySteps)
{
    std::vector<std::byte> area(64);
    const std::uint16_t words[] = {0x0E00, 0x0000}; // the marker and its empty mark set
    std::memcpy(area.data(), words, sizeof words);
    CodeCache cache{};
    cache.area = area.data();
    cache.areaSize = static_cast<std::int32_t>(area.size());
    std::int32_t ip = 1;
    rc.traceFlags = 0;
    d80stmtmarker(ec, rc, cache, ip);
    EXPECT_EQ(ip, 2);
    EXPECT_EQ(rc.traceFlags, 0);
    EXPECT_EQ(rc.traceOpen, 0);
    EXPECT_EQ(ec.errorFlag, 0);
}

} // namespace
