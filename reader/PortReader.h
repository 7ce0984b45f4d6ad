#pragma once

#include "Identity.h"
#include "Port_IO.h"

#include <span>
#include <string>
#include <sys/types.h>

// The program splits in two before anything else. The port reader, a child process, holds the
// port right for exactly Ports and nothing else: it runs as the user Choice names, with no
// capability, no_new_privs, undumpable, in the kernel's strict seccomp mode (read, write, exit
// and sigreturn only), and answers one pad read per request. It ends with the window process.
// The window process, which goes on from here, must then give up its own port rights (see
// SecureStartup) before Qt starts.
struct TPortReader {
    int Channel = -1; // the window's end; see UsePortReader
    pid_t Pid = -1;
};

// Asks the kernel for Ports (a refusal is no reason to stop: each read then reports it) and
// starts the reader, which then locks itself down while the window process does the same; the
// reader reads the ports whose data registers begin a range of Ports and no other. On failure
// says why in Refusal and returns a reader with no channel.
TPortReader SplitPortReader(std::span<const TPortRange> Ports, const TIdentityChoice& Choice,
                            std::string& Refusal);

// Waits until the reader has locked itself down. If it could not, it has ended: says so in
// Refusal and leaves Reader with no channel.
bool AwaitPortReader(TPortReader& Reader, std::string& Refusal);

// SplitPortReader, then AwaitPortReader.
TPortReader StartPortReader(std::span<const TPortRange> Ports, const TIdentityChoice& Choice,
                            std::string& Refusal);

// The reader's loop on Channel, until the window's end closes or a reply cannot be written:
// each message read gets AnswerPadRequest's reply. Returns the exit status the reader ends with.
int ServePadRequests(int Channel);
