// The interpreter on a counting loop: per iteration an integer add, a
// compare and a conditional jump over two call variables, as a compiled
// module runs them (eight instructions an iteration).
//
//   bench_interp                      Google Benchmark runs of the loop
//   bench_interp --count N            one run of N iterations, for timing
//                                     the whole process (bench/interp.sh)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The benchmarks link the runtime libraries and the assembler; the harness
// is compiled in without the test framework.
#define TALMA_HARNESS_NO_GTEST
#include "testkit/harness.cpp"

namespace {

// N as a product of two integer literals (each at most 32767), so that the
// limit needs no number literal.
std::string loopSource(long count)
{
    long a = 1;
    for (long f = 32767; f >= 1; --f) {
        if (count % f == 0 && count / f <= 32767) {
            a = f;
            break;
        }
    }
    const long b = count / a;
    return R"(
.module KORVAL BENCH LOOP
.kind routine
.frame 2
        load.int )" +
           std::to_string(a) + R"(
        load.int )" +
           std::to_string(b) + R"(
        arith.mul
        store.var 602
        load.int 0
        store.var 601
loop:   load.var 601
        jump.int 1
        arith.add
        store.var 601
        load.var 601
        load.var 602
        compare.lt
        jump.iftrue loop
        control.endblock
)";
}

// Runs the loop once; false when it did not count to N.
bool runLoop(long count, std::string& counted)
{
    interp::Machine machine(loopSource(count));
    if (!machine.run() || machine.failed()) {
        std::fprintf(stderr, "loop failed: %s %s\n", machine.loadError().c_str(), machine.message().c_str());
        return false;
    }
    counted = machine.variable(601);
    return counted == "int:" + std::to_string(count);
}

void BM_CountingLoop(benchmark::State& state)
{
    const long count = state.range(0);
    std::string counted;
    for (auto _ : state) {
        if (!runLoop(count, counted)) {
            state.SkipWithError("the loop did not count");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CountingLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        const long count = std::strtol(argv[2], nullptr, 10);
        if (count < 1 || count > 1073741823L) {
            std::fprintf(stderr, "count out of range\n");
            return 2;
        }
        std::string counted;
        const bool ok = runLoop(count, counted);
        std::printf("%s\n", counted.c_str());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
