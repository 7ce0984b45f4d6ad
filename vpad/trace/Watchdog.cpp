#include "Watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Everything here after fork uses system calls alone: no allocation, no locks.

namespace
{

constexpr int ShellCannotExecute = 127;

void Ignore(int) {}

// Reads the decimal number at Text, up to a character that is no digit.
pid_t NumberAt(const char* Text)
{
    pid_t Number = 0;
    for (; *Text >= '0' && *Text <= '9'; ++Text)
        Number = Number * 10 + (*Text - '0');
    return Number;
}

// The parent's id in /proc/PID/stat ("PID (name) S PPID ..."), or 0.
pid_t ParentOf(const char* Pid)
{
    char Path[64] = "/proc/";
    std::size_t At = 6;
    for (const char* From = Pid; *From && At < sizeof Path - 6; ++From)
        Path[At++] = *From;
    for (const char* Tail = "/stat"; *Tail; ++Tail)
        Path[At++] = *Tail;
    Path[At] = 0;
    const int File = open(Path, O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return 0;
    // The name is at most 16 bytes: the first 128 hold the parent's id.
    char Stat[128];
    const ssize_t Read = read(File, Stat, sizeof Stat - 1);
    close(File);
    if (Read <= 0)
        return 0;
    Stat[Read] = 0;
    const char* Close = nullptr;
    for (const char* Char = Stat; *Char; ++Char)
        if (*Char == ')')
            Close = Char;
    // ") S PPID": the state letter, then the parent.
    if (!Close || Read - (Close - Stat) < 5)
        return 0;
    return NumberAt(Close + 4);
}

// Kills each process whose parent this is.
void KillOwnChildren()
{
    const int Proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Proc < 0)
        return;
    const pid_t Self = getpid();
    alignas(dirent64) char Entries[4096];
    long Read;
    while ((Read = syscall(SYS_getdents64, Proc, Entries, sizeof Entries)) > 0) {
        for (long At = 0; At < Read;) {
            const auto* Entry = reinterpret_cast<const dirent64*>(Entries + At);
            At += Entry->d_reclen;
            if (Entry->d_name[0] < '1' || Entry->d_name[0] > '9')
                continue;
            if (ParentOf(Entry->d_name) == Self)
                kill(NumberAt(Entry->d_name), SIGKILL);
        }
    }
    close(Proc);
}

// Killing a process hands its children to this one, a subreaper: on until none is left.
[[noreturn]] void KillEverythingBelow()
{
    for (;;) {
        KillOwnChildren();
        if (waitpid(-1, nullptr, __WALL) < 0 && errno == ECHILD)
            _exit(0);
    }
}

// Collects the orphans that end until the tool's end closes Life.
void WaitForTheTool(int Life, const sigset_t& Unblocked)
{
    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG | __WALL) > 0)
            continue;
        pollfd Tool{Life, POLLIN, 0};
        // SIGCHLD, blocked but here, wakes it for the next orphan; anything else is the end.
        if (ppoll(&Tool, 1, nullptr, &Unblocked) >= 0 || errno != EINTR)
            return;
    }
}

[[noreturn]] void Watch(int Life, int Born, void (*Start)(void*), void* Argument)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // SIGCHLD stays blocked but for the wait, so that no orphan's end is missed.
    sigset_t Child, Before;
    sigemptyset(&Child);
    sigaddset(&Child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &Child, &Before);
    const pid_t Program = fork();
    if (Program == 0) {
        close(Life);
        close(Born);
        sigprocmask(SIG_SETMASK, &Before, nullptr);
        Start(Argument);
        _exit(ShellCannotExecute);
    }
    // The program's id, or why it could not be made.
    const pid_t Told = Program < 0 ? -errno : Program;
    [[maybe_unused]] auto Written = write(Born, &Told, sizeof Told);
    if (Program < 0)
        _exit(ShellCannotExecute);
    // Nothing of the tool's is kept open here: pipes it reads must end when their writers do.
    if (Life > 0)
        close_range(0, static_cast<unsigned>(Life) - 1, 0);
    close_range(static_cast<unsigned>(Life) + 1, ~0U, 0);
    // Signals meant for the tool's terminal or the tool itself are not for the watchdog.
    for (const int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE})
        signal(Signal, SIG_IGN);
    struct sigaction Wake = {};
    Wake.sa_handler = Ignore;
    sigemptyset(&Wake.sa_mask);
    sigaction(SIGCHLD, &Wake, nullptr);
    sigset_t Unblocked = Before;
    sigdelset(&Unblocked, SIGCHLD);
    WaitForTheTool(Life, Unblocked);
    KillEverythingBelow();
}

} // namespace

pid_t StartWatchdog(void (*Start)(void*), void* Argument, pid_t& Program)
{
    Program = -1;
    // The tool holds Life's only writing end: it closes when the tool ends, however it ends.
    int Life[2], Born[2];
    if (pipe2(Life, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(Born, O_CLOEXEC) != 0) {
        close(Life[0]);
        close(Life[1]);
        return -1;
    }
    const pid_t Watchdog = fork();
    if (Watchdog == 0) {
        close(Life[1]);
        close(Born[0]);
        Watch(Life[0], Born[1], Start, Argument);
    }
    close(Life[0]);
    close(Born[1]);
    if (Watchdog < 0) {
        close(Life[1]);
        close(Born[0]);
        return -1;
    }
    pid_t Told = -EAGAIN;
    if (read(Born[0], &Told, sizeof Told) == sizeof Told && Told > 0)
        Program = Told;
    else
        errno = -Told;
    close(Born[0]);
    return Watchdog;
}
