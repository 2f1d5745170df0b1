// One single-row SELECT by key through the stand-in server (request packet,
// dialect plan, SQLite, reply packet) beside the same SELECT as a prepared
// statement on SQLite directly, in one run; prints the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "kscatalog.h"
#include "ksserver.h"
#include "ksvalues.h"
#include "korval_wire.h"
#include "sql_packet.h"
#include "vsp60_bytes.h"

namespace {

// Builds a throwaway database holding one table of kRows rows, then times the lookup of one row by
// key along two routes into it. Setup owns the directory, the server connection and the single
// packet that carries requests and replies alike. A request is built in order: Start, then the
// text with its length, then Data if there is a parameter, then Exchange, whose reply lands in the
// same packet. Both benchmarks share one Setup, and main divides their times after the runs.
constexpr int kRows = 10000;

struct Setup {
    std::filesystem::path dir;
    std::string path;
    int32_t ref = 0;
    SqlPacket pkt;
    ParseId pid{};
    int keyPos = 0;

    Setup()
    {
        dir = std::filesystem::temp_directory_path() / ("ks_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("TALMA_DATA", dir.c_str(), 1);
        path = ks::DatabasePath("BENCH");
        std::string err;
        auto db = ks::Db::Open(path, true, err);
        if (!db || ks::CreateCatalog(*db, "SYSDBA") ||
            ks::StoreUser(*db, {"BENCH", ks::UserKind::Dba, "SYSDBA", ""}, "BENCH")) {
            std::fprintf(stderr, "setup failed: %s\n", err.c_str());
            std::exit(1);
        }
        // Gives up this handle before KsOpen connects to the same database.
        db.reset();
        std::array<char, 40> text{};
        KsOpen("", "BENCH", 0, ref, text);
        std::array<unsigned char, 18> pw;
        pw.fill(' ');
        std::copy_n("BENCH", 5, pw.begin());
        std::array<unsigned char, 24> scrambled{};
        s60pwscramble(pw, scrambled);
        Start(0);
        Text("CONNECT \"BENCH\" IDENTIFIED BY :PW");
        Data(1, 0, scrambled);
        Exchange();
        Direct("CREATE TABLE T (K FIXED(10) KEY, V CHAR(40))");
        Direct("SUBTRANS BEGIN");
        for (int i = 1; i <= kRows; ++i)
            Direct("INSERT INTO T VALUES (" + std::to_string(i) + ", 'value " + std::to_string(i) + "')");
        Direct("SUBTRANS END");
        // The rows must be committed, or the separate SQLite connection of the direct benchmark
        // would not see them.
        Direct("COMMIT WORK");
        Start(1);
        Text("SELECT V INTO :v FROM T WHERE K = :k");
        Exchange();
        // The parse reply is read as 2 bytes, two 8-byte entries (:v, then :k) and the parse id,
        // which therefore starts at offset 18.
        std::copy_n(pkt.body().begin() + 2 + 2 * 8, kParseIdSize, pid.begin());
        // The entry of :k starts at 2 + 8 = 10 and holds its data position 6 bytes in, at offset
        // 16. The position counts from 1, as Data expects.
        keyPos = kw::GetI16(pkt.body(), 2 + 8 + 6);
    }
    ~Setup()
    {
        // Closes the connection before its files go; the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        KsClose(ref);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Start(int16_t kind)
    {
        kw::Header h;
        h.kind = kind;
        kw::WriteHeader(pkt.all(), h);
    }
    void Text(std::string_view s)
    {
        std::copy(s.begin(), s.end(), pkt.body().begin());
        kw::PutI16(pkt.all(), kw::kOffTextLength, static_cast<int16_t>(s.size()));
    }
    // Places a value behind the text, so the text length must already be set. The byte at position
    // p takes `def` and the value follows it, which makes the data length p + v.size(): the
    // 24-byte password at position 1 gives 25. The length is overwritten, not raised, so with
    // several values the one placed furthest back must come last.
    template <class T> void Data(int p, uint8_t def, const T& v)
    {
        const int text = kw::GetI16(pkt.all(), kw::kOffTextLength);
        auto at = pkt.body().begin() + text + p - 1;
        *at = def;
        std::copy(v.begin(), v.end(), at + 1);
        kw::PutI16(pkt.all(), kw::kOffDataLength, static_cast<int16_t>(p + v.size()));
    }
    int16_t Exchange()
    {
        int32_t len = 0;
        std::array<char, 40> err{};
        // The length sent is computed from both header lengths, so they must be right before this
        // call.
        const int32_t n = kw::PacketLength(kw::GetI16(pkt.all(), kw::kOffTextLength),
                                           kw::GetI16(pkt.all(), kw::kOffDataLength));
        KsExchange(ref, pkt.bytes, n, len, err);
        return kw::GetI16(pkt.all(), kw::kOffReturnCode);
    }
    void Direct(const std::string& s)
    {
        Start(0);
        Text(s);
        kw::PutI16(pkt.all(), kw::kOffDataLength, 0);
        if (int16_t rc = Exchange(); rc != 0) {
            std::fprintf(stderr, "%s: %d\n", s.c_str(), rc);
            std::exit(1);
        }
    }
};

Setup& setup()
{
    // Built on the first call, outside the timed loops, and torn down at normal program exit.
    static Setup s;
    return s;
}

void BM_ServerSelectByKey(benchmark::State& state)
{
    Setup& s = setup();
    int key = 1;
    std::array<uint8_t, 6> num{};
    for (auto _ : state) {
        // The whole request is rebuilt for every row because the last reply overwrote the packet.
        // The parse id stands where the text would be, with its size as the text length, so Data
        // puts the key right behind it.
        s.Start(2);
        std::copy(s.pid.begin(), s.pid.end(), s.pkt.body().begin());
        kw::PutI16(s.pkt.all(), kw::kOffTextLength, kParseIdSize);
        ks::EncodeDbNumber(ks::DecimalFromInt64(key), 10, 0, num);
        s.Data(s.keyPos, 0, num);
        if (s.Exchange() != 0) state.SkipWithError("select failed");
        benchmark::DoNotOptimize(s.pkt.body()[kParseIdSize + 12]);
        // Runs through 1 to kRows and wraps: 9999 gives 10000, and 10000 gives 1.
        key = key % kRows + 1;
    }
}
BENCHMARK(BM_ServerSelectByKey);

void BM_SqliteSelectByKey(benchmark::State& state)
{
    Setup& s = setup();
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db, "SELECT V FROM \"BENCH.T\" WHERE K = ?1", -1, SQLITE_PREPARE_PERSISTENT, &st,
                       nullptr);
    int key = 1;
    std::array<char, 41> out{};
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, key);
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("select failed");
        const auto* t = sqlite3_column_text(st, 0);
        const int n = sqlite3_column_bytes(st, 0);
        // The column pointer is valid only until the statement is stepped, reset or finalized, so
        // the copy comes before the reset.
        std::copy_n(reinterpret_cast<const char*>(t), std::min(n, 40), out.begin());
        benchmark::DoNotOptimize(out);
        // Without the reset, SQLite would refuse to bind the next key.
        sqlite3_reset(st);
        key = key % kRows + 1;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_SqliteSelectByKey);

// Keeps the time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A run without iterations has no time worth keeping.
        for (const auto& r : runs)
            if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto server = reporter.times.find("BM_ServerSelectByKey");
    const auto direct = reporter.times.find("BM_SqliteSelectByKey");
    // A benchmark filter can leave out either side; then no ratio is printed.
    if (server != reporter.times.end() && direct != reporter.times.end() && direct->second > 0)
        std::printf("ratio server/direct: %.2f (goal: at most 1.50)\n", server->second / direct->second);
    benchmark::Shutdown();
    return 0;
}
