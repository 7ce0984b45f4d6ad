#include "CableCommandLine.h"
#include "CableFiles.h"
#include "CableRun.h"
#include "CommandWatcher.h"
#include "ParallelPorts.h"
#include "PrivateMount.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// padloom-cable: plays the adapter cable and the pad at the end of QEMU's parallel ports in
// hardware mode. QEMU opens a file per port and forwards each guest access of its registers as
// a parallel-port ioctl; the files are served here and every access is carried out on the
// virtual pad's bus, judged by its checker and reported as the virtual pad reports.

namespace
{

// The status when the command could not be started, as a shell gives it.
constexpr int CannotRun = 127;
// The status when the command succeeded but its report could not be written, or the cable could
// not be set up.
constexpr int CableFailed = 1;
constexpr int SignalStatusBase = 128;

// The signals the main thread waits for; no other thread takes them.
sigset_t WaitedSignals()
{
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&Set, Signal);
    return Set;
}

// Starts the command with the cable's standard input and output. Gives its process, or -1 with
// Error set.
pid_t StartCommand(const std::vector<std::string>& Command, const sigset_t& Mask,
                   std::string& Error)
{
    std::vector<char*> Arguments;
    for (const std::string& Argument : Command)
        Arguments.push_back(const_cast<char*>(Argument.c_str()));
    Arguments.push_back(nullptr);
    int Failure[2];
    if (pipe2(Failure, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        return -1;
    }
    const pid_t Parent = getpid();
    const pid_t Child = fork();
    if (Child == 0) {
        sigprocmask(SIG_SETMASK, &Mask, nullptr);
        signal(SIGUSR1, SIG_DFL);
        // The command dies with the cable, so that nothing keeps its mount namespace alive.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == Parent)
            execvp(Arguments[0], Arguments.data());
        const int Why = errno;
        [[maybe_unused]] auto Written = write(Failure[1], &Why, sizeof Why);
        _exit(CannotRun);
    }
    close(Failure[1]);
    int Why = 0;
    const bool Failed = Child < 0 || read(Failure[0], &Why, sizeof Why) == sizeof Why;
    close(Failure[0]);
    if (Failed) {
        Error = std::strerror(Child < 0 ? errno : Why);
        if (Child > 0)
            waitpid(Child, nullptr, 0);
        return -1;
    }
    return Child;
}

// Waits for the command to end, passing termination requests on to it.
TRunEnd WaitForCommand(pid_t Child, const sigset_t& Waited)
{
    for (;;) {
        siginfo_t Info;
        const int Signal = sigwaitinfo(&Waited, &Info);
        if (Signal == SIGTERM || Signal == SIGINT || Signal == SIGHUP) {
            kill(Child, Signal);
            continue;
        }
        if (Signal != SIGCHLD)
            continue;
        int Status = 0;
        if (waitpid(Child, &Status, WNOHANG) != Child)
            continue;
        if (WIFSIGNALED(Status))
            return {SignalStatusBase + WTERMSIG(Status), WTERMSIG(Status)};
        return {WEXITSTATUS(Status), 0};
    }
}

bool MakeFolder(const std::string& Dir, std::string& Error)
{
    std::error_code Failure;
    std::filesystem::create_directories(Dir, Failure);
    if (Failure) {
        Error = Dir + ": " + Failure.message();
        return false;
    }
    return true;
}

// Whether Path is, or would be, under the folder Dir once the port files are mounted there.
bool Inside(const std::string& Path, const std::string& Dir)
{
    std::error_code Failure;
    const auto Folder = std::filesystem::weakly_canonical(Dir, Failure);
    const auto Entry = std::filesystem::weakly_canonical(Path, Failure);
    const auto [End, Rest] =
        std::mismatch(Folder.begin(), Folder.end(), Entry.begin(), Entry.end());
    return !Failure && End == Folder.end();
}

// The cable serves its files alone: a report, log or command file of its own on them would
// wait for itself.
std::optional<std::string> OnThePortFiles(const TCableCommandLine& Line)
{
    const std::pair<const char*, const std::optional<std::string>*> Paths[] = {
        {"--json", &Line.Json}, {"--log", &Line.Log}, {"--commands", &Line.Commands}};
    for (const auto& [Option, Path] : Paths)
        if (*Path && Inside(**Path, Line.Dir))
            return std::string(Option) + " must not be inside --dir";
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    TCableCommandLine Line;
    if (const auto Done = ReadCableCommandLine(argc, argv, Line))
        return *Done;
    std::optional<std::uint16_t> Card;
    if (Line.Card) {
        Card = ParsePort(*Line.Card);
        if (!Card || TParallelPorts().IsBase(*Card))
            return CableUsageError("--card must be a card's base in hexadecimal, e.g. D010, "
                                   "its registers clear of the standard ports'");
    }
    const auto PadBase = ParsePort(Line.Pad);
    if (!PadBase || !TParallelPorts(TParallelPorts::Bases[0], Card).IsBase(*PadBase))
        return CableUsageError("--pad must be 378, 278, 3BC or the --card's port");
    if (const auto Why = OnThePortFiles(Line))
        return CableUsageError(*Why);
    std::string Error;
    if (!MakeFolder(Line.Dir, Error))
        return CableUsageError("--dir: " + Error);
    if (!EnterPrivateMounts(Error))
        return CableUsageError(Error);

    // Blocked before any thread starts, so that every thread inherits it and the main thread
    // alone takes them.
    const sigset_t Waited = WaitedSignals();
    sigset_t Original;
    pthread_sigmask(SIG_BLOCK, &Waited, &Original);

    TCableRun Run(*PadBase, Card, TClock::now());
    if (Line.Json && !Run.OpenJson(*Line.Json, Error))
        return CableUsageError("--json: " + Error);
    if (Line.Log && !Run.OpenLog(*Line.Log, Error))
        return CableUsageError("--log: " + Error);
    TCommandWatcher Watcher(Run.Buttons(), "padloom-cable");
    Watcher.TakeOtherLines([&Run](std::string_view Text) { return Run.TakeCommand(Text); });
    if (Line.Commands && !Watcher.Start(*Line.Commands, Error))
        return CableUsageError("--commands: " + Error);
    TCableFiles Files(Run);
    if (!Files.Start(Line.Dir, Error)) {
        std::fprintf(stderr, "padloom-cable: %s\n", Error.c_str());
        return CableFailed;
    }

    const pid_t Child = StartCommand(Line.Command, Original, Error);
    if (Child < 0) {
        std::fprintf(stderr, "padloom-cable: cannot run %s: %s\n", Line.Command[0].c_str(),
                     Error.c_str());
        return CannotRun;
    }
    const TRunEnd End = WaitForCommand(Child, Waited);
    Files.Stop();

    std::fprintf(stderr, "%s\n", Run.Summary().c_str());
    if (const std::string Ended = EndLine(End, "cable"); !Ended.empty())
        std::fprintf(stderr, "%s\n", Ended.c_str());
    if (!Run.Finish(End, Error)) {
        std::fprintf(stderr, "padloom-cable: cannot write the report: %s\n", Error.c_str());
        return End.ExitStatus ? End.ExitStatus : CableFailed;
    }
    return End.ExitStatus;
}
