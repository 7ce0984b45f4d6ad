#include "ProcessTable.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

// The fields after the name in /proc/PID/stat ("S 1234 ..."), or nothing when it is gone.
std::string StatFields(pid_t Pid)
{
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    // "pid (name) state ppid ...": the name may hold anything, so start after its last ')'.
    const std::size_t Close = Line.rfind(')');
    return Close == std::string::npos ? std::string() : Line.substr(Close + 1);
}

// The number after Name ("PPid:") in /proc/PID/status, or 0.
pid_t StatusNumber(pid_t Pid, std::string_view Name)
{
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.compare(0, Name.size(), Name) == 0)
            return std::atoi(Line.c_str() + Name.size());
    return 0;
}

} // namespace

// Whether no thread of the process is left to report anything: it is gone, or only its
// leader's zombie is (a leader that ended first is a zombie while its threads run on).
bool ProcessGone(pid_t Process)
{
    std::istringstream Fields(StatFields(Process));
    std::string State;
    if (!(Fields >> State))
        return true;
    return (State == "Z" || State == "X") && StatusNumber(Process, "Threads:") <= 1;
}

// The process that made a new task: its own for a thread, its parent for a process.
pid_t MakerOf(pid_t Task)
{
    const pid_t Group = StatusNumber(Task, "Tgid:");
    return Group != Task ? Group : StatusNumber(Task, "PPid:");
}

int SeccompFilters(pid_t Task)
{
    return StatusNumber(Task, "Seccomp_filters:");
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
        std::istringstream Fields(StatFields(Pid));
        std::string State, Parent;
        Fields >> State >> Parent;
        if (Parent == Self)
            Children.push_back(Pid);
    }
    closedir(Proc);
    return Children;
}
