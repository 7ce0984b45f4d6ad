#include "BesideProgram.h"
#include "ButtonWindow.h"
#include "CommandWatcher.h"
#include "DirectAccess.h"
#include "DisplayCheck.h"
#include "FigureFeed.h"
#include "Tracer.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

// padloom-vpad: runs a program that drives a pad on a PC parallel port, unmodified, on a
// virtual pad instead of the hardware, and checks the pad protocol it sees.

namespace
{

constexpr int UsageError = 2;
// How often the JSON report is brought up to date while the program runs.
constexpr auto JsonInterval = std::chrono::milliseconds(250);
// How often the window's counts are brought up to date: as often as it shows them.
constexpr auto FiguresInterval = std::chrono::milliseconds(TButtonWindow::FiguresIntervalMs);

// Termination requests reach the program, which then ends on its own terms; the tool follows.
void ForwardSignal(int Signal)
{
    if (const pid_t Program = TTracer::Running.load())
        kill(Program, Signal);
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

std::optional<std::uint16_t> ParsePort(const QString& Text)
{
    bool Ok = false;
    QString Digits = Text.trimmed();
    if (Digits.startsWith("0x", Qt::CaseInsensitive))
        Digits = Digits.mid(2);
    const uint Port = Digits.toUInt(&Ok, 16);
    if (!Ok || !TParallelPorts::IsBase(static_cast<std::uint16_t>(Port)))
        return std::nullopt;
    return static_cast<std::uint16_t>(Port);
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
                  "PROGRAM's; closing it ends PROGRAM.");
    const QCommandLineOption JsonOption("json", "Write the protocol report as JSON to path.",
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

    if (Parser.isSet(WindowOption)) {
        std::string Why;
        if (!DisplayAvailable(Why))
            return Fail("--window: " + Why);
    }

    const auto PadBase = ParsePort(Parser.value(PortOption));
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
    TCommandWatcher Watcher(Buttons);
    if (Parser.isSet(CommandsOption)) {
        std::string Error;
        if (!Watcher.Start(Parser.value(CommandsOption).toStdString(), Error))
            return Fail("--commands: " + Error);
    }

    TParallelPorts Ports(*PadBase);
    TProtocolChecker Checker;
    TTracer Tracer(Ports, Checker, Buttons);
    const TTracer::TOptions Options{Command, Parser.isSet(RefuseOption)};
    ForwardTerminationSignals();

    int ExitStatus = 0;
    // The JSON report: rewritten now and then while the program runs, so that tests can follow
    // it, and once more, final, when it has ended.
    const std::string JsonPath = Parser.value(JsonOption).toStdString();
    const auto WriteJson = [&](bool Running) {
        const TTracer::TStats& Stats = Tracer.Stats();
        std::string RequestList = "[";
        for (const std::string& Request : Stats.Requests)
            RequestList += (RequestList.size() > 1 ? ", " : "") + JsonString(Request);
        RequestList += "]";
        char PerAccess[32];
        std::snprintf(PerAccess, sizeof PerAccess, "%.2f",
                      Stats.Emulated ? Stats.StopMicroseconds / Stats.Emulated : 0.0);
        const std::vector<std::string> Extra{
            "\"running\": " + std::string(Running ? "true" : "false"),
            "\"padPort\": " + std::to_string(*PadBase),
            "\"accessRefused\": " + std::string(Options.RefuseAccess ? "true" : "false"),
            "\"portRequests\": " + RequestList,
            "\"emulated\": " + std::to_string(Stats.Emulated),
            "\"tracerMicrosecondsPerAccess\": " + std::string(PerAccess),
            "\"faultsPassed\": " + std::to_string(Stats.FaultsPassed),
            "\"signalsPassed\": " + std::to_string(Stats.SignalsPassed),
            "\"exitStatus\": " + (Running ? std::string("null") : std::to_string(ExitStatus))};
        // Written beside and renamed over, so a reader never sees half a report.
        const std::string Partial = JsonPath + ".part";
        std::ofstream(Partial) << ReportJson(Checker.Report(), Extra);
        std::rename(Partial.c_str(), JsonPath.c_str());
    };
    // The window's live figures: each completed read at once, the counts now and then.
    TFigureFeed Figures;
    const bool Json = Parser.isSet(JsonOption);
    const bool Window = Parser.isSet(WindowOption);
    if (Json || Window) {
        TClock::time_point LastWritten{}, LastPublished{};
        Tracer.OnAccess = [&, LastWritten, LastPublished](TClock::time_point Now) mutable {
            if (Window) {
                Figures.Update(Checker.WellFormed(), Now);
                if (Now - LastPublished >= FiguresInterval) {
                    LastPublished = Now;
                    Figures.Publish(Checker.Report());
                }
            }
            if (Json && Now - LastWritten >= JsonInterval) {
                LastWritten = Now;
                WriteJson(true);
            }
        };
    }

    std::string Error;
    const auto Trace = [&] {
        Buttons.SetScript(Script, TClock::now());
        ExitStatus = Tracer.Run(Options, Error);
    };
    if (Window) {
        QApplication Application(argc, argv);
        // The window may be closed while the program goes on; the program's end ends the tool.
        Application.setQuitOnLastWindowClosed(false);
        TButtonWindow PadWindow(Buttons, Ports);
        PadWindow.Figures = [&] { return Figures.Latest(TClock::now()); };
        // Closing the window ends the program as a termination request would; the tool follows.
        PadWindow.OnClose = [] { ForwardSignal(SIGTERM); };
        ShowBesideProgram(PadWindow, [] { return TTracer::Running.load(); });
        // The tracer keeps its own thread: ptrace ties every call to the thread that started
        // the program, and the window must stay responsive while the program runs.
        std::thread Tracing([&] {
            Trace();
            QMetaObject::invokeMethod(
                &Application, [&] { Application.quit(); }, Qt::QueuedConnection);
        });
        Application.exec();
        Tracing.join();
    } else {
        Trace();
    }
    if (!Error.empty()) {
        std::fprintf(stderr, "padloom-vpad: cannot run %s: %s\n", Command[0].c_str(),
                     Error.c_str());
        return ExitStatus;
    }

    std::fprintf(stderr, "%s\n", SummaryLine(Checker.Report()).c_str());
    if (Parser.isSet(JsonOption))
        WriteJson(false);
    return ExitStatus;
}
