#include "GuestCable.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace
{

// One pad read: the write of 2, then twelve times a write of 1, a status read, a write of 0.
constexpr int AccessesPerRead = 37;

} // namespace

TGuestCable::TGuestCable(const QString& Program, const QString& Folder, const QString& Name,
                         const QString& Card)
    : Program_(Program), Files_(Folder + "/" + Name + "-ports"),
      Commands_(Folder + "/" + Name + ".pad"), Json_(Folder + "/" + Name + ".json"),
      Log_(Folder + "/" + Name + ".log"), Card_(Card)
{
    // Followed as it grows; empty, so that nothing is pressed before the test says so.
    QFile(Commands_).open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QStringList TGuestCable::Wrapper() const
{
    QStringList Wrapper{Program_, "--dir", Files_};
    if (!Card_.isEmpty())
        Wrapper << "--card" << Card_ << "--pad" << Card_;
    return Wrapper + QStringList{"--commands", Commands_, "--json", Json_, "--log", Log_, "--"};
}

QStringList TGuestCable::Ports() const
{
    // No port at 0x3BC: QEMU's parallel device takes eight I/O addresses from its base, which
    // there would be the VGA's 0x3C0 to 0x3C3, and the guest's screen would stay dark.
    QStringList Ports{"-parallel", "none"};
    int Index = 0;
    QStringList Bases{"378", "278"};
    if (!Card_.isEmpty())
        Bases << Card_;
    for (const QString& Base : Bases) {
        const QString Id = QString("lpt%1").arg(Index++);
        Ports << "-chardev" << QString("parallel,id=%1,path=%2/%3").arg(Id, Files_, Base)
              << "-device" << QString("isa-parallel,chardev=%1,iobase=0x%2").arg(Id, Base);
    }
    return Ports;
}

bool TGuestCable::Send(const QByteArray& Line) const
{
    QFile File(Commands_);
    return File.open(QIODevice::WriteOnly | QIODevice::Append) &&
           File.write(Line + '\n') == Line.size() + 1;
}

QJsonObject TGuestCable::Report() const
{
    QFile File(Json_);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(File.readAll()).object();
}

QJsonObject TGuestCable::Port(const QString& Name) const
{
    return Report().value("ports").toObject().value(Name).toObject();
}

QList<QByteArray> TGuestCable::LogLines() const
{
    // "181087 378 W 02": microseconds, port, write or read, the byte.
    QFile File(Log_);
    return File.open(QIODevice::ReadOnly) ? File.readAll().split('\n') : QList<QByteArray>();
}

double TGuestCable::SteadyReadsPerSecond(const QByteArray& Port, int Reads) const
{
    // Each read starts with the write of 2 to the data register.
    const QByteArray Start = " " + Port + " W 02";
    std::vector<double> Starts;
    for (const QByteArray& Line : LogLines())
        if (Line.endsWith(Start))
            Starts.push_back(Line.split(' ').first().toDouble());
    if (Starts.size() < static_cast<std::size_t>(Reads) || Reads < 2)
        return 0;
    std::vector<double> Intervals;
    for (std::size_t Index = Starts.size() - Reads + 1; Index < Starts.size(); ++Index)
        Intervals.push_back(Starts[Index] - Starts[Index - 1]);
    std::nth_element(Intervals.begin(), Intervals.begin() + Intervals.size() / 2, Intervals.end());
    const double MedianMicroseconds = Intervals[Intervals.size() / 2];
    return MedianMicroseconds > 0 ? 1e6 / MedianMicroseconds : 0;
}

double TGuestCable::MicrosecondsPerAccess() const
{
    const QList<QByteArray> Lines = LogLines();
    std::vector<double> PerAccess;
    for (qsizetype First = 0; First + AccessesPerRead <= Lines.size(); ++First) {
        const QList<QByteArray> Start = Lines[First].split(' ');
        const QList<QByteArray> End = Lines[First + AccessesPerRead - 1].split(' ');
        if (Start.size() != 4 || End.size() != 4 || Start[2] != "W" || Start[3] != "02" ||
            End[1] != Start[1] || End[2] != "W" || End[3] != "00")
            continue;
        PerAccess.push_back((End[0].toDouble() - Start[0].toDouble()) / (AccessesPerRead - 1));
        First += AccessesPerRead - 1;
    }
    if (PerAccess.empty())
        return 0;
    std::nth_element(PerAccess.begin(), PerAccess.begin() + PerAccess.size() / 2, PerAccess.end());
    return PerAccess[PerAccess.size() / 2];
}
