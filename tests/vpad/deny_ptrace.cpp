// Runs a command where ptrace is refused, as a container's seccomp profile may refuse it:
//   deny_ptrace PROGRAM [ARG...]

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    // Any other architecture is allowed. On x86-64, ptrace skips the allow and gets EPERM, while
    // every other call is allowed.
    sock_filter Program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog Filter{sizeof Program / sizeof Program[0], Program};
    // The kernel accepts a filter from a process without CAP_SYS_ADMIN only once no_new_privs is
    // set.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
        std::perror("deny_ptrace: seccomp");
        return 2;
    }
    // The filter stays in force across execv, and execv returns only if it failed.
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "deny_ptrace: %s: %s\n", argv[1], std::strerror(errno));
    // Exit status 127 marks a failed exec, apart from status 2 for usage or filter set-up errors.
    return 127;
}
