#include "Tracer.h"

#include "I386Calls.h"
#include "ProgramAccess.h"
#include "SeccompFilter.h"
#include "SeccompProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/capability.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>

// The system calls the filter stops: port requests, answered here, and capset, followed.

namespace
{

constexpr std::size_t DescribedRequests = 8;

// The port request or capset a seccomp stop is for, told by the call itself (its entry and
// number, as the kernel reports them), never by the filter's data value: a filter of the
// program's own may stop any call for a tracer, ioperm included, with a value of its choosing.
// Zero for any other call, which the tool leaves as that filter's own tracer would have it.
unsigned long RequestOf(pid_t Thread)
{
    __ptrace_syscall_info Info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, Thread, sizeof Info, &Info) <= 0 ||
        Info.op != PTRACE_SYSCALL_INFO_SECCOMP)
        return 0;
    const unsigned long long Call = Info.seccomp.nr;
    if (Info.arch == AUDIT_ARCH_I386) {
        if (Call == I386Calls::Ioperm)
            return prIoperm32;
        if (Call == I386Calls::Iopl)
            return prIopl32;
        if (Call == I386Calls::Capset)
            return prCapset32;
        return 0;
    }
    if (Info.arch != AUDIT_ARCH_X86_64)
        return 0;
    const unsigned long long Native = Call & ~static_cast<unsigned long long>(X32CallBit);
    if (Native == SYS_ioperm)
        return prIoperm64;
    if (Native == SYS_iopl)
        return prIopl64;
    if (Native == SYS_capset)
        return prCapset64;
    return 0;
}

std::string RequestText(const char* Name, const std::string& Arguments, long Result)
{
    return std::string(Name) + "(" + Arguments + ") = " +
           (Result == 0 ? "0" : "-" + std::string(strerrorname_np(static_cast<int>(-Result))));
}

} // namespace

void TTracer::OnSystemCall(pid_t Thread)
{
    const unsigned long Request = RequestOf(Thread);
    user_regs_struct Registers;
    // Not ours: the call goes on as that filter's own tracer would have it, untouched.
    if (Request == 0 || ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0) {
        Resume(Thread, 0);
        return;
    }
    if (Request == prCapset64 || Request == prCapset32) {
        // The call runs in the kernel; whether it took effect shows at its exit.
        if (StartCapset(Thread, Request, Registers))
            ptrace(PTRACE_SYSCALL, Thread, nullptr, nullptr);
        else
            Resume(Thread, 0);
        return;
    }
    const long Result = AnswerRequest(Thread, Request, Registers);
    // System call number -1 skips the call; the program sees rax as its result.
    Registers.orig_rax = static_cast<unsigned long long>(-1);
    Registers.rax = static_cast<unsigned long long>(Result);
    ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers);
    Resume(Thread, 0);
}

long TTracer::AnswerRequest(pid_t Thread, unsigned long Request, const user_regs_struct& Registers)
{
    TPortGrant& Grant = Grants_[Thread];
    FollowRealRights(Grant, RealRawIo(Thread));
    const bool Entry32 = Request == prIoperm32 || Request == prIopl32;
    // The 32-bit entry passes arguments in ebx, ecx, edx; the 64-bit one in rdi, rsi, rdx.
    const TPortRequestCall Call{Request == prIopl64 || Request == prIopl32,
                                Entry32,
                                {Entry32 ? Registers.rbx : Registers.rdi,
                                 Entry32 ? Registers.rcx : Registers.rsi, Registers.rdx}};
    const long Result = AnswerPortRequest(Grant, Call, Refuse_);

    if (Stats_.Requests.size() < DescribedRequests) {
        char Arguments[80];
        if (Call.Iopl)
            std::snprintf(Arguments, sizeof Arguments, "%u",
                          static_cast<unsigned int>(Call.Arguments[0]));
        else
            std::snprintf(Arguments, sizeof Arguments, "0x%llx, %llu, %d",
                          static_cast<unsigned long long>(Call.Arguments[0]),
                          static_cast<unsigned long long>(Call.Arguments[1]),
                          static_cast<int>(static_cast<std::uint32_t>(Call.Arguments[2])));
        Stats_.Requests.push_back(RequestText(Call.Iopl ? "iopl" : "ioperm", Arguments, Result));
    }
    return Result;
}

bool TTracer::StartCapset(pid_t Thread, unsigned long Request, const user_regs_struct& Registers)
{
    const bool Entry32 = Request == prCapset32;
    const std::uint64_t HeaderAddress = Entry32 ? Registers.rbx & 0xFFFFFFFF : Registers.rdi;
    const std::uint64_t DataAddress = Entry32 ? Registers.rcx & 0xFFFFFFFF : Registers.rsi;
    __user_cap_header_struct Header{};
    __user_cap_data_struct Data{}; // the first one holds capabilities 0 to 31
    if (ReadMemory(Thread, HeaderAddress,
                   {reinterpret_cast<std::uint8_t*>(&Header), sizeof Header}) != sizeof Header ||
        ReadMemory(Thread, DataAddress, {reinterpret_cast<std::uint8_t*>(&Data), sizeof Data}) !=
            sizeof Data)
        return false;
    // Only a thread's own sets can be changed; the kernel refuses the rest.
    if (Header.pid != 0 && Header.pid != Thread)
        return false;
    const auto Bit = CAP_TO_MASK(CAP_SYS_RAWIO);
    Capsets_[Thread] = TRawIo{(Data.effective & Bit) != 0, (Data.permitted & Bit) != 0};
    return true;
}

void TTracer::OnSystemCallExit(pid_t Thread)
{
    const auto Capset = Capsets_.find(Thread);
    if (Capset != Capsets_.end()) {
        user_regs_struct Registers;
        if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) == 0 && Registers.rax == 0)
            ApplyCapset(Grants_[Thread], Capset->second);
        Capsets_.erase(Capset);
    }
    Resume(Thread, 0);
}
