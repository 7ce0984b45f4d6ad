/*
 * Runs a program to its end, or kills it after a time limit, and returns its exit code and both
 * output streams decoded as UTF-8.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A command run to its end, as the package tests run Debian's tools and the project's scripts.
struct TRun {
    // -1 when the process timed out or did not exit normally, such as on a crash.
    int Code = -1;
    QString Out;
    QString Err;
};

inline constexpr int CommandTimeoutMs = 60'000;
inline TRun Run(const QString& Program, const QStringList& Arguments,
                const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
                int TimeoutMs = CommandTimeoutMs)
{
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start(Program, Arguments);
    TRun Result;
    // On a timeout the process is killed and waited for before returning; Code stays -1, Out stays
    // empty and Err names the program.
    if (!Process.waitForFinished(TimeoutMs)) {
        Process.kill();
        Process.waitForFinished();
        Result.Err = Program + " did not finish: " + Process.errorString();
        return Result;
    }
    Result.Code = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Result.Out = QString::fromUtf8(Process.readAllStandardOutput());
    Result.Err = QString::fromUtf8(Process.readAllStandardError());
    return Result;
}
