#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

// The trace of a run, judged by a decoder that is not ours: a program runs on the virtual pad
// with scripted presses and its trace goes to sigrok-cli's SPI decoder, set up as the wire
// guide (docs/logic-analyser.md) tells a user to. Every word it decodes must show the buttons
// the script held at that read, and there must be one word a read the program made. A program
// that drives the wire wrongly must fail, and so must a decoder that samples on the clock's
// rising edge, as it would on a real capture, where the pad moves its line just after that edge.

namespace
{

constexpr int RunTimeoutMs = 60000;
// The script: the buttons held change at these times after the start.
const QString Script = "150:+A,300:+Start,450:-A,600:+B,600:+R,750:-Start,900:-B,900:-R";

struct TChange {
    double AtMs;
    QString Button;
    bool Press;
};

QList<TChange> Changes()
{
    QList<TChange> List;
    for (const QString& Entry : Script.split(',')) {
        const QStringList Parts = Entry.split(':');
        List.append({Parts[0].toDouble(), Parts[1].mid(1), Parts[1].startsWith('+')});
    }
    return List;
}

// The word the decoder must print for the buttons held at AtMs: one bit a button in the pad's
// report order, B first, most significant first; a pressed button is a low line, 0.
QString WordAt(double AtMs)
{
    static const QStringList Order{"B",    "Y",     "Select", "Start", "Up", "Down",
                                   "Left", "Right", "A",      "X",     "L",  "R"};
    QSet<QString> Held;
    for (const TChange& Change : Changes())
        if (Change.AtMs <= AtMs)
            Change.Press ? void(Held.insert(Change.Button)) : void(Held.remove(Change.Button));
    int Word = 0;
    for (const QString& Button : Order)
        Word = Word << 1 | (Held.contains(Button) ? 0 : 1);
    return QString::number(Word, 16).toUpper().rightJustified(3, '0');
}

struct TWord {
    double AtMs;  // the first clock edge, after the start
    double EndMs; // the last
    QString Value;
};

// The decoder's settings in the wire guide's command line for the virtual pad's trace.
QString GuideSettings()
{
    QFile Guide(PADLOOM_WIRE_GUIDE);
    if (!Guide.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression Line("^sigrok-cli -I vcd -i run\\.vcd -P (\\S+) -A spi=miso-data$",
                                  QRegularExpression::MultilineOption);
    return Line.match(QString::fromUtf8(Guide.readAll())).captured(1);
}

// The words sigrok-cli decodes from the trace, each with the time of its first clock edge.
QList<TWord> Decode(const QString& Trace, const QString& Settings, QString& Error)
{
    QProcess Sigrok;
    Sigrok.start("sigrok-cli", {"-I", "vcd", "-i", Trace, "-P", Settings, "-A", "spi=miso-data",
                                "--protocol-decoder-samplenum"});
    if (!Sigrok.waitForFinished(RunTimeoutMs) || Sigrok.exitCode() != 0) {
        Error = "sigrok-cli failed: " + QString::fromUtf8(Sigrok.readAllStandardError());
        return {};
    }
    // The trace's timescale gives sigrok its sample rate: the sample number is the time.
    QFile File(Trace);
    File.open(QIODevice::ReadOnly);
    const QRegularExpression Scale("\\$timescale\\s+(1|10|100)\\s*(us|ns)\\s+\\$end");
    const auto Unit = Scale.match(QString::fromUtf8(File.read(4096)));
    if (!Unit.hasMatch()) {
        Error = "no timescale sigrok and this test agree on";
        return {};
    }
    const double SamplesPerMs =
        (Unit.captured(2) == "us" ? 1e3 : 1e6) / Unit.captured(1).toDouble();
    QList<TWord> Words;
    const QRegularExpression Line("^(\\d+)-(\\d+) spi-1: ([0-9A-F]+)$",
                                  QRegularExpression::MultilineOption);
    for (auto Match = Line.globalMatch(QString::fromUtf8(Sigrok.readAllStandardOutput()));
         Match.hasNext();) {
        const auto Found = Match.next();
        Words.append({Found.captured(1).toDouble() / SamplesPerMs,
                      Found.captured(2).toDouble() / SamplesPerMs, Found.captured(3)});
    }
    return Words;
}

// Whether Word shows what the script held when the pad latched it: at some moment after the
// previous read ended (From) and before the word's first clock edge.
bool Shows(const TWord& Word, double From)
{
    if (Word.Value == WordAt(Word.AtMs) || Word.Value == WordAt(From))
        return true;
    for (const TChange& Change : Changes())
        if (Change.AtMs > From && Change.AtMs < Word.AtMs && Word.Value == WordAt(Change.AtMs))
            return true;
    return false;
}

// How the judge finds the trace: empty when every read shows what was held.
QString Judge(const QString& Trace, const QString& Settings, long long Reads)
{
    QString Error;
    const QList<TWord> Words = Decode(Trace, Settings, Error);
    if (!Error.isEmpty())
        return Error;
    if (Words.size() != Reads)
        return QString("%1 words decoded for %2 reads").arg(Words.size()).arg(Reads);
    for (qsizetype Index = 0; Index < Words.size(); ++Index) {
        const TWord& Word = Words[Index];
        if (!Shows(Word, Index > 0 ? Words[Index - 1].EndMs : 0))
            return QString("at %1 ms the decoder read %2 where %3 was held")
                .arg(Word.AtMs)
                .arg(Word.Value, WordAt(Word.AtMs));
    }
    return {};
}

QJsonObject ReadJson(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(File.readAll()).object()
                                          : QJsonObject{};
}

} // namespace

class TestVpadSigrok : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("sigrok-cli").isEmpty())
            QSKIP("sigrok-cli is not installed (scripts/setup installs it)");
        QVERIFY2(GuideSettings().contains("cpha="), "no sigrok-cli command line in the wire guide");
    }

    void everyReadDecodesAsHeld_data()
    {
        QTest::addColumn<QStringList>("Program");
        QTest::addColumn<QString>("Settings");
        QTest::addColumn<bool>("Sound");
        const QStringList StandIn{VPAD_STANDIN, "--reads", "60", "--interval-ms", "15"};
        const QString Guide = GuideSettings();
        const QString OnTheRisingEdge = QString(Guide).replace("cpha=1", "cpha=0");
        QTest::newRow("Padloom") << QStringList{PADLOOM} << Guide << true;
        QTest::newRow("the pad reader") << StandIn << Guide << true;
        QTest::newRow("a read with 11 clock pulses")
            << StandIn + QStringList{"--fault", "short"} << Guide << false;
        QTest::newRow("clock and latch swapped")
            << StandIn + QStringList{"--fault", "swapped"} << Guide << false;
        QTest::newRow("Padloom, sampled on the rising edge")
            << QStringList{PADLOOM} << OnTheRisingEdge << false;
    }

    void everyReadDecodesAsHeld()
    {
        QFETCH(QStringList, Program);
        QFETCH(QString, Settings);
        QFETCH(bool, Sound);
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        const QString Trace = Dir.filePath("run.vcd");
        const QString Report = Dir.filePath("report.json");
        QProcess Tool;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Padloom's windows never run as root: run as root, the test starts it as sudo would,
        // and it goes back to the unprivileged account.
        if (const passwd* Nobody = getpwnam("nobody"); Nobody && geteuid() == 0) {
            Environment.insert("SUDO_UID", QString::number(Nobody->pw_uid));
            Environment.insert("SUDO_GID", QString::number(Nobody->pw_gid));
        }
        Tool.setProcessEnvironment(Environment);
        Tool.start(VPAD_TOOL,
                   QStringList{"--script", Script, "--json", Report, "--vcd", Trace, "--"} +
                       Program);
        QVERIFY(Tool.waitForStarted(RunTimeoutMs));
        // Padloom polls until it is asked to end: past the script's last change, by its reads.
        const bool Polls = Program.first() == PADLOOM;
        if (Polls) {
            QTRY_VERIFY_WITH_TIMEOUT(ReadJson(Report)["wellFormed"].toInt() >= 22, RunTimeoutMs);
            kill(static_cast<pid_t>(Tool.processId()), SIGTERM);
        }
        QVERIFY(Tool.waitForFinished(RunTimeoutMs));
        QCOMPARE(Tool.exitCode(), Polls ? 128 + SIGTERM : 0);
        const QJsonObject Final = ReadJson(Report);
        long long Reads = Final["wellFormed"].toInt() + Final["malformed"].toInt();
        // Ended by a signal, Padloom may leave its last read unfinished: no word for it.
        const QString Malformed = Final["malformedFirst"].toArray().first().toString();
        if (Polls && Final["malformed"].toInt() == 1 && Malformed.contains("cut short"))
            --Reads;
        QVERIFY(Reads > 0);
        const QString Verdict = Judge(Trace, Settings, Reads);
        if (Sound)
            QVERIFY2(Verdict.isEmpty(), qPrintable(Verdict));
        else
            QVERIFY2(!Verdict.isEmpty(), "the judge passed a wire driven or decoded wrongly");
        if (!Verdict.isEmpty())
            qInfo("%s", qPrintable(Verdict));
    }
};

QTEST_GUILESS_MAIN(TestVpadSigrok)
#include "test_vpad_sigrok.moc"
