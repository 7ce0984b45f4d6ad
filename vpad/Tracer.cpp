#include "Tracer.h"

#include "PortInstruction.h"
#include "SeccompFilter.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

std::atomic<pid_t> TTracer::Running{0};

namespace
{

constexpr long TraceOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE |
                              PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC;
constexpr std::size_t DescribedRequests = 8;
constexpr int ShellCannotExecute = 127;
constexpr int SignalExitBase = 128;

int Event(int Status)
{
    return Status >> 16;
}

// The child side of the start: become traceable, take the filter, stop so the tracer can set
// its options, then run the program. Only async-signal-safe calls: the tool may have threads.
[[noreturn]] void StartChild(char* const Argv[], int ErrorPipe)
{
    // Lets a tracer attach without the privilege to trace arbitrary processes.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // A filter may be installed without CAP_SYS_ADMIN only once no exec can raise privileges.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &PortRequestFilter()) != 0) {
        const int Error = errno;
        [[maybe_unused]] auto Written = write(ErrorPipe, &Error, sizeof Error);
        _exit(ShellCannotExecute);
    }
    // Waits here until the tracer has set its options.
    raise(SIGSTOP);
    execvp(Argv[0], Argv);
    const int Error = errno;
    [[maybe_unused]] auto Written = write(ErrorPipe, &Error, sizeof Error);
    _exit(ShellCannotExecute);
}

// Up to MaxInstructionLength bytes of the program's code at Address; fewer near a page end.
std::size_t FetchCode(pid_t Thread, std::uint64_t Address,
                      std::array<std::uint8_t, MaxInstructionLength>& Code)
{
    iovec Local{Code.data(), Code.size()};
    iovec Remote{reinterpret_cast<void*>(Address), Code.size()};
    const ssize_t Read = process_vm_readv(Thread, &Local, 1, &Remote, 1, 0);
    if (Read > 0)
        return static_cast<std::size_t>(Read);
    // Execute-only or unusual mappings: the tracer's word-wise peek still reaches them.
    std::size_t Got = 0;
    for (; Got + sizeof(long) <= Code.size(); Got += sizeof(long)) {
        errno = 0;
        const long Word = ptrace(PTRACE_PEEKTEXT, Thread, Address + Got, nullptr);
        if (errno != 0)
            break;
        std::memcpy(Code.data() + Got, &Word, sizeof Word);
    }
    return Got;
}

std::string RequestText(const char* Name, const std::string& Arguments, long Result)
{
    return std::string(Name) + "(" + Arguments + ") = " +
           (Result == 0 ? "0" : "-" + std::string(strerrorname_np(static_cast<int>(-Result))));
}

} // namespace

TTracer::TTracer(TParallelPorts& Ports, TProtocolChecker& Checker, TButtonSource& Buttons)
    : Ports_(Ports), Checker_(Checker), Buttons_(Buttons)
{
}

void TTracer::Resume(pid_t Thread, int Signal)
{
    ptrace(PTRACE_CONT, Thread, nullptr, reinterpret_cast<void*>(static_cast<long>(Signal)));
}

int TTracer::Run(const TOptions& Options, std::string& Error)
{
    Refuse_ = Options.RefuseAccess;
    std::vector<char*> Argv;
    for (const std::string& Argument : Options.Command)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    // A close-on-exec pipe: it stays silent when exec succeeds and carries errno when not.
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        return ShellCannotExecute;
    }
    const pid_t Child = fork();
    if (Child == 0)
        StartChild(Argv.data(), Pipe[1]);
    close(Pipe[1]);
    if (Child < 0) {
        Error = std::strerror(errno);
        close(Pipe[0]);
        return ShellCannotExecute;
    }

    int Status = 0;
    // The child's own SIGSTOP: the moment to set the options before it runs anything.
    if (waitpid(Child, &Status, __WALL) != Child || !WIFSTOPPED(Status)) {
        int ChildError = 0;
        Error = read(Pipe[0], &ChildError, sizeof ChildError) == sizeof ChildError
                    ? std::strerror(ChildError)
                    : "the program did not start";
        close(Pipe[0]);
        return ShellCannotExecute;
    }
    ptrace(PTRACE_SETOPTIONS, Child, nullptr, reinterpret_cast<void*>(TraceOptions));
    Grants_[Child] = TPortGrant{};
    Started_.insert(Child);
    Running = Child;
    Resume(Child, 0);

    int ExitStatus = ShellCannotExecute;
    bool Execed = false;
    for (;;) {
        const pid_t Thread = waitpid(-1, &Status, __WALL);
        if (Thread < 0) {
            if (errno == EINTR)
                continue;
            break; // no tracee left
        }
        if (WIFEXITED(Status) || WIFSIGNALED(Status)) {
            Grants_.erase(Thread);
            Started_.erase(Thread);
            if (Thread != Child)
                continue;
            ExitStatus =
                WIFEXITED(Status) ? WEXITSTATUS(Status) : SignalExitBase + WTERMSIG(Status);
            break;
        }
        if (!WIFSTOPPED(Status))
            continue;

        const int Signal = WSTOPSIG(Status);
        switch (Event(Status)) {
        case PTRACE_EVENT_SECCOMP:
            OnPortRequest(Thread);
            Resume(Thread, 0);
            continue;
        case PTRACE_EVENT_CLONE:
        case PTRACE_EVENT_FORK:
        case PTRACE_EVENT_VFORK: {
            unsigned long NewTask = 0;
            ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &NewTask);
            OnNewTask(Thread, static_cast<pid_t>(NewTask));
            Resume(Thread, 0);
            continue;
        }
        case PTRACE_EVENT_EXEC: {
            // A thread other than the leader that execs takes over the leader's id.
            unsigned long Former = 0;
            ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &Former);
            if (static_cast<pid_t>(Former) != Thread && Grants_.count(static_cast<pid_t>(Former))) {
                Grants_[Thread] = Grants_[static_cast<pid_t>(Former)];
                Grants_.erase(static_cast<pid_t>(Former));
            }
            if (Thread == Child && !Execed) {
                Execed = true;
                close(Pipe[0]);
            }
            Resume(Thread, 0);
            continue;
        }
        default:
            break;
        }

        // A new task's first stop; it may only run once its rights are known.
        if (!Started_.count(Thread)) {
            Started_.insert(Thread);
            if (Grants_.count(Thread))
                Resume(Thread, 0);
            else
                WaitingForParent_.insert(Thread);
            continue;
        }
        if (Signal == SIGSEGV && EmulatePortInstruction(Thread)) {
            Resume(Thread, 0);
            continue;
        }
        siginfo_t Info;
        if (ptrace(PTRACE_GETSIGINFO, Thread, nullptr, &Info) != 0) {
            // No signal behind this stop: a group stop, which a traced task leaves at once.
            Resume(Thread, 0);
            continue;
        }
        ++(Signal == SIGSEGV ? Stats_.FaultsPassed : Stats_.SignalsPassed);
        Resume(Thread, Signal);
    }
    if (!Execed) {
        int ChildError = 0;
        if (read(Pipe[0], &ChildError, sizeof ChildError) == sizeof ChildError)
            Error = std::strerror(ChildError);
        close(Pipe[0]);
    }
    Running = 0;
    Checker_.Finish();
    return ExitStatus;
}

void TTracer::OnNewTask(pid_t Parent, pid_t Child)
{
    // Port rights are inherited by every new thread and process, as the kernel does.
    Grants_[Child] = Grants_[Parent];
    if (WaitingForParent_.erase(Child))
        Resume(Child, 0);
}

void TTracer::OnPortRequest(pid_t Thread)
{
    unsigned long Request = 0;
    ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &Request);
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0)
        return;
    TPortGrant& Grant = Grants_[Thread];
    const bool Native = Request == prIoperm64 || Request == prIopl64;
    // The 32-bit entry passes arguments in ebx, ecx, edx; the 64-bit one in rdi, rsi, rdx.
    const unsigned long First = Native ? Registers.rdi : Registers.rbx & 0xFFFFFFFF;
    const unsigned long Second = Native ? Registers.rsi : Registers.rcx & 0xFFFFFFFF;
    const unsigned long Third = Native ? Registers.rdx : Registers.rdx & 0xFFFFFFFF;

    long Result;
    std::string Text;
    if (Request == prIoperm64 || Request == prIoperm32) {
        Result = ApplyIoperm(Grant, First, Second, Third, Refuse_);
        char Arguments[64];
        std::snprintf(Arguments, sizeof Arguments, "0x%lx, %lu, %lu", First, Second, Third);
        Text = RequestText("ioperm", Arguments, Result);
    } else {
        Result = ApplyIopl(Grant, First, Refuse_);
        Text = RequestText("iopl", std::to_string(First), Result);
    }
    if (Stats_.Requests.size() < DescribedRequests)
        Stats_.Requests.push_back(Text);

    // System call number -1 skips the call; the program sees rax as its result.
    Registers.orig_rax = static_cast<unsigned long long>(-1);
    Registers.rax = static_cast<unsigned long long>(Result);
    ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers);
}

bool TTracer::EmulatePortInstruction(pid_t Thread)
{
    const TClock::time_point Now = TClock::now();
    siginfo_t Info;
    // A port instruction without the right raises #GP, which the kernel reports as SI_KERNEL;
    // a SIGSEGV sent by someone, or from a bad memory access, is left alone.
    if (ptrace(PTRACE_GETSIGINFO, Thread, nullptr, &Info) != 0 || Info.si_code != SI_KERNEL)
        return false;
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0)
        return false;
    std::array<std::uint8_t, MaxInstructionLength> Code{};
    const std::size_t Fetched = FetchCode(Thread, Registers.rip, Code);
    const auto Instruction = DecodePortInstruction({Code.data(), Fetched});
    if (!Instruction)
        return false;
    const std::uint16_t Port = PortOf(*Instruction, Registers.rdx);
    const auto Grant = Grants_.find(Thread);
    if (Grant == Grants_.end() || !Grant->second.Allows(Port, Instruction->Width))
        return false;
    for (int Offset = 0; Offset < Instruction->Width; ++Offset)
        if (!TParallelPorts::Emulates(static_cast<std::uint16_t>(Port + Offset)))
            return false;

    Ports_.SetButtons(Buttons_.Sample(Now));
    TAccess Access{!Instruction->In, Port, 0, Instruction->Width, Now};
    // A wider access is that many byte accesses on consecutive ports, lowest first.
    if (Instruction->In) {
        for (int Offset = 0; Offset < Instruction->Width; ++Offset)
            Access.Value |= std::uint32_t{Ports_.Read(static_cast<std::uint16_t>(Port + Offset))}
                            << (8 * Offset);
        Registers.rax = MergeInput(Registers.rax, Access.Value, Instruction->Width);
    } else {
        Access.Value = OutputOf(Registers.rax, Instruction->Width);
        for (int Offset = 0; Offset < Instruction->Width; ++Offset)
            Ports_.Write(static_cast<std::uint16_t>(Port + Offset),
                         static_cast<std::uint8_t>(Access.Value >> (8 * Offset)));
    }
    Registers.rip += static_cast<unsigned>(Instruction->Length);
    if (ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers) != 0)
        return false;
    Checker_.Record(Access);
    ++Stats_.Emulated;
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    if (OnAccess)
        OnAccess(Now);
    return true;
}
