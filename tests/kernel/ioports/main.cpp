// padloom-guest-ioports PID
// padloom-guest-ioports --raise PROGRAM [ARGUMENT...]
//
// The I/O ports the kernel lets any thread of process PID reach, as the kernel itself keeps them:
// each thread is stopped for a moment through ptrace and its I/O permission bitmap read with
// PTRACE_GETREGSET (NT_386_IOPERM), then let go. Prints one line, the ports in hex in address
// order, "0278,0279", or "none" when no thread holds a bitmap or every bit in it refuses. Needs
// root, for an undumpable process. Exits with 1 when a thread could not be looked at.
//
// With --raise it takes I/O privilege level 3 and port 0x80 (needs CAP_SYS_RAWIO), then executes
// PROGRAM, which inherits both, as it would from whatever started it.

#include <dirent.h>
#include <elf.h>
#include <sys/io.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace
{

// The I/O port space, one bit a port in the kernel's bitmap; a set bit refuses the port.
constexpr unsigned PortCount = 65536;
constexpr unsigned BitmapBytes = PortCount / 8;

// Adds the ports thread Thread may reach to Ports; false when it could not be looked at.
bool AddThreadPorts(pid_t Thread, std::set<unsigned>& Ports)
{
    if (ptrace(PTRACE_SEIZE, Thread, nullptr, nullptr) != 0)
        return errno == ESRCH; // gone meanwhile: it holds nothing now
    ptrace(PTRACE_INTERRUPT, Thread, nullptr, nullptr);
    int Status = 0;
    waitpid(Thread, &Status, __WALL);
    static unsigned char Bitmap[BitmapBytes];
    iovec Buffer{Bitmap, sizeof Bitmap};
    const long Got =
        ptrace(PTRACE_GETREGSET, Thread, reinterpret_cast<void*>(NT_386_IOPERM), &Buffer);
    // ENXIO: the thread has no bitmap at all, so no port.
    const bool Known = Got == 0 || errno == ENXIO;
    if (Got == 0)
        for (unsigned Port = 0; Port < Buffer.iov_len * 8; ++Port)
            if (!(Bitmap[Port / 8] & (1u << (Port % 8))))
                Ports.insert(Port);
    ptrace(PTRACE_DETACH, Thread, nullptr, nullptr);
    return Known;
}

} // namespace

// The port a program is handed besides the level: POST codes, never a parallel port's.
constexpr unsigned HandedPort = 0x80;

int Raise(char** Program)
{
    if (iopl(3) != 0 || ioperm(HandedPort, 1, 1) != 0) {
        std::perror("padloom-guest-ioports: iopl or ioperm");
        return 1;
    }
    execvp(Program[0], Program);
    std::perror(Program[0]);
    return 127;
}

int main(int Argc, char** Argv)
{
    if (Argc > 2 && std::strcmp(Argv[1], "--raise") == 0)
        return Raise(Argv + 2);
    if (Argc != 2) {
        std::fputs("usage: padloom-guest-ioports PID | --raise PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::string Tasks = std::string("/proc/") + Argv[1] + "/task";
    DIR* Folder = opendir(Tasks.c_str());
    if (!Folder) {
        std::perror(Tasks.c_str());
        return 1;
    }
    std::set<unsigned> Ports;
    bool Complete = true;
    while (const dirent* Entry = readdir(Folder))
        if (Entry->d_name[0] != '.')
            Complete = AddThreadPorts(std::atoi(Entry->d_name), Ports) && Complete;
    closedir(Folder);
    std::string List;
    for (const unsigned Port : Ports) {
        char Text[8];
        std::snprintf(Text, sizeof Text, "%04x", Port);
        List += (List.empty() ? "" : ",") + std::string(Text);
    }
    std::printf("%s\n", List.empty() ? "none" : List.c_str());
    return Complete ? 0 : 1;
}
