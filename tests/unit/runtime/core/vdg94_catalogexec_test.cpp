// The catalog statements of module loading against the stand-in server.
#include "catalog_fixture.h"
#include "message_numbers.h"
#include "session/session_fixture.h"

#include <string>

#include "ksserver.h"
#include "vdg60_programrun.h"
#include "vdg61_codecache.h"
#include "vdg91_loader.h"
#include "vdg92_catalogstmts.h"
#include "vdg94_catalogexec.h"
#include "vin21_session.h"
#include "vsp40_numconvert.h"

using cattest::name18;

namespace {

// The helpers find column values through the positions that a statement's slot recorded from the
// reply, and read them out of the session's common state. The tests call them directly after the
// statement whose reply they want.
class CatalogStatements : public cattest::CatalogExecFixture {
public:
    ModuleKey key(const std::string& owner, const std::string& program, const std::string& module)
    {
        // name18 blank-pads a name to 18 characters, the width in which the catalog names are
        // compared here.
        ModuleKey k;
        k.owner = name18(owner);
        k.program = name18(program);
        k.module = name18(module);
        return k;
    }

    // A column piece of the reply to the slot's statement: its length (a
    // number) at data-part position lengthAt of the slot, its bytes at bytesAt.
    std::string replyPiece(int slotNo, std::size_t lengthAt, std::size_t bytesAt)
    {
        // Two reads are needed: the piece's length comes as a database number and is converted to
        // an integer first, because it sizes the string that the second read fills. Neither the
        // null indicator nor the conversion result is examined, so call this only where the
        // statement succeeded and the column holds a value.
        const ParseIdSlot& slot = d92slot(ec, slotNo);
        std::array<std::uint8_t, kDbNumberBytes> number{};
        bool isNull = false;
        i21getvalue(*gCommonState, kDbNumberBytes, slot.positions[lengthAt], number, isNull);
        std::int32_t length = 0;
        NumResult result = NumResult::exact;
        s40numtoint4(number, 1, kDbNumberMaxDigits, length, result);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        i21getvalueat(*gCommonState, length, slot.positions[bytesAt],
                      std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), 1, isNull);
        return bytes;
    }

    // The first piece of the column after a successful FREAD.
    std::string firstPiece() { return replyPiece(kSlotFreadColumn, 8, 10); }

    // FREAD of ALICE's DEMO.START in PROD.
    bool startProd(ColumnHandle& handle, std::int16_t& status)
    {
        // The version is four characters without a terminator, hence the array and not a string
        // literal.
        const std::array<char, 4> prod{'P', 'R', 'O', 'D'};
        return d94freadobject(key("ALICE", "DEMO", "START"), ec, name18("SYSDBA"), handle, 'C', prod, status);
    }
    std::string piece(const ColumnHandle& handle, std::int32_t position, std::int16_t& status)
    {
        // On a failure the empty string is returned before any position is used, so a caller must
        // look at status to tell a failed read from an empty piece.
        d94readchunk(ec, handle, position, status);
        if (status != 0) return {};
        return replyPiece(kSlotReadColumn, 3, 4);
    }
};

// Both versions of the same module exist with different contents, so the bytes that come back tell
// which row was chosen.
TEST_F(CatalogStatements, FreadFindsTheVersionAndParsesOnce)
{
    storeModule("ALICE", "DEMO", "START", "TEST", "test image");
    storeModule("ALICE", "DEMO", "START", "PROD", "prod image");
    logon("ALICE");
    ColumnHandle handle{};
    std::int16_t status = -1;
    const std::array<char, 4> test{'T', 'E', 'S', 'T'};
    const std::array<char, 4> prod{'P', 'R', 'O', 'D'};
    ASSERT_TRUE(
        d94freadobject(key("ALICE", "DEMO", "START"), ec, name18("SYSDBA"), handle, 'C', test, status));
    EXPECT_EQ(firstPiece(), "test image");
    // The id is kept for comparison: the second call differs from the first in the version alone,
    // and an equal id shows that it ran the statement already parsed.
    const ParseId first = d92slot(ec, kSlotFreadColumn).parseId;
    ASSERT_TRUE(
        d94freadobject(key("ALICE", "DEMO", "START"), ec, name18("SYSDBA"), handle, 'C', prod, status));
    EXPECT_EQ(firstPiece(), "prod image");
    EXPECT_EQ(d92slot(ec, kSlotFreadColumn).parseId, first) << "the statement is parsed once";

    EXPECT_FALSE(
        d94freadobject(key("ALICE", "DEMO", "OTHER"), ec, name18("SYSDBA"), handle, 'C', prod, status));
    // 100 is the SQL code for no row found; it comes with a false return value.
    EXPECT_EQ(status, 100);
}

// The module is stored in THIRDCAT only. The lookup through SYSDBA must miss it with 100, and the
// same key must succeed once THIRDCAT is given as the catalog owner.
TEST_F(CatalogStatements, AnotherCatalogOwnerParsesAgain)
{
    storeModule("CAROL", "APP", "START", "PROD", "in the third catalog", "THIRDCAT");
    logon("ALICE");
    ColumnHandle handle{};
    std::int16_t status = -1;
    const std::array<char, 4> prod{'P', 'R', 'O', 'D'};
    EXPECT_FALSE(
        d94freadobject(key("CAROL", "APP", "START"), ec, name18("SYSDBA"), handle, 'C', prod, status));
    EXPECT_EQ(status, 100);
    const ParseId first = d92slot(ec, kSlotFreadColumn).parseId;
    ASSERT_TRUE(
        d94freadobject(key("CAROL", "APP", "START"), ec, name18("THIRDCAT"), handle, 'C', prod, status));
    EXPECT_EQ(firstPiece(), "in the third catalog");
    // A parsed statement serves one catalog owner, so changing the owner must put another parse id
    // into the slot. Reusing the old one would search SYSDBA's table again.
    EXPECT_NE(d92slot(ec, kSlotFreadColumn).parseId, first);
    // The context keeps the owner last used, which goes with the statement now held in the slot.
    EXPECT_EQ(ec.catalogOwner, name18("THIRDCAT"));
}

TEST_F(CatalogStatements, ReparseRequestRepeatsTheStatement)
{
    storeModule("ALICE", "DEMO", "START", "PROD", "image");
    logon("ALICE");
    ColumnHandle handle{};
    std::int16_t status = -1;
    ASSERT_TRUE(startProd(handle, status));
    const ParseId first = d92slot(ec, kSlotFreadColumn).parseId;
    // With -8 injected the call must still report success. The changed parse id checked below
    // shows that the statement was parsed anew and not merely sent a second time.
    KsInjectReturnCode(-8);
    ASSERT_TRUE(startProd(handle, status));
    EXPECT_EQ(firstPiece(), "image");
    EXPECT_NE(d92slot(ec, kSlotFreadColumn).parseId, first);
}

// Unlike a reparse request, code 500 is answered by repeating the request, and the caller sees
// only the success that follows. The test covers both statements, the FREAD and the read of a
// column piece.
TEST_F(CatalogStatements, OneTransientFailureOfAnExecuteIsSentAgain)
{
    storeModule("ALICE", "DEMO", "START", "PROD", "image");
    logon("ALICE");
    ColumnHandle handle{};
    std::int16_t status = -1;
    ASSERT_TRUE(startProd(handle, status));
    // Running both statements once gets their parses out of the way, so the failures injected
    // below meet an execute.
    ASSERT_EQ(piece(handle, 1, status), "image"); // both statements are parsed now
    KsInjectReturnCode(500, "Lock request timeout");
    ASSERT_TRUE(startProd(handle, status));
    EXPECT_EQ(firstPiece(), "image");
    KsInjectReturnCode(500, "Lock request timeout");
    // Column positions count from 1: position 2 of "image" starts at the m and gives "mage".
    EXPECT_EQ(piece(handle, 2, status), "mage");
    EXPECT_EQ(status, 0);
}

TEST_F(CatalogStatements, ReadColumnReturnsThePieceAtAPosition)
{
    std::string image(20000, '\0');
    // The letters repeat every 26 bytes, so a piece taken one byte too early or too late differs
    // from the expected text.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>('a' + i % 26);
    storeModule("ALICE", "DEMO", "BIG", "PROD", image);
    logon("ALICE");
    ColumnHandle handle{};
    std::int16_t status = -1;
    const std::array<char, 4> prod{'P', 'R', 'O', 'D'};
    ASSERT_TRUE(d94freadobject(key("ALICE", "DEMO", "BIG"), ec, name18("SYSDBA"), handle, 'C', prod, status));
    const std::string head = firstPiece();
    // The first piece must hold something but not the whole column; otherwise nothing would be
    // left for the read that follows.
    ASSERT_GT(head.size(), 0u);
    ASSERT_LT(head.size(), image.size());
    // A first piece of n bytes covers positions 1 to n, so the next begins at n + 1. That is index
    // n in the string, which is why substr below takes head.size() without the 1.
    const std::string next = piece(handle, static_cast<std::int32_t>(head.size()) + 1, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kReadPiece));
    EXPECT_EQ(next, image.substr(head.size(), kReadPiece));
    // Position 19990 is index 19989, which leaves 20000 - 19989 = 11 bytes: the last piece is cut
    // at the end of the column and is not padded.
    const std::string last = piece(handle, 19990, status);
    EXPECT_EQ(last, image.substr(19989));
    // 20001 is one past the last byte. Reading there gives 100, the code for nothing found, and
    // not an empty piece with status 0.
    piece(handle, 20001, status);
    EXPECT_EQ(status, 100);
}

TEST_F(CatalogStatements, ShowSysdbaGivesTheCatalogOwner)
{
    logon("ALICE");
    Name18 owner{};
    std::int16_t status = -1;
    // The session is ALICE's, but the owner asked about is CAROL, whose catalog is THIRDCAT: the
    // answer follows the name passed and not the user logged on.
    d94showsysdba(ec, name18("CAROL"), owner, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(owner, name18("THIRDCAT"));
    d94showsysdba(ec, name18("NOBODY"), owner, status);
    // A name that belongs to no user gives -4000, unlike the 100 of a missing row.
    EXPECT_EQ(status, -4000);
}

TEST_F(CatalogStatements, CallPrivilege)
{
    // This is the one call privilege the test grants: CAROL's APP, recorded in THIRDCAT. The other
    // calls to a different owner's program must therefore end with 100.
    grantCall("THIRDCAT", "CAROL", "APP");
    logon("ALICE");
    RunContext rc{};
    struct Case {
        const char* caller;
        const char* callee;
        const char* program;
        bool start;
        std::int16_t status;
        const char* catalog;
    };
    // The catalog column is the value expected after the call, also when it is refused. CAROL's
    // OTHER gives 100 and still THIRDCAT, because the callee's catalog is found even where the
    // privilege is missing.
    const Case cases[] = {
        {"ALICE", "ALICE", "DEMO", true, 0, "SYSDBA"},   // own program: the session's catalog
        {"BOB", "BOB", "DEMO", false, 0, "KEPT"},        // same owner as the caller: no query
        {"ALICE", "CAROL", "APP", false, 0, "THIRDCAT"}, // permitted in CAROL's catalog
        {"ALICE", "CAROL", "OTHER", false, 100, "THIRDCAT"},
        {"ALICE", "BOB", "DEMO", false, 100, "SYSDBA"}, // no row in BOB's catalog
        {"ALICE", "NOBODY", "APP", false, 100, "KEPT"}, // unknown owner
        {"ALICE", "BOB", "DEMO", true, 100, "SYSDBA"},  // start of another owner's program
    };
    for (const Case& c : cases) {
        // KEPT is a marker that names no catalog. A row expecting KEPT checks that the call left
        // the parameter alone, while the others check that it was overwritten.
        Name18 catalog = name18("KEPT");
        std::int16_t status = -1;
        // The calling module is DEMO.START in each case; only its owner varies.
        d61checkcallpriv(key(c.caller, "DEMO", "START"), key(c.callee, c.program, "START"), ec, rc, catalog,
                         status, c.start);
        EXPECT_EQ(status, c.status) << c.caller << " calls " << c.callee << "." << c.program;
        EXPECT_EQ(catalog, name18(c.catalog)) << c.caller << " calls " << c.callee << "." << c.program;
    }
}

// A server that stays busy: every statement gives up after a bounded number
// of requests with the last error.
class BusyServer : public SessionTest { };

TEST_F(BusyServer, CatalogRetriesAreBounded)
{
    ASSERT_EQ(open(), SessionStatus::Ok);
    // The requests that opening the session sent must not count towards the totals below.
    server.requests.clear();
    FakeReply busy;
    busy.returnCode = 500;
    // The queue feeds both loops below, each taking kCatalogTries replies, so it has to hold at
    // least twice that number. The loop's own bound must end the retries, not a lack of busy
    // replies.
    for (int i = 0; i < 1000; ++i) server.replies.push_back(busy);
    ExecContext ec{};
    // This fixture comes from the session tests and brings no execution context, so the test
    // prepares one and ties it to the open session.
    d60initexeccontext(ec);
    ec.commonState = gCommonState;
    ColumnHandle handle{};
    std::int16_t status = 0;
    d94readchunk(ec, handle, 1, status);
    // The status started at 0, so 500 shows that the last error reached the caller once the tries
    // were used up.
    EXPECT_EQ(status, 500);
    EXPECT_EQ(server.requests.size(), static_cast<std::size_t>(kCatalogTries)) << "one bounded loop";
    server.requests.clear();
    // The subtransaction request hands back no status here, so its bound is checked by counting
    // the requests.
    d91subtrans(ec, SubtransKind::begin);
    EXPECT_EQ(server.requests.size(), static_cast<std::size_t>(kCatalogTries));
    EXPECT_EQ(RequestText(server.requests[0]), "SUBTRANS BEGIN");
}

TEST(CatalogNames, QuotedNamesDoubleTheirQuotes)
{
    // The name has 7 characters and is padded to 18. Its inner quote is doubled and the padding
    // stays inside the outer quotes, giving 18 + 1 + 2 = 21 characters.
    EXPECT_EQ(d94quotedname(name18("SYS\"DBA")), "\"SYS\"\"DBA           \"");
}

} // namespace

// The catalog load of a module through the code cache's loader.
#include "asm.h"
#include "vdg91_getcode.h"
#include "vin04_messagetexts.h"

namespace {

// Modules go through d91getcode into a small code cache, and the tests look at the bytes placed
// there. The base class supplies the catalog and the session; the execution context and the cache
// are set up here.
class CatalogLoad : public cattest::CatalogFixture {
public:
    ExecContext ec{};
    CodeCache cache{};

    void SetUp() override
    {
        CatalogFixture::SetUp();
        d60initexeccontext(ec);
        ec.commonState = gCommonState;
        // Each slot starts with the blank parse id, so none refers to a statement of an earlier
        // test's session.
        for (ParseIdSlot& slot : ec.parseIdSlots) slot.parseId = kBlankParseId;
        // The area has to hold the largest module loaded below, which takes more than 20,000
        // bytes.
        ASSERT_TRUE(d61initcache(cache, nullptr, 64 * 1024));
    }

    void TearDown() override
    {
        // The cache area belongs to this fixture and is released before the base class ends the
        // session.
        RtFree(cache.area);
        CatalogFixture::TearDown();
    }

    static std::string image(const std::string& source)
    {
        // Only the first module of the source is returned, so a source passed here should define
        // just one.
        const tasm::Result r = tasm::assemble(source, tasm::Options{});
        EXPECT_TRUE(r.errors.empty());
        return std::string(r.modules[0].image.begin(), r.modules[0].image.end());
    }

    // Loads the module; the placed bytes as a string.
    std::string load(const std::string& module, const char* version, std::int16_t& status)
    {
        ModuleKey key;
        key.owner = name18("ALICE");
        key.program = name18("SHOP");
        key.module = name18(module);
        ModuleHeader header;
        std::int32_t position = 0;
        std::int32_t length = 0;
        // Exactly four characters are copied and the terminator is left out, so version must have
        // at least four: "TEST" or "PROD".
        std::array<char, 4> v{};
        std::copy_n(version, 4, v.begin());
        d91getcode(key, name18("SYSDBA"), ec, cache, v, header, position, length, status);
        // Positions in the cache count from 1, so position 1 is the first byte of the area and the
        // pointer below subtracts 1. The result is a copy and stays valid when later loads change
        // the cache.
        if (status != 0 || position < 1) return {};
        return std::string(reinterpret_cast<const char*>(cache.area) + position - 1,
                           static_cast<std::size_t>(length));
    }
};

TEST_F(CatalogLoad, ModulesInPiecesTestBeforeProdAndTheUsersLanguage)
{
    // The literal makes the column longer than the first piece, so the loader has to put the
    // module together from several. Finding the unbroken run of 20,000 letters afterwards shows
    // that no byte was lost at a seam.
    const std::string big(20000, 'b');
    storeModule("ALICE", "SHOP", "BIG", "PROD",
                image(".module ALICE SHOP BIG\nt: .literal \"" + big +
                      "\"\n        load.lit t\n        control.endblock\n"));
    storeModule("ALICE", "SHOP", "TWO", "TEST",
                image(".module ALICE SHOP TWO\n        load.string 1\n        control.endblock\n"
                      ".strings ENG\n        \"english\"\n.strings DEU\n        \"deutsch\"\n"));
    logon("ALICE");
    std::int16_t status = -1;
    // BIG is stored in PROD only, so a request for TEST has to fall back to PROD. The opposite
    // direction is refused further down, where TWO exists in TEST only.
    const std::string placed = load("BIG", "TEST", status);
    ASSERT_EQ(status, 0);
    EXPECT_GT(placed.size(), 20000u);
    // The length of a placed module is a multiple of 8.
    EXPECT_EQ(placed.size() % 8, 0u);
    EXPECT_NE(placed.find(big), std::string::npos);

    EXPECT_NE(load("TWO", "TEST", status).find("english"), std::string::npos);
    // The same key is loaded again after the language changes. The German text must appear and the
    // English one must be gone, since only the strings of one language are placed.
    i04setlanguage(*gCommonState, std::array<char, 3>{'D', 'E', 'U'});
    const std::string deu = load("TWO", "TEST", status);
    EXPECT_NE(deu.find("deutsch"), std::string::npos);
    EXPECT_EQ(deu.find("english"), std::string::npos);
    i04setlanguage(*gCommonState, std::array<char, 3>{'E', 'N', 'G'});

    // Only in TEST: a PROD run does not find it.
    load("TWO", "PROD", status);
    EXPECT_EQ(status, 100);
    EXPECT_EQ(gCommonState->currentPacket, 1) << "the loader gives the first packet back";
}

TEST_F(CatalogLoad, NullAndDamagedColumns)
{
    // The row is written directly so that its OBJ column can be null, a case distinct from a
    // missing row.
    adminRow("SYSDBA", "SYSKELTORLIBRARY",
             {"OBJTYPE", "OWNER", "APPLICATION", "MODULE", "PROGLANG", "SUBTYPE", "VERSION", "OBJ"},
             {"MODULE", "ALICE", "SHOP", "EMPTY", "KELTOR", "CODE", "PROD", std::nullopt});
    // Just the first 20 bytes of a valid image are stored, so the row is found but its contents
    // end too early.
    storeModule("ALICE", "SHOP", "CUT", "PROD",
                image(".module ALICE SHOP CUT\n        control.endblock\n").substr(0, 20));
    logon("ALICE");
    std::int16_t status = 0;
    load("EMPTY", "PROD", status);
    // A null column gives -11, not the 100 of a module that does not exist.
    EXPECT_EQ(status, -11);
    load("CUT", "PROD", status);
    EXPECT_EQ(status, msg::kBadCode);
    // Damaged code is reported through the status alone; the context's error flag, which marks a
    // fatal SQL code, must stay clear.
    EXPECT_EQ(ec.errorFlag, 0) << "not a fatal SQL code";
}

} // namespace
