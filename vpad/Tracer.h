#pragma once

#include "Buttons.h"
#include "ParallelPorts.h"
#include "PortGrant.h"
#include "ProtocolChecker.h"

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Runs a program as a traced child and plays the parallel ports for it: its requests for port
// rights stop it (through a seccomp filter, nothing else does) and are answered here without
// reaching the kernel; each in/out instruction on a port it holds the right to faults, is
// decoded and carried out on the virtual ports, and the program resumes after it. Threads and
// child processes are followed; every other signal reaches the program unchanged.
//
// All ptrace calls must come from the thread that calls Run.
class TTracer
{
public:
    struct TOptions {
        std::vector<std::string> Command; // program and its arguments
        bool RefuseAccess = false;        // answer port requests with EPERM
    };

    struct TStats {
        long long Emulated = 0;            // port instructions carried out
        long long FaultsPassed = 0;        // SIGSEGVs delivered to the program unchanged
        long long SignalsPassed = 0;       // other signals delivered
        double StopMicroseconds = 0;       // tracer time spent on emulated instructions, in total
        std::vector<std::string> Requests; // the first few port requests and their answers
    };

    TTracer(TParallelPorts& Ports, TProtocolChecker& Checker, TButtonSource& Buttons);

    // Starts the program and traces it until it ends. Gives its exit status, or 128 + the
    // signal that ended it; 127 with Error set when it could not be started.
    int Run(const TOptions& Options, std::string& Error);

    const TStats& Stats() const { return Stats_; }

    // Called on the tracing thread after each emulated access, e.g. to publish progress.
    std::function<void(TClock::time_point)> OnAccess;

    // The program's process id while it runs (0 before and after), for forwarding signals.
    static std::atomic<pid_t> Running;

private:
    void OnPortRequest(pid_t Thread);
    bool EmulatePortInstruction(pid_t Thread);
    void OnNewTask(pid_t Parent, pid_t Child);
    void Resume(pid_t Thread, int Signal);

    TParallelPorts& Ports_;
    TProtocolChecker& Checker_;
    TButtonSource& Buttons_;
    bool Refuse_ = false;
    TStats Stats_;
    std::unordered_map<pid_t, TPortGrant> Grants_;
    // Tasks seen at their first stop before their creator's event told who made them.
    std::unordered_set<pid_t> WaitingForParent_;
    std::unordered_set<pid_t> Started_; // tasks whose first stop has been consumed
};
