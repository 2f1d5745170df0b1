// The work heap on the interpreter's hot path, each beside its anchor in the
// same run; the ratios are printed at the end.
// - alloc-free: 64 short strings (12 bytes) made and released in reverse
//   order, on the work heap and with malloc/free (the bytes copied in both);
//   on the work heap also with a thousand remnants in front of the free list.
// - push-pop: 64 integers pushed onto and popped off the value stack through
//   the handlers' typed pushes and pops, and onto a std::vector.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "run_context.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"

namespace {

constexpr int kBatch = 64;
constexpr std::string_view kText = "twelve bytes";

struct HeapRun {
    ExecContext ec{};
    RunContext rc{};
    HeapRun()
    {
        HeapStatus status = HeapStatus::ok;
        d70create(rc, nullptr, 128000, status);
    }
    ~HeapRun() { d70destroy(rc); }
};

// One batch: kBatch short strings made, then released in reverse order.
void allocFreeBatch(HeapRun& run, std::array<Handle, kBatch>& handles, HeapStatus& status)
{
    for (Handle& h : handles) {
        h = d70newvalue(run.rc, kText, static_cast<std::int32_t>(kText.size()), BlockType::string, status);
    }
    benchmark::DoNotOptimize(handles.data());
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) d70release(run.rc, *it);
}

void heapAllocFree(benchmark::State& state)
{
    HeapRun run;
    std::array<Handle, kBatch> handles{};
    HeapStatus status = HeapStatus::ok;
    for (auto _ : state) allocFreeBatch(run, handles, status);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same on a heap whose free list starts with a thousand 12-byte remnants
// (holes split by smaller blocks), which no request can take: the state a
// long run leaves, where first fit must not walk past them every time.
void heapAllocFreeFragmented(benchmark::State& state)
{
    HeapRun run;
    HeapStatus status = HeapStatus::ok;
    constexpr int kHoles = 1000;
    std::vector<Handle> holes;
    std::vector<Handle> kept;
    for (int i = 0; i < kHoles; ++i) {
        holes.push_back(d70alloc(run.rc, 16, BlockType::string, status)); // a 28-byte block
        kept.push_back(d70alloc(run.rc, 1, BlockType::string, status));   // a fence
    }
    for (Handle& h : holes) d70release(run.rc, h);
    for (int i = 0; i < kHoles; ++i) kept.push_back(d70alloc(run.rc, 4, BlockType::string, status));
    std::array<Handle, kBatch> handles{};
    for (auto _ : state) allocFreeBatch(run, handles, status);
    for (Handle& h : kept) d70release(run.rc, h);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void mallocFree(benchmark::State& state)
{
    std::array<char*, kBatch> blocks{};
    for (auto _ : state) {
        for (char*& b : blocks) {
            b = static_cast<char*>(std::malloc(kText.size()));
            std::memcpy(b, kText.data(), kText.size());
        }
        benchmark::DoNotOptimize(blocks.data());
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void valueStackPushPop(benchmark::State& state)
{
    HeapRun run;
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) d72pushint(run.ec, run.rc, i);
        for (int i = 0; i < kBatch; ++i) sum += d72popint(run.rc);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void vectorPushPop(benchmark::State& state)
{
    std::vector<std::int32_t> stack;
    stack.reserve(255);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) stack.push_back(i);
        for (int i = 0; i < kBatch; ++i) {
            sum += stack.back();
            stack.pop_back();
        }
        benchmark::DoNotOptimize(stack.data());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(heapAllocFree)->Name("alloc-free/WorkHeap");
BENCHMARK(heapAllocFreeFragmented)->Name("alloc-free-fragmented/WorkHeap");
BENCHMARK(mallocFree)->Name("alloc-free/malloc");
BENCHMARK(valueStackPushPop)->Name("push-pop/ValueStack");
BENCHMARK(vectorPushPop)->Name("push-pop/vector");

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nwork heap time / anchor time for %d operations (below 1: work heap faster)\n", kBatch);
    const std::pair<const char*, const char*> pairs[] = {
        {"alloc-free/WorkHeap", "alloc-free/malloc"},
        {"alloc-free-fragmented/WorkHeap", "alloc-free/malloc"},
        {"push-pop/ValueStack", "push-pop/vector"}};
    for (const auto& [ours, anchor] : pairs) {
        const auto a = reporter.nanos.find(ours);
        const auto b = reporter.nanos.find(anchor);
        if (a != reporter.nanos.end() && b != reporter.nanos.end() && b->second > 0)
            std::printf("%-31s %6.2f  (%.1f ns vs %.1f ns)\n", ours, a->second / b->second, a->second,
                        b->second);
    }
    benchmark::Shutdown();
    return 0;
}
