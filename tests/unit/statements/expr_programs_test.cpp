// Assembled programs through the interpreter loop: one per expression
// group, and the dictionary system call with its write-back.
#include "testkit/harness.h"

#include "message_numbers.h"
#include "support/dbnumber_testing.h"

namespace {

using interp::Machine;
using interp::moduleSource;

// The stack with every number shown as its decimal value ("num:3.5").
std::string readable(const Machine& m)
{
    // Values are joined by single blanks in the order the harness lists them, which the expected
    // texts show to be oldest first; an empty stack gives an empty string.
    std::string out;
    for (const std::string& v : m.stackValues()) out += (out.empty() ? "" : " ") + dbtest::shown(v);
    return out;
}

std::string run(std::string_view code, std::string_view literals = {})
{
    // Literals must precede the code, and the closing endblock is added here, so programs passed
    // in leave it out. Whatever they leave on the stack is the result.
    Machine m(moduleSource(std::string(literals) + std::string(code) + "\ncontrol.endblock", 6));
    EXPECT_EQ(m.loadError(), "");
    m.run();
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_TRUE(m.heapSound());
    return readable(m);
}

TEST(Programs, Arithmetic)
{
    // Each group leaves one value. An exact quotient stays an integer (8 / 2 = 4), while 7 / 2
    // becomes the number 3.5. The remainder of -7 by 3 is 2, taking the sign of the divisor, and
    // dividing by zero gives null. The last group avoids passing the limit early: 268435456 - 1 =
    // 268435455, times 4 is 1073741820, plus 3 is 1073741823, and one more turns it into a number.
    EXPECT_EQ(run(R"(
        load.int 7
        load.int 2
        arith.div
        load.int 8
        load.int 2
        arith.div
        load.int -7
        load.int 3
        arith.mod
        load.lit twelve
        load.int 1
        arith.add
        load.int 5
        load.int 0
        arith.idiv
        load.int 16384        ; 2^28
        load.int 16384
        arith.mul
        load.int 1
        arith.sub
        load.int 4
        arith.mul
        load.int 3
        arith.add             ; 2^30 - 1, the largest integer
        load.int 1
        arith.add             ; leaves the integer range: a number
)",
                  "twelve: .literal \"12\"\n"),
              "num:3.5 int:4 int:2 int:13 null num:1073741824");
}

TEST(Programs, NumericFunctions)
{
    // The list functions take their operand count from the top of the stack. The maximum of the
    // literals "9" and "10" is 10, so they compare as numbers and not as text. The average of 1, 2
    // and null is 3 / 2 = 1.5, which shows that null is left out of the divisor too.
    EXPECT_EQ(run(R"(
        load.number 2.345
        load.int 2
        numfunc.round
        load.int 16
        numfunc.sqrt
        load.int -1
        numfunc.exp
        load.lit nine
        load.lit ten
        load.int 2
        numfunc.max
        load.int 1
        load.int 2
        load.null
        load.int 3
        numfunc.avg
        load.int -4
        numfunc.sign
)",
                  "nine: .literal \"9\"\nten: .literal \"10\"\n"),
              "num:2.35 num:4 null num:10 num:1.5 int:-1");
}

// The count of 1 on top of the stack stands for the whole range, not for one element. The walk
// passes over the unset elements 2 and 4, and the smallest of 7, 3 and 9 comes back as a number
// although integers were stored.
TEST(Programs, ListFunctionsWalkArrayRanges)
{
    // Elements 1..5 of variable 601: 7 null 3 null 9.
    EXPECT_EQ(run(R"(
        load.int 7
        load.int 1
        load.refelem 601
        store.storerange
        load.int 3
        load.int 3
        load.refelem 601
        store.storerange
        load.int 9
        load.int 5
        load.refelem 601
        store.storerange
        load.int 5            ; last
        load.int 1            ; first, on top
        load.refrange 601
        load.int 1
        numfunc.min
)"),
              "num:3");
}

TEST(Programs, LogicAndComparisons)
{
    // Truth is the integer 0 and falsehood is null, so a 0 in the expected text means yes. Null
    // equals nothing, not even null, hence eq gives null and ne gives 0. Trailing blanks do not
    // matter in "A" against "A  ", and the literal "12" equals the integer 12.
    EXPECT_EQ(run(R"(
        load.lit a
        load.lit apad
        compare.eq
        load.lit twelve
        load.int 12
        compare.eq
        load.null
        load.null
        compare.eq
        load.null
        load.null
        compare.ne
        load.null
        logic.not
        load.int 0
        load.null
        logic.and
        load.null
        load.lit a
        logic.or
)",
                  "a: .literal \"A\"\napad: .literal \"A  \"\ntwelve: .literal \"12\"\n"),
              "int:0 int:0 null int:0 int:0 null int:0");
}

TEST(Programs, StringBuiltIns)
{
    // Operands are pushed in reverse, so the first argument is on top for concat and replace. A
    // substring from 4 with length 10 stops at the end of the text and gives "de". Replacing works
    // from the left: "aaa" loses its first "aa" and becomes "ba". Justifying "ab" to 5 leaves one
    // blank before it and two after. The two leading separators in ",,a,b" yield a single null
    // element.
    EXPECT_EQ(run(R"(
        load.lit world
        load.lit hello
        strfunc.concat
        load.lit abcde
        load.int 4
        load.int 10
        strfunc.substr
        load.lit b
        load.lit aa
        load.lit aaa
        strfunc.replace
        load.lit abc
        load.lit pattern
        strfunc.like
        load.lit ab
        load.int 5
        load.int 3
        strfunc.justify
        load.lit csv
        load.lit comma
        strfunc.splitall
)",
                  "world: .literal \"world\"\nhello: .literal \"hello \"\nabcde: .literal \"abcde\"\n"
                  "b: .literal \"b\"\naa: .literal \"aa\"\naaa: .literal \"aaa\"\nabc: .literal \"abc\"\n"
                  "pattern: .literal \"a*\"\nab: .literal \"ab\"\ncsv: .literal \",,a,b\"\ncomma: .literal "
                  "\",\"\n"),
              "str:hello world str:de str:ba int:0 str: ab   array[null,str:a,str:b]");
}

TEST(Programs, FillBeyondTheLongestStringStopsTheRun)
{
    // The machine is built directly because run() counts a stopped program as a test failure.
    Machine p(moduleSource(
        "x: .literal \"x\"\nload.int 32000\nload.lit x\nstrfunc.fill\nload.int 1\ncontrol.endblock"));
    p.run();
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.messageNumber(), msg::kFillCount);
}

TEST(Programs, TypeTests)
{
    // As with comparisons, 0 means the test holds and null means it does not. A blank is accepted
    // among letters, and 123.45, with five digits, does not fit the operands 2 and 4.
    EXPECT_EQ(run(R"(
        load.lit alpha
        typetest.alpha
        load.lit num
        typetest.numeric
        load.null
        typetest.null
        load.number 123.45
        load.int 2
        load.int 4
        typetest.fixed
)",
                  "alpha: .literal \"Ab c\"\nnum: .literal \"1.5\"\n"),
              "int:0 int:0 int:0 null");
}

TEST(Programs, DictionaryThroughTheSystemCall)
{
    // Thirteen pairs make the dictionary grow; the write-back hands the new
    // table to variable 601.
    Machine p(moduleSource("zero: .literal \"0\"\n" + std::string(R"(
        load.ref 601
        syscall.dict 1 1
        load.int 0
        store.var 603
loop:   load.ref 601
        load.var 603
        load.var 603
        load.int 100
        arith.add
        syscall.dict 3 3
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 13
        compare.lt
        jump.iftrue loop
        load.ref 601
        load.lit zero
        load.ref 602
        syscall.dict 2 3
        load.ref 601
        load.int 12
        load.ref 604
        syscall.dict 2 3
        control.endblock
)"),
                           6));
    // These checks end the test at once, since the variables read below have meaning only after a
    // complete run.
    ASSERT_EQ(p.loadError(), "");
    p.run();
    ASSERT_FALSE(p.failed()) << p.message();
    // The loop stored this entry under the integer 0 and the program looked it up with the literal
    // "0", so both forms name the same key.
    EXPECT_EQ(p.variable(602), "int:100");
    // The last pass has counter 12 and stores 12 + 100.
    EXPECT_EQ(p.variable(604), "int:112");
    // Keys are held as text, each followed by its value; only the first pair is compared.
    EXPECT_TRUE(p.variable(601).starts_with("array[str:0,int:100,"));
    EXPECT_TRUE(p.heapSound());
}

} // namespace
