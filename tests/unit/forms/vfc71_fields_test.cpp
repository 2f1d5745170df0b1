// The field table: allocation, store and fetch, formats, searches, states,
// kinds, the code-word lists, the order and the filters, and the layout and
// field-query instruction groups run as programs.
#include <memory>
#include <vector>

#include "forms_fixture.h"
#include "message_numbers.h"
#include "vdg70_heap.h"
#include "vdg80_builtins.h"
#include "vfc61_options.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::Entry;
using formstest::FormsTest;
using interp::Machine;
using interp::moduleSource;

// --- allocation ------------------------------------------------------------------------

struct CapacityCase {
    const char* name;
    int fields;
    int texts;
    // The test sees just that some addition was refused. The neighbouring case with one entry
    // fewer must succeed, and that pins the refusal to the last entry: fields255 passes, so
    // fields256 has to fail on its 256th field.
    bool lastFails;
};

class Capacity : public FormsTest, public ::testing::WithParamInterface<CapacityCase> { };

// Fields go in first, then texts. Both loops stop as soon as an addition is refused, so ok keeps
// the failure until the check, and the message is still the one the refused addition raised.
TEST_P(Capacity, FieldsAndTextsShareTheSlots)
{
    const CapacityCase& c = GetParam();
    bool ok = true;
    for (int i = 0; i < c.fields && ok; ++i) ok = addOutput(static_cast<std::int16_t>(i + 1));
    for (int i = 0; i < c.texts && ok; ++i) ok = addText();
    EXPECT_EQ(!ok, c.lastFails);
    EXPECT_EQ(m.ec.messageNumber, c.lastFails ? msg::kFieldTableFull : 0);
}

// The limit is 255 slots for both sorts together: 254 + 1 fits, while 254 + 2 and 255 + 1 do not,
// although neither sort alone passes the limit there.
INSTANTIATE_TEST_SUITE_P(FieldTable, Capacity,
                         ::testing::Values(CapacityCase{"fields255", 255, 0, false},
                                           CapacityCase{"fields256", 256, 0, true},
                                           CapacityCase{"fields254text1", 254, 1, false},
                                           CapacityCase{"fields254texts2", 254, 2, true},
                                           CapacityCase{"fields255text1", 255, 1, true},
                                           CapacityCase{"texts255", 0, 255, false},
                                           CapacityCase{"texts256", 0, 256, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two sorts grow towards each other: the input field takes slot 1, the text slot 255 and the
// output field slot 2. The text between the two fields therefore leaves no gap in the field
// numbering. Slots are numbered from 1, but the order array is indexed from 0, so position 255 is
// order[254].
TEST_F(FormsTest, FieldsTakeSlotsUpwardAndTextsDownward)
{
    ASSERT_TRUE(addInput(4));
    ASSERT_TRUE(addText());
    ASSERT_TRUE(addOutput(5));
    const FormFieldTable& t = table();
    EXPECT_EQ(t.fieldCount, 2);
    EXPECT_EQ(t.inputCount, 1);
    EXPECT_EQ(t.lastField, 2);
    EXPECT_EQ(t.firstText, 255);
    EXPECT_EQ(slot(1).variable, -4); // input fields are negative
    EXPECT_EQ(slot(2).variable, 5);
    EXPECT_EQ(t.order[254], 255);
}

// An add that finds an error already set must neither store a field nor replace the earlier
// message. Callers can thus add several fields in a row and look at the error once, at the end.
TEST_F(FormsTest, AddDoesNothingAfterAnError)
{
    d72rterror(msg::kBadCode, m.ec, m.rc);
    addInput(4);
    EXPECT_EQ(table().fieldCount, 0);
    EXPECT_EQ(m.ec.messageNumber, msg::kBadCode);
}

TEST_F(FormsTest, StoreRefusesSlotsOutsideTheTable)
{
    // Starts as true so that the check after slot 256 proves the call itself wrote false. Valid
    // slots are 1 to 255.
    bool ok = true;
    f71fieldstore(m.ec, m.rc, 256, ok);
    EXPECT_FALSE(ok);
    f71fieldstore(m.ec, m.rc, 0, ok);
    EXPECT_FALSE(ok);
}

// --- store and fetch ---------------------------------------------------------------------

TEST_F(FormsTest, AnElementIndexOfMinusOneIsStoredAsZeroAndFetchedAsMinusOne)
{
    // The slot has no separate value for "no element": -1 goes in as 0, and a stored 0 comes out
    // as -1. A field stored with element 0 is therefore fetched as -1 too.
    ASSERT_TRUE(add(Entry{1, 7, -1, 2, 3}));
    EXPECT_EQ(slot(1).index, 0);
    f71fieldfetch(m.rc, 1);
    EXPECT_EQ(m.rc.formField.index, -1);
    EXPECT_EQ(m.rc.formField.variable, 7);
}

// Fills the working copy, adds it, wipes the working copy and fetches it back. The expected values
// are those of the slot, so they differ from the input wherever storing or fetching changes
// something: negative bounds, the attribute flags, the sign of the code word and the derived
// members.
TEST_F(FormsTest, FetchRebuildsTheFieldFromItsSlot)
{
    f71fieldinit(m.rc, 0);
    FormField& f = m.rc.formField;
    f.kind = 1;
    f.variable = 9;
    f.index = 3;
    f.number = 12;
    f.formRow = 4;
    f.formColumn = 20;
    f.screenRow = 2;
    f.screenColumn = 18;
    f.length = 10;
    f.shownLength = 10;
    f.attr = ScreenAttr{5, 0};
    f.flagB1 = 1;
    f.stateFlags = 0x03;
    f.indexBase = 2;
    f.sizing = 3;
    f.firstIndex = -4;
    f.lastIndex = 6;
    f71fieldadd(m.ec, m.rc);
    ASSERT_EQ(m.ec.errorFlag, 0);
    // Neither the extra byte nor the code word is set through the working copy here. Both are
    // written straight to the table, and the fetch has to pick them up from there.
    slot(1).extra = 0x77;
    f71setslotcodewords(m.rc, std::vector<std::int16_t>{-31});

    // Without this reset the checks below could pass on values left in the working copy from the
    // add.
    f71fieldinit(m.rc, 1);
    f71fieldfetch(m.rc, 1);
    const FormField& g = m.rc.formField;
    EXPECT_EQ(g.variable, 9);
    EXPECT_EQ(g.index, 3);
    EXPECT_EQ(g.number, 12);
    EXPECT_EQ(g.formRow, 4);
    EXPECT_EQ(g.formColumn, 20);
    EXPECT_EQ(g.length, 10);
    EXPECT_EQ(g.shownLength, 10);
    // The members are window, area, column and row, so the screen column 18 stands before the row
    // 2.
    EXPECT_EQ(g.position, (ScreenPos{1, 1, 18, 2}));
    EXPECT_EQ(g.attr.element, 5);
    // The attribute was given with flags 0. An input field comes back with this flag in its place.
    EXPECT_EQ(g.attr.flags, kFlagInput0);
    EXPECT_EQ(g.flagB1, 1);
    EXPECT_EQ(g.flagB0, 0);
    EXPECT_EQ(g.stateFlags, 0x03);
    // Derived from the lowest bit of stateFlags, which is set in 0x03.
    EXPECT_EQ(g.stateBit0, 1);
    EXPECT_EQ(g.indexBase, 2);
    EXPECT_EQ(g.sizing, 3);
    EXPECT_EQ(g.firstIndex, 0); // negative bounds are stored as 0
    EXPECT_EQ(g.lastIndex, 6);
    EXPECT_EQ(g.tableIndex, 1);
    // The list held -31; the slot's word is delivered without its sign.
    EXPECT_EQ(g.slotWord, 31);
    EXPECT_EQ(g.extraByte, 0x77);
    EXPECT_EQ(g.formatKind, kFormatNone);
    EXPECT_EQ(g.visibility, 0);
}

struct VisibilityCase {
    const char* name;
    std::uint8_t shown;
    std::uint8_t hidden;
    // 0 means nothing is hidden, 2 that a part is cut off, and 1 that nothing is shown at all. The
    // values are not in order of how much is hidden, so they must not be compared by size.
    std::uint8_t visibility;
    std::int16_t shownLength;
};

class Visibility : public FormsTest, public ::testing::WithParamInterface<VisibilityCase> { };

// The two lengths are written straight into the slot, so visibility can come from nothing but the
// fetch: hidden 0 gives 0, hidden 2 with 5 shown gives 2, and hidden 5 with 0 shown gives 1.
TEST_P(Visibility, FollowsTheHiddenPart)
{
    const VisibilityCase& c = GetParam();
    ASSERT_TRUE(addOutput(3));
    slot(1).shownLength = c.shown;
    slot(1).hiddenLeft = c.hidden;
    f71fieldfetch(m.rc, 1);
    EXPECT_EQ(m.rc.formField.visibility, c.visibility);
    EXPECT_EQ(m.rc.formField.shownLength, c.shownLength);
}

INSTANTIATE_TEST_SUITE_P(FieldTable, Visibility,
                         ::testing::Values(VisibilityCase{"whole", 5, 0, 0, 5},
                                           VisibilityCase{"cut", 5, 2, 2, 5},
                                           VisibilityCase{"hidden", 0, 5, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for an input field that is already in the working copy returns that copy, including
// changes not yet stored. Asking with the wider kind set reads the slot again. A caller that has
// edited the working copy gets different data depending on the kinds it passes.
TEST_F(FormsTest, FetchByKindsDeliversTheHeldInputFieldUnchanged)
{
    ASSERT_TRUE(addOutput(3));
    ASSERT_TRUE(addInput(4));
    f71fieldfetch(m.rc, 2);
    m.rc.formField.length = 99; // changed in the working copy only
    FormField out{};
    EXPECT_TRUE(f71fetchbykinds(m.rc, 2, kKindsInput, out));
    EXPECT_EQ(out.length, 99);
    // The same slot with another kind set: length 5 comes from the table, and the 99 is not seen.
    EXPECT_TRUE(f71fetchbykinds(m.rc, 2, kKindsFields, out));
    EXPECT_EQ(out.length, 5);
    // Slot 1 exists but is an output field. Slot 3 was never filled, so even the set of all kinds
    // finds nothing there.
    EXPECT_FALSE(f71fetchbykinds(m.rc, 1, kKindsInput, out));
    EXPECT_FALSE(f71fetchbykinds(m.rc, 3, kKindsAll, out));
    EXPECT_TRUE(f71fetchinput(m.rc, 2));
    EXPECT_FALSE(f71fetchinput(m.rc, 1));
}

// --- formats ---------------------------------------------------------------------------

TEST_F(FormsTest, FieldsWithTheSameFormatShareOneEntry)
{
    HeapStatus status = HeapStatus::ok;
    const Handle mask = d70newvalue(m.rc, std::string_view("99.9"), 4, BlockType::string, status);
    // Counted after the mask was created, so that the final comparison covers the blocks of the
    // format table and not the mask itself.
    const std::int32_t before = m.blocksInUse();
    // Adds an output field with the given format and returns the number its slot keeps for it:
    // entries count from 1, and 0 stands for no format. The field is built anew on each call, so
    // nothing carries over from the one before.
    auto addFormatted = [&](std::int16_t word, std::uint8_t kind, std::uint8_t arg) {
        f71fieldinit(m.rc, 0);
        FormField& f = m.rc.formField;
        f.kind = 2;
        f.variable = 1;
        f.formatValue = mask;
        f.formatWord = word;
        f.formatKind = kind;
        f.formatArg = arg;
        f71fieldadd(m.ec, m.rc);
        return slot(table().lastField).format;
    };
    // The four adds make two entries. The first creates entry 1, the second finds it again, the
    // third differs in its kind and creates entry 2, and the last has no format and takes no
    // entry.
    EXPECT_EQ(addFormatted(1, 2, 1), 1);
    EXPECT_EQ(addFormatted(7, 2, 1), 1); // the word does not count
    EXPECT_EQ(addFormatted(1, 3, 1), 2);
    EXPECT_EQ(addFormatted(1, kFormatNone, kFormatArgNone), 0);
    EXPECT_EQ(table().formatCount, 2);
    // The two fields that share entry 1 do not hold a reference each. The reference belongs to the
    // entry, so releasing must go by entries and not by fields, or the mask would be freed too
    // early.
    EXPECT_EQ(d70refcount(m.rc, mask), 3); // ours and one per entry
    f71tableclear(m.rc);
    EXPECT_EQ(d70refcount(m.rc, mask), 1);
    f71releaseformats(m.rc); // a second release finds nothing
    EXPECT_EQ(d70refcount(m.rc, mask), 1);
    EXPECT_EQ(m.blocksInUse(), before);
}

// The twenty formats differ in their last member alone, which is enough to make them distinct
// entries numbered 1 to 20.
TEST_F(FormsTest, ATwentyFirstFormatIsRefused)
{
    for (int i = 0; i < kFieldFormats; ++i) {
        EXPECT_EQ(f71refregister(m.ec, m.rc, FieldFormat{0, 0, 3, static_cast<std::uint8_t>(i)}), i + 1);
    }
    // The search for an equal format comes before the check for a free entry, so a full table
    // still serves formats it already knows. The one with argument 5 was registered sixth.
    EXPECT_EQ(f71refregister(m.ec, m.rc, FieldFormat{0, 0, 3, 5}), 6); // an existing one is still found
    EXPECT_EQ(m.ec.errorFlag, 0);
    // The refusal returns 0, the same number a slot keeps for a field without a format, so the
    // error and not the result tells the two apart.
    EXPECT_EQ(f71refregister(m.ec, m.rc, FieldFormat{0, 0, 4, 1}), 0);
    EXPECT_EQ(m.ec.messageNumber, msg::kFieldFormatsFull);
}

// --- searches ---------------------------------------------------------------------------

TEST_F(FormsTest, FindFieldSearchesFieldsForwardThenTextsBackward)
{
    // Slots 1 and 2 both match variable 5, element 2. The forward search stops at slot 1, so the
    // answer is "protected" although an input field for the same element follows. The entry of
    // kind 0 lands in slot 255 with the texts and is reached after the fields.
    ASSERT_TRUE(addOutput(5, 2));
    ASSERT_TRUE(addInput(5, 2));
    ASSERT_TRUE(addInput(6));
    ASSERT_TRUE(add(Entry{0, 8, 0, 1, 1}));
    // Begins with a value no search delivers, so the 0 for "not found" is seen to be written.
    std::int16_t position = -1;
    EXPECT_EQ(f71findfieldexact(m.rc, 5, 2, position), kFoundProtected);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(f71findfieldexact(m.rc, 6, -1, position), kFoundInput); // -1 counts as 0
    EXPECT_EQ(position, 3);
    EXPECT_EQ(f71findfieldexact(m.rc, 8, 0, position), kFoundDisplay);
    EXPECT_EQ(position, 255);
    EXPECT_EQ(f71findfieldexact(m.rc, 9, 0, position), kFoundNone);
    EXPECT_EQ(position, 0);
}

// The stored element 7 less the base 4 gives 3, which the relative search accepts. The exact
// search compares 3 with 7 and finds nothing, so the caller has to know which numbering its
// element is in.
TEST_F(FormsTest, RelativeSearchSubtractsTheIndexBase)
{
    ASSERT_TRUE(addInput(5, 7));
    slot(1).indexBase = 4;
    std::int16_t position = 0;
    EXPECT_EQ(f71findfield(m.rc, 5, 3, FieldMatch::relative, position), kFoundInput);
    EXPECT_EQ(f71findfield(m.rc, 5, 3, FieldMatch::exact, position), kFoundNone);
}

TEST_F(FormsTest, ScreenPositionsAndSteps)
{
    ASSERT_TRUE(addInput(1, 0, 2, 10));
    ASSERT_TRUE(addOutput(2, 0, 2, 20));
    ASSERT_TRUE(addInput(3, 0, 3, 10));
    ASSERT_TRUE(addText(2, 1));
    ASSERT_TRUE(addText(2, 30));
    ScreenPos pos{};
    EXPECT_TRUE(f71inputpos(m.rc, 3, pos));
    EXPECT_EQ(pos, (ScreenPos{1, 1, 10, 3}));
    EXPECT_FALSE(f71inputpos(m.rc, 2, pos));
    EXPECT_TRUE(f71varinputpos(m.rc, 1, 0, pos));
    EXPECT_EQ(pos, (ScreenPos{1, 1, 10, 2}));
    // The field is 5 long and starts in column 10, so it covers columns 10 to 14. Column 15,
    // directly behind it, still counts as a hit, so a cursor that has moved past the last
    // character stays with its field; column 16 does not.
    EXPECT_EQ(f71findatscreen(m.rc, 2, 15), 1);
    EXPECT_EQ(f71findatscreen(m.rc, 2, 20), 0); // an output field
    EXPECT_EQ(f71findatscreen(m.rc, 3, 16), 0);

    // Fields step up to lastField; texts step down to firstText.
    EXPECT_EQ(f71steppos(m.rc, 0), 1);
    EXPECT_EQ(f71steppos(m.rc, 2), 3);
    EXPECT_EQ(f71steppos(m.rc, 3), 0);
    EXPECT_EQ(f71steppos(m.rc, 255), 254);
    EXPECT_EQ(f71steppos(m.rc, 254), 0);
    // Positions outside the table end the walk with 0 as the ends of the two ranges do, so a loop
    // needs just one stop condition.
    EXPECT_EQ(f71steppos(m.rc, 300), 0);
    // The start position itself is not examined: 0 begins with the first field, and 256 begins the
    // downward walk through the texts at 255. Passing the last result back in continues the
    // search.
    EXPECT_EQ(f71nextonrow(m.rc, 0, kKindsFields, 2), 1);
    EXPECT_EQ(f71nextonrow(m.rc, 1, kKindsFields, 2), 2);
    EXPECT_EQ(f71nextonrow(m.rc, 2, kKindsFields, 2), 0);
    EXPECT_EQ(f71nextonrow(m.rc, 256, kKindsDisplay, 2), 255);
    EXPECT_EQ(f71nextinbar(m.rc, 0, kKindsFields, 2, 15, 10), 2);
}

// Three pieces of variable 4, element 2, each 5 long, at offsets 1, 6 and 11 of the value. The
// first two offsets are stored negative and the last one positive, yet the lookup for an offset
// finds both forms.
TEST_F(FormsTest, PiecesOfAValueAndItsInputSlot)
{
    ASSERT_TRUE(add(Entry{1, 4, 2, 1, 1, 5, -1}));
    ASSERT_TRUE(add(Entry{2, 4, 2, 2, 1, 5, -6}));
    ASSERT_TRUE(add(Entry{1, 4, 2, 3, 1, 5, 11}));
    // Slot 1 holds the opening piece, at offset 1. It is passed over, and the first continuation
    // is slot 2.
    EXPECT_EQ(f71nextpiece(m.rc, 0, kKindsFields, 4, 2), 2);
    EXPECT_EQ(f71nextpiece(m.rc, 2, kKindsInput, 4, 2), 3);
    EXPECT_EQ(f71findinputslot(m.rc, 4, 2, 1), 1);
    EXPECT_EQ(f71findinputslot(m.rc, 4, 2, 11), 3);
    EXPECT_EQ(f71findinputslot(m.rc, 4, 2, 6), 0); // that piece is protected
    EXPECT_EQ(f71findinputslot(m.rc, 4, 2, 1, 2), 0);
}

// --- states ------------------------------------------------------------------------------

struct StateCase {
    std::uint8_t before;
    int code;
    std::uint8_t after;
};

// The expected bytes show which bits each code clears besides the one it sets.
class StateCodes : public FormsTest, public ::testing::WithParamInterface<StateCase> { };

TEST_P(StateCodes, ChangeTheirBits)
{
    ASSERT_TRUE(addInput(1));
    slot(1).stateFlags = GetParam().before;
    f71setstate(m.rc, 1, GetParam().code);
    EXPECT_EQ(slot(1).stateFlags, GetParam().after);
}

// Code 0 sets 0x01 and drops 0x3C. Codes 2 and 3 replace each other's bit: 0x08 becomes 0x04 and
// the reverse. Code 5 turns 0x01 into 0x20. Codes outside 0 to 5 leave the byte as it was.
INSTANTIATE_TEST_SUITE_P(FieldTable, StateCodes,
                         ::testing::Values(StateCase{0x3C, 0, 0x01}, StateCase{0x00, 1, 0x02},
                                           StateCase{0x08, 2, 0x04}, StateCase{0x04, 3, 0x08},
                                           StateCase{0x00, 4, 0x10}, StateCase{0x01, 5, 0x20},
                                           StateCase{0x15, 6, 0x15}, StateCase{0x15, -1, 0x15}),
                         [](const auto& info) {
                             // Test names may not contain a minus sign, so the code is shown plus
                             // one and -1 appears as 0. The index in front keeps the names
                             // distinct.
                             return "code" + std::to_string(info.index) + "_" +
                                    std::to_string(info.param.code + 1);
                         });

TEST_F(FormsTest, StateOperationsByPositionAndForAll)
{
    ASSERT_TRUE(addInput(1));
    ASSERT_TRUE(addInput(2));
    // The two entries are swapped so that a position and the slot behind it differ. A call that
    // took the position for a slot number would change the wrong field and fail the checks.
    m.rc.fieldTable.order[0] = 2; // position 1 shows slot 2
    m.rc.fieldTable.order[1] = 1;
    f71setstatebypos(m.rc, 1, 4);
    EXPECT_EQ(slot(2).stateFlags, 0x10);
    f71setposstate(m.rc, 2, 0x1C);
    EXPECT_TRUE(f71testposstate(m.rc, 2, 0x08));
    f71clearstatebits(m.rc, 2);
    EXPECT_EQ(slot(1).stateFlags, 0);
    // Just bit 0x10 goes: 0x11 becomes 0x01, and slot 2, which held 0x10 from the call by
    // position, becomes 0.
    slot(1).stateFlags = 0x11;
    f71clearbit4all(m.rc);
    EXPECT_EQ(slot(1).stateFlags, 0x01);
    EXPECT_EQ(slot(2).stateFlags, 0x00);

    FieldStates saved{};
    slot(1).stateFlags = 0x05;
    f71savestates(m.rc, saved);
    slot(1).stateFlags = 0;
    f71restorestates(m.rc, saved);
    EXPECT_EQ(slot(1).stateFlags, 0x05);
}

// The first mark names element 2, which has no field, so it reports false and must not set
// formShown either. The second finds the field, and 0x0C becomes 0x01, as with state code 0; the
// flag test then answers true because that bit is set.
TEST_F(FormsTest, TakenOverInputSetsStateZeroAndTheShownFlag)
{
    ASSERT_TRUE(addInput(3, 1));
    slot(1).stateFlags = 0x0C;
    EXPECT_FALSE(f71varflagtest(m.rc, 3, 1));
    EXPECT_FALSE(f71markvartaken(m.rc, 3, 2));
    EXPECT_EQ(m.rc.formShown, 0);
    EXPECT_TRUE(f71markvartaken(m.rc, 3, 1));
    EXPECT_EQ(slot(1).stateFlags, 0x01);
    EXPECT_EQ(m.rc.formShown, 1);
    EXPECT_TRUE(f71varflagtest(m.rc, 3, 1));
}

TEST_F(FormsTest, SlotFlagsMarksAndPieceLookup)
{
    ASSERT_TRUE(addInput(3, 1));
    ASSERT_TRUE(addInput(3, 2));
    ASSERT_TRUE(addInput(3, 4));
    f71fieldfetch(m.rc, 2);
    // Works on the field held in the working copy, hence the fetch before it. Both the copy and
    // slot 2 get the flag, so the two stay in step.
    f71setslotflag(m.rc, kSlotFlagB1);
    EXPECT_EQ(m.rc.formField.flagB1, 1);
    EXPECT_EQ(slot(2).slotFlags, kSlotFlagB1);
    // Marks elements 1 to 3 of variable 3 with 9. Element 4 lies outside the range and keeps 0.
    f71markrange(m.rc, 3, 1, 3, 9);
    EXPECT_EQ(slot(1).extra, 9);
    EXPECT_EQ(slot(2).extra, 9);
    EXPECT_EQ(slot(3).extra, 0);

    // Element 0 in the working copy is turned into -1 by the lookup, and the preset 7 is replaced
    // by 0 because no piece is found.
    m.rc.formField.index = 0;
    std::int16_t position = 7;
    f71piecelookup(m.rc, position);
    EXPECT_EQ(m.rc.formField.index, -1);
    EXPECT_EQ(position, 0);
}

// --- kinds -------------------------------------------------------------------------------

TEST_F(FormsTest, KindChangesKeepTheInputCount)
{
    ASSERT_TRUE(addInput(1, 0, 1));
    ASSERT_TRUE(addOutput(2, 0, 2));
    ASSERT_TRUE(addInput(3, 0, 2));
    EXPECT_FALSE(f71makeinput(m.rc, 1)); // already an input field
    EXPECT_TRUE(f71makeinput(m.rc, 2));
    EXPECT_EQ(slot(2).variable, -2);
    EXPECT_EQ(table().inputCount, 3);
    EXPECT_TRUE(f71makeprotected(m.rc, 1));
    EXPECT_EQ(slot(1).variable, 1);
    EXPECT_EQ(table().inputCount, 2);
    // Slots 2 and 3 are both on row 2 and both input fields at this point, so the count drops by
    // two.
    f71protectrow(m.rc, 2);
    EXPECT_EQ(table().inputCount, 0);
    EXPECT_EQ(slot(3).kind, 2);
    f71setallkinds(m.rc, 1);
    EXPECT_EQ(table().inputCount, 3);
    EXPECT_EQ(slot(2).variable, -2);
    f71setallkinds(m.rc, 2);
    EXPECT_EQ(table().inputCount, 0);
    EXPECT_EQ(slot(3).variable, 3);
    f71setvarofmatching(m.rc, 3, 0, 8, 5);
    EXPECT_EQ(slot(3).variable, 8);
    EXPECT_EQ(slot(3).index, 5);
    EXPECT_EQ(f71posvariable(m.rc, 3), 8);
    EXPECT_EQ(f71posindex(m.rc, 3), 5);
    EXPECT_EQ(f71poskind(m.rc, 3), 2);
    EXPECT_EQ(f71orderentry(m.rc, 3), 3);
    EXPECT_EQ(f71orderentry(m.rc, 0), 0);
    // Positions outside the table give 0 and are not looked up.
    EXPECT_EQ(f71posvariable(m.rc, 256), 0);
}

// --- code-word lists ----------------------------------------------------------------------

TEST_F(FormsTest, CodeWordListsStoreNoMoreThanTheirTablesHold)
{
    // More words than either table holds: the slots take 255 and the form 10. The values run from
    // -1 to -300, so a word in the wrong place shows by its number.
    std::vector<std::int16_t> words(300);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int16_t>(-(static_cast<int>(i) + 1));
    m.rc.formCodeWords.fill(0);
    const FormOptions optionsBefore = m.rc.formOptions;
    f71setslotcodewords(m.rc, words);
    f71setformcodewords(m.rc, words);
    EXPECT_EQ(f71slotcodeword(m.rc, 1), 1);
    EXPECT_EQ(f71slotcodeword(m.rc, 255), 255);
    EXPECT_EQ(f71slotcodeword(m.rc, 256), 0);
    EXPECT_EQ(f71slotcodeword(m.rc, 0), 0);
    // The form's words keep their sign, unlike those of the slots, where -1 is read as 1.
    EXPECT_EQ(f71formcodeword(m.rc, 10), -10);
    EXPECT_EQ(f71formcodeword(m.rc, 11), 0);
    // What lies beside the tables is untouched.
    EXPECT_EQ(table().formatCount, 0);
    EXPECT_EQ(m.rc.formOptions.options, optionsBefore.options);
    EXPECT_EQ(m.rc.formOptions.windowWidth, optionsBefore.windowWidth);
}

// --- order and filter ---------------------------------------------------------------------

TEST_F(FormsTest, OrderSortsFieldsByRowAndColumn)
{
    ASSERT_TRUE(addOutput(1, 0, 3, 1));
    ASSERT_TRUE(addOutput(2, 0, 1, 40));
    ASSERT_TRUE(addOutput(3, 0, 1, 2));
    ASSERT_TRUE(addText(1, 1));
    // Sorting changes the order entries, which are slot numbers. Row decides before column: slot 3
    // at 1,2, slot 2 at 1,40, then slot 1 at 3,1, although that one has the smallest column.
    f71ordersort(m.rc);
    EXPECT_EQ(table().order[0], 3);
    EXPECT_EQ(table().order[1], 2);
    EXPECT_EQ(table().order[2], 1);
    EXPECT_EQ(table().order[254], 255); // texts keep their order
}

TEST_F(FormsTest, InputFilterTurnsListedFieldsIntoInputOrOutputFields)
{
    ASSERT_TRUE(addOutput(1));
    ASSERT_TRUE(addOutput(2, 3));
    ASSERT_TRUE(addOutput(2, 4));
    ASSERT_TRUE(addInput(5));
    // With nothing shown and 5 hidden the field counts as hidden, so the filter passes over it
    // even though its element 4 is in the listed range.
    slot(3).hiddenLeft = 5; // not visible
    slot(3).shownLength = 0;
    FormOptions& o = m.rc.formOptions;
    o.filterMode = kFilterInput;
    // A variable can be listed in two ways: by its number in the set, which takes the whole
    // variable, or by an entry with a range of elements, here variable 2, elements 3 to 4.
    i52addset(o.filterNumbers, 1);
    o.filterEntries[0] = VarRange{2, 3, 4};
    o.filterCount = 1;
    f71inputfilter(m.rc);
    EXPECT_EQ(slot(1).kind, 1);
    EXPECT_EQ(slot(2).kind, 1);
    EXPECT_EQ(slot(3).kind, 2); // listed but not visible
    EXPECT_EQ(slot(4).kind, 1); // not listed: unchanged
    EXPECT_EQ(table().inputCount, 3);

    // The number set still holds variable 1, so slot 1 is switched back to output. The entry now
    // names variable 5 in place of 2, so slot 4 changes and slot 2 keeps its kind from the first
    // pass.
    o.filterMode = kFilterOutput;
    o.filterEntries[0] = VarRange{5, 0, 0};
    f71inputfilter(m.rc);
    EXPECT_EQ(slot(1).kind, 2);
    EXPECT_EQ(slot(2).kind, 1);
    EXPECT_EQ(slot(4).kind, 2);
}

TEST_F(FormsTest, RefilterHonoursTheProtectedList)
{
    ASSERT_TRUE(addOutput(1));
    ASSERT_TRUE(addOutput(2));
    ASSERT_TRUE(addInput(3));
    ASSERT_TRUE(f61addprotected(m.rc, 2, 0, 0));
    // Without a filter the fields become input fields except for those on the protected list: slot
    // 1 changes from output, and slot 2 stays as it is.
    m.rc.formOptions.filterMode = kFilterNone;
    f71refilter(m.rc);
    EXPECT_EQ(slot(1).kind, 1);
    EXPECT_EQ(slot(2).kind, 2);
    EXPECT_EQ(slot(3).kind, 1);

    m.rc.formOptions.filterMode = kFilterOutput;
    m.rc.formOptions.filterEntries[0] = VarRange{3, 0, 0};
    m.rc.formOptions.filterCount = 1;
    f71refilter(m.rc);
    EXPECT_EQ(slot(1).kind, 1);
    EXPECT_EQ(slot(3).kind, 2);

    m.rc.formOptions.filterMode = kFilterInput;
    m.rc.formOptions.filterEntries[0] = VarRange{2, 0, 0};
    f71refilter(m.rc);
    EXPECT_EQ(slot(2).kind, 2); // listed, but protected
}

// Variable 0 stands for the message area and not for a field of the table, so the fetch succeeds
// although no field has that variable. It fills the working copy with a field made up from the
// area, and the ordinary lookup for variable 4 still works afterwards.
TEST_F(FormsTest, MessageAreaForVariableZero)
{
    ASSERT_TRUE(addOutput(4, 1));
    ScreenState& screen = gCommonState->screen;
    // Emptied first, so that the rectangle checked below must have been placed by the fetch. The
    // array counts from 0: window 1, area 6.
    screen.areaRects[0][5] = AreaRect{};
    EXPECT_TRUE(f71fetchvarfield(m.rc, 0, 0, kKindsAll));
    EXPECT_EQ(m.rc.formField.position, (ScreenPos{1, 6, 1, 1}));
    EXPECT_EQ(m.rc.formField.attr.element, 4);
    // The message area is placed on the last screen row; the field is as
    // wide as the screen manager reports the area.
    EXPECT_EQ(screen.areaRects[0][5].top, 24);
    EXPECT_EQ(screen.areaRects[0][5].bottom, 24);
    EXPECT_EQ(screen.areaRects[0][5].right, 80);
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i51winareasize(1, 6, rows, columns);
    EXPECT_GT(columns, 70);
    EXPECT_EQ(m.rc.formField.shownLength, columns);
    EXPECT_TRUE(f71fetchvarfield(m.rc, 4, 1, kKindsProtected));
    EXPECT_EQ(m.rc.formField.variable, 4);
    EXPECT_FALSE(f71fetchvarfield(m.rc, 4, 1, kKindsInput));
}

TEST(FieldTable, OperandCounts)
{
    const std::vector<std::int16_t> list{3, 1, 2, 3};
    // A list carries its own length in the first word: 3 entries and the count itself make 4
    // words.
    EXPECT_EQ(f71operandcount(20, 26, list), 4);
    // The length of a field instruction depends on its first word. Bit 0x04 announces a fourth
    // word with the occurrences; without it there are three. A wrong count would make the
    // interpreter run operand words as instructions.
    EXPECT_EQ(f71operandcount(30, 2, std::vector<std::int16_t>{0x04}), 4);
    EXPECT_EQ(f71operandcount(30, 2, std::vector<std::int16_t>{0x01}), 3);
    EXPECT_EQ(f71operandcount(30, 1, {}), 3);
    EXPECT_EQ(f71operandcount(30, 3, {}), 2);
    EXPECT_EQ(f71operandcount(31, 2, {}), 1);
    EXPECT_EQ(f71operandcount(24, 1, {}), -1);
}

// --- group 30: layout ----------------------------------------------------------------------

TEST(Layout, FieldDecodesItsWordsAndPopsTheReference)
{
    // In a pair such as 39:4 the first number is the low byte. 39 is 0x27, which includes 0x02, so
    // the number 42 is taken, and 0x04, so the fourth word 17 gives the occurrences. The index
    // base 7 comes from the special slot, and the elements come from the reference on the stack.
    Machine m(moduleSource(R"(
        load.int 7
        load.int 1
        slot.set               ; the first special slot ("slot 3") holds 7
        load.int 5
        load.int 2
        load.refrange 12       ; variable 12, elements 2..5
        layout.field 39:4 9:10 3:42 17
        load.int 99
        control.endblock)"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    ASSERT_FALSE(m.failed()) << m.message();
    const FormField& f = m.rc.formField;
    EXPECT_EQ(f.layoutFlags, 0x27);
    EXPECT_EQ(f.formRow, 4);
    EXPECT_EQ(f.formColumn, 9);
    EXPECT_EQ(f.length, 10);
    EXPECT_EQ(f.attr.element, 3);
    EXPECT_EQ(f.attr.flags, kFlagInput0);
    EXPECT_EQ(f.number, 42);
    EXPECT_EQ(f.occurrences, 17);
    EXPECT_EQ(f.variable, 12);
    EXPECT_EQ(f.firstIndex, 2);
    EXPECT_EQ(f.lastIndex, 5);
    EXPECT_EQ(f.indexBase, 7);
    EXPECT_EQ(f.inputCapable, 1);
    EXPECT_EQ(f.sizing, 0);
    EXPECT_EQ(f.slotWord, -1);
    EXPECT_EQ(m.stack(), "int:99"); // the operand words were passed over
}

struct SizingCase {
    const char* flags;
    std::uint8_t sizing;
    std::int16_t number;
    std::int16_t base;
};

class LayoutFlags : public ::testing::TestWithParam<SizingCase> { };

TEST_P(LayoutFlags, GiveSizingNumberAndBase)
{
    Machine m(moduleSource(std::string(R"(
        load.int 7
        load.int 1
        slot.set
        load.ref 12
        layout.field )") + GetParam().flags +
                           R"(:1 1:5 0:9
        control.endblock)"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    ASSERT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.rc.formField.sizing, GetParam().sizing);
    EXPECT_EQ(m.rc.formField.number, GetParam().number);
    EXPECT_EQ(m.rc.formField.indexBase, GetParam().base);
    // No tested flag value has bit 0x04, so there is no fourth word and the occurrences default to
    // 1.
    EXPECT_EQ(m.rc.formField.occurrences, 1);
    // The reference names the whole variable and brings no range, which is shown as -1.
    EXPECT_EQ(m.rc.formField.firstIndex, -1);
}

// Bits 0x08 and 0x10 together form the sizing: 8 gives 1, 16 gives 2 and 24 gives 3. The last word
// holds 9 in all cases, but it becomes the number just where bit 0x02 is set. Bit 0x40 makes the
// base 0 in spite of the 7 in the special slot.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutFlags,
                         ::testing::Values(SizingCase{"8", 1, 0, 7}, SizingCase{"16", 2, 0, 7},
                                           SizingCase{"24", 3, 0, 7}, SizingCase{"2", 0, 9, 7},
                                           SizingCase{"64", 0, 0, 0}),
                         [](const auto& info) { return std::string("flags") + info.param.flags; });

TEST(Layout, LiteralTextsAndPoolTexts)
{
    // 519 is 2 * 256 + 7, so its bytes are pushed as 7 and 2 after the text. The word 1 pushes 1
    // and 0 without a text. The length 10 is that of the literal.
    Machine m(moduleSource(R"(hello: .literal "Hello form"
        layout.text hello 6 12:2
        layout.pooltext hello 519      ; 7 and 2: push the text
        layout.pooltext hello 1
        control.endblock)"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    ASSERT_FALSE(m.failed()) << m.message();
    const FormField& f = m.rc.formField;
    EXPECT_EQ(f.formRow, 6);
    EXPECT_EQ(f.formColumn, 12);
    EXPECT_EQ(f.attr.element, 2);
    EXPECT_EQ(f.length, 10);
    EXPECT_EQ(f.shownLength, 10);
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(m.stack(), "str:Hello form int:7 int:2 int:1 int:0");
}

TEST(Layout, StringTextsReadTheStringTable)
{
    // The reader is a setting outside the machine, so it is removed here rather than relying on
    // what ran before.
    f71setcodestringreader(nullptr);
    Machine m(moduleSource(R"(
        layout.string 2 3 1:0
        control.endblock
.strings ENG
"first" "second")"));
    ASSERT_EQ(m.loadError(), "");
    m.run();
    EXPECT_EQ(m.rc.formField.length, 0); // without a reader the text is empty
}

// Called directly and not through a program, so that an unchanged instruction pointer can be seen.
// The layout group ignores a sub-operation it does not know, whereas the field-query group raises
// an error for one.
TEST(Layout, AnUnknownSubOperationDoesNothing)
{
    Machine m(moduleSource("control.endblock"));
    const std::int32_t ip = m.rc.ip;
    const FormField before = m.rc.formField;
    f71oplayout(m.ec, m.rc.codeCache, m.rc, 5);
    EXPECT_EQ(m.rc.ip, ip);
    EXPECT_EQ(m.rc.formField.formRow, before.formRow);
    EXPECT_EQ(m.ec.errorFlag, 0);
}

// --- group 28: field-table queries -----------------------------------------------------------

std::unique_ptr<Machine> queryProgram(std::string_view code)
{
    // The program is loaded but not run, so a test can still set formShown, cursorField or state
    // flags before it calls run.
    auto m = std::make_unique<Machine>(moduleSource(std::string(code) + "\ncontrol.endblock"));
    EXPECT_EQ(m->loadError(), "");
    // Position 1: an output field of variable 3, element 2; position 2: the
    // input field of variable 4.
    FieldSlot& a = m->rc.fieldTable.slots[0];
    a.kind = 2;
    a.variable = 3;
    a.index = 2;
    FieldSlot& b = m->rc.fieldTable.slots[1];
    b.kind = 1;
    b.variable = -4;
    // The slots are filled without the add function, so the order, the counts and lastField have
    // to be set by hand to match them.
    FormFieldTable& t = m->rc.fieldTable;
    t.order[0] = 1;
    t.order[1] = 2;
    t.fieldCount = 2;
    t.lastField = 2;
    t.inputCount = 1;
    return m;
}

TEST(FieldQuery, ShownAndHasInput)
{
    auto m = queryProgram(R"(
        fieldquery.shown
        load.ref 4
        slot.refreg
        fieldquery.hasinput
        load.int 2
        load.refelem 3
        slot.refreg
        fieldquery.hasinput
        fieldquery.1)");
    m->rc.formShown = 1;
    m->run();
    ASSERT_FALSE(m->failed()) << m->message();
    // A yes is pushed as the integer 0 and a no as null. Variable 4 has an input field; element 2
    // of variable 3 has a field, but an output one, hence the null. The last query, fieldquery.1,
    // leaves nothing on the stack.
    EXPECT_EQ(m->stack(), "int:0 int:0 null");
}

struct CursorCase {
    const char* name;
    // A position in the field order, not a variable number; 0 means the cursor is in no field.
    std::int16_t cursorField;
    const char* refs; // pushes of the references
    int count;        // -1: sub-op 5 with one reference
    const char* result;
};

class CursorMatch : public ::testing::TestWithParam<CursorCase> { };

TEST_P(CursorMatch, ComparesTheCursorFieldWithTheReferences)
{
    const CursorCase& c = GetParam();
    std::string code = c.refs;
    code += c.count < 0 ? "\n fieldquery.cursorat"
                        : "\n load.int " + std::to_string(c.count) + "\n fieldquery.cursorin";
    // The 77 marks the level of the stack: a reference left behind would show between the result
    // and it.
    code += "\n load.int 77";
    auto m = queryProgram(code);
    m->rc.cursorField = c.cursorField;
    m->run();
    ASSERT_FALSE(m->failed()) << m->message();
    EXPECT_EQ(m->stack(), std::string(c.result) + " int:77"); // every reference was popped
}

// Position 1 is variable 3, element 2, so the range 1 to 4 matches and 3 to 4 does not; the upper
// bound is pushed first. Position 2 is variable 4. With several references one match is enough,
// wherever it stands. Without a cursor field or without references the answer is null.
INSTANTIATE_TEST_SUITE_P(
    FieldQuery, CursorMatch,
    ::testing::Values(CursorCase{"element", 1, "load.int 2\n load.refelem 3", -1, "int:0"},
                      CursorCase{"otherElement", 1, "load.int 1\n load.refelem 3", -1, "null"},
                      CursorCase{"range", 1, "load.int 4\n load.int 1\n load.refrange 3", -1, "int:0"},
                      CursorCase{"rangeMissed", 1, "load.int 4\n load.int 3\n load.refrange 3", -1, "null"},
                      CursorCase{"wholeVariable", 2, "load.ref 4", -1, "int:0"},
                      CursorCase{"secondOfThree", 2, "load.ref 9\n load.ref 4\n load.ref 8", 3, "int:0"},
                      CursorCase{"noneOfTwo", 2, "load.ref 9\n load.ref 8", 2, "null"},
                      CursorCase{"noCursorField", 0, "load.ref 4", 1, "null"},
                      CursorCase{"countZero", 2, "", 0, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// The count 2 covers the integer 5 on top and the reference below it. The integer raises the
// error, and the heap must still be consistent after the run has been stopped that way.
TEST(FieldQuery, ANonReferenceIsARuntimeError)
{
    auto m = queryProgram(R"(
        load.ref 4
        load.int 5
        load.int 2
        fieldquery.cursorin
        load.int 77)");
    m->rc.cursorField = 2;
    m->run();
    EXPECT_TRUE(m->failed());
    EXPECT_EQ(m->messageNumber(), 2804);
    EXPECT_TRUE(m->heapSound());
}

TEST(FieldQuery, UnknownSubOperations)
{
    auto m = queryProgram("fieldquery.7");
    m->run();
    EXPECT_EQ(m->messageNumber(), 2807);
}

// --- type test 1 ---------------------------------------------------------------------------

TEST(FieldFlag, TypeTestAsksTheFieldTableForTheKeptReference)
{
    // The type test reaches the field table through this hook, so it has to be installed before
    // the program runs.
    d80setfieldflagtest(f71varflagtest);
    auto m = queryProgram(R"(
        load.ref 4
        slot.refreg
        typetest.fieldflag
        load.int 2
        load.refelem 3
        slot.refreg
        typetest.fieldflag)");
    m->rc.fieldTable.slots[1].stateFlags = 0x01;
    // Both fields have bit 0x01 set, so the state alone cannot explain the different answers: the
    // test also requires an input field, and the output field gives null.
    m->rc.fieldTable.slots[0].stateFlags = 0x01; // not an input field
    m->run();
    ASSERT_FALSE(m->failed()) << m->message();
    EXPECT_EQ(m->stack(), "int:0 null");
    d80setfieldflagtest(nullptr);
}

} // namespace
