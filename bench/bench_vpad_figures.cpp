#include "FigureFeed.h"
#include "ProtocolChecker.h"

#include <benchmark/benchmark.h>

#include <vector>

// What the pad window's live figures cost the traced program: the tracer's work per emulated
// port access with and without feeding them, on a stream of well-formed reads at 20 Hz.

namespace
{

constexpr std::uint16_t Base = 0x378;
constexpr auto ReadPeriod = std::chrono::milliseconds(50);
constexpr auto PublishPeriod = std::chrono::milliseconds(250); // the window's refresh

// One read as the program makes it: the latch pulse, then per button a clock pulse with a
// status read while the clock is high.
std::vector<TAccess> OneRead()
{
    std::vector<TAccess> Accesses{{true, Base, 0x02}};
    for (int Button = 0; Button < PadButtonCount; ++Button) {
        Accesses.push_back({true, Base, 0x01});
        Accesses.push_back({false, static_cast<std::uint16_t>(Base + 1), 0x7F});
        Accesses.push_back({true, Base, 0x00});
    }
    return Accesses;
}

template <bool Figures> void AccessCost(benchmark::State& State)
{
    TProtocolChecker Checker;
    TFigureFeed Feed;
    std::vector<TAccess> Read = OneRead();
    TClock::time_point Now{}, Published{};
    std::size_t Next = 0;
    for (auto _ : State) {
        TAccess& Access = Read[Next];
        if (Next == 0)
            Now += ReadPeriod;
        Access.When = Now;
        Checker.Record(Access);
        if constexpr (Figures) {
            Feed.Update(Checker.WellFormed(), Now);
            if (Now - Published >= PublishPeriod) {
                Published = Now;
                Feed.Publish(Checker.Report());
            }
        }
        Next = (Next + 1) % Read.size();
    }
    State.counters["wellFormed"] = static_cast<double>(Checker.WellFormed());
    State.counters["malformed"] = static_cast<double>(Checker.Report().Malformed);
}

} // namespace

BENCHMARK(AccessCost<false>)->Name("access/checker only");
BENCHMARK(AccessCost<true>)->Name("access/checker and live figures");

BENCHMARK_MAIN();
