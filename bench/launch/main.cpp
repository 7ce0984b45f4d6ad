#include <X11/Xlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// padloom-launch [--hold MS] -- PROGRAM [ARG...]
//
// Starts PROGRAM on the current X display and measures it from outside, without any help from
// it: the time from just before exec to the first top-level window being mapped, and, after
// the program has run for MS more milliseconds (1000 by default) and been ended with SIGTERM,
// its peak resident memory as the kernel accounted it. Prints one line:
//   startup_ms=... maxrss_kib=...
// There must be no window manager: top-level windows are then children of the root window and
// their mapping is seen directly.

namespace
{

double NowMs()
{
    timespec Time{};
    clock_gettime(CLOCK_MONOTONIC, &Time);
    return Time.tv_sec * 1e3 + Time.tv_nsec / 1e6;
}

} // namespace

int main(int Argc, char** Argv)
{
    int HoldMs = 1000;
    int First = 1;
    if (First + 1 < Argc && std::strcmp(Argv[First], "--hold") == 0) {
        HoldMs = std::atoi(Argv[First + 1]);
        First += 2;
    }
    if (First < Argc && std::strcmp(Argv[First], "--") == 0)
        ++First;
    if (First >= Argc) {
        std::fputs("usage: padloom-launch [--hold MS] -- PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    Display* Server = XOpenDisplay(nullptr);
    if (!Server) {
        std::fputs("padloom-launch: cannot open the display\n", stderr);
        return 2;
    }
    const Window Root = DefaultRootWindow(Server);
    XSelectInput(Server, Root, SubstructureNotifyMask);
    XSync(Server, False);

    const double Started = NowMs();
    const pid_t Child = fork();
    if (Child == 0) {
        execvp(Argv[First], Argv + First);
        std::perror("padloom-launch: exec");
        _exit(127);
    }
    double MappedMs = -1;
    const double GiveUp = Started + 20000;
    while (MappedMs < 0 && NowMs() < GiveUp) {
        while (XPending(Server)) {
            XEvent Event;
            XNextEvent(Server, &Event);
            if (Event.type == MapNotify && Event.xmap.event == Root && MappedMs < 0)
                MappedMs = NowMs() - Started;
        }
        if (MappedMs >= 0)
            break;
        // Sleep until the server has something for us, at most a millisecond.
        fd_set Ready;
        FD_ZERO(&Ready);
        FD_SET(ConnectionNumber(Server), &Ready);
        timeval Timeout{0, 1000};
        select(ConnectionNumber(Server) + 1, &Ready, nullptr, nullptr, &Timeout);
    }
    usleep(static_cast<useconds_t>(HoldMs) * 1000);
    kill(Child, SIGTERM);
    int ExitStatus = 0;
    rusage Usage{};
    while (wait4(Child, &ExitStatus, 0, &Usage) < 0 && errno == EINTR) {
    }
    XCloseDisplay(Server);
    if (MappedMs < 0) {
        std::fputs("padloom-launch: no window was mapped\n", stderr);
        return 1;
    }
    std::printf("startup_ms=%.1f maxrss_kib=%ld\n", MappedMs, Usage.ru_maxrss);
    return 0;
}
