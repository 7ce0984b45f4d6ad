/*
 * Runs helper programs as children that end with the test. EndWithParent sets a death signal in
 * the child, and RunTool starts a program on a given X display, feeds it input, and reports
 * whether it exited normally with status zero.
 */
#include "HelperPrograms.h"

#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace
{

constexpr int ToolPatienceMs = 15000; // a helper program on a busy machine

} // namespace

void EndWithParent(QProcess& Process)
{
    // The modifier runs in the child before exec, so the signal is set on the child itself.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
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
    // A tool that overruns is killed and reaped before false is returned.
    if (!Tool.waitForFinished(ToolPatienceMs)) {
        Tool.kill();
        Tool.waitForFinished();
        return false;
    }
    return Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0;
}
