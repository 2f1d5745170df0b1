// Group 26: the PICK/PUT buffer, the cursor field and the option field, the
// start field, key labels, the value-stack tests of generated validation
// code and the small operations around them; group 28 sub-op 6.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "message_numbers.h"
#include "screen_access.h"
#include "vfc63_helpers.h"
#include "vfc63_pick.h"
#include "vdg73_variables.h"
#include "vin52_layoutkeys.h"

namespace {

using formstest::Entry;

// Runs the group 26 operations as compiled code would: operands go onto the value stack, op()
// executes one sub-operation, and the outcome is read from the stack, the message slots, the
// variables or the form state. For PICK and PUT a truth value on top tells whether a value or
// reference lies below it or the cursor field is meant. In stack descriptions a truth value reads
// int:0 when true and null when false. Tests that need fields add them and sort the table before
// using field numbers. KeyLabels builds on the same fixture for the key block, and the last tests
// call their functions directly.
class Pick : public formstest::FormsTest {
protected:
    // The window needs a width because a PUT measures the target field by the columns that the
    // window shows of it.
    Pick()
    {
        m.rc.formScreen.window.width = 79;
        f63pickreset(m.rc);
    }
    void op(std::uint8_t subop) { f63oppick(m.ec, m.rc.codeCache, m.rc, subop); }
    std::string slot2() const { return m.describe(m.rc.messageSlots[1]); }
    std::string slot3() const { return m.describe(m.rc.specialSlots[0]); }
    // Takes just the filled part, as the text array has a fixed size and its length is kept apart.
    std::string buffer() const
    {
        const PickBuffer& b = m.rc.pickBuffer;
        return std::string(b.text.begin(), b.text.begin() + b.length);
    }
    // The value passes through the stack and is popped again, so a later check of the stack does
    // not see it.
    void assign(std::int32_t variable, std::int32_t index, std::string_view value)
    {
        pushStr(value);
        d73varset(m.ec, m.rc, variable, index, d72popvalue(m.rc));
    }
    void pickValue(std::string_view value)
    {
        pushStr(value);
        pushBool(true);
        op(18);
    }
    void pickNull()
    {
        pushNull();
        pushBool(true);
        op(18);
    }
    // An index of -1 refers to the variable as a whole.
    void putRef(std::int32_t variable, std::int32_t index = -1)
    {
        pushRef(variable, index);
        pushBool(true);
        op(23);
    }
    void putCursor()
    {
        pushBool(false);
        op(23);
    }
};

std::string str(std::string_view s) { return "str:" + std::string(s); }

// --- PICK and PUT -----------------------------------------------------------------------------

TEST_F(Pick, ALongValueIsCutTo252AndAPutStoresThose252)
{
    // The cut is reported already at the PICK and is a message, not an error: the buffer counts as
    // filled and the PUT goes on to store 252 characters.
    const std::string value(300, 'x');
    pickValue(value);
    EXPECT_EQ(m.rc.pickBuffer.length, kPickBufferSize);
    EXPECT_EQ(m.rc.formScreen.pickFilled, 1);
    EXPECT_EQ(slot2(), str("Value exceeds PICK buffer length"));
    putRef(7);
    EXPECT_EQ(m.variable(7), str(std::string(252, 'x')));
    EXPECT_EQ(m.stack(), "");
    EXPECT_FALSE(m.failed());
}

TEST_F(Pick, PutMessagesByBufferAndTarget)
{
    struct Case {
        const char* name;
        const char* picked; // nullptr picks NULL, "" picks nothing
        bool toCursor;
        std::int16_t cursorField;
        const char* message;
        const char* stored; // variable 7 afterwards
    };
    // The order of the checks shows here: with nothing picked and the cursor on no field, the
    // empty buffer is reported and not the cursor position.
    const Case cases[] = {
        {"a picked NULL leaves the buffer empty", nullptr, false, 0, "PICK buffer is empty", "null"},
        {"nothing picked, cursor on no field", "", true, 0, "PICK buffer is empty", "null"},
        {"a filled buffer, cursor on no field", "abc", true, 0, "PICK/PUT invalid on this cursor position",
         "null"},
        {"into the field that has the cursor", "abc", true, 1, "null", "str:abc"},
        {"into a reference without a field", "abc", false, 0, "null", "str:abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty buffer, a new field table, no message and a null
        // variable 7; otherwise a value stored by an earlier case could pass for this one's.
        f63pickreset(m.rc);
        f71tablereset(m.rc);
        ASSERT_TRUE(addInput(7, 0, 2, 10));
        f71ordersort(m.rc);
        m.rc.messageSlots[1] = kNullHandle;
        HeapStatus status = HeapStatus::ok;
        d73clear(m.rc, 7, -1, status);
        if (c.picked == nullptr) {
            pickNull();
            EXPECT_EQ(m.rc.pickBuffer.length, 0);
        } else if (*c.picked != '\0') {
            pickValue(c.picked);
        }
        m.rc.cursorField = c.cursorField;
        if (c.toCursor) {
            putCursor();
        } else {
            putRef(7);
        }
        // A missing message is described as plain null, without the str: prefix. Wrapping one side
        // in std::string compares the characters and not the pointers.
        EXPECT_EQ(slot2(), c.message == std::string("null") ? "null" : str(c.message));
        EXPECT_EQ(m.variable(7), c.stored);
        EXPECT_EQ(m.stack(), "");
    }
}

TEST_F(Pick, APutIntoANarrowerFieldStoresTheWholeBufferAndWarns)
{
    // The field is 10 columns long and the value has 20 characters. The PICK accepts it silently,
    // being within 252; the PUT then warns but does not shorten what it stores.
    ASSERT_TRUE(add(Entry{1, 7, 0, 3, 5, 10}));
    f71ordersort(m.rc);
    pickValue("12345678901234567890");
    EXPECT_EQ(slot2(), "null");
    putRef(7);
    EXPECT_EQ(m.variable(7), str("12345678901234567890"));
    EXPECT_EQ(slot2(), str("Value exceeds PICK buffer length"));

    // A field that the window's right edge cuts to 5 columns.
    m.rc.messageSlots[1] = kNullHandle;
    // From column 5 to the window's width of 9 there are 5 columns, so 7 characters are too many
    // although the field itself has 10.
    m.rc.formScreen.window.width = 9;
    pickValue("1234567");
    putRef(7);
    EXPECT_EQ(m.variable(7), str("1234567"));
    EXPECT_EQ(slot2(), str("Value exceeds PICK buffer length"));
}

TEST_F(Pick, PickFromTheCursorFieldAndFromNoField)
{
    // An output field will do as the source of a PICK.
    ASSERT_TRUE(addOutput(8, 2, 1, 1));
    f71ordersort(m.rc);
    assign(8, 2, "row two");
    m.rc.cursorField = 1;
    pushBool(false);
    op(18);
    EXPECT_EQ(buffer(), "row two");
    EXPECT_EQ(slot2(), "null");

    // A PICK that finds no field reports the position and keeps the earlier text, so a following
    // PUT would still have "row two".
    m.rc.cursorField = 0;
    pushBool(false);
    op(18);
    EXPECT_EQ(slot2(), str("PICK/PUT invalid on this cursor position"));
    EXPECT_EQ(buffer(), "row two");
    EXPECT_EQ(m.stack(), "");
}

TEST_F(Pick, TheSilentPutNeedsTheFilledFlagAndFindsTheOptionField)
{
    // Sub-op 2 goes by the filled flag and not by the buffer's length: the text "abc" is still
    // there, yet variable 5 stays null and no value is stored.
    pickValue("abc");
    f63pickclear(m.rc); // a form reset: the text stays, the flag goes
    pushRef(5);
    pushBool(true);
    op(2);
    EXPECT_EQ(m.variable(5), "null");

    pickValue("abc");
    pushRef(5);
    pushBool(true);
    op(2);
    EXPECT_EQ(m.variable(5), str("abc"));

    // The option field: an input field's negative variable, element byte 0
    // for the whole variable, length 2.
    FieldSlot& s = m.rc.formOptions.optionField.slot;
    // The sign is dropped to find the variable, so -6 stores into variable 6. There is no new PICK
    // before this put: both the text and the flag outlast the put into variable 5. Three
    // characters against a shown length of 2 bring the warning, and again the whole value is
    // stored.
    s.variable = -6;
    s.element = 0;
    s.shownLength = 2;
    pushBool(false);
    op(2);
    EXPECT_EQ(m.variable(6), str("abc"));
    EXPECT_EQ(slot2(), str("Value exceeds PICK buffer length"));
    EXPECT_EQ(m.stack(), "");
}

// --- the cursor field, the start field and the option field -----------------------------------

TEST_F(Pick, TheCursorFieldAndItsReference)
{
    ASSERT_TRUE(addInput(9, 4, 2, 3));
    f71ordersort(m.rc);
    // Without a cursor field, sub-op 20 pushes null and sub-op 21 still pushes a reference, one to
    // variable 0. With field 1 they push its number and the reference to variable 9, index 4.
    op(20);
    op(21);
    m.rc.cursorField = 1;
    op(20);
    op(21);
    EXPECT_EQ(m.stack(), "null ref(0,-1,-1) int:1 ref(9,4,-1)");
}

TEST_F(Pick, StartFieldsFromReferencesNumbersAndTheCursor)
{
    FormOptions& o = m.rc.formOptions;
    // A reference is kept as variable and index with startFieldByNumber at 0; a number sets that
    // flag to 1 and is kept in startField itself.
    pushRef(12, 3);
    op(15);
    EXPECT_TRUE(o.has(FormOption::startField));
    EXPECT_EQ(o.startFieldByNumber, 0);
    EXPECT_EQ(o.startField, 12);
    EXPECT_EQ(o.startFieldIndex, 3);

    // A start field is given already: the operand is dropped.
    pushInt(5);
    op(15);
    EXPECT_EQ(o.startField, 12);
    EXPECT_EQ(m.stack(), "");

    // The option has to be cleared before each new attempt, since sub-op 15 does not replace a
    // start field that is already given.
    o.clear(FormOption::startField);
    // Field numbers start at 1, and a 0 is raised to that.
    pushInt(0);
    op(15);
    EXPECT_EQ(o.startFieldByNumber, 1);
    EXPECT_EQ(o.startField, 1);

    // A call variable holding a reference names the field it refers to.
    o.clear(FormOption::startField);
    pushRef(20, 2);
    d73varset(m.ec, m.rc, 601, -1, d72popvalue(m.rc));
    pushRef(601);
    op(15);
    EXPECT_EQ(o.startFieldByNumber, 0);
    EXPECT_EQ(o.startField, 20);
    EXPECT_EQ(o.startFieldIndex, 2);

    // The option is still set from the step before, and sub-op 17 replaces it all the same, unlike
    // sub-op 15.
    m.rc.cursorField = 4;
    op(17);
    EXPECT_EQ(o.startFieldByNumber, 1);
    EXPECT_EQ(o.startField, 4);
    EXPECT_FALSE(m.failed()) << m.message();
}

TEST_F(Pick, TheCursorFieldBecomesTheOptionField)
{
    ASSERT_TRUE(add(Entry{1, 9, 4, 6, 12, 8}));
    f71ordersort(m.rc);
    FormWindow& w = m.rc.formScreen.window;
    w.position = ScreenPos{1, 0, 5, 3};
    w.firstRow = 2;
    w.firstColumn = 1;
    w.width = 40;
    w.height = 10;
    // The frame moves the form's contents by one row and two columns, so the field at row 6,
    // column 12 is recorded at row 7, column 14.
    m.rc.formOptions.set(FormOption::frame);
    m.rc.cursorField = 1;
    op(24);
    const OptionField& o = m.rc.formOptions.optionField;
    // The variable is stored negated for this input field; the silent put relies on the same
    // convention.
    EXPECT_EQ(o.slot.variable, -9);
    EXPECT_EQ(o.slot.formColumn, 14);
    EXPECT_EQ(o.slot.formRow, 7);
    EXPECT_EQ(o.windowPos, (ScreenPos{1, 0, 5, 3}));
    EXPECT_EQ(o.width, 40);
    EXPECT_EQ(o.height, 10);
    // Without a start field of its own the cursor field becomes it.
    EXPECT_TRUE(m.rc.formOptions.has(FormOption::startField));
    EXPECT_EQ(m.rc.formOptions.startField, 1);

    // No field has the cursor: the option field is reset.
    m.rc.cursorField = 0;
    op(24);
    EXPECT_EQ(m.rc.formOptions.optionField.slot.variable, 0);
    EXPECT_EQ(m.rc.formOptions.optionField.windowPos, (ScreenPos{1, 0, 2, 1}));
}

TEST_F(Pick, TheOptionFieldQueryAnswersTrueOnlyOnceAsked)
{
    // An input field at screen row 3, column 10, shown through the whole
    // screen's window.
    ASSERT_TRUE(add(Entry{1, 9, 0, 3, 10, 4}));
    f71ordersort(m.rc);
    f63optionfieldreset(m.rc);
    // Copying the field's own slot makes the option field's position equal to the one where the
    // cursor starts, as the window begins at row 1, column 1.
    m.rc.formOptions.optionField.slot = m.rc.fieldTable.slots[0];
    m.rc.formOptions.optionField.windowPos = ScreenPos{1, 0, 1, 1};
    m.rc.formOptions.set(FormOption::startField); // must survive the question
    m.rc.formOptions.startFieldByNumber = 1;
    m.rc.formOptions.startField = 1;
    // The first question just sets optionFieldChecked and answers false whatever the positions
    // are. From the second on the answer depends on whether the places agree.
    EXPECT_FALSE(f63optionfieldquery(m.ec, m.rc));
    EXPECT_EQ(m.rc.formScreen.input.optionFieldChecked, 1);
    EXPECT_TRUE(f63optionfieldquery(m.ec, m.rc));
    EXPECT_TRUE(m.rc.formOptions.has(FormOption::startField));

    // The cursor starts elsewhere.
    m.rc.formOptions.optionField.slot.formRow = 4;
    // Row 4 against the field's row 3: the question has been asked before, so this false comes
    // from the comparison.
    EXPECT_FALSE(f63optionfieldquery(m.ec, m.rc));

    // Through group 28.
    m.rc.formOptions.optionField.slot.formRow = 3;
    f71opquery(m.ec, m.rc, 6);
    EXPECT_EQ(m.stack(), "int:0");
}

// --- key labels ----------------------------------------------------------------------------------

class KeyLabels : public Pick {
protected:
    FunctionKeyBlock& keys() { return screenState().keyBlock; }
    // Pushes the operands as sub-op 1 takes them: number on top, hold flag below it, and the label
    // beneath only when the key is not held. A null text without hold is a real operand, the one
    // that removes the key.
    void label(std::int32_t number, const char* text, bool hold = false)
    {
        if (!hold) {
            if (text == nullptr) {
                pushNull();
            } else {
                pushStr(text);
            }
        }
        pushBool(hold);
        pushInt(number);
        op(1);
    }
    // Takes a key code, while label() takes a key number. The two agree for the low keys used here
    // but not for number 31, which is code 35.
    std::string labelOf(std::uint8_t code) const
    {
        const auto& l = gCommonState->screen.keyBlock.labels[code];
        return std::string(l.begin(), l.end());
    }
};

TEST_F(KeyLabels, KeyNumbersLabelsAndActiveKeys)
{
    label(2, "SAVE");
    EXPECT_TRUE(i52inset(keys().active, 2));
    EXPECT_EQ(labelOf(2), "SAVE    ");
    EXPECT_EQ(m.rc.formScreen.window.noKeyLabels, 0);

    // A shorter label leaves the rest of the old one.
    label(3, "DELETE");
    label(3, "UP");
    EXPECT_EQ(labelOf(3), "UPLETE  ");

    // Key number 31 is CMDKEY (35), 20 is ENTER (15): active, no label row.
    label(31, "CMD");
    EXPECT_TRUE(i52inset(keys().active, kKeyCmd));
    label(20, "GO");
    EXPECT_TRUE(i52inset(keys().active, kKeyEnter));

    // Held: active, label untouched; a NULL label takes the key away.
    label(4, nullptr, true);
    EXPECT_TRUE(i52inset(keys().active, 4));
    label(4, nullptr);
    EXPECT_FALSE(i52inset(keys().active, 4));
    EXPECT_EQ(m.stack(), "");
}

TEST_F(KeyLabels, AFormWithItsOwnKeysLabelsOnlyItsKeysWithoutALabel)
{
    FormOptions& o = m.rc.formOptions;
    o.set(FormOption::ownKeys);
    o.formKeys = KeyCodeSet{};
    // Codes 5 and 6 are the form's own keys and 6 has a label from the start. So "FIND" is
    // accepted for 5, "NEW" is ignored for 6, and "LOST" is refused for 7, which also stays out of
    // the active set.
    i52addset(o.formKeys, 5);
    i52addset(o.formKeys, 6);
    o.labels[6] = KeyLabel{'K', 'E', 'E', 'P', ' ', ' ', ' ', ' '};
    keys().labels[6] = o.labels[6];
    label(6, "NEW");
    label(5, "FIND");
    label(7, "LOST");
    EXPECT_EQ(labelOf(5), "FIND    ");
    EXPECT_EQ(labelOf(6), "KEEP    ");
    EXPECT_EQ(labelOf(7), std::string(8, ' '));
    EXPECT_EQ(keys().active, o.formKeys);
}

// --- value-stack tests -------------------------------------------------------------------------

TEST_F(Pick, AnySetOverOffsetsFromTheMarkedLevel)
{
    struct Case {
        const char* name;
        std::vector<const char*> entries; // above the mark; "" for null
        std::vector<std::int32_t> offsets;
        std::int32_t count;
        const char* result;
        std::size_t left; // entries left above the mark, the result included
    };
    const Case cases[] = {
        {"the first offset names a set entry", {"a", ""}, {1, 2}, 2, "int:0", 3},
        {"the second one does", {"", "b"}, {1, 2}, 2, "int:0", 3},
        {"none is set", {"", ""}, {1, 2}, 2, "null", 3},
        {"a count below 1 pops nothing", {"a"}, {}, 0, "null", 2},
        {"an offset beyond the stack", {"a"}, {40}, 1, "null", 2},
        {"an offset below the stack", {"a"}, {-40}, 1, "null", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stack is emptied first because the case counts entries from the mark, and the mark
        // adds no entry itself.
        d72popdiscard(m.rc, static_cast<std::int32_t>(m.stackValues().size()));
        op(14); // mark the level
        for (const char* e : c.entries) {
            if (*e == '\0') {
                pushNull();
            } else {
                pushStr(e);
            }
        }
        // Pushed backwards so that the first offset lies directly under the count. Offset 1 is the
        // first entry above the mark; with "a" and null there, offsets 1 and 2 find "a" and the
        // answer is true.
        for (auto it = c.offsets.rbegin(); it != c.offsets.rend(); ++it) pushInt(*it);
        pushInt(c.count);
        op(30);
        const auto values = m.stackValues();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.back(), c.result);
        // The count and the offsets are gone and the tested entries remain: two entries and the
        // result make 3. Offsets that point outside the stack count as not set.
        EXPECT_EQ(values.size(), c.left);
    }
}

TEST_F(Pick, RememberedReferencesAndTheirFields)
{
    ASSERT_TRUE(addInput(9, 2));
    f71ordersort(m.rc);
    assign(9, 2, "v");
    // Sub-op 19 keeps the reference in the register, variable first and index second, and puts the
    // value it refers to into slot 3.
    pushRef(9, 2);
    op(19);
    EXPECT_EQ(m.rc.referenceRegister[0], 9);
    EXPECT_EQ(m.rc.referenceRegister[1], 2);
    EXPECT_EQ(slot3(), "str:v");

    // Sub-op 27 asks whether the form has a field for exactly this reference: index 2 is in the
    // table, index 3 is not.
    pushRef(9, 2);
    op(27);
    pushRef(9, 3);
    op(27);
    EXPECT_EQ(m.stack(), "int:0 null");
    d72popdiscard(m.rc, 2);

    // Shown, and none of the listed entries set: true.
    op(14);
    pushNull();
    pushInt(1);
    pushInt(1);
    // The reference goes on last, above count and offsets. Offset 1 is the null just pushed, which
    // stays on the stack below the answer.
    pushRef(9, 2);
    op(28);
    EXPECT_EQ(m.stack(), "null int:0");
}

TEST_F(Pick, ThePendingInputReference)
{
    // False: the reference becomes pending, false is pushed.
    pushBool(false);
    pushRef(4, 1);
    op(16);
    // A savedFieldVariable of 0 means that nothing is pending, and the first failed reference is
    // kept until then: variable 5 does not displace variable 4.
    EXPECT_EQ(m.rc.formScreen.input.savedFieldVariable, 4);
    EXPECT_EQ(m.rc.formScreen.input.savedFieldIndex, 1);
    // One is pending: the truth value stays as it is.
    pushBool(true);
    pushRef(5, 1);
    op(16);
    EXPECT_EQ(m.rc.formScreen.input.savedFieldVariable, 4);
    EXPECT_EQ(m.stack(), "null int:0");

    // The remembered reference, true: pushed back, nothing pending changes.
    d72popdiscard(m.rc, 2);
    // Frees the pending place, so that a reference wrongly taken over from the register would show
    // up as 6.
    m.rc.formScreen.input.savedFieldVariable = 0;
    m.rc.referenceRegister = {6, 2};
    pushBool(true);
    op(26);
    EXPECT_EQ(m.stack(), "int:0");
    EXPECT_EQ(m.rc.formScreen.input.savedFieldVariable, 0);
}

TEST_F(Pick, TopEntryTestsAndTheirMessages)
{
    // Sub-op 31 only looks at the top entry: the null stays there and the text goes to message
    // slot 2.
    pushNull();
    op(31);
    EXPECT_EQ(slot2(), str("Invalid Input"));
    EXPECT_EQ(m.stack(), "null");

    // The entry below the top is set: the top is dropped.
    m.rc.messageSlots[1] = kNullHandle;
    d72popdiscard(m.rc, 1);
    pushStr("set");
    pushStr("message");
    op(32);
    EXPECT_EQ(m.stack(), "str:set");
    EXPECT_EQ(slot2(), "null");
    // Not set: the top goes into message slot 2.
    pushNull();
    pushStr("message");
    op(32);
    EXPECT_EQ(m.stack(), "str:set null");
    EXPECT_EQ(slot2(), "str:message");
}

// --- the rest of the group ----------------------------------------------------------------------

TEST_F(Pick, FlagsConversionsMessagesAndKeys)
{
    FormScreenState& f = m.rc.formScreen;
    op(5);
    EXPECT_EQ(f.skipRebuild, 1);
    for (std::uint8_t subop : {4, 6, 7}) {
        // Set again for every sub-op, as the first one clears it and the others would then prove
        // nothing.
        f.skipRebuild = 1;
        op(subop);
        EXPECT_EQ(f.skipRebuild, 0) << int(subop);
    }
    op(3);
    EXPECT_EQ(f.input.navigationWrap, 1);

    // Null converts to the number 0 and the blanks around 42 are skipped. The int:0 here is a
    // number, not a truth value.
    pushNull();
    op(10);
    pushStr(" 42 ");
    op(10);
    EXPECT_EQ(m.stack(), "int:0 int:42");
    d72popdiscard(m.rc, 2);

    pushInt(msg::kBottomOfList);
    op(22);
    pushInt(4711); // no text for it anywhere
    op(22);
    EXPECT_EQ(m.stack(), "str:Bottom of list null");
    d72popdiscard(m.rc, 2);

    // Answers whether the option is set: null before, true after.
    op(29);
    m.rc.formOptions.set(FormOption::subop12);
    op(29);
    EXPECT_EQ(m.stack(), "null int:0");
    d72popdiscard(m.rc, 2);

    i52addset(f.window.keysA, 9); // F10
    // Only the first eight characters form the key name, so the one with TAIL still finds F10. F11
    // is a known key that is not in the set, and NOSUCH is no key; both answer false.
    for (const char* name : {"F10", "F10     TAIL", "F11", "NOSUCH"}) {
        pushStr(name);
        op(33);
    }
    EXPECT_EQ(m.stack(), "int:0 int:0 null null");
    EXPECT_FALSE(m.failed()) << m.message();
}

TEST_F(Pick, TheLocalCallKeepsItsPositionAndJumps)
{
    // The position is kept as an offset from the code base, here 3. The target counts from 1, so 7
    // continues at offset 6.
    m.rc.ip = m.rc.codeBase + 3;
    pushInt(7);
    op(25);
    EXPECT_EQ(m.describe(m.rc.specialSlots[5]), "int:3");
    EXPECT_EQ(m.rc.ip, m.rc.codeBase + 6);
    EXPECT_FALSE(m.failed());
}

TEST_F(Pick, UnknownSubOpsAreRuntimeErrors)
{
    for (std::uint8_t subop : {0, 11, 12, 13, 34, 255}) {
        // Cleared each round, or the error of the previous sub-op would satisfy the check for this
        // one.
        m.ec.errorFlag = 0;
        m.ec.messageNumber = 0;
        op(subop);
        EXPECT_TRUE(m.failed()) << int(subop);
        // The message number is the group times 100 plus the sub-op: 34 gives 2634, and 255 gives
        // 2855.
        EXPECT_EQ(m.messageNumber(), 2600 + subop);
    }
}

// --- the operations no compiled code reaches ---------------------------------------------------

TEST_F(Pick, RequiredValuesAndTheFailedInput)
{
    // The tested value is replaced by the answer, leaving null for the null and int:0 for "x".
    // Only the missing value produces a message.
    pushNull();
    f63requirevalue(m.ec, m.rc);
    EXPECT_EQ(slot2(), str("Invalid Input"));
    m.rc.messageSlots[1] = kNullHandle;
    pushStr("x");
    f63requirevalue(m.ec, m.rc);
    EXPECT_EQ(slot2(), "null");

    // Marks the level above the two answers already on the stack, so that offset 1 means "set" and
    // not the first of them.
    op(14);
    pushStr("set");
    pushInt(1);
    pushInt(1);
    f63requireset(m.ec, m.rc);
    pushInt(0); // count 0: nothing is set
    f63requireset(m.ec, m.rc);
    EXPECT_EQ(m.stack(), "null int:0 str:set int:0 null");
    EXPECT_EQ(slot2(), str("Invalid Input"));

    d72popdiscard(m.rc, 5);
    // Unlike f63requirevalue, this test leaves the entry in place and pushes its answer above it,
    // so each value here accounts for two entries.
    pushStr("v");
    f63testtop(m.ec, m.rc);
    pushNull();
    f63testtop(m.ec, m.rc);
    // The name is pushed at its full eight characters, so the expected string ends in six blanks.
    m.rc.lastKeyName = {'F', '3', ' ', ' ', ' ', ' ', ' ', ' '};
    f63pushkeyname(m.ec, m.rc);
    EXPECT_EQ(m.stack(), "str:v int:0 null null str:F3      ");
}

} // namespace
