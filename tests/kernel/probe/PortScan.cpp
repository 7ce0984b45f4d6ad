#include "PortScan.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <thread>

namespace
{

thread_local sigjmp_buf Refused;

void OnSegmentationFault(int)
{
    siglongjmp(Refused, 1);
}

// IN AL, DX, as the program's own port read executes it, but without its check: here the
// kernel's refusal is the thing to see.
std::uint8_t RawRead(std::uint16_t Port)
{
    std::uint8_t Value;
    asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
    return Value;
}

// Whether the kernel lets this thread read Port; the value read goes to Value.
[[gnu::noinline]] bool TryRead(std::uint16_t Port, std::uint8_t& Value)
{
    // A refused read returns here through the handler, with the signal unblocked again.
    if (sigsetjmp(Refused, 1) != 0)
        return false;
    Value = RawRead(Port);
    return true;
}

void Scan(std::vector<TReadablePort>& Readable)
{
    for (std::uint32_t Port = 0; Port <= 0xFFFF; ++Port) {
        std::uint8_t Value = 0;
        if (TryRead(static_cast<std::uint16_t>(Port), Value))
            Readable.push_back({static_cast<std::uint16_t>(Port), Value});
    }
}

} // namespace

std::vector<TReadablePort> ReadablePorts()
{
    struct sigaction Catch {
    };
    Catch.sa_handler = OnSegmentationFault;
    sigemptyset(&Catch.sa_mask);
    struct sigaction Before {
    };
    sigaction(SIGSEGV, &Catch, &Before);

    std::vector<TReadablePort> Readable;
    std::thread Prober(Scan, std::ref(Readable));
    Prober.join();

    sigaction(SIGSEGV, &Before, nullptr);
    return Readable;
}

std::string PortList(const std::vector<TReadablePort>& Ports)
{
    std::string List;
    for (const TReadablePort& Readable : Ports) {
        char Text[16];
        std::snprintf(Text, sizeof Text, "%04x:%02x", Readable.Port, Readable.Value);
        List += (List.empty() ? "" : ",") + std::string(Text);
    }
    return List.empty() ? "none" : List;
}
