// The named-value stores: a store shared by every handle of its name, the
// handles never given out twice, items put, read, walked in name order and
// removed, and the refusals.
#include "rt.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

// Pads with blanks to 18 characters and cuts longer names, so "WALK" is followed by 14 blanks. An
// empty text gives the all-blank name that the tests use as a refused name and as the start of a
// walk.
std::array<char, 18> name18(std::string_view text)
{
    std::array<char, 18> field{};
    field.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    return field;
}

std::string trimmed(std::span<const char> text)
{
    std::string s(text.begin(), text.end());
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The text must fit into the value field, as the copy has no bound of its own. The rest stays
// blank, which trimmed takes off again.
NamedValue textValue(std::uint8_t type, std::string_view text)
{
    NamedValue v;
    v.type = type;
    v.value.fill(' ');
    std::copy(text.begin(), text.end(), v.value.begin());
    return v;
}

// A refused open is recorded as a failure but does not stop the test; the caller then goes on with
// whatever the handle holds.
std::int32_t open(std::string_view store)
{
    std::int32_t handle = 0;
    bool ok = false;
    std::array<char, 40> text{};
    RtValuesOpen(name18(store), handle, ok, text);
    EXPECT_TRUE(ok);
    return handle;
}

RtValuesResult put(std::int32_t handle, std::string_view item, const NamedValue& v)
{
    RtValuesResult result{};
    std::array<char, 40> text{};
    RtValuesPut(handle, name18(item), v, result, text);
    return result;
}

TEST(RtValues, OneStorePerNameSharedByItsHandles)
{
    const std::int32_t first = open("SHARED");
    const std::int32_t second = open("SHARED");
    EXPECT_NE(first, second);
    ASSERT_EQ(put(first, "ITEM", textValue(3, "hello")), RtValuesResult::ok);

    NamedValue got;
    RtValuesResult result{};
    std::array<char, 40> text{};
    RtValuesGet(second, name18("ITEM"), got, result, text);
    ASSERT_EQ(result, RtValuesResult::ok);
    EXPECT_EQ(got.type, 3);
    EXPECT_EQ(trimmed(got.value), "hello");

    bool ok = false;
    RtValuesClose(first, ok, text);
    EXPECT_TRUE(ok);
    RtValuesClose(first, ok, text);
    EXPECT_FALSE(ok) << "a closed handle";
    EXPECT_EQ(put(first, "ITEM", textValue(3, "x")), RtValuesResult::badHandle);
    // The store outlives its handles, and a new handle is a new number.
    const std::int32_t third = open("SHARED");
    // Greater than the second, so the number of the closed first handle was not given out again.
    EXPECT_GT(third, second);
    RtValuesGet(third, name18("ITEM"), got, result, text);
    EXPECT_EQ(result, RtValuesResult::ok);
}

TEST(RtValues, WalkInNameOrderAndRemove)
{
    const std::int32_t h = open("WALK");
    for (std::string_view item : {"B", "A", "C"})
        ASSERT_EQ(put(h, item, textValue(2, item)), RtValuesResult::ok);
    // A blank name stands before the items, so the walk starts at the first one. Each name found
    // is then the start of the next step.
    std::array<char, 18> after = name18("");
    std::string seen;
    // Three items and the final noItem take four steps; the bound ends a walk that does not
    // advance.
    for (int guard = 0; guard < 10; ++guard) {
        std::array<char, 18> item{};
        NamedValue v;
        RtValuesResult result{};
        std::array<char, 40> text{};
        RtValuesGetWithName(h, after, item, v, result, text);
        if (result != RtValuesResult::ok) {
            EXPECT_EQ(result, RtValuesResult::noItem);
            break;
        }
        seen += trimmed(item);
        after = item;
    }
    EXPECT_EQ(seen, "ABC");

    RtValuesResult result{};
    std::array<char, 40> text{};
    RtValuesRemove(h, name18("B"), result, text);
    EXPECT_EQ(result, RtValuesResult::ok);
    RtValuesRemove(h, name18("B"), result, text);
    EXPECT_EQ(result, RtValuesResult::noItem);
    NamedValue v;
    RtValuesGet(h, name18("B"), v, result, text);
    EXPECT_EQ(result, RtValuesResult::noItem);
    EXPECT_EQ(trimmed(text), "no such item");
}

TEST(RtValues, Refusals)
{
    std::int32_t handle = 0;
    bool ok = true;
    std::array<char, 40> text{};
    RtValuesOpen(name18(""), handle, ok, text);
    EXPECT_FALSE(ok) << "a blank store name";
    const std::int32_t h = open("REFUSE");
    EXPECT_EQ(put(h, "", textValue(2, "x")), RtValuesResult::badArgument);
    // Type 8 is refused, while the types 2 and 3 used above are accepted.
    EXPECT_EQ(put(h, "X", textValue(8, "x")), RtValuesResult::badArgument);
    EXPECT_EQ(put(h + 1000, "X", textValue(2, "x")), RtValuesResult::badHandle);
}

} // namespace
