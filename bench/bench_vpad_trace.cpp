#include "WireRecorder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

// What the wire's capture costs the traced program: the tracer's work per emulated port access
// for the VCD file (to /dev/null) and for the window's picture, and the bytes a read adds to
// the file, on a stream of well-formed reads at 20 Hz with a button changing now and then.

namespace
{

constexpr std::uint16_t Base = 0x378;
constexpr auto ReadPeriod = std::chrono::milliseconds(50);
constexpr auto AccessSpacing = std::chrono::microseconds(15);
constexpr int AccessesPerRead = 37;

template <bool File> void AccessCost(benchmark::State& State)
{
    TParallelPorts Ports;
    TWireRecorder Wire(Ports);
    TClock::time_point Now{};
    Wire.Start(Now);
    std::string Error;
    if (File && !Wire.OpenVcd("/dev/null", Error)) {
        State.SkipWithError(Error.c_str());
        return;
    }
    int Step = 0;
    long long Reads = 0;
    for (auto _ : State) {
        // The latch write, then per button the clock high, the status read, the clock low.
        const int Phase = Step == 0 ? 0 : (Step - 1) % 3 + 1;
        TByteAccess Access{Phase != 2, Base, 0, Now};
        if (Phase == 0) {
            Ports.SetButtons(static_cast<std::uint16_t>((Reads / 10) & 0x0FFF));
            Access.Value = 0x02;
        } else if (Phase == 1) {
            Access.Value = 0x01;
        } else if (Phase == 2) {
            Access.Port = Base + 1;
        }
        if (Access.Write)
            Ports.Write(Access.Port, Access.Value);
        else
            Access.Value = Ports.Read(Access.Port);
        Wire.OnAccess(Access);
        Now += AccessSpacing;
        if (++Step == AccessesPerRead) {
            Step = 0;
            ++Reads;
            Now += ReadPeriod;
        }
    }
    State.counters["reads"] = static_cast<double>(Reads);
}

// The file's size over a minute of reads, in bytes a read.
void BytesPerRead(benchmark::State& State)
{
    const std::string Path = "/tmp/bench_vpad_trace.vcd";
    for (auto _ : State) {
        TParallelPorts Ports;
        TWireRecorder Wire(Ports);
        TClock::time_point Now{};
        Wire.Start(Now);
        std::string Error;
        if (!Wire.OpenVcd(Path, Error)) {
            State.SkipWithError(Error.c_str());
            return;
        }
        constexpr int Reads = 1200;
        for (int Read = 0; Read < Reads; ++Read) {
            Ports.SetButtons(static_cast<std::uint16_t>((Read / 10) & 0x0FFF));
            const auto Do = [&](bool Write, std::uint16_t Port, std::uint8_t Value) {
                if (Write)
                    Ports.Write(Port, Value);
                Wire.OnAccess({Write, Port, Write ? Value : Ports.Read(Port), Now});
                Now += AccessSpacing;
            };
            Do(true, Base, 0x02);
            for (int Button = 0; Button < 12; ++Button) {
                Do(true, Base, 0x01);
                Do(false, Base + 1, 0);
                Do(true, Base, 0x00);
            }
            Now += ReadPeriod;
        }
        Wire.Finish(Now, Error);
        const int Fd = open(Path.c_str(), O_RDONLY);
        const off_t Size = lseek(Fd, 0, SEEK_END);
        close(Fd);
        State.counters["bytesPerRead"] = static_cast<double>(Size) / Reads;
        State.counters["bytesPerMinuteAt20Hz"] = static_cast<double>(Size);
    }
    unlink(Path.c_str());
}

} // namespace

BENCHMARK(AccessCost<false>)->Name("access/picture only");
BENCHMARK(AccessCost<true>)->Name("access/picture and trace file");
BENCHMARK(BytesPerRead)->Name("trace/a minute at 20 Hz")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
