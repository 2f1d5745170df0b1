// A run context with a work heap and a program frame for the expression
// handlers: operands are pushed straight onto the value stack, a handler
// runs, and the result on top is described as text.
//
// Operand and result texts: "null", "i:5" (integer), "n:3.5" (number),
// "s:abc" (string), "a:3" (an array of 3 elements, results only).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common_state.h"
#include "exec_context.h"
#include "run_context.h"
#include "support/dbnumber_testing.h"
#include "vdg60_programrun.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vin07_settings.h"

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cs = std::make_unique<CommonState>();
        i07defaults(cs->settings); // the user settings of a fresh state
        d60initexeccontext(ec);
        ec.commonState = cs.get();
        HeapStatus status = HeapStatus::ok;
        d70create(rc, nullptr, 1 << 20, status);
        ASSERT_EQ(status, HeapStatus::ok);
        rc.running = 1;
        // Frame slot 0 (the argument count) and slot 1 (the program variables).
        push("i:0");
        Handle vars = d70alloc(rc, 512, BlockType::array, status);
        ASSERT_TRUE(d72pushvalue(ec, rc, vars));
        base = d72stacktop(rc);
    }

    void TearDown() override { d70destroy(rc); }

    // Makes a value from its text.
    Handle make(std::string_view spec)
    {
        HeapStatus status = HeapStatus::ok;
        Handle h = kNullHandle;
        if (spec == "null") return kNullHandle;
        const std::string_view body = spec.substr(2);
        switch (spec[0]) {
        case 'i': h = d70makeint(std::stoll(std::string(body)), status); break;
        case 'n': {
            const std::vector<std::uint8_t> bytes = dbtest::num(body);
            h = d70newvalue(rc, bytes, static_cast<std::int32_t>(bytes.size()), BlockType::number, status);
            break;
        }
        case 's':
            h = d70newvalue(rc, body, static_cast<std::int32_t>(body.size()), BlockType::string, status);
            break;
        default: ADD_FAILURE() << "bad operand " << spec;
        }
        EXPECT_EQ(status, HeapStatus::ok);
        return h;
    }

    void push(std::string_view spec) { ASSERT_TRUE(d72pushvalue(ec, rc, make(spec))); }
    void pushString(const std::string& text) { push("s:" + text); }

    // The text of a value (see above).
    std::string describe(Handle h) const
    {
        std::int32_t length = 0;
        BlockType type = BlockType::null;
        d70info(rc, h, length, type);
        const std::span<const unsigned char> b = d70valueaddr(rc, h);
        switch (type) {
        case BlockType::null: return "null";
        case BlockType::integer: return "i:" + std::to_string(d70intvalue(h));
        case BlockType::number: return "n:" + dbtest::decode(std::vector<std::uint8_t>(b.begin(), b.end()));
        case BlockType::string: return "s:" + std::string(b.begin(), b.end());
        default: return "a:" + std::to_string(d70count(rc, h));
        }
    }

    // Pops the result, checks that it was the only thing left above the
    // frame, and describes it.
    std::string result()
    {
        EXPECT_EQ(d72stacktop(rc), base + 1) << "the handler left a stack of the wrong height";
        Handle h = d72popvalue(rc);
        std::string text = describe(h);
        d70release(rc, h);
        return text;
    }

    // A number result in canonical text (the test model's decoder).
    static std::string num(std::string_view text) { return "n:" + dbtest::decode(dbtest::num(text)); }

    // Stores a value into program variable v, element i (-1 the whole variable).
    void setVar(std::int32_t v, std::int32_t i, std::string_view spec)
    {
        d73varset(ec, rc, v, i, make(spec));
    }
    std::string getVar(std::int32_t v, std::int32_t i)
    {
        Handle h = d73varget(ec, rc, v, i);
        std::string text = describe(h);
        d70release(rc, h);
        return text;
    }

    std::unique_ptr<CommonState> cs;
    ExecContext ec{};
    RunContext rc{};
    std::int32_t base = 0; // the stack top above the frame
};
