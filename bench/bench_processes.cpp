#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Padloom's two processes, the window process and the port reader, on the simulated port
// (padloom-sim, the launcher that becomes the window program), against the floor: a bare Qt window
// of the same size with an empty 10 ms timer (padloom-floor --tick 10). Start-up is exec to the
// first top-level window mapped; peak memory is the kernel's peak resident set (VmHWM) summed over
// each program's processes; idle processor use is the scheduler's time for all their threads,
// Padloom polling at 99 Hz. Runs on an X server of its own without a window manager, at the density
// the windows are designed for.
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

double IdleSeconds()
{
    const char* Given = std::getenv("BENCH_IDLE_SECONDS");
    return Given ? std::atof(Given) : 20;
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
    double Floor = 0, Padloom = 0, FloorKib = 0, PadloomKib = 0, ReaderKib = 0, ReaderOwnKib = 0;
    double OnceKib = 0, FloorPssKib = 0, PadloomPssKib = 0;
    for (auto _ : State) {
        const TLaunch Bare = Launch(PADLOOM_FLOOR, {"--tick", FloorTickMs});
        const TLaunch Program = Launch(PADLOOM_SIM, {});
        if (Bare.StartUpMs < 0 || Program.StartUpMs < 0) {
            State.SkipWithError("a program mapped no window");
            return;
        }
        State.SetIterationTime(Program.StartUpMs / 1000);
        Floor += Bare.StartUpMs;
        Padloom += Program.StartUpMs;
        FloorKib += Bare.PeakKib;
        PadloomKib += Program.PeakKib;
        ReaderKib += Program.ChildrenKib;
        ReaderOwnKib += Program.ChildrenOwnKib;
        OnceKib += Program.OnceKib;
        FloorPssKib += Bare.ProportionalKib;
        PadloomPssKib += Program.ProportionalKib;
    }
    const double Runs = static_cast<double>(State.iterations());
    State.counters["floor_ms"] = Floor / Runs;
    State.counters["padloom_ms"] = Padloom / Runs;
    State.counters["startup_x"] = Padloom / Floor;
    State.counters["floor_peak_kib"] = FloorKib / Runs;
    State.counters["padloom_peak_kib"] = PadloomKib / Runs;
    State.counters["reader_peak_kib"] = ReaderKib / Runs;
    State.counters["memory_x"] = PadloomKib / FloorKib;
    State.counters["reader_private_kib"] = ReaderOwnKib / Runs;
    State.counters["padloom_once_kib"] = OnceKib / Runs;
    State.counters["memory_once_x"] = OnceKib / FloorKib;
    State.counters["floor_pss_kib"] = FloorPssKib / Runs;
    State.counters["padloom_pss_kib"] = PadloomPssKib / Runs;
    State.counters["pss_x"] = PadloomPssKib / FloorPssKib;
}
BENCHMARK(BM_StartUpAndPeakMemory)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleAt99Hz(benchmark::State& State)
{
    for (auto _ : State) {
        const pid_t Floor = Start(PADLOOM_FLOOR, {"--tick", FloorTickMs});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const TIdle Bare = Idle(Floor);
        End(Floor);

        const pid_t Echo = Start(PADLOOM_FLOOR, {"--tick", FloorTickMs, "--echo"});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const TIdle Pair = Idle(Echo);
        End(Echo);

        const pid_t Program = Start(PADLOOM_SIM, {});
        if (!SetPollRate(PollHz)) {
            End(Program);
            State.SkipWithError("cannot set the poll rate (xdotool)");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const TIdle Polling = Idle(Program);
        End(Program);
        State.counters["floor_cpu_percent"] = Bare.Percent;
        State.counters["padloom_cpu_percent"] = Polling.Percent;
        State.counters["cpu_x"] = Polling.Percent / Bare.Percent;
        State.counters["echo_floor_cpu_percent"] = Pair.Percent;
        State.counters["cpu_echo_x"] = Polling.Percent / Pair.Percent;
        State.counters["reader_runs_per_s"] = Polling.RunsPerSecond;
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
