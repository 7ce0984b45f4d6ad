#pragma once

#include "Pad.h"
#include "PortRequest.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

// The channel between the window process and the port reader, the small process that alone
// holds the port right: one request naming the port, one reply with the twelve flags or why
// there are none. Both are fixed-size messages on a socket that keeps message boundaries.

struct TPadRequest {
    std::uint16_t Base; // data-register address of the port to read
};

enum TReplyOutcome : std::uint8_t {
    roRead = 1,                  // Flags hold the read
    roPrivilegedInstruction = 2, // the system did not allow the port access
    roRefused = 3,               // the request was malformed or named no parallel port
};

struct TPadReply {
    std::uint8_t Outcome = roRefused;
    std::array<std::uint8_t, PadButtonCount> Flags{};
};

// Raised by a poll once the port reader has ended or stopped answering; the program runs on.
class EPortReaderGone : public std::runtime_error
{
public:
    EPortReaderGone()
        : std::runtime_error("The port reader has ended; the pad can no longer be read. "
                             "Restart Padloom to read it again")
    {
    }
};

// Raised when the reader refuses to read the port at Base: one it did not ask the kernel for,
// because it is neither standard nor listed by the kernel when the reader started.
class EPortRefused : public std::runtime_error
{
public:
    explicit EPortRefused(std::uint16_t Base);
};

// The reader's side: from now on it reads the data-register bases of Ranges, the ports it has
// asked the kernel for, and no other. Until then, the three standard ports. Called before the
// reader locks itself down: it keeps them without allocating.
void AdmitPorts(std::span<const TPortRange> Ranges);

// The reader's side: the answer to one received message, Message as it arrived. The
// sequence runs on the port named, at once, if it is one the reader admitted and PortAllowed
// says the system allows the port; nothing else does. Where it is not allowed, no access is
// tried: the reader must not raise an exception, whose allocation could need a system call.
TPadReply AnswerPadRequest(std::span<const std::uint8_t> Message, bool PortAllowed);

// The window's side. From now on ReadPadState asks the reader at the other end of Channel, a
// connected SOCK_SEQPACKET socket this side then owns (see ReadPadThrough).
void UsePortReader(int Channel);
bool PortReaderInUse();

// One request and its reply. Raises EPrivilegedInstruction when the reader's port access was
// not allowed, EPortRefused when it refused, EPortReaderGone when the reader has ended.
TPadState AskPortReader(std::uint16_t Base);
