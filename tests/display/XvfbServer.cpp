#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

namespace
{

constexpr int FirstDisplay = 200;
constexpr int DisplayRange = 800;
constexpr int Tries = 40;
constexpr int StartPatienceMs = 10000;

} // namespace

QByteArray FirstLine(QProcess& Process)
{
    const QDeadlineTimer Deadline(StartPatienceMs);
    QByteArray Line;
    while (!Line.endsWith('\n')) {
        if (Deadline.hasExpired() || !Process.waitForReadyRead(Deadline.remainingTime()))
            return {};
        Line += Process.readAllStandardOutput();
    }
    return Line.trimmed();
}

QString StartXvfb(QProcess& Server, const QStringList& Options, QString& Error)
{
    Server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Server.setProcessChannelMode(QProcess::SeparateChannels);
    Server.setStandardErrorFile(QProcess::nullDevice());
    // Test programs started together begin at different numbers.
    const int Start = static_cast<int>(QCoreApplication::applicationPid() % DisplayRange);
    for (int Try = 0; Try < Tries; ++Try) {
        const QString Number = QString::number(FirstDisplay + (Start + 7 * Try) % DisplayRange);
        Server.start("Xvfb", QStringList{":" + Number, "-displayfd", "1"} + Options);
        // The number once it takes connections; nothing when it ends first, as it does at once
        // on a number another server holds.
        const QByteArray Given = FirstLine(Server);
        if (!Given.isEmpty())
            return ":" + QString::fromLatin1(Given);
        Server.kill();
        Server.waitForFinished();
    }
    Error = "Xvfb did not start on any display tried from :" + QString::number(FirstDisplay);
    return {};
}
