#include "Pad.h"
#include "Port_IO.h"
#include "SimPort.h"

#include <benchmark/benchmark.h>

// One read of the pad on the simulated port, nothing recorded.
static void BM_ReadPadState(benchmark::State& State)
{
    TSimulatedPort::Instance().Reset();
    TSimulatedPort::Instance().Recording = false;
    TSimulatedPort::Instance().Pad.SetButtons(0x0A5A);
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadPadState());
}
BENCHMARK(BM_ReadPadState);

// The same 37 simulated accesses with nothing around them: subtract it from the figure above
// to get what the reader itself costs (its settle loops included).
static void BM_ThirtySevenSimulatedAccesses(benchmark::State& State)
{
    TSimulatedPort::Instance().Reset();
    TSimulatedPort::Instance().Recording = false;
    for (auto _ : State) {
        WritePortByte(2, 0x378);
        for (int Index = 0; Index < PadButtonCount; ++Index) {
            WritePortByte(1, 0x378);
            benchmark::DoNotOptimize(ReadPortByte(0x379));
            WritePortByte(0, 0x378);
        }
    }
}
BENCHMARK(BM_ThirtySevenSimulatedAccesses);

BENCHMARK_MAIN();
