#include "HelperPrograms.h"

#include "XvfbServer.h"

#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace
{

constexpr int ToolPatienceMs = 15000; // a helper program on a busy machine
constexpr int EndPatienceMs = 5000;   // a compositor or bus asked to end

} // namespace

void EndWithParent(QProcess& Process)
{
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void EndEach(std::initializer_list<QProcess*> Processes)
{
    for (QProcess* Process : Processes) {
        if (Process->state() == QProcess::NotRunning)
            continue;
        Process->terminate();
        if (!Process->waitForFinished(EndPatienceMs))
            Process->kill();
        Process->waitForFinished();
    }
}

QString StartOwnBus(QProcess& Bus, const QStringList& Arguments)
{
    Bus.setProcessChannelMode(QProcess::SeparateChannels);
    Bus.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(Bus);
    Bus.start("dbus-daemon",
              Arguments + QStringList{"--nofork", "--nopidfile", "--print-address=1"});
    return QString::fromLatin1(FirstLine(Bus));
}

bool RunTool(const QString& Display, const QString& Program, const QStringList& Arguments,
             const QByteArray& Input)
{
    QProcess Tool;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Display);
    Tool.setProcessEnvironment(Environment);
    Tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithParent(Tool);
    Tool.start(Program, Arguments);
    if (!Tool.waitForStarted(ToolPatienceMs))
        return false;
    if (!Input.isEmpty())
        Tool.write(Input);
    Tool.closeWriteChannel();
    if (!Tool.waitForFinished(ToolPatienceMs)) {
        Tool.kill();
        Tool.waitForFinished();
        return false;
    }
    return Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0;
}
