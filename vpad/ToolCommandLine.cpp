/*
 * Parses the virtual pad tool's command line into a TToolCommandLine using Qt's parser.
 * ReadToolCommandLine returns an exit status when the tool should stop at once: 0 after help or
 * version, 2 on a usage error. It returns nothing when the run should go on, with Line filled in.
 */
#include "ToolCommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace
{

// The exit status for a malformed command line.
constexpr int UsageErrorStatus = 2;

// The option's value, or nothing when it was not given, so an empty value stays distinct from a
// missing option.
std::optional<std::string> ValueOf(const QCommandLineParser& Parser,
                                   const QCommandLineOption& Option)
{
    if (!Parser.isSet(Option))
        return std::nullopt;
    return Parser.value(Option).toStdString();
}

} // namespace

int UsageError(const std::string& Message)
{
    std::fprintf(stderr, "padloom-vpad: %s\n", Message.c_str());
    return UsageErrorStatus;
}

std::optional<int> ReadToolCommandLine(int argc, char* argv[], TToolCommandLine& Line)
{
    QStringList Arguments;
    // The parser works on QStrings, so each argument is decoded with the local encoding, argv[0]
    // included, since parse takes the first entry as the program's name.
    for (int Index = 0; Index < argc; ++Index)
        Arguments << QString::fromLocal8Bit(argv[Index]);

    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        "Runs PROGRAM on a virtual game pad hanging on a virtual parallel port.");
    Parser.addHelpOption();
    Parser.addVersionOption();
    // Every option after the first positional argument belongs to PROGRAM: in "padloom-vpad
    // --window prog --port 278", the --port goes to prog.
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption PortOption(
        "port",
        "Port the pad hangs on at the start: 378, 278, 3BC, or a card's base in hexadecimal "
        "(e.g. D010), played as a fourth port after the three.",
        "hex", "378");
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
    const QCommandLineOption VcdOption(
        "vcd",
        "Write the ports' wires as a Value Change Dump to path, for logic-analyser software: "
        "a plain file once the run has ended, anything else as the run goes.",
        "path");
    const QCommandLineOption CheckOption(
        "check-direct", "Only tell (exit 0 or 1) whether PROGRAM could reach the ports itself.");
    Parser.addOptions({PortOption, RefuseOption, ScriptOption, CommandsOption, WindowOption,
                       JsonOption, VcdOption, CheckOption});
    Parser.addPositionalArgument("program", "The program and its arguments.", "PROGRAM [ARG...]");
    // parse, unlike process, reports errors instead of exiting, so the tool chooses its own
    // message and status.
    if (!Parser.parse(Arguments))
        return UsageError(Parser.errorText().toStdString());
    // The tool takes none of Qt's own options, so --help-all has nothing to add to --help.
    if (Parser.isSet("help") || Parser.isSet("help-all")) {
        // Without an application object Qt cannot know the tool's name.
        std::fputs(qPrintable(Parser.helpText().replace("<executable_name>", "padloom-vpad")),
                   stdout);
        return 0;
    }
    if (Parser.isSet("version")) {
        // The version is fixed when the tool is built, by the PADLOOM_VERSION macro.
        std::printf("padloom-vpad %s\n", PADLOOM_VERSION);
        return 0;
    }
    // PROGRAM and its arguments, in the order given.
    for (const QString& Argument : Parser.positionalArguments())
        Line.Command.push_back(Argument.toStdString());
    // Without a program there is nothing to run, so this is a usage error with status 2.
    if (Line.Command.empty())
        return UsageError("no program given (see --help)");
    // Kept as text here; turning it into a port is left to the caller.
    Line.Port = Parser.value(PortOption).toStdString();
    Line.RefuseAccess = Parser.isSet(RefuseOption);
    Line.Script = ValueOf(Parser, ScriptOption);
    Line.Commands = ValueOf(Parser, CommandsOption);
    Line.Json = ValueOf(Parser, JsonOption);
    Line.Vcd = ValueOf(Parser, VcdOption);
    Line.Window = Parser.isSet(WindowOption);
    Line.CheckDirect = Parser.isSet(CheckOption);
    // Nothing tells the caller to go on with the run.
    return std::nullopt;
}
