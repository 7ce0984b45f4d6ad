// The probe's launcher: padloom's own start-up (Launch.h), with one look between the split and
// the drop: the ports this process can read then are those the reader, forked from it, holds,
// whatever granted them (an inherited ioperm or iopl included). Each port is judged by a real
// `in`, not by the kernel's bitmap. Printed as reader_readable=...
#include "Launch.h"
#include "PortScan.h"

#include <cstdio>

namespace
{

void PrintReaderPorts(const TPortReader&)
{
    std::printf("reader_readable=%s\n", PortList(ReadablePorts()).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int Argc, char** Argv)
{
    return Launch(Argc, Argv, PrintReaderPorts);
}
