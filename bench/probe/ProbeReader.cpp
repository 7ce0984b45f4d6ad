#include "ProbeReader.h"

#include "Identity.h"
#include "KernelPorts.h"
#include "Pad.h"
#include "PortReader.h"
#include "PortReaderChannel.h"
#include "ReadCheck.h"
#include "SimPort.h"

#include <atomic>
#include <new>
#include <span>
#include <sys/mman.h>

namespace
{

// What the probe and its reader share: written by one, read by the other, without a call.
struct TShared {
    std::atomic<std::uint16_t> Held{0};
    std::atomic<long> Reads{0};
    std::atomic<long> Malformed{0};
};
static_assert(std::atomic<long>::is_always_lock_free);

TShared* Shared = nullptr;
pid_t Reader = 0;

// In the reader, at each read's latch: the read before it is judged, and the pad loads the
// buttons held now.
void AtLatch(TSimulatedPort& Port)
{
    if (!Port.Log.empty()) {
        Shared->Reads.fetch_add(1, std::memory_order_relaxed);
        if (!WellFormedRead(Port.Log, Port.PadBase))
            Shared->Malformed.fetch_add(1, std::memory_order_relaxed);
        Port.Log.clear();
    }
    Port.Pad.SetButtons(Shared->Held.load(std::memory_order_relaxed));
}

} // namespace

bool StartProbeReader(std::string& Refusal)
{
    void* Memory =
        mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Memory == MAP_FAILED) {
        Refusal = "no memory to share with the port reader";
        return false;
    }
    Shared = new (Memory) TShared;
    // The reader's port keeps a record of each read for AtLatch to judge, in room reserved
    // before the split.
    auto& Port = TSimulatedPort::Instance();
    Port.Log.clear();
    Port.Log.reserve(4 * TProtocolReadAccesses);
    Port.OnLatch = AtLatch;
    // As the launcher starts it, with nothing to switch: the probe runs as whoever runs it.
    TPortReader Started = SplitPortReader(PadPortRanges(), TIdentityChoice{}, false, Refusal);
    if (Started.Channel < 0 || !AwaitPortReader(Started, Refusal))
        return false;
    UsePortReader(Started.Channel);
    Reader = Started.Pid;
    return true;
}

pid_t ProbeReaderPid()
{
    return Reader;
}

void HoldButtons(std::uint16_t Held)
{
    if (Shared)
        Shared->Held.store(Held, std::memory_order_relaxed);
    else
        TSimulatedPort::Instance().Pad.SetButtons(Held);
}

TReaderReads ReaderReads()
{
    if (!Shared)
        return {};
    return {Shared->Reads.load(std::memory_order_relaxed),
            Shared->Malformed.load(std::memory_order_relaxed)};
}
