#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The cable at the end of a guest's parallel ports at 0x378 and 0x278, and a card's where asked
// for: QEMU's ports in hardware
// mode on the files padloom-cable serves, with the pad on one of them. It starts QEMU itself; the
// test talks to it through its command file and reads its report.
class TGuestCable
{
public:
    // Program is padloom-cable; its files go in Folder, named after Name. With a Card ("d010")
    // the guest has a third port there, a card's, and the pad hangs on it.
    TGuestCable(const QString& Program, const QString& Folder, const QString& Name,
                const QString& Card = {});

    // What QEMU is started under, and QEMU's ports on the cable's files.
    QStringList Wrapper() const;
    QStringList Ports() const;

    // One line for the cable: "press A", "release A", "begin", "move 278".
    bool Send(const QByteArray& Line) const;
    // The cable's report as it last wrote it; empty before the first.
    QJsonObject Report() const;
    // The report's figures for one port ("0x278"): reads, readsPerSecond, lastDataWritten.
    QJsonObject Port(const QString& Name) const;
    // How long one port access of a pad read took, guest instruction to guest instruction,
    // through QEMU and the cable, in microseconds: the median over the reads in the cable's
    // log; 0 without a read.
    double MicrosecondsPerAccess() const;
    // Reads a second on a port ("278") from the median time between the starts of the last
    // Reads reads there in the cable's log: the rate the program keeps, apart from moments the
    // emulation was held up (pictures taken, windows redrawn); 0 with fewer reads.
    double SteadyReadsPerSecond(const QByteArray& Port, int Reads) const;

private:
    QList<QByteArray> LogLines() const;

    QString Program_;
    QString Files_; // the folder the cable serves the ports in
    QString Commands_;
    QString Json_;
    QString Log_;
    QString Card_;
};
