// The start-up sequence as the program runs it, seen from inside a window program started as
// padloom's is (the startup_report helper and its launcher) and, for the refusals and the
// processes' maps, from outside the real program.

#include "OrdinaryAccount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

constexpr int PatienceMs = 20000;
const QString NoCapabilities = "0000000000000000";

struct TReport {
    QMultiMap<QString, QString> Fields;
    int ExitCode = -1;
    QString Errors;

    QString operator[](const QString& Name) const { return Fields.value(Name); }
    QStringList All(const QString& Name) const
    {
        QStringList Values = Fields.values(Name);
        std::reverse(Values.begin(), Values.end());
        return Values;
    }
};

// The ids of the user's groups, as id(1) lists them: the checker's own source, not the
// program's.
QString GroupsOf(const QString& User)
{
    QProcess Id;
    Id.start("id", {"-G", User});
    Id.waitForFinished(PatienceMs);
    QStringList Groups =
        QString::fromLatin1(Id.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    for (QString& Group : Groups)
        Group = Group.trimmed();
    std::sort(Groups.begin(), Groups.end(),
              [](const QString& A, const QString& B) { return A.toUInt() < B.toUInt(); });
    return Groups.join(' ');
}

QString FourTimes(unsigned Id)
{
    const QString One = QString::number(Id);
    return QStringList{One, One, One, One}.join('\t');
}

// The environment a test starts from: this one's, without any sudo variables of its own, with
// the "NAME=value" pairs Added.
QProcessEnvironment BaseEnvironment(const QStringList& Added = {})
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (const char* Name :
         {"SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND", "DOAS_USER", "PKEXEC_UID"})
        Environment.remove(Name);
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& Pair : Added)
        Environment.insert(Pair.section('=', 0, 0), Pair.section('=', 1));
    return Environment;
}

// Runs Program with Arguments and Environment, as User when one is given, and reads its report.
TReport Run(const QString& Program, const QStringList& Arguments,
            const QProcessEnvironment& Environment,
            const std::optional<TOrdinaryAccount>& User = std::nullopt)
{
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    if (User)
        StartAs(Process, *User);
    Process.start(Program, Arguments);
    TReport Report;
    if (!Process.waitForFinished(PatienceMs)) {
        Process.kill();
        Process.waitForFinished();
        Report.Errors = "did not end";
        return Report;
    }
    Report.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Report.Errors = QString::fromLocal8Bit(Process.readAllStandardError());
    for (const QByteArray& Line : Process.readAllStandardOutput().split('\n')) {
        const int Space = Line.indexOf(' ');
        if (Space > 0)
            Report.Fields.insert(QString::fromLatin1(Line.left(Space)),
                                 QString::fromLocal8Bit(Line.mid(Space + 1)));
    }
    return Report;
}

QString ReadFile(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(File.readAll()) : QString();
}

// Whether the process Pid maps any of Qt's libraries, as the kernel lists its mappings.
bool MapsQt(const QString& Pid)
{
    return ReadFile("/proc/" + Pid + "/maps").contains("libQt6");
}

} // namespace

class TestPortAccessStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the start-up states of root and of root through sudo need root");
        QVERIFY2(OrdinaryAccount(), "no account named nobody");
    }

    // Root through sudo: both processes go back to the user, the window with the user's groups
    // and the reader with none; neither keeps a capability or can execute anything.
    void leavesNothingAfterStart()
    {
        const TOrdinaryAccount User = *OrdinaryAccount();
        const TReport Report = Run(STARTUP_REPORT, {},
                                   BaseEnvironment({"SUDO_UID=" + QString::number(User.Uid),
                                                    "SUDO_GID=" + QString::number(User.Gid)}));
        QVERIFY2(Report.ExitCode == 0, qPrintable(Report.Errors));

        for (const QString Process : {"", "Reader"}) {
            QCOMPARE(Report[Process + "Uid"], FourTimes(User.Uid));
            QCOMPARE(Report[Process + "Gid"], FourTimes(User.Gid));
            for (const char* Set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
                QVERIFY2(Report[Process + Set] == NoCapabilities,
                         qPrintable(Process + Set + " " + Report[Process + Set]));
            QCOMPARE(Report[Process + "NoNewPrivs"], "1");
        }
        QCOMPARE(Report["Groups"].trimmed(), GroupsOf("nobody"));
        QCOMPARE(Report["ReaderGroups"].trimmed(), "");
        QCOMPARE(Report["Seccomp"], "2");
        // The kernel's strict mode: read, write, exit and sigreturn, nothing else.
        QCOMPARE(Report["ReaderSeccomp"], "1");
        // The window holds nothing its user lacks, from its exec on.
        QCOMPARE(Report["SecureExecution"], "0");
        // Undumpable: the kernel gives its files to root, and no process of the user's may trace
        // it.
        QCOMPARE(Report["ReaderProcOwner"], "0");
        // Of the reader's channel the window holds its own end alone; what else is open came
        // from whoever started it.
        QCOMPARE(Report.All("OpenFile").count("socket"), 1);
        // This machine's kernel may or may not grant the port; either way the poll went through
        // the reader and came back with its answer.
        QVERIFY2(Report["Poll"] == "read" || Report["Poll"] == "Privileged instruction",
                 qPrintable(Report["Poll"]));

        const unsigned Bits = Report["Securebits"].toUInt(nullptr, 16);
        QVERIFY(!(Bits & SECBIT_KEEP_CAPS));

        // Neither the process nor its children execute anything or ask for ports again, by any
        // system-call entry.
        for (const char* Call : {"execve", "execveat", "child-execv", "ioperm-off", "iopl-0",
                                 "x32-getpid", "x32-execve"})
            QVERIFY2(Report[Call] == "EPERM", qPrintable(Call + (" " + Report[Call])));
        // A kernel built without the 32-bit entry refuses it by itself.
        QVERIFY2(Report["i386-getpid"] == "EPERM" || Report["i386-getpid"] == "no 32-bit entry",
                 qPrintable(Report["i386-getpid"]));
    }

    // Started by an ordinary account, with no right to give up, both processes hold nothing the
    // account lacks: they stay traceable by its own processes, as the virtual pad traces them.
    // Where a filter refuses ioperm and iopl with EPERM, even the drop of rights, which then were
    // never held, is refused: the program still starts, and each poll says the port is refused.
    void startsAsAnOrdinaryUser_data()
    {
        QTest::addColumn<bool>("PortCallsRefused");
        QTest::newRow("as it is") << false;
        QTest::newRow("ioperm and iopl refused with EPERM") << true;
    }

    void startsAsAnOrdinaryUser()
    {
        QFETCH(bool, PortCallsRefused);
        const TOrdinaryAccount User = *OrdinaryAccount();
        QTemporaryDir Folder;
        const QString Reporter = ReachableBy(User, STARTUP_REPORT, Folder.path());
        const QString Refuser = ReachableBy(User, REFUSE_PORT_CALLS, Folder.path());
        QVERIFY(!Reporter.isEmpty() && !Refuser.isEmpty());
        const TReport Report = PortCallsRefused ? Run(Refuser, {Reporter}, BaseEnvironment(), User)
                                                : Run(Reporter, {}, BaseEnvironment(), User);
        QVERIFY2(Report.ExitCode == 0, qPrintable(Report.Errors));
        QCOMPARE(Report["Poll"], "Privileged instruction");
        for (const QString Process : {"", "Reader"}) {
            QCOMPARE(Report[Process + "Uid"], FourTimes(User.Uid));
            QCOMPARE(Report[Process + "CapEff"], NoCapabilities);
            QCOMPARE(Report[Process + "NoNewPrivs"], "1");
        }
        QCOMPARE(Report["Dumpable"], "1");
        QCOMPARE(Report["ReaderProcOwner"], QString::number(User.Uid));
        // Under a filter already, the kernel refuses strict mode; a filter of the same calls.
        QCOMPARE(Report["ReaderSeccomp"], PortCallsRefused ? "2" : "1");
    }

    // An account given CAP_SYS_RAWIO as an ambient capability starts the program with it, in no
    // secure execution and without a change of ids: the kernel leaves the launcher dumpable, and
    // the program itself must keep the account's other processes out of the reader.
    void readerWithAnAmbientRightIsUndumpable()
    {
        const QString Setpriv = QStandardPaths::findExecutable("setpriv");
        if (Setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        const TOrdinaryAccount User = *OrdinaryAccount();
        QTemporaryDir Folder;
        const QString Reporter = ReachableBy(User, STARTUP_REPORT, Folder.path());
        QVERIFY(!Reporter.isEmpty());
        const TReport Report =
            Run(Setpriv,
                {QString("--reuid=%1").arg(User.Uid), QString("--regid=%1").arg(User.Gid),
                 "--clear-groups", "--inh-caps=+sys_rawio", "--ambient-caps=+sys_rawio", Reporter},
                BaseEnvironment());
        QVERIFY2(Report.ExitCode == 0, qPrintable(Report.Errors));
        QCOMPARE(Report["SecureExecution"], "0");
        QCOMPARE(Report["ReaderUid"], FourTimes(User.Uid));
        QCOMPARE(Report["ReaderCapEff"], NoCapabilities);
        QCOMPARE(Report["ReaderProcOwner"], "0");
    }

    // Through sudo the program starts with every right and may hold ports; where the drop is
    // refused it does not start.
    void refusedDropWithRightsStopsTheStart()
    {
        const TOrdinaryAccount User = *OrdinaryAccount();
        const TReport Report = Run(REFUSE_PORT_CALLS, {STARTUP_REPORT},
                                   BaseEnvironment({"SUDO_UID=" + QString::number(User.Uid),
                                                    "SUDO_GID=" + QString::number(User.Gid)}));
        QCOMPARE(Report.ExitCode, 1);
        // The launcher's first drop, of what it may have inherited, is the one refused.
        QCOMPARE(Report.Errors,
                 "padloom: cannot give up the port rights it was started with; not starting\n");
    }

    // sudo drops the runtime folder of the user's session; gone back to the user, the program
    // takes the user's own, so that Qt has one to use and says nothing of it.
    void takesTheUsersRuntimeFolderThroughSudo()
    {
        const TOrdinaryAccount User = *OrdinaryAccount();
        const QString Runtime = QString("/run/user/%1").arg(User.Uid);
        const bool Made = !QFileInfo::exists(Runtime);
        if (Made) {
            QVERIFY(QDir().mkpath(Runtime));
            QVERIFY(chown(QFile::encodeName(Runtime).constData(), User.Uid, User.Gid) == 0);
            QVERIFY(QFile::setPermissions(Runtime,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const auto RemoveMade = qScopeGuard([&] {
            if (Made)
                QDir().rmdir(Runtime);
        });
        QProcessEnvironment Environment = BaseEnvironment(
            {"SUDO_UID=" + QString::number(User.Uid), "SUDO_GID=" + QString::number(User.Gid)});
        Environment.remove("XDG_RUNTIME_DIR");
        const TReport Report = Run(STARTUP_REPORT, {}, Environment);
        QVERIFY2(Report.ExitCode == 0, qPrintable(Report.Errors));
        QCOMPARE(Report["RuntimeFolder"], Runtime);
    }

    // Capabilities and no_new_privs belong to each thread: one that ran before the sequence would
    // keep its rights, so the program does not start.
    void refusesWhenAThreadRanFirst()
    {
        const TOrdinaryAccount User = *OrdinaryAccount();
        const TReport Report = Run(STARTUP_REPORT, {"-thread-first"},
                                   BaseEnvironment({"SUDO_UID=" + QString::number(User.Uid),
                                                    "SUDO_GID=" + QString::number(User.Gid)}));
        QCOMPARE(Report.ExitCode, 1);
        // Its first line: a sanitizer build adds that it could not stop the other thread.
        QCOMPARE(Report.Errors.section('\n', 0, 0),
                 "startup_report: other threads were running; not starting");
    }

    // What the user meets as root with no user to go back to, or when the launchers' variables
    // do not name one: the real program says so in one line and stops before any window.
    void refusesUnusableSudoVariables_data()
    {
        QTest::addColumn<QStringList>("Sudo");
        QTest::addColumn<QString>("Reason");

        QTest::newRow("user id with letters")
            << QStringList{"SUDO_UID=1000x", "SUDO_GID=1000"} << "SUDO_UID is not a user id";
        QTest::newRow("user id beyond 32 bits")
            << QStringList{"SUDO_UID=4294967296", "SUDO_GID=1000"} << "SUDO_UID is not a user id";
        QTest::newRow("negative group id")
            << QStringList{"SUDO_UID=1000", "SUDO_GID=-1"} << "SUDO_GID is not a group id";
        QTest::newRow("user id alone")
            << QStringList{"SUDO_UID=1000"} << "SUDO_UID and SUDO_GID must be set together";
        const QString AsRoot = "its windows never run as root: start it as your own user, or "
                               "through sudo, doas or pkexec";
        QTest::newRow("root without a launcher") << QStringList{} << AsRoot;
        QTest::newRow("root who ran sudo as root")
            << QStringList{"SUDO_UID=0", "SUDO_GID=0"} << AsRoot;
        QTest::newRow("root through doas as root") << QStringList{"DOAS_USER=root"} << AsRoot;
        QTest::newRow("root through pkexec as root") << QStringList{"PKEXEC_UID=0"} << AsRoot;
        QTest::newRow("doas user with a newline")
            << QStringList{"DOAS_USER=nobody\n"} << "DOAS_USER is not a user name";
    }

    void refusesUnusableSudoVariables()
    {
        QFETCH(QStringList, Sudo);
        QFETCH(QString, Reason);
        const TReport Report = Run(PADLOOM_PROGRAM, {}, BaseEnvironment(Sudo));
        QCOMPARE(Report.ExitCode, 1);
        QCOMPARE(Report.Errors, "padloom: " + Reason + "; not starting\n");
    }

    // Started where there is no display, from a console or over ssh, the real program says so
    // in one line and ends with 1, where Qt would abort it with a page of its own.
    void refusesWithoutADisplay_data()
    {
        QTest::addColumn<QString>("Display");
        QTest::addColumn<QString>("Wayland");
        QTest::addColumn<QString>("Reason");
        QTest::newRow("DISPLAY unset")
            << QString() << QString() << "no display to show the window on (DISPLAY is not set)";
        // A display number no X server on this machine listens on.
        int Free = 90;
        while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(Free)))
            ++Free;
        const QString Gone = QString(":%1").arg(Free);
        QTest::newRow("DISPLAY names no server")
            << Gone << QString() << "cannot open the display " + Gone;
        // A session's Wayland display whose compositor has gone, and no X display.
        QTest::newRow("WAYLAND_DISPLAY names no compositor")
            << QString() << "wayland-padloom-gone"
            << "cannot reach the Wayland display wayland-padloom-gone";
    }

    void refusesWithoutADisplay()
    {
        QFETCH(QString, Display);
        QFETCH(QString, Wayland);
        QFETCH(QString, Reason);
        // Through sudo, as the windows never run as root.
        const TOrdinaryAccount User = *OrdinaryAccount();
        QProcessEnvironment Environment = BaseEnvironment(
            {"SUDO_UID=" + QString::number(User.Uid), "SUDO_GID=" + QString::number(User.Gid)});
        for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            Environment.remove(Name);
        if (!Display.isEmpty())
            Environment.insert("DISPLAY", Display);
        QTemporaryDir Runtime;
        if (!Wayland.isEmpty()) {
            Environment.insert("WAYLAND_DISPLAY", Wayland);
            Environment.insert("XDG_RUNTIME_DIR", Runtime.path());
        }
        const TReport Report = Run(PADLOOM_PROGRAM, {}, Environment);
        QCOMPARE(Report.ExitCode, 1);
        QCOMPARE(Report.Errors, "padloom: " + Reason + "; not starting\n");
    }

    // The window program loads whatever the user's environment and Qt's options name (here a
    // plugin folder, a style, a theme and a GTK module), with and without the capability on
    // the launcher: it runs as the user, with no capability and out of secure execution, so
    // nothing it loads has a right to use.
    void windowLoadsTheUsersCodeWithNoRight_data()
    {
        QTest::addColumn<bool>("Capability");
        QTest::newRow("launcher with cap_sys_rawio") << true;
        QTest::newRow("launcher without capabilities") << false;
    }

    void windowLoadsTheUsersCodeWithNoRight()
    {
        QFETCH(bool, Capability);
        QTemporaryDir Folder(QDir::tempPath() + "/padloom-setcap-XXXXXX");
        QVERIFY(Folder.isValid());
        // The copies and the folder holding them must be reachable for the user who runs them.
        QVERIFY(QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        struct statvfs Mount {
        };
        QCOMPARE(statvfs(QFile::encodeName(Folder.path()).constData(), &Mount), 0);
        if (Capability && (Mount.f_flag & ST_NOSUID))
            QSKIP("the kernel ignores file capabilities in this folder (a nosuid mount)");
        const QString Copy = Folder.filePath("startup_report");
        QVERIFY(QFile::copy(STARTUP_REPORT, Copy));
        QVERIFY(QFile::copy(STARTUP_REPORT "-window", Copy + "-window"));
        if (Capability && !GiveRawio(Copy))
            QSKIP(qPrintable("this file system or kernel does not let a test give a file "
                             "capabilities: " +
                             QString::fromLocal8Bit(strerror(errno))));

        const QString Plugins = Folder.filePath("plugins");
        QVERIFY(QDir().mkdir(Plugins));
        QProcessEnvironment Environment = BaseEnvironment();
        Environment.insert("QT_PLUGIN_PATH", Plugins);
        Environment.insert("QT_QPA_PLATFORMTHEME", "padloom-test-theme");
        Environment.insert("GTK_MODULES", Folder.filePath("module.so"));
        Environment.insert("XDG_RUNTIME_DIR", Folder.path());
        const TOrdinaryAccount User = *OrdinaryAccount();
        const TReport Report = Run(Copy, {"-qt", "-style", "windows"}, Environment, User);
        QVERIFY2(Report.ExitCode == 0, qPrintable(Report.Errors));

        QCOMPARE(Report["SecureExecution"], "0");
        QCOMPARE(Report["Uid"], FourTimes(User.Uid));
        for (const char* Set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
            QVERIFY2(Report[Set] == NoCapabilities, qPrintable(Set + (" " + Report[Set])));
        QCOMPARE(Report["NoNewPrivs"], "1");
        const QStringList Names = Report.All("Environment");
        for (const char* Name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORMTHEME", "GTK_MODULES"})
            QVERIFY2(Names.contains(Name), Name);
        QCOMPARE(Report["Style"].compare("windows", Qt::CaseInsensitive), 0);
        QVERIFY(Report.All("LibraryPath").contains(Plugins));
        // A reader that holds the port nobody may trace; one started with nothing stays
        // traceable by its user's own tracer.
        QCOMPARE(Report["ReaderProcOwner"], Capability ? "0" : QString::number(User.Uid));
    }

    // The real program through sudo, seen from outside while its window runs: the launcher has
    // become the window program, which maps Qt and holds nothing; its child, the reader, holds
    // the port and maps nothing but the C and C++ runtimes.
    void onlyTheReaderMapsNoQt()
    {
        const TOrdinaryAccount User = *OrdinaryAccount();
        QProcess Program;
        Program.setProcessEnvironment(BaseEnvironment(
            {"SUDO_UID=" + QString::number(User.Uid), "SUDO_GID=" + QString::number(User.Gid)}));
        Program.start(PADLOOM_PROGRAM, {});
        QVERIFY(Program.waitForStarted(PatienceMs));
        const QString Window = QString::number(Program.processId());
        QString Reader;
        QDeadlineTimer Deadline(PatienceMs);
        // Qt mapped: the launcher has become the window program.
        while (!MapsQt(Window) && !Deadline.hasExpired())
            usleep(10000);
        Reader = ReadFile("/proc/" + Window + "/task/" + Window + "/children").trimmed();
        QVERIFY2(!Reader.isEmpty(), "no reader beside the window");
        const QString WindowStatus = ReadFile("/proc/" + Window + "/status");
        const bool ReaderMapsQt = MapsQt(Reader);
        const QString ReaderMaps = ReadFile("/proc/" + Reader + "/maps");
        Program.kill();
        Program.waitForFinished(PatienceMs);
        QVERIFY(!ReaderMaps.isEmpty());
        QVERIFY2(!ReaderMapsQt, qPrintable(ReaderMaps));
        QVERIFY2(WindowStatus.contains("CapEff:\t" + NoCapabilities) &&
                     WindowStatus.contains("CapPrm:\t" + NoCapabilities),
                 qPrintable(WindowStatus));
    }
};

QTEST_APPLESS_MAIN(TestPortAccessStartup)
#include "test_port_access_startup.moc"
