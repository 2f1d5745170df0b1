// 100,000 single-row SELECT ... INTO by key: a Talma program run by the
// interpreter (statement cycle, session layer, stand-in server over SQLite)
// beside a C program doing the same on SQLite directly, in one run; prints
// the times and the ratios. The C side runs twice: preparing the statement
// for every row, as the Talma statement cycle parses and drops it, and
// preparing it once.
//
// bench_sqlselect [ROWS]   (default 100000)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <string>

#include "asm.h"
#include "common_state.h"
#include "kscatalog.h"
#include "korval_wire.h"
#include "ksserver.h"
#include "rt.h"
#include "rt_db.h"
#include "vdg60_programrun.h"
#include "vdg60_loop.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg73_variables.h"
#include "vdg90_exchange.h"
#include "vdg91_loader.h"
#include "vin02_commonstate.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "vsp60_bytes.h"

namespace {

// Times three runs over one temporary database: an assembled program in the interpreter, then
// plain SQLite twice. setUp must come first, since it creates the table and connects session 1 in
// gCommonState, which the interpreted program then uses for its SQL. Each run walks the same
// sequence of keys and hands back the number of rows found and the last value read, and main
// compares these before it prints any times. Errors on the way go to fail, which ends the process.
constexpr int kTableRows = 10000;

// Makes a fixed-width field: longer input is cut to N and shorter input is padded with blanks, so
// text<18>("BENCH") is five letters and 13 blanks.
template <std::size_t N> std::array<char, N> text(std::string_view s)
{
    std::array<char, N> a;
    a.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), a.begin());
    return a;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "bench_sqlselect: %s\n", why.c_str());
    std::exit(1);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    // The steady clock never steps back, so changes to the system time cannot distort an interval.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs one statement without parameters through the session layer, using the packet in
// gCommonState; the session must be connected first. Any nonzero code is fatal, as later steps
// depend on the table being complete.
void direct(std::string_view statement)
{
    CommonState& cs = *gCommonState;
    i21initpacket(cs, PacketKind::Statement);
    i21puttext4k(cs, std::span<const char>(statement.data(), statement.size()),
                 static_cast<std::int32_t>(statement.size()));
    std::int16_t code = 0;
    d90sqlexecplain(cs, code);
    if (code != 0) fail(std::string(statement) + ": " + std::to_string(code));
}

// The database: table T of kTableRows rows, user BENCH; session 1 connected.
std::string setUp(const std::filesystem::path& dir)
{
    ::setenv("TALMA_DATA", dir.c_str(), 1);
    const std::string path = ks::DatabasePath("BENCH");
    std::string error;
    {
        // The inner block ends the life of this handle before the server is registered and
        // connects to the same database.
        auto db = ks::Db::Open(path, true, error);
        if (!db || ks::CreateCatalog(*db, "SYSDBA") ||
            ks::StoreUser(*db, {"BENCH", ks::UserKind::Resource, "BENCH", ""}, "BENCH")) {
            fail("no database: " + error);
        }
    }
    // The server has to be registered before i27connect, which needs something to connect to.
    RtSetDbServer(KsDbServer());
    i02initstate(gCommonState);
    CommonState& cs = *gCommonState;
    i21setappid(cs, text<3>("VXR"));
    // The entries at index 1 describe session 1 and must be filled before the connect. The user
    // and password match those stored in the catalog above.
    cs.serverDb[1] = text<18>("BENCH");
    cs.serverNode[1] = text<64>("");
    cs.userName[1] = text<18>("BENCH");
    cs.connectUserName[1] = text<18>("BENCH");
    cs.isolationLevel[1] = 1;
    ScrambledPassword pw{};
    s60pwscramble(text<18>("BENCH"), pw);
    cs.scrambledPassword[1] = pw;
    SessionStatus st = SessionStatus::Ok;
    i27connect(4, text<18>(""), st);
    if (st != SessionStatus::Ok) fail("no connection");
    direct("CREATE TABLE T (K FIXED(10) KEY, V CHAR(40))");
    direct("SUBTRANS BEGIN");
    for (int i = 1; i <= kTableRows; ++i) {
        direct("INSERT INTO T VALUES (" + std::to_string(i) + ", 'value " + std::to_string(i) + "')");
    }
    direct("SUBTRANS END");
    // Commits the rows so that the separate connections opened by runSqlite can see them.
    direct("COMMIT WORK");
    return path;
}

// The Talma program: `rows` times SELECT V INTO :v FROM T WHERE K = :k,
// the key going round the table; the last value stays in variable 601 and
// the count of rows found in 605.
std::string program(int rows)
{
    // Variable 603 counts the passes and 604 holds the key. The test stands at the end of the
    // loop, so the body runs at least once. The 10000 in the text must stay equal to kTableRows,
    // or the keys would differ from those of runSqlite. With 100000 rows every key comes up ten
    // times and the last one is 10000. The row count goes in through load.number because it can
    // exceed 32767, the largest integer literal.
    return R"(
.module BENCH SQL MAIN
.kind routine
.frame 8
sel:    .literal "SELECT V INTO :v FROM T WHERE K = :k"
        load.int 0
        store.var 603
        load.int 0
        store.var 605
        load.int 1
        store.var 604
loop:   load.ref 601
        load.var 604
        load.int 2
        load.lit sel
        sql.26
        load.sysvalue 8
        load.var 605
        arith.add
        store.var 605
        load.var 604
        load.int 10000
        arith.mod
        load.int 1
        arith.add
        store.var 604
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.number )" +
           std::to_string(rows) + R"(
        compare.lt
        jump.iftrue loop
        control.endblock
)";
}

// Runs the program as a host-file run does; the number of rows found.
std::int32_t runTalma(int rows, std::string& last)
{
    ExecContext ec{};
    RunContext rc{};
    TypedValue work1{};
    TypedValue work2{};
    std::uint8_t interrupt = 0;
    // The shared state outlives this function, so the pointer to this local is cleared again
    // before returning.
    gCommonState->interruptFlag = &interrupt;
    d60initexeccontext(ec);
    CallRecord call{};
    call.commitFlag = 1;
    call.noPrivilegeCheck = 1;
    d60initrun(ec, rc, call, blankName18());
    ec.noCatalogLoad = 1;
    rc.wheneverKinds = 0;
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;
    if (!d61initcache(rc.codeCache, nullptr, 64 * 1024)) fail("no code area");
    ec.codeCache = &rc.codeCache;
    HeapStatus status = HeapStatus::ok;
    d70create(rc, nullptr, 256 * 1024, status);
    if (status != HeapStatus::ok) fail("no work heap");
    // Assembles the program in memory and turns it into the bytes of a code file; the header and
    // the modules are then read from that buffer, so no file is written.
    const tasm::Result assembled = tasm::assemble(program(rows), tasm::Options{2, false});
    if (!assembled.errors.empty()) fail("program: " + assembled.errors[0].reason);
    const std::vector<std::uint8_t> file = tasm::codeFile(assembled);
    CodeFileHeader header;
    if (d91readfileheader(std::span(file).first(kCodeFileHeaderBytes), header) != 0) fail("code file");
    std::int16_t loaded = 0;
    d61loadfromfile(ec, rc, rc.codeCache, d91memoryreader(std::span(file).subspan(kCodeFileHeaderBytes)),
                    header.moduleCount, false, loaded);
    if (loaded != 0) fail("load status " + std::to_string(loaded));
    ModuleKey key;
    key.owner = header.owner;
    key.program = header.program;
    key.module = header.module;
    rc.currentModule = key;
    // Taken before the pushes, so it is the index the next pushed value will get: with top at 0 it
    // is 1, the place of the integer 0 pushed next. The frame stack records this base, followed by
    // a null handle, and the array of program variables goes on the value stack above it.
    const std::int32_t frameBase = rc.valueStack.top + 1;
    d70push(rc, d70makeint(0, status), rc.valueStack, status);
    d70push(rc, d70makeint(frameBase, status), rc.frameStack, status);
    d70push(rc, kNullHandle, rc.frameStack, status);
    d70push(rc, d70alloc(rc, kProgramVariables, BlockType::array, status), rc.valueStack, status);
    std::int32_t params = 0;
    std::int32_t frameSize = 0;
    std::int16_t located = 0;
    d61locateorload(key, ec, rc, rc.codeCache, params, frameSize, located);
    if (located != 0) fail("start module not found");
    // The key built from the header has no kind yet; it is taken from the cache slot once the
    // module has been located.
    rc.currentModule.kind = d61slot(rc.codeCache, rc.codeCache.slotCapacity).routineKind;
    // The start module is entered without arguments, whatever parameter count the lookup reported.
    params = 0;
    d70frameenter(rc, frameSize, params, status);
    d60execstatements(ec, rc, rc.codeCache);
    if (ec.errorFlag != 0) fail("the program stopped with " + std::to_string(ec.messageNumber));
    HeapStatus vs = HeapStatus::ok;
    // The results live in the work heap, so the value is copied into `last` and the count read
    // before d70destroy.
    const Handle v = d73resolve(rc, 601, -1, vs);
    const auto bytes = d70valueaddr(std::as_const(rc), v);
    last.assign(bytes.begin(), bytes.end());
    const std::int32_t found = d70intvalue(d73resolve(rc, 605, -1, vs));
    d70destroy(rc);
    // The code area is not part of the work heap and is freed on its own.
    RtFree(rc.codeCache.area);
    gCommonState->interruptFlag = nullptr;
    return found;
}

// The same rows on SQLite directly; `prepareEach` prepares and finalizes the
// statement for every row.
std::int32_t runSqlite(const std::string& path, int rows, bool prepareEach, std::string& last)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        fail("sqlite open");
    }
    const char* sql = "SELECT V FROM \"BENCH.T\" WHERE K = ?1";
    sqlite3_stmt* st = nullptr;
    std::int32_t found = 0;
    int key = 1;
    for (int i = 0; i < rows; ++i) {
        // `st` is null on the first pass and after each finalize, so this one test serves both
        // modes: it prepares for every row with `prepareEach`, and once without it.
        if (st == nullptr && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) fail("prepare");
        sqlite3_bind_int64(st, 1, key);
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // Copies the text while the pointer is valid; the finalize or reset below ends its
            // life.
            last.assign(t, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            ++found;
        }
        if (prepareEach) {
            sqlite3_finalize(st);
            st = nullptr;
        } else {
            sqlite3_reset(st);
        }
        key = key % kTableRows + 1;
    }
    // With `prepareEach` the pointer is already null here, which SQLite accepts as a no-op.
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("talma-sqlbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = setUp(dir);

    std::string talmaLast;
    // The time covers the whole call: creating the run, assembling and loading the program, and
    // tearing it down, besides the rows. The SQLite times likewise include opening and closing the
    // database.
    auto start = std::chrono::steady_clock::now();
    const std::int32_t talmaFound = runTalma(rows, talmaLast);
    const double talma = seconds(start);

    std::string eachLast;
    start = std::chrono::steady_clock::now();
    const std::int32_t eachFound = runSqlite(path, rows, true, eachLast);
    const double each = seconds(start);

    std::string onceLast;
    start = std::chrono::steady_clock::now();
    const std::int32_t onceFound = runSqlite(path, rows, false, onceLast);
    const double once = seconds(start);

    // The session and the shared state go before the directory that holds their database. All of
    // this precedes the comparison, because fail would exit and leave the directory behind.
    i21release(*gCommonState);
    i02freestate(gCommonState);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    // Every key exists in the table, so each run must find exactly one row per pass. The program's
    // last value must also equal SQLite's byte for byte, or the times would compare different
    // work.
    if (talmaFound != rows || eachFound != rows || onceFound != rows || talmaLast != eachLast) {
        fail("the runs disagree: " + std::to_string(talmaFound) + " '" + talmaLast + "' / " +
             std::to_string(eachFound) + " '" + eachLast + "'");
    }
    std::printf("%d SELECT ... INTO by key\n", rows);
    // Seconds become microseconds per row: 2 s over 100000 rows is 20 us.
    std::printf("  talma program           %8.3f s  %7.2f us/row\n", talma, 1e6 * talma / rows);
    std::printf("  sqlite, prepare per row %8.3f s  %7.2f us/row\n", each, 1e6 * each / rows);
    std::printf("  sqlite, prepared once   %8.3f s  %7.2f us/row\n", once, 1e6 * once / rows);
    std::printf("ratio talma/sqlite (prepare per row): %.2f\n", talma / each);
    std::printf("ratio talma/sqlite (prepared once):   %.2f (goal: at most 2)\n", talma / once);
    return 0;
}
