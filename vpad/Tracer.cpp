#include "Tracer.h"

#include "SeccompFilter.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <linux/seccomp.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

std::atomic<pid_t> TTracer::Running{0};

namespace
{

constexpr long TraceOptions = PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE |
                              PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC |
                              PTRACE_O_TRACESYSGOOD;
constexpr std::size_t DescribedRequests = 8;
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

// The child side of the start: wait until the tracer has seized it, take the filter, then run
// the program. Only async-signal-safe calls: the tool may have threads.
[[noreturn]] void StartChild(char* const Argv[], int GoPipe, int ErrorPipe)
{
    char Go = 0;
    // The tracer closes the pipe without a byte when it could not seize this process.
    if (read(GoPipe, &Go, 1) != 1)
        _exit(ShellCannotExecute);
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

// The program's memory, read in bulk where the kernel allows it, else word by word.
std::size_t ReadMemory(pid_t Thread, std::uint64_t Address, std::span<std::uint8_t> Bytes)
{
    const TBulkRead Bulk = [Thread](std::uint64_t At, std::span<std::uint8_t> Into) {
        iovec Local{Into.data(), Into.size()};
        iovec Remote{reinterpret_cast<void*>(At), Into.size()};
        const ssize_t Read = process_vm_readv(Thread, &Local, 1, &Remote, 1, 0);
        return Read > 0 ? static_cast<std::size_t>(Read) : 0;
    };
    const TWordPeek Peek = [Thread](std::uint64_t At) -> std::optional<std::uint64_t> {
        errno = 0;
        const long Word = ptrace(PTRACE_PEEKTEXT, Thread, At, nullptr);
        if (errno != 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(Word);
    };
    return ReadProgramBytes(Address, Bytes, Bulk, Peek);
}

// The thread's real CAP_SYS_RAWIO, as the kernel holds it now.
TRawIo RealRawIo(pid_t Thread)
{
    std::ifstream File("/proc/" + std::to_string(Thread) + "/status");
    std::stringstream Text;
    Text << File.rdbuf();
    return RawIoFromStatus(Text.str()).value_or(TRawIo{});
}

std::string RequestText(const char* Name, const std::string& Arguments, long Result)
{
    return std::string(Name) + "(" + Arguments + ") = " +
           (Result == 0 ? "0" : "-" + std::string(strerrorname_np(static_cast<int>(-Result))));
}

// The processes whose parent is this one: as a child subreaper it adopts every orphan below it.
std::vector<pid_t> OwnChildren()
{
    std::vector<pid_t> Children;
    const std::string Self = std::to_string(getpid());
    DIR* Proc = opendir("/proc");
    if (!Proc)
        return Children;
    while (const dirent* Entry = readdir(Proc)) {
        const pid_t Pid = std::atoi(Entry->d_name);
        if (Pid <= 0)
            continue;
        std::ifstream Stat(std::string("/proc/") + Entry->d_name + "/stat");
        std::string Line;
        std::getline(Stat, Line);
        // "pid (name) state ppid ...": the name may hold anything, so start after its last ')'.
        const std::size_t Close = Line.rfind(')');
        if (Close == std::string::npos)
            continue;
        std::istringstream Fields(Line.substr(Close + 1));
        std::string State, Parent;
        Fields >> State >> Parent;
        if (Parent == Self)
            Children.push_back(Pid);
    }
    closedir(Proc);
    return Children;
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
    const pid_t Child = StartProgram(Options.Command, Error);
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
    Checker_.Finish();
    return ExitStatus;
}

pid_t TTracer::StartProgram(const std::vector<std::string>& Command, std::string& Error)
{
    std::vector<char*> Argv;
    for (const std::string& Argument : Command)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    // Orphans below the program, even those it hides from the tracer, come to this process.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // The go pipe holds the child until it is seized; the close-on-exec error pipe stays silent
    // when exec succeeds and carries errno when not.
    int Go[2], Errors[2];
    if (pipe2(Go, O_CLOEXEC) != 0 || pipe2(Errors, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        return -1;
    }
    const pid_t Child = fork();
    if (Child == 0) {
        close(Go[1]);
        StartChild(Argv.data(), Go[0], Errors[1]);
    }
    close(Go[0]);
    close(Errors[1]);
    ErrorPipe_ = Errors[0];
    if (Child < 0) {
        Error = std::strerror(errno);
        close(Go[1]);
        return -1;
    }
    if (ptrace(PTRACE_SEIZE, Child, nullptr, reinterpret_cast<void*>(TraceOptions)) != 0) {
        Error = std::string("cannot trace it (ptrace: ") + std::strerror(errno) +
                "); ptrace may be forbidden here, e.g. by a container's seccomp profile";
        close(Go[1]);
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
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
        const pid_t Thread = waitpid(-1, &Status, __WALL);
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
    if (Grants_.count(Thread))
        Resume(Thread, 0);
    else
        WaitingForParent_.insert(Thread);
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
    if (Signal == SIGSEGV && EmulatePortInstruction(Thread)) {
        Resume(Thread, 0);
        return;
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
}

void TTracer::OnSystemCall(pid_t Thread)
{
    unsigned long Request = 0;
    ptrace(PTRACE_GETEVENTMSG, Thread, nullptr, &Request);
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0) {
        Resume(Thread, 0);
        return;
    }
    if (Request == prCapset64 || Request == prCapset32) {
        // The call runs in the kernel; whether it took effect shows at its exit.
        if (StartCapset(Thread, Request, Registers))
            ptrace(PTRACE_SYSCALL, Thread, nullptr, nullptr);
        else
            Resume(Thread, 0);
        return;
    }
    const long Result = AnswerRequest(Thread, Request, Registers);
    // System call number -1 skips the call; the program sees rax as its result.
    Registers.orig_rax = static_cast<unsigned long long>(-1);
    Registers.rax = static_cast<unsigned long long>(Result);
    ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers);
    Resume(Thread, 0);
}

long TTracer::AnswerRequest(pid_t Thread, unsigned long Request, const user_regs_struct& Registers)
{
    TPortGrant& Grant = Grants_[Thread];
    FollowRealRights(Grant, RealRawIo(Thread));
    const bool Entry32 = Request == prIoperm32 || Request == prIopl32;
    // The 32-bit entry passes arguments in ebx, ecx, edx; the 64-bit one in rdi, rsi, rdx.
    const TPortRequestCall Call{Request == prIopl64 || Request == prIopl32,
                                Entry32,
                                {Entry32 ? Registers.rbx : Registers.rdi,
                                 Entry32 ? Registers.rcx : Registers.rsi, Registers.rdx}};
    const long Result = AnswerPortRequest(Grant, Call, Refuse_);

    if (Stats_.Requests.size() < DescribedRequests) {
        char Arguments[80];
        if (Call.Iopl)
            std::snprintf(Arguments, sizeof Arguments, "%u",
                          static_cast<unsigned int>(Call.Arguments[0]));
        else
            std::snprintf(Arguments, sizeof Arguments, "0x%llx, %llu, %d",
                          static_cast<unsigned long long>(Call.Arguments[0]),
                          static_cast<unsigned long long>(Call.Arguments[1]),
                          static_cast<int>(static_cast<std::uint32_t>(Call.Arguments[2])));
        Stats_.Requests.push_back(RequestText(Call.Iopl ? "iopl" : "ioperm", Arguments, Result));
    }
    return Result;
}

bool TTracer::StartCapset(pid_t Thread, unsigned long Request, const user_regs_struct& Registers)
{
    const bool Entry32 = Request == prCapset32;
    const std::uint64_t HeaderAddress = Entry32 ? Registers.rbx & 0xFFFFFFFF : Registers.rdi;
    const std::uint64_t DataAddress = Entry32 ? Registers.rcx & 0xFFFFFFFF : Registers.rsi;
    __user_cap_header_struct Header{};
    __user_cap_data_struct Data{}; // the first one holds capabilities 0 to 31
    if (ReadMemory(Thread, HeaderAddress,
                   {reinterpret_cast<std::uint8_t*>(&Header), sizeof Header}) != sizeof Header ||
        ReadMemory(Thread, DataAddress, {reinterpret_cast<std::uint8_t*>(&Data), sizeof Data}) !=
            sizeof Data)
        return false;
    // Only a thread's own sets can be changed; the kernel refuses the rest.
    if (Header.pid != 0 && Header.pid != Thread)
        return false;
    const auto Bit = CAP_TO_MASK(CAP_SYS_RAWIO);
    Capsets_[Thread] = TRawIo{(Data.effective & Bit) != 0, (Data.permitted & Bit) != 0};
    return true;
}

void TTracer::OnSystemCallExit(pid_t Thread)
{
    const auto Capset = Capsets_.find(Thread);
    if (Capset != Capsets_.end()) {
        user_regs_struct Registers;
        if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) == 0 && Registers.rax == 0)
            ApplyCapset(Grants_[Thread], Capset->second);
        Capsets_.erase(Capset);
    }
    Resume(Thread, 0);
}

void TTracer::EndLeftovers()
{
    // Every traced task is killed with the tool anyway; those started untraced are not, and
    // would otherwise outlive it. Killing a parent hands its children to this process.
    for (;;) {
        for (const pid_t Pid : OwnChildren())
            kill(Pid, SIGKILL);
        if (waitpid(-1, nullptr, __WALL) < 0 && errno == ECHILD)
            return;
    }
}

bool TTracer::EmulatePortInstruction(pid_t Thread)
{
    const TClock::time_point Now = TClock::now();
    if (!IsPortFault(Thread))
        return false;
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0)
        return false;
    const auto Instruction = FetchAndDecode(Thread, Registers.rip);
    if (!Instruction)
        return false;
    const std::uint16_t Port = PortOf(*Instruction, Registers.rdx);
    if (!Allowed(Thread, Port, Instruction->Width))
        return false;
    const TAccess Access = CarryOut(*Instruction, Port, Registers, Now);
    if (!WriteBack(Thread, Registers, Instruction->Length))
        return false;
    Checker_.Record(Access);
    ++Stats_.Emulated;
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    if (OnAccess)
        OnAccess(Now);
    return true;
}

bool TTracer::IsPortFault(pid_t Thread)
{
    siginfo_t Info;
    // A port instruction without the right raises #GP, which the kernel reports as SI_KERNEL;
    // a SIGSEGV sent by someone, or from a bad memory access, is left alone.
    return ptrace(PTRACE_GETSIGINFO, Thread, nullptr, &Info) == 0 && Info.si_code == SI_KERNEL;
}

std::optional<TPortInstruction> TTracer::FetchAndDecode(pid_t Thread, std::uint64_t Address)
{
    TCodeBytes Code{};
    const std::size_t Fetched = ReadMemory(Thread, Address, Code);
    return DecodePortInstruction({Code.data(), Fetched});
}

bool TTracer::Allowed(pid_t Thread, std::uint16_t Port, int Width) const
{
    const auto Grant = Grants_.find(Thread);
    return Grant != Grants_.end() && Grant->second.Allows(Port, Width);
}

TAccess TTracer::CarryOut(const TPortInstruction& Instruction, std::uint16_t Port,
                          user_regs_struct& Registers, TClock::time_point Now)
{
    Ports_.SetButtons(Buttons_.Sample(Now));
    TAccess Access{!Instruction.In, Port, 0, Instruction.Width, Now};
    // A wider access is that many byte accesses on consecutive ports, lowest first. A port
    // with nothing behind it floats: it reads all ones and ignores writes.
    if (Instruction.In) {
        for (int Offset = 0; Offset < Instruction.Width; ++Offset)
            Access.Value |= std::uint32_t{Ports_.Read(static_cast<std::uint16_t>(Port + Offset))}
                            << (8 * Offset);
        Registers.rax = MergeInput(Registers.rax, Access.Value, Instruction.Width);
    } else {
        Access.Value = OutputOf(Registers.rax, Instruction.Width);
        for (int Offset = 0; Offset < Instruction.Width; ++Offset)
            Ports_.Write(static_cast<std::uint16_t>(Port + Offset),
                         static_cast<std::uint8_t>(Access.Value >> (8 * Offset)));
    }
    return Access;
}

bool TTracer::WriteBack(pid_t Thread, user_regs_struct& Registers, int Length)
{
    Registers.rip += static_cast<unsigned>(Length);
    return ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers) == 0;
}
