#include "OrdinaryAccount.h"
#include "PadloomRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>
#include <sys/statvfs.h>

// The virtual pad as a user runs it: the tool and Padloom as one ordinary account (an
// unprivileged account started directly when the tests run as root), with each way a user reads
// the pad; and once through sudo. Each must see Padloom read it, A held.

namespace
{

constexpr int ReadPatienceMs = 20000; // both programs starting and reading on a busy machine
constexpr int EndPatienceMs = 10000;

QJsonObject ReadReport(const QString& File)
{
    QFile Report(File);
    return Report.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(Report.readAll()).object()
                                            : QJsonObject();
}

QString Output(const QTemporaryDir& Folder)
{
    QFile File(Folder.filePath("output.txt"));
    return File.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(File.readAll()) : QString();
}

// The "Uid:" line of the process's status: real, effective, saved and file-system ids.
QString UidsOf(qint64 Pid)
{
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("Uid:", 0) == 0)
            return QString::fromStdString(Line.substr(4)).simplified();
    return {};
}

// How often the trace's clock line of port 378 rises, read from the file as any VCD reader
// reads it: the line's identifier from its declaration, then each "1<id>" change.
int ClockRises(const QString& File)
{
    QFile Trace(File);
    if (!Trace.open(QIODevice::ReadOnly))
        return -1;
    const QString Text = QString::fromLatin1(Trace.readAll());
    const auto Declared =
        QRegularExpression(R"(\$var\s+wire\s+1\s+(\S+)\s+D0_clock_378\s+\$end)").match(Text);
    if (!Declared.hasMatch())
        return -1;
    const QString Rise = "1" + Declared.captured(1);
    int Rises = 0;
    for (const QString& Line : Text.split('\n'))
        Rises += Line.trimmed() == Rise;
    return Rises;
}

} // namespace

Q_DECLARE_METATYPE(TRoute)

class TestE2eOrdinaryUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
    }

    void readsThePad_data()
    {
        QTest::addColumn<QStringList>("Options");
        QTest::addColumn<bool>("Trace");
        QTest::addColumn<TRoute>("Route");
        QTest::newRow("--script --json") << QStringList{} << false << TRoute::OrdinaryUser;
        QTest::newRow("--window") << QStringList{"--window"} << false << TRoute::OrdinaryUser;
        QTest::newRow("--vcd") << QStringList{"--vcd"} << true << TRoute::OrdinaryUser;
        // Run as root: the tool as root, Padloom through sudo back to the account.
        QTest::newRow("--script --json through sudo")
            << QStringList{} << false << TRoute::ThroughSudo;
    }

    void readsThePad()
    {
        QFETCH(QStringList, Options);
        QFETCH(bool, Trace);
        QFETCH(TRoute, Route);
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Report = Folder.filePath("report.json");
        const QString VcdFile = Folder.filePath("run.vcd");
        if (Trace)
            Options << VcdFile;
        QProcess Tool;
        QVERIFY(StartVirtualPad(Tool, Screen, Folder,
                                Options + QStringList{"--script", "0:+A", "--json", Report}, {},
                                Route));
        if (const auto Account = OrdinaryAccount(); Account && Route == TRoute::OrdinaryUser) {
            const QString Id = QString::number(Account->Uid);
            QCOMPARE(UidsOf(Tool.processId()), QStringList({Id, Id, Id, Id}).join(' '));
        }

        QTRY_VERIFY2_WITH_TIMEOUT(ReadReport(Report).value("wellFormed").toInteger() >= 3,
                                  qPrintable(Output(Folder)), ReadPatienceMs);
        QCOMPARE(ReadReport(Report).value("lastReadPressed").toArray(), QJsonArray({"A"}));
        Tool.terminate();
        QVERIFY(Tool.waitForFinished(EndPatienceMs));
        const long long Reads = ReadReport(Report).value("wellFormed").toInteger();
        QVERIFY2(Output(Folder).contains(QString("vpad: %1 reads well-formed").arg(Reads)),
                 qPrintable(Output(Folder)));
        // Each whole read clocks the twelve buttons in.
        if (Trace)
            QVERIFY2(ClockRises(VcdFile) >= 12 * Reads,
                     qPrintable(QString::number(ClockRises(VcdFile))));
    }

    // The package gives the launcher cap_sys_rawio. Followed by its user's own tracer, the kernel
    // withholds the capability yet runs the exec as a secure one: the reader must not take that
    // for a right it holds and shut the tracer out.
    void readsThePadThroughALauncherWithTheCapability()
    {
        const auto Account = OrdinaryAccount();
        if (!Account)
            QSKIP("giving a file a capability needs root");
        QTemporaryDir Programs(QDir::tempPath() + "/padloom-capable-XXXXXX");
        QVERIFY(Programs.isValid());
        struct statvfs Mount {
        };
        QCOMPARE(statvfs(QFile::encodeName(Programs.path()).constData(), &Mount), 0);
        if (Mount.f_flag & ST_NOSUID)
            QSKIP("the kernel ignores file capabilities in the temporary folder (a nosuid mount)");
        // The launcher and the window program it finds beside itself, where the account reaches.
        const QFile::Permissions Open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther;
        QVERIFY(QFile::setPermissions(Programs.path(), Open));
        const QString Capable = Programs.filePath("padloom");
        for (const QString& Name : {QString("padloom"), QString("padloom-window")}) {
            QVERIFY(QFile::copy(QFileInfo(PADLOOM_PROGRAM).dir().filePath(Name),
                                Programs.filePath(Name)));
            QVERIFY(QFile::setPermissions(Programs.filePath(Name), Open));
        }
        if (!GiveRawio(Capable))
            QSKIP("this file system does not keep file capabilities");

        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Report = Folder.filePath("report.json");
        QProcess Tool;
        QVERIFY(StartOnScreen(Tool, Screen, Folder,
                              {PADLOOM_VPAD, "--script", "0:+A", "--json", Report, "--", Capable},
                              {}, TRoute::OrdinaryUser, {}));
        QTRY_VERIFY2_WITH_TIMEOUT(ReadReport(Report).value("wellFormed").toInteger() >= 3,
                                  qPrintable(Output(Folder)), ReadPatienceMs);
        QCOMPARE(ReadReport(Report).value("lastReadPressed").toArray(), QJsonArray({"A"}));
        Tool.terminate();
        QVERIFY(Tool.waitForFinished(EndPatienceMs));
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2eOrdinaryUser)
#include "test_e2e_ordinary_user.moc"
