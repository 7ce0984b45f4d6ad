// Runs a command where the kernel answers every ioperm and iopl with EPERM, even a drop that
// needs no right, as a container's default seccomp profile or systemd's SystemCallFilter does:
//   refuse_port_calls PROGRAM [ARG...]

#include "SeccompProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    TSeccompProgram Program;
    Program.LoadArchitecture()
        .JumpIfEqual(AUDIT_ARCH_X86_64, "64-bit")
        .Return(SECCOMP_RET_ALLOW)
        .Label("64-bit")
        .LoadCallNumber()
        .JumpIfEqual(SYS_ioperm, "refuse")
        .JumpIfEqual(SYS_iopl, "refuse")
        .Return(SECCOMP_RET_ALLOW)
        .Label("refuse")
        .Return(FailWith(EPERM));
    const sock_fprog Filter = Program.Finish() ? Program.Filter() : sock_fprog{};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
        std::perror("refuse_port_calls: seccomp");
        return 2;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "refuse_port_calls: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
