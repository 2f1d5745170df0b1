// Binding of host variables by SQL data type: one value into the data part
// of a request, one reply value back into a program value, and the entry
// fields of a parameter description.
#include "expr_fixture.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korval_wire.h"
#include "message_numbers.h"
#include "vdg83_sql.h"
#include "vdg85_binding.h"
#include "vin21_session.h"

namespace {

// Position 1 puts the item at the very start of the data part, since positions count from 1. The
// variable and index are left as a new entry has them, so a test that stores into a variable sets
// them itself.
HostVarEntry entry(std::uint8_t type, std::int16_t length, std::uint8_t digits = 0, std::uint8_t fraction = 0)
{
    HostVarEntry e;
    e.type = type;
    e.length = length;
    e.digits = digits;
    e.fraction = fraction;
    e.position = 1;
    return e;
}

std::string bytes(std::string_view s) { return std::string(s); }

// Requests and replies go through the same current packet of the session: bind() starts it anew,
// while reply() writes straight over its body. What bind() returns is a copy, so it outlives the
// next call.
class Binding : public ExprTest {
protected:
    // Binds the value at data position 1 of a new execute request; the data
    // part afterwards.
    std::string bind(std::string_view value, const HostVarEntry& e, std::int16_t& code)
    {
        i21initpacket(*cs, PacketKind::Execute);
        i21putparseid(*cs, kBlankParseId);
        code = 0;
        Handle v = make(value);
        // The empty buffer argument sends the value into the packet; IntoACallersBuffer passes a
        // real one instead. The handle stays with the caller, hence the release.
        d85bindhostvar(rc, ec, v, {}, e, code);
        d70release(rc, v);
        const auto all = cs->current().all();
        // The data part lies behind the text part in the body, so it starts at the text length.
        const int tl = kw::GetI16(all, kw::kOffTextLength);
        const int dl = kw::GetI16(all, kw::kOffDataLength);
        return std::string(cs->current().body().begin() + tl, cs->current().body().begin() + tl + dl);
    }

    // A reply whose data part (behind an empty read position) holds `data`.
    void reply(std::string_view data)
    {
        auto all = cs->current().all();
        // With no text part the data part starts at the body's first byte, which is where the copy
        // goes. Body bytes behind `data` keep what they held, and `data` must fit the body.
        kw::PutI16(all, kw::kOffTextLength, 0);
        kw::PutI16(all, kw::kOffDataLength, static_cast<std::int16_t>(data.size()));
        std::copy(data.begin(), data.end(), cs->current().body().begin());
    }

    std::string convert(std::uint8_t type, std::int32_t length, std::int16_t& code)
    {
        code = 0;
        // The new value belongs to the caller, so it is turned into its text form, such as s:ab or
        // null, before the release.
        Handle h = d85convertout(ec, rc, type, length, 1, code);
        std::string text = describe(h);
        d70release(rc, h);
        return text;
    }
};

TEST_F(Binding, CharactersNullAndTruthValues)
{
    // `data` is the whole item: a defined byte, then exactly `length` bytes. abc into CHAR(5)
    // gives six bytes: a blank, the three letters and two blanks of fill; CHAR BYTE has zeros in
    // those places. A null CHAR is marked by 0xFF, but a null truth value goes as defined with the
    // value 0. Literals with a zero byte need their explicit size, or the string would end there.
    struct Case {
        const char* name;
        const char* value;
        HostVarEntry e;
        std::string data;
    } cases[] = {
        {"null CHAR(10)", "null", entry(2, 10), bytes(std::string("\xFF") + std::string(10, '\0'))},
        {"CHAR(5)", "s:abc", entry(2, 5), " abc  "},
        {"CHAR BYTE(5)", "s:abc", entry(3, 5), std::string("\0abc\0\0", 6)},
        {"trailing blanks may go", "s:abc  ", entry(2, 3), " abc"},
        {"a number into CHAR", "n:2.5", entry(2, 4), " 2.5 "},
        {"true is the integer 0", "i:0", entry(23, 1), std::string("\0\x01", 2)},
        {"false is null", "null", entry(23, 1), std::string("\0\0", 2)},
        {"DBYTE goes as characters", "s:ab", entry(9, 3), " ab "},
    };
    for (const Case& c : cases) {
        std::int16_t code = 0;
        EXPECT_EQ(bind(c.value, c.e, code), c.data) << c.name;
        EXPECT_EQ(code, 0) << c.name;
    }
}

TEST_F(Binding, CharactersThatDoNotFitAreRefused)
{
    // Only trailing blanks may be cut, so four letters for three places are refused. The refusal
    // comes back in `code` alone and the error flag stays clear, whereas a number that does not
    // fit sets it.
    std::int16_t code = 0;
    bind("s:abcd", entry(2, 3), code);
    EXPECT_EQ(code, msg::kValueTooLong);
    // A STRING parameter takes the value's own length, but not past the body.
    const std::string big(8300, 'x');
    bind("s:" + big, entry(6, 0), code);
    EXPECT_EQ(code, msg::kValueTooLong);
    EXPECT_EQ(bind("s:tail", entry(6, 0), code), " tail");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(ec.errorFlag);
}

TEST_F(Binding, NumbersAreRoundedToTheirParameter)
{
    // The fraction steers the rounding: 2.345 with fraction 2 becomes 2.35. A fraction of 127
    // means floating, so 123.456789 keeps its six decimals within ten digits. Character values are
    // converted first, and blanks around the number do no harm.
    struct Case {
        const char* value;
        HostVarEntry e;
        const char* number;
    } cases[] = {
        {"n:2.345", entry(0, 4, 5, 2), "2.35"},
        {"s:1.5", entry(0, 4, 5, 2), "1.5"},
        {"s: -12 ", entry(16, 6, 10), "-12"},
        {"i:7", entry(15, 4, 5), "7"},
        {"n:123.456789", entry(1, 6, 10, 127), "123.456789"},
    };
    for (const Case& c : cases) {
        std::int16_t code = 0;
        const std::string data = bind(c.value, c.e, code);
        ASSERT_EQ(code, 0) << c.value;
        // This check has to stop the test, because taking begin() + 1 below needs at least the
        // defined byte.
        ASSERT_EQ(data.size(), static_cast<std::size_t>(c.e.length + 1)) << c.value;
        EXPECT_EQ(data[0], '\0') << c.value;
        const std::vector<std::uint8_t> got(data.begin() + 1, data.end());
        // Both sides are decoded, so the value counts and not how many bytes either side uses for
        // it.
        EXPECT_EQ(dbtest::decode(got), dbtest::decode(dbtest::num(c.number))) << c.value;
    }
}

// An integer that fits its parameter skips the rounding: what it binds, and
// any error, is what the same value bound as a number gives, at the limits
// of the parameter's places too.
TEST_F(Binding, IntegersBindAsTheSameNumberWould)
{
    // Digits less fraction gives the places before the point, which is where values change from
    // fitting to refused. 5,0 holds 99999 but not 100000; 5,2 leaves three places, so 999 fits and
    // 1000 does not; 3,3 leaves none, so of these values only 0 fits.
    const HostVarEntry params[] = {
        entry(0, 4, 5, 0),    entry(0, 4, 5, 2),   entry(0, 2, 1, 0),    entry(0, 2, 3, 3),
        entry(1, 6, 10, 127), entry(16, 6, 10),    entry(15, 20, 38, 0), entry(0, 4, 5, 127),
        entry(0, 6, 10, 0),   entry(0, 10, 18, 0),
    };
    const char* values[] = {"0",       "1",        "-1",        "9",         "10",         "99",
                            "100",     "999",      "1000",      "99999",     "100000",     "-99999",
                            "-100000", "12345678", "-99999999", "123456789", "-999999999", "20",
                            "120",     "24680",    "7654321",   "999999999", "1000000000", "-1000000000"};
    for (const HostVarEntry& e : params) {
        for (const char* v : values) {
            const std::string label =
                std::string(v) + " into " + std::to_string(e.digits) + "," + std::to_string(e.fraction);
            ec.errorFlag = 0;
            ec.messageNumber = 0;
            std::int16_t numberCode = 0;
            const std::string asNumber = bind(std::string("n:") + v, e, numberCode);
            const std::int32_t numberMessage = ec.messageNumber;
            // Cleared again between the two binds. Otherwise a message left by the number would
            // still be there after the integer, and the comparison could not tell whether the
            // integer raised it.
            ec.errorFlag = 0;
            ec.messageNumber = 0;
            std::int16_t integerCode = 0;
            const std::string asInteger = bind(std::string("i:") + v, e, integerCode);
            // The data parts are compared byte by byte, for refused values too, so the short way
            // must leave the packet just as the rounding way does.
            EXPECT_EQ(asInteger, asNumber) << label;
            EXPECT_EQ(integerCode, numberCode) << label;
            EXPECT_EQ(ec.messageNumber, numberMessage) << label;
        }
    }
    ec.errorFlag = 0;
}

TEST_F(Binding, NumbersThatDoNotConvertOrFitAreRuntimeErrors)
{
    // A failing number is reported twice with the same message number, in `code` and in the error
    // context. 99999.5 shows that the digits are counted after rounding: it becomes 100000, six
    // digits for five.
    struct Case {
        const char* value;
        HostVarEntry e;
        std::int32_t message;
    } cases[] = {
        {"s:twelve", entry(0, 4, 5, 2), msg::kNoConversion},
        {"n:123456", entry(0, 4, 5, 0), msg::kNoConversion},  // six digits for five
        {"s:99999.5", entry(0, 4, 5, 0), msg::kNoConversion}, // rounds up past the digits
    };
    for (const Case& c : cases) {
        ec.errorFlag = 0;
        ec.messageNumber = 0;
        std::int16_t code = 0;
        bind(c.value, c.e, code);
        EXPECT_TRUE(ec.errorFlag) << c.value;
        EXPECT_EQ(ec.messageNumber, c.message) << c.value;
        EXPECT_EQ(code, c.message) << c.value;
    }
    // An array is no number at all.
    ec.errorFlag = 0;
    // The array is bound by hand, with a packet started here, because bind() makes its value from
    // a text. The checks ask for some failure, not for a particular message.
    HeapStatus status = HeapStatus::ok;
    Handle array = d70alloc(rc, 2, BlockType::array, status);
    i21initpacket(*cs, PacketKind::Execute);
    std::int16_t code = 0;
    d85bindhostvar(rc, ec, array, {}, entry(0, 4, 5), code);
    d70release(rc, array);
    EXPECT_TRUE(ec.errorFlag);
    EXPECT_NE(code, 0);
}

TEST_F(Binding, LongParametersGetANewDescriptor)
{
    // A LONG parameter sends none of the value's characters here: the item is the defined byte and
    // 254 bytes that begin with the descriptor, whose data length is 0.
    std::int16_t code = 0;
    const std::string data = bind("s:whatever", entry(19, 254, 3), code);
    ASSERT_EQ(data.size(), 255u);
    // Type 19 has 252 in the defined byte, while type 11 below has 0 there. The cast matters where
    // char is signed, as 252 would then read as -4.
    EXPECT_EQ(static_cast<std::uint8_t>(data[0]), 252);
    EXPECT_EQ(data[1 + kw::kDescrOffColumn], 3);
    EXPECT_EQ(data[1 + kw::kDescrOffState], 3);
    // Descriptor offsets do not count the defined byte, so the span starts one byte in. The size
    // check above makes sure that its 48 bytes exist.
    EXPECT_EQ(kw::GetI16(std::span(reinterpret_cast<const std::uint8_t*>(data.data()) + 1, 48),
                         kw::kDescrOffDataLen),
              0);
    const std::string old = bind("s:whatever", entry(11, 32, 1), code);
    EXPECT_EQ(old[0], '\0');
    EXPECT_EQ(old.size(), 33u);
}

TEST_F(Binding, RoomForTheDescriptorsOfLongInputsAndOutputs)
{
    // Inputs and outputs each get an array of their count; none gets none.
    struct Case {
        // The two counts differ in each case so that using the wrong one shows: 2 and 5 give room
        // 2 for inputs but 5 for outputs, and 3 inputs add nothing to 0 outputs.
        std::int16_t incount, outcount;
        bool outputs;
        std::int32_t room;
    };
    for (const Case c : {Case{2, 5, false, 2}, Case{2, 5, true, 5}, Case{3, 0, true, 0}}) {
        LongValueList longs;
        longs.incount = c.incount;
        longs.outcount = c.outcount;
        std::int16_t code = 0;
        if (c.outputs) {
            d85allocoutputs(rc, longs, code);
        } else {
            d85allocinputs(rc, longs, code);
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(longs.count, c.room);
        EXPECT_EQ(longs.remaining, c.room);
        EXPECT_EQ(d70count(rc, longs.kept), c.room);
        // Room for none leaves the list empty as a new one, which is why a
        // statement without LONGs does not make it.
        EXPECT_EQ(d85nolongs(longs), c.room == 0);
        d85freelongs(rc, longs);
    }
    EXPECT_TRUE(d85nolongs(LongValueList{}));
    LongValueList moved;
    moved.column = 2; // a transfer under way
    EXPECT_FALSE(d85nolongs(moved));
}

TEST_F(Binding, IntoACallersBuffer)
{
    std::array<std::uint8_t, 8> buffer{};
    HostVarEntry e = entry(2, 3);
    // Position 3 is index 2 of the buffer. The item takes indexes 2 to 5 for the defined byte, ab
    // and one blank, and the zeros at 0, 1, 6 and 7 must stay untouched.
    e.position = 3;
    std::int16_t code = 0;
    Handle v = make("s:ab");
    d85bindhostvar(rc, ec, v, buffer, e, code);
    d70release(rc, v);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("\0\0 ab \0\0", 8));
}

TEST_F(Binding, ReplyValuesBecomeProgramValues)
{
    // Trailing fill is cut, blanks for types 2 and 19 and zeros for 3 and 20, but a CHAR of blanks
    // only keeps one instead of becoming empty. The truth byte 5 counts as true just as 1 would,
    // and false comes back as null. Type 9 can be bound as an input, yet is refused in a reply.
    struct Case {
        const char* name;
        std::string data;
        std::uint8_t type;
        std::int32_t length;
        std::string value;
        std::int16_t code;
    } cases[] = {
        {"CHAR", " ab   ", 2, 5, "s:ab", 0},
        {"blanks give one blank", "     ", 2, 4, "s: ", 0},
        {"NULL", std::string("\xFF") + "abcd", 2, 4, "null", 0},
        {"STRING: the rest, nothing cut", " ab  ", 6, 0, "s:ab  ", 0},
        {"TRUE", std::string("\0\x05", 2), 23, 1, "s:TRUE", 0},
        {"false", std::string("\0\0", 2), 23, 1, "null", 0},
        {"inline LONG BYTE", std::string("\0xy\0\0", 5), 20, 4, "s:xy", 0},
        {"inline LONG", " xy  ", 19, 4, "s:xy", 0},
        {"DBYTE refused", " ab", 9, 2, "null", msg::kTypeRefused},
        {"above 23 refused", " ab", 24, 2, "null", msg::kTypeRefused},
        // Trailing fill over whole words and their ends.
        {"CHAR(40) mostly blanks", " value 12" + std::string(32, ' '), 2, 40, "s:value 12", 0},
        {"CHAR(16) all blanks", std::string(17, ' '), 2, 16, "s: ", 0},
        {"last byte only", " " + std::string(15, ' ') + "z", 2, 16, "s:" + std::string(15, ' ') + "z", 0},
        {"inner blanks stay", " a" + std::string(8, ' ') + "b" + std::string(8, ' '), 2, 18,
         "s:a" + std::string(8, ' ') + "b", 0},
        {"CHAR BYTE(17) zeros", std::string("\0x", 2) + std::string(16, '\0'), 3, 17, "s:x", 0},
    };
    for (const Case& c : cases) {
        reply(c.data);
        std::int16_t code = 0;
        EXPECT_EQ(convert(c.type, c.length, code), c.value) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    // The last character at every place of three words, after fill bytes.
    for (const auto& [type, fill] : {std::pair<std::uint8_t, char>{2, ' '}, {3, '\0'}}) {
        // k is the place of the z. For k = 3 the item is the defined byte, two fill bytes, z and
        // 21 fill bytes; the two in front must stay and the 21 behind must go. The defined byte
        // equals the fill in both types, so one character serves for both.
        for (std::size_t k = 1; k <= 24; ++k) {
            const std::string chars = std::string(k - 1, fill) + "z";
            reply(std::string(1, fill) + chars + std::string(24 - k, fill));
            std::int16_t code = 0;
            EXPECT_EQ(convert(type, 24, code), "s:" + chars) << int{type} << " " << k;
        }
    }
    reply(std::string("\0a\0b\0\0", 6));
    std::int16_t code = 0;
    // Just the two zeros at the end go. The one between a and b belongs to the value, so cutting
    // at the first zero would be wrong.
    EXPECT_EQ(convert(3, 5, code), "s:" + std::string("a\0b", 3));
    const std::vector<std::uint8_t> n = dbtest::num("-1.25");
    reply(std::string("\0", 1) + std::string(n.begin(), n.end()));
    EXPECT_EQ(convert(0, 10, code), num("-1.25"));
}

// A number reply item: the defined byte, the number's bytes, zeros to `length`.
std::string numberItem(std::string_view text, std::size_t length)
{
    const std::vector<std::uint8_t> n = dbtest::num(text);
    std::string item(1, '\0');
    item.append(n.begin(), n.end());
    // The resize pads a short number and cuts a long one: length 1 leaves two bytes, the defined
    // byte and the first byte of the number.
    item.resize(1 + length, '\0');
    return item;
}

// An output written into the value that a whole variable alone holds ends
// as the new value that the general way stores: the same value in the
// variable, the same free bytes, nothing else changed. Shared values,
// elements, other room or type, NULL and a shown form take the general way.
TEST_F(Binding, OutputsIntoTheVariablesOwnStringEndAsANewValue)
{
    // `inPlace` says whether d85storeoutinplace must take the case. Room goes in steps, not by
    // exact length: the 7 characters of "value 9" and the 8 of "value 10" need the same, whereas
    // the 11 of "value 10000" need more and go the general way.
    struct Case {
        const char* name;
        std::string old;  // the variable's value before
        std::string data; // the reply item: its defined byte and `length` bytes
        std::uint8_t type;
        std::int16_t length;
        std::int16_t index = -1;
        bool shared = false; // variable 11 holds the old value too
        bool inPlace = true;
    } cases[] = {
        {"the same length", "s:value 12", " value 13" + std::string(32, ' '), 2, 40},
        {"shorter in the same room", "s:value 12", " value 9" + std::string(33, ' '), 2, 40},
        {"longer in the same room", "s:value 9", " value 10" + std::string(32, ' '), 2, 40},
        {"all blanks become one", "s:a", std::string(9, ' '), 2, 8},
        {"CHAR BYTE", "s:abc", std::string("\0xy\0\0", 5), 3, 4},
        {"VARCHAR", "s:abcd", " wxyz", 17, 4},
        {"more room", "s:value 9", " value 10000" + std::string(29, ' '), 2, 40, -1, false, false},
        {"less room", "s:value 10000", " value 9" + std::string(33, ' '), 2, 40, -1, false, false},
        {"a shared value", "s:value 12", " value 13   ", 2, 11, -1, true, false},
        {"an element", "s:value 12", " value 13   ", 2, 11, 2, false, false},
        {"a number before", "n:12", " 12345678", 2, 8, -1, false, false},
        {"a NULL reply", "s:abc", std::string("\xFF") + "abc", 2, 3, -1, false, false},
        {"a number reply", "s:abcdefgh", std::string("\0", 1) + std::string(8, '\0'), 0, 8, -1, false, false},
        {"a null variable", "null", " abc", 2, 3, -1, false, false},
        {"a number into a number", "n:12", numberItem("-1.25", 8), 0, 8},
        {"FLOAT into an integer", "i:5", numberItem("2.5", 8), 1, 8, -1, false, false},
        {"a number into a shared one", "n:12", numberItem("7", 8), 0, 8, -1, true, false},
        // Reply bytes behind a short item are none of its number.
        {"a short number item", "n:12", numberItem("-1.25", 4) + std::string(8, '\x77'), 0, 4},
        {"a one-byte number item", "n:12", numberItem("-1.25", 1) + std::string(11, '\x77'), 0, 1},
        {"a number item of nine bytes", "n:12", numberItem("-123456789.25", 9) + std::string(3, '\x77'), 0,
         9},
        {"a number item longer than a number", "n:12", numberItem("3", 12) + "\x77", 0, 12},
        {"a NULL number", "n:12", "\xFF" + std::string(8, '\0'), 0, 8, -1, false, false},
    };
    for (const Case& c : cases) {
        std::array<std::string, 2> values;
        std::array<std::string, 2> others;
        std::array<std::int32_t, 2> free{};
        // Way 0 stores the general way and is the reference; way 1 tries in place first and falls
        // back if that declines. Both start from variables set anew.
        for (int way = 0; way < 2; ++way) {
            setVar(10, -1, c.index == -1 ? c.old : "null");
            if (c.index != -1) setVar(10, c.index, c.old);
            setVar(11, -1, "null");
            if (c.shared) {
                HeapStatus status = HeapStatus::ok;
                // The added reference makes variable 11 hold the same block as variable 10. A
                // write in place would change both, which `others` would show.
                d73varset(ec, rc, 11, -1, d70addref(rc, d73resolve(rc, 10, -1, status)));
            }
            reply(c.data);
            HostVarEntry e = entry(c.type, c.length);
            e.var = 10;
            e.index = c.index;
            e.iomode = kIoModeOut;
            // Taken after the set-up, so that the difference covers the storing alone.
            const std::int32_t before = rc.freeBytes;
            bool done = false;
            if (way == 1) {
                done = d85storeoutinplace(ec, rc, e);
                EXPECT_EQ(done, c.inPlace) << c.name;
            }
            if (!done) {
                std::int16_t code = 0;
                // The converted value is not released here because d85storevar takes it over. A
                // block left behind would show in the free bytes, which must match those of the
                // in-place way.
                d85storevar(ec, rc, e.var, e.index,
                            d85convertout(ec, rc, e.type, e.length, e.position, code));
                EXPECT_EQ(code, 0) << c.name;
            }
            values[way] = getVar(10, c.index);
            others[way] = getVar(11, -1);
            free[way] = rc.freeBytes - before;
            EXPECT_TRUE(d70checkheap(rc).ok) << c.name;
        }
        EXPECT_EQ(values[1], values[0]) << c.name;
        EXPECT_EQ(others[1], others[0]) << c.name;
        EXPECT_EQ(free[1], free[0]) << c.name;
    }
    // A form that shows the variable repaints it on the general way only.
    d85setfieldshow([](ExecContext&, RunContext&, std::int32_t, std::int32_t) {});
    // The hook, an active form and a module of the form kind are all set up here. The hook does
    // nothing when called: its being set is what counts, and taking it away alone brings the
    // in-place way back below.
    rc.formsActive = 1;
    rc.currentModule.kind = kKindForm;
    setVar(10, -1, "s:value 12");
    reply(" value 13   ");
    HostVarEntry e = entry(2, 11);
    e.var = 10;
    // The declined call must leave the variable and the reply as they were, because the second
    // call stores that same reply once the hook is gone.
    EXPECT_FALSE(d85storeoutinplace(ec, rc, e));
    d85setfieldshow(nullptr);
    EXPECT_TRUE(d85storeoutinplace(ec, rc, e));
    EXPECT_EQ(getVar(10, -1), "s:value 13");
}

TEST_F(Binding, ParameterDescriptionsGiveTheEntryFields)
{
    // Byte 1 of `info` is the mode, byte 2 the type and byte 6 the position. Byte 5 is the length
    // including the defined byte, so 5 gives 4. For CHAR(300) bytes 4 and 5 form an int16, low
    // byte first: 0x012D is 301, which gives 300. Bytes 3 and 4 become digits and fraction for
    // FIXED, while FLOAT gets fraction 127 although its byte 4 is 0.
    struct Case {
        std::array<std::uint8_t, 8> info;
        std::int16_t length;
        std::uint8_t fraction, digits;
        std::int32_t paramLength;
    } cases[] = {
        {{1, 0, 0, 7, 2, 5, 3, 0}, 4, 2, 7, 4},           // FIXED(7,2) at position 3
        {{1, 1, 2, 10, 0, 11, 9, 0}, 10, 0, 0, 10},       // CHAR(10), output
        {{1, 0, 1, 10, 0, 7, 1, 0}, 6, 127, 10, 6},       // FLOAT(10): floating
        {{1, 0, 2, 0, 0x2D, 0x01, 1, 0}, 300, 0, 0, 300}, // CHAR(300): an int16 length
        {{1, 2, 19, 254, 0, 255, 1, 0}, 254, 0, 0, 254},  // LONG
    };
    for (const Case& c : cases) {
        HostVarEntry e;
        d83convparaminfo(c.info, e);
        EXPECT_EQ(e.length, c.length) << int(c.info[2]);
        EXPECT_EQ(e.fraction, c.fraction) << int(c.info[2]);
        EXPECT_EQ(e.digits, c.digits) << int(c.info[2]);
        EXPECT_EQ(e.type, c.info[2]);
        EXPECT_EQ(e.iomode, c.info[1]);
        EXPECT_EQ(e.position, c.info[6]);
        EXPECT_EQ(d85paramlength(c.info), c.paramLength) << int(c.info[2]);
    }
}

TEST_F(Binding, ExceptionKindsOfReturnCodes)
{
    // The codes sit around the edges of the ranges: 100 is a kind of its own, 101 and 699 share
    // kind 4, and 700 has kind 5 while 701 has none. Of the negative codes here, -8 alone raises
    // nothing.
    struct Case {
        std::int16_t code;
        std::uint8_t kind;
    } cases[] = {{100, 1}, {-1, 2},  {-8888, 2}, {101, 4}, {500, 4},
                 {699, 4}, {700, 5}, {-8, 0},    {50, 0},  {701, 0}};
    for (const Case& c : cases) {
        // Cleared for each code, so that a kind of 0 means this code raised none and a kind left
        // by the row before cannot pass for its result.
        rc.pendingWhenever = 0;
        d85setsqlexcept(rc, c.code);
        EXPECT_EQ(rc.pendingWhenever, c.kind) << c.code;
    }
    // Retrying and the exception kind are separate: 500 must be retried and still has kind 4,
    // while -8 must be retried and raises nothing.
    EXPECT_TRUE(d85mustretry(-8));
    EXPECT_TRUE(d85mustretry(500));
    EXPECT_FALSE(d85mustretry(-1));
}

} // namespace

// A list set up for one statement after another, with fewer or more host
// variables than it holds inside itself: every entry starts as new and
// keeps what is written to it, whichever storage holds it.
TEST(HostVarListEntries, EveryCountGetsFreshEntries)
{
    // One list lives through all rounds, so a reset meets entries that still hold the numbers of
    // the round before. The counts pass the inner storage, fall back to 2 and 0 and rise past it
    // again, which covers the change of storage in both directions.
    HostVarList list;
    constexpr auto few = static_cast<std::int16_t>(HostVarList::kFewEntries);
    for (std::int16_t count : {std::int16_t{3}, few, static_cast<std::int16_t>(few + 1), std::int16_t{40},
                               std::int16_t{2}, std::int16_t{0}, static_cast<std::int16_t>(few + 5)}) {
        d83resethostvars(list, kNullHandle, count);
        ASSERT_EQ(list.count, count);
        for (std::int32_t n = 1; n <= count; ++n) {
            // Entries count from 1. They are read through the const overload here, before this
            // round writes to them, and written through the other one below.
            const HostVarEntry& e = std::as_const(list).entry(n);
            EXPECT_EQ(e.var, 0) << count << " " << n;
            EXPECT_EQ(e.index, -1) << count << " " << n;
            EXPECT_EQ(e.position, 0) << count << " " << n;
            list.entry(n).var = static_cast<std::int16_t>(600 + n);
            list.entry(n).position = static_cast<std::int16_t>(n);
        }
        // A second pass after all the writes finds two numbers that lead to the same entry, which
        // a check right after each write would miss.
        for (std::int32_t n = 1; n <= count; ++n) EXPECT_EQ(list.entry(n).var, 600 + n) << count;
        // A list made for the count starts as one reset for it.
        HostVarList reset;
        // The comparison needs a separate new list, as `list` has written entries by now and has
        // been through other counts.
        d83resethostvars(reset, kNullHandle, count);
        const HostVarList made(count);
        EXPECT_EQ(made.count, reset.count);
        EXPECT_EQ(made.moreEntries.size(), reset.moreEntries.size()) << count;
        for (std::int32_t n = 1; n <= count; ++n) {
            const HostVarEntry& a = made.entry(n);
            const HostVarEntry& b = std::as_const(reset).entry(n);
            // The fields are named one by one, so a field added to HostVarEntry is compared only
            // once it stands on both sides. The same holds for the two comparisons below.
            EXPECT_EQ(std::tie(a.var, a.index, a.length, a.position, a.type, a.iomode, a.fraction, a.digits),
                      std::tie(b.var, b.index, b.length, b.position, b.type, b.iomode, b.fraction, b.digits))
                << count << " " << n;
        }
        const LongValueList& x = made.longs;
        const LongValueList& y = reset.longs;
        EXPECT_EQ(std::tie(x.kept, x.incount, x.outcount, x.count, x.column, x.row, x.piecepos, x.value,
                           x.remaining),
                  std::tie(y.kept, y.incount, y.outcount, y.count, y.column, y.row, y.piecepos, y.value,
                           y.remaining));
        EXPECT_EQ(std::tie(made.isproc, made.procwords, made.wantcount, made.parseid, made.intraced,
                           made.stmtentry, made.values, made.valuecount),
                  std::tie(reset.isproc, reset.procwords, reset.wantcount, reset.parseid, reset.intraced,
                           reset.stmtentry, reset.values, reset.valuecount));
    }
}
