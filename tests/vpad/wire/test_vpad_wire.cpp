/*
 * Tests the virtual ports' wire recorder by driving a simulated program against it. A TProgram
 * owns the ports and a TWireRecorder bound to them, and moves a simulated clock forward at each
 * port access it reports. The recorder keeps a picture of the last read. Once OpenVcd has
 * succeeded it also writes a Value Change Dump, which Finish completes at the program's current
 * time. The checks are run on the resulting text, and external tools read it back where they are
 * installed.
 */
#include "ReadCapture.h"
#include "WireRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The wire's capture, fed the accesses a program makes on the virtual ports. Where sigrok-cli
// is installed its SPI decoder judges the capture; the names and levels are checked against the
// parallel port's pin names and the cable's wiring.

using namespace vpad;

namespace
{

// Simulated gap between accesses: a default read of 37 accesses spans 555 µs, and each gap is far
// above the trace's 100 ns tick.
constexpr auto AccessSpacing = std::chrono::microseconds(15);
// The pad's line moves just after the clock's rising edge, so the decoder samples on the falling
// edge (CPHA 1), as on a real capture.
const QString Decoder = "spi:clk=D0_clock_378:miso=nAck_data_378:cs=D1_latch_378:"
                        "cs_polarity=active-low:cpol=0:cpha=1:wordsize=12:bitorder=msb-first";

// Ports must be declared before Wire, since Wire is built from it. Now starts at Origin and only
// moves forward: by AccessSpacing per access, or when a test adds to it.
struct TProgram {
    TParallelPorts Ports;
    TWireRecorder Wire{Ports};
    TClock::time_point Origin = TClock::now();
    TClock::time_point Now = Origin;

    TProgram() { Wire.Start(Origin); }

    // Now advances before the access, so the first access is stamped 15 µs after Origin. For a
    // read, Value is overwritten with what the port returned, so the recorder sees the actual
    // result.
    void Access(bool Write, std::uint16_t Port, std::uint8_t Value = 0)
    {
        Now += AccessSpacing;
        if (Write)
            Ports.Write(Port, Value);
        else
            Value = Ports.Read(Port);
        Wire.OnAccess({Write, Port, Value, Now});
    }

    // A read as the cable wants it: latch pulse, then a clock pulse a button with the status
    // sampled while the clock is high.
    void Read(std::uint16_t Base, int Pulses = 12)
    {
        // D1 high with the clock low is the latch pulse. The next write of 0x01 drops the latch
        // and raises the clock in one step, so a read takes 1 + 3 × Pulses accesses (37 for the
        // default).
        Access(true, Base, 0x02);
        for (int Pulse = 0; Pulse < Pulses; ++Pulse) {
            Access(true, Base, 0x01);
            // The status register sits at Base + 1 and is read while the clock is high.
            Access(false, static_cast<std::uint16_t>(Base + 1));
            Access(true, Base, 0x00);
        }
    }
};

QString ReadAll(const QString& Path)
{
    QFile File(Path);
    // A missing or unreadable file gives an empty string, which callers treat as failure.
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

void WriteText(const QString& Path, const QByteArray& Text)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Text);
}

// The words sigrok's SPI decoder reads from the trace at Path.
QStringList Decode(const QString& Path, const QString& Settings = Decoder)
{
    QProcess Sigrok;
    // Takes VCD input with the given decoder settings and prints only the MISO data annotation.
    Sigrok.start("sigrok-cli", {"-I", "vcd", "-i", Path, "-P", Settings, "-A", "spi=miso-data"});
    // On a timeout or error the list holds only the stderr text, so a failing QCOMPARE shows why.
    if (!Sigrok.waitForFinished(30000) || Sigrok.exitCode() != 0)
        return {"sigrok-cli failed: " + QString::fromUtf8(Sigrok.readAllStandardError())};
    QStringList Words;
    // Each decoded word arrives as a line such as "spi-1: EF7"; other output lines are ignored.
    for (const QString& Line : QString::fromUtf8(Sigrok.readAllStandardOutput()).split('\n'))
        if (const auto Match = QRegularExpression("spi-1: ([0-9A-F]+)").match(Line);
            Match.hasMatch())
            Words << Match.captured(1);
    return Words;
}

QString Finished(TProgram& Program, const QString& Path)
{
    std::string Error;
    // The recorder's error comes back as text in place of the trace, so a comparison shows it.
    if (!Program.Wire.Finish(Program.Now, Error))
        return "not finished: " + QString::fromStdString(Error);
    return ReadAll(Path);
}

// The times of the change records, in order.
QList<long long> Times(const QString& Trace)
{
    QList<long long> Found;
    // Lines starting with # are VCD time stamps, and the rest of the line is the tick count.
    for (const QString& Line : Trace.split('\n'))
        if (Line.startsWith('#'))
            Found << Line.mid(1).toLongLong();
    return Found;
}

// Each wire's name and the levels it takes, in order, from a Value Change Dump.
QMap<QString, QString> LevelsByWire(const QString& Trace)
{
    QMap<QString, QString> NameOf, Levels;
    for (const QString& Line : Trace.split('\n')) {
        // simplified() makes lines from other writers split the same way despite different
        // spacing. A declaration reads "$var wire 1 <code> <name> $end", so word 3 is the code and
        // word 4 the name.
        const QStringList Words = Line.simplified().split(' ');
        if (Words.value(0) == "$var" && Words.size() >= 5)
            NameOf[Words.value(3)] = Words.value(4);
        else if (Line.size() >= 2 && (Line[0] == '0' || Line[0] == '1') &&
                 NameOf.contains(Line.mid(1).trimmed()))
            Levels[NameOf[Line.mid(1).trimmed()]] += Line[0];
    }
    return Levels;
}

} // namespace

class TestVpadWire : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh directory is made for each test function and data row. Resetting the pointer
        // deletes the previous directory with its files.
        Temporary_ = std::make_unique<QTemporaryDir>();
        QVERIFY(Temporary_->isValid());
        Path_ = Temporary_->filePath("run.vcd");
    }

    void decodedAsHeld_data()
    {
        QTest::addColumn<QStringList>("Held");
        QTest::addColumn<QString>("Word");
        // A held button reads 0 on the active-low line, and words are 12 bits msb-first with the
        // first pulse in bit 11. EF7 = 1110 1111 0111 clears the 4th and 9th bits read (Start and
        // A); F6F clears the 5th and 8th (Up and Right).
        QTest::newRow("nothing") << QStringList{} << "FFF";
        QTest::newRow("Start and A") << QStringList{"Start", "A"} << "EF7";
        QTest::newRow("B, read first") << QStringList{"B"} << "7FF";
        QTest::newRow("R, read last") << QStringList{"R"} << "FFE";
        QTest::newRow("Up and Right") << QStringList{"Up", "Right"} << "F6F";
    }

    void decodedAsHeld()
    {
        QFETCH(QStringList, Held);
        QFETCH(QString, Word);
        if (QStandardPaths::findExecutable("sigrok-cli").isEmpty())
            QSKIP("sigrok-cli is not installed (scripts/setup installs it)");
        TProgram Program;
        std::uint16_t Buttons = 0;
        for (const QString& Name : Held)
            Buttons |= static_cast<std::uint16_t>(1u << *ButtonFromName(Name.toStdString()));
        Program.Ports.SetButtons(Buttons);
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        Program.Read(0x378);
        // Two identical reads 50 ms apart must decode as two separate, equal words.
        Program.Now += std::chrono::milliseconds(50);
        Program.Read(0x378);
        QVERIFY(!Finished(Program, Path_).isEmpty());
        QCOMPARE(Decode(Path_), QStringList({Word, Word}));
    }

    // A real pad moves its line 100 to 300 ns after the clock's rising edge: a decoder that
    // samples on that edge catches the bit before, and reads every word a bit late, B twice.
    void samplingOnTheClockEdgeReadsTheBitBefore()
    {
        if (QStandardPaths::findExecutable("sigrok-cli").isEmpty())
            QSKIP("sigrok-cli is not installed (scripts/setup installs it)");
        TProgram Program;
        Program.Ports.SetButtons(static_cast<std::uint16_t>(1u << *ButtonFromName("Start") |
                                                            1u << *ButtonFromName("A")));
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        Program.Read(0x378);
        QVERIFY(!Finished(Program, Path_).isEmpty());
        // Worked value: the correct word EF7 read one bit late is EF7 >> 1 = 0x77B. The idle high
        // line is read as the first bit, giving 0x800 | 0x77B = F7B.
        QCOMPARE(Decode(Path_, QString(Decoder).replace("cpha=1", "cpha=0")), QStringList({"F7B"}));
    }

    void wiresNamedAsThePortsPins()
    {
        TProgram Program;
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        const QString Trace = Finished(Program, Path_);
        // The tick is 100 ns, and the header comment, up to the first $end, must carry the note on
        // times.
        QVERIFY(Trace.contains("$timescale 100 ns $end"));
        QVERIFY(Trace.section("$end", 0, 0).contains("Times are\n  the tracer's"));
        QStringList Scopes, Wires;
        for (const QString& Line : Trace.split('\n')) {
            // This splits on single spaces, so the writer's declarations must use exactly one
            // space between words.
            const QStringList Words = Line.split(' ');
            if (Words.value(0) == "$scope")
                Scopes << Words.value(2);
            if (Words.value(0) == "$var" && Words.value(1) == "wire" && Words.value(2) == "1")
                Wires << Words.value(4);
        }
        // Scopes come in the order 378, 278, 3BC, each with 13 one-bit wires: D0 to D7, then the
        // five status pins.
        QCOMPARE(Scopes, QStringList({"port_378", "port_278", "port_3BC"}));
        QCOMPARE(Wires.size(), 3 * 13);
        QCOMPARE(Wires.mid(0, 13),
                 QStringList({"D0_clock_378", "D1_latch_378", "D2_378", "D3_378", "D4_378",
                              "D5_378", "D6_378", "D7_378", "nError_378", "SLCT_378",
                              "PaperOut_378", "nAck_data_378", "Busy_378"}));
        // nAck is the 12th wire of each group, so 13 + 11 picks it in the second port; 26 + 0 is
        // the third port's first wire.
        QCOMPARE(Wires[13 + 11], QString("nAck_data_278"));
        QCOMPARE(Wires[26 + 0], QString("D0_clock_3BC"));
    }

    // Before the program writes, the data pins are low and the unwired inputs pulled up; the
    // pad's line is high with nothing held.
    void initialLevelsAreTheIdleCable()
    {
        TProgram Program;
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        const QString Trace = Finished(Program, Path_);
        QMap<QString, QString> CodeOf;
        for (const QString& Line : Trace.split('\n'))
            if (const QStringList Words = Line.split(' '); Words.value(0) == "$var")
                CodeOf[Words.value(4)] = Words.value(3);
        // These are the initial values between $dumpvars and its $end: one line per wire, 39 for
        // three ports of 13.
        const QString Dump = Trace.section("$dumpvars\n", 1).section("$end", 0, 0);
        const QStringList Levels = Dump.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(Levels.size(), 39);
        // Matches an entry by the code that follows its level. The "missing" result makes an
        // absent wire fail the comparison readably.
        const auto Level = [&](const QString& Wire) {
            for (const QString& Entry : Levels)
                if (Entry.mid(1) == CodeOf.value(Wire))
                    return Entry.left(1);
            return QString("missing");
        };
        for (const QString& Port : QStringList{"378", "278", "3BC"}) {
            QCOMPARE(Level("D0_clock_" + Port), QString("0"));
            QCOMPARE(Level("D1_latch_" + Port), QString("0"));
            QCOMPARE(Level("nAck_data_" + Port), QString("1"));
            QCOMPARE(Level("Busy_" + Port), QString("1"));
            QCOMPARE(Level("PaperOut_" + Port), QString("1"));
        }
    }

    // Accesses closer than the file's tick still each get a time of their own, or a viewer
    // would fold a pulse away; times never go back.
    void everyChangeKeepsATimeOfItsOwn()
    {
        // The writer starts with one step per served port, each with data 0 and status 0x7F.
        TVcdWriter Writer({TWireStep{{}, 0x378, 0, 0x7F}, TWireStep{{}, 0x278, 0, 0x7F},
                           TWireStep{{}, 0x3BC, 0, 0x7F}});
        const TClock::time_point Origin = TClock::now();
        Writer.SetOrigin(Origin);
        std::string Out;
        // Five data changes all fall at 20 ns, below the 100 ns tick. The expected times 1 to 5
        // show each one pushed one tick past the last.
        for (const std::uint8_t Data : {0x02, 0x01, 0x00, 0x01, 0x00})
            Writer.Add({Origin + std::chrono::nanoseconds(20), 0x378, Data, 0x7F}, Out);
        // This write at 2 µs repeats the last data, and the next goes to 0x123, which is not a
        // served port. The expected list shows that neither adds a time.
        Writer.Add({Origin + std::chrono::microseconds(2), 0x378, 0x00, 0x7F}, Out);
        Writer.Add({Origin + std::chrono::microseconds(3), 0x123, 0x01, 0x7F}, Out);
        const QList<long long> Found = Times(QString::fromStdString(Out));
        QCOMPARE(Found, QList<long long>({1, 2, 3, 4, 5}));
    }

    // GTKWave's own reader takes the trace in: converted to its format and back, every wire
    // keeps its name and every level it took.
    void gtkwaveReadsTheTrace()
    {
        if (QStandardPaths::findExecutable("vcd2fst").isEmpty())
            QSKIP("GTKWave is not installed (scripts/setup installs it)");
        TProgram Program;
        // Start and A are held for the first read and nothing for the second, so the data line
        // changes level during the run.
        Program.Ports.SetButtons((1u << pbStart) | (1u << pbA));
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        Program.Read(0x378);
        Program.Ports.SetButtons(0);
        Program.Read(0x378);
        const QString Trace = Finished(Program, Path_);
        const QString Fst = Temporary_->filePath("run.fst");
        QProcess Convert;
        // The trace makes a round trip through GTKWave's own format: vcd2fst, then fst2vcd.
        Convert.start("vcd2fst", {Path_, Fst});
        QVERIFY(Convert.waitForFinished(30000));
        QCOMPARE(Convert.exitCode(), 0);
        QProcess Back;
        Back.start("fst2vcd", {Fst});
        QVERIFY(Back.waitForFinished(30000));
        QCOMPARE(Back.exitCode(), 0);
        const QMap<QString, QString> Ours = LevelsByWire(Trace);
        const QMap<QString, QString> Theirs =
            LevelsByWire(QString::fromUtf8(Back.readAllStandardOutput()));
        QCOMPARE(Theirs.keys(), Ours.keys());
        // 39 wires means three ports of 13.
        QCOMPARE(Theirs.size(), 39);
        QCOMPARE(Theirs["nAck_data_378"], Ours["nAck_data_378"]);
        QCOMPARE(Theirs["D0_clock_378"], Ours["D0_clock_378"]);
        // 24 rises of the clock: two reads of 12 pulses, with each change recorded once.
        QCOMPARE(Ours["D0_clock_378"].count('1'), 24);
    }

    void badPathsAreRefusedAndKept_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<bool>("ReadOnly");
        // The rows are a path naming a directory, a file under a missing directory, and an
        // existing read-only file.
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("in a missing folder") << "missing/run.vcd" << false;
        QTest::newRow("a file that may not be written") << "kept.vcd" << true;
    }

    void badPathsAreRefusedAndKept()
    {
        QFETCH(QString, Name);
        QFETCH(bool, ReadOnly);
        // Root ignores permission bits, so the read-only row cannot be refused when running as
        // root.
        if (ReadOnly && geteuid() == 0)
            QSKIP("root may write any file");
        // The folder is made for every row. It is a directory, so entryList(QDir::Files) below
        // does not count it.
        QVERIFY(QDir(Temporary_->path()).mkdir("folder"));
        const QString Path = Temporary_->filePath(Name);
        if (ReadOnly) {
            WriteText(Path, "old");
            QVERIFY(QFile::setPermissions(Path, QFile::ReadOwner));
        }
        TParallelPorts Ports;
        TWireRecorder Wire(Ports);
        std::string Error;
        QVERIFY(!Wire.OpenVcd(Path.toStdString(), Error));
        // The error text must begin with the path followed by ": ".
        QVERIFY2(QString::fromStdString(Error).startsWith(Path + ": "), Error.c_str());
        if (ReadOnly)
            QCOMPARE(ReadAll(Path), QString("old"));
        // Nothing may be left behind: only the kept file, or no file at all.
        QCOMPARE(QDir(Temporary_->path()).entryList(QDir::Files),
                 ReadOnly ? QStringList{Name} : QStringList{});
    }

    // A file there is replaced only by a complete trace, never by a run's half or a failure.
    void plainFileReplacedOnlyWhenComplete()
    {
        WriteText(Path_, "old");
        {
            TProgram Program;
            std::string Error;
            QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
            // 400 reads (about 222 ms simulated) run without Finish. The file must still hold
            // "old" during the run and after the recorder is destroyed at the closing brace.
            for (int Read = 0; Read < 400; ++Read)
                Program.Read(0x378);
            QCOMPARE(ReadAll(Path_), QString("old"));
        }
        QCOMPARE(ReadAll(Path_), QString("old"));
        // The abandoned run must leave no temporary file beside run.vcd.
        QCOMPARE(QDir(Temporary_->path()).entryList(QDir::Files), QStringList{"run.vcd"});
        TProgram Program;
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        Program.Read(0x378);
        // After Finish the trace replaces the file, starts with its header comment and leaves no
        // extra file.
        QVERIFY(Finished(Program, Path_).startsWith("$comment"));
        QCOMPARE(QDir(Temporary_->path()).entryList(QDir::Files), QStringList{"run.vcd"});
    }

    // A pipe gets the trace as the run goes, from its header on, and is never replaced.
    void pipeWrittenAsTheRunGoes()
    {
        // The read end is opened non-blocking before OpenVcd. Under POSIX, opening a FIFO for
        // writing blocks or fails while no reader has it open, and a blocking read open would wait
        // for a writer.
        QVERIFY(mkfifo(Path_.toLocal8Bit().constData(), 0600) == 0);
        const int Reader = open(Path_.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(Reader >= 0);
        TProgram Program;
        std::string Error;
        QVERIFY(Program.Wire.OpenVcd(Path_.toStdString(), Error));
        QByteArray Seen;
        const auto Drain = [&] {
            char Buffer[4096];
            // Reads until the pipe is empty: on a non-blocking descriptor, read returns -1 when
            // nothing is waiting and 0 once the writer has closed.
            for (ssize_t Got; (Got = read(Reader, Buffer, sizeof Buffer)) > 0;)
                Seen.append(Buffer, Got);
        };
        // Up to 200 reads, stopping as soon as anything arrives, so data must flow before Finish.
        for (int Read = 0; Read < 200 && Seen.isEmpty(); ++Read) {
            Program.Read(0x378);
            Drain();
        }
        QVERIFY(Seen.startsWith("$comment"));
        QVERIFY(Program.Wire.Finish(Program.Now, Error));
        Drain();
        close(Reader);
        // The path must still be the FIFO, not a regular file swapped in.
        QVERIFY(QFileInfo(Path_).isFile() == false);
        QVERIFY(Seen.endsWith('\n'));
        // More than 100 time records must arrive across the streamed run.
        QVERIFY(Times(QString::fromUtf8(Seen)).size() > 100);
    }

    void captureKeepsTheLastCompleteRead()
    {
        // No VCD is opened here, so the capture is kept without any trace file.
        TProgram Program;
        Program.Ports.SetButtons(1u << pbA);
        Program.Read(0x378);
        const TReadPicture First = Program.Wire.Capture().Last();
        QCOMPARE(First.Number, 1);
        QCOMPARE(First.Base, std::uint16_t{0x378});
        // 37 steps: the latch write plus three accesses for each of the 12 pulses.
        QCOMPARE(First.Steps.size(), std::size_t{37});
        QString Bits;
        for (const TReadLevels& Step : First.Steps)
            if (Step.Sample) {
                QVERIFY(Step.Clock && !Step.Latch);
                Bits += Step.Data ? '1' : '0';
            }
        QCOMPARE(Bits, QString("111111110111"));
        // A read starts on the latch and ends with the clock low.
        QVERIFY(First.Steps.front().Latch && !First.Steps.back().Clock);

        // A short read is shown as it was once the next one begins.
        Program.Read(0x278, 11);
        // 11 pulses do not complete the read, so Last is still the first read.
        QCOMPARE(Program.Wire.Capture().Last().Number, 1);
        // The next latch write begins a new read, which closes the short one as read number 2.
        Program.Access(true, 0x278, 0x02);
        const TReadPicture Short = Program.Wire.Capture().Last();
        QCOMPARE(Short.Number, 2);
        QCOMPARE(Short.Base, std::uint16_t{0x278});
        QCOMPARE(std::count_if(Short.Steps.begin(), Short.Steps.end(),
                               [](const TReadLevels& Step) { return Step.Sample; }),
                 11);
    }

private:
    // Replaced in init before each test function and data row; Path_ names run.vcd inside it.
    std::unique_ptr<QTemporaryDir> Temporary_;
    QString Path_;
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestVpadWire)
#include "test_vpad_wire.moc"
