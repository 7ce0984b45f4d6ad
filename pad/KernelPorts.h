#pragma once

#include "Pad.h"
#include "PortRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parallel ports the kernel has registered (parport_pc, parport_serial and the like): each
// lists its data register's base in FOLDER/parportN/base-addr, readable by every user, e.g.
// "888\t1912" for the port at 0x378 (the second number is the ECP registers' base).

// Where the kernel lists its ports.
inline constexpr char KernelPortFolder[] = "/proc/sys/dev/parport";

// The kernel keeps at most this many parallel ports; a longer list is cut here.
inline constexpr std::size_t MaxListedPorts = 16;

// A list of data-register bases, each once, in a fixed space so that the port reader can keep
// and search it without allocating.
class TPortList
{
public:
    // Adds Base unless it is held already or the list is full; false when not added.
    bool Add(std::uint16_t Base);
    bool Holds(std::uint16_t Base) const;
    std::span<const std::uint16_t> Bases() const { return {Bases_.data(), Count_}; }

private:
    std::array<std::uint16_t, PortChoices.size() + MaxListedPorts> Bases_{};
    std::size_t Count_ = 0;
};

// A port as the program names it: its data register's address in hexadecimal, capitals, without
// prefix, as "3BC" or "D010".
std::string PortName(std::uint16_t Base);

// The three standard ports in their order.
TPortList StandardPorts();

// The data register's base that a base-addr file's Text gives: its first number, in decimal.
// Nothing when the text is not such a number, or when the port's status register would lie
// beyond the last port.
std::optional<std::uint16_t> DataRegisterBase(std::string_view Text);

// The three standard ports in their order, then each port Folder lists in the kernel's order
// (parport0, parport1, ...), a base listed again or a standard one left out. A folder that is
// missing or unreadable lists nothing, as does an entry whose base-addr is.
TPortList ListPorts(const std::string& Folder);

// The data and status registers of each port in Ports, in its order.
std::vector<TPortRange> RangesOf(const TPortList& Ports);

// Every port the pad reader can touch: the data and status registers of each standard port and
// of each port the kernel lists, read from the kernel's list at the call. This is all the
// program asks the kernel for.
std::vector<TPortRange> PadPortRanges();
