#include "Pad.h"
#include "PortAccessState.h"
#include "PortReader.h"
#include "PortReaderChannel.h"
#include "SimPort.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// One poll as the program makes it: a request to the port reader in another process and its
// reply, the reader's read on the simulated port included. BM_ReadPadOnPort is the same read in
// this process, as a poll was made before the reader had a process of its own.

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
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadPadState());
    kill(Reader, SIGKILL);
    waitpid(Reader, nullptr, 0);
}
BENCHMARK(BM_PollThroughReader);

BENCHMARK_MAIN();
