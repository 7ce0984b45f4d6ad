#include "JsonFile.h"

#include "SharedFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr mode_t ReportMode = 0644;

std::string Why(const std::string& Path)
{
    return Path + ": " + std::strerror(errno);
}

bool WriteAll(int Fd, const std::string& Text)
{
    for (std::size_t Done = 0; Done < Text.size();) {
        const ssize_t Written = write(Fd, Text.data() + Done, Text.size() - Done);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Done += static_cast<std::size_t>(Written);
    }
    return true;
}

// Whether Fd is the same open file as the tool's own output, which others write to as well.
bool IsOwnOutput(int Fd)
{
    struct stat Target, Output;
    if (fstat(Fd, &Target) != 0)
        return false;
    for (const int Own : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(Own, &Output) == 0 && Output.st_dev == Target.st_dev &&
            Output.st_ino == Target.st_ino)
            return true;
    return false;
}

// A new file of our own at Path: never one that is there already, nor through a symlink planted
// in its place. A leftover of an earlier run is removed first.
int CreateFresh(const std::string& Path)
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int Fd = open(Path.c_str(), Flags, ReportMode);
    if (Fd >= 0 || errno != EEXIST || unlink(Path.c_str()) != 0)
        return Fd;
    return open(Path.c_str(), Flags, ReportMode);
}

} // namespace

TJsonFile::~TJsonFile()
{
    if (Fd_ >= 0)
        close(Fd_);
}

bool TJsonFile::Open(const std::string& Path, std::string& Error)
{
    Path_ = Path;
    // Another user's symlink in /tmp would have the report overwrite a file of their choice.
    if (!TrustedEntry(Path, Error))
        return false;
    struct stat Info;
    const bool Exists = lstat(Path.c_str(), &Info) == 0;
    if (!Exists && errno != ENOENT) {
        Error = Why(Path);
        return false;
    }
    Plain_ = !Exists || S_ISREG(Info.st_mode);
    if (Plain_) {
        // The report, if there, and the file beside it must be writable before the start.
        const int Report = Exists ? open(Path.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        if (Exists && Report < 0) {
            Error = Why(Path);
            return false;
        }
        if (Report >= 0)
            close(Report);
        const std::string Partial = Path + ".part";
        const int Beside = CreateFresh(Partial);
        if (Beside < 0) {
            Error = Why(Path);
            return false;
        }
        close(Beside);
        unlink(Partial.c_str());
    } else {
        Fd_ = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, ReportMode);
        if (Fd_ < 0) {
            Error = Why(Path);
            return false;
        }
    }
    Open_ = true;
    return true;
}

bool TJsonFile::Write(const std::string& Json, std::string& Error)
{
    return Plain_ ? WritePlain(Json, Error) : WriteOpened(Json, Error);
}

bool TJsonFile::WritePlain(const std::string& Json, std::string& Error)
{
    const std::string Partial = Path_ + ".part";
    const int Fd = CreateFresh(Partial);
    if (Fd < 0) {
        Error = Why(Partial);
        return false;
    }
    const bool Written = WriteAll(Fd, Json);
    const int WriteError = errno;
    if (close(Fd) != 0 || !Written) {
        errno = Written ? errno : WriteError;
        Error = Why(Partial);
        unlink(Partial.c_str());
        return false;
    }
    if (std::rename(Partial.c_str(), Path_.c_str()) != 0) {
        Error = Why(Path_);
        unlink(Partial.c_str());
        return false;
    }
    return true;
}

bool TJsonFile::WriteOpened(const std::string& Json, std::string& Error)
{
    // A regular file behind a symlink holds only the report; the tool's own output holds more.
    struct stat Info;
    if (fstat(Fd_, &Info) == 0 && S_ISREG(Info.st_mode) && !IsOwnOutput(Fd_)) {
        if (ftruncate(Fd_, 0) != 0 || lseek(Fd_, 0, SEEK_SET) != 0) {
            Error = Why(Path_);
            return false;
        }
    }
    if (!WriteAll(Fd_, Json)) {
        Error = Why(Path_);
        return false;
    }
    return true;
}
