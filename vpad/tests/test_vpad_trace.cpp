#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The virtual pad around the stand-in program, which reads the pad with the program's own
// reader and port library: what the tool reports, and what the program gets to see.

namespace
{

// One minute bounds every wait: the start, the finish, the wait after a kill, and the polling
// loops of the commands test.
constexpr int RunTimeoutMs = 60000;

// What a finished run left behind; when the run timed out and was killed, ExitCode stays -1 and
// the rest stays empty, so a test's first comparison fails.
struct TRun {
    int ExitCode = -1;
    QString Output;  // the program's
    QString Summary; // the tool's last line on stderr
    QJsonObject Report;
};

// Each instance gets its own folder and process, so report and command files never clash between
// runs; the folder goes away with the object.
class TVirtualPadRun
{
public:
    TVirtualPadRun() { QVERIFY(Dir_.isValid()); }

    QString Path(const QString& Name) const { return Dir_.filePath(Name); }

    void Start(const QStringList& ToolOptions, const QStringList& ProgramArguments)
    {
        Process_.setProgram(VPAD_TOOL);
        Process_.setArguments(ToolOptions +
                              QStringList{"--json", Path("report.json"), "--", VPAD_STANDIN} +
                              ProgramArguments);
        Process_.start();
        QVERIFY(Process_.waitForStarted(RunTimeoutMs));
    }

    // Returns an empty object when the file is absent or unreadable, or when its text is not a
    // JSON object, so a poll made before the tool has written just sees missing keys.
    QJsonObject LiveReport() const
    {
        QFile Report(Path("report.json"));
        if (!Report.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(Report.readAll()).object();
    }

    TRun Finish()
    {
        TRun Run;
        // On timeout the process is killed and reaped, and the returned run keeps its defaults.
        if (!Process_.waitForFinished(RunTimeoutMs)) {
            Process_.kill();
            Process_.waitForFinished(RunTimeoutMs);
            return Run;
        }
        Run.ExitCode = Process_.exitCode();
        Run.Output = QString::fromLocal8Bit(Process_.readAllStandardOutput());
        // Empty lines are dropped so that a trailing newline does not leave the summary empty.
        const QStringList Errors =
            QString::fromLocal8Bit(Process_.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        Run.Summary = Errors.isEmpty() ? QString() : Errors.last();
        // Read after the exit, so the report holds the tool's final counts.
        Run.Report = LiveReport();
        return Run;
    }

private:
    QTemporaryDir Dir_;
    QProcess Process_;
};

TRun RunOnce(const QStringList& ToolOptions, const QStringList& ProgramArguments)
{
    TVirtualPadRun Run;
    Run.Start(ToolOptions, ProgramArguments);
    return Run.Finish();
}

} // namespace

class TestVpadTrace : public QObject
{
    Q_OBJECT

private slots:
    void readsAreWellFormedAndSeeTheHeldButtons_data()
    {
        QTest::addColumn<QStringList>("programArguments");
        QTest::newRow("main thread") << QStringList{};
        QTest::newRow("new thread") << QStringList{"--thread"};
        QTest::newRow("child process") << QStringList{"--fork"};
    }
    // Each row makes the same eight reads with A, Start and L held by the script, from the main
    // thread, a new thread or a forked child, and all three must be traced alike; each read is
    // emulated as 37 accesses, so 8 reads give 296.
    void readsAreWellFormedAndSeeTheHeldButtons()
    {
        QFETCH(QStringList, programArguments);
        const TRun Run = RunOnce({"--script", "0:+A,0:+Start,0:+L"},
                                 QStringList{"--reads", "8"} + programArguments);
        QCOMPARE(Run.ExitCode, 0);
        // The program lists the held buttons in its own order, Start A L, not in the script's
        // order; lastReadPressed keeps that same order.
        QVERIFY2(Run.Output.contains("read: Start A L"), qPrintable(Run.Output));
        QVERIFY2(Run.Summary.startsWith("vpad: 8 reads well-formed, 0 malformed, 0 accesses "
                                        "outside reads; 0x378: 8;"),
                 qPrintable(Run.Summary));
        QCOMPARE(Run.Report["wellFormed"].toInt(), 8);
        QCOMPARE(Run.Report["malformed"].toInt(), 0);
        QCOMPARE(Run.Report["outside"].toInt(), 0);
        QCOMPARE(Run.Report["emulated"].toInt(), 8 * 37);
        QCOMPARE(Run.Report["firstAccess"]["text"].toString(), "write 0x02 to 0x378");
        QCOMPARE(Run.Report["lastReadPressed"].toArray(), (QJsonArray{"Start", "A", "L"}));
        QCOMPARE(Run.Report["portRequests"].toArray().first().toString(),
                 "ioperm(0x378, 2, 1) = 0");
    }

    void readsFollowThePortChange()
    {
        // The pad hangs on 0x278: the reads on 0x378 see nothing held, those on 0x278 see B.
        const TRun Run =
            RunOnce({"--port", "278", "--script", "0:+B"}, {"--reads", "6", "--switch-after", "2"});
        QCOMPARE(Run.ExitCode, 0);
        QVERIFY2(Run.Output.contains("read: B"), qPrintable(Run.Output));
        // With --switch-after 2, the first two of the six reads go to 0x378 and the other four to
        // 0x278.
        QCOMPARE(Run.Report["readsPerPort"].toObject(), (QJsonObject{{"0x378", 2}, {"0x278", 4}}));
        QCOMPARE(Run.Report["malformed"].toInt(), 0);
    }

    void refusedAccessReachesTheProgram()
    {
        // The tool makes ioperm fail with EPERM, the program reports this and exits with its own
        // code 5, and with no access granted there is nothing to emulate.
        const TRun Run = RunOnce({"--refuse-access"}, {"--reads", "3", "--exit", "5"});
        QCOMPARE(Run.ExitCode, 5);
        QVERIFY2(Run.Output.contains("port access refused"), qPrintable(Run.Output));
        QVERIFY2(Run.Output.contains("error: Privileged instruction"), qPrintable(Run.Output));
        QCOMPARE(Run.Report["accesses"].toInt(), 0);
        QCOMPARE(Run.Report["portRequests"].toArray().first().toString(),
                 "ioperm(0x378, 2, 1) = -EPERM");
        QVERIFY(Run.Report["firstAccess"].isNull());
    }

    void otherFaultsAndSignalsPassThrough()
    {
        // A port the program holds no right to faults as it would without the tool.
        const TRun Stray = RunOnce({}, {"--reads", "1", "--stray"});
        // The fault is passed on rather than emulated, so the program dies of SIGSEGV, which the
        // tool returns as 128 plus the signal number; the one read before the fault still counts
        // as well-formed.
        QCOMPARE(Stray.ExitCode, 128 + SIGSEGV);
        QVERIFY(!Stray.Output.contains("stray read gave"));
        QCOMPARE(Stray.Report["faultsPassed"].toInt(), 1);
        QCOMPARE(Stray.Report["wellFormed"].toInt(), 1);

        const TRun Signalled = RunOnce({}, {"--reads", "1", "--usr1"});
        QCOMPARE(Signalled.ExitCode, 0);
        QVERIFY2(Signalled.Output.contains("usr1: handled"), qPrintable(Signalled.Output));
        QCOMPARE(Signalled.Report["signalsPassed"].toInt(), 1);
    }

    void commandsFromAFileAreFollowed_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("regular file") << false;
        QTest::newRow("named pipe") << true;
    }
    void commandsFromAFileAreFollowed()
    {
        QFETCH(bool, pipe);
        TVirtualPadRun Run;
        const QString Commands = Run.Path("commands");
        // A FIFO or a regular file, made before Start so the tool can open it.
        if (pipe)
            QCOMPARE(mkfifo(qPrintable(Commands), 0600), 0);
        else
            QVERIFY(QFile(Commands).open(QIODevice::WriteOnly));
        Run.Start({"--commands", Commands},
                  {"--reads", "20000", "--interval-ms", "1", "--until-held", "X"});
        // The tool holds the pipe open for reading once it runs, so this open stops waiting.
        int Writer = -1;
        // With O_NONBLOCK, opening a FIFO for writing fails while no reader has it open, so this
        // retries until the tool has opened it; a regular file opens at once.
        QTRY_VERIFY_WITH_TIMEOUT(
            (Writer = open(qPrintable(Commands), O_WRONLY | O_NONBLOCK | O_APPEND)) >= 0,
            RunTimeoutMs);
        // The report follows the run while it goes on.
        QTRY_VERIFY_WITH_TIMEOUT(Run.LiveReport()["running"].toBool() &&
                                     Run.LiveReport()["wellFormed"].toInt() > 0,
                                 RunTimeoutMs);
        const QByteArray Lines = "press Y\npress X\n";
        QCOMPARE(write(Writer, Lines.constData(), Lines.size()), ssize_t(Lines.size()));
        close(Writer);
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        QVERIFY2(Result.Output.contains("read: Y X"), qPrintable(Result.Output));
        QCOMPARE(Result.Report["malformed"].toInt(), 0);
        QCOMPARE(Result.Report["running"].toBool(), false);
        QCOMPARE(Result.Report["exitStatus"].toInt(), 0);
    }

    void aProgramThatCannotStartIsReported()
    {
        QProcess Tool;
        Tool.start(VPAD_TOOL, {"--", "/nonexistent/program"});
        QVERIFY(Tool.waitForFinished(RunTimeoutMs));
        // 127 is the tool's exit code when the program cannot be run.
        QCOMPARE(Tool.exitCode(), 127);
        QVERIFY(Tool.readAllStandardError().contains("cannot run /nonexistent/program"));
    }
};

QTEST_GUILESS_MAIN(TestVpadTrace)
#include "test_vpad_trace.moc"
