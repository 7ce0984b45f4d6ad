/*
 * Serves both ends of the pad channel through state kept at file scope. The reader's side uses
 * Admitted_: AdmitPorts replaces it, and AnswerPadRequest checks each message against it before
 * any port access. The window's side uses Channel_: UsePortReader takes over a socket, sends pad
 * reads to AskPortReader and sets the timeouts. AskPortReader then runs one request and its reply
 * per call, and closes the channel when either fails.
 */
#include "PortReaderChannel.h"

#include "KernelPorts.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

constexpr int NoChannel = -1;

// Longest wait for a reply, in seconds: a read takes microseconds, so a reader this late is
// stopped or stuck, and the window must not hang with it.
constexpr time_t ReplyPatience = 2;
// Owned by this side once UsePortReader stores it; NoChannel after LoseReader.
int Channel_ = NoChannel;
// Never cleared, not even by LoseReader: it tells that reads go through a reader, not that one is
// still alive.
bool InUse_ = false;

// Holds only the standard ports until AdmitPorts runs.
TPortList Admitted_ = StandardPorts();

std::string RefusalOf(std::uint16_t Base)
{
    return "The port reader refused to read port " + PortName(Base) +
           ": it is neither a standard parallel port nor one the kernel listed when Padloom "
           "started";
}

// Can be called twice: the second call finds NoChannel and closes nothing.
void LoseReader()
{
    if (Channel_ != NoChannel)
        close(Channel_);
    Channel_ = NoChannel;
}

} // namespace

EPortRefused::EPortRefused(std::uint16_t Base) : std::runtime_error(RefusalOf(Base)) {}

void AdmitPorts(std::span<const TPortRange> Ranges)
{
    // Replaces rather than adds: a standard port not in Ranges is no longer admitted. Only each
    // range's First, its data-register base, is kept.
    Admitted_ = TPortList();
    for (const TPortRange& Range : Ranges)
        Admitted_.Add(Range.First);
}

TPadReply AnswerPadRequest(std::span<const std::uint8_t> Message, bool PortAllowed)
{
    TPadReply Reply;
    TPadRequest Request;
    // Any other size gets the default roRefused reply, for example an empty message or one a byte
    // too long.
    if (Message.size() != sizeof Request)
        return Reply;
    // Copied rather than cast, since the bytes need not be aligned for the request type.
    std::memcpy(&Request, Message.data(), sizeof Request);
    if (!Admitted_.Holds(Request.Base))
        return Reply;
    if (!PortAllowed) {
        Reply.Outcome = roPrivilegedInstruction;
        return Reply;
    }
    try {
        Reply.Flags = ReadPadOnPort(Request.Base).Flags;
        Reply.Outcome = roRead;
    } catch (const EPrivilegedInstruction&) {
        Reply.Outcome = roPrivilegedInstruction;
    }
    return Reply;
}

void UsePortReader(int Channel)
{
    LoseReader();
    Channel_ = Channel;
    InUse_ = true;
    ReadPadThrough(AskPortReader);
    // A recv that times out fails, Got is not sizeof Reply, and the reader is dropped as gone.
    const timeval Patience{ReplyPatience, 0};
    setsockopt(Channel_, SOL_SOCKET, SO_RCVTIMEO, &Patience, sizeof Patience);
    setsockopt(Channel_, SOL_SOCKET, SO_SNDTIMEO, &Patience, sizeof Patience);
}

bool PortReaderInUse()
{
    return InUse_;
}

TPadState AskPortReader(std::uint16_t Base)
{
    // Once the channel is lost, every later poll throws here without any system call.
    if (Channel_ == NoChannel)
        throw EPortReaderGone();
    const TPadRequest Request{Base};
    // MSG_NOSIGNAL: a reader that has ended is reported, not a SIGPIPE that ends the program.
    if (send(Channel_, &Request, sizeof Request, MSG_NOSIGNAL) != sizeof Request) {
        LoseReader();
        throw EPortReaderGone();
    }
    TPadReply Reply;
    ssize_t Got;
    do
        Got = recv(Channel_, &Reply, sizeof Reply, 0);
    while (Got < 0 && errno == EINTR);
    if (Got != sizeof Reply) {
        LoseReader();
        throw EPortReaderGone();
    }
    switch (Reply.Outcome) {
    case roRead: {
        TPadState State;
        State.Flags = Reply.Flags;
        return State;
    }
    case roPrivilegedInstruction:
        throw EPrivilegedInstruction();
    // Covers roRefused and any outcome byte this side does not know.
    default:
        throw EPortRefused(Base);
    }
}
