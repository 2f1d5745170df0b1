// The message operations on the global pointer that add something to vin04:
// the DB2 texts and the numbered variants; the plain forwarders once each.
#include "vin03_messages.h"

#include "message_fixture.h"

namespace {

using namespace msgtest;

class GlobalMessages : public MessageDb {
protected:
    static void SetUpTestSuite()
    {
        MessageDb::SetUpTestSuite();
        if (HasFatalFailure()) return;
        putMessage("DB2", 30100, "DB2 text of 100");
    }

    static std::string line(const std::array<char, 141>& l) { return Trimmed(l); }
};

TEST_F(GlobalMessages, Db2TextsAreReadInTheirLanguageAndTheSettingIsKept)
{
    connect();
    std::array<char, 141> l{};
    MessageStatus st = MessageStatus::NotAvailable;
    i03db2message(100, l, st);
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_EQ(line(l), "DB2 text of 100");
    EXPECT_EQ(std::string(i04language(s()).data(), 3), "ENG");
    i03getmessage(17900, {}, l, st);
    EXPECT_EQ(line(l), "PF keys:");

    i03db2message(101, l, st); // no such row
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(line(l), "30101    message not available");
    i03db2message(2768, l, st); // 32768 is no message number
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(line(l), "2768     message not available");
}

TEST_F(GlobalMessages, NumberedVariantsPutTheNumberInFrontOfAFoundText)
{
    connect();
    std::array<char, 141> l{};
    MessageStatus st = MessageStatus::NotAvailable;
    i03numberedmessage(16600, Params({"DB1"}), l, st);
    EXPECT_EQ(line(l), "16600 Database DB1 not started");
    i03negnumberedmessage(16600, Params({"DB1"}), l, st);
    EXPECT_EQ(line(l), "-16600 Database DB1 not started");
    // Not found: the substitute line as it stands.
    i03numberedmessage(16999, {}, l, st);
    EXPECT_EQ(st, MessageStatus::NotAvailable);
    EXPECT_EQ(line(l), "16999    message not available");
    // A text that fills the line loses its end, not its number.
    const std::string full(141, 'x');
    i03cachestore(16998, full);
    i03numberedmessage(16998, {}, l, st);
    EXPECT_EQ(line(l), "16998 " + std::string(135, 'x'));
}

TEST_F(GlobalMessages, ForwardersReachTheRecordBehindThePointer)
{
    connect();
    std::array<char, 141> l{};
    MessageStatus st = MessageStatus::NotAvailable;
    i03rawmessage(16601, l, st);
    EXPECT_EQ(line(l), "Copy &1 to &2 now");
    i03rawmessage1(16601, l, st);
    EXPECT_EQ(line(l), "Copy &1 to &2 now");
    i03substparams(Params({"A"}), l);
    EXPECT_EQ(line(l), "Copy A to    now");
    i03cachestore(16997, std::string_view("stored"));
    i04cachelookup(s(), 16997, l, st);
    EXPECT_EQ(st, MessageStatus::Found);
    EXPECT_EQ(line(l), "stored");
}

} // namespace
