#include "ProtocolChecker.h"
#include "RunReport.h"

#include <benchmark/benchmark.h>

// What one report of the virtual pad costs after a long run: the tracing thread makes one every
// 250 ms while the program is stopped, so it must not grow with the reads seen so far.

namespace
{

// Feeds Checker Reads well-formed reads on 0x378, one every 10 ms with some jitter.
void FeedReads(TProtocolChecker& Checker, long long Reads)
{
    TClock::time_point When{};
    for (long long Read = 0; Read < Reads; ++Read) {
        When += std::chrono::microseconds(10'000 + (Read * 7919) % 900);
        Checker.Record({true, 0x378, 0x02, 1, When});
        for (int Pulse = 0; Pulse < 12; ++Pulse) {
            Checker.Record({true, 0x378, 0x01, 1, When});
            Checker.Record({false, 0x379, Pulse == 8 ? 0x3Fu : 0x7Fu, 1, When});
            Checker.Record({true, 0x378, 0x00, 1, When});
        }
    }
}

} // namespace

// The figures and the JSON text of one report, after range(0) intervals between reads.
static void BM_ReportAfterIntervals(benchmark::State& State)
{
    TProtocolChecker Checker;
    FeedReads(Checker, State.range(0) + 1);
    const TTraceStats Stats;
    for (auto _ : State) {
        const TProtocolReport Report = Checker.Report();
        benchmark::DoNotOptimize(ReportJson(Report, Stats, {}, std::nullopt));
    }
    State.counters["intervals"] = static_cast<double>(State.range(0));
}
// A fixed count of iterations runs each case once, so the long runs are fed only once.
BENCHMARK(BM_ReportAfterIntervals)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(20'000)
    ->Unit(benchmark::kMicrosecond);

// One well-formed read through the checker: what the tracer adds per 37 accesses.
static void BM_CheckOneRead(benchmark::State& State)
{
    TProtocolChecker Checker;
    for (auto _ : State)
        FeedReads(Checker, 1);
}
BENCHMARK(BM_CheckOneRead);

BENCHMARK_MAIN();
