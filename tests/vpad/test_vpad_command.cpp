/*
 * Runs the built tool as a child process and checks, by exit code and by the exact text on stdout
 * and stderr, its help and version output, the refusal of an unknown option, --window where there
 * is no display, and --check-direct on programs that cannot be run. RunTool starts VPAD_TOOL with
 * the given arguments and environment, waits at most Patience for its end, and gathers everything
 * in a TRun. WithoutDisplay takes the system environment and removes what would let the tool reach
 * a window system.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The tool's own command line, as a person meets it first: its help and its window option
// where there is no display.

namespace
{

// The longest each run may take before it counts as unfinished.
constexpr int Patience = 10000; // ms

// The defaults describe a run that never finished: not crashed, exit code -1, no output.
struct TRun {
    bool Finished = false;
    bool Crashed = false;
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

TRun RunTool(const QStringList& Arguments, const QProcessEnvironment& Environment)
{
    QProcess Tool;
    Tool.setProcessEnvironment(Environment);
    Tool.start(VPAD_TOOL, Arguments);
    TRun Run;
    // False if the tool could not be started or was still running after Patience; the fields read
    // after it then say little.
    Run.Finished = Tool.waitForFinished(Patience);
    // CrashExit here means the tool was ended by a signal, for instance aborted by the window
    // system.
    Run.Crashed = Tool.exitStatus() != QProcess::NormalExit;
    Run.ExitCode = Tool.exitCode();
    Run.Output = QString::fromLocal8Bit(Tool.readAllStandardOutput());
    Run.Errors = QString::fromLocal8Bit(Tool.readAllStandardError());
    return Run;
}

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // All three go, so neither X11, Wayland nor a platform plugin forced through Qt can give the
    // tool a display.
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        Environment.remove(Name);
    return Environment;
}

} // namespace

class TestVpadCommand : public QObject
{
    Q_OBJECT

private slots:
    void helpNamesTheTool_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
        QTest::newRow("--help-all") << "--help-all";
    }

    void helpNamesTheTool()
    {
        QFETCH(QString, option);
        // Help is asked with the full environment, display included if there is one.
        const TRun Run = RunTool({option}, QProcessEnvironment::systemEnvironment());
        QVERIFY(Run.Finished && !Run.Crashed);
        QCOMPARE(Run.ExitCode, 0);
        QVERIFY2(Run.Output.startsWith("Usage: padloom-vpad "), qPrintable(Run.Output));
        QVERIFY2(Run.Output.contains("--window"), qPrintable(Run.Output));
    }

    void versionNamesTheTool_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << "--version";
        QTest::newRow("-v") << "-v";
    }

    void versionNamesTheTool()
    {
        QFETCH(QString, option);
        // Asked without a display: printing the version must not need one.
        const TRun Run = RunTool({option}, WithoutDisplay());
        QVERIFY(Run.Finished && !Run.Crashed);
        QCOMPARE(Run.ExitCode, 0);
        // Compared whole: the version line must be the only output.
        QCOMPARE(Run.Output, QString("padloom-vpad %1\n").arg(PADLOOM_PROJECT_VERSION));
    }

    void unknownOptionIsAUsageError()
    {
        // A program is named after "--", so the only thing wrong is the option itself; usage
        // errors end with 2.
        const TRun Run = RunTool({"--bogus", "--", "true"}, WithoutDisplay());
        QVERIFY(Run.Finished && !Run.Crashed);
        QCOMPARE(Run.ExitCode, 2);
        QCOMPARE(Run.Errors, "padloom-vpad: Unknown option 'bogus'.\n");
    }

    // Without a display the window cannot be shown: the tool says so and fails before it
    // starts the program, rather than being aborted by the window system.
    void windowWithoutDisplayFails_data()
    {
        QTest::addColumn<QString>("Display");
        QTest::newRow("DISPLAY not set") << QString();
        // ":9876" names a display where no server is expected to run.
        QTest::newRow("DISPLAY names no server") << ":9876";
    }
    void windowWithoutDisplayFails()
    {
        QFETCH(QString, Display);
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        QProcessEnvironment Environment = WithoutDisplay();
        if (!Display.isEmpty())
            Environment.insert("DISPLAY", Display);
        const QString StartedFile = Folder.filePath("started");
        // The program is touch on a file in the temporary folder; if the tool started it anyway,
        // the file would exist and the last check fails.
        const TRun Run = RunTool({"--window", "--", "touch", StartedFile}, Environment);
        QVERIFY(Run.Finished);
        // A crash would mean the window system aborted the tool instead of the tool refusing on
        // its own.
        QVERIFY2(!Run.Crashed, qPrintable(Run.Errors));
        QVERIFY2(Run.ExitCode != 0, qPrintable(Run.Errors));
        QVERIFY2(Run.Errors.startsWith("padloom-vpad: --window:"), qPrintable(Run.Errors));
        QVERIFY2(Run.Errors.contains("display"), qPrintable(Run.Errors));
        QVERIFY(!QFile::exists(StartedFile));
    }

    // --check-direct judges the program named, whoever asks: for a program that is not there,
    // or cannot be executed, the answer is no, root's own rights notwithstanding.
    void checkDirectNeedsAProgram_data()
    {
        QTest::addColumn<QString>("Program");
        QTest::newRow("no such file") << "/nonexistent/padloom";
        QTest::newRow("a folder") << "/usr/bin";
        QTest::newRow("a file no one may execute") << "padloom";
    }

    void checkDirectNeedsAProgram()
    {
        QFETCH(QString, Program);
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        // Rows without a leading slash name a file to be made in the temporary folder.
        if (!Program.startsWith('/')) {
            Program = Folder.filePath(Program);
            QFile Plain(Program);
            QVERIFY(Plain.open(QIODevice::WriteOnly));
            Plain.write("#!/bin/sh\n");
            Plain.close();
            // No execute bit is set for anyone, owner included, so the file is readable but cannot
            // be executed.
            QVERIFY(Plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        const TRun Run =
            RunTool({"--check-direct", "--", Program}, QProcessEnvironment::systemEnvironment());
        QVERIFY(Run.Finished && !Run.Crashed);
        QCOMPARE(Run.ExitCode, 1);
        // Exit code 1 for a "no", and the message names the program exactly as given.
        QCOMPARE(Run.Errors, "no program to execute at " + Program + "\n");
    }
};

// Runs with a QCoreApplication only: nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestVpadCommand)
#include "test_vpad_command.moc"
