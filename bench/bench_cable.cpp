#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
// After sys/ioctl.h, whose request encoding it uses.
#include <linux/ppdev.h>

// What one register access costs a process on the cable's port files: one ppdev request, its
// round trip through the kernel's FUSE device to the cable's serving thread and the bus, and
// back. QEMU's hardware mode makes one such request per guest port instruction.

extern char** environ;

namespace
{

constexpr unsigned char LatchHigh = 0x02, ClockHigh = 0x01, BothLow = 0x00;
constexpr int Buttons = 12;

// A cable running a command that waits, with the port file 378 opened and claimed through the
// cable's own root.
class TRunningCable
{
public:
    TRunningCable()
    {
        char Scratch[] = "/tmp/bench_cable.XXXXXX";
        if (!mkdtemp(Scratch))
            return;
        Dir_ = Scratch;
        int Ready[2];
        if (pipe(Ready) != 0)
            return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Ready[1], STDOUT_FILENO);
        const std::string Ports = Dir_ + "/ports";
        const char* Arguments[] = {CABLE_TOOL,
                                   "--dir",
                                   Ports.c_str(),
                                   "--",
                                   "/bin/sh",
                                   "-c",
                                   "echo ready; exec sleep infinity",
                                   nullptr};
        const bool Spawned = posix_spawn(&Pid_, CABLE_TOOL, &Actions, nullptr,
                                         const_cast<char**>(Arguments), environ) == 0;
        posix_spawn_file_actions_destroy(&Actions);
        close(Ready[1]);
        char Line[16] = {};
        // The command starts once the files are served.
        const bool Served = Spawned && read(Ready[0], Line, sizeof Line - 1) > 0;
        close(Ready[0]);
        if (!Served)
            return;
        const std::string File = "/proc/" + std::to_string(Pid_) + "/root" + Ports + "/378";
        Fd_ = open(File.c_str(), O_RDWR);
        if (Fd_ >= 0 && ioctl(Fd_, PPCLAIM) != 0) {
            close(Fd_);
            Fd_ = -1;
        }
    }
    ~TRunningCable()
    {
        if (Fd_ >= 0)
            close(Fd_);
        if (Pid_ > 0) {
            kill(Pid_, SIGTERM);
            waitpid(Pid_, nullptr, 0);
        }
        if (!Dir_.empty()) {
            rmdir((Dir_ + "/ports").c_str());
            rmdir(Dir_.c_str());
        }
    }
    TRunningCable(const TRunningCable&) = delete;
    TRunningCable& operator=(const TRunningCable&) = delete;

    int Fd() const { return Fd_; }

private:
    std::string Dir_;
    pid_t Pid_ = -1;
    int Fd_ = -1;
};

void StatusRead(benchmark::State& State)
{
    TRunningCable Cable;
    if (Cable.Fd() < 0) {
        State.SkipWithError("the cable did not start (root, /dev/fuse and libfuse3 needed)");
        return;
    }
    unsigned char Status = 0;
    for (auto _ : State) {
        if (ioctl(Cable.Fd(), PPRSTATUS, &Status) != 0) {
            State.SkipWithError("PPRSTATUS failed");
            return;
        }
        benchmark::DoNotOptimize(Status);
    }
}

void DataWrite(benchmark::State& State)
{
    TRunningCable Cable;
    if (Cable.Fd() < 0) {
        State.SkipWithError("the cable did not start (root, /dev/fuse and libfuse3 needed)");
        return;
    }
    unsigned char Value = LatchHigh;
    for (auto _ : State) {
        if (ioctl(Cable.Fd(), PPWDATA, &Value) != 0) {
            State.SkipWithError("PPWDATA failed");
            return;
        }
        Value ^= LatchHigh;
    }
}

// A whole read of the pad as the reader makes it: 25 writes and 12 status reads.
void PadRead(benchmark::State& State)
{
    TRunningCable Cable;
    if (Cable.Fd() < 0) {
        State.SkipWithError("the cable did not start (root, /dev/fuse and libfuse3 needed)");
        return;
    }
    const int Fd = Cable.Fd();
    unsigned char Value = 0, Status = 0;
    for (auto _ : State) {
        Value = LatchHigh;
        ioctl(Fd, PPWDATA, &Value);
        for (int Button = 0; Button < Buttons; ++Button) {
            Value = ClockHigh;
            ioctl(Fd, PPWDATA, &Value);
            ioctl(Fd, PPRSTATUS, &Status);
            Value = BothLow;
            ioctl(Fd, PPWDATA, &Value);
        }
        benchmark::DoNotOptimize(Status);
    }
}

} // namespace

BENCHMARK(StatusRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(DataWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(PadRead)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
