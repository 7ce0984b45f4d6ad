/*
 * Replaces the launcher with the window program, keeping its arguments. It clears the channel's
 * close-on-exec flag and puts the channel's number in the environment, then tries two paths in
 * order, each joined to the running executable's folder.
 */
#include "WindowHandOff.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <vector>

namespace
{

// The folder that holds the launcher's own file, with its final '/'.
std::string OwnFolder()
{
    char Path[PATH_MAX];
    const ssize_t Length = readlink("/proc/self/exe", Path, sizeof Path - 1);
    if (Length <= 0)
        return {};
    const std::string File(Path, static_cast<std::size_t>(Length));
    // rfind finds the last '/', so /opt/x/padloom gives /opt/x/; with no slash, npos + 1 wraps to
    // 0 and the result is empty.
    return File.substr(0, File.rfind('/') + 1);
}

} // namespace

void ExecWindowProgram(int Argc, char** Argv, int Channel, std::string& Error)
{
    if (fcntl(Channel, F_SETFD, 0) != 0 ||
        setenv(ReaderChannelVariable, std::to_string(Channel).c_str(), 1) != 0) {
        Error = "cannot hand the port reader's channel on";
        return;
    }
    std::vector<char*> Arguments(Argv, Argv + Argc);
    Arguments.push_back(nullptr);
    const std::string Folder = OwnFolder();
    for (const char* Place : {PADLOOM_WINDOW_BESIDE, PADLOOM_WINDOW_INSTALLED})
        execv((Folder + Place).c_str(), Arguments.data());
    Error = std::string("cannot start the window program ") + Folder + PADLOOM_WINDOW_INSTALLED +
            ": " + std::strerror(errno);
}
