#include "VirtualBus.h"

namespace
{

constexpr int BitsPerByte = 8;

std::uint16_t PortAt(std::uint16_t Port, int Offset)
{
    // The address wraps in 16 bits, as the processor's port space does.
    return static_cast<std::uint16_t>(Port + Offset);
}

} // namespace

std::uint32_t TVirtualBus::In(std::uint16_t Port, int Width, TClock::time_point When)
{
    // The pad shows the buttons held at the moment of the access.
    Ports_.SetButtons(Buttons_.Sample(When));
    // A wider access is that many byte accesses on consecutive ports, lowest first.
    std::uint32_t Value = 0;
    for (int Offset = 0; Offset < Width; ++Offset)
        Value |= std::uint32_t{ReadByte(PortAt(Port, Offset), When)} << (BitsPerByte * Offset);
    Judge({false, Port, Value, Width, When});
    return Value;
}

void TVirtualBus::Out(std::uint16_t Port, std::uint32_t Value, int Width, TClock::time_point When)
{
    Ports_.SetButtons(Buttons_.Sample(When));
    if (Width < static_cast<int>(sizeof Value))
        Value &= (std::uint32_t{1} << (BitsPerByte * Width)) - 1;
    for (int Offset = 0; Offset < Width; ++Offset)
        WriteByte(PortAt(Port, Offset), static_cast<std::uint8_t>(Value >> (BitsPerByte * Offset)),
                  When);
    Judge({true, Port, Value, Width, When});
}

std::uint8_t TVirtualBus::ReadByte(std::uint16_t Port, TClock::time_point When)
{
    const std::uint8_t Value = Ports_.Read(Port);
    for (const TByteObserver& Observer : ByteObservers_)
        Observer({false, Port, Value, When});
    return Value;
}

void TVirtualBus::WriteByte(std::uint16_t Port, std::uint8_t Value, TClock::time_point When)
{
    Ports_.Write(Port, Value);
    for (const TByteObserver& Observer : ByteObservers_)
        Observer({true, Port, Value, When});
}

void TVirtualBus::Judge(const TAccess& Access)
{
    // The checker judges the instruction as the program wrote it, not its bytes: a word write
    // to the data register is no part of a well-formed read.
    Checker_.Record(Access);
    for (const TAccessObserver& Observer : AccessObservers_)
        Observer(Access);
}
