// The cable as QEMU's hardware mode uses it: the port files opened in its mount namespace, claimed
// and driven with the kernel's parallel-port ioctls, one request per register access; presses,
// the program's start and the pad's moves through the command file; the report at the end.

#include "OrdinaryAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
// After sys/ioctl.h, whose request encoding it uses.
#include <linux/ppdev.h>

namespace
{

// The user the cable runs as without root.
constexpr int StartTimeoutMs = 10000;
constexpr int EndTimeoutMs = 10000;
// The adapter's wiring: the pad's data line on status bit 6 (/ACK), low while the button shown
// is held; every other input pulled up, BUSY read inverted as 0, the reserved bits 1.
constexpr int DataLine = 0x40;
constexpr int OtherStatusBits = 0x3F;
constexpr int LatchHigh = 0x02, ClockHigh = 0x01, BothLow = 0x00;
constexpr int Buttons = 12;
// The pad's report order.
const QStringList ButtonOrder{"B",    "Y",     "Select", "Start", "Up", "Down",
                              "Left", "Right", "A",      "X",     "L",  "R"};

// One port file opened and used as a ppdev client such as QEMU uses it.
class TPortFile
{
public:
    explicit TPortFile(const QString& Path) : Fd_(open(QFile::encodeName(Path), O_RDWR)) {}
    ~TPortFile()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    TPortFile(const TPortFile&) = delete;
    TPortFile& operator=(const TPortFile&) = delete;

    bool IsOpen() const { return Fd_ >= 0; }
    // 0, or the errno of the refused request.
    int Request(unsigned long Command, void* Argument = nullptr)
    {
        return ioctl(Fd_, Command, Argument) == 0 ? 0 : errno;
    }
    int WriteData(unsigned char Value) { return Request(PPWDATA, &Value); }
    std::optional<int> Read(unsigned long Command)
    {
        unsigned char Value = 0;
        if (Request(Command, &Value) != 0)
            return std::nullopt;
        return Value;
    }

    // One read of the pad as the reader makes it: latch, then twelve clock pulses each sampling
    // the status. The twelve status bytes, or nothing when a request failed.
    std::optional<QList<int>> ReadPad()
    {
        QList<int> Status;
        if (WriteData(LatchHigh) != 0)
            return std::nullopt;
        for (int Button = 0; Button < Buttons; ++Button) {
            const bool Clocked = WriteData(ClockHigh) == 0;
            const auto Sample = Read(PPRSTATUS);
            if (!Clocked || !Sample || WriteData(BothLow) != 0)
                return std::nullopt;
            Status << *Sample;
        }
        return Status;
    }

private:
    int Fd_;
};

// The status bytes a read shows with Held (names) held on the pad.
QList<int> StatusShowing(const QStringList& Held)
{
    QList<int> Status;
    for (const QString& Button : ButtonOrder)
        Status << (OtherStatusBits | (Held.contains(Button) ? 0 : DataLine));
    return Status;
}

// A cable running COMMAND in a scratch folder, with its command pipe, report and log there.
class TCable
{
public:
    QString Dir() const { return Scratch_.filePath("ports"); }
    QString Commands() const { return Scratch_.filePath("commands"); }
    QString Report() const { return Scratch_.filePath("report.json"); }
    QString Log() const { return Scratch_.filePath("access.log"); }
    // The scratch folder, for a cable run as another user.
    QString Scratch() const { return Scratch_.path(); }
    // More options for the cable, before its own.
    QStringList Options;

    // Starts the cable with Command, which says "ready" on its output once it runs; through
    // Runner (a program and its arguments) when given, from Tool when that is another copy.
    void Start(const QStringList& Command, const QStringList& Runner = {},
               const QString& Tool = CABLE_TOOL)
    {
        const QStringList Arguments =
            Options + QStringList{"--dir",  Dir(),    "--pad", "378", "--commands", Commands(),
                                  "--json", Report(), "--log", Log(), "--"};
        const QStringList Line = Runner + QStringList{Tool} + Arguments + Command;
        Process_.setProgram(Line[0]);
        Process_.setArguments(Line.mid(1));
        QObject::connect(&Process_, &QProcess::readyReadStandardError, &Process_,
                         [this] { Errors_ += Process_.readAllStandardError(); });
        Process_.start();
    }
    // The usual command: ready, then it waits for a line on its input and exits with 3.
    static QStringList WaitingCommand()
    {
        return {"/bin/sh", "-c", "echo ready $$; read line; exit 3"};
    }
    bool WaitReady()
    {
        QElapsedTimer Timer;
        Timer.start();
        while (!Output_.contains("ready") && Timer.elapsed() < StartTimeoutMs &&
               Process_.state() != QProcess::NotRunning) {
            Process_.waitForReadyRead(100);
            Output_ += Process_.readAllStandardOutput();
        }
        return Output_.contains("ready");
    }
    // The process id the command said.
    pid_t CommandPid() const
    {
        return Output_.mid(Output_.indexOf("ready") + 6).trimmed().split('\n')[0].toInt();
    }
    pid_t Pid() const { return static_cast<pid_t>(Process_.processId()); }
    // A port file as the command sees it, through the cable's own root.
    QString PortFile(const QString& Name) const
    {
        return QString("/proc/%1/root%2/%3").arg(Pid()).arg(Dir(), Name);
    }

    bool Send(const QByteArray& Lines)
    {
        QFile Pipe(Commands());
        return Pipe.open(QIODevice::WriteOnly) && Pipe.write(Lines) == Lines.size();
    }
    const QByteArray& Errors() const { return Errors_; }
    // What the command wrote after its "ready" line.
    QByteArray Output() const { return Output_.mid(Output_.indexOf('\n') + 1); }
    QProcess& Process() { return Process_; }

    // Lets the command end and waits for the cable to follow; its exit status.
    int End()
    {
        Process_.write("\n");
        Process_.closeWriteChannel();
        Process_.waitForFinished(EndTimeoutMs);
        Output_ += Process_.readAllStandardOutput();
        Errors_ += Process_.readAllStandardError();
        return Process_.exitStatus() == QProcess::NormalExit ? Process_.exitCode() : -1;
    }
    QJsonObject ReadReport() const
    {
        QFile File(Report());
        if (!File.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(File.readAll()).object();
    }

private:
    QTemporaryDir Scratch_;
    QProcess Process_;
    QByteArray Output_, Errors_;
};

// Whether any line of a mountinfo file mounts something on Dir.
bool Mounts(const QString& MountInfo, const QString& Dir)
{
    QFile File(MountInfo);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& Line : File.readAll().split('\n')) {
        const QList<QByteArray> Fields = Line.split(' ');
        if (Fields.size() > 4 && Fields[4] == QFile::encodeName(Dir))
            return true;
    }
    return false;
}

// Whether a process has ended (gone, or a zombie whose namespaces are already released).
bool Ended(pid_t Pid)
{
    QFile Stat(QString("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray Text = Stat.readAll();
    const int Close = Text.lastIndexOf(')');
    return Close < 0 || Text.mid(Close + 2, 1) == "Z";
}

// Every process whose mount namespace is Namespace (as /proc/PID/ns/mnt names it).
QList<pid_t> ProcessesIn(const QString& Namespace)
{
    QList<pid_t> Found;
    for (const QString& Entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool Number = false;
        const pid_t Pid = Entry.toInt(&Number);
        if (Number && QFile::symLinkTarget(QString("/proc/%1/ns/mnt").arg(Pid)) == Namespace)
            Found << Pid;
    }
    return Found;
}

} // namespace

class TestCable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsThePadAndReportsTheProgramsPart();
    void claimGuardsTheRegisters();
    void servesACardsPort();
    void registersReadBack();
    void killedCableLeavesNoMount();
    void servesWithoutRoot();
    void terminationEndsTheCommandWithAReport();
    void refusesBadInput_data();
    void refusesBadInput();
};

void TestCable::initTestCase()
{
    if (!QFile::exists("/dev/fuse"))
        QSKIP("this kernel offers no /dev/fuse: the cable cannot serve its files");
    // A command left by a killed cable comes to the test, which reaps it.
    QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
}

void TestCable::init()
{
    // Without root the cable mounts in a user namespace of its own, whose FUSE files serve
    // only its own processes: these tests reach the files from outside.
    static const QStringList FromOutside{"readsThePadAndReportsTheProgramsPart",
                                         "claimGuardsTheRegisters", "registersReadBack",
                                         "killedCableLeavesNoMount"};
    if (geteuid() != 0 && FromOutside.contains(QTest::currentTestFunction()))
        QSKIP("needs root: the test process reaches the port files from outside the cable");
}

void TestCable::readsThePadAndReportsTheProgramsPart()
{
    TCable Cable;
    Cable.Start(TCable::WaitingCommand());
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());

    // What comes before the program: QEMU's status read on open, the firmware's probe.
    TPortFile Port378(Cable.PortFile("378"));
    QVERIFY(Port378.IsOpen());
    QCOMPARE(Port378.Request(PPCLAIM), 0);
    QVERIFY(Port378.Read(PPRSTATUS));
    QCOMPARE(Port378.WriteData(0xAA), 0);

    QVERIFY(Cable.Send("press A\npress Start\nbegin\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Cable.Errors().contains("begin:"), StartTimeoutMs);
    QCOMPARE(Port378.ReadPad(), StatusShowing({"A", "Start"}));

    // A read cut short after five clock pulses, then a whole one.
    QCOMPARE(Port378.WriteData(LatchHigh), 0);
    for (int Pulse = 0; Pulse < 5; ++Pulse) {
        QCOMPARE(Port378.WriteData(ClockHigh), 0);
        QVERIFY(Port378.Read(PPRSTATUS));
        QCOMPARE(Port378.WriteData(BothLow), 0);
    }
    QCOMPARE(Port378.ReadPad(), StatusShowing({"A", "Start"}));

    QVERIFY(Cable.Send("release Start\nmove 278\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Cable.Errors().contains("move:"), StartTimeoutMs);
    TPortFile Port278(Cable.PortFile("278"));
    QVERIFY(Port278.IsOpen());
    QCOMPARE(Port278.Request(PPCLAIM), 0);
    QCOMPARE(Port278.ReadPad(), StatusShowing({"A"}));
    // The port the pad left shows nothing held.
    QCOMPARE(Port378.ReadPad(), StatusShowing({}));

    QCOMPARE(Cable.End(), 3);
    const QJsonObject Report = Cable.ReadReport();
    QCOMPARE(Report["wellFormed"].toInt(), 4);
    QCOMPARE(Report["malformed"].toInt(), 1);
    QCOMPARE(Report["outside"].toInt(), 0);
    QCOMPARE(Report["readsPerPort"].toObject(), QJsonObject({{"0x378", 3}, {"0x278", 1}}));
    QCOMPARE(Report["beforeProgram"].toObject()["accesses"].toInt(), 2);
    QCOMPARE(Report["firstAccess"].toObject()["text"].toString(), "write 0x02 to 0x378");
    QCOMPARE(Report["lastReadPressed"].toArray(), QJsonArray());
    QCOMPARE(Report["padPort"].toInt(), 0x278);
    QCOMPARE(Report["running"].toBool(), false);
    QCOMPARE(Report["exitStatus"].toInt(), 3);
    const QJsonObject Ports = Report["ports"].toObject();
    QCOMPARE(Ports["0x378"].toObject()["reads"].toInt(), 3);
    QVERIFY(Ports["0x378"].toObject()["readsPerSecond"].toDouble() > 0);
    QCOMPARE(Ports["0x378"].toObject()["lastDataWritten"].toInt(-1), 0);
    QCOMPARE(Ports["0x278"].toObject()["reads"].toInt(), 1);
    QVERIFY(Ports["0x3bc"].toObject()["lastDataWritten"].isNull());

    // Every access in the log, in order: the program's first is the first read's latch.
    QFile Log(Cable.Log());
    QVERIFY(Log.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = Log.readAll().trimmed().split('\n');
    QCOMPARE(Lines.size(), 2 + 4 * 37 + 1 + 5 * 3);
    QCOMPARE(Lines[0].split(' ').mid(1), QList<QByteArray>({"379", "R", "7f"}));
    QCOMPARE(Lines[1].split(' ').mid(1), QList<QByteArray>({"378", "W", "aa"}));
    QCOMPARE(Lines[2].split(' ').mid(1), QList<QByteArray>({"378", "W", "02"}));
}

void TestCable::claimGuardsTheRegisters()
{
    TCable Cable;
    Cable.Start(TCable::WaitingCommand());
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    TPortFile First(Cable.PortFile("378")), Second(Cable.PortFile("378"));
    QVERIFY(First.IsOpen() && Second.IsOpen());

    QCOMPARE(First.WriteData(LatchHigh), EINVAL);
    QCOMPARE(First.Request(PPRELEASE), EINVAL);
    QCOMPARE(First.Request(PPCLAIM), 0);
    QCOMPARE(Second.Request(PPCLAIM), EBUSY);
    QCOMPARE(First.WriteData(LatchHigh), 0);
    // A request the cable does not play.
    int Mode = 0;
    QCOMPARE(First.Request(PPGETMODE, &Mode), ENOTTY);
    QCOMPARE(First.Request(PPRELEASE), 0);
    QCOMPARE(Second.Request(PPCLAIM), 0);

    QCOMPARE(Cable.End(), 3);
    QCOMPARE(Cable.ReadReport()["beforeProgram"].toObject()["accesses"].toInt(), 1);
}

// A card's port at a base of its own is a fourth file; the pad moved there is read there alone.
void TestCable::servesACardsPort()
{
    TCable Cable;
    Cable.Options = {"--card", "D010"};
    Cable.Start(TCable::WaitingCommand());
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    // The files are in the cable's own mounts, reached through its root.
    QCOMPARE(QDir(QFileInfo(Cable.PortFile("378")).path()).entryList(QDir::Files, QDir::Name),
             QStringList({"278", "378", "3bc", "d010"}));
    TPortFile Card(Cable.PortFile("d010")), Port378(Cable.PortFile("378"));
    QVERIFY(Card.IsOpen() && Port378.IsOpen());
    QCOMPARE(Card.Request(PPCLAIM), 0);
    QCOMPARE(Port378.Request(PPCLAIM), 0);
    QVERIFY(Cable.Send("begin\npress B\nmove D010\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Cable.Errors().contains("move:"), StartTimeoutMs);
    QCOMPARE(Card.ReadPad(), StatusShowing({"B"}));
    QCOMPARE(Port378.ReadPad(), StatusShowing({}));
    // A port that is not served cannot have the pad.
    QVERIFY(Cable.Send("move E000\n"));

    QCOMPARE(Cable.End(), 3);
    const QJsonObject Report = Cable.ReadReport();
    QCOMPARE(Report["wellFormed"].toInt(), 2);
    QCOMPARE(Report["outside"].toInt(), 0);
    QCOMPARE(Report["readsPerPort"].toObject(), QJsonObject({{"0xd010", 1}, {"0x378", 1}}));
    QCOMPARE(Report["ports"].toObject()["0xd010"].toObject()["reads"].toInt(), 1);
    QCOMPARE(Report["padPort"].toInt(), 0xD010);
}

void TestCable::registersReadBack()
{
    TCable Cable;
    Cable.Start(TCable::WaitingCommand());
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    TPortFile Port(Cable.PortFile("3bc"));
    QVERIFY(Port.IsOpen());
    QCOMPARE(Port.Request(PPCLAIM), 0);

    QCOMPARE(Port.WriteData(0x5A), 0);
    QCOMPARE(Port.Read(PPRDATA), 0x5A);
    unsigned char Control = 0x05;
    QCOMPARE(Port.Request(PPWCONTROL, &Control), 0);
    // The bits that do not exist read 1.
    QCOMPARE(Port.Read(PPRCONTROL), 0xC5);
    // Turned round, the data pins float high, and the control request leaves them so.
    int Reverse = 1;
    QCOMPARE(Port.Request(PPDATADIR, &Reverse), 0);
    QCOMPARE(Port.Read(PPRDATA), 0xFF);
    QCOMPARE(Port.Read(PPRCONTROL), 0xE5);
    Control = 0x04;
    QCOMPARE(Port.Request(PPWCONTROL, &Control), 0);
    QCOMPARE(Port.Read(PPRCONTROL), 0xE4);
    Reverse = 0;
    QCOMPARE(Port.Request(PPDATADIR, &Reverse), 0);
    QCOMPARE(Port.Read(PPRDATA), 0x5A);
    QCOMPARE(Cable.End(), 3);
}

void TestCable::killedCableLeavesNoMount()
{
    TCable Cable;
    // Like QEMU, the command holds a port file open and runs on whatever its input does.
    Cable.Start(
        {"/bin/sh", "-c", "exec 3<>\"$0\"/378; echo ready $$; exec sleep infinity", Cable.Dir()});
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    const pid_t Command = Cable.CommandPid();
    QVERIFY(Command > 0);
    // Should the command outlive the cable, the test ends it.
    const auto EndCommand = qScopeGuard([Command] {
        if (!Ended(Command))
            kill(Command, SIGKILL);
        waitpid(Command, nullptr, 0);
    });
    const QString Namespace = QFile::symLinkTarget(QString("/proc/%1/ns/mnt").arg(Cable.Pid()));
    QVERIFY(QFile::exists(Cable.PortFile("378")));
    QVERIFY(Mounts(QString("/proc/%1/mountinfo").arg(Cable.Pid()), Cable.Dir()));
    QVERIFY(!Mounts("/proc/self/mountinfo", Cable.Dir()));

    QCOMPARE(kill(Cable.Pid(), SIGKILL), 0);
    QVERIFY(Cable.Process().waitForFinished(EndTimeoutMs));
    // The command goes with the cable, and with it the last process that could see the mount.
    QTRY_VERIFY_WITH_TIMEOUT(Ended(Command), EndTimeoutMs);
    QCOMPARE(ProcessesIn(Namespace), QList<pid_t>());
    QVERIFY(!Mounts("/proc/self/mountinfo", Cable.Dir()));
    QVERIFY(!QFile::exists(Cable.Dir() + "/378"));
}

void TestCable::servesWithoutRoot()
{
    TCable Cable;
    // As root, the cable runs as an ordinary account, from copies it can reach where the build
    // lies in a private folder.
    QStringList Runner;
    QString Tool = CABLE_TOOL;
    QString Client = CABLE_CLIENT;
    QTemporaryDir Programs;
    if (const auto Account = OrdinaryAccount()) {
        const QString Setpriv = QStandardPaths::findExecutable("setpriv");
        if (Setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        QVERIFY(chown(QFile::encodeName(Cable.Scratch()), Account->Uid, Account->Gid) == 0);
        Runner = QStringList{Setpriv, QString("--reuid=%1").arg(Account->Uid),
                             QString("--regid=%1").arg(Account->Gid), "--clear-groups"};
        Tool = ReachableBy(*Account, Tool, Programs.path());
        Client = ReachableBy(*Account, Client, Programs.path());
        QVERIFY(!Tool.isEmpty() && !Client.isEmpty());
    }
    // The files of a mount in a user namespace serve only that namespace's processes: the
    // command reads the pad once it is told to go.
    Cable.Start(
        {"/bin/sh", "-c", "echo ready; read line; exec \"$0\" \"$1\"/378 1", Client, Cable.Dir()},
        Runner, Tool);
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    QVERIFY(!Mounts("/proc/self/mountinfo", Cable.Dir()));
    QVERIFY(Cable.Send("press B\nbegin\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Cable.Errors().contains("begin:"), StartTimeoutMs);

    QCOMPARE(Cable.End(), 0);
    QCOMPARE(Cable.Output().trimmed(), "3f 7f 7f 7f 7f 7f 7f 7f 7f 7f 7f 7f");
    const QJsonObject Report = Cable.ReadReport();
    QCOMPARE(Report["wellFormed"].toInt(), 1);
    QCOMPARE(Report["lastReadPressed"].toArray(), QJsonArray({"B"}));
}

void TestCable::terminationEndsTheCommandWithAReport()
{
    TCable Cable;
    Cable.Start(TCable::WaitingCommand());
    QVERIFY2(Cable.WaitReady(), Cable.Errors().constData());
    QCOMPARE(kill(Cable.Pid(), SIGTERM), 0);
    QVERIFY(Cable.Process().waitForFinished(EndTimeoutMs));
    QCOMPARE(Cable.Process().exitCode(), 128 + SIGTERM);
    const QJsonObject Report = Cable.ReadReport();
    QCOMPARE(Report["exitSignal"].toString(), "SIGTERM");
    QCOMPARE(Report["running"].toBool(), false);
}

void TestCable::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Status");
    QTest::addColumn<QString>("Message");
    QTest::newRow("unknown port") << QStringList{"--dir", "DIR", "--pad", "37A", "--", "true"} << 2
                                  << "--pad must be 378, 278, 3BC or the --card's port";
    QTest::newRow("a card's port without --card")
        << QStringList{"--dir", "DIR", "--pad", "D010", "--", "true"} << 2
        << "--pad must be 378, 278, 3BC or the --card's port";
    QTest::newRow("another card's port than --card's")
        << QStringList{"--dir", "DIR", "--card", "D010", "--pad", "E000", "--", "true"} << 2
        << "--pad must be 378, 278, 3BC or the --card's port";
    QTest::newRow("a card on a standard port")
        << QStringList{"--dir", "DIR", "--card", "278", "--", "true"} << 2
        << "--card must be a card's base in hexadecimal";
    QTest::newRow("a card on 0x378's registers")
        << QStringList{"--dir", "DIR", "--card", "379", "--", "true"} << 2
        << "--card must be a card's base in hexadecimal";
    QTest::newRow("no folder") << QStringList{"--", "true"} << 2 << "--dir is required";
    QTest::newRow("folder is a file")
        << QStringList{"--dir", "/dev/null", "--", "true"} << 2 << "--dir: /dev/null: ";
    QTest::newRow("no command") << QStringList{"--dir", "DIR"} << 2 << "no command given";
    QTest::newRow("report in a missing folder")
        << QStringList{"--dir", "DIR", "--json", "SCRATCH/missing/report.json", "--", "true"} << 2
        << "--json: ";
    QTest::newRow("report on the port files")
        << QStringList{"--dir", "DIR", "--json", "DIR/report.json", "--", "true"} << 2
        << "--json must not be inside --dir";
    QTest::newRow("log on the port files")
        << QStringList{"--dir", "DIR", "--log", "DIR/../ports/sub/log", "--", "true"} << 2
        << "--log must not be inside --dir";
    QTest::newRow("missing command")
        << QStringList{"--dir", "DIR", "--", "DIR/missing-command"} << 127 << "cannot run ";
}

void TestCable::refusesBadInput()
{
    QFETCH(QStringList, Arguments);
    QFETCH(int, Status);
    QFETCH(QString, Message);
    QTemporaryDir Scratch;
    Arguments.replaceInStrings("DIR", Scratch.filePath("ports"));
    Arguments.replaceInStrings("SCRATCH", Scratch.path());
    QProcess Cable;
    Cable.start(CABLE_TOOL, Arguments);
    QVERIFY(Cable.waitForFinished(EndTimeoutMs));
    QCOMPARE(Cable.exitCode(), Status);
    const QByteArray Errors = Cable.readAllStandardError();
    QVERIFY2(Errors.contains(Message.toUtf8()), Errors.constData());
    QVERIFY(!Mounts("/proc/self/mountinfo", Scratch.filePath("ports")));
}

QTEST_GUILESS_MAIN(TestCable)
#include "test_cable.moc"
