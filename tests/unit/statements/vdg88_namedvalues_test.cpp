// System-call group 23 on an argument array made by hand: every type code
// there and back, the refusals (type 0 outside 16 bits among them), the type
// a put without one gives, the walk by name and the library's texts.
#include <string>
#include <string_view>

#include "syscall_fixture.h"
#include "vdg88_namedvalues.h"
#include "vdg88_syscalls.h"

namespace {

using syscalltest::Arg;

// Drives the named-value store through its system call, with every argument returned as "str:",
// "int:" or "null" text. A test opens a store by name, passes the handle to put, get, walk, remove
// and close, and reads results from fixed places in the argument array. Items belong to the store
// and not to the handle, so they are still there after a close; the tests that store items
// therefore use store names of their own.
class NamedValues : public syscalltest::SyscallArgs {
protected:
    std::vector<std::string> call(std::int16_t subfunction, const std::vector<Arg>& in)
    {
        return SyscallArgs::call(d88sysnamedhandles, subfunction, in);
    }

    std::int32_t open(const std::string& store)
    {
        const auto out = call(1, {store, {}, {}, {}});
        EXPECT_EQ(out[3], "int:0");
        EXPECT_EQ(out[2], "null");
        // Cuts off the "int:" in front of the handle. Had the open failed, "null" would leave
        // nothing to convert and stoi would throw, which fails the test.
        return std::stoi(out[1].substr(4));
    }
    // put: the result (argument 7) and its text (6).
    std::pair<std::string, std::string> put(std::int32_t h, const std::string& item, Arg value, Arg type)
    {
        // Argument 4, the attribute, is left null, and a later get shows it as 0.
        const auto out = call(2, {h, item, value, {}, type, {}, {}});
        return {out[6], out[5]};
    }
    // get: value, attribute, type code, text, result.
    std::vector<std::string> get(std::int32_t h, const std::string& item)
    {
        const auto out = call(3, {h, item, {}, {}, {}, {}, {}});
        return {out[2], out[3], out[4], out[5], out[6]};
    }
};

TEST_F(NamedValues, EveryTypeThereAndBack)
{
    const std::int32_t h = open("EVERYTYPE");
    struct Case {
        std::int32_t type;
        Arg value;
        std::string back;
    };
    // The text types have fixed widths, seen in the blanks that come back: 8 for type 2, 18 for 3,
    // 24 for 4 and 7, 40 for 5 and 64 for 6. Longer texts are cut, as ten letters to 8 in type 2.
    // Number types turn "12" into 12, and "abc" or a null into 0, while type 5 turns the integer
    // 42 into text.
    const Case cases[] = {
        {0, 7, "int:7"},
        {0, -32768, "int:-32768"},
        {0, 32767, "int:32767"},
        {0, std::string("12"), "int:12"},
        {0, std::string("abc"), "int:0"}, // no number
        {1, 1000000000, "int:1000000000"},
        {1, -5, "int:-5"},
        {1, std::monostate{}, "int:0"},
        {2, std::string("abcdefghij"), "str:abcdefgh"},
        {3, std::string("it's"), "str:it's" + std::string(14, ' ')},
        {4, std::string("x"), "str:x" + std::string(23, ' ')},
        {5, 42, "str:42" + std::string(38, ' ')},
        {6, std::string(70, 'y'), "str:" + std::string(64, 'y')},
        {7, std::string("seven"), "str:seven" + std::string(19, ' ')},
    };
    for (const Case& c : cases) {
        // The item is named after its type, so cases of the same type overwrite one item and each
        // get must show the newest value.
        const std::string item = "T" + std::to_string(c.type);
        EXPECT_EQ(put(h, item, c.value, c.type).first, "int:0") << c.back;
        const auto got = get(h, item);
        EXPECT_EQ(got[0], c.back);
        EXPECT_EQ(got[1], "int:0") << "attribute";
        EXPECT_EQ(got[2], "int:" + std::to_string(c.type));
        EXPECT_EQ(got[3], "null");
        EXPECT_EQ(got[4], "int:0");
    }
}

TEST_F(NamedValues, RefusedPutsStoreNothing)
{
    const std::int32_t h = open("REFUSED");
    // The good value 5 is what the refused puts below must leave alone; without it the last check
    // would have nothing to compare.
    ASSERT_EQ(put(h, "N", 5, 0).first, "int:0");
    struct Case {
        Arg handle;
        std::string item;
        Arg value;
        Arg type;
        const char* why;
    };
    // The limits are those of a signed 16-bit integer, -32768 to 32767. 70000 is tried as well
    // because 70000 - 65536 = 4464 is itself in range, so a check made after narrowing would let
    // it pass.
    const Case cases[] = {
        {h, "N", 32768, 0, "above the 16 bits of type 0"},
        {h, "N", -32769, 0, "below them"},
        {h, "N", 70000, 0, "would wrap to 4464"},
        {h, "N", 1, 8, "a type code above 7"},
        {h, "N", 1, -1, "a negative type code"},
        {h, "N", 1, std::string("x"), "a type code that is no integer"},
        {std::string("1"), "N", 1, 0, "a handle that is no integer"},
        {h, "", 1, 0, "no item name"},
    };
    for (const Case& c : cases) {
        const auto out = call(2, {c.handle, c.item, c.value, {}, c.type, {}, {}});
        // Result 3 marks arguments that cannot be used, and it comes without a message text.
        EXPECT_EQ(out[6], "int:3") << c.why;
        EXPECT_EQ(out[5], "null") << c.why;
    }
    EXPECT_EQ(get(h, "N")[0], "int:5") << "the item is as it was";
}

TEST_F(NamedValues, APutWithoutATypeKeepsTheItemsOrTypesANewOne)
{
    const std::int32_t h = open("UNTYPED");
    // With no type given and no item stored, the value decides: an integer becomes type 1 and a
    // text type 6, padded to 64 characters.
    EXPECT_EQ(put(h, "I", 9, {}).first, "int:0");
    EXPECT_EQ(get(h, "I")[2], "int:1");
    EXPECT_EQ(put(h, "S", std::string("text"), {}).first, "int:0");
    const auto s = get(h, "S");
    EXPECT_EQ(s[0], "str:text" + std::string(60, ' '));
    EXPECT_EQ(s[2], "int:6");
    // The item exists with type 3 before the put without a type, so "new" comes back 18 wide and
    // not 64 as a new text item would.
    ASSERT_EQ(put(h, "K", std::string("old"), 3).first, "int:0");
    EXPECT_EQ(put(h, "K", std::string("new"), {}).first, "int:0");
    const auto k = get(h, "K");
    EXPECT_EQ(k[0], "str:new" + std::string(15, ' '));
    EXPECT_EQ(k[2], "int:3") << "the stored type is kept";
}

TEST_F(NamedValues, AWalkByNameThenRemoveAndClose)
{
    const std::int32_t h = open("WALK");
    // The items go in as B, A, C, so the order A, B, C below must come from the names and not from
    // the order of the puts.
    for (const char* item : {"B", "A", "C"}) ASSERT_EQ(put(h, item, std::string(item), 2).first, "int:0");
    std::vector<std::string> seen;
    std::string after;
    // Three items and the end take four calls. The bound of five stops a walk that fails to move
    // on, and seen would then differ from the list expected.
    for (int guard = 0; guard < 5; ++guard) {
        const auto out = call(4, {h, after, {}, {}, {}, {}, {}, {}});
        if (out[7] != "int:0") {
            EXPECT_EQ(out[7], "int:1") << "the end of the walk";
            EXPECT_EQ(out[6], "str:no such item" + std::string(28, ' '));
            for (int i = 2; i <= 5; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], "null");
            break;
        }
        EXPECT_EQ(out[4], "int:0");
        EXPECT_EQ(out[5], "int:2");
        // The name just found, with any padding it has, is the starting point of the next call;
        // the empty name at first starts before all items.
        after = out[2].substr(4);
        // Joins the name up to its first blank with the first character of the value, giving for
        // example "A=A".
        seen.push_back(after.substr(0, after.find(' ')) + "=" + out[3].substr(4, 1));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A=A", "B=B", "C=C"}));

    auto removed = call(5, {h, std::string("B"), {}, {}});
    EXPECT_EQ(removed[3], "int:0");
    // Removing B a second time gives 1, the same result that the walk gives at its end and a get
    // gives for a missing item.
    removed = call(5, {h, std::string("B"), {}, {}});
    EXPECT_EQ(removed[3], "int:1");
    EXPECT_EQ(get(h, "B")[4], "int:1");
    EXPECT_EQ(get(h, "B")[0], "null");

    EXPECT_EQ(call(6, {h, {}, {}})[2], "int:0");
    const auto again = call(6, {h, {}, {}});
    EXPECT_EQ(again[2], "int:3") << "a closed handle";
    EXPECT_EQ(again[1], "str:invalid named-value handle" + std::string(14, ' '));
    // The same closed handle gives 2 here but 3 from a second close.
    EXPECT_EQ(get(h, "A")[4], "int:2") << "no open store";
    // A new handle of the same store finds its items.
    EXPECT_EQ(get(open("WALK"), "A")[0], "str:A       ");
}

TEST_F(NamedValues, OpenAndCloseRefusals)
{
    // An integer is not converted to a store name, although a put converts integers to text for
    // values.
    auto out = call(1, {7, {}, {}, {}});
    EXPECT_EQ(out[3], "int:3") << "a store name that is no text";
    EXPECT_EQ(out[2], "null");
    // A name of blanks counts as no name, and the handle argument stays null so that it cannot be
    // taken for an open store.
    out = call(1, {std::string("  "), {}, {}, {}});
    EXPECT_EQ(out[3], "int:3");
    EXPECT_EQ(out[1], "null") << "no handle";
    out = call(6, {std::string("x"), {}, {}});
    EXPECT_EQ(out[2], "int:3");
    EXPECT_EQ(out[1], "null");
    // Sub-function 7 lies just past the last known one, 6, and must leave all three arguments as
    // they were, without setting a result.
    out = call(7, {1, {}, {}});
    EXPECT_EQ(out, (std::vector<std::string>{"int:1", "null", "null"})) << "an unknown sub-function";
}

} // namespace
