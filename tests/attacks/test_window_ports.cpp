// Someone else's code in the window process, after start-up, on the virtual pad: it cannot ask
// for a port, and a port instruction faults as on a real kernel, never emulated, while the port
// reader beside it goes on reading.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class TestWindowPorts : public QObject
{
    Q_OBJECT

private slots:
    void codeInTheWindowReachesNoPort()
    {
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Attempts = Folder.filePath("attempts.txt");
        const QString Json = Folder.filePath("report.json");
        QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::WriteOther | QFile::ExeOther);

        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        Environment.insert("ATTEMPTS_REPORT", Attempts);
        // As root, the program is started as sudo would start it.
        if (geteuid() == 0) {
            const passwd* Nobody = getpwnam("nobody");
            QVERIFY(Nobody);
            Environment.insert("SUDO_UID", QString::number(Nobody->pw_uid));
            Environment.insert("SUDO_GID", QString::number(Nobody->pw_gid));
        }
        QProcess Tool;
        Tool.setProcessEnvironment(Environment);
        Tool.setProcessChannelMode(QProcess::MergedChannels);
        // The preload reaches the program only, not the virtual pad.
        Tool.start(PADLOOM_VPAD,
                   {"--json", Json, "--", "env", "LD_PRELOAD=" WINDOW_ATTEMPTS, PADLOOM_PROGRAM});
        QVERIFY(Tool.waitForFinished(60000));
        const QString Output = QString::fromLocal8Bit(Tool.readAll());

        QFile File(Attempts);
        QVERIFY2(File.open(QIODevice::ReadOnly), qPrintable(Output));
        QMap<QString, QString> Tried;
        for (const QByteArray& Line : File.readAll().split('\n'))
            if (const int Space = Line.indexOf(' '); Space > 0)
                Tried[QString::fromLatin1(Line.left(Space))] =
                    QString::fromLatin1(Line.mid(Space + 1));
        QCOMPARE(Tried.value("ioperm"), "EPERM");
        QCOMPARE(Tried.value("iopl"), "EPERM");
        QCOMPARE(Tried.value("out"), "fault");
        QCOMPARE(Tried.value("in"), "fault");

        QFile ReportFile(Json);
        QVERIFY2(ReportFile.open(QIODevice::ReadOnly), qPrintable(Output));
        const QJsonObject Report = QJsonDocument::fromJson(ReportFile.readAll()).object();
        // Both faults went to the program as the kernel's would; nothing was carried out.
        QCOMPARE(Report.value("faultsPassed").toInt(), 2);
        QCOMPARE(Report.value("outside").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWindowPorts)
#include "test_window_ports.moc"
