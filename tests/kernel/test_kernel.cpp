#include "GuestFacts.h"
#include "GuestMachine.h"
#include "GuestReport.h"
#include "ScreenRun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

// Padloom's port path on a kernel that really grants and refuses port access: Debian's kernel in
// an emulated PC, booted five times side by side (as usual with the probe's cases, locked down,
// for the capability on the file, for a user without it, and with a card's port the kernel
// registers at 0xD010). The guest runs each case and
// reports what the kernel showed; the real program runs on the guest's screen, where the host
// reads its tiles and types on its keyboard. The expectations below come from the kernel's and
// the emulated port's behaviour and from what a person at the screen would see, not from the
// program.

namespace
{

// Longest the boots may take, cases included, before QEMU is ended, in seconds.
constexpr int BootPatience = 200;

// Qt's framebuffer platform catches SIGTERM, gives the console its keyboard back and ends the
// program with 1, where a shell would report 143 (128 + 15) for a process the signal ended.
const QString EndedByTermOnScreen = "1";

enum class TCheck {
    Is,       // the fact has exactly this value
    Within,   // a number from the first to the second of "low,high"
    AtLeast,  // a count of at least this many
    Lacks,    // a comma-separated list without this item
    Contains, // the value contains this text
    SameAs,   // equals the fact named by the value
};

struct TExpected {
    QString Case; // the guest's row
    QString Key;
    TCheck Check;
    QString Value;
};
using TExpectations = QList<TExpected>;

QString Describe(const TExpected& Expected)
{
    switch (Expected.Check) {
    case TCheck::Is:
        return "'" + Expected.Value + "'";
    case TCheck::AtLeast:
        return "at least " + Expected.Value;
    case TCheck::Within:
        return "from " + QString(Expected.Value).replace(',', " to ");
    case TCheck::Lacks:
        return "a list without " + Expected.Value;
    case TCheck::Contains:
        return "text containing '" + Expected.Value + "'";
    case TCheck::SameAs:
        return "the same as " + Expected.Value;
    }
    return {};
}

bool Holds(const TExpected& Expected, const TFacts& Facts)
{
    const QString Fact = Facts.value(Expected.Key);
    switch (Expected.Check) {
    case TCheck::Is:
        return Facts.contains(Expected.Key) && Fact == Expected.Value;
    case TCheck::AtLeast:
        return Facts.contains(Expected.Key) && Fact.toInt() >= Expected.Value.toInt();
    case TCheck::Within: {
        bool Number = false;
        const double Value = Fact.toDouble(&Number);
        return Number && Value >= Expected.Value.section(',', 0, 0).toDouble() &&
               Value <= Expected.Value.section(',', 1, 1).toDouble();
    }
    case TCheck::Lacks:
        return Facts.contains(Expected.Key) && !Fact.split(',').contains(Expected.Value);
    case TCheck::Contains:
        return Fact.contains(Expected.Value);
    case TCheck::SameAs:
        return Facts.contains(Expected.Key) && Fact == Facts.value(Expected.Value);
    }
    return false;
}

TExpectations NoCapabilityIn(const QString& Case, const QStringList& Sets)
{
    TExpectations List;
    for (const QString& Set : Sets)
        List.append({Case, Set, TCheck::Is, NoCapabilities});
    return List;
}

const QStringList AllSets{"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"};
// Without CAP_SETPCAP a process cannot shrink its bounding set; NoNewPrivs and the refused exec
// are what keep it from using it.
const QStringList SetsOfTheProcess{"CapInh", "CapPrm", "CapEff", "CapAmb"};

// After start, in both processes: nothing raised left, no new rights by exec, the window under
// its filter and the port reader in strict mode.
TExpectations Locked(const QString& Case, const QStringList& Sets)
{
    TExpectations List = NoCapabilityIn(Case, Sets);
    List.append({Case, "NoNewPrivs", TCheck::Is, "1"});
    List.append({Case, "Seccomp", TCheck::Is, FilterMode});
    for (const QString& Set : Sets)
        List.append({Case, "reader_" + Set, TCheck::Is, NoCapabilities});
    List.append({Case, "reader_NoNewPrivs", TCheck::Is, "1"});
    List.append({Case, "reader_Seccomp", TCheck::Is, StrictMode});
    return List;
}

// The six registers and nothing else readable by the reader, no port by the window process;
// every poll on the cable, nothing pressed, read twelve released buttons.
TExpectations PortsWork(const QString& Case)
{
    return {
        {Case, "reader ports", TCheck::Is, SixRegisters},
        {Case, "readable", TCheck::Is, "none"},
        {Case, "polls_succeeded", TCheck::AtLeast, "1"},
        {Case, "polls_refused", TCheck::Is, "0"},
        {Case, "polls_all_released", TCheck::SameAs, "polls_succeeded"},
        // No box: nothing in the window process touched a port, not even to look.
        {Case, "error_boxes", TCheck::Is, "0"},
        {Case, "ended", TCheck::Is, "normally"},
        {Case, "rc", TCheck::Is, "0"},
    };
}

// No port readable; every poll refused, shown in one box; the program carries on.
TExpectations PortsRefused(const QString& Case)
{
    return {
        {Case, "readable", TCheck::Is, "none"},
        {Case, "reader_readable", TCheck::Is, "none"},
        {Case, "polls_succeeded", TCheck::Is, "0"},
        // More than one refusal, so that a second box would have had its chance.
        {Case, "polls_refused", TCheck::AtLeast, "2"},
        {Case, "error_boxes", TCheck::Is, "1"},
        {Case, "error_text", TCheck::Is, "Privileged instruction."},
        {Case, "ended", TCheck::Is, "normally"},
        {Case, "rc", TCheck::Is, "0"},
    };
}

// The real program was still running when asked to stop, and stopped by that request.
TExpectations RanUntilStopped(const QString& Case)
{
    return {
        // The launcher has become the window program; the reader is a fork of the launcher.
        {Case, "comm", TCheck::Is, "padloom-window"},
        {Case, "reader_comm", TCheck::Is, "padloom"},
        {Case, "alive", TCheck::Is, "yes"},
        {Case, "rc", TCheck::Is, EndedByTermOnScreen},
    };
}

// Started as root with no user to go back to: one line, and no window.
TExpectations RefusedAsRoot(const QString& Case)
{
    return {
        {Case, "stderr", TCheck::Contains, "never run as root"},
        {Case, "rc", TCheck::Is, "1"},
    };
}

// What the cable reported of the program's part of a run, and of the part before it.
TFacts CableFacts(const TGuestCable& Cable)
{
    const QJsonObject Report = Cable.Report();
    TFacts Facts;
    for (const char* Count : {"accesses", "wellFormed", "malformed", "outside"})
        if (Report.contains(Count))
            Facts[Count] = QString::number(Report.value(Count).toInteger());
    const QJsonObject First = Report.value("firstAccess").toObject();
    if (!First.isEmpty())
        Facts["first access"] = QString("%1 %2 %3")
                                    .arg(First.value("write").toBool() ? "W" : "R")
                                    .arg(First.value("port").toInt(), 0, 16)
                                    .arg(First.value("value").toInt(), 2, 16, QChar('0'));
    Facts["before the program"] =
        QString::number(Report.value("beforeProgram").toObject().value("accesses").toInteger());
    const QJsonObject Ports = Report.value("ports").toObject();
    for (auto Port = Ports.begin(); Port != Ports.end(); ++Port) {
        const QJsonObject Figures = Port.value().toObject();
        Facts["reads on " + Port.key()] = QString::number(Figures.value("reads").toInteger());
        Facts["reads per second on " + Port.key()] =
            QString::number(Figures.value("readsPerSecond").toDouble(), 'f', 1);
    }
    // Reads at the start rate: the median interval of the last 30, a second and a half at 20 Hz.
    Facts["steady reads per second on 378"] =
        QString::number(Cable.SteadyReadsPerSecond("378", 30), 'f', 1);
    Facts["microseconds per access"] = QString::number(Cable.MicrosecondsPerAccess(), 'f', 1);
    return Facts;
}

// The main window came up on the screen.
TExpectations Shown(const QString& Case)
{
    return {
        {Case, "monitor", TCheck::Is, "connected"},
        {Case, "window", TCheck::Is, "shown"},
    };
}

// ... with every tile raised.
TExpectations ShownReleased(const QString& Case)
{
    return Shown(Case) + TExpectations{{Case, "released", TCheck::Is, Describe(TTileReading{})}};
}

// Options > Settings opened the area by keys alone, and collapsing it with the keyboard took
// the window back to its height.
TExpectations SettingsByKeys(const QString& Case)
{
    return {
        {Case, "open_height", TCheck::SameAs, "expected_open_height"},
        {Case, "collapsed_height", TCheck::SameAs, "closed_height"},
    };
}

// One error box, closed with Enter, and none after it while the program answers the keyboard.
TExpectations OneErrorBox(const QString& Case)
{
    return {
        {Case, "error_box", TCheck::Is, "shown"},
        {Case, "error_box_closed", TCheck::Is, "yes"},
        {Case, "open_height_after_box", TCheck::SameAs, "expected_open_height"},
        {Case, "error_box_after", TCheck::Is, "none"},
    };
}

// Each button held on the cable sinks its own tile alone; let go, it rises again.
TExpectations EachButtonSinksItsTile(const QString& Case)
{
    TExpectations List;
    for (const TTile& Tile : Tiles) {
        List.append({Case, "held " + QString(Tile.Button), TCheck::Is,
                     Describe(TTileReading{{Tile.Name}, {}})});
        List.append({Case, "after " + QString(Tile.Button), TCheck::Is, Describe(TTileReading{})});
    }
    return List;
}

// The cable saw only whole, well-formed pad reads from the program, the first access the
// first read's write of 2 to the data register at 0x378, and accesses before the program
// (the firmware's probe, QEMU's own status read) counted apart.
TExpectations OnlyWellFormedReads(const QString& Case)
{
    return {
        {Case, "wellFormed", TCheck::AtLeast, "1"},
        {Case, "malformed", TCheck::Is, "0"},
        {Case, "outside", TCheck::Is, "0"},
        {Case, "first access", TCheck::Is, "W 378 02"},
        {Case, "before the program", TCheck::AtLeast, "1"},
    };
}

// The cable saw no access at all from the program.
TExpectations NoAccess(const QString& Case)
{
    return {
        {Case, "accesses", TCheck::Is, "0"},
        {Case, "before the program", TCheck::AtLeast, "1"},
    };
}

// Settings to 278 at 99 Hz, with A held on the cable at 378: the tiles rise while the reads
// go to 278, where nothing hangs, at about 99 a second; 378 is read no more and keeps the 0 of
// its last read on its data register; the pad moved to 278, A sinks again.
TExpectations ReadsMoveTo278(const QString& Case)
{
    const QString Sunken = Describe(TTileReading{{"Btn_A"}, {}});
    const QString Raised = Describe(TTileReading{});
    return {
        {Case, "A held, read on 378", TCheck::Is, Sunken},
        {Case, "A held on 378, read on 278", TCheck::Is, Raised},
        {Case, "reads on 278", TCheck::AtLeast, "150"},
        // Well above the start rate's 20: on a loaded machine the emulated PC falls behind
        // 99 Hz (65 a second was seen), and a rate that did not take stays at 20.
        {Case, "reads per second on 278", TCheck::Within, "40,105"},
        {Case, "reads on 378 later", TCheck::SameAs, "reads on 378 once on 278"},
        {Case, "last data on 378", TCheck::Is, "0"},
        {Case, "A held, pad moved to 278", TCheck::Is, Sunken},
        {Case, "released on 278", TCheck::Is, Raised},
    };
}

TExpectations Refused(const QString& Case, const QStringList& Attempts)
{
    TExpectations List;
    for (const QString& Attempt : Attempts)
        List.append({Case, Attempt, TCheck::Is, "EPERM"});
    return List;
}

} // namespace

Q_DECLARE_METATYPE(TExpectations)

class TestKernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guestCase_data();
    void guestCase();
    void cleanup();
    void cleanupTestCase();

private:
    bool BuildInitramfs(const QString& Output, QString& Error);

    TGuestMachine Machine;
    QTemporaryDir Folder;
    QMap<QString, TFacts> Rows;
    // Wall-clock seconds of each boot: to the guest's /init, and to QEMU's end.
    struct TBootTimes {
        double ToInit = -1;
        double ToEnd = -1;
    };
    TBootTimes Normal;
    TBootTimes Lockdown;
    QString BootFailures;
    QStringList Table;
};

bool TestKernel::BuildInitramfs(const QString& Output, QString& Error)
{
    QProcess Make;
    Make.setProcessChannelMode(QProcess::MergedChannels);
    Make.start("bash",
               {PADLOOM_MAKE_INITRAMFS, Output, PADLOOM_GUEST_INIT, PADLOOM_PROGRAM, PADLOOM_WINDOW,
                PADLOOM_GUEST_PROBE, PADLOOM_GUEST_PROBE_WINDOW, PADLOOM_GUEST_IOPORTS});
    // Copying some 80 MB of files took over five minutes on a machine busy with other builds:
    // the test's own time bounds it.
    if (!Make.waitForFinished(-1) || Make.exitCode() != 0) {
        Error = "cannot build the initramfs: " + QString::fromUtf8(Make.readAll());
        return false;
    }
    return true;
}

void TestKernel::initTestCase()
{
    QString Missing;
    if (!FindGuestMachine(Machine, Missing))
        QSKIP(qPrintable(Missing + "; scripts/setup --all installs it"));
    if (const QString Tool = MissingInitramfsTool(); !Tool.isEmpty())
        QSKIP(qPrintable(Tool));

    if (QString(PADLOOM_CABLE).isEmpty())
        QSKIP("padloom-cable was not built (cmake -DPADLOOM_CABLE=ON, with libfuse3-dev); "
              "scripts/build builds it");
    if (!QFileInfo::exists("/dev/fuse"))
        QSKIP("this machine has no /dev/fuse for the cable (Debian package fuse3, kernel module "
              "fuse); scripts/setup --all installs it");

    QVERIFY(Folder.isValid());
    const QString Initramfs = Folder.filePath("initramfs.cpio");
    QString Error;
    QVERIFY2(BuildInitramfs(Initramfs, Error), qPrintable(Error));

    // The five boots side by side, each guest with one processor of its own; each waits at
    // its case on the screen until the host drives it, one after the other.
    std::map<QString, std::unique_ptr<TGuestCable>> Cables;
    const auto Setup = [this, &Cables](const QString& Cases, const QString& More,
                                       const QString& Card = {}) {
        auto& Cable = Cables[Cases] =
            std::make_unique<TGuestCable>(PADLOOM_CABLE, Folder.path(), Cases, Card);
        TGuestSetup Setup;
        Setup.KernelOptions = "padloom.cases=" + Cases + More;
        Setup.Screen = true;
        Setup.Monitor = Folder.filePath(Cases + ".monitor");
        Setup.Ports = Cable->Ports();
        Setup.Wrapper = Cable->Wrapper();
        return Setup;
    };
    TGuestBoot NormalBoot(Machine, Initramfs, Setup("normal", ""));
    TGuestBoot LockdownBoot(Machine, Initramfs, Setup("lockdown", " lockdown=integrity"));
    TGuestBoot CapabilityBoot(Machine, Initramfs, Setup("capability", ""));
    TGuestBoot UnprivilegedBoot(Machine, Initramfs, Setup("unprivileged", ""));
    TGuestBoot CardBoot(Machine, Initramfs, Setup("card", "", "d010"));
    const auto Run = [this, &Cables](TGuestBoot& Boot, const QString& Cases, const QString& Case) {
        auto Screen = std::make_unique<TScreenRun>(Boot, Case, Folder.filePath(Cases + ".monitor"),
                                                   Folder.filePath(Cases + ".ppm"));
        Screen->Cable = Cables[Cases].get();
        return Screen;
    };
    const auto Sudo = Run(NormalBoot, "normal", "program-sudo");
    const auto Capability = Run(CapabilityBoot, "capability", "program-file-capability");
    const auto Unprivileged = Run(UnprivilegedBoot, "unprivileged", "program-unprivileged");
    const auto LockedDown = Run(LockdownBoot, "lockdown", "program-lockdown");
    const auto Card = Run(CardBoot, "card", "program-card");
    const auto Screens = {Sudo.get(), Capability.get(), Unprivileged.get(), LockedDown.get(),
                          Card.get()};
    for (TScreenRun* Screen : Screens)
        Screen->Connect();

    if (Sudo->Start()) {
        Sudo->NoteTiles("released", {});
        Sudo->NoteEachButton();
        Sudo->NoteMoveTo278();
    }
    Sudo->Stop();
    if (Capability->Start()) {
        Capability->NoteTiles("released", {});
        Capability->NoteEachButton();
    }
    Capability->Stop();
    for (TScreenRun* Refused : {Unprivileged.get(), LockedDown.get()}) {
        if (Refused->Start())
            Refused->NoteErrorBox();
        Refused->Stop();
    }
    if (Card->Start())
        Card->NoteReadsOnTheCard();
    Card->Stop();
    const auto Boots = {&NormalBoot, &LockdownBoot, &CapabilityBoot, &UnprivilegedBoot, &CardBoot};
    FinishBoots(Boots, BootPatience);

    for (TGuestBoot* Boot : Boots) {
        if (!Boot->Failure().isEmpty())
            BootFailures += Boot->Failure() + "\n" + QString::fromUtf8(Boot->Console().right(2000));
        for (const QByteArray& Line : Boot->Console().split('\n'))
            if (Line.contains("@row|"))
                qInfo("guest %s", Line.mid(Line.indexOf("@row|")).trimmed().constData());
    }
    Rows = ParseGuestRows(NormalBoot.Console());
    for (TGuestBoot* Boot : {&CapabilityBoot, &UnprivilegedBoot, &CardBoot})
        Rows.insert(ParseGuestRows(Boot->Console()));
    const QMap<QString, TFacts> LockedRows = ParseGuestRows(LockdownBoot.Console());
    for (auto Row = LockedRows.begin(); Row != LockedRows.end(); ++Row)
        Rows[Rows.contains(Row.key()) ? Row.key() + " (locked down)" : Row.key()] = Row.value();
    for (TScreenRun* Screen : Screens) {
        Rows["screen " + Screen->Case()] = Screen->Facts;
        QStringList Seen;
        for (auto Fact = Screen->Facts.begin(); Fact != Screen->Facts.end(); ++Fact)
            Seen << Fact.key() + "=" + Fact.value();
        qInfo("screen %s: %s", qPrintable(Screen->Case()), qPrintable(Seen.join(" | ")));
    }
    for (TScreenRun* Screen : Screens) {
        const TFacts Facts = CableFacts(*Screen->Cable);
        Rows["cable " + Screen->Case()] = Facts;
        QStringList Seen;
        for (auto Fact = Facts.begin(); Fact != Facts.end(); ++Fact)
            Seen << Fact.key() + "=" + Fact.value();
        qInfo("cable %s: %s", qPrintable(Screen->Case()), qPrintable(Seen.join(" | ")));
    }
    Normal = {NormalBoot.SecondsToInit(), NormalBoot.SecondsToEnd()};
    Lockdown = {LockdownBoot.SecondsToInit(), LockdownBoot.SecondsToEnd()};
}

void TestKernel::guestCase_data()
{
    QTest::addColumn<TExpectations>("Expected");

    QTest::newRow("as root") << RefusedAsRoot("root");
    QTest::newRow("as root, the real program") << RefusedAsRoot("program-root");
    QTest::newRow("as root with SUDO_UID and SUDO_GID")
        << PortsWork("sudo-user") + Locked("sudo-user", AllSets) +
               TExpectations{{"sudo-user", "Uid", TCheck::Is, UserIds},
                             {"sudo-user", "Gid", TCheck::Is, UserIds},
                             {"sudo-user", "Groups", TCheck::Lacks, "0"}};
    // Each port judged by an `in` the kernel grants or refuses: an I/O privilege level shows in
    // no bitmap.
    QTest::newRow("through sudo, started with iopl(3) and port 0x80 inherited")
        << PortsWork("inherited-rights") + Locked("inherited-rights", AllSets);
    QTest::newRow("as root with SUDO_UID and SUDO_GID, the real program")
        << RanUntilStopped("program-sudo") + Locked("program-sudo", AllSets) +
               TExpectations{{"program-sudo", "Uid", TCheck::Is, UserIds},
                             {"program-sudo", "reader_Uid", TCheck::Is, UserIds}};
    QTest::newRow("as root with SUDO_UID and SUDO_GID, the real program on the screen")
        << ShownReleased("screen program-sudo") + EachButtonSinksItsTile("screen program-sudo") +
               OnlyWellFormedReads("cable program-sudo");
    QTest::newRow("as root with SUDO_UID and SUDO_GID, settings by keys to 278 at 99 Hz")
        << SettingsByKeys("screen program-sudo") + ReadsMoveTo278("screen program-sudo");
    QTest::newRow("unprivileged, cap_sys_rawio+ep on the file")
        << PortsWork("file-capability") + Locked("file-capability", SetsOfTheProcess) +
               TExpectations{
                   {"file-capability", "Uid", TCheck::Is, UserIds},
                   // The loader's own variables go with secure execution; Qt's reach a window
                   // program that has no right for what they load to use.
                   {"file-capability", "environment", TCheck::Lacks, "LD_LIBRARY_PATH"},
                   {"file-capability", "environment", TCheck::Contains, "QT_PLUGIN_PATH"}};
    QTest::newRow("unprivileged, cap_sys_rawio+ep on the file, the real program")
        << RanUntilStopped("program-file-capability") +
               Locked("program-file-capability", SetsOfTheProcess) +
               TExpectations{{"program-file-capability", "Uid", TCheck::Is, UserIds},
                             {"program-file-capability", "reader_Uid", TCheck::Is, UserIds}} +
               ShownReleased("screen program-file-capability") +
               EachButtonSinksItsTile("screen program-file-capability") +
               OnlyWellFormedReads("cable program-file-capability") +
               // A poll never comes early, but a guest starved by a busy host runs its timers
               // late: 16.4 at 20 Hz was seen at a load of 16. Half the rate would still fail.
               TExpectations{{"cable program-file-capability", "steady reads per second on 378",
                              TCheck::Within, "12,21"}};
    QTest::newRow("unprivileged without the capability")
        << PortsRefused("unprivileged") +
               TExpectations{{"unprivileged", "Uid", TCheck::Is, UserIds}};
    QTest::newRow("unprivileged without the capability, the real program")
        << RanUntilStopped("program-unprivileged") + Shown("screen program-unprivileged") +
               OneErrorBox("screen program-unprivileged") + NoAccess("cable program-unprivileged");
    QTest::newRow("root through sudo, kernel locked down for integrity")
        << PortsRefused("lockdown") +
               TExpectations{{"lockdown-state", "lockdown", TCheck::Contains, "[integrity]"},
                             {"lockdown", "Uid", TCheck::Is, UserIds}};
    QTest::newRow("root through sudo, kernel locked down for integrity, the real program")
        << RanUntilStopped("program-lockdown") + Shown("screen program-lockdown") +
               OneErrorBox("screen program-lockdown") + NoAccess("cable program-lockdown");
    // 53264 is 0xD010; the ECP registers' base beside it is of no account here.
    QTest::newRow("a card's port the kernel registered at 0xD010, the probe")
        << TExpectations{{"card-kernel", "base-addr", TCheck::Is, "53264"},
                         {"card", "port_list", TCheck::Is, "378,278,3BC,D010"},
                         {"card", "reader ports", TCheck::Is, SixRegisters + ",d010,d011"},
                         {"card", "readable", TCheck::Is, "none"},
                         {"card", "ask_d010", TCheck::Is, "read"},
                         {"card", "ask_e000", TCheck::Contains,
                          "refused: The port reader refused to read port E000"},
                         {"card", "ended", TCheck::Is, "normally"},
                         {"card", "rc", TCheck::Is, "0"}};
    QTest::newRow("a card's port the kernel registered at 0xD010, the real program on the screen")
        << Shown("screen program-card") +
               TExpectations{{"screen program-card", "A held on the card, read on 378", TCheck::Is,
                              Describe(TTileReading{})},
                             {"screen program-card", "A held on the card, read there", TCheck::Is,
                              Describe(TTileReading{{"Btn_A"}, {}})},
                             {"screen program-card", "released on the card", TCheck::Is,
                              Describe(TTileReading{})},
                             {"cable program-card", "reads on 0xd010", TCheck::AtLeast, "1"}} +
               EachButtonSinksItsTile("screen program-card") +
               OnlyWellFormedReads("cable program-card");
    QTest::newRow("exec and wider port rights after start")
        << Refused("sudo-user", {"execve", "execveat", "ioperm", "iopl"}) +
               Refused("file-capability", {"execve", "execveat", "ioperm", "iopl"});
}

void TestKernel::guestCase()
{
    QFETCH(TExpectations, Expected);
    QStringList Wrong;
    for (const TExpected& Fact : Expected) {
        if (!Rows.contains(Fact.Case)) {
            Wrong << "the guest reported no row '" + Fact.Case + "'";
            continue;
        }
        const TFacts& Facts = Rows[Fact.Case];
        if (!Holds(Fact, Facts))
            Wrong << Fact.Case + ": " + Fact.Key + " is '" + Facts.value(Fact.Key) +
                         "', expected " + Describe(Fact);
    }
    Wrong.removeDuplicates();
    if (!Wrong.isEmpty() && !BootFailures.isEmpty())
        Wrong << BootFailures;
    QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong.join("\n")));
}

void TestKernel::cleanup()
{
    Table << QString("| %1 | %2 |")
                 .arg(QString::fromUtf8(QTest::currentDataTag()),
                      QTest::currentTestFailed() ? "FAIL" : "pass");
}

void TestKernel::cleanupTestCase()
{
    if (Table.isEmpty())
        return;
    qInfo("| case in the guest (kernel %s) | outcome |", qPrintable(Machine.KernelRelease));
    for (const QString& Line : Table)
        qInfo("%s", qPrintable(Line));
    qInfo("boot to /init: %.1f s wall from QEMU's start; all cases done and powered off after "
          "%.1f s (locked down: %.1f s and %.1f s)",
          Normal.ToInit, Normal.ToEnd, Lockdown.ToInit, Lockdown.ToEnd);
    qInfo("the real program's window on the screen after: %s s through sudo, %s s with the "
          "capability on the file",
          qPrintable(Rows.value("screen program-sudo").value("start_seconds")),
          qPrintable(Rows.value("screen program-file-capability").value("start_seconds")));
    qInfo("probe's polls per second at 20 Hz, through sudo: %s",
          qPrintable(Rows.value("sudo-user").value("poll_rate")));
    const TFacts& At20 = Rows.value("cable program-file-capability");
    qInfo("reads per second at 20 Hz as the cable measured them: %s over the run, %s from the "
          "median interval",
          qPrintable(At20.value("reads per second on 0x378")),
          qPrintable(At20.value("steady reads per second on 378")));
    const TFacts& At99 = Rows.value("screen program-sudo");
    qInfo("reads per second at 99 Hz on 278 as the cable measured them: %s from the median "
          "interval, %s over the time on 278 with the pictures taken meanwhile",
          qPrintable(At99.value("reads per second on 278")),
          qPrintable(At99.value("reads per second on 278, the report's")));
    qInfo("one port access of a pad read through QEMU and the cable, guest to guest: %s us "
          "(median of the reads at 20 Hz; through sudo with pictures taken: %s us)",
          qPrintable(At20.value("microseconds per access")),
          qPrintable(Rows.value("cable program-sudo").value("microseconds per access")));
}

QTEST_GUILESS_MAIN(TestKernel)
#include "test_kernel.moc"
