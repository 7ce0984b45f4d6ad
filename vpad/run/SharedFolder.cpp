/*
 * Judges whether a path may be used by comparing the entry's owner with the effective user, but
 * only when its parent folder has the sticky bit. The entry is read with lstat and the folder with
 * stat.
 */
#include "SharedFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string FolderOf(const std::string& Path)
{
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos)
        return ".";
    // A path like "/x" has its slash at index 0, so its folder is the root "/" and not an empty
    // string.
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

} // namespace

bool TrustedEntry(const std::string& Path, std::string& Why)
{
    struct stat Entry, Folder;
    if (lstat(Path.c_str(), &Entry) != 0)
        return true; // nothing there yet: whatever is made next is made by the tool
    if (stat(FolderOf(Path).c_str(), &Folder) != 0) {
        Why = FolderOf(Path) + ": " + std::strerror(errno);
        return false;
    }
    if (!(Folder.st_mode & S_ISVTX) || Entry.st_uid == geteuid())
        return true;
    Why = Path + " belongs to another user (uid " + std::to_string(Entry.st_uid) +
          ") in a folder anyone may add to";
    return false;
}
