// libFuzzer target of the client's reply readers: a program with embedded SQL
// (SELECT ... INTO with inputs and outputs, a named result, an INSERT with a
// LONG value) runs against the stand-in server, and the input patches the
// server's replies before the client reads them. Every SQL code is
// acceptable; reading outside a packet or an internal stop is not.
//
// Input: per reply after the CONNECT, one byte n (patches: n % 4), then n
// patches of a 2-byte little-endian offset into the reply packet and the byte
// to put there. Replies beyond the input stay as the server wrote them.
#define TALMA_HARNESS_NO_GTEST
#include "testkit/harness.cpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "kscatalog.h"
#include "kssession.h"
#include "korval_wire.h"
#include "ksserver.h"
#include "rt_db.h"
#include "vin02_commonstate.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "vsp60_bytes.h"

namespace {

constexpr std::string_view kProgram = R"asm(.module KORVAL TEST MAIN
.kind routine
.params 0
.frame 16
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :id"
ins:    .literal "INSERT INTO NOTES (ID, TXT) VALUES (:id, :t)"
get:    .literal "SELECT TXT INTO :t FROM NOTES WHERE ID = :id"
upd:    .literal "UPDATE PARTS SET PRICE = PRICE * 2"
txt:    .literal "a long note"
        load.ref 601
        load.ref 602
        load.int 1
        load.int 3
        load.lit sel
        sql.26
        load.int 7
        load.lit txt
        load.int 2
        load.lit ins
        sql.26
        load.ref 603
        load.int 7
        load.int 2
        load.lit get
        sql.26
        load.lit upd
        sql.5
        control.endblock
)asm";

struct Script {
    std::span<const std::uint8_t> input;
    std::size_t at = 0;
    RtDbServer inner{};
    int exchanges = 0;
};
Script script;

std::uint8_t open(std::span<const char> node, std::span<const char> db, std::uint8_t service,
                  std::int32_t& ref, std::array<char, 40>& errorText)
{
    return script.inner.open(node, db, service, ref, errorText);
}

std::uint8_t exchange(std::int32_t ref, std::span<std::uint8_t> packet, std::int32_t length,
                      std::int32_t& replyLength, std::array<char, 40>& errorText)
{
    const std::uint8_t code = script.inner.exchange(ref, packet, length, replyLength, errorText);
    if (code != 0 || script.exchanges++ == 0 || script.at >= script.input.size()) return code;
    const std::size_t n = script.input[script.at++] % 4;
    for (std::size_t k = 0; k < n && script.at + 3 <= script.input.size(); ++k, script.at += 3) {
        const std::size_t offset =
            (script.input[script.at] | (std::size_t{script.input[script.at + 1]} << 8)) % kw::kPacketSize;
        packet[offset] = script.input[script.at + 2];
    }
    return code;
}

void closeRef(std::int32_t ref) { script.inner.close(ref); }

std::array<char, 18> name18(std::string_view s)
{
    std::array<char, 18> t;
    t.fill(' ');
    std::copy(s.begin(), s.end(), t.begin());
    return t;
}

std::array<std::uint8_t, 24> scrambled(std::string_view password)
{
    std::array<unsigned char, 18> field;
    field.fill(' ');
    std::copy(password.begin(), password.end(), field.begin());
    std::array<unsigned char, 24> out{};
    s60pwscramble(field, out);
    std::array<std::uint8_t, 24> r{};
    std::copy(out.begin(), out.end(), r.begin());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("talma-reply-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    static const std::filesystem::path kept = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(kept, ignored);
    });
    ::setenv("TALMA_DATA", folder.c_str(), 1);
    std::string error;
    auto db = ks::Db::Open(ks::DatabasePath("FUZZDB"), true, error);
    if (!db || ks::CreateCatalog(*db, "SYSOWN") ||
        ks::StoreUser(*db, {"SCOTT", ks::UserKind::Resource, "SCOTT", ""}, "TIGER"))
        std::abort();
    ks::Session admin(std::move(db), 0, 0);
    admin.LogOnAs({"SCOTT", ks::UserKind::Resource, "SCOTT", ""});
    for (const char* sql : {"CREATE TABLE PARTS (ID FIXED(5) KEY, NAME CHAR(12), PRICE FIXED(7,2))",
                            "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (1, 'BOLT', 0.25)",
                            "CREATE TABLE NOTES (ID FIXED(5) KEY, TXT LONG)"})
        if (admin.RunText(sql, nullptr, nullptr)) std::abort();
    if (admin.Commit()) std::abort();
    return 0;
}

// Session 1 of the run, connected as SCOTT; made again when a reply left it
// unusable (the password check of a CONNECT is slow by design).
void connectSession()
{
    if (gCommonState != nullptr) {
        i21release(*gCommonState);
        i02freestate(gCommonState);
    }
    i02initstate(gCommonState);
    CommonState& cs = *gCommonState;
    constexpr std::array<char, 3> kApp{'V', 'X', 'R'};
    i21setappid(cs, kApp);
    cs.serverDb[1] = name18("FUZZDB");
    cs.serverNode[1].fill(' ');
    cs.userName[1] = name18("SCOTT");
    cs.connectUserName[1] = name18("SCOTT");
    cs.isolationLevel[1] = 1;
    cs.scrambledPassword[1] = scrambled("TIGER");
    SessionStatus st = SessionStatus::Ok;
    i27connect(4, name18(""), st);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The stand-in server behind the script, as talma's main hands it over.
    script.inner = KsDbServer();
    RtSetDbServer({open, exchange, closeRef, script.inner.watchInterrupt});
    script.input = {};
    script.exchanges = 0;
    if (gCommonState == nullptr || !i21sessionok(*gCommonState)) connectSession();
    script.input = std::span(data, size);
    script.at = 0;
    script.exchanges = 1; // the CONNECT is behind us
    if (i21sessionok(*gCommonState)) {
        interp::Machine machine(kProgram);
        if (machine.loadError().empty()) machine.run("MAIN");
    }
    RtSetDbServer(script.inner);
    return 0;
}
