#include "BesideProgram.h"
#include "ButtonWindow.h"
#include "CommandWatcher.h"
#include "DirectAccess.h"
#include "DisplayCheck.h"
#include "ProgramWindow.h"
#include "RecentReads.h"
#include "RunReporter.h"
#include "ToolCommandLine.h"
#include "Tracer.h"
#include "WireRecorder.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// padloom-vpad: runs a program that drives a pad on a PC parallel port, unmodified, on a
// virtual pad instead of the hardware, and checks the pad protocol it sees.

namespace
{

// The tool's status when the program succeeded but its report could not be written.
constexpr int ReportLost = 1;

// Termination requests reach the program, which then ends on its own terms; the tool follows.
// With no program running, the tool itself ends as the signal asks.
void ForwardSignal(int Signal)
{
    if (const pid_t Program = TTracer::Running.load()) {
        kill(Program, Signal);
        return;
    }
    signal(Signal, SIG_DFL);
    raise(Signal);
}

void ForwardTerminationSignals()
{
    struct sigaction Action = {};
    Action.sa_handler = ForwardSignal;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(Signal, &Action, nullptr);
}

// The end of the run, when the window system calls exit() on losing its display.
std::function<void()> EndOfRun;

void EndRunAtExit()
{
    if (const auto End = std::exchange(EndOfRun, nullptr))
        End();
}

int CheckDirect(const std::string& Program)
{
    std::string Why;
    const bool Direct = DirectPortAccess(Program, Why);
    if (!Direct)
        std::fprintf(stderr, "%s\n", Why.c_str());
    return Direct ? 0 : 1;
}

// What --script asks for, or nothing, with Error set, when it is malformed.
std::optional<std::vector<TButtonEvent>> ScriptOf(const TToolCommandLine& Line, std::string& Error)
{
    if (!Line.Script)
        return std::vector<TButtonEvent>{};
    return ParseScript(*Line.Script, Error);
}

// Closing the pad's window asks the program to close as its own close box does, a box it has
// open first; the tool follows it. Where its window cannot be asked, or it is still running
// some time after, a termination request ends it.
void CloseProgram(QObject& Context)
{
    constexpr int AskEveryMs = 200;
    constexpr int PatienceMs = 5000;
    auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    auto* Asking = new QTimer(&Context);
    auto Waited = std::make_shared<int>(0);
    const auto Ask = [X, Asking, Waited] {
        const pid_t Program = TTracer::Running.load();
        bool Done = !Program;
        if (Program) {
            // Once its windows are gone the program is on its way out: it is given time.
            const bool Asked = X && RequestProcessWindowClose(X->connection(), Program);
            if ((!Asked && *Waited == 0) || *Waited >= PatienceMs) {
                kill(Program, SIGTERM);
                Done = true;
            }
        }
        *Waited += AskEveryMs;
        if (Done) {
            Asking->stop();
            Asking->deleteLater();
        }
    };
    QObject::connect(Asking, &QTimer::timeout, &Context, Ask);
    Asking->start(AskEveryMs);
    Ask();
}

// Shows the button window while Trace runs the program on a thread of its own; returns once
// the program has ended. Finish ends the run should the display be lost on the way.
void RunWithWindow(int argc, char* argv[], TVirtualBus& Bus, const TRunReporter& Reporter,
                   const TRecentReads& Recent, TWireRecorder& Wire,
                   const std::function<void()>& Trace, const std::function<int()>& Finish)
{
    QApplication Application(argc, argv);
    // The window may be closed while the program goes on; the program's end ends the tool.
    Application.setQuitOnLastWindowClosed(false);
    TButtonWindow PadWindow(Bus.Buttons(), Bus.Ports());
    PadWindow.Figures = [&] { return Recent.Over(Reporter.Figures(), TClock::now()); };
    PadWindow.LastRead = [&] { return Wire.Capture().Last(); };
    PadWindow.OnClose = [&Application] { CloseProgram(Application); };
    ShowBesideProgram(PadWindow, [] { return TTracer::Running.load(); });
    // The tracer keeps its own thread: ptrace ties every call to the thread that started the
    // program, and the window must stay responsive while the program runs.
    std::thread Tracing([&] {
        Trace();
        QMetaObject::invokeMethod(
            &Application, [&] { Application.quit(); }, Qt::QueuedConnection);
    });
    // Losing the display makes the window system exit() at once; the run still ends as the
    // program does, with its report and its status.
    EndOfRun = [&] {
        Tracing.join();
        std::fflush(stdout);
        _exit(Finish());
    };
    std::atexit(EndRunAtExit);
    Application.exec();
    EndOfRun = nullptr;
    Tracing.join();
}

} // namespace

int main(int argc, char* argv[])
{
    TToolCommandLine Line;
    if (const auto Done = ReadToolCommandLine(argc, argv, Line))
        return *Done;
    if (Line.CheckDirect)
        return CheckDirect(Line.Command[0]);
    if (Line.Window && PreferXWayland())
        std::fputs("padloom-vpad: a Wayland session: both windows run through XWayland, where the "
                   "pad's window can be placed beside the program's\n",
                   stderr);
    else if (Line.Window && OnWayland())
        std::fputs("padloom-vpad: on Wayland the compositor places both windows, and may put the "
                   "pad's over the program's: drag it aside by its title bar\n",
                   stderr);
    if (std::string Why; Line.Window && !DisplayAvailable(Why))
        return UsageError("--window: " + Why);
    const auto PadBase = ParsePort(Line.Port);
    if (!PadBase)
        return UsageError("--port must be 378, 278, 3BC or a card's base in hexadecimal, e.g. "
                          "D010, its registers clear of the standard ports'");
    std::string Error;
    const auto Script = ScriptOf(Line, Error);
    if (!Script)
        return UsageError("--script: " + Error);

    TVirtualBus Bus(*PadBase);
    TTracer Tracer(Bus);
    // A port that is not standard is a card's, which the program finds in the kernel's list.
    std::optional<std::uint16_t> Card;
    if (!TParallelPorts().IsBase(*PadBase))
        Card = *PadBase;
    const TTracer::TOptions Options{Line.Command, Line.RefuseAccess, Card};
    TRunReporter Reporter(Bus.Checker(), Tracer.Stats(), {*PadBase, Line.RefuseAccess});
    if (Line.Json && !Reporter.OpenJson(*Line.Json, Error))
        return UsageError("--json: " + Error);
    TWireRecorder Wire(Bus.Ports());
    if (Line.Vcd && !Wire.OpenVcd(*Line.Vcd, Error))
        return UsageError("--vcd: " + Error);
    TCommandWatcher Watcher(Bus.Buttons());
    if (Line.Commands && !Watcher.Start(*Line.Commands, Error))
        return UsageError("--commands: " + Error);
    // The window's rate and interval follow the last few seconds' reads, each seen as it ends.
    TRecentReads Recent;
    Tracer.OnAccess = [&, Window = Line.Window](TClock::time_point Now) {
        Reporter.OnAccess(Now);
        if (Window)
            Recent.Update(Bus.Checker().WellFormed(), Now);
    };
    // The VCD file and the window's picture see every byte the program moves on the bus.
    Bus.ObserveBytes([&](const TByteAccess& Byte) { Wire.OnAccess(Byte); });
    ForwardTerminationSignals();

    int ExitStatus = 0;
    std::string RunError;
    const auto Trace = [&] {
        // Scripts and the capture count from the same moment.
        const TClock::time_point Start = TClock::now();
        Bus.Buttons().SetScript(*Script, Start);
        Wire.Start(Start);
        ExitStatus = Tracer.Run(Options, RunError);
    };
    // The summary, the final report and the tool's exit status, once the program has ended.
    const auto Finish = [&]() -> int {
        if (!RunError.empty()) {
            std::fprintf(stderr, "padloom-vpad: cannot run %s: %s\n", Line.Command[0].c_str(),
                         RunError.c_str());
            return ExitStatus;
        }
        const TRunEnd End{ExitStatus, Tracer.Stats().EndSignal};
        std::fprintf(stderr, "%s\n", SummaryLine(Bus.Checker().Report()).c_str());
        if (const std::string Ended = EndLine(End); !Ended.empty())
            std::fprintf(stderr, "%s\n", Ended.c_str());
        std::string ReportError;
        if (!Wire.Finish(TClock::now(), ReportError)) {
            std::fprintf(stderr, "padloom-vpad: cannot write the trace: %s\n", ReportError.c_str());
            return ExitStatus ? ExitStatus : ReportLost;
        }
        if (!Reporter.Finish(End, ReportError)) {
            std::fprintf(stderr, "padloom-vpad: cannot write the report: %s\n",
                         ReportError.c_str());
            return ExitStatus ? ExitStatus : ReportLost;
        }
        return ExitStatus;
    };
    if (Line.Window)
        RunWithWindow(argc, argv, Bus, Reporter, Recent, Wire, Trace, Finish);
    else
        Trace();
    return Finish();
}
