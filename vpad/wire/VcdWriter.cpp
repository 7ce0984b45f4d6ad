#include "VcdWriter.h"

#include <cstdio>

namespace
{

constexpr std::array<const char*, TVcdWriter::WireCount> Names{
    "D0_clock", "D1_latch", "D2",   "D3",       "D4",        "D5",  "D6",
    "D7",       "nError",   "SLCT", "PaperOut", "nAck_data", "Busy"};
constexpr int DataWires = 8;
constexpr std::uint16_t OutputWires = (1u << DataWires) - 1;
// Status-register bits 3 to 7 carry the five input pins, in the order of the wires above.
constexpr int FirstStatusBit = 3;
// The port inverts the BUSY pin in its register; the wire shows the pin.
constexpr std::uint8_t BusyBit = 0x80;
// Identifier codes are printable characters from '!' on, one per wire.
constexpr char FirstCode = '!';

char Code(std::size_t Port, int Wire)
{
    return static_cast<char>(FirstCode + Port * TVcdWriter::WireCount + Wire);
}

std::string PortName(std::uint16_t Base)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, "%X", Base);
    return Text;
}

} // namespace

TVcdWriter::TVcdWriter(const std::array<TWireStep, 3>& Initial)
{
    for (std::size_t Port = 0; Port < Initial.size(); ++Port) {
        Bases_[Port] = Initial[Port].Base;
        Levels_[Port] = Levels(Initial[Port]);
    }
}

std::string TVcdWriter::WireName(std::uint16_t Base, int Wire)
{
    return std::string(Names[Wire]) + "_" + PortName(Base);
}

std::uint16_t TVcdWriter::Levels(const TWireStep& Step)
{
    const std::uint8_t Pins = Step.Status ^ BusyBit;
    return static_cast<std::uint16_t>(Step.Data | (Pins >> FirstStatusBit) << DataWires);
}

std::string TVcdWriter::Header() const
{
    std::string Text =
        "$comment\n"
        "  The parallel ports' wires as the virtual pad played them to the program. Times are\n"
        "  the tracer's: they show the order and spacing of the program's port accesses under\n"
        "  emulation, not the timing of real hardware. Data pins as written, status pins as the\n"
        "  connector carries them (BUSY not inverted). nAck_data is the pad's data line; it\n"
        "  moves 200 ns after the clock or latch edge that moves it, as a real pad's does.\n"
        "  SLCT is the port's select input (pin 13), not the pad's Select button.\n"
        "$end\n"
        "$version padloom-vpad $end\n"
        "$timescale 100 ns $end\n";
    for (std::size_t Port = 0; Port < Bases_.size(); ++Port) {
        Text += "$scope module port_" + PortName(Bases_[Port]) + " $end\n";
        for (int Wire = 0; Wire < WireCount; ++Wire)
            Text += std::string("$var wire 1 ") + Code(Port, Wire) + " " +
                    WireName(Bases_[Port], Wire) + " $end\n";
        Text += "$upscope $end\n";
    }
    Text += "$enddefinitions $end\n#0\n$dumpvars\n";
    for (std::size_t Port = 0; Port < Bases_.size(); ++Port)
        for (int Wire = 0; Wire < WireCount; ++Wire)
            Text += std::string((Levels_[Port] >> Wire) & 1 ? "1" : "0") + Code(Port, Wire) + "\n";
    Text += "$end\n";
    return Text;
}

long long TVcdWriter::TicksAt(TClock::time_point When) const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(When - Origin_).count() /
           Tick.count();
}

void TVcdWriter::AppendTime(long long Ticks, std::string& Out)
{
    // Two steps in one tick would fold into one sample and hide a pulse: keep them apart.
    LastTicks_ = Ticks > LastTicks_ ? Ticks : LastTicks_ + 1;
    Out += '#';
    Out += std::to_string(LastTicks_);
    Out += '\n';
}

void TVcdWriter::AppendLevels(std::size_t Port, std::uint16_t Now, std::uint16_t Changed,
                              std::string& Out) const
{
    for (int Wire = 0; Wire < WireCount; ++Wire) {
        if (!((Changed >> Wire) & 1))
            continue;
        Out += (Now >> Wire) & 1 ? '1' : '0';
        Out += Code(Port, Wire);
        Out += '\n';
    }
}

void TVcdWriter::Add(const TWireStep& Step, std::string& Out)
{
    std::size_t Port = 0;
    while (Port < Bases_.size() && Bases_[Port] != Step.Base)
        ++Port;
    if (Port == Bases_.size())
        return;
    const std::uint16_t Now = Levels(Step);
    const std::uint16_t Changed = Now ^ Levels_[Port];
    if (!Changed)
        return;
    Levels_[Port] = Now;
    const long long Ticks = TicksAt(Step.When);
    const std::uint16_t Outputs = Changed & OutputWires;
    const std::uint16_t Inputs = Changed & ~OutputWires;
    AppendTime(Ticks, Out);
    AppendLevels(Port, Now, Outputs ? Outputs : Inputs, Out);
    // The pad's answer to the edge the program just drove.
    if (Outputs && Inputs) {
        AppendTime(LastTicks_ + PadDelay / Tick, Out);
        AppendLevels(Port, Now, Inputs, Out);
    }
}

void TVcdWriter::Finish(TClock::time_point End, std::string& Out)
{
    // At least a tick after the last change: a decoder takes no edge from a file's last sample.
    AppendTime(TicksAt(End), Out);
}
