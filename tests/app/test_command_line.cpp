#include <QProcess>
#include <QTest>

// The program's own options, as a person tries them first: each is answered on the terminal and
// nothing starts, even where no display is reachable and as root, where the program would
// otherwise refuse to start; anything else of two dashes is an error.

namespace
{

constexpr int PatienceMs = 10000;

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutStarting_data()
    {
        QTest::addColumn<QString>("Option");
        QTest::addColumn<int>("Status");
        QTest::addColumn<QString>("Output");
        QTest::addColumn<QString>("Errors");
        const QString Usage = "Usage: padloom [options]\n";
        QTest::newRow("--help") << "--help" << 0 << Usage << "";
        QTest::newRow("-h") << "-h" << 0 << Usage << "";
        const QString Version = QString("padloom %1\n").arg(PADLOOM_PROJECT_VERSION);
        QTest::newRow("--version") << "--version" << 0 << Version << "";
        QTest::newRow("-v") << "-v" << 0 << Version << "";
        QTest::newRow("--bogus") << "--bogus" << 2 << ""
                                 << "padloom: Unknown option 'bogus'.\n";
    }

    void answersWithoutStarting()
    {
        QFETCH(QString, Option);
        QFETCH(int, Status);
        QFETCH(QString, Output);
        QFETCH(QString, Errors);
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SUDO_UID",
                                 "SUDO_GID", "DOAS_USER", "PKEXEC_UID"})
            Environment.remove(Name);
        QProcess Program;
        Program.setProcessEnvironment(Environment);
        Program.start(PADLOOM_PROGRAM, {Option});
        QVERIFY(Program.waitForFinished(PatienceMs));
        QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Program.exitCode(), Status);
        const QString Said = QString::fromLocal8Bit(Program.readAllStandardOutput());
        QVERIFY2(Output.isEmpty() ? Said.isEmpty() : Said.startsWith(Output), qPrintable(Said));
        QCOMPARE(QString::fromLocal8Bit(Program.readAllStandardError()), Errors);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
