// A system-call handler run on an argument array made by hand: the
// arguments go in as null, integers or texts and come back as the
// harness describes values (null, int:5, str:abc).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "testkit/harness.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"

namespace syscalltest {

using Arg = std::variant<std::monostate, std::int32_t, std::string>;
using Handler = void (*)(ExecContext&, RunContext&, Handle, std::int16_t, std::int16_t);

class SyscallArgs : public ::testing::Test {
protected:
    interp::Machine m{interp::moduleSource("control.endblock")};

    // Runs the sub-function on the arguments; the arguments afterwards.
    std::vector<std::string> call(Handler handler, std::int16_t subfunction, const std::vector<Arg>& in)
    {
        HeapStatus status = HeapStatus::ok;
        Handle args = d70alloc(m.rc, static_cast<std::int32_t>(in.size()), BlockType::array, status);
        EXPECT_EQ(status, HeapStatus::ok);
        for (std::size_t k = 0; k < in.size(); ++k) {
            bool ok = true;
            const auto i = static_cast<std::int32_t>(k + 1);
            if (const auto* n = std::get_if<std::int32_t>(&in[k])) d65setargint(m.rc, args, i, *n, ok);
            if (const auto* t = std::get_if<std::string>(&in[k])) d65setargstring(m.rc, args, i, *t, ok);
            EXPECT_TRUE(ok);
        }
        handler(m.ec, m.rc, args, subfunction, static_cast<std::int16_t>(in.size()));
        std::vector<std::string> out;
        for (std::size_t k = 1; k <= in.size(); ++k) {
            out.push_back(m.describe(d70element(m.rc, args, static_cast<std::int32_t>(k))));
        }
        d70release(m.rc, args);
        return out;
    }
};

} // namespace syscalltest
