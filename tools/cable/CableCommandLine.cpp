/*
 * Parses padloom-cable's command line with QCommandLineParser into a TCableCommandLine.
 * ReadCableCommandLine returns nullopt when the caller should carry on with Line filled. Otherwise
 * it returns an exit status: 0 after printing help, or 2 after CableUsageError has printed the
 * problem. Everything from the first positional argument on is taken as the command to run.
 */
#include "CableCommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace
{

// Exit status for command-line errors, returned by CableUsageError.
constexpr int UsageErrorStatus = 2;

// Returns nullopt when the option is absent, so an absent option differs from one given with an
// empty value.
std::optional<std::string> ValueOf(const QCommandLineParser& Parser,
                                   const QCommandLineOption& Option)
{
    if (!Parser.isSet(Option))
        return std::nullopt;
    return Parser.value(Option).toStdString();
}

} // namespace

int CableUsageError(const std::string& Message)
{
    // The message goes to stderr, prefixed with the program name.
    std::fprintf(stderr, "padloom-cable: %s\n", Message.c_str());
    return UsageErrorStatus;
}

std::optional<int> ReadCableCommandLine(int argc, char* argv[], TCableCommandLine& Line)
{
    QStringList Arguments;
    // argv[0] is kept, because QCommandLineParser::parse treats the first element as the program
    // name.
    for (int Index = 0; Index < argc; ++Index)
        Arguments << QString::fromLocal8Bit(argv[Index]);

    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        "Serves the files 378, 278 and 3bc in DIR as parallel ports for QEMU's hardware mode, "
        "and one for a card's port with --card, with the virtual game pad on one of them, and "
        "runs COMMAND beside them.");
    Parser.addHelpOption();
    // Options after the first positional argument belong to COMMAND. For example, in "--dir d qemu
    // -m 64", the "-m 64" goes to qemu.
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption DirOption("dir", "Folder to serve the port files in.", "path");
    const QCommandLineOption PadOption(
        "pad", "Port the pad hangs on at the start: 378, 278, 3BC or the card's.", "hex", "378");
    const QCommandLineOption CardOption(
        "card",
        "Serve a card's port too, at this base in hexadecimal (e.g. D010), in a file of that "
        "name in small letters (d010).",
        "hex");
    const QCommandLineOption CommandsOption(
        "commands",
        "File or named pipe to watch for \"press A\", \"release A\", \"begin\" (what follows is "
        "the program's) and \"move 278\" lines (\"move D010\" to the card).",
        "path");
    const QCommandLineOption JsonOption(
        "json", "Write the protocol report as JSON to path, as padloom-vpad does.", "path");
    const QCommandLineOption LogOption(
        "log", "Append one line per access to path: microseconds, port, W or R, value.", "path");
    Parser.addOptions({DirOption, PadOption, CardOption, CommandsOption, JsonOption, LogOption});
    Parser.addPositionalArgument("command", "The command and its arguments.", "COMMAND [ARG...]");
    if (!Parser.parse(Arguments))
        return CableUsageError(Parser.errorText().toStdString());
    if (Parser.isSet("help") || Parser.isSet("help-all")) {
        // Without an application object Qt cannot know the program's name.
        std::fputs(qPrintable(Parser.helpText().replace("<executable_name>", "padloom-cable")),
                   stdout);
        return 0;
    }
    for (const QString& Argument : Parser.positionalArguments())
        Line.Command.push_back(Argument.toStdString());
    if (Line.Command.empty())
        return CableUsageError("no command given (see --help)");
    // Line is filled in steps, so Command is already set when this error returns. Line is complete
    // only when nullopt comes back.
    if (!Parser.isSet(DirOption) || Parser.value(DirOption).isEmpty())
        return CableUsageError("--dir is required");
    Line.Dir = Parser.value(DirOption).toStdString();
    // Pad is taken as given, defaulting to 378, and is not checked against the served ports here.
    Line.Pad = Parser.value(PadOption).toStdString();
    Line.Card = ValueOf(Parser, CardOption);
    Line.Commands = ValueOf(Parser, CommandsOption);
    Line.Json = ValueOf(Parser, JsonOption);
    Line.Log = ValueOf(Parser, LogOption);
    return std::nullopt;
}
