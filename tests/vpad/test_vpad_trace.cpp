#include "DecimalCommaLocale.h"
#include "XvfbServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The virtual pad around the stand-in program, which reads the pad with the program's own
// reader and port library: what the tool reports, and what the program gets to see.

namespace
{

// Bounds each wait: the start, the end, and each QTRY poll.
constexpr int RunTimeoutMs = 60000;

// ExitCode stays -1 and the rest empty when Finish had to kill an overrunning tool.
struct TRun {
    int ExitCode = -1;
    QString Output;  // the program's
    QString Summary; // the tool's last line on stderr
    QJsonObject Report;
};

// One run of the tool, its report and its output; Start must come before the other calls but Path,
// and SetEnvironment before Start.
class TVirtualPadRun
{
public:
    // QVERIFY in a constructor records the failure and returns from the constructor only; the test
    // function goes on with the run unusable.
    TVirtualPadRun() { QVERIFY(Dir_.isValid()); }

    // An empty Name gives the folder itself, used below as runtime and locale folder.
    QString Path(const QString& Name) const { return Dir_.filePath(Name); }

    void SetEnvironment(const QProcessEnvironment& Environment)
    {
        Process_.setProcessEnvironment(Environment);
    }

    void Start(const QStringList& ToolOptions, const QStringList& ProgramArguments)
    {
        Process_.setProgram(VPAD_TOOL);
        Process_.setArguments(ToolOptions +
                              QStringList{"--json", Path("report.json"), "--", VPAD_STANDIN} +
                              ProgramArguments);
        Process_.start();
        QVERIFY(Process_.waitForStarted(RunTimeoutMs));
    }

    // A report not yet written, or not parsable, gives an empty object, so polled fields read as
    // false or 0 and the poll tries again.
    QJsonObject LiveReport() const
    {
        QFile Report(Path("report.json"));
        if (!Report.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(Report.readAll()).object();
    }

    // What the program has printed so far.
    QString Output()
    {
        // readAllStandardOutput drains what QProcess holds, so the text is kept in Output_ and
        // each call returns all output so far.
        Output_ += QString::fromLocal8Bit(Process_.readAllStandardOutput());
        return Output_;
    }

    // What the tool has said on stderr so far.
    QString Errors()
    {
        Errors_ += QString::fromLocal8Bit(Process_.readAllStandardError());
        return Errors_;
    }

    qint64 ToolPid() const { return Process_.processId(); }

    // The number the program printed after Label ("pid: 123"), or 0.
    long long Printed(const QString& Label)
    {
        // The label is escaped so characters such as '.' in it match themselves; the first match
        // in all output counts, "pid: 123" giving 123.
        const QRegularExpression Pattern(QRegularExpression::escape(Label) + "(\\d+)");
        const QRegularExpressionMatch Match = Pattern.match(Output());
        return Match.hasMatch() ? Match.captured(1).toLongLong() : 0;
    }

    TRun Finish()
    {
        TRun Run;
        // On timeout the tool is killed and waited for, and the default TRun, exit code -1, is
        // returned.
        if (!Process_.waitForFinished(RunTimeoutMs)) {
            Process_.kill();
            Process_.waitForFinished(RunTimeoutMs);
            return Run;
        }
        Run.ExitCode = Process_.exitCode();
        Run.Output = Output();
        // Empty lines are skipped, so the summary is the last line with text in it.
        const QStringList Errors = this->Errors().split('\n', Qt::SkipEmptyParts);
        Run.Summary = Errors.isEmpty() ? QString() : Errors.last();
        // Read after the tool ended, so this is the final report.
        Run.Report = LiveReport();
        return Run;
    }

private:
    // The run's own folder for the report, commands, runtime files and locale; it goes when the
    // run object does.
    QTemporaryDir Dir_;
    QProcess Process_;
    // Output_ and Errors_ hold everything already drained from the process.
    QString Output_;
    QString Errors_;
};

// The tool run with exactly these arguments, to its end.
struct TToolRun {
    int ExitCode = -1;
    QByteArray Output;
    QString Errors;
};

// Runs with the inherited environment and no report option of its own, so the arguments are all
// the tool gets.
TToolRun RunTool(const QStringList& Arguments)
{
    QProcess Tool;
    Tool.start(VPAD_TOOL, Arguments);
    TToolRun Run;
    if (!Tool.waitForFinished(RunTimeoutMs)) {
        Tool.kill();
        Tool.waitForFinished(RunTimeoutMs);
        return Run;
    }
    // An end by a signal is reported as -1, so comparisons with real exit codes fail instead of
    // reading a meaningless code.
    Run.ExitCode = Tool.exitStatus() == QProcess::NormalExit ? Tool.exitCode() : -1;
    Run.Output = Tool.readAllStandardOutput();
    Run.Errors = QString::fromLocal8Bit(Tool.readAllStandardError());
    return Run;
}

TRun RunOnce(const QStringList& ToolOptions, const QStringList& ProgramArguments)
{
    TVirtualPadRun Run;
    Run.Start(ToolOptions, ProgramArguments);
    return Run.Finish();
}

// The state letter of a process in /proc, or 0 when it is gone.
char ProcessState(long long Pid)
{
    // The line reads "pid (name) state ..."; the name may itself hold spaces or ')', so the state
    // is found two bytes after the last ')': "42 (a) b) S 1" gives 'S'.
    QFile Stat(QString("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray Line = Stat.readAll();
    const qsizetype Close = Line.lastIndexOf(')');
    // Guards a truncated line, which gives 0 like a gone process.
    return Close >= 0 && Close + 2 < Line.size() ? Line[Close + 2] : 0;
}

// Whether this kernel runs 32-bit code at all: some virtual machines' kernels refuse a 32-bit
// code segment, and with it every 32-bit program. Asked of the stand-in once, with no tracer.
bool KernelRunsThirtyTwoBitCode()
{
    // The lambda runs once, on the first call, and every later test reuses its answer.
    static const bool Runs = [] {
        QProcess Probe;
        Probe.start(VPAD_STANDIN, {"--reads", "0", "--request", "ldt-nop"});
        return Probe.waitForFinished(RunTimeoutMs) && Probe.exitStatus() == QProcess::NormalExit &&
               Probe.exitCode() == 0 && Probe.readAllStandardOutput().contains("ldt-nop() = done");
    }();
    return Runs;
}

constexpr const char* NoThirtyTwoBitCode = "this kernel runs no 32-bit code";

// Whether this system gives a process a mount namespace of its own, and an ordinary user the user
// namespace that takes, as a card's listing needs: a chroot, as on a package build machine, does
// not. util-linux's unshare judges, as this user.
bool OwnMountsAllowed()
{
    // Asked once, like the 32-bit probe above.
    static const bool Allowed = [] {
        QStringList Arguments{"--mount", "true"};
        // Without root a mount namespace needs a user namespace first, mapping this user; root
        // asks for the mount namespace alone.
        if (geteuid() != 0)
            Arguments = QStringList{"--user", "--map-current-user"} + Arguments;
        QProcess Probe;
        Probe.start("unshare", Arguments);
        return Probe.waitForFinished(RunTimeoutMs) && Probe.exitStatus() == QProcess::NormalExit &&
               Probe.exitCode() == 0;
    }();
    return Allowed;
}

// Starts an X server of its own in Server; its display name, or nothing without Xvfb.
QString StartXvfb(QProcess& Server)
{
    // The error text is dropped: callers only tell an empty display name from a real one.
    QString Error;
    return StartXvfb(Server, {"-nolisten", "tcp"}, Error);
}

// The tool's environment for a window on Display, with its runtime files in RuntimeDir.
QProcessEnvironment WindowEnvironment(const QString& Display, const QString& RuntimeDir)
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Display);
    // xcb forces Qt's X11 platform, so the window goes to Display rather than to any other display
    // system the environment offers.
    Environment.insert("QT_QPA_PLATFORM", "xcb");
    Environment.insert("XDG_RUNTIME_DIR", RuntimeDir);
    return Environment;
}

long long MonotonicNs()
{
    timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    // A long long holds some 292 years of nanoseconds, so the product cannot overflow.
    return static_cast<long long>(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

} // namespace

class TestVpadTrace : public QObject
{
    Q_OBJECT

private slots:
    // Reads from the main thread, from a new thread and from a forked child: the tool must follow
    // each kind of task.
    void readsAreWellFormedAndSeeTheHeldButtons_data()
    {
        QTest::addColumn<QStringList>("programArguments");
        QTest::newRow("main thread") << QStringList{};
        QTest::newRow("new thread") << QStringList{"--thread"};
        QTest::newRow("child process") << QStringList{"--fork"};
    }
    void readsAreWellFormedAndSeeTheHeldButtons()
    {
        QFETCH(QStringList, programArguments);
        // All three buttons are held from time 0; eight reads.
        const TRun Run = RunOnce({"--script", "0:+A,0:+Start,0:+L"},
                                 QStringList{"--reads", "8"} + programArguments);
        QCOMPARE(Run.ExitCode, 0);
        QVERIFY2(Run.Output.contains("read: Start A L"), qPrintable(Run.Output));
        QVERIFY2(Run.Summary.startsWith("vpad: 8 reads well-formed, 0 malformed, 0 accesses "
                                        "outside reads; 0x378: 8;"),
                 qPrintable(Run.Summary));
        QCOMPARE(Run.Report["wellFormed"].toInt(), 8);
        QCOMPARE(Run.Report["malformed"].toInt(), 0);
        QCOMPARE(Run.Report["outside"].toInt(), 0);
        // Each well-formed read is expected to take 37 emulated port accesses: 8 reads give 296.
        QCOMPARE(Run.Report["emulated"].toInt(), 8 * 37);
        // A read starts with a write of 0x02 to the data port.
        QCOMPARE(Run.Report["firstAccess"]["text"].toString(), "write 0x02 to 0x378");
        QCOMPARE(Run.Report["lastReadPressed"].toArray(), (QJsonArray{"Start", "A", "L"}));
        // The first request asks for 0x378 and 0x379, two ports, and is granted.
        QCOMPARE(Run.Report["portRequests"].toArray().first().toString(),
                 "ioperm(0x378, 2, 1) = 0");
    }

    void readsFollowThePortChange()
    {
        // The pad hangs on 0x278: the reads on 0x378 see nothing held, those on 0x278 see B.
        const TRun Run =
            RunOnce({"--port", "278", "--script", "0:+B"}, {"--reads", "6", "--switch-after", "2"});
        QCOMPARE(Run.ExitCode, 0);
        QVERIFY2(Run.Output.contains("read: B"), qPrintable(Run.Output));
        QCOMPARE(Run.Report["readsPerPort"].toObject(), (QJsonObject{{"0x378", 2}, {"0x278", 4}}));
        QCOMPARE(Run.Report["malformed"].toInt(), 0);
    }

    // A card's port played at D010 is in the kernel's list the program reads, after the three;
    // the program asks for it and reads the pad there. Without a card the list has none.
    void aCardIsListedAndRead()
    {
        // A listing of its own needs the tool to remount in a namespace of its own, so without
        // that the test is skipped.
        if (!OwnMountsAllowed())
            QSKIP("this system gives no mount namespace of one's own, as in a chroot");
        const TRun Run =
            RunOnce({"--port", "D010", "--script", "0:+B"}, {"--reads", "3", "--last-listed"});
        QCOMPARE(Run.ExitCode, 0);
        // The three standard bases come first and the card's base last, in upper case hex.
        QVERIFY2(Run.Output.contains("listed: 378,278,3BC,D010\n"), qPrintable(Run.Output));
        QVERIFY2(Run.Output.contains("read: B"), qPrintable(Run.Output));
        // The report writes port keys in lower case with 0x.
        QCOMPARE(Run.Report["readsPerPort"].toObject(), (QJsonObject{{"0xd010", 3}}));
        QCOMPARE(Run.Report["malformed"].toInt(), 0);
        QCOMPARE(Run.Report["outside"].toInt(), 0);
        QVERIFY(Run.Report["portRequests"].toArray().contains("ioperm(0xd010, 2, 1) = 0"));

        const TRun Plain = RunOnce({"--script", "0:+B"}, {"--reads", "1", "--last-listed"});
        QCOMPARE(Plain.ExitCode, 0);
        QVERIFY2(!Plain.Output.contains("D010"), qPrintable(Plain.Output));
    }

    void refusedAccessReachesTheProgram()
    {
        const TRun Run = RunOnce({"--refuse-access"}, {"--reads", "3", "--exit", "5"});
        QCOMPARE(Run.ExitCode, 5);
        QVERIFY2(Run.Output.contains("port access refused"), qPrintable(Run.Output));
        // Having been refused, the program still meets the fault a port instruction gives without
        // rights.
        QVERIFY2(Run.Output.contains("error: Privileged instruction"), qPrintable(Run.Output));
        QCOMPARE(Run.Report["accesses"].toInt(), 0);
        QCOMPARE(Run.Report["portRequests"].toArray().first().toString(),
                 "ioperm(0x378, 2, 1) = -EPERM");
        // With no access made, firstAccess is null rather than an empty object.
        QVERIFY(Run.Report["firstAccess"].isNull());
    }

    void otherFaultsAndSignalsPassThrough()
    {
        // A port the program holds no right to faults as it would without the tool.
        const TRun Stray = RunOnce({}, {"--reads", "1", "--stray"});
        // The tool ends as a shell would for a program killed by a signal: 128 plus the signal
        // number, mirrored in exitStatus.
        QCOMPARE(Stray.ExitCode, 128 + SIGSEGV);
        QVERIFY(!Stray.Output.contains("stray read gave"));
        QCOMPARE(Stray.Report["faultsPassed"].toInt(), 1);
        // The one read before the stray one was still well-formed.
        QCOMPARE(Stray.Report["wellFormed"].toInt(), 1);
        QCOMPARE(Stray.Summary,
                 QString("vpad: the program was killed by signal %1 (SIGSEGV)").arg(SIGSEGV));
        QCOMPARE(Stray.Report["exitSignal"].toString(), "SIGSEGV");
        QCOMPARE(Stray.Report["exitStatus"].toInt(), 128 + SIGSEGV);

        // SIGUSR1 is passed on to the program's own handler, which prints that it ran, and the
        // program ends normally.
        const TRun Signalled = RunOnce({}, {"--reads", "1", "--usr1"});
        QCOMPARE(Signalled.ExitCode, 0);
        QVERIFY2(Signalled.Output.contains("usr1: handled"), qPrintable(Signalled.Output));
        QCOMPARE(Signalled.Report["signalsPassed"].toInt(), 1);
    }

    void commandsFromAFileAreFollowed_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("regular file") << false;
        QTest::newRow("named pipe") << true;
    }
    // The same commands through a regular file and through a named pipe.
    void commandsFromAFileAreFollowed()
    {
        QFETCH(bool, pipe);
        TVirtualPadRun Run;
        const QString Commands = Run.Path("commands");
        // The pipe is made before Start, so the tool meets a pipe when it opens the commands.
        if (pipe)
            QCOMPARE(mkfifo(qPrintable(Commands), 0600), 0);
        else
            QVERIFY(QFile(Commands).open(QIODevice::WriteOnly));
        Run.Start({"--commands", Commands},
                  {"--reads", "20000", "--interval-ms", "1", "--until-held", "X"});
        // The tool holds the pipe open for reading once it runs, so this open stops waiting.
        int Writer = -1;
        // A nonblocking write-only open of a pipe fails while no reader has it open, so it is
        // retried until the tool opens its end; a regular file opens at once, and O_APPEND adds
        // after its content.
        QTRY_VERIFY_WITH_TIMEOUT(
            (Writer = open(qPrintable(Commands), O_WRONLY | O_NONBLOCK | O_APPEND)) >= 0,
            RunTimeoutMs);
        // The report follows the run while it goes on.
        QTRY_VERIFY_WITH_TIMEOUT(Run.LiveReport()["running"].toBool() &&
                                     Run.LiveReport()["wellFormed"].toInt() > 0,
                                 RunTimeoutMs);
        // Y first, then X: a press holds its button, so the read that ends the run shows both.
        const QByteArray Lines = "press Y\npress X\n";
        QCOMPARE(write(Writer, Lines.constData(), Lines.size()), ssize_t(Lines.size()));
        close(Writer);
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        QVERIFY2(Result.Output.contains("read: Y X"), qPrintable(Result.Output));
        QCOMPARE(Result.Report["malformed"].toInt(), 0);
        // The final report says the run is over and how the program ended.
        QCOMPARE(Result.Report["running"].toBool(), false);
        QCOMPARE(Result.Report["exitStatus"].toInt(), 0);
    }

    void portRequestsAsTheKernelAnswersThem_data()
    {
        QTest::addColumn<QStringList>("toolOptions");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("answers"); // lines the program prints, in order
        QTest::addColumn<bool>("needsRoot");
        // A range of length 0 is answered -EINVAL.
        QTest::newRow("empty ioperm range") << QStringList{} << QStringList{"ioperm:0x378:0:1"}
                                            << QStringList{"ioperm(0x378:0:1) = -EINVAL"} << false;
        // The low 32 bits of 0x100000000 are zero, so as an int this is a release, granted even
        // with --refuse-access.
        QTest::newRow("turn_on is an int")
            << QStringList{"--refuse-access"} << QStringList{"ioperm:0x378:2:0x100000000"}
            << QStringList{"ioperm(0x378:2:0x100000000) = 0"} << false;
        // As an unsigned int 0x100000003 is level 3, which opens every port: 0x2f8 then reads
        // 0xff, with nothing behind it.
        QTest::newRow("iopl's level is an unsigned int")
            << QStringList{} << QStringList{"iopl:0x100000003", "in:0x2f8"}
            << QStringList{"iopl(0x100000003) = 0", "in(0x2f8) = 0xff"} << false;
        // Granted, but with nothing behind it: the written byte is lost and a read gives 0xff.
        QTest::newRow("a granted port with nothing behind it floats")
            << QStringList{} << QStringList{"ioperm:0x300:1:1", "out:0x300:0x55", "in:0x300"}
            << QStringList{"ioperm(0x300:1:1) = 0", "out(0x300:0x55) = done", "in(0x300) = 0xff"}
            << false;
        // After the capabilities go, new grants are refused, yet 0x379, granted before, still
        // reads and giving up a range is allowed.
        QTest::newRow("refused once the capabilities are dropped")
            << QStringList{}
            << QStringList{"drop", "ioperm:0x278:2:1", "iopl:3", "in:0x379", "ioperm:0x378:2:0"}
            << QStringList{"drop() = 0", "ioperm(0x278:2:1) = -EPERM", "iopl(3) = -EPERM",
                           "in(0x379) = 0x7f", "ioperm(0x378:2:0) = 0"}
            << false;
        // A capset that keeps CAP_SYS_RAWIO keeps the right to grants.
        QTest::newRow("kept by a capset that keeps CAP_SYS_RAWIO")
            << QStringList{} << QStringList{"keep-rawio", "ioperm:0x278:2:1"}
            << QStringList{"ioperm(0x278:2:1) = 0"} << false;
        // Only root can setuid to nobody, so the row is skipped otherwise.
        QTest::newRow("refused after a setuid away from root")
            << QStringList{} << QStringList{"setuid-nobody", "ioperm:0x278:2:1"}
            << QStringList{"setuid-nobody() = 0", "ioperm(0x278:2:1) = -EPERM"} << true;
        // Once the program installs its own filter, its -EPERM wins over the tool's answer, and
        // the earlier grant still reads 0x379.
        QTest::newRow("the program's own filter has the last word")
            << QStringList{} << QStringList{"lock", "ioperm:0x378:2:1", "in:0x379"}
            << QStringList{"lock() = 0", "ioperm(0x378:2:1) = -EPERM", "in(0x379) = 0x7f"} << false;
        QTest::newRow("another filter's stop for a tracer runs the call untouched")
            << QStringList{} << QStringList{"trace-getpid"}
            << QStringList{"trace-getpid() = own pid"} << false;
        // Whatever data value that filter gives: a port request is the tool's to answer, never
        // the real kernel's, which would give a traced root program the real port.
        QTest::newRow("another filter's stop for a tracer on ioperm is answered by the tool")
            << QStringList{}
            << QStringList{"trace-ioperm", "ioperm:0x378:2:1", "out:0x378:0x5a", "in:0x378"}
            << QStringList{"trace-ioperm() = 0", "ioperm(0x378:2:1) = 0", "out(0x378:0x5a) = done",
                           "in(0x378) = 0x5a"}
            << false;
        // The program's handler runs once for the SIGSEGV it sent itself, and the IN after it
        // still reads 0xff.
        QTest::newRow("a SIGSEGV the program sends itself before an IN reaches it")
            << QStringList{} << QStringList{"ioperm:0x40:1:1", "self-segv"}
            << QStringList{"ioperm(0x40:1:1) = 0", "self-segv() = handled 1, in 0xff"} << false;
        // 0x378 gives back the last byte written to it, so each read checks the write before it,
        // whether normal or 32-bit LDT code made it.
        QTest::newRow("in and out from 32-bit code in an LDT segment with a base")
            << QStringList{}
            << QStringList{"out:0x378:0xa5", "ldt-in:0x378", "ldt-out:0x378:0x3c", "in:0x378"}
            << QStringList{"out(0x378:0xa5) = done", "ldt-in(0x378) = 0xa5",
                           "ldt-out(0x378:0x3c) = done", "in(0x378) = 0x3c"}
            << false;
        // The child made just before its maker is killed must be followed on and finish.
        QTest::newRow("a process made just before its maker was killed runs on")
            << QStringList{} << QStringList{"killed-forking"}
            << QStringList{"killed-forking() = done"} << false;
    }
    void portRequestsAsTheKernelAnswersThem()
    {
        QFETCH(QStringList, toolOptions);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, answers);
        QFETCH(bool, needsRoot);
        if (needsRoot && geteuid() != 0)
            QSKIP("needs to run as root");
        // Rows that run code in an LDT segment need a kernel that runs 32-bit code.
        if (!requests.filter(QRegularExpression("^ldt-")).isEmpty() &&
            !KernelRunsThirtyTwoBitCode())
            QSKIP(NoThirtyTwoBitCode);
        // One read keeps the run short; each request is a --request pair of its own.
        QStringList Arguments{"--reads", "1"};
        for (const QString& Request : requests)
            Arguments << "--request" << Request;
        const TRun Run = RunOnce(toolOptions, Arguments);
        QCOMPARE(Run.ExitCode, 0);
        // Each answer is searched from the line where the previous one was found, so the answers
        // must appear in order, other lines between them allowed.
        const QStringList Lines = Run.Output.split('\n');
        qsizetype At = 0;
        for (const QString& Answer : answers) {
            At = Lines.indexOf(Answer, At);
            QVERIFY2(At >= 0, qPrintable("no \"" + Answer + "\" in order in:\n" + Run.Output));
        }
    }

    void aThirtyTwoBitProgramsLdtCodeIsCarriedOut()
    {
        // LDT_STANDIN32 is empty when the 32-bit program was not built.
        if (QString(LDT_STANDIN32).isEmpty())
            QSKIP("the 32-bit program was not built (cmake -DPADLOOM_TEST_32BIT=ON, with "
                  "gcc-multilib)");
        if (!KernelRunsThirtyTwoBitCode())
            QSKIP(NoThirtyTwoBitCode);
        // No report is asked for, and the 32-bit program's whole output must be exactly these four
        // lines.
        const TToolRun Run = RunTool({"--", LDT_STANDIN32});
        QCOMPARE(Run.ExitCode, 0);
        QCOMPARE(QString::fromLatin1(Run.Output).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"out(0x378:0xa5) = done", "ldt-in(0x378) = 0xa5",
                              "ldt-out(0x378:0x3c) = done", "in(0x378) = 0x3c"}));
    }

    void faultsInAnLdtSegmentReachTheProgram_data()
    {
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("warning"); // what the tool says on stderr, if anything
        // An empty warning expects nothing: contains with an empty string is always true.
        QTest::newRow("a privileged instruction") << QStringList{"ldt-hlt"} << QString();
        QTest::newRow("a port under the program's own filter")
            << QStringList{"lock", "ldt-in:0x378"}
            << "padloom-vpad: a port instruction in an LDT code segment of the program is not "
               "carried "
               "out: it runs under a system-call filter of its own";
    }
    // Both rows end with the program killed by SIGSEGV, passed on to it once, and the second also
    // with the tool's warning on stderr.
    void faultsInAnLdtSegmentReachTheProgram()
    {
        QFETCH(QStringList, requests);
        QFETCH(QString, warning);
        if (!KernelRunsThirtyTwoBitCode())
            QSKIP(NoThirtyTwoBitCode);
        QStringList Arguments{"--reads", "1"};
        for (const QString& Request : requests)
            Arguments << "--request" << Request;
        TVirtualPadRun Run;
        Run.Start({}, Arguments);
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 128 + SIGSEGV);
        QCOMPARE(Result.Report["faultsPassed"].toInt(), 1);
        QVERIFY2(Run.Errors().contains(warning), qPrintable(Run.Errors()));
    }

    void stopSignalsStopTheProgramUntilContinued_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGSTOP") << int(SIGSTOP);
        QTest::newRow("SIGTSTP") << int(SIGTSTP);
    }
    void stopSignalsStopTheProgramUntilContinued()
    {
        QFETCH(int, signal);
        TVirtualPadRun Run;
        Run.Start({}, {"--stop-self", QString::number(signal), "--reads", "1"});
        long long Pid = 0;
        // Polls until the pid appears in the output.
        QTRY_VERIFY_WITH_TIMEOUT((Pid = Run.Printed("pid: ")) > 0, RunTimeoutMs);
        // 't' is a stop under a tracer and 'T' a plain stop; either shows the program is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(Pid) == 't' || ProcessState(Pid) == 'T',
                                 RunTimeoutMs);
        // The program may only go on after this moment, when it is continued.
        const long long ContinuedAt = MonotonicNs();
        // SIGCONT goes straight to the program, not to the tool.
        QCOMPARE(kill(static_cast<pid_t>(Pid), SIGCONT), 0);
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        QVERIFY2(Run.Printed("resumed at ") > ContinuedAt, qPrintable(Result.Output));
        QCOMPARE(Result.Report["wellFormed"].toInt(), 1);
    }

    // DENY_PTRACE starts the command given to it; with the tool unable to trace, it must end at
    // once with 127 and run nothing.
    void aRefusedPtraceEndsTheToolAtOnce()
    {
        QProcess Tool;
        Tool.start(DENY_PTRACE, {VPAD_TOOL, "--", VPAD_STANDIN, "--reads", "1"});
        QVERIFY(Tool.waitForFinished(RunTimeoutMs));
        QCOMPARE(Tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Tool.exitCode(), 127);
        const QString Errors = QString::fromLocal8Bit(Tool.readAllStandardError());
        // VPAD_STANDIN is a string literal, joined to the text around it at compile time.
        QVERIFY2(Errors.contains("cannot run " VPAD_STANDIN ": cannot trace it (ptrace: "),
                 qPrintable(Errors));
        QVERIFY(!Tool.readAllStandardOutput().contains("read:"));
    }

    void anUntracedChildEndsWithTheTool()
    {
        TVirtualPadRun Run;
        Run.Start({}, {"--untraced-child", "--reads", "1"});
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        const long long Child = Run.Printed("untraced: ");
        QVERIFY2(Child > 0, qPrintable(Result.Output));
        // Gone, or a zombie waiting for its parent: either way it no longer runs.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(Child) == 0 || ProcessState(Child) == 'Z',
                                 RunTimeoutMs);
    }

    void anUntracedChildEndsWhenTheToolIsKilled()
    {
        TVirtualPadRun Run;
        // A run long enough to be killed in the middle.
        Run.Start({}, {"--untraced-child", "--reads", "1000000", "--interval-ms", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(Run.Printed("read: ") || Run.Printed("untraced: ") > 0,
                                 RunTimeoutMs);
        const long long Child = Run.Printed("untraced: ");
        QVERIFY2(Child > 0, qPrintable(Run.Output()));
        // Sleeping, so alive before the kill.
        QCOMPARE(ProcessState(Child), 'S');
        // SIGKILL gives the tool no chance to act, yet the untraced child must still end.
        QCOMPARE(kill(static_cast<pid_t>(Run.ToolPid()), SIGKILL), 0);
        // Only waits for the killed tool; its TRun is of no use.
        Run.Finish();
        // Well before the minute the child would sleep.
        constexpr int EndMs = 10000;
        // Ten seconds, well before the minute the child would sleep.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(Child) == 0 || ProcessState(Child) == 'Z', EndMs);
    }

    void aThreadIdFreedByExecIsANewTaskWhenReused()
    {
        if (geteuid() != 0 || access("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
            QSKIP("steering thread ids needs root");
        const TRun Run = RunOnce({"--script", "0:+B"}, {"--exec-from-thread", "--reads", "3"});
        QCOMPARE(Run.ExitCode, 0);
        // Another process may take the freed id first; then nothing here can be checked.
        if (Run.Output.contains("reused tid: no"))
            QSKIP("the freed thread id went to another process first");
        QVERIFY2(Run.Output.contains("reused tid: yes"), qPrintable(Run.Output));
        QVERIFY2(Run.Output.contains("read: B"), qPrintable(Run.Output));
        // The reuse must not look to the tool like a signal to pass on, and all three reads stay
        // well-formed.
        QCOMPARE(Run.Report["signalsPassed"].toInt(), 0);
        QCOMPARE(Run.Report["wellFormed"].toInt(), 3);
    }

    void badOptionsAreRefusedBeforeTheProgramRuns_data()
    {
        // "%dir" is replaced with the test's own folder, in options and message alike.
        QTest::addColumn<QStringList>("options"); // %dir: a folder of the test's own
        QTest::addColumn<QString>("message");
        QTest::newRow("--json in a missing folder")
            << QStringList{"--json", "%dir/missing/report.json"}
            << "--json: %dir/missing/report.json: No such file or directory";
        QTest::newRow("--json naming a folder")
            << QStringList{"--json", "%dir"} << "--json: %dir: Is a directory";
        QTest::newRow("--vcd in a missing folder")
            << QStringList{"--vcd", "%dir/missing/run.vcd"}
            << "--vcd: %dir/missing/run.vcd: No such file or directory";
        QTest::newRow("--vcd naming a folder")
            << QStringList{"--vcd", "%dir"} << "--vcd: %dir: Is a directory";
        QTest::newRow("--commands naming a folder")
            << QStringList{"--commands", "%dir"}
            << "--commands: %dir is a directory, not a file or named pipe";
        // Five digits, and a leading zero, are both refused.
        QTest::newRow("--port 10378")
            << QStringList{"--port", "10378"} << "--port must be 378, 278, 3BC or a card's base";
        QTest::newRow("--port 0378")
            << QStringList{"--port", "0378"} << "--port must be 378, 278, 3BC or a card's base";
        // 86400001 ms is one millisecond past a day of 86400000 ms.
        QTest::newRow("--script past a day")
            << QStringList{"--script", "86400001:+A"} << "--script: \"86400001:+A\" is later";
    }
    void badOptionsAreRefusedBeforeTheProgramRuns()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QTemporaryDir Dir;
        options.replaceInStrings("%dir", Dir.path());
        message.replace("%dir", Dir.path());
        const TToolRun Run = RunTool(options + QStringList{"--", VPAD_STANDIN, "--reads", "1"});
        // Usage errors end with 2, and no "read:" shows the program never ran.
        QCOMPARE(Run.ExitCode, 2);
        QVERIFY2(Run.Errors.startsWith("padloom-vpad: " + message), qPrintable(Run.Errors));
        QVERIFY(!Run.Output.contains("read:"));
    }

    // In a sticky folder such as /tmp anyone may plant an entry; run as root, the tool must not
    // take another user's pipe or file for its commands, nor write its report or its trace
    // through their symlink or into their pipe (which nobody may ever read).
    void anotherUsersEntryInAStickyFolderIsRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("kind");
        QTest::newRow("commands from their pipe") << "--commands"
                                                  << "fifo";
        QTest::newRow("commands from their file") << "--commands"
                                                  << "file";
        QTest::newRow("commands through their symlink") << "--commands"
                                                        << "symlink";
        QTest::newRow("report through their symlink") << "--json"
                                                      << "symlink";
        QTest::newRow("report into their pipe") << "--json"
                                                << "fifo";
        QTest::newRow("trace through their symlink") << "--vcd"
                                                     << "symlink";
        QTest::newRow("trace into their pipe") << "--vcd"
                                               << "fifo";
    }
    void anotherUsersEntryInAStickyFolderIsRefused()
    {
        QFETCH(QString, option);
        QFETCH(QString, kind);
        if (geteuid() != 0)
            QSKIP("planting another user's entry needs root");
        const uid_t Other = 65534; // nobody
        QTemporaryDir Dir;
        const QString Shared = Dir.filePath("shared"), Private = Dir.filePath("private");
        QVERIFY(QDir().mkdir(Shared));
        // 01777 makes it world-writable and sticky, like /tmp.
        QCOMPARE(chmod(qPrintable(Shared), 01777), 0);
        QFile Secret(Private);
        QVERIFY(Secret.open(QIODevice::WriteOnly));
        // Root's private file, whose second line must never reach the tool's output.
        Secret.write("press A\nroot's own line\n");
        Secret.close();
        // Only root may read it, so a symlink to it would have the tool read for root what nobody
        // else may.
        QCOMPARE(chmod(qPrintable(Private), 0600), 0);
        const QString Entry = Shared + "/pad";
        if (kind == "fifo") {
            QCOMPARE(mkfifo(qPrintable(Entry), 0666), 0);
        } else if (kind == "file") {
            QFile Planted(Entry);
            QVERIFY(Planted.open(QIODevice::WriteOnly));
            Planted.write("press A\n");
        } else {
            // The symlink points at root's private file.
            QVERIFY(QFile::link(Private, Entry));
        }
        // lchown changes the owner of the entry itself, not of a symlink's target.
        QCOMPARE(lchown(qPrintable(Entry), Other, Other), 0);

        const TToolRun Run =
            RunTool({option, Entry, "--", VPAD_STANDIN, "--reads", "1", "--until-held", "A"});
        QCOMPARE(Run.ExitCode, 2);
        QVERIFY2(Run.Errors.startsWith("padloom-vpad: " + option + ": " + Entry +
                                       " belongs to another user (uid 65534)"),
                 qPrintable(Run.Errors));
        // Nothing from the private file may appear, even in an error message.
        QVERIFY(!Run.Errors.contains("root's own line"));
        QVERIFY(!Run.Output.contains("read:"));
        QVERIFY(Secret.open(QIODevice::ReadOnly));
        // The private file must be left as it was.
        QCOMPARE(Secret.readAll(), QByteArray("press A\nroot's own line\n"));
    }

    // A symlink planted where the report's file-in-progress goes is replaced, never followed.
    void aSymlinkBesideTheReportIsNotFollowed()
    {
        QTemporaryDir Dir;
        const QString Report = Dir.filePath("report.json"), Kept = Dir.filePath("kept");
        QFile Target(Kept);
        QVERIFY(Target.open(QIODevice::WriteOnly));
        Target.write("not the report\n");
        Target.close();
        // A symlink to Kept waits where the report is written before it takes its name.
        QVERIFY(QFile::link(Kept, Report + ".part"));
        const TToolRun Run = RunTool({"--json", Report, "--", VPAD_STANDIN, "--reads", "2"});
        QCOMPARE(Run.ExitCode, 0);
        QVERIFY(Target.open(QIODevice::ReadOnly));
        QCOMPARE(Target.readAll(), QByteArray("not the report\n"));
        QFile Written(Report);
        QVERIFY(Written.open(QIODevice::ReadOnly));
        // The report still arrives whole, and the .part name is gone after the run.
        QCOMPARE(QJsonDocument::fromJson(Written.readAll()).object()["wellFormed"].toInt(), 2);
        QVERIFY(!QFileInfo::exists(Report + ".part"));
    }

    void theReportGoesWhereItIsNamed()
    {
        // A device is written to, never replaced; a failed write is an error.
        struct stat Before;
        // The device's number is noted to check afterwards that /dev/full was not replaced.
        QCOMPARE(stat("/dev/full", &Before), 0);
        const TToolRun Full = RunTool({"--json", "/dev/full", "--", VPAD_STANDIN, "--reads", "2"});
        // Writing to /dev/full fails with ENOSPC, and a report that cannot be written makes the
        // tool end with 1.
        QCOMPARE(Full.ExitCode, 1);
        QVERIFY2(
            Full.Errors.contains("cannot write the report: /dev/full: No space left on device"),
            qPrintable(Full.Errors));
        struct stat After;
        QCOMPARE(stat("/dev/full", &After), 0);
        QVERIFY(S_ISCHR(After.st_mode));
        // Still the same character device, not a regular file put in its place.
        QCOMPARE(After.st_rdev, Before.st_rdev);

        // So is a trace that cannot be written.
        const TToolRun FullTrace =
            RunTool({"--vcd", "/dev/full", "--", VPAD_STANDIN, "--reads", "2"});
        QCOMPARE(FullTrace.ExitCode, 1);
        QVERIFY2(
            FullTrace.Errors.contains("cannot write the trace: /dev/full: No space left on device"),
            qPrintable(FullTrace.Errors));

        // A symlink stays one; the file it names gets the report.
        QTemporaryDir Dir;
        const QString Target = Dir.filePath("target.json"), Link = Dir.filePath("link.json");
        QFile Old(Target);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        // 4000 spaces and "stale" are longer than the report, so bytes left behind an untruncated
        // write would break the JSON parsed below.
        Old.write(QByteArray(4000, ' ') + "stale");
        Old.close();
        QVERIFY(QFile::link(Target, Link));
        const TToolRun Linked = RunTool({"--json", Link, "--", VPAD_STANDIN, "--reads", "2"});
        QCOMPARE(Linked.ExitCode, 0);
        // The link stays a link; only its target gets the report.
        QVERIFY(QFileInfo(Link).isSymLink());
        QFile Report(Target);
        QVERIFY(Report.open(QIODevice::ReadOnly));
        const QJsonObject Linked_ = QJsonDocument::fromJson(Report.readAll()).object();
        QCOMPARE(Linked_["wellFormed"].toInt(), 2);
        // The default true makes a missing key fail the check.
        QCOMPARE(Linked_["running"].toBool(true), false);

        // Standard output takes the report after what the program printed there.
        const TToolRun Out = RunTool({"--json", "/dev/stdout", "--", VPAD_STANDIN, "--reads", "2"});
        QCOMPARE(Out.ExitCode, 0);
        // The report starts with "{\n"; it must follow the program's "read: none" in the same
        // stream.
        const qsizetype Json = Out.Output.indexOf("{\n");
        QVERIFY2(Json > Out.Output.indexOf("read: none"), Out.Output.constData());
        QCOMPARE(QJsonDocument::fromJson(Out.Output.mid(Json)).object()["wellFormed"].toInt(), 2);
    }

    void aRewrittenCommandFileIsReadFromItsStart()
    {
        TVirtualPadRun Run;
        const QString Commands = Run.Path("commands");
        QFile File(Commands);
        QVERIFY(File.open(QIODevice::WriteOnly));
        // Eight bytes of command and seven blank lines make 15 bytes; the file written later has
        // 8, so reading on from offset 15 would find nothing.
        File.write("press Y\n\n\n\n\n\n\n\n");
        File.close();
        Run.Start({"--commands", Commands},
                  {"--reads", "20000", "--interval-ms", "1", "--until-held", "X"});
        // Y in the report shows the tool has read the first content.
        QTRY_VERIFY_WITH_TIMEOUT(Run.LiveReport()["lastReadPressed"].toArray().contains("Y"),
                                 RunTimeoutMs);
        // Shorter than before: read on from the old offset, nothing would be seen.
        QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write("press X\n");
        File.close();
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        // Y stays held from the old content and X comes from the new one.
        QVERIFY2(Result.Output.contains("read: Y X"), qPrintable(Result.Output));
    }

    void anUnfinishedLineOfADepartedWriterIsDropped()
    {
        TVirtualPadRun Run;
        const QString Commands = Run.Path("commands");
        QCOMPARE(mkfifo(qPrintable(Commands), 0600), 0);
        Run.Start({"--commands", Commands},
                  {"--reads", "20000", "--interval-ms", "1", "--until-held", "X"});
        QTRY_VERIFY_WITH_TIMEOUT(Run.LiveReport()["running"].toBool(), RunTimeoutMs);
        // Each Send opens, writes and closes, so every call is a writer that arrives and leaves.
        const auto Send = [&](const QByteArray& Bytes) {
            const int Writer = open(qPrintable(Commands), O_WRONLY | O_NONBLOCK);
            QVERIFY(Writer >= 0);
            QCOMPARE(write(Writer, Bytes.constData(), Bytes.size()), ssize_t(Bytes.size()));
            close(Writer);
        };
        // Without a newline: once the writer leaves, the tool must say it dropped the line.
        Send("press Y");
        QTRY_VERIFY_WITH_TIMEOUT(
            Run.Errors().contains("dropped the unfinished command line \"press Y\""), RunTimeoutMs);
        Send("press X\n");
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        // Exactly X: the dropped "press Y" neither counted nor got glued to the next line.
        QVERIFY2(Result.Output.contains("read: X\n"), qPrintable(Result.Output));
    }

    void losingTheDisplayStillEndsWithTheReport()
    {
        QProcess Server;
        // An X server of the test's own; without Xvfb the test is skipped.
        const QString Display = StartXvfb(Server);
        if (Display.isEmpty())
            QSKIP("no Xvfb");

        TVirtualPadRun Run;
        const QString Commands = Run.Path("commands");
        QCOMPARE(mkfifo(qPrintable(Commands), 0600), 0);
        // The window goes to that server, with runtime files in the run's folder.
        Run.SetEnvironment(WindowEnvironment(Display, Run.Path("")));
        Run.Start({"--window", "--commands", Commands},
                  {"--reads", "100000", "--interval-ms", "1", "--until-held", "X"});
        QTRY_VERIFY_WITH_TIMEOUT(Run.LiveReport()["wellFormed"].toInt() > 0, RunTimeoutMs);
        // The window's server goes away while the run goes on.
        Server.kill();
        QVERIFY(Server.waitForFinished(RunTimeoutMs));
        // The tool reports the broken connection and keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(Run.Errors().contains("X11 connection broke"), RunTimeoutMs);
        // The program runs on without the window; its end ends the tool.
        const int Writer = open(qPrintable(Commands), O_WRONLY | O_NONBLOCK);
        QVERIFY(Writer >= 0);
        QCOMPARE(write(Writer, "press X\n", 8), ssize_t(8));
        close(Writer);
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        QVERIFY2(Result.Output.contains("read: X"), qPrintable(Result.Output));
        QVERIFY2(Result.Summary.startsWith("vpad: "), qPrintable(Result.Summary));
        // Defaults that fail the check make a missing key count as wrong.
        QCOMPARE(Result.Report["running"].toBool(true), false);
        QCOMPARE(Result.Report["exitStatus"].toInt(-1), 0);
    }

    void theReportIsJsonUnderADecimalCommaLocale()
    {
        QProcess Server;
        const QString Display = StartXvfb(Server);
        if (Display.isEmpty())
            QSKIP("no Xvfb");
        TVirtualPadRun Run;
        // The comma locale is built in the run's folder and found through LOCPATH.
        QVERIFY(BuildDecimalCommaLocale(Run.Path("")));
        QProcessEnvironment Environment = WindowEnvironment(Display, Run.Path(""));
        Environment.insert("LOCPATH", Run.Path(""));
        // Set for the tool's process, where its window's toolkit takes it up.
        Environment.insert("LC_ALL", "de_DE.UTF-8");
        Run.SetEnvironment(Environment);
        // The window's toolkit takes the user's locale, as it does for a developer in Germany.
        Run.Start({"--window", "--script", "1:+A"}, {"--reads", "50", "--interval-ms", "1"});
        const TRun Result = Run.Finish();
        QCOMPARE(Result.ExitCode, 0);
        QCOMPARE(Result.Report["wellFormed"].toInt(), 50);
        // A comma in a number would make the report unparsable, which reads as an empty object and
        // no double.
        QVERIFY(Result.Report["intervalMedianMs"].isDouble());
        QVERIFY(Result.Report["tracerMicrosecondsPerAccess"].toDouble() > 0);
        // Digits, a point and one decimal: no comma in the summary either.
        QVERIFY2(Result.Summary.contains(QRegularExpression(" ms, p90 \\d+\\.\\d ms")),
                 qPrintable(Result.Summary));
    }

    // A program that cannot be started ends the tool with 127 and a message naming it.
    void aProgramThatCannotStartIsReported()
    {
        QProcess Tool;
        Tool.start(VPAD_TOOL, {"--", "/nonexistent/program"});
        QVERIFY(Tool.waitForFinished(RunTimeoutMs));
        QCOMPARE(Tool.exitCode(), 127);
        QVERIFY(Tool.readAllStandardError().contains("cannot run /nonexistent/program"));
    }
};

// Runs with a QCoreApplication only; the windows shown belong to the tool's own process.
QTEST_GUILESS_MAIN(TestVpadTrace)
#include "test_vpad_trace.moc"
