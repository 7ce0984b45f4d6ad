#include "ProtocolChecker.h"
#include "RecentReads.h"

#include <benchmark/benchmark.h>

#include <vector>

// What the pad window's live figures cost the traced program: the tracer's work per emulated
// port access with and without following the recent reads for them, on a stream of
// well-formed reads at 20 Hz. (The run's figures themselves are made with or without a window.)

namespace
{

constexpr std::uint16_t Base = 0x378;
constexpr auto ReadPeriod = std::chrono::milliseconds(50);

// One read as the program makes it: the latch pulse, then per button a clock pulse with a
// status read while the clock is high.
std::vector<TAccess> OneRead()
{
    std::vector<TAccess> Accesses{{true, Base, 0x02}};
    for (int Button = 0; Button < vpad::PadButtonCount; ++Button) {
        Accesses.push_back({true, Base, 0x01});
        Accesses.push_back({false, static_cast<std::uint16_t>(Base + 1), 0x7F});
        Accesses.push_back({true, Base, 0x00});
    }
    return Accesses;
}

template <bool Figures> void AccessCost(benchmark::State& State)
{
    TProtocolChecker Checker;
    TRecentReads Recent;
    std::vector<TAccess> Read = OneRead();
    TClock::time_point Now{};
    std::size_t Next = 0;
    for (auto _ : State) {
        TAccess& Access = Read[Next];
        if (Next == 0)
            Now += ReadPeriod;
        Access.When = Now;
        Checker.Record(Access);
        if constexpr (Figures)
            Recent.Update(Checker.WellFormed(), Now);
        Next = (Next + 1) % Read.size();
    }
    State.counters["wellFormed"] = static_cast<double>(Checker.WellFormed());
    State.counters["malformed"] = static_cast<double>(Checker.Report().Malformed);
}

} // namespace

BENCHMARK(AccessCost<false>)->Name("access/checker only");
BENCHMARK(AccessCost<true>)->Name("access/checker and live figures");

BENCHMARK_MAIN();
