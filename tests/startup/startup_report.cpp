// A window program started by its own launcher (startup_report) as padloom's is: runs the
// window's start-up sequence, then reports on standard output, one "Name value" line
// each, what the window process is left with: its ids and capability sets as the kernel shows
// them, its securebits, its open files, which system calls the filter lets through, and the
// environment; what the port reader is left with ("Reader" before the same names, and who owns
// its files in /proc); and what one poll through the reader gave. With -qt it then starts Qt as
// the program does and reports what Qt took from outside: its style and its plugin folders. With
// -thread-first a thread is already running when the sequence starts, as when a library starts
// one before main. Its options take one dash, as Qt's, which the launcher passes on.

#include "Pad.h"
#include "ReaderProcess.h"
#include "WindowHandOff.h"

#include <QApplication>
#include <QStyle>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// x32 calls, numbered with the kernel's own bit, not the filters'.
constexpr long X32Getpid = __X32_SYSCALL_BIT | 39;
constexpr long X32Execve = __X32_SYSCALL_BIT | 520;
constexpr long I386Getpid = 20;
constexpr std::uint16_t FirstPort = 0x378;
const char* const Program = "/bin/true";

void Report(const char* Name, const std::string& Value)
{
    std::printf("%s %s\n", Name, Value.c_str());
}

// What a system call's -1 and errno, or a raw negative result, amount to.
std::string Outcome(long Result, int Error)
{
    if (Result >= 0)
        return "ok";
    return strerrorname_np(Error);
}

// The kernel's report on the process Pid, each name after Prefix.
void ReportKernelStatus(const std::string& Pid, const std::string& Prefix)
{
    std::ifstream File("/proc/" + Pid + "/status");
    for (std::string Line; std::getline(File, Line);) {
        const std::string Name = Line.substr(0, Line.find(':'));
        for (const char* Wanted : {"Uid", "Gid", "Groups", "CapInh", "CapPrm", "CapEff", "CapBnd",
                                   "CapAmb", "NoNewPrivs", "Seccomp"})
            if (Name == Wanted) {
                const auto Value = Line.find_first_not_of(" \t", Name.size() + 1);
                Report((Prefix + Wanted).c_str(),
                       Value == std::string::npos ? "" : Line.substr(Value));
            }
    }
}

// What each open file of this process beyond standard input, output and error is.
void ReportOpenFiles()
{
    DIR* Folder = opendir("/proc/self/fd");
    if (!Folder)
        return;
    const int Own = dirfd(Folder);
    while (const dirent* Entry = readdir(Folder)) {
        const int Fd = std::atoi(Entry->d_name);
        if (Entry->d_name[0] == '.' || Fd <= 2 || Fd == Own)
            continue;
        char Target[256] = {};
        // A file closed since the listing reads as an empty name: still an open file seen.
        if (readlinkat(Own, Entry->d_name, Target, sizeof Target - 1) < 0)
            Target[0] = '\0';
        // "socket:[inode]": the kind is what counts.
        Report("OpenFile", std::string(Target).substr(0, std::string(Target).find(':')));
    }
    closedir(Folder);
}

std::string Poll()
{
    try {
        ReadPadState();
        return "read";
    } catch (const std::exception& Error) {
        return Error.what();
    }
}

// A child process tries to execute a program; it reports why it could not, or "ok" if it ran.
std::string ExecFromChild()
{
    const pid_t Child = fork();
    if (Child == 0) {
        char* const Argv[] = {const_cast<char*>(Program), nullptr};
        execv(Program, Argv);
        _exit(errno);
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status))
        return "no child";
    return WEXITSTATUS(Status) == 0 ? "ok" : strerrorname_np(WEXITSTATUS(Status));
}

long I386Call(long Number)
{
    long Result;
    // The 32-bit system-call entry, from 64-bit code.
    asm volatile("int $0x80" : "=a"(Result) : "a"(Number) : "memory");
    return Result;
}

// The 32-bit getpid, from a child: on a kernel without the 32-bit entry int 0x80 faults.
std::string I386GetpidFromChild()
{
    const pid_t Child = fork();
    if (Child == 0) {
        const long Result = I386Call(I386Getpid);
        _exit(Result >= 0 ? 0 : static_cast<int>(-Result));
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child)
        return "no child";
    if (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGSEGV)
        return "no 32-bit entry";
    return WIFEXITED(Status) ? Outcome(-WEXITSTATUS(Status), WEXITSTATUS(Status)) : "no child";
}

void ReportSystemCalls()
{
    // Should an exec get through, what was reported so far still arrives.
    std::fflush(stdout);
    char* const Argv[] = {const_cast<char*>(Program), nullptr};
    char* const Envp[] = {nullptr};
    long Result = execve(Program, Argv, Envp);
    Report("execve", Outcome(Result, errno));
    Result = syscall(SYS_execveat, AT_FDCWD, Program, Argv, Envp, 0);
    Report("execveat", Outcome(Result, errno));
    Report("child-execv", ExecFromChild());
    // Turning a port off and keeping level 0 need no right: only a filter refuses them.
    Result = syscall(SYS_ioperm, FirstPort, 1, 0);
    Report("ioperm-off", Outcome(Result, errno));
    Result = syscall(SYS_iopl, 0);
    Report("iopl-0", Outcome(Result, errno));
    Result = syscall(X32Getpid);
    Report("x32-getpid", Outcome(Result, errno));
    Result = syscall(X32Execve, Program, Argv, Envp);
    Report("x32-execve", Outcome(Result, errno));
    Report("i386-getpid", I386GetpidFromChild());
}

void ReportEnvironment()
{
    for (char** Entry = environ; *Entry; ++Entry) {
        const std::string Text(*Entry);
        Report("Environment", Text.substr(0, Text.find('=')));
    }
}

} // namespace

int main(int Argc, char** Argv)
{
    // Taken first: the sequence below clears what it would otherwise show.
    const bool Secure = getauxval(AT_SECURE) != 0;
    if (Argc > 1 && std::strcmp(Argv[1], "-thread-first") == 0)
        // Looping: a change of ids interrupts pause in every thread.
        std::thread([] {
            for (;;)
                pause();
        }).detach();
    // The window program's own start-up.
    if (std::string Refusal; !StartWindowProgram(Refusal)) {
        std::fprintf(stderr, "startup_report: %s; not starting\n", Refusal.c_str());
        return 1;
    }
    Report("SecureExecution", Secure ? "1" : "0");
    Report("Poll", Poll());
    ReportKernelStatus("self", "");
    ReportKernelStatus(std::to_string(ReaderProcess()), "Reader");
    // The kernel gives root the files of an undumpable process in /proc.
    struct stat ReaderFiles = {};
    const std::string ReaderStatus = "/proc/" + std::to_string(ReaderProcess()) + "/status";
    Report("ReaderProcOwner", stat(ReaderStatus.c_str(), &ReaderFiles) == 0
                                  ? std::to_string(ReaderFiles.st_uid)
                                  : std::string("unknown"));
    ReportOpenFiles();
    char Bits[16];
    std::snprintf(Bits, sizeof Bits, "%x", static_cast<unsigned>(prctl(PR_GET_SECUREBITS)));
    Report("Securebits", Bits);
    Report("Dumpable", std::to_string(prctl(PR_GET_DUMPABLE)));
    if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"))
        Report("RuntimeFolder", Runtime);
    ReportSystemCalls();
    ReportEnvironment();

    if (Argc < 2 || std::strcmp(Argv[1], "-qt") != 0)
        return 0;
    QApplication Application(Argc, Argv);
    Report("Style", QApplication::style()->name().toStdString());
    for (const QString& Folder : QCoreApplication::libraryPaths())
        Report("LibraryPath", Folder.toStdString());
    return 0;
}
