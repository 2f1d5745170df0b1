// The CommonState right after i02initstate: every name is blank-padded, so a
// run without a database sees blank (and hence null) names, never NUL bytes.
#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
