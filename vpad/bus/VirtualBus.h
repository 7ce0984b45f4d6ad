#pragma once

#include "Clock.h"
#include "PadButtons.h"
#include "ParallelPorts.h"
#include "ProtocolChecker.h"

#include <cstdint>
#include <functional>
#include <vector>

// One byte moved on the bus: what a logic analyser on the port's pins would see.
struct TByteAccess {
    bool Write = false;
    std::uint16_t Port = 0;
    std::uint8_t Value = 0;
    TClock::time_point When{};
    friend bool operator==(const TByteAccess&, const TByteAccess&) = default;
};

// The virtual hardware a traced program, or any other front end, talks to: the three parallel
// ports with the pad on one of them, the buttons held on the pad, and the checker that judges
// the program's reads. A front end hands it one port instruction at a time and writes back what
// it answers; nothing here traces, waits, spawns or touches a file.
//
// Feed it from one thread; the buttons may be pressed, and the pad moved, from any.
class TVirtualBus
{
public:
    using TByteObserver = std::function<void(const TByteAccess&)>;
    using TAccessObserver = std::function<void(const TAccess&)>;

    // The pad on PadBase; Card as TParallelPorts takes it.
    explicit TVirtualBus(std::uint16_t PadBase = TParallelPorts::Bases[0],
                         std::optional<std::uint16_t> Card = std::nullopt)
        : Ports_(PadBase, Card), Checker_(Ports_.Played())
    {
    }

    // One IN of Width bytes (1, 2 or 4) from Port at When: the bytes read, lowest port in the
    // lowest byte.
    std::uint32_t In(std::uint16_t Port, int Width, TClock::time_point When);
    // One OUT of the low Width bytes of Value to Port at When.
    void Out(std::uint16_t Port, std::uint32_t Value, int Width, TClock::time_point When);

    // The program has ended: a read still open was cut short.
    void Finish() { Checker_.Finish(); }

    // Sees every byte moved, in order, on the feeding thread, before the instruction's answer.
    void ObserveBytes(TByteObserver Observer) { ByteObservers_.push_back(std::move(Observer)); }
    // Sees every instruction once it is carried out and judged, on the feeding thread.
    void ObserveAccesses(TAccessObserver Observer)
    {
        AccessObservers_.push_back(std::move(Observer));
    }

    TParallelPorts& Ports() { return Ports_; }
    const TParallelPorts& Ports() const { return Ports_; }
    TButtonSource& Buttons() { return Buttons_; }
    const TProtocolChecker& Checker() const { return Checker_; }

private:
    std::uint8_t ReadByte(std::uint16_t Port, TClock::time_point When);
    void WriteByte(std::uint16_t Port, std::uint8_t Value, TClock::time_point When);
    void Judge(const TAccess& Access);

    TParallelPorts Ports_;
    TButtonSource Buttons_;
    TProtocolChecker Checker_;
    std::vector<TByteObserver> ByteObservers_;
    std::vector<TAccessObserver> AccessObservers_;
};
