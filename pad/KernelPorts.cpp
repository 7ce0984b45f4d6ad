#include "KernelPorts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr std::string_view EntryPrefix = "parport";

// The N of an entry named parportN; nothing for any other name (the folder's "default" too).
std::optional<unsigned> PortNumber(std::string_view Name)
{
    if (!Name.starts_with(EntryPrefix) || Name.size() == EntryPrefix.size())
        return std::nullopt;
    Name.remove_prefix(EntryPrefix.size());
    unsigned Number = 0;
    const auto Parsed = std::from_chars(Name.data(), Name.data() + Name.size(), Number);
    if (Parsed.ec != std::errc{} || Parsed.ptr != Name.data() + Name.size())
        return std::nullopt;
    return Number;
}

// The start of a small file's text; empty where it cannot be read.
std::string StartOf(const std::string& Path)
{
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return {};
    char Text[64];
    const ssize_t Got = read(File, Text, sizeof Text);
    close(File);
    return Got > 0 ? std::string(Text, static_cast<std::size_t>(Got)) : std::string();
}

// The entries of Folder that name a port, by their numbers.
std::vector<std::pair<unsigned, std::string>> PortEntries(const std::string& Folder)
{
    std::vector<std::pair<unsigned, std::string>> Entries;
    DIR* Listing = opendir(Folder.c_str());
    if (!Listing)
        return Entries;
    while (const dirent* Entry = readdir(Listing))
        if (const auto Number = PortNumber(Entry->d_name))
            Entries.emplace_back(*Number, Entry->d_name);
    closedir(Listing);
    std::sort(Entries.begin(), Entries.end());
    return Entries;
}

} // namespace

bool TPortList::Add(std::uint16_t Base)
{
    if (Holds(Base) || Count_ == Bases_.size())
        return false;
    Bases_[Count_++] = Base;
    return true;
}

bool TPortList::Holds(std::uint16_t Base) const
{
    const auto Held = Bases();
    return std::find(Held.begin(), Held.end(), Base) != Held.end();
}

std::optional<std::uint16_t> DataRegisterBase(std::string_view Text)
{
    unsigned long Base = 0;
    const auto Parsed = std::from_chars(Text.data(), Text.data() + Text.size(), Base);
    if (Parsed.ec != std::errc{})
        return std::nullopt;
    // The kernel ends the number with a tab before the second one, or with the line's end.
    if (Parsed.ptr != Text.data() + Text.size() && *Parsed.ptr != '\t' && *Parsed.ptr != ' ' &&
        *Parsed.ptr != '\n')
        return std::nullopt;
    // The status register at Base + 1 must be a port too.
    if (Base + StatusOffset > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(Base);
}

std::string PortName(std::uint16_t Base)
{
    char Name[8];
    std::snprintf(Name, sizeof Name, "%X", static_cast<unsigned>(Base));
    return Name;
}

TPortList StandardPorts()
{
    TPortList Ports;
    for (const std::uint16_t Base : PortChoices)
        Ports.Add(Base);
    return Ports;
}

TPortList ListPorts(const std::string& Folder)
{
    TPortList Ports = StandardPorts();
    for (const auto& [Number, Name] : PortEntries(Folder))
        if (const auto Base = DataRegisterBase(StartOf(Folder + "/" + Name + "/base-addr")))
            Ports.Add(*Base);
    return Ports;
}

std::vector<TPortRange> RangesOf(const TPortList& Ports)
{
    std::vector<TPortRange> Ranges;
    for (const std::uint16_t Base : Ports.Bases())
        Ranges.push_back({Base, static_cast<std::uint16_t>(StatusOffset + 1)});
    return Ranges;
}

std::vector<TPortRange> PadPortRanges()
{
    return RangesOf(ListPorts(KernelPortFolder));
}
