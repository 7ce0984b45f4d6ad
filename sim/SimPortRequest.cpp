#include "PortRequest.h"
#include "SimPort.h"

bool PortAccessGranted = false;

// The simulated port has no kernel to ask: its request is granted as a PC's kernel grants the
// real one to a program with the right, unless the port plays a system that refuses. From then
// on the port keeps no record, since the port reader it serves may not allocate once it is
// locked down; unless a probe judges each read at its latch (OnLatch), in room it reserved.
bool AcquirePortAccess(std::span<const TPortRange>)
{
    TSimulatedPort& Port = TSimulatedPort::Instance();
    Port.Recording = Port.OnLatch != nullptr;
    PortAccessGranted = Port.AccessGranted;
    return PortAccessGranted;
}
