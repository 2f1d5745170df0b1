// Field value conversion: formats, pieces of continued values, merging and
// cleaning input, and double-byte sections.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "vdg72_values.h"
#include "vfc74_convert.h"
#include "vin40_numbermasks.h"

namespace {

using formstest::FormsTest;
using interp::Machine;
using interp::moduleSource;

// Checks the conversions between a field's value and its text on the screen. The value tests put a
// text into work value 1 with setText, call one f74 function that changes it in place, and read it
// back with textOf. The double-byte tests work on byte buffers instead and depend on the terminal
// information in the global common state, which a MixedTerminal object changes for its own
// lifetime. The mask format also takes an operand from the machine's stack, so the compiled mask
// must be pushed before each call.
constexpr char kSO = 0x0E;
constexpr char kSI = 0x0F;

// An empty text makes the value undefined (type 0), not a defined text of length 0. The text must
// fit into v.data; bytes behind its end keep their old content.
void setText(TypedValue& v, std::string_view text)
{
    std::copy(text.begin(), text.end(), v.data.begin());
    v.length = static_cast<std::int16_t>(text.size());
    v.type = text.empty() ? 0 : 1;
}

// The marker keeps an undefined value apart from a defined text of length 0, which comes back as
// an empty string.
std::string textOf(const TypedValue& v)
{
    return v.type == 0 ? std::string("<undefined>") : std::string(v.data.begin(), v.data.begin() + v.length);
}

InputField inputOf(std::string_view text)
{
    InputField f{};
    // Fills the part behind the text with a visible character, so that a function reading past the
    // length gives a wrong result.
    f.text.fill('?');
    std::copy(text.begin(), text.end(), f.text.begin());
    f.length = static_cast<std::int16_t>(text.size());
    return f;
}

// A mixed-mode terminal (SO and SI around double-byte sections) for one test.
class MixedTerminal {
public:
    // The old settings are copied before the body changes them.
    explicit MixedTerminal(std::uint8_t mode)
        : info_(gCommonState->screen.termInfo)
        , saved_(info_)
    {
        info_.doubleByteMode = mode;
        info_.shiftOut = kSO;
        info_.shiftIn = kSI;
    }
    // Restores the settings also when a failed ASSERT ends the test early, so that later tests
    // find the terminal as it was.
    ~MixedTerminal() { info_ = saved_; }
    MixedTerminal(const MixedTerminal&) = delete;
    MixedTerminal& operator=(const MixedTerminal&) = delete;

private:
    // Must be declared before saved_: members are initialised in this order, and saved_ is copied
    // through this reference.
    TermInfo& info_;
    TermInfo saved_;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
// The first n bytes as a string; n must not exceed the size of b.
std::string str(const std::vector<std::uint8_t>& b, std::size_t n)
{
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
}

// --- formats ---------------------------------------------------------------------------

struct FormatCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the others.
    const char* name;
    const char* value;
    // Chooses the case conversion: 3 gives upper case, 4 lower case, 1 leaves the letters alone.
    std::uint8_t kind;
    // Chooses the layout: 5 removes leading blanks, 6 aligns to the right end of the field. It
    // works together with kind, as in upperThenAlign, where kind 3 and arg 6 turn "ab" into "  AB"
    // in a field of 4.
    std::uint8_t arg;
    int fieldLength;
    const char* result;
};

class Formats : public FormsTest, public ::testing::WithParamInterface<FormatCase> { };

TEST_P(Formats, ApplyToWorkValueOne)
{
    const FormatCase& c = GetParam();
    setText(*m.rc.workValue1, c.value);
    f74fieldconvert(m.ec, m.rc, FieldFormat{0, 0, c.kind, c.arg}, c.fieldLength);
    EXPECT_EQ(textOf(*m.rc.workValue1), c.result);
}

// A text of blanks keeps one blank when trimmed. In cutToTheField the first 8 characters are
// "abcdefg " and the blank at the cut goes too, which leaves 7. An undefined value stays undefined
// and is not filled up to the field length.
INSTANTIATE_TEST_SUITE_P(Conversion, Formats,
                         ::testing::Values(FormatCase{"trimLeft", "   ab", 1, 5, 10, "ab"},
                                           FormatCase{"trimAllBlanks", "   ", 1, 5, 10, " "},
                                           FormatCase{"trimNothing", "ab ", 1, 5, 10, "ab "},
                                           FormatCase{"rightAlign", "ab", 1, 6, 5, "   ab"},
                                           FormatCase{"rightAlignNotShorter", "abcdefg", 1, 6, 7, "abcdefg"},
                                           FormatCase{"cutToTheField", "abcdefg hijk", 1, 1, 8, "abcdefg"},
                                           FormatCase{"cutTwelveToEight", "123456789012", 1, 1, 8,
                                                      "12345678"},
                                           FormatCase{"upper", "Ab-cz", 3, 1, 10, "AB-CZ"},
                                           FormatCase{"lower", "Ab-CZ", 4, 1, 10, "ab-cz"},
                                           FormatCase{"upperThenAlign", "ab", 3, 6, 4, "  AB"},
                                           FormatCase{"undefinedStays", "", 1, 6, 4, "<undefined>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, MaskFormatEditsTheNumberWithTheMaskOnTheStack)
{
    std::vector<unsigned char> program(250, ' ');
    const std::string_view mask = "9999.99";
    std::copy(mask.begin(), mask.end(), program.begin());
    // Goes in as the length of the mask text and comes back as the length of the compiled mask,
    // which replaces the text in program.
    std::int16_t length = static_cast<std::int16_t>(mask.size());
    MaskError error = MaskError::None;
    std::int16_t errorPos = 0;
    i40compilemask(program, 250, length, error, errorPos);
    ASSERT_EQ(error, MaskError::None);
    const std::string compiled(program.begin(), program.begin() + length);

    // The call below takes its mask from the stack and removes it whatever the value is, so each
    // part of this test pushes it again.
    ASSERT_TRUE(d72pushfield(m.ec, m.rc, compiled, static_cast<std::int32_t>(compiled.size())));
    setText(*m.rc.workValue1, " 12.5 ");
    f74fieldconvert(m.ec, m.rc, FieldFormat{0, 0, kFormatMask, 1}, 20);
    // Four places before the point and two behind it: 12.5 gets two leading blanks and a zero at
    // the end, seven characters in all. The blanks around the input do not count.
    EXPECT_EQ(textOf(*m.rc.workValue1), "  12.50");
    EXPECT_EQ(m.stack(), ""); // the mask was popped

    // An undefined value still pops the mask and stays undefined.
    ASSERT_TRUE(d72pushfield(m.ec, m.rc, compiled, static_cast<std::int32_t>(compiled.size())));
    setText(*m.rc.workValue1, "");
    f74fieldconvert(m.ec, m.rc, FieldFormat{0, 0, kFormatMask, 1}, 20);
    EXPECT_EQ(textOf(*m.rc.workValue1), "<undefined>");
    EXPECT_EQ(m.stack(), "");

    // Text that is not a number is not edited.
    ASSERT_TRUE(d72pushfield(m.ec, m.rc, compiled, static_cast<std::int32_t>(compiled.size())));
    setText(*m.rc.workValue1, "abc");
    f74fieldconvert(m.ec, m.rc, FieldFormat{0, 0, kFormatMask, 1}, 20);
    EXPECT_EQ(textOf(*m.rc.workValue1), "abc");
    EXPECT_TRUE(m.heapSound());
}

TEST(Conversion, ValueTextOfAVariableElement)
{
    // The small program stores 42 in variable 5 and leaves variable 6 without a value.
    Machine m(moduleSource(R"(
        load.int 42
        store.var 5
        control.endblock)"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    ASSERT_FALSE(m.failed()) << m.message();
    f74valuetext(m.ec, m.rc, 5, 0);
    EXPECT_EQ(textOf(*m.rc.workValue1), "42");
    f74valuetext(m.ec, m.rc, 6, 0);
    EXPECT_EQ(textOf(*m.rc.workValue1), "<undefined>");
    // An old text is put in first, so the last check shows that the work value is cleared and not
    // just left alone. Variable 5 still holds 42, so only the error can be the cause.
    setText(*m.rc.workValue1, "old");
    d72rterror(16501, m.ec, m.rc);
    f74valuetext(m.ec, m.rc, 5, 0);
    EXPECT_EQ(textOf(*m.rc.workValue1), "<undefined>"); // the run has an error
}

// --- pieces --------------------------------------------------------------------------------

TEST_F(FormsTest, PieceOfAContinuedValue)
{
    FormField field{};
    field.length = 4;
    TypedValue& v = *m.rc.workValue1;
    setText(v, "abcdefgh");
    field.occurrences = 1;
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), "abcdefgh");
    // The absolute value is the piece's first character, counted from 1: -4 starts at the "d". The
    // text behind the field's length of 4 stays in the value.
    field.occurrences = -4; // a piece that continues further
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), "defgh");
    // Applied to what the last call left, "defgh". Its five characters end before character 6, so
    // nothing remains.
    field.occurrences = 6;
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), "<undefined>");
}

TEST_F(FormsTest, PieceOfAMixedTextIsRepaired)
{
    const MixedTerminal mixed(1);
    FormField field{};
    TypedValue& v = *m.rc.workValue1;
    // The shown part ends one byte after an SO: the SO and that byte blank.
    field.occurrences = 2;
    field.length = 4;
    // From character 2 on, the four shown bytes are b, c, SO and X. Half a pair cannot be shown,
    // so SO and X turn blank; the bytes behind the shown part stay.
    setText(v, std::string("abc") + kSO + "XXYY" + kSI);
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), std::string("bc  XYY") + kSI);
    // It ends inside a section with an odd number of bytes after the SO.
    field.length = 5;
    // The five shown bytes are b, SO, X, X and Y. The third byte after the SO has no partner on
    // the screen and gives its place to an SI, which closes the section after one whole pair.
    setText(v, std::string("ab") + kSO + "XXYY" + kSI);
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), std::string("b") + kSO + "XX" + kSI + "Y" + kSI);
    // Without SO nothing is repaired.
    setText(v, "abcdefgh");
    f74piecetext(m.rc, v, field);
    EXPECT_EQ(textOf(v), "bcdefgh");
}

// --- input ---------------------------------------------------------------------------------

struct StripCase {
    const char* name;
    const char* input;
    char fill;
    const char* result;
};

class StripFill : public ::testing::TestWithParam<StripCase> { };

TEST_P(StripFill, RemovesFillCharacters)
{
    InputField f = inputOf(GetParam().input);
    f74stripfill(f, static_cast<std::uint8_t>(GetParam().fill));
    EXPECT_EQ(std::string(f.text.begin(), f.text.begin() + f.length), GetParam().result);
}

// Fill characters go at both ends and blanks at the right end, also when the two are mixed. Inner
// ones stay, and so do leading blanks if the fill is a blank. With another fill, an empty input or
// one of blanks only gives a single blank, while an input of fill characters only gives an empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Conversion, StripFill,
    ::testing::Values(StripCase{"surrounded", "..ab...", '.', "ab"}, StripCase{"single", ".", '.', ""},
                      StripCase{"emptyWithFill", "", '.', " "}, StripCase{"emptyWithBlank", "", ' ', ""},
                      StripCase{"trailingBlanks", "ab  ", ' ', "ab"},
                      StripCase{"leadingBlanksStay", "  ab", ' ', "  ab"},
                      StripCase{"blanksWithFill", "   ", '.', " "}, StripCase{"inner", "a.b..", '.', "a.b"},
                      StripCase{"mixedTail", ".x. . ", '.', "x"}, StripCase{"allFill", "....", '.', ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MergeCase {
    const char* name;
    const char* value; // "" undefined
    // Counted from 1, as the case with start 3 shows: "ab" stays in front of the input.
    int start;
    int width;
    const char* input;
    const char* result;
};

class Merge : public FormsTest, public ::testing::WithParamInterface<MergeCase> { };

// Input shorter than the width is filled with blanks inside the value: at 3 with width 4, "XY"
// turns "abcdefgh" into "abXY  gh". Where the width reaches past the value's end, the result ends
// with the input, so "ab" becomes "abXY". A gap before the start is filled with blanks. Empty
// input blanks a defined value but leaves an undefined one undefined.
TEST_P(Merge, PutsInputIntoTheValue)
{
    const MergeCase& c = GetParam();
    TypedValue& v = *m.rc.workValue1;
    setText(v, c.value);
    f74mergeinput(c.start, c.width, inputOf(c.input), v);
    EXPECT_EQ(textOf(v), c.result);
}

INSTANTIATE_TEST_SUITE_P(Conversion, Merge,
                         ::testing::Values(MergeCase{"inside", "abcdefgh", 3, 4, "XY", "abXY  gh"},
                                           MergeCase{"atTheEnd", "ab", 3, 4, "XY", "abXY"},
                                           MergeCase{"behindTheEnd", "ab", 5, 2, "XY", "ab  XY"},
                                           MergeCase{"intoNothing", "", 3, 2, "XY", "  XY"},
                                           MergeCase{"nothingIntoNothing", "", 1, 5, "", "<undefined>"},
                                           MergeCase{"emptyInputClears", "abc", 1, 3, "", "   "},
                                           MergeCase{"replaceWhole", "abcdef", 1, 10, "XY", "XY"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- double-byte sections -------------------------------------------------------------------

struct BalanceCase {
    const char* name;
    std::string text;
    bool balanced;
};

class Balanced : public FormsTest, public ::testing::WithParamInterface<BalanceCase> { };

TEST_P(Balanced, ClosedSections)
{
    const MixedTerminal mixed(1);
    const auto b = bytes(GetParam().text);
    EXPECT_EQ(f74dbcsbalanced(b, static_cast<std::int32_t>(b.size())), GetParam().balanced);
}

// Each SO needs a later SI, so a closed first section does not help when the second one is open.
// Text without an SO, even an empty one, is balanced.
INSTANTIATE_TEST_SUITE_P(
    Conversion, Balanced,
    ::testing::Values(BalanceCase{"noSection", "abc", true},
                      BalanceCase{"closed", std::string{kSO, 'x', kSI}, true},
                      BalanceCase{"open", std::string{kSO, 'x'}, false},
                      BalanceCase{"soLast", std::string{'x', kSO}, false},
                      BalanceCase{"twoClosed", std::string{kSO, 'x', kSI, 'a', kSO, 'y', kSI}, true},
                      BalanceCase{"secondOpen", std::string{kSO, 'x', kSI, kSO, 'y', 'y'}, false},
                      BalanceCase{"empty", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RepairCase {
    const char* name;
    std::string text;
    std::string result;
    // What the repair did: 0 nothing, 1 and 2 closed the section after an odd or even number of
    // bytes, 6 to 8 blanked an SO with none, one or two bytes after it.
    int kind;
};

class Repair : public FormsTest, public ::testing::WithParamInterface<RepairCase> { };

TEST_P(Repair, ClosesOrBlanksTheLastSection)
{
    const MixedTerminal mixed(1);
    auto b = bytes(GetParam().text);
    // Starts at a value that no case expects, since 0 is a valid result.
    std::int32_t kind = -1;
    f74dbcsrepair(b, static_cast<std::int32_t>(b.size()), kind);
    EXPECT_EQ(str(b, b.size()), GetParam().result);
    EXPECT_EQ(kind, GetParam().kind);
}

// The length never changes, so the SI must take the place of a text byte. After an odd number of
// bytes it replaces the unpaired last one. After an even number it replaces the first byte of the
// last pair and a blank replaces the second. With just two bytes after the SO no pair would be
// left, so the whole section is blanked.
INSTANTIATE_TEST_SUITE_P(Conversion, Repair,
                         ::testing::Values(RepairCase{"soLast", std::string{'a', kSO}, "a ", 6},
                                           RepairCase{"oneAfter", std::string{'a', kSO, 'x'}, "a  ", 7},
                                           RepairCase{"twoAfter", std::string{'a', kSO, 'x', 'x'}, "a   ", 8},
                                           RepairCase{"oddAfter", std::string{kSO, 'x', 'x', 'y'},
                                                      std::string{kSO, 'x', 'x', kSI}, 1},
                                           RepairCase{"evenAfter", std::string{kSO, 'x', 'x', 'y', 'y'},
                                                      std::string{kSO, 'x', 'x', kSI, ' '}, 2},
                                           RepairCase{"noSection", "abc", "abc", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, ShiftOutTestAndTheRepairWrapper)
{
    auto b = bytes(std::string{'a', kSO, 'x', 'x', 'y'});
    {
        // With mode 0 the SO byte in b does not count. The block ends this object before the next
        // one is made, so the two do not overlap.
        const MixedTerminal plain(0);
        EXPECT_FALSE(f74hasshiftout(b, 5));
    }
    const MixedTerminal mixed(1);
    EXPECT_TRUE(f74hasshiftout(b, 5));
    EXPECT_FALSE(f74hasshiftout(b, 1));
    EXPECT_FALSE(f74hasshiftout(b, 0)); // the first character alone
    auto first = bytes(std::string{kSO, 'x'});
    // Length 0 still looks at the first byte, which is an SO here.
    EXPECT_TRUE(f74hasshiftout(first, 0));
    std::int32_t kind = -1;
    // Three bytes follow the SO, an odd number, so the last becomes an SI. The second call finds
    // the section closed and only sets kind to 0.
    f74checkrepair(b, 5, kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(str(b, 5), std::string({'a', kSO, 'x', 'x', kSI}));
    f74checkrepair(b, 5, kind); // balanced now
    EXPECT_EQ(kind, 0);
}

TEST_F(FormsTest, JoinerMergesSectionsSeparatedByBlanks)
{
    const MixedTerminal mixed(1);
    auto b = bytes(std::string{kSO, 'x', 'x', kSI, ' ', ' ', kSO, 'y', 'y', kSI, ' ', 'a', kSI, kSO, 'z', 'z',
                               kSI, ' ', ' '});
    std::int32_t length = static_cast<std::int32_t>(b.size());
    // An SI, any blanks and the SO behind them are removed, which joins the two sections. The SI
    // and SO after the "a" go as well, though no section is open there. Trailing blanks are
    // dropped too, and length falls from 19 to 11.
    f74joinsections(b, length);
    EXPECT_EQ(str(b, static_cast<std::size_t>(length)),
              std::string({kSO, 'x', 'x', 'y', 'y', kSI, ' ', 'a', 'z', 'z', kSI}));
}

TEST_F(FormsTest, MixedModeTwoTests)
{
    const auto plain = bytes("abc");
    // In mode 2 bytes such as these form pairs without SO and SI around them; in mode 1 the same
    // bytes do not count.
    const auto pair = bytes("a\xB1\xB2");
    const auto cut = bytes("a\xB1\xB2\xC3");
    {
        const MixedTerminal mode1(1);
        EXPECT_FALSE(f74hasdbcs2(pair, 3));
        EXPECT_FALSE(f74endsinpair2(cut, 4));
    }
    const MixedTerminal mode2(2);
    EXPECT_FALSE(f74hasdbcs2(plain, 3));
    EXPECT_TRUE(f74hasdbcs2(pair, 3));
    EXPECT_FALSE(f74endsinpair2(pair, 3));
    EXPECT_TRUE(f74endsinpair2(cut, 4));
    // Length 2 cuts the pair after its first byte, just as the lone last byte of cut does at
    // length 4.
    EXPECT_TRUE(f74endsinpair2(pair, 2));
}

TEST(Conversion, CaseHelpersChangeOnlyLetters)
{
    // The digits, the hyphen and the byte above 127 must come through both calls unchanged; only
    // a, Z and q may change.
    auto b = bytes("aZ09-\xE4q");
    f74uppercase(b);
    EXPECT_EQ(str(b, b.size()), "AZ09-\xE4Q");
    f74lowercase(b);
    EXPECT_EQ(str(b, b.size()), "az09-\xE4q");
}

} // namespace
