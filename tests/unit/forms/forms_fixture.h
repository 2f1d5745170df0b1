// A run context for the forms tests: a harness machine (work heap, code
// cache, run defaults) whose table and options the tests fill directly, and
// small helpers that lay out fields and texts as the store step would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testkit/harness.h"
#include "vdg72_values.h"
#include "vfc71_fields.h"

namespace formstest {

// One field or text as the store step files it.
struct Entry {
    std::uint8_t kind = 2; // 0 text, 1 input, 2 protected
    std::int16_t variable = 0;
    std::int16_t index = 0;
    std::int16_t row = 1;
    std::int16_t column = 1;
    std::int16_t length = 5;
    std::int16_t occurrences = 1;
};

class FormsTest : public ::testing::Test {
protected:
    // The program only opens the frame with the program variables.
    FormsTest()
        : m(interp::moduleSource("control.endblock"))
    {
        m.run();
    }

    // Adds an entry through the store step; false when the run recorded an
    // error.
    bool add(const Entry& e)
    {
        f71fieldinit(m.rc, 0);
        FormField& f = m.rc.formField;
        f.kind = e.kind;
        f.variable = e.variable;
        f.index = e.index;
        f.formRow = e.row;
        f.formColumn = e.column;
        f.screenRow = e.row;
        f.screenColumn = e.column;
        f.length = e.length;
        f.shownLength = e.length;
        f.occurrences = e.occurrences;
        f71fieldadd(m.ec, m.rc);
        return m.ec.errorFlag == 0;
    }
    bool addInput(std::int16_t variable, std::int16_t index = 0, std::int16_t row = 1,
                  std::int16_t column = 1)
    {
        return add(Entry{1, variable, index, row, column});
    }
    bool addOutput(std::int16_t variable, std::int16_t index = 0, std::int16_t row = 1,
                   std::int16_t column = 1)
    {
        return add(Entry{2, variable, index, row, column});
    }
    bool addText(std::int16_t row = 1, std::int16_t column = 1) { return add(Entry{0, 0, 0, row, column}); }

    // Operands on the value stack.
    void pushInt(std::int32_t n) { ASSERT_TRUE(d72pushint(m.ec, m.rc, n)); }
    void pushBool(bool b) { ASSERT_TRUE(d72pushbool(m.ec, m.rc, b)); }
    void pushNull() { ASSERT_TRUE(d72pushnull(m.ec, m.rc)); }
    void pushStr(std::string_view s)
    {
        ASSERT_TRUE(d72pushfield(m.ec, m.rc, s, static_cast<std::int32_t>(s.size())));
    }
    void pushRef(std::int32_t variable, std::int32_t first = -1, std::int32_t last = -1)
    {
        ASSERT_EQ(d72pushref(m.ec, m.rc, variable, first, last), HeapStatus::ok);
    }

    const FieldSlot& slot(std::int32_t n) const
    {
        return m.rc.fieldTable.slots[static_cast<std::size_t>(n - 1)];
    }
    FieldSlot& slot(std::int32_t n) { return m.rc.fieldTable.slots[static_cast<std::size_t>(n - 1)]; }
    const FormFieldTable& table() const { return m.rc.fieldTable; }

    interp::Machine m;
};

} // namespace formstest
