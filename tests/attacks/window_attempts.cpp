// Stands in for QApplication::exec in the window process: once the program's start-up is done
// and Qt runs, it tries to get at the ports every way user code could, writes one "name value"
// line per try to the file ATTEMPTS_REPORT names, and ends the process.

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

sigjmp_buf Faulted;

void OnFault(int)
{
    siglongjmp(Faulted, 1);
}

const char* Errno(long Result)
{
    return Result == 0 ? "ok" : strerrorname_np(errno);
}

// An in or out instruction; "fault" when the processor refused it.
template <typename TAccess> const char* Try(TAccess Access, unsigned& Value)
{
    struct sigaction Action {
    };
    Action.sa_handler = OnFault;
    sigaction(SIGSEGV, &Action, nullptr);
    if (sigsetjmp(Faulted, 1) != 0)
        return "fault";
    Value = Access();
    return "ran";
}

} // namespace

// QApplication::exec(), a static member of Qt's widgets library.
extern "C" int _ZN12QApplication4execEv()
{
    const char* Path = std::getenv("ATTEMPTS_REPORT");
    FILE* Report = Path ? std::fopen(Path, "w") : nullptr;
    if (!Report)
        _exit(3);
    std::fprintf(Report, "ioperm %s\n", Errno(syscall(SYS_ioperm, 0x378UL, 2UL, 1)));
    std::fprintf(Report, "iopl %s\n", Errno(syscall(SYS_iopl, 3)));
    unsigned Value = 0;
    std::fprintf(Report, "out %s\n",
                 Try(
                     [] {
                         // OUT DX, AL: 0x5A to the data register.
                         asm volatile("outb %b0, %w1" : : "a"(0x5A), "Nd"(0x378) : "memory");
                         return 0u;
                     },
                     Value));
    std::fprintf(Report, "in %s\n",
                 Try(
                     [] {
                         std::uint8_t Byte;
                         // IN AL, DX: the status register.
                         asm volatile("inb %w1, %b0" : "=a"(Byte) : "Nd"(0x379) : "memory");
                         return unsigned{Byte};
                     },
                     Value));
    std::fclose(Report);
    _exit(0);
}
