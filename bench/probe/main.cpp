#include "about.h"
#include "AllocationCount.h"
#include "Application.h"
#include "Changes.h"
#include "padloom.h"
#include "Panel.h"
#include "Probe.h"
#include "ProbeReader.h"
#include "SimPort.h"
#include "Timer.h"

#include <valgrind/callgrind.h>

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

// padloom-probe: Padloom's own windows and poll on the simulated port, with the measurements
// that need to see inside the window's process. Each run prints one line of name=value pairs.
// tick and idle poll in this one process; latency and endurance through a port reader of its
// own, split off and locked down as the launcher's, which reads the simulated port in its
// process.
//
//   padloom-probe tick [--ticks N] [--via handler|signal]   (run it under callgrind)
//   padloom-probe idle --hz H --seconds S
//   padloom-probe latency --hz H --changes N [--seed S]
//   padloom-probe endurance --hz H --seconds S [--seed S] [--sample S]

namespace
{

std::map<std::string, std::string> Options(int Argc, char** Argv)
{
    std::map<std::string, std::string> Result;
    for (int Index = 2; Index + 1 < Argc; Index += 2)
        if (std::strncmp(Argv[Index], "--", 2) == 0)
            Result[Argv[Index] + 2] = Argv[Index + 1];
    return Result;
}

long Number(const std::map<std::string, std::string>& Given, const char* Name, long Default)
{
    const auto Found = Given.find(Name);
    return Found == Given.end() ? Default : std::strtol(Found->second.c_str(), nullptr, 10);
}

void Out(const char* Format, ...) __attribute__((format(printf, 1, 2)));
void Out(const char* Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    std::vprintf(Format, Arguments);
    va_end(Arguments);
    std::fflush(stdout);
}

// N ticks with nothing changing on the pad: the held buttons have been shown already, so
// ShowPadState finds every tile as it should be.
int Tick(const std::map<std::string, std::string>& Given)
{
    const long Ticks = Number(Given, "ticks", 1000);
    const bool ViaSignal = Given.count("via") && Given.at("via") == "signal";
    HoldButtons(1u << pbA | 1u << pbUp);
    Wait(300);
    TTileWatch Paints;
    const long AllocationsBefore = AllocationsOnThisThread();
    CALLGRIND_START_INSTRUMENTATION;
    if (ViaSignal) {
        // The whole handler road of a tick: the timer's signal, the form's connection, the
        // error guard and the handler.
        for (long Index = 0; Index < Ticks; ++Index)
            emit FormControl->TimerJoy->OnTimer();
    } else {
        for (long Index = 0; Index < Ticks; ++Index)
            FormControl->TimerJoyTimer();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    const long Allocations = AllocationsOnThisThread() - AllocationsBefore;
    // Repaints are posted, not done at once: let the loop run them if any were asked for.
    Wait(300);
    Out("tick via=%s ticks=%ld allocations=%ld tile_paints=%ld pressed_shown=%d\n",
        ViaSignal ? "signal" : "handler", Ticks, Allocations, Paints.TotalPaints(),
        FormControl->Btn_A->BevelOuter() == TPanel::bvLowered &&
            FormControl->Up->BevelOuter() == TPanel::bvLowered);
    return 0;
}

int Idle(const std::map<std::string, std::string>& Given)
{
    const int Hertz = static_cast<int>(Number(Given, "hz", 20));
    const long Seconds = Number(Given, "seconds", 60);
    SetRate(Hertz);
    TTickWatch Ticks;
    TTileWatch Paints;
    Wait(1000);
    const long TicksBefore = Ticks.Ticks;
    const long AllocationsBefore = AllocationsOnThisThread();
    const double ProcessorBefore = ProcessorSeconds();
    const auto Start = TProbeClock::now();
    // Under callgrind the dump holds the measured interval only; elsewhere these do nothing.
    CALLGRIND_ZERO_STATS;
    Wait(static_cast<int>(Seconds * 1000));
    CALLGRIND_DUMP_STATS_AT("idle");
    const double Wall = std::chrono::duration<double>(TProbeClock::now() - Start).count();
    const double Processor = ProcessorSeconds() - ProcessorBefore;
    Out("idle hz=%d seconds=%.1f ticks=%ld cpu_percent=%.3f cpu_ms_per_s=%.3f "
        "allocations=%ld tile_paints=%ld\n",
        Hertz, Wall, Ticks.Ticks - TicksBefore, 100.0 * Processor / Wall, 1000.0 * Processor / Wall,
        AllocationsOnThisThread() - AllocationsBefore, Paints.TotalPaints());
    return 0;
}

int Latency(const std::map<std::string, std::string>& Given)
{
    const int Hertz = static_cast<int>(Number(Given, "hz", 20));
    const long Wanted = Number(Given, "changes", 300);
    SetRate(Hertz);
    TTickWatch Ticks;
    Wait(500);
    Ticks.Keep = true;
    TChangeRun Run(Hertz, static_cast<unsigned>(Number(Given, "seed", 1)));
    Run.Start();
    while (Run.Changes < Wanted)
        Wait(1);
    Run.Pause();
    Wait(1000 / Hertz * 3);
    Run.Stop();
    std::vector<double> Intervals;
    for (std::size_t Index = 1; Index < Ticks.Times.size(); ++Index)
        Intervals.push_back(
            std::chrono::duration<double, std::milli>(Ticks.Times[Index] - Ticks.Times[Index - 1])
                .count());
    Out("latency hz=%d changes=%ld shown=%ld late=%ld lost=%ld median_ms=%.2f p99_ms=%.2f "
        "max_ms=%.2f other_tile_paints=%ld longest_tick_gap_ms=%.1f tick_median_ms=%.2f "
        "tick_p90_ms=%.2f\n",
        Hertz, Run.Changes, Run.Shown, Run.Late, Run.Lost, Run.LatencyAt(0.5), Run.LatencyAt(0.99),
        Run.LatencyAt(1.0), Run.OtherPaints, Run.LongestTickGapMs, Percentile(Intervals, 0.5),
        Percentile(Intervals, 0.9));
    return Run.Lost == 0 ? 0 : 1;
}

int Endurance(const std::map<std::string, std::string>& Given)
{
    const int Hertz = static_cast<int>(Number(Given, "hz", 99));
    const long Seconds = Number(Given, "seconds", 1800);
    const long Sample = Number(Given, "sample", 30);
    SetRate(Hertz);
    TProtocolWatch Protocol;
    TChangeRun Run(Hertz, static_cast<unsigned>(Number(Given, "seed", 1)));
    Run.Start();
    const auto Start = TProbeClock::now();
    const long FirstKiB = ResidentKiB();
    const long ReaderFirstKiB = ResidentKiB(ProbeReaderPid());
    long PeakKiB = FirstKiB;
    long WarmKiB = -1;
    for (long Elapsed = 0; Elapsed < Seconds; Elapsed += Sample) {
        Wait(static_cast<int>(std::min(Sample, Seconds - Elapsed) * 1000));
        const long Now = ResidentKiB();
        PeakKiB = std::max(PeakKiB, Now);
        if (WarmKiB < 0)
            WarmKiB = Now;
        const double At = std::chrono::duration<double>(TProbeClock::now() - Start).count();
        Out("sample t=%.0f rss_kib=%ld reads=%ld malformed=%ld changes=%ld shown=%ld late=%ld "
            "lost=%ld longest_tick_gap_ms=%.1f\n",
            At, Now, Protocol.Reads(), Protocol.Malformed(), Run.Changes, Run.Shown, Run.Late,
            Run.Lost, Run.LongestTickGapMs);
    }
    Run.Pause();
    Wait(1000 / Hertz * 3);
    Run.Stop();
    const long LastKiB = ResidentKiB();
    Out("endurance hz=%d seconds=%ld reader_pid=%d rss_first_kib=%ld "
        "rss_after_first_sample_kib=%ld rss_last_kib=%ld rss_peak_kib=%ld growth_percent=%.2f "
        "reader_rss_first_kib=%ld reader_rss_last_kib=%ld reads=%ld malformed=%ld "
        "changes=%ld shown=%ld late=%ld lost=%ld longest_tick_gap_ms=%.1f "
        "latency_median_ms=%.2f latency_p99_ms=%.2f\n",
        Hertz, Seconds, static_cast<int>(ProbeReaderPid()), FirstKiB, WarmKiB, LastKiB, PeakKiB,
        100.0 * (LastKiB - WarmKiB) / WarmKiB, ReaderFirstKiB, ResidentKiB(ProbeReaderPid()),
        Protocol.Reads(), Protocol.Malformed(), Run.Changes, Run.Shown, Run.Late, Run.Lost,
        Run.LongestTickGapMs, Run.LatencyAt(0.5), Run.LatencyAt(0.99));
    // Every read judged, and some made: a reader that stopped reading would judge none.
    return Protocol.Malformed() == 0 && Protocol.Reads() > 0 && Run.Lost == 0 ? 0 : 1;
}

} // namespace

int main(int Argc, char** Argv)
{
    const std::map<std::string, std::function<int(const std::map<std::string, std::string>&)>>
        Modes{{"tick", Tick}, {"idle", Idle}, {"latency", Latency}, {"endurance", Endurance}};
    if (Argc < 2 || !Modes.count(Argv[1])) {
        std::fputs("usage: padloom-probe tick|idle|latency|endurance [--name value]...\n", stderr);
        return 2;
    }
    const auto Given = Options(Argc, Argv);
    TSimulatedPort::Instance().Recording = false;
    // The reader is split off before the application starts, as the launcher does it.
    const std::string Mode = Argv[1];
    if (Mode == "latency" || Mode == "endurance") {
        std::string Refusal;
        if (!StartProbeReader(Refusal)) {
            std::fprintf(stderr, "padloom-probe: no port reader: %s\n", Refusal.c_str());
            return 1;
        }
    }

    // The program's own start-up steps, on the simulated port.
    int QtArgc = 1;
    TApplication Application(QtArgc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    int Status = 0;
    QTimer::singleShot(0, FormControl, [&] {
        if (!WaitForMainWindow()) {
            std::fputs("padloom-probe: the main window was never exposed\n", stderr);
            Status = 1;
        } else {
            Status = Modes.at(Argv[1])(Given);
        }
        FormControl->close();
    });
    Application.Run();
    return Status;
}
