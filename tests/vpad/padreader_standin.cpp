// Stands in for the program under the virtual pad: it takes port access and reads the pad with
// the program's own libraries, so the tracer meets exactly the program's instructions.
//
//   --reads N          reads to make (default 10)
//   --interval-ms MS   pause between reads (default 0)
//   --switch-after K   move to the port 0x278 after K reads
//   --last-listed      read the last port of the kernel's list, after printing the list
//                      ("listed: 378,278,3BC,D010")
//   --until-held NAME  keep reading (at most --reads times) until NAME reads pressed
//   --thread | --fork  read in a new thread or a child process instead of the main thread
//   --stray            afterwards, read port 0x80, which the program has no right to
//   --usr1             afterwards, raise SIGUSR1 and handle it
//   --exit CODE        exit status (default 0)
//   --request WHAT     afterwards, one raw request, printed with its result (may repeat):
//                      ioperm:FROM:COUNT:TURN_ON, iopl:LEVEL (64-bit values as passed),
//                      in:PORT, out:PORT:VALUE, drop (all capabilities, as the program does),
//                      keep-rawio (capset keeping only CAP_SYS_RAWIO), setuid-nobody,
//                      lock (the program's own filter: refuses ioperm, iopl and exec),
//                      trace-getpid (a filter of its own stops getpid for a tracer, with the
//                      data value the tool's filter gives ioperm; prints getpid's result),
//                      trace-ioperm (a filter of its own stops ioperm for a tracer, with a
//                      data value the tool's filter never gives),
//                      self-segv (sends itself a SIGSEGV as the kernel would, then at once
//                      reads port 0x40; prints how often its handler ran and the byte read),
//                      killed-forking (children killed while they fork; prints "done" once
//                      every grandchild they made has ended),
//                      ldt-in:PORT, ldt-out:PORT:VALUE (the byte in or out from 32-bit code in
//                      a segment of its LDT whose base is not 0), ldt-hlt (hlt there, which
//                      faults), ldt-nop (only there and back: whether the kernel runs 32-bit code)
//   --stop-self SIG    first, in a process group of its own, print "pid: N", raise SIG and
//                      print "resumed at NS" (CLOCK_MONOTONIC) once continued
//   --untraced-child   first, start a child hidden from the tracer that sleeps a minute,
//                      print "untraced: PID" and go on
//   --fault KIND       the fifth read goes wrong on the wire: "short" sends 11 clock pulses,
//                      "swapped" drives the latch on D0 and the clock on D1
//   --exec-from-thread first, exec itself from a new thread; the new image then makes
//                      threads until one gets the id that thread had ("reused tid: yes"),
//                      which makes the reads
// Prints the last read's pressed buttons ("read: A Start" or "read: none").

#include "KernelPorts.h"
#include "Pad.h"
#include "Port_IO.h"
#include "PortAccess.h"
#include "SyscallFilter.h"

#include <asm/ldt.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr const char* Names[PadButtonCount] = {"B",    "Y",     "Select", "Start", "Up", "Down",
                                               "Left", "Right", "A",      "X",     "L",  "R"};
constexpr TPortRange Ranges[] = {{0x378, 2}, {0x278, 2}, {0x3BC, 2}};
constexpr std::uint16_t StrayPort = 0x80;

struct TOptions {
    int Reads = 10;
    int IntervalMs = 0;
    int SwitchAfter = -1;
    int UntilHeld = -1;
    bool Thread = false;
    bool Fork = false;
    bool Stray = false;
    bool Usr1 = false;
    int Exit = 0;
    std::vector<std::string> Requests;
    int StopSignal = 0;
    bool UntracedChild = false;
    bool ExecFromThread = false;
    pid_t ReuseTid = 0;
    std::string Fault;
    bool LastListed = false;
};

constexpr int FaultyRead = 4;

// A read with the fault asked for, made with the port library as the reader would.
void ReadWrongly(const std::string& Fault)
{
    const bool Swapped = Fault == "swapped";
    const std::uint8_t Latch = Swapped ? 0x01 : 0x02;
    const std::uint8_t Clock = Swapped ? 0x02 : 0x01;
    const int Pulses = Fault == "short" ? PadButtonCount - 1 : PadButtonCount;
    WritePortByte(Latch, PortBase);
    for (int Pulse = 0; Pulse < Pulses; ++Pulse) {
        WritePortByte(Clock, PortBase);
        ReadPortByte(static_cast<std::uint16_t>(PortBase + StatusOffset));
        WritePortByte(0, PortBase);
    }
}

// Prints the kernel's list as the program's Port list has it and moves the reads to its last.
void ReadLastListed()
{
    const TPortList Ports = ListPorts(KernelPortFolder);
    std::string Names;
    for (const std::uint16_t Base : Ports.Bases())
        Names += (Names.empty() ? "" : ",") + PortName(Base);
    std::printf("listed: %s\n", Names.c_str());
    PortBase = Ports.Bases().back();
}

volatile sig_atomic_t Usr1Seen = 0;

void OnUsr1(int)
{
    Usr1Seen = 1;
}

void ReadAll(const TOptions& Options)
{
    TPadState State;
    try {
        for (int Read = 0; Read < Options.Reads; ++Read) {
            if (Read == Options.SwitchAfter)
                PortBase = PortChoices[1];
            if (Read == FaultyRead && !Options.Fault.empty())
                ReadWrongly(Options.Fault);
            else
                State = ReadPadState();
            if (Options.UntilHeld >= 0 && State.Flags[Options.UntilHeld])
                break;
            if (Options.IntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(Options.IntervalMs));
        }
    } catch (const EPrivilegedInstruction& Error) {
        std::printf("error: %s\n", Error.what());
        return;
    }
    std::string Pressed;
    for (int Index = 0; Index < PadButtonCount; ++Index)
        if (State.Flags[Index])
            Pressed += (Pressed.empty() ? "" : " ") + std::string(Names[Index]);
    std::printf("read: %s\n", Pressed.empty() ? "none" : Pressed.c_str());
}

std::string Result(long Value)
{
    return Value == 0 ? "0" : "-" + std::string(strerrorname_np(errno));
}

// The program's own filter, installed once its start-up is done.
bool Lock()
{
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return ForbidExecAndPortRequests();
}

// A filter of the program's own that asks a tracer about Call, with a data value of its own.
bool TraceCall(long Call, unsigned Data)
{
    sock_filter Program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(Call), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | Data),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog Filter{sizeof Program / sizeof Program[0], Program};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) == 0;
}

// TraceCall for getpid; then getpid's own answer.
std::string TraceGetpid()
{
    const long Before = syscall(SYS_getpid);
    if (!TraceCall(SYS_getpid, 1))
        return "failed";
    const long After = syscall(SYS_getpid);
    return After == Before ? "own pid" : Result(After);
}

volatile sig_atomic_t SegvSeen = 0;

void OnSegv(int)
{
    SegvSeen = SegvSeen + 1;
}

// A SIGSEGV sent to itself with the kernel's code, delivered on the way back from the call,
// right where an IN instruction waits to run.
std::string SelfSegvThenIn()
{
    signal(SIGSEGV, OnSegv);
    siginfo_t Info{};
    Info.si_signo = SIGSEGV;
    Info.si_code = SI_KERNEL;
    const long Process = getpid(), Thread = gettid();
    unsigned long Rax = SYS_rt_tgsigqueueinfo;
    // Set after the last call: a call in between may reuse the register.
    register siginfo_t* InfoArgument asm("r10") = &Info;
    asm volatile("syscall\n\tinb $0x40, %%al"
                 : "+a"(Rax)
                 : "D"(Process), "S"(Thread), "d"(long{SIGSEGV}), "r"(InfoArgument)
                 : "rcx", "r11", "memory");
    signal(SIGSEGV, SIG_DFL);
    char Text[40];
    std::snprintf(Text, sizeof Text, "handled %d, in 0x%02lx", int(SegvSeen), Rax & 0xFF);
    return Text;
}

// Children killed by a thread of their own while they make grandchildren as fast as they can:
// some grandchild is made just before its parent's kill, which it must outlive and end.
std::string KilledWhileForking()
{
    constexpr int Rounds = 20;
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return "failed";
    for (int Round = 0; Round < Rounds; ++Round) {
        const pid_t Child = fork();
        if (Child == 0) {
            close(Pipe[0]);
            std::thread Killer([Round] {
                std::this_thread::sleep_for(std::chrono::microseconds(100 * Round));
                kill(getpid(), SIGKILL);
            });
            for (;;)
                if (fork() == 0)
                    _exit(0);
        }
        waitpid(Child, nullptr, 0);
    }
    close(Pipe[1]);
    // The pipe ends once every grandchild, each holding its write end, has ended.
    char Byte;
    while (read(Pipe[0], &Byte, 1) > 0)
        continue;
    close(Pipe[0]);
    return "done";
}

// 32-bit code in an LDT segment: the page below 4 GiB holds a 64-bit way in, the segment's code,
// a 64-bit way out and a stack, since far returns and 32-bit pushes take 32-bit addresses.
class TLdtCode
{
public:
    // Makes Operation (EC: in al,dx; EE: out dx,al; F4: hlt; 90: nop) the segment's first
    // instruction.
    explicit TLdtCode(std::uint8_t Operation)
    {
        void* Mapped = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (Mapped == MAP_FAILED)
            return;
        Page_ = static_cast<std::uint8_t*>(Mapped);
        std::uint16_t Cs64;
        asm("mov %%cs, %0" : "=r"(Cs64));
        Put(Entry, {0x48, 0x89, 0x24, 0x25}); // mov [Save], rsp
        Put32(Address(Save));
        Put({0xBC}); // mov esp, Stack
        Put32(Address(Stack));
        Put({0x89, 0xF8, 0x89, 0xF2});                 // mov eax, edi; mov edx, esi
        Put({0x6A, Selector, 0x6A, 0x00, 0x48, 0xCB}); // push Selector; push 0; retfq
        Put(SegmentBase, {Operation, 0x68});           // the operation; push Cs64
        Put32(Cs64);
        Put({0x68}); // push Way out
        Put32(Address(WayOut));
        Put({0xCB});                           // retf
        Put(WayOut, {0x48, 0x8B, 0x24, 0x25}); // mov rsp, [Save]
        Put32(Address(Save));
        Put({0xC3}); // ret
        user_desc Segment{};
        Segment.entry_number = Selector >> 3;
        Segment.base_addr = Address(SegmentBase);
        Segment.limit = 0xFFFFF; // pages: all of the 4 GiB
        Segment.seg_32bit = 1;
        Segment.contents = MODIFY_LDT_CONTENTS_CODE;
        Segment.limit_in_pages = 1;
        Segment.useable = 1;
        Ready_ = syscall(SYS_modify_ldt, 1, &Segment, sizeof Segment) == 0;
    }
    ~TLdtCode()
    {
        if (Page_)
            munmap(Page_, PageSize);
    }

    bool Ready() const { return Ready_; }

    // Runs the operation with AL = Value and DX = Port; gives AL after it.
    std::uint8_t Run(std::uint8_t Value, std::uint16_t Port) const
    {
        const auto Code = reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint32_t)>(Page_);
        return static_cast<std::uint8_t>(Code(Value, Port));
    }

private:
    static constexpr std::size_t PageSize = 4096;
    static constexpr std::size_t Entry = 0x000, WayOut = 0x100, SegmentBase = 0x800, Stack = 0xF00,
                                 Save = 0xFF8; // offsets in the page
    // LDT entry 1 (TI set) at privilege level 3.
    static constexpr std::uint8_t Selector = (1 << 3) | 4 | 3;

    std::uint32_t Address(std::size_t Offset) const
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Page_ + Offset));
    }
    void Put(std::size_t Offset, std::initializer_list<std::uint8_t> Bytes)
    {
        At_ = Offset;
        Put(Bytes);
    }
    void Put(std::initializer_list<std::uint8_t> Bytes)
    {
        for (const std::uint8_t Byte : Bytes)
            Page_[At_++] = Byte;
    }
    void Put32(std::uint32_t Value)
    {
        std::memcpy(Page_ + At_, &Value, sizeof Value);
        At_ += sizeof Value;
    }

    std::uint8_t* Page_ = nullptr;
    std::size_t At_ = 0;
    bool Ready_ = false;
};

std::string RunInLdt(const std::string& What, std::uint16_t Port, std::uint8_t Value)
{
    const bool In = What == "ldt-in";
    const TLdtCode Code(In ? 0xEC : What == "ldt-out" ? 0xEE : What == "ldt-nop" ? 0x90 : 0xF4);
    if (!Code.Ready())
        return "no LDT segment";
    const std::uint8_t Read = Code.Run(Value, Port);
    if (!In)
        return "done";
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "0x%02x", Read);
    return Hex;
}

bool KeepOnlyRawio()
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    Data[0].effective = Data[0].permitted = CAP_TO_MASK(CAP_SYS_RAWIO);
    return syscall(SYS_capset, &Header, Data) == 0;
}

// One raw request, as "ioperm:0x378:2:1"; prints "ioperm(0x378, 2, 1) = 0".
void Request(const std::string& What)
{
    std::vector<std::string> Parts;
    for (std::size_t At = 0;;) {
        const std::size_t Colon = What.find(':', At);
        Parts.push_back(What.substr(At, Colon - At));
        if (Colon == std::string::npos)
            break;
        At = Colon + 1;
    }
    const auto Number = [&](std::size_t Index) {
        return Index < Parts.size() ? std::strtoull(Parts[Index].c_str(), nullptr, 0) : 0ull;
    };
    const std::string Arguments = What.substr(std::min(What.size(), Parts[0].size() + 1));
    std::string Line = Parts[0] + "(" + Arguments + ") = ";
    if (Parts[0] == "ioperm") {
        Line += Result(syscall(SYS_ioperm, Number(1), Number(2), Number(3)));
    } else if (Parts[0] == "iopl") {
        Line += Result(syscall(SYS_iopl, Number(1)));
    } else if (Parts[0] == "in") {
        std::fflush(stdout);
        std::uint8_t Value;
        asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(std::uint16_t(Number(1))));
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "0x%02x", Value);
        Line += Hex;
    } else if (Parts[0] == "out") {
        std::fflush(stdout);
        asm volatile("outb %b0, %w1"
                     :
                     : "a"(std::uint8_t(Number(2))), "Nd"(std::uint16_t(Number(1))));
        Line += "done";
    } else if (Parts[0] == "drop") {
        Line += DropAllCapabilities() ? "0" : "failed";
    } else if (Parts[0] == "keep-rawio") {
        Line += Result(KeepOnlyRawio() ? 0 : -1);
    } else if (Parts[0] == "setuid-nobody") {
        Line += Result(setresuid(65534, 65534, 65534));
    } else if (Parts[0] == "lock") {
        Line += Lock() ? "0" : "failed";
    } else if (Parts[0] == "trace-getpid") {
        Line += TraceGetpid();
    } else if (Parts[0] == "trace-ioperm") {
        Line += TraceCall(SYS_ioperm, 0x77) ? "0" : "failed";
    } else if (Parts[0] == "killed-forking") {
        std::fflush(stdout);
        Line += KilledWhileForking();
    } else if (Parts[0].starts_with("ldt-")) {
        std::fflush(stdout);
        Line += RunInLdt(Parts[0], std::uint16_t(Number(1)), std::uint8_t(Number(2)));
    } else if (Parts[0] == "self-segv") {
        std::fflush(stdout);
        Line += SelfSegvThenIn();
    }
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

std::int64_t MonotonicNs()
{
    timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return std::int64_t{Now.tv_sec} * 1'000'000'000 + Now.tv_nsec;
}

void StopSelf(int Signal)
{
    // A group of its own with its parent outside it is not orphaned, so SIGTSTP stops it too.
    setpgid(0, 0);
    std::printf("pid: %d\n", getpid());
    std::fflush(stdout);
    raise(Signal);
    std::printf("resumed at %lld\n", static_cast<long long>(MonotonicNs()));
    std::fflush(stdout);
}

int SleepAMinute(void*)
{
    sleep(60);
    _exit(0);
}

void StartUntracedChild()
{
    static char Stack[64 * 1024];
    const pid_t Child =
        clone(SleepAMinute, Stack + sizeof Stack, CLONE_UNTRACED | SIGCHLD, nullptr);
    std::printf("untraced: %d\n", Child);
    std::fflush(stdout);
}

[[noreturn]] void ExecFromThread(int argc, char* argv[])
{
    std::thread Execer([&] {
        std::vector<std::string> Arguments{"--reuse-tid", std::to_string(gettid())};
        for (int Index = 1; Index < argc; ++Index)
            if (std::string(argv[Index]) != "--exec-from-thread")
                Arguments.push_back(argv[Index]);
        std::vector<char*> Argv{argv[0]};
        for (std::string& Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        execv("/proc/self/exe", Argv.data());
        std::printf("exec failed: %s\n", std::strerror(errno));
        std::fflush(stdout);
        _exit(1);
    });
    Execer.join();
    _exit(1);
}

// Makes threads, steering the kernel's next id to Tid, until one gets it; that one reads.
void ReadOnReusedTid(pid_t Tid, const TOptions& Options)
{
    constexpr int Attempts = 500;
    bool Reused = false;
    for (int Attempt = 0; Attempt < Attempts && !Reused; ++Attempt) {
        std::ofstream("/proc/sys/kernel/ns_last_pid") << Tid - 1;
        std::thread Worker([&] {
            if (gettid() == Tid) {
                Reused = true;
                ReadAll(Options);
            }
        });
        Worker.join();
    }
    std::printf("reused tid: %s\n", Reused ? "yes" : "no");
}

} // namespace

int main(int argc, char* argv[])
{
    TOptions Options;
    for (int Index = 1; Index < argc; ++Index) {
        const std::string Argument = argv[Index];
        const char* Next = Index + 1 < argc ? argv[Index + 1] : "0";
        if (Argument == "--reads")
            Options.Reads = std::atoi(Next), ++Index;
        else if (Argument == "--interval-ms")
            Options.IntervalMs = std::atoi(Next), ++Index;
        else if (Argument == "--switch-after")
            Options.SwitchAfter = std::atoi(Next), ++Index;
        else if (Argument == "--exit")
            Options.Exit = std::atoi(Next), ++Index;
        else if (Argument == "--until-held") {
            for (int Button = 0; Button < PadButtonCount; ++Button)
                if (std::strcmp(Next, Names[Button]) == 0)
                    Options.UntilHeld = Button;
            ++Index;
        } else if (Argument == "--thread")
            Options.Thread = true;
        else if (Argument == "--last-listed")
            Options.LastListed = true;
        else if (Argument == "--fork")
            Options.Fork = true;
        else if (Argument == "--stray")
            Options.Stray = true;
        else if (Argument == "--usr1")
            Options.Usr1 = true;
        else if (Argument == "--request")
            Options.Requests.push_back(Next), ++Index;
        else if (Argument == "--stop-self")
            Options.StopSignal = std::atoi(Next), ++Index;
        else if (Argument == "--untraced-child")
            Options.UntracedChild = true;
        else if (Argument == "--exec-from-thread")
            Options.ExecFromThread = true;
        else if (Argument == "--fault")
            Options.Fault = Next, ++Index;
        else if (Argument == "--reuse-tid")
            Options.ReuseTid = std::atoi(Next), ++Index;
    }
    if (Options.ExecFromThread)
        ExecFromThread(argc, argv);
    if (Options.StopSignal)
        StopSelf(Options.StopSignal);
    if (Options.UntracedChild)
        StartUntracedChild();

    // The program's own request: the standard ports and those the kernel lists.
    if (!(Options.LastListed ? AcquirePortAccess(PadPortRanges()) : AcquirePortAccess(Ranges)))
        std::printf("port access refused\n");
    if (Options.LastListed)
        ReadLastListed();
    std::fflush(stdout);

    if (Options.ReuseTid) {
        ReadOnReusedTid(Options.ReuseTid, Options);
    } else if (Options.Thread) {
        std::thread Reader([&] { ReadAll(Options); });
        Reader.join();
    } else if (Options.Fork) {
        const pid_t Child = fork();
        if (Child == 0) {
            ReadAll(Options);
            std::fflush(stdout);
            _exit(0);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
    } else {
        ReadAll(Options);
    }
    std::fflush(stdout);

    if (Options.Usr1) {
        std::signal(SIGUSR1, OnUsr1);
        raise(SIGUSR1);
        std::printf("usr1: %s\n", Usr1Seen ? "handled" : "lost");
    }
    for (const std::string& What : Options.Requests)
        Request(What);
    if (Options.Stray) {
        std::fflush(stdout);
        std::uint8_t Value;
        asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(StrayPort));
        std::printf("stray read gave %u\n", Value);
    }
    std::fflush(stdout);
    return Options.Exit;
}
