#include "PortReader.h"

#include "PortAccess.h"
#include "PortReaderChannel.h"
#include "ReaderLockdown.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The one byte the reader sends once it has locked itself down.
constexpr std::uint8_t Ready = 'R';

enum TReaderExit { reEnded = 0, reChannelFailed = 1, reNotLockedDown = 2 };

// Every file descriptor but Keep goes: the reader needs nothing but its end of the channel.
void CloseAllBut(int Keep)
{
    if (Keep > 0)
        syscall(SYS_close_range, 0U, static_cast<unsigned>(Keep - 1), 0U);
    syscall(SYS_close_range, static_cast<unsigned>(Keep + 1), ~0U, 0U);
}

[[noreturn]] void RunReader(int Channel, const TIdentityChoice& Choice, bool Raised, pid_t Window)
{
    // First: nobody may trace the process that holds the port, not even for a moment. A reader
    // with no raised right stays traceable, for its user's own tracer (the virtual pad).
    if (Raised)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    CloseAllBut(Channel);
    // A reply to a closed window's end must fail, not end the reader by a signal.
    signal(SIGPIPE, SIG_IGN);
    if (!LockDownReader(Choice, Window, Raised) || !EnterStrictMode())
        ExitReader(reNotLockedDown);
    if (write(Channel, &Ready, sizeof Ready) != sizeof Ready)
        ExitReader(reChannelFailed);
    ExitReader(ServePadRequests(Channel));
}

} // namespace

int ServePadRequests(int Channel)
{
    for (;;) {
        // One byte more than a request: a longer message shows as one, and is refused.
        std::uint8_t Message[sizeof(TPadRequest) + 1];
        const ssize_t Got = read(Channel, Message, sizeof Message);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            return reChannelFailed;
        }
        const TPadReply Reply =
            AnswerPadRequest({Message, static_cast<std::size_t>(Got)}, PortAccessGranted);
        // An empty message reads as the window's end closing does: only the reply, which
        // cannot go to a closed end, tells them apart.
        if (write(Channel, &Reply, sizeof Reply) != sizeof Reply)
            return Got == 0 && errno == EPIPE ? reEnded : reChannelFailed;
    }
}

TPortReader SplitPortReader(std::span<const TPortRange> Ports, const TIdentityChoice& Choice,
                            bool Raised, std::string& Refusal)
{
    TPortReader Reader;
    // Ports and an I/O privilege level granted to whoever started the program survive exec:
    // the reader would hold them beside its own. Only a raised start can have been given any.
    if (!DropPortRights(Raised)) {
        Refusal = "cannot give up the port rights it was started with";
        return Reader;
    }
    // The reader reads the ports it asks for, and no other whatever the window asks.
    AdmitPorts(Ports);
    AcquirePortAccess(Ports);
    int Ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0) {
        Refusal = "cannot make the port reader's channel";
        return Reader;
    }
    const pid_t Window = getpid();
    const pid_t Child = fork();
    if (Child == 0)
        RunReader(Ends[1], Choice, Raised, Window);
    close(Ends[1]);
    if (Child < 0) {
        close(Ends[0]);
        Refusal = "the port reader could not lock itself down";
        return Reader;
    }
    Reader.Channel = Ends[0];
    Reader.Pid = Child;
    return Reader;
}

bool AwaitPortReader(TPortReader& Reader, std::string& Refusal)
{
    std::uint8_t Byte = 0;
    ssize_t Got;
    do
        Got = read(Reader.Channel, &Byte, sizeof Byte);
    while (Got < 0 && errno == EINTR);
    if (Got == sizeof Byte && Byte == Ready)
        return true;
    close(Reader.Channel);
    waitpid(Reader.Pid, nullptr, 0);
    Reader = {};
    Refusal = "the port reader could not lock itself down";
    return false;
}
