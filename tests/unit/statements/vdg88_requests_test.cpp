// System-call group 40: the text of each request kind, the retry bound, an
// unknown session name that sends nothing, and session 1 current after.
#include "sql_fixture.h"

#include "ksserver.h"
#include "message_numbers.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg88_requests.h"

namespace {

using sqltest::module;
using sqltest::SqlProgram;

// Runs small assembled programs against a recorded connection and compares the kind and the exact
// bytes of each request sent. The part of the record that belongs to the program starts at mark,
// so the tests count and index from there. Texts are compared in hex because some hold zero bytes
// and binary numbers.
std::string hex(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned char, since a negative char would give a negative index after the shift.
    for (const unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

// Arguments 1 to 6: no session, two long texts, a short text, 258, a text.
constexpr std::string_view kArgs = R"asm(
long1:  .literal "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
short:  .literal "xy"
six:    .literal "sixth-argument-longer-than-16"
        load.null
        load.lit long1
        load.lit short
        load.lit short
        load.int 258
        load.lit six
)asm";

TEST_F(SqlProgram, EachRequestKindCarriesItsTextPart)
{
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string xy20 = "xy" + std::string(18, ' ');
    const std::string xy16 = "xy" + std::string(14, ' ');
    struct Case {
        int subfunction;
        std::int16_t kind;
        std::string text;
    };
    // Sub-function n sends kind 499 + n. Texts have fixed widths: the 26 letters are cut to 20 and
    // "xy" is padded to 20 or 16. In 501 argument 6, cut to 16, comes before argument 5, whose 258
    // is the two bytes 01 02. The zero bytes of 502 need an explicit length, or the string would
    // end at the first.
    const Case cases[] = {
        {1, 500, twenty + xy20},
        {2, 501, twenty + xy20 + xy16 + "sixth-argument-l" + "\x01\x02"},
        {3, 502, std::string("\x00\x00", 2)}, // argument 2 is no number
        {4, 503, ""},
        {5, 504, ""},
    };
    // Every pass expects exactly one new request, which relies on run moving mark past those of
    // the pass before.
    for (const Case& c : cases) {
        run(module("MAIN", std::string(kArgs) + "syscall.request500 " + std::to_string(c.subfunction) +
                               " 6\ncontrol.endblock"));
        EXPECT_FALSE(machine->failed()) << machine->message();
        ASSERT_EQ(wire.requests.size(), mark + 1) << c.subfunction;
        EXPECT_EQ(wire.requests[mark].kind, c.kind);
        EXPECT_EQ(hex(wire.requests[mark].text), hex(c.text)) << c.subfunction;
    }
}

TEST_F(SqlProgram, Request502SendsItsNumberHighByteFirst)
{
    run(module("MAIN", R"asm(
        load.null
        load.int 258
        syscall.request500 3 2
        load.null
        syscall.request500 3 1
        control.endblock)asm"));
    ASSERT_EQ(wire.requests.size(), mark + 2);
    // 258 is 1 * 256 + 2, so the high byte 01 goes first.
    EXPECT_EQ(hex(wire.requests[mark].text), "0102");
    EXPECT_EQ(hex(wire.requests[mark + 1].text), "0000") << "a missing number is 0";
}

TEST_F(SqlProgram, ARequestTheServerKeepsAskingForIsSentFiveTimes)
{
    // Answers each request of this group with code 500, so the repeats never succeed. Lower kinds
    // are left alone, so other traffic still works.
    wire.before = [](const sqltest::Wire::Request& r) {
        if (r.kind >= 500) KsInjectReturnCode(500, "Lock collision");
    };
    run(module("MAIN", "load.null\nsyscall.request500 4 1\ncontrol.endblock"));
    EXPECT_FALSE(machine->failed()) << "the return code is not the program's";
    // The bound counts all sends, the first one and four repeats, and the program then goes on
    // without an error.
    EXPECT_EQ(wire.count(503, mark), 5);
}

TEST_F(SqlProgram, AnUnknownSessionSendsNothingAndSessionOneStaysCurrent)
{
    run(module("MAIN", R"asm(
nm:     .literal "NOSUCH"
        load.lit nm
        syscall.request500 4 1
        control.endblock)asm"));
    EXPECT_EQ(machine->messageNumber(), msg::kUnknownSession);
    // Goes through all kinds of this group, so nothing of it may have left before the session name
    // was looked up.
    for (std::int16_t kind = kServerRequestFirst; kind <= kServerRequestLast; ++kind) {
        EXPECT_EQ(wire.count(kind, mark), 0) << kind;
    }
    EXPECT_EQ(gCommonState->currentSession, 1);
}

TEST_F(SqlProgram, OtherSubfunctionsSendNothing)
{
    // 6 and 0 lie directly on either side of the known sub-functions 1 to 5.
    run(module("MAIN",
               "load.null\nsyscall.request500 6 1\nload.null\nsyscall.request500 0 1\ncontrol.endblock"));
    EXPECT_FALSE(machine->failed()) << machine->message();
    EXPECT_EQ(wire.requests.size(), mark);
}

// The entry that the save/restore calls share: arguments 2 and 3.
TEST_F(SqlProgram, Request500IsCallableOnItsOwn)
{
    // An empty program, run only to get a machine whose contexts the direct calls below can use.
    run(module("MAIN", "control.endblock"));
    Handle args = kNullHandle;
    HeapStatus status = HeapStatus::ok;
    args = d70alloc(machine->rc, 3, BlockType::array, status);
    ASSERT_EQ(status, HeapStatus::ok);
    bool ok = false;
    d65setargstring(machine->rc, args, 2, std::string_view("SAVE"), ok);
    d65setargstring(machine->rc, args, 3, std::string_view("LOG"), ok);
    // Set again here so that only the request made by the direct call is counted.
    mark = wire.requests.size();
    EXPECT_EQ(d88request500(machine->ec, machine->rc, args), 0);
    // The test allocated the array, so it releases it, and does so before the ASSERT that could
    // end the test early.
    d70release(machine->rc, args);
    ASSERT_EQ(wire.requests.size(), mark + 1);
    // Both names are padded to 20 characters, 4 + 16 and 3 + 17. Argument 1 was never set and adds
    // nothing to the text.
    EXPECT_EQ(wire.requests[mark].text, "SAVE" + std::string(16, ' ') + "LOG" + std::string(17, ' '));
}

} // namespace
