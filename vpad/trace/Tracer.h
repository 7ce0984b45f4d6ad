#pragma once

#include "CodeSegment.h"
#include "PortGrant.h"
#include "PortInstruction.h"
#include "TraceStats.h"
#include "VirtualBus.h"

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/user.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Runs a program as a traced child and plays the parallel ports for it: its requests for port
// rights stop it (through a seccomp filter, nothing else does) and are answered here without
// reaching the kernel; each in/out instruction on a port it holds the right to faults, is
// decoded and carried out on the virtual bus, and the program resumes after it. Threads and
// child processes are followed; every other signal reaches the program unchanged, and stop
// signals stop it as they would without the tool.
//
// All ptrace calls must come from the thread that calls Run.
class TTracer
{
public:
    struct TOptions {
        std::vector<std::string> Command; // program and its arguments
        bool RefuseAccess = false;        // answer port requests with EPERM
        // A card's port the virtual pad plays: the program finds it in the kernel's list.
        std::optional<std::uint16_t> Card;
    };

    using TStats = TTraceStats;

    explicit TTracer(TVirtualBus& Bus);

    // Starts the program and traces it until it ends. Gives its exit status, or 128 + the
    // signal that ended it; 127 with Error set when it could not be started or traced.
    int Run(const TOptions& Options, std::string& Error);

    const TStats& Stats() const { return Stats_; }

    // Called on the tracing thread after each emulated access, e.g. to publish progress.
    std::function<void(TClock::time_point)> OnAccess;

    // The program's process id while it runs (0 before and after), for forwarding signals.
    static std::atomic<pid_t> Running;

private:
    // The start handshake: the child waits until it is seized, then takes the filter and execs.
    pid_t StartProgram(const TOptions& Options, std::string& Error);
    // The wait loop, until the program's first process ends; gives its wait status.
    int FollowProgram(pid_t Child);
    // One stop of one traced thread, handed to the step it belongs to.
    void Dispatch(pid_t Thread, int Status);
    // Descendants still there when the program has ended, traced or not, end with it.
    void EndLeftovers();
    // Waiting new tasks whose maker has gone without telling run on with its rights.
    void ReleaseOrphans();
    // Whether a task's maker is the tool's side: the task's own maker has gone, it was adopted.
    bool Adopted(pid_t Maker) const;

    void OnFirstStop(pid_t Thread);
    void OnStopEvent(pid_t Thread, int Signal);
    void OnNewTask(pid_t Parent, pid_t Child);
    void OnExec(pid_t Thread);
    void OnSignal(pid_t Thread, int Signal);
    void OnSystemCall(pid_t Thread);
    void OnSystemCallExit(pid_t Thread);
    long AnswerRequest(pid_t Thread, unsigned long Request, const user_regs_struct& Registers);
    bool StartCapset(pid_t Thread, unsigned long Request, const user_regs_struct& Registers);
    void Forget(pid_t Thread);
    void Resume(pid_t Thread, int Signal);

    // The steps of carrying out one port instruction.
    enum class TEmulation {
        Done,             // carried out: the thread resumes without the fault
        NotPort,          // the fault is the program's: it gets it
        OtherStopHandled, // another stop of the thread came first and was handled
        RerunToFault,     // the fault is the program's, but the thread has left its stop: the
                          // instruction is run once more, to fault as the kernel reports it
    };
    TEmulation EmulatePortInstruction(pid_t Thread);
    bool IsPortFault(pid_t Thread, const user_regs_struct& Registers);
    TEmulation CodeSegmentOf(pid_t Thread, const user_regs_struct& Registers, TCodeSegment& Segment,
                             bool& Moved);
    bool PassesOn(pid_t Thread, const user_regs_struct& Registers);
    TEmulation Unhandled(pid_t Thread, const user_regs_struct& Registers, bool Moved);
    bool MayReadLocalTable(pid_t Thread);
    std::optional<TPortInstruction> FetchAndDecode(pid_t Thread, const TCodeSegment& Segment,
                                                   std::uint64_t Ip);
    bool Allowed(pid_t Thread, std::uint16_t Port, int Width) const;
    void CarryOut(const TPortInstruction& Instruction, std::uint16_t Port,
                  user_regs_struct& Registers, TClock::time_point Now);
    bool WriteBack(pid_t Thread, user_regs_struct& Registers, int Length, TCodeSize Size);
    void Warn(const char* Why);

    TVirtualBus& Bus_;
    bool Refuse_ = false;
    TStats Stats_;
    int ErrorPipe_ = -1;  // carries errno from the child when its exec fails
    pid_t Watchdog_ = -1; // the program's parent, which ends what is left should the tool die
    bool Execed_ = false;
    std::unordered_map<pid_t, TPortGrant> Grants_;
    // Tasks seen at their first stop before their creator's event told who made them.
    struct TWaiting {
        pid_t Maker;       // the process that made it
        TPortGrant Rights; // that process's rights when the task was first seen
    };
    std::unordered_map<pid_t, TWaiting> WaitingForParent_;
    std::unordered_set<pid_t> Started_; // tasks whose first stop has been consumed
    // capset calls under way: what the thread asked to keep, applied when the call succeeds.
    std::unordered_map<pid_t, TRawIo> Capsets_;
    // Ends collected outside the wait loop (while a thread made a call for the tracer).
    std::deque<std::pair<pid_t, int>> Collected_;
    // Faults run once more to reach the program: the thread and its instruction (CS, RIP).
    std::unordered_map<pid_t, std::pair<unsigned long long, unsigned long long>> PassFault_;
    int OwnFilters_ = 0; // system-call filters the tool itself runs under
    bool Warned_ = false;
};
