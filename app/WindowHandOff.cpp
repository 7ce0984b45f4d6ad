/*
 * Recovers, in the window program, the socket left open across exec. It parses the number from the
 * environment and removes it. The descriptor must be a Unix sequential-packet socket whose peer
 * credential holds this process's own pid. It is then set close-on-exec again.
 */
#include "WindowHandOff.h"

#include "Identity.h"
#include "PortReaderChannel.h"
#include "SecureStartup.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int SocketOption(int Channel, int Option)
{
    // A failed query yields -1, which matches neither AF_UNIX nor SOCK_SEQPACKET, so it rejects.
    int Value = -1;
    socklen_t Size = sizeof Value;
    if (getsockopt(Channel, SOL_SOCKET, Option, &Value, &Size) != 0)
        return -1;
    return Value;
}

} // namespace

int TakeReaderChannel(std::string& Error)
{
    const auto Number = ParseId(std::getenv(ReaderChannelVariable));
    unsetenv(ReaderChannelVariable);
    // Set first so every early return carries it; cleared only on success.
    Error = "it has no port reader: start padloom, not this file";
    if (!Number || *Number > INT_MAX)
        return -1;
    const int Channel = static_cast<int>(*Number);
    // A pair's credentials are those of the process that made it: the launcher, before it
    // became this program.
    ucred Peer{};
    socklen_t Size = sizeof Peer;
    if (SocketOption(Channel, SO_DOMAIN) != AF_UNIX ||
        SocketOption(Channel, SO_TYPE) != SOCK_SEQPACKET ||
        getsockopt(Channel, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) != 0 || Peer.pid != getpid())
        return -1;
    fcntl(Channel, F_SETFD, FD_CLOEXEC);
    Error.clear();
    return Channel;
}

bool StartWindowProgram(std::string& Refusal)
{
    const int Channel = TakeReaderChannel(Refusal);
    if (Channel < 0 || !SecureStartup(Refusal))
        return false;
    UsePortReader(Channel);
    return true;
}
