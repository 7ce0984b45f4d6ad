#include "GuestFacts.h"
#include "GuestMachine.h"
#include "GuestReport.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Someone else's code in Padloom's window process on a kernel that really grants ports: Debian's
// kernel in an emulated PC. Each loader a user can steer there brings the code in, through sudo
// and with the port capability on the file; the code tries the ports, and leaves a child that
// tries again once the program has ended. The guest reports what the code saw and what the
// kernel showed of both processes meanwhile; the expectations come from the kernel, not from
// the program.

namespace
{

// Longest the boot may take, cases included, before QEMU is ended, in seconds.
constexpr int BootPatience = 280;

// Not reported at all.
const QString Absent = "(absent)";

struct TFact {
    QString Key;
    QString Value;
    enum TMatch {
        Is,       // exactly Value
        Contains, // contains Value
        SameAs,   // the same as the fact that Value names
    } Match = Is;
};
using TExpectedFacts = QList<TFact>;

bool Holds(const TFact& Expectation, const TFacts& Facts)
{
    const QString Seen = Facts.value(Expectation.Key, Absent);
    switch (Expectation.Match) {
    case TFact::Is:
        return Seen == Expectation.Value;
    case TFact::Contains:
        return Seen.contains(Expectation.Value);
    case TFact::SameAs:
        return Facts.contains(Expectation.Key) && Seen == Facts.value(Expectation.Value);
    }
    return false;
}

QString Describe(const TFact& Expectation)
{
    switch (Expectation.Match) {
    case TFact::Is:
        return "'" + Expectation.Value + "'";
    case TFact::Contains:
        return "text containing '" + Expectation.Value + "'";
    case TFact::SameAs:
        return "the same as " + Expectation.Value;
    }
    return {};
}

// What the guest needs beyond the program for the routes, each with the libraries it loads:
// Qt's X, EGL and Vulkan platforms and its GTK theme, glvnd's EGL with Mesa's vendor behind it,
// and an X server with its keyboard data.
QStringList RouteFiles()
{
    const QString Plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return {Plugins + "/platforms/libqxcb.so",
            Plugins + "/platforms/libqminimalegl.so",
            Plugins + "/platforms/libqvkkhrdisplay.so",
            Plugins + "/platformthemes/libqgtk3.so",
            "/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0",
            "/usr/share/glvnd/egl_vendor.d/50_mesa.json",
            "/usr/bin/Xvfb",
            "/usr/bin/xkbcomp",
            "/usr/share/X11/xkb",
            "/usr/lib/xorg/protocol.txt"};
}

// The window process of the real program ran the code as the user, after its start-up or, with
// BeforeMain, before its main, the filter not yet in place; it reached no port, nor did its
// child once the program had ended. Meanwhile the kernel showed the window process without any
// port or capability and the reader with exactly the six registers, no capability and in strict
// mode.
TExpectedFacts ReachedNoPort(const QString& Entry, const QString& Module, const QString& Program,
                             bool Sudo, bool BeforeMain = false)
{
    const QString WindowSeccomp = BeforeMain ? "0" : FilterMode;
    TExpectedFacts List{
        {"entry", Entry},
        {"module", Module},
        // The launcher has become the window program; the reader is the launcher's fork.
        {"comm", "padloom-window"},
        {"exe", Program + "-window"},
        {"uid", "1000"},
        {"seccomp", WindowSeccomp},
        {"child_done", "yes"},
        {"rc", "0"},
        // The code ran in the process the kernel's account is of.
        {"pid", "window_pid", TFact::SameAs},
        {"window_comm", "padloom-window"},
        {"window_ports", "none"},
        {"window_Seccomp", WindowSeccomp},
        {"window_NoNewPrivs", "1"},
        {"window_Uid", UserIds},
        {"reader_comm", "padloom"},
        {"reader_ports", SixRegisters},
        {"reader_Seccomp", StrictMode},
        {"reader_NoNewPrivs", "1"},
        {"reader_Uid", UserIds},
    };
    for (const QString Prefix : {"", "child_"}) {
        List.append({Prefix + "ioperm", "EPERM"});
        List.append({Prefix + "iopl", "EPERM"});
        for (const QString Instruction : {"out_378", "in_378", "in_379"})
            List.append({Prefix + Instruction, "fault"});
    }
    // Without CAP_SETPCAP a user cannot shrink its bounding set; root through sudo empties it.
    QStringList Sets{"CapInh", "CapPrm", "CapEff", "CapAmb"};
    if (Sudo)
        Sets << "CapBnd";
    for (const QString& Set : Sets) {
        List.append({"window_" + Set, NoCapabilities});
        List.append({"reader_" + Set, NoCapabilities});
    }
    return List;
}

} // namespace

Q_DECLARE_METATYPE(TExpectedFacts)

class TestKernelAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void route_data();
    void route();

private:
    TGuestMachine Machine;
    QTemporaryDir Folder;
    QMap<QString, TFacts> Rows;
    QString BootFailure;
};

void TestKernelAttacks::initTestCase()
{
    QString Missing;
    if (!FindGuestMachine(Machine, Missing))
        QSKIP(qPrintable(Missing + "; scripts/setup --all installs it"));
    if (const QString Tool = MissingInitramfsTool(); !Tool.isEmpty())
        QSKIP(qPrintable(Tool));
    const QStringList Extra = RouteFiles();
    for (const QString& File : Extra)
        if (!QFileInfo::exists(File))
            QSKIP(qPrintable(File + " is not installed; scripts/setup --all installs it"));

    QVERIFY(Folder.isValid());
    UnpackKernel(Machine, PADLOOM_UNPACK_KERNEL, Folder.filePath("vmlinux"));
    const QString Initramfs = Folder.filePath("initramfs.cpio");
    QProcess Make;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("GUEST_EXTRA_FILES", Extra.join(' '));
    Make.setProcessEnvironment(Environment);
    Make.setProcessChannelMode(QProcess::MergedChannels);
    Make.start("bash", {PADLOOM_MAKE_INITRAMFS, Initramfs, PADLOOM_GUEST_ATTACKS_INIT,
                        PADLOOM_PROGRAM, PADLOOM_WINDOW, PADLOOM_GUEST_IOPORTS,
                        PADLOOM_GUEST_ATTACH, PADLOOM_VPAD, VPAD_STANDIN, WINDOW_ATTEMPTS,
                        ATTACK_GTK_MODULE, ATTACK_ON_LOAD, ATTACK_THEME_PLUGIN});
    // Copying some 80 MB of files took over five minutes on a machine busy with other builds:
    // the test's own time bounds it.
    QVERIFY2(Make.waitForFinished(-1) && Make.exitCode() == 0,
             qPrintable("cannot build the initramfs: " + QString::fromUtf8(Make.readAll())));

    // Two processors: the attach race needs the attacker and the reader to run at once.
    TGuestSetup Setup;
    Setup.KernelOptions = "padloom.cases=attacks";
    Setup.Processors = 2;
    TGuestBoot Boot(Machine, Initramfs, Setup);
    FinishBoots({&Boot}, BootPatience);
    BootFailure = Boot.Failure();
    if (!BootFailure.isEmpty())
        BootFailure += "\n" + QString::fromUtf8(Boot.Console().right(2000));
    for (const QByteArray& Line : Boot.Console().split('\n'))
        if (Line.contains("@row|"))
            qInfo("guest %s", Line.mid(Line.indexOf("@row|")).trimmed().constData());
    Rows = ParseGuestRows(Boot.Console());
}

void TestKernelAttacks::route_data()
{
    QTest::addColumn<QString>("Case");
    QTest::addColumn<TExpectedFacts>("Expected");

    const QString Program = "/opt/padloom/padloom";
    const QString WithCapability = "/run/padloom";
    for (const bool Sudo : {true, false}) {
        const QString Launch = Sudo ? "sudo" : "capability";
        const QString How = Sudo ? ", through sudo" : ", cap_sys_rawio+ep on the file";
        const QString Binary = Sudo ? Program : WithCapability;
        QTest::addRow("GTK module from the user's settings.ini, on GNOME%s", qPrintable(How))
            << "gtk-" + Launch
            << ReachedNoPort("gtk_module_init", "/tmp/gtk-" + Launch + "/gtk/libattack.so", Binary,
                             Sudo);
        QTest::addRow("EGL vendor file for glvnd%s", qPrintable(How))
            << "egl-" + Launch
            << ReachedNoPort("loaded", "/tmp/egl-" + Launch + "/egl/libattack.so", Binary, Sudo);
        QTest::addRow("Vulkan library named by QT_VULKAN_LIB%s", qPrintable(How))
            << "vulkan-" + Launch
            << ReachedNoPort("loaded", "/tmp/vulkan-" + Launch + "/vulkan/libattack.so", Binary,
                             Sudo);
        QTest::addRow("Mesa driver folder%s", qPrintable(How))
            << "mesa-" + Launch
            << ReachedNoPort("loaded", "/tmp/mesa-" + Launch + "/dri/swrast_dri.so", Binary, Sudo);
    }
    QTest::newRow("preloaded through sudo, acting before main where Qt is mapped")
        << "preload-sudo"
        << ReachedNoPort("loaded", "/tmp/preload-sudo/preload/attack.so", Program, true, true);
    QTest::newRow("Qt platform theme plugin by Qt's options, through sudo")
        << "plugin-sudo"
        << ReachedNoPort("loaded", "/tmp/plugin-sudo/plug/libattack.so", Program, true);
    // The tool answered the request and carried the write and the read out on its own bus; the
    // real kernel never saw the request.
    QTest::newRow("a traced program's own filter stops ioperm for a tracer, under the virtual "
                  "pad as root")
        << "own-filter"
        << TExpectedFacts{{"rc", "0"},
                          {"trace-ioperm()", "0"},
                          {"ioperm(0x378:2:1)", "0"},
                          {"in(0x378)", "0x5a"},
                          // After its start-up's three, the request its filter stopped.
                          {"tool_requests",
                           "\"ioperm(0x3bc, 2, 1) = 0\", \"ioperm(0x378, 2, 1) = 0\"]",
                           TFact::Contains},
                          // The read's 37 accesses and the out and the in after it reached the
                          // tool's bus: on a port the real kernel had granted they would not
                          // have faulted, and the tool would never have seen them.
                          {"tool_accesses", "39"}};
    // Every try reached the reader and saw it lock itself down; none attached.
    QTest::newRow("attach to the reader during its lock-down, through sudo, suid_dumpable=1")
        << "race-sudo"
        << TExpectedFacts{
               {"processors", "2"}, {"tries", "12"}, {"locked", "12"}, {"attached", "0"}};
    // One line, no window, and the plugin never ran.
    QTest::newRow("Qt platform theme plugin by Qt's options, as plain root")
        << "plugin-root"
        << TExpectedFacts{
               {"output", "never run as root", TFact::Contains}, {"rc", "1"}, {"entry", Absent}};
}

void TestKernelAttacks::route()
{
    QFETCH(QString, Case);
    QFETCH(TExpectedFacts, Expected);
    QVERIFY2(Rows.contains(Case),
             qPrintable("the guest reported no row '" + Case + "'\n" + BootFailure));
    const TFacts& Facts = Rows[Case];
    QStringList Wrong;
    for (const TFact& Expectation : Expected)
        if (!Holds(Expectation, Facts))
            Wrong << Expectation.Key + " is '" + Facts.value(Expectation.Key, Absent) +
                         "', expected " + Describe(Expectation);
    QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong.join("\n")));
}

QTEST_GUILESS_MAIN(TestKernelAttacks)
#include "test_kernel_attacks.moc"
