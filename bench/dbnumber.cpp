// DbNumber arithmetic and text conversion on 18-digit values, each beside the
// same operation on GCC's decimal128 (_Decimal128, the BID software
// arithmetic of libgcc) in the same run; the ratios are printed at the end.
//
// decimal128 has no printf on glibc: its text conversion here takes the BID
// coefficient and exponent from the bits and writes the same fixed layout as
// the DbNumber conversion (6 fraction digits, cut, right-aligned, 20 wide).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbnumber.h"
#include "ratio_reporter.h"
#include "vsp03_numtext.h"
#include "vsp44_numparse.h"
#include "vsp49_numarith.h"

namespace {

typedef float Decimal128 __attribute__((mode(TD))); // C's _Decimal128 in C++

constexpr std::size_t kValues = 256; // operand pool, a power of two
constexpr int kPlaces = 6;           // decimal places of the text conversion

struct Pools {
    std::vector<DbNumber> numbers;
    std::vector<Decimal128> decimals;
    std::vector<DbNumber> fixedNumbers; // 18 digits with 6 decimal places
    std::vector<Decimal128> fixedDecimals;
};

// The same random 18-digit values in both forms: an 18-digit coefficient with
// a sign and 0 to 12 decimal places.
const Pools& pools()
{
    static const Pools p = [] {
        Pools out;
        std::mt19937_64 rng(42);
        std::uniform_int_distribution<long long> coef(100000000000000000LL, 999999999999999999LL);
        std::uniform_int_distribution<int> places(0, 12), sign(0, 1);
        const std::array<char, 2> seps{'N', '.'};
        for (std::size_t i = 0; i < kValues; ++i) {
            for (int fixed = 0; fixed < 2; ++fixed) {
                const long long c = coef(rng);
                const int s = fixed ? kPlaces : places(rng);
                const bool negative = sign(rng) == 1;
                std::string digits = std::to_string(c);
                std::string text = (negative ? "-" : "") +
                                   digits.substr(0, digits.size() - static_cast<std::size_t>(s)) + "." +
                                   digits.substr(digits.size() - static_cast<std::size_t>(s));
                DbNumber n;
                NumResult r = NumResult::invalid;
                s44texttonum(n.bytes, 1, 18, -1, text, 1, static_cast<int>(text.size()), seps, r);
                Decimal128 d = static_cast<Decimal128>(negative ? -c : c);
                Decimal128 scale = 1;
                for (int k = 0; k < s; ++k) scale *= 10;
                d /= scale;
                (fixed ? out.fixedNumbers : out.numbers).push_back(n);
                (fixed ? out.fixedDecimals : out.decimals).push_back(d);
            }
        }
        return out;
    }();
    return p;
}

using DbBinary = void (*)(std::span<const std::uint8_t>, int, int, std::span<const std::uint8_t>, int, int,
                          std::span<std::uint8_t>, int, int, int, int&, NumResult&);

template <DbBinary op> void dbBinary(benchmark::State& state)
{
    const auto& v = pools().numbers;
    DbNumber out;
    std::size_t i = 0;
    for (auto _ : state) {
        int length = 0;
        NumResult r = NumResult::exact;
        const DbNumber& a = v[i & (kValues - 1)];
        const DbNumber& b = v[(i + 1) & (kValues - 1)];
        op(a.bytes, 1, kDbNumberBytes, b.bytes, 1, kDbNumberBytes, out.bytes, 1, 18, -1, length, r);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

enum class DecOp { add, mul, div };

template <DecOp op> void decBinary(benchmark::State& state)
{
    const auto& v = pools().decimals;
    std::size_t i = 0;
    for (auto _ : state) {
        const Decimal128 a = v[i & (kValues - 1)];
        const Decimal128 b = v[(i + 1) & (kValues - 1)];
        Decimal128 c;
        if constexpr (op == DecOp::add)
            c = a + b;
        else if constexpr (op == DecOp::mul)
            c = a * b;
        else
            c = a / b;
        benchmark::DoNotOptimize(c);
        ++i;
    }
}

void dbText(benchmark::State& state)
{
    const auto& v = pools().fixedNumbers;
    std::array<char, 24> out{};
    std::size_t i = 0;
    for (auto _ : state) {
        int length = 0;
        NumResult r = NumResult::exact;
        s03numtotext(v[i & (kValues - 1)].bytes, 1, 18, kPlaces, 18, out, 1, length, r);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(length);
        ++i;
    }
}

// decimal128 as fixed text with kPlaces decimals, cut, right-aligned in 20
// positions, from its BID coefficient and exponent; written right to left
// straight into the output, two digits at a time.
int decimalToText(Decimal128 v, char* out)
{
    unsigned __int128 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const auto hi = static_cast<std::uint64_t>(bits >> 64);
    const bool negative = (hi >> 63) != 0;
    int exponent = static_cast<int>((hi >> 49) & 0x3FFF) - 6176;
    unsigned __int128 coefficient = bits & ((static_cast<unsigned __int128>(1) << 113) - 1);
    // coefficient * 10^exponent as an integer of millionths.
    for (; exponent > -kPlaces; --exponent) coefficient *= 10;
    for (; exponent < -kPlaces; ++exponent) coefficient /= 10;
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto value = static_cast<std::uint64_t>(coefficient); // at most 18 digits here
    constexpr int kWidth = 20;
    int k = kWidth;
    for (int i = 0; i < kPlaces; i += 2) { // kPlaces is even
        const auto pair = value % 100;
        value /= 100;
        out[--k] = kPairs[2 * pair + 1];
        out[--k] = kPairs[2 * pair];
    }
    out[--k] = '.';
    do {
        out[--k] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) out[--k] = '-';
    while (k > 0) out[--k] = ' ';
    return kWidth;
}

void decText(benchmark::State& state)
{
    const auto& v = pools().fixedDecimals;
    std::array<char, 24> out{};
    std::size_t i = 0;
    for (auto _ : state) {
        int length = decimalToText(v[i & (kValues - 1)], out.data());
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(length);
        ++i;
    }
}

} // namespace

BENCHMARK(dbBinary<s49numadd>)->Name("add/DbNumber");
BENCHMARK(decBinary<DecOp::add>)->Name("add/Decimal128");
BENCHMARK(dbBinary<s49nummul>)->Name("multiply/DbNumber");
BENCHMARK(decBinary<DecOp::mul>)->Name("multiply/Decimal128");
BENCHMARK(dbBinary<s49numdiv>)->Name("divide/DbNumber");
BENCHMARK(decBinary<DecOp::div>)->Name("divide/Decimal128");
BENCHMARK(dbText)->Name("totext/DbNumber");
BENCHMARK(decText)->Name("totext/Decimal128");

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDbNumber time / Decimal128 time (below 1: DbNumber faster)\n");
    for (const char* op : {"add", "multiply", "divide", "totext"}) {
        const auto db = reporter.nanos.find(std::string(op) + "/DbNumber");
        const auto dec = reporter.nanos.find(std::string(op) + "/Decimal128");
        if (db != reporter.nanos.end() && dec != reporter.nanos.end() && dec->second > 0)
            std::printf("%-10s %6.3f  (%.1f ns vs %.1f ns)\n", op, db->second / dec->second, db->second,
                        dec->second);
    }
    benchmark::Shutdown();
    return 0;
}
