#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
// After sys/ioctl.h, whose request encoding it uses.
#include <linux/ppdev.h>

// cable_client FILE READS: claims a parallel-port device file as QEMU's hardware mode does and
// makes READS reads of the pad on it (latch, then twelve clock pulses each sampling the status),
// printing each read's twelve status bytes in hexadecimal on a line of its own.

namespace
{

constexpr unsigned char LatchHigh = 0x02, ClockHigh = 0x01, BothLow = 0x00;
constexpr int Buttons = 12;

int Fail(const char* What)
{
    std::fprintf(stderr, "cable_client: %s: %s\n", What, std::strerror(errno));
    return 1;
}

bool Write(int Fd, unsigned char Value)
{
    return ioctl(Fd, PPWDATA, &Value) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: cable_client FILE READS\n", stderr);
        return 2;
    }
    const int Fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (Fd < 0)
        return Fail(argv[1]);
    if (ioctl(Fd, PPCLAIM) != 0)
        return Fail("PPCLAIM");
    for (int Read = std::atoi(argv[2]); Read > 0; --Read) {
        if (!Write(Fd, LatchHigh))
            return Fail("PPWDATA");
        for (int Button = 0; Button < Buttons; ++Button) {
            unsigned char Status = 0;
            if (!Write(Fd, ClockHigh) || ioctl(Fd, PPRSTATUS, &Status) != 0 || !Write(Fd, BothLow))
                return Fail("a clock pulse");
            std::printf("%s%02x", Button ? " " : "", Status);
        }
        std::printf("\n");
    }
    return ioctl(Fd, PPRELEASE) == 0 ? 0 : Fail("PPRELEASE");
}
