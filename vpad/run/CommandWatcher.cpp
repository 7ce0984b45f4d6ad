#include "CommandWatcher.h"

#include "SharedFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// How often a regular file is looked at again once its end has been reached.
constexpr int FollowIntervalMs = 20;
constexpr std::size_t ReadSize = 512; // bytes per read

} // namespace

TCommandWatcher::~TCommandWatcher()
{
    if (Thread_.joinable()) {
        const char Byte = 0;
        [[maybe_unused]] auto Written = write(Stop_[1], &Byte, 1);
        Thread_.join();
    }
    for (const int Fd : {File_, Stop_[0], Stop_[1]})
        if (Fd >= 0)
            close(Fd);
}

bool TCommandWatcher::Start(const std::string& Path, std::string& Error)
{
    Path_ = Path;
    // Another user's file or pipe in /tmp would let them press buttons, or show us their file.
    if (!TrustedEntry(Path, Error))
        return false;
    struct stat Info;
    if (stat(Path.c_str(), &Info) != 0) {
        if (mkfifo(Path.c_str(), 0600) != 0 || stat(Path.c_str(), &Info) != 0) {
            Error = Path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (S_ISDIR(Info.st_mode)) {
        Error = Path + " is a directory, not a file or named pipe";
        return false;
    }
    Kind_ =
        S_ISREG(Info.st_mode) ? TKind::File : (S_ISFIFO(Info.st_mode) ? TKind::Pipe : TKind::Other);
    // Opened without waiting for a writer; the tool keeps a reader on a pipe at all times, so a
    // writer's open never waits either.
    File_ = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (File_ < 0 || pipe2(Stop_, O_CLOEXEC) != 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    struct stat Opened, Named;
    Inode_ = fstat(File_, &Opened) == 0 ? Opened.st_ino : 0;
    // What was opened must still be what was judged: the entry may have changed in between.
    if (!TrustedEntry(Path, Error))
        return false;
    if (stat(Path.c_str(), &Named) != 0 || Named.st_ino != Opened.st_ino ||
        Named.st_dev != Opened.st_dev) {
        Error = Path + " changed while it was opened";
        return false;
    }
    Thread_ = std::thread([this] { Watch(); });
    return true;
}

void TCommandWatcher::Watch()
{
    char Buffer[ReadSize];
    bool AtEnd = false;
    while (Wait(AtEnd)) {
        const ssize_t Read = read(File_, Buffer, sizeof Buffer);
        if (Read > 0) {
            Take({Buffer, static_cast<std::size_t>(Read)});
            AtEnd = false;
        } else if (Read == 0 || (errno != EAGAIN && errno != EINTR)) {
            AtEnd = true;
            if (!OnEnd())
                return;
        } else {
            AtEnd = false;
        }
    }
}

bool TCommandWatcher::Wait(bool AtEnd)
{
    pollfd Watched[2] = {{Stop_[0], POLLIN, 0}, {File_, POLLIN, 0}};
    // A regular file is always readable: at its end it is looked at again after a while.
    const bool Follow = Kind_ == TKind::File && AtEnd;
    for (;;) {
        const int Ready = poll(Watched, Follow ? 1 : 2, Follow ? FollowIntervalMs : -1);
        if (Ready < 0 && errno == EINTR)
            continue;
        return Ready >= 0 && !Watched[0].revents;
    }
}

bool TCommandWatcher::OnEnd()
{
    switch (Kind_) {
    case TKind::File:
        if (FileWasRewritten())
            DropUnfinished("the file was rewritten");
        return true;
    case TKind::Pipe:
        // The last writer has left; the next one starts afresh on a reader that has not seen
        // this one go.
        DropUnfinished("its writer left");
        return Reopen();
    case TKind::Other:
        DropUnfinished("the input ended");
        return false;
    }
    return false;
}

bool TCommandWatcher::FileWasRewritten()
{
    struct stat Named, Opened;
    if (stat(Path_.c_str(), &Named) == 0 && Named.st_ino != Inode_) {
        Reopen();
        return true;
    }
    const off_t Offset = lseek(File_, 0, SEEK_CUR);
    if (fstat(File_, &Opened) == 0 && Opened.st_size < Offset) {
        lseek(File_, 0, SEEK_SET);
        return true;
    }
    return false;
}

bool TCommandWatcher::Reopen()
{
    // The new descriptor is open before the old one closes, so a pipe never lacks a reader.
    const int Fresh = open(Path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fresh < 0) {
        std::fprintf(stderr, "%s: --commands: %s: %s; no more commands are read\n", Tool_.c_str(),
                     Printable(Path_).c_str(), std::strerror(errno));
        return false;
    }
    close(File_);
    File_ = Fresh;
    struct stat Opened;
    Inode_ = fstat(File_, &Opened) == 0 ? Opened.st_ino : 0;
    return true;
}

void TCommandWatcher::DropUnfinished(const char* Why)
{
    if (const auto Left = Lines_.DropUnfinished())
        std::fprintf(stderr, "%s: dropped the unfinished command line \"%s\" (%s)\n", Tool_.c_str(),
                     Printable(*Left).c_str(), Why);
}

void TCommandWatcher::Take(std::string_view Chunk)
{
    for (const TLineAssembler::TLine& Line : Lines_.Feed(Chunk)) {
        if (Line.TooLong) {
            std::fprintf(stderr, "%s: ignored a command line longer than %zu bytes\n",
                         Tool_.c_str(), TLineAssembler::MaxLine);
            continue;
        }
        if (Line.Text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (const auto Command = ParseCommand(Line.Text))
            Buttons_.Apply(*Command);
        else if (!OtherLines_ || !OtherLines_(Line.Text))
            std::fprintf(stderr, "%s: ignored command \"%s\"\n", Tool_.c_str(),
                         Printable(Line.Text).c_str());
    }
}
