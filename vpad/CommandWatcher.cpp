/*
 * Reads button commands from a path on a thread of its own and applies each to the button source.
 * Start opens the path and a stop pipe, then launches Watch. Watch waits on both, hands what it
 * reads to Take, and Take splits the text into lines and parses them. The destructor wakes the
 * wait through the stop pipe and joins the thread before closing the descriptors.
 */
#include "CommandWatcher.h"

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

} // namespace

TCommandWatcher::~TCommandWatcher()
{
    if (Thread_.joinable()) {
        // Any byte will do: its arrival alone makes Watch return.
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
    struct stat Info;
    if (stat(Path.c_str(), &Info) != 0) {
        // A missing path becomes a named pipe, and stat runs again so Info describes the new pipe.
        if (mkfifo(Path.c_str(), 0600) != 0 || stat(Path.c_str(), &Info) != 0) {
            Error = Path + ": " + std::strerror(errno);
            return false;
        }
    }
    Fifo_ = S_ISFIFO(Info.st_mode);
    // Opened for writing too, a pipe never reports end of file when a writer leaves, and the
    // open does not wait for the first one.
    File_ = open(Path.c_str(), (Fifo_ ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (File_ < 0 || pipe2(Stop_, O_CLOEXEC) != 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    Thread_ = std::thread([this] { Watch(); });
    return true;
}

void TCommandWatcher::Watch()
{
    char Buffer[512];
    bool AtEnd = false;
    for (;;) {
        pollfd Watched[2] = {{Stop_[0], POLLIN, 0}, {File_, POLLIN, 0}};
        // A regular file always polls as readable, so once its end is reached only the stop pipe
        // is waited on, for at most 20 ms, before the file is read again.
        const bool WaitForFile = Fifo_ || !AtEnd;
        // Any failure other than an interrupted wait ends the thread.
        if (poll(Watched, WaitForFile ? 2 : 1, WaitForFile ? -1 : FollowIntervalMs) < 0 &&
            errno != EINTR)
            return;
        if (Watched[0].revents)
            return;
        const ssize_t Read = read(File_, Buffer, sizeof Buffer);
        if (Read > 0)
            Take({Buffer, static_cast<std::size_t>(Read)});
        // A failed read, -1, does not count as the end.
        AtEnd = Read == 0;
    }
}

void TCommandWatcher::Take(std::string_view Chunk)
{
    Partial_.append(Chunk);
    std::size_t End;
    while ((End = Partial_.find('\n')) != std::string::npos) {
        const std::string Line = Partial_.substr(0, End);
        // A line without its newline stays in Partial_ until the rest arrives.
        Partial_.erase(0, End + 1);
        // Lines made only of spaces, tabs and carriage returns are skipped without a message.
        if (Line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (const auto Command = ParseCommand(Line))
            Buttons_.Apply(*Command);
        else
            std::fprintf(stderr, "padloom-vpad: ignored command \"%s\"\n", Line.c_str());
    }
}
