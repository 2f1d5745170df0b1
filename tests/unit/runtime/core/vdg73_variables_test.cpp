// Variables, frame slots, array elements that grow on demand, slices, and
// stores that would make a value contain itself.
#include <gtest/gtest.h>

#include <array>

#include "message_numbers.h"
#include "run_fixture.h"
#include "vdg73_variables.h"

namespace {

using runtest::RunFixture;

// Stores and reads variables by number and index, with growing arrays, slices and self-containing
// values as the difficult cases. Numbers up to 512 are elements of the program-variable array,
// which slot 1 of the frame holds; those from 601 on are slots of the current frame. A store takes
// over its value's reference even when it refuses the value, whereas get() lends a handle that
// must not be released. openStartFrame has to run first, since both kinds of variable are reached
// through the frame.
class Variables : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        openStartFrame(4); // variables 601 to 604
    }

    Handle get(std::int32_t variable, std::int32_t index)
    {
        HeapStatus status = HeapStatus::ok;
        const Handle h = d73resolve(rc, variable, index, status);
        EXPECT_EQ(status, HeapStatus::ok) << variable << " " << index;
        return h;
    }

    HeapStatus store(std::int32_t variable, std::int32_t index, Handle v)
    {
        HeapStatus status = HeapStatus::ok;
        d73store(rc, variable, index, v, status);
        return status;
    }

    Handle array(std::int32_t n)
    {
        HeapStatus status = HeapStatus::ok;
        return d70alloc(rc, n, BlockType::array, status);
    }
};

TEST_F(Variables, ProgramVariablesAndFrameSlots)
{
    EXPECT_EQ(store(601, kWholeVariable, str("first parameter")), HeapStatus::ok);
    HeapStatus status = HeapStatus::ok;
    EXPECT_EQ(text(d70getlocal(rc, 2, status)), "first parameter"); // 601 is slot 2
    // The slot is the variable number less 599: 601 gives 2, and 600 gives slot 1 with the
    // program-variable array.
    EXPECT_EQ(d73slotnumber(601), 2);

    EXPECT_EQ(store(512, kWholeVariable, str("last program variable")), HeapStatus::ok);
    // A routine of the same program gets the same program-variable array.
    const std::int32_t base = rc.valueStack.top + 1;
    // This entry becomes the callee's result slot. base was taken as top + 1 before the push, so
    // it is the position of this very entry.
    d70push(rc, integer(0), rc.valueStack, status);
    d70push(rc, integer(base), rc.frameStack, status);
    d70push(rc, kNullHandle, rc.frameStack, status);
    // The caller's slot 1 keeps its own reference, so the callee's slot needs another; leaving the
    // frame would otherwise release the array under the caller.
    d70push(rc, d70addref(rc, d70getlocal(rc, 1, status)), rc.valueStack, status);
    std::int32_t params = 0;
    d70frameenter(rc, 2, params, status);
    EXPECT_EQ(text(get(512, kWholeVariable)), "last program variable");
    EXPECT_EQ(get(601, kWholeVariable), kNullHandle); // the callee's own parameter slot
    d70frameleave(rc, status);
    EXPECT_EQ(status, HeapStatus::ok);
    // Leaving the frame does not remove the result, so it is popped here before the caller's
    // variables are read again.
    d70popn(rc, 1); // the callee's result slot
    Handle item = kNullHandle;
    d70pop(rc, item, rc.frameStack);
    EXPECT_EQ(text(get(512, kWholeVariable)), "last program variable");
}

TEST_F(Variables, VariableNumbersOutsideTheirRangeAreRefused)
{
    for (std::int32_t variable : {0, -3, 513, 598, 606}) {
        HeapStatus status = HeapStatus::ok;
        d73resolve(rc, variable, kWholeVariable, status);
        EXPECT_EQ(status, HeapStatus::badIndex) << variable;
        // Without this reset the check after the store would pass on the badIndex left by the
        // read.
        status = HeapStatus::ok;
        d73store(rc, variable, kWholeVariable, str("lost?"), status);
        EXPECT_EQ(status, HeapStatus::badIndex) << variable;
    }
    d73varset(ec, rc, 700, kWholeVariable, str("x"));
    EXPECT_EQ(ec.messageNumber, msg::kIndexOutside);
    EXPECT_EQ(blocksInUse(), 1); // only the program-variable array: refused values are released
}

TEST_F(Variables, ArraysGrowInPowersOfTwo)
{
    EXPECT_EQ(store(5, 20, str("twenty")), HeapStatus::ok); // a null variable
    const Handle a = get(5, kWholeVariable);
    // Storing at 20 in a null variable creates an array of 32, the next power of two that holds
    // the index.
    EXPECT_EQ(d70count(rc, a), 32);
    EXPECT_EQ(text(get(5, 20)), "twenty");
    for (int i = 1; i <= 32; ++i) {
        if (i != 20) {
            EXPECT_EQ(get(5, i), kNullHandle) << i;
        }
    }

    EXPECT_EQ(store(6, kWholeVariable, array(16)), HeapStatus::ok);
    const Handle sixteen = get(6, kWholeVariable);
    EXPECT_EQ(store(6, 16, integer(16)), HeapStatus::ok);
    // The same handle shows that the block was not replaced, since 16 elements already hold index
    // 16.
    EXPECT_EQ(get(6, kWholeVariable), sixteen); // element 16 fits
    EXPECT_EQ(store(6, 17, integer(17)), HeapStatus::ok);
    // The array is fetched anew because growing may have put another block in the variable.
    EXPECT_EQ(d70count(rc, get(6, kWholeVariable)), 32);
    EXPECT_EQ(d70intvalue(get(6, 16)), 16);
    EXPECT_EQ(d70intvalue(get(6, 17)), 17);

    // The largest index still fits into the 16-bit element count.
    EXPECT_EQ(store(7, 32767, integer(1)), HeapStatus::ok);
    // The next power of two would be 32768, one too many for the count, so growth ends at 32767
    // and the next index is refused.
    EXPECT_EQ(d70count(rc, get(7, kWholeVariable)), 32767);
    EXPECT_EQ(store(7, 32768, integer(1)), HeapStatus::badIndex);
}

TEST_F(Variables, ReadingBeyondTheEndIsNullAndElementsOfAStringAreAnError)
{
    store(8, kWholeVariable, array(32));
    EXPECT_EQ(get(8, 40), kNullHandle);
    EXPECT_EQ(get(9, 3), kNullHandle); // a null variable
    // Index 0 lies before the first element and reads as null, like one beyond the end.
    EXPECT_EQ(get(8, 0), kNullHandle);
    store(10, kWholeVariable, str("text"));
    EXPECT_EQ(d73varget(ec, rc, 10, 1), kNullHandle);
    EXPECT_EQ(ec.messageNumber, msg::kNotABlock);
    // Reading an element of a string is an error, but storing one reports ok and leaves the string
    // as it was.
    EXPECT_EQ(store(10, 2, str("dropped")), HeapStatus::ok); // a store into it is dropped
    EXPECT_EQ(text(get(10, kWholeVariable)), "text");
}

TEST_F(Variables, SlicesViewTheArrayTheyWereTakenFrom)
{
    store(11, kWholeVariable, array(5));
    for (int i = 1; i <= 5; ++i) store(11, i, integer(i));
    HeapStatus status = HeapStatus::ok;
    // The array has 5 elements and the slice ends at 10, so it is first grown to 16. Its handle is
    // fetched after this call for that reason.
    const Handle slice = d73makeslice(rc, 11, 3, 10, status);
    ASSERT_EQ(status, HeapStatus::ok);
    const Handle a = get(11, kWholeVariable);
    EXPECT_EQ(d70count(rc, a), 16);
    EXPECT_EQ(d70element(rc, slice, 1), a);
    store(601, kWholeVariable, slice);
    EXPECT_EQ(d70intvalue(get(601, 1)), 3);

    // A slice holds the array, the first and the last index. Elements 2 to 4 of a slice that
    // starts at 3 are 3 + 2 - 1 = 4 to 3 + 4 - 1 = 6 of the array, and the new slice refers to the
    // array itself, not to the outer slice.
    const Handle inner = d73makeslice(rc, 601, 2, 4, status);
    EXPECT_EQ(d70element(rc, inner, 1), a);
    EXPECT_EQ(d70intvalue(d70element(rc, inner, 2)), 4);
    EXPECT_EQ(d70intvalue(d70element(rc, inner, 3)), 6);
    // The outer slice has 10 - 3 + 1 = 8 elements, so 9 to 12 lies wholly outside and gives an
    // empty slice with both bounds 0.
    const Handle empty = d73makeslice(rc, 601, 9, 12, status);
    EXPECT_EQ(d70intvalue(d70element(rc, empty, 2)), 0);
    EXPECT_EQ(d70intvalue(d70element(rc, empty, 3)), 0);
    store(602, kWholeVariable, empty);
    status = HeapStatus::ok;
    d73resolve(rc, 602, 1, status);
    EXPECT_EQ(status, HeapStatus::badIndex);

    // A store through the slice changes the array; beyond the slice it is refused.
    EXPECT_EQ(store(601, 8, str("tenth")), HeapStatus::ok);
    EXPECT_EQ(text(get(11, 10)), "tenth");
    // Index 9 would be element 11, which the array of 16 does have; the bound that counts is that
    // of the slice.
    EXPECT_EQ(store(601, 9, str("eleventh")), HeapStatus::badIndex);
    d73varset(ec, rc, 601, 9, str("eleventh"));
    EXPECT_EQ(ec.messageNumber, msg::kIndexOutside);

    // The array is now shared with the slice: it cannot grow any more.
    ec.errorFlag = 0;
    // Index 17 needs more than the 16 elements there are. Growing could replace the block while
    // slices still refer to the old one.
    d73varset(ec, rc, 11, 17, integer(17));
    EXPECT_EQ(ec.messageNumber, msg::kSharedBlock);
    Handle own = inner;
    d70release(rc, own);
}

TEST_F(Variables, TheTypeOfAVariableIsACodeNeverAStop)
{
    HeapStatus status = HeapStatus::ok;
    const std::array<unsigned char, 10> zero{0x80};
    store(20, kWholeVariable, str("text"));
    store(21, kWholeVariable, d70newvalue(rc, zero, 10, BlockType::number, status));
    store(22, kWholeVariable, integer(7));
    store(23, 2, integer(1));
    store(24, kWholeVariable, d73makeslice(rc, 23, 1, 2, status));
    struct Case {
        std::int32_t variable, index, type;
    };
    // The codes are 0 for null, 1 for a string, 2 for a number and 3 for an integer. Arrays,
    // slices, elements of a string, indexes past a slice and bad variable numbers give -1.
    for (const Case c :
         {Case{19, kWholeVariable, 0}, Case{20, kWholeVariable, 1}, Case{21, kWholeVariable, 2},
          Case{22, kWholeVariable, 3}, Case{23, 2, 3}, Case{23, 1, 0}, Case{24, 2, 3},
          Case{23, kWholeVariable, -1}, Case{24, kWholeVariable, -1}, Case{20, 1, -1}, Case{24, 3, -1},
          Case{0, kWholeVariable, -1}, Case{700, kWholeVariable, -1}}) {
        EXPECT_EQ(d73vartype(rc, c.variable, c.index), c.type) << c.variable << " " << c.index;
    }
}

TEST_F(Variables, AValueStoredIntoItselfIsStoredAsACopy)
{
    store(12, kWholeVariable, array(2));
    store(12, 2, str("two"));
    // A[1] = A
    d73varset(ec, rc, 12, 1, d73varget(ec, rc, 12, kWholeVariable));
    const Handle a = get(12, kWholeVariable);
    const Handle inside = get(12, 1);
    EXPECT_NE(inside, a);
    EXPECT_FALSE(d70reaches(rc, inside, a));
    // The variable is the one holder left: the copy took the place of the reference that was to be
    // stored.
    EXPECT_EQ(d70refcount(rc, a), 1);
    EXPECT_EQ(text(d70element(rc, inside, 2)), "two");

    // A[2] = A[1..2]: the slice views A, so it is copied too.
    HeapStatus status = HeapStatus::ok;
    Handle slice = d73makeslice(rc, 12, 1, 2, status);
    store(12, 2, slice);
    EXPECT_FALSE(d70reaches(rc, get(12, 2), a));

    // B holds A; then A[1] = B.
    store(13, 1, d73varget(ec, rc, 12, kWholeVariable));
    d73varset(ec, rc, 12, 1, d73varget(ec, rc, 13, kWholeVariable));
    EXPECT_FALSE(d70reaches(rc, get(12, 1), a));
    EXPECT_EQ(ec.errorFlag, 0);

    // The program-variable array itself (variable 600, slot 1) stored into
    // one of its own variables.
    d73varset(ec, rc, 14, kWholeVariable, d73varget(ec, rc, 600, kWholeVariable));
    EXPECT_FALSE(d70reaches(rc, get(14, kWholeVariable), d70getlocal(rc, 1, status)));

    // Everything is released with the program variables: nothing is left.
    d70popn(rc, rc.valueStack.top + 1);
    // Blocks in a ring keep each other's count above zero and would still be in use here.
    EXPECT_EQ(blocksInUse(), 0);
}

TEST_F(Variables, TypedStoresCount)
{
    ec.countFlag = 1;
    TypedValue value;
    value.type = 1;
    value.length = 3;
    value.data[0] = 'a';
    value.data[1] = 'b';
    value.data[2] = 'c';
    // Variable 603 is null, so storing at index 2 makes an array of it, which d73varinfo reports
    // below.
    d73settyped(ec, rc, 603, 2, value);
    TypedValue back;
    d73gettyped(ec, rc, 603, 2, back);
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.length, 3);
    // With countFlag set, the typed store and the typed read add one each.
    EXPECT_EQ(ec.counter, 2);
    std::int32_t length = 0, kind = 0;
    d73varinfo(ec, rc, 603, kWholeVariable, length, kind);
    EXPECT_EQ(kind, static_cast<std::int32_t>(BlockType::array));
    d73varinfo(ec, rc, 999, kWholeVariable, length, kind);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(kind, -1);
    // Both queries count, including the one for 999 that found no variable and gave -1 twice.
    EXPECT_EQ(ec.counter, 4);
    EXPECT_TRUE(d73exists(rc, 603, 2));
    EXPECT_FALSE(d73exists(rc, 999, 2));
}

} // namespace
