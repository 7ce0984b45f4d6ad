#pragma once

#include "ProtocolChecker.h"
#include "RunReport.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The accesses the cable served, split where the program's part begins: everything before (the
// firmware's probe, QEMU's open, a test's own probe) is only counted, everything after is
// judged by a checker of its own, with figures per port beside it.
class TCableFigures
{
public:
    // Figures for each port at Bases, in their order.
    explicit TCableFigures(std::span<const std::uint16_t> Bases)
        : Checker_(Bases), Bases_(Bases.begin(), Bases.end()), Ports_(Bases.size())
    {
    }

    // Before the program's part; on the serving thread.
    void CountBefore(const TAccess& Access);
    // The program's; on the serving thread.
    void Record(const TAccess& Access);
    // The run has ended: a read still open was cut short.
    void Finish() { Checker_.Finish(); }

    const TProtocolChecker& Checker() const { return Checker_; }
    long long Before() const { return Before_; }
    // The report's members beyond the checker's: "beforeProgram" and "ports".
    QJsonObject Members() const;

private:
    struct TPortFigures {
        long long Reads = 0; // well-formed, ending on this port
        std::optional<TClock::time_point> FirstEnd, LastEnd;
        std::optional<std::uint8_t> LastDataWritten;
    };
    static constexpr std::size_t DescribedLimit = 5;

    static QJsonObject PortJson(const TPortFigures& Figures);

    // Index into Bases_ of the port Port belongs to, or -1.
    int PortIndex(std::uint16_t Port) const;

    TProtocolChecker Checker_;
    std::vector<std::uint16_t> Bases_;
    long long Before_ = 0;
    std::vector<std::string> BeforeFirst_;
    std::vector<TPortFigures> Ports_;
};
