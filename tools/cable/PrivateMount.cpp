#include "PrivateMount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

bool WriteFile(const char* Path, const std::string& Text, std::string& Error)
{
    const int Fd = open(Path, O_WRONLY | O_CLOEXEC);
    const bool Written =
        Fd >= 0 && write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    if (!Written)
        Error = std::string(Path) + ": " + std::strerror(errno);
    if (Fd >= 0)
        close(Fd);
    return Written;
}

// The user, and only the user, is root in the new user namespace: enough to mount there.
bool MapUserToRoot(uid_t User, gid_t Group, std::string& Error)
{
    // The kernel lets an unprivileged process map a group only once it can drop none.
    return WriteFile("/proc/self/setgroups", "deny", Error) &&
           WriteFile("/proc/self/uid_map", "0 " + std::to_string(User) + " 1", Error) &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(Group) + " 1", Error);
}

} // namespace

bool EnterPrivateMounts(std::string& Error)
{
    const uid_t User = geteuid();
    const gid_t Group = getegid();
    const int Flags = User == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
    if (unshare(Flags) != 0) {
        Error = std::string("cannot have a mount namespace of its own: ") + std::strerror(errno);
        return false;
    }
    if (User != 0 && !MapUserToRoot(User, Group, Error))
        return false;
    // The copied mounts may be shared with the parent namespace, which would then see ours.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        Error = std::string("cannot make its mounts private: ") + std::strerror(errno);
        return false;
    }
    return true;
}
