/*
 * Opens, fills and completes the VCD output for a run. Open picks the way it is written: an entry
 * that is not a regular file is written directly, while a regular file or an absent path gets a
 * fresh PATH.part that Close renames over it. Every file Open opens must end with Close or
 * Abandon, and the destructor abandons one that is still open.
 */
#include "VcdFile.h"

#include "SharedFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr mode_t VcdFileMode = 0644;

std::string Why(const std::string& Path)
{
    return Path + ": " + std::strerror(errno);
}

} // namespace

TVcdFile::~TVcdFile()
{
    Abandon();
}

void TVcdFile::Abandon()
{
    if (Fd_ < 0)
        return;
    close(std::exchange(Fd_, -1));
    if (!Partial_.empty())
        unlink(Partial_.c_str());
}

bool TVcdFile::Open(const std::string& Path, std::string& Error)
{
    Path_ = Path;
    // Another user's symlink or pipe in /tmp would have the capture overwrite a file of their
    // choice, or wait for ever on a pipe nobody reads.
    if (!TrustedEntry(Path, Error))
        return false;
    struct stat Info;
    // lstat looks at the entry itself, so a symlink takes the direct branch below rather than
    // having its target replaced.
    const bool Exists = lstat(Path.c_str(), &Info) == 0;
    if (!Exists && errno != ENOENT) {
        Error = Why(Path);
        return false;
    }
    if (Exists && !S_ISREG(Info.st_mode)) {
        Fd_ = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, VcdFileMode);
        if (Fd_ < 0) {
            Error = Why(Path);
            return false;
        }
        return true;
    }
    // The file there must be one the user may replace.
    if (Exists && access(Path.c_str(), W_OK) != 0) {
        Error = Why(Path);
        return false;
    }
    // A stale or planted PATH.part is removed, never followed.
    const std::string Partial = Path + ".part";
    if (unlink(Partial.c_str()) != 0 && errno != ENOENT) {
        Error = Why(Path);
        return false;
    }
    // O_EXCL with O_NOFOLLOW fails rather than writing through anything that appeared at PATH.part
    // after the unlink.
    Fd_ = open(Partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, VcdFileMode);
    if (Fd_ < 0) {
        Error = Why(Path);
        return false;
    }
    Partial_ = Partial;
    return true;
}

bool TVcdFile::Write(std::string_view Text, std::string& Error)
{
    while (!Text.empty()) {
        // write may take only part of Text, so the loop goes on from where it stopped, and it
        // retries a call that a signal interrupted.
        const ssize_t Written = write(Fd_, Text.data(), Text.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0) {
            Error = Why(Partial_.empty() ? Path_ : Partial_);
            return false;
        }
        Text.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

bool TVcdFile::Close(std::string& Error)
{
    // Fd_ is cleared first, so the destructor's Abandon neither closes the descriptor again nor
    // unlinks anything after this call fails.
    const int Fd = std::exchange(Fd_, -1);
    if (close(Fd) != 0) {
        Error = Why(Partial_.empty() ? Path_ : Partial_);
        if (!Partial_.empty())
            unlink(Partial_.c_str());
        return false;
    }
    if (Partial_.empty())
        return true;
    if (std::rename(Partial_.c_str(), Path_.c_str()) != 0) {
        Error = Why(Path_);
        unlink(Partial_.c_str());
        return false;
    }
    return true;
}
