#pragma once

#include "Identity.h"
#include "PortRequest.h"

#include <span>
#include <string>
#include <sys/types.h>

// The launcher splits in two before anything else. The port reader, a child process, holds the
// port right for exactly Ports and nothing else: it runs as the user Choice names, with no
// capability, no_new_privs, undumpable where it started with raised rights, in the kernel's
// strict seccomp mode (read, write, exit and sigreturn only), and answers one pad read per
// request. It ends with its parent, which gives up its own rights and then becomes the window
// program (see GiveUpRaisedRights and ExecWindowProgram).
struct TPortReader {
    int Channel = -1; // the window's end; see UsePortReader
    pid_t Pid = -1;
};

// Gives up every port right the process inherited, then asks the kernel for Ports (a refusal is
// no reason to stop: each read then reports it) and starts the reader, which then locks itself
// down while its parent does the same; the reader reads the ports whose data registers begin a
// range of Ports and no other. Raised tells whether the process started with rights its user
// lacks (see HoldsRaisedRights). On failure says why in Refusal and returns a reader with no
// channel.
TPortReader SplitPortReader(std::span<const TPortRange> Ports, const TIdentityChoice& Choice,
                            bool Raised, std::string& Refusal);

// Waits until the reader has locked itself down. If it could not, it has ended: says so in
// Refusal and leaves Reader with no channel.
bool AwaitPortReader(TPortReader& Reader, std::string& Refusal);

// The reader's loop on Channel, until the window's end closes or a reply cannot be written:
// each message read gets AnswerPadRequest's reply, an empty one too. Returns the exit status the
// reader ends with. A closed window's end must not raise SIGPIPE: the reader ignores it.
int ServePadRequests(int Channel);
