// The connect reply: owners, user class, server user name, code type and
// tables, read through i27connect from a scripted server.
#include "session_fixture.h"

#include "vin27_connect.h"

namespace {

using ConnectReply = SessionTest;

void AddName(std::vector<std::uint8_t>& to, std::string_view name, std::size_t width, bool isNull = false)
{
    to.push_back(isNull ? 0xFF : 0x20);
    for (std::size_t i = 0; i < width; ++i) to.push_back(i < name.size() ? name[i] : ' ');
}

std::vector<std::uint8_t> Items(std::string_view kind, std::string_view serverUser, std::uint8_t code,
                                int tables)
{
    std::vector<std::uint8_t> t;
    AddName(t, "LOCALOWNER", 18);
    AddName(t, "OWNER", 18);
    AddName(t, kind, 8);
    AddName(t, serverUser, 18);
    t.push_back(0x00);
    t.push_back(code);
    t.push_back(0x00); // passed over
    for (int n = 0; n < tables; ++n) {
        for (int i = 0; i < 256; ++i) {
            // A to-lower table maps 'A' to 'a'; every other byte tells the table.
            t.push_back(n == 0 && i == 'A' ? 'a' : static_cast<std::uint8_t>(n + 1));
        }
    }
    return t;
}

SessionStatus Connect()
{
    SessionStatus st = SessionStatus::Ok;
    i27connect(4, Text<18>(""), st);
    return st;
}

TEST_F(ConnectReply, ItemsAndTables)
{
    FakeReply r;
    r.text = Items("DBA", "SERVERSCOTT", 5, 6);
    server.replies.push_back(r);
    ASSERT_EQ(Connect(), SessionStatus::Ok);
    EXPECT_EQ(s().catalogOwner[0], Text<18>("LOCALOWNER"));
    EXPECT_EQ(s().catalogOwner[1], Text<18>("OWNER"));
    EXPECT_EQ(s().userClass[1], 2);
    EXPECT_EQ(s().serverUserName[1], Text<18>("SERVERSCOTT"));
    EXPECT_EQ(s().codeType, 5);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(s().codeTables.table[t][200], t + 1) << t;
}

TEST_F(ConnectReply, UserKinds)
{
    const std::pair<std::string_view, int> cases[] = {
        {"RESOURCE", 1}, {"DBA", 2}, {"SUPERDBA", 2}, {"STANDARD", 0}, {"", 0}};
    for (auto [kind, cls] : cases) {
        std::uint8_t userClass = 9;
        bool super = false;
        i27userclass(Text<18>(kind), userClass, super);
        EXPECT_EQ(userClass, cls) << kind;
        EXPECT_EQ(super, kind == "SUPERDBA");
    }
    FakeReply r;
    r.text = Items("SUPERDBA", "", 1, 0);
    server.replies.push_back(r);
    ASSERT_EQ(Connect(), SessionStatus::Ok);
    EXPECT_EQ(s().userName[1], Text<18>("SUPERDBA"));
    EXPECT_EQ(s().serverUserName[1], Text<18>("SUPERDBA")); // blank: the user name
    EXPECT_EQ(s().codeType, 0);                             // 1 is not taken
}

TEST_F(ConnectReply, NullAndCutItems)
{
    FakeReply r;
    AddName(r.text, "", 18, true); // NULL owner
    AddName(r.text, "OWNER", 18);
    r.text.resize(r.text.size() + 4, 'x'); // the user kind is cut off
    server.replies.push_back(r);
    ASSERT_EQ(Connect(), SessionStatus::Ok);
    EXPECT_EQ(s().catalogOwner[0], Text<18>(""));
    EXPECT_EQ(s().catalogOwner[1], Text<18>("OWNER"));
    EXPECT_EQ(s().serverUserName[1], Text<18>("SCOTT"));
    EXPECT_EQ(s().userClass[1], 0);
    // No tables came: they are asked for by query (here the server has none,
    // so the default case tables stay).
    bool asked = false;
    for (const auto& request : server.requests) {
        asked = asked || RequestText(request).starts_with("SHOW (SYSRES_VIN32");
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(s().codeTables.table[CodeTables::kToLower]['A'], 'a');
}

TEST_F(ConnectReply, FourTablesForAnAsciiSessionAndOnlyWholeOnes)
{
    FakeReply r;
    r.text = Items("DBA", "X", 0, 3);
    r.text.resize(r.text.size() + 100, 9); // a fourth table cut short
    server.replies.push_back(r);
    ASSERT_EQ(Connect(), SessionStatus::Ok);
    EXPECT_EQ(s().codeTables.table[2][0], 3);
    EXPECT_NE(s().codeTables.table[3][0], 9);
}

} // namespace
