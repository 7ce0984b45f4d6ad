// The guest's probe: Padloom's own window program, started by the probe's launcher as padloom's
// is, watched from inside while its poll timer runs. Prints what it saw as key=value lines and
// exits.
#include "about.h"
#include "Application.h"
#include "Attempts.h"
#include "ComboBox.h"
#include "ErrorBoxWatch.h"
#include "padloom.h"
#include "PollWatch.h"
#include "PortReaderChannel.h"
#include "PortScan.h"
#include "ProcStatus.h"
#include "ReaderProcess.h"
#include "WindowHandOff.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

void Print(const char* Key, const std::string& Value)
{
    std::printf("%s=%s\n", Key, Value.c_str());
}

// The window process's fields as they are; the reader's after Prefix.
void PrintProcessState(const std::string& Process, const std::string& Prefix)
{
    for (const char* Field : {"Uid", "Gid", "Groups", "CapInh", "CapPrm", "CapEff", "CapBnd",
                              "CapAmb", "NoNewPrivs", "Seccomp"})
        Print((Prefix + Field).c_str(), ProcStatusField(Field, Process));
}

// The names of the variables left that steer the loader or Qt.
void PrintSteeringEnvironment()
{
    std::string Names;
    for (char** Entry = environ; *Entry; ++Entry) {
        const std::string Variable = *Entry;
        if (Variable.rfind("QT_", 0) == 0 || Variable.rfind("LD_", 0) == 0)
            Names += (Names.empty() ? "" : ",") + Variable.substr(0, Variable.find('='));
    }
    Print("environment", Names.empty() ? "none" : Names);
}

void PrintPolls()
{
    const TPollRecord& Record = Polls();
    Print("polls_succeeded", std::to_string(Record.Succeeded));
    Print("polls_refused", std::to_string(Record.Refused));
    Print("polls_all_released", std::to_string(Record.AllReleased));
    char Rate[32];
    std::snprintf(Rate, sizeof Rate, "%.2f", PollRate(Record));
    Print("poll_rate", Rate);
}

void PrintErrorBoxes(const TErrorBoxWatch& Boxes)
{
    Print("error_boxes", std::to_string(Boxes.Shown().size()));
    for (const QString& Text : Boxes.Shown())
        Print("error_text", Text.toStdString());
}

// Everything is looked at while the program runs: its poll timer and windows are live.
void Observe(const TErrorBoxWatch& Boxes, pid_t Reader)
{
    PrintProcessState("self", "");
    PrintProcessState(std::to_string(Reader), "reader_");
    PrintSteeringEnvironment();
    const auto ScanStart = std::chrono::steady_clock::now();
    Print("readable", PortList(ReadablePorts()));
    const std::chrono::duration<double> Scan = std::chrono::steady_clock::now() - ScanStart;
    Print("scan_seconds", std::to_string(Scan.count()));
    PrintPolls();
    PrintErrorBoxes(Boxes);
    Print("execve", ExecveOutcome());
    Print("execveat", ExecveatOutcome());
    Print("ioperm", IopermOutcome());
    Print("iopl", IoplOutcome());
    std::fflush(stdout);
}

// Asks the reader for each port PROBE_ASK names ("d010,e000"), as a window would that wanted
// it: "read", or "refused" and the reader's words.
void AskForPorts()
{
    const char* Asked = std::getenv("PROBE_ASK");
    std::string List = Asked ? Asked : "";
    for (std::size_t At = 0; At < List.size();) {
        std::size_t End = List.find(',', At);
        if (End == std::string::npos)
            End = List.size();
        const std::string Name = List.substr(At, End - At);
        At = End + 1;
        const auto Base = static_cast<std::uint16_t>(std::stoul(Name, nullptr, 16));
        try {
            AskPortReader(Base);
            Print(("ask_" + Name).c_str(), "read");
        } catch (const std::exception& Error) {
            Print(("ask_" + Name).c_str(), std::string("refused: ") + Error.what());
        }
    }
}

void PrintPortList()
{
    Print("port_list", FormControl->CBPort->items().join(',').toStdString());
}

} // namespace

int main(int Argc, char** Argv)
{
    // How long the program runs before it is looked at, in seconds.
    const char* Watch = std::getenv("PROBE_SECONDS");
    const int Seconds = Watch ? std::atoi(Watch) : 3;

    // The window program's own start-up.
    if (std::string Refusal; !StartWindowProgram(Refusal)) {
        std::fprintf(stderr, "padloom: %s; not starting\n", Refusal.c_str());
        return 1;
    }
    WatchPolls();
    const pid_t Reader = ReaderProcess();
    TApplication Application(Argc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    PrintPortList();
    AskForPorts();
    TErrorBoxWatch Boxes;
    QTimer::singleShot(Seconds * 1000, qApp, [&Boxes, Reader] {
        Observe(Boxes, Reader);
        QApplication::quit();
    });
    Application.Run();
    Print("ended", "normally");
    return 0;
}
