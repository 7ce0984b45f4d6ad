/*
 * Keeps the cable's figures for TCableFigures. Each access before the program's part is only
 * counted, and the first few are kept as text. Each access after that goes to the checker. When
 * the checker's count of well-formed reads rises, the read is credited to the port the access
 * falls on, along with the times of that port's first and last such end. The data value last
 * written is kept per port as well. Members turns all of this into the report's "beforeProgram"
 * and "ports" objects.
 */
#include "CableFigures.h"

#include "ParallelPorts.h"

#include <QJsonArray>

#include <chrono>

int TCableFigures::PortIndex(std::uint16_t Port) const
{
    // A port belongs to a base when it lies between the base and the base's control register, both
    // included. The first matching base wins.
    for (std::size_t Index = 0; Index < Bases_.size(); ++Index)
        if (Port >= Bases_[Index] && Port <= Bases_[Index] + PadHardware::ControlOffset)
            return static_cast<int>(Index);
    return -1;
}

void TCableFigures::CountBefore(const TAccess& Access)
{
    ++Before_;
    if (BeforeFirst_.size() < DescribedLimit)
        BeforeFirst_.push_back(DescribeAccess(Access));
}

void TCableFigures::Record(const TAccess& Access)
{
    // Taken before Record: a rise afterwards means this very access completed a well-formed read.
    const long long Before = Checker_.WellFormed();
    Checker_.Record(Access);
    const int Index = PortIndex(Access.Port);
    if (Index < 0)
        return;
    TPortFigures& Port = Ports_[Index];
    // Only a write to the data register itself is kept, whether or not the access ends a read.
    if (Access.Write && Access.Port == Bases_[Index])
        Port.LastDataWritten = static_cast<std::uint8_t>(Access.Value);
    // A read is judged well-formed on its last access, on its own port.
    if (Checker_.WellFormed() == Before)
        return;
    ++Port.Reads;
    if (!Port.FirstEnd)
        Port.FirstEnd = Access.When;
    Port.LastEnd = Access.When;
}

QJsonObject TCableFigures::PortJson(const TPortFigures& Figures)
{
    QJsonValue Rate(QJsonValue::Null);
    // At least two reads over a positive span. For example, 11 reads whose ends run from 0 s to 2
    // s give 10 intervals / 2 s = 5 per second. Otherwise the rate is null.
    if (Figures.Reads > 1 && *Figures.LastEnd > *Figures.FirstEnd) {
        const std::chrono::duration<double> Span = *Figures.LastEnd - *Figures.FirstEnd;
        Rate = Rounded(static_cast<double>(Figures.Reads - 1) / Span.count());
    }
    const QJsonValue Written = Figures.LastDataWritten ? QJsonValue(*Figures.LastDataWritten)
                                                       : QJsonValue(QJsonValue::Null);
    return {{"reads", Figures.Reads}, {"readsPerSecond", Rate}, {"lastDataWritten", Written}};
}

QJsonObject TCableFigures::Members() const
{
    QJsonObject Ports;
    for (std::size_t Index = 0; Index < Ports_.size(); ++Index)
        Ports.insert(QString::fromStdString(Hex(Bases_[Index], 3)), PortJson(Ports_[Index]));
    QJsonArray First;
    for (const std::string& Described : BeforeFirst_)
        First.append(QString::fromStdString(Described));
    return {{"beforeProgram", QJsonObject{{"accesses", Before_}, {"first", First}}},
            {"ports", Ports}};
}
