#include "PortAccess.h"
#include "PortAccessState.h"
#include "SimPort.h"

// The simulated port has no kernel to ask: its request is granted, as a PC's kernel grants the
// real one to a program with the right, so that the port reader polls it. The linker sends the
// program's calls of AcquirePortAccess here (--wrap). The port keeps no record: the reader it
// runs in may not allocate once it is locked down.
extern "C" bool __wrap__Z17AcquirePortAccessSt4spanIK10TPortRangeLm18446744073709551615EE(
    std::span<const TPortRange>)
{
    TSimulatedPort::Instance().Recording = false;
    PortAccessGranted = true;
    return true;
}
