// Arithmetic operators and numeric functions.
#include <array>

#include "expr_fixture.h"
#include "message_numbers.h"
#include "testkit/case_names.h"
#include "vdg86_arith.h"
#include "vsp49_numarith.h"

namespace {

struct ArithCase {
    const char* left;
    const char* right;
    std::uint8_t op; // 1 + 2 - 3 * 4 / 5 MOD 6 DIV
    const char* expected;
};

class ArithTest : public ExprTest, public ::testing::WithParamInterface<ArithCase> { };

TEST_P(ArithTest, GivesTypeAndValue)
{
    const ArithCase& c = GetParam();
    push(c.left);
    push(c.right);
    d86oparith(ec, rc, c.op);
    const std::string want = std::string(c.expected).starts_with("n:") ? num(c.expected + 2) : c.expected;
    EXPECT_EQ(result(), want) << c.left << " op" << int(c.op) << " " << c.right;
    EXPECT_EQ(ec.errorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArithTest,
    ::testing::Values(
        // Integers stay integers strictly inside the immediate range.
        ArithCase{"i:2", "i:3", 1, "i:5"}, ArithCase{"i:1073741822", "i:1", 1, "i:1073741823"},
        ArithCase{"i:1073741823", "i:1", 1, "n:1073741824"},
        ArithCase{"i:-1073741823", "i:-1", 1, "n:-1073741824"}, // the bound is strict
        ArithCase{"i:-1073741823", "i:1", 2, "n:-1073741824"},
        ArithCase{"i:1073741823", "i:-1", 2, "n:1073741824"}, ArithCase{"i:10", "i:-3", 2, "i:13"},
        ArithCase{"i:536870912", "i:2", 3, "n:1073741824"},
        ArithCase{"i:536870911", "i:2", 3, "n:1073741822"}, // the product test is strict
        ArithCase{"i:536870911", "i:1", 3, "i:536870911"}, ArithCase{"i:0", "i:1073741823", 3, "i:0"},
        ArithCase{"i:-40000", "i:40000", 3, "n:-1600000000"},
        // Division: exact quotients are integers, others numbers.
        ArithCase{"i:8", "i:2", 4, "i:4"}, ArithCase{"i:7", "i:2", 4, "n:3.5"},
        ArithCase{"i:-1073741824", "i:-1", 4, "n:1073741824"}, ArithCase{"i:7", "i:2", 6, "i:3"},
        ArithCase{"i:-7", "i:2", 6, "i:-3"}, ArithCase{"i:-1073741824", "i:-1", 6, "n:1073741824"},
        // MOD: non-negative on integers, the left operand's sign on numbers.
        ArithCase{"i:-7", "i:3", 5, "i:2"}, ArithCase{"i:7", "i:-3", 5, "i:1"},
        ArithCase{"i:7", "i:3", 5, "i:1"}, ArithCase{"n:-7.0", "i:3", 5, "n:-1"},
        ArithCase{"n:7.5", "n:2", 5, "n:1.5"},
        // Zero divisors and unusable operands give null.
        ArithCase{"i:5", "i:0", 4, "null"}, ArithCase{"i:5", "i:0", 5, "null"},
        ArithCase{"i:5", "i:0", 6, "null"}, ArithCase{"n:5", "n:0", 4, "null"},
        ArithCase{"null", "i:1", 1, "null"}, ArithCase{"i:1", "null", 1, "null"},
        ArithCase{"s:abc", "i:1", 1, "null"}, ArithCase{"i:1", "s:abc", 3, "null"},
        ArithCase{"s:x", "n:1.5", 1, "null"},
        // Strings convert: to an integer first, else to a number.
        ArithCase{"s:12", "i:1", 1, "i:13"}, ArithCase{"s: 12 ", "s:-2", 3, "i:-24"},
        ArithCase{"s:1.5", "i:1", 1, "n:2.5"}, ArithCase{"i:1", "s:1.5", 2, "n:-0.5"},
        // Numbers.
        ArithCase{"n:0.1", "n:0.2", 1, "n:0.3"}, ArithCase{"n:1.5", "i:2", 3, "n:3"},
        ArithCase{"i:1", "n:3", 4, "n:0.333333333333333333"}, ArithCase{"n:7", "n:2", 6, "i:3"},
        ArithCase{"n:-7.9", "i:2", 6, "i:-3"},
        // A whole number and an integer added or subtracted, in either order;
        // one that is no whole number, and a sum past 18 digits.
        ArithCase{"n:2000000000", "i:5", 1, "n:2000000005"},
        ArithCase{"n:2000000000", "i:5", 2, "n:1999999995"},
        ArithCase{"i:-5", "n:2000000000", 1, "n:1999999995"},
        ArithCase{"i:5", "n:2000000000", 2, "n:-1999999995"},
        ArithCase{"n:-3000000000", "i:-7", 2, "n:-2999999993"},
        ArithCase{"n:2000000000.5", "i:1", 1, "n:2000000001.5"},
        ArithCase{"n:999999999999999999", "i:1", 1, "n:1000000000000000000"},
        ArithCase{"n:2000000000", "i:1", 6, "n:2000000000"}, // whole, past the immediate range
        ArithCase{"n:3000000000", "i:1", 6, "null"},         // past the 4-byte range
        ArithCase{"n:9E62", "n:9E62", 3, "null"}),           // overflow
    testkit::CaseNames([](const ArithCase& c) {
        static constexpr std::array<const char*, 7> kOps{"", "add", "sub", "mul", "div", "mod", "idiv"};
        return std::vector<std::string>{c.left, c.op < kOps.size() ? kOps[c.op] : "op", c.right};
    }));

// A number result may be written into an operand's block, but only into one
// that nobody else holds: numbers in variables stay as they are, and every
// block is accounted for afterwards, whatever the result.
TEST_F(ExprTest, ArithmeticNeverChangesANumberSomeoneElseHolds)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    setVar(1, -1, "n:1.5");
    setVar(2, -1, "n:2");
    auto pushVar = [&](std::int32_t v) { ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, v, -1))); };
    struct Case {
        std::int32_t left; // a variable, or 0 for the operand text
        const char* leftText;
        std::int32_t right;
        const char* rightText;
        std::uint8_t op;
        const char* expected;
    };
    const Case cases[] = {
        {1, "", 2, "", 1, "3.5"},       // both held by variables: a new block
        {1, "", 0, "n:0.5", 3, "0.75"}, // the right one is free
        {0, "n:10", 2, "", 2, "8"},     // the left one is free
        {1, "", 0, "i:2", 3, "3"},      // an integer widened
        {1, "", 0, "n:0", 4, "null"},   // no result: the free operand is released
        {0, "n:7.5", 2, "", 5, "1.5"},    {0, "n:7.5", 2, "", 6, "i:3"}, // DIV gives an integer
        {0, "s:4.5", 0, "n:0.5", 1, "5"},                                // a string operand converts
    };
    for (const Case& c : cases) {
        if (c.left != 0)
            pushVar(c.left);
        else
            push(c.leftText);
        if (c.right != 0)
            pushVar(c.right);
        else
            push(c.rightText);
        d86oparith(ec, rc, c.op);
        const std::string want = c.expected;
        EXPECT_EQ(result(), want == "null" || want.starts_with("i:") ? want : num(c.expected))
            << c.left << c.leftText << " op" << int(c.op) << " " << c.right << c.rightText;
        EXPECT_EQ(getVar(1, -1), num("1.5"));
        EXPECT_EQ(getVar(2, -1), num("2"));
    }
    EXPECT_EQ(ec.errorFlag, 0);
    d73varset(ec, rc, 1, -1, kNullHandle);
    d73varset(ec, rc, 2, -1, kNullHandle);
    const HeapCheck check = d70checkheap(rc);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, blocks);
}

// The fast run's arithmetic on numbers gives the operator's result and
// leaves the heap as the operator leaves it (the same blocks and free bytes,
// the next block made at the same place), operands held by variables or by
// the stack alone; two integers, DIV, null, strings and a result whose new
// block might need a larger area are left to the operator, untouched.
TEST_F(ExprTest, QuickArithmeticGivesWhatTheOperatorGives)
{
    struct Case {
        const char* left;
        const char* right;
        std::uint8_t op;
        bool quick;
    };
    const Case cases[] = {
        {"n:1.23", "i:3", 3, true},       {"i:-7", "n:1.5", 3, true},       {"n:0.1", "n:0.2", 1, true},
        {"n:5", "n:0.25", 2, true},       {"n:12", "i:5", 1, true},         {"i:5", "n:12", 2, true},
        {"n:1.5", "n:0.5", 4, true},      {"n:7.5", "i:2", 5, true},        {"n:5", "n:0", 4, true},
        {"n:9E62", "n:9E62", 3, true},    {"n:7", "n:2", 6, false},         {"i:7", "i:2", 1, false},
        {"n:1", "null", 1, false},        {"s:1.5", "n:1", 1, false},       {"n:1", "i:1", 7, false},
        {"n:2000000000", "i:5", 2, true}, {"i:5", "n:2000000000", 1, true},
    };
    const auto nextBlock = [&] {
        HeapStatus status = HeapStatus::ok;
        Handle h = d70alloc(rc, kDbNumberBytes, BlockType::number, status);
        const Handle at = h;
        d70release(rc, h);
        return at;
    };
    for (const Case& c : cases) {
        for (const bool held : {false, true}) {
            // Number operands also held by variables 1 and 2, or by the stack alone.
            const auto pushOperands = [&] {
                std::int32_t v = 1;
                for (const char* operand : {c.left, c.right}) {
                    if (held && operand[0] == 'n') {
                        setVar(v, -1, operand);
                        ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, v, -1)));
                    } else {
                        push(operand);
                    }
                    ++v;
                }
            };
            const std::string label =
                std::string(c.left) + " op" + std::to_string(c.op) + " " + c.right + (held ? " held" : "");
            const auto dropVariables = [&] {
                d73varset(ec, rc, 1, -1, kNullHandle);
                d73varset(ec, rc, 2, -1, kNullHandle);
            };
            if (c.op > 6) {
                // Not an arithmetic operation at all.
                pushOperands();
                const std::int32_t top = d72stacktop(rc);
                EXPECT_FALSE(d86arithquick(rc, c.op));
                EXPECT_EQ(d72stacktop(rc), top);
                d72popdiscard(rc, 2);
                dropVariables();
                continue;
            }
            pushOperands();
            d86oparith(ec, rc, c.op);
            const std::string expected = result();
            const HeapCheck heap = d70checkheap(rc);
            const Handle next = nextBlock();
            dropVariables();
            pushOperands();
            const std::int32_t top = d72stacktop(rc);
            EXPECT_EQ(d86arithquick(rc, c.op), c.quick) << label;
            if (!c.quick) {
                // Nothing changed: the operator runs on the same stack.
                EXPECT_EQ(d72stacktop(rc), top) << label;
                d86oparith(ec, rc, c.op);
            }
            EXPECT_EQ(result(), expected) << label;
            const HeapCheck after = d70checkheap(rc);
            EXPECT_TRUE(after.ok);
            EXPECT_EQ(after.usedBlocks, heap.usedBlocks) << label;
            EXPECT_EQ(after.freeBytes, heap.freeBytes) << label;
            EXPECT_EQ(nextBlock(), next) << label;
            dropVariables();
        }
    }
    EXPECT_EQ(ec.errorFlag, 0);

    // No free block in front that a number fits: a result that needs a new
    // block is left to the operator; one that takes a free operand's is not.
    Handle hole = make("s:abcd");
    Handle after = make("s:x");
    d70release(rc, hole);
    ASSERT_FALSE(d70fitsatfront(rc, kDbNumberBytes, BlockType::number));
    setVar(1, -1, "n:1.5");
    ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1)));
    push("i:2");
    EXPECT_FALSE(d86arithquick(rc, 3));
    d72popdiscard(rc, 2);
    push("n:1.5");
    push("i:2");
    EXPECT_TRUE(d86arithquick(rc, 3));
    EXPECT_EQ(result(), num("3"));
    d73varset(ec, rc, 1, -1, kNullHandle);
    d70release(rc, after);
}

TEST_F(ExprTest, UnknownArithmeticOperationStopsTheRun)
{
    push("i:1");
    push("i:2");
    d86oparith(ec, rc, 7);
    EXPECT_EQ(ec.errorFlag, 1);
    EXPECT_EQ(ec.messageNumber, msg::kUnknownOp);
}

struct FuncCase {
    std::vector<const char*> operands; // pushed in order: the last is the top
    std::uint8_t op;
    const char* expected;
};

class NumFuncTest : public ExprTest, public ::testing::WithParamInterface<FuncCase> { };

TEST_P(NumFuncTest, GivesTypeAndValue)
{
    const FuncCase& c = GetParam();
    for (const char* o : c.operands) push(o);
    d86opnumfunc(ec, rc, c.op);
    const std::string want = std::string(c.expected).starts_with("n:") ? num(c.expected + 2) : c.expected;
    EXPECT_EQ(result(), want) << "function " << int(c.op);
    EXPECT_EQ(ec.errorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumFuncTest,
    ::testing::Values(
        FuncCase{{"i:5"}, 1, "i:-5"}, FuncCase{{"n:2.5"}, 1, "n:-2.5"}, FuncCase{{"s:x"}, 1, "null"},
        FuncCase{{"i:-1073741824"}, 1, "n:1073741824"}, FuncCase{{"i:-1073741824"}, 2, "n:1073741824"},
        FuncCase{{"i:-3"}, 2, "i:3"}, FuncCase{{"n:-2.5"}, 2, "n:2.5"}, FuncCase{{"null"}, 2, "null"},
        // ROUND and TRUNC: the places on top.
        FuncCase{{"n:2.345", "i:2"}, 3, "n:2.35"}, FuncCase{{"n:-2.345", "i:2"}, 3, "n:-2.35"},
        FuncCase{{"n:2.345", "i:2"}, 4, "n:2.34"}, FuncCase{{"n:2.345", "i:19"}, 3, "null"},
        FuncCase{{"n:2.345", "i:-1"}, 3, "null"}, FuncCase{{"s:2.5", "i:0"}, 3, "n:3"},
        FuncCase{{"null", "i:2"}, 3, "null"}, FuncCase{{"n:2.5", "s:x"}, 4, "null"},
        FuncCase{{"i:3"}, 5, "n:9"}, FuncCase{{"n:1.5"}, 5, "n:2.25"},
        // The real-valued functions and their argument ranges.
        FuncCase{{"i:0"}, 6, "n:0"}, FuncCase{{"i:0"}, 7, "n:1"}, FuncCase{{"i:0"}, 8, "n:0"},
        FuncCase{{"i:0"}, 9, "n:1"}, FuncCase{{"i:-1"}, 9, "null"}, FuncCase{{"i:171"}, 9, "null"},
        FuncCase{{"i:1"}, 10, "n:0"}, FuncCase{{"i:0"}, 10, "null"}, FuncCase{{"i:16"}, 11, "n:4"},
        FuncCase{{"n:2.25"}, 11, "n:1.5"}, FuncCase{{"i:-1"}, 11, "null"}, FuncCase{{"s:x"}, 6, "null"},
        // SIGN.
        FuncCase{{"i:0"}, 15, "i:0"}, FuncCase{{"i:-4"}, 15, "i:-1"}, FuncCase{{"n:0.001"}, 15, "i:1"},
        FuncCase{{"n:-2.5"}, 15, "i:-1"}, FuncCase{{"null"}, 15, "null"}, FuncCase{{"s:abc"}, 15, "null"},
        // MIN, MAX, AVG: the items, then their count on top.
        FuncCase{{"s:9", "s:10", "i:2"}, 13, "n:10"}, FuncCase{{"s:9", "s:10", "s:x", "i:3"}, 13, "s:x"},
        FuncCase{{"s:9", "s:10", "i:2"}, 12, "n:9"}, FuncCase{{"s:b", "s:a ", "s:c", "i:3"}, 12, "s:a "},
        FuncCase{{"null", "null", "i:2"}, 13, "null"}, FuncCase{{"n:-1.5", "i:-2", "i:2"}, 12, "n:-2"},
        FuncCase{{"i:1", "i:2", "null", "i:3"}, 14, "n:1.5"}, FuncCase{{"i:2", "i:4", "i:2"}, 14, "n:3"},
        FuncCase{{"null", "s:x", "i:2"}, 14, "null"}),
    testkit::CaseNames([](const FuncCase& c) { return testkit::OperationParts("f", c.op, c.operands); }));

class ListTest : public ExprTest {
protected:
    // A reference to elements first .. last of program variable 1.
    void pushRange(std::int32_t first, std::int32_t last)
    {
        ASSERT_EQ(d72pushref(ec, rc, 1, first, last), HeapStatus::ok);
    }
};

TEST_F(ListTest, RangesYieldTheirElementsAndNullsAreSkipped)
{
    const char* elements[] = {"i:7", "null", "i:3", "null", "i:9"};
    for (int i = 0; i < 5; ++i) setVar(1, i + 1, elements[i]);
    pushRange(1, 5);
    push("i:1");
    d86opnumfunc(ec, rc, 12);
    EXPECT_EQ(result(), num("3"));
    // Walked backwards, with a plain value beside it.
    pushRange(5, 2);
    push("i:4");
    push("i:2");
    d86opnumfunc(ec, rc, 13);
    EXPECT_EQ(result(), num("9"));
    pushRange(1, 5);
    push("i:1");
    d86opnumfunc(ec, rc, 14);
    EXPECT_EQ(result(), num("6.33333333333333333"));
    EXPECT_EQ(ec.errorFlag, 0);
}

TEST_F(ListTest, AnArrayItemStopsMinAndMaxWithTheConversionError)
{
    setVar(1, 1, "i:1");
    push("i:5");
    ASSERT_TRUE(d72pushvalue(ec, rc, d73varget(ec, rc, 1, -1))); // the whole array
    push("i:2");
    d86opnumfunc(ec, rc, 13);
    EXPECT_EQ(ec.errorFlag, 1);
    EXPECT_EQ(ec.messageNumber, d72heapmessage(HeapStatus::conversion));
    EXPECT_EQ(d72stacktop(rc), base + 1); // every item popped, one result
}

TEST_F(ExprTest, UnknownNumericFunctionStopsTheRun)
{
    push("i:1");
    d86opnumfunc(ec, rc, 16);
    EXPECT_EQ(ec.messageNumber, msg::kUnknownOp);
}

// The integer path that the operators and the interpreter loop share: the
// result of two immediate integers, or false where the operator makes a
// number (or null) of it.
TEST(IntegerPath, ResultsAndTheirLimits)
{
    struct Case {
        std::uint8_t subop;
        std::int64_t a, b;
        bool integer;
        std::int64_t result;
    };
    const Case cases[] = {
        {5, -7, 3, true, 2},
        {5, 7, -3, true, 1},
        {5, -7, -3, true, 2},
        {5, -1073741824, 7, true, 6},
        {6, -7, 2, true, -3},
        {6, -1073741824, -1, false, 0},
        {4, 6, -3, true, -2},
        {4, 7, 2, false, 0},
        {5, 5, 0, false, 0},
        {6, 5, 0, false, 0},
        {1, 1073741822, 1, true, 1073741823},
        {1, 1073741823, 1, false, 0},
        {2, -1073741823, 1, false, 0},
        {3, 32768, 32768, false, 0},
        {3, -32768, 32767, true, -1073709056},
    };
    for (const Case& c : cases) {
        std::int64_t r = 0;
        EXPECT_EQ(d86intarith(c.subop, c.a, c.b, r), c.integer) << int{c.subop} << ": " << c.a << ", " << c.b;
        if (c.integer) {
            EXPECT_EQ(r, c.result) << int{c.subop} << ": " << c.a << ", " << c.b;
        }
    }
}

} // namespace

namespace {

// Sums of number blocks as the operator and the in-place update compute them
// (the common sum, falling back to the general path) against the general
// sum alone (s49numaddgen, s49numsubgen): the same bytes, or null, for the
// edges of both paths.
struct SumOperand {
    const char* text;                               // a value, or nullptr for raw
    std::array<std::uint8_t, kDbNumberBytes> raw{}; // the stored bytes when raw
};

std::vector<std::uint8_t> bytesOf(const SumOperand& o)
{
    if (o.text != nullptr) return dbtest::num(o.text);
    return {o.raw.begin(), o.raw.end()};
}

// The general path's result: the bytes, or empty when it gives no number.
std::vector<std::uint8_t> generalSum(bool subtract, const std::vector<std::uint8_t>& x,
                                     const std::vector<std::uint8_t>& y)
{
    DbNumber r;
    int length = 0;
    NumResult res = NumResult::invalid;
    (subtract ? s49numsubgen : s49numaddgen)(x, 1, kDbNumberBytes, y, 1, kDbNumberBytes, r.bytes, 1,
                                             kDbNumberMaxDigits, kDbNumberFloating, length, res);
    if (res != NumResult::exact && res != NumResult::cut) return {};
    return {r.bytes.begin(), r.bytes.end()};
}

const std::vector<std::pair<SumOperand, SumOperand>> kSumCases = {
    {{"1.23"}, {"0.01"}},
    {{"999999999999999999"}, {"1"}},   // a carry across all digits: 19 digits, rounded
    {{"999999999999999999"}, {"0.5"}}, // the rounding carries out of the top
    {{"-999999999999999999"}, {"-1"}},
    {{"-1.5"}, {"2.25"}},
    {{"0.1"}, {"-0.1"}}, // a zero sum
    {{"0"}, {"5.5"}},
    {{"-5.5"}, {"0"}},
    {{"1E12"}, {"0.5"}}, // 12 places apart
    {{"1E13"}, {"0.5"}}, // 13 places apart
    {{"1E20"}, {"1"}},   // more than 19 places apart
    {{"-1E20"}, {"9.5"}},
    {{"123456789012345678"}, {"-123456789012345677"}}, // leading digits cancelled
    {{"0.000000000000000001"}, {"-1"}},
    {{"1.00000000000000005"}, {"-0.000000000000000001"}},
    {{"-0.00000000000000025"}, {"1000"}},
    {{"9.99999999999999999E62"}, {"9.99999999999999999E62"}}, // overflow
    {{"1E-64"}, {"-9E-65"}},                                  // underflow
    {{"-5E-60"}, {"-5E-60"}},
    {{nullptr, {0xC2, 0x01, 0x50}}, {"1"}}, // leading zero digits: 1.5
    {{nullptr, {0x3F}}, {"2"}},             // a negative characteristic, no digits
    {{nullptr, {0xC1, 0xAB, 0x12}}, {"1"}}, // a half-byte above 9
    {{nullptr, {0x00, 0x12}}, {"1"}},       // not a number
    {{"7"}, {nullptr, {0x41, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x90}}}, // -0.000...1E1
};

std::string hexOrNull(const std::vector<std::uint8_t>& b) { return b.empty() ? "null" : dbtest::hex(b); }

class CommonSumTest : public ExprTest {
protected:
    Handle block(const std::vector<std::uint8_t>& b)
    {
        HeapStatus status = HeapStatus::ok;
        const Handle h = d70newvalue(rc, b, kDbNumberBytes, BlockType::number, status);
        EXPECT_EQ(status, HeapStatus::ok);
        return h;
    }
    std::vector<std::uint8_t> bytesIn(Handle h) const
    {
        const std::span<const unsigned char> b = d70valueaddr(rc, h);
        return {b.begin(), b.end()};
    }
    // The operator's result: the bytes, or empty for null.
    std::vector<std::uint8_t> operatorResult()
    {
        Handle h = d72popvalue(rc);
        std::vector<std::uint8_t> b = h == kNullHandle ? std::vector<std::uint8_t>{} : bytesIn(h);
        d70release(rc, h);
        return b;
    }
};

TEST_F(CommonSumTest, OperatorGivesTheGeneralSumForFreeAndHeldBlocks)
{
    const std::int32_t blocks = d70checkheap(rc).usedBlocks;
    for (const auto& [left, right] : kSumCases) {
        const std::vector<std::uint8_t> x = bytesOf(left);
        const std::vector<std::uint8_t> y = bytesOf(right);
        for (const bool subtract : {false, true}) {
            const std::string want = hexOrNull(generalSum(subtract, x, y));
            const std::uint8_t op = subtract ? 2 : 1;
            // Free operands: the result may go into one of them.
            ASSERT_TRUE(d72pushvalue(ec, rc, block(x)));
            ASSERT_TRUE(d72pushvalue(ec, rc, block(y)));
            d86oparith(ec, rc, op);
            EXPECT_EQ(hexOrNull(operatorResult()), want)
                << dbtest::hex(x) << " op" << int(op) << " " << dbtest::hex(y);
            // Operands held elsewhere stay as they are.
            Handle a = block(x);
            Handle b = block(y);
            ASSERT_TRUE(d72pushvalue(ec, rc, d70addref(rc, a)));
            ASSERT_TRUE(d72pushvalue(ec, rc, d70addref(rc, b)));
            d86oparith(ec, rc, op);
            EXPECT_EQ(hexOrNull(operatorResult()), want) << "held " << dbtest::hex(x) << " op" << int(op);
            EXPECT_EQ(bytesIn(a), x);
            EXPECT_EQ(bytesIn(b), y);
            d70release(rc, a);
            d70release(rc, b);
        }
    }
    EXPECT_EQ(ec.errorFlag, 0);
    EXPECT_EQ(d72stacktop(rc), base);
    const HeapCheck check = d70checkheap(rc);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.usedBlocks, blocks);
}

// v := v + x, v := v - x and v := x + v into v's own block, x a literal or
// a number block: true with the general sum in the block, or false with the
// block untouched when the general sum is no number.
TEST_F(CommonSumTest, InPlaceUpdateGivesTheGeneralSumOrChangesNothing)
{
    for (const auto& [left, right] : kSumCases) {
        const std::vector<std::uint8_t> x = bytesOf(left);
        const std::vector<std::uint8_t> y = bytesOf(right);
        DbNumber literal;
        std::copy(y.begin(), y.end(), literal.bytes.begin());
        struct Way {
            std::uint8_t subop;
            bool otherOnLeft;
            bool asLiteral;
        };
        for (const Way way : {Way{1, false, true}, Way{2, false, true}, Way{1, false, false},
                              Way{2, false, false}, Way{1, true, false}}) {
            const std::vector<std::uint8_t> want =
                way.otherOnLeft ? generalSum(false, y, x) : generalSum(way.subop == 2, x, y);
            Handle target = block(x);
            Handle other = way.asLiteral ? kNullHandle : block(y);
            const bool done = d86numberinplace(rc, way.subop, target, other,
                                               way.asLiteral ? &literal : nullptr, way.otherOnLeft);
            EXPECT_EQ(done, !want.empty())
                << dbtest::hex(x) << " op" << int(way.subop) << " " << dbtest::hex(y);
            EXPECT_EQ(bytesIn(target), want.empty() ? x : want)
                << dbtest::hex(x) << " op" << int(way.subop) << (way.otherOnLeft ? " left " : " ")
                << dbtest::hex(y);
            d70release(rc, target);
            d70release(rc, other);
        }
    }
}

} // namespace
