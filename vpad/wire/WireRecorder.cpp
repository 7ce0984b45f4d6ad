/*
 * Turns each access the program makes on a played port into a wire step, kept in the read capture
 * and, once OpenVcd has succeeded, also appended as VCD text to Pending_. Pending_ is written out
 * whenever it reaches FlushSize bytes. The first failed write stops all later writing and is
 * returned by Finish, which closes the file on success and abandons it after such an error.
 */
#include "WireRecorder.h"

#include "PadHardware.h"

#include <cstdio>

namespace
{

// Gives the writer the three standard ports as they read at construction, stamped with a default
// time and marked as no status read.
std::array<TWireStep, 3> InitialSteps(const TParallelPorts& Ports)
{
    std::array<TWireStep, 3> Steps;
    for (std::size_t Port = 0; Port < Steps.size(); ++Port)
        Steps[Port] = TWireRecorder::StepOf(Ports, TParallelPorts::Bases[Port], {}, false);
    return Steps;
}

// The data register of the port Port belongs to, if any: a card's too, whose wires the window
// shows; the VCD file has the three standard ports' alone.
std::optional<std::uint16_t> BaseOf(const TParallelPorts& Ports, std::uint16_t Port)
{
    for (const std::uint16_t Base : Ports.Played())
        if (Port >= Base && Port <= Base + PadHardware::ControlOffset)
            return Base;
    return std::nullopt;
}

} // namespace

TWireRecorder::TWireRecorder(const TParallelPorts& Ports)
    : Ports_(Ports), Writer_(InitialSteps(Ports))
{
}

TWireStep TWireRecorder::StepOf(const TParallelPorts& Ports, std::uint16_t Base,
                                TClock::time_point When, bool StatusRead)
{
    return {When, Base, Ports.Read(Base), Ports.Read(PadHardware::StatusPort(Base)), StatusRead};
}

bool TWireRecorder::OpenVcd(const std::string& Path, std::string& Error)
{
    if (!File_.Open(Path, Error))
        return false;
    Pending_ = Writer_.Header();
    return true;
}

void TWireRecorder::OnAccess(const TByteAccess& Access)
{
    if (const auto Base = BaseOf(Ports_, Access.Port)) {
        // Only a read of the status register marks a sample; writes and reads of other registers
        // still record both registers.
        const bool StatusRead = !Access.Write && Access.Port == PadHardware::StatusPort(*Base);
        const TWireStep Step = StepOf(Ports_, *Base, Access.When, StatusRead);
        Capture_.Add(Step);
        if (File_.IsOpen())
            Writer_.Add(Step, Pending_);
    }
    if (Pending_.size() >= FlushSize)
        Flush();
}

void TWireRecorder::Flush()
{
    // With no open file or after a failed write, the pending text is dropped, so the buffer never
    // grows past one access's worth.
    if (!File_.IsOpen() || WriteError_) {
        Pending_.clear();
        return;
    }
    std::string Error;
    if (!File_.Write(Pending_, Error)) {
        WriteError_ = Error;
        std::fprintf(stderr, "padloom-vpad: --vcd: %s\n", Error.c_str());
    }
    Pending_.clear();
}

bool TWireRecorder::Finish(TClock::time_point End, std::string& Error)
{
    if (!File_.IsOpen())
        return true;
    Writer_.Finish(End, Pending_);
    Flush();
    // Once any write has failed, the file is abandoned instead of closed, and the first error is
    // the one reported.
    if (WriteError_) {
        Error = *WriteError_;
        File_.Abandon();
        return false;
    }
    return File_.Close(Error);
}
