#include "BesideProgram.h"
#include "ButtonWindow.h"
#include "CommandWatcher.h"
#include "DirectAccess.h"
#include "DisplayCheck.h"
#include "Options.h"
#include "ProgramWindow.h"
#include "RecentReads.h"
#include "RunReporter.h"
#include "Tracer.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

// padloom-vpad: runs a program that drives a pad on a PC parallel port, unmodified, on a
// virtual pad instead of the hardware, and checks the pad protocol it sees.

namespace
{

constexpr int UsageError = 2;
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

int Fail(const std::string& Message)
{
    std::fprintf(stderr, "padloom-vpad: %s\n", Message.c_str());
    return UsageError;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList Arguments;
    for (int Index = 0; Index < argc; ++Index)
        Arguments << QString::fromLocal8Bit(argv[Index]);

    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        "Runs PROGRAM on a virtual game pad hanging on a virtual parallel port.");
    Parser.addHelpOption();
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption PortOption(
        "port", "Port the pad hangs on at the start: 378, 278 or 3BC.", "hex", "378");
    const QCommandLineOption RefuseOption("refuse-access",
                                          "Refuse the program's request for port access.");
    const QCommandLineOption ScriptOption(
        "script", "Timed presses, e.g. \"200:+A,400:-A\" (ms after start).", "script");
    const QCommandLineOption CommandsOption(
        "commands", "File or named pipe to watch for \"press A\" / \"release A\" lines.", "path");
    const QCommandLineOption WindowOption(
        "window", "Show the pad's buttons, its port and live figures in a window beside "
                  "PROGRAM's. While it has the focus the keys hold buttons (arrows, A B X Y L "
                  "R, Space = Select, Enter = Start), Esc releases all and P moves the pad to "
                  "the next port. Closing it closes PROGRAM.");
    const QCommandLineOption JsonOption(
        "json",
        "Write the protocol report as JSON to path: a plain file all along the run, anything "
        "else (a device, a pipe, a symlink, /dev/stdout) once, at the end.",
        "path");
    const QCommandLineOption CheckOption(
        "check-direct", "Only tell (exit 0 or 1) whether PROGRAM could reach the ports itself.");
    Parser.addOptions({PortOption, RefuseOption, ScriptOption, CommandsOption, WindowOption,
                       JsonOption, CheckOption});
    Parser.addPositionalArgument("program", "The program and its arguments.", "PROGRAM [ARG...]");
    if (!Parser.parse(Arguments))
        return Fail(Parser.errorText().toStdString());
    if (Parser.isSet("help")) {
        // Without an application object Qt cannot know the tool's name.
        std::fputs(qPrintable(Parser.helpText().replace("<executable_name>", "padloom-vpad")),
                   stdout);
        return 0;
    }
    std::vector<std::string> Command;
    for (const QString& Argument : Parser.positionalArguments())
        Command.push_back(Argument.toStdString());
    if (Command.empty())
        return Fail("no program given (see --help)");

    if (Parser.isSet(CheckOption)) {
        std::string Why;
        const bool Direct = DirectPortAccess(Command[0], Why);
        if (!Direct)
            std::fprintf(stderr, "%s\n", Why.c_str());
        return Direct ? 0 : 1;
    }

    const bool Window = Parser.isSet(WindowOption);
    if (std::string Why; Window && !DisplayAvailable(Why))
        return Fail("--window: " + Why);

    const auto PadBase = ParsePort(Parser.value(PortOption).toStdString());
    if (!PadBase)
        return Fail("--port must be 378, 278 or 3BC");
    TButtonSource Buttons;
    std::vector<TButtonEvent> Script;
    if (Parser.isSet(ScriptOption)) {
        std::string Error;
        auto Parsed = ParseScript(Parser.value(ScriptOption).toStdString(), Error);
        if (!Parsed)
            return Fail("--script: " + Error);
        Script = std::move(*Parsed);
    }
    TParallelPorts Ports(*PadBase);
    TProtocolChecker Checker;
    TTracer Tracer(Ports, Checker, Buttons);
    const TTracer::TOptions Options{Command, Parser.isSet(RefuseOption)};
    TRunReporter Reporter(Checker, Tracer.Stats(), {*PadBase, Options.RefuseAccess});
    if (Parser.isSet(JsonOption)) {
        std::string Error;
        if (!Reporter.OpenJson(Parser.value(JsonOption).toStdString(), Error))
            return Fail("--json: " + Error);
    }
    TCommandWatcher Watcher(Buttons);
    if (Parser.isSet(CommandsOption)) {
        std::string Error;
        if (!Watcher.Start(Parser.value(CommandsOption).toStdString(), Error))
            return Fail("--commands: " + Error);
    }
    // The window's rate and interval follow the last few seconds' reads, each seen as it ends.
    TRecentReads Recent;
    Tracer.OnAccess = [&, Window](TClock::time_point Now) {
        Reporter.OnAccess(Now);
        if (Window)
            Recent.Update(Checker.WellFormed(), Now);
    };
    ForwardTerminationSignals();

    int ExitStatus = 0;
    std::string Error;
    const auto Trace = [&] {
        Buttons.SetScript(Script, TClock::now());
        ExitStatus = Tracer.Run(Options, Error);
    };
    // The summary, the final report and the tool's exit status, once the program has ended.
    const auto Finish = [&]() -> int {
        if (!Error.empty()) {
            std::fprintf(stderr, "padloom-vpad: cannot run %s: %s\n", Command[0].c_str(),
                         Error.c_str());
            return ExitStatus;
        }
        const TRunEnd End{ExitStatus, Tracer.Stats().EndSignal};
        std::fprintf(stderr, "%s\n", SummaryLine(Checker.Report()).c_str());
        if (const std::string Line = EndLine(End); !Line.empty())
            std::fprintf(stderr, "%s\n", Line.c_str());
        std::string ReportError;
        if (!Reporter.Finish(End, ReportError)) {
            std::fprintf(stderr, "padloom-vpad: cannot write the report: %s\n",
                         ReportError.c_str());
            return ExitStatus ? ExitStatus : ReportLost;
        }
        return ExitStatus;
    };
    if (Window) {
        QApplication Application(argc, argv);
        // The window may be closed while the program goes on; the program's end ends the tool.
        Application.setQuitOnLastWindowClosed(false);
        TButtonWindow PadWindow(Buttons, Ports);
        PadWindow.Figures = [&] { return Recent.Over(Reporter.Figures(), TClock::now()); };
        // Closing the window asks the program to close as its own close box does; the tool
        // follows it. Where its window cannot be asked, a termination request ends it.
        PadWindow.OnClose = [] {
            const pid_t Program = TTracer::Running.load();
            if (!Program)
                return;
            auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (!X || !RequestProcessWindowClose(X->connection(), Program))
                kill(Program, SIGTERM);
        };
        ShowBesideProgram(PadWindow, [] { return TTracer::Running.load(); });
        // The tracer keeps its own thread: ptrace ties every call to the thread that started
        // the program, and the window must stay responsive while the program runs.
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
    } else {
        Trace();
    }
    return Finish();
}
