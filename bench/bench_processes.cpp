#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Padloom's two processes, the window process and the port reader, on the simulated port
// (padloom-sim, the launcher that becomes the window program), against the floor: a bare Qt
// window of the same size with an empty 10 ms timer (padloom-floor --tick 10). Start-up is exec to the first top-level window mapped, in wall time
// and in the processor time all the program's threads had used by then; peak memory is the
// kernel's peak resident set (VmHWM) summed over each program's processes; idle processor use
// is the scheduler's time for all their threads, Padloom polling at 99 Hz, once the port
// reader's wake-ups show that rate took. What a poll costs in use is Padloom's processor time
// beyond the floor's, both processes' together, divided by the polls. Each figure is the median
// of runs that alternate between the programs, so that a change in the machine's load falls on
// both. Runs on an X server of its own without a window manager, at the density the windows
// are designed for.
//
// The port reader is a fork of the launcher, which then becomes the window program: the few
// pages it still shares with the window process count in both peak resident sets, so the sum
// counts them twice. The machine holds them once: the figures that
// count them once are the window process's peak plus the reader's private pages, and the
// proportional set sizes (a shared page split among its sharers) after the hold. The second
// process's own idle cost is shown by a second floor, the bare window whose every tick sends a
// child a request of the reader's size and waits for a reply of its size (--echo).

namespace
{

using TClock = std::chrono::steady_clock;

// How long a program may take to map its first window, in milliseconds.
constexpr int MapPatienceMs = 20000;
// How long a program runs after its window is mapped before its peak memory is read, in ms.
constexpr int HoldMs = 1000;
// The poll rate set for the idle figure, in hertz, and the floor's timer period to match, in ms.
constexpr const char* PollHz = "99";
constexpr const char* FloorTickMs = "10";
// Polls a second at that rate: one every 10 ms, the period in whole milliseconds.
constexpr double PollsPerSecond = 100;
// The port reader is woken at least once a poll; fewer wake-ups than this a second, and the rate
// set did not take (the start rate, 20 Hz, wakes it 20 times).
constexpr double LeastReaderRuns = 80;

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t Half = Values.size() / 2;
    return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

// Starts Program with Arguments; as root, Padloom goes back to nobody as under sudo.
pid_t Start(const char* Program, std::vector<const char*> Arguments)
{
    Arguments.insert(Arguments.begin(), Program);
    Arguments.push_back(nullptr);
    const pid_t Child = fork();
    if (Child == 0) {
        if (geteuid() == 0)
            if (const passwd* Nobody = getpwnam("nobody")) {
                setenv("SUDO_UID", std::to_string(Nobody->pw_uid).c_str(), 1);
                setenv("SUDO_GID", std::to_string(Nobody->pw_gid).c_str(), 1);
            }
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, STDERR_FILENO);
        execv(Program, const_cast<char* const*>(Arguments.data()));
        _exit(127);
    }
    return Child;
}

void End(pid_t Child)
{
    kill(Child, SIGTERM);
    while (waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The process and its children: Padloom's port reader is the window process's one child.
std::vector<pid_t> ProcessAndChildren(pid_t Process)
{
    std::vector<pid_t> All{Process};
    std::ifstream Children("/proc/" + std::to_string(Process) + "/task/" + std::to_string(Process) +
                           "/children");
    for (pid_t Child; Children >> Child;)
        All.push_back(Child);
    return All;
}

// A "Name:   value kB" field of /proc/PID/File (status, smaps_rollup), in KiB.
long FieldKib(pid_t Process, const std::string& File, const std::string& Name)
{
    std::ifstream Fields("/proc/" + std::to_string(Process) + "/" + File);
    for (std::string Line; std::getline(Fields, Line);)
        if (Line.rfind(Name + ":", 0) == 0)
            return std::atol(Line.c_str() + Name.size() + 1);
    return 0;
}

// Processor time of every thread of the processes, in nanoseconds, and how often they were
// put on a processor, from the scheduler's own account.
struct TSchedule {
    double Ns = 0;
    double Runs = 0;
};
TSchedule Schedule(const std::vector<pid_t>& Processes)
{
    TSchedule Sum;
    for (const pid_t Process : Processes) {
        const std::string Tasks = "/proc/" + std::to_string(Process) + "/task";
        DIR* Folder = opendir(Tasks.c_str());
        while (const dirent* Task = Folder ? readdir(Folder) : nullptr) {
            if (Task->d_name[0] == '.')
                continue;
            std::ifstream Stat(Tasks + "/" + Task->d_name + "/schedstat");
            double Ns = 0, Waited = 0, Runs = 0;
            if (Stat >> Ns >> Waited >> Runs) {
                Sum.Ns += Ns;
                Sum.Runs += Runs;
            }
        }
        if (Folder)
            closedir(Folder);
    }
    return Sum;
}

// Waits for the first top-level window on the display to be mapped; milliseconds from Since,
// or a negative number when none was.
double MappedAfter(Display* Server, TClock::time_point Since)
{
    const auto GiveUp = Since + std::chrono::milliseconds(MapPatienceMs);
    while (TClock::now() < GiveUp) {
        while (XPending(Server)) {
            XEvent Event;
            XNextEvent(Server, &Event);
            if (Event.type == MapNotify && Event.xmap.event == DefaultRootWindow(Server))
                return std::chrono::duration<double, std::milli>(TClock::now() - Since).count();
        }
        fd_set Ready;
        FD_ZERO(&Ready);
        FD_SET(ConnectionNumber(Server), &Ready);
        timeval Timeout{0, 1000};
        select(ConnectionNumber(Server) + 1, &Ready, nullptr, nullptr, &Timeout);
    }
    return -1;
}

struct TLaunch {
    double StartUpMs = -1;
    double CpuAtMapMs = 0;    // processor time of all the program's threads at the first map
    long PeakKib = 0;         // all the program's processes together, shared pages in each
    long ChildrenKib = 0;     // the port reader's share of it
    long ChildrenOwnKib = 0;  // the port reader's private pages
    long OnceKib = 0;         // the first process's peak and its children's private pages
    long ProportionalKib = 0; // the processes' proportional set sizes
};

// One start of Program to its first window, then its processes' peak memory after a while.
TLaunch Launch(const char* Program, const std::vector<const char*>& Arguments)
{
    Display* Server = XOpenDisplay(nullptr);
    TLaunch Result;
    if (!Server)
        return Result;
    XSelectInput(Server, DefaultRootWindow(Server), SubstructureNotifyMask);
    XSync(Server, False);
    const auto Started = TClock::now();
    const pid_t Child = Start(Program, Arguments);
    Result.StartUpMs = MappedAfter(Server, Started);
    Result.CpuAtMapMs = Schedule(ProcessAndChildren(Child)).Ns / 1e6;
    std::this_thread::sleep_for(std::chrono::milliseconds(HoldMs));
    for (const pid_t Process : ProcessAndChildren(Child)) {
        const long Kib = FieldKib(Process, "status", "VmHWM");
        const long Own = FieldKib(Process, "smaps_rollup", "Private_Clean") +
                         FieldKib(Process, "smaps_rollup", "Private_Dirty");
        Result.PeakKib += Kib;
        Result.ChildrenKib += Process == Child ? 0 : Kib;
        Result.ChildrenOwnKib += Process == Child ? 0 : Own;
        Result.OnceKib += Process == Child ? Kib : Own;
        Result.ProportionalKib += FieldKib(Process, "smaps_rollup", "Pss");
    }
    End(Child);
    XCloseDisplay(Server);
    return Result;
}

// Runs xdotool with Arguments on the display; false when it failed.
bool Xdotool(const std::vector<std::string>& Arguments, std::string* Output = nullptr)
{
    std::string Command = "xdotool";
    for (const std::string& Each : Arguments)
        Command += " '" + Each + "'";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        return false;
    char Line[256];
    while (std::fgets(Line, sizeof Line, Pipe))
        if (Output && Output->empty())
            *Output = std::string(Line, std::strcspn(Line, "\n"));
    return pclose(Pipe) == 0;
}

// Sets the poll rate as a user does: Options > Settings, the rate in the frequency field, then
// the collapse button, which applies the settings.
bool SetPollRate(const char* Hertz)
{
    std::string Window;
    if (!Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Padloom$"}, &Window) ||
        Window.empty())
        return false;
    // The menu and the settings area's slide take their time; nothing tells when they are done.
    if (!Xdotool({"mousemove", "--window", Window, "20", "8", "click", "1"}))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!Xdotool({"key", "s"}))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return Xdotool(
        {"key", "Home", std::string(1, Hertz[0]), std::string(1, Hertz[1]), "Tab", "Tab", "space"});
}

// Seconds of each idle sample, and how many samples of each program, alternating.
double IdleSeconds()
{
    const char* Given = std::getenv("BENCH_IDLE_SECONDS");
    return Given ? std::atof(Given) : 6;
}

int IdleRounds()
{
    const char* Given = std::getenv("BENCH_IDLE_ROUNDS");
    return Given ? std::max(1, std::atoi(Given)) : 5;
}

// Processor use of a running program's processes over the idle period, in percent of one core,
// and how often a second its child processes were put on a processor.
struct TIdle {
    double Percent = 0;
    double RunsPerSecond = 0;
};
TIdle Idle(pid_t Child)
{
    const std::vector<pid_t> Processes = ProcessAndChildren(Child);
    // The port reader, where there is one, is woken once a poll.
    const std::vector<pid_t> Reader(Processes.begin() + 1, Processes.end());
    const TSchedule Before = Schedule(Processes);
    const TSchedule ReaderBefore = Schedule(Reader);
    const auto From = TClock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(IdleSeconds()));
    const TSchedule After = Schedule(Processes);
    const TSchedule ReaderAfter = Schedule(Reader);
    const double Seconds = std::chrono::duration<double>(TClock::now() - From).count();
    return {100 * (After.Ns - Before.Ns) / (Seconds * 1e9),
            (ReaderAfter.Runs - ReaderBefore.Runs) / Seconds};
}

void BM_StartUpAndPeakMemory(benchmark::State& State)
{
    // Each figure's value in every run, by the counter's name; the counters are their medians.
    std::map<std::string, std::vector<double>> Runs;
    for (auto _ : State) {
        const TLaunch Bare = Launch(PADLOOM_FLOOR, {"--tick", FloorTickMs});
        const TLaunch Program = Launch(PADLOOM_SIM, {});
        if (Bare.StartUpMs < 0 || Program.StartUpMs < 0) {
            State.SkipWithError("a program mapped no window");
            return;
        }
        State.SetIterationTime(Program.StartUpMs / 1000);
        const std::map<std::string, double> Figures{
            {"floor_ms", Bare.StartUpMs},
            {"padloom_ms", Program.StartUpMs},
            {"floor_cpu_at_map_ms", Bare.CpuAtMapMs},
            {"padloom_cpu_at_map_ms", Program.CpuAtMapMs},
            {"floor_peak_kib", static_cast<double>(Bare.PeakKib)},
            {"padloom_peak_kib", static_cast<double>(Program.PeakKib)},
            {"reader_peak_kib", static_cast<double>(Program.ChildrenKib)},
            {"reader_private_kib", static_cast<double>(Program.ChildrenOwnKib)},
            {"padloom_once_kib", static_cast<double>(Program.OnceKib)},
            {"floor_pss_kib", static_cast<double>(Bare.ProportionalKib)},
            {"padloom_pss_kib", static_cast<double>(Program.ProportionalKib)}};
        for (const auto& [Name, Value] : Figures)
            Runs[Name].push_back(Value);
    }
    std::map<std::string, double> Medians;
    for (const auto& [Name, Values] : Runs)
        State.counters[Name] = Medians[Name] = Median(Values);
    const auto Ratio = [&](const char* Name, const char* Over, const char* Under) {
        State.counters[Name] = Medians[Over] / Medians[Under];
    };
    Ratio("startup_x", "padloom_ms", "floor_ms");
    Ratio("cpu_at_map_x", "padloom_cpu_at_map_ms", "floor_cpu_at_map_ms");
    Ratio("memory_x", "padloom_peak_kib", "floor_peak_kib");
    Ratio("memory_once_x", "padloom_once_kib", "floor_peak_kib");
    Ratio("pss_x", "padloom_pss_kib", "floor_pss_kib");
}
BENCHMARK(BM_StartUpAndPeakMemory)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// One idle sample of Program, started afresh; Setup, where given, runs once it has started.
TIdle IdleRun(const char* Program, const std::vector<const char*>& Arguments,
              bool (*Setup)() = nullptr)
{
    const pid_t Child = Start(Program, Arguments);
    if (Setup && !Setup()) {
        End(Child);
        return {-1, 0};
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const TIdle Sample = Idle(Child);
    End(Child);
    return Sample;
}

bool SetPollRate99()
{
    return SetPollRate(PollHz);
}

void BM_IdleAt99Hz(benchmark::State& State)
{
    for (auto _ : State) {
        std::vector<double> Bare, Pair, Polling, ReaderRuns;
        for (int Round = 0; Round < IdleRounds(); ++Round) {
            Bare.push_back(IdleRun(PADLOOM_FLOOR, {"--tick", FloorTickMs}).Percent);
            Pair.push_back(IdleRun(PADLOOM_FLOOR, {"--tick", FloorTickMs, "--echo"}).Percent);
            const TIdle Program = IdleRun(PADLOOM_SIM, {}, SetPollRate99);
            if (Program.Percent < 0) {
                State.SkipWithError("cannot set the poll rate (xdotool)");
                return;
            }
            if (Program.RunsPerSecond < LeastReaderRuns) {
                const std::string Error = "the poll rate did not take: the reader woke " +
                                          std::to_string(Program.RunsPerSecond) + " times a second";
                State.SkipWithError(Error.c_str());
                return;
            }
            Polling.push_back(Program.Percent);
            ReaderRuns.push_back(Program.RunsPerSecond);
        }
        const double Floor = Median(Bare), Padloom = Median(Polling);
        State.counters["floor_cpu_percent"] = Floor;
        State.counters["padloom_cpu_percent"] = Padloom;
        State.counters["cpu_x"] = Padloom / Floor;
        State.counters["echo_floor_cpu_percent"] = Median(Pair);
        State.counters["cpu_echo_x"] = Padloom / Median(Pair);
        State.counters["reader_runs_per_s"] = Median(ReaderRuns);
        // Percent of a core is 10 ms of processor time a second.
        State.counters["poll_cost_us"] = (Padloom - Floor) * 1e4 / PollsPerSecond;
        State.counters["rounds"] = static_cast<double>(Polling.size());
    }
}
BENCHMARK(BM_IdleAt99Hz)->Iterations(1)->Unit(benchmark::kSecond);

// An X server of its own for the run, found by the number it writes; ended with the run.
pid_t StartServer()
{
    int Number[2];
    if (pipe(Number) != 0)
        return -1;
    const pid_t Server = fork();
    if (Server == 0) {
        close(Number[0]);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, STDERR_FILENO);
        const std::string Fd = std::to_string(Number[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1280x1024x24", "-dpi",
               "120", "-noreset", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(Number[1]);
    char Text[16] = {};
    const ssize_t Got = read(Number[0], Text, sizeof Text - 1);
    close(Number[0]);
    if (Got <= 0)
        return -1;
    setenv("DISPLAY", (":" + std::string(Text, std::strcspn(Text, "\n"))).c_str(), 1);
    return Server;
}

} // namespace

int main(int Argc, char** Argv)
{
    const pid_t Server = StartServer();
    if (Server < 0) {
        std::fputs("bench_processes: cannot start Xvfb\n", stderr);
        return 1;
    }
    // The density the windows' layouts are designed for: both windows are then of one size.
    setenv("QT_FONT_DPI", "120", 1);
    char Runtime[] = "/tmp/bench_processes-XXXXXX";
    if (mkdtemp(Runtime))
        setenv("XDG_RUNTIME_DIR", Runtime, 1);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    End(Server);
    rmdir(Runtime);
    return 0;
}
