// Typed pushes and pops, conversions, type unification and runtime errors.
#include <gtest/gtest.h>

#include <string>

#include "message_numbers.h"
#include "run_fixture.h"
#include "support/dbnumber_testing.h"
#include "vdg72_values.h"

namespace {

using runtest::name18;
using runtest::RunFixture;

// Runs values through the value stack, the conversions and the error record of one run, and checks
// results, reference counts and free heap space. A pushed handle gives its reference to the stack
// and a popped one gives it to the caller, who must release it, so tests that balance this end
// with no blocks in use. Small integers live in the handle itself and need no block. The error
// tests rely on a sticky errorFlag: while it is set, a further error changes nothing, so they
// clear it between cases.
DbNumber number(std::string_view text)
{
    DbNumber n;
    const std::vector<std::uint8_t> bytes = dbtest::num(text);
    std::copy(bytes.begin(), bytes.end(), n.bytes.begin());
    return n;
}

std::string lineText(const MessageLine& line)
{
    std::string s(line.begin(), line.end());
    // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

class ValueStack : public RunFixture {
public:
    Handle num(std::string_view text) { return d72newnumber(ec, rc, number(text)); }

    // Resets status first, so a failure of an earlier call cannot be taken for one of this call.
    // The source keeps its reference and a successful result carries one of its own; both are the
    // caller's to release.
    Handle converted(Handle h, BlockType target, HeapStatus& status)
    {
        status = HeapStatus::ok;
        return d72convert(nullptr, rc, h, target, status);
    }
};

TEST_F(ValueStack, TruthValuesAndTheirPops)
{
    d72pushbool(ec, rc, false);
    d72pushbool(ec, rc, true);
    // False is stored as null and true as the integer 0, so a pop tests for null and not for the
    // value. That is why 0 and even a blank string count as true below.
    EXPECT_EQ(d70stackentry(rc, rc.valueStack, 0), kNullHandle);
    EXPECT_EQ(d70intvalue(d70stackentry(rc, rc.valueStack, 1)), 0);
    EXPECT_TRUE(d72popbool(rc));  // the integer 0
    EXPECT_FALSE(d72popbool(rc)); // null
    d72pushvalue(ec, rc, str(" "));
    EXPECT_TRUE(d72popbool(rc));  // any string
    EXPECT_FALSE(d72popbool(rc)); // an empty stack pops null
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(ValueStack, PushesOfShortStringsIntegersAndReferences)
{
    d72pushstr2(ec, rc, 0x4241);
    const std::array<char, 12> field{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    // The field has no terminator; the length 5 alone decides that A to E are taken out of the
    // twelve characters.
    d72pushstr12(ec, rc, field, 5);
    d72pushchar(ec, rc, 'z');
    EXPECT_EQ(d72pushref(ec, rc, 601, 3, -1), HeapStatus::ok);
    // 1073741823 is 2^30 - 1, the largest integer a handle can hold directly. The duplicate gives
    // two equal entries, popped one after the other.
    d72pushint(ec, rc, 1073741823);
    d72dup(ec, rc);
    EXPECT_EQ(d72popint(rc), 1073741823);
    EXPECT_EQ(d72popint(rc), 1073741823);
    // The test for a reference leaves the stack as it is, so the pop that follows still finds the
    // entry.
    EXPECT_TRUE(d72topisref(rc));
    std::int16_t variable = 0, index = 0, second = 0;
    EXPECT_TRUE(d72popref(rc, variable, index, second));
    EXPECT_EQ(variable, 601);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(second, -1);
    Handle h = d72popvalue(rc);
    EXPECT_EQ(text(h), "z");
    d70release(rc, h);
    h = d72popvalue(rc);
    EXPECT_EQ(text(h), "ABCDE");
    d70release(rc, h);
    h = d72popvalue(rc);
    EXPECT_EQ(text(h), "AB"); // low byte first
    d70release(rc, h);

    // One more than the largest immediate is refused: nothing is pushed, and the stack top stays
    // at -1, its value for an empty stack.
    EXPECT_FALSE(d72pushint(ec, rc, 1073741824));
    EXPECT_EQ(ec.messageNumber, msg::kIntegerRange);
    EXPECT_EQ(d72stacktop(rc), -1);
    EXPECT_EQ(blocksInUse(), 0);
}

// A reference whose index lies just past the immediates: the block made for
// it goes again, nothing is pushed and the heap is as it was.
TEST_F(ValueStack, AReferenceWithAnIndexPastTheImmediatesIsAnIntegerRangeError)
{
    const std::int32_t freeBefore = rc.freeBytes;
    EXPECT_EQ(d72pushref(ec, rc, 601, 1073741824, -1), HeapStatus::intRange);
    EXPECT_EQ(ec.messageNumber, msg::kIntegerRange);
    EXPECT_EQ(d72stacktop(rc), -1);
    EXPECT_EQ(blocksInUse(), 0);
    // The block count alone would not show space lost in the heap, so the free bytes are compared
    // as well.
    EXPECT_EQ(rc.freeBytes, freeBefore);
}

// A popped reference goes back to where it came from, the heap as it was;
// one whose element was made to hold a block releases that block with it.
TEST_F(ValueStack, APoppedReferenceReleasesItsBlockAndAnyBlockItHolds)
{
    const std::int32_t freeBefore = rc.freeBytes;
    const std::int32_t headBefore = rc.freeHead;
    std::int16_t variable = 0, index = 0, second = 0;
    ASSERT_EQ(d72pushref(ec, rc, 602, -1, 7), HeapStatus::ok);
    EXPECT_TRUE(d72popref(rc, variable, index, second));
    EXPECT_EQ(variable, 602);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(rc.freeBytes, freeBefore);
    EXPECT_EQ(rc.freeHead, headBefore);

    ASSERT_EQ(d72pushref(ec, rc, 602, -1, -1), HeapStatus::ok);
    // d70top lends the handle without taking a reference: top is not released here, and the block
    // still goes with the pop.
    Handle top = kNullHandle;
    d70top(rc, top, rc.valueStack);
    // Writes the string's handle straight into a word of the reference block, which thereby owns
    // the string's one reference. The two blocks in use are the reference and the string; the pop
    // must free both.
    d70word(rc, top + 5) = str("held");
    EXPECT_EQ(blocksInUse(), 2);
    EXPECT_TRUE(d72popref(rc, variable, index, second));
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(rc.freeBytes, freeBefore);
}

// d72poprefor reads a reference as d72popref does and leaves the heap as it
// would; any other value comes out whole, still held, for the caller.
TEST_F(ValueStack, PopRefOrValueHandsOverWhatIsNoReference)
{
    const std::int32_t freeBefore = rc.freeBytes;
    const std::int32_t headBefore = rc.freeHead;
    std::int16_t variable = 0, index = 0, second = 0;
    Handle value = kNullHandle;
    ASSERT_EQ(d72pushref(ec, rc, 603, 4, -1), HeapStatus::ok);
    EXPECT_TRUE(d72poprefor(rc, variable, index, second, value));
    EXPECT_EQ(variable, 603);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(second, -1);
    // After a reference, value is null, so the caller has nothing to release.
    EXPECT_EQ(value, kNullHandle);
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(rc.freeBytes, freeBefore);
    EXPECT_EQ(rc.freeHead, headBefore);

    d72pushvalue(ec, rc, str("kept"));
    // The integer goes on top of the string, so the two pops below meet first a value without a
    // block and then one with a block.
    d72pushint(ec, rc, 12);
    EXPECT_FALSE(d72poprefor(rc, variable, index, second, value));
    EXPECT_EQ(d70intvalue(value), 12);
    // For a value that is no reference, variable and index are set to 0 and -1; the 603 and 4 of
    // the pop before do not linger.
    EXPECT_EQ(variable, 0);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(d72poprefor(rc, variable, index, second, value));
    EXPECT_EQ(text(value), "kept");
    // The string's block is still in use because its reference went from the stack to value. The
    // 12 was an immediate, so overwriting it lost nothing.
    EXPECT_EQ(blocksInUse(), 1);
    d70release(rc, value);
    EXPECT_FALSE(d72poprefor(rc, variable, index, second, value)); // an empty stack gives null
    EXPECT_EQ(value, kNullHandle);
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(rc.freeBytes, freeBefore);
    EXPECT_EQ(rc.freeHead, headBefore);
}

TEST_F(ValueStack, PopIntTakesOnlyImmediatesAndReleasesAnythingElse)
{
    d72pushvalue(ec, rc, str("42"));
    // A string of digits is not converted here: the pop gives kNotAnInteger and still releases the
    // string. d72popintconv below does convert, ignoring the blanks around 42.
    EXPECT_EQ(d72popint(rc), kNotAnInteger);
    d72pushvalue(ec, rc, str(" 42 "));
    std::int32_t value = 0;
    EXPECT_TRUE(d72popintconv(ec, rc, value));
    EXPECT_EQ(value, 42);
    d72pushint(ec, rc, -7);
    // Both a negative integer and a string that is no number come out as 0, and no error is raised
    // for either, as the last check shows.
    EXPECT_EQ(d72popnonneg(ec, rc), 0);
    d72pushvalue(ec, rc, str("x"));
    EXPECT_EQ(d72popnonneg(ec, rc), 0);
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(ec.errorFlag, 0);
}

// A popped value that has the wanted type already is taken as it is: the
// same block, no reference more or less than the pop hands over.
TEST_F(ValueStack, PopsTakeAValueOfTheWantedTypeAsItIs)
{
    std::int32_t value = 0;
    d72pushint(ec, rc, 7);
    EXPECT_TRUE(d72popintconv(ec, rc, value));
    EXPECT_EQ(value, 7);
    d72pushnull(ec, rc);
    // The 99 is a marker: a null popped here gives false and must leave the caller's variable
    // untouched.
    value = 99;
    EXPECT_FALSE(d72popintconv(ec, rc, value));
    EXPECT_EQ(value, 99);
    d72pushvalue(ec, rc, num("42"));
    EXPECT_TRUE(d72popintconv(ec, rc, value));
    EXPECT_EQ(value, 42);
    // 42 stored as a number is whole and converts to an integer, but 1.5 is refused and not
    // rounded.
    d72pushvalue(ec, rc, num("1.5"));
    EXPECT_FALSE(d72popintconv(ec, rc, value));

    Handle held = str("text"); // the holder's reference
    // The block now has two references, the one of held and the one given to the stack.
    d72pushvalue(ec, rc, d70addref(rc, held));
    Handle h = kNullHandle;
    std::int32_t length = 0;
    ASSERT_TRUE(d72popstring(ec, rc, h, length));
    EXPECT_EQ(h, held);
    EXPECT_EQ(length, 4);
    // Still two: the pop handed over the stack's reference without adding one, and the handle is
    // the same block. A copy would show another handle and a count of 1.
    EXPECT_EQ(d70refcount(rc, held), 2);
    d70release(rc, h);
    // An integer has no string block to hand over, so this pop makes a new one, which needs its
    // own release.
    d72pushint(ec, rc, 12);
    ASSERT_TRUE(d72popstring(ec, rc, h, length));
    EXPECT_EQ(text(h), "12");
    d70release(rc, h);

    Handle n = num("2.5");
    d72pushvalue(ec, rc, d70addref(rc, n));
    DbNumber out;
    ASSERT_TRUE(d72popnumber(ec, rc, out));
    EXPECT_EQ(out.bytes, number("2.5").bytes);
    // d72popnumber copies the bytes into out and releases the stack's reference, so the holder's
    // is the one left.
    EXPECT_EQ(d70refcount(rc, n), 1);
    d72pushint(ec, rc, -3);
    ASSERT_TRUE(d72popnumber(ec, rc, out));
    EXPECT_EQ(out.bytes, number("-3").bytes);

    HeapStatus status = HeapStatus::ok;
    Handle same = held;
    // Converting in place to the type the value already has leaves the count at 1. d72convert
    // would add a reference in that case, because it leaves its source with the caller.
    d72convertinplace(nullptr, rc, same, BlockType::string, status);
    EXPECT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(same, held);
    EXPECT_EQ(d70refcount(rc, held), 1);
    d70release(rc, held);
    d70release(rc, n);
    EXPECT_EQ(blocksInUse(), 0);
    EXPECT_EQ(ec.errorFlag, 0);
}

TEST_F(ValueStack, ConversionTable)
{
    struct Case {
        const char* from; // a string value
        BlockType target;
        bool converts;
        std::int32_t integer; // for integer targets
    };
    // Blanks around a number are ignored, but one between digits is refused, as are a lone minus
    // and a leading plus. The integer limit is inclusive: 1073741823 converts and 1073741824 does
    // not. The length limit counts characters and not the value, so 12 with leading zeros passes
    // at 28 characters and fails at 29.
    const Case cases[] = {
        {" 42 ", BlockType::integer, true, 42},
        {"-17", BlockType::integer, true, -17},
        {"4 2", BlockType::integer, false, 0},
        {"-", BlockType::integer, false, 0},
        {"+5", BlockType::integer, false, 0},
        {"1073741823", BlockType::integer, true, 1073741823},
        {"1073741824", BlockType::integer, false, 0},
        {"0000000000000000000000000012", BlockType::integer, true, 12},  // 28 characters
        {"00000000000000000000000000012", BlockType::integer, false, 0}, // 29
        {"12.5", BlockType::number, true, 0},
        {"   ", BlockType::number, false, 0},
        {"abc", BlockType::number, false, 0},
    };
    for (const Case& c : cases) {
        Handle s = str(c.from);
        HeapStatus status = HeapStatus::ok;
        Handle h = converted(s, c.target, status);
        EXPECT_EQ(status == HeapStatus::ok, c.converts) << c.from;
        if (!c.converts) {
            EXPECT_EQ(status, HeapStatus::conversion) << c.from;
            EXPECT_EQ(h, kNullHandle);
        } else {
            EXPECT_EQ(type(h), c.target) << c.from;
            if (c.target == BlockType::integer) {
                EXPECT_EQ(d70intvalue(h), c.integer) << c.from;
            }
        }
        // Also reached for rows that failed, where h is null; releasing null or an immediate
        // integer must leave the heap alone.
        d70release(rc, h);
        d70release(rc, s);
    }
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(ValueStack, NumbersIntegersAndStringsBetweenEachOther)
{
    HeapStatus status = HeapStatus::ok;
    Handle n = num("12345");
    Handle s = converted(n, BlockType::string, status);
    EXPECT_EQ(text(s), "12 345"); // the default DECIMALREP groups with blanks
    // Goes from the number directly; the string form "12 345" would be refused, since it has a
    // blank between its digits.
    Handle i = converted(n, BlockType::integer, status);
    EXPECT_EQ(d70intvalue(i), 12345);
    Handle fraction = num("12.5");
    // s is about to be given a new handle; without this release the block of the first string
    // would be lost.
    d70release(rc, s);
    s = converted(fraction, BlockType::string, status);
    EXPECT_EQ(text(s), "12.5");
    Handle none = converted(fraction, BlockType::integer, status); // not a whole number
    EXPECT_EQ(status, HeapStatus::conversion);
    EXPECT_EQ(none, kNullHandle);

    // The integer is an immediate, so passing it without keeping its handle leaks nothing.
    Handle minus = converted(integer(-5), BlockType::string, status);
    EXPECT_EQ(text(minus), "-5");
    Handle zero = converted(integer(0), BlockType::string, status);
    EXPECT_EQ(text(zero), "0");
    Handle back = converted(integer(-5), BlockType::number, status);
    ASSERT_EQ(status, HeapStatus::ok);
    EXPECT_EQ(dbtest::decode(
                  std::vector<std::uint8_t>(d70valueaddr(rc, back).begin(), d70valueaddr(rc, back).end())),
              "-5");
    Handle same = converted(n, BlockType::number, status); // same type: one more reference
    EXPECT_EQ(same, n);
    EXPECT_EQ(d70refcount(rc, n), 2);
    d70release(rc, same);

    Handle array = d70alloc(rc, 2, BlockType::array, status);
    // The result can be dropped because a failed conversion gives null. Neither an array nor a
    // null value has an integer or string form.
    converted(array, BlockType::string, status);
    EXPECT_EQ(status, HeapStatus::conversion);
    converted(kNullHandle, BlockType::integer, status);
    EXPECT_EQ(status, HeapStatus::conversion);
    for (Handle* h : {&n, &s, &i, &fraction, &minus, &zero, &back, &array}) d70release(rc, *h);
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(ValueStack, UnifyingOperandsOfAComparison)
{
    // The operands are functions and not handles, so each row makes fresh values on the fixture's
    // heap just before they are used, and the loop can release them.
    struct Case {
        Handle (*left)(ValueStack&);
        Handle (*right)(ValueStack&);
        BlockType common;
    };
    // Integer is tried before number, and number before string. "12" with 5 gives integer, "12.5"
    // with 12 gives number, and "abc" with 5 leaves only string. Two strings of digits such as "7"
    // and "007" become integers too, so they compare as equal. A null on one side gives null
    // whatever the other is.
    const Case cases[] = {
        {[](ValueStack& t) { return t.str("12"); }, [](ValueStack& t) { return t.integer(5); },
         BlockType::integer},
        {[](ValueStack& t) { return t.str("abc"); }, [](ValueStack& t) { return t.integer(5); },
         BlockType::string},
        {[](ValueStack& t) { return t.num("2.5"); }, [](ValueStack& t) { return t.integer(3); },
         BlockType::number},
        {[](ValueStack& t) { return t.str("12.5"); }, [](ValueStack& t) { return t.integer(12); },
         BlockType::number},
        {[](ValueStack& t) { return t.str("7"); }, [](ValueStack& t) { return t.str("007"); },
         BlockType::integer},
        {[](ValueStack& t) { return t.str("x"); }, [](ValueStack& t) { return t.str("7"); },
         BlockType::string},
        {[](ValueStack&) { return kNullHandle; }, [](ValueStack& t) { return t.str("7"); }, BlockType::null},
    };
    for (const Case& c : cases) {
        Handle left = c.left(*this);
        Handle right = c.right(*this);
        // The handles are replaced in place and the old blocks released, so the releases below act
        // on the converted values.
        EXPECT_EQ(d72unifytypes(ec, rc, left, right), c.common);
        // With a null operand there is no common type to check the other one against.
        if (c.common != BlockType::null) {
            EXPECT_EQ(type(left), c.common);
            EXPECT_EQ(type(right), c.common);
        }
        d70release(rc, left);
        d70release(rc, right);
    }
    Handle left = str("abc");
    Handle right = integer(5);
    d72unifytypes(ec, rc, left, right);
    EXPECT_EQ(text(right), "5");
    d70release(rc, left);
    d70release(rc, right);
    EXPECT_EQ(blocksInUse(), 0);
    // Attempts that fail on the way, such as "abc" as an integer, do not count as errors of the
    // run.
    EXPECT_EQ(ec.errorFlag, 0);
}

TEST_F(ValueStack, TypedValuesRoundTrip)
{
    TypedValue value;
    // The second member is the type code of the record: 1 for a string, 2 for a number, 3 for an
    // integer and 0 for null.
    const std::vector<std::pair<Handle, std::uint8_t>> values = {
        {str("some text"), 1}, {num("-3.25"), 2}, {integer(-123456), 3}, {kNullHandle, 0}};
    for (const auto& [h, kind] : values) {
        // Copies the value out and leaves the handle's reference alone; pushing the record then
        // makes a value of its own, so back and h are released separately.
        d72valuetotyped(rc, h, value);
        EXPECT_EQ(value.type, kind);
        d72pushtyped(ec, rc, value);
        Handle back = d72popvalue(rc);
        EXPECT_EQ(type(back), type(h));
        TypedValue again;
        d72valuetotyped(rc, back, again);
        EXPECT_EQ(again.length, value.length);
        // Compares just the first length bytes, because what lies behind them in the record is not
        // part of the value.
        EXPECT_TRUE(std::equal(value.data.begin(), value.data.begin() + value.length, again.data.begin()));
        d70release(rc, back);
        // h is const in this loop, so the release works on a copy of the handle that names the
        // same block.
        Handle own = h;
        d70release(rc, own);
    }
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(ValueStack, PopsIntoNamesCharactersAndCountedTexts)
{
    Name18 name;
    d72pushvalue(ec, rc, str("short"));
    d72popname(ec, rc, name);
    EXPECT_EQ(name, name18("short"));
    d72pushvalue(ec, rc, str("a name longer than eighteen"));
    d72popname(ec, rc, name);
    // Exactly the first eighteen characters: the cut falls after "than" and nothing marks it.
    EXPECT_EQ(std::string(name.begin(), name.end()), "a name longer than");
    // A name is not made from an integer: 5 gives a blank name, not "5". The single-character pop
    // below does convert, so 93 becomes "93" and yields '9'.
    d72pushint(ec, rc, 5);
    d72popname(ec, rc, name);
    EXPECT_EQ(name, blankName18());

    d72pushint(ec, rc, 93);
    EXPECT_EQ(d72popchar(ec, rc), '9');
    std::array<char, 2> pair{};
    d72pushvalue(ec, rc, str("Q"));
    d72popcharpair(ec, rc, pair);
    // A text shorter than the pair is filled up with a blank.
    EXPECT_EQ(pair, (std::array<char, 2>{'Q', ' '}));

    // Room for four characters: "four" fits exactly, while "fives" is refused as a whole with
    // length 0 and is not cut.
    std::array<char, 4> room{};
    std::int16_t length = 0;
    d72pushvalue(ec, rc, str("four"));
    EXPECT_TRUE(d72popcounted(ec, rc, length, room));
    EXPECT_EQ(length, 4);
    d72pushvalue(ec, rc, str("fives"));
    EXPECT_FALSE(d72popcounted(ec, rc, length, room));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(blocksInUse(), 0);
}

TEST(HeapMessages, EveryStatusHasItsMessage)
{
    // The statuses 12 and 200 share 16503; the others in the table have a message number of their
    // own.
    const std::pair<int, std::int32_t> table[] = {{1, 16102},  {2, 16100},  {3, 16511},  {4, 16512},
                                                  {5, 16513},  {6, 16514},  {7, 16515},  {9, 16517},
                                                  {11, 16519}, {12, 16503}, {200, 16503}};
    for (const auto& [status, message] : table) {
        EXPECT_EQ(d72heapmessage(static_cast<HeapStatus>(status)), message) << status;
    }
}

class RuntimeErrors : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        // The blank inside the owner is deliberate: the message must show OWNER, so blanks are
        // dropped within a name and not just at its end.
        rc.currentModule.owner = name18("OWN ER");
        rc.currentModule.program = name18("PROG");
        rc.currentModule.module = name18("MOD");
    }
    std::string message() const { return lineText(ec.message); }
};

TEST_F(RuntimeErrors, TheFirstErrorWinsAndStopsTheRun)
{
    d72rterror(msg::kIndexOutside, ec, rc);
    EXPECT_EQ(ec.errorFlag, 1);
    EXPECT_EQ(ec.messageNumber, msg::kIndexOutside);
    EXPECT_EQ(rc.running, 0);
    const std::string first = message();
    EXPECT_NE(first.find("OWNER.PROG.MOD"), std::string::npos);
    // Set back by hand, so that the last check can tell whether one of the later errors stopped
    // the run again.
    rc.running = 1;
    d72rterror(msg::kNoHeapSpace, ec, rc);
    d72heaperror(ec, rc, HeapStatus::shared);
    EXPECT_EQ(ec.messageNumber, msg::kIndexOutside);
    EXPECT_EQ(message(), first);
    EXPECT_EQ(rc.running, 1);
}

TEST_F(RuntimeErrors, RoutineNotFoundNamesTheKindAndTheModule)
{
    rc.currentModule.kind = kKindFunction;
    d72rterror(msg::kRoutineNotFound, ec, rc);
    EXPECT_EQ(ec.messageNumber, msg::kRoutineNotFound);
    EXPECT_NE(message().find("FUNCTION OWNER.PROG.MOD"), std::string::npos);
}

TEST_F(RuntimeErrors, SqlCodesBecomeMessage16505WithTheCode)
{
    // A negative number is taken as an SQL code and becomes the item of message 16505. The code
    // has at least three digits, so -8 appears as "-008", while longer ones such as -32768 stay as
    // they are.
    const std::pair<std::int32_t, const char*> cases[] = {
        {-8000, "-8000"}, {-900, "-900"}, {-8888, "-8888"}, {-8, "-008"}, {-32768, "-32768"}};
    for (const auto& [code, item] : cases) {
        ec.errorFlag = 0;
        d72rterror(code, ec, rc);
        EXPECT_EQ(ec.messageNumber, msg::kInternalDbError);
        EXPECT_NE(message().find(item), std::string::npos) << code;
        // The code takes the item's place, so the module's names must not appear.
        EXPECT_EQ(message().find("OWNER"), std::string::npos);
    }
    ec.errorFlag = 0;
    d72rterrorplain(-901, ec);
    EXPECT_EQ(ec.messageNumber, msg::kInternalDbError);
    EXPECT_NE(message().find("-901"), std::string::npos);
}

TEST_F(RuntimeErrors, FileMessagesCarryNoNames)
{
    // These five numbers get a line without the module's names; the full file table below is a
    // file error too, but keeps them.
    for (std::int32_t n : {16081, 16082, 16083, 16085, 16086}) {
        ec.errorFlag = 0;
        d72rterror(n, ec, rc);
        EXPECT_EQ(message().find("OWNER"), std::string::npos) << n;
    }
    ec.errorFlag = 0;
    d72rterror(msg::kFileTableFull, ec, rc);
    EXPECT_NE(message().find("OWNER.PROG.MOD"), std::string::npos);
}

TEST(RuntimeErrorDetails, AFoundMessageGetsTheNamesInParentheses)
{
    MessageLine line = blankMessageLine();
    const std::string t = "Value out of range";
    std::copy(t.begin(), t.end(), line.begin());
    // The item ends in a blank, which must not end up before the closing parenthesis.
    const std::string item = "OWNER.PROG.MOD ";
    d72appenddetails(line, item);
    EXPECT_EQ(lineText(line), "Value out of range (OWNER.PROG.MOD)");

    MessageLine full;
    // A line filled to its 141 characters has no trailing blanks to write into, so it has to come
    // back unchanged.
    full.fill('x');
    d72appenddetails(full, item); // no room: nothing is written past the line
    EXPECT_EQ(std::string(full.begin(), full.end()), std::string(141, 'x'));
}

TEST_F(RuntimeErrors, SetErrorRestartsTheRun)
{
    d72rterror(msg::kIndexOutside, ec, rc);
    // Values other than zero, so that the zeros checked below must come from d72seterror and not
    // from the setup.
    ec.code = 4;
    ec.stopFlag = 1;
    d72seterror(7, ec, rc);
    EXPECT_EQ(rc.running, 1);
    EXPECT_EQ(ec.errorFlag, 0);
    EXPECT_EQ(ec.messageNumber, 7);
    EXPECT_EQ(ec.code, 0);
    EXPECT_EQ(ec.stopFlag, 0);
}

} // namespace
