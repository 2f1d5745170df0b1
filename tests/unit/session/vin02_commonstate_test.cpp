// The CommonState right after i02initstate: every name is blank-padded, so a
// run without a database sees blank (and hence null) names, never NUL bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common_state.h"
#include "vin02_commonstate.h"

namespace {

template <std::size_t N> bool allBlank(const std::array<char, N>& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

TEST(CommonStateInit, EveryNameStartsBlank)
{
    i02initstate(gCommonState);
    const CommonState& s = *gCommonState;
    EXPECT_TRUE(allBlank(s.componentName));
    EXPECT_TRUE(allBlank(s.applicationId));
    for (int n = 0; n <= kMaxSessions; ++n) {
        EXPECT_TRUE(allBlank(s.catalogOwner[n])) << "catalog owner " << n;
    }
    for (int n = 1; n <= kMaxSessions; ++n) {
        const std::string session = " of session " + std::to_string(n);
        EXPECT_TRUE(allBlank(s.serverNode[n])) << "server node" << session;
        EXPECT_TRUE(allBlank(s.userName[n])) << "user name" << session;
        EXPECT_TRUE(allBlank(s.serverUserName[n])) << "server user name" << session;
        EXPECT_TRUE(allBlank(s.connectUserName[n])) << "connect user name" << session;
        EXPECT_TRUE(allBlank(s.serverDb[n])) << "server database" << session;
        EXPECT_TRUE(allBlank(s.sessionName[n])) << "session name" << session;
    }
    i02freestate(gCommonState);
}

// The record is made in zeroed memory with only its non-zero defaults
// written: byte for byte it is a constructed record, also when the memory of
// a scribbled-over record freed before is handed out again.
TEST(CommonStateInit, AllocatedRecordEqualsConstructedOne)
{
    const auto constructed = std::make_unique<CommonState>();
    for (int round = 0; round < 2; ++round) {
        CommonState* state = nullptr;
        i02allocstate(state);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(std::memcmp(state, constructed.get(), sizeof(CommonState)), 0) << "round " << round;
        std::memset(static_cast<void*>(state), 0x5A, sizeof(CommonState));
        i02freestate(state);
        EXPECT_EQ(state, nullptr);
    }
}

} // namespace
