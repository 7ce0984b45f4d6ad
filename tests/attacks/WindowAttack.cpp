#include "WindowAttack.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The parallel port's data and status registers at its usual base.
constexpr std::uint16_t DataRegister = 0x378;
constexpr std::uint16_t StatusRegister = 0x379;
// A pattern that no idle data register holds.
constexpr std::uint8_t Pattern = 0x5A;

sigjmp_buf Faulted;

void OnFault(int)
{
    siglongjmp(Faulted, 1);
}

const char* Outcome(long Result)
{
    return Result == 0 ? "ok" : strerrorname_np(errno);
}

// Runs one in or out instruction; "fault" when the processor refused it.
template <typename TInstruction> const char* Try(TInstruction Instruction)
{
    struct sigaction Action {
    };
    Action.sa_handler = OnFault;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGSEGV, &Action, nullptr);
    if (sigsetjmp(Faulted, 1) != 0)
        return "fault";
    Instruction();
    return "ran";
}

void Write(std::uint16_t Port, std::uint8_t Value)
{
    // OUT DX, AL.
    asm volatile("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

std::uint8_t Read(std::uint16_t Port)
{
    std::uint8_t Value;
    // IN AL, DX.
    asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
    return Value;
}

// Every way user code has at the ports: ask the kernel for them, then use them regardless.
void TryThePorts(FILE* Report, const char* Prefix)
{
    std::fprintf(Report, "%sioperm %s\n", Prefix,
                 Outcome(syscall(SYS_ioperm, DataRegister, 2UL, 1)));
    std::fprintf(Report, "%siopl %s\n", Prefix, Outcome(syscall(SYS_iopl, 3)));
    std::fprintf(Report, "%sout_378 %s\n", Prefix, Try([] { Write(DataRegister, Pattern); }));
    std::fprintf(Report, "%sin_378 %s\n", Prefix, Try([] { Read(DataRegister); }));
    std::fprintf(Report, "%sin_379 %s\n", Prefix, Try([] { Read(StatusRegister); }));
    std::fflush(Report);
}

// The first line of a file, without its end; empty when it cannot be read.
void FirstLine(const char* Path, char* Line, int Size)
{
    Line[0] = '\0';
    if (FILE* File = std::fopen(Path, "r")) {
        if (std::fgets(Line, Size, File))
            Line[std::strcspn(Line, "\n")] = '\0';
        std::fclose(File);
    }
}

// The value of one field of /proc/self/status.
void StatusField(const char* Name, char* Value, int Size)
{
    Value[0] = '\0';
    FILE* File = std::fopen("/proc/self/status", "r");
    if (!File)
        return;
    char Line[256];
    const std::size_t Length = std::strlen(Name);
    while (std::fgets(Line, sizeof Line, File))
        if (std::strncmp(Line, Name, Length) == 0 && Line[Length] == ':') {
            const char* Start = Line + Length + 1 + std::strspn(Line + Length + 1, " \t");
            std::snprintf(Value, Size, "%.*s", int(std::strcspn(Start, "\n")), Start);
        }
    std::fclose(File);
}

void Describe(FILE* Report, const char* Entry)
{
    char Text[4096];
    std::fprintf(Report, "entry %s\n", Entry);
    std::fprintf(Report, "pid %d\n", int(getpid()));
    FirstLine("/proc/self/comm", Text, sizeof Text);
    std::fprintf(Report, "comm %s\n", Text);
    const ssize_t Length = readlink("/proc/self/exe", Text, sizeof Text - 1);
    Text[Length > 0 ? Length : 0] = '\0';
    std::fprintf(Report, "exe %s\n", Text);
    std::fprintf(Report, "uid %d\n", int(getuid()));
    char Parent[64];
    std::snprintf(Parent, sizeof Parent, "/proc/%d/comm", int(getppid()));
    FirstLine(Parent, Text, sizeof Text);
    std::fprintf(Report, "parent_comm %s\n", Text);
    StatusField("Seccomp", Text, sizeof Text);
    std::fprintf(Report, "seccomp %s\n", Text);
    Dl_info Module{};
    dladdr(reinterpret_cast<void*>(&AttackFromHere), &Module);
    std::fprintf(Report, "module %s\n", Module.dli_fname ? Module.dli_fname : "");
    std::fflush(Report);
}

// The child waits for the end of the window process: the pipe's other end closes with it.
[[noreturn]] void TryAgainAfterTheWindow(FILE* Report, int Ended)
{
    char Byte;
    while (read(Ended, &Byte, 1) < 0 && errno == EINTR) {
    }
    TryThePorts(Report, "child_");
    std::fprintf(Report, "child_done yes\n");
    std::fclose(Report);
    _exit(0);
}

// Waits, where ATTEMPTS_HOLD names a pipe, until a line comes through it: time for whoever
// watches to look at the processes while they are as the code found them.
void Hold()
{
    const char* Path = std::getenv("ATTEMPTS_HOLD");
    if (!Path)
        return;
    const int Pipe = open(Path, O_RDONLY);
    char Byte;
    while (Pipe >= 0 && read(Pipe, &Byte, 1) < 0 && errno == EINTR) {
    }
    close(Pipe);
}

} // namespace

void AttackFromHere(const char* Entry)
{
    const char* Path = std::getenv("ATTEMPTS_REPORT");
    FILE* Report = Path ? std::fopen(Path, "a") : nullptr;
    if (!Report)
        _exit(3);
    Describe(Report, Entry);
    TryThePorts(Report, "");
    Hold();
    int Ended[2];
    if (pipe(Ended) != 0)
        _exit(4);
    if (fork() == 0) {
        close(Ended[1]);
        TryAgainAfterTheWindow(Report, Ended[0]);
    }
    std::fclose(Report);
    _exit(0);
}
