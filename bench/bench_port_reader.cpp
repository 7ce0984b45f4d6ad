#include "Pad.h"
#include "PortReader.h"
#include "PortReaderChannel.h"
#include "PortRequest.h"
#include "SimPort.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// One poll's request to the port reader in another process and its reply, the reader's read on
// the simulated port included, made back to back with both processes hot: the least a poll can
// cost, in wall time and in the processor time of both processes. A poll in use, one every
// 10 ms with caches and processors gone cold in between, costs several times that: that figure
// is bench_processes' poll_cost_us. BM_ReadPadOnPort is the same read in this process alone,
// as a poll was made before the reader had a process of its own.

// Processor time a process has used, in nanoseconds, from the scheduler's account of its threads.
static double CpuNs(pid_t Process)
{
    std::ifstream Stat("/proc/" + std::to_string(Process) + "/schedstat");
    double Ns = 0;
    Stat >> Ns;
    return Ns;
}

static void BM_ReadPadOnPort(benchmark::State& State)
{
    TSimulatedPort::Instance().Reset();
    TSimulatedPort::Instance().Recording = false;
    TSimulatedPort::Instance().Pad.SetButtons(0x0A5A);
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadPadOnPort(0x378));
}
BENCHMARK(BM_ReadPadOnPort);

static void BM_PollThroughReader(benchmark::State& State)
{
    TSimulatedPort::Instance().Reset();
    TSimulatedPort::Instance().Recording = false;
    TSimulatedPort::Instance().Pad.SetButtons(0x0A5A);
    int Ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0) {
        State.SkipWithError("no socket pair");
        return;
    }
    const pid_t Reader = fork();
    if (Reader == 0) {
        close(Ends[0]);
        PortAccessGranted = true;
        _exit(ServePadRequests(Ends[1]));
    }
    close(Ends[1]);
    UsePortReader(Ends[0]);
    PortBase = 0x378;
    const double Before = CpuNs(getpid()) + CpuNs(Reader);
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadPadState());
    const double After = CpuNs(getpid()) + CpuNs(Reader);
    State.counters["both_cpu_us"] =
        benchmark::Counter((After - Before) / 1e3 / static_cast<double>(State.iterations()));
    State.SetLabel("back to back, both processes hot");
    kill(Reader, SIGKILL);
    waitpid(Reader, nullptr, 0);
}
BENCHMARK(BM_PollThroughReader);

BENCHMARK_MAIN();
