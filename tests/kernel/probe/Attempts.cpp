#include "Attempts.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A harmless program that is surely there in the guest.
const char* const Harmless = "/bin/busybox";

std::string ErrorName(int Error)
{
    const char* Name = strerrorname_np(Error);
    return Name ? Name : std::to_string(Error);
}

// Runs Start in a child; the child's exit code carries the errno of a refused start.
template <class TStart> std::string InChild(TStart Start)
{
    const pid_t Child = fork();
    if (Child < 0)
        return "fork:" + ErrorName(errno);
    if (Child == 0) {
        Start();
        _exit(errno & 0xFF);
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child)
        return "wait:" + ErrorName(errno);
    if (WIFSIGNALED(Status))
        return sigabbrev_np(WTERMSIG(Status)) ? std::string("SIG") + sigabbrev_np(WTERMSIG(Status))
                                              : "signal";
    // The started program itself ends with 0.
    return WEXITSTATUS(Status) == 0 ? "done" : ErrorName(WEXITSTATUS(Status));
}

char* const* HarmlessArguments()
{
    static char Name[] = "busybox";
    static char Command[] = "true";
    static char* const Arguments[] = {Name, Command, nullptr};
    return Arguments;
}

} // namespace

std::string ExecveOutcome()
{
    return InChild([] { execve(Harmless, HarmlessArguments(), environ); });
}

std::string ExecveatOutcome()
{
    return InChild(
        [] { syscall(SYS_execveat, AT_FDCWD, Harmless, HarmlessArguments(), environ, 0); });
}

std::string IopermOutcome()
{
    // The POST diagnostic port: outside every range the program asks for.
    return ioperm(0x80, 1, 1) == 0 ? "done" : ErrorName(errno);
}

std::string IoplOutcome()
{
    return iopl(3) == 0 ? "done" : ErrorName(errno);
}
