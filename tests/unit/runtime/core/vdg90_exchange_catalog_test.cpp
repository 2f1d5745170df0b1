// The catalog-statement path of the runtime core: the exchange with its
// flags, the fatal codes, the parse-id slots and DROP PARSEID.
#include "statements/sql_fixture.h"

#include "ksserver.h"
#include "vdg60_programrun.h"
#include "vdg90_exchange.h"

namespace {

using sqltest::SqlProgram;

// Each test puts a statement into the shared packet with request(), calls a d90 function, and
// compares the code it gives with what the fixture's wire recorded. The number of recorded
// requests is the main evidence, because it tells a statement that was sent from one that was
// answered without the database. Packet and session state live in gCommonState, while parse-id
// slots and flags live in ec, so the two must stay linked.
class Catalog : public SqlProgram {
protected:
    void SetUp() override
    {
        SqlProgram::SetUp();
        d60initexeccontext(ec);
        // Set after the init call, so that nothing d60initexeccontext leaves in this field
        // remains.
        ec.commonState = gCommonState;
    }

    void request(std::string_view text)
    {
        CommonState& cs = *gCommonState;
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, std::span<const char>(text.data(), text.size()),
                     static_cast<std::int32_t>(text.size()));
    }

    static ParseId someId(std::uint8_t n)
    {
        ParseId id = kBlankParseId;
        id[0] = 'K';
        id[7] = n;
        return id;
    }

    ExecContext ec{};
};

// Three letters decide, in either case and after leading blanks: CO or RO followed by L or M. So
// CoLumn counts as a commit text, while CO is too short and ROX has the wrong third letter.
TEST_F(Catalog, CommitTextsAreKnownByTheirFirstLetters)
{
    struct Case {
        const char* text;
        bool commit;
    } cases[] = {{"COMMIT WORK", true}, {"  rollback", true}, {"CoLumn", true}, {"ROM", true},
                 {"rol", true},         {"CO", false},        {"CON", false},   {"SELECT", false},
                 {"", false},           {"ROX", false}};
    for (const Case& c : cases) {
        request(c.text);
        EXPECT_EQ(d90iscommit(*gCommonState), c.commit) << c.text;
    }
}

TEST_F(Catalog, FatalCodesBecomeTheRunsError)
{
    struct Case {
        std::int16_t code;
        bool fatal;
    } cases[] = {{-9000, true}, {-8999, false}, {100, false}, {-8888, true}, {-8001, true},
                 {-8000, true}, {-902, true},   {-901, true}, {-900, true},  {-899, false}};
    for (const Case& c : cases) {
        // A fresh context for each code, because a fatal one leaves the error flag set and the
        // session unusable.
        ExecContext x{};
        x.sessionUsable = 1;
        EXPECT_EQ(d90checkfatal(x, {}, c.code), c.code);
        EXPECT_EQ(x.errorFlag != 0, c.fatal) << c.code;
        EXPECT_EQ(x.messageNumber, c.fatal ? c.code : 0) << c.code;
        EXPECT_EQ(x.sessionUsable, c.fatal ? 0 : 1) << c.code;
    }
}

TEST_F(Catalog, ANewCatalogOwnerDropsTheStatementsThatNameIt)
{
    Name18 kept = sqltest::Text<18>("SYSOWN");
    for (int s = 1; s <= 13; ++s)
        ec.parseIdSlots[static_cast<std::size_t>(s - 1)].parseId = someId(static_cast<std::uint8_t>(s));
    // A blank slot has nothing to drop. The new owner clears slots 7, 9 and 12, so this one makes
    // the expected number of requests two instead of three.
    ec.parseIdSlots[8].parseId = kBlankParseId; // slot 9 not parsed
    const std::size_t before = wire.requests.size();
    d90setsysdbaname(ec, kept, sqltest::Text<18>("SYSOWN"));
    // The same name again is no change: nothing is sent and the slots keep their ids.
    EXPECT_EQ(wire.requests.size(), before);
    d90setsysdbaname(ec, kept, sqltest::Text<18>("OTHER"));
    EXPECT_EQ(kept, sqltest::Text<18>("OTHER"));
    ASSERT_EQ(wire.requests.size(), before + 2);
    // The text must be DROP PARSEID followed by exactly 18 blanks, so the untrimmed form is
    // compared as well.
    EXPECT_EQ(wire.requests[before].text,
              sqltest::Trimmed(wire.requests[before].text) + std::string(18, ' '));
    EXPECT_EQ(sqltest::Trimmed(wire.requests[before].text), "DROP PARSEID");
    for (int s : {7, 9, 12})
        EXPECT_EQ(ec.parseIdSlots[static_cast<std::size_t>(s - 1)].parseId, kBlankParseId) << s;
    EXPECT_EQ(ec.parseIdSlots[0].parseId, someId(1));
}

TEST_F(Catalog, AReconnectForgetsEveryCachedParseId)
{
    for (int s = 1; s <= 13; ++s) ec.parseIdSlots[static_cast<std::size_t>(s - 1)].parseId = someId(1);
    gCommonState->messageCache.msgParseId = someId(2);
    // The count lives in the hook, which the fixture's end may still call.
    wire.before = [left = 1](const sqltest::Wire::Request&) mutable {
        // Only the first request fails: left is 1 then, and 0 or less at every later call.
        if (left-- > 0) KsInjectTransportFailure(3);
    };
    request("SELECT NAME FROM PARTS WHERE ID = 1");
    std::int16_t code = 0;
    // False asks for the statement to be sent again. It comes with -8 and reparse set, since the
    // blanked slots mean the statements must be parsed anew.
    EXPECT_FALSE(d90sqlexecute(ec, code)); // automatic commit: the caller sends it again
    EXPECT_EQ(code, -8);
    EXPECT_EQ(ec.reparse, 1);
    for (const ParseIdSlot& slot : ec.parseIdSlots) EXPECT_EQ(slot.parseId, kBlankParseId);
    EXPECT_EQ(gCommonState->messageCache.msgParseId, kBlankParseId);
    request("SELECT NAME FROM PARTS WHERE ID = 1");
    EXPECT_TRUE(d90sqlexecute(ec, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ec.reparse, 0);
    EXPECT_EQ(ec.workdone, 1);
}

TEST_F(Catalog, ThePlainExchangeNeitherSuppressesNorForgets)
{
    // With noCommit set, d90sqlexecute answers a commit text with 0 itself. The code starts at -1
    // to prove that the 0 was written.
    ec.noCommit = 1;
    request("COMMIT WORK");
    std::int16_t code = -1;
    const std::size_t before = wire.requests.size();
    EXPECT_TRUE(d90sqlexecute(ec, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(wire.requests.size(), before); // suppressed
    request("COMMIT WORK");
    // This call gets no ExecContext, so neither noCommit nor the parse-id slots can influence it
    // or be changed by it.
    EXPECT_TRUE(d90sqlexecplain(*gCommonState, code));
    EXPECT_EQ(wire.requests.size(), before + 1);
    ec.parseIdSlots[0].parseId = someId(1);
    KsInjectReturnCode(-8);
    request("SELECT NAME FROM PARTS");
    EXPECT_FALSE(d90sqlexecplain(*gCommonState, code));
    EXPECT_EQ(code, -8);
    EXPECT_EQ(ec.parseIdSlots[0].parseId, someId(1));
}

TEST_F(Catalog, ASessionThatIsDownGivesMinus8888)
{
    gCommonState->sessionStatus[1] = SessionStatus::MarkedDown;
    request("SELECT NAME FROM PARTS");
    std::int16_t code = 0;
    const std::size_t before = wire.requests.size();
    // True means only that no resend is wanted, not that the statement worked, so callers must
    // still look at the code.
    EXPECT_TRUE(d90sqlexecute(ec, code));
    EXPECT_EQ(code, -8888);
    EXPECT_EQ(wire.requests.size(), before);
    gCommonState->sessionStatus[1] = SessionStatus::Ok;
}

} // namespace
