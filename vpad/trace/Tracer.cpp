#include "Tracer.h"

#include "CardListing.h"
#include "ProcessTable.h"
#include "ProgramAccess.h"
#include "SeccompFilter.h"
#include "Watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

std::atomic<pid_t> TTracer::Running{0};

namespace
{

constexpr long TraceOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE |
                              PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC |
                              PTRACE_O_TRACESYSGOOD;
constexpr int ShellCannotExecute = 127;
constexpr int SignalExitBase = 128;
// What a syscall-exit-stop reports with PTRACE_O_TRACESYSGOOD.
constexpr int SystemCallStop = SIGTRAP | 0x80;

int Event(int Status)
{
    return Status >> 16;
}

bool IsStopSignal(int Signal)
{
    return Signal == SIGSTOP || Signal == SIGTSTP || Signal == SIGTTIN || Signal == SIGTTOU;
}

void SendErrno(int Pipe)
{
    const int Error = errno;
    [[maybe_unused]] auto Written = write(Pipe, &Error, sizeof Error);
}

struct TChildStart {
    char* const* Argv;
    const TCardListing* Listing; // none without a card
    int GoPipe;                  // read here
    int GoWriter;                // the tracer's end
    int ErrorPipe;               // written here
};

// The child side of the start: wait until the tracer has seized it, take the filter, then run
// the program. Only async-signal-safe calls: the tool may have threads.
[[noreturn]] void StartChild(void* Argument)
{
    const auto& [Argv, Listing, GoPipe, GoWriter, ErrorPipe] =
        *static_cast<const TChildStart*>(Argument);
    close(GoWriter);
    char Go = 0;
    // The tracer closes the pipe without a byte when it could not seize this process.
    if (read(GoPipe, &Go, 1) != 1)
        _exit(ShellCannotExecute);
    if (Listing && !ShowCardListed(*Listing)) {
        SendErrno(ErrorPipe);
        _exit(ShellCannotExecute);
    }
    // A filter may be installed without CAP_SYS_ADMIN only once no exec can raise privileges.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &PortRequestFilter()) != 0) {
        SendErrno(ErrorPipe);
        _exit(ShellCannotExecute);
    }
    execvp(Argv[0], Argv);
    SendErrno(ErrorPipe);
    _exit(ShellCannotExecute);
}

} // namespace

TTracer::TTracer(TVirtualBus& Bus) : Bus_(Bus) {}

void TTracer::Resume(pid_t Thread, int Signal)
{
    ptrace(PTRACE_CONT, Thread, nullptr, reinterpret_cast<void*>(static_cast<long>(Signal)));
}

int TTracer::Run(const TOptions& Options, std::string& Error)
{
    Refuse_ = Options.RefuseAccess;
    const pid_t Child = StartProgram(Options, Error);
    if (Child <= 0)
        return ShellCannotExecute;
    const int Status = FollowProgram(Child);
    Running = 0;
    EndLeftovers();
    int ExitStatus = ShellCannotExecute;
    if (WIFEXITED(Status)) {
        ExitStatus = WEXITSTATUS(Status);
    } else if (WIFSIGNALED(Status)) {
        Stats_.EndSignal = WTERMSIG(Status);
        ExitStatus = SignalExitBase + WTERMSIG(Status);
    }
    if (!Execed_) {
        int ChildError = 0;
        if (read(ErrorPipe_, &ChildError, sizeof ChildError) == sizeof ChildError)
            Error = std::strerror(ChildError);
        else if (Error.empty() && ExitStatus == ShellCannotExecute)
            Error = "the program did not start";
    }
    close(ErrorPipe_);
    ErrorPipe_ = -1;
    Bus_.Finish();
    return ExitStatus;
}

pid_t TTracer::StartProgram(const TOptions& Options, std::string& Error)
{
    std::vector<char*> Argv;
    for (const std::string& Argument : Options.Command)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    // Orphans below the program, even those it hides from the tracer, come to this process
    // should the watchdog be gone.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // The program inherits this thread's filters, and gets the tool's own on top.
    OwnFilters_ = SeccompFilters(gettid());
    // The go pipe holds the child until it is seized; the close-on-exec error pipe stays silent
    // when exec succeeds and carries errno when not.
    int Go[2], Errors[2];
    if (pipe2(Go, O_CLOEXEC) != 0 || pipe2(Errors, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        return -1;
    }
    const TCardListing Listing = CardListing(Options.Card.value_or(0));
    TChildStart Start{Argv.data(), Options.Card ? &Listing : nullptr, Go[0], Go[1], Errors[1]};
    pid_t Child = -1;
    Watchdog_ = StartWatchdog(StartChild, &Start, Child);
    const int ForkError = errno;
    close(Go[0]);
    close(Errors[1]);
    ErrorPipe_ = Errors[0];
    if (Child < 0) {
        Error = std::strerror(ForkError);
        close(Go[1]);
        EndLeftovers();
        return -1;
    }
    if (ptrace(PTRACE_SEIZE, Child, nullptr, reinterpret_cast<void*>(TraceOptions)) != 0) {
        Error = std::string("cannot trace it (ptrace: ") + std::strerror(errno) +
                "); ptrace may be forbidden here, e.g. by a container's seccomp profile";
        close(Go[1]);
        EndLeftovers();
        return -1;
    }
    Grants_[Child] = TPortGrant{};
    Started_.insert(Child); // seized, not stopped: there is no first stop to wait for
    Running = Child;
    const char Byte = 1;
    [[maybe_unused]] auto Written = write(Go[1], &Byte, 1);
    close(Go[1]);
    return Child;
}

int TTracer::FollowProgram(pid_t Child)
{
    for (;;) {
        int Status = 0;
        pid_t Thread;
        if (!Collected_.empty()) {
            std::tie(Thread, Status) = Collected_.front();
            Collected_.pop_front();
        } else {
            Thread = waitpid(-1, &Status, __WALL);
        }
        if (Thread < 0) {
            if (errno == EINTR)
                continue;
            // No child left before the program's end: nothing more can be learnt of it.
            return W_EXITCODE(ShellCannotExecute, 0);
        }
        if (WIFEXITED(Status) || WIFSIGNALED(Status)) {
            Forget(Thread);
            if (Thread == Child)
                return Status;
            if (!WaitingForParent_.empty())
                ReleaseOrphans();
            continue;
        }
        if (WIFSTOPPED(Status))
            Dispatch(Thread, Status);
    }
}

void TTracer::Dispatch(pid_t Thread, int Status)
{
    const int Signal = WSTOPSIG(Status);
    switch (Event(Status)) {
    case PTRACE_EVENT_SECCOMP:
        OnSystemCall(Thread);
        return;
    case PTRACE_EVENT_CLONE:
    case PTRACE_EVENT_FORK:
    case PTRACE_EVENT_VFORK: {
        unsigned long NewTask = 0;
        ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &NewTask);
        OnNewTask(Thread, static_cast<pid_t>(NewTask));
        Resume(Thread, 0);
        return;
    }
    case PTRACE_EVENT_EXEC:
        OnExec(Thread);
        Resume(Thread, 0);
        return;
    case PTRACE_EVENT_STOP:
        OnStopEvent(Thread, Signal);
        return;
    default:
        break;
    }
    if (Signal == SystemCallStop)
        OnSystemCallExit(Thread);
    else
        OnSignal(Thread, Signal);
}

void TTracer::OnStopEvent(pid_t Thread, int Signal)
{
    if (!Started_.count(Thread)) {
        OnFirstStop(Thread);
        return;
    }
    // A group-stop: the thread stays stopped, as without the tool, until a SIGCONT.
    if (IsStopSignal(Signal))
        ptrace(PTRACE_LISTEN, Thread, nullptr, nullptr);
    else
        Resume(Thread, 0);
}

void TTracer::OnFirstStop(pid_t Thread)
{
    // A new task may only run once its rights are known.
    Started_.insert(Thread);
    if (Grants_.count(Thread)) {
        Resume(Thread, 0);
        return;
    }
    // Should its maker be killed before telling, these rights, its process's, are the best
    // guess at what it inherited.
    const pid_t Maker = MakerOf(Thread);
    const auto Known = Grants_.find(Maker);
    WaitingForParent_[Thread] = {Maker, Known != Grants_.end() ? Known->second : TPortGrant{}};
    // Adopted by the tool already: its maker is gone, and who it was is lost with it, so it
    // runs on with no port rights. A task the program's first process made beside itself
    // (CLONE_PARENT) looks the same, and gets its rights when that process tells.
    if (Adopted(Maker))
        ReleaseOrphans();
}

bool TTracer::Adopted(pid_t Maker) const
{
    return Maker == Watchdog_ || Maker == getpid();
}

void TTracer::ReleaseOrphans()
{
    // A process killed while it made a task never reports it: its new task would wait forever.
    for (auto Waiting = WaitingForParent_.begin(); Waiting != WaitingForParent_.end();) {
        if (!Adopted(Waiting->second.Maker) && !ProcessGone(Waiting->second.Maker)) {
            ++Waiting;
            continue;
        }
        Grants_[Waiting->first] = Waiting->second.Rights;
        Resume(Waiting->first, 0);
        Waiting = WaitingForParent_.erase(Waiting);
    }
}

void TTracer::OnNewTask(pid_t Parent, pid_t Child)
{
    // Port rights are inherited by every new thread and process, as the kernel does.
    Grants_[Child] = Grants_[Parent];
    if (WaitingForParent_.erase(Child))
        Resume(Child, 0);
}

void TTracer::OnExec(pid_t Thread)
{
    // A thread other than the leader that execs takes over the leader's id; its own id is gone
    // without an exit and may come back as a new task, which must then meet a clean slate.
    unsigned long FormerId = 0;
    ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &FormerId);
    const auto Former = static_cast<pid_t>(FormerId);
    if (Former != Thread) {
        if (const auto Grant = Grants_.find(Former); Grant != Grants_.end())
            Grants_[Thread] = Grant->second;
        Forget(Former);
        Started_.insert(Thread);
    }
    TPortGrant& Grant = Grants_[Thread];
    const TRawIo Real = RealRawIo(Thread);
    FollowRealRights(Grant, Real);
    Grant.RealRawIoAtExec = Real.Permitted;
    Execed_ = true;
}

void TTracer::OnSignal(pid_t Thread, int Signal)
{
    if (Signal == SIGSEGV) {
        switch (EmulatePortInstruction(Thread)) {
        case TEmulation::Done:
        case TEmulation::RerunToFault:
            Resume(Thread, 0);
            return;
        case TEmulation::OtherStopHandled:
            return;
        case TEmulation::NotPort:
            break;
        }
    }
    ++(Signal == SIGSEGV ? Stats_.FaultsPassed : Stats_.SignalsPassed);
    Resume(Thread, Signal);
}

void TTracer::Forget(pid_t Thread)
{
    Grants_.erase(Thread);
    Started_.erase(Thread);
    WaitingForParent_.erase(Thread);
    Capsets_.erase(Thread);
    PassFault_.erase(Thread);
}

void TTracer::EndLeftovers()
{
    // Every traced task is killed with the tool anyway; those started untraced are not, and
    // would otherwise outlive it. Killing a parent, the watchdog included, hands its children to
    // this process.
    for (;;) {
        for (const pid_t Pid : OwnChildren())
            kill(Pid, SIGKILL);
        if (waitpid(-1, nullptr, __WALL) < 0 && errno == ECHILD)
            return;
    }
}
