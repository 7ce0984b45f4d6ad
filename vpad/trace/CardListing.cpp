/*
 * Gives a program a private view in which the kernel lists one parallel port card at a chosen
 * base. CardListing prepares the text for the listing and the ID maps in the caller's process;
 * ShowCardListed then runs in the process that should see it. There it enters new mount namespaces
 * (and a user namespace when not root), covers /proc/sys/dev with a fresh tmpfs, writes parport0's
 * base-addr, and makes the folder read-only.
 */
#include "CardListing.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The kernel's list sits in this folder's parport folder; the folder is replaced whole.
constexpr char DevFolder[] = "/proc/sys/dev";
constexpr char PortFolder[] = "/proc/sys/dev/parport";
constexpr char CardFolder[] = "/proc/sys/dev/parport/parport0";
constexpr char BaseAddrFile[] = "/proc/sys/dev/parport/parport0/base-addr";
// parport_pc lists the ECP registers' base 0x400 above the data register's.
constexpr unsigned EcpDistance = 0x400;

bool WriteFile(const char* Path, const std::string& Text, int Flags)
{
    const int File = open(Path, Flags | O_WRONLY | O_CLOEXEC, 0444);
    if (File < 0)
        return false;
    // A short write counts as failure, since a partial ID map or listing would be wrong.
    const bool Whole = write(File, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    close(File);
    return Whole;
}

bool EnterOwnUsers(const TCardListing& Listing)
{
    // An unprivileged process must deny setgroups before the kernel accepts its gid_map; each map
    // links the caller's own ID to itself, one ID wide.
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           WriteFile("/proc/self/setgroups", "deny", 0) &&
           WriteFile("/proc/self/uid_map", Listing.UidMap, 0) &&
           WriteFile("/proc/self/gid_map", Listing.GidMap, 0);
}

} // namespace

TCardListing CardListing(std::uint16_t Base)
{
    TCardListing Listing;
    // Example: Base 0x378 (888) gives "888\t1912\n", the ECP base being 888 + 1024.
    Listing.BaseAddr = std::to_string(Base) + "\t" + std::to_string(Base + EcpDistance) + "\n";
    Listing.UidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1\n";
    Listing.GidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1\n";
    // Root can make a mount namespace without a user namespace of its own.
    Listing.OwnUsers = geteuid() != 0;
    return Listing;
}

bool ShowCardListed(const TCardListing& Listing)
{
    // The mounts are done in order: first make every mount private so nothing spreads back out,
    // then add the tmpfs, create the folders and the file, and last remount read-only, since
    // writing must come before that.
    if (Listing.OwnUsers ? !EnterOwnUsers(Listing) : unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here may reach the machine's own mounts.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("padloom-vpad", DevFolder, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                 "mode=0555") == 0 &&
           mkdir(PortFolder, 0555) == 0 && mkdir(CardFolder, 0555) == 0 &&
           WriteFile(BaseAddrFile, Listing.BaseAddr, O_CREAT | O_EXCL) &&
           mount(nullptr, DevFolder, nullptr,
                 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}
