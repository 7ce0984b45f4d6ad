// The probe's launcher: padloom's launcher step for step (app/launcher.cpp), with one look
// between the split and the drop: the ports this process can read then are those the reader,
// forked from it, holds, whatever granted them (an inherited ioperm or iopl included). Each port
// is judged by a real `in`, not by the kernel's bitmap. Printed as reader_readable=...
#include "Identity.h"
#include "KernelPorts.h"
#include "NotStarting.h"
#include "PortReader.h"
#include "PortScan.h"
#include "SecureStartup.h"
#include "WindowHandOff.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int Argc, char** Argv)
{
    const TIdentityChoice Identity = ChooseIdentity(getuid(), LauncherVariables());
    std::string Refusal = Identity.Refusal;
    const bool Raised = HoldsRaisedRights();
    TPortReader Reader;
    if (Identity.Kind != TIdentityChoice::ikRefuse)
        Reader = SplitPortReader(PadPortRanges(), Identity, Raised, Refusal);
    if (Reader.Channel >= 0) {
        std::printf("reader_readable=%s\n", PortList(ReadablePorts()).c_str());
        std::fflush(stdout);
    }
    if (Reader.Channel < 0 || !GiveUpRaisedRights(Identity, Raised, Refusal) ||
        !AwaitPortReader(Reader, Refusal))
        return NotStarting(Refusal);
    ExecWindowProgram(Argc, Argv, Reader.Channel, Refusal);
    return NotStarting(Refusal);
}
