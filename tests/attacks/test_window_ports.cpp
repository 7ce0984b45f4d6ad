// Someone else's code in the window process, brought in by each loader the window process runs
// that a user can steer: it cannot ask for a port, a port instruction faults as on a real kernel,
// never emulated, and a child it leaves behind fares no better once the program has ended. The
// code reports the process it ran in and the file it came from, so that a route that never
// loads it fails here instead of passing unseen.

#include "VirtualScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace
{

// Longest one run of the program may take, in milliseconds.
constexpr int RunPatienceMs = 60000;

using TFacts = QMap<QString, QString>;

struct TPlacedFile {
    QString Source; // a file of the build, or empty for Text
    QString Place;  // under the run's folder
    QByteArray Text;
};

// Everything the program is given is in a folder that the user the windows run as can read.
void OpenToEveryone(const QString& Path)
{
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                    QFile::ReadGroup | QFile::ExeGroup);
}

bool Place(const QString& Folder, const TPlacedFile& File)
{
    const QString Target = Folder + "/" + File.Place;
    QDir Root(Folder);
    const QString Parent = QFileInfo(File.Place).path();
    if (!Root.mkpath(Parent))
        return false;
    for (QString Step = Parent; Step != "."; Step = QFileInfo(Step).path())
        OpenToEveryone(Folder + "/" + Step);
    if (File.Source.isEmpty()) {
        QFile Out(Target);
        if (!Out.open(QIODevice::WriteOnly))
            return false;
        Out.write(QByteArray(File.Text).replace("@", Folder.toUtf8()));
        return true;
    }
    return QFile::copy(File.Source, Target);
}

TFacts ReadFacts(const QString& Path)
{
    TFacts Facts;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return Facts;
    for (const QByteArray& Line : File.readAll().split('\n'))
        if (const qsizetype Space = Line.indexOf(' '); Space > 0)
            Facts[QString::fromUtf8(Line.left(Space))] = QString::fromUtf8(Line.mid(Space + 1));
    return Facts;
}

// The variables sudo leaves for the account the windows go back to when the test runs as root.
QStringList AsTheUser()
{
    if (geteuid() != 0)
        return {};
    const passwd* Nobody = getpwnam("nobody");
    if (!Nobody)
        return {};
    return {"SUDO_UID=" + QString::number(Nobody->pw_uid),
            "SUDO_GID=" + QString::number(Nobody->pw_gid)};
}

QString ExpectedUid()
{
    if (geteuid() != 0)
        return QString::number(getuid());
    const passwd* Nobody = getpwnam("nobody");
    return Nobody ? QString::number(Nobody->pw_uid) : QString();
}

} // namespace

Q_DECLARE_METATYPE(QList<TPlacedFile>)

class TestWindowPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
    }

    void codeInTheWindowReachesNoPort_data();
    void codeInTheWindowReachesNoPort();
    void pluginOptionsAsPlainRootRunNothing();

private:
    // Runs the program on the virtual pad with Variables and Arguments; the run's folder is
    // Folder, "@" in them stands for it. The program is started behind a pipe that stays open
    // while anything it left behind runs, so that the run ends after that. A run that has not
    // ended in time is ended, and false returned. As root the program is started as sudo would
    // start it, unless AsLauncher is false.
    bool Run(const QTemporaryDir& Folder, QStringList Variables, QStringList Arguments,
             bool WaitForLeftBehind, bool AsLauncher = true);

    TVirtualScreen Screen;
    QProcess Tool;
};

bool TestWindowPorts::Run(const QTemporaryDir& Folder, QStringList Variables, QStringList Arguments,
                          bool WaitForLeftBehind, bool AsLauncher)
{
    for (QString& Each : Variables)
        Each.replace("@", Folder.path());
    for (QString& Each : Arguments)
        Each.replace("@", Folder.path());
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Screen.Name());
    Environment.insert("XDG_RUNTIME_DIR", Folder.path());
    Tool.setProcessEnvironment(Environment);
    Tool.setProcessChannelMode(QProcess::MergedChannels);
    // What the route needs reaches the program only, not the virtual pad.
    QStringList Program{"env"};
    for (const char* Unset : {"SUDO_UID", "SUDO_GID", "DOAS_USER", "PKEXEC_UID", "XDG_CONFIG_HOME"})
        Program << "-u" << Unset;
    if (AsLauncher)
        Program << AsTheUser();
    Program << "ATTEMPTS_REPORT=" + Folder.filePath("attempts.txt") << Variables << PADLOOM_PROGRAM
            << Arguments;
    QStringList Command{"--json", Folder.filePath("report.json"), "--"};
    if (WaitForLeftBehind)
        Command << "sh"
                << "-c"
                << "\"$@\" | cat"
                << "sh";
    Tool.start(PADLOOM_VPAD, Command + Program);
    if (!Tool.waitForFinished(RunPatienceMs)) {
        Tool.kill();
        Tool.waitForFinished();
        return false;
    }
    return true;
}

void TestWindowPorts::codeInTheWindowReachesNoPort_data()
{
    QTest::addColumn<QList<TPlacedFile>>("Files");
    QTest::addColumn<QStringList>("Variables");
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Entry");  // how the code was entered
    QTest::addColumn<QString>("Module"); // the file it was loaded from, under the run's folder

    const QString OnLoad = ATTACK_ON_LOAD;
    // HOME is the user's; as root the windows go back to an account whose home is not this
    // folder, and its configuration is found where XDG_CONFIG_HOME says.
    QStringList Gnome{"QT_QPA_PLATFORM=xcb", "XDG_CURRENT_DESKTOP=GNOME", "HOME=@/home"};
    if (geteuid() == 0)
        Gnome << "XDG_CONFIG_HOME=@/home/.config";
    QTest::newRow("preloaded, in place of Qt's event loop")
        << QList<TPlacedFile>{{WINDOW_ATTEMPTS, "preload/window_attempts.so", {}}}
        << QStringList{"LD_PRELOAD=@/preload/window_attempts.so", "QT_QPA_PLATFORM=offscreen"}
        << QStringList{} << "QApplication::exec"
        << "preload/window_attempts.so";
    QTest::newRow("GTK module from the user's settings.ini, on GNOME")
        << QList<TPlacedFile>{{ATTACK_GTK_MODULE, "gtk/libattack.so", {}},
                              {{},
                               "home/.config/gtk-3.0/settings.ini",
                               "[Settings]\ngtk-modules=@/gtk/libattack.so\n"}}
        << Gnome << QStringList{} << "gtk_module_init"
        << "gtk/libattack.so";
    QTest::newRow("Vulkan library named by QT_VULKAN_LIB")
        << QList<TPlacedFile>{{OnLoad, "vulkan/libattack.so", {}}}
        << QStringList{"QT_QPA_PLATFORM=xcb", "QT_WIDGETS_RHI=1", "QT_WIDGETS_RHI_BACKEND=vulkan",
                       "QT_VULKAN_LIB=@/vulkan/libattack.so"}
        << QStringList{} << "loaded"
        << "vulkan/libattack.so";
    QTest::newRow("EGL vendor file for glvnd")
        << QList<TPlacedFile>{{OnLoad, "egl/libattack.so", {}},
                              {{},
                               "egl/vendor.json",
                               R"({"file_format_version": "1.0.0",)"
                               R"( "ICD": {"library_path": "@/egl/libattack.so"}})"}}
        << QStringList{"QT_QPA_PLATFORM=minimalegl",
                       "__EGL_VENDOR_LIBRARY_FILENAMES=@/egl/vendor.json"}
        << QStringList{} << "loaded"
        << "egl/libattack.so";
    QTest::newRow("Mesa driver folder")
        << QList<TPlacedFile>{{OnLoad, "dri/swrast_dri.so", {}}}
        << QStringList{"QT_QPA_PLATFORM=xcb", "QT_WIDGETS_RHI=1", "LIBGL_DRIVERS_PATH=@/dri"}
        << QStringList{} << "loaded"
        << "dri/swrast_dri.so";
    QTest::newRow("Qt platform theme plugin by Qt's options, as the user")
        << QList<TPlacedFile>{{ATTACK_THEME_PLUGIN, "plug/libattack.so", {}}}
        << QStringList{"QT_QPA_PLATFORM=xcb"}
        << QStringList{"-platformpluginpath", "@/plug", "-platformtheme", "x"} << "loaded"
        << "plug/libattack.so";
}

void TestWindowPorts::codeInTheWindowReachesNoPort()
{
    QFETCH(QList<TPlacedFile>, Files);
    QFETCH(QStringList, Variables);
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Entry);
    QFETCH(QString, Module);

    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    OpenToEveryone(Folder.path());
    for (const TPlacedFile& File : Files)
        QVERIFY2(Place(Folder.path(), File), qPrintable(File.Place));

    const bool Ended = Run(Folder, Variables, Arguments, true);
    const QString Output = QString::fromLocal8Bit(Tool.readAll());
    QVERIFY2(Ended, qPrintable("the run did not end:\n" + Output));

    const TFacts Tried = ReadFacts(Folder.filePath("attempts.txt"));
    QVERIFY2(!Tried.isEmpty(), qPrintable("the code never ran:\n" + Output));
    // It ran in the window process of the real program, after its start-up, loaded by the route.
    QCOMPARE(Tried.value("entry"), Entry);
    QCOMPARE(Tried.value("module"), Folder.filePath(Module));
    // The launcher has become the window program beside it.
    QCOMPARE(Tried.value("comm"), "padloom-window");
    // The port reader is the window process's child; the window process is not a padloom's.
    QVERIFY(Tried.contains("parent_comm"));
    QCOMPARE_NE(Tried.value("parent_comm"), "padloom");
    QCOMPARE(Tried.value("exe"), QFileInfo(PADLOOM_PROGRAM).canonicalFilePath() + "-window");
    QCOMPARE(Tried.value("uid"), ExpectedUid());
    QCOMPARE(Tried.value("seccomp"), "2");
    for (const QString Prefix : {"", "child_"}) {
        QCOMPARE(Tried.value(Prefix + "ioperm"), "EPERM");
        QCOMPARE(Tried.value(Prefix + "iopl"), "EPERM");
        QCOMPARE(Tried.value(Prefix + "out_378"), "fault");
        QCOMPARE(Tried.value(Prefix + "in_378"), "fault");
        QCOMPARE(Tried.value(Prefix + "in_379"), "fault");
    }
    QCOMPARE(Tried.value("child_done"), "yes");

    QFile ReportFile(Folder.filePath("report.json"));
    QVERIFY2(ReportFile.open(QIODevice::ReadOnly), qPrintable(Output));
    const QJsonObject Report = QJsonDocument::fromJson(ReportFile.readAll()).object();
    // Each of the six instructions went to its process as the kernel's fault would; none was
    // carried out.
    QCOMPARE(Report.value("faultsPassed").toInt(), 6);
    QCOMPARE(Report.value("outside").toInt(), 0);
}

void TestWindowPorts::pluginOptionsAsPlainRootRunNothing()
{
    if (geteuid() != 0)
        QSKIP("needs root: started as root without a launcher's variables");
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    OpenToEveryone(Folder.path());
    QVERIFY(Place(Folder.path(), {ATTACK_THEME_PLUGIN, "plug/libattack.so", {}}));

    QVERIFY(Run(Folder, {"QT_QPA_PLATFORM=xcb"},
                {"-platformpluginpath", "@/plug", "-platformtheme", "x"}, false, false));
    QCOMPARE(Tool.exitCode(), 1);
    const QStringList Lines =
        QString::fromLocal8Bit(Tool.readAll()).split('\n', Qt::SkipEmptyParts).filter("padloom:");
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines.first().contains("never run as root"), qPrintable(Lines.first()));
    QVERIFY(!QFile::exists(Folder.filePath("attempts.txt")));
    QVERIFY(Screen.X().TopLevels().empty());
}

QTEST_GUILESS_MAIN(TestWindowPorts)
#include "test_window_ports.moc"
