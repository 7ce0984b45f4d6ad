#pragma once

#include "ParallelPorts.h"
#include "ReadCapture.h"
#include "VcdFile.h"
#include "VcdWriter.h"
#include "VirtualBus.h"

#include <optional>
#include <string>

// Follows the wire of the virtual ports access by access, on the tracing thread: writes the
// VCD file when one is asked for and keeps the last read for the pad window.
class TWireRecorder
{
public:
    // The capture is written in pieces of about this size, in bytes.
    static constexpr std::size_t FlushSize = 16 * 1024;

    explicit TWireRecorder(const TParallelPorts& Ports);

    // The capture goes to Path, a VCD file; false, with Error, when it cannot.
    bool OpenVcd(const std::string& Path, std::string& Error);

    // Origin is time 0 of the capture: the program's start, from which scripts count too.
    void Start(TClock::time_point Origin) { Writer_.SetOrigin(Origin); }
    // After each byte the program moved, with the ports as it left them.
    void OnAccess(const TByteAccess& Access);
    // Once the program has ended: completes the capture. False, with Error, when the capture
    // could not be written.
    bool Finish(TClock::time_point End, std::string& Error);

    const TReadCapture& Capture() const { return Capture_; }

    // The wire of the port Base as the ports show it now.
    static TWireStep StepOf(const TParallelPorts& Ports, std::uint16_t Base,
                            TClock::time_point When, bool StatusRead);

private:
    void Flush();

    const TParallelPorts& Ports_;
    TVcdWriter Writer_;
    TReadCapture Capture_;
    TVcdFile File_;
    std::string Pending_;
    std::optional<std::string> WriteError_;
};
