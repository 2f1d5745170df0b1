// Integers and reals into DbNumbers.
#include "vsp41_tonumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dbnumber_testing.h"

using dbtest::decode;
using dbtest::hex;

namespace {

// What one conversion left behind: the field itself, the reported result, and whether the bytes in
// front of and behind the field kept their filling.
struct Stored {
    std::vector<std::uint8_t> bytes; // the capacity's bytes
    NumResult result;
    bool guardsIntact;
};

// Fills the area before each call. It serves twice: outside the field it shows stray writes, and a
// field consisting of nothing else counts as not written.
constexpr std::uint8_t kGuard = 0xEE;

// Runs one conversion into position 2 of a prefilled area. Positions count from 1, so the field
// starts at index 1 and index 0 is a guard. With 18 digits the field takes 10 bytes, which leaves
// three guard bytes behind it in the 14. Value comes first among the template parameters so that a
// caller can fix it, as in convert<float>, and still have Convert deduced.
template <typename Value, typename Convert> Stored convert(Convert conv, Value v, int digits, int fraction)
{
    std::vector<std::uint8_t> area(14, kGuard);
    // Starts as invalid so that a conversion which forgets to set its result does not pass as
    // exact.
    NumResult r = NumResult::invalid;
    conv(area, 2, digits, fraction, v, r);
    const auto n = static_cast<std::size_t>(dbNumberBytes(digits));
    bool guards = area[0] == kGuard;
    // Starts right behind the field: 5 digits take 4 bytes, so indexes 5 to 13 must still hold the
    // guard.
    for (std::size_t i = 1 + n; i < area.size(); ++i) guards = guards && area[i] == kGuard;
    return {std::vector<std::uint8_t>(area.begin() + 1, area.begin() + 1 + static_cast<std::ptrdiff_t>(n)), r,
            guards};
}

// Looks at the field only. The bytes around it are judged separately through guardsIntact.
bool untouched(const Stored& s)
{
    return std::all_of(s.bytes.begin(), s.bytes.end(), [](auto b) { return b == kGuard; });
}

} // namespace

TEST(DbNumberFromInteger, StoredBytes)
{
    // The expected bytes are written out in hex, so these cases pin the storage format itself and
    // not just the decoded value.
    struct Case {
        std::int32_t value;
        int digits, fraction;
        const char* bytes;
        NumResult result;
    };
    // The first byte of a positive number is C0 plus the count of whole digits, and two digits
    // follow per byte: 12345 gives C5 12 34 50. A negative number has its first byte subtracted
    // from 100 hex and its digits from the next power of ten: for -123, C3 becomes 3D and 1000 -
    // 123 = 877 gives 87 70. A fraction of -1 means no fixed scale, so 789 in two digits is cut to
    // 780 instead of overflowing.
    const Case cases[] = {
        {0, 18, -1, "80 00 00 00 00 00 00 00 00 00", NumResult::exact},
        {1, 18, -1, "C1 10 00 00 00 00 00 00 00 00", NumResult::exact},
        {10, 18, 0, "C2 10 00 00 00 00 00 00 00 00", NumResult::exact},
        {12345, 5, 0, "C5 12 34 50", NumResult::exact},
        {2147483647, 18, 0, "CA 21 47 48 36 47 00 00 00 00", NumResult::exact},
        {-2147483648, 18, 0, "36 78 52 51 63 52 00 00 00 00", NumResult::exact},
        {-1, 18, -1, "3F 90 00 00 00 00 00 00 00 00", NumResult::exact},
        {-10, 18, -1, "3E 90 00 00 00 00 00 00 00 00", NumResult::exact},
        {-123, 18, -1, "3D 87 70 00 00 00 00 00 00 00", NumResult::exact},
        {-99, 18, -1, "3E 01 00 00 00 00 00 00 00 00", NumResult::exact},
        {9, 2, 1, "C1 90", NumResult::exact},
        {789, 2, -1, "C3 78", NumResult::cut}, // later digits dropped, not rounded
        {-789, 2, -1, "3D 22", NumResult::cut},
        {7, 1, 0, "C1 70", NumResult::exact},
        {4330, 5, 0, "C4 43 30 00", NumResult::exact},
    };
    for (const auto& c : cases) {
        const Stored s = convert(s41int4tonum, c.value, c.digits, c.fraction);
        EXPECT_EQ(hex(s.bytes), c.bytes) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
}

TEST(DbNumberFromInteger, FixedOverflowLeavesDestination)
{
    // A fixed scale leaves digits minus fraction places for the whole part. 99 with 2 digits and 1
    // place has room for one whole digit and needs two, so it must be refused and not shortened.
    for (const auto& [value, digits, fraction] :
         {std::tuple{100, 2, 0}, {99, 2, 1}, {-100, 2, 0}, {10, 1, 0}}) {
        const Stored s = convert(s41int4tonum, value, digits, fraction);
        EXPECT_EQ(s.result, NumResult::overflow) << value;
        EXPECT_TRUE(untouched(s)) << value;
    }
}

TEST(DbNumberFromInteger, TwoByteValuesWiden)
{
    // -32768 has no positive counterpart in two bytes, so its size has to be taken in a wider
    // type. The stored digits are 100000 - 32768 = 67232.
    EXPECT_EQ(hex(convert(s41int2tonum, std::int16_t{-32768}, 5, 0).bytes), "3B 67 23 20");
    EXPECT_EQ(hex(convert(s41int2tonum, std::int16_t{32767}, 5, 0).bytes), "C5 32 76 70");
}

TEST(DbNumberFromInteger, AreaTooSmallWritesNothing)
{
    // Nine bytes are one too few for 18 digits, which take 10 from position 1. The second call
    // fails for another reason: position 0 lies in front of the first byte.
    std::array<std::uint8_t, 9> area{};
    NumResult r = NumResult::exact;
    s41int4tonum(area, 1, 18, -1, 5, r);
    EXPECT_EQ(r, NumResult::overflow);
    s41int4tonum(area, 0, 5, 0, 5, r);
    EXPECT_EQ(r, NumResult::overflow);
    // The area began as zero bytes, so a partly written number would show here by its nonzero
    // first byte.
    EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](auto b) { return b == 0; }));
}

TEST(DbNumberFromReal, Cases)
{
    // Expected values are given decoded, since the storage format is pinned by the integer cases
    // and what matters here is rounding and range.
    struct Case {
        double value;
        int digits, fraction;
        const char* want; // decoded value, or "untouched"
        NumResult result;
    };
    // Eight-byte reals are rounded half away from zero: 12.375 becomes 12.38 and -12.5 becomes
    // -13. The fit is judged after rounding, so 9.6 fails in one digit. Values below 1E-64 become
    // an exact zero, but 5e-64 is an overflow, as is 1e63 at the other end. A third counts as
    // exact with 15 digits, because the result is judged against the value already reduced to 15
    // digits.
    const Case cases[] = {
        {0.0, 18, -1, "0", NumResult::exact},
        {1e-65, 18, -1, "0", NumResult::exact},
        {-1e-65, 18, -1, "0", NumResult::exact},
        {5e-64, 18, -1, "untouched", NumResult::overflow},
        {1e63, 18, -1, "untouched", NumResult::overflow},
        {-1e63, 18, -1, "untouched", NumResult::overflow},
        {1.5e-63, 18, -1, "1.5E-63", NumResult::exact},
        {1e-64, 18, -1, "0", NumResult::exact}, // the double lies just below 1E-64
        {1e62, 18, -1, "1E62", NumResult::exact},
        {9.99999999999999e62, 18, -1, "9.99999999999999E62", NumResult::exact},
        {0.6, 5, 0, "1", NumResult::cut},
        {0.4, 5, 0, "0", NumResult::cut},
        {2.57, 2, -1, "2.6", NumResult::cut},
        {2.5, 2, -1, "2.5", NumResult::exact},
        {-2.57, 2, -1, "-2.6", NumResult::cut},
        {-2.55, 2, -1, "-2.6", NumResult::cut},
        {12.375, 10, 2, "12.38", NumResult::cut},
        {0.95, 5, 0, "1", NumResult::cut},
        {-12.5, 10, 0, "-13", NumResult::cut},
        {123.0, 2, 0, "untouched", NumResult::overflow},
        {9.6, 1, 0, "untouched", NumResult::overflow}, // rounds to 10, which does not fit
        {0.1, 18, -1, "0.1", NumResult::exact},
        {-1234.5678, 18, -1, "-1234.5678", NumResult::exact},
        {0.001, 5, 2, "0", NumResult::cut},
        {123456789012345.0, 18, -1, "123456789012345", NumResult::exact},
        {1.0 / 3.0, 18, -1, "0.333333333333333", NumResult::exact}, // 15 digits from a real
        {std::numeric_limits<double>::infinity(), 18, -1, "untouched", NumResult::overflow},
        {std::nan(""), 18, -1, "untouched", NumResult::overflow},
    };
    for (const auto& c : cases) {
        const Stored s = convert(s41real8tonum, c.value, c.digits, c.fraction);
        // Guard bytes are not a stored number, so decode is called only when the field was
        // written.
        EXPECT_EQ(untouched(s) ? "untouched" : decode(s.bytes), c.want) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
}

TEST(DbNumberFromInteger, UnsignedWholeRange)
{
    // The value is unsigned here, so the upper half of the range must not turn up as negative
    // numbers.
    struct Case {
        std::uint32_t value;
        int digits, fraction;
        const char* value10;
        NumResult result;
    };
    // 2147483648 is the first value beyond the signed range. With three digits and no fixed scale
    // 4294967295 keeps 429 and fills up with zeros; rounding would have given 430.
    const Case cases[] = {
        {0, 18, 0, "0", NumResult::exact},
        {2147483647u, 18, 0, "2147483647", NumResult::exact},
        {2147483648u, 18, 0, "2147483648", NumResult::exact},
        {4294967295u, 18, 0, "4294967295", NumResult::exact},
        {4294967295u, 3, -1, "4290000000", NumResult::cut}, // dropped, not rounded
    };
    for (const auto& c : cases) {
        const auto s = convert<std::uint32_t>(s41uint4tonum, c.value, c.digits, c.fraction);
        EXPECT_EQ(decode(s.bytes), c.value10) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
    // The largest value has ten digits, one more than the fixed capacity of nine, so the field
    // must stay as it was.
    EXPECT_TRUE(untouched(convert<std::uint32_t>(s41uint4tonum, 4294967295u, 9, 0)));
    // 65535 has all 16 bits set and would come out as -1 if it were widened as a signed value.
    const auto two = convert<std::uint16_t>(s41uint2tonum, std::uint16_t{65535}, 18, 0);
    EXPECT_EQ(decode(two.bytes), "65535");
    EXPECT_EQ(two.result, NumResult::exact);
}

TEST(DbNumberFromReal, FourByteKeepsEightDigitsThenCutsTheFraction)
{
    struct Case {
        float value;
        int digits, fraction;
        const char* value10;
        NumResult result;
    };
    // Two steps follow each other. The float is first brought to 8 significant digits, so 0.3f,
    // which is about 0.300000012, becomes 0.30000001 and counts as cut. Then surplus places are
    // dropped: -2.75 with one place gives -2.7, where the eight-byte conversion would round to
    // -2.8.
    const Case cases[] = {
        {0.5f, 18, -1, "0.5", NumResult::exact},
        {0.3f, 18, -1, "0.30000001", NumResult::cut}, // the nearest float, to 8 digits
        {0.3f, 18, 2, "0.3", NumResult::cut},         // then cut to 2 places
        {-2.75f, 5, 1, "-2.7", NumResult::cut},       // cut toward zero, not rounded
        {16777216.0f, 18, 0, "16777216", NumResult::exact},
        {3.4028235e38f, 18, -1, "3.4028235E38", NumResult::cut},
    };
    for (const auto& c : cases) {
        const auto s = convert<float>(s41real4tonum, c.value, c.digits, c.fraction);
        EXPECT_EQ(decode(s.bytes), c.value10) << c.value;
        EXPECT_EQ(s.result, c.result) << c.value;
        EXPECT_TRUE(s.guardsIntact) << c.value;
    }
    // Five digits with three places leave two whole digits, and 1000 needs four. Only places may
    // be cut, so this is an overflow.
    const auto big = convert<float>(s41real4tonum, 1000.0f, 5, 3);
    EXPECT_EQ(big.result, NumResult::overflow);
    EXPECT_TRUE(untouched(big));
}

namespace {

// Converts a source of packed or zoned bytes at position 2 of its area.
template <typename Source, typename Call>
Stored fromForm(const Source& form, int digits, int fraction, Call call)
{
    // Adapts a conversion with a longer parameter list to the call that convert makes. The 0 is a
    // dummy for the value parameter, which the lambda ignores; the real source is the captured
    // form. Packed and zoned sources thus get the same guarded destination as the numbers.
    return convert<int>([&](std::span<std::uint8_t> dest, int pos, int d, int f, int,
                            NumResult& r) { call(dest, pos, d, f, form, r); },
                        0, digits, fraction);
}

// Puts a filler byte in front so that the source starts at position 2. A conversion that took the
// position as an index or ignored it would read the wrong bytes.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> v{0xEE};
    for (const int b : values) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

} // namespace

TEST(DbNumberFromPacked, DigitsSignAndImpliedPlaces)
{
    struct Case {
        std::vector<std::uint8_t> packed; // from position 2
        int packedDigits, packedFraction;
        int digits, fraction;
        const char* value10;
        NumResult result;
    };
    // Packed bytes hold two digits each, and the last half byte is the sign: C for plus, D or B
    // for minus. Five digits and a sign fill three bytes, so 12 34 5D with two implied places is
    // -123.45. The source is checked for form, giving invalid, while a well-formed 99999 that does
    // not fit four digits gives overflow.
    const Case cases[] = {
        {bytesOf({0x12, 0x34, 0x5C}), 5, 0, 18, -1, "12345", NumResult::exact},
        {bytesOf({0x12, 0x34, 0x5D}), 5, 2, 18, -1, "-123.45", NumResult::exact},
        {bytesOf({0x12, 0x34, 0x5B}), 5, 2, 18, -1, "-123.45", NumResult::exact},
        {bytesOf({0x01, 0x2C}), 2, 0, 18, 0, "12", NumResult::exact},       // even count: a leading 0
        {bytesOf({0x00, 0x0D}), 3, 0, 18, -1, "0", NumResult::exact},       // no negative zero
        {bytesOf({0x12, 0x34, 0x5C}), 5, 2, 4, 1, "123.5", NumResult::cut}, // rounded half away
        {bytesOf({0x12, 0x34, 0x5D}), 5, 2, 4, 1, "-123.5", NumResult::cut},
        {bytesOf({0x99, 0x99, 0x9C}), 5, 0, 4, 0, "untouched", NumResult::overflow},
        {bytesOf({0x12, 0x34, 0x5F}), 5, 0, 18, -1, "untouched", NumResult::invalid}, // sign F
        {bytesOf({0x1A, 0x34, 0x5C}), 5, 0, 18, -1, "untouched", NumResult::invalid}, // digit A
        {bytesOf({0x12, 0xC4, 0x5C}), 5, 0, 18, -1, "untouched", NumResult::invalid}, // sign too early
        {bytesOf({0x12, 0x34}), 5, 0, 18, -1, "untouched", NumResult::invalid},       // beyond the area
        {bytesOf({0x12, 0x34, 0x5C}), 5, 6, 18, -1, "untouched", NumResult::invalid}, // places > digits
    };
    for (const auto& c : cases) {
        const auto s = fromForm(
            c.packed, c.digits, c.fraction,
            [&](std::span<std::uint8_t> dest, int pos, int d, int f, const auto& form, NumResult& r) {
                s41packedtonum(dest, pos, d, f, form, 2, c.packedDigits, c.packedFraction, r);
            });
        EXPECT_EQ(untouched(s) ? "untouched" : decode(s.bytes), c.value10) << hex(c.packed);
        EXPECT_EQ(s.result, c.result) << hex(c.packed);
        EXPECT_TRUE(s.guardsIntact);
    }
}

TEST(DbNumberFromZoned, SignPlacements)
{
    struct Case {
        std::string zoned; // from position 2
        ZonedSign sign;
        int places;
        const char* value10;
        NumResult result;
    };
    using Z = ZonedSign;
    const Case cases[] = {
        {"1234E", Z::trailingOverpunch, 0, "12345", NumResult::exact},
        {"1234N", Z::trailingOverpunch, 2, "-123.45", NumResult::exact},
        {"1234}", Z::trailingOverpunch, 0, "-12340", NumResult::exact},
        {"12345", Z::trailingOverpunch, 0, "12345", NumResult::exact}, // a plain digit is positive
        {"A2345", Z::leadingOverpunch, 0, "12345", NumResult::exact},
        {"J2345", Z::leadingOverpunch, 1, "-1234.5", NumResult::exact},
        {"12345-", Z::trailingSeparate, 0, "-12345", NumResult::exact},
        {"+12345", Z::leadingSeparate, 3, "12.345", NumResult::exact},
        {"-00000", Z::leadingSeparate, 0, "0", NumResult::exact},
        {"12345678901234567890", Z::trailingOverpunch, 0, "12345678901234567900",
         NumResult::cut}, // 20 digits
        {"12 45", Z::trailingOverpunch, 0, "untouched", NumResult::invalid},
        {"12345*", Z::trailingSeparate, 0, "untouched", NumResult::invalid},
        {"1234-", Z::trailingOverpunch, 0, "untouched", NumResult::invalid},
        {"123456789012345678901", Z::trailingOverpunch, 0, "untouched", NumResult::invalid}, // 21
        {"-", Z::leadingSeparate, 0, "untouched", NumResult::invalid},                       // no digits
    };
    for (const auto& c : cases) {
        // The filler at position 1 is no digit and no sign, so reading one character too early
        // would not give the expected number.
        const std::string area = "#" + c.zoned;
        const auto s = fromForm(
            area, 18, -1,
            [&](std::span<std::uint8_t> dest, int pos, int d, int f, const auto& form, NumResult& r) {
                // The length passed includes a separate sign: 12345- is handed over as 6
                // characters with 5 digits, and a lone sign as 1 character with none.
                s41zonedtonum(dest, pos, d, f, form, 2, static_cast<int>(c.zoned.size()), c.places, c.sign,
                              r);
            });
        EXPECT_EQ(untouched(s) ? "untouched" : decode(s.bytes), c.value10) << c.zoned;
        EXPECT_EQ(s.result, c.result) << c.zoned;
    }
}

TEST(DbNumberFromZonedDeathTest, UnknownSignKindIsACaseError)
{
    std::vector<std::uint8_t> dest(10);
    NumResult r = NumResult::exact;
    // The cast makes a value outside the listed kinds. The call runs in a child process, which
    // must end with this text on its error output; the test process itself goes on.
    EXPECT_DEATH(
        s41zonedtonum(dest, 1, 18, -1, std::string_view("12"), 1, 2, 0, static_cast<ZonedSign>(7), r),
        "CASE ERROR module vsp41 line 3084");
}

TEST(HexTextToBytes, Cases)
{
    struct Case {
        std::string text;
        int destLength;
        std::vector<std::uint8_t> bytes; // the destination field
        NumResult result;
    };
    // Pairs are converted from the left until one is unusable, and the rest of the field becomes
    // zero bytes. 1A2 keeps 1A, whereas 1G22 fails in its first pair, so the valid 22 behind it is
    // not taken over either.
    const Case cases[] = {
        {"00FFa5", 3, {0x00, 0xFF, 0xA5}, NumResult::exact},
        {"1A", 3, {0x1A, 0x00, 0x00}, NumResult::exact}, // the rest is zero bytes
        {"1A2", 3, {0x1A, 0x00, 0x00}, NumResult::cut},  // odd count
        {"1G22", 2, {0x00, 0x00}, NumResult::cut},       // not a hex digit
        {"112233", 2, {0x11, 0x22}, NumResult::cut},     // does not fit
        {"", 1, {0x00}, NumResult::exact},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> dest(6, 0xEE);
        NumResult r = NumResult::invalid;
        s41hextobytes(c.text, 1, static_cast<int>(c.text.size()), dest, 2, c.destLength, r);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(dest.begin() + 1, dest.begin() + 1 + c.destLength), c.bytes)
            << c.text;
        EXPECT_EQ(dest[0], 0xEE);
        // The field starts at index 1, so with a length of 3 the first byte behind it is index 4.
        // The zero filling has to stop before it.
        EXPECT_EQ(dest[static_cast<std::size_t>(1 + c.destLength)], 0xEE) << c.text;
    }
    std::vector<std::uint8_t> dest(4, 0xEE);
    NumResult r = NumResult::exact;
    // Two characters from position 2 would end at position 3 of a text of two. Such a call is
    // refused before the zero filling, so the destination keeps its old bytes.
    s41hextobytes(std::string_view("AB"), 2, 2, dest, 1, 4, r); // text range beyond its area
    EXPECT_EQ(r, NumResult::overflow);
    EXPECT_EQ(dest, std::vector<std::uint8_t>(4, 0xEE));
}
