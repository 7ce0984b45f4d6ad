// The port reader and its channel: what it answers to each message, a poll through a reader in
// another process, a reader that ends or stops answering, and the reader the program starts,
// attacked from the window's side.

#include "Identity.h"
#include "KernelPorts.h"
#include "Pad.h"
#include "PortReader.h"
#include "PortReaderChannel.h"
#include "PortRequest.h"
#include "SimPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TReplyOutcome)

namespace
{

TSimulatedPort& Sim()
{
    return TSimulatedPort::Instance();
}

// The pad's buttons B (bit 0) and A (bit 8) held.
constexpr std::uint16_t BAndA = (1u << 0) | (1u << 8);

QByteArray Request(std::uint16_t Base)
{
    return QByteArray(reinterpret_cast<const char*>(&Base), sizeof Base);
}

int Count(bool Writes)
{
    int Number = 0;
    for (const TPortAccess& Access : Sim().Log)
        Number += Access.Write == Writes;
    return Number;
}

// A reader in a child process, serving the simulated port as the child sees it.
struct TChildReader {
    pid_t Pid = -1;
    int Channel = -1;
};

TChildReader StartChildReader()
{
    int Ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0)
        return {};
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Ends[0]);
        // As the kernel's grant leaves it in the real reader.
        PortAccessGranted = true;
        signal(SIGPIPE, SIG_IGN);
        _exit(ServePadRequests(Ends[1]));
    }
    close(Ends[1]);
    return {Pid, Ends[0]};
}

// The reader on the pad's ports as the launcher starts it: split off, then awaited (between
// the two the launcher gives up its own rights).
TPortReader StartedReader(const TIdentityChoice& Choice, bool Raised, std::string& Refusal)
{
    TPortReader Reader = SplitPortReader(PadPortRanges(), Choice, Raised, Refusal);
    if (Reader.Channel >= 0)
        AwaitPortReader(Reader, Refusal);
    return Reader;
}

// Whether the process Pid, a child of this one, has ended within Patience; it is reaped.
bool EndsWithin(pid_t Pid, std::chrono::milliseconds Patience)
{
    const auto Deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < Deadline) {
        if (waitpid(Pid, nullptr, WNOHANG) == Pid)
            return true;
        QTest::qWait(10);
    }
    return false;
}

QString StatusField(pid_t Pid, const QByteArray& Name)
{
    QFile Status(QString("/proc/%1/status").arg(Pid));
    if (!Status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith(Name + ":"))
            return QString::fromLatin1(Line.mid(Name.size() + 1).simplified());
    return {};
}

QStringList OpenFiles(pid_t Pid)
{
    QStringList Files;
    const QByteArray Folder = QString("/proc/%1/fd").arg(Pid).toLatin1();
    DIR* Listing = opendir(Folder.constData());
    if (!Listing)
        return {"unreadable"};
    while (const dirent* Entry = readdir(Listing))
        if (Entry->d_name[0] != '.')
            Files << QString::fromLatin1(Entry->d_name);
    closedir(Listing);
    return Files;
}

} // namespace

class TestPortReader : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Sim().Reset();
        Sim().Pad.SetButtons(BAndA);
    }

    // Only a request of the right size naming a port the reader admitted, a standard one or one
    // the kernel listed, is read, and then with the whole sequence; nothing else touches a port.
    void answersOneMessage_data()
    {
        QTest::addColumn<QByteArray>("Message");
        QTest::addColumn<QList<int>>("Listed"); // the non-standard ports the reader admitted
        QTest::addColumn<bool>("Allowed");
        QTest::addColumn<bool>("SystemRefuses");
        QTest::addColumn<TReplyOutcome>("Outcome");

        QTest::newRow("0x378") << Request(0x378) << QList<int>{} << true << false << roRead;
        QTest::newRow("0x278") << Request(0x278) << QList<int>{} << true << false << roRead;
        QTest::newRow("0x3BC") << Request(0x3BC) << QList<int>{} << true << false << roRead;
        QTest::newRow("a status register")
            << Request(0x379) << QList<int>{} << true << false << roRefused;
        QTest::newRow("another port")
            << Request(0x80) << QList<int>{} << true << false << roRefused;
        QTest::newRow("the last port")
            << Request(0xFFFF) << QList<int>{} << true << false << roRefused;
        QTest::newRow("one byte") << Request(0x378).left(1) << QList<int>{} << true << false
                                  << roRefused;
        QTest::newRow("one byte more")
            << Request(0x378) + '\0' << QList<int>{} << true << false << roRefused;
        QTest::newRow("empty") << QByteArray() << QList<int>{} << true << false << roRefused;
        QTest::newRow("port not allowed")
            << Request(0x378) << QList<int>{} << false << false << roPrivilegedInstruction;
        QTest::newRow("access refused by the system")
            << Request(0x378) << QList<int>{} << true << true << roPrivilegedInstruction;
        QTest::newRow("another port, not allowed")
            << Request(0x80) << QList<int>{} << false << false << roRefused;
        // A card the kernel listed is read as the standard ports are; a port it did not list is
        // refused, whatever the window asks, as is a card's status register.
        QTest::newRow("a listed card")
            << Request(0xD010) << QList<int>{0xD010} << true << false << roRead;
        QTest::newRow("a second listed card")
            << Request(0xE000) << QList<int>{0xD010, 0xE000} << true << false << roRead;
        QTest::newRow("a card the kernel did not list")
            << Request(0xD010) << QList<int>{} << true << false << roRefused;
        QTest::newRow("another card than the one listed")
            << Request(0xE000) << QList<int>{0xD010} << true << false << roRefused;
        QTest::newRow("a listed card's status register")
            << Request(0xD011) << QList<int>{0xD010} << true << false << roRefused;
        QTest::newRow("a standard port beside a listed card")
            << Request(0x278) << QList<int>{0xD010} << true << false << roRead;
        QTest::newRow("a listed card, not allowed")
            << Request(0xD010) << QList<int>{0xD010} << false << false << roPrivilegedInstruction;
    }

    void answersOneMessage()
    {
        QFETCH(QByteArray, Message);
        QFETCH(QList<int>, Listed);
        QFETCH(bool, Allowed);
        QFETCH(bool, SystemRefuses);
        QFETCH(TReplyOutcome, Outcome);
        std::uint16_t Base = 0;
        std::memcpy(&Base, Message.constData(), std::min<qsizetype>(Message.size(), 2));
        Sim().PadBase = Base;
        Sim().AccessGranted = !SystemRefuses;
        TPortList Ports = StandardPorts();
        for (const int Card : Listed)
            Ports.Add(static_cast<std::uint16_t>(Card));
        AdmitPorts(RangesOf(Ports));

        const TPadReply Reply =
            AnswerPadRequest({reinterpret_cast<const std::uint8_t*>(Message.constData()),
                              static_cast<std::size_t>(Message.size())},
                             Allowed);
        QCOMPARE(Reply.Outcome, Outcome);
        if (Outcome == roRead) {
            // The whole read: 25 writes of the data register and 12 reads of the status.
            QCOMPARE(Count(true), 25);
            QCOMPARE(Count(false), 12);
            QCOMPARE(Sim().Log.front().Port, Base);
            for (int Index = 0; Index < PadButtonCount; ++Index)
                QCOMPARE(Reply.Flags[Index], (BAndA >> Index) & 1);
        } else {
            QVERIFY(Sim().Log.empty());
            QCOMPARE(Reply.Flags, (std::array<std::uint8_t, PadButtonCount>{}));
        }
    }

    // A poll is one request to a reader in another process and its reply, which brings the
    // reader's read, or the failure of its port access, as the poll's own.
    void pollsThroughAReaderProcess()
    {
        Sim().AccessGranted = false; // this process's own port: never touched
        TChildReader Reader;
        {
            // The child's port: the pad with B and A held.
            Sim().AccessGranted = true;
            Reader = StartChildReader();
            Sim().AccessGranted = false;
        }
        QVERIFY(Reader.Pid > 0);
        UsePortReader(Reader.Channel);
        QVERIFY(PortReaderInUse());
        PortBase = 0x378;
        const TPadState State = ReadPadState();
        for (int Index = 0; Index < PadButtonCount; ++Index)
            QCOMPARE(State.Flags[Index], (BAndA >> Index) & 1);
        QVERIFY(Sim().Log.empty());

        // On a port without the pad the line floats high: all released, still a read.
        PortBase = 0x278;
        QCOMPARE(ReadPadState(), TPadState{});

        // The reader's end gone: the poll says so, and so does the next one, in the same
        // words, so that one box shows it; this process goes on.
        kill(Reader.Pid, SIGKILL);
        QVERIFY(EndsWithin(Reader.Pid, std::chrono::seconds(10)));
        QString First, Second;
        try {
            ReadPadState();
        } catch (const EPortReaderGone& Error) {
            First = Error.what();
        }
        try {
            ReadPadState();
        } catch (const EPortReaderGone& Error) {
            Second = Error.what();
        }
        QVERIFY(First.contains("port reader has ended"));
        QCOMPARE(Second, First);
        PortBase = PortChoices[0];
    }

    // A reader started beside the kernel's list reads the card it lists and refuses, in words
    // that name the port, one the window asks for that the kernel does not list.
    void refusesACardTheKernelDidNotList()
    {
        QTemporaryDir Kernel;
        QVERIFY(Kernel.isValid());
        QVERIFY(QDir().mkpath(Kernel.filePath("parport1")));
        QFile BaseAddr(Kernel.filePath("parport1/base-addr"));
        QVERIFY(BaseAddr.open(QIODevice::WriteOnly));
        BaseAddr.write("53264\t54288\n");
        BaseAddr.close();
        AdmitPorts(RangesOf(ListPorts(Kernel.path().toStdString())));
        Sim().PadBase = 0xD010;
        TChildReader Reader = StartChildReader();
        AdmitPorts(RangesOf(StandardPorts()));
        QVERIFY(Reader.Pid > 0);
        UsePortReader(Reader.Channel);

        PortBase = 0xD010;
        const TPadState State = ReadPadState();
        for (int Index = 0; Index < PadButtonCount; ++Index)
            QCOMPARE(State.Flags[Index], (BAndA >> Index) & 1);
        PortBase = 0xE000;
        QString Refusal;
        try {
            ReadPadState();
        } catch (const EPortRefused& Error) {
            Refusal = Error.what();
        }
        QCOMPARE(Refusal, "The port reader refused to read port E000: it is neither a standard "
                          "parallel port nor one the kernel listed when Padloom started");
        // Refused, not ended: the listed card is still read.
        PortBase = 0xD010;
        QCOMPARE(ReadPadState(), State);
        QVERIFY(Sim().Log.empty());

        kill(Reader.Pid, SIGKILL);
        QVERIFY(EndsWithin(Reader.Pid, std::chrono::seconds(10)));
        PortBase = PortChoices[0];
    }

    // A reader that no longer answers (stopped here) ends the wait, so that the window does
    // not hang with it.
    void aStoppedReaderIsReportedGone()
    {
        TChildReader Reader = StartChildReader();
        QVERIFY(Reader.Pid > 0);
        UsePortReader(Reader.Channel);
        kill(Reader.Pid, SIGSTOP);
        const auto Start = std::chrono::steady_clock::now();
        QVERIFY_THROWS_EXCEPTION(EPortReaderGone, ReadPadState());
        QVERIFY(std::chrono::steady_clock::now() - Start < std::chrono::seconds(30));
        kill(Reader.Pid, SIGKILL);
        QVERIFY(EndsWithin(Reader.Pid, std::chrono::seconds(10)));
    }

    // The reader the program starts, in its strict mode: a message of no bytes is refused like
    // any other bad request, and the reader goes on answering; the window's end closing, which
    // reads the same, ends it, with the status of an orderly end.
    void theStartedReaderRefusesAnEmptyMessage()
    {
        std::string Refusal;
        TPortReader Reader = StartedReader(TIdentityChoice{}, false, Refusal);
        QVERIFY2(Reader.Channel >= 0, Refusal.c_str());
        const auto Reply = [&](const QByteArray& Message) {
            TPadReply Answer;
            Answer.Outcome = 0;
            if (send(Reader.Channel, Message.constData(), Message.size(), MSG_NOSIGNAL) !=
                    Message.size() ||
                recv(Reader.Channel, &Answer, sizeof Answer, 0) != sizeof Answer)
                return TReplyOutcome{};
            return static_cast<TReplyOutcome>(Answer.Outcome);
        };
        QCOMPARE(Reply(QByteArray()), roRefused);
        QCOMPARE(Reply(QByteArray()), roRefused);
        QVERIFY(Reply(Request(0x378)) != TReplyOutcome{});
        QCOMPARE(Reply(Request(0x379)), roRefused);
        close(Reader.Channel);
        int Status = -1;
        QCOMPARE(waitpid(Reader.Pid, &Status, 0), Reader.Pid);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' runtime takes the failed reply's SIGPIPE itself, with calls the strict
        // mode kills for; the plain build judges how the reader ends.
        QSKIP("the reader's end is judged without the sanitizers");
#endif
        QVERIFY2(WIFEXITED(Status) && WEXITSTATUS(Status) == 0,
                 qPrintable(QString::number(Status)));
    }

    // The reader the program starts, seen from a window process of its own: locked down, with
    // only its end of the channel open, out of the window's reach by ptrace, and gone with it.
    void theStartedReaderIsOutOfTheWindowsReach()
    {
        if (geteuid() != 0)
            QSKIP("becoming another user needs root");
        const passwd* Nobody = getpwnam("nobody");
        QVERIFY(Nobody);
        const uid_t Uid = Nobody->pw_uid;
        const gid_t Gid = Nobody->pw_gid;
        // An orphaned reader comes to this process, which can then see how it ended.
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
        int Report[2];
        QCOMPARE(pipe(Report), 0);
        const pid_t Window = fork();
        if (Window == 0) {
            close(Report[0]);
            TIdentityChoice Choice;
            Choice.Kind = TIdentityChoice::ikSwitch;
            Choice.Uid = Uid;
            Choice.Gid = Gid;
            std::string Refusal;
            const TPortReader Reader = StartedReader(Choice, true, Refusal);
            // The window's side becomes the same user, as the program's does, and attacks.
            long Traced = -1;
            if (setgroups(0, nullptr) == 0 && setresgid(Gid, Gid, Gid) == 0 &&
                setresuid(Uid, Uid, Uid) == 0)
                Traced = ptrace(PTRACE_ATTACH, Reader.Pid, nullptr, nullptr);
            const long Facts[] = {Reader.Pid, Traced, Traced == 0 ? 0 : errno};
            [[maybe_unused]] auto Written = write(Report[1], Facts, sizeof Facts);
            pause();
            _exit(0);
        }
        close(Report[1]);
        long Facts[3] = {};
        QCOMPARE(read(Report[0], Facts, sizeof Facts), static_cast<ssize_t>(sizeof Facts));
        close(Report[0]);
        const pid_t Reader = static_cast<pid_t>(Facts[0]);
        QVERIFY2(Reader > 0, "the reader did not start");
        QCOMPARE(Facts[1], -1L);
        QCOMPARE(Facts[2], long{EPERM});

        QCOMPARE(StatusField(Reader, "Seccomp"), "1");
        QCOMPARE(StatusField(Reader, "Uid"), QString("%1 %1 %1 %1").arg(Uid));
        QCOMPARE(StatusField(Reader, "CapEff"), "0000000000000000");
        QCOMPARE(StatusField(Reader, "CapPrm"), "0000000000000000");
        QCOMPARE(StatusField(Reader, "NoNewPrivs"), "1");
        QCOMPARE(OpenFiles(Reader).size(), 1);

        kill(Window, SIGKILL);
        QVERIFY(EndsWithin(Window, std::chrono::seconds(10)));
        QVERIFY2(EndsWithin(Reader, std::chrono::seconds(10)), "the reader outlived its window");
    }
};

QTEST_GUILESS_MAIN(TestPortReader)
#include "test_port_reader.moc"
