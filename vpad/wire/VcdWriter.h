#pragma once

#include "WireStep.h"

#include <array>
#include <cstdint>
#include <string>

// Writes the wire of the three parallel ports as a Value Change Dump, the text format that
// logic-analyser software opens: one scope per port, the eight data pins and the five status
// pins each a one-bit wire named as a parallel-port user knows it, and one change record a
// time the program made an access that moved a line. The pad's line answers an edge of its
// clock or latch as a real pad's shift register does, a little after it, so that a decoder set
// to sample on the edge itself fails here as it fails on a real capture. Plain text into a
// string; where it goes is the caller's business.
class TVcdWriter
{
public:
    // The tick of the file's times.
    static constexpr std::chrono::nanoseconds Tick{100};
    // How long after an edge of the port's outputs the pad's answer shows on the inputs: a
    // 4021-type shift register moves its output 100 to 300 ns after the clock edge.
    static constexpr std::chrono::nanoseconds PadDelay{200};

    // Initial are the three ports' wires before the program touches them.
    explicit TVcdWriter(const std::array<TWireStep, 3>& Initial);
    // Time 0 of the capture.
    void SetOrigin(TClock::time_point Origin) { Origin_ = Origin; }

    // The declarations and the initial levels.
    std::string Header() const;
    // Appends to Out the lines a step changed, with its time; nothing when none did. Input
    // lines that changed with an output line are written PadDelay after it. A step on a port
    // that is not one of the three is ignored. Times never go back: a step within the tick of
    // the last one written is written one tick later.
    void Add(const TWireStep& Step, std::string& Out);
    // Appends the end's time, at least a tick after the last step, so that viewers show the
    // last levels held.
    void Finish(TClock::time_point End, std::string& Out);

    // The name of a wire in the file: "D0_clock_378", "nAck_data_378".
    static std::string WireName(std::uint16_t Base, int Wire);
    static constexpr int WireCount = 13; // D0-D7, then nError, SLCT, PaperOut, nAck, Busy

private:
    // The thirteen pin levels of a port's wire, bit n the level of wire n.
    static std::uint16_t Levels(const TWireStep& Step);
    long long TicksAt(TClock::time_point When) const;
    void AppendTime(long long Ticks, std::string& Out);
    void AppendLevels(std::size_t Port, std::uint16_t Now, std::uint16_t Changed,
                      std::string& Out) const;

    TClock::time_point Origin_{};
    std::array<std::uint16_t, 3> Bases_{};
    std::array<std::uint16_t, 3> Levels_{};
    long long LastTicks_ = 0;
};
