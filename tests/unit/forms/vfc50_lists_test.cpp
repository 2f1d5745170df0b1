// Scrolling lists: the scroll computation by key, page and end keys, the
// borders of the list and short lists, and the list step around it.
#include <string>

#include "forms_fixture.h"
#include "vdg73_variables.h"
#include "vfc50_lists.h"
#include "vfc62_window.h"
#include "vin52_layoutkeys.h"

namespace {

constexpr std::int16_t kList = 20; // the array shown in rows 1..10
constexpr std::int16_t kTop = 21;  // the variable holding the top
constexpr std::uint8_t kCodeF5 = 4;
constexpr std::uint8_t kCodeF11 = 10; // page up by default
constexpr std::uint8_t kCodeF12 = 11; // page down by default
constexpr std::uint8_t kCursor = kKeyCursor;
constexpr std::uint8_t kUp = 53, kDown = 54, kNext = 59, kPrev = 60;

class Lists : public formstest::FormsTest {
protected:
    Lists()
    {
        f62windowdefaults(m.rc.formScreen.window);
        // Ten input rows of the list, one field each.
        for (std::int16_t row = 1; row <= 10; ++row) {
            EXPECT_TRUE(add(formstest::Entry{1, kList, row, row, 5, 20}));
            FieldSlot& s = slot(row);
            s.firstIndex = 1;
            s.lastIndex = 10;
        }
        f71ordersort(m.rc);
    }
    // The cursor on a row, the key that ended the round and the top value.
    void on(std::int16_t row, std::uint8_t code, std::uint8_t sub, std::int32_t top)
    {
        f71fieldfetch(m.rc, row);
        m.rc.formScreen.input.lastKeyCode = code;
        m.rc.formScreen.input.lastKeySub = sub;
        HeapStatus status = HeapStatus::ok;
        if (top < 0) {
            d73clear(m.rc, kTop, -1, status);
        } else {
            d73varset(m.ec, m.rc, kTop, -1, d70makeint(top, status));
        }
    }
    std::string slot1() const { return m.describe(m.rc.messageSlots[0]); }
};

struct ScrollCase {
    const char* name;
    std::int16_t count;
    std::int16_t row;
    std::uint8_t code;
    std::uint8_t sub;
    std::int32_t top; // -1 null
    std::int16_t newTop;
    std::int16_t cursorRow;
    bool changed;
    const char* message;
};

TEST_F(Lists, ScrollingByKeyPageAndEnd)
{
    const ScrollCase cases[] = {
        {"CRSDOWN on the last visible row", 30, 10, kCursor, kDown, 0, 1, 10, true, "null"},
        {"CRSDOWN inside the rows", 30, 5, kCursor, kDown, 0, 0, 0, false, "null"},
        {"page down to the last page", 30, 3, kCodeF12, 0, 15, 20, 3, true, "null"},
        {"page down on the last page", 30, 3, kCodeF12, 0, 20, 20, 10, false, "str:Bottom of list"},
        {"CRSDOWN on the last page", 30, 10, kCursor, kDown, 20, 20, 10, false, "str:Bottom of list"},
        {"CRSUP on the first row at the top", 30, 1, kCursor, kUp, 0, 0, 1, false, "str:Top of list"},
        {"CRSUP on the first row", 30, 1, kCursor, kUp, 5, 4, 1, true, "null"},
        {"page up from 5", 30, 4, kCodeF11, 0, 5, 0, 4, true, "null"},
        {"page up from 12", 30, 4, kCodeF11, 0, 12, 2, 4, true, "null"},
        {"page up at the top", 30, 4, kCodeF11, 0, 0, 0, 1, false, "str:Top of list"},
        {"the bottom key", 30, 2, kCodeF5 + 1, 0, 0, 20, 10, true, "null"},
        {"the top key at the top", 30, 2, kCodeF5, 0, 0, 0, 1, false, "str:Top of list"},
        {"the top key further down", 30, 2, kCodeF5, 0, 7, 0, 1, true, "null"},
        {"a null top and no scrolling key", 30, 2, kKeyEnter, 2, -1, 0, 0, true, "null"},
        {"a short list: CRSDOWN on its last element", 4, 4, kCursor, kDown, 0, 0, 4, false,
         "str:Bottom of list"},
        {"a short list: page down", 4, 2, kCodeF12, 0, 0, 0, 4, false, "str:Bottom of list"},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.rc.messageSlots[0] = kNullHandle;
        on(c.row, c.code, c.sub, c.top);
        ListRequest r;
        r.topVariable = kTop;
        f50listrequest(m.rc, r);
        r.elementCount = c.count;
        r.topKeyGiven = 1;
        r.topKey = kCodeF5;
        r.bottomKeyGiven = 1;
        r.bottomKey = kCodeF5 + 1;
        EXPECT_EQ(f50listscroll(m.ec, m.rc, r), c.changed);
        EXPECT_EQ(r.newTop, c.newTop);
        EXPECT_EQ(r.cursorRow, c.cursorRow);
        EXPECT_EQ(slot1(), c.message);
        EXPECT_EQ(m.stack(), "");
    }
}

TEST_F(Lists, TheCursorLeavesTheEndsOfAShortList)
{
    struct Case {
        const char* name;
        std::int16_t row;
        std::uint8_t sub;
        bool wrap;
        std::int16_t cursorRow;
    };
    // Four elements in ten rows; the list is the only thing on the form.
    const Case cases[] = {
        {"NEXTFLD on the last element goes to the last row", 4, kNext, false, 10},
        {"NEXTFLD on the last element with wrap", 4, kNext, true, 1},
        {"PREVFLD on the first row", 1, kPrev, false, 1},
        {"PREVFLD on the first row with wrap", 1, kPrev, true, 4},
        {"NEXTFLD inside the elements", 2, kNext, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on(c.row, kCursor, c.sub, 0);
        m.rc.formScreen.input.navigationWrap = c.wrap ? 1 : 0;
        ListRequest r;
        r.topVariable = kTop;
        f50listrequest(m.rc, r);
        r.elementCount = 4;
        EXPECT_FALSE(f50listscroll(m.ec, m.rc, r));
        EXPECT_EQ(r.cursorRow, c.cursorRow);
        EXPECT_EQ(m.rc.formField.index, c.row) << "the field under the cursor stays held";
    }
}

TEST_F(Lists, TheStepStoresTheTopProtectsTheEmptyRowsAndMovesTheCursor)
{
    // CRSDOWN on the last row of 30 elements: top 1, the cursor stays on
    // row 10 (the pending jump to its field).
    on(10, kCursor, kDown, 0);
    pushNull();  // bottom key
    pushNull();  // top key
    pushInt(30); // element count
    pushInt(1);  // one optional operand
    pushRef(kTop);
    f50liststep(m.ec, m.rc.codeCache, m.rc);
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(kTop), "int:1");
    EXPECT_EQ(m.rc.formScreen.input.pendingFieldPosition, 10);
    EXPECT_EQ(m.stack(), "");

    // Four elements and ENTER: nothing scrolls, rows 5..10 become protected.
    on(2, kKeyEnter, 2, 0);
    pushNull();
    pushNull();
    pushInt(4);
    pushInt(1);
    pushRef(kTop);
    f50liststep(m.ec, m.rc.codeCache, m.rc);
    EXPECT_EQ(m.variable(kTop), "int:0");
    const FormOptions& o = m.rc.formOptions;
    ASSERT_EQ(o.protectedCount, 1);
    EXPECT_EQ(o.protectedEntries[0].variable, kList);
    EXPECT_EQ(o.protectedEntries[0].first, 5);
    EXPECT_EQ(o.protectedEntries[0].last, 10);
    for (std::int16_t row = 1; row <= 10; ++row) {
        EXPECT_EQ(slot(row).kind, row <= 4 ? 1 : 2) << "row " << row;
    }
    EXPECT_EQ(m.stack(), "");
}

} // namespace
